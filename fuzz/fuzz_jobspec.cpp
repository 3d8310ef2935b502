// Fuzz target: the job-file decoder. Any text must give a checked job or a SpecError,
// never a crash, a hang or an unchecked value reaching the runner.
#include <cstddef>
#include <cstdint>
#include <string>

#include "JobSpec.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    try {
        nandjob::JobSpec spec = nandjob::ParseJob(text, "fuzz", "/nonexistent");
        for (int s : spec.sockets)
            if (s < 1 || s > 4) __builtin_trap();
        if (spec.windowBlocks == 0 || spec.windowBlocks > 1024) __builtin_trap();
        for (const auto& d : spec.devices) {
            if (d.first < 1 || d.first > 4) __builtin_trap();
            for (uint32_t b : d.second.badBlocks)
                if (b >= 1024) __builtin_trap();
        }
    } catch (const nandjob::SpecError&) {
    }
    return 0;
}
