// The OTP pass of blank check, program, verify and read, on a device whose file describes
// an OTP area (the device of this system has none: the pass then never runs).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "ErrorCodes.h"
#include "JobFixture.h"
#include "SimKernel.h"
#include "StdNand.h"

using namespace jobtest;
constexpr size_t kPageBytes = JobFixture::kPageBytes;
constexpr size_t kBlockBytes = JobFixture::kBlockBytes;

namespace {

const std::vector<uint8_t> kEntry = {0x29, 0x17, 0x04, 0x19};
const NAND_OTP_Region kRegions[1] = {{3, 0, 2, 0}};  // image sector 3 -> block 0, page 2

NAND_OTP_Info MakeOtp() {
    NAND_OTP_Info o;
    std::memset(&o, 0, sizeof(o));
    o.RegionCount = 1;
    o.EntryLength = UCHAR(kEntry.size());
    for (size_t i = 0; i < kEntry.size(); ++i) o.EntryCommands[i] = kEntry[i];
    o.Flags = 3;  // read confirm 0x30, program confirm 0x10
    o.ReadConfirmCmd = 0x30;
    o.ProgConfirmCmd = 0x10;
    o.Regions = kRegions;
    return o;
}

sim::SimBoardConfig OtpBoard(uint32_t otpPages) {
    sim::SimBoardConfig cfg = PathBoard(Path::CPU);
    cfg.device.otpEntry = kEntry;
    cfg.device.otpPages = otpPages;
    return cfg;
}

class OtpJob : public JobFixture {
public:
    explicit OtpJob(uint32_t otpPages) : JobFixture(OtpBoard(otpPages)) { ShortJob(4); }
    void StartWithOtp() {
        ASSERT_EQ(Code(Op::PowerUp), OP_OK);
        otp = MakeOtp();
        alg().m_otp_info_p = &otp;  // as a device file with OTP gives it
    }
    std::vector<uint8_t> RegionBytes() {
        const std::vector<uint8_t>& image = host().Image();
        return std::vector<uint8_t>(image.begin() + 3 * kBlockBytes,
                                    image.begin() + 3 * kBlockBytes + kPageBytes);
    }
    NAND_OTP_Info otp;
};

TEST(StdNandOpsOTP, ProgramVerifyReadAndBlankCheckTheRegion) {
    OtpJob job(4);
    job.StartWithOtp();
    ASSERT_EQ(job.Code(Op::Erase), OP_OK);
    ASSERT_EQ(job.Code(Op::BlankCheck), OP_OK);
    ASSERT_EQ(job.Code(Op::Program), OP_OK);
    EXPECT_TRUE(job.host().FailReports().empty());
    std::vector<uint8_t> otp(kPageBytes);
    for (unsigned d = 0; d < 4; ++d) {
        job.board().Dut(d).OtpPageRead(2, otp.data());
        EXPECT_TRUE(otp == job.RegionBytes()) << "DUT " << d;
        EXPECT_EQ(job.DutMismatch(d), "");
    }
    EXPECT_EQ(job.Code(Op::Verify), OP_OK);
    ASSERT_EQ(job.Code(Op::Read), OP_OK);
    const std::vector<uint8_t>& back = job.ReadBuffer();
    EXPECT_TRUE(std::equal(back.begin() + 3 * kBlockBytes,
                           back.begin() + 3 * kBlockBytes + kPageBytes, otp.begin()));
    EXPECT_TRUE(job.host().FailReports().empty());
    EXPECT_EQ(job.ContractFaults(), 0u) << job.ContractFaultText();
    // The erase leaves the OTP area as it is: no longer blank, one report at its page.
    ASSERT_EQ(job.Code(Op::Erase), OP_OK);
    job.host().FailPolicySet(sim::HostStandIn::FailPolicy::Stop);
    EXPECT_EQ(job.Code(Op::BlankCheck), OP_BLANK_FAIL);
    auto reps = job.FailReportsOf(AlgorithmTypes::BLANK_CHECK);
    ASSERT_EQ(reps.size(), 1u);
    EXPECT_EQ(reps[0].dutMask, 0xF);
    EXPECT_EQ(reps[0].address, 2u);
}

// The OTP program waits for the device and reads its status: a failed program is reported
// at the region's page and the host's stop ends the job with 6.
TEST(StdNandOpsOTP, FailedOtpProgramIsReported) {
    OtpJob job(0);  // the entry works, but the area takes no data: the status fails
    job.StartWithOtp();
    ASSERT_EQ(job.Code(Op::Erase), OP_OK);
    job.host().FailPolicySet(sim::HostStandIn::FailPolicy::Stop);
    EXPECT_EQ(job.Code(Op::Program), OP_PROG_FAIL);
    auto reps = job.FailReportsOf(AlgorithmTypes::PROGRAM);
    ASSERT_EQ(reps.size(), 1u);
    EXPECT_EQ(reps[0].dutMask, 0xF);
    EXPECT_EQ(reps[0].address, 2u);
    EXPECT_EQ(job.ContractFaults(), 0u) << job.ContractFaultText();
}

// A die reset that fails at the start of a region ends the pass with 12, or 6 when
// programming.
TEST(StdNandOpsOTP, DieResetFailureCodes) {
    struct Case {
        const char* name;
        int code;
    };
    for (const Case& c : {Case{"blank", OP_READ_FAIL}, Case{"program", OP_PROG_FAIL},
                          Case{"verify", OP_READ_FAIL}, Case{"read", OP_READ_FAIL}}) {
        SCOPED_TRACE(c.name);
        OtpJob job(4);
        job.StartWithOtp();
        ASSERT_EQ(job.Code(Op::Erase), OP_OK);
        ASSERT_EQ(job.Code(Op::Program), OP_OK);
        job.host().FailPolicySet(sim::HostStandIn::FailPolicy::Stop);
        sim::nand::Fault f;
        f.kind = sim::nand::FaultKind::NeverReady;
        f.times = 1;  // the region's die reset hangs once
        job.board().Dut(2).FaultAdd(f);
        ImagePageInfo w = job.Window(0, 4);
        StdNand& a = job.alg();
        const std::string op = c.name;
        int r;
        if (op == "blank")
            r = a.BlankCheckOTP();
        else if (op == "program")
            r = a.ProgramOTP(w);
        else if (op == "verify")
            r = a.VerifyOTP(w);
        else {
            ImagePageInfo rw = job.ReadWindow(0, 4);
            r = a.ReadOTP(rw);
        }
        EXPECT_EQ(r, c.code);
        EXPECT_EQ(job.board().Dut(2).Faults()[0].hits, 1u);
    }
}

}  // namespace
