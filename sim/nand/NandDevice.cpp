/*
 * Models a NAND flash chip cycle by cycle: commands, addresses and data drive a small state
 * machine (m_st) around one page register (m_reg). A read loads the register from the stored
 * pages, and a program ANDs it into them. Operations set m_busyUntil, from which Status derives
 * the ready and fail bits. Faults from a list are consulted inside the operations and use up their
 * hit counts. A page without a buffer reads as 0xFF, and equal pages of several devices can share
 * one buffer, so writers go through PageMut.
 */
#include "NandDevice.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <filesystem>

namespace sim {
namespace nand {

namespace {

// As a busy-until time this means busy until ResetState clears it, through command 0xFF or a
// power-up.
constexpr uint64_t kForever = ~uint64_t(0);
constexpr size_t kViolationsKept = 256;

constexpr uint8_t kStatusFail = 0x01;
constexpr uint8_t kStatusArrayReady = 0x20;
constexpr uint8_t kStatusReady = 0x40;
constexpr uint8_t kStatusNotProtected = 0x80;

struct FaultNameEntry {
    FaultKind kind;
    const char* name;
};
const FaultNameEntry kFaultNames[] = {
    {FaultKind::ProgramFail, "program-fail"}, {FaultKind::EraseFail, "erase-fail"},
    {FaultKind::ReadBitFlip, "bit-flip"},     {FaultKind::ReadStuckBits, "stuck-bits"},
    {FaultKind::NeverReady, "never-ready"},   {FaultKind::WrongId, "wrong-id"},
    {FaultKind::Missing, "missing"},          {FaultKind::WriteProtect, "write-protect"},
    {FaultKind::GoesBad, "goes-bad"},
};

// Eight bytes a step: a page is checked or programmed at every program of every socket.
bool AllErased(const uint8_t* p, size_t n) {
    size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        uint64_t w;
        std::memcpy(&w, p + i, 8);
        if (w != ~uint64_t(0)) return false;
    }
    for (; i < n; ++i)
        if (p[i] != 0xFF) return false;
    return true;
}

// A program only clears bits: page &= register.
void ProgramInto(uint8_t* __restrict page, const uint8_t* __restrict reg, size_t n) {
    size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        uint64_t a, b;
        std::memcpy(&a, page + i, 8);
        std::memcpy(&b, reg + i, 8);
        a &= b;
        std::memcpy(page + i, &a, 8);
    }
    for (; i < n; ++i) page[i] &= reg[i];
}

// The smallest power of two that holds pages, less one: 65536 pages give 0xFFFF, but 3000 give
// 4095, so rows 3000 to 4095 pass the mask and the operations have to check the range.
uint32_t RowMask(uint32_t pages) {
    uint32_t m = 1;
    while (m < pages) m <<= 1;
    return m - 1;
}

bool Standard(uint8_t c) {
    switch (c) {
        case 0xFF: case 0x70: case 0x90: case 0x00: case 0x30:
        case 0x80: case 0x10: case 0x60: case 0xD0:
            return true;
        default:
            return false;
    }
}

// Every device alive, in creation order: where a program looks for equal bytes to share.
std::vector<NandDevice*>& Devices() {
    static std::vector<NandDevice*> devices;
    return devices;
}

}  // namespace

// The holder count sits in front of the bytes and starts at 1. The bytes themselves are not
// initialised, so the caller has to fill the page.
SharedPage SharedPage::Make(size_t bytes) {
    SharedPage p;
    uint8_t* raw = static_cast<uint8_t*>(::operator new(kHead + bytes));
    *reinterpret_cast<uint32_t*>(raw) = 1;
    p.m_p = raw + kHead;
    return p;
}

void SharedPage::reset() {
    if (m_p != nullptr && --Holders() == 0) ::operator delete(m_p - kHead);
    m_p = nullptr;
}

const char* FaultName(FaultKind k) {
    for (const FaultNameEntry& e : kFaultNames)
        if (e.kind == k) return e.name;
    return "?";
}

