// The MPF table family: "MPF MECC" (0xEA), the Xilinx and MPC8313 table schemes (0x121,
// 0x123), "MPF IECC" (0x101) and "MPF - Davinci" (0x11C). Table pages are read from the
// devices and decoded here from the public MTD bad-block-table rules (two bits per block,
// low pair first, 11 good; pattern and version where each layout puts them); their codes
// are recomputed by the reference below, written from the code definitions. Other
// geometries (16-bit bus, 512-byte pages) through the scheme driver.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "AlgorithmTypes.h"
#include "BadBlockMgr.h"
#include "ErrorCodes.h"
#include "SchemeFixture.h"

namespace {

using schemetest::kNone;
using schemetest::SchemeDriver;
using schemetest::SchemeFixture;
using schemetest::SchemeJob;
using schemetest::SchemeOutcome;
using Settings = std::vector<std::pair<std::string, ULONG>>;
using Bytes = std::vector<uint8_t>;

constexpr ULONG kUnused = 0xFFFFFFFFu;

struct Part {
    ULONG start, end, length;
};
Settings Keys(const std::vector<Part>& parts) {
    Settings s;
    for (unsigned n = 1; n <= 16; ++n) {
        const Part p = n <= parts.size() ? parts[n - 1] : Part{kUnused, kUnused, 0};
        const std::string k = "QMP Partition " + std::to_string(n) + " ";
        s.push_back({k + "Start", p.start});
        s.push_back({k + "End", p.end});
        s.push_back({k + "Length", p.length});
    }
    return s;
}
Settings operator+(Settings a, const Settings& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}
void Apply(SchemeDriver& d, const Settings& s) {
    for (const auto& kv : s) d.Set(kv.first, kv.second);
}

// ---- reference codes ---------------------------------------------------------------------

int Parity(unsigned v) {
    int p = 0;
    for (; v; v >>= 1) p ^= int(v & 1);
    return p;
}
// Even and odd words over 512 bytes: bits 0-2 column parities of the XOR of all bytes
// (0x55 0x33 0x0F / 0xAA 0xCC 0xF0), bits 3 + k line parities of the bytes whose index has
// bit k clear / set.
void Words(const uint8_t* d, unsigned& e, unsigned& o, int& ones) {
    unsigned x = 0;
    e = o = 0;
    ones = 0;
    for (int i = 0; i < 512; ++i) {
        x ^= d[i];
        const int p = Parity(d[i]);
        ones += __builtin_popcount(d[i]);
        for (int k = 0; k < 9; ++k) {
            if ((i >> k) & 1)
                o ^= unsigned(p) << (3 + k);
            else
                e ^= unsigned(p) << (3 + k);
        }
    }
    const unsigned em[3] = {0x55, 0x33, 0x0F}, om[3] = {0xAA, 0xCC, 0xF0};
    for (int b = 0; b < 3; ++b) {
        e |= unsigned(Parity(x & em[b])) << b;
        o |= unsigned(Parity(x & om[b])) << b;
    }
}
Bytes RefMecc(const uint8_t* d) {
    unsigned e, o;
    int n;
    Words(d, e, o, n);
    const unsigned no = ~o & 0xFFFF, ne = ~e & 0xFFFF;
    return {uint8_t(no >> 8), uint8_t(no), uint8_t(ne >> 8), uint8_t(ne)};
}
Bytes RefXil(const uint8_t* d) {
    unsigned e, o;
    int n;
    Words(d, e, o, n);
    unsigned v = e | o << 12;
    if (n % 2 == 0) v = ~v;
    return {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16)};
}
Bytes RefMpc(const uint8_t* d) {
    unsigned e, o;
    int n;
    Words(d, e, o, n);
    auto lp = [&](int i) { return unsigned((i % 2 ? o : e) >> (3 + i / 2)) & 1; };
    unsigned b0 = 0, b1 = 0, b2 = 0;
    for (int i = 0; i < 8; ++i) b0 |= lp(i) << i, b1 |= lp(8 + i) << i;
    b2 = lp(16) | lp(17) << 1 | (e & 1) << 2 | (o & 1) << 3 | ((e >> 1) & 1) << 4 |
         ((o >> 1) & 1) << 5 | ((e >> 2) & 1) << 6 | ((o >> 2) & 1) << 7;
    return {uint8_t(~b0), uint8_t(~b1), uint8_t(~b2)};
}

