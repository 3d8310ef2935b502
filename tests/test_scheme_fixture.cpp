// The scheme fixture itself: the geometry driver on other device shapes, images as blocks at
// chosen positions on each FPGA path, per-socket faults and the expected-page compare.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "AlgorithmTypes.h"
#include "ErrorCodes.h"
#include "SchemeFixture.h"

namespace {

using schemetest::Geometry;
using schemetest::SchemeDriver;
using schemetest::SchemeFixture;
using schemetest::SchemeJob;

struct Shape {
    const char* name;
    Geometry geo;
};

class DriverShapes : public ::testing::TestWithParam<Shape> {};

TEST_P(DriverShapes, SkipSchemeOnAnotherGeometry) {
    const Geometry g = GetParam().geo;
    SchemeDriver d(g);
    d.PatternImage(3);
    ASSERT_TRUE(d.Build(0x1).Ok());
    EXPECT_TRUE(d.EventLogHas("Bad blocking scheme = Skip Bad Blocks"));
    ASSERT_TRUE(d.Init().Ok());
    schemetest::Call scan = d.ReportBad({{4, {1, 2}}, {2, {g.blocks - 1}}});
    ASSERT_TRUE(scan.Ok()) << scan.Text();
    EXPECT_EQ(scan.result, 0);
    EXPECT_EQ(d.BadListed(4), (std::vector<ULONG>{1, 2}));
    EXPECT_EQ(d.ProgBlocks(), g.blocks - g.maxBad);
    EXPECT_EQ(d.Scheme()->NumWordsProgPerPageGet(0, 0), g.PageBytes() / g.WordBytes());
    const std::array<ULONG, 5> p = d.Translate(1);
    EXPECT_EQ(p[4], 3u);
    EXPECT_EQ(p[3], 1u);
    EXPECT_EQ(d.PhysMap(2, d.ProgBlocks()).back(), g.blocks - g.maxBad - 1);

    // Page 1 of logical block 2: the image's bytes, one buffer for all sockets.
    schemetest::PageOut page = d.PageData(2, 1);
    ASSERT_TRUE(page.call.Ok()) << page.call.Text();
    EXPECT_EQ(page.mode, BadBlockMgr::DATA_MODE_SAME);
    const size_t at = (size_t(2) * g.pagesPerBlock + 1) * g.PageBytes();
    const std::vector<uint8_t> want(d.Image().begin() + long(at),
                                    d.Image().begin() + long(at + g.PageBytes()));
    for (unsigned s = 1; s <= 4; ++s) EXPECT_EQ(page.socket[s], want) << "socket " << s;
    // Past the image: error 40, no message.
    schemetest::PageOut past = d.PageData(3, 0);
    EXPECT_TRUE(past.call.raised);
    EXPECT_EQ(past.call.code, ERR_OUT_OF_RANGE);
    EXPECT_FALSE(past.call.hasMessage);

    EXPECT_TRUE(d.Destroy().Ok());
    EXPECT_EQ(d.PoolLive(), d.PoolLiveAtStart());
}

INSTANTIATE_TEST_SUITE_P(
    Shapes, DriverShapes,
    ::testing::Values(Shape{"ThisDevice", Geometry::ThisDevice()},
                      Shape{"Blocks2048", Geometry::Blocks(2048)},
                      Shape{"Blocks4096", Geometry::Blocks(4096)},
                      Shape{"SmallPage", Geometry::SmallPage()},
                      Shape{"LargePage4K", Geometry::LargePage4K()},
                      Shape{"Bus16", Geometry::Bus16()}),
    [](const ::testing::TestParamInfo<Shape>& i) { return std::string(i.param.name); });

TEST(SchemeDriverCalls, AcceptanceFailureAndRaisedErrorsAreVisible) {
    SchemeDriver d(Geometry::Blocks(2048));
    d.Set("Required good block area: Start block", 2040);
    d.Set("Required good block area: Number of blocks", 9);
    ASSERT_TRUE(d.Build(0x1).Ok());
    schemetest::Call c = d.Init();
    EXPECT_TRUE(c.raised);
    EXPECT_EQ(c.code, ERR_ALG_FAILED);
    EXPECT_EQ(c.message, "NeededGoodBlock area exceeds device size.");

    d.Set("Required good block area: Number of blocks", 8);
    ASSERT_TRUE(d.Init().Ok());
    d.host().FailPolicySet(sim::HostStandIn::FailPolicy::Stop);
    schemetest::Call scan = d.ReportBad({{3, {0}}});
    EXPECT_NE(scan.result, 0);  // the host answered the report with 0
    EXPECT_EQ(d.EventLogFind("Block 0"), "Block 0 is bad on Skt3");
    ASSERT_EQ(d.FailReportsOf(3).size(), 1u);
    EXPECT_EQ(d.FailReportsOf(3)[0].op, AlgorithmTypes::READ);
    EXPECT_TRUE(d.FailReportsOf(4).empty());
}

TEST(SchemeFixtureJob, ImageBlocksAtChosenPositionsOnEveryPath) {
    for (jobtest::Path path : {jobtest::Path::CPU, jobtest::Path::SM, jobtest::Path::TL}) {
        SchemeFixture f(path);
        f.SelectBlocksBelow(8);
        SchemeJob job;
        job.bad[4] = {3};
        job.imageAt = {{0, SchemeFixture::Block(11)}, {5, SchemeFixture::Block(12)},
                       {6, SchemeFixture::Block(13)}};
        schemetest::SchemeOutcome o = f.RunJob(job);
        for (size_t k = 0; k < o.results.size(); ++k)
            EXPECT_TRUE(o.results[k].Ok()) << jobtest::PathName(path) << " " << k << ": " << o.results[k];
        EXPECT_EQ(f.ImageBlocks(), 7u);
        for (unsigned s = 1; s <= 4; ++s) EXPECT_TRUE(o.socket[s].imageMismatch.empty()) << s;
        const std::vector<uint8_t> blk = SchemeFixture::Block(12);
        const std::vector<uint8_t> page3(blk.begin() + 3 * long(f.kPageBytes),
                                         blk.begin() + 4 * long(f.kPageBytes));
        EXPECT_TRUE(f.PageIs(4, 6, 3, page3)) << jobtest::PathName(path);  // logical 5 skips 3
        EXPECT_TRUE(f.PageIs(1, 5, 3, page3)) << jobtest::PathName(path);
        EXPECT_TRUE(f.PageErased(4, 2, 0));  // logical 1 to 4 were not given: not programmed
        EXPECT_TRUE(f.PageErased(1, 4, 63));
        EXPECT_EQ(f.ContractFaults(), 0u) << f.ContractFaultText();
    }
}

TEST(SchemeFixtureJob, FaultsHitTheirSocketOnly) {
    SchemeFixture f(jobtest::Path::SM);
    f.SelectBlocksBelow(4);
    SchemeJob job;
    job.imageBlocks = 4;
    job.faults[2] = {schemetest::ProgramFail(1, 0)};
    job.faults[3] = {schemetest::EraseFail(2)};
    schemetest::SchemeOutcome o = f.RunJob(job);
    EXPECT_EQ(o.FailedSockets(), 0x6u);  // sockets 2 and 3
    ASSERT_FALSE(o.socket[2].fails.empty());
    EXPECT_EQ(o.socket[2].fails[0].op, AlgorithmTypes::PROGRAM);
    ASSERT_FALSE(o.socket[3].fails.empty());
    EXPECT_EQ(o.socket[3].fails[0].op, AlgorithmTypes::ERASE);
    EXPECT_FALSE(o.socket[2].inJob);
    EXPECT_TRUE(o.socket[1].inJob);
    EXPECT_TRUE(o.socket[4].imageMismatch.empty());
}

TEST(SchemeFixtureJob, PageCompareNamesTheFirstDifference) {
    SchemeFixture f;
    f.DevicePageWrite(3, 0, 0, {0x10, 0x11, 0x12, 0x13});
    EXPECT_TRUE(f.PageIs(3, 0, 0, {0x11, 0x12}, 1));
    ::testing::AssertionResult r = f.PagesAre({{3, 0, 0, {0x10, 0x11, 0x22, 0x13}},
                                               {3, 0, 1, {0xFF}},
                                               {2, 0, 0, std::vector<uint8_t>(4, 0xFF), 2110}});
    EXPECT_FALSE(r);
    const std::string m = r.message();
    EXPECT_NE(m.find("socket 3 block 0 page 0: 1 of 4 bytes differ, first at byte 2\n"
                     "  device   [0] 10 11 12 13\n  expected [0] 10 11 22 13\n"),
              std::string::npos)
        << m;
    EXPECT_EQ(m.find("page 1"), std::string::npos) << m;
    EXPECT_NE(m.find("socket 2 block 0 page 0: 4 bytes from column 2110 pass the page end"),
              std::string::npos)
        << m;
}

}  // namespace
