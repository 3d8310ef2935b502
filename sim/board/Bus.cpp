// Bus decoder of the simulated board and the backend of hw::BusRead*/BusWrite*.
//
// Regions are kept in mapping order; a later mapping shadows an earlier one where they
// overlap (so a RAM can sit inside a device's window). At every map or unmap the regions
// are flattened into sorted, non-overlapping segments; an access looks at the two segments
// that served the last accesses and otherwise searches the segments. Nothing is allocated
// and nothing is called virtually per access.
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

// What an access needs of its region, copied in: no pointer to follow per access.
struct Segment {
    uint32_t lo;
    uint32_t len;   // >= 1
    uint8_t* mem;   // RAM: the byte at lo; NULL for a device
    BusHandler h;
};

// The state every access touches: a plain object with constant initialisation, so the
// access path has no guard and the static initialisers that map the board core find it.
struct Hot {
    const Segment* last;  // served the last access
    const Segment* prev;  // served the last access before that elsewhere
    uint64_t fracNs;
    uint32_t costNs;
    bool traceOn;
    BusStats stats;
};
Hot g_hot = {nullptr, nullptr, 0, board_time::AccessCostNs(board_time::kDefaultWaitStates),
             false, BusStats()};

struct BusState {
    std::vector<Region*> regions;  // mapping order
    std::vector<Segment> segs;     // sorted by lo
    std::vector<BusFault> faults;
    size_t traceMax = 0;
    std::vector<BusTraceEntry> trace;
    ~BusState() {
        for (Region* r : regions) delete r;
        g_hot.last = g_hot.prev = nullptr;
    }
};

BusState& S() {
    static BusState s;
    return s;
}

constexpr size_t kMaxFaults = 4096;

void Rebuild(BusState& s) {
    s.segs.clear();
    g_hot.last = nullptr;
    g_hot.prev = nullptr;
    std::vector<uint64_t> cuts;
    for (Region* r : s.regions) {
        cuts.push_back(r->base);
        cuts.push_back(uint64_t(r->base) + r->size);
    }
    std::sort(cuts.begin(), cuts.end());
    cuts.erase(std::unique(cuts.begin(), cuts.end()), cuts.end());
    std::vector<Region*> owners;
    for (size_t i = 0; i + 1 < cuts.size(); ++i) {
        uint64_t lo = cuts[i], hi = cuts[i + 1];
        Region* owner = nullptr;
        for (Region* r : s.regions)
            if (lo >= r->base && hi <= uint64_t(r->base) + r->size) owner = r;  // latest wins
        if (owner == nullptr) continue;
        if (!owners.empty() && owners.back() == owner &&
            uint64_t(s.segs.back().lo) + s.segs.back().len == lo) {
            s.segs.back().len += uint32_t(hi - lo);
        } else {
            uint8_t* mem = owner->mem ? owner->mem + (uint32_t(lo) - owner->base) : nullptr;
            s.segs.push_back(Segment{uint32_t(lo), uint32_t(hi - lo), mem, owner->h});
            owners.push_back(owner);
        }
    }
}

inline bool Inside(const Segment* g, uint32_t a, unsigned w) {
    return uint64_t(a - g->lo) + w <= g->len;  // below lo wraps to far above len
}

// Busy waits alternate between two places (a status register and the tick counter): the
// two segments used last are looked at before the search.
const Segment* Search(uint32_t a, unsigned w) {
    BusState& s = S();
    // Last segment whose lo <= a.
    auto it = std::upper_bound(s.segs.begin(), s.segs.end(), a,
                               [](uint32_t v, const Segment& x) { return v < x.lo; });
    if (it == s.segs.begin()) return nullptr;
    --it;
    if (!Inside(&*it, a, w)) return nullptr;
    g_hot.prev = g_hot.last;
    g_hot.last = &*it;
    return g_hot.last;
}

inline const Segment* Find(uint32_t a, unsigned w) {
    const Segment* g = g_hot.last;
    if (g != nullptr && Inside(g, a, w)) return g;
    g = g_hot.prev;
    if (g != nullptr && Inside(g, a, w)) {
        g_hot.prev = g_hot.last;
        g_hot.last = g;
        return g;
    }
    return Search(a, w);
}

