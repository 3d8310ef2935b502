// Whole jobs under the schemes that leave pages or bad blocks unprogrammed or find their own
// marks: the MLC page lists, the erased-page skip of program jobs, "None_IgnoreBB" and the
// page-check detection of "Skip MTK8636".
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "AlgorithmTypes.h"
#include "BadBlockMgr.h"
#include "ErrorCodes.h"
#include "SchemeFixture.h"
#include "SimKernel.h"

namespace {

using jobtest::JobFixture;
using jobtest::Op;
using schemetest::kNone;
using schemetest::SchemeFixture;
using schemetest::SchemeJob;
using schemetest::SchemeOutcome;

const std::vector<Op> kFreshJob = {Op::PowerUp, Op::Program, Op::Verify};
const std::vector<uint8_t> kErasedPage(JobFixture::kPageBytes, 0xFF);

std::vector<uint8_t> ImagePage(const std::vector<uint8_t>& image, uint32_t block, uint32_t page) {
    const size_t off = (size_t(block) * JobFixture::kPagesPerBlock + page) * JobFixture::kPageBytes;
    return std::vector<uint8_t>(image.begin() + long(off),
                                image.begin() + long(off + JobFixture::kPageBytes));
}

// ---- MLC page lists ----------------------------------------------------------------------

struct MlcCase {
    ULONG id;
    std::vector<uint32_t> skipped;  // pages of logical block 0 left erased (on this device)
};

class MlcPages : public ::testing::TestWithParam<MlcCase> {};

TEST_P(MlcPages, ListedPagesOfLogicalBlock0StayErasedOnEverySocket) {
    const MlcCase& c = GetParam();
    SchemeFixture f;
    SchemeJob job;
    job.scheme = c.id;
    job.image = JobFixture::PatternImage(2);
    job.bad[3] = {0};  // logical 0 moves to block 1 there: the list follows the logical block
    job.bad[2] = {1};  // logical 1 moves to block 2 and is programmed whole
    job.ops = kFreshJob;
    job.policy = sim::HostStandIn::FailPolicy::Continue;  // keep socket 3 despite its block 0
    SchemeOutcome o = f.RunJob(job);
    for (const auto& r : o.results) EXPECT_TRUE(r.Ok()) << r;  // verify skips those pages too
    for (unsigned s = 1; s <= 4; ++s) {
        const ULONG b0 = o.socket[s].phys[0];
        for (uint32_t p = 0; p < JobFixture::kPagesPerBlock; ++p) {
            const bool skipped = std::count(c.skipped.begin(), c.skipped.end(), p) != 0;
            EXPECT_EQ(f.DevicePage(s, b0, p), skipped ? kErasedPage : ImagePage(job.image, 0, p))
                << "socket " << s << " page " << p;
        }
        EXPECT_EQ(f.DeviceBlock(s, o.socket[s].phys[1]), f.ImageBlock(1)) << "socket " << s;
    }
    EXPECT_EQ(o.socket[3].phys[0], 1u);
    EXPECT_EQ(o.socket[2].phys[1], 2u);
}

INSTANTIATE_TEST_SUITE_P(
    Lists, MlcPages,
    ::testing::Values(MlcCase{0x62, {2, 3, 4, 5}}, MlcCase{0x8a, {4, 5, 6, 7, 8, 9}},
                      MlcCase{0xb0, {4, 5, 6, 7, 8, 9}}, MlcCase{0xba, {4, 5, 6, 7, 8, 9}}),
    [](const ::testing::TestParamInfo<MlcCase>& i) {
        char b[16];
        std::snprintf(b, sizeof b, "Id%lX", (unsigned long)i.param.id);
        return std::string(b);
    });

TEST(MlcPages, ReadBackReturnsTheSkippedPagesAsTheDeviceHoldsThem) {
    SchemeFixture f;
    SchemeJob job;
    job.scheme = 0x62;
    job.imageBlocks = 1;
    job.ops = kFreshJob;
    f.RunJob(job);
    ImagePageInfo w = f.ReadWindow(0, 1);
    ASSERT_TRUE(f.Read(w).Ok());
    const std::vector<uint8_t>& got = f.ReadBuffer();
    EXPECT_EQ(std::vector<uint8_t>(got.begin() + 2 * JobFixture::kPageBytes,
                                   got.begin() + 3 * JobFixture::kPageBytes),
              kErasedPage);
    EXPECT_EQ(std::vector<uint8_t>(got.begin(), got.begin() + JobFixture::kPageBytes),
              ImagePage(f.host().Image(), 0, 0));
}

// ---- erased pages of program jobs (MLC3) ---------------------------------------------------

TEST(ErasedPageSkip, AllFfPagesAreLeftOutOfProgramOperationsOnly) {
    struct Row {
        u32 opCode;
        bool skips;
    } rows[] = {{3, true}, {10, false}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.opCode);
        SchemeFixture f;
        std::vector<uint8_t> image = JobFixture::PatternImage(6);
        const size_t page7 = (5u * JobFixture::kPagesPerBlock + 7) * JobFixture::kPageBytes;
        const size_t page8 = page7 + JobFixture::kPageBytes;
        std::fill(image.begin() + long(page7), image.begin() + long(page8 + JobFixture::kPageBytes),
                  0xFF);
        image[page8 + JobFixture::kPageBytes - 1] = 0x00;  // one byte, in the spare part
        f.host().JobOpCodeSet(r.opCode);
        SchemeJob job;
        job.scheme = 0x8b;
        job.image = image;
        job.bad[1] = {2};
        job.ops = kFreshJob;
        SchemeOutcome o = f.RunJob(job);
        for (const auto& res : o.results) EXPECT_TRUE(res.Ok()) << res;
        // The host's operation code stays as set for the whole job, so the verify pass
        // leaves the page out as well.
        const size_t skips = f.ConsoleCount("Page Skip on Blk = 5, Page = 7\n");
        EXPECT_EQ(skips != 0, r.skips);
        EXPECT_EQ(f.ConsoleCount("Page Skip on Blk = 5, Page = 8\n"), 0u);
        EXPECT_EQ(f.ConsoleCount("Page Skip on Blk = "), skips);  // no other page
        for (unsigned s = 1; s <= 4; ++s) EXPECT_TRUE(o.socket[s].imageMismatch.empty()) << s;
        EXPECT_EQ(f.DevicePage(1, o.socket[1].phys[5], 8), ImagePage(image, 5, 8));
    }
}

