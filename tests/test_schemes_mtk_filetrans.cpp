// MediaTek file-transfer layouts ("MTK File Trans format", "MTK NAND FDM 4.5") and the skips
// with one extra logical block ("MTK Android Nand Writer 6516", "Skip With ReedSolomonECC").
// Jobs on the scheme fixture with small images; the built pages are read back from the
// devices and decoded here from the formats, codes by the reference below.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "AlgorithmTypes.h"
#include "BadBlockMgr.h"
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
using schemetest::SchemeFixture;
using schemetest::SchemeJob;
using schemetest::SchemeOutcome;
using schemetest::Settings;
using schemetest::operator+;
using schemetest::ExpectAllOk;
using schemetest::Refusal;
using Bytes = std::vector<uint8_t>;
using Ev = sim::HostStandIn::BlockSelectEvent;

constexpr uint32_t kPage = 2112, kMain = 2048, kPpb = 64, kBlk = kPage * kPpb;
constexpr ULONG kFF = 0xFFFFFFFFu;

Bytes PageOf(const Bytes& block, uint32_t pg) {
    return Bytes(block.begin() + long(pg) * kPage, block.begin() + long(pg + 1) * kPage);
}

// The spare area a built page of these layouts must carry (2048 + 64-byte page, 8-bit bus:
// the large page kind): a region page codes two sectors and always carries its value word.
Bytes ExpectedSpare(const Bytes& page, const Bytes& imageSpare, int version, bool region, uint32_t value) {
    return schemetest::MtkExpectedSpare(page, imageSpare, version, region, 2, true, value);
}
Bytes SpareOf(const Bytes& page) { return Bytes(page.begin() + kMain, page.end()); }

TEST(MtkReferenceCodes, KnownValues) {
    Bytes z(512, 0);
    EXPECT_EQ(Code512(z.data()), (Bytes{0, 0, 0, 0}));
    z[0] = 1;
    EXPECT_EQ(Code512(z.data()), (Bytes{0xFF, 0x0F, 0, 0}));
    EXPECT_EQ(Code256(z.data()), (Bytes{0x00, 0x07, 0xFF}));
    EXPECT_EQ(Code8(z.data()), (Bytes{0x00, 0x7F}));
    Bytes f(256, 0xFF);
    EXPECT_EQ(Code256(f.data()), (Bytes{0x7F, 0xF7, 0xFF}));
}

// ==== the MediaTek file-transfer layout ========================================================

using Part = schemetest::MtkPartitionRow;
Settings Keys(bool fdm45, const std::vector<Part>& parts) { return schemetest::MtkPartitionKeys(fdm45, parts); }
Settings Fdm(const std::vector<Part>& parts, ULONG version, ULONG feature) {
    return Keys(true, parts) + Settings{{"Version", version}, {"Feature set", feature}};
}

// A region-table block: one little-endian word per file-system block from byte 0 on.
Bytes TableBlock(const std::vector<uint32_t>& values) {
    Bytes b(kBlk, 0xFF);
    for (size_t j = 0; j < values.size(); ++j) PutLe32(b, 4 * j, values[j]);
    return b;
}
std::vector<uint32_t> Iota(uint32_t n, uint32_t from = 0) {
    std::vector<uint32_t> v(n);
    for (uint32_t j = 0; j < n; ++j) v[j] = from + j;
    return v;
}

std::vector<ULONG> Slice(const std::vector<ULONG>& v, size_t from, size_t n) {
    return std::vector<ULONG>(v.begin() + long(from), v.begin() + long(from + n));
}

// A scheme driven call by call on a device of this shape whose lists hold 40 bad blocks.
struct Driven {
    schemetest::SchemeDriver d;
    explicit Driven(ULONG maxBad = 40) : d(Geo(maxBad)) {}
    static schemetest::Geometry Geo(ULONG maxBad) {
        schemetest::Geometry g;
        g.maxBad = maxBad;
        return g;
    }
    void Setup(ULONG id, const Settings& s, uint32_t imageBlocks, const std::map<uint32_t, Bytes>& at) {
        for (const auto& e : s) d.Set(e.first, e.second);
        d.ImageBlocksAt(imageBlocks, at);
        ASSERT_TRUE(d.Build(id).Ok());
    }
};

