// The MPF table family: "MPF MECC" (0xEA), the Xilinx and MPC8313 table schemes (0x121,
// 0x123), "MPF IECC" (0x101) and "MPF - Davinci" (0x11C). Table pages are read from the
// devices and decoded here from the public MTD bad-block-table rules (two bits per block,
// low pair first, 11 good; pattern and version where each layout puts them); their codes
// are recomputed by the reference below, written from the code definitions. Other
// geometries (16-bit bus, 512-byte pages) through the scheme driver.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <iostream>
#include <map>
#include <cstring>
#include <string>
#include <vector>

#include "AlgorithmTypes.h"
#include "BadBlockMgr.h"
#include "ErrorCodes.h"
#include "MtdTable.h"
#include "SchemeFixture.h"
#include "SchemeTestHelpers.h"

namespace {

using schemetest::Head;
using schemetest::Listed;
using schemetest::kNone;
using schemetest::Range;
using schemetest::SchemeDriver;
using schemetest::SchemeFixture;
using schemetest::SchemeJob;
using schemetest::SchemeOutcome;
using schemetest::WordsSwapped;
using schemetest::Settings;
using schemetest::operator+;
using Bytes = std::vector<uint8_t>;

constexpr ULONG kUnused = 0xFFFFFFFFu;

using Part = schemetest::PartitionKeyRow;
Settings Keys(const std::vector<Part>& parts) { return schemetest::PartitionKeyRows(parts, "QMP", {kUnused, kUnused, 0}); }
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

using Table = schemetest::MtdTable;
Table Decode(const Layout& l, const Bytes& page, ULONG blocks) {
    Table t = schemetest::ReadMtdTable(page, l.sig, blocks, [&l](ULONG b) {
        return b / 4 + (l.gapBlock && b >= l.gapBlock ? l.gapBytes : 0);
    });
    for (const auto& c : l.codes) {
        const Bytes want = l.ref(page.data() + c.first);
        t.codesOk &= std::equal(want.begin(), want.end(), page.begin() + long(c.second));
    }
    return t;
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
    if (c.readsBack) {
        EXPECT_EQ(Listed(m, 1), (std::vector<ULONG>{5, 6, 7}));
        EXPECT_EQ(Listed(m, 2), (std::vector<ULONG>{1018, 1022}));
        EXPECT_EQ(Listed(m, 3), (std::vector<ULONG>{1023}));
        EXPECT_TRUE(Listed(m, 4).empty());  // no table: nothing of its own marks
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
            EXPECT_EQ(Listed(m, s), std::vector<ULONG>(job.bad[s].begin(), job.bad[s].end()));
        EXPECT_FALSE(f.EventLogHas("BB mark style As error met"));
    }
}

INSTANTIATE_TEST_SUITE_P(Layouts, MpfTableJobs,
                         ::testing::Values(JobRow{"MECC", 0xEA, &kMeccLayout, true},
                                           JobRow{"Xilinx", 0x121, &kXilLayout, false}),
                         [](const ::testing::TestParamInfo<JobRow>& i) { return std::string(i.param.name); });

// The tables where the image or the Length leaves them out: an image ending long before
// the table partition, and a Length of 1, which selects the main table's block only. Both
// tables reach every socket.
TEST_P(MpfTableJobs, TablesReachTheDeviceWhateverTheImageAndTheLength) {
    const JobRow& c = GetParam();
    struct Case {
        const char* name;
        ULONG length;                 // of the table partition, blocks 1016-1023
        uint32_t imageBlocks;         // pattern image; 0: blocks 0, 1 and 1023 given
    } cases[] = {{"two-block image", 2, 2}, {"Length 1", 1, 0}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        SchemeFixture f;
        SchemeJob job;
        job.scheme = c.scheme;
        job.settings = Keys({{0, 9, 4}, {1016, 1023, k.length}}) + Settings{{"BBT Enabled", 0}};
        job.bad = {{3, {1023}}, {2, {1022}}};
        if (k.imageBlocks != 0)
            job.imageBlocks = k.imageBlocks;
        else
            job.imageAt = {{0, f.Block(1)}, {1, f.Block(2)}, {1023, f.Block(4)}};
        SchemeOutcome o = f.RunJob(job);
        ASSERT_TRUE(o.AllOk());
        EXPECT_EQ(o.FailedSockets(), 0u);
        const ULONG mainAt[5] = {0, 1023, 1023, 1022, 1023}, mirrorAt[5] = {0, 1022, 1021, 1021, 1022};
        for (unsigned s = 1; s <= 4; ++s) {
            SCOPED_TRACE("socket " + std::to_string(s));
            EXPECT_EQ(o.socket[s].overwrittenPages, 0u);
            ASSERT_EQ(o.socket[s].phys[1023], mainAt[s]);
            ASSERT_EQ(o.socket[s].phys[1022], mirrorAt[s]);
            const std::vector<ULONG> bad(job.bad[s].begin(), job.bad[s].end());
            const Table t0 = Decode(*c.layout, f.DevicePage(s, mainAt[s], 0), 1024);
            const Table t1 = Decode(*c.layout, f.DevicePage(s, mirrorAt[s], 0), 1024);
            EXPECT_EQ(t0.pattern, "Bbt0");
            EXPECT_EQ(t1.pattern, "1tbB");
            EXPECT_EQ(t0.bad, bad);
            EXPECT_EQ(t1.bad, bad);
            EXPECT_TRUE(t0.codesOk && t1.codesOk);
            // The main table's other pages: the image's where it reaches the block.
            const Bytes img = f.ImageBlock(1023);
            EXPECT_EQ(f.DevicePage(s, mainAt[s], 1), Bytes(img.begin() + 2112, img.begin() + 2 * 2112));
        }
    }
}

// In table layout the table partition's selected image blocks keep their numbers only
// where no table lands: a table moved down by bad top blocks takes a block an image block
// would have had, which then moves to a free good block; with none left the socket is
// reported (0x4444). Nothing is programmed twice and every image block of a passing socket
// is on it.
TEST(MpfTableImageBlocks, TablesNeverShareABlockWithAnImageBlock) {
    {
        SCOPED_TRACE("tables moved down by a bad top block");
        SchemeFixture f;
        SchemeJob job;
        job.scheme = 0xEA;
        job.settings = Keys({{0, 9, 8}, {1000, 1023, 4}}) + Settings{{"BBT Enabled", 0}};
        job.bad = {{2, {3, 1023}}};
        for (uint32_t b = 0; b < 8; ++b) job.imageAt[b] = f.Block(b + 1);
        for (uint32_t b = 1020; b < 1024; ++b) job.imageAt[b] = f.Block(b - 1000);
        SchemeOutcome o = f.RunJob(job);
        ASSERT_TRUE(o.AllOk());
        EXPECT_EQ(o.FailedSockets(), 0u);
        for (unsigned s = 1; s <= 4; ++s) {
            SCOPED_TRACE("socket " + std::to_string(s));
            EXPECT_EQ(o.socket[s].overwrittenPages, 0u);
            // Only the table blocks differ from the image (their page 0).
            EXPECT_EQ(o.socket[s].imageMismatch, (std::vector<uint32_t>{1022, 1023}));
        }
        const std::vector<ULONG>& p2 = o.socket[2].phys;
        EXPECT_EQ(p2[1023], 1022u);
        EXPECT_EQ(p2[1022], 1021u);
        EXPECT_EQ(p2[1021], 1019u);  // its own block holds the mirror
        EXPECT_EQ(p2[1020], 1020u);
        EXPECT_EQ(p2[1019], kNone);  // unselected, and its block is taken
        EXPECT_TRUE(o.LogHas("SKT:2, image block 1021 moved to 1019"));
        EXPECT_EQ(Decode(kMeccLayout, f.DevicePage(2, 1021, 0), 1024).pattern, "1tbB");
        const Bytes img = f.ImageBlock(1022);
        EXPECT_EQ(f.DevicePage(2, 1021, 1), Bytes(img.begin() + 2112, img.begin() + 2 * 2112));
    }
    {
        // Partition 2 ends below the tables' logical blocks: its 20 image blocks and the
        // two tables need 22 of its 22 blocks. Socket 2 has two bad ones there (within the
        // reserve): two image blocks have no block and the socket is reported.
        SCOPED_TRACE("no free good block left");
        SchemeFixture f;
        SchemeJob job;
        job.scheme = 0x121;
        job.settings = Keys({{0, 9, 4}, {1000, 1021, 20}}) + Settings{{"BBT Enabled", 0}};
        job.bad = {{2, {1010, 1021}}};
        for (uint32_t b = 0; b < 4; ++b) job.imageAt[b] = f.Block(b + 1);
        for (uint32_t b = 1002; b < 1022; ++b) job.imageAt[b] = f.Block(b - 990);
        SchemeOutcome o = f.RunJob(job);
        ASSERT_TRUE(o.AllOk());
        EXPECT_EQ(o.FailedSockets(), 1u << 1);
        ASSERT_EQ(o.socket[2].fails.size(), 1u);
        EXPECT_EQ(o.socket[2].fails[0].address, 2u);
        EXPECT_EQ(o.socket[2].fails[0].data, 0x4444u);
        EXPECT_TRUE(o.LogHas("Too many bad (2) blocks in partition 1 on DUT2"));
        for (unsigned s : {1u, 3u, 4u}) {
            SCOPED_TRACE("socket " + std::to_string(s));
            EXPECT_EQ(o.socket[s].overwrittenPages, 0u);
            EXPECT_TRUE(o.socket[s].imageMismatch.empty());
            EXPECT_EQ(o.socket[s].phys[1023], 1021u);
            EXPECT_EQ(o.socket[s].phys[1022], 1020u);
            EXPECT_EQ(o.socket[s].phys[1021], 1001u);
            EXPECT_EQ(o.socket[s].phys[1020], 1000u);
            EXPECT_EQ(Decode(kXilLayout, f.DevicePage(s, 1021, 0), 1024).pattern, "Bbt0");
            EXPECT_EQ(Decode(kXilLayout, f.DevicePage(s, 1020, 0), 1024).pattern, "1tbB");
        }
        for (unsigned s = 1; s <= 4; ++s) EXPECT_EQ(o.socket[s].overwrittenPages, 0u) << s;
    }
}

// ---- settings, maps and reports, call by call ----------------------------------------------

// Builds and initialises a scheme on a geometry with the given settings.
struct Driven {
    SchemeDriver d;
    schemetest::Call init;
    Driven(ULONG id, const Settings& s, const schemetest::Geometry& g = schemetest::Geometry())
        : d(g) {
        Apply(d, s);
        EXPECT_TRUE(d.Build(id).Ok());
        init = d.Init();
    }
};

TEST(MpfTableSettings, RefusalsNameTheirSetting) {
    const Settings table = {{"BBT Enabled", 0}};
    const std::vector<Part> ok = {{0, 9, 4}, {1016, 1023, 2}};
    struct Case {
        const char* name;
        ULONG scheme;
        Settings settings;
        const char* message;  // nullptr: accepted
        schemetest::Geometry geo;
    } cases[] = {
        {"no BBT Enabled", 0xEA, Keys(ok), "Missing parameter: BBT Enabled", {}},
        {"no internal-ECC block", 0x101, Keys(ok), "Missing parameter: Internal ECC Starting Block #", {}},
        {"Davinci needs no kernel block", 0x11C, Keys(ok), nullptr, {}},
        {"End at the device end", 0xEA, Keys({{0, 1024, 4}}) + table, "Partition End Address exceeds device size.", {}},
        {"used partition without End", 0xEA, Keys({{0, kUnused, 4}}) + table, "Partition End Address exceeds device size.", {}},
        {"End below Start", 0xEA, Keys({{9, 5, 1}}) + table, "Partition Start address exceeds end address.", {}},
        {"Length above Size", 0xEA, Keys({{0, 3, 5}}) + table, "Partition length exceeds partition size.", {}},
        {"overlap across an unused partition", 0xEA,
         Keys({{0, 9, 4}, {kUnused, kUnused, 0}, {9, 20, 2}}) + table, "Partition overlap.", {}},
        {"a used partition after an unused one", 0xEA,
         Keys({{kUnused, kUnused, 0}, {10, 20, 2}}) + table, nullptr, {}},
        {"marker offset on the end code", 0xEA,
         Keys(ok) + table + Settings{{"Special BB Mark Valid", 1}, {"Bad Block Marker Offset", 63}},
         "Bad Block Marker Offset = 63 lies beyond the special bad block mark list (63 positions).", {}},
        {"MPC8313 table on 2112-byte pages", 0x123, Keys(ok) + table,
         "Stored bad block table: a device of 1024 blocks with 2112-byte pages has a page size the table does not fit.", {}},
        {"MPC8313 without table on 2112-byte pages", 0x123, Keys(ok) + Settings{{"BBT Enabled", 1}}, nullptr, {}},
        {"MPC8313 table on 528-byte pages", 0x123, Keys({{0, 9, 4}, {2040, 2047, 2}}) + table, nullptr,
         schemetest::Geometry::Blocks(2048)},
        {"MECC reads tables back also without table layout", 0xEA,
         Keys({{0, 9, 4}}) + Settings{{"BBT Enabled", 1}},
         "Stored bad block table: a device of 8192 blocks with 2112-byte pages has more blocks than the table holds.",
         schemetest::Geometry::Blocks(8192)},
    };
    cases[12].geo = schemetest::Geometry::SmallPage();
    cases[12].geo.blocks = 2048;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Driven r(c.scheme, c.settings, c.geo);
        schemetest::ExpectInitOutcome(r.init, c.message);
    }
}

