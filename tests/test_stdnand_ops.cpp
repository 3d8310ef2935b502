// Whole jobs of the standard NAND algorithm on four simulated sockets: erase, blank check,
// program, verify and read on the CPU and the state-machine paths, with failures injected
// into single sockets and the reports and device bytes checked.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "ErrorCodes.h"
#include "JobFixture.h"
#include "SimKernel.h"
#include "StdNand.h"

using namespace jobtest;
using sim::nand::Fault;
using sim::nand::FaultKind;
constexpr AlgorithmTypes::DEV_OP_E BLANK_CHECK = AlgorithmTypes::BLANK_CHECK;
constexpr AlgorithmTypes::DEV_OP_E ERASE = AlgorithmTypes::ERASE;
constexpr AlgorithmTypes::DEV_OP_E PROGRAM = AlgorithmTypes::PROGRAM;
constexpr AlgorithmTypes::DEV_OP_E VERIFY = AlgorithmTypes::VERIFY;
constexpr uint32_t kPageBytes = JobFixture::kPageBytes;

namespace {

class StdNandOps : public ::testing::TestWithParam<Path> {};

INSTANTIATE_TEST_SUITE_P(Paths, StdNandOps, ::testing::Values(Path::CPU, Path::SM),
                         [](const ::testing::TestParamInfo<Path>& i) { return PathName(i.param); });

TEST_P(StdNandOps, ProgramVerifyAndReadBackGiveTheImage) {
    JobFixture job(PathBoard(GetParam()));
    job.ShortJob(3);
    ASSERT_EQ(job.Code(Op::PowerUp), OP_OK);
    ASSERT_EQ(job.Code(Op::Erase), OP_OK);
    ASSERT_EQ(job.Code(Op::BlankCheck), OP_OK);
    ASSERT_EQ(job.Code(Op::Program), OP_OK);
    EXPECT_EQ(job.Code(Op::Verify), OP_OK);
    EXPECT_TRUE(job.host().FailReports().empty());
    for (unsigned d = 0; d < 4; ++d) EXPECT_EQ(job.DutMismatch(d), "") << "DUT " << d;
    EXPECT_EQ(job.Code(Op::Read), OP_OK);
    EXPECT_TRUE(job.ReadBuffer() == job.host().Image())
        << "read back differs from what was programmed";
    EXPECT_EQ(job.ContractFaults(), 0u) << job.ContractFaultText();
}

struct ProgFailCase {
    uint32_t block, page;
};

// A program failure on one socket is reported once, at the block and page that failed,
// also on the last page of a block and of the window; the other sockets get every byte.
TEST_P(StdNandOps, ProgramFailureReportedAtItsPage) {
    const ProgFailCase cases[] = {{1, 5}, {0, 63}, {2, 63}};
    for (const ProgFailCase& c : cases) {
        SCOPED_TRACE("block " + std::to_string(c.block) + " page " + std::to_string(c.page));
        JobFixture job(PathBoard(GetParam()));
        job.ShortJob(3);
        Fault f;
        f.kind = FaultKind::ProgramFail;
        f.block = c.block;
        f.page = c.page;
        job.board().Dut(1).FaultAdd(f);
        ASSERT_EQ(job.Code(Op::PowerUp), OP_OK);
        ASSERT_EQ(job.Code(Op::Erase), OP_OK);
        EXPECT_EQ(job.Code(Op::Program), OP_OK);  // the host lets the other sockets go on
        auto reps = job.FailReportsOf(PROGRAM);
        ASSERT_EQ(reps.size(), 1u);
        EXPECT_EQ(reps[0].dutMask, 0x2);
        EXPECT_EQ(reps[0].address, (c.block << 12) | c.page);
        for (unsigned d : {0u, 2u, 3u}) EXPECT_EQ(job.DutMismatch(d), "") << "DUT " << d;
        EXPECT_NE(job.DutMismatch(1), "");
    }
}

TEST_P(StdNandOps, ProgramFailureWithStopEndsTheJob) {
    JobFixture job(PathBoard(GetParam()));
    job.ShortJob(3);
    Fault f;
    f.kind = FaultKind::ProgramFail;
    f.block = 1;
    f.page = 7;
    job.board().Dut(2).FaultAdd(f);
    ASSERT_EQ(job.Code(Op::PowerUp), OP_OK);
    ASSERT_EQ(job.Code(Op::Erase), OP_OK);
    job.host().FailPolicySet(sim::HostStandIn::FailPolicy::Stop);
    EXPECT_EQ(job.Code(Op::Program), OP_PROG_FAIL);
    auto reps = job.FailReportsOf(PROGRAM);
    ASSERT_EQ(reps.size(), 1u);
    EXPECT_EQ(reps[0].address, (1u << 12) | 7);
}

TEST_P(StdNandOps, EraseFailureReportedAndStopGivesEraseFail) {
    JobFixture job(PathBoard(GetParam()));
    job.ShortJob(3);
    Fault f;
    f.kind = FaultKind::EraseFail;
    f.block = 1;
    job.board().Dut(2).FaultAdd(f);
    // A factory bad block on another socket takes that socket out for the same block; the
    // host's stop still counts.
    job.board().Dut(0).FactoryBadBlockAdd(1);
    ASSERT_EQ(job.Code(Op::PowerUp), OP_OK);
    job.host().FailPolicySet(sim::HostStandIn::FailPolicy::Stop);
    EXPECT_EQ(job.Code(Op::Erase), OP_ERASE_FAIL);
    auto reps = job.FailReportsOf(ERASE);
    ASSERT_EQ(reps.size(), 1u);
    EXPECT_EQ(reps[0].dutMask, 0x4);
    EXPECT_EQ(reps[0].address, 1u << 12);
}

struct BlankCase {
    const char* verifyLevel;  // nullptr = not set
};

// Data in the last page of a block fails the blank check on both paths, "Verify Level"
// or not, with one report at that page.
TEST_P(StdNandOps, BlankCheckFindsDataInTheLastPage) {
    for (ULONG level : {0u, 25u}) {
        SCOPED_TRACE("Verify Level " + std::to_string(level));
        JobFixture job(PathBoard(GetParam()));
        job.ShortJob(3);
        if (level) job.host().SettingSet("Verify Level", level);
        std::vector<uint8_t> page(kPageBytes, 0xFF);
        page[100] = 0x5A;
        job.board().Dut(1).PageWrite(2 * 64 + 63, page.data());
        ASSERT_EQ(job.Code(Op::PowerUp), OP_OK);
        job.host().FailPolicySet(sim::HostStandIn::FailPolicy::Stop);
        EXPECT_EQ(job.Code(Op::BlankCheck), OP_BLANK_FAIL);
        auto reps = job.FailReportsOf(BLANK_CHECK);
        ASSERT_EQ(reps.size(), 1u);
        EXPECT_EQ(reps[0].dutMask, 0x2);
        EXPECT_EQ(reps[0].address, (2u << 12) | 63);
    }
}

struct BitCase {
    ULONG allowance;
    uint8_t bits;  // bits flipped in one byte of one page on DUT 3
    bool pass;
};

// Bit errors on read are judged against "Error bits allowed in one page": within it the
// socket passes (charged, not reported), above it the socket fails with the message.
TEST_P(StdNandOps, BitErrorsAgainstThePageAllowance) {
    const BitCase cases[] = {{0, 0x01, false}, {2, 0x03, true}, {2, 0x07, false}};
    for (const BitCase& c : cases) {
        SCOPED_TRACE("allowance " + std::to_string(c.allowance) + " bits " + std::to_string(c.bits));
        JobFixture job(PathBoard(GetParam()));
        job.ShortJob(3);
        if (c.allowance) job.host().SettingSet("Error bits allowed in one page", c.allowance);
        ASSERT_EQ(job.Code(Op::PowerUp), OP_OK);
        ASSERT_EQ(job.Code(Op::Erase), OP_OK);
        ASSERT_EQ(job.Code(Op::Program), OP_OK);
        Fault f;
        f.kind = FaultKind::ReadBitFlip;
        f.block = 1;
        f.page = 9;
        f.column = 300;
        f.bits = c.bits;
        job.board().Dut(3).FaultAdd(f);
        const int r = job.Code(Op::Verify);
        auto reps = job.FailReportsOf(VERIFY);
        if (c.pass) {
            EXPECT_EQ(r, OP_OK);
            EXPECT_TRUE(reps.empty());
        } else {
            EXPECT_EQ(r, OP_OK);  // the host answered "continue"
            ASSERT_EQ(reps.size(), 1u);
            EXPECT_EQ(reps[0].dutMask, 0x8);
            EXPECT_EQ(reps[0].address, (1u << 12) | 9);
            if (c.allowance) {
                EXPECT_TRUE(job.EventLogHas("PageErrorBitsAllowed"));
            }
        }
    }
}

struct AbortCase {
    const char* op;
    uint64_t after;  // SysEvtChk calls answered 0 before the stop
};

// The host's stop through SysEvtChk ends every operation with result 1.
TEST_P(StdNandOps, AbortMidJobGivesOne) {
    const AbortCase cases[] = {{"erase", 1}, {"blank", 1}, {"program", 1}, {"verify", 1},
                               {"read", 1}};
    for (const AbortCase& c : cases) {
        SCOPED_TRACE(c.op);
        JobFixture job(PathBoard(GetParam()));
        job.ShortJob(3);
        ASSERT_EQ(job.Code(Op::PowerUp), OP_OK);
        ASSERT_EQ(job.Code(Op::Erase), OP_OK);
        const std::string op = c.op;
        if (op == "verify" || op == "read") {
            ASSERT_EQ(job.Code(Op::Program), OP_OK);
        }
        job.host().SysEvtStopAfter(job.host().SysEvtCalls() + c.after);
        int r;
        if (op == "erase")
            r = job.Code(Op::Erase);
        else if (op == "blank")
            r = job.Code(Op::BlankCheck);
        else if (op == "program")
            r = job.Code(Op::Program);
        else if (op == "verify")
            r = job.Code(Op::Verify);
        else
            r = job.Code(Op::Read);
        EXPECT_EQ(r, OP_ABORTED);
        job.host().SysEvtStopNever();
    }
}

// Blocks of the window that the job leaves out are not programmed; the others get their
// own bytes.
TEST_P(StdNandOps, WindowWithUnselectedBlocks) {
    JobFixture job(PathBoard(GetParam()));
    job.ShortJob(4);
    ASSERT_EQ(job.Code(Op::PowerUp), OP_OK);
    ASSERT_EQ(job.Code(Op::Erase), OP_OK);
    job.host().BlockSelectPreset(1, 1, false);
    job.host().BlockSelectPreset(1, 2, false);
    ASSERT_EQ(job.Code(Op::Program), OP_OK);
    EXPECT_EQ(job.Code(Op::Verify), OP_OK);
    for (unsigned d = 0; d < 4; ++d) {
        EXPECT_TRUE(job.DutBlockMatches(d, 0));
        EXPECT_TRUE(job.DutBlockErased(d, 1));
        EXPECT_TRUE(job.DutBlockErased(d, 2));
        EXPECT_TRUE(job.DutBlockMatches(d, 3));
    }
}

// "Skip Free Pages": an all-0xFF page is left out, and a second job with a changed image
// scans again, so the page that now carries data is programmed.
TEST_P(StdNandOps, FreePagesFollowTheImageOfEachJob) {
    JobFixture job(PathBoard(GetParam()));
    std::vector<uint8_t> image = JobFixture::SparePatternImage(3);
    std::memset(&image[(0 * 64 + 3) * kPageBytes], 0xFF, kPageBytes);
    job.ShortJob(image);
    job.host().SettingSet("Skip Free Pages", 1);
    ASSERT_EQ(job.Code(Op::PowerUp), OP_OK);
    ASSERT_EQ(job.Code(Op::Erase), OP_OK);
    ASSERT_EQ(job.Code(Op::Program), OP_OK);
    EXPECT_EQ(job.DutMismatch(0), "");
    ASSERT_TRUE(job.NextJob().Ok());
    for (size_t i = 0; i < kPageBytes; ++i) image[(0 * 64 + 3) * kPageBytes + i] = uint8_t(i);
    job.ImageSet(image);
    ASSERT_EQ(job.Code(Op::Erase), OP_OK);
    ASSERT_EQ(job.Code(Op::Program), OP_OK);
    for (unsigned d = 0; d < 4; ++d) EXPECT_EQ(job.DutMismatch(d), "") << "DUT " << d;
}

// "Verify After Programming" on the state machine: the compare made while programming is
// read, so a page that reads back wrong is reported at its page even though the separate
// verify of the program job is left out.
TEST(StdNandOpsSM, VerifyAfterProgrammingReadsTheInterleavedCompare) {
    JobFixture job(PathBoard(Path::SM));
    std::vector<uint8_t> image = JobFixture::SparePatternImage(3);
    // Make sure the stuck bit differs from what is programmed there.
    image[(2 * 64 + 4) * kPageBytes + 10] = 0xFF;
    job.ShortJob(image);
    job.host().SettingSet("Verify After Programming", 1);
    Fault f;
    f.kind = FaultKind::ReadStuckBits;
    f.block = 2;
    f.page = 4;
    f.column = 10;
    f.bits = 0x10;
    f.stuckValue = 0;
    job.board().Dut(0).FaultAdd(f);
    ASSERT_EQ(job.Code(Op::PowerUp), OP_OK);
    job.host().JobOpCodeSet(10);
    ASSERT_EQ(job.Code(Op::Erase), OP_OK);
    job.host().FailPolicySet(sim::HostStandIn::FailPolicy::Stop);
    EXPECT_NE(job.Code(Op::Program), OP_OK);
    ASSERT_FALSE(job.host().FailReports().empty());
    EXPECT_EQ(job.host().FailReports()[0].dutMask, 0x1);
    EXPECT_EQ(job.host().FailReports()[0].address, (2u << 12) | 4);
}

// A device file without an OTP description runs no OTP pass: every operation's result is
// that of the main array.
TEST(StdNandOpsOTP, DeviceWithoutOtpRunsNoOtpPass) {
    JobFixture job(PathBoard(Path::CPU));
    job.ShortJob(3);
    ASSERT_EQ(job.Code(Op::PowerUp), OP_OK);
    ASSERT_EQ(job.Code(Op::Erase), OP_OK);
    ASSERT_EQ(job.Code(Op::BlankCheck), OP_OK);
    ASSERT_EQ(job.Code(Op::Program), OP_OK);
    ASSERT_EQ(job.Code(Op::Verify), OP_OK);
    ASSERT_EQ(job.Code(Op::Read), OP_OK);
    EXPECT_EQ(sim::kernel::ConsoleCount("OTP"), 0u);
}

}  // namespace