// Three regions of 700 blocks from block 8: a socket may list 244 x 3 - 700 = 32 bad blocks
// in the area; 33 fail it. The passing socket's blocks sit on the (u+1)-th good block of
// their regions.
TEST(MtkFileTrans, FileSystemAllowanceAndRegionPlacement) {
    const ULONG F = 8, R = 3, L = 700;
    const std::vector<uint32_t> table = Iota(L);
    std::vector<uint32_t> bad32, bad33;
    for (uint32_t k = 0; k < 32; ++k) bad32.push_back(F + 5 + 23 * k);  // spread over the regions
    bad33 = bad32;
    bad33.push_back(F + 767);
    Driven t;
    t.Setup(0x63, Keys(false, {{0, 4, 1, 0, 0}, {F, 256 * R, 0, L, 0}}), F + L + R + 1,
            {{F + L + R, TableBlock(table)}});
    ASSERT_TRUE(t.d.Init().Ok());
    ASSERT_TRUE(t.d.ReportBad({{4, bad32}, {3, bad33}}).Ok());
    EXPECT_TRUE(t.d.FailReportsOf(4).empty());
    const auto fails = t.d.FailReportsOf(3);
    ASSERT_EQ(fails.size(), 1u);
    const auto& r = fails[0];
    EXPECT_EQ(r.op, AlgorithmTypes::READ);
    EXPECT_EQ(r.dutMask, 1u << 1);
    EXPECT_EQ(r.address, 0u);
    EXPECT_EQ(r.data, 1u);
    EXPECT_TRUE(t.d.EventLogHas("Found too many bad blocks in FS area: 33, on DUT3, max allowed is 32 \n"));
    const std::vector<ULONG> want = ExpectedFs(F, R, table, bad32);
    EXPECT_EQ(Slice(t.d.PhysMap(4, F + L + R + 1), F, L + R), want);
    const std::vector<ULONG> s2 = t.d.PhysMap(2, F + L + R + 1);
    EXPECT_EQ(s2[F + 699], F + 2 * 256 + 699 - 2 * 244 + 1);  // no bad blocks
    EXPECT_EQ(s2[F + L + 2], F + 512);                        // region block 2
    EXPECT_EQ(s2[F + L + R], kNone);                          // the table block
    EXPECT_TRUE(t.d.Destroy().Ok());
}

// Main bytes [from, to) of two pages equal.
::testing::AssertionResult SameBytes(const Bytes& a, const Bytes& b, size_t from, size_t to) {
    for (size_t i = from; i < to; ++i)
        if (a[i] != b[i]) return ::testing::AssertionFailure() << "byte " << i << ": " << int(a[i]) << " != " << int(b[i]);
    return ::testing::AssertionSuccess();
}

// Code partitions 0-3 and 4-6 (the second with a block list), a file-system area of two
// regions with 20 blocks from block 8. The pages built on each socket, decoded: the code
// block list of block 0, the partition page, the block list, the region pages with their
// spare layouts; the file-system blocks in their regions.
TEST(MtkFileTrans, BuiltPagesPerSocket) {
    const ULONG F = 8, R = 2, L = 20;
    std::vector<uint32_t> table = Iota(10);
    for (uint32_t j = 10; j < L; ++j) table.push_back(250 + j);  // region 1
    SchemeFixture f;
    SchemeJob job;
    job.scheme = 0x63;
    job.settings = Keys(false, {{0, 4, 1, 0, 0}, {4, 3, 1, 1, 0}, {F, 256 * R, 0, L, 0}});
    const Bytes b0 = f.Block(1), b4 = f.Block(2), erased(kBlk, 0xFF);
    job.imageAt = {{0, b0}, {4, b4}, {28, erased}, {29, erased}, {30, TableBlock(table)}};
    const std::vector<uint32_t> bad4 = {2, 8, 300, 301};
    job.bad = {{4, bad4}};
    SchemeOutcome o = f.RunJob(job);
    ExpectAllOk(o);
    for (unsigned s : {4u, 3u}) {
        SCOPED_TRACE(s);
        const auto& phys = o.socket[s].phys;
        const bool b = s == 4;
        EXPECT_EQ(Slice(phys, 1, 6), b ? (std::vector<ULONG>{1, 3, 4, 5, 6, 7})
                                       : (std::vector<ULONG>{1, 2, 3, 4, 5, 6}));
        EXPECT_EQ(Slice(phys, F, L + R), ExpectedFs(F, R, table, b ? bad4 : std::vector<uint32_t>{}));

        // Block 0, page 0: eight copies of entries 1-6 at 64c + 50, 0 from partition 1's Size on.
        const Bytes p0 = PageOf(f.DeviceBlock(s, 0), 0), i0 = PageOf(b0, 0);
        for (uint32_t c = 0; c < 8; ++c) {
            for (uint32_t k = 1; k <= 6; ++k)
                EXPECT_EQ(Le16(p0, 64 * c + 50 + 2 * (k - 1)), k < 4 ? phys[k] : 0u) << c << "/" << k;
            EXPECT_TRUE(SameBytes(p0, i0, 64 * c, 64 * c + 50));
            EXPECT_TRUE(SameBytes(p0, i0, 64 * c + 62, 64 * c + 64));
        }
        EXPECT_TRUE(SameBytes(p0, i0, 512, kMain));
        EXPECT_EQ(SpareOf(p0), ExpectedSpare(p0, SpareOf(i0), 1, false, 0));
        EXPECT_EQ(PageOf(f.DeviceBlock(s, 0), 1), PageOf(b0, 1));  // an image page

        // Partition 2's first block: the block list on page 0, the partition page on page 63.
        const Bytes blk4 = f.DeviceBlock(s, phys[4]);
        const Bytes list = PageOf(blk4, 0), i40 = PageOf(b4, 0);
        EXPECT_EQ(Le32(list, 0), phys[5]);
        EXPECT_EQ(Le32(list, 4), phys[6]);
        EXPECT_TRUE(SameBytes(list, i40, 8, kMain));
        EXPECT_EQ(SpareOf(list), ExpectedSpare(list, SpareOf(i40), 1, false, 0));
        const Bytes part = PageOf(blk4, 63), i463 = PageOf(b4, 63);
        EXPECT_EQ(Le32(part, 8), phys[4]);
        EXPECT_EQ(std::string(part.begin() + 12, part.begin() + 16), "ENFB");
        for (uint32_t k = 2; k <= 10; ++k) {
            EXPECT_EQ(Le32(part, 16 * (k - 1) + 8), 0u);
            EXPECT_TRUE(SameBytes(part, i463, 16 * (k - 1) + 12, 16 * k));
        }
        EXPECT_EQ(Le16(part, 160), 1u);  // m_Codepart_num - 1
        EXPECT_TRUE(SameBytes(part, i463, 162, kMain));
        EXPECT_EQ(SpareOf(part), ExpectedSpare(part, SpareOf(i463), 1, false, 0));

        // Region pages: the region's bad count + 12 at 0x40 and 0x140, region spare layout.
        for (uint32_t k = 0; k < R; ++k) {
            const uint32_t w = (b ? (k == 0 ? 1 : 2) : 0) + 12;
            const Bytes rp = PageOf(f.DeviceBlock(s, phys[F + L + k]), 0);
            EXPECT_EQ(Le32(rp, 0x40), w);
            EXPECT_EQ(Le32(rp, 0x140), w);
            EXPECT_EQ(SpareOf(rp), ExpectedSpare(rp, Bytes(64, 0xFF), 1, true, w));
        }
    }
}

