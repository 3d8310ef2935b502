// The FPGA's streaming engine: mass-storage registers, the ring in the streaming page RAM,
// its read window, and the host's image stream behind it (see FpgaSM.h for the model).
#include <algorithm>
#include <cstring>

#include "AddressMap.h"
#include "FpgaSM.h"

namespace sim {

namespace {

constexpr uint32_t kCtrlOff = 0x18;  // 0xFA800218
constexpr uint32_t kBusy = 1u << 10;
constexpr uint32_t kErrMask = 7u << 11;
constexpr uint32_t kCurBuf = 1u << 14;
constexpr uint32_t kLoad = 1u << 17;
constexpr uint32_t kWrap = 1u << 23;
// The load bit, busy and the error bits are left out: the start bit therefore reads back 0, and
// MsRead works out busy and errors at each read.
constexpr uint32_t kKeptMask = kCurBuf | kWrap | (0x3Fu << 24) | 0xC0000000u;
constexpr uint32_t kSector = 512;
constexpr uint32_t kPrimeSectors = 16;

// Four bytes are a case of their own because shifting a 32-bit value by 32 is undefined.
inline uint32_t AllOnes(unsigned w) { return w >= 4 ? 0xFFFFFFFFu : ((1u << (8 * w)) - 1u); }

// A load ends simply by the virtual clock reaching msBusyUntilNs; a stuck load ignores the clock.
bool Busy(const FpgaSmState& s) { return s.msBusyForever || Fpga::NowNs() < s.msBusyUntilNs; }

// Does [a, a+n) meet [b, b+m) on the ring?
bool RingOverlap(uint32_t a, uint32_t n, uint32_t b, uint32_t m) {
    const uint32_t size = Fpga::kStreamRamSize;
    if (n == 0 || m == 0) return false;
    if (n >= size || m >= size) return true;
    const uint32_t ab = (b + size - a) % size;  // b relative to a
    const uint32_t ba = (a + size - b) % size;
    return ab < n || ba < m;
}

// Writes n bytes of the image stream at ram address a (wrapping when wrap is set; without
// it the bytes past the RAM's end are lost). Past the image's end the stream gives 0xFF.
// The stream advances by n either way.
void FillRing(Fpga& f, FpgaSmState& s, uint32_t a, uint32_t n, bool wrap) {
    uint8_t* ram = f.RamAt(Fpga::kStreamRam);
    const uint32_t size = Fpga::kStreamRamSize;
    uint64_t pos = s.streamPos;
    // Moved before the copy, so a load cut short at the RAM's end still consumes all its sectors
    // of the image.
    s.streamPos += n;
    // A load is at most 64 sectors: bytes beyond the first turn of the ring are written
    // over by the later turns, one sector span at a time as the byte loop did.
    uint32_t i = 0;
    while (i < n) {
        uint32_t at = a + i;
        if (at >= size) {
            if (!wrap) break;
            at %= size;
        }
        // Each span stops at the RAM's end. With wrap, 0x400 bytes at 0x4600 become 0x200 bytes
        // there and 0x200 at address 0.
        const uint32_t k = std::min(n - i, size - at);
        size_t got = s.source ? s.source(pos + i, ram + at, k) : 0;
        if (got < k) std::memset(ram + at + got, 0xFF, k - got);
        i += k;
    }
}

void StartLoad(Fpga& f, FpgaSmState& s, uint32_t ctrl) {
    if (Busy(s)) {
        f.ContractFault(addr::kMassStorageBase + kCtrlOff, 4, true,
                        "mass-storage load while a transfer is busy");
        return;
    }
    // The field holds the count less one: 0 loads one sector, 0x3F loads 64.
    const uint32_t sectors = ((ctrl >> 24) & 0x3F) + 1;
    const uint32_t n = sectors * kSector;
    const bool wrap = (ctrl & kWrap) != 0;
    const uint32_t a = (s.msBramAddr / 2) % Fpga::kStreamRamSize;
    // Both overruns are only recorded; the load still goes ahead, and FillRing wraps or drops the
    // excess.
    if (n > Fpga::kStreamRamSize)
        f.ContractFault(addr::kMassStorageBase + kCtrlOff, 4, true,
                        "ring overrun: one load larger than the streaming page RAM");
    else if (!wrap && a + n > Fpga::kStreamRamSize)
        f.ContractFault(addr::kMassStorageBase + kCtrlOff, 4, true,
                        "ring overrun: load past the end of the streaming page RAM without address wrap");
    // Brings the run up to now first, so that one already finished by the virtual clock is not
    // reported as overrun.
    SmAdvance(f);
    FpgaSmState::Run& r = s.run;
    if (r.active && r.dataInStream && RingOverlap(a, n, r.streamAddr, r.bytes)) {
        r.overrun = true;
        f.ContractFault(addr::kMassStorageBase + kCtrlOff, 4, true,
                        "ring overrun: load into the page a state-machine run still reads");
    }
    // The bytes land at once, while busy lasts 20 us per sector; loadLo and loadLen keep the range
    // still in flight.
    FillRing(f, s, a, n, wrap);
    s.sectorsLoaded += sectors;
    s.loadLo = a;
    s.loadLen = std::min(n, Fpga::kStreamRamSize);
    // Kept as twice the byte address: a load of 0x400 bytes at 0x4600 leaves 0x400, which is byte
    // address 0x200.
    s.msBramAddr = ((a + n) % Fpga::kStreamRamSize) * 2;
    // Injected faults serve one load: they are taken here and cleared for the next.
    s.msErrors = s.injectErrors & kErrMask;
    s.injectErrors = 0;
    if (s.injectStuck) {
        s.msBusyForever = true;
        s.injectStuck = false;
    }
    s.msBusyUntilNs = Fpga::NowNs() + uint64_t(sectors) * kSectorLoadNs;
}

// Callers may pass a bus address or an offset into the register block.
inline uint32_t MsOffset(uint32_t off) {
    return off >= addr::kMassStorageBase ? off - addr::kMassStorageBase : off;
}

}  // namespace

uint32_t Fpga::MsRead(uint32_t off, unsigned w) {
    off = MsOffset(off);
    if (off + w > addr::kMassStorageSize) return AllOnes(w);
    const FpgaSmState& s = *sm;
    const uint32_t word = off & ~3u;
    uint32_t v;
    // Error bits show only once the transfer has ended.
    if (word == kCtrlOff)
        v = s.msCtrl | (Busy(s) ? kBusy : 0) | (Busy(s) ? 0 : s.msErrors);
    else
        v = s.ms[word / 4];
    if (w == 4 && off == word) return v;
    // Registers are big-endian: a byte read at offset 1 of a word shifts by 16 and gives bits
    // 23-16.
    return (v >> (8 * (4 - w - (off & 3)))) & AllOnes(w);
}

void Fpga::MsWrite(uint32_t off, uint32_t v, unsigned w) {
    off = MsOffset(off);
    if (off + w > addr::kMassStorageSize) return;
    FpgaSmState& s = *sm;
    const uint32_t word = off & ~3u;
    // A narrow write is merged into the stored word. As the kept control value never holds the
    // load bit, writing another byte cannot restart a load, while writing 0x02 to the byte at 0x19
    // starts one with the kept sector count.
    if (!(w == 4 && off == word)) {
        const uint32_t shift = 8 * (4 - w - (off & 3));
        const uint32_t mask = AllOnes(w) << shift;
        const uint32_t old = word == kCtrlOff ? s.msCtrl : s.ms[word / 4];
        v = (old & ~mask) | ((v << shift) & mask);
    }
    if (word != kCtrlOff) {
        s.ms[word / 4] = v;
        return;
    }
    s.msCtrl = v & kKeptMask;
    if (v & kLoad) StartLoad(*this, s, v);
}

uint32_t Fpga::WindowRead(uint32_t off, unsigned w) {
    if (off >= addr::kStreamRamWindow) off -= addr::kStreamRamWindow;
    if (off + w > kStreamRamSize) return AllOnes(w);
    const uint8_t* p = RamAt(kStreamRam + off);
    return w == 4 ? hw::LoadBE32(p) : w == 2 ? hw::LoadBE16(p) : p[0];
}

void Fpga::WindowWrite(uint32_t off, uint32_t v, unsigned w) {
    (void)v;
    if (off >= addr::kStreamRamWindow) off -= addr::kStreamRamWindow;
    ContractFault(addr::kStreamRamWindow + off, w, true, "write to the streaming page RAM window");
}

// ---- the host's image stream ---------------------------------------------------------------

void StreamPrime(Fpga& f, uint64_t pos) {
    FpgaSmState& s = *f.sm;
    s.streamPos = pos;
    // 16 sectors are 0x2000 bytes, so either buffer's prime ends by 0x4000 and never reaches the
    // wrap.
    const uint32_t a = (s.msCtrl & kCurBuf) ? 0x2000 : 0;
    const uint32_t n = kPrimeSectors * kSector;
    FillRing(f, s, a, n, true);
    // The block-RAM address register is not touched here; only the image position carries over to
    // the next load.
    s.loadLo = a;
    s.loadLen = n;
    s.msErrors = 0;
    s.msBusyUntilNs = Fpga::NowNs() + uint64_t(kPrimeSectors) * kSectorLoadNs;
}

// Both callbacks hold plain pointers, so the FPGA and the host must outlive their use.
void StreamAttach(Fpga& f, ImageStreamHost& host) {
    Fpga* fp = &f;
    ImageStreamHost* hp = &host;
    f.sm->source = [hp](uint64_t pos, uint8_t* dst, size_t n) -> size_t {
        return hp->ImageStreamRead(pos, dst, n);
    };
    f.sm->hostPos = 0;
    host.ImageStreamHandlerSet([fp](int cmd, u64* a, u64* position, u64* c) -> int {
        (void)c;
        FpgaSmState& s = *fp->sm;
        switch (cmd) {
            case 1:
                if (a) *a = 1;
                // Reports the position last set by the host, which loads do not move; streamPos is
                // the one that runs ahead.
                if (position) *position = s.hostPos;
                return 1;
            case 2:
            // Both commands carry an absolute position and act alike; without a position they
            // change nothing, yet still return 1.
            case 3:
                if (position) {
                    s.hostPos = *position;
                    StreamPrime(*fp, *position);
                }
                return 1;
            default:
                return 0;
        }
    });
}

}  // namespace sim