namespace {

// "Fill bad block with zero": in the first program job after a power-up, pages 0 and 1 of
// a factory bad block get 0x00 on the socket that has it bad, and on no other.
TEST_P(StdNandOps, FillBadBlockWithZeroOnTheBadSocketOnly) {
    sim::SimBoardConfig cfg = PathBoard(GetParam());
    cfg.device.badBlocksFail = false;  // the bad block takes the fill like any other
    JobFixture job(cfg);
    job.ShortJob(3);
    job.board().Dut(1).FactoryBadBlockAdd(700);
    job.host().SettingSet("Fill bad block with zero", 1);
    ASSERT_EQ(job.Code(Op::PowerUp), OP_OK);
    ASSERT_EQ(job.Code(Op::Erase), OP_OK);
    ASSERT_EQ(job.Code(Op::Program), OP_OK);
    std::vector<uint8_t> pg(kPageBytes);
    for (uint32_t p = 0; p < 3; ++p) {
        job.board().Dut(1).PageRead(700 * 64 + p, pg.data());
        const bool zero = std::all_of(pg.begin(), pg.end(), [](uint8_t b) { return b == 0; });
        EXPECT_EQ(zero, p < 2) << "page " << p;
    }
    for (unsigned d : {0u, 2u, 3u}) {
        EXPECT_TRUE(job.board().Dut(d).PageErased(700 * 64)) << "DUT " << d;
        EXPECT_EQ(job.DutMismatch(d), "");
    }
}

}  // namespace