// FDM 4.5 in FOTA style with version-2 spare bytes: partition 3 placed after partition 2,
// partition 4 at partition 3's first block + its 10 Max blocks, whatever partition 3's bad
// blocks; the header, extents and list pages at partition 2's first block.
TEST(MtkFdm45, FotaPlacementAndPages) {
    const ULONG F = 40;
    SchemeFixture f;
    SchemeJob job;
    job.scheme = 0x9d;
    job.settings = Fdm({{0, 2, 1, 0, 0}, {2, 1, 1, 0, 0}, {3, 4, 1, 2, 10}, {7, 2, 1, 1, 0}, {F, 256, 0, 0, 4}}, 2, 0);
    const Bytes b0 = f.Block(1), b2 = f.Block(2), b7 = f.Block(3), erased(kBlk, 0xFF);
    Bytes b2s = b2;  // spare bytes of its own on the header page
    for (uint32_t i = 0; i < 64; ++i) b2s[kMain + i] = uint8_t(0xA0 + i);
    job.imageAt = {{0, b0}, {2, b2s}, {7, b7}, {44, erased}, {45, TableBlock(Iota(4))}};
    job.bad = {{4, {5}}, {3, {14}}};
    SchemeOutcome o = f.RunJob(job);
    ExpectAllOk(o);
    for (unsigned s : {4u, 3u}) {
        SCOPED_TRACE(s);
        const auto& phys = o.socket[s].phys;
        const bool b = s == 4;
        EXPECT_EQ(Slice(phys, 0, 9), b ? (std::vector<ULONG>{0, 1, 2, 3, 4, 6, 7, 13, 14})
                                       : (std::vector<ULONG>{0, 1, 2, 3, 4, 5, 6, 13, 15}));
        const Bytes blk = f.DeviceBlock(s, 2);
        const Bytes h = PageOf(blk, 0), ext = PageOf(blk, 1), list = PageOf(blk, 2);
        EXPECT_EQ(std::string(h.begin(), h.begin() + 31), "MTK_FOTA_SUPER_BLOCK_HEADER_V01");
        EXPECT_TRUE(SameBytes(h, PageOf(b2s, 0), 31, kPage));  // spare bytes kept too

        const Bytes i1 = PageOf(b2s, 1);
        EXPECT_TRUE(SameBytes(ext, i1, 0, 4));
        EXPECT_EQ(Le32(ext, 4), 2u);
        const uint32_t rec[2][3] = {{3, uint32_t(phys[6]), 12}, {13, uint32_t(phys[8]), uint32_t(phys[8])}};
        for (int r = 0; r < 2; ++r)
            for (int w = 0; w < 3; ++w) EXPECT_EQ(Le32(ext, 8 + 12 * r + 4 * w), rec[r][w]) << r << "/" << w;
        for (size_t i = 32; i < 128; ++i) EXPECT_EQ(ext[i], 0) << i;
        for (size_t i = 128; i < 144; ++i) EXPECT_EQ(ext[i], 0xFF) << i;
        for (size_t i = 144; i < 268; ++i) EXPECT_EQ(ext[i], 0) << i;
        uint32_t sum = 0;
        for (size_t i = 0; i < 268; i += 4) sum += Le32(ext, i);
        EXPECT_EQ(Le32(ext, 268), sum);
        EXPECT_TRUE(SameBytes(ext, i1, 272, kMain));
        EXPECT_EQ(SpareOf(ext), ExpectedSpare(ext, SpareOf(i1), 2, false, 0));

        const Bytes i2 = PageOf(b2s, 2);
        EXPECT_EQ(Le32(list, 8), 3u);
        EXPECT_EQ(std::string(list.begin() + 12, list.begin() + 16), "RESB");
        EXPECT_EQ(Le32(list, 24), 13u);
        EXPECT_EQ(std::string(list.begin() + 28, list.begin() + 32), "ENFB");
        for (uint32_t r = 2; r < 10; ++r) EXPECT_EQ(Le32(list, 16 * r + 8), 0u);
        EXPECT_EQ(Le32(list, 160), 2u);
        EXPECT_EQ(SpareOf(list), ExpectedSpare(list, SpareOf(i2), 2, false, 0));

        const Bytes bl = PageOf(f.DeviceBlock(s, phys[7]), 0);
        EXPECT_EQ(Le32(bl, 0), phys[8]);
        EXPECT_TRUE(SameBytes(bl, PageOf(b7, 0), 4, kMain));
        const Bytes rp = PageOf(f.DeviceBlock(s, phys[F + 4]), 0);
        EXPECT_EQ(Le32(rp, 0x40), 12u);
        EXPECT_EQ(SpareOf(rp), ExpectedSpare(rp, Bytes(64, 0xFF), 2, true, 0));
        const Bytes p0 = PageOf(f.DeviceBlock(s, 0), 0);
        EXPECT_EQ(SpareOf(p0), ExpectedSpare(p0, SpareOf(PageOf(b0, 0)), 2, false, 0));
    }
}

