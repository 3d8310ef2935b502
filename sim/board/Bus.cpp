// Bus decoder of the simulated board and the backend of hw::BusRead*/BusWrite*.
//
// Regions are kept in mapping order; a later mapping shadows an earlier one where they
// overlap (so a RAM can sit inside a device's window). At every map or unmap the regions
// are flattened into sorted, non-overlapping segments; an access looks at the segment that
// served the previous access and otherwise searches the segments. Nothing is allocated and
// nothing is called virtually per access.
#include "Bus.h"

#include <algorithm>
#include <cstring>

#include "AddressMap.h"
#include "BoardTime.h"
#include "SimKernel.h"
#include "hw.h"

namespace sim {
namespace {

struct Region {
    uint32_t base;
    uint32_t size;
    uint8_t* mem;  // RAM: bytes in bus order; NULL for a device
    BusHandler h;
    const char* name;
};

struct Segment {
    uint32_t lo;
    uint32_t len;  // >= 1
    Region* r;
};

struct BusState {
    std::vector<Region*> regions;  // mapping order
    std::vector<Segment> segs;     // sorted by lo
    const Segment* last = nullptr;
    BusStats stats;
    std::vector<BusFault> faults;
    bool traceOn = false;
    size_t traceMax = 0;
    std::vector<BusTraceEntry> trace;
    uint32_t costNs = board_time::AccessCostNs(board_time::kDefaultWaitStates);
    uint64_t fracNs = 0;
    ~BusState() {
        for (Region* r : regions) delete r;
    }
};

BusState& S() {
    static BusState s;
    return s;
}

constexpr size_t kMaxFaults = 4096;

void Rebuild(BusState& s) {
    s.segs.clear();
    s.last = nullptr;
    std::vector<uint64_t> cuts;
    for (Region* r : s.regions) {
        cuts.push_back(r->base);
        cuts.push_back(uint64_t(r->base) + r->size);
    }
    std::sort(cuts.begin(), cuts.end());
    cuts.erase(std::unique(cuts.begin(), cuts.end()), cuts.end());
    for (size_t i = 0; i + 1 < cuts.size(); ++i) {
        uint64_t lo = cuts[i], hi = cuts[i + 1];
        Region* owner = nullptr;
        for (Region* r : s.regions)
            if (lo >= r->base && hi <= uint64_t(r->base) + r->size) owner = r;  // latest wins
        if (owner == nullptr) continue;
        if (!s.segs.empty() && s.segs.back().r == owner &&
            uint64_t(s.segs.back().lo) + s.segs.back().len == lo) {
            s.segs.back().len += uint32_t(hi - lo);
        } else {
            s.segs.push_back(Segment{uint32_t(lo), uint32_t(hi - lo), owner});
        }
    }
}

inline bool Inside(const Segment* g, uint32_t a, unsigned w) {
    uint32_t off = a - g->lo;
    return off < g->len && g->len - off >= w;
}

inline const Segment* Find(BusState& s, uint32_t a, unsigned w) {
    const Segment* g = s.last;
    if (g != nullptr && Inside(g, a, w)) return g;
    // Last segment whose lo <= a.
    auto it = std::upper_bound(s.segs.begin(), s.segs.end(), a,
                               [](uint32_t v, const Segment& x) { return v < x.lo; });
    if (it == s.segs.begin()) return nullptr;
    --it;
    if (!Inside(&*it, a, w)) return nullptr;
    s.last = &*it;
    return s.last;
}

inline void Charge(BusState& s, uint32_t a) {
    if (a >= addr::kImmrBase) return;  // processor-internal registers: no bus cycle
    s.fracNs += s.costNs;
    if (s.fracNs >= 1000) {
        kernel::AdvanceUs(s.fracNs / 1000);
        s.fracNs %= 1000;
    }
}

inline uint32_t RamLoad(const uint8_t* p, unsigned w) {
    switch (w) {
        case 1: return p[0];
        case 2: return hw::LoadBE16(p);
        default: return hw::LoadBE32(p);
    }
}

inline void RamStore(uint8_t* p, uint32_t v, unsigned w) {
    switch (w) {
        case 1: p[0] = uint8_t(v); break;
        case 2: hw::StoreBE16(p, uint16_t(v)); break;
        default: hw::StoreBE32(p, v); break;
    }
}

inline uint32_t AllOnes(unsigned w) { return w >= 4 ? 0xFFFFFFFFu : ((1u << (8 * w)) - 1u); }

// Inlined into each hw::BusReadN/BusWriteN: one call per access, the width a constant.
#if defined(__GNUC__)
#define SIM_BUS_INLINE inline __attribute__((always_inline))
#else
#define SIM_BUS_INLINE inline
#endif

SIM_BUS_INLINE uint32_t Read(uint32_t a, unsigned w) {
    BusState& s = S();
    Charge(s, a);
    const Segment* g = Find(s, a, w);
    uint32_t v;
    if (g == nullptr) {
        BusFaultRecord(a, w, false, "unmapped read");
        v = AllOnes(w);
    } else if (g->r->mem != nullptr) {
        ++s.stats.ramReads;
        v = RamLoad(g->r->mem + (a - g->r->base), w);
    } else {
        ++s.stats.devReads;
        v = g->r->h.read ? g->r->h.read(g->r->h.ctx, a, w) & AllOnes(w) : AllOnes(w);
    }
    if (s.traceOn && s.trace.size() < s.traceMax) s.trace.push_back(BusTraceEntry{a, v, w, false});
    return v;
}

SIM_BUS_INLINE void Write(uint32_t a, uint32_t v, unsigned w) {
    BusState& s = S();
    Charge(s, a);
    if (s.traceOn && s.trace.size() < s.traceMax) s.trace.push_back(BusTraceEntry{a, v, w, true});
    const Segment* g = Find(s, a, w);
    if (g == nullptr) {
        BusFaultRecord(a, w, true, "unmapped write");
    } else if (g->r->mem != nullptr) {
        ++s.stats.ramWrites;
        RamStore(g->r->mem + (a - g->r->base), v, w);
    } else {
        ++s.stats.devWrites;
        if (g->r->h.write) g->r->h.write(g->r->h.ctx, a, v, w);
    }
}

void Map(uint32_t base, uint32_t size, uint8_t* mem, BusHandler h, const char* name) {
    if (size == 0) return;
    BusState& s = S();
    // Mapping again at the same base replaces the old region.
    for (auto it = s.regions.begin(); it != s.regions.end(); ++it) {
        if ((*it)->base == base) {
            delete *it;
            s.regions.erase(it);
            break;
        }
    }
    s.regions.push_back(new Region{base, size, mem, h, name ? name : ""});
    Rebuild(s);
}

}  // namespace

void BusMapRam(uint32_t base, uint32_t size, uint8_t* mem, const char* name) {
    Map(base, size, mem, BusHandler{nullptr, nullptr, nullptr}, name);
}

void BusMapDevice(uint32_t base, uint32_t size, BusHandler h, const char* name) {
    Map(base, size, nullptr, h, name);
}

void BusUnmap(uint32_t base) {
    BusState& s = S();
    for (auto it = s.regions.begin(); it != s.regions.end(); ++it) {
        if ((*it)->base == base) {
            delete *it;
            s.regions.erase(it);
            Rebuild(s);
            return;
        }
    }
}

void BusUnmapAll() {
    BusState& s = S();
    for (Region* r : s.regions) delete r;
    s.regions.clear();
    Rebuild(s);
}

std::vector<BusFault> BusFaults() { return S().faults; }

void BusFaultRecord(uint32_t addr, unsigned width, bool write, const std::string& what) {
    BusState& s = S();
    if (s.faults.size() < kMaxFaults) s.faults.push_back(BusFault{addr, width, write, what});
}

void BusFaultsClear() { S().faults.clear(); }

BusStats& BusStatsGet() { return S().stats; }
void BusStatsClear() { S().stats = BusStats(); }

void BusTraceEnable(bool on, size_t maxEntries) {
    BusState& s = S();
    s.traceOn = on;
    s.traceMax = maxEntries;
    if (on) s.trace.clear();
}

const std::vector<BusTraceEntry>& BusTrace() { return S().trace; }

uint32_t BusAccessCostNs() { return S().costNs; }
void BusSetWaitStates(uint32_t waitStates) { S().costNs = board_time::AccessCostNs(waitStates); }

void BoardTimeAdvanceNs(uint64_t ns) {
    BusState& s = S();
    s.fracNs += ns;
    if (s.fracNs >= 1000) {
        kernel::AdvanceUs(s.fracNs / 1000);
        s.fracNs %= 1000;
    }
}

void BoardTimeReset() { S().fracNs = 0; }

}  // namespace sim

namespace hw {

uint8_t BusRead8(BusAddr a) { return uint8_t(sim::Read(a, 1)); }
uint16_t BusRead16(BusAddr a) { return uint16_t(sim::Read(a, 2)); }
uint32_t BusRead32(BusAddr a) { return sim::Read(a, 4); }
void BusWrite8(BusAddr a, uint8_t v) { sim::Write(a, v, 1); }
void BusWrite16(BusAddr a, uint16_t v) { sim::Write(a, v, 2); }
void BusWrite32(BusAddr a, uint32_t v) { sim::Write(a, v, 4); }

}  // namespace hw
