// FPGA NAND interface of the simulated board: the FB page of AddressMap.h (kFB .. kFB+kFBSize),
// the mass-storage registers (kMassStorageBase) and the streaming page RAM window
// (kStreamRamWindow). Four NAND sockets hang off it, DUT n in socket 4-n.
//
// Split over several sources:
//   Fpga.cpp        the CPU path: NAND control register, per-DUT value/select/read registers,
//                   gang port with compare value and mask, single-socket port, bus decoding of
//                   the page, the per-DUT cycle entry points, contract checks.
//   FpgaSM*.cpp,    the NAND state machine (FB+0x80 .. FB+0xFFFF except the RAMs) and the
//   FpgaStream*.cpp streaming engine with the mass-storage registers: the members marked
//                   "state machine" below. FpgaSMStub.cpp holds stand-in definitions until
//                   those sources exist.
//
// Socket adapter. The board models the legacy socket adapter: the chip enables are bits 3-0 of
// the NAND control register (0 = enabled), CLE is bit 4 (0x10), ALE bit 5 (0x20), bit 6 with bit
// 6 of the legacy pin register (board id 8) is the data-pin mode (a gang access drives or samples
// the data pins without a strobe). The pins reach the devices only in NAND legacy mode
// (address-mode register bit 4, board id 0x1a) on a legacy adapter; on any other adapter, or
// with legacy mode off, a NAND cycle is refused and recorded as a contract fault.
//
// Cycles. A 16-bit (or 8-bit) write of the gang port is one write cycle on every socket that is
// active (socket control bits 15-12), populated, powered, connected and has its chip enable low:
// a command cycle with CLE high, an address cycle with ALE high, else a data cycle. DUT n takes
// its value register instead of the written value when bit n of the select register is set. A
// read of the gang port is one read cycle on those sockets; each DUT's value is latched in its
// read register, and the result has bit n set for every active DUT n whose value differs from
// the expected value under the mask: (value ^ expected) & ~mask & 0xFFFF != 0, expected = the
// compare register, or DUT n's value register when bus-mode bit 3 (board id 0x1a) is set. An
// 8-bit device drives bits 7-0 and the FPGA reads bits 15-8 as 0. A socket that does not drive
// the bus (no device, powered off, disconnected, chip enable high) reads as a floating bus:
// 0xFF with the data-line pull-ups (FloatMode::PullUp, default), or the last value seen on
// that socket's lines (FloatMode::Hold, a bus without pull-ups). The single-socket port does the
// same cycles on one socket, active or not: in single-socket mode (mode register bit 9) the DUT
// that socket control bits 9-8 name, in gang mode the lowest-numbered active DUT (the first
// socket of the job); its read returns that socket's value.
//
// Time. The bus decoder charges every access (BoardTime.h); a NAND cycle lies inside its bus
// access and adds nothing. Devices are busy on the virtual clock.
//
// Contract checks: a NAND cycle while the state machine owns the bus, a refused cycle (no legacy
// mode), CLE and ALE high together, a read cycle with CLE or ALE high, an unknown register or an
// unsupported access width; and, from the devices, every cycle a device cannot take (a cycle to
// a busy device, a confirm without its set-up). Each is counted; the first 64 of each kind go
// to BusFaultRecord with a text naming it, so tests see them in BusFaults().
//
// Speed: the decode is a switch on the offset, no virtual call, no allocation per access; the
// RAMs are mapped as bus RAM and served by the decoder itself.
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include "AddressMap.h"
#include "Bus.h"
#include "SimKernel.h"
#include "hw.h"

namespace sim {
namespace nand {
class NandDevice;
}

struct BoardRegs;
struct FpgaSmState;  // the state machine's and streaming engine's own state (their sources)

class Fpga {
public:
    static constexpr unsigned kDuts = 4;

    // Offsets from FB.
    static constexpr uint32_t kRegNandCtrl = 0x00;
    static constexpr uint32_t kRegDutValue0 = 0x10;   // +2 per DUT
    static constexpr uint32_t kRegDutRead0 = 0x20;    // +2 per DUT
    static constexpr uint32_t kRegDutSelect = 0x30;
    static constexpr uint32_t kRegGangPort = 0x40;
    static constexpr uint32_t kRegGangCompare = 0x42;
    static constexpr uint32_t kRegGangMask = 0x44;
    static constexpr uint32_t kRegSinglePort = 0x48;
    static constexpr uint32_t kSmFirst = 0x80;        // 0x80 .. 0xFFFF: state machine (SmRead/SmWrite)