// File-transfer style in FDM 4.5: "RESB" for MRFlag 2 and a 32-bit count. Without a
// file-system area the whole device is skip-mapped, no block field is filled, the count is
// 0xFFFFFFFF and the selection is still committed.
TEST(MtkFdm45, FileTransferStyleAndNoFileSystem) {
    Driven t(20);
    t.Setup(0x9d, Fdm({{0, 2, 1, 0, 0}, {2, 2, 1, 2, 0}, {4, 1, 1, 1, 0}, {kFF, 0, 0, 0, 0}}, 1, 1), 4, {});
    ASSERT_TRUE(t.d.Init().Ok());
    size_t commits = 0;
    for (const Ev& e : t.d.host().BlockSelectEvents()) commits += e.what == Ev::COMMIT;
    EXPECT_EQ(commits, 1u);
    ASSERT_TRUE(t.d.ReportBad({{4, {1, 700}}}).Ok());
    const std::vector<ULONG> m4 = t.d.PhysMap(4, 1004);
    EXPECT_EQ(m4[0], 0u);
    EXPECT_EQ(m4[1], 2u);
    EXPECT_EQ(m4[1003], 1005u);
    schemetest::PageOut p = t.d.PageData(2, 63);
    ASSERT_TRUE(p.call.Ok()) << p.call.Text();
    ASSERT_EQ(p.mode, BadBlockMgr::DATA_MODE_PER_DUT);
    const Bytes& pg = p.socket[4];
    EXPECT_EQ(Le32(pg, 8), 0u);
    EXPECT_EQ(std::string(pg.begin() + 12, pg.begin() + 16), "RESB");
    EXPECT_EQ(std::string(pg.begin() + 28, pg.begin() + 32), "ENFB");
    EXPECT_EQ(Le32(pg, 160), 0xFFFFFFFFu);
    EXPECT_TRUE(t.d.Destroy().Ok());
}

// Settings that Initialize refuses, and an image without its region table.
class MtkRefusals : public ::testing::TestWithParam<Refusal> {};

TEST_P(MtkRefusals, RaiseNamingTheSetting) {
    const Refusal& c = GetParam();
    Driven t(20);
    t.Setup(c.scheme, c.settings, 4, {});
    schemetest::Call r = t.d.Init();
    if (r.Ok()) r = t.d.ReportBad({});
    EXPECT_TRUE(r.raised);
    EXPECT_EQ(r.code, c.error);
    EXPECT_EQ(r.message, c.message);
    t.d.Destroy();
}