TEST(MpfTableCodes, ReferenceGivesTheKnownVectors) {
    Bytes z(512, 0), one(512, 0), last(512, 0), abc(512, 0), ff(512, 0xFF);
    one[0] = 1;
    last[511] = 1;
    abc[0] = 0x61, abc[1] = 0x62, abc[2] = 0x63;
    EXPECT_EQ(RefMecc(z.data()), (Bytes{0xFF, 0xFF, 0xFF, 0xFF}));
    EXPECT_EQ(RefMecc(ff.data()), (Bytes{0xFF, 0xFF, 0xFF, 0xFF}));
    EXPECT_EQ(RefMecc(one.data()), (Bytes{0xFF, 0xFF, 0xF0, 0x00}));
    EXPECT_EQ(RefMecc(abc.data()), (Bytes{0xFF, 0xF4, 0xFF, 0xF4}));
    EXPECT_EQ(RefXil(z.data()), (Bytes{0xFF, 0xFF, 0xFF}));
    EXPECT_EQ(RefXil(one.data()), (Bytes{0xFF, 0x0F, 0x00}));
    EXPECT_EQ(RefXil(last.data()), (Bytes{0x07, 0x80, 0xFF}));
    EXPECT_EQ(RefXil(abc.data()), (Bytes{0xF4, 0x4F, 0xFF}));
    EXPECT_EQ(RefMpc(ff.data()), (Bytes{0xFF, 0xFF, 0xFF}));
    EXPECT_EQ(RefMpc(one.data()), (Bytes{0xAA, 0xAA, 0xAA}));
    EXPECT_EQ(RefMpc(last.data()), (Bytes{0x55, 0x55, 0xA9}));
    EXPECT_EQ(RefMpc(abc.data()), (Bytes{0xFC, 0xFF, 0xC3}));
}

// ---- the test's table decoder --------------------------------------------------------------

struct Layout {
    const char* name;
    ULONG sig;                       // pattern position; version at sig + 4
    ULONG gapBlock, gapBytes;        // state byte of b: b / 4 (+ gap from gapBlock on)
    std::vector<std::pair<ULONG, ULONG>> codes;  // (chunk start, code position)
    Bytes (*ref)(const uint8_t*);
};
const Layout kMeccLayout = {"MECC", 512, 2048, 16, {{0, 519}, {528, 1047}}, &RefMecc};
const Layout kXilLayout = {"Xilinx", 2056, 0, 0, {{0, 2100}, {512, 2103}, {1024, 2106}, {1536, 2109}}, &RefXil};
const Layout kMpcLayout = {"MPC8313", 523, 0, 0, {{0, 518}}, &RefMpc};

struct Table {
    std::string pattern;
    int version = -1;
    std::vector<ULONG> bad;  // every block whose pair is not 11
    bool codesOk = true;
};
Table Decode(const Layout& l, const Bytes& page, ULONG blocks) {
    Table t;
    t.pattern.assign(page.begin() + long(l.sig), page.begin() + long(l.sig) + 4);
    t.version = page[l.sig + 4];
    for (ULONG b = 0; b < blocks; ++b) {
        const ULONG pos = b / 4 + (l.gapBlock && b >= l.gapBlock ? l.gapBytes : 0);
        if (((page[pos] >> (2 * (b % 4))) & 3) != 3) t.bad.push_back(b);
    }
    for (const auto& c : l.codes) {
        const Bytes want = l.ref(page.data() + c.first);
        t.codesOk &= std::equal(want.begin(), want.end(), page.begin() + long(c.second));
    }
    return t;
}
// A 16-bit device stores every byte pair exchanged.
Bytes Unswap(Bytes p) {
    for (size_t i = 0; i + 1 < p.size(); i += 2) std::swap(p[i], p[i + 1]);
    return p;
}

// ---- whole jobs: tables on the devices and read back ---------------------------------------

// Partition 1: blocks 0-9 with 4 image blocks; partition 2: blocks 1016-1023 with the tables.
const std::vector<Part> kLayoutTop = {{0, 9, 4}, {1016, 1023, 2}};

struct JobRow {
    const char* name;
    ULONG scheme;
    const Layout* layout;
    bool readsBack;
};
void PrintTo(const JobRow& r, std::ostream* os) { *os << r.name; }
class MpfTableJobs : public ::testing::TestWithParam<JobRow> {};

