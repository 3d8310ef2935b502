// Simulated bus accesses per second on the paths a full-device job spends its time in:
// gang data writes of a page program, gang compare reads of a verify, block RAM words.
// items_per_second is bus accesses per second.
#include <benchmark/benchmark.h>

#include <vector>

#include "AddressMap.h"
#include "BoardRegs.h"
#include "Bus.h"
#include "SimBoard.h"
#include "SimKernel.h"
#include "hw.h"

namespace {

hw::Ptr<uint32_t> g_ctrl(sim::addr::kNandCtrl);
hw::Ptr<uint16_t> g_gang(sim::addr::kGangPort);
hw::Ptr<uint16_t> g_cmp(sim::addr::kGangCompare);

// Raises control bit 0x10 around a single gang-port write and drops it again; the
// read-modify-write leaves the other control bits as they were.
void Cmd(uint8_t c) {
    *g_ctrl |= 0x10u;
    *g_gang = c;
    *g_ctrl &= ~0x10u;
}
void Addr(uint8_t a) {
    *g_ctrl |= 0x20u;
    *g_gang = a;
    *g_ctrl &= ~0x20u;
}

// The member is constructed before the constructor body runs, so these register writes come after
// the simulator's own setup.
struct Board {
    sim::SimBoard board;
    Board() {
        sim::Regs().socketCtrl = 0xF000;
        sim::Regs().addrMode |= 0x0010;
        *g_ctrl = 0;
    }
};

// Running totals, so callers subtract a snapshot taken after Board is built, which keeps the setup
// writes out of the rate.
uint64_t Accesses() {
    const sim::BusStats& s = sim::BusStatsGet();
    return s.ramReads + s.ramWrites + s.devReads + s.devWrites;
}

void BM_GangPageProgram(benchmark::State& state) {
    Board b;
    std::vector<uint8_t> page(2112);
    // The cast wraps modulo 256: i = 20 gives 260, stored as 4.
    for (size_t i = 0; i < page.size(); ++i) page[i] = uint8_t(i * 13);
    const uint64_t a0 = Accesses();
    for (auto _ : state) {
        Cmd(0x80);
        for (int i = 0; i < 4; ++i) Addr(0);
        for (uint8_t v : page) *g_gang = v;
        Cmd(0x10);
        // Simulated time must pass after the 0x10 confirm before the next pass sends 0x80.
        sim::kernel::AdvanceUs(200);
    }
    state.SetItemsProcessed(int64_t(Accesses() - a0));
}
BENCHMARK(BM_GangPageProgram);

void BM_GangPageCompare(benchmark::State& state) {
    Board b;
    std::vector<uint8_t> page(2112, 0xFF);
    uint16_t sink = 0;
    const uint64_t a0 = Accesses();
    for (auto _ : state) {
        Cmd(0x00);
        for (int i = 0; i < 4; ++i) Addr(0);
        Cmd(0x30);
        sim::kernel::AdvanceUs(25);
        Cmd(0x00);
        // The expected byte goes out before the read it belongs to, so each byte costs two data
        // accesses.
        for (uint8_t v : page) {
            *g_cmp = v;
            sink |= *g_gang;
        }
    }
    benchmark::DoNotOptimize(sink);
    state.SetItemsProcessed(int64_t(Accesses() - a0));
}
BENCHMARK(BM_GangPageCompare);

void BM_BlockRamWords(benchmark::State& state) {
    Board b;
    hw::Ptr<uint32_t> ram(sim::addr::kFB + sim::Fpga::kPageRam);
    const uint64_t a0 = Accesses();
    uint32_t x = 0;
    for (auto _ : state) {
        // 528 words of 4 bytes make one 2112-byte page; x carries over, so the values written vary
        // between passes.
        for (int j = 0; j < 528; ++j) ram[j] = x++;
        for (int j = 0; j < 528; ++j) x ^= ram[j];
    }
    benchmark::DoNotOptimize(x);
    state.SetItemsProcessed(int64_t(Accesses() - a0));
}
BENCHMARK(BM_BlockRamWords);

}  // namespace

BENCHMARK_MAIN();