INSTANTIATE_TEST_SUITE_P(
    Rows, MtkRefusals,
    ::testing::Values(
        Refusal{"StartBeyondDevice", 0x63, Keys(false, {{1025, 1, 1, 0, 0}, {8, 0, 0, 0, 0}}), 553,
                "Partition Address exceeds device size."},
        Refusal{"MoreBlocksThanRegionsHold", 0x63, Keys(false, {{0, 4, 1, 0, 0}, {8, 256, 0, 245, 0}}), 553,
                "MTK Partition 2 MFlag: 245 file-system blocks exceed 244 x 1 regions."},
        Refusal{"MaxBlocksOverRegions", 0x9d, Fdm({{0, 4, 1, 0, 0}, {8, 300, 0, 0, 300}}, 1, 1), 553,
                "MTK Partition 2 Max blocks: 300 file-system blocks exceed 244 x 1 regions."},
        Refusal{"CodeFlagNeitherZeroNorOne", 0x9d, Fdm({{0, 4, 2, 0, 0}, {8, 0, 0, 0, 0}}, 1, 0), 553,
                "MTK Partition 1 CodeFlag: 2 is neither 0 (file system) nor 1 (code)."},
        Refusal{"RegionsPastDeviceEnd", 0x63, Keys(false, {{0, 4, 1, 0, 0}, {800, 512, 0, 4, 0}}), 553,
                "MTK Partition 2 Size: 512 blocks from block 800 pass the device end."},
        Refusal{"CodeReachesFileSystem", 0x63, Keys(false, {{0, 10, 1, 0, 0}, {8, 0, 0, 0, 0}}), 553,
                "MTK Partition 1 Size: 10 blocks from block 0 reach block 8."},
        Refusal{"FotaPartitionsOverlap", 0x9d,
                Fdm({{0, 2, 1, 0, 0}, {2, 4, 1, 0, 0}, {3, 2, 1, 0, 5}, {8, 0, 0, 0, 0}}, 1, 0), 553,
                "MTK Partition 3 Start: 3 overlaps partition 2."},
        Refusal{"RegionTableNotInImage", 0x63, Keys(false, {{0, 4, 1, 0, 0}, {8, 256, 0, 4, 0}}), 552,
                "Region table: 4 entries at image block 13 are not in the image."},
        // The built pages are image pages with fields: a 4-block image must reach their blocks.
        Refusal{"ImageEndsBeforePartitionPage", 0x63, Keys(false, {{0, 2, 1, 0, 0}, {4, 2, 1, 0, 0}, {8, 0, 0, 0, 0}}),
                553, "The image ends at block 4, before block 4 with partition 2's partition page."},
        Refusal{"ImageEndsBeforeBlockList", 0x63,
                Keys(false, {{0, 2, 1, 0, 0}, {2, 1, 1, 0, 0}, {5, 3, 1, 1, 0}, {8, 0, 0, 0, 0}}), 553,
                "The image ends at block 4, before block 5 with partition 3's block list."},
        Refusal{"ImageEndsBeforeFotaPages", 0x9d, Fdm({{0, 4, 1, 0, 0}, {5, 1, 1, 0, 0}, {8, 0, 0, 0, 0}}, 1, 0), 553,
                "The image ends at block 4, before block 5 with partition 2's FOTA pages."},
        Refusal{"ImageEndsBeforeRegionPage", 0x63, Keys(false, {{0, 4, 1, 0, 0}, {8, 256, 0, 0, 0}}), 553,
                "The image ends at block 4, before block 8 with region 0's region page."}),
    [](const ::testing::TestParamInfo<Refusal>& i) { return std::string(i.param.name); });

TEST(MtkRefusalsMore, MissingKeyAndStartAtDeviceEnd) {
    Driven t(20);
    t.Setup(0x63, Keys(false, {{0, 4, 1, 0, 0}, {1024, 0, 0, 0, 0}}), 4, {});
    t.d.Unset("MTK Partition 3 MFlag");
    schemetest::Call r = t.d.Init();
    EXPECT_EQ(r.code, 553u);
    EXPECT_EQ(r.message, "Missing parameter: MTK Partition 3 MFlag");
    t.d.Destroy();
    Driven u(20);  // a Start equal to the device size passes
    u.Setup(0x63, Keys(false, {{0, 4, 1, 0, 0}, {1024, 0, 0, 0, 0}}), 4, {});
    EXPECT_TRUE(u.d.Init().Ok());
    EXPECT_TRUE(u.d.ReportBad({}).Ok());
    u.d.Destroy();
}

