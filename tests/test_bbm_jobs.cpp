// Whole jobs under the reference schemes "None" and "Skip Bad Blocks" on four sockets with
// different bad blocks: where each logical block lands, what the devices hold afterwards,
// and which sockets the acceptance check fails.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "AlgorithmTypes.h"
#include "SchemeFixture.h"
#include "SchemeTable.h"

namespace {

using schemetest::Head;
using schemetest::Range;
using schemetest::SchemeFixture;
using schemetest::SchemeJob;
using schemetest::SchemeOutcome;

TEST(BbmJobs, SkipPlacesEachLogicalBlockOnTheNextGoodBlockPerSocket) {
    SchemeFixture f;
    SchemeJob job;
    job.scheme = 0x1;
    job.bad[4] = {3, 4};
    job.bad[3] = {1};
    job.bad[2] = {5, 7, 900};
    SchemeOutcome o = f.RunJob(job);

    for (size_t k = 0; k < o.results.size(); ++k) EXPECT_TRUE(o.results[k].Ok()) << k << ": " << o.results[k];
    EXPECT_EQ(o.progBlocks, 1004u);
    EXPECT_EQ(o.readBlocks, 1004u);
    EXPECT_EQ(Head(o.socket[4].phys, 8), (std::vector<ULONG>{0, 1, 2, 5, 6, 7, 8, 9}));
    EXPECT_EQ(Head(o.socket[3].phys, 8), (std::vector<ULONG>{0, 2, 3, 4, 5, 6, 7, 8}));
    EXPECT_EQ(Head(o.socket[2].phys, 8), (std::vector<ULONG>{0, 1, 2, 3, 4, 6, 8, 9}));
    EXPECT_EQ(Head(o.socket[1].phys, 8), Range(0, 8));
    EXPECT_EQ(o.socket[2].phys[1003], 1006u);  // the last logical block past all three
    EXPECT_EQ(o.socket[2].badListed, (std::vector<ULONG>{5, 7, 900}));
    for (unsigned s = 1; s <= 4; ++s) {
        EXPECT_TRUE(o.socket[s].fails.empty()) << "socket " << s;
        EXPECT_TRUE(o.socket[s].imageMismatch.empty()) << "socket " << s;
        EXPECT_TRUE(o.socket[s].badTouched.empty()) << "socket " << s;
        EXPECT_TRUE(o.socket[s].inJob);
    }
    EXPECT_TRUE(o.LogHas("Bad blocking scheme = Skip Bad Blocks"));
    EXPECT_TRUE(o.LogHas("Skt4 bad blocks= < 2> 3, 4,"));
    EXPECT_TRUE(o.LogHas("Skt1 bad blocks= < 0>"));
}

TEST(BbmJobs, NoneProgramsOneToOneAndAcceptsAnyBadBlocks) {
    SchemeFixture f;
    SchemeJob job;
    job.scheme = 0x0;
    // Under "None" the device-wide erase erases bad blocks too, which these devices refuse:
    // the fresh devices are programmed without it.
    job.ops = {jobtest::Op::PowerUp, jobtest::Op::Program, jobtest::Op::Verify};
    job.bad[4] = {20};
    job.bad[3] = [] {  // more than the maximum: accepted
        std::vector<uint32_t> v;
        for (uint32_t b = 30; b < 60; ++b) v.push_back(b);
        return v;
    }();
    job.bad[2] = {9};
    SchemeOutcome o = f.RunJob(job);

    for (size_t k = 0; k < o.results.size(); ++k) EXPECT_TRUE(o.results[k].Ok()) << k << ": " << o.results[k];
    EXPECT_EQ(o.progBlocks, 1024u);
    EXPECT_EQ(o.readBlocks, 1024u);
    for (unsigned s = 1; s <= 4; ++s) {
        EXPECT_EQ(o.socket[s].phys, Range(0, 1024)) << "socket " << s;
        EXPECT_TRUE(o.socket[s].fails.empty()) << "socket " << s;
        EXPECT_TRUE(o.socket[s].imageMismatch.empty()) << "socket " << s;
        EXPECT_TRUE(o.socket[s].badTouched.empty()) << "socket " << s;
    }
    EXPECT_EQ(o.socket[3].badFound, 30u);
    EXPECT_TRUE(o.LogHas("Bad blocking scheme = None"));
}

TEST(BbmJobs, NoneAcceptsBlockZeroBadAndProgramsItInPlace) {
    SchemeFixture f;
    SchemeJob job;
    job.scheme = 0x0;
    job.ops = {jobtest::Op::PowerUp, jobtest::Op::Program, jobtest::Op::Verify};
    job.bad[1] = {0};
    SchemeOutcome o = f.RunJob(job);
    // No acceptance failure; the bad block itself refuses what is written to it, on its
    // socket only.
    for (unsigned s = 1; s <= 4; ++s)
        for (const auto& r : o.socket[s].fails) EXPECT_NE(r.op, AlgorithmTypes::READ);
    EXPECT_EQ(o.FailedSockets(), 0x1u);
    ASSERT_FALSE(o.socket[1].fails.empty());
    EXPECT_EQ(o.socket[1].fails[0].op, AlgorithmTypes::PROGRAM);
    EXPECT_EQ(o.socket[1].fails[0].address >> 12, 0u);
    EXPECT_EQ(o.socket[1].phys[0], 0u);
    for (unsigned s = 2; s <= 4; ++s) EXPECT_TRUE(o.socket[s].imageMismatch.empty()) << s;
    EXPECT_TRUE(o.socket[1].badTouched.empty());
}

struct Refusal {
    const char* name;
    std::vector<std::pair<std::string, ULONG>> settings;
    std::vector<uint32_t> bad;  // bad blocks of the failing socket
    unsigned socket;            // the failing socket
    const char* line;
};

void PrintTo(const Refusal& r, std::ostream* os) { *os << r.name; }

class BbmAcceptance : public ::testing::TestWithParam<Refusal> {};

TEST_P(BbmAcceptance, FailsOnlyItsSocket) {
    const Refusal& c = GetParam();
    SchemeFixture f;
    SchemeJob job;
    job.scheme = 0x1;
    job.settings = c.settings;
    // Every socket has bad blocks; only the one under test breaks a rule.
    for (unsigned s = 1; s <= 4; ++s) job.bad[s] = {uint32_t(600 + s)};
    job.bad[c.socket] = c.bad;
    SchemeOutcome o = f.RunJob(job);

    for (size_t k = 0; k < o.results.size(); ++k) EXPECT_TRUE(o.results[k].Ok()) << k << ": " << o.results[k];
    EXPECT_TRUE(o.LogHas(c.line)) << c.line;
    EXPECT_EQ(o.FailedSockets(), 1u << (c.socket - 1));
    ASSERT_EQ(o.socket[c.socket].fails.size(), 1u);
    const auto& r = o.socket[c.socket].fails[0];
    EXPECT_EQ(r.op, AlgorithmTypes::READ);
    EXPECT_EQ(r.dutMask, 1u << (4 - c.socket));
    EXPECT_EQ(r.address, 0u);
    EXPECT_EQ(r.data, 1u);
    EXPECT_FALSE(o.socket[c.socket].inJob);
    for (unsigned s = 1; s <= 4; ++s) {
        EXPECT_TRUE(o.socket[s].badTouched.empty()) << "socket " << s;
        if (s == c.socket) continue;
        EXPECT_TRUE(o.socket[s].inJob) << "socket " << s;
        EXPECT_TRUE(o.socket[s].imageMismatch.empty()) << "socket " << s;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Rules, BbmAcceptance,
    ::testing::Values(
        Refusal{"TooManyBadBlocks", {}, [] {
                    std::vector<uint32_t> v;
                    for (uint32_t b = 100; b < 121; ++b) v.push_back(b);  // 21 > 20
                    return v;
                }(),
                3, "To many bad blocks on Skt3, need:22 blocks"},
        Refusal{"BlockZeroBad", {}, {0, 12}, 2, "Block 0 is bad on Skt2"},
        Refusal{"BadBlockInRequiredArea",
                {{"Required good block area: Start block", 2},
                 {"Required good block area: Number of blocks", 4}},
                {5},
                1,
                "Bad block in Required good block area on Skt1"}),
    [](const ::testing::TestParamInfo<Refusal>& i) { return std::string(i.param.name); });

}  // namespace

namespace {

// Power-down re-reads the marks. Under "Skip ECC BL" the scheme's own code byte sits at spare
// byte 0 of block 0 page 0, where the factory mark is read: that is the job's own byte, so
// every good socket passes. A block that really goes bad during the job is still reported
// once, on its socket alone, on every path.
class PowerDownMarks : public ::testing::TestWithParam<jobtest::Path> {};

TEST_P(PowerDownMarks, TheJobsOwnMarkBytesPassAndABlockGoneBadIsReported) {
    SchemeFixture f(GetParam());
    SchemeJob job;
    job.scheme = 0x105;
    job.settings = schemetest::SweepRowOf(0x105).settings;
    job.imageBlocks = 8;
    job.faults[2] = {schemetest::GoesBad(7, 0)};  // its erase fails and it shows a mark
    job.policy = sim::HostStandIn::FailPolicy::Continue;  // socket 2 stays in to power-down
    SchemeOutcome o = f.RunJob(job);
    ASSERT_NE(f.DevicePage(1, 0, 0)[2048], 0xFF) << "the scheme's byte is on the mark position";
    for (unsigned s : {1u, 3u, 4u}) EXPECT_TRUE(o.socket[s].fails.empty()) << "socket " << s;
    EXPECT_EQ(o.LogCount("Inconsistent Bad Block Info"), 1u);
    EXPECT_TRUE(o.LogHas("Inconsistent Bad Block Info: Block 7 was 0x0, now it's 0x4"));
    size_t reads = 0;
    for (const auto& r : o.socket[2].fails)
        if (r.op == AlgorithmTypes::READ) ++reads;
    EXPECT_EQ(reads, 1u);
}

INSTANTIATE_TEST_SUITE_P(Paths, PowerDownMarks,
                         ::testing::Values(jobtest::Path::CPU, jobtest::Path::SM, jobtest::Path::TL),
                         [](const ::testing::TestParamInfo<jobtest::Path>& i) {
                             return std::string(jobtest::PathName(i.param));
                         });

}  // namespace

namespace {

// A second erase in one power-up wipes the blocks a scheme writes before the job; the program
// after it writes them again. The tables of these schemes lie past a two-block image.
class PreProgramAfterErase : public ::testing::TestWithParam<ULONG> {};

TEST_P(PreProgramAfterErase, ASecondEraseAndProgramKeepTheSchemesOwnBlocks) {
    SchemeFixture f;
    SchemeJob job;
    job.scheme = GetParam();
    job.settings = schemetest::SweepRowOf(GetParam()).settings;
    job.imageBlocks = 2;
    job.ops = {jobtest::Op::PowerUp, jobtest::Op::Erase,  jobtest::Op::Program, jobtest::Op::Verify,
               jobtest::Op::Erase,   jobtest::Op::Program, jobtest::Op::Verify, jobtest::Op::PowerDown};
    SchemeOutcome o = f.RunJob(job);
    for (size_t k = 0; k < o.results.size(); ++k) EXPECT_TRUE(o.results[k].Ok()) << k << ": " << o.results[k];
    const std::vector<SchemeFixture::OwnPage> own = f.OwnPagesFrom(2);
    ASSERT_FALSE(own.empty());
    for (unsigned s = 1; s <= 4; ++s) {
        EXPECT_TRUE(o.socket[s].fails.empty()) << "socket " << s;
        EXPECT_EQ(f.OwnPagesMissing(own, s), std::vector<std::string>{}) << "socket " << s;
        EXPECT_EQ(o.socket[s].overwrittenPages, 0u) << "socket " << s;
    }
}

// Mode4's table block, the FlashFX map blocks, the JX table pair.
INSTANTIATE_TEST_SUITE_P(Schemes, PreProgramAfterErase, ::testing::Values(0x35u, 0x4cu, 0xe3u),
                         [](const ::testing::TestParamInfo<ULONG>& i) {
                             char b[16];
                             std::snprintf(b, sizeof b, "Id0x%lx", (unsigned long)i.param);
                             return std::string(b);
                         });

}  // namespace
