// The Turbo-Lane path: the image streamed through the FPGA's ring, compared with the other
// paths, with unselected blocks, a refused seek and a failing socket.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ErrorCodes.h"
#include "JobFixture.h"
#include "SimKernel.h"

using namespace jobtest;
using sim::nand::Fault;
using sim::nand::FaultKind;
constexpr AlgorithmTypes::DEV_OP_E PROGRAM = AlgorithmTypes::PROGRAM;
constexpr AlgorithmTypes::DEV_OP_E VERIFY = AlgorithmTypes::VERIFY;
constexpr size_t kPageBytes = JobFixture::kPageBytes;
constexpr size_t kPagesPerBlock = JobFixture::kPagesPerBlock;

namespace {

std::vector<std::vector<uint8_t>> DeviceBytes(JobFixture& job) {
    std::vector<std::vector<uint8_t>> out(
        4, std::vector<uint8_t>(job.ImageBlocks() * JobFixture::kBlockBytes));
    for (unsigned d = 0; d < 4; ++d)
        for (size_t pg = 0; pg < job.ImageBlocks() * kPagesPerBlock; ++pg)
            job.board().Dut(d).PageRead(uint32_t(pg), &out[d][pg * kPageBytes]);
    return out;
}

TEST(StdNandOpsTL, SameImageOnEveryPathLeavesIdenticalDevices) {
    std::vector<std::vector<uint8_t>> first;
    for (Path p : {Path::CPU, Path::SM, Path::TL}) {
        SCOPED_TRACE(PathName(p));
        JobFixture job(PathBoard(p));
        job.ShortJob(3);
        ASSERT_EQ(job.Code(Op::PowerUp), OP_OK);
        ASSERT_EQ(job.Code(Op::Erase), OP_OK);
        ASSERT_EQ(job.Code(Op::Program), OP_OK);
        ASSERT_EQ(job.Code(Op::Verify), OP_OK);
        EXPECT_TRUE(job.host().FailReports().empty());
        EXPECT_EQ(job.ContractFaults(), 0u) << job.ContractFaultText();
        if (p == Path::TL) {
            EXPECT_GT(sim::kernel::ConsoleCount("Program_TL()"), 0u);
            EXPECT_GT(sim::kernel::ConsoleCount("Verify _TL()"), 0u);
        }
        auto bytes = DeviceBytes(job);
        for (unsigned d = 0; d < 4; ++d) EXPECT_EQ(job.DutMismatch(d), "") << "DUT " << d;
        if (first.empty())
            first = bytes;
        else
            EXPECT_TRUE(bytes == first) << "devices differ from the CPU path's";
    }
}

// Unselected blocks are not programmed, yet their bytes pass through the stream, so the
// later blocks of the window still get their own data; the verify of the window (a repeat
// pass over the same stream position) passes.
TEST(StdNandOpsTL, WindowWithUnselectedBlocks) {
    JobFixture job(PathBoard(Path::TL));
    job.ShortJob(4);
    ASSERT_EQ(job.Code(Op::PowerUp), OP_OK);
    ASSERT_EQ(job.Code(Op::Erase), OP_OK);
    job.host().BlockSelectPreset(1, 1, false);
    ASSERT_EQ(job.Code(Op::Program), OP_OK);
    ASSERT_EQ(job.Code(Op::Verify), OP_OK);
    EXPECT_TRUE(job.host().FailReports().empty());
    for (unsigned d = 0; d < 4; ++d) {
        EXPECT_TRUE(job.DutBlockMatches(d, 0));
        EXPECT_TRUE(job.DutBlockErased(d, 1));
        EXPECT_TRUE(job.DutBlockMatches(d, 2));
        EXPECT_TRUE(job.DutBlockMatches(d, 3));
    }
    EXPECT_EQ(job.ContractFaults(), 0u) << job.ContractFaultText();
}

// A window away from the stream's position needs a seek; a host that refuses it ends the
// operation with error 689.
TEST(StdNandOpsTL, RefusedSeekRaises689) {
    JobFixture job(PathBoard(Path::TL));
    job.ShortJob(4);
    ASSERT_EQ(job.Code(Op::PowerUp), OP_OK);
    ASSERT_EQ(job.Code(Op::Erase), OP_OK);
    auto stream = job.host().massStorageHook;
    job.host().massStorageHook = [stream](int cmd, u64* a, u64* pos, u64* c) {
        return cmd == 3 ? 0 : stream(cmd, a, pos, c);
    };
    ImagePageInfo w = job.Window(2, 2, true);  // starts at block 2: not where the stream is
    const OpResult r = job.Program(w);
    ASSERT_TRUE(r.raised) << "no error raised";
    EXPECT_EQ(r.error, UINT(ERR_STREAM_SEEK));
}

// A socket that fails on the streaming path is reported at its page; the host's answer
// decides: continue lets the others finish with the right bytes, stop ends the program
// with 6 even on the first pass over the window.
TEST(StdNandOpsTL, FailingSocketWithContinueAndStop) {
    for (bool stop : {false, true}) {
        SCOPED_TRACE(stop ? "stop" : "continue");
        JobFixture job(PathBoard(Path::TL));
        job.ShortJob(3);
        Fault f;
        f.kind = FaultKind::ProgramFail;
        f.block = 1;
        f.page = 20;
        job.board().Dut(2).FaultAdd(f);
        ASSERT_EQ(job.Code(Op::PowerUp), OP_OK);
        ASSERT_EQ(job.Code(Op::Erase), OP_OK);
        if (stop) job.host().FailPolicySet(sim::HostStandIn::FailPolicy::Stop);
        const int r = job.Code(Op::Program);
        auto reps = job.FailReportsOf(PROGRAM);
        ASSERT_FALSE(reps.empty());
        EXPECT_EQ(reps[0].dutMask, 0x4);
        EXPECT_EQ(reps[0].address, (1u << 12) | 20);
        if (stop) {
            EXPECT_EQ(r, OP_PROG_FAIL);
        } else {
            EXPECT_EQ(r, OP_OK);
            EXPECT_EQ(reps.size(), 1u);
            for (unsigned d : {0u, 1u, 3u}) EXPECT_EQ(job.DutMismatch(d), "") << "DUT " << d;
            // The verify of the window reports the socket again, as a verify failure.
            EXPECT_EQ(job.Code(Op::Verify), OP_OK);
            auto v = job.FailReportsOf(VERIFY);
            ASSERT_FALSE(v.empty());
            EXPECT_EQ(v[0].dutMask, 0x4);
            EXPECT_EQ(v[0].address, (1u << 12) | 20);
        }
    }
}

// The host's stop through SysEvtChk gives 1 on the streaming path, for program and verify.
TEST(StdNandOpsTL, AbortGivesOne) {
    JobFixture job(PathBoard(Path::TL));
    job.ShortJob(3);
    ASSERT_EQ(job.Code(Op::PowerUp), OP_OK);
    ASSERT_EQ(job.Code(Op::Erase), OP_OK);
    job.host().SysEvtStopAfter(job.host().SysEvtCalls() + 2);
    EXPECT_EQ(job.Code(Op::Program), OP_ABORTED);
    job.host().SysEvtStopNever();
    ASSERT_EQ(job.Code(Op::Erase), OP_OK);
    ASSERT_EQ(job.Code(Op::Program), OP_OK);
    job.host().SysEvtStopAfter(job.host().SysEvtCalls());
    EXPECT_EQ(job.Code(Op::Verify), OP_ABORTED);
}

}  // namespace