bool FaultFromName(const std::string& name, FaultKind* out) {
    for (const FaultNameEntry& e : kFaultNames)
        if (name == e.name) {
            if (out) *out = e.kind;
            return true;
        }
    return false;
}

// Pages start as null, which reads as erased, so a new device takes no page memory. The register
// has to exist before ResetState, which fills it.
NandDevice::NandDevice(const NandConfig& cfg) : m_pageBytes(cfg.geo.PageBytes()), m_cfg(cfg) {
    m_pages.resize(m_cfg.geo.Pages());
    m_otp.resize(m_cfg.otpPages);
    m_factoryBad.assign(m_cfg.geo.blocks, 0);
    m_goneBad.assign(m_cfg.geo.blocks, 0);
    m_goodOps.assign(m_cfg.geo.blocks, 0);
    m_reg.reset(new uint8_t[m_pageBytes]);
    ResetState();
    Devices().push_back(this);
}

// Leaves the list so that ShareStored on another device no longer looks at this one; pages shared
// with others live on through their holder count.
NandDevice::~NandDevice() {
    std::vector<NandDevice*>& all = Devices();
    all.erase(std::find(all.begin(), all.end(), this));
}

// ---- power and connection ----------------------------------------------------------------

void NandDevice::SetPowered(bool on) {
    // Only the step from off to on resets the state, so switching on a running device disturbs
    // nothing. That step also ends a hang, because ResetState clears m_busyUntil.
    if (on && !m_powered) ResetState();
    m_powered = on;
    UpdateDrives();
}

void NandDevice::SetConnected(bool on) {
    m_connected = on;
    UpdateDrives();
}

void NandDevice::UpdateDrives() {
    ++s_stateChanges;
    m_drives = m_powered && m_connected && !m_missing;
}

// Touches only the interface side: stored pages, OTP contents, bad-block flags and fault hit
// counts survive. This is also how the device leaves OTP mode.
void NandDevice::ResetState() {
    ++s_stateChanges;
    m_st = St::Idle;
    m_statusMode = false;
    m_otpMode = false;
    m_otpSeq = 0;
    m_addrCount = 0;
    m_col = 0;
    m_busyUntil = 0;
    m_lastFailed = false;
    std::memset(m_reg.get(), 0xFF, m_pageBytes);
}

// ---- violations ------------------------------------------------------------------------------

void NandDevice::Violation(const char* what) {
    ++m_violationCount;
    if (m_violations.size() < kViolationsKept) m_violations.push_back(what);
    if (m_sink) m_sink(m_sinkCtx, *this, what);
}

void NandDevice::Violationf(const char* fmt, ...) {
    char buf[160];
    va_list ap;
    va_start(ap, fmt);
    std::vsnprintf(buf, sizeof buf, fmt, ap);
    va_end(ap);
    Violation(buf);
}

// ---- cycles ----------------------------------------------------------------------------------

uint8_t NandDevice::Status(uint64_t nowNs) const {
    // Ready and not protected gives 0xE0, with a failure 0xE1, under write protection 0x60. While
    // busy only the protection bit can be set, so a failure shows no earlier than the end of the
    // operation.
    uint8_t s = m_wp ? 0 : kStatusNotProtected;
    if (nowNs >= m_busyUntil) {
        s |= kStatusReady | kStatusArrayReady;
        if (m_lastFailed) s |= kStatusFail;
    }
    return s;
}

