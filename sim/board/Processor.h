// Processor hooks of the simulated board (include/hw.h): the internal memory map register
// reads kImmrBase, and interrupt masking and cache flushes change nothing but are recorded,
// so a test can see that the module masked and restored as it should.
#pragma once
#include <cstddef>
#include <cstdint>

namespace sim {

struct ProcessorRecord {
    uint32_t disables = 0;      // InterruptsDisable calls
    uint32_t restores = 0;      // InterruptsRestore calls
    bool masked = false;        // interrupts masked now
    uint32_t unbalanced = 0;    // restores without a matching disable
    uint32_t cacheFlushes = 0;
    uint64_t cacheFlushBytes = 0;
};

ProcessorRecord& Processor();
void ProcessorReset();

}  // namespace sim
