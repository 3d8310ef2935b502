#include "Processor.h"

#include "AddressMap.h"
#include "hw.h"

namespace sim {
namespace {
ProcessorRecord g_cpu;
}

ProcessorRecord& Processor() { return g_cpu; }
void ProcessorReset() { g_cpu = ProcessorRecord(); }

}  // namespace sim

namespace hw {

// The low half of the register carries the part and revision number.
uint32_t ReadSPR638() { return sim::addr::kImmrBase | 0x0E40u; }

uint32_t InterruptsDisable() {
    sim::ProcessorRecord& c = sim::g_cpu;
    uint32_t prev = c.masked ? 1u : 0u;
    ++c.disables;
    c.masked = true;
    return prev;
}

void InterruptsRestore(uint32_t state) {
    sim::ProcessorRecord& c = sim::g_cpu;
    ++c.restores;
    if (!c.masked) ++c.unbalanced;
    c.masked = state != 0;
}

void CacheFlush(const void*, size_t bytes) {
    ++sim::g_cpu.cacheFlushes;
    sim::g_cpu.cacheFlushBytes += bytes;
}

}  // namespace hw