// A whole job whose image ends before the partition page's block: refused before any
// block is written, on every path.
TEST(MtkFileTrans, ShortImageRefusedBeforeAnyBlockIsWritten) {
    for (jobtest::Path path : {jobtest::Path::CPU, jobtest::Path::TL}) {
        SchemeFixture f(path);
        SchemeJob job;
        job.scheme = 0x63;
        job.settings = Keys(false, {{0, 2, 1, 0, 0}, {2, 1, 1, 1, 0}, {8, 0, 0, 0, 0}});
        job.imageBlocks = 2;
        SchemeOutcome o = f.RunJob(job);
        ASSERT_FALSE(o.results.empty());
        EXPECT_TRUE(o.results[0].raised);
        EXPECT_EQ(o.results[0].error, 553u);
        EXPECT_EQ(o.results[0].message, "The image ends at block 2, before block 2 with partition 2's partition page.");
        for (unsigned s = 1; s <= 4; ++s) EXPECT_TRUE(f.PageErased(s, 0, 0)) << s;
    }
}

// Image tables and layouts that do not fit a socket's bad blocks fail that socket.
struct SocketFail {
    const char* name;
    ULONG id;
    Settings settings;
    std::map<uint32_t, Bytes> image;
    std::map<unsigned, std::vector<uint32_t>> bad;
    unsigned socket;      // the socket that fails (0: all four)
    const char* message;  // its event-log line
};
void PrintTo(const SocketFail& r, std::ostream* os) { *os << r.name; }
class MtkSocketFails : public ::testing::TestWithParam<SocketFail> {};

TEST_P(MtkSocketFails, FailTheSocketNamingTheEntry) {
    const SocketFail& c = GetParam();
    Driven t(20);
    t.Setup(c.id, c.settings, c.image.empty() ? 4 : c.image.rbegin()->first + 1, c.image);
    ASSERT_TRUE(t.d.Init().Ok());
    schemetest::Call r = t.d.ReportBad(c.bad);
    ASSERT_TRUE(r.Ok()) << r.Text();
    for (unsigned s = 1; s <= 4; ++s)
        EXPECT_EQ(t.d.FailReportsOf(s).size(), c.socket == 0 || c.socket == s ? 1u : 0u) << s;
    EXPECT_TRUE(t.d.EventLogHas(c.message)) << t.d.EventLogFind("DUT");
    for (unsigned s = 1; s <= 4; ++s)
        for (ULONG p : t.d.PhysMap(s, 1004)) EXPECT_TRUE(p == kNone || p < 1024u);
    t.d.Destroy();
}

std::vector<uint32_t> Repeat(uint32_t n, uint32_t v) { return std::vector<uint32_t>(n, v); }
const Settings kTwoRegions = Keys(false, {{0, 4, 1, 0, 0}, {8, 512, 0, 4, 0}});

INSTANTIATE_TEST_SUITE_P(
    Rows, MtkSocketFails,
    ::testing::Values(
        SocketFail{"ValueBeyondCapacity", 0x63, kTwoRegions, {{14, TableBlock({0, 1, 2, 10000})}}, {}, 0,
                   "Region table entry 3: value 10000 beyond FS capacity 488 on DUT4 \n"},
        SocketFail{"RegionGoesDown", 0x63, kTwoRegions, {{14, TableBlock({0, 300, 5, 6})}}, {}, 0,
                   "Region table entry 2: value 5 goes back to region 0 on DUT1 \n"},
        SocketFail{"RegionFull", 0x63, Keys(false, {{0, 4, 1, 0, 0}, {8, 512, 0, 256, 0}}),
                   {{266, TableBlock(Repeat(256, 0))}}, {}, 0,
                   "Region table entry 255: value 0, region 0 is full on DUT2 \n"},
        SocketFail{"CodeReachesFileSystem", 0x63, Keys(false, {{0, 8, 1, 0, 0}, {8, 0, 0, 0, 0}}), {},
                   {{4, {3}}}, 4, "Code block 7 reaches block 8 on DUT4 \n"},
        SocketFail{"FotaOverlap", 0x9d,
                   Fdm({{0, 2, 1, 0, 0}, {2, 1, 1, 0, 0}, {3, 4, 1, 0, 3}, {7, 2, 1, 0, 0}, {40, 0, 0, 0, 0}}, 1, 0),
                   {}, {}, 0, "FOTA partition 4 at block 6 overlaps on DUT3 \n"},
        SocketFail{"FotaPastFileSystemStart", 0x9d,
                   Fdm({{0, 2, 1, 0, 0}, {2, 1, 1, 0, 0}, {3, 4, 1, 0, 10}, {7, 2, 1, 0, 0}, {14, 0, 0, 0, 0}}, 1, 0),
                   {}, {}, 0, "FOTA partition 4 reaches block 14 on DUT3 \n"}),
    [](const ::testing::TestParamInfo<SocketFail>& i) { return std::string(i.param.name); });

// ==== skips with one extra logical block =========================================================