inline void Charge(uint32_t a) {
    if (a >= addr::kImmrBase) return;  // processor-internal registers: no bus cycle
    g_hot.fracNs += g_hot.costNs;
    if (g_hot.fracNs >= 1000) {
        kernel::AdvanceUs(g_hot.fracNs / 1000);
        g_hot.fracNs %= 1000;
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

void TraceAdd(uint32_t a, uint32_t v, unsigned w, bool write) {
    BusState& s = S();
    if (s.trace.size() < s.traceMax) s.trace.push_back(BusTraceEntry{a, v, w, write});
}

// Inlined into each hw::BusReadN/BusWriteN: one call per access, the width a constant.
#if defined(__GNUC__)
#define SIM_BUS_INLINE inline __attribute__((always_inline))
#else
#define SIM_BUS_INLINE inline
#endif

SIM_BUS_INLINE uint32_t Read(uint32_t a, unsigned w) {
    Charge(a);
    const Segment* g = Find(a, w);
    uint32_t v;
    if (g == nullptr) {
        BusFaultRecord(a, w, false, "unmapped read");
        v = AllOnes(w);
    } else if (g->mem != nullptr) {
        ++g_hot.stats.ramReads;
        v = RamLoad(g->mem + (a - g->lo), w);
    } else {
        ++g_hot.stats.devReads;
        v = g->h.read ? g->h.read(g->h.ctx, a, w) & AllOnes(w) : AllOnes(w);
    }
    if (g_hot.traceOn) TraceAdd(a, v, w, false);
    return v;
}

SIM_BUS_INLINE void Write(uint32_t a, uint32_t v, unsigned w) {
    Charge(a);
    if (g_hot.traceOn) TraceAdd(a, v, w, true);
    const Segment* g = Find(a, w);
    if (g == nullptr) {
        BusFaultRecord(a, w, true, "unmapped write");
    } else if (g->mem != nullptr) {
        ++g_hot.stats.ramWrites;
        RamStore(g->mem + (a - g->lo), v, w);
    } else {
        ++g_hot.stats.devWrites;
        if (g->h.write) g->h.write(g->h.ctx, a, v, w);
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

void BusFaultRecord(uint32_t addr, unsigned width, bool write, const char* what) {
    BusFaultRecord(addr, width, write, std::string(what));
}

void BusFaultsClear() { S().faults.clear(); }

BusStats& BusStatsGet() { return g_hot.stats; }
void BusStatsClear() { g_hot.stats = BusStats(); }

void BusTraceEnable(bool on, size_t maxEntries) {
    BusState& s = S();
    g_hot.traceOn = on;
    s.traceMax = maxEntries;
    if (on) s.trace.clear();
}

const std::vector<BusTraceEntry>& BusTrace() { return S().trace; }

uint32_t BusAccessCostNs() { return g_hot.costNs; }
void BusSetWaitStates(uint32_t waitStates) { g_hot.costNs = board_time::AccessCostNs(waitStates); }

void BoardTimeAdvanceNs(uint64_t ns) {
    g_hot.fracNs += ns;
    if (g_hot.fracNs >= 1000) {
        kernel::AdvanceUs(g_hot.fracNs / 1000);
        g_hot.fracNs %= 1000;
    }
}

void BoardTimeReset() { g_hot.fracNs = 0; }

}  // namespace sim

namespace hw {

uint8_t BusRead8(BusAddr a) { return uint8_t(sim::Read(a, 1)); }
uint16_t BusRead16(BusAddr a) { return uint16_t(sim::Read(a, 2)); }
uint32_t BusRead32(BusAddr a) { return sim::Read(a, 4); }
void BusWrite8(BusAddr a, uint8_t v) { sim::Write(a, v, 1); }
void BusWrite16(BusAddr a, uint16_t v) { sim::Write(a, v, 2); }
void BusWrite32(BusAddr a, uint32_t v) { sim::Write(a, v, 4); }

}  // namespace hw