void NandDevice::Command(uint8_t cmd, uint64_t nowNs) {
    ++m_stats.commands;
    ++s_stateChanges;
    const bool busy = nowNs < m_busyUntil;
    if (busy && cmd != 0x70 && cmd != 0xFF) {
        Violationf("command 0x%02X while busy", cmd);
        return;
    }
    // OTP entry: the device's own command sequence, matched byte by byte.
    if (!m_cfg.otpEntry.empty() && !busy) {
        // The first byte must not be a standard command, or normal traffic would start the
        // sequence; later bytes may be. With a three-byte entry, the first two bytes only advance
        // m_otpSeq and the third turns the mode on. A byte that breaks the sequence is handled
        // below as an ordinary command.
        if (cmd == m_cfg.otpEntry[m_otpSeq] && (m_otpSeq > 0 || !Standard(cmd))) {
            if (++m_otpSeq == m_cfg.otpEntry.size()) {
                m_otpSeq = 0;
                m_otpMode = true;
                m_st = St::Idle;
                m_statusMode = false;
            }
            return;
        }
        m_otpSeq = 0;
    }
    switch (cmd) {
        case 0xFF: {
            ++m_stats.resets;
            const bool hang = NeverReadyHit(kAll);
            ResetState();
            m_busyUntil = hang ? kForever : nowNs + m_cfg.timing.resetNs;
            break;
        }
        case 0x70:
            // m_col and the register stay as they are, so a later 0x00 can go on with the page
            // data.
            m_statusMode = true;
            break;
        case 0x90:
            m_statusMode = false;
            m_st = St::IdSetup;
            m_addrCount = 0;
            break;
        case 0x00:
            // Without address cycles this only returns to data output (after status).
            m_statusMode = false;
            m_st = St::ReadSetup;
            m_addrCount = 0;
            break;
        case 0x30:
            if (m_st == St::ReadSetup) {
                StartRead(nowNs);
            } else {
                Violation("read confirm 0x30 without a read set-up");
            }
            break;
        case 0x80:
            m_statusMode = false;
            m_st = St::ProgSetup;
            m_addrCount = 0;
            m_col = 0;
            // Bytes the host does not send stay 0xFF, and ANDing 0xFF into a page leaves its cells
            // alone.
            std::memset(m_reg.get(), 0xFF, m_pageBytes);
            break;
        case 0x10:
            // Four cycles are two for the column and at least two for the row; with fewer the row
            // is not complete.
            if (m_st == St::ProgSetup && m_addrCount >= 4) {
                StartProgram(nowNs);
                if (!m_otpMode) ShareStored(m_row);
            } else {
                Violation("program confirm 0x10 without a program set-up");
                m_st = St::Idle;
            }
            break;
        case 0x60:
            m_statusMode = false;
            m_st = St::EraseSetup;
            m_addrCount = 0;
            break;
        case 0xD0:
            if (m_st == St::EraseSetup && m_addrCount >= 2) {
                StartErase(nowNs);
            } else {
                Violation("erase confirm 0xD0 without an erase set-up");
                m_st = St::Idle;
            }
            break;
        default:
            Violationf("unknown command 0x%02X", cmd);
            break;
    }
}

void NandDevice::Address(uint8_t a, uint64_t nowNs) {
    ++m_stats.addresses;
    if (nowNs < m_busyUntil) {
        Violation("address cycle while busy");
        return;
    }
    const uint32_t rowMask = RowMask(m_cfg.geo.Pages());
    switch (m_st) {
        case St::ReadSetup:
        case St::ProgSetup:
            if (m_addrCount < sizeof m_addr) m_addr[m_addrCount] = a;
            ++m_addrCount;
            // Cycles 0x34, 0x08 give column 0x834 (2100). The 12 bits reach 4095, so a column can
            // lie past the page and the data paths have to check it.
            if (m_addrCount == 2) m_col = (m_addr[0] | (uint32_t(m_addr[1]) << 8)) & 0xFFF;
            if (m_addrCount >= 3 && m_addrCount <= 5) {
                uint32_t row = 0;
                // Worked out again after each of cycles 3 to 5, so two or three row cycles both
                // work: 0x45, 0x01 give row 325, which at 64 pages a block is page 5 of block 5.
                for (uint32_t i = 2; i < m_addrCount; ++i) row |= uint32_t(m_addr[i]) << (8 * (i - 2));
                m_row = row & rowMask;
            }
            break;
        case St::EraseSetup:
            if (m_addrCount < sizeof m_addr) m_addr[m_addrCount] = a;
            ++m_addrCount;
            // Erase addresses carry no column, so the row starts at the first cycle; its page part
            // falls away in StartErase's division.
            if (m_addrCount <= 3) {
                uint32_t row = 0;
                for (uint32_t i = 0; i < m_addrCount; ++i) row |= uint32_t(m_addr[i]) << (8 * i);
                m_row = row & rowMask;
            }
            break;
        case St::IdSetup:
            m_idPos = 0;
            m_st = St::IdData;
            break;
        default:
            Violationf("address cycle 0x%02X without a command that takes one", a);
            break;
    }
}