// 1024 blocks, 20 allowed, range 1024: logical blocks 0-1004, block 1004 on 1023 on every
// socket with the re-mark pages, the 0xFF pages and each socket's list page; the host's image
// is not touched.
TEST(Mtk6516, ExtraBlockOnTheLastBlockWithReMarkAndListPages) {
    schemetest::SchemeDriver d;  // 1024 blocks, 20 allowed, range 1024
    d.PatternImage(4);
    const Bytes before = d.Image();
    ASSERT_TRUE(d.Build(0xee).Ok());
    ASSERT_TRUE(d.Init().Ok());
    EXPECT_EQ(d.ProgBlocks(), 1005u);
    ASSERT_TRUE(d.ReportBad({{4, {3, 700}}, {2, {9}}}).Ok());
    EXPECT_TRUE(d.FailReports().empty());
    const auto phys = d.Translate(1004);
    for (unsigned s = 1; s <= 4; ++s) EXPECT_EQ(phys[s], 1023u);
    EXPECT_EQ(d.Translate(1003)[4], 1005u);  // past blocks 3 and 700
    for (uint32_t pg = 0; pg < kPpb; ++pg) {
        schemetest::PageOut p = d.PageData(1004, pg);
        ASSERT_TRUE(p.call.Ok()) << pg << ": " << p.call.Text();
        for (unsigned s = 1; s <= 4; ++s) {
            Bytes want(kPage, 0xFF);
            if (pg == 0 || pg == 1 || pg == 62 || pg == 60) {
                std::memcpy(want.data(), "RE-MARK BAD BLOCK MECHANISM IS ENABLED!!", 41);
                want[kMain + 48] = 0x00;  // spare byte 2 x 24
            } else if (pg == 63) {
                want.assign(kPage, 0);
                const std::vector<uint32_t> bad = s == 4 ? std::vector<uint32_t>{3, 700}
                                                : s == 2 ? std::vector<uint32_t>{9} : std::vector<uint32_t>{};
                for (size_t k = 0; k < bad.size(); ++k)
                    for (int b = 0; b < 4; ++b) want[4 * k + b] = uint8_t(bad[k] >> (24 - 8 * b));
            }
            EXPECT_EQ(p.mode, pg == 63 ? BadBlockMgr::DATA_MODE_PER_DUT : BadBlockMgr::DATA_MODE_SAME);
            EXPECT_TRUE(p.socket[s] == want) << "socket " << s << " page " << pg;
        }
    }
    EXPECT_TRUE(d.Image() == before);  // the host's image is not written
    EXPECT_TRUE(d.Destroy().Ok());
}

// A whole job with an image far shorter than the range (the host's windows end with it): the
// re-mark block still reaches block 1023 of every socket, on each path, and is verified.
TEST(Mtk6516, ShortImageStillGetsTheReMarkBlock) {
    for (jobtest::Path path : {jobtest::Path::CPU, jobtest::Path::SM, jobtest::Path::TL}) {
        SCOPED_TRACE(jobtest::PathName(path));
        SchemeFixture f(path);
        SchemeJob job;
        job.scheme = 0xee;
        job.imageBlocks = 3;
        job.bad = {{4, {1, 700}}, {2, {9}}};
        SchemeOutcome o = f.RunJob(job);
        ExpectAllOk(o);
        EXPECT_EQ(o.FailedSockets(), 0u);
        for (unsigned s = 1; s <= 4; ++s) {
            EXPECT_EQ(o.socket[s].overwrittenPages, 0u) << s;
            Bytes mark(kPage, 0xFF);
            std::memcpy(mark.data(), "RE-MARK BAD BLOCK MECHANISM IS ENABLED!!", 41);
            mark[kMain + 48] = 0x00;
            for (uint32_t pg : {0u, 1u, 60u, 62u}) EXPECT_TRUE(f.PageIs(s, 1023, pg, mark)) << s << "/" << pg;
            EXPECT_TRUE(f.PageErased(s, 1023, 2)) << s;
            Bytes list(kPage, 0x00);
            const std::vector<uint32_t> bad = s == 4 ? std::vector<uint32_t>{1, 700}
                                            : s == 2 ? std::vector<uint32_t>{9} : std::vector<uint32_t>{};
            for (size_t k = 0; k < bad.size(); ++k)
                for (int b = 0; b < 4; ++b) list[4 * k + b] = uint8_t(bad[k] >> (24 - 8 * b));
            EXPECT_TRUE(f.PageIs(s, 1023, 63, list)) << s;
            EXPECT_TRUE(f.ImageBlocksMissing(o, s).empty()) << s;
        }
        EXPECT_TRUE(o.LogHas("PreProgVeriBlocks() LogicBlock 1004, ImageSize 0x63000"));  // 3 blocks
    }
}