namespace {

// The device's block offset goes into the selection queries of the CPU path only; the
// state-machine and Turbo-Lane paths ask for the block itself.
TEST(StdNandOpsPaths, BlockOffsetInSelectionQueriesOfTheCpuPathOnly) {
    for (Path p : {Path::CPU, Path::SM, Path::TL}) {
        SCOPED_TRACE(PathName(p));
        JobFixture job(PathBoard(p));
        job.ShortJob(3);
        job.host().BlockSelectPreset(1, 1, false);
        job.host().BlockSelectPreset(1, 100, true);
        job.host().BlockSelectPreset(1, 101, true);
        ASSERT_TRUE(job.Init().Ok());
        job.alg().m_BlockOffset = 100;
        ASSERT_EQ(job.Code(Op::PowerUp), OP_OK);
        ASSERT_EQ(job.Code(Op::Program), OP_OK);
        EXPECT_EQ(job.Code(Op::Verify), OP_OK);
        EXPECT_TRUE(job.FailReports().empty());
        const uint32_t skipped = p == Path::CPU ? 2 : 1;
        for (unsigned d = 0; d < 4; ++d)
            for (uint32_t b = 0; b < 3; ++b) {
                if (b == skipped)
                    EXPECT_TRUE(job.DutBlockErased(d, b)) << "DUT " << d << " block " << b;
                else
                    EXPECT_TRUE(job.DutBlockMatches(d, b)) << "DUT " << d << " block " << b;
            }
    }
}

}  // namespace

