// MediaTek YFR layouts ("MTK YFR/GA7/DU4 Style" 0xB2 and its V306 revision 0xB9): the FMD4
// and FMD5 block maps, the pages they build (decoded here from the formats, the spare codes
// by the reference parities below), the refusals, and one whole job on the board.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "AlgorithmTypes.h"
#include "MtkReference.h"
#include "SchemeDriver.h"
#include "SchemeFixture.h"
#include "SchemeTestHelpers.h"

namespace {

using schemetest::Le16;
using schemetest::Le32;
using schemetest::PutLe32;
using schemetest::Code256, schemetest::Code512, schemetest::Code8, schemetest::ExpectedFs;
using schemetest::kNone;
using schemetest::Settings;
using schemetest::operator+;
using Bytes = std::vector<uint8_t>;

constexpr uint32_t kPage = 2112, kMain = 2048, kPpb = 64, kBlk = kPage * kPpb;
constexpr ULONG kFF = 0xFFFFFFFFu;
constexpr ULONG kYfr = 0xB2, kV306 = 0xB9;

Bytes PageOf(const Bytes& block, uint32_t pg) {
    return Bytes(block.begin() + long(pg) * kPage, block.begin() + long(pg + 1) * kPage);
}
Bytes SpareOf(const Bytes& page) { return Bytes(page.begin() + kMain, page.end()); }
::testing::AssertionResult SameBytes(const Bytes& a, const Bytes& b, size_t from, size_t to) {
    for (size_t i = from; i < to; ++i)
        if (a[i] != b[i]) return ::testing::AssertionFailure() << "byte " << i << ": " << int(a[i]) << " != " << int(b[i]);
    return ::testing::AssertionSuccess();
}

// The YFR spare area of a built 2048 + 64-byte page: four sectors whatever the flag; the
// version-1 value word only when FMD is not 0x500.
Bytes ExpectedSpare(const Bytes& page, const Bytes& imageSpare, int version, bool region, uint32_t value, bool fmd5) {
    return schemetest::MtkExpectedSpare(page, imageSpare, version, region, 4, !fmd5, value);
}

// ---- settings --------------------------------------------------------------------------------
struct Part {
    ULONG start, size, attr, max;
};
Settings Yfr(ULONG fmd, ULONG ecc, ULONG feature, ULONG mapOffset, const std::vector<Part>& parts,
             const Settings& extra) {
    Settings s = {{"FMD Version", fmd}, {"ECC Version", ecc}, {"Feature set", feature},
                  {"Map Table Offset", mapOffset}, {"Max Partitions", ULONG(parts.size())}};
    for (size_t i = 0; i < parts.size(); ++i) {
        const std::string k = "MTK Partition " + std::to_string(i) + " ";
        s.push_back({k + "Start", parts[i].start});
        s.push_back({k + "Size", parts[i].size});
        s.push_back({k + "Attribute", parts[i].attr});
        s.push_back({k + "Max Blks", parts[i].max});
    }
    return s + extra;
}
Settings NoFs() { return {{"FielSystem Start Block", kFF}}; }
Settings Fs(ULONG F, ULONG P, ULONG N) {
    return {{"FielSystem Start Block", F}, {"FielSystem Start Physical Block", P},
            {"FileSystem Physical number of Blocks", N}};
}
// Mode 2 as the page and job tests lay it out: boot header at H0 = 1, list block 3,
// partition 3 a table partition with Max 5, partition 4 the U-Image, one region from
// physical block 20 with the file system from image block 12.
Settings Mode2Layout() {
    return Yfr(0, 1, 2, kPage, {{1, 2, 0, 0}, {3, 2, 0, 0}, {5, 2, 0x02, 0}, {7, 3, 0x09, 5}, {10, 2, 0x10, 0}},
               Fs(12, 20, 256));
}
Settings ExHeader(ULONG b0, ULONG b1, ULONG addr) {
    return {{"Ex-Header Block", b0 | b1 << 16}, {"Ex-Header Addr", addr}};
}

// A block whose page 0 is the pattern page (its bytes differ per offset) and whose raw bytes
// from page 1 on hold the words given (the FMD4 map table: word 0 L, then the values).
Bytes PatternAndTable(const std::vector<uint32_t>& words) {
    Bytes b(kBlk, 0xFF);
    for (uint32_t i = 0; i < kMain; ++i) b[i] = uint8_t(i * 5 + 3);
    for (size_t j = 0; j < words.size(); ++j) PutLe32(b, kPage + 4 * j, words[j]);
    return b;
}
std::vector<uint32_t> Iota(uint32_t n, uint32_t from = 0) {
    std::vector<uint32_t> v(n);
    for (uint32_t j = 0; j < n; ++j) v[j] = from + j;
    return v;
}

struct Driven {
    schemetest::SchemeDriver d;
    explicit Driven(ULONG maxBad = 40) : d(Geo(maxBad)) {}
    static schemetest::Geometry Geo(ULONG maxBad) {
        schemetest::Geometry g;
        g.maxBad = maxBad;
        return g;
    }
    schemetest::Call Start(ULONG id, const Settings& s, uint32_t blocks, const std::map<uint32_t, Bytes>& at) {
        for (const auto& e : s) d.Set(e.first, e.second);
        d.ImageBlocksAt(blocks, at);
        schemetest::Call c = d.Build(id);
        return c.Ok() ? d.Init() : c;
    }
};

// ==== FMD4 maps =================================================================================

struct MapCase {
    const char* name;
    Settings settings;
    std::map<unsigned, std::vector<uint32_t>> bad;
    std::vector<std::pair<unsigned, std::vector<std::pair<ULONG, ULONG>>>> expect;  // socket: log -> phys
};

TEST(MtkYfrFmd4, CodeAreaMapsByMode) {
    const MapCase cases[] = {
        {"mode 3, H0 2: image block 2 on physical block 0, blocks 0 and 1 not mapped",
         Yfr(0, 1, 3, 0, {{2, 4, 0, 0}, {6, 4, 0, 0}}, NoFs()),
         {{4, {1}}},
         {{4, {{0, kNone}, {1, kNone}, {2, 0}, {3, 2}, {9, 8}}}, {3, {{2, 0}, {5, 3}}}}},
        {"mode 1: five good blocks free before partition 3",
         Yfr(0, 1, 1, 0, {{0, 2, 0, 0}, {2, 2, 0, 0}, {4, 2, 0, 0}, {6, 2, 0, 0}}, ExHeader(2, 2, 0)),
         {{4, {3}}},
         {{3, {{5, 5}, {6, 11}, {7, 12}}}, {4, {{2, 2}, {3, 4}, {5, 6}, {6, 12}}}}},
        {"mode 2: partition 4 from partition 3's first block + Max 20, whatever partition 3's bad blocks",
         Yfr(0, 1, 2, 0, {{0, 2, 0, 0}, {2, 2, 0, 0}, {4, 96, 0, 0}, {100, 5, 0, 20}, {105, 3, 0, 0}}, NoFs()),
         {{4, {102, 120}}},
         {{4, {{99, 99}, {100, 100}, {102, 103}, {104, 105}, {105, 121}, {107, 123}}}, {3, {{105, 120}, {107, 122}}}}},
    };
    for (const MapCase& c : cases) {
        SCOPED_TRACE(c.name);
        Driven t;
        // The image reaches the blocks with built pages (the list page of mode 3 at block 6).
        ASSERT_TRUE(t.Start(kYfr, c.settings, 8, {}).Ok());
        ASSERT_TRUE(t.d.ReportBad(c.bad).Ok());
        EXPECT_TRUE(t.d.FailReports().empty());
        for (const auto& s : c.expect)
            for (const auto& e : s.second) EXPECT_EQ(t.d.Translate(e.first)[s.first], e.second) << "socket " << s.first << " block " << e.first;
        EXPECT_TRUE(t.d.Destroy().Ok());
    }
}

// R = 3 and L = 700: 32 listed bad blocks in the area pass, 33 fail; a code area reaching the
// physical file-system start fails its socket too.
TEST(MtkYfrFmd4, FileSystemAllowanceRegionsAndCodeAreaLimit) {
    const ULONG F = 10, P = 12, R = 3, L = 700;
    const std::vector<uint32_t> table = Iota(L);
    std::vector<uint32_t> words = {L};
    words.insert(words.end(), table.begin(), table.end());
    std::vector<uint32_t> bad32;
    for (uint32_t k = 0; k < 32; ++k) bad32.push_back(P + 5 + 23 * k);
    std::vector<uint32_t> bad33 = bad32;
    bad33.push_back(P + 767);
    Driven t;
    ASSERT_TRUE(t.Start(kYfr, Yfr(0, 1, 3, kBlk + kPage, {{2, 4, 0, 0}, {6, 4, 0, 0}}, Fs(F, P, 768)), 8,
                        {{1, PatternAndTable(words)}})
                    .Ok());
    ASSERT_TRUE(t.d.ReportBad({{4, bad32}, {3, bad33}, {2, {3, 4, 5, 6, 7}}}).Ok());
    EXPECT_TRUE(t.d.FailReportsOf(4).empty());
    ASSERT_EQ(t.d.FailReportsOf(3).size(), 1u);
    EXPECT_EQ(t.d.FailReportsOf(3)[0].op, AlgorithmTypes::READ);
    EXPECT_TRUE(t.d.EventLogHasLine("Found too many bad blocks in FS area: 33, on DUT3, max allowed is 32 \n"));
    // Socket 2: code block 9 lands on physical block 13 past the start 12.
    ASSERT_EQ(t.d.FailReportsOf(2).size(), 1u);
    EXPECT_TRUE(t.d.EventLogHasLine("FS Image start after 12, on DUT2, currently 12 \n"));
    EXPECT_EQ(t.d.Translate(2)[2], kNone);
    const std::vector<ULONG> want = ExpectedFs(P, R, table, bad32);
    const std::vector<ULONG> got = t.d.PhysMap(4, F, F + L + R);
    EXPECT_EQ(got, want);
    EXPECT_EQ(t.d.PhysMap(1, F + L, F + L + R), (std::vector<ULONG>{P, P + 256, P + 512}));
    EXPECT_EQ(t.d.Translate(F + L + R)[1], kNone);  // past the layout: no block
    EXPECT_TRUE(t.d.Destroy().Ok());
}

// ==== pages of modes 2 and 3 (FMD4) =========================================================

// Mode 2: boot header at H0 = 1, list block 3 (header, space, list pages), partition 3 a
// table partition with Max 5 and bit 3, partition 4 the U-Image, one region from physical
// block 20 with three file-system blocks and its pattern block at image block 15.
TEST(MtkYfrPages, Mode2ListSpaceBlockTableBootAndPattern) {
    const Bytes b0 = PatternAndTable({3, 0, 1, 2});
    schemetest::SchemeDriver* dp = nullptr;
    Driven t;
    dp = &t.d;
    const Bytes img1 = t.d.PatternBlock(11), img3 = t.d.PatternBlock(33), img7 = t.d.PatternBlock(77);
    ASSERT_TRUE(t.Start(kYfr, Mode2Layout(), 16, {{0, b0}, {1, img1}, {3, img3}, {7, img7}}).Ok());
    ASSERT_TRUE(t.d.ReportBad({{4, {4, 21}}}).Ok());
    EXPECT_TRUE(t.d.FailReports().empty());
    // Socket 3 without bad blocks, socket 4 with 4 and 21.
    EXPECT_EQ(t.d.PhysMap(3, 1, 16), (std::vector<ULONG>{0, 1, 2, 3, 4, 5, 6, 7, 8, 11, 12, 21, 22, 23, 20}));
    EXPECT_EQ(t.d.PhysMap(4, 1, 16), (std::vector<ULONG>{0, 1, 2, 3, 5, 6, 7, 8, 9, 12, 13, 22, 23, 24, 20}));
    for (unsigned s : {3u, 4u}) {
        SCOPED_TRACE(s);
        auto v = [&](ULONG b) { return dp->Translate(b)[s]; };
        // Boot header: entry 1 is block 2's physical block (below Start[1] = 3), the rest 0.
        const Bytes boot = t.d.PageData(1, 0).socket[s], iboot = PageOf(img1, 0);
        for (uint32_t c = 0; c < 8; ++c) {
            EXPECT_EQ(Le16(boot, 64 * c + 50), v(2));
            for (uint32_t k = 2; k <= 6; ++k) EXPECT_EQ(Le16(boot, 64 * c + 50 + 2 * (k - 1)), 0u);
            EXPECT_TRUE(SameBytes(boot, iboot, 64 * c, 64 * c + 50));
        }
        EXPECT_EQ(SpareOf(boot), ExpectedSpare(boot, SpareOf(iboot), 1, false, 0, false));
        // List header: the text, the rest and the spare as the image has them.
        const Bytes hdr = t.d.PageData(3, 0).socket[s], ihdr = PageOf(img3, 0);
        EXPECT_EQ(std::string(hdr.begin(), hdr.begin() + 31), "MTK_FOTA_SUPER_BLOCK_HEADER_V01");
        EXPECT_TRUE(SameBytes(hdr, ihdr, 31, kPage));
        // Space page: count n - 2, partitions 2..15 (limit 5), the U-Image record, the sum.
        const Bytes sp = t.d.PageData(3, 1).socket[s], isp = PageOf(img3, 1);
        EXPECT_EQ(Le32(sp, 0), Le32(isp, 0));
        EXPECT_EQ(Le32(sp, 4), 3u);
        const std::vector<std::vector<ULONG>> rec = {{v(5), v(6), v(6)}, {v(7), v(9), v(7) + 4}, {v(10), v(11), v(11)}};
        for (uint32_t r = 0; r < 14; ++r) {
            const size_t at = r < 10 ? 8 + 12 * r : 144 + 12 * (r - 10);
            for (uint32_t w = 0; w < 3; ++w) EXPECT_EQ(Le32(sp, at + 4 * w), r < 3 ? rec[r][w] : 0u) << r << "/" << w;
        }
        EXPECT_EQ(Le32(sp, 128), v(10));
        EXPECT_EQ(Le32(sp, 132), v(11));
        EXPECT_EQ(Le32(sp, 136) & Le32(sp, 140), kFF);
        for (size_t i = 192; i < 268; ++i) EXPECT_EQ(sp[i], 0);
        uint32_t sum = 0;
        for (size_t w = 0; w < 67; ++w) sum += Le32(sp, 4 * w);
        EXPECT_EQ(Le32(sp, 268), sum);
        EXPECT_EQ(SpareOf(sp), ExpectedSpare(sp, SpareOf(isp), 1, false, 0, false));
        // List page: partitions 2..11, RESB / ENFB tags, bit 3 puts partition 3 into record 0.
        const Bytes ls = t.d.PageData(3, 2).socket[s], ils = PageOf(img3, 2);
        EXPECT_EQ(Le32(ls, 8), v(7));
        EXPECT_EQ(std::string(ls.begin() + 12, ls.begin() + 16), "RESB");
        EXPECT_EQ(Le32(ls, 24), v(7));
        EXPECT_EQ(std::string(ls.begin() + 28, ls.begin() + 32), "ENFB");
        EXPECT_EQ(Le32(ls, 40), v(10));
        EXPECT_TRUE(SameBytes(ls, ils, 44, 48));
        for (uint32_t k = 3; k < 10; ++k) {
            EXPECT_EQ(Le32(ls, 16 * k + 8), 0u);
            EXPECT_TRUE(SameBytes(ls, ils, 16 * k + 12, 16 * k + 16));
        }
        EXPECT_EQ(Le32(ls, 160), 3u);
        EXPECT_TRUE(SameBytes(ls, ils, 164, kMain));
        // Block table of partition 3: its blocks 8 and 9; page 1 holds none of them.
        const Bytes bt = t.d.PageData(7, 0).socket[s], ibt = PageOf(img7, 0);
        EXPECT_EQ(Le32(bt, 0), v(8));
        EXPECT_EQ(Le32(bt, 4), v(9));
        EXPECT_TRUE(SameBytes(bt, ibt, 8, kMain));
        EXPECT_EQ(t.d.PageData(7, 1).mode, BadBlockMgr::DATA_MODE_SAME);
        // Pattern page: the image's pattern data (not block 15's page) with bad + 12.
        const Bytes pat = t.d.PageData(15, 0).socket[s], ipat = PageOf(b0, 0);
        const uint32_t w = (s == 4 ? 1 : 0) + 12;
        EXPECT_EQ(Le32(pat, 0x40), w);
        EXPECT_EQ(Le32(pat, 0x140), w);
        EXPECT_TRUE(SameBytes(pat, ipat, 0, 0x40));
        EXPECT_TRUE(SameBytes(pat, ipat, 0x144, kMain));
        EXPECT_EQ(SpareOf(pat), ExpectedSpare(pat, SpareOf(ipat), 1, true, w, false));
    }
    EXPECT_TRUE(t.d.Destroy().Ok());
}

// Mode 3: the list page in the last page of Start[1] (partitions 1..10, count n - 1) and
// the block table of partition 2.
TEST(MtkYfrPages, Mode3ListPageAndTable) {
    Driven t;
    const Bytes img3 = t.d.PatternBlock(3);
    ASSERT_TRUE(t.Start(kYfr, Yfr(0, 2, 3, 0, {{1, 2, 0, 0}, {3, 2, 0, 0}, {5, 3, 0x01, 0}}, NoFs()), 8, {{3, img3}}).Ok());
    ASSERT_TRUE(t.d.ReportBad({{1, {2}}}).Ok());
    const Bytes ls = t.d.PageData(3, kPpb - 1).socket[1], ils = PageOf(img3, kPpb - 1);
    EXPECT_EQ(Le32(ls, 8), 3u);   // partition 1 at physical 3 (block 2 bad)
    EXPECT_EQ(Le32(ls, 24), 5u);  // partition 2
    EXPECT_EQ(std::string(ls.begin() + 28, ls.begin() + 32), "ENFB");
    EXPECT_EQ(Le32(ls, 40), 0u);
    EXPECT_EQ(Le32(ls, 160), 2u);
    EXPECT_EQ(SpareOf(ls), ExpectedSpare(ls, SpareOf(ils), 2, false, 0, false));
    const Bytes bt = t.d.PageData(5, 0).socket[1];
    EXPECT_EQ(Le32(bt, 0), 6u);
    EXPECT_EQ(Le32(bt, 4), 7u);
    EXPECT_EQ(Le32(bt, 8), Le32(t.d.PageData(5, 0).socket[2], 8));  // the image's
    EXPECT_TRUE(t.d.Destroy().Ok());
}

// On a 16-bit bus the image holds every 16-bit word with its bytes exchanged: the fields and
// the spare codes are formed on the bytes in order and the page goes out exchanged again.
TEST(MtkYfrPages, SixteenBitBusExchangesAroundTheFields) {
    schemetest::SchemeDriver d(schemetest::Geometry::Bus16());
    Bytes img3 = d.PatternBlock(3);
    for (const auto& e : Yfr(0, 1, 3, 0, {{1, 2, 0, 0}, {3, 2, 0, 0}, {5, 3, 0x01, 0}}, NoFs())) d.Set(e.first, e.second);
    d.ImageBlocksAt(8, {{3, img3}});
    ASSERT_TRUE(d.Build(kYfr).Ok());
    ASSERT_TRUE(d.Init().Ok());
    ASSERT_TRUE(d.ReportBad({{1, {2}}}).Ok());
    auto swapped = [](Bytes b) {
        for (size_t i = 0; i + 1 < b.size(); i += 2) std::swap(b[i], b[i + 1]);
        return b;
    };
    const Bytes ls = swapped(d.PageData(3, kPpb - 1).socket[1]), ils = swapped(PageOf(img3, kPpb - 1));
    EXPECT_EQ(Le32(ls, 8), 3u);
    EXPECT_EQ(Le32(ls, 24), 5u);
    EXPECT_EQ(std::string(ls.begin() + 28, ls.begin() + 32), "ENFB");
    EXPECT_EQ(Le32(ls, 160), 2u);
    EXPECT_TRUE(SameBytes(ls, ils, 164, kMain));
    EXPECT_EQ(SpareOf(ls), ExpectedSpare(ls, SpareOf(ils), 1, false, 0, false));
    EXPECT_TRUE(d.Destroy().Ok());
}

// ==== FMD5 (mode 1) =============================================================================

// The FMD5 image: block 0 holds the map table (word 0 at 16, physical blocks 0..E-1 from
// 20); regions are written as blocks with their header and entries.
struct Region {
    uint32_t x, groups, data, rvd, table;
    std::vector<uint32_t> entries;  // (block << 8) | group
};
Bytes RegionBlock(const Region& r, uint8_t fill, size_t bytes = kBlk) {
    Bytes b(bytes, fill);
    const uint32_t w[12] = {r.x, r.groups, uint32_t(r.entries.size()), r.data, 0, r.rvd, 0, r.table, 0, 0, 0, 0};
    for (int i = 0; i < 12; ++i) PutLe32(b, 4 * i, w[i]);
    for (size_t i = 0; i < r.entries.size(); ++i) PutLe32(b, 48 + 4 * i, r.entries[i]);
    return b;
}
Bytes MapTableBlock(uint32_t entries, size_t bytes = kBlk) {
    Bytes b(bytes, 0xFF);
    PutLe32(b, 16, entries);
    for (uint32_t i = 0; i < entries; ++i) PutLe32(b, 20 + 4 * i, i);
    return b;
}

// Code partitions 0-3 (3 the U-Image), the file-system partition 4 from block 10 with two
// regions: region 0 (X 1, two groups) at block 10, region 1 at block 15 (a test may change
// them before Start).
struct Fmd5Rig {
    Driven t;
    Bytes img3, img4, img5, img11;
    ULONG id;
    Region r0{1, 2, 3, 3, 600, {100 << 8, 101 << 8 | 1, 102 << 8, 103 << 8 | 1, 104 << 8, 105 << 8 | 1,
                                106 << 8 | 1, 107 << 8, 108 << 8, 109 << 8}};
    Region r1{0, 1, 2, 2, 100, {200 << 8, 201 << 8, 202 << 8, 203 << 8}};
    explicit Fmd5Rig(ULONG id_, ULONG maxBad = 40) : t(maxBad), id(id_) {
        img3 = t.d.PatternBlock(3);
        img4 = t.d.PatternBlock(4);
        img5 = t.d.PatternBlock(5);
        img11 = t.d.PatternBlock(11);
    }
    schemetest::Call Start(const std::vector<Part>& parts, ULONG exAddr = kMain - 64) {
        return t.Start(id, Yfr(0x500, 2, 1, 16, parts, ExHeader(3, 4, exAddr)), 18,
                       {{0, MapTableBlock(40)}, {3, img3}, {4, img4}, {5, img5}, {10, RegionBlock(r0, 0x5A)},
                        {11, img11}, {15, RegionBlock(r1, 0x5B)}});
    }
    static std::vector<Part> Layout() {
        return {{1, 2, 0, 0}, {3, 2, 0, 0}, {5, 3, 0, 0}, {8, 2, 0x10, 0}, {10, 8, 0x04, 0}};
    }
};

TEST(MtkYfrFmd5, MapsRemapsAndMappingTablePages) {
    Fmd5Rig r(kYfr);
    ASSERT_TRUE(r.Start(Fmd5Rig::Layout()).Ok());
    ASSERT_TRUE(r.t.d.ReportBad({{4, {3, 100, 104}}, {3, {109}}}).Ok());
    EXPECT_TRUE(r.t.d.FailReports().empty());
    auto& d = r.t.d;
    // Code: partition 0 from block 0; partition 1 from the entry after partition 0's last
    // block; partition 3 five entries after partition 2 ends (Start[3] follows it).
    EXPECT_EQ(d.PhysMap(3, 1, 10), (std::vector<ULONG>{0, 1, 2, 3, 4, 5, 6, 12, 13}));
    EXPECT_EQ(d.PhysMap(4, 1, 10), (std::vector<ULONG>{0, 1, 2, 4, 5, 6, 7, 13, 14}));
    // Regions: block 10 not mapped, 11 the mapping-table block (top good group-0 entry above
    // the reserve used), data blocks from their entries; socket 4's data block 0 (100 bad)
    // takes group 0's next entries 104 (bad) then 107.
    EXPECT_EQ(d.PhysMap(4, 10, 18), (std::vector<ULONG>{kNone, 109, 107, 101, 102, 203, 200, 201}));
    EXPECT_EQ(d.PhysMap(3, 10, 18), (std::vector<ULONG>{kNone, 108, 100, 101, 102, 203, 200, 201}));
    // Mapping-table page of region 0: socket 4 patched with its two records (j 0, group 0:
    // index 4/2 then 7/2 at byte 0, next 7/2 + 1 at 600 - 16), region flag, version 2.
    const schemetest::PageOut mt = d.PageData(11, 0);
    ASSERT_EQ(mt.mode, BadBlockMgr::DATA_MODE_PER_DUT);
    const Bytes p4 = mt.socket[4], p3 = mt.socket[3], img = PageOf(r.img11, 0);
    EXPECT_EQ(Le16(p4, 0), 3u);
    EXPECT_EQ(Le16(p4, 584), 4u);
    EXPECT_TRUE(SameBytes(p4, img, 2, 584));
    EXPECT_TRUE(SameBytes(p4, img, 586, kMain));
    EXPECT_TRUE(SameBytes(p3, img, 0, kMain));
    EXPECT_EQ(SpareOf(p4), ExpectedSpare(p4, SpareOf(img), 2, true, 0, true));
    EXPECT_EQ(d.PageData(11, 1).mode, BadBlockMgr::DATA_MODE_SAME);  // past the 600-byte table
    // A new device set without those bad blocks: no record is left.
    ASSERT_TRUE(d.ReportBad({{3, {109}}}).Ok());
    EXPECT_TRUE(SameBytes(d.PageData(11, 0).socket[4], img, 0, kMain));
    EXPECT_TRUE(d.Destroy().Ok());
}

// Region 1 with one leading block: its mapping-table block 16 is past an image of 16 blocks,
// which holds every region header. The table pages keep the image's bytes: refused.
TEST(MtkYfrFmd5, ImageEndingBeforeAMappingTableIsRefused) {
    Fmd5Rig r(kYfr);
    r.r1 = {1, 1, 1, 1, 100, {200 << 8, 201 << 8, 202 << 8}};
    const schemetest::Call c =
        r.t.Start(kYfr, Yfr(0x500, 2, 1, 16, Fmd5Rig::Layout(), ExHeader(3, 4, kMain - 64)), 16,
                  {{0, MapTableBlock(40)}, {3, r.img3}, {4, r.img4}, {5, r.img5}, {10, RegionBlock(r.r0, 0x5A)},
                   {11, r.img11}, {15, RegionBlock(r.r1, 0x5B)}});
    ASSERT_TRUE(c.raised);
    EXPECT_EQ(c.code, 553u);
    EXPECT_EQ(c.message, "The image ends at block 16, before block 16 with region 1's mapping table.");
    EXPECT_TRUE(r.t.d.Destroy().Ok());
}

// Searches that run out fail their socket: a group without a good reserved entry left, a
// region without a good group-0 entry for its mapping table, a map table without partition
// 0's last block. The socket then has no block at all.
TEST(MtkYfrFmd5, ExhaustedSearchesFailTheSocket) {
    Fmd5Rig r(kYfr);
    ASSERT_TRUE(r.Start(Fmd5Rig::Layout()).Ok());
    auto& d = r.t.d;
    ASSERT_TRUE(d.ReportBad({{4, {100, 104, 107, 108, 109}}, {3, {104, 107, 108, 109}}, {2, {40}}}).Ok());
    EXPECT_TRUE(d.EventLogHasLine("FS region 0 group 0 has no block left on DUT4 \n"));
    EXPECT_TRUE(d.EventLogHasLine("Found too many bad blocks on DUT3, Can not allocate FS remap block \n"));
    EXPECT_EQ(d.FailReportsOf(4).size(), 1u);
    EXPECT_EQ(d.FailReportsOf(3).size(), 1u);
    EXPECT_TRUE(d.FailReportsOf(2).empty());
    EXPECT_TRUE(d.FailReportsOf(1).empty());
    EXPECT_EQ(d.PhysMap(4, 0, 18), std::vector<ULONG>(18, kNone));
    EXPECT_EQ(d.Translate(12)[1], 100u);
    EXPECT_TRUE(d.Destroy().Ok());

    // Partition 0 ends on physical block 2 when block 1 is bad; a table of two entries
    // (0 and 1) does not hold it.
    Driven t;
    Bytes table = MapTableBlock(2);
    ASSERT_TRUE(t.Start(kYfr, Yfr(0x500, 1, 1, 16, {{1, 2, 0, 0}, {3, 2, 0, 0}}, ExHeader(3, 3, 0)), 6, {{0, table}}).Ok());
    ASSERT_TRUE(t.d.ReportBad({{4, {1}}}).Ok());
    EXPECT_TRUE(t.d.EventLogHasLine("Map table lacks block 2 of partition 0 on DUT4 \n"));
    EXPECT_EQ(t.d.Translate(1)[4], kNone);
    // Without bad blocks partition 1 needs entries 2 and 3 of the two-entry table.
    EXPECT_TRUE(t.d.EventLogHasLine("Map table runs out for partition 1 on DUT3 \n"));
    EXPECT_TRUE(t.d.Destroy().Ok());
}

// A group's slot at mapping_table_size - 16 + 2g is left out where it crosses the page end
// (table of 2063 bytes: group 0 at 2047) or lies past the table (group 8 at 2063); the
// data-block slots at 2j are written. Region 0 has nine groups, data blocks 100 (group 0)
// and 101 (group 8), their reserves 109 and 110 at entries 9 and 10.
TEST(MtkYfrFmd5, MappingTableSlotsOutsideThePageOrTableAreLeftOut) {
    Fmd5Rig r(kYfr);
    r.r0 = {1, 9, 3, 3, 2063, {100 << 8, 101 << 8 | 8, 102 << 8}};
    for (uint32_t g = 1; g <= 6; ++g) r.r0.entries.push_back((102 + g) << 8 | g);
    r.r0.entries.insert(r.r0.entries.end(), {109 << 8, 110 << 8 | 8, 111 << 8});
    ASSERT_TRUE(r.Start(Fmd5Rig::Layout()).Ok());
    auto& d = r.t.d;
    ASSERT_TRUE(d.ReportBad({{4, {100, 101}}}).Ok());
    EXPECT_TRUE(d.FailReports().empty());
    EXPECT_EQ(d.PhysMap(4, 11, 15), (std::vector<ULONG>{111, 109, 110, 102}));
    const Bytes i0 = PageOf(r.img11, 0), i1 = PageOf(r.img11, 1);
    const schemetest::PageOut m0 = d.PageData(11, 0), m1 = d.PageData(11, 1);
    ASSERT_EQ(m0.mode, BadBlockMgr::DATA_MODE_PER_DUT);
    ASSERT_EQ(m1.mode, BadBlockMgr::DATA_MODE_PER_DUT);
    const Bytes p0 = m0.socket[4], p1 = m1.socket[4];
    EXPECT_EQ(Le16(p0, 0), 1u);  // entries 9 and 10 over nine groups
    EXPECT_EQ(Le16(p0, 2), 1u);
    EXPECT_TRUE(SameBytes(p0, i0, 4, kMain));
    EXPECT_EQ(SpareOf(p0), ExpectedSpare(p0, SpareOf(i0), 2, true, 0, true));
    EXPECT_TRUE(SameBytes(p1, i1, 0, kMain));
    EXPECT_TRUE(d.Destroy().Ok());
}

// The region count and the remap records are bounded. Regions of one block each (small
// blocks of one 512-byte page) from block 2: 255 are mapped, a 256th is refused. Remap
// records: region 1 lists block 100 again, so one bad block is met twice; with room for one
// listed bad block the second record fails the socket, with room for two it is written.
TEST(MtkYfrFmd5, RegionCountAndRemapRecordBounds) {
    const ULONG kDev = 600, kSmallBlk = 512 + 16;
    for (ULONG regions : {255u, 256u}) {
        SCOPED_TRACE(regions);
        schemetest::SchemeDriver d(schemetest::Geometry::SmallBlocks(kDev));
        std::map<uint32_t, Bytes> at = {{0, MapTableBlock(2, kSmallBlk)}};
        for (uint32_t k = 0; k < 256; ++k) at[2 + k] = RegionBlock({0, 1, 0, 0, 16, {k << 8, (300 + k) << 8}}, 0xFF, kSmallBlk);
        for (const auto& e : Yfr(0x500, 1, 1, 16, {{0, 1, 0, 0}, {1, 1, 0, 0}, {2, regions, 0x04, 0}}, ExHeader(1, 1, 0)))
            d.Set(e.first, e.second);
        d.ImageBlocksAt(2 + 256, at);
        ASSERT_TRUE(d.Build(kYfr).Ok());
        const schemetest::Call c = d.Init();
        if (regions == 256) {
            ASSERT_TRUE(c.raised);
            EXPECT_EQ(c.code, 552u);
            EXPECT_EQ(c.message, "FMD5 region 255 at block 257: more than 255 regions.");
        } else {
            ASSERT_TRUE(c.Ok());
            ASSERT_TRUE(d.ReportBad({}).Ok());
            EXPECT_TRUE(d.FailReports().empty());
            EXPECT_EQ(d.Translate(256)[4], 554u);  // region 254's mapping-table block
        }
        EXPECT_TRUE(d.Destroy().Ok());
    }
    for (ULONG maxBad : {1u, 2u}) {
        SCOPED_TRACE(maxBad);
        Fmd5Rig r(kYfr, maxBad);
        r.r1.entries = {100 << 8, 201 << 8, 202 << 8, 203 << 8, 204 << 8};
        ASSERT_TRUE(r.Start(Fmd5Rig::Layout()).Ok());
        auto& d = r.t.d;
        ASSERT_TRUE(d.ReportBad({{4, {100}}}).Ok());
        EXPECT_TRUE(d.FailReportsOf(3).empty());
        if (maxBad == 1) {
            EXPECT_TRUE(d.EventLogHasLine("Too many FS remap records on DUT4 \n"));
            EXPECT_EQ(d.FailReportsOf(4).size(), 1u);
            EXPECT_EQ(d.PhysMap(4, 0, 18), std::vector<ULONG>(18, kNone));
        } else {
            EXPECT_TRUE(d.FailReportsOf(4).empty());
            EXPECT_EQ(d.PhysMap(4, 12, 17), (std::vector<ULONG>{104, 101, 102, 204, 202}));
        }
        EXPECT_TRUE(d.Destroy().Ok());
    }
}

// The Ex-Header at main byte 1984 of blocks 3 and 4 crosses into page 1; under 0xB2 both
// blocks carry block 3's bytes with the socket's fields (map-table indexes of blocks 3 and
// 4), V306 patches each block's own bytes. The boot header folds the Ex-Header's XOR in.
TEST(MtkYfrFmd5, ExHeaderAcrossPagesBootHeaderListAndSpace) {
    for (ULONG id : {kYfr, kV306}) {
        SCOPED_TRACE(id == kYfr ? "0xB2" : "0xB9");
        Fmd5Rig r(id);
        // V306 refuses a U-Image before the end without a B-Image: drop its flag there.
        std::vector<Part> parts = Fmd5Rig::Layout();
        if (id == kV306) parts[3].attr = 0;
        ASSERT_TRUE(r.Start(parts).Ok());
        ASSERT_TRUE(r.t.d.ReportBad({{4, {3}}}).Ok());
        auto& d = r.t.d;
        const uint32_t v3 = 2, v4s3 = 3, v4s4 = 4;  // map-table indexes of blocks 3 and 4
        for (ULONG blk : {3u, 4u}) {
            const Bytes& own = blk == 3 ? r.img3 : r.img4;
            const Bytes& src = id == kYfr ? r.img3 : own;
            for (unsigned s : {3u, 4u}) {
                const uint32_t v4 = s == 4 ? v4s4 : v4s3;
                const Bytes p0 = d.PageData(blk, 0).socket[s], p1 = d.PageData(blk, 1).socket[s];
                const Bytes i0 = PageOf(src, 0), i1 = PageOf(src, 1), o0 = PageOf(own, 0);
                EXPECT_EQ(Le32(p0, 1984 + 32), v3);
                EXPECT_EQ(Le32(p0, 1984 + 40), v4);
                EXPECT_TRUE(SameBytes(p0, i0, 1984, 2016));
                EXPECT_TRUE(SameBytes(p0, i0, 2020, 2024));
                EXPECT_TRUE(SameBytes(p0, i0, 2028, kMain));
                EXPECT_TRUE(SameBytes(p0, o0, 0, 1984));
                EXPECT_EQ(Le32(p1, 44), v4);
                EXPECT_TRUE(SameBytes(p1, i1, 0, 44));
                EXPECT_TRUE(SameBytes(p1, i1, 48, 64));
                EXPECT_TRUE(SameBytes(p1, PageOf(own, 1), 64, kMain));
                EXPECT_EQ(SpareOf(p1), ExpectedSpare(p1, SpareOf(PageOf(own, 1)), 2, false, 0, true));
            }
        }
        // Boot header (block 1): bytes 24-27 of each record XOR the Ex-Header's 32 words.
        for (unsigned s : {3u, 4u}) {
            Bytes hdr(128);
            const Bytes p0 = PageOf(r.img3, 0), p1 = PageOf(r.img3, 1);
            std::copy(p0.begin() + 1984, p0.begin() + kMain, hdr.begin());
            std::copy(p1.begin(), p1.begin() + 64, hdr.begin() + 64);
            PutLe32(hdr, 32, v3);
            PutLe32(hdr, 40, s == 4 ? v4s4 : v4s3);
            PutLe32(hdr, 108, s == 4 ? v4s4 : v4s3);
            uint32_t x = 0;
            for (int w = 0; w < 32; ++w) x ^= Le32(hdr, 4 * w);
            const Bytes boot = d.PageData(1, 0).socket[s];  // block 1 is erased in this image
            for (uint32_t c = 0; c < 8; ++c) {
                EXPECT_EQ(Le32(boot, 64 * c + 24), 0xFFFFFFFFu ^ x);
                EXPECT_EQ(Le16(boot, 64 * c + 50), 1u);  // block 2 on physical 1
            }
        }
        // List and space pages (block 5): 0xB2 with the U-Image last: limit 3, list count
        // n - 3 = 1, space count n - 4 = 0, partition 3 only in the U-Image record.
        if (id == kYfr) {
            const Bytes ls = d.PageData(5, 2).socket[4], sp = d.PageData(5, 1).socket[4];
            EXPECT_EQ(Le32(ls, 8), 0u);   // mode 1: no block in the first record
            EXPECT_EQ(Le32(ls, 24), 0u);  // partition 3 past the limit
            EXPECT_EQ(Le32(ls, 160), 1u);
            EXPECT_EQ(Le32(sp, 4), 0u);
            for (uint32_t w = 0; w < 3; ++w) EXPECT_EQ(Le32(sp, 8 + 4 * w), 0u);
            EXPECT_EQ(Le32(sp, 128), 13u);  // map-table indexes of blocks 8 and 9 on socket 4
            EXPECT_EQ(Le32(sp, 132), 14u);
            EXPECT_EQ(Le32(sp, 136) & Le32(sp, 140), kFF);
        }
        EXPECT_TRUE(d.Destroy().Ok());
    }
}

// An Ex-Header that ends on a page end: pages a div M and (a + 128) div M are built, so page 1
// carries the image's main bytes with the scheme's spare bytes.
TEST(MtkYfrFmd5, ExHeaderEndingOnAPageEndBuildsTheNextPageToo) {
    Fmd5Rig r(kYfr);
    ASSERT_TRUE(r.Start(Fmd5Rig::Layout(), kMain - 128).Ok());
    ASSERT_TRUE(r.t.d.ReportBad({}).Ok());
    for (ULONG blk : {3u, 4u}) {
        SCOPED_TRACE("block " + std::to_string(blk));
        const Bytes& own = blk == 3 ? r.img3 : r.img4;
        const Bytes p0 = r.t.d.PageData(blk, 0).socket[4], p1 = r.t.d.PageData(blk, 1).socket[4];
        EXPECT_TRUE(SameBytes(p0, PageOf(r.img3, 0), kMain - 128, kMain - 96));
        EXPECT_EQ(Le32(p0, kMain - 128 + 32), 2u);  // map-table index of block 3
        EXPECT_TRUE(SameBytes(p1, PageOf(own, 1), 0, kMain));
        EXPECT_NE(SpareOf(p1), SpareOf(PageOf(own, 1)));
        EXPECT_EQ(SpareOf(p1), ExpectedSpare(p1, SpareOf(PageOf(own, 1)), 2, false, 0, true));
        EXPECT_EQ(SpareOf(r.t.d.PageData(blk, 2).socket[4]), SpareOf(PageOf(own, 2)));
    }
    EXPECT_TRUE(r.t.d.Destroy().Ok());
}

// ==== V306 ========================================================================================

// n = 6: partition 3 the U-Image before the final B-Image 5, partition 4 rotated (0x40) and a
// block-table partition of mode 1; no file-system partition.
TEST(MtkYfrV306, RotationUImageBImageListAndSpace) {
    Driven t;
    const Bytes img5 = t.d.PatternBlock(5);
    const std::vector<Part> parts = {{1, 2, 0, 0}, {3, 2, 0, 0}, {5, 2, 0, 0}, {7, 2, 0x10, 0}, {9, 4, 0x40, 0}, {13, 2, 0x80, 0}};
    ASSERT_TRUE(t.Start(kV306, Yfr(0x500, 1, 1, 16, parts, ExHeader(3, 4, 0)), 16, {{0, MapTableBlock(40)}, {5, img5}}).Ok());
    ASSERT_TRUE(t.d.ReportBad({}).Ok());
    // Entries equal their indexes: partition 3 at 11, 12 (five entries after partition 2),
    // partition 4 on 13..16 rotated by one, partition 5 after it.
    EXPECT_EQ(t.d.PhysMap(1, 1, 15), (std::vector<ULONG>{0, 1, 2, 3, 4, 5, 11, 12, 14, 15, 16, 13, 17, 18}));
    const Bytes ls = t.d.PageData(5, 2).socket[1], ils = PageOf(img5, 2);
    EXPECT_EQ(Le32(ls, 160), 2u);                  // 6 - 2 - B-Image - U-Image
    EXPECT_TRUE(SameBytes(ls, ils, 16, 32));        // partition 3's slot as the image has it
    EXPECT_EQ(Le32(ls, 40), 14u);                  // partition 4's first block, rotated
    EXPECT_EQ(Le32(ls, 56), 0u);                   // partition 5, the B-Image, past the limit
    const Bytes sp = t.d.PageData(5, 1).socket[1];
    EXPECT_EQ(Le32(sp, 4), 1u);                    // 6 - 3 - 1 - 1
    for (uint32_t w = 0; w < 3; ++w) EXPECT_EQ(Le32(sp, 8 + 4 * w), 0u);  // the U-Image's record
    EXPECT_EQ(Le32(sp, 20), 14u);
    EXPECT_EQ(Le32(sp, 24), 13u);
    EXPECT_EQ(Le32(sp, 28), 13u);
    EXPECT_EQ(Le32(sp, 128), 11u);
    EXPECT_EQ(Le32(sp, 132), 12u);
    EXPECT_EQ(Le32(sp, 136), 17u);
    EXPECT_EQ(Le32(sp, 140), 18u);
    uint32_t sum = 0;
    for (size_t w = 0; w < 67; ++w) sum += Le32(sp, 4 * w);
    EXPECT_EQ(Le32(sp, 268), sum);
    // Partition 4 carries a block table (bit 6 in mode 1): its blocks 10, 11, 12.
    const Bytes bt = t.d.PageData(9, 0).socket[1];
    EXPECT_EQ(Le32(bt, 0), 15u);
    EXPECT_EQ(Le32(bt, 4), 16u);
    EXPECT_EQ(Le32(bt, 8), 13u);
    EXPECT_TRUE(t.d.Destroy().Ok());
}

// Remap records of V306 live per device set: a new set starts from 0xFF. Socket 4 of the
// second set has one listed bad block outside the regions, so its record 0 is looked at: a
// record left from the first set would patch the page again.
TEST(MtkYfrV306, RemapRecordsFreshForNewDevices) {
    Fmd5Rig r(kV306);
    std::vector<Part> parts = Fmd5Rig::Layout();
    parts[3].attr = 0;
    ASSERT_TRUE(r.Start(parts).Ok());
    ASSERT_TRUE(r.t.d.ReportBad({{4, {100}}}).Ok());
    EXPECT_EQ(Le16(r.t.d.PageData(11, 0).socket[4], 0), 2u);  // entry 4 replaced it
    ASSERT_TRUE(r.t.d.ReportBad({{3, {100}}, {4, {50}}}).Ok());
    EXPECT_TRUE(r.t.d.FailReports().empty());
    EXPECT_EQ(r.t.d.Translate(12)[4], 100u);
    EXPECT_TRUE(SameBytes(r.t.d.PageData(11, 0).socket[4], PageOf(r.img11, 0), 0, kMain));
    EXPECT_EQ(Le16(r.t.d.PageData(11, 0).socket[3], 0), 2u);
    EXPECT_TRUE(r.t.d.Destroy().Ok());
}

// ==== a whole job =================================================================================

// The mode-2 layout programmed on the board: each socket's devices carry the image blocks on
// their mapped blocks, the list and space pages of their own blocks and the pattern page with
// their region's bad count; block 0 (below H0) is not programmed.
TEST(MtkYfrJob, Mode2LayoutOnTheDevices) {
    schemetest::SchemeFixture f;
    schemetest::SchemeJob job;
    job.scheme = kYfr;
    job.settings = Mode2Layout();
    const Bytes b0 = PatternAndTable({3, 0, 1, 2});
    job.imageAt = {{0, b0}, {1, f.Block(1)}, {3, f.Block(3)}, {7, f.Block(7)}, {12, f.Block(12)},
                   {13, f.Block(13)}, {14, f.Block(14)}, {15, Bytes(kBlk, 0xFF)}};
    job.bad = {{4, {4, 21}}};
    const schemetest::SchemeOutcome o = f.RunJob(job);
    schemetest::ExpectAllOk(o);
    for (unsigned s : {4u, 1u}) {
        SCOPED_TRACE(s);
        const auto& phys = o.socket[s].phys;
        const bool bad = s == 4;
        EXPECT_EQ(phys[12], bad ? 22u : 21u);
        EXPECT_EQ(phys[15], 20u);
        EXPECT_EQ(f.DeviceBlock(s, phys[12]), f.Block(12));
        EXPECT_EQ(f.DeviceBlock(s, phys[14]), f.Block(14));
        const Bytes list = PageOf(f.DeviceBlock(s, phys[3]), 2);
        EXPECT_EQ(Le32(list, 24), phys[7]);
        EXPECT_EQ(Le32(list, 160), 3u);
        const Bytes space = PageOf(f.DeviceBlock(s, phys[3]), 1);
        EXPECT_EQ(Le32(space, 8), phys[5]);
        uint32_t sum = 0;
        for (size_t w = 0; w < 67; ++w) sum += Le32(space, 4 * w);
        EXPECT_EQ(Le32(space, 268), sum);
        const Bytes pat = PageOf(f.DeviceBlock(s, 20), 0);
        EXPECT_EQ(Le32(pat, 0x40), bad ? 13u : 12u);
        EXPECT_TRUE(SameBytes(pat, PageOf(b0, 0), 0x144, kMain));
        EXPECT_EQ(SpareOf(pat), ExpectedSpare(pat, Bytes(64, 0xFF), 1, true, bad ? 13 : 12, false));
        EXPECT_EQ(PageOf(f.DeviceBlock(s, phys[1]), 1), PageOf(f.Block(1), 1));  // an image page
        EXPECT_EQ(phys[0], kNone);  // below H0: no block, never programmed
    }
}

// The same layout with an image that ends before the pattern block (image block 15): the
// pattern page is the scheme's (the image's pattern data with the region's count), so the
// block is written before the job on every socket, the rest of it erased, on each path.
TEST(MtkYfrJob, PatternBlockPastTheImageIsStillWritten) {
    for (jobtest::Path path : {jobtest::Path::CPU, jobtest::Path::TL}) {
        SCOPED_TRACE(jobtest::PathName(path));
        schemetest::SchemeFixture f(path);
        schemetest::SchemeJob job;
        job.scheme = kYfr;
        job.settings = Mode2Layout();
        const Bytes b0 = PatternAndTable({3, 0, 1, 2});
        job.imageAt = {{0, b0}, {1, f.Block(1)}, {3, f.Block(3)}, {7, f.Block(7)}, {12, f.Block(12)},
                       {13, f.Block(13)}, {14, f.Block(14)}};
        job.bad = {{4, {4, 21}}};
        const schemetest::SchemeOutcome o = f.RunJob(job);
        schemetest::ExpectAllOk(o);
        EXPECT_EQ(o.FailedSockets(), 0u);
        for (unsigned s = 1; s <= 4; ++s) {
            SCOPED_TRACE(s);
            EXPECT_EQ(o.socket[s].phys[15], 20u);
            EXPECT_EQ(o.socket[s].overwrittenPages, 0u);
            const Bytes pat = PageOf(f.DeviceBlock(s, 20), 0);
            const uint32_t w = (s == 4 ? 1 : 0) + 12;
            EXPECT_EQ(Le32(pat, 0x40), w);
            EXPECT_EQ(Le32(pat, 0x140), w);
            EXPECT_TRUE(SameBytes(pat, PageOf(b0, 0), 0x144, kMain));
            EXPECT_EQ(SpareOf(pat), ExpectedSpare(pat, Bytes(64, 0xFF), 1, true, w, false));
            EXPECT_TRUE(f.PageErased(s, 20, 1));
        }
    }
}

// ==== refusals ===================================================================================

struct Refuse {
    const char* name;
    ULONG id;
    Settings settings;
    UINT code;
    const char* message;
};
void PrintTo(const Refuse& r, std::ostream* os) { *os << r.name; }

class MtkYfrRefusals : public ::testing::TestWithParam<Refuse> {};

const std::vector<Part> kSmall = {{1, 2, 0, 0}, {3, 2, 0, 0}};
const std::vector<Part> kSix = {{1, 2, 0, 0}, {3, 2, 0, 0}, {5, 2, 0, 0}, {7, 2, 0x10, 0}, {9, 2, 0, 0}, {11, 2, 0, 0}};

TEST_P(MtkYfrRefusals, AtInitialize) {
    const Refuse& p = GetParam();
    Driven t;
    const Bytes table = PatternAndTable({800, 0, 1});
    const schemetest::Call c = t.Start(p.id, p.settings, 4, {{0, MapTableBlock(40)}, {1, table}});
    ASSERT_TRUE(c.raised);
    EXPECT_EQ(c.code, p.code);
    EXPECT_EQ(c.message, p.message);
}

std::vector<Part> With(std::vector<Part> v, size_t i, ULONG attr) {
    v[i].attr = attr;
    return v;
}

INSTANTIATE_TEST_SUITE_P(
    Table, MtkYfrRefusals,
    ::testing::Values(
        Refuse{"missing key", kYfr, schemetest::Without(Yfr(0, 1, 3, 0, kSmall, NoFs()), "MTK Partition 1 Max Blks"), 553,
               "Missing parameter: MTK Partition 1 Max Blks"},
        Refuse{"no partitions", kYfr, Yfr(0, 1, 3, 0, {}, NoFs()), 553, "Image Error: Number of Partitions set to 0."},
        Refuse{"start past the device", kYfr, Yfr(0, 1, 3, 0, {{1, 2, 0, 0}, {1025, 2, 0, 0}}, NoFs()), 553,
               "Partition Address exceeds device size."},
        Refuse{"mode 0", kYfr, Yfr(0, 1, 0, 0, kSmall, NoFs()), 553, "Feature set: 0x0 selects no layout mode."},
        Refuse{"FMD5 in mode 2", kYfr, Yfr(0x500, 1, 2, 0, kSmall, NoFs()), 553,
               "Feature set: mode 2 does not use FMD Version 0x500."},
        Refuse{"FMD4 in mode 1 with a file system", kYfr,
               Yfr(0, 1, 1, 0, With(kSix, 5, 0x04), ExHeader(3, 3, 0)), 553, "Format 3 does not use FMD4x \n"},
        Refuse{"FMD4 mode 2 with one code partition", kYfr, Yfr(0, 1, 2, 0, {{1, 2, 0, 0}}, NoFs()), 553,
               "Max Partitions: mode 2 under FMD4 needs 2 code partitions, has 1."},
        Refuse{"L beyond 244 x R", kYfr, Yfr(0, 1, 3, kBlk + kPage, kSmall, Fs(10, 10, 768)), 552,
               "Map table word 0: L 800 exceeds 244 x 3 regions."},
        Refuse{"U-Image before the end", kYfr, Yfr(0x500, 1, 1, 16, kSix, ExHeader(3, 3, 0)), 553,
               "U-Image is not the last code image"},
        Refuse{"V306 U-Image without B-Image", kV306, Yfr(0x500, 1, 1, 16, kSix, ExHeader(3, 3, 0)), 553,
               "U-Image is not the last code image"},
        Refuse{"V306 B-Image before the end", kV306, Yfr(0x500, 1, 1, 16, With(kSix, 2, 0x80), ExHeader(3, 3, 0)), 553,
               "B-Image is not the last code image"},
        Refuse{"Ex-Header block past the image", kYfr, Yfr(0x500, 1, 1, 16, kSmall, ExHeader(3, 1024, 0)), 553,
               "Ex-Header Block: 0x4000003 names a block beyond the image's 1024 blocks."},
        // The built pages keep the image's bytes: the 4-block image must reach their blocks.
        Refuse{"image ends before the list page", kYfr, Yfr(0, 1, 3, 0, {{0, 2, 0, 0}, {4, 2, 0, 0}}, NoFs()), 553,
               "The image ends at block 4, before block 4 with partition 1's list page."},
        Refuse{"image ends before a block table", kV306,
               Yfr(0, 1, 2, 0, {{0, 1, 0, 0}, {1, 1, 0, 0}, {2, 1, 0, 0}, {5, 2, 0x01, 0}}, NoFs()), 553,
               "The image ends at block 4, before block 5 with partition 3's block table."},
        Refuse{"FMD5 region without groups", kYfr,
               Yfr(0x500, 1, 1, 16, {{0, 1, 0, 0}, {1, 1, 0, 0}, {2, 0, 0, 0}, {2, 2, 0x04, 0}}, ExHeader(3, 3, 0)), 552,
               "FMD5 region 0 at block 2: GroupNum 4294967295 is not 1 to 256."}),
    [](const ::testing::TestParamInfo<Refuse>& i) {
        std::string n = i.param.name;
        for (char& c : n)
            if (!isalnum(static_cast<unsigned char>(c))) c = '_';
        return n;
    });

}  // namespace
