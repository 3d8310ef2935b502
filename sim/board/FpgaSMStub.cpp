// Stand-in for the FPGA's NAND state machine and streaming engine until their own sources
// exist: the registers are plain storage (a write reads back, no start bit does anything),
// the mass-storage registers likewise, and the streaming window reads the streaming page RAM.
// Replaced as a whole by the state machine's sources (remove this file then).
#include <algorithm>
#include <cstring>
#include <vector>
#include "Fpga.h"

namespace sim {

struct FpgaSmState {
    std::vector<uint8_t> regs = std::vector<uint8_t>(Fpga::kRamBase, 0);  // FB offsets, bus order
    uint8_t ms[addr::kMassStorageSize] = {};
};

namespace {
uint32_t Load(const uint8_t* p, unsigned w) {
    return w == 4 ? hw::LoadBE32(p) : w == 2 ? hw::LoadBE16(p) : p[0];
}
void Store(uint8_t* p, uint32_t v, unsigned w) {
    if (w == 4) hw::StoreBE32(p, v);
    else if (w == 2) hw::StoreBE16(p, uint16_t(v));
    else p[0] = uint8_t(v);
}
}  // namespace

void Fpga::SmCreate() { sm = new FpgaSmState(); }
void Fpga::SmDestroy() { delete sm; sm = nullptr; }
void Fpga::SmReset() {
    std::fill(sm->regs.begin(), sm->regs.end(), 0);
    std::memset(sm->ms, 0, sizeof sm->ms);
    smOwnsBus = false;
}

uint32_t Fpga::SmRead(uint32_t off, unsigned w) {
    if (off + w > kRamBase) return 0xFFFFFFFFu;
    return Load(&sm->regs[off], w);
}
void Fpga::SmWrite(uint32_t off, uint32_t v, unsigned w) {
    if (off + w > kRamBase) return;
    Store(&sm->regs[off], v, w);
}
uint32_t Fpga::MsRead(uint32_t off, unsigned w) {
    if (off + w > addr::kMassStorageSize) return 0xFFFFFFFFu;
    return Load(&sm->ms[off], w);
}
void Fpga::MsWrite(uint32_t off, uint32_t v, unsigned w) {
    if (off + w > addr::kMassStorageSize) return;
    Store(&sm->ms[off], v, w);
}
uint32_t Fpga::WindowRead(uint32_t off, unsigned w) {
    if (off + w > kStreamRamSize) return 0xFFFFFFFFu;
    return Load(RamAt(kStreamRam + off), w);
}
void Fpga::WindowWrite(uint32_t off, uint32_t v, unsigned w) {
    (void)v;
    ContractFault(addr::kStreamRamWindow + off, w, true, "write to the streaming page RAM window");
}

}  // namespace sim