// Stores nothing; it only sorts out why a data cycle has no effect. The last branch relies on the
// caller having ruled out a column still inside the page.
void NandDevice::DataInSlow(uint8_t d, uint64_t nowNs) {
    (void)d;
    if (nowNs < m_busyUntil) {
        Violation("data write while busy");
        return;
    }
    if (m_st != St::ProgSetup) return;  // a data cycle outside a program does nothing
    if (m_addrCount < 4) {
        Violation("program data before the address is complete");
    } else {
        Violation("program data past the end of the page");
    }
}

uint8_t NandDevice::DataOutSlow(uint64_t nowNs) {
    // Comes before the busy test, because status is what a host polls while the device is busy.
    if (m_statusMode) return Status(nowNs);
    if (nowNs < m_busyUntil) {
        Violation("data read while busy");
        return 0xFF;
    }
    switch (m_st) {
        case St::IdData:
            ++m_stats.idReads;
            return IdByte(m_idPos++);
        case St::ReadSetup:
            if (m_addrCount == 0) {  // 0x00 after status: output goes on at the column
                // The register still holds the page, so no new array read is needed and m_col
                // carries on where it stood.
                m_st = St::ReadData;
                return m_col < m_pageBytes ? m_reg[m_col++] : 0xFF;
            }
            return 0xFF;
        default:
            return 0xFF;  // past the page end, or no data to give
    }
}

void NandDevice::DataInBlock(const uint8_t* src, size_t n, uint64_t nowNs) {
    // One copy when the whole block fits: at column 2100 of a 2112-byte page 12 bytes do, 13 do
    // not. Otherwise the bytes go one at a time, so each gets its own checks.
    if (m_st == St::ProgSetup && nowNs >= m_busyUntil && m_addrCount >= 4 &&
        m_col + n <= m_pageBytes) {
        std::memcpy(&m_reg[m_col], src, n);
        m_col += uint32_t(n);
        m_dataIn += n;
        return;
    }
    for (size_t i = 0; i < n; ++i) DataIn(src[i], nowNs);
}

void NandDevice::DataOutBlock(uint8_t* dst, size_t n, uint64_t nowNs) {
    if (m_st == St::ReadData && !m_statusMode && nowNs >= m_busyUntil && m_col + n <= m_pageBytes) {
        std::memcpy(dst, &m_reg[m_col], n);
        m_col += uint32_t(n);
        m_dataOut += n;
        return;
    }
    for (size_t i = 0; i < n; ++i) dst[i] = DataOut(nowNs);
}

uint8_t NandDevice::IdByte(uint32_t i) {
    // The ID repeats: with 5 bytes, position 5 gives byte 0 again. idIndex is compared with the
    // running position, so a wrong-id fault on byte 0 does not come back on the repeat.
    uint8_t v = m_cfg.id.empty() ? 0xFF : m_cfg.id[i % m_cfg.id.size()];
    for (Fault& f : m_faults) {
        if (f.kind == FaultKind::WrongId && f.idIndex == i && (f.times == 0 || f.hits < f.times)) {
            ++f.hits;
            v = f.idValue;
        }
    }
    return v;
}

// ---- operations --------------------------------------------------------------------------------

