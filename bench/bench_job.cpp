// Whole-device jobs on four sockets, program then verify, on each path the FPGA offers.
// Reports, per path: virtual time per page against the device's floor for that path
// (program: tPROG plus one page of data cycles; verify: tR plus one page of data cycles),
// bus accesses per page, the host seconds the whole simulated job took and per modelled
// second, and the job's peak resident memory beside its bound (the image and the four
// devices' pages).
//
// Measured, Release without sanitizers (build/rel), three runs each on a shared 15-core
// host under a load of 16 to 21; before = the simulator as it was, after = now:
//                            host s per modelled s         peak MiB (bound 660)
//                            before         after          before   after
//   CPU path (81.6 s)        0.110-0.125    0.085-0.090    935.6    273.7
//   state machine (25.6 s)   0.180-0.191    0.049-0.052    935.6    273.8
//   Turbo-Lane (26.1 s)      0.233-0.245    0.063-0.074    935.6    273.8
// (host seconds after: 6.9-7.4, 1.26-1.32, 1.63-1.93). nandjob on the same jobs, as
// /usr/bin/time counts it: 958,028 KB before, 280,140 KB after. Bytes on the devices, the
// reports and the modelled times and bus counts are the same before and after.
//
// Measured (Release, this bench, us a page against the floor; verify bus accesses a page):
//                    program          verify
//   state machine    254.3 (1.006x)   81.13 (1.043x), 540.8 accesses
//   Turbo-Lane       256.1 (1.013x)   84.39 (1.085x), 562.6 accesses   before
//   Turbo-Lane       254.6 (1.007x)   83.02 (1.067x), 553.5 accesses   now
// The Turbo-Lane verify is bound by the mass-storage stream, not by the device: a 512-byte
// sector takes 20 us, so a 2112-byte page takes 82.5 us (1.060x) however the loop runs. The
// loop now keeps the stream going over block changes (the next block's first sectors load
// while the last page runs) and starts each load before the page's run; what stays above
// the stream is about 2 ms a 64-block window: the seek with its ring fill and the 10,000
// read-backs of the block-RAM address.
#include <benchmark/benchmark.h>

#include <chrono>
#include <fstream>
#include <string>

#include "BoardTime.h"
#include "JobFile.h"
#include "Runner.h"

namespace {

constexpr uint32_t kBlocks = 1024;
constexpr uint32_t kPages = kBlocks * 64;
constexpr uint32_t kPageBytes = 2112;

// Peak resident memory of this process since the last PeakRssReset, in MiB (Linux: VmHWM).
void PeakRssReset() { std::ofstream("/proc/self/clear_refs") << "5"; }
double PeakRssMib() {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.compare(0, 6, "VmHWM:") == 0) return std::stod(line.substr(6)) / 1024.0;
    return 0;
}

// The image lives here between the jobs and in the job while it runs: held once.
std::vector<uint8_t>& FullImage() {
    static std::vector<uint8_t> img = [] {
        std::vector<uint8_t> v(size_t(kPages) * kPageBytes);
        uint32_t x = 12345;
        for (size_t i = 0; i < v.size(); ++i) {
            x ^= x << 13; x ^= x >> 17; x ^= x << 5;
            v[i] = uint8_t(x >> 24);
        }
        for (uint32_t p = 0; p < kPages; ++p) v[size_t(p) * kPageBytes + 2048] = 0xFF;
        return v;
    }();
    return img;
}

void FullDeviceJob(benchmark::State& state, uint16_t version, uint8_t revision) {
    nandjob::JobFile job;
    job.jobPath = "bench";
    job.image = std::move(FullImage());
    job.settings["Bad block handling type"].number = 0;  // "None": every page programmed
    job.sockets = {1, 2, 3, 4};
    job.operations = {nandjob::Op::PowerUp, nandjob::Op::Erase, nandjob::Op::Program,
                       nandjob::Op::Verify, nandjob::Op::PowerDown};
    job.fpgaVersion = version;
    job.fpgaRevision = revision;
    job.windowBlocks = 64;
    const double cycles = kPageBytes * sim::board_time::kNandCycleNs / 1000.0;
    const double progFloor = sim::board_time::kProgramPageUs + cycles;
    const double verifyFloor = sim::board_time::kReadPageUs + cycles;
    for (auto _ : state) {
        PeakRssReset();
        auto t0 = std::chrono::steady_clock::now();
        nandjob::JobResult r = nandjob::RunJob(job, nandjob::RunOptions());
        double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        for (const nandjob::OpResult& o : r.ops) {
            if (o.result != 0 || o.raised) state.SkipWithError("an operation failed");
            if (o.op == nandjob::Op::Program) {
                state.counters["prog_us_per_page"] = double(o.virtualUs) / kPages;
                state.counters["prog_floor_us"] = progFloor;
                state.counters["prog_bus_per_page"] = double(o.busAccesses) / kPages;
            } else if (o.op == nandjob::Op::Verify) {
                state.counters["verify_us_per_page"] = double(o.virtualUs) / kPages;
                state.counters["verify_floor_us"] = verifyFloor;
                state.counters["verify_bus_per_page"] = double(o.busAccesses) / kPages;
            }
        }
        state.counters["host_seconds"] = secs;
        state.counters["modelled_seconds"] = double(r.virtualUs) / 1e6;
        state.counters["host_per_modelled"] = secs * 1e6 / double(r.virtualUs);
        state.counters["peak_rss_mib"] = PeakRssMib();
        // The bound: the image and the four devices' pages.
        state.counters["image_and_pages_mib"] = 5.0 * double(job.image.size()) / (1 << 20);
    }
    FullImage() = std::move(job.image);
}

BENCHMARK_CAPTURE(FullDeviceJob, CpuPath, 0x0008, 0)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(FullDeviceJob, StateMachine, 0xF116, 6)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(FullDeviceJob, TurboLane, 0xF117, 0)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
