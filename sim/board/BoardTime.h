// Virtual time of the simulated board: the one place that says what costs how much.
//
// The clock is the kernel stand-in's virtual microsecond clock (sim::kernel::ClockUs); nothing
// reads the wall clock. The board adds to it in nanoseconds through BoardTimeAdvanceNs, which
// keeps the sub-microsecond remainder, so many cheap accesses add up exactly.
//
// Bus accesses. Every access to the FPGA's chip-select window (addresses below the processor's
// internal memory map, kImmrBase) costs (kBusBaseCycles + wait states) local-bus cycles of
// kBusCycleNs each. The wait states are the ones programmed into the memory controller's option
// register of the FPGA's chip select (bits 7-4 of option register 3 on a type-1 board, of option
// register 0 on a type-2 board, 8 when the board type is unknown), so a module that changes the
// FPGA access timing changes the cost of every later access. Accesses to the processor's internal
// registers (the memory controller itself) cost nothing.
//   8 wait states: (2 + 8) x 15 ns = 150 ns per access.
//
// Device operations (charged by the NAND device model, not by the bus):
//   tR     25 us  page read, array to page register
//   tPROG 200 us  page program
//   tBERS   2 ms  block erase
//   tRC/tWC 25 ns one read or write cycle on the NAND bus
// A device is busy from the command that starts an operation until the clock has passed the
// operation's time; delays and busy waits of the module advance the clock.
//
// The board's free-running 16-bit tick counter (kTickCounter) counts microseconds of this clock:
// it reads the low 16 bits of ClockUs() and wraps every 65.536 ms.
#pragma once
#include <cstdint>

namespace sim {
namespace board_time {

constexpr uint32_t kBusCycleNs = 15;     // local bus clock, 66 MHz
constexpr uint32_t kBusBaseCycles = 2;   // address and data phase without wait states
constexpr uint32_t kDefaultWaitStates = 8;

constexpr uint32_t kReadPageUs = 25;      // tR
constexpr uint32_t kProgramPageUs = 200;  // tPROG
constexpr uint32_t kEraseBlockUs = 2000;  // tBERS
constexpr uint32_t kNandCycleNs = 25;     // tRC, tWC

constexpr uint32_t AccessCostNs(uint32_t waitStates) {
    return (kBusBaseCycles + waitStates) * kBusCycleNs;
}

}  // namespace board_time

// Cost of one FPGA bus access now, in nanoseconds (follows the memory controller).
uint32_t BusAccessCostNs();
// Set by the memory controller model when the FPGA chip select's wait states change.
void BusSetWaitStates(uint32_t waitStates);
// Adds nanoseconds to the virtual clock, carrying the sub-microsecond remainder.
void BoardTimeAdvanceNs(uint64_t ns);
// Drops the carried remainder (a test that sets the clock starts from a clean microsecond).
void BoardTimeReset();

}  // namespace sim