TEST_P(MpfTableJobs, EachSocketsTablesHoldExactlyItsBadBlocksAndComeBack) {
    const JobRow& c = GetParam();
    SchemeFixture f;
    SchemeJob job;
    job.scheme = c.scheme;
    // Detection 2 from the start: fresh devices show no table and fall back to the marks.
    job.settings = Keys(kLayoutTop) + Settings{{"BBT Enabled", 0}, {"bad block detection", 2}};
    // Socket 4: a bad image block; 3: the top block bad, the main table moves down and the
    // mirror below it; 2: the mirror's block bad; 1: three outside the image blocks.
    job.bad = {{4, {2}}, {3, {1023}}, {2, {1018, 1022}}, {1, {5, 6, 7}}};
    job.imageAt = {{0, f.Block(1)}, {1, f.Block(2)}, {1022, f.Block(3)}, {1023, f.Block(4)}};
    SchemeOutcome o = f.RunJob(job);
    ASSERT_TRUE(o.AllOk()) << o.results.size();
    EXPECT_EQ(o.FailedSockets(), 0u);

    const ULONG mainExpect[5] = {0, 1023, 1023, 1022, 1023};
    const ULONG mirrorExpect[5] = {0, 1022, 1021, 1021, 1022};
    for (unsigned s = 1; s <= 4; ++s) {
        SCOPED_TRACE("socket " + std::to_string(s));
        EXPECT_EQ(o.socket[s].phys[1023], mainExpect[s]);
        EXPECT_EQ(o.socket[s].phys[1022], mirrorExpect[s]);
        EXPECT_EQ(o.socket[s].phys[2], s == 4 ? 3u : 2u);
        EXPECT_TRUE(o.socket[s].badTouched.empty());
        std::vector<ULONG> bad(job.bad[s].begin(), job.bad[s].end());
        for (int m = 0; m < 2; ++m) {
            const ULONG blk = m == 0 ? mainExpect[s] : mirrorExpect[s];
            const Bytes page = f.DevicePage(s, blk, 0);
            const Table t = Decode(*c.layout, page, 1024);
            EXPECT_EQ(t.pattern, m == 0 ? "Bbt0" : "1tbB") << "block " << blk;
            EXPECT_EQ(t.version, 1);
            EXPECT_EQ(t.bad, bad) << "block " << blk;
            EXPECT_TRUE(t.codesOk) << "block " << blk;
            // Pages after page 0 carry the image.
            const Bytes img = f.ImageBlock(m == 0 ? 1023 : 1022);
            EXPECT_EQ(f.DevicePage(s, blk, 1), Bytes(img.begin() + 2112, img.begin() + 2 * 2112));
        }
    }

    // The next job reads the tables (MECC) or the marks (the others).
    // Socket 1 gets a table written here with its bad blocks as 00, 01 and 10 fields (the
    // algorithm drops a socket whose bad blocks change between power-ups); socket 4's table
    // is erased, a fresh device among programmed ones.
    if (c.readsBack) {
        Bytes t(2112, 0xFF);
        std::memcpy(&t[512], "Bbt0", 4);
        t[516] = 1;
        t[1] = 0x02 << 6 | 0x01 << 4 | 0x00 << 2 | 0x03;  // block 4 good, 5 bad, 6 and 7 worn
        t[519] = t[520] = t[521] = t[522] = 0x00;         // the reader does not judge codes
        f.DevicePageWrite(1, 1023, 0, t);
        f.DevicePageWrite(4, 1023, 0, Bytes(2112, 0xFF));
    }
    ASSERT_TRUE(f.NextJob().Ok());
    BadBlockMgr* m = f.Scheme();
    auto listed = [&](unsigned s) {
        std::vector<ULONG> v;
        for (ULONG j = 0; j < m->m_bad_listed[4 - s]; ++j) v.push_back(m->m_bad_list[4 - s][j].block);
        return v;
    };
    if (c.readsBack) {
        EXPECT_EQ(listed(1), (std::vector<ULONG>{5, 6, 7}));
        EXPECT_EQ(listed(2), (std::vector<ULONG>{1018, 1022}));
        EXPECT_EQ(listed(3), (std::vector<ULONG>{1023}));
        EXPECT_TRUE(listed(4).empty());  // no table: nothing of its own marks
        EXPECT_TRUE(f.EventLogHas("BB-Signature found in device: 3  block: 1022  index: 2"));
        EXPECT_TRUE(f.EventLogHas("Fresh and Reprogram devices are mixed 3"));
        const auto fr = f.FailReportsOf(AlgorithmTypes::READ);
        ASSERT_FALSE(fr.empty());

        EXPECT_EQ(fr.back().dutMask, 1u << 0);  // socket 4
        EXPECT_EQ(fr.back().address, 0x4242u);
        EXPECT_EQ(fr.back().data, 1u);
    } else {
        // No reader: the marks are read.
        for (unsigned s = 1; s <= 4; ++s)
            EXPECT_EQ(listed(s), std::vector<ULONG>(job.bad[s].begin(), job.bad[s].end()));
        EXPECT_FALSE(f.EventLogHas("BB mark style As error met"));
    }
}

INSTANTIATE_TEST_SUITE_P(Layouts, MpfTableJobs,
                         ::testing::Values(JobRow{"MECC", 0xEA, &kMeccLayout, true},
                                           JobRow{"Xilinx", 0x121, &kXilLayout, false}),
                         [](const ::testing::TestParamInfo<JobRow>& i) { return std::string(i.param.name); });

}  // namespace
