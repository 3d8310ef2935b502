// Bus decoder of the simulated board. hw::BusRead*/BusWrite* (include/hw.h) land here.
// RAM regions are served straight from a byte array held in bus (big-endian) order;
// device regions by a handler: a plain function pointer and context, no virtual call.
// Every access advances the virtual clock by the board's FPGA bus cost (see BoardTime.h).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace sim {

struct BusHandler {
    uint32_t (*read)(void* ctx, uint32_t addr, unsigned width);  // width in bytes: 1, 2, 4
    void (*write)(void* ctx, uint32_t addr, uint32_t value, unsigned width);
    void* ctx;
};

void BusMapRam(uint32_t base, uint32_t size, uint8_t* mem, const char* name);
void BusMapDevice(uint32_t base, uint32_t size, BusHandler h, const char* name);
void BusUnmap(uint32_t base);
void BusUnmapAll();

// An access no region serves: recorded as a protocol fault (see BusFaults) and reads 0xFF...
struct BusFault {
    uint32_t addr;
    unsigned width;
    bool write;
    std::string what;
};
std::vector<BusFault> BusFaults();
void BusFaultRecord(uint32_t addr, unsigned width, bool write, const std::string& what);
void BusFaultRecord(uint32_t addr, unsigned width, bool write, const char* what);  // kept out of the hot paths
void BusFaultsClear();

struct BusStats {
    uint64_t ramReads = 0, ramWrites = 0;
    uint64_t devReads = 0, devWrites = 0;
};
BusStats& BusStatsGet();
void BusStatsClear();

// Optional trace of every access (off by default; costly).
struct BusTraceEntry {
    uint32_t addr;
    uint32_t value;
    unsigned width;
    bool write;
};
void BusTraceEnable(bool on, size_t maxEntries = 1u << 20);
const std::vector<BusTraceEntry>& BusTrace();

}  // namespace sim