    // Block RAMs: one array for FB+0x10000 .. FB+0x1FFFF, bus (big-endian) order.
    static constexpr uint32_t kRamBase = 0x10000;
    static constexpr uint32_t kRamSize = 0x10000;
    static constexpr uint32_t kPageRam = 0x10000;      // page buffer 0
    static constexpr uint32_t kAddrRam = 0x12000;      // address sets (set 1 at +0x20)
    static constexpr uint32_t kPageBuf2 = 0x14000;     // second page buffer (revision 4 on)
    static constexpr uint32_t kErrRecords = 0x16000;   // error records (0xF116, 0xF117)
    static constexpr uint32_t kStreamRam = 0x18000;    // streaming page RAM
    static constexpr uint32_t kStreamRamSize = 0x4800;

    // NAND control register bits (legacy adapter).
    static constexpr uint32_t kCtrlCeMask = 0x0F;
    static constexpr uint32_t kCtrlCle = 0x10;
    static constexpr uint32_t kCtrlAle = 0x20;
    static constexpr uint32_t kCtrlDataPins = 0x40;
    // Board register bits the FPGA follows.
    static constexpr uint16_t kAddrModeLegacy = 0x0010;  // address-mode register bit 4
    static constexpr uint16_t kBusModeDutCompare = 0x0008;  // bus-mode register bit 3
    static constexpr uint32_t kLegacyPinDataPins = 0x40;  // legacy pin register bit 6
    static constexpr uint16_t kModeSingleSocket = 0x0200;  // mode register bit 9

    enum class FloatMode : uint8_t { PullUp, Hold };

    Fpga();
    ~Fpga();
    Fpga(const Fpga&) = delete;
    Fpga& operator=(const Fpga&) = delete;

    // ---- configuration ------------------------------------------------------------------
    // A socket without a device (nullptr) is an empty socket: its bus floats.
    void DeviceAttach(unsigned dut, nand::NandDevice* dev);
    nand::NandDevice* Device(unsigned dut) const { return m_dev[dut & 3]; }
    // Version register (board id 0xc): bits 31-24 revision, 15-0 version.
    void VersionSet(uint16_t version, uint8_t revision);
    uint16_t Version() const;
    uint8_t Revision() const;
    void LegacyAdapterSet(bool legacy) { m_legacyAdapter = legacy; }
    bool LegacyAdapter() const { return m_legacyAdapter; }
    void FloatModeSet(FloatMode m) { m_floatMode = m; }
    // Power-on state: registers and RAMs cleared, state machine reset.
    void Reset();

    // ---- bus side -------------------------------------------------------------------------
    // Handlers for BusMapDevice at kFB, kMassStorageBase and kStreamRamWindow; the member
    // functions below take offsets from those bases.
    BusHandler FbHandler() { return BusHandler{&FbReadThunk, &FbWriteThunk, this}; }
    BusHandler MassStorageHandler() { return BusHandler{&MsReadThunk, &MsWriteThunk, this}; }
    BusHandler StreamWindowHandler() { return BusHandler{&WinReadThunk, &WinWriteThunk, this}; }
    uint8_t* Ram() { return m_ram; }  // for BusMapRam(kFB + kRamBase, kRamSize, Ram())

    // Out of line: the thunks serve the frequent accesses themselves and call these for the
    // rest, so the frequent ones do not pay for the registers the rest need.
#if defined(__GNUC__)
    __attribute__((noinline))
#endif
    uint32_t FbRead(uint32_t off, unsigned w);
#if defined(__GNUC__)
    __attribute__((noinline))
#endif
    void FbWrite(uint32_t off, uint32_t v, unsigned w);

    // ---- registers of the CPU path (tests read them directly) ----------------------------
    uint32_t nandCtrl = 0x0F;   // chip enables high after reset
    uint16_t dutValue[kDuts] = {};
    uint16_t dutRead[kDuts] = {};
    uint16_t dutSelect = 0;
    uint16_t gangCompare = 0;
    uint16_t gangMask = 0;

    // ---- sockets ----------------------------------------------------------------------------
    // Active DUTs (socket control bits 15-12).
    unsigned ActiveMask() const;
    // DUTs with a device that drives the bus (present, powered, connected).
    unsigned DrivingMask() const;
    // DUTs a CPU-path gang cycle reaches: active, driving, chip enable low.
    unsigned CpuSelectMask() const;
    // DUT of the single-socket port.
    unsigned SingleDut() const;
    // Virtual time of the cycles, nanoseconds.
    static uint64_t NowNs() { return kernel::ClockUs() * 1000u; }

    // ---- per-DUT cycles (the state machine drives the devices through these) ------------
    // One cycle on one DUT, whatever its chip enable; a DUT that does not drive the bus takes
    // nothing and reads as a floating bus. The device's contract checks apply.
    void DutCommand(unsigned dut, uint8_t cmd);
    // A command the state machine issues after `delayNs` of its own bus cycles (the device
    // starts its operation only once the data before it has gone over the bus).
    void DutCommandAfter(unsigned dut, uint8_t cmd, uint64_t delayNs);
    void DutAddress(unsigned dut, uint8_t a);
    void DutDataWrite(unsigned dut, uint16_t v);
    uint16_t DutDataRead(unsigned dut);
    // Runs of data cycles (one page transfer): no per-byte call.
    void DutDataWriteBlock(unsigned dut, const uint8_t* src, uint32_t n);
    void DutDataReadBlock(unsigned dut, uint8_t* dst, uint32_t n);
    bool DutBusy(unsigned dut) const;  // ready/busy line; a missing device is not busy