// ---- None_IgnoreBB -----------------------------------------------------------------------

TEST(NoneIgnoreBB, BadBlockIsLeftOutOnItsSocketOnlyAndNothingFails) {
    SchemeFixture f;
    SchemeJob job;
    job.scheme = 0x111;
    job.imageBlocks = 8;
    job.bad[3] = {7};  // DUT 1
    SchemeOutcome o = f.RunJob(job);
    for (const auto& r : o.results) EXPECT_TRUE(r.Ok()) << r;
    EXPECT_EQ(o.progBlocks, 1024u);
    EXPECT_EQ(o.readBlocks, 1024u);
    EXPECT_EQ(o.socket[3].phys[7], kNone);  // no block there, not block 0
    EXPECT_EQ(o.socket[3].phys[6], 6u);
    EXPECT_TRUE(o.socket[3].badTouched.empty());
    EXPECT_EQ(o.socket[3].imageMismatch, (std::vector<uint32_t>{7}));
    for (unsigned s : {1u, 2u, 4u}) {
        EXPECT_EQ(o.socket[s].phys[7], 7u);
        EXPECT_TRUE(o.socket[s].imageMismatch.empty()) << s;
    }
    for (unsigned s = 1; s <= 4; ++s) EXPECT_TRUE(o.socket[s].fails.empty()) << s;
    // Once per pass that hands over page 0: program and verify.
    EXPECT_EQ(f.ConsoleCount("   Drop Block 7, Skt 3\n"), 2u);
    EXPECT_EQ(f.ConsoleCount("   Drop Block "), 2u);
}

