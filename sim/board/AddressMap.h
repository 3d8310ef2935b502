// Bus address map of the simulated controller board. The host stand-in hands these
// addresses out (HWRegAddrGet and the port getters); the decoder routes them to the
// memory controller, the board registers and the FPGA model. Addresses the module
// compiles in (mass storage, tick counter, streaming RAM window) are fixed here too.
#pragma once
#include <cstdint>

namespace sim {
namespace addr {

// Processor internal memory map (special-purpose register 638 reads kImmrBase | low bits).
constexpr uint32_t kImmrBase = 0xFF000000u;
constexpr uint32_t kMemCtrlBR0 = kImmrBase + 0x100;
constexpr uint32_t kMemCtrlOR0 = kImmrBase + 0x104;
constexpr uint32_t kMemCtrlBR3 = kImmrBase + 0x118;
constexpr uint32_t kMemCtrlOR3 = kImmrBase + 0x11C;

// Board base (BoardBaseAddrGet).
constexpr uint32_t kBoardBase = 0xFA000000u;

// Free-running 16-bit tick counter.
constexpr uint32_t kTickCounter = 0xFA20099Cu;

// Board register page (host register ids that are not FPGA NAND registers). The scope-pin
// register is the socket-control page + 0xC.
constexpr uint32_t kBoardRegPage = 0xFA300000u;
constexpr uint32_t kSocketCtrl = kBoardRegPage + 0x00;  // id 6, u16
constexpr uint32_t kModeReg = kBoardRegPage + 0x02;     // id 5, u16 (also the pin-state register)
constexpr uint32_t kScopePin = kBoardRegPage + 0x0C;    // u16
constexpr uint32_t kOscEnable = kBoardRegPage + 0x10;   // id 8, u32 (also the legacy pin register)
constexpr uint32_t kOscReg = kBoardRegPage + 0x14;      // id 0x15, u32 (low half: pin routing)
constexpr uint32_t kAddrMode = kBoardRegPage + 0x18;    // id 0x1a, u16 (also the bus-mode register)
constexpr uint32_t kFPGAVersion = kBoardRegPage + 0x1C; // id 0xc, u32
constexpr uint32_t kAuxReg = kBoardRegPage + 0x20;      // id 9, u16
constexpr uint32_t kGenericRegs = kBoardRegPage + 0x100;  // storage for other ids: +4*id

// FPGA NAND interface: FB = the NAND control register's address with its low 16 bits clear.
constexpr uint32_t kFB = 0xFA400000u;
constexpr uint32_t kNandCtrl = kFB + 0x00;        // id 4, u32
constexpr uint32_t kDutValue0 = kFB + 0x10;       // ids 0-3, u16 each, +2 per DUT
constexpr uint32_t kDutRead0 = kFB + 0x20;        // ids 13-16, u16 each, +2 per DUT
constexpr uint32_t kDutSelect = kFB + 0x30;       // id 7, u16
constexpr uint32_t kGangPort = kFB + 0x40;        // u16
constexpr uint32_t kGangCompare = kFB + 0x42;     // u16
constexpr uint32_t kGangCompareMask = kFB + 0x44; // u16
constexpr uint32_t kSinglePort = kFB + 0x48;      // u16
// FB + 0x80 ... 0xB0, 0x250 and the RAMs from FB + 0x10000: see the engine's register map.
constexpr uint32_t kFBSize = 0x20000;

// Mass storage and the streaming page RAM read window.
constexpr uint32_t kMassStorageBase = 0xFA800200u;  // registers 0xFA800218 ... 0xFA80024C
constexpr uint32_t kMassStorageSize = 0x100;
constexpr uint32_t kStreamRamWindow = 0xFA824000u;

// Host register id -> bus address (0 = the host has no such register).
inline uint32_t HostRegAddr(int id) {
    switch (id) {
        case 0: case 1: case 2: case 3: return kDutValue0 + 2u * uint32_t(id);
        case 4: return kNandCtrl;
        case 5: return kModeReg;
        case 6: return kSocketCtrl;
        case 7: return kDutSelect;
        case 8: return kOscEnable;
        case 9: return kAuxReg;
        case 0xc: return kFPGAVersion;
        case 13: case 14: case 15: case 16: return kDutRead0 + 2u * uint32_t(id - 13);
        case 0x15: return kOscReg;
        case 0x1a: return kAddrMode;
        default:
            if (id >= 0 && id < 64) return kGenericRegs + 4u * uint32_t(id);
            return 0;
    }
}

}  // namespace addr
}  // namespace sim