TEST(Mtk6516, MarkPositionAndSixteenBitSwap) {
    for (ULONG pos : {ULONG(3), ULONG(0x0FFFFFFF)}) {
        schemetest::SchemeDriver d(schemetest::Geometry::Bus16());
        d.Set("BB: mark position", pos);
        d.PatternImage(2);
        ASSERT_TRUE(d.Build(0xee).Ok());
        ASSERT_TRUE(d.Init().Ok());
        ASSERT_TRUE(d.ReportBad({}).Ok());
        const ULONG last = d.ProgBlocks() - 1;
        const Bytes img = d.Image();
        schemetest::PageOut p = d.PageData(last, 1);
        ASSERT_TRUE(p.call.Ok()) << p.call.Text();
        const Bytes& pg = p.socket[1];
        const std::string text = "RE-MARK BAD BLOCK MECHANISM IS ENABLED!!";
        for (size_t i = 0; i < 40; i += 2) {  // pairs swapped, the zero byte and a 0xFF too
            EXPECT_EQ(pg[i], uint8_t(text[i + 1]));
            EXPECT_EQ(pg[i + 1], uint8_t(text[i]));
        }
        EXPECT_EQ(pg[40], 0xFF);
        EXPECT_EQ(pg[41], 0x00);
        const size_t at = 2048 + 2 * (pos == 3 ? 3 : 24);
        for (size_t i = 2048; i < pg.size(); ++i) EXPECT_EQ(pg[i], i == at ? 0x00 : 0xFF) << i;
        EXPECT_TRUE(d.Image() == img);
        d.Destroy();
    }
    schemetest::SchemeDriver d;
    d.Set("BB: mark position", 32);  // spare byte 64 of 64
    d.PatternImage(2);
    ASSERT_TRUE(d.Build(0xee).Ok());
    schemetest::Call c = d.Init();
    EXPECT_EQ(c.code, 553u);
    EXPECT_EQ(c.message, "BB: mark position: 32 puts the re-mark byte past the 64 spare bytes.");
    d.Destroy();
}

// The last block bad, or a socket with the whole allowance whose last ordinary block reaches
// it: the socket fails at acceptance.
TEST(Mtk6516, LastBlockTakenFailsTheSocket) {
    schemetest::SchemeDriver d;
    d.PatternImage(2);
    ASSERT_TRUE(d.Build(0xee).Ok());
    ASSERT_TRUE(d.Init().Ok());
    ASSERT_TRUE(d.ReportBad({{4, {1023}}, {3, Iota(20, 100)}, {2, Iota(19, 100)}}).Ok());
    EXPECT_EQ(d.FailReportsOf(4).size(), 1u);
    EXPECT_EQ(d.FailReportsOf(3).size(), 1u);
    EXPECT_TRUE(d.FailReportsOf(2).empty());
    EXPECT_TRUE(d.EventLogHas("Re-mark block 1023 is bad on Skt4"));
    EXPECT_TRUE(d.EventLogHas("Logical block 1003 reaches the re-mark block 1023 on Skt3"));
    EXPECT_EQ(d.Translate(1003)[2], 1022u);
    d.Destroy();
}

// One block more than "Skip Bad Blocks" by plain skipping; beyond the image the extra block
// has no page, and past the device end no block.
TEST(SkipWithReedSolomonEcc, ExtraBlockSkippedWithoutPages) {
    SchemeFixture f;
    SchemeJob job;
    job.scheme = 0xf2;
    job.imageBlocks = 4;
    job.bad = {{4, Iota(20, 500)}, {3, {1}}};
    SchemeOutcome o = f.RunJob(job);
    ExpectAllOk(o);
    EXPECT_EQ(o.progBlocks, 1005u);
    EXPECT_EQ(o.socket[3].phys[1004], 1005u);
    EXPECT_EQ(o.socket[2].phys[1004], 1004u);
    EXPECT_EQ(o.socket[4].phys[1004], kNone);  // 1024: past the device
    EXPECT_EQ(o.socket[4].phys[1003], 1023u);
    // A range of four blocks: the extra block 4 lies beyond the image and has no page.
    schemetest::Geometry g;
    g.imgBlocks = 4;
    schemetest::SchemeDriver d(g);
    d.PatternImage(4);
    ASSERT_TRUE(d.Build(0xf2).Ok());
    ASSERT_TRUE(d.Init().Ok());
    ASSERT_TRUE(d.ReportBad({{4, {2}}}).Ok());
    EXPECT_EQ(d.ProgBlocks(), 5u);
    EXPECT_EQ(d.Translate(4)[4], 5u);
    schemetest::PageOut p = d.PageData(4, 0);
    ASSERT_TRUE(p.call.Ok()) << p.call.Text();
    for (unsigned s = 1; s <= 4; ++s) EXPECT_FALSE(p.Programmed(s));
    EXPECT_TRUE(d.PageData(3, 0).Programmed(1));
    EXPECT_TRUE(d.Destroy().Ok());
}

}  // namespace