TEST(MpfTableMaps, SkipInsidePartitionsTablesAtTheTopAndReports) {
    // Partition 1: blocks 2-6, 3 image blocks; partition 2: 1016-1023, the tables.
    Driven r(0xEA, Keys({{2, 6, 3}, {1016, 1023, 2}}) + Settings{{"BBT Enabled", 0}});
    ASSERT_TRUE(r.init.Ok()) << r.init.Text();
    SchemeDriver& d = r.d;
    // Socket 4: the first two blocks; 3: one more than the reserve (image block 4 has no
    // place); 2: the top two blocks; 1: every block of the table partition but one.
    const schemetest::Call scan =
        d.ReportBad({{4, {2, 3}}, {3, {3, 4, 5}}, {2, {1022, 1023}}, {1, Range(1016, 1023)}});
    ASSERT_TRUE(scan.Ok()) << scan.Text();
    EXPECT_EQ(Head(d.PhysMap(4, 8), 8), (std::vector<ULONG>{0, 1, 4, 5, 6, kNone, kNone, 7}));
    EXPECT_EQ(Head(d.PhysMap(3, 8), 8), (std::vector<ULONG>{0, 1, 2, 6, kNone, kNone, kNone, 7}));
    EXPECT_EQ(d.Translate(1023)[2], 1021u);
    EXPECT_EQ(d.Translate(1022)[2], 1020u);
    EXPECT_EQ(d.Translate(1023)[4], 1023u);
    EXPECT_EQ(d.Translate(1022)[4], 1022u);
    EXPECT_EQ(d.Translate(1023)[1], kNone);
    EXPECT_EQ(d.Translate(1022)[1], kNone);
    EXPECT_EQ(d.Translate(1016)[1], 1016u);  // the partition's other blocks keep their numbers
    EXPECT_TRUE(d.EventLogHas("Not enough blocks in partition 0 on DUT3 \n"));
    EXPECT_TRUE(d.EventLogHas("Mapped socket: 2  BB/PP-table blocks to: 1021 "));
    EXPECT_TRUE(d.EventLogHas("Too many bad (7) blocks in partition 1 on DUT1"));
    EXPECT_TRUE(d.EventLogHas("Skt P StartB EndB Size BB"));
    EXPECT_TRUE(d.EventLogHas("  4 0    2    6    3    2"));
    EXPECT_TRUE(d.EventLogHas("SKT:4, Blocks mapped 2 --> 4"));
    const auto f3 = d.FailReportsOf(3), f1 = d.FailReportsOf(1);
    ASSERT_EQ(f3.size(), 1u);
    EXPECT_EQ(f3[0].address, 0u);
    EXPECT_EQ(f3[0].data, 1u);
    ASSERT_EQ(f1.size(), 2u);  // the reserve, then the tables
    EXPECT_EQ(f1[1].address, 7u);
    EXPECT_EQ(f1[1].data, 0x4444u);
    EXPECT_TRUE(d.FailReportsOf(4).empty());
    const schemetest::Call beyond = [&] {
        std::array<ULONG, 5> p;
        return d.Translate(1024, p);
    }();
    EXPECT_EQ(beyond.code, UINT(ERR_BAD_DATA));
    EXPECT_EQ(beyond.message, "Wrong Block # Passed In");
    EXPECT_EQ(d.Scheme()->GetNumBlocksPreProg(), 2u);  // both tables
    EXPECT_EQ(d.Scheme()->BB_QueryStyle(), int(BadBlockMgr::BBMARK_TABLE));

    // The host stops at a report: the scan fails.
    d.host().FailPolicySet(sim::HostStandIn::FailPolicy::Stop);
    EXPECT_EQ(d.ReportBad({{3, {3, 4, 5}}}).result, 1);
}

