// The OTP pass of blank check, program, verify and read, on a device whose file describes
// an OTP area (the device of this system has none: the pass then never runs).
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "ErrorCodes.h"
#include "test_stdnand_ops_job.h"

using namespace opsjob;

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

sim::nand::NandConfig OtpDevice(uint32_t otpPages) {
    sim::nand::NandConfig cfg;
    cfg.otpEntry = kEntry;
    cfg.otpPages = otpPages;
    return cfg;
}

class OtpJob : public OpsJob {
public:
    explicit OtpJob(uint32_t otpPages) : OpsJob(Path::CPU, 4, OtpDevice(otpPages)) {}
    void StartWithOtp() {
        Start();
        otp = MakeOtp();
        static_cast<StdNand*>(alg)->m_otp_info_p = &otp;  // as a device file with OTP gives it
    }
    std::vector<uint8_t> RegionBytes() const {
        return std::vector<uint8_t>(image.begin() + 3 * kBlockBytes,
                                    image.begin() + 3 * kBlockBytes + kPageBytes);
    }
    NAND_OTP_Info otp;
};

TEST(StdNandOpsOTP, ProgramVerifyReadAndBlankCheckTheRegion) {
    OtpJob job(4);
    job.StartWithOtp();
    ASSERT_EQ(job.Erase(), OP_OK);
    ASSERT_EQ(job.BlankCheck(), OP_OK);
    ASSERT_EQ(job.Program(), OP_OK);
    EXPECT_TRUE(job.host.FailReports().empty());
    std::vector<uint8_t> otp(kPageBytes);
    for (unsigned d = 0; d < 4; ++d) {
        job.board.Dut(d).OtpPageRead(2, otp.data());
        EXPECT_TRUE(otp == job.RegionBytes()) << "DUT " << d;
        EXPECT_EQ(job.DeviceMismatch(d), "");
    }
    EXPECT_EQ(job.Verify(), OP_OK);
    std::vector<uint8_t> back;
    ASSERT_EQ(job.ReadBack(back), OP_OK);
    EXPECT_TRUE(std::equal(back.begin() + 3 * kBlockBytes,
                           back.begin() + 3 * kBlockBytes + kPageBytes, otp.begin()));
    EXPECT_TRUE(job.host.FailReports().empty());
    EXPECT_EQ(job.board.ContractFaults(), 0u);
    // The erase leaves the OTP area as it is: no longer blank, one report at its page.
    ASSERT_EQ(job.Erase(), OP_OK);
    job.host.FailPolicySet(sim::HostStandIn::FailPolicy::Stop);
    EXPECT_EQ(job.BlankCheck(), OP_BLANK_FAIL);
    auto reps = job.Reports(AlgorithmTypes::BLANK_CHECK);
    ASSERT_EQ(reps.size(), 1u);
    EXPECT_EQ(reps[0].dutMask, 0xF);
    EXPECT_EQ(reps[0].address, 2u);
}

// The OTP program waits for the device and reads its status: a failed program is reported
// at the region's page and the host's stop ends the job with 6.
TEST(StdNandOpsOTP, FailedOtpProgramIsReported) {
    OtpJob job(0);  // the entry works, but the area takes no data: the status fails
    job.StartWithOtp();
    ASSERT_EQ(job.Erase(), OP_OK);
    job.host.FailPolicySet(sim::HostStandIn::FailPolicy::Stop);
    EXPECT_EQ(job.Program(), OP_PROG_FAIL);
    auto reps = job.Reports(AlgorithmTypes::PROGRAM);
    ASSERT_EQ(reps.size(), 1u);
    EXPECT_EQ(reps[0].dutMask, 0xF);
    EXPECT_EQ(reps[0].address, 2u);
    EXPECT_EQ(job.board.ContractFaults(), 0u);
}

}  // namespace
