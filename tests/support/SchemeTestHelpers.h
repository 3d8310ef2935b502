// Small helpers the scheme test files share: job settings as key/value rows, block lists,
// little-endian fields of device bytes, the event log and the selection events of an outcome,
// a scheme built and initialised call by call, and the table of settings a scheme refuses (at
// Initialize, or at power-up where only the maps can tell).
//
// Header-only; a test file names what it uses (`using schemetest::Cat;`, and
// `using schemetest::operator+;` for joining settings).
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "ErrorCodes.h"
#include "HostStandIn.h"
#include "SchemeDriver.h"
#include "SchemeFixture.h"

namespace schemetest {

using Settings = std::vector<std::pair<std::string, ULONG>>;
using SelectEvent = sim::HostStandIn::BlockSelectEvent;

inline Settings operator+(Settings a, const Settings& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}
// s without the rows of key.
inline Settings Without(Settings s, const std::string& key) {
    s.erase(std::remove_if(s.begin(), s.end(), [&](const auto& e) { return e.first == key; }), s.end());
    return s;
}

// The Start/End/Length keys of partitions 1 to `count` under a prefix ("QMP", "IMP", ...):
// the given partitions first, `unused` for the others.
struct PartitionKeyRow {
    ULONG start, end, length;
};
inline Settings PartitionKeyRows(const std::vector<PartitionKeyRow>& parts, const char* prefix,
                                 const PartitionKeyRow& unused, unsigned count = 16) {
    Settings s;
    for (unsigned n = 1; n <= count; ++n) {
        const PartitionKeyRow p = n <= parts.size() ? parts[n - 1] : unused;
        const std::string k = std::string(prefix) + " Partition " + std::to_string(n) + " ";
        s.push_back({k + "Start", p.start});
        s.push_back({k + "End", p.end});
        s.push_back({k + "Length", p.length});
    }
    return s;
}

// ---- block lists ---------------------------------------------------------------------------
// n entries of v from `from` on (fewer where v ends).
inline std::vector<ULONG> Head(const std::vector<ULONG>& v, size_t from, size_t n) {
    return std::vector<ULONG>(v.begin() + long(from), v.begin() + long(std::min(from + n, v.size())));
}
inline std::vector<ULONG> Down(ULONG hi, ULONG lo) {  // hi - 1 down to lo
    std::vector<ULONG> v;
    for (ULONG b = hi; b > lo; --b) v.push_back(b - 1);
    return v;
}
inline std::vector<ULONG> Cat(std::initializer_list<std::vector<ULONG>> parts) {
    std::vector<ULONG> v;
    for (const auto& p : parts) v.insert(v.end(), p.begin(), p.end());
    return v;
}
inline bool Erased(const std::vector<uint8_t>& block) {
    return std::all_of(block.begin(), block.end(), [](uint8_t b) { return b == 0xFF; });
}

// ---- little-endian fields ------------------------------------------------------------------
inline uint32_t Le16(const std::vector<uint8_t>& b, size_t at) { return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8; }
inline uint32_t Le32(const std::vector<uint8_t>& b, size_t at) {
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}
inline void PutLe32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    for (int k = 0; k < 4; ++k) b[at + k] = uint8_t(v >> (8 * k));
}

// ---- outcomes --------------------------------------------------------------------------------
inline bool LogHas(const SchemeOutcome& o, const std::string& line) {
    return std::find(o.eventLog.begin(), o.eventLog.end(), line) != o.eventLog.end();
}
inline size_t LogCount(const SchemeOutcome& o, const std::string& prefix) {
    size_t n = 0;
    for (const auto& l : o.eventLog) n += l.rfind(prefix, 0) == 0;
    return n;
}
inline size_t Commits(const std::vector<SelectEvent>& ev) {
    return size_t(std::count_if(ev.begin(), ev.end(), [](const SelectEvent& e) { return e.what == SelectEvent::COMMIT; }));
}
inline size_t Commits(const SchemeOutcome& o) { return Commits(o.selections); }
inline void ExpectAllOk(const SchemeOutcome& o) {
    for (size_t k = 0; k < o.results.size(); ++k) EXPECT_TRUE(o.results[k].Ok()) << k << ": " << o.results[k];
}

// The blocks a scheme lists as bad for socket s (1-4): what its power-up read back.
inline std::vector<ULONG> Listed(const BadBlockMgr* m, unsigned s) {
    std::vector<ULONG> v;
    for (ULONG j = 0; j < m->m_bad_listed[4 - s]; ++j) v.push_back(m->m_bad_list[4 - s][j].block);
    return v;
}