// A stop answer ends the page loop inside the block: one socket failing at pages 5 and 9
// of block 2 is reported once, the other sockets get no further pages of that block, and
// the ring stays consistent, so the next program of the same window runs clean. The
// verify of the window stops the same way.
TEST(StdNandOpsTL, StopAnswerEndsTheBlockAtOnce) {
    JobFixture job(PathBoard(Path::TL));
    job.ShortJob(3);
    for (uint32_t page : {5u, 9u}) {
        Fault f;
        f.kind = FaultKind::ProgramFail;
        f.block = 2;
        f.page = page;
        job.board().Dut(1).FaultAdd(f);
    }
    ASSERT_EQ(job.Code(Op::PowerUp), OP_OK);
    ASSERT_EQ(job.Code(Op::Erase), OP_OK);
    job.host().FailPolicySet(sim::HostStandIn::FailPolicy::Stop);
    EXPECT_EQ(job.Code(Op::Program), OP_PROG_FAIL);
    auto reps = job.FailReportsOf(PROGRAM);
    ASSERT_EQ(reps.size(), 1u);
    EXPECT_EQ(reps[0].dutMask, 0x2);
    EXPECT_EQ(reps[0].address, (2u << 12) | 5);
    const std::vector<uint8_t> erased(kPageBytes, 0xFF);
    for (unsigned s = 1; s <= 4; ++s)
        for (uint32_t page : {8u, 9u, 63u})
            EXPECT_EQ(job.DevicePage(s, 2, page), erased) << "socket " << s << " page " << page;
    EXPECT_EQ(job.ContractFaults(), 0u) << job.ContractFaultText();

    job.board().Dut(1).FaultsClear();
    job.host().FailPolicySet(sim::HostStandIn::FailPolicy::Continue);
    ASSERT_EQ(job.Code(Op::Erase), OP_OK);
    ASSERT_EQ(job.Code(Op::Program), OP_OK);
    for (unsigned d = 0; d < 4; ++d) EXPECT_EQ(job.DutMismatch(d), "") << "DUT " << d;

    for (uint32_t page : {5u, 9u}) {
        Fault f;
        f.kind = FaultKind::ReadStuckBits;
        f.block = 2;
        f.page = page;
        f.column = 7;
        f.bits = 0x01;
        f.stuckValue = uint8_t(~job.host().Image()[(2 * kPagesPerBlock + page) * kPageBytes + 7] & 1);
        job.board().Dut(1).FaultAdd(f);
    }
    job.host().FailPolicySet(sim::HostStandIn::FailPolicy::Stop);
    const size_t before = job.FailReports().size();
    EXPECT_EQ(job.Code(Op::Verify), OP_VERIFY_FAIL);
    auto v = job.FailReportsOf(VERIFY);
    EXPECT_EQ(job.FailReports().size() - before, 1u);
    ASSERT_FALSE(v.empty());
    EXPECT_EQ(v.back().address, (2u << 12) | 5);
    EXPECT_EQ(job.ContractFaults(), 0u) << job.ContractFaultText();
}