bool NandDevice::PageFaultHit(FaultKind k, uint32_t page) {
    // With 64 pages a block, page 133 is page 5 of block 2, and a fault matches on those two
    // numbers or on kAll. A times of 0 does not run out. The whole list is walked, so every
    // matching fault counts a hit for the one operation.
    const uint32_t ppb = m_cfg.geo.pagesPerBlock;
    bool hit = false;
    for (Fault& f : m_faults) {
        if (f.kind != k) continue;
        if (f.block != kAll && f.block != page / ppb) continue;
        if (f.page != kAll && f.page != page % ppb) continue;
        if (f.times != 0 && f.hits >= f.times) continue;
        ++f.hits;
        hit = true;
    }
    return hit;
}

bool NandDevice::BlockFaultHit(FaultKind k, uint32_t block) {
    bool hit = false;
    for (Fault& f : m_faults) {
        if (f.kind != k) continue;
        if (f.block != kAll && f.block != block) continue;
        if (f.times != 0 && f.hits >= f.times) continue;
        ++f.hits;
        hit = true;
    }
    return hit;
}

// block kAll: a reset, which only a device-wide fault hangs.
bool NandDevice::NeverReadyHit(uint32_t block) {
    // Stops at the first match, unlike the two functions above, so one operation uses up one
    // fault.
    for (Fault& f : m_faults) {
        if (f.kind != FaultKind::NeverReady) continue;
        if (f.block != kAll && f.block != block) continue;
        if (f.times != 0 && f.hits >= f.times) continue;
        ++f.hits;
        return true;
    }
    return false;
}

// With after = 3, three programs or erases of a block pass, and the fourth fails and marks it.
// m_goodOps counts even when no such fault is set, so a fault added later takes the earlier
// operations into account. A block gone bad stays so, also after FaultsClear.
bool NandDevice::GoesBadStep(uint32_t block) {
    if (m_goneBad[block]) return true;
    for (Fault& f : m_faults) {
        if (f.kind != FaultKind::GoesBad) continue;
        if (f.block != kAll && f.block != block) continue;
        if (m_goodOps[block] >= f.after) {
            ++f.hits;
            MarkGoneBad(block);
            return true;
        }
    }
    ++m_goodOps[block];
    return false;
}

// Bit p of the mask picks page p, so 0x03 marks the first two pages; pages from 32 on cannot be
// picked. The mark is the first byte after the main area and goes in directly, without a program
// operation.
void NandDevice::MarkGoneBad(uint32_t block) {
    m_goneBad[block] = 1;
    const uint32_t ppb = m_cfg.geo.pagesPerBlock;
    for (uint32_t p = 0; p < ppb && p < 32; ++p)
        if (m_cfg.goneBadMarkPages & (1u << p)) PageMut(block * ppb + p)[m_cfg.geo.mainBytes] = 0x00;
}

// Changes the register only; the stored page stays intact, so a fault with a limited count is gone
// from later reads. Several faults on one byte add up in list order.
void NandDevice::ApplyReadFaults(uint32_t page) {
    const uint32_t ppb = m_cfg.geo.pagesPerBlock;
    for (Fault& f : m_faults) {
        if (f.kind != FaultKind::ReadBitFlip && f.kind != FaultKind::ReadStuckBits) continue;
        if (f.block != kAll && f.block != page / ppb) continue;
        if (f.page != kAll && f.page != page % ppb) continue;
        if (f.column >= m_pageBytes) continue;
        if (f.times != 0 && f.hits >= f.times) continue;
        ++f.hits;
        uint8_t& b = m_reg[f.column];
        // Flip: 0xFF with bits 0x04 becomes 0xFB. Stuck: 0xF0 with bits 0x0F and stuckValue 0x05
        // becomes 0xF5, and a byte already holding that value does not change.
        if (f.kind == FaultKind::ReadBitFlip)
            b = uint8_t(b ^ f.bits);
        else
            b = uint8_t((b & ~f.bits) | (f.stuckValue & f.bits));
    }
}