TEST(MpfTableMaps, MarkListsOfBothBusWidths) {
    struct Case {
        const char* name;
        schemetest::Geometry geo;
        Settings marks;
        std::vector<std::pair<unsigned, USHORT>> codes;  // position -> code; the rest 0
        unsigned end;
    } cases[] = {
        {"x8 2048", {}, {}, {{0, 3}}, 63},
        {"x8 512", schemetest::Geometry::SmallPage(), {{"Special BB Mark Valid", 1}, {"Bad Block Marker Offset", 11}},
         {{5, 3}, {11, 3}}, 16},
        {"x16 512, masks 2", schemetest::Geometry::SmallPage(),
         {{"Special BB Mark Valid", 1}, {"Bad Block Marker Offset", 2}, {"Bad Block Mark Masks", 2}},
         {{0, 5}, {2, 5}, {5, 5}}, 8},
    };
    cases[2].geo.busWidth = 16;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Driven r(0x101, Keys({{0, 9, 4}}) + Settings{{"Internal ECC Starting Block #", 100}} + c.marks, c.geo);
        ASSERT_TRUE(r.init.Ok()) << r.init.Text();
        const USHORT* list = r.d.Scheme()->GetSpecialBBmark();
        for (unsigned k = 0; k <= c.end; ++k) {
            USHORT want = k == c.end ? 15 : 0;
            for (const auto& pc : c.codes)
                if (pc.first == k) want = pc.second;
            EXPECT_EQ(list[k], want) << "entry " << k;
        }
    }
}