// The sectors of a block's first page are asked for while the block before ends. A first
// pass moves the host's stream on by exactly the window less the sectors the seek put in
// the ring, whether the unselected last block passes through the ring inside the loop or a
// stop at the last page of a block leaves the rest to be streamed ("Calc CRC"); after
// either, the window programs and verifies clean.
TEST(StdNandOpsTL, RingAcrossBlocksOnAFirstPass) {
    for (bool stopAtLastPage : {false, true}) {
        SCOPED_TRACE(stopAtLastPage ? "stop at the last page of block 1" : "no failure");
        JobFixture job(PathBoard(Path::TL));
        job.ShortJob(3);
        if (stopAtLastPage) {
            Fault f;
            f.kind = FaultKind::ProgramFail;
            f.block = 1;
            f.page = kPagesPerBlock - 1;
            job.board().Dut(1).FaultAdd(f);
            job.host().FailPolicySet(sim::HostStandIn::FailPolicy::Stop);
        }
        std::vector<u64> advances;
        auto stream = job.host().massStorageHook;
        job.host().massStorageHook = [stream, &advances](int cmd, u64* a, u64* pos, u64* c) {
            if (cmd == 2) advances.push_back(*pos);
            return stream(cmd, a, pos, c);
        };
        ASSERT_EQ(job.Code(Op::PowerUp), OP_OK);
        ASSERT_EQ(job.Code(Op::Erase), OP_OK);
        const size_t crcBefore = sim::kernel::ConsoleCount("blk 2 to 3 - Calc CRC");
        ImagePageInfo w = job.Window(0, 4, true);  // block 3 lies past the image: unselected
        const OpResult r = job.Program(w);
        ASSERT_FALSE(r.raised) << r;
        EXPECT_EQ(r.code, stopAtLastPage ? OP_PROG_FAIL : OP_OK);
        EXPECT_EQ(sim::kernel::ConsoleCount("blk 2 to 3 - Calc CRC") - crcBefore,
                  stopAtLastPage ? 1u : 0u);
        ASSERT_EQ(advances.size(), 1u);
        EXPECT_EQ(advances[0], u64(4) * JobFixture::kBlockBytes - 16 * 512);
        EXPECT_EQ(job.ContractFaults(), 0u) << job.ContractFaultText();

        job.board().Dut(1).FaultsClear();
        job.host().FailPolicySet(sim::HostStandIn::FailPolicy::Continue);
        ASSERT_EQ(job.Code(Op::Erase), OP_OK);
        ASSERT_EQ(job.Code(Op::Program), OP_OK);
        ASSERT_EQ(job.Code(Op::Verify), OP_OK);
        for (unsigned d = 0; d < 4; ++d) EXPECT_EQ(job.DutMismatch(d), "") << "DUT " << d;
        EXPECT_EQ(job.ContractFaults(), 0u) << job.ContractFaultText();
    }
}