    // ---- contract faults --------------------------------------------------------------------
    void ContractFault(uint32_t addr, unsigned w, bool write, const std::string& what);
    void ContractFault(uint32_t addr, unsigned w, bool write, const char* what);  // out of the hot paths
    uint64_t ContractFaultCount() const { return m_faultCount; }

    // ---- statistics ---------------------------------------------------------------------------
    struct Stats {
        uint64_t gangWrites = 0, gangReads = 0, singleWrites = 0, singleReads = 0;
        uint64_t cmdCycles = 0, addrCycles = 0, dataWriteCycles = 0, dataReadCycles = 0;
        uint64_t regReads = 0, regWrites = 0;
    };
    Stats stats;

    // ---- block RAM helpers (bus order) -------------------------------------------------------
    // off is an FB offset inside the RAM window.
    uint32_t RamLoad32(uint32_t off) const { return hw::LoadBE32(m_ram + (off - kRamBase)); }
    void RamStore32(uint32_t off, uint32_t v) { hw::StoreBE32(m_ram + (off - kRamBase), v); }
    uint8_t* RamAt(uint32_t off) { return m_ram + (off - kRamBase); }

    // ---- state machine and streaming engine (defined in their own sources) --------------------
    // Set by the state machine while it owns the NAND bus (switch masks handed over): a CPU
    // cycle then is a contract fault.
    bool smOwnsBus = false;
    FpgaSmState* sm = nullptr;
    void SmCreate();    // constructor: allocate sm
    void SmDestroy();   // destructor: free sm
    void SmReset();     // power-on state of the state machine and streaming engine
    uint32_t SmRead(uint32_t off, unsigned w);             // FB+0x80 .. FB+0xFFFF
    inline uint32_t SmReadPolled(uint32_t off, unsigned w);  // SmRead, the busy poll inline
    void SmWrite(uint32_t off, uint32_t v, unsigned w);
    uint32_t MsRead(uint32_t off, unsigned w);             // kMassStorageBase + off
    void MsWrite(uint32_t off, uint32_t v, unsigned w);
    uint32_t WindowRead(uint32_t off, unsigned w);         // kStreamRamWindow + off
    void WindowWrite(uint32_t off, uint32_t v, unsigned w);

private:
    static uint32_t FbReadThunk(void* c, uint32_t a, unsigned w);
    static void FbWriteThunk(void* c, uint32_t a, uint32_t v, unsigned w);
    static uint32_t MsReadThunk(void* c, uint32_t a, unsigned w);
    static void MsWriteThunk(void* c, uint32_t a, uint32_t v, unsigned w);
    static uint32_t WinReadThunk(void* c, uint32_t a, unsigned w);
    static void WinWriteThunk(void* c, uint32_t a, uint32_t v, unsigned w);

    uint16_t RegRead16(uint32_t off);
    void RegWrite16(uint32_t off, uint16_t v, unsigned w);
    inline bool CpuCycleAllowed(uint32_t off, bool write);
    // A CPU write on port `off`: the cycle kind the control lines give it, counted; false
    // when no cycle is made (refused, or `bothHigh` faulted for CLE and ALE both high).
    inline bool CpuWriteCycle(uint32_t off, uint32_t ctrl, unsigned w, const char* bothHigh,
                              uint32_t& kind);
    bool CpuCycleRefused(uint32_t off, bool write);  // records why; false
    void GangWrite(uint16_t v, unsigned w);
    uint16_t GangRead(unsigned w);
    void SingleWrite(uint16_t v, unsigned w);
    uint16_t SingleRead(unsigned w);
    inline void CycleWrite(nand::NandDevice* dev, uint16_t v, uint32_t kind, uint64_t now);
    inline uint16_t CycleRead(unsigned dut, uint64_t now);
    uint16_t Floating(unsigned dut) const;

    BoardRegs* m_regs;  // the board register page (socket control, modes, legacy pins)
    nand::NandDevice* m_dev[kDuts] = {};
    uint16_t m_lastBus[kDuts] = {0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF};
    bool m_legacyAdapter = true;
    FloatMode m_floatMode = FloatMode::PullUp;
    uint64_t m_faultCount = 0;
    std::map<std::string, uint32_t> m_faultKinds;  // recorded per text
    uint8_t m_ram[kRamSize];
};

}  // namespace sim