// ---- pages of other geometries ----------------------------------------------------------

// Bytes as the algorithm hands a read page to the reader: one 16-bit element per bus word,
// high byte first; on an 8-bit bus the byte is the low one.
std::vector<USHORT> AsRead(const Bytes& page, bool x16) {
    const size_t words = x16 ? page.size() / 2 : page.size();
    std::vector<USHORT> v(words);
    uint8_t* b = reinterpret_cast<uint8_t*>(v.data());
    for (size_t w = 0; w < words; ++w) {
        b[2 * w] = x16 ? page[2 * w] : 0;
        b[2 * w + 1] = x16 ? page[2 * w + 1] : page[w];
    }
    return v;
}

TEST(MpfTablePages, SixteenBitTablesAreStoredSwappedAndReadBack) {
    struct Case {
        ULONG scheme;
        const Layout* layout;
        bool reads;
    } cases[] = {{0xEA, &kMeccLayout, true}, {0x121, &kXilLayout, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.layout->name);
        Driven r(c.scheme, Keys({{0, 9, 4}, {1016, 1023, 2}}) + Settings{{"BBT Enabled", 0}},
                 schemetest::Geometry::Bus16());
        ASSERT_TRUE(r.init.Ok()) << r.init.Text();
        SchemeDriver& d = r.d;
        ASSERT_TRUE(d.ReportBad({{4, {0x5}}, {3, {1, 1022}}}).Ok());
        d.ImageBlocksAt(1024, {});
        const schemetest::PageOut main = d.PageData(1023, 0), mirror = d.PageData(1022, 0);
        ASSERT_TRUE(main.call.Ok()) << main.call.Text();
        EXPECT_EQ(main.mode, BadBlockMgr::DATA_MODE_PER_DUT);
        const Bytes& stored = main.socket[3];
        EXPECT_EQ(Bytes(stored.begin() + long(c.layout->sig), stored.begin() + long(c.layout->sig) + 4),
                  (Bytes{0x62, 0x42, 0x30, 0x74}));
        for (unsigned s = 3; s <= 4; ++s) {
            // The codes cover the bytes as stored; the fields read right once swapped back.
            const Table asStored = Decode(*c.layout, stored, 0);
            EXPECT_TRUE(asStored.codesOk);
            const Table t = Decode(*c.layout, WordsSwapped(main.socket[s]), 1024);
            EXPECT_EQ(t.pattern, "Bbt0");
            EXPECT_EQ(t.bad, (s == 4 ? std::vector<ULONG>{5} : std::vector<ULONG>{1, 1022}));
            EXPECT_TRUE(Decode(*c.layout, mirror.socket[s], 0).codesOk);
            EXPECT_EQ(Decode(*c.layout, WordsSwapped(mirror.socket[s]), 0).pattern, "1tbB");
        }
        // Read back from the top four blocks: the main table in index 3.
        BadBlockMgr* m = d.Scheme();
        m->BB_InitialHandleBBMark();
        std::vector<USHORT> p3 = AsRead(main.socket[3], true), p4 = AsRead(main.socket[4], true);
        USHORT* pages[4] = {p4.data(), p3.data(), p3.data(), p3.data()};
        EXPECT_EQ(m->BB_TableAnalyzeResult(3, pages), c.reads ? 1 : 0);
        std::vector<UCHAR> flags(1024, 0xEE);
        EXPECT_EQ(m->BB_GetBadBlockInfo(flags.data()), c.reads ? 1 : 0);
        if (c.reads) {
            EXPECT_EQ(flags[5], 1u << 0);
            EXPECT_EQ(flags[1], 0xEu);
            EXPECT_EQ(flags[1022], 0xEu);
            EXPECT_EQ(std::count(flags.begin(), flags.end(), 0), 1024 - 3);
        } else {
            EXPECT_EQ(m->BB_QueryStyle(), int(BadBlockMgr::BBMARK_DEFAULT));
        }
    }
}