namespace {

// "Verify After Programming" on blocks that use the device's own ECC ("Hardware ECC" 1):
// the spare area is left out of every compare of such a block, so a spare bit that reads
// differently fails neither the program job nor its verify.
TEST(StdNandOpsSM, VerifyAfterProgrammingLeavesTheSpareOfOnChipEccBlocks) {
    for (ULONG vap : {0u, 1u}) {
        SCOPED_TRACE("Verify After Programming " + std::to_string(vap));
        JobFixture job(PathBoard(Path::SM));
        job.ShortJob(3);
        job.Set("Hardware ECC", 1);
        job.Set("Verify After Programming", vap);
        Fault f;
        f.kind = FaultKind::ReadStuckBits;
        f.block = 1;
        f.page = 3;
        f.column = 2050;
        f.bits = 0x01;
        f.stuckValue = uint8_t(~job.host().Image()[(64 + 3) * kPageBytes + 2050] & 1);
        job.board().Dut(2).FaultAdd(f);
        ASSERT_EQ(job.Code(Op::PowerUp), OP_OK);
        job.host().JobOpCodeSet(10);
        ASSERT_EQ(job.Code(Op::Erase), OP_OK);
        job.host().FailPolicySet(sim::HostStandIn::FailPolicy::Stop);
        EXPECT_EQ(job.Code(Op::Program), OP_OK);
        EXPECT_EQ(job.Code(Op::Verify), OP_OK);
        EXPECT_TRUE(job.FailReports().empty());
        for (unsigned d = 0; d < 4; ++d) EXPECT_EQ(job.DutMismatch(d), "") << "DUT " << d;
    }
}

}  // namespace

