// Power-up, ID check and power-down of the standard NAND algorithm as jobs on the
// simulated board: clean devices, wrong and missing devices, factory bad blocks, the
// scheme's acceptance check, a device that never becomes ready, a block that goes bad
// during the job, and the job settings Initialize reads.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ErrorCodes.h"
#include "JobFixture.h"
#include "StdNand.h"

using jobtest::JobFixture;
using jobtest::Op;
using jobtest::OpResult;
using sim::HostStandIn;
using sim::nand::Fault;
using sim::nand::FaultKind;

namespace {

// Arguments for JobFixture::Scheme. kSkip is the scheme that Initialize logs as "Skip Bad Blocks";
// it refuses a device with a bad block 0 or too many bad blocks, while kNone accepts both.
const ULONG kNone = 0, kSkip = 1;

// DUT mask bit of socket s.
unsigned DutBit(unsigned socket) { return 1u << (4 - socket); }

// One board configuration to run a test body on. The board is held as a function, so each test
// builds its own configuration when it runs.
struct PathCase {
    const char* name;
    sim::SimBoardConfig (*board)();
};

// Runs the same expectations on both board configurations, so a result that depends on the path
// taken shows up as one failing instance.
class StdNandPowerUpPaths : public ::testing::TestWithParam<PathCase> {};

// One whole job on good devices: power-up, ID check, power-down. Fail reports are checked after
// power-up and again after power-down, since both scan for bad blocks.
TEST_P(StdNandPowerUpPaths, CleanFourSockets) {
    JobFixture job(GetParam().board());
    job.Scheme(kSkip);
    ASSERT_TRUE(job.Init().Ok());
    OpResult r = job.Run(Op::PowerUp);
    ASSERT_TRUE(r.Ok()) << r;
    EXPECT_TRUE(job.FailReports().empty());
    for (unsigned s = 1; s <= 4; ++s)
        EXPECT_TRUE(job.EventLogHas("Skt" + std::to_string(s) + " bad blocks= < 0>")) << s;
    // IDCheck gives its verdict as a code, 1 for a pass and 0 for a failure, so the test compares
    // the code itself.
    EXPECT_EQ(job.Run(Op::IDCheck).code, 1);
    EXPECT_TRUE(job.Run(Op::PowerDown).Ok());
    EXPECT_TRUE(job.FailReports().empty());
    EXPECT_EQ(job.EventLogCount("Inconsistent Bad Block Info"), 0u);
    for (unsigned s = 1; s <= 4; ++s) {
        // No stored page means that neither the power-up nor the later steps programmed anything
        // into the device.
        EXPECT_EQ(job.Device(s).PagesStored(), 0u) << "power-up wrote to socket " << s;
        // The lower bound shows that the safety ID checks really ran. With them closed the same
        // counter stays at 0 through power-up, as SafetyIdCheckCanBeClosed shows.
        EXPECT_GT(job.Device(s).GetStats().idReads, 256u) << "safety ID checks on socket " << s;
    }
    EXPECT_EQ(job.host().SupplyLevel(1), 0);
    EXPECT_EQ(job.ContractFaults(), 0u) << job.ContractFaultText();
}

INSTANTIATE_TEST_SUITE_P(Paths, StdNandPowerUpPaths,
                         ::testing::Values(PathCase{"Cpu", jobtest::CpuPathBoard},
                                           PathCase{"StateMachine", jobtest::SmPathBoard}),
                         [](const ::testing::TestParamInfo<PathCase>& i) {
                             return std::string(i.param.name);
                         });

// Picks the supply calls out of the host's call record, which keeps them in the order they were
// made, and checks the first three: supply 1, supply 3, then supply 2.
TEST(StdNandPowerUp, SuppliesInOrderSupplyTwoLast) {
    JobFixture job;
    job.Scheme(kNone);
    ASSERT_TRUE(job.Run(Op::PowerUp).Ok());
    std::vector<std::string> supplies;
    std::vector<int64_t> flags;
    // Names and flags are pushed together, so index i in both vectors belongs to the same call.
    for (const auto& c : job.host().Calls())
        if (c.what.find("Supply") == 0) {
            supplies.push_back(c.what);
            flags.push_back(c.b);
        }
    // Guards the fixed indexes below: a failed ASSERT leaves the test before supplies[2] is read.
    // Further supply calls after the third are allowed.
    ASSERT_GE(supplies.size(), 3u);
    EXPECT_EQ(supplies[0], "Supply1LevelSet");
    EXPECT_EQ(supplies[1], "Supply3LevelSet");
    EXPECT_EQ(supplies[2], "Supply2LevelSet");
    EXPECT_EQ(flags[0], 0);
    EXPECT_EQ(flags[1], 0);
    // Only the last of the three calls carries a nonzero flag; a change in the supply order has to
    // move the flag with it.
    EXPECT_EQ(flags[2], 1);
    EXPECT_EQ(job.host().SupplyLevel(1), 0x00BE);
    EXPECT_EQ(job.host().SupplyLevel(2), 0x0320);
    EXPECT_EQ(job.host().SupplyLevel(3), 0x00AF);
}

// A socket whose device answers the wrong ID, or holds no device: the safety ID checks
// report it; the host decides.
struct IdCase {
    const char* name;
    // Position of the ID byte that the device answers wrongly.
    int idIndex;  // -1: the socket is empty
    // Address expected in the fail report. For a wrong byte it equals idIndex; an empty socket
    // already fails at the first byte, so it is 0.
    ULONG address;
    // The byte the algorithm wanted to see, which is what the report carries, not the 0x5A that
    // the device answered.
    u16 expected;
};

class StdNandIdFault : public ::testing::TestWithParam<IdCase> {
protected:
    // Applies the case to socket 3. When it is called decides which step meets the fault: before
    // PowerUp the safety checks or the bad block scan see it, after PowerUp only the explicit
    // IDCheck does.
    void Shape(JobFixture& job) {
        const IdCase& c = GetParam();
        if (c.idIndex < 0) {
            job.SocketEmpty(3);
        } else {
            Fault f;
            f.kind = FaultKind::WrongId;
            f.idIndex = uint32_t(c.idIndex);
            f.idValue = 0x5A;
            job.Fault(3, f);
        }
    }
};

// With DropSockets the host takes the faulty socket out and power-up still succeeds for the other
// three.
TEST_P(StdNandIdFault, HostDropsTheSocketAndTheOthersPowerUp) {
    JobFixture job;
    job.Scheme(kSkip);
    Shape(job);
    job.host().FailPolicySet(HostStandIn::FailPolicy::DropSockets);
    OpResult r = job.Run(Op::PowerUp);
    ASSERT_TRUE(r.Ok()) << r;
    ASSERT_FALSE(job.FailReports().empty());
    // Only the first report is compared in detail, because more may follow it. FailedDuts below
    // covers them all and must still name socket 3 alone.
    const auto& first = job.FailReports().front();
    EXPECT_EQ(first.op, AlgorithmTypes::ID_CHECK);
    EXPECT_EQ(first.dutMask, DutBit(3));
    EXPECT_EQ(first.address, GetParam().address);
    EXPECT_EQ(first.data, GetParam().expected);
    EXPECT_EQ(job.FailedDuts(), DutBit(3)) << "only the faulty socket is reported";
    // The host counts sockets the other way round from the DUT mask: socket 3 is 1 << 2 = 4 here,
    // while DutBit(3) is 1 << 1 = 2.
    EXPECT_EQ(job.host().SocketsDropped(), 1u << (3 - 1));
    EXPECT_TRUE(job.EventLogHas("StdNand::IDCheckLoop(): failed on socket(s): 3, "));
}

// With Stop the same fault ends power-up with a raised error. The failure surfaces in the bad
// block scan, whose ID read at block 0 gives the event log line.
TEST_P(StdNandIdFault, HostStopsThePowerUp) {
    JobFixture job;
    job.Scheme(kSkip);
    Shape(job);
    job.host().FailPolicySet(HostStandIn::FailPolicy::Stop);
    OpResult r = job.Run(Op::PowerUp);
    EXPECT_TRUE(r.raised);
    EXPECT_EQ(r.error, ERR_ALG_FAILED);
    EXPECT_EQ(r.message, "Unknown error calling BadBlockMemUpdate");
    EXPECT_TRUE(job.EventLogHas(
        "StdNand::BadBlockMemUpdate(): ID read failed at blk=0 on socket(s): 3, "));
    EXPECT_EQ(job.FailedDuts(), DutBit(3));
}

// The explicit IDCheck reports a mismatch through its return code and does not raise, unlike
// PowerUp under the same Stop policy.
TEST_P(StdNandIdFault, IDCheckFailsOnAStop) {
    JobFixture job;
    job.Scheme(kSkip);
    // The fault is applied only after power-up. Closing the safety checks keeps ID reads out of
    // that step, so the single report counted below comes from IDCheck.
    job.Set("forcely close safety ID check", 1);
    ASSERT_TRUE(job.Run(Op::PowerUp).Ok());
    Shape(job);
    job.host().FailPolicySet(HostStandIn::FailPolicy::Stop);
    OpResult r = job.Run(Op::IDCheck);
    EXPECT_FALSE(r.raised);
    EXPECT_EQ(r.code, 0);
    ASSERT_EQ(job.FailReports().size(), 1u);
    EXPECT_EQ(job.FailReports()[0].address, GetParam().address);
}

// The wrong maker and the missing device expect the same report, address 0 and 0xAD, because both
// already differ at the first ID byte.
INSTANTIATE_TEST_SUITE_P(
    Sockets, StdNandIdFault,
    ::testing::Values(IdCase{"WrongMaker", 0, 0, 0x00AD}, IdCase{"WrongDevice", 1, 1, 0x00A1},
                      IdCase{"Missing", -1, 0, 0x00AD}),
    [](const ::testing::TestParamInfo<IdCase>& i) { return std::string(i.param.name); });

// Extra ID bytes are compared after the maker and device bytes. The first setting gives how many
// to check, the numbered ones their expected values.
TEST(StdNandPowerUp, ExtraIdMismatchReportedWithItsIndex) {
    JobFixture job;
    job.Scheme(kNone);
    job.Set("extra ID: check extra IDs", 2);
    job.Set("extra ID: 1th ID value", 0x80);
    job.Set("extra ID: 2th ID value", 0x15);
    job.Set("forcely close safety ID check", 1);
    ASSERT_TRUE(job.Run(Op::PowerUp).Ok());
    EXPECT_TRUE(job.EventLogHas("check #2 extra IDs: _0x80_0x15"));
    // This pass shows that a good device answers 0x80 and 0x15, so the failure further down can
    // only come from the fault set on socket 2.
    EXPECT_EQ(job.Run(Op::IDCheck).code, 1);
    Fault f;
    f.kind = FaultKind::WrongId;
    f.idIndex = 3;  // the second extra ID byte
    f.idValue = 0x16;
    job.Fault(2, f);
    job.host().FailPolicySet(HostStandIn::FailPolicy::Stop);
    EXPECT_EQ(job.Run(Op::IDCheck).code, 0);
    ASSERT_EQ(job.FailReports().size(), 1u);
    EXPECT_EQ(job.FailReports()[0].dutMask, DutBit(2));
    // The report for an extra byte uses its own address range, not the plain ID index 3, and
    // carries the expected 0x15, not the 0x16 that was read.
    EXPECT_EQ(job.FailReports()[0].address, 0xED01u);
    EXPECT_EQ(job.FailReports()[0].data, 0x15);
}

// With the check closed, power-up reads no ID at all, the bad block scan included, and the event
// log says that the check is off.
TEST(StdNandPowerUp, SafetyIdCheckCanBeClosed) {
    JobFixture job;
    job.Scheme(kNone);
    job.Set("forcely close safety ID check", 1);
    ASSERT_TRUE(job.Run(Op::PowerUp).Ok());
    for (unsigned s = 1; s <= 4; ++s) EXPECT_EQ(job.Device(s).GetStats().idReads, 0u);
    EXPECT_TRUE(job.EventLogHas("safety ID check(what is designed"));
}

// The same dead device under both host policies: the first report is the same, and the policy
// alone decides whether power-up raises or goes on without the socket.
TEST(StdNandPowerUp, DeviceThatNeverBecomesReady) {
    for (auto policy : {HostStandIn::FailPolicy::Stop, HostStandIn::FailPolicy::DropSockets}) {
        // Adds the policy to the failure messages, since both passes run through the same lines.
        SCOPED_TRACE(policy == HostStandIn::FailPolicy::Stop ? "stop" : "drop");
        // A new fixture for each pass, so reports, dropped sockets and the log of the first cannot
        // reach the second.
        JobFixture job;
        job.Scheme(kSkip);
        Fault f;
        f.kind = FaultKind::NeverReady;
        job.Fault(1, f);
        job.host().FailPolicySet(policy);
        OpResult r = job.Run(Op::PowerUp);
        // Needed before FailReports()[0] is read. A failure here ends the whole test, so the
        // second policy is then not tried.
        ASSERT_FALSE(job.FailReports().empty());
        EXPECT_EQ(job.FailReports()[0].op, AlgorithmTypes::READ);
        EXPECT_EQ(job.FailReports()[0].dutMask, DutBit(1));
        EXPECT_EQ(job.FailedDuts(), DutBit(1));
        if (policy == HostStandIn::FailPolicy::Stop) {
            EXPECT_TRUE(r.raised);
            EXPECT_EQ(r.error, ERR_ALG_FAILED);
            // The stop takes effect in the die reset, before the bad block scan, so the message
            // differs from the one for a wrong ID.
            EXPECT_EQ(r.message, "Unknown error calling ResetDie");
        } else {
            EXPECT_TRUE(r.Ok()) << r;
            EXPECT_TRUE(job.EventLogHas("<disabled>"));
        }
    }
}

// ---- factory bad blocks ------------------------------------------------------------------

class StdNandBadBlockPaths : public ::testing::TestWithParam<PathCase> {};

// Checks which bytes count as a factory mark and how the marks land in the table, one entry per
// block with one DUT bit per socket.
TEST_P(StdNandBadBlockPaths, FactoryMarksAtTheDefaultOffset) {
    JobFixture job(GetParam().board());
    job.Scheme(kSkip);
    job.FactoryBad(1, 7);
    job.FactoryBad(3, 7);
    // The last block of the device, so a scan that ends one block early fails here.
    job.FactoryBad(4, 1023);
    job.FactoryBad(2, 100);
    // A byte other than 0xFF at spare byte 0 of page 1 counts as well.
    job.DeviceByteSet(2, 200, 1, 2048, 0xF0);
    // Anything elsewhere in the spare area is not a mark.
    job.DeviceByteSet(2, 300, 0, 2049, 0x00);
    ASSERT_TRUE(job.Run(Op::PowerUp).Ok());
    StdNand& a = job.alg();
    // Two sockets share block 7, so their bits are combined: 8 for socket 1 and 2 for socket 3
    // give 10.
    EXPECT_EQ(a.m_PrimaryBadBlockInfo_p[7], DutBit(1) | DutBit(3));
    EXPECT_EQ(a.m_PrimaryBadBlockInfo_p[1023], DutBit(4));
    EXPECT_EQ(a.m_PrimaryBadBlockInfo_p[100], DutBit(2));
    EXPECT_EQ(a.m_PrimaryBadBlockInfo_p[200], DutBit(2));
    EXPECT_EQ(a.m_PrimaryBadBlockInfo_p[300], 0);
    // IsBlockBad takes the DUT number, 4 minus the socket, and not the socket: 3 is socket 1,
    // which is bad at block 7, and 2 is socket 2, which is good there.
    EXPECT_TRUE(a.IsBlockBad(4 - 1, 7));
    EXPECT_FALSE(a.IsBlockBad(4 - 2, 7));
    EXPECT_TRUE(job.EventLogHas("Skt2 bad blocks= < 2> 100, 200,"));
    EXPECT_TRUE(job.EventLogHas("Skt1 bad blocks= < 1> 7,"));
    EXPECT_TRUE(job.EventLogHas("Skt4 bad blocks= < 1> 1023,"));
    EXPECT_TRUE(job.FailReports().empty());
    // Power-down scans again and compares with the table from power-up. The marks have not
    // changed, so no inconsistency may be logged.
    ASSERT_TRUE(job.Run(Op::PowerDown).Ok());
    EXPECT_EQ(job.EventLogCount("Inconsistent Bad Block Info"), 0u);
    // The table is read after power-down here, so power-down has to zero its entries and leave the
    // memory in place.
    EXPECT_EQ(a.m_PrimaryBadBlockInfo_p[7], 0) << "tables are cleared at power-down";
}

INSTANTIATE_TEST_SUITE_P(Paths, StdNandBadBlockPaths,
                         ::testing::Values(PathCase{"Cpu", jobtest::CpuPathBoard},
                                           PathCase{"StateMachine", jobtest::SmPathBoard}),
                         [](const ::testing::TestParamInfo<PathCase>& i) {
                             return std::string(i.param.name);
                         });

// Moves the mark to spare byte 5, column 2053 of the page. A byte there counts on page 0 as well
// as page 1, and values other than 0x00, such as 0x3C, count too.
TEST(StdNandBadBlocks, FactoryMarksAtTheSettingsOffset) {
    JobFixture job;
    job.Scheme(kSkip);
    job.Set("BB: mark position", 5);
    job.DeviceByteSet(2, 9, 0, 2048 + 5, 0x00);
    job.DeviceByteSet(3, 11, 1, 2048 + 5, 0x3C);
    job.FactoryBad(4, 12);  // its mark at spare byte 0 is not where this job looks
    ASSERT_TRUE(job.Run(Op::PowerUp).Ok());
    EXPECT_EQ(job.alg().m_BadBlkmarkOffset, 5u);
    EXPECT_EQ(job.alg().m_PrimaryBadBlockInfo_p[9], DutBit(2));
    EXPECT_EQ(job.alg().m_PrimaryBadBlockInfo_p[11], DutBit(3));
    EXPECT_EQ(job.alg().m_PrimaryBadBlockInfo_p[12], 0);
}

// The spare area holds 64 bytes, offsets 0 to 63, so 64 is the first value out of range. The
// default offset 0 stays in force, and the ordinary mark in block 12 is found.
TEST(StdNandBadBlocks, MarkPositionBeyondTheSpareAreaIsIgnored) {
    JobFixture job;
    job.Scheme(kSkip);
    job.Set("BB: mark position", 64);
    job.FactoryBad(4, 12);
    ASSERT_TRUE(job.Run(Op::PowerUp).Ok());
    EXPECT_EQ(job.alg().m_BadBlkmarkOffset, 0u);
    EXPECT_EQ(job.alg().m_PrimaryBadBlockInfo_p[12], DutBit(4));
}

// The scheme's acceptance check refuses the devices: the host hears of each socket and, on
// a stop, power-up fails.
struct AcceptCase {
    const char* name;
    std::vector<uint32_t> bad;  // blocks bad on socket 3
    // Text the event log must contain. It is the only expectation that differs between the cases,
    // as the fail report is the same for both reasons.
    const char* line;
};

class StdNandAcceptance : public ::testing::TestWithParam<AcceptCase> {};

// The limit of 2 is exceeded by three bad blocks. A bad block 0 is refused by itself, although a
// count of 1 is within the limit.
TEST_P(StdNandAcceptance, SkipBadBlocksRefusesTheSocket) {
    JobFixture job;
    job.Scheme(kSkip);
    job.Set("BB: max allowed", 2);
    for (uint32_t b : GetParam().bad) job.FactoryBad(3, b);
    job.host().FailPolicySet(HostStandIn::FailPolicy::Stop);
    OpResult r = job.Run(Op::PowerUp);
    EXPECT_TRUE(r.raised);
    EXPECT_EQ(r.error, ERR_ALG_FAILED);
    EXPECT_EQ(r.message, "unexpected number or position of bad blocks see eventlog");
    EXPECT_TRUE(job.EventLogHas(GetParam().line));
    ASSERT_EQ(job.FailReports().size(), 1u);
    EXPECT_EQ(job.FailReports()[0].op, AlgorithmTypes::READ);
    EXPECT_EQ(job.FailReports()[0].dutMask, DutBit(3));
    // Address and data are fixed values here and not the bad block's number; whoever reads the
    // report has to take the reason from the event log.
    EXPECT_EQ(job.FailReports()[0].address, 0u);
    EXPECT_EQ(job.FailReports()[0].data, 1);
}

INSTANTIATE_TEST_SUITE_P(
    Skip, StdNandAcceptance,
    ::testing::Values(AcceptCase{"TooMany", {10, 20, 30}, "To many bad blocks on Skt3"},
                      AcceptCase{"BlockZero", {0}, "Block 0 is bad on Skt3"}),
    [](const ::testing::TestParamInfo<AcceptCase>& i) { return std::string(i.param.name); });

// Four bad blocks, block 0 among them, against a limit of 2: the scheme None applies neither rule.
// The Stop policy makes sure that a refusal would not pass unnoticed.
TEST(StdNandBadBlocks, NoneAcceptsAnyBadBlocks) {
    JobFixture job;
    job.Scheme(kNone);
    job.Set("BB: max allowed", 2);
    for (uint32_t b : {0u, 10u, 20u, 30u}) job.FactoryBad(3, b);
    job.host().FailPolicySet(HostStandIn::FailPolicy::Stop);
    EXPECT_TRUE(job.Run(Op::PowerUp).Ok());
    EXPECT_TRUE(job.FailReports().empty());
}

// ---- power-down ----------------------------------------------------------------------------

TEST(StdNandPowerDown, BlockThatWentBadDuringTheJob) {
    JobFixture job;
    job.Scheme(kSkip);
    // Already bad at power-up, so the scan at power-down finds no change in block 3. It must not
    // add to the single inconsistency counted below.
    job.FactoryBad(1, 3);
    ASSERT_TRUE(job.Run(Op::PowerUp).Ok());
    // Block 7 of socket 2 shows a mark by the end of the job.
    job.DeviceByteSet(2, 7, 0, 2048, 0x00);
    ASSERT_TRUE(job.Run(Op::PowerDown).Ok());
    EXPECT_EQ(job.EventLogCount("Inconsistent Bad Block Info"), 1u);
    // The values are DUT masks of the block before and after: nothing bad at power-up, then
    // DutBit(2) = 1 << 2 = 0x4.
    EXPECT_TRUE(job.EventLogHas("Inconsistent Bad Block Info: Block 7 was 0x0, now it's 0x4"));
    ASSERT_EQ(job.FailReports().size(), 1u);
    EXPECT_EQ(job.FailReports()[0].op, AlgorithmTypes::READ);
    EXPECT_EQ(job.FailReports()[0].dutMask, DutBit(2));
    EXPECT_EQ(job.FailReports()[0].address, 0u);
}

// The device itself lets block 7 of socket 2 go bad at its first erase.
TEST(StdNandPowerDown, BlockThatFailedItsEraseShowsAtPowerDown) {
    // The mark comes from the device model, so the test also covers the way from a failed erase to
    // the comparison at power-down.
    JobFixture job;
    job.Scheme(kSkip);
    Fault f;
    f.kind = FaultKind::GoesBad;
    f.block = 7;
    f.after = 0;
    job.Fault(2, f);
    for (ULONG b = 0; b < 1024; ++b)
        job.host().BlockSelectPreset(0, b, b >= 6 && b <= 8);
    ASSERT_TRUE(job.Run(Op::PowerUp).Ok());
    // The block still looks good at this point; the fault takes hold only with the erase, so
    // power-up cannot skip it.
    EXPECT_EQ(job.alg().m_PrimaryBadBlockInfo_p[7], 0);
    OpResult r = job.Run(Op::Erase);
    EXPECT_FALSE(r.raised) << r;
    ASSERT_FALSE(job.FailReportsOf(AlgorithmTypes::ERASE).empty());
    EXPECT_EQ(job.FailReportsOf(AlgorithmTypes::ERASE)[0].dutMask, DutBit(2));
    ASSERT_TRUE(job.Run(Op::PowerDown).Ok());
    EXPECT_EQ(job.EventLogCount("Inconsistent Bad Block Info"), 1u);
    EXPECT_TRUE(job.EventLogHas("Inconsistent Bad Block Info: Block 7 was 0x0, now it's 0x4"));
    // The erase has left its own reports in the same list, so the one from the power-down scan is
    // picked out by its operation.
    const auto reads = job.FailReportsOf(AlgorithmTypes::READ);
    ASSERT_EQ(reads.size(), 1u);
    EXPECT_EQ(reads[0].dutMask, DutBit(2));
}

// The same late mark as in BlockThatWentBadDuringTheJob, but with the setting at 0 it is neither
// logged nor reported, and power-down succeeds.
TEST(StdNandPowerDown, NoRescanWithoutTheDataFileCheck) {
    JobFixture job;
    job.Scheme(kSkip);
    job.Set("Check BB Marker In DataFile", 0);
    ASSERT_TRUE(job.Run(Op::PowerUp).Ok());
    job.DeviceByteSet(2, 7, 0, 2048, 0x00);
    ASSERT_TRUE(job.Run(Op::PowerDown).Ok());
    EXPECT_EQ(job.EventLogCount("Inconsistent Bad Block Info"), 0u);
    EXPECT_TRUE(job.FailReports().empty());
}

// ---- settings of Initialize ------------------------------------------------------------------

struct SettingCase {
    const char* name;
    // Applied in order on top of the kSkip scheme, so a row may replace the scheme setting itself,
    // as UnknownScheme does.
    std::vector<std::pair<const char*, ULONG>> settings;
    // Handed to the host before Init. The rows use 1 for a program job and 2 for a verify job.
    int jobType;
    UINT error;  // 0: accepted
    const char* message;
};

class StdNandSettings : public ::testing::TestWithParam<SettingCase> {};

// Runs Initialize alone, without powering up. A refused setting must raise with the full message,
// so rewording one in the module means changing its row.
TEST_P(StdNandSettings, Initialize) {
    const SettingCase& c = GetParam();
    JobFixture job;
    job.Scheme(kSkip);
    job.host().JobTypeSet(c.jobType);
    for (const auto& s : c.settings) job.Set(s.first, s.second);
    OpResult r = job.Init();
    if (c.error == 0) {
        EXPECT_TRUE(r.Ok()) << r;
    } else {
        EXPECT_TRUE(r.raised);
        EXPECT_EQ(r.error, c.error);
        EXPECT_EQ(r.message, c.message);
    }
}

// Some rows come in pairs around a limit: 14 error bits pass and 15 fail. In a verify job the
// Fill00 setting fails at 1 but passes at 0, so its value is refused, not its presence.
INSTANTIATE_TEST_SUITE_P(
    Table, StdNandSettings,
    ::testing::Values(
        SettingCase{"VerifyLevel30", {{"Verify Level", 30}}, 1, ERR_ALG_FAILED,
                    "Unexpected setting for Verify Level"},
        SettingCase{"VerifyAfterProgramming2", {{"Verify After Programming", 2}}, 1,
                    ERR_ALG_FAILED, "Unexpected setting for Verify After Programming"},
        SettingCase{"PageErrorBits15OnStandardFpga", {{"Error bits allowed in one page", 15}}, 1,
                    ERR_ALG_FAILED, "Error bits allowed per page exceeds maximum of 14"},
        SettingCase{"PageErrorBits14", {{"Error bits allowed in one page", 14}}, 1, 0, ""},
        SettingCase{"Fill00InVerifyJob", {{"Fill00 to Initial BB", 1}}, 2, ERR_ALG_FAILED,
                    "\"Fill00 to Initial BB\" can only be used in Program Job"},
        SettingCase{"Fill00OffInVerifyJob", {{"Fill00 to Initial BB", 0}}, 2, 0, ""},
        SettingCase{"UnknownScheme", {{"Bad block handling type", 0x200}}, 1, ERR_ALG_FAILED,
                    "Unsupported Bad block handling type ID=0x200"}),
    [](const ::testing::TestParamInfo<SettingCase>& i) { return std::string(i.param.name); });

// Scheme() is not called, so the setting is absent. Initialize has no default for it and must
// refuse the job.
TEST(StdNandSettings, MissingSchemeSetting) {
    JobFixture job;
    OpResult r = job.Init();
    EXPECT_TRUE(r.raised);
    EXPECT_EQ(r.error, ERR_ALG_FAILED);
    EXPECT_EQ(r.message, "Missing parameter: Bad block handling type");
}

// Each block has its own fixture, so the settings of the first do not reach the second. Together
// they pin the limit: 1024 is ignored and leaves 20, 1023 is taken as it is.
TEST(StdNandSettings, LimitsAndDefaults) {
    {
        JobFixture job;
        job.Scheme(kSkip);
        job.Set("BB: max allowed", 1024);
        job.Set("Verify Level", 25);
        ASSERT_TRUE(job.Init().Ok());
        EXPECT_EQ(job.alg().m_BlkBadMax, 20u) << "a maximum of all blocks is ignored";
        // The level is stored in a coded form: the setting 25 becomes 4, while the event log still
        // shows 25.
        EXPECT_EQ(job.alg().m_VerifyLevel, 4);
        EXPECT_EQ(job.alg().m_BBMarkCompMask, 0xFF00);
        EXPECT_TRUE(job.alg().m_bCheckBBMarkInDataFile);
        EXPECT_EQ(job.alg().m_ChipErrorBitsAllowed, 0x0FFFFFFFu);
        EXPECT_EQ(job.alg().m_uSdelayBusyPoll, 0u);
        EXPECT_TRUE(job.EventLogHas("Verify Level=25"));
        EXPECT_TRUE(job.EventLogHas("Bad blocking scheme = Skip Bad Blocks"));
    }
    {
        JobFixture job;
        job.Scheme(kSkip);
        job.Set("BB: max allowed", 1023);
        ASSERT_TRUE(job.Init().Ok());
        EXPECT_EQ(job.alg().m_BlkBadMax, 1023u);
    }
}

// Initializes the same module three times. Once the setting has disabled Turbo-Lane, removing it
// and initializing again does not bring support back; only a new module starts with it.
TEST(StdNandSettings, TurboLaneGateHoldsForTheModule) {
    JobFixture job(jobtest::TurboLaneBoard());
    job.Scheme(kSkip);
    ASSERT_TRUE(job.Init().Ok());
    EXPECT_TRUE(job.alg().IsSupported(AlgorithmTypes::ALG_SUPPORT_TL, nullptr));
    job.Set("Disable Turbo-Lane", 1);
    ASSERT_TRUE(job.Init().Ok());
    EXPECT_TRUE(job.EventLogHas("Disable TL as special feature disabled it"));
    EXPECT_FALSE(job.alg().IsSupported(AlgorithmTypes::ALG_SUPPORT_TL, nullptr));
    job.Unset("Disable Turbo-Lane");
    ASSERT_TRUE(job.Init().Ok());
    EXPECT_FALSE(job.alg().IsSupported(AlgorithmTypes::ALG_SUPPORT_TL, nullptr));
}

// Runs neither Init nor an operation, so these values must already be in place once the fixture
// has been built.
TEST(StdNandSettings, DeviceTables) {
    JobFixture job;
    DEVPARMS* p = job.zr()->GetDevParms();
    // Spare bytes are included: 65536 pages of 2112 bytes make 138412032 bytes.
    EXPECT_EQ(p->DevBytes, 1024u * 64u * 2112u);
    EXPECT_EQ(p->NumBlocks, 1024u);
    StdNand& a = job.alg();
    EXPECT_EQ(a.m_BadBlkmarkOffset, 0u);
    EXPECT_EQ(a.m_DefaultBBMarkCompMask, 0xFF00);
    EXPECT_EQ(a.m_PageBytes, 2112u);
    EXPECT_EQ(a.AlgoTypeGet(), AlgorithmTypes::ALGO_TYPE_NAND);
    EXPECT_TRUE(a.m_bLegacyAdapter);
    // The sector count seen through the FlashAlg base has to agree with NumBlocks above.
    EXPECT_EQ(static_cast<FlashAlg*>(job.zr())->GetNumSectors(), 1024u);
}

}  // namespace