TEST(NoneIgnoreBB, Block0AndAnOverfullListAreAcceptedTheBlocksPastTheListProgrammed) {
    SchemeFixture f;
    // Socket 2: block 0 and 21 more bad by their marks (the blocks still take programs).
    std::vector<uint32_t> bad = {0};
    for (uint32_t b = 10; b < 31; ++b) bad.push_back(b);
    for (uint32_t b : bad) f.DeviceByteSet(2, b, 0, JobFixture::kMainBytes, 0x00);
    SchemeJob job;
    job.scheme = 0x111;
    job.imageBlocks = 2;
    job.ops = kFreshJob;
    SchemeOutcome o = f.RunJob(job);
    // No acceptance failure. Block 0 is programmed there as everywhere; only its verify
    // finds the mark byte the unerased block keeps.
    for (const auto& r : o.socket[2].fails) {
        EXPECT_EQ(r.op, AlgorithmTypes::VERIFY);
        EXPECT_EQ(r.address, 0u);
    }
    EXPECT_EQ(o.socket[2].badFound, 22u);
    EXPECT_EQ(o.socket[2].badListed.size(), 21u);
    EXPECT_EQ(o.socket[2].phys[0], 0u);
    const std::vector<uint8_t> dev = f.DevicePage(2, 0, 0), img = ImagePage(f.host().Image(), 0, 0);
    EXPECT_TRUE(std::equal(dev.begin(), dev.begin() + JobFixture::kMainBytes, img.begin()));
    EXPECT_EQ(o.socket[2].phys[29], kNone);  // the 21st listed
    EXPECT_EQ(o.socket[2].phys[30], 30u);    // the 22nd is past the list: kept
}

TEST(NoneIgnoreBB, ALogicalBlockPastTheDeviceIsRefused) {
    SchemeFixture f;
    SchemeJob job;
    job.scheme = 0x111;
    job.imageBlocks = 1;
    job.ops = {Op::PowerUp};
    f.RunJob(job);
    ULONG phys[4] = {};
    try {
        f.Scheme()->BlockNumTranslate(1024, phys);
        ADD_FAILURE() << "translated past the device";
    } catch (const sim::HostError& e) {
        EXPECT_EQ(e.code, ERR_OUT_OF_RANGE);
    }
}

// ---- Skip MTK8636 --------------------------------------------------------------------------

TEST(Mtk8636, PageCheckFindsMarksAtTheMiddleOfTheMainArea) {
    struct Mark {
        unsigned socket;
        uint32_t block, page, column;
    };
    const Mark marks[] = {
        {2, 3, 1, 1024},  // bad on socket 2 only
        {1, 6, 0, 1025},  // bad on socket 1
        {2, 4, 0, 1026},  // not a mark position
        {2, 5, 2, 1024},  // not a checked page
        {3, 8, 0, 2048},  // the factory position: not looked at
    };
    for (bool detection : {true, false}) {
        SCOPED_TRACE(detection);
        SchemeFixture f;
        for (const Mark& m : marks) f.DeviceByteSet(m.socket, m.block, m.page, m.column, 0x00);
        SchemeJob job;
        job.scheme = 0x122;
        if (detection) job.settings = {{"bad block detection", 1}};
        job.imageBlocks = 1;
        job.ops = {Op::PowerUp};
        SchemeOutcome o = f.RunJob(job);
        ASSERT_TRUE(o.results[0].Ok()) << o.results[0];
        EXPECT_EQ(f.ConsoleCount("BBMARKPOS1 = 0x1024\n"), 1u);
        EXPECT_EQ(f.ConsoleCount("BBMARKPOS2 = 0x1025\n"), 1u);
        if (detection) {
            EXPECT_EQ(o.socket[2].badListed, (std::vector<ULONG>{3}));
            EXPECT_EQ(o.socket[1].badListed, (std::vector<ULONG>{6}));
            EXPECT_TRUE(o.socket[3].badListed.empty());
        } else {  // the algorithm's own marks: spare byte 0
            EXPECT_TRUE(o.socket[2].badListed.empty());
            EXPECT_TRUE(o.socket[1].badListed.empty());
            EXPECT_EQ(o.socket[3].badListed, (std::vector<ULONG>{8}));
        }
        EXPECT_TRUE(o.socket[4].badListed.empty());
    }
}

}  // namespace
