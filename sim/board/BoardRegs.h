// Storage registers of the board register page (AddressMap.h). The FPGA model reads the
// socket-control and mode registers from here to know the active sockets and the mode.
#pragma once
#include <cstdint>

namespace sim {

struct BoardRegs {
    uint16_t socketCtrl = 0;   // bits 15-12 active DUT mask, 11 byte swap, 9-8 single DUT-1
    uint16_t mode = 0;         // bit 12 osc on, 9 single-socket mode, 7 gang ws bit; pin state
    uint16_t scopePin = 0;
    uint16_t addrMode = 0;     // bit 10, 4 legacy mode, 1; bit 8 bus mode (engine)
    uint16_t aux = 0;
    uint32_t oscEnable = 0;    // bit 31 oscillator off; legacy pin register
    uint32_t oscReg = 0;       // bits 23-16 frequency; low bits pin routing
    uint32_t fpgaVersion = 0;  // bits 31-24 revision, 15-0 version
    uint32_t generic[64] = {};
};

BoardRegs& Regs();

// Controller-board type the memory controller is preset for: 1, 2 or 0 (unknown).
// Type 1 has the FPGA on chip select 3 (BR3 = 0xFA40xxxx, wait states in OR3 bits 7-4),
// type 2 on chip select 0; an unknown board has neither.
void BoardSetType(int type, unsigned waitStates = 8);
int BoardType();

// Power-on state of the board core: registers cleared, the memory controller preset for the
// type, and the register page, memory controller and tick counter mapped on the bus. Runs at
// start-up (type 1, 8 wait states); a test calls it again for a clean board.
void BoardCoreReset(int type = 1, unsigned waitStates = 8);

}  // namespace sim
