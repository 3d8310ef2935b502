// Fuzz target: the job-file decoder. Any text must give a checked job or a JobFileError,
// never a crash, a hang or an unchecked value reaching the runner.
#include <cstddef>
#include <cstdint>
#include <string>

#include "JobFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    try {
        nandjob::JobFile job = nandjob::ParseJob(text, "fuzz", "/nonexistent");
        for (int s : job.sockets)
            if (s < 1 || s > 4) __builtin_trap();
        if (job.windowBlocks == 0 || job.windowBlocks > 1024) __builtin_trap();
        for (const auto& d : job.devices) {
            if (d.first < 1 || d.first > 4) __builtin_trap();
            for (uint32_t b : d.second.badBlocks)
                if (b >= 1024) __builtin_trap();
        }
    } catch (const nandjob::JobFileError&) {
    }
    return 0;
}