TEST(MpfTablePages, Mpc8313TableOnSmallPagesAndOwnBlockRule) {
    schemetest::Geometry g = schemetest::Geometry::SmallPage();
    g.blocks = 2048;
    Driven r(0x123, Keys({{0, 9, 4}, {2040, 2047, 2}}) + Settings{{"BBT Enabled", 0}}, g);
    ASSERT_TRUE(r.init.Ok()) << r.init.Text();
    SchemeDriver& d = r.d;
    ASSERT_TRUE(d.ReportBad({{2, {7, 2047}}}).Ok());
    d.ImageBlocksAt(2048, {});
    const schemetest::PageOut main = d.PageData(2047, 0);
    ASSERT_TRUE(main.call.Ok()) << main.call.Text();
    EXPECT_EQ(d.Translate(2047)[2], 2046u);
    EXPECT_EQ(d.Translate(2046)[2], 2045u);
    const Table t = Decode(kMpcLayout, main.socket[2], 2048);
    EXPECT_EQ(t.pattern, "Bbt0");
    EXPECT_EQ(t.version, 1);
    EXPECT_EQ(t.bad, (std::vector<ULONG>{7, 2047}));
    EXPECT_TRUE(t.codesOk);
    EXPECT_EQ(d.Scheme()->GetNumBlocksPreProg(), 2u);

    // MECC's reader: a table that marks its own block selects dev - 1 again at debug level 0
    // and keeps that block good.
    Driven m(0xEA, Keys({{0, 9, 4}, {1016, 1023, 2}}) + Settings{{"BBT Enabled", 0}, {"Debug Messages in Eventlog", 0}});
    ASSERT_TRUE(m.init.Ok());
    Bytes page(2112, 0xFF);
    std::memcpy(&page[512], "Bbt0", 4);
    page[516] = 1;
    page[1022 / 4] &= uint8_t(~(3u << (2 * (1022 % 4))));  // block 1022, read at index 2
    page[3 / 4] &= uint8_t(~(3u << 6));                     // block 3
    std::vector<USHORT> read = AsRead(page, false);
    USHORT* pages[4] = {read.data(), read.data(), read.data(), read.data()};
    const size_t before = m.d.host().BlockSelectEvents().size();
    BadBlockMgr* s = m.d.Scheme();
    s->BB_InitialHandleBBMark();
    EXPECT_EQ(s->BB_TableAnalyzeResult(2, pages), 1);
    std::vector<UCHAR> flags(1024, 0);
    ASSERT_EQ(s->BB_GetBadBlockInfo(flags.data()), 1);
    EXPECT_EQ(flags[3], 0xFu);
    EXPECT_EQ(flags[1022], 0u);
    const auto& ev = m.d.host().BlockSelectEvents();
    ASSERT_GT(ev.size(), before);
    EXPECT_EQ(ev[before].block, 1023u);
}