// The register is filled at once, but the busy time keeps the host from reading it until readNs
// has passed. A row past the device reads as 0xFF and raises no violation.
void NandDevice::StartRead(uint64_t nowNs) {
    ++m_stats.reads;
    const uint32_t page = m_row;
    const uint32_t block = page / m_cfg.geo.pagesPerBlock;
    // 0x00 0x30 without address cycles reads the latched page again from column 0.
    if (m_addrCount < 2) m_col = 0;
    if (m_otpMode) {
        OtpPageRead(page, m_reg.get());
    } else {
        PageRead(page, m_reg.get());
        if (m_hasReadFaults) ApplyReadFaults(page);
    }
    m_st = St::ReadData;
    m_statusMode = false;
    m_busyUntil = NeverReadyHit(block) ? kForever : nowNs + m_cfg.timing.readNs;
}

void NandDevice::StartProgram(uint64_t nowNs) {
    ++m_stats.programs;
    m_st = St::Idle;
    const uint32_t page = m_row;
    const uint32_t block = page / m_cfg.geo.pagesPerBlock;
    if (page >= m_pages.size()) {  // a row mask wider than the device: no such page
        Violationf("program of row 0x%X past the device", unsigned(page));
        m_lastFailed = true;
        return;
    }
    if (m_wp) {  // not carried out: the status shows the protection, the device stays ready
        m_lastFailed = false;
        return;
    }
    if (NeverReadyHit(block)) {
        m_busyUntil = kForever;
        return;
    }
    bool fail;
    if (m_otpMode) {
        fail = m_otp.empty();
        if (!fail && !AllErased(m_reg.get(), m_pageBytes)) {
            // OTP rows wrap: with 10 pages, row 12 lands on page 2. The buffer is made at the
            // first program that clears a bit.
            std::unique_ptr<uint8_t[]>& p = m_otp[page % m_otp.size()];
            if (!p) {
                p.reset(new uint8_t[m_pageBytes]);
                std::memset(p.get(), 0xFF, m_pageBytes);
            }
            for (uint32_t i = 0; i < m_pageBytes; ++i) p[i] &= m_reg[i];
        }
    } else {
        // All three causes are evaluated, without stopping at the first, so hit and operation
        // counts advance even when the program fails anyway.
        fail = PageFaultHit(FaultKind::ProgramFail, page);
        if (m_factoryBad[block] && m_cfg.badBlocksFail) fail = true;
        if (GoesBadStep(block)) fail = true;
        if (!fail && !AllErased(m_reg.get(), m_pageBytes)) {
            // Programming over programmed bytes of a good block writes something twice;
            // marking or filling a bad block is what those blocks are for.
            if (m_pages[page] && !m_factoryBad[block] && !WentBad(block)) ++m_overwritten;
            uint8_t* p = PageMut(page);
            const uint8_t* r = m_reg.get();
            ProgramInto(p, r, m_pageBytes);
        }
    }
    if (fail) ++m_stats.programFails;
    m_lastFailed = fail;
    m_busyUntil = nowNs + m_cfg.timing.programNs;
}

void NandDevice::StartErase(uint64_t nowNs) {
    ++m_stats.erases;
    m_st = St::Idle;
    const uint32_t block = m_row / m_cfg.geo.pagesPerBlock;
    if (block >= m_cfg.geo.blocks) {
        Violationf("erase of row 0x%X past the device", unsigned(m_row));
        m_lastFailed = true;
        return;
    }
    if (m_wp) {
        m_lastFailed = false;
        return;
    }
    if (NeverReadyHit(block)) {
        m_busyUntil = kForever;
        return;
    }
    bool fail;
    if (m_otpMode) {
        fail = true;  // the OTP area cannot be erased
    } else {
        fail = BlockFaultHit(FaultKind::EraseFail, block);
        if (m_factoryBad[block] && m_cfg.badBlocksFail) fail = true;
        if (GoesBadStep(block)) fail = true;
        if (!fail) BlockErase(block);
    }
    if (fail) ++m_stats.eraseFails;
    m_lastFailed = fail;
    m_busyUntil = nowNs + m_cfg.timing.eraseNs;
}

