// QMP copies with one rule each: mixed on-chip ECC by partition, the boot loader's block
// map with SmartMedia codes, 256 partitions, the UBI exemption and dropped blocks, and the
// XOR address map. Jobs on the scheme fixture with partitions of a few blocks; other
// geometries through the registry (SchemeDriver).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "AlgorithmTypes.h"
#include "BadBlockMgr.h"
#include "EccGen.h"
#include "SchemeDriver.h"
#include "SchemeFixture.h"
#include "SchemeTestHelpers.h"
#include "SimKernel.h"

namespace {

using schemetest::kNone;
using schemetest::SchemeFixture;
using schemetest::SchemeJob;
using schemetest::SchemeOutcome;
using schemetest::Commits;
using schemetest::Down;
using schemetest::ExpectAllOk;
using schemetest::Refusal;
using schemetest::Settings;
using schemetest::Without;
using Ev = sim::HostStandIn::BlockSelectEvent;

constexpr ULONG kUnused = 0xFFFFFFFFu;
constexpr uint32_t kBlocks = 1024, kMain = 2048, kPage = 2112;

using Part = schemetest::PartitionKeyRow;

// The keys of `count` partitions: the given ones first, the others unused.
Settings Keys(const std::vector<Part>& parts, unsigned count = 16) {
    return schemetest::PartitionKeyRows(parts, "QMP", {kUnused, 0, 0}, count);
}
std::vector<ULONG> Deselected(const SchemeOutcome& o) {
    std::vector<ULONG> v;
    for (const Ev& e : o.selections)
        if (e.what == Ev::SET) v.push_back(e.block);
    return v;
}

// ---- SmartMedia code, bit by bit as the format states it ------------------------------------

int Parity(unsigned v) {
    int p = 0;
    for (; v != 0; v >>= 1) p ^= int(v & 1);
    return p;
}
// Returns {lpLow, lpHigh, cp}: the three spare bytes in the order the boot page stores them.
std::vector<uint8_t> SmartMediaRef(const uint8_t* d) {
    static const unsigned kMask[6] = {0x55, 0xAA, 0x33, 0xCC, 0x0F, 0xF0};
    unsigned c = 0, a = 0, b = 0;
    for (unsigned j = 0; j < 256; ++j) {
        for (int k = 0; k < 6; ++k) c ^= unsigned(Parity(d[j] & kMask[k])) << k;
        if (Parity(d[j])) {
            a ^= j;
            b ^= ~j & 0xFF;
        }
    }
    auto inter = [&](int hi) {  // A(hi) B(hi) A(hi-1) B(hi-1) ... from bit 7 down
        unsigned v = 0;
        for (int k = hi; k > hi - 4; --k) v = v << 2 | ((a >> k & 1) << 1) | (b >> k & 1);
        return uint8_t(~v);
    };
    return {inter(3), inter(7), uint8_t(((~c & 0x3F) << 2) | 3)};
}

TEST(SmartMediaEcc, MatchesTheBitwiseDefinition) {
    std::vector<uint8_t> chunk(256, 0x00);
    chunk[0] = 0x01;
    EXPECT_EQ(SmartMediaRef(chunk.data()), (std::vector<uint8_t>{0xAA, 0xAA, 0xAB}));
    std::vector<uint8_t> ff(256, 0xFF), zero(256, 0x00);
    EXPECT_EQ(SmartMediaRef(ff.data()), (std::vector<uint8_t>{0xFF, 0xFF, 0xFF}));
    EXPECT_EQ(SmartMediaRef(zero.data()), (std::vector<uint8_t>{0xFF, 0xFF, 0xFF}));
    uint32_t s = 7;
    for (int round = 0; round < 40; ++round) {
        for (auto& x : chunk) x = uint8_t((s = s * 1103515245u + 12345u) >> 24);
        if (round < 16) {  // single bits
            std::fill(chunk.begin(), chunk.end(), 0);
            chunk[size_t(round * 17)] = uint8_t(1u << (round % 8));
        }
        UCHAR hi = 0, lo = 0, cp = 0;
        SmartMediaEcc21(chunk.data(), &hi, &lo, &cp);
        EXPECT_EQ((std::vector<uint8_t>{lo, hi, cp}), SmartMediaRef(chunk.data())) << round;
    }
}

// ---- 0x103: on-chip ECC from partition 2 on --------------------------------------------------

TEST(MixedEcc, VerifyLeavesSpareOutFromPartitionTwoOnAndTurboLaneIsOff) {
    SchemeFixture f(jobtest::Path::SM);
    SchemeJob job;
    job.scheme = 0x103;
    job.settings = Keys({{0, 3, 2}, {4, 7, 2}});
    job.image = jobtest::JobFixture::SparePatternImage(8);
    job.ops = {jobtest::Op::PowerUp, jobtest::Op::Erase, jobtest::Op::Program};
    SchemeOutcome o = f.RunJob(job);
    ExpectAllOk(o);
    EXPECT_TRUE(o.LogHas("Disable TL as On-Chip ECC enabled."));
    EXPECT_EQ(f.Scheme()->HasSpecialBBmark(), 0);
    EXPECT_EQ(f.Scheme()->GetSpecialBBmark(), nullptr);
    for (int b : {0, 3}) EXPECT_EQ(f.Scheme()->QueryExpOnChipECCState(b), 0) << b;
    for (int b : {4, 5, 1023}) EXPECT_EQ(f.Scheme()->QueryExpOnChipECCState(b), 15) << b;

    // A spare byte changed behind the program: block 1 (below partition 2) on socket 4,
    // block 5 on socket 3.
    f.DeviceByteSet(4, 1, 0, kMain + 7, uint8_t(~f.DevicePage(4, 1, 0)[kMain + 7]));
    f.DeviceByteSet(3, 5, 0, kMain + 7, uint8_t(~f.DevicePage(3, 5, 0)[kMain + 7]));
    jobtest::OpResult v = f.Run(jobtest::Op::Verify);
    EXPECT_FALSE(v.raised) << v;
    // Socket 4 fails (and leaves the job); socket 3 passes.
    EXPECT_EQ(f.FailedDuts(), 1u << 0);
    EXPECT_EQ(f.FailReportsOf(AlgorithmTypes::VERIFY).size(), 1u);
    EXPECT_TRUE(f.EventLogHas("Verify blk 1 page 0 - fail Skt4"));
}

TEST(MixedEcc, UnusedPartitionTwoAnswersZeroEverywhere) {
    SchemeFixture f;
    SchemeJob job;
    job.scheme = 0x103;
    job.settings = Keys({{0, 9, 4}});
    job.ops = {jobtest::Op::PowerUp};
    ExpectAllOk(f.RunJob(job));
    for (int b : {0, 100, 1023}) EXPECT_EQ(f.Scheme()->QueryExpOnChipECCState(b), 0) << b;
}

// ---- 0x105: the boot page ----------------------------------------------------------------------

// Page 0 of logical block 0 as the boot loader reads it, from the image page and the
// socket's map.
std::vector<uint8_t> BootPage(const std::vector<uint8_t>& imagePage, const std::vector<ULONG>& phys) {
    std::vector<uint8_t> p(imagePage.begin(), imagePage.begin() + kMain);
    for (unsigned j = 1; j <= 32; ++j) p[8 + j - 1] = phys[j] == kNone ? 0xFF : uint8_t(phys[j]);
    std::vector<uint8_t> spare(64, 0xFF);
    for (unsigned c = 0; c < 8; ++c) {
        const std::vector<uint8_t> e = SmartMediaRef(p.data() + 256 * c);
        std::copy(e.begin(), e.end(), spare.begin() + 4 * c);
    }
    p.insert(p.end(), spare.begin(), spare.end());
    return p;
}

TEST(EccBootLoader, BootPagePerSocketCarriesItsMapAndCodes) {
    SchemeFixture f;
    SchemeJob job;
    job.scheme = 0x105;
    // Logical 16-19 lie outside every partition.
    // Spare byte 0 of the boot page carries a code byte, not an erased mark.
    job.settings = Keys({{0, 15, 10}, {20, 40, 10}});
    job.settings.push_back({"Check BB Marker In DataFile", 0});
    job.imageBlocks = 2;
    job.image = jobtest::JobFixture::SparePatternImage(2);  // spare bytes not erased
    job.bad[3] = {3};
    job.bad[2] = {1, 2, 22};
    SchemeOutcome o = f.RunJob(job);
    ExpectAllOk(o);
    const std::vector<uint8_t> img0(job.image.begin(), job.image.begin() + kPage);
    EXPECT_EQ(o.socket[4].phys[3], 3u);
    EXPECT_EQ(o.socket[3].phys[3], 4u);
    for (unsigned s = 1; s <= 4; ++s) {
        SCOPED_TRACE(s);
        const std::vector<uint8_t> want = BootPage(img0, o.socket[s].phys);
        EXPECT_TRUE(f.PageIs(s, o.socket[s].phys[0], 0, want));
        EXPECT_EQ(want[8 + 15], 0xFF);  // logical 16
        // The image's own pages elsewhere.
        EXPECT_EQ(f.DevicePage(s, o.socket[s].phys[0], 1),
                  std::vector<uint8_t>(job.image.begin() + kPage, job.image.begin() + 2 * kPage));
        EXPECT_EQ(f.DeviceBlock(s, o.socket[s].phys[1]), f.ImageBlock(1));
    }
    EXPECT_EQ(f.DevicePage(4, 0, 0)[10], 0x03);
    EXPECT_EQ(f.DevicePage(3, 0, 0)[10], 0x04);
    EXPECT_NE(f.PageHead(4, 0, 0, 3, kMain), f.PageHead(3, 0, 0, 3, kMain));
}

TEST(EccBootLoader, OtherGeometriesAreRefused) {
    for (const schemetest::Geometry& g :
         {schemetest::Geometry::Bus16(), schemetest::Geometry::LargePage4K(),
          schemetest::Geometry::SmallPage()}) {
        schemetest::SchemeDriver d(g);
        for (const auto& s : Keys({{0, 15, 10}})) d.Set(s.first, s.second);
        ASSERT_TRUE(d.Build(0x105).Ok());
        schemetest::Call c = d.Init();
        EXPECT_TRUE(c.raised);
        EXPECT_EQ(c.code, 553u);
        EXPECT_NE(c.message.find("Skip ECC BL: the boot page is laid out for 2048 + 64-byte pages"),
                  std::string::npos)
            << c.message;
        d.Destroy();
    }
}

// ---- 0x109, 0x127, 0x114: the template over P partitions ----------------------------------------

struct WideRow {
    const char* name;
    ULONG scheme;
    unsigned parts;
};
void PrintTo(const WideRow& r, std::ostream* os) { *os << r.name; }
class QmpWide : public ::testing::TestWithParam<WideRow> {};

TEST_P(QmpWide, MapsSelectsAndCommitsOverItsPartitionCount) {
    const WideRow& c = GetParam();
    SchemeFixture f;
    SchemeJob job;
    job.scheme = c.scheme;
    job.settings = Keys({{2, 6, 3}, {7, 10, 2}, {11, 13, 1}}, c.parts);
    job.imageBlocks = 12;
    job.bad[3] = {2, 3};
    job.bad[1] = {3, 4, 5};
    SchemeOutcome o = f.RunJob(job);
    EXPECT_EQ(o.progBlocks, kBlocks);
    EXPECT_EQ(std::vector<ULONG>(o.socket[3].phys.begin(), o.socket[3].phys.begin() + 12),
              (std::vector<ULONG>{kNone, kNone, 4, 5, 6, 7, 8, 7, 8, 9, 10, 11}));
    EXPECT_EQ(o.FailedSockets(), 0x1u);
    EXPECT_TRUE(o.LogHas("Not enough blocks in partition 0 on SKT 1 \n"));
    EXPECT_EQ(o.socket[3].imageMismatch, (std::vector<uint32_t>{0, 1, 5, 6, 9, 10}));
    // The tail behind partition 3 at index 3, the gaps, one commit per index.
    std::vector<ULONG> want = Down(kBlocks, 12);
    for (ULONG b : {10u, 9u, 6u, 5u, 1u, 0u}) want.push_back(b);
    EXPECT_EQ(Deselected(o), want);
    EXPECT_EQ(Commits(o), size_t(c.parts));
}

INSTANTIATE_TEST_SUITE_P(Rows, QmpWide,
                         ::testing::Values(WideRow{"Grenlow", 0x109, 256},
                                           WideRow{"ThreeByteSam", 0x127, 16}),
                         [](const ::testing::TestParamInfo<WideRow>& i) { return std::string(i.param.name); });

TEST(QmpWide, AllTwoHundredFiftySixUsedTailOnlyAtTheLast) {
    std::vector<Part> parts;
    for (ULONG k = 0; k < 256; ++k) parts.push_back({4 * k + 1, 4 * k + 2, 1});
    SchemeFixture f;
    SchemeJob job;
    job.scheme = 0x109;
    job.settings = Keys(parts, 256);
    job.ops = {jobtest::Op::PowerUp};
    SchemeOutcome o = f.RunJob(job);
    ExpectAllOk(o);
    std::vector<ULONG> want = Down(kBlocks, 1022);  // behind partition 256's data end
    for (ULONG k = 256; k-- > 0;) {
        const std::vector<ULONG> gap = Down(4 * k + 1, k > 0 ? 4 * k - 2 : 0);
        want.insert(want.end(), gap.begin(), gap.end());
    }
    EXPECT_EQ(Deselected(o), want);
    EXPECT_EQ(Commits(o), 256u);
    EXPECT_EQ(o.socket[2].phys[1021], 1021u);
    EXPECT_EQ(o.socket[2].phys[1023], kNone);
}

// The keys past partition 16 are named in full.
SCHEME_REFUSAL_ROWS(
    QmpWideRefusals,
        Refusal{"MissingKeyOfPartition200", 0x109, Without(Keys({{2, 6, 3}}, 256), "QMP Partition 200 Start"), 553,
                "Missing parameter: QMP Partition 200 Start"},
        Refusal{"LayoutChecksNameTheFormattedKeys", 0x114,
                Keys([] {
                    std::vector<Part> parts;
                    for (ULONG k = 0; k < 200; ++k) parts.push_back({2 * k, 2 * k + 1, 1});
                    parts.push_back({398, 400, 1});  // overlaps partition 200
                    return parts;
                }(), 256),
                553,
                "QMP Partition 201 Start = 398 lies at or before QMP Partition 200 End = "
                "399: partitions overlap or are out of order."});

TEST(QmpWide, PageSizesThroughTheRegistry) {
    schemetest::Geometry g;
    g.mainBytes = 8192;
    g.spareBytes = 448;
    g.blocks = 256;
    for (ULONG id : {0x109u, 0x127u, 0x114u}) {
        SCOPED_TRACE(id);
        schemetest::SchemeDriver d(g);
        for (const auto& s : Keys({{2, 6, 3}}, 256)) d.Set(s.first, s.second);
        ASSERT_TRUE(d.Build(id).Ok());
        schemetest::Call c = d.Init();
        if (id == 0x114) {
            EXPECT_TRUE(c.Ok()) << c.Text();
            d.ReportBad({{2, {3}}});
            EXPECT_EQ(d.Translate(2)[2], 2u);
            EXPECT_EQ(d.Translate(3)[2], 4u);
        } else {
            EXPECT_EQ(c.code, 553u);
            EXPECT_EQ(c.message, "Page Size is not supported");
        }
        d.Destroy();
    }
}

// ---- 0x114: UBI exemption and dropped blocks ----------------------------------------------------

struct UbiRow {
    const char* name;
    bool mtd1;           // "MTD1 Start block" = 0
    bool dataInBlock8;
    unsigned failed;     // host mask of failed sockets
};
void PrintTo(const UbiRow& r, std::ostream* os) { *os << r.name; }
class GrenlowUbi : public ::testing::TestWithParam<UbiRow> {};

TEST_P(GrenlowUbi, BlocksBeyondTheirPartitionGetNoBlock) {
    const UbiRow& c = GetParam();
    SchemeFixture f;
    SchemeJob job;
    job.scheme = 0x114;
    job.settings = Keys({{0, 9, 10}}, 256);
    if (c.mtd1) job.settings.push_back({"MTD1 Start block", 0});
    std::map<uint32_t, std::vector<uint8_t>> at;
    for (uint32_t b = 0; b < 8; ++b) at[b] = SchemeFixture::Block(b + 1);
    at[8] = at[9] = std::vector<uint8_t>(size_t(kPage) * 64, 0xFF);
    if (c.dataInBlock8) at[8][size_t(kPage) * 5 + 100] = 0x5A;  // page 5
    job.imageAt = at;
    job.bad[2] = {3, 5};
    sim::kernel::ConsoleClear();
    SchemeOutcome o = f.RunJob(job);
    EXPECT_EQ(o.FailedSockets(), c.failed);
    EXPECT_EQ(o.socket[2].phys[7], 9u);
    EXPECT_EQ(o.socket[2].phys[8], kNone);
    EXPECT_EQ(o.socket[2].phys[9], kNone);
    EXPECT_EQ(o.socket[4].phys[9], 9u);
    EXPECT_EQ(f.ConsoleCount("m_dwBlockMap[3][8]=ffffffff\n") > 0, c.mtd1);
    if (!c.mtd1) {
        EXPECT_TRUE(o.LogHas("Not enough blocks in partition 0 on SKT 2 \n"));
        return;
    }
    EXPECT_EQ(o.LogCount("Not enough blocks"), 0u);
    if (c.dataInBlock8) {
        ASSERT_EQ(o.socket[2].fails.size(), 1u);
        EXPECT_EQ(o.socket[2].fails[0].op, AlgorithmTypes::PROGRAM);
        EXPECT_EQ(o.socket[2].fails[0].address, (8u << 12) | 5u);
        EXPECT_TRUE(o.LogHas("Block 8 does not fit its partition on SKT 2: page 5 holds data that "
                             "would be lost\n"));
        return;
    }
    ExpectAllOk(o);
    for (unsigned s = 1; s <= 4; ++s)
        EXPECT_EQ(o.socket[s].imageMismatch, (s == 2 ? std::vector<uint32_t>{8, 9} : std::vector<uint32_t>{})) << s;
    // Page data: NULL for socket 2 (DUT 2) only, for the dropped blocks only.
    ImagePageInfo w = f.Window(0, 10);
    for (ULONG blk : {7u, 8u}) {
        BadBlockMgr::DATA_MODE_E mode = BadBlockMgr::DATA_MODE_SAME;
        UCHAR* data[4] = {};
        f.Scheme()->PageDataGet(blk, 0, mode, data, w);
        EXPECT_EQ(mode, blk == 8 ? BadBlockMgr::DATA_MODE_PER_DUT : BadBlockMgr::DATA_MODE_SAME);
        for (int i = 0; i < 4; ++i) EXPECT_EQ(data[i] == nullptr, blk == 8 && i == 2) << blk << " " << i;
    }
    BadBlockMgr::DATA_MODE_E mode;
    UCHAR* data[4] = {};
    EXPECT_EQ(schemetest::Raised([&] { f.Scheme()->PageDataGet(kBlocks, 0, mode, data, w); }).code, 40u);
    EXPECT_EQ(schemetest::Raised([&] { f.Scheme()->PageDataGet(0, 64, mode, data, w); }).code, 40u);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, GrenlowUbi,
    ::testing::Values(UbiRow{"ExemptBlankDropped", true, false, 0},
                      UbiRow{"ExemptDataDropped", true, true, 1u << 1},
                      UbiRow{"NoMtd1EveryPartitionChecked", false, false, 1u << 1}),
    [](const ::testing::TestParamInfo<UbiRow>& i) { return std::string(i.param.name); });

// ---- 0x56: XOR remapping ----------------------------------------------------------------------------

TEST(XorRemap, SkipsInTargetOrderAndProgramsDeviceBlocks) {
    SchemeFixture f;
    SchemeJob job;
    job.scheme = 0x56;
    job.settings = Keys({{0, 99, 90}});
    job.imageAt = {{0, SchemeFixture::Block(1)}, {30, SchemeFixture::Block(2)},
                   {31, SchemeFixture::Block(3)}, {32, SchemeFixture::Block(4)}};
    job.bad[3] = {1023};
    job.bad[1] = schemetest::Range(992, 1003);  // targets 0-10: one more than the reserve
    sim::kernel::ConsoleClear();
    SchemeOutcome o = f.RunJob(job);
    EXPECT_EQ(f.ConsoleCount("m_dev_blocks = 1024, m_dwStartOffset = 0x18000000\n"), 1u);
    for (ULONG l = 0; l <= 30; ++l) EXPECT_EQ(o.socket[3].phys[l], 992 + l) << l;
    EXPECT_EQ(o.socket[3].phys[31], 960u);
    EXPECT_EQ(o.socket[3].phys[32], 961u);
    EXPECT_EQ(o.socket[4].phys[31], 1023u);
    EXPECT_EQ(o.socket[4].phys[32], 960u);
    EXPECT_EQ(o.socket[4].phys[99], 899u);  // target 99: group 3 -> device group 28
    EXPECT_EQ(o.socket[4].phys[100], kNone);
    EXPECT_EQ(f.DeviceBlock(3, 992), SchemeFixture::Block(1));
    EXPECT_EQ(f.DeviceBlock(3, 1022), SchemeFixture::Block(2));
    EXPECT_EQ(f.DeviceBlock(3, 960), SchemeFixture::Block(3));
    EXPECT_EQ(f.DeviceBlock(3, 961), SchemeFixture::Block(4));
    EXPECT_EQ(f.DeviceBlock(4, 1023), SchemeFixture::Block(3));
    EXPECT_TRUE(o.socket[3].imageMismatch.empty());
    EXPECT_TRUE(o.socket[3].badTouched.empty());
    EXPECT_EQ(o.FailedSockets(), 0x1u);
    EXPECT_TRUE(o.LogHas("Not enough blocks in partition 0 on DUT1 \n"));
    EXPECT_EQ(f.Scheme()->HasSpecialBBmark(), 0);
    // Program deselections in target blocks: the tail behind the data end.
    EXPECT_EQ(Deselected(o), Down(kBlocks, 90));
}

TEST(XorRemap, TwoHundredFiftySixMiBBase) {
    schemetest::SchemeDriver d(schemetest::Geometry::Blocks(2048));
    for (const auto& s : Keys({{31, 40, 5}, {992, 1000, 5}, {2016, 2047, 20}})) d.Set(s.first, s.second);
    ASSERT_TRUE(d.Build(0x56).Ok());
    ASSERT_TRUE(d.Init().Ok());
    d.ReportBad({{2, {0}}});
    EXPECT_EQ(d.Translate(2016)[4], 0u);
    EXPECT_EQ(d.Translate(2016)[2], 1u);  // target 2016 (device 0) bad there
    EXPECT_EQ(d.Translate(992)[2], 1024u);
    EXPECT_EQ(d.Translate(31)[2], 2047u);
    EXPECT_EQ(d.Translate(2047)[4], 31u);
    EXPECT_EQ(d.Translate(2047)[2], kNone);  // one block past the device in target order
    d.Destroy();
}

}  // namespace