TEST(MpfTablePages, AFreshDeviceAfterAnEarlierScanWithTablesIsReported) {
    Driven r(0xEA, Keys({{0, 9, 4}, {1016, 1023, 2}}) + Settings{{"BBT Enabled", 0}});
    ASSERT_TRUE(r.init.Ok());
    BadBlockMgr* m = r.d.Scheme();
    Bytes table(2112, 0xFF), blank(2112, 0xFF);
    std::memcpy(&table[512], "Bbt0", 4);
    table[516] = 1;
    std::vector<USHORT> t = AsRead(table, false), e = AsRead(blank, false);
    std::vector<UCHAR> flags(1024);
    auto scan = [&](USHORT* socket4) {
        USHORT* pages[4] = {socket4, t.data(), t.data(), t.data()};
        m->BB_InitialHandleBBMark();
        for (int i = 0; i < 4; ++i) m->BB_TableAnalyzeResult(i, pages);
        return m->BB_GetBadBlockInfo(flags.data());
    };
    ASSERT_EQ(scan(t.data()), 1);
    EXPECT_TRUE(r.d.FailReports().empty());
    // The same object, the device in socket 4 replaced by a fresh one.
    ASSERT_EQ(scan(e.data()), 1);
    ASSERT_EQ(r.d.FailReportsOf(4).size(), 1u);
    EXPECT_EQ(r.d.FailReportsOf(4)[0].address, 0x4242u);
}