// ---- contents ------------------------------------------------------------------------------------

uint8_t* NandDevice::PageMut(uint32_t page) {
    // Returns a buffer that belongs to this device alone. A missing page is created as 0xFF; a
    // shared one is copied first, or the write would show up in the other devices. m_stored rises
    // only for a new page, since a copy replaces one already counted.
    SharedPage& p = m_pages[page];
    if (!p) {
        p = SharedPage::Make(m_pageBytes);
        std::memset(p.get(), 0xFF, m_pageBytes);
        ++m_stored;
    } else if (p.Shared()) {
        SharedPage own = SharedPage::Make(m_pageBytes);
        std::memcpy(own.get(), p.get(), m_pageBytes);
        p = std::move(own);
    }
    return p.get();
}

// The sockets of a gang program end up with the same bytes: they keep them once (a full
// device on four sockets would otherwise take four times the device's size).
void NandDevice::ShareStored(uint32_t page) {
    if (page >= m_pages.size()) return;
    SharedPage& mine = m_pages[page];
    if (!mine) return;
    for (const NandDevice* other : Devices()) {
        if (other == this || other->m_pageBytes != m_pageBytes || page >= other->m_pages.size())
            continue;
        const SharedPage& theirs = other->m_pages[page];
        if (!theirs || theirs.get() == mine.get()) continue;
        if (std::memcmp(theirs.get(), mine.get(), m_pageBytes) == 0) {
            mine = theirs;
            return;
        }
    }
}

void NandDevice::PageRead(uint32_t page, uint8_t* out) const {
    const uint8_t* p = page < m_pages.size() ? m_pages[page].get() : nullptr;
    if (p)
        std::memcpy(out, p, m_pageBytes);
    else
        std::memset(out, 0xFF, m_pageBytes);
}

// Null means erased or past the device. The pointer holds only until the page is next changed,
// since that can free or swap the buffer.
const uint8_t* NandDevice::PageData(uint32_t page) const {
    return page < m_pages.size() ? m_pages[page].get() : nullptr;
}

// Replaces the page, unlike a program, which can only clear bits; faults, protection and timing
// play no part. All-0xFF data gives the buffer back instead of storing it.
void NandDevice::PageWrite(uint32_t page, const uint8_t* data) {
    if (page >= m_pages.size()) return;
    if (AllErased(data, m_pageBytes)) {
        if (m_pages[page]) {
            m_pages[page].reset();
            --m_stored;
        }
        return;
    }
    std::memcpy(PageMut(page), data, m_pageBytes);
}

bool NandDevice::PageErased(uint32_t page) const {
    const uint8_t* p = PageData(page);
    return p == nullptr || AllErased(p, m_pageBytes);
}

// Works directly on the array, past faults and protection. Bad-block marks in the pages go too,
// but the flags in m_factoryBad and m_goneBad stay.
void NandDevice::BlockErase(uint32_t block) {
    if (block >= m_cfg.geo.blocks) return;
    const uint32_t ppb = m_cfg.geo.pagesPerBlock;
    for (uint32_t i = 0; i < ppb; ++i) {
        SharedPage& p = m_pages[block * ppb + i];
        if (p) {
            p.reset();
            --m_stored;
        }
    }
}

void NandDevice::EraseAll() {
    for (auto& p : m_pages) p.reset();
    m_stored = 0;
}

void NandDevice::OtpPageRead(uint32_t page, uint8_t* out) const {
    const uint8_t* p = m_otp.empty() ? nullptr : m_otp[page % m_otp.size()].get();
    if (p)
        std::memcpy(out, p, m_pageBytes);
    else
        std::memset(out, 0xFF, m_pageBytes);
}

