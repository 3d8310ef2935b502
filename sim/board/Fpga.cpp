// CPU path of the FPGA NAND interface (see Fpga.h for the model).
#include "Fpga.h"

#include <cstdio>
#include <cstring>

#include "BoardRegs.h"
#include "FpgaSM.h"
#include "NandDevice.h"
#include "SimKernel.h"

namespace sim {

namespace {

// Turns bus accesses into FPGA register updates, RAM bytes and NAND cycles. The thunks convert
// addresses to offsets, and FbRead and FbWrite split these between RAM, state machine and
// registers, with RegRead16 and RegWrite16 handling the 16-bit registers. An access to the gang or
// single-socket port becomes a NAND cycle whose kind and chip enables come from nandCtrl, while
// the board register page tells which DUTs are active. The Dut methods reach one device directly
// for the state machine. Both routes share m_lastBus, which supplies the value of undriven data
// lines.
constexpr unsigned kFaultsRecordedPerKind = 64;

enum CycleKind : uint32_t { kCycData = 0, kCycCmd = 1, kCycAddr = 2 };

// Installed by DeviceAttach as the device's violation callback, with the Fpga as context. It finds
// the DUT by comparing pointers and reports nothing if the device is in no slot. The DUT number is
// part of the text, so each DUT has its own recording limit in ContractFault. Sockets count
// downwards: DUT 0 is socket 4.
void DeviceViolation(void* ctx, const nand::NandDevice& dev, const char* what) {
    Fpga* f = static_cast<Fpga*>(ctx);
    for (unsigned d = 0; d < Fpga::kDuts; ++d)
        if (f->Device(d) == &dev) {
            char buf[200];
            std::snprintf(buf, sizeof buf, "DUT%u (socket %u): %s", d, 4 - d, what);
            f->ContractFault(addr::kFB + Fpga::kRegGangPort, 2, false, buf);
            return;
        }
}

// Four bytes need their own case because shifting a 32-bit value by 32 is undefined. A width of 2
// gives 0xFFFF.
inline uint32_t AllOnes(unsigned w) { return w >= 4 ? 0xFFFFFFFFu : ((1u << (8 * w)) - 1u); }

}  // namespace

// SmCreate has to come before Reset, which ends by resetting the state machine.
Fpga::Fpga() : m_regs(&Regs()) {
    std::memset(m_ram, 0, sizeof m_ram);
    SmCreate();
    Reset();
}

// The devices are not deleted here; they may outlive the FPGA, so their callbacks, which hold this
// pointer, are removed first.
Fpga::~Fpga() {
    for (unsigned d = 0; d < kDuts; ++d)
        if (m_dev[d]) m_dev[d]->SetViolationSink(nullptr, nullptr);
    SmDestroy();
}

// A null dev empties the slot, and the slot number wraps, so 5 means DUT 1. The outgoing device
// loses its callback before the slot changes, or it would go on reporting to an FPGA it no longer
// belongs to.
void Fpga::DeviceAttach(unsigned dut, nand::NandDevice* dev) {
    dut &= 3;
    if (m_dev[dut]) m_dev[dut]->SetViolationSink(nullptr, nullptr);
    m_dev[dut] = dev;
    if (dev) dev->SetViolationSink(&DeviceViolation, this);
    sm->run.wakeNs = 0;  // a run in progress looks at the socket again
}

// Bus writes to this register are refused as read-only, so the model sets it here. Version 0x0102
// with revision 3 is stored as 0x03000102.
void Fpga::VersionSet(uint16_t version, uint8_t revision) {
    m_regs->fpgaVersion = (uint32_t(revision) << 24) | version;
}
uint16_t Fpga::Version() const { return uint16_t(m_regs->fpgaVersion & 0xFFFF); }
uint8_t Fpga::Revision() const { return uint8_t(m_regs->fpgaVersion >> 24); }

// Attached devices stay in their slots, and the board register page, including the version, is not
// written by the assignments here.
void Fpga::Reset() {
    // Chip enables are active low, so setting every enable bit leaves no DUT selected.
    nandCtrl = kCtrlCeMask;
    std::memset(dutValue, 0, sizeof dutValue);
    std::memset(dutRead, 0, sizeof dutRead);
    dutSelect = 0;
    gangCompare = 0;
    gangMask = 0;
    for (uint16_t& v : m_lastBus) v = 0xFFFF;
    std::memset(m_ram, 0, sizeof m_ram);
    stats = Stats();
    m_faultCount = 0;
    // Dropping the per-text counts lets each kind of fault be recorded again from the start.
    m_faultKinds.clear();
    SmReset();
}

// Bit d stands for DUT d: socketCtrl 0x5000 gives 5, which is DUTs 0 and 2.
unsigned Fpga::ActiveMask() const { return (m_regs->socketCtrl >> 12) & 0xFu; }

// A set bit also proves that the slot is occupied, which SingleWrite and SingleRead rely on when
// they use m_dev without a null check.
unsigned Fpga::DrivingMask() const {
    unsigned m = 0;
    for (unsigned d = 0; d < kDuts; ++d)
        if (m_dev[d] && m_dev[d]->Drives()) m |= 1u << d;
    return m;
}

// A DUT counts when it is active, its device drives the bus and its enable bit is low. With all
// four active and driving and only enable bit 0 low, the result is 1.
unsigned Fpga::CpuSelectMask() const { return ActiveMask() & DrivingMask() & ~nandCtrl & kCtrlCeMask; }

// With socketCtrl 0x6200, single-socket mode picks DUT 2 from bits 9-8. Without that mode the
// lowest bit of active mask 6 picks DUT 1. If no DUT is active, bits 9-8 decide after all, so the
// result is always a valid index.
unsigned Fpga::SingleDut() const {
    if (m_regs->mode & kModeSingleSocket) return (m_regs->socketCtrl >> 8) & 3u;
    const unsigned active = ActiveMask();
    for (unsigned d = 0; d < kDuts; ++d)
        if ((active >> d) & 1) return d;
    return (m_regs->socketCtrl >> 8) & 3u;
}

// Counts every fault but passes only the first 64 with the same text to the bus fault list, so a
// fault repeated in a loop cannot fill that list. The text is the key: putting a changing value
// such as an address into it would defeat the limit.
void Fpga::ContractFault(uint32_t addr, unsigned w, bool write, const std::string& what) {
    ++m_faultCount;
    if (++m_faultKinds[what] <= kFaultsRecordedPerKind) BusFaultRecord(addr, w, write, what);
}

void Fpga::ContractFault(uint32_t addr, unsigned w, bool write, const char* what) {
    ContractFault(addr, w, write, std::string(what));
}

// ---- bus decoding ------------------------------------------------------------------------------

// The decoder hands over bus addresses; the FPGA works in offsets from each region's base.
uint32_t Fpga::FbReadThunk(void* c, uint32_t a, unsigned w) {
    Fpga* f = static_cast<Fpga*>(c);
    // The offset is unsigned, so in the range test below anything under kSmFirst wraps to a huge
    // number and one comparison checks both bounds.
    const uint32_t off = a - addr::kFB;
    // The state machine's busy poll and the page loops' port first: the most frequent
    // accesses by far.
    if (off - kSmFirst < kRamBase - kSmFirst) return f->SmReadPolled(off, w);
    // This shortcut leaves out stats.regReads, as does the same test in FbRead; the access shows
    // up in stats.gangReads.
    if (off == kRegGangPort && w == 2) return f->GangRead(2);
    return f->FbRead(off, w);
}
void Fpga::FbWriteThunk(void* c, uint32_t a, uint32_t v, unsigned w) {
    Fpga* f = static_cast<Fpga*>(c);
    const uint32_t off = a - addr::kFB;
    // The page loops' accesses: data, and the expected byte of a compare.
    if (off == kRegGangPort && w == 2) return f->GangWrite(uint16_t(v), 2);
    // Must have the same effect as the kRegGangCompare case of RegWrite16, which serves the other
    // widths.
    if (off == kRegGangCompare && w == 2) {
        f->gangCompare = uint16_t(v);
        return;
    }
    f->FbWrite(off, v, w);
}
// The context is the Fpga object itself, so these static functions can serve as plain bus
// handlers.
uint32_t Fpga::MsReadThunk(void* c, uint32_t a, unsigned w) {
    return static_cast<Fpga*>(c)->MsRead(a - addr::kMassStorageBase, w);
}
void Fpga::MsWriteThunk(void* c, uint32_t a, uint32_t v, unsigned w) {
    static_cast<Fpga*>(c)->MsWrite(a - addr::kMassStorageBase, v, w);
}
uint32_t Fpga::WinReadThunk(void* c, uint32_t a, unsigned w) {
    return static_cast<Fpga*>(c)->WindowRead(a - addr::kStreamRamWindow, w);
}
void Fpga::WinWriteThunk(void* c, uint32_t a, uint32_t v, unsigned w) {
    static_cast<Fpga*>(c)->WindowWrite(a - addr::kStreamRamWindow, v, w);
}

// Splits an access by offset and width. Ranges are tested from the top down, and 32-bit and 8-bit
// register accesses are reduced to 16-bit ones.
uint32_t Fpga::FbRead(uint32_t off, unsigned w) {
    if (off == kRegGangPort && w == 2) return GangRead(2);  // the page loops' access
    if (off >= kRamBase) {  // normally served by the decoder as bus RAM
        const uint8_t* p = m_ram + (off - kRamBase);
        return w == 4 ? hw::LoadBE32(p) : w == 2 ? hw::LoadBE16(p) : p[0];
    }
    // Has only a lower bound, so it is correct only after the RAM test above has taken the higher
    // offsets.
    if (off >= kSmFirst) return SmRead(off, w);
    ++stats.regReads;
    if (off < 4) {  // NAND control register, 32 bits
        if (w == 4 && off == 0) return nandCtrl;
        const uint32_t shift = 8 * (4 - w - (off & 3));
        return (nandCtrl >> shift) & AllOnes(w);
    }
    if (w == 4) {  // two 16-bit accesses, high half first
        if (off & 3) {
            ContractFault(addr::kFB + off, w, false, "misaligned 32-bit read of an FPGA register");
            return 0xFFFFFFFFu;
        }
        // Read in a statement of its own to fix the order: a half may be a data port, where
        // reading runs a NAND cycle, and the operands of | have no guaranteed order.
        const uint32_t hi = RegRead16(off);
        return (hi << 16) | RegRead16(off + 2);
    }
    if (w == 1) {
        // A byte access of a data port is one cycle with that byte; of a register, its byte.
        const uint32_t base = off & ~1u;
        if (base == kRegGangPort || base == kRegSinglePort) return RegRead16(base) & 0xFF;
        const uint16_t v = RegRead16(base);
        // Bus order puts the high byte at the even offset.
        return (off & 1) ? (v & 0xFF) : (v >> 8);
    }
    if (off & 1) {
        ContractFault(addr::kFB + off, w, false, "misaligned 16-bit read of an FPGA register");
        return 0xFFFF;
    }
    return RegRead16(off);
}

// Mirrors FbRead, with the same order of range tests. Both 16-bit shortcuts at the top return
// before stats.regWrites is counted.
void Fpga::FbWrite(uint32_t off, uint32_t v, unsigned w) {
    if (off == kRegGangPort && w == 2) {  // the page loops' access
        GangWrite(uint16_t(v), 2);
        return;
    }
    if (off == kRegGangCompare && w == 2) {
        gangCompare = uint16_t(v);
        return;
    }
    if (off >= kRamBase) {
        uint8_t* p = m_ram + (off - kRamBase);
        if (w == 4) hw::StoreBE32(p, v);
        else if (w == 2) hw::StoreBE16(p, uint16_t(v));
        else p[0] = uint8_t(v);
        return;
    }
    if (off >= kSmFirst) {
        SmWrite(off, v, w);
        return;
    }
    ++stats.regWrites;
    if (off < 4) {
        if (w == 4 && off == 0) {
            nandCtrl = v;
        } else {
            const uint32_t shift = 8 * (4 - w - (off & 3));
            const uint32_t mask = AllOnes(w) << shift;
            nandCtrl = (nandCtrl & ~mask) | ((v << shift) & mask);
        }
        return;
    }
    if (w == 4) {
        if (off & 3) {
            ContractFault(addr::kFB + off, w, true, "misaligned 32-bit write of an FPGA register");
            return;
        }
        // The high half goes to the lower offset: writing 0x11112222 at kRegDutValue0 sets DUT 0
        // to 0x1111 and DUT 1 to 0x2222.
        RegWrite16(off, uint16_t(v >> 16), 2);
        RegWrite16(off + 2, uint16_t(v), 2);
        return;
    }
    if (w == 1) {
        const uint32_t base = off & ~1u;
        // The ports have to leave before the read-modify-write below, because reading one of them
        // would run an extra NAND read cycle.
        if (base == kRegGangPort || base == kRegSinglePort) {
            RegWrite16(base, uint16_t(v & 0xFF), 1);
            return;
        }
        const uint16_t old = RegRead16(base);
        // Replaces one byte and keeps the other: 0xAB written at the even offset of a register
        // holding 0x1234 gives 0xAB34.
        const uint16_t nv = (off & 1) ? uint16_t((old & 0xFF00) | (v & 0xFF))
                                      : uint16_t((old & 0x00FF) | ((v & 0xFF) << 8));
        RegWrite16(base, nv, 2);
        return;
    }
    if (off & 1) {
        ContractFault(addr::kFB + off, w, true, "misaligned 16-bit write of an FPGA register");
        return;
    }
    RegWrite16(off, uint16_t(v), w);
}

// Reading a port here runs a NAND cycle, while the other registers are returned without side
// effects. The dutRead values are those left by the last port read that stored them.
uint16_t Fpga::RegRead16(uint32_t off) {
    switch (off) {
        case kRegDutValue0: case kRegDutValue0 + 2: case kRegDutValue0 + 4: case kRegDutValue0 + 6:
            return dutValue[(off - kRegDutValue0) / 2];
        case kRegDutRead0: case kRegDutRead0 + 2: case kRegDutRead0 + 4: case kRegDutRead0 + 6:
            return dutRead[(off - kRegDutRead0) / 2];
        case kRegDutSelect:
            return dutSelect;
        case kRegGangPort:
            return GangRead(2);
        case kRegGangCompare:
            return gangCompare;
        case kRegGangMask:
            return gangMask;
        case kRegSinglePort:
            return SingleRead(2);
        default:
            ContractFault(addr::kFB + off, 2, false, "read of an FPGA offset without a register");
            return 0xFFFF;
    }
}

// The width w affects only what a fault reports; v is already a complete 16-bit value.
void Fpga::RegWrite16(uint32_t off, uint16_t v, unsigned w) {
    switch (off) {
        case kRegDutValue0: case kRegDutValue0 + 2: case kRegDutValue0 + 4: case kRegDutValue0 + 6:
            dutValue[(off - kRegDutValue0) / 2] = v;
            return;
        case kRegDutRead0: case kRegDutRead0 + 2: case kRegDutRead0 + 4: case kRegDutRead0 + 6:
            return;  // read only: a write does nothing
        case kRegDutSelect:
            dutSelect = v;
            return;
        case kRegGangPort:
            GangWrite(v, w);
            return;
        case kRegGangCompare:
            gangCompare = v;
            return;
        case kRegGangMask:
            gangMask = v;
            return;
        case kRegSinglePort:
            SingleWrite(v, w);
            return;
        default:
            ContractFault(addr::kFB + off, w, true, "write to an FPGA offset without a register");
            return;
    }
}

// ---- NAND cycles of the CPU path -------------------------------------------------------------------

inline bool Fpga::CpuCycleAllowed(uint32_t off, bool write) {
    // The usual case costs three tests. If one fails, CpuCycleRefused runs for its fault report
    // and supplies the false result.
    return (!smOwnsBus && m_legacyAdapter && (m_regs->addrMode & kAddrModeLegacy)) ||
           CpuCycleRefused(off, write);
}

// Reports the first reason that applies, so a refused cycle gives one fault even when several
// conditions are unmet. It returns false on every path.
bool Fpga::CpuCycleRefused(uint32_t off, bool write) {
    if (smOwnsBus) {
        ContractFault(addr::kFB + off, 2, write,
                      "CPU NAND cycle while the state machine owns the bus (switch masks set)");
        return false;
    }
    if (!m_legacyAdapter) {
        ContractFault(addr::kFB + off, 2, write,
                      "NAND cycle refused: the socket adapter's pins are not routed to the FPGA");
        return false;
    }
    if (!(m_regs->addrMode & kAddrModeLegacy)) {
        ContractFault(addr::kFB + off, 2, write, "NAND cycle refused: NAND legacy mode is off");
        return false;
    }
    return false;
}

// The device gets the low byte only, so 0x1234 arrives as 0x34. The caller passes the time, which
// lets a gang cycle give all DUTs the same instant.
inline void Fpga::CycleWrite(nand::NandDevice* d, uint16_t v, uint32_t kind, uint64_t now) {
    const uint8_t b = uint8_t(v);
    if (kind == kCycData)
        d->DataIn(b, now);
    else if (kind == kCycCmd)
        d->Command(b, now);
    else
        d->Address(b, now);
}

inline uint16_t Fpga::CycleRead(unsigned dut, uint64_t now) {
    const uint16_t v = m_dev[dut]->DataOut(now);
    // Kept because Floating can return this value once nothing drives the lines.
    m_lastBus[dut] = v;
    return v;
}

// What a read yields when no device answers: 0xFF with pull-ups, otherwise the low byte last seen
// on that DUT's lines.
uint16_t Fpga::Floating(unsigned dut) const {
    return m_floatMode == FloatMode::PullUp ? uint16_t(0x00FF) : uint16_t(m_lastBus[dut] & 0x00FF);
}

// Decides whether a port write may run and which kind it is. CLE makes it a command, ALE an
// address, neither makes it data. The permission test comes first, so refused cycles are not
// counted, and kind is meaningful only when the result is true. The counters rise once per port
// write, not once per DUT.
inline bool Fpga::CpuWriteCycle(uint32_t off, uint32_t ctrl, unsigned w, const char* bothHigh,
                                uint32_t& kind) {
    if (!CpuCycleAllowed(off, true)) return false;
    kind = kCycData;
    if (ctrl & kCtrlCle) {
        if (ctrl & kCtrlAle) {
            ContractFault(addr::kFB + off, w, true, bothHigh);
            return false;
        }
        kind = kCycCmd;
        ++stats.cmdCycles;
    } else if (ctrl & kCtrlAle) {
        kind = kCycAddr;
        ++stats.addrCycles;
    } else {
        ++stats.dataWriteCycles;
    }
    return true;
}

void Fpga::GangWrite(uint16_t v, unsigned w) {
    ++stats.gangWrites;
    const uint32_t ctrl = nandCtrl;
    // Handled before the permission check: in this mode no cycle takes place, so there is nothing
    // to refuse.
    if ((ctrl & kCtrlDataPins) && (m_regs->oscEnable & kLegacyPinDataPins)) {
        for (uint16_t& b : m_lastBus) b = v;  // data pins driven, no strobe
        return;
    }
    uint32_t kind;
    if (!CpuWriteCycle(kRegGangPort, ctrl, w, "gang write with CLE and ALE both high", kind)) return;
    // Active, chip enable low; whether the device drives is asked of the device itself.
    const unsigned sel = ActiveMask() & ~ctrl & kCtrlCeMask;
    const uint64_t now = NowNs();
    const unsigned own = dutSelect;
    for (unsigned d = 0; d < kDuts; ++d) {
        // A set dutSelect bit gives that DUT its own value. With dutSelect 2 and v 0x60, DUT 1
        // receives dutValue[1] and the others 0x60. This holds for commands and addresses as well
        // as data.
        const uint16_t dv = (own >> d) & 1 ? dutValue[d] : v;
        // Remembered for all four DUTs, selected or not, since the value is put on every DUT's
        // lines.
        m_lastBus[d] = dv;
        nand::NandDevice* dev = m_dev[d];
        if (((sel >> d) & 1) && dev && dev->Drives()) CycleWrite(dev, dv, kind, now);
    }
}

// Reads all DUTs at once and returns a mismatch mask instead of data; the data itself goes to
// dutRead. Mask bits set to 1 are ignored. With gangCompare 0x0040 and gangMask 0xFFBF only bit 6
// counts: a DUT 0 reading 0xE0 matches, a DUT 2 reading 0x80 does not, and the result is 4.
uint16_t Fpga::GangRead(unsigned w) {
    ++stats.gangReads;
    const uint32_t ctrl = nandCtrl;
    // Stays 0 when the cycle is refused or the data pins are driven directly. The loop still runs
    // then, so dutRead is filled with floating values and those are compared.
    unsigned sel = 0;
    if (!((ctrl & kCtrlDataPins) && (m_regs->oscEnable & kLegacyPinDataPins))) {
        if (ctrl & (kCtrlCle | kCtrlAle)) {
            ContractFault(addr::kFB + kRegGangPort, w, false, "gang read with CLE or ALE high");
        } else if (CpuCycleAllowed(kRegGangPort, false)) {
            sel = ActiveMask() & ~ctrl & kCtrlCeMask;
            ++stats.dataReadCycles;
        }
    }
    const unsigned active = ActiveMask();
    const bool perDut = (m_regs->addrMode & kBusModeDutCompare) != 0;
    const uint16_t care = uint16_t(~gangMask);
    const uint16_t compare = gangCompare;
    const uint64_t now = sel ? NowNs() : 0;
    uint16_t result = 0;
    for (unsigned d = 0; d < kDuts; ++d) {
        nand::NandDevice* dev = m_dev[d];
        uint16_t v;
        if (((sel >> d) & 1) && dev && dev->Drives()) {
            v = dev->DataOut(now);
            m_lastBus[d] = v;
        } else {
            v = Floating(d);
        }
        dutRead[d] = v;
        const uint16_t expected = perDut ? dutValue[d] : compare;
        // Tests the active mask, not sel, so an active DUT that did not answer is still compared,
        // using its floating value.
        if (((active >> d) & 1) && ((v ^ expected) & care)) result |= uint16_t(1u << d);
    }
    return result;
}

void Fpga::SingleWrite(uint16_t v, unsigned w) {
    ++stats.singleWrites;
    const uint32_t ctrl = nandCtrl;
    uint32_t kind;
    if (!CpuWriteCycle(kRegSinglePort, ctrl, w, "single-socket write with CLE and ALE both high", kind))
        return;
    const unsigned d = SingleDut();
    m_lastBus[d] = v;
    // In single-socket mode the chosen DUT need not be in the active mask; a driving device with
    // its enable low is enough.
    if (((DrivingMask() & ~ctrl) >> d) & 1) CycleWrite(m_dev[d], v, kind, NowNs());
}

// Returns the data itself, unlike GangRead, and applies no compare or mask. dutRead changes only
// when a device answered; a refused or unanswered read returns the floating value and leaves it
// alone.
uint16_t Fpga::SingleRead(unsigned w) {
    ++stats.singleReads;
    const unsigned d = SingleDut();
    if (nandCtrl & (kCtrlCle | kCtrlAle)) {
        ContractFault(addr::kFB + kRegSinglePort, w, false, "single-socket read with CLE or ALE high");
    } else if (CpuCycleAllowed(kRegSinglePort, false)) {
        ++stats.dataReadCycles;
        if (((DrivingMask() & ~nandCtrl) >> d) & 1) {
            const uint16_t v = CycleRead(d, NowNs());
            dutRead[d] = v;
            return v;
        }
    }
    return Floating(d);
}

// ---- per-DUT cycles for the state machine -----------------------------------------------------------

void Fpga::DutCommand(unsigned dut, uint8_t cmd) {
    // The Dut methods wrap the index to 0-3 and test neither active mask, chip enables nor bus
    // ownership, so the caller must pick the right DUT. An empty or non-driving slot ignores the
    // command silently.
    dut &= 3;
    if (m_dev[dut] && m_dev[dut]->Drives()) m_dev[dut]->Command(cmd, NowNs());
}

// Hands the device a time delayNs in the future without moving the board clock.
void Fpga::DutCommandAfter(unsigned dut, uint8_t cmd, uint64_t delayNs) {
    dut &= 3;
    if (m_dev[dut] && m_dev[dut]->Drives()) m_dev[dut]->Command(cmd, NowNs() + delayNs);
}

void Fpga::DutAddress(unsigned dut, uint8_t a) {
    dut &= 3;
    if (m_dev[dut] && m_dev[dut]->Drives()) m_dev[dut]->Address(a, NowNs());
}

void Fpga::DutDataWrite(unsigned dut, uint16_t v) {
    dut &= 3;
    // Stored even without a device, so a later floating read can return what was written.
    m_lastBus[dut] = v;
    if (m_dev[dut] && m_dev[dut]->Drives()) m_dev[dut]->DataIn(uint8_t(v), NowNs());
}

uint16_t Fpga::DutDataRead(unsigned dut) {
    dut &= 3;
    if (m_dev[dut] && m_dev[dut]->Drives()) return CycleRead(dut, NowNs());
    return Floating(dut);
}

void Fpga::DutDataWriteBlock(unsigned dut, const uint8_t* src, uint32_t n) {
    dut &= 3;
    // Without this test src[n - 1] would read outside the buffer.
    if (n == 0) return;
    m_lastBus[dut] = src[n - 1];
    // The whole block carries one time stamp; the clock is not advanced here.
    if (m_dev[dut] && m_dev[dut]->Drives()) m_dev[dut]->DataInBlock(src, n, NowNs());
}

void Fpga::DutDataReadBlock(unsigned dut, uint8_t* dst, uint32_t n) {
    dut &= 3;
    if (n == 0) return;
    if (m_dev[dut] && m_dev[dut]->Drives()) {
        m_dev[dut]->DataOutBlock(dst, n, NowNs());
        m_lastBus[dut] = dst[n - 1];
        return;
    }
    // With nothing driving, the lines do not change during the block, so one value fills it and
    // m_lastBus keeps its content.
    std::memset(dst, uint8_t(Floating(dut)), n);
}

// An empty or non-driving slot reports not busy, so a wait on it ends at once.
bool Fpga::DutBusy(unsigned dut) const {
    dut &= 3;
    return m_dev[dut] && m_dev[dut]->Drives() && m_dev[dut]->Busy(NowNs());
}

}  // namespace sim