// ---- the schemes without table ------------------------------------------------------------

TEST(MpfNoTable, InternalEccFromItsBlockAndNoReader) {
    Driven r(0x101, Keys({{0, 9, 4}, {100, 199, 50}}) + Settings{{"Internal ECC Starting Block #", 100}});
    ASSERT_TRUE(r.init.Ok()) << r.init.Text();
    BadBlockMgr* m = r.d.Scheme();
    EXPECT_EQ(m->QueryExpOnChipECCState(99), 0);
    EXPECT_EQ(m->QueryExpOnChipECCState(100), 15);
    EXPECT_EQ(m->QueryExpOnChipECCState(1023), 15);
    EXPECT_EQ(m->BB_QueryStyle(), int(BadBlockMgr::BBMARK_DEFAULT));
    EXPECT_EQ(m->GetNumBlocksPreProg(), 0u);
    // Every used partition is skip-mapped, the last one too.
    ASSERT_TRUE(r.d.ReportBad({{4, {100}}}).Ok());
    EXPECT_EQ(r.d.Translate(100)[4], 101u);
    EXPECT_TRUE(r.d.EventLogFind("BBMgr_MPF_IECC was built on").find("Int. ECC Block# :100 dbg:1") !=
                std::string::npos);
}

// Image block 1 page 0 with its bytes 1-3 set.
Bytes BootImage(SchemeDriver& d, uint8_t b1, uint8_t b2, uint8_t b3) {
    std::map<uint32_t, Bytes> at = {{1, d.PatternBlock(1)}};
    at[1][0] = 0, at[1][1] = b1, at[1][2] = b2, at[1][3] = b3, at[1][4] = 0x44;
    d.ImageBlocksAt(30, at);
    return at[1];
}