void NandDevice::FactoryBadBlockAdd(uint32_t block) {
    if (block >= m_cfg.geo.blocks) return;
    m_factoryBad[block] = 1;
    const uint32_t ppb = m_cfg.geo.pagesPerBlock;
    for (uint32_t p = 0; p < ppb && p < 32; ++p)
        if (m_cfg.factoryMarkPages & (1u << p))
            PageMut(block * ppb + p)[m_cfg.geo.mainBytes] = m_cfg.factoryMarkValue;
}

bool NandDevice::FactoryBad(uint32_t block) const {
    return block < m_factoryBad.size() && m_factoryBad[block];
}

bool NandDevice::WentBad(uint32_t block) const {
    return block < m_goneBad.size() && m_goneBad[block];
}

// Writes 0xFF for pages without a buffer, so the file has the full size Load asks for: 65536 pages
// of 2112 bytes make 138,412,032. OTP pages, bad-block flags and faults are not in it.
bool NandDevice::Save(const std::string& path, std::string* err) const {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) {
        if (err) *err = "cannot create " + path;
        return false;
    }
    std::unique_ptr<uint8_t[]> erased(new uint8_t[m_pageBytes]);
    std::memset(erased.get(), 0xFF, m_pageBytes);
    bool ok = true;
    for (size_t i = 0; i < m_pages.size() && ok; ++i) {
        const uint8_t* p = m_pages[i] ? m_pages[i].get() : erased.get();
        ok = std::fwrite(p, 1, m_pageBytes, f) == m_pageBytes;
    }
    if (std::fclose(f) != 0) ok = false;
    if (!ok && err) *err = "write failed: " + path;
    return ok;
}

bool NandDevice::Load(const std::string& path, std::string* err) {
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) {
        if (err) *err = "cannot open " + path;
        return false;
    }
    const uint64_t want = m_cfg.geo.DeviceBytes();
    std::error_code ec;
    const uint64_t size = uint64_t(std::filesystem::file_size(path, ec));
    // Checked before EraseAll, so a file of the wrong size leaves the contents as they were.
    if (ec || size != want) {
        std::fclose(f);
        if (err)
            *err = path + ": " + (ec ? std::string("size unknown") : std::to_string(size) + " bytes") +
                   ", a device image is " + std::to_string(want) +
                   " bytes (2112 per page, raw page order)";
        return false;
    }
    bool ok = true;
    // From here the old contents are gone: a read error leaves the pages read so far and the rest
    // erased.
    EraseAll();
    std::unique_ptr<uint8_t[]> buf(new uint8_t[m_pageBytes]);
    for (size_t i = 0; i < m_pages.size() && ok; ++i) {
        ok = std::fread(buf.get(), 1, m_pageBytes, f) == m_pageBytes;
        if (ok) PageWrite(uint32_t(i), buf.get());
    }
    std::fclose(f);
    if (!ok && err) *err = "read failed: " + path;
    return ok;
}

// ---- faults ----------------------------------------------------------------------------------------

void NandDevice::FaultAdd(const Fault& f) {
    m_faults.push_back(f);
    m_faults.back().hits = 0;
    RecountFlags();
}

void NandDevice::FaultsClear() {
    // Dropping a missing or write-protect fault takes effect at once through RecountFlags, while
    // blocks already gone bad stay bad.
    m_faults.clear();
    RecountFlags();
}

void NandDevice::RecountFlags() {
    m_missing = false;
    m_wp = false;
    m_hasReadFaults = false;
    for (const Fault& f : m_faults) {
        // Missing and write-protect hold for as long as they are in the list; their block and
        // times are not looked at.
        if (f.kind == FaultKind::Missing) m_missing = true;
        if (f.kind == FaultKind::WriteProtect) m_wp = true;
        if (f.kind == FaultKind::ReadBitFlip || f.kind == FaultKind::ReadStuckBits)
            m_hasReadFaults = true;
    }
    UpdateDrives();
}

}  // namespace nand
}  // namespace sim
