// The Turbo-Lane path: the image streamed through the FPGA's ring, compared with the other
// paths, with unselected blocks, a refused seek and a failing socket.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ErrorCodes.h"
#include "test_stdnand_ops_job.h"

using namespace opsjob;
using sim::nand::Fault;
using sim::nand::FaultKind;
constexpr AlgorithmTypes::DEV_OP_E PROGRAM = AlgorithmTypes::PROGRAM;
constexpr AlgorithmTypes::DEV_OP_E VERIFY = AlgorithmTypes::VERIFY;

namespace {

std::vector<std::vector<uint8_t>> DeviceBytes(OpsJob& job) {
    std::vector<std::vector<uint8_t>> out(4, std::vector<uint8_t>(job.blocks * kBlockBytes));
    for (unsigned d = 0; d < 4; ++d)
        for (size_t pg = 0; pg < job.blocks * kPagesPerBlock; ++pg)
            job.board.Dut(d).PageRead(uint32_t(pg), &out[d][pg * kPageBytes]);
    return out;
}

TEST(StdNandOpsTL, SameImageOnEveryPathLeavesIdenticalDevices) {
    std::vector<std::vector<uint8_t>> first;
    for (Path p : {Path::CPU, Path::SM, Path::TL}) {
        SCOPED_TRACE(PathName(p));
        OpsJob job(p);
        job.Start();
        ASSERT_EQ(job.Erase(), OP_OK);
        ASSERT_EQ(job.Program(), OP_OK);
        ASSERT_EQ(job.Verify(), OP_OK);
        EXPECT_TRUE(job.host.FailReports().empty());
        EXPECT_EQ(job.board.ContractFaults(), 0u);
        if (p == Path::TL) {
            EXPECT_GT(sim::kernel::ConsoleCount("Program_TL()"), 0u);
            EXPECT_GT(sim::kernel::ConsoleCount("Verify _TL()"), 0u);
        }
        auto bytes = DeviceBytes(job);
        for (unsigned d = 0; d < 4; ++d) EXPECT_EQ(job.DeviceMismatch(d), "") << "DUT " << d;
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
    OpsJob job(Path::TL, 4);
    job.Start();
    ASSERT_EQ(job.Erase(), OP_OK);
    job.host.BlockSelectPreset(1, 1, false);
    ASSERT_EQ(job.Program(), OP_OK);
    ASSERT_EQ(job.Verify(), OP_OK);
    EXPECT_TRUE(job.host.FailReports().empty());
    for (unsigned d = 0; d < 4; ++d) {
        EXPECT_TRUE(job.BlockMatches(d, 0));
        EXPECT_TRUE(job.BlockErased(d, 1));
        EXPECT_TRUE(job.BlockMatches(d, 2));
        EXPECT_TRUE(job.BlockMatches(d, 3));
    }
    EXPECT_EQ(job.board.ContractFaults(), 0u);
}

// A window away from the stream's position needs a seek; a host that refuses it ends the
// operation with error 689.
TEST(StdNandOpsTL, RefusedSeekRaises689) {
    OpsJob job(Path::TL, 4);
    job.Start();
    ASSERT_EQ(job.Erase(), OP_OK);
    auto stream = job.host.massStorageHook;
    job.host.massStorageHook = [stream](int cmd, u64* a, u64* pos, u64* c) {
        return cmd == 3 ? 0 : stream(cmd, a, pos, c);
    };
    std::vector<uint8_t>& img = job.image;
    ImagePageInfo w = job.Window(img, 2, 2);  // starts at block 2: not where the stream is
    try {
        job.alg->Program(w);
        FAIL() << "no error raised";
    } catch (const sim::HostError& e) {
        EXPECT_EQ(e.code, ERR_STREAM_SEEK);
    }
}

// A socket that fails on the streaming path is reported at its page; the host's answer
// decides: continue lets the others finish with the right bytes, stop ends the program
// with 6 even on the first pass over the window.
TEST(StdNandOpsTL, FailingSocketWithContinueAndStop) {
    for (bool stop : {false, true}) {
        SCOPED_TRACE(stop ? "stop" : "continue");
        OpsJob job(Path::TL);
        Fault f;
        f.kind = FaultKind::ProgramFail;
        f.block = 1;
        f.page = 20;
        job.board.Dut(2).FaultAdd(f);
        job.Start();
        ASSERT_EQ(job.Erase(), OP_OK);
        if (stop) job.host.FailPolicySet(sim::HostStandIn::FailPolicy::Stop);
        const int r = job.Program();
        auto reps = job.Reports(PROGRAM);
        ASSERT_FALSE(reps.empty());
        EXPECT_EQ(reps[0].dutMask, 0x4);
        EXPECT_EQ(reps[0].address, (1u << 12) | 20);
        if (stop) {
            EXPECT_EQ(r, OP_PROG_FAIL);
        } else {
            EXPECT_EQ(r, OP_OK);
            EXPECT_EQ(reps.size(), 1u);
            for (unsigned d : {0u, 1u, 3u}) EXPECT_EQ(job.DeviceMismatch(d), "") << "DUT " << d;
            // The verify of the window reports the socket again, as a verify failure.
            EXPECT_EQ(job.Verify(), OP_OK);
            auto v = job.Reports(VERIFY);
            ASSERT_FALSE(v.empty());
            EXPECT_EQ(v[0].dutMask, 0x4);
            EXPECT_EQ(v[0].address, (1u << 12) | 20);
        }
    }
}

// The host's stop through SysEvtChk gives 1 on the streaming path, for program and verify.
TEST(StdNandOpsTL, AbortGivesOne) {
    OpsJob job(Path::TL);
    job.Start();
    ASSERT_EQ(job.Erase(), OP_OK);
    job.host.SysEvtStopAfter(job.host.SysEvtCalls() + 2);
    EXPECT_EQ(job.Program(), OP_ABORTED);
    job.host.SysEvtStopNever();
    ASSERT_EQ(job.Erase(), OP_OK);
    ASSERT_EQ(job.Program(), OP_OK);
    job.host.SysEvtStopAfter(job.host.SysEvtCalls());
    EXPECT_EQ(job.Verify(), OP_ABORTED);
}

}  // namespace
