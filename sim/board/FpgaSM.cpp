// The FPGA's NAND state machine (see FpgaSM.h for the model).
//
// The run is advanced lazily: every access to a state-machine or mass-storage register
// first brings it up to the virtual clock (SmAdvance), so a busy poll of the control
// register sees the devices finish on the clock like the hardware's own poll would.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "AddressMap.h"
#include "BoardRegs.h"
#include "Bus.h"
#include "FpgaSM.h"
#include "NandDevice.h"

namespace sim {

namespace {

// Runs a NAND page program or page compare on up to four DUTs, started by a control register write
// and completed by later register accesses. StartRun snapshots addresses and data from the block
// RAMs, puts the bus cycles on the devices and sets the first poll time and the deadline.
// SmAdvanceRun then takes each pending DUT through status check, read-back and compare, and
// FinishRun packs the results. SmRead and SmWrite bring the run up to date before they touch a
// register. The shared state hangs off Fpga::sm, so SmCreate has to come first. BusStuckBits is
// independent of the run: it overlays a bus address so that chosen bits read as fixed values.
constexpr uint32_t kCtrl = 0x80, kMode = 0x84, kCount = 0x88, kCompQ = 0x8C;
constexpr uint32_t kDataMask = 0x90, kCtrlMask1 = 0x94, kCtrlMask2 = 0x98;
constexpr uint32_t kPinSwitch = 0xA0, kBitErr = 0xA4, kExtPin = 0xA8, kBusyWait = 0xAC;
constexpr uint32_t kTlAddr = 0xB0, kMsBramAddr = 0x250;

constexpr uint32_t kCtrlBusy = 0x1, kCtrlStartProg = 0x100, kCtrlStartCmp = 0x200,
                   kCtrlStartCmp2 = 0x400, kCtrlReset = 0x10000, kCtrlInput = 0x20000;
constexpr uint32_t kCountBuffer1 = 0x20000000;
// Virtual time of one command, address or data cycle. It delays the program confirm and the first
// poll; the cycles themselves do not advance the clock.
constexpr uint32_t kNandCycleNs = 25;
constexpr unsigned kMaxRecords = 255;

// Mask for an access of w bytes, e.g. 0xFFFF for w = 2. Width 4 is a case of its own because
// shifting a 32-bit value by 32 is undefined.
inline uint32_t AllOnes(unsigned w) { return w >= 4 ? 0xFFFFFFFFu : ((1u << (8 * w)) - 1u); }

// These versions list failing words in the error-record RAM and give each DUT 8 bits instead of 4
// in the bit-error register.
bool HasRecords(const Fpga& f) { return f.Version() == 0xF116 || f.Version() == 0xF117; }
// These versions take the run's data from the streaming page RAM instead of the page buffers.
// 0xF117 is in both groups, so it streams and keeps records.
bool IsTurboLane(const Fpga& f) { return f.Version() == 0xF112 || f.Version() == 0xF117; }

// off counts from FB. The fault is recorded as a 4-byte access whatever width the CPU used.
void Fault(Fpga& f, uint32_t off, bool write, const char* what) {
    f.ContractFault(addr::kFB + off, 4, write, what);
}

// Copies n bytes of the streaming page RAM from byte address a, wrapping.
void StreamRamCopy(Fpga& f, uint32_t a, uint8_t* dst, uint32_t n) {
    const uint8_t* ram = f.RamAt(Fpga::kStreamRam);
    a %= Fpga::kStreamRamSize;
    while (n > 0) {
        // Copy up to the end of the ring, then go on at 0. With a = 0x4700 and n = 0x200 the first
        // pass copies 0x100 bytes and the second the other 0x100 from the start.
        const uint32_t k = std::min(n, Fpga::kStreamRamSize - a);
        std::memcpy(dst, ram + a, k);
        dst += k;
        n -= k;
        a = 0;
    }
}

// Where a run's data live now, for the check that nobody wrote them while it ran.
bool RunDataUnchanged(Fpga& f, const FpgaSmState::Run& r) {
    if (r.bytes == 0) return true;
    if (r.dataInStream) {  // on the ring, wrapping as StreamRamCopy does
        const uint8_t* ram = f.RamAt(Fpga::kStreamRam);
        const uint8_t* want = r.data.data();
        uint32_t a = r.streamAddr % Fpga::kStreamRamSize;
        uint32_t n = r.bytes;
        while (n > 0) {
            const uint32_t k = std::min(n, Fpga::kStreamRamSize - a);
            if (std::memcmp(ram + a, want, k) != 0) return false;
            want += k;
            n -= k;
            a = 0;
        }
        return true;
    }
    return std::memcmp(f.RamAt(r.dataOff), r.data.data(), r.bytes) == 0;
}

// Called once, as the run finishes, and compares the RAM with the snapshots StartRun took. A write
// that stored the same bytes, or was undone before the end, therefore goes unnoticed. The results
// do not depend on this check, since the run works from its snapshots.
void CheckRunInputs(Fpga& f, FpgaSmState::Run& r) {
    if (std::memcmp(f.RamAt(r.addrSetOff), r.addrSnap, sizeof r.addrSnap) != 0)
        Fault(f, r.addrSetOff, true,
              "CPU write into the address set of a running state-machine transfer");
    if (!r.overrun && !RunDataUnchanged(f, r))
        Fault(f, r.dataInStream ? Fpga::kStreamRam : r.dataOff, true,
              "CPU write into the page buffer of a running state-machine transfer");
}

// Each DUT has its own address bytes, so one run can work on a different page in each socket.
void SendAddress(Fpga& f, const FpgaSmState::Run& r, unsigned d) {
    for (unsigned k = 0; k < r.addrCycles; ++k) f.DutAddress(d, r.addr[d][k]);
}

// Leaves the device fetching its page; the data may be read only after DutBusy has gone false. The
// 0x30 confirm is sent only when mode bit 0x10 asked for it.
void StartRead(Fpga& f, const FpgaSmState::Run& r, unsigned d) {
    f.DutCommand(d, 0x00);
    SendAddress(f, r, d);
    if (r.twoByteRead) f.DutCommand(d, 0x30);
}

// Reads DUT d's page and counts the bits that differ from the run's data.
void ComparePage(Fpga& f, FpgaSmState& s, unsigned d) {
    FpgaSmState::Run& r = s.run;
    // The whole bus word is compared; the gang compare mask belongs to the CPU path (the
    // device algorithm sets it for its status polls while a run is still going).
    const uint16_t care = r.x16 ? 0xFFFF : 0x00FF;
    const bool records = HasRecords(f);
    // Counted in bus words, the unit of the word number in an error record: a 2048-byte run has
    // 1024 words at x16 and 2048 at x8.
    const uint32_t words = r.x16 ? r.bytes / 2 : r.bytes;
    std::vector<uint8_t>& got = s.readBack;
    got.resize(r.bytes);
    if (r.x16) {
        for (uint32_t i = 0; i < words; ++i) hw::StoreBE16(&got[2 * i], f.DutDataRead(d));
    } else {
        f.DutDataReadBlock(d, got.data(), r.bytes);
    }
    // Equal bytes hold no bit errors (the whole bus word counts): skip them, the page at
    // once and then eight bytes at a time.
    if (std::memcmp(got.data(), r.data.data(), r.bytes) == 0) return;
    const uint32_t wordBytes = r.x16 ? 2 : 1;
    uint8_t* recs = f.RamAt(Fpga::kErrRecords);
    for (uint32_t i = 0; i < words; ++i) {
        const uint32_t at = i * wordBytes;
        if ((at & 7) == 0 && at + 8 <= r.bytes && std::memcmp(&got[at], &r.data[at], 8) == 0) {
            // The loop's own increment supplies the last step: at x16 this adds 3 and ++i makes it
            // 4 words, at x8 it adds 7 for 8 words.
            i += 8 / wordBytes - 1;
            continue;
        }
        const uint16_t want = r.x16 ? hw::LoadBE16(&r.data[2 * i]) : r.data[i];
        const uint16_t have = r.x16 ? hw::LoadBE16(&got[2 * i]) : got[i];
        const uint32_t bits = uint32_t(__builtin_popcount(unsigned((want ^ have) & care)));
        if (bits == 0) continue;
        r.diffDuts |= 1u << d;
        r.errBits[d] += bits;
        if (!records) continue;
        // One record per failing word, shared by the DUTs: find this word's record.
        uint32_t k = 0;
        // The search stops at r.records because unused records are zero and would pass for word 0.
        for (; k < r.records; ++k)
            if ((hw::LoadBE32(recs + 4 * k) >> 16) == i) break;
        if (k == r.records) {
            if (r.records == kMaxRecords) {
                // The bits are already in errBits, so the count stays right even though this word
                // gets no record.
                r.overflowDuts |= 1u << d;  // errors no record can show
                continue;
            }
            // Keep the records in word order.
            uint32_t at = r.records;
            // DUTs are compared one after another, so a later DUT can fail at a lower word than
            // those already listed. Higher words move up one place to make room.
            while (at > 0 && (hw::LoadBE32(recs + 4 * (at - 1)) >> 16) > i) {
                hw::StoreBE32(recs + 4 * at, hw::LoadBE32(recs + 4 * (at - 1)));
                --at;
            }
            hw::StoreBE32(recs + 4 * at, i << 16);
            k = at;
            ++r.records;
        }
        uint32_t rec = hw::LoadBE32(recs + 4 * k);
        uint32_t c = bits > 15 ? 15 : bits;
        if (bits > 15) r.overflowDuts |= 1u << d;
        // The word number sits in the upper half and one nibble per DUT in the lower: 3 wrong bits
        // of DUT 2 in word 5 give 0x00050300. A nibble holds 15 at most, so 16 wrong bits show as
        // 15 and mark the DUT as overflowed.
        rec |= c << (4 * d);
        hw::StoreBE32(recs + 4 * k, rec);
    }
}

// Reached when no DUT is pending any more, or straight from StartRun when no DUT was selected.
void FinishRun(Fpga& f, FpgaSmState& s) {
    FpgaSmState::Run& r = s.run;
    const bool records = HasRecords(f);
    const uint32_t fieldMax = records ? 0xFF : 0xF;
    uint32_t bitErr = 0;
    for (unsigned d = 0; d < 4; ++d) {
        uint32_t e = r.errBits[d];
        // Saturate so that a large count cannot spill into the next DUT's field. 20 wrong bits on
        // DUT 1 give 0xF0 with 4-bit fields and an overflow mark, but 0x1400 with 8-bit fields and
        // none.
        if (e > fieldMax) {
            r.overflowDuts |= 1u << d;
            e = fieldMax;
        }
        bitErr |= records ? (e << (8 * d)) : (e << (4 * d));
    }
    s.bitErr = bitErr;
    // A plain mismatch sets only bit d; an overflow sets bits d and d+4. For DUT 1 that is 0x02 or
    // 0x22. The bits are ORed in because status failures and timeouts have already been noted in
    // comp.
    s.comp |= r.diffDuts | (r.overflowDuts << 4) | (r.overflowDuts);
    s.comp &= 0xFF;
    CheckRunInputs(f, r);
    r.active = false;
    // Ownership follows the three mask registers, not the run: the state machine keeps the bus
    // after a run until the CPU has cleared all of them.
    f.smOwnsBus = (s.regs[(kDataMask - 0x80) / 4] | s.regs[(kCtrlMask1 - 0x80) / 4] |
                   s.regs[(kCtrlMask2 - 0x80) / 4]) != 0;
}

}  // namespace

// ---- the run ---------------------------------------------------------------------------------

namespace {

// When the run can next change: the poll delay, then the first of the deadline and the end
// of every busy DUT's operation (a DUT already ready changes it at the next access).
void ArmWake(Fpga& f, FpgaSmState::Run& r) {
    uint64_t wake = r.deadlineNs;
    for (unsigned d = 0; d < 4; ++d) {
        if (!(r.pending & (1u << d))) continue;
        const nand::NandDevice* dev = f.Device(d);
        // A DUT that does not drive the bus counts as ready since time 0, so the maximum below
        // turns its wake time into the end of the poll delay.
        const uint64_t ready = dev != nullptr && dev->Drives() ? dev->BusyUntilNs() : 0;
        wake = std::min(wake, ready);
    }
    r.wakeNs = std::max(wake, r.pollAfterNs);
    r.wakeStamp = nand::NandDevice::StateChanges();
}

}  // namespace

// Moves each pending DUT on by at most one phase per call, independently of the others. Phase 0
// waits for a program to end, phase 1 for a page read, phase 2 is done. A program with verify goes
// 0, 1, 2, one without goes from 0 to 2, and a compare starts at 1.
void SmAdvanceRun(Fpga& f) {
    FpgaSmState& s = *f.sm;
    FpgaSmState::Run& r = s.run;
    if (!r.active) return;
    const uint64_t now = Fpga::NowNs();
    if (now < r.pollAfterNs) {
        ArmWake(f, r);
        return;
    }
    for (unsigned d = 0; d < 4; ++d) {
        if (!(r.pending & (1u << d))) continue;
        // Busy is tested before the deadline, so a DUT that became ready late but before this
        // access is still evaluated normally. Only one that is still busy times out.
        if (f.DutBusy(d)) {
            if (now >= r.deadlineNs) {
                // Timed out: the DUT fails and keeps its running bit until a reset.
                r.pending &= ~(1u << d);
                s.timedOut |= 1u << d;
                s.comp |= 0x11u << d;
            }
            continue;
        }
        if (r.phase[d] == 0) {
            f.DutCommand(d, 0x70);
            const uint16_t status = f.DutDataRead(d);
            // Status bit 0 is the NAND fail flag. It sets both of the DUT's bits, e.g. 0x44 for
            // DUT 2, and the verify read still follows if the mode asked for it.
            if (status & 0x01) s.comp |= 0x11u << d;
            if (r.verifyAfter) {
                StartRead(f, r, d);
                r.phase[d] = 1;
                // The DUT stays pending: its page read has just begun, and a later access compares
                // the data.
                continue;
            }
        } else {
            ComparePage(f, s, d);
        }
        r.phase[d] = 2;
        r.pending &= ~(1u << d);
    }
    if (r.pending == 0)
        FinishRun(f, s);
    else
        ArmWake(f, r);
}

namespace {

// Checks the request, snapshots its inputs, issues the cycles for every selected DUT and arms the
// first poll. A start during a run or under reset is refused and leaves the earlier results alone;
// a start without bus ownership is recorded but still goes ahead.
void StartRun(Fpga& f, FpgaSmState& s, bool program) {
    FpgaSmState::Run& r = s.run;
    if (r.active) {
        Fault(f, kCtrl, true, "state machine started while a run goes on");
        return;
    }
    if (s.ctrlKept & kCtrlReset) {
        Fault(f, kCtrl, true, "state machine started with its reset held");
        return;
    }
    if (!f.smOwnsBus) Fault(f, kCtrl, true, "state machine started without the NAND bus");

    const uint32_t mode = s.regs[(kMode - 0x80) / 4];
    const uint32_t count = s.regs[(kCount - 0x80) / 4];
    std::vector<uint8_t> buffer = std::move(r.data);  // keeps its allocation from run to run
    // Clears the phases, error counts and record count of the previous run, so everything the new
    // run needs has to be set below.
    r = FpgaSmState::Run();
    r.data = std::move(buffer);
    r.program = program;
    r.verifyAfter = program && (mode & 0x20);
    r.twoByteRead = (mode & 0x10) != 0;
    // Both bits of 0x300 together select x8 and win over 0x400, which selects x16.
    if ((mode & 0x300) == 0x300)
        r.x16 = false;
    else if (mode & 0x400)
        r.x16 = true;
    else
        Fault(f, kMode, true, "state machine started without a bus width in its mode");
    r.addrCycles = mode & 7;
    if (r.addrCycles > 5) {
        Fault(f, kMode, true, "state machine mode asks for more than five address cycles");
        r.addrCycles = 5;
    }
    const bool set1 = (count & kCountBuffer1) != 0;
    const uint32_t words = count & 0xFFFF;
    r.bytes = r.x16 ? 2 * words : words;

    r.addrSetOff = Fpga::kAddrRam + (set1 ? 0x20 : 0);
    std::memcpy(r.addrSnap, f.RamAt(r.addrSetOff), sizeof r.addrSnap);
    for (unsigned k = 0; k < r.addrCycles; ++k) {
        // One big-endian word per address cycle, with DUT 0 in the lowest byte: 0x04030201 sends
        // 0x01 to DUT 0 and 0x04 to DUT 3.
        const uint32_t w = hw::LoadBE32(r.addrSnap + 4 * k);
        for (unsigned d = 0; d < 4; ++d) r.addr[d][k] = uint8_t(w >> (8 * d));
    }

    r.data.resize(r.bytes);
    if (IsTurboLane(f)) {
        const uint32_t a = s.regs[(kTlAddr - 0x80) / 4];
        r.dataInStream = true;
        // The register counts bus words, so at x16 it is doubled to get a byte address, then
        // wrapped onto the ring.
        r.streamAddr = ((r.x16 ? 2 * a : a)) % Fpga::kStreamRamSize;
        if (r.bytes > Fpga::kStreamRamSize) {
            Fault(f, kCount, true, "state-machine transfer longer than the streaming page RAM");
            r.bytes = Fpga::kStreamRamSize;
            r.data.resize(r.bytes);
        }
        StreamRamCopy(f, r.streamAddr, r.data.data(), r.bytes);
        // Sectors still loading into the page?
        if (s.loadLen != 0 && Fpga::NowNs() < s.msBusyUntilNs) {
            const uint32_t n = Fpga::kStreamRamSize;
            // Overlap test on the ring: either the load begins inside the run's range or the run
            // begins inside the load's. With a run at 0x4400 of 0x800 bytes and a load at 0, rel
            // is 0x400, so the overlap past the wrap is found.
            const uint32_t rel = (s.loadLo + n - r.streamAddr) % n;
            const uint32_t rel2 = (r.streamAddr + n - s.loadLo) % n;
            if (rel < r.bytes || rel2 < s.loadLen)
                Fault(f, kCtrl, true, "state machine started on sectors still loading");
        }
    } else {
        const bool buf2 = f.Revision() >= 4;
        // The second buffer is at 0x14000 from revision 4 on and at 0x11000 before that.
        r.dataOff = set1 ? (buf2 ? Fpga::kPageBuf2 : Fpga::kPageRam + 0x1000) : Fpga::kPageRam;
        const uint32_t room = Fpga::kRamBase + Fpga::kRamSize - r.dataOff;
        if (r.bytes > room) {
            Fault(f, kCount, true, "state-machine transfer runs past the block RAM");
            r.bytes = room;
            r.data.resize(r.bytes);
        }
        std::memcpy(r.data.data(), f.RamAt(r.dataOff), r.bytes);
    }

    // A low chip enable bit selects the socket: with all four active and nandCtrl 0x0E only DUT 0
    // takes part. The choice is fixed here, so later changes of the chip enables do not affect the
    // run.
    r.duts = f.ActiveMask() & ~f.nandCtrl & 0xF;
    r.pending = r.duts;
    r.active = r.duts != 0;
    s.comp = 0;
    s.bitErr = 0;
    s.timedOut = 0;
    // FinishRun does not clear unused records, so those of the previous run have to go before the
    // new one begins.
    if (HasRecords(f)) std::memset(f.RamAt(Fpga::kErrRecords), 0, 4 * kMaxRecords);
    const uint64_t now = Fpga::NowNs();
    uint64_t busyNs = 0;
    for (unsigned d = 0; d < 4; ++d) {
        if (!(r.duts & (1u << d))) continue;
        if (program) {
            f.DutCommand(d, 0x80);
            SendAddress(f, r, d);
            if (r.x16) {
                for (uint32_t i = 0; i < words; ++i) f.DutDataWrite(d, hw::LoadBE16(&r.data[2 * i]));
            } else {
                f.DutDataWriteBlock(d, r.data.data(), r.bytes);
            }
            // The confirm follows the command, address and data cycles the run just put on
            // the bus, so the device's program time starts after them.
            f.DutCommandAfter(d, 0x10, uint64_t(1 + r.addrCycles + words) * kNandCycleNs);
            r.phase[d] = 0;
        } else {
            StartRead(f, r, d);
            r.phase[d] = 1;
        }
    }
    // The 2 stands for set-up and confirm; data cycles count only for a program, as a compare has
    // sent no data yet.
    const uint32_t cycles = 2 + r.addrCycles + (program ? words : 0);
    busyNs = uint64_t(cycles) * kNandCycleNs;
    // 48 counts of the busy-wait register make 1000 ns. The product is formed in 64 bits so that a
    // large count does not overflow.
    const uint64_t delayNs = uint64_t(s.regs[(kBusyWait - 0x80) / 4]) * 1000 / 48;
    r.pollAfterNs = now + busyNs + delayNs;
    // The timeout runs from the start of the run, so the bus cycles, the poll delay and a verify
    // read all count against it.
    r.deadlineNs = now + kSmDutTimeoutNs;
    // With no DUT selected the run ends within the start write, with comp and bitErr at zero.
    if (!r.active)
        FinishRun(f, s);
    else
        ArmWake(f, r);
}

}  // namespace

// ---- registers ----------------------------------------------------------------------------------

void Fpga::SmCreate() { sm = new FpgaSmState(); }
void Fpga::SmDestroy() {
    delete sm;
    sm = nullptr;
}
void Fpga::SmReset() {
    // The image source stays: it belongs to the job, not to the FPGA's power-on state.
    auto source = sm->source;
    *sm = FpgaSmState();
    sm->source = source;
    // This flag lives in Fpga, so replacing the state does not clear it. A run in progress is
    // dropped without FinishRun and its input check.
    smOwnsBus = false;
}

// Expects a word-aligned offset and a run already brought up to date; SmRead and SmWrite see to
// both.
static uint32_t SmRegRead32(Fpga& f, uint32_t off) {
    FpgaSmState& s = *f.sm;
    switch (off) {
        case kCtrl:
            return SmCtrlValue(s);
        case kCompQ:
            return s.comp;
        case kBitErr:
            return s.bitErr;
        case kMsBramAddr:
            // The low three bits are stored but read as zero: 0x1237 reads back as 0x1230.
            return s.msBramAddr & ~7u;
        case kMode: case kCount: case kDataMask: case kCtrlMask1: case kCtrlMask2:
        case kPinSwitch: case kExtPin: case kBusyWait: case kTlAddr:
            return s.regs[(off - 0x80) / 4];
        default:
            f.ContractFault(addr::kFB + off, 4, false, "read of a state-machine offset without a register");
            return 0xFFFFFFFFu;
    }
}

// Takes whole words only; SmWrite merges narrower writes first. Most faults here are just recorded
// and the value is still stored, except for the read-only results and offsets without a register.
static void SmRegWrite32(Fpga& f, uint32_t off, uint32_t v) {
    FpgaSmState& s = *f.sm;
    switch (off) {
        case kCtrl: {
            const bool resetBefore = (s.ctrlKept & kCtrlReset) != 0;
            // Only reset and input persist. The start bits act once per write and are not
            // remembered.
            s.ctrlKept = v & (kCtrlReset | kCtrlInput);
            // Reset acts when its bit goes from 0 to 1. It abandons the run without FinishRun,
            // sends nothing to the devices and leaves bus ownership as it is. A start bit in the
            // same write is then refused by StartRun, because the reset is already held.
            if ((v & kCtrlReset) && !resetBefore) {
                s.run.active = false;
                s.run.pending = 0;
                s.timedOut = 0;
                s.comp = 0;
                s.bitErr = 0;
            }
            // Program wins if several start bits are set.
            if (v & kCtrlStartProg) StartRun(f, s, true);
            else if (v & (kCtrlStartCmp | kCtrlStartCmp2)) StartRun(f, s, false);
            return;
        }
        case kCompQ: case kBitErr:
            f.ContractFault(addr::kFB + off, 4, true, "write to a read-only state-machine result");
            return;
        case kMsBramAddr:
            if (f.sm->msBusyForever || Fpga::NowNs() < s.msBusyUntilNs)
                f.ContractFault(addr::kFB + off, 4, true,
                                "mass-storage block-RAM address changed while a transfer is busy");
            s.msBramAddr = v;
            return;
        case kDataMask: case kCtrlMask1: case kCtrlMask2: {
            s.regs[(off - 0x80) / 4] = v;
            const bool owns = (s.regs[(kDataMask - 0x80) / 4] | s.regs[(kCtrlMask1 - 0x80) / 4] |
                               s.regs[(kCtrlMask2 - 0x80) / 4]) != 0;
            // Clearing the last mask during a run is recorded, but the run goes on.
            if (!owns && s.run.active)
                f.ContractFault(addr::kFB + off, 4, true,
                                "NAND bus taken from the state machine while a run goes on");
            f.smOwnsBus = owns;
            return;
        }
        // StartRun reads mode, count, busy wait and kTlAddr once, so changing them during a run
        // affects only the next start.
        case kMode: case kCount: case kPinSwitch: case kExtPin: case kBusyWait: case kTlAddr:
            s.regs[(off - 0x80) / 4] = v;
            return;
        default:
            f.ContractFault(addr::kFB + off, 4, true, "write to a state-machine offset without a register");
            return;
    }
}

uint32_t Fpga::SmRead(uint32_t off, unsigned w) {
    // Without this step a poll could not see the run finish, since register accesses are what move
    // it forward.
    SmAdvance(*this);
    if (off == kCtrl && w == 4) return SmCtrlValue(*sm);  // the busy poll
    const uint32_t word = off & ~3u;
    const uint32_t v = SmRegRead32(*this, word);
    if (w == 4 && off == word) return v;
    // Byte lanes are big-endian: a 16-bit read at 0x88 shifts by 16 and returns the upper half,
    // one at 0x8A shifts by 0.
    const uint32_t shift = 8 * (4 - w - (off & 3));
    return (v >> shift) & AllOnes(w);
}

void Fpga::SmWrite(uint32_t off, uint32_t v, unsigned w) {
    // Settles a run whose devices are already done, so that a new start is not refused because of
    // it.
    SmAdvance(*this);
    const uint32_t word = off & ~3u;
    if (w == 4 && off == word) return SmRegWrite32(*this, word, v);
    // A narrow write changes its byte lanes of the register; result and start semantics
    // follow the whole word.
    const uint32_t shift = 8 * (4 - w - (off & 3));
    const uint32_t mask = AllOnes(w) << shift;
    // For the control register the merge uses the kept bits, not the value a read returns, so
    // status bits are not written back as requests. An 8-bit write of 1 at 0x82 becomes 0x100, a
    // program start, with reset and input unchanged.
    const uint32_t old = word == kCtrl ? sm->ctrlKept : SmRegRead32(*this, word);
    SmRegWrite32(*this, word, (old & ~mask) | ((v << shift) & mask));
}

// ---- stuck bits ------------------------------------------------------------------------------

BusStuckBits::BusStuckBits(uint32_t addr, unsigned width, uint32_t mask, uint32_t value)
    : m_addr(addr), m_width(width == 1 || width == 2 ? width : 4), m_mask(mask), m_value(value) {
    width = m_width;
    // Has to come before BusMapDevice: the store starts out with what the address holds now, and
    // once mapped the read would reach this object's own handler.
    const uint32_t v = width == 4 ? hw::BusRead32(addr) : width == 2 ? hw::BusRead16(addr)
                                                                     : hw::BusRead8(addr);
    for (unsigned i = 0; i < width && i < sizeof m_store; ++i)
        m_store[i] = uint8_t(v >> (8 * (width - 1 - i)));
    BusMapDevice(addr, width, BusHandler{&Read, &Write, this}, "stuck bits");
}

// Values written while the overlay was mapped stay in m_store and are not copied back.
BusStuckBits::~BusStuckBits() { BusUnmap(m_addr); }

uint32_t BusStuckBits::Read(void* ctx, uint32_t a, unsigned w) {
    BusStuckBits* s = static_cast<BusStuckBits*>(ctx);
    uint32_t v = 0;
    for (unsigned i = 0; i < s->m_width; ++i) v = (v << 8) | s->m_store[i];
    // The stuck bits are forced on each read: stored 0x1234 with mask 0x00F0 and value 0x0050
    // reads as 0x1254.
    v = (v & ~s->m_mask) | (s->m_value & s->m_mask);
    const uint32_t off = a - s->m_addr;
    const uint32_t shift = 8 * (s->m_width - w - off);
    return (v >> shift) & AllOnes(w);
}

void BusStuckBits::Write(void* ctx, uint32_t a, uint32_t v, unsigned w) {
    BusStuckBits* s = static_cast<BusStuckBits*>(ctx);
    const uint32_t off = a - s->m_addr;
    // Stores the bytes as written, stuck bits included, since Read does the masking. Bytes past
    // the end of the store are dropped.
    for (unsigned i = 0; i < w && off + i < sizeof s->m_store; ++i)
        s->m_store[off + i] = uint8_t(v >> (8 * (w - 1 - i)));
}

}  // namespace sim