TEST(MpfNoTable, DavinciBootSignature) {
    struct Case {
        uint8_t b1, b2, b3;
        bool raises;
    } cases[] = {{0xED, 0xAC, 0xA1, false}, {0x11, 0x22, 0x33, true}, {0xED, 0x22, 0x33, false},
                 {0x00, 0x22, 0x33, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.b1));
        Driven r(0x11C, Keys({{0, 9, 4}, {10, 19, 5}}));
        ASSERT_TRUE(r.init.Ok()) << r.init.Text();
        ASSERT_TRUE(r.d.ReportBad({}).Ok());
        BootImage(r.d, c.b1, c.b2, c.b3);
        const schemetest::PageOut p = r.d.PageData(1, 0);
        EXPECT_EQ(p.call.raised, c.raises) << p.call.Text();
        if (c.raises) {
            EXPECT_EQ(p.call.code, UINT(ERR_BAD_DATA));
            EXPECT_EQ(p.call.message, "Signature missing in image.");
            EXPECT_TRUE(r.d.EventLogHas("Image does not have proper Signature- 11 22 33 44!"));
        }
    }
}

TEST(MpfNoTable, DavinciKeepsBootBadBlocksInPlaceAndLeavesTheirPagesOut) {
    // Kernel block 30, above partition 3's start.
    Driven r(0x11C, Keys({{0, 9, 4}, {10, 19, 5}, {20, 29, 5}}) + Settings{{"Kernel Block #", 30}});
    ASSERT_TRUE(r.init.Ok()) << r.init.Text();
    SchemeDriver& d = r.d;
    ASSERT_TRUE(d.ReportBad({{2, {3, 21}}, {1, Range(10, 20)}}).Ok());
    BootImage(d, 0xED, 0xAC, 0xA1);
    EXPECT_EQ(d.Translate(3)[2], 3u);    // partition 1: in place
    EXPECT_EQ(d.Translate(21)[2], 22u);  // partition 3: skipped
    const schemetest::PageOut p3 = d.PageData(3, 0);
    EXPECT_EQ(p3.mode, BadBlockMgr::DATA_MODE_PER_DUT);
    EXPECT_FALSE(p3.Programmed(2));
    EXPECT_TRUE(p3.Programmed(1) && p3.Programmed(3) && p3.Programmed(4));
    // Logical 21 lands on good block 22 on socket 2: programmed there.
    const schemetest::PageOut p21 = d.PageData(21, 0);
    EXPECT_TRUE(p21.Programmed(2));
    // Partition 2 without any good block on socket 1: a report, not an error.
    EXPECT_TRUE(d.EventLogHas("Not enough good blocks in partition 1 on DUT1 \n"));
    ASSERT_EQ(d.FailReportsOf(1).size(), 1u);
    EXPECT_EQ(d.FailReportsOf(1)[0].data, 1u);
    EXPECT_EQ(d.Scheme()->BBMDisturbBlankCheck(), 1);
    EXPECT_EQ(d.Scheme()->BB_QueryStyle(), int(BadBlockMgr::BBMARK_DEFAULT));
}

TEST(MpfNoTable, DavinciBlankCheckOnAJob) {
    // The blank check asks page 0 of erased pages: no signature test, and the bad block kept
    // in place leaves its socket out of that block's check.
    SchemeFixture f;
    f.SelectBlocksBelow(10);
    SchemeJob job;
    job.scheme = 0x11C;
    job.settings = Keys({{0, 9, 4}});
    job.bad = {{3, {3}}};
    std::vector<uint8_t> b1 = f.Block(2);
    b1[1] = 0xED, b1[2] = 0xAC, b1[3] = 0xA1;
    job.imageAt = {{0, f.Block(1)}, {1, b1}, {2, f.Block(3)}, {3, f.Block(4)}};
    job.ops = {jobtest::Op::PowerUp, jobtest::Op::Erase, jobtest::Op::BlankCheck, jobtest::Op::Program,
               jobtest::Op::Verify};
    SchemeOutcome o = f.RunJob(job);
    for (const auto& res : o.results) EXPECT_TRUE(res.Ok()) << res;
    EXPECT_EQ(o.FailedSockets(), 0u);
    EXPECT_EQ(o.socket[3].phys[3], 3u);
    EXPECT_TRUE(o.socket[3].badTouched.empty());
    EXPECT_EQ(o.socket[3].imageMismatch, (std::vector<uint32_t>{3}));  // left out there
    for (unsigned s : {1u, 2u, 4u}) EXPECT_TRUE(o.socket[s].imageMismatch.empty()) << s;
}

}  // namespace