namespace {

// The chip's error-bit budget is charged once per page: with "Verify After Programming"
// the compare made while programming does not use up the budget the separate verify of
// the same pages judges against (the separate verify runs here: the operation code is not
// 10). Two stuck bits, 2 allowed per page and 3 per chip pass either way.
TEST(StdNandOpsSM, ChipBudgetChargedOncePerPage) {
    for (ULONG vap : {0u, 1u}) {
        SCOPED_TRACE("Verify After Programming " + std::to_string(vap));
        JobFixture job(PathBoard(Path::SM));
        job.ShortJob(3);
        job.Set("Verify After Programming", vap);
        job.Set("Error bits allowed in one page", 2);
        job.Set("Error bits allowed per chip", 3);
        const uint8_t at = job.host().Image()[(64 + 7) * kPageBytes + 100];
        Fault f;
        f.kind = FaultKind::ReadStuckBits;
        f.block = 1;
        f.page = 7;
        f.column = 100;
        f.bits = uint8_t(at & 0x03) == 0 ? 0x03 : (at & 0x0C) == 0 ? 0x0C : 0x30;
        f.stuckValue = 0xFF;
        ASSERT_EQ(__builtin_popcount(unsigned(f.bits & ~at)), 2) << "pick bits the image has 0";
        job.board().Dut(1).FaultAdd(f);
        ASSERT_EQ(job.Code(Op::PowerUp), OP_OK);
        ASSERT_EQ(job.Code(Op::Erase), OP_OK);
        EXPECT_EQ(job.Code(Op::Program), OP_OK);
        EXPECT_EQ(job.Code(Op::Verify), OP_OK);
        EXPECT_TRUE(job.FailReports().empty());
        EXPECT_FALSE(job.EventLogHas("m_pErrorBitsAllowLeftPerChip"));
    }
}

}  // namespace

namespace {

// A scheme whose Initialize raises (here: a required partition setting is missing) leaves
// the algorithm without its die table; every later operation is refused, never run on it.
TEST(StdNandUninitialised, OperationsAfterAFailedInitializeAreRefused) {
    JobFixture job(PathBoard(Path::SM));
    job.ShortJob(2);
    job.Scheme(0x1a);  // the partition template: its partition keys are required
    const OpResult init = job.Init();
    ASSERT_TRUE(init.raised);
    EXPECT_EQ(init.error, UINT(ERR_ALG_FAILED));
    for (Op op : {Op::PowerUp, Op::Erase, Op::BlankCheck, Op::Program, Op::Verify, Op::Read}) {
        const OpResult r = job.Run(op);
        EXPECT_TRUE(r.raised) << OpName(op);
        EXPECT_EQ(r.error, UINT(ERR_INTERNAL)) << OpName(op);
    }
}

}  // namespace