// ---- special bad block mark lists ---------------------------------------------------------
// A scheme's mark list up to and with its end code (empty where it has none). The bound only
// keeps a list that lost its end code from running on.
inline std::vector<USHORT> MarkList(BadBlockMgr* m) {
    std::vector<USHORT> v;
    const USHORT* l = m->GetSpecialBBmark();
    if (l == nullptr) return v;
    for (int k = 0; k < 1024; ++k) {
        v.push_back(l[k]);
        if (l[k] == 15) break;
    }
    return v;
}
// A list of `end` + 1 entries: codes at the given positions, the end code last.
inline std::vector<USHORT> ExpectedMarks(size_t end, std::initializer_list<std::pair<size_t, USHORT>> codes) {
    std::vector<USHORT> v(end + 1, 0);
    for (const auto& c : codes) v[c.first] = c.second;
    v[end] = 15;
    return v;
}

// ---- call by call ---------------------------------------------------------------------------
// A scheme built through the registry with the settings and initialised; init holds what
// Initialize raised.
struct Driven {
    SchemeDriver d;
    Call init;
    Driven(ULONG id, const Settings& s, const Geometry& g = Geometry()) : d(g) {
        for (const auto& kv : s) d.Set(kv.first, kv.second);
        EXPECT_TRUE(d.Build(id).Ok());
        init = d.Init();
    }
};

// ---- refusals --------------------------------------------------------------------------------
// A settings row's Initialize: accepted where the row has no message, else refused with
// the error and the message.
inline void ExpectInitOutcome(const Call& init, const char* message, UINT error = ERR_ALG_FAILED) {
    if (message == nullptr) {
        EXPECT_TRUE(init.Ok()) << init.Text();
    } else {
        EXPECT_EQ(init.code, error) << init.Text();
        EXPECT_EQ(init.message, message);
    }
}

// A table row: the scheme, its settings, the error and the message it must raise.
struct Refusal {
    const char* name;
    ULONG scheme;
    Settings settings;
    UINT error;
    const char* message;
};
inline void PrintTo(const Refusal& r, std::ostream* os) { *os << r.name; }

// Initialize with the settings and a pattern image of imageBlocks blocks; where it raises
// nothing, the power-up (the maps refuse what Initialize cannot see).
inline jobtest::OpResult InitOrPowerUp(SchemeFixture& f, ULONG scheme, const Settings& s, uint32_t imageBlocks) {
    f.Scheme(scheme);
    for (const auto& e : s) f.Set(e.first, e.second);
    f.ImageSet(jobtest::JobFixture::PatternImage(imageBlocks));
    jobtest::OpResult r = f.Init();
    if (!r.raised) r = f.Run(jobtest::Op::PowerUp);
    return r;
}

// A refusal row: Initialize, or the power-up where Initialize takes the settings, raises
// the row's error with its message.
inline void ExpectRefusal(const Refusal& c, uint32_t imageBlocks = 4) {
    SchemeFixture f;
    const jobtest::OpResult r = InitOrPowerUp(f, c.scheme, c.settings, imageBlocks);
    EXPECT_TRUE(r.raised) << r;
    EXPECT_EQ(r.error, c.error);
    EXPECT_EQ(r.message, c.message);
}

// Initialize of a scheme (the default geometry) with the nth host allocation failing
// raises 553 with the row's message, and the scheme then goes leaving no memory behind.
struct AllocRefusal {
    ULONG scheme;
    uint64_t nth;
    const char* message;
};
inline void ExpectAllocRefusal(const AllocRefusal& c, const Settings& s) {
    SchemeDriver d;
    for (const auto& e : s) d.Set(e.first, e.second);
    ASSERT_TRUE(d.Build(c.scheme).Ok());
    d.host().MemAllocFailNth(c.nth);
    const Call r = d.Init();
    EXPECT_EQ(r.code, 553u) << std::hex << c.scheme;
    EXPECT_EQ(r.message, c.message) << std::hex << c.scheme;
    d.host().MemAllocFailNth(0);
    EXPECT_TRUE(d.Destroy().Ok());
    EXPECT_EQ(d.host().MemLeakReport(), "") << std::hex << c.scheme;
}

// A test file's table of refusal rows: the suite SUITE, one ExpectRefusal test per row,
// named by the row.
#define SCHEME_REFUSAL_ROWS(SUITE, ...)                                                        \
    class SUITE : public ::testing::TestWithParam<schemetest::Refusal> {};                     \
    TEST_P(SUITE, PowerUpIsRefusedWithItsMessage) { schemetest::ExpectRefusal(GetParam()); }   \
    INSTANTIATE_TEST_SUITE_P(Rows, SUITE, ::testing::Values(__VA_ARGS__),                      \
                             [](const ::testing::TestParamInfo<schemetest::Refusal>& i) {      \
                                 return std::string(i.param.name);                             \
                             })

}  // namespace schemetest
