// Bad-block marks the first program job writes: the blocks a scheme asks to mark bad and
// the spare-byte marks of handling type 88.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "BBMgr_Skip.h"
#include "ErrorCodes.h"
#include "JobFixture.h"
#include "SimKernel.h"

using jobtest::JobFixture;
using jobtest::Op;
using jobtest::OpResult;

namespace {

constexpr uint32_t kMarkColumn = 2048;  // byte 0 of the spare area
constexpr uint32_t kNoBlock = 0xFFFFFFFFu;

unsigned DutOf(unsigned socket) { return 4 - socket; }

// ---- a scheme that asks for blocks to be marked bad ----------------------------------------

struct MarkRequest {
    int result = 2;                   // what GetBlocksToMarkBad answers
    std::vector<ULONG> lists[4];      // per DUT
    int pages = 2;                    // pages to write per block
    bool rejectSecondPass = false;    // BadBlocksReadNotify would reject a second call
};
MarkRequest g_req;

class BBMgr_MarkTest : public BBMgr_Skip {
public:
    using BBMgr_Skip::BBMgr_Skip;
    using BBMgr_Skip::BlockNumTranslate;
    static BBMgr_MarkTest* s_last;
    int notifies = 0;      // NewDevicesNotify calls
    int readNotifies = 0;  // BadBlocksReadNotify calls

    BB_SCHEME_SELF(BBMgr_MarkTest)
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p) {
        BadBlockMgr* made = PoolNew<BBMgr_MarkTest>(p);
        s_last = static_cast<BBMgr_MarkTest*>(made);
        return made;
    }
    int GetBlocksToMarkBad(int* counts, ULONG** lists, UCHAR* pageImage,
                           int* pagesToMark) override {
        if (g_req.result == 2) return 2;
        for (int n = 0; n < 4; ++n) {
            counts[n] = int(g_req.lists[n].size());
            lists[n] = g_req.lists[n].empty() ? NULL : g_req.lists[n].data();
        }
        pageImage[0] = 0xA5;            // the scheme's own pattern
        pageImage[kMarkColumn] = 0x00;  // and the mark the scan reads
        *pagesToMark = g_req.pages;
        return g_req.result;
    }
    void NewDevicesNotify() override {
        ++notifies;
        BBMgr_Skip::NewDevicesNotify();
    }
    int BadBlocksReadNotify() override {
        ++readNotifies;
        const int r = BBMgr_Skip::BadBlocksReadNotify();
        return (g_req.rejectSecondPass && readNotifies > 1) ? 1 : r;
    }
    std::set<ULONG> Listed(unsigned dut) const {
        std::set<ULONG> s;
        for (ULONG k = 0; k < m_bad_listed[dut]; ++k) s.insert(m_bad_list[dut][k].block);
        return s;
    }
};
BBMgr_MarkTest* BBMgr_MarkTest::s_last = nullptr;

}  // namespace

BB_SCHEME_REGISTER(BBMgr_MarkTest, 0x7E10, "Mark request test scheme", "..\\BBMgr_MarkTest")

namespace {

class MarkJob : public ::testing::Test {
protected:
    void SetUp() override {
        g_req = MarkRequest();
        BBMgr_MarkTest::s_last = nullptr;
        job.Scheme(0x7E10);
        job.ImageSet(JobFixture::PatternImage(kImageBlocks));
    }
    BBMgr_MarkTest& scheme() { return *BBMgr_MarkTest::s_last; }
    // The page as the scheme's mark page image leaves it on an erased block.
    static std::vector<uint8_t> MarkPage() {
        std::vector<uint8_t> p(JobFixture::kPageBytes, 0xFF);
        p[0] = 0xA5;
        p[kMarkColumn] = 0x00;
        return p;
    }
    static constexpr uint32_t kImageBlocks = 3;
    JobFixture job;
};

TEST_F(MarkJob, RequestedBlocksAreMarked) {
    g_req.result = 0;
    g_req.lists[DutOf(3)] = {1, 600};  // socket 3
    g_req.lists[DutOf(1)] = {5};       // socket 1: block 5 is a factory bad block there
    job.FactoryBad(1, 5);
    ASSERT_TRUE(job.Run(Op::PowerUp).Ok());
    ASSERT_NE(BBMgr_MarkTest::s_last, nullptr);
    EXPECT_EQ(scheme().notifies, 1);
    const ULONG postsBefore = scheme().m_post_count;

    const OpResult r = job.Run(Op::Program);
    ASSERT_TRUE(r.Ok()) << r;
    EXPECT_TRUE(job.FailReports().empty());
    EXPECT_EQ(job.ContractFaults(), 0u) << job.ContractFaultText();

    // The scheme's pattern on the named pages of the requested blocks, on that socket only.
    for (uint32_t block : {1u, 600u}) {
        for (uint32_t page = 0; page < 2; ++page)
            EXPECT_EQ(job.DevicePage(3, block, page), MarkPage()) << block << "/" << page;
        EXPECT_EQ(job.DevicePage(3, block, 2)[kMarkColumn], 0xFF);
        EXPECT_EQ(job.DevicePage(2, block, 0)[kMarkColumn], 0xFF);  // other sockets untouched
    }
    // Already bad before the request: left alone.
    EXPECT_EQ(sim::kernel::ConsoleCount("DUT3-5, "), 0u);
    EXPECT_EQ(sim::kernel::ConsoleCount("DUT1-1, "), 1u);
    EXPECT_EQ(sim::kernel::ConsoleCount("DUT1-600, "), 1u);

    // The power-up's report pass already gave the scheme the requested blocks: writing
    // the marks reports nothing again.
    EXPECT_EQ(scheme().notifies, 1);
    EXPECT_EQ(scheme().readNotifies, 1);
    EXPECT_EQ(scheme().m_post_count, postsBefore);
    EXPECT_EQ(scheme().Listed(DutOf(3)), (std::set<ULONG>{1, 600}));
    EXPECT_EQ(scheme().Listed(DutOf(1)), (std::set<ULONG>{5}));
    EXPECT_TRUE(scheme().Listed(DutOf(2)).empty());
    EXPECT_TRUE(scheme().Listed(DutOf(4)).empty());

    // The image skipped the marked block on socket 3: logical 1 went to block 2 there.
    const std::vector<uint8_t> image = JobFixture::PatternImage(kImageBlocks);
    const std::vector<uint8_t> logical1(image.begin() + JobFixture::kBlockBytes,
                                        image.begin() + JobFixture::kBlockBytes +
                                            JobFixture::kPageBytes);
    EXPECT_EQ(job.DevicePage(3, 2, 0), logical1);
    EXPECT_EQ(job.DevicePage(2, 1, 0), logical1);

    // A second program job of the same power-up writes no marks and reports nothing more.
    ASSERT_TRUE(job.Run(Op::Program).Ok());
    EXPECT_EQ(scheme().notifies, 1);

    // After a power cycle the scan itself finds the marks.
    ASSERT_TRUE(job.Run(Op::PowerDown).Ok());
    g_req = MarkRequest();
    ASSERT_TRUE(job.Run(Op::PowerUp).Ok());
    EXPECT_EQ(scheme().Listed(DutOf(3)), (std::set<ULONG>{1, 600}));
}

TEST_F(MarkJob, NoMarksWithoutARequestResultOfZero) {
    // 1 takes the lists into the table but writes nothing.
    g_req.result = 1;
    g_req.lists[DutOf(2)] = {4};
    ASSERT_TRUE(job.Run(Op::PowerUp).Ok());
    ASSERT_TRUE(job.Run(Op::Program).Ok());
    EXPECT_EQ(job.DevicePage(2, 4, 0)[kMarkColumn], 0xFF);
    EXPECT_EQ(job.DevicePage(2, 4, 0)[0], 0xFF);
    EXPECT_EQ(scheme().notifies, 1);
    EXPECT_EQ(scheme().Listed(DutOf(2)), (std::set<ULONG>{4}));
}

TEST_F(MarkJob, MarkPageThatNeverGetsReadyIsReportedOnItsSocket) {
    g_req.result = 0;
    g_req.lists[DutOf(4)] = {7};
    ASSERT_TRUE(job.Run(Op::PowerUp).Ok());
    sim::nand::Fault f;
    f.kind = sim::nand::FaultKind::NeverReady;
    f.block = 7;
    f.times = 1;
    job.Fault(4, f);
    const OpResult r = job.Run(Op::Program);
    const auto reports = job.FailReportsOf(AlgorithmTypes::PROGRAM);
    ASSERT_FALSE(reports.empty()) << r;
    EXPECT_EQ(reports[0].dutMask, 1u << DutOf(4));
    EXPECT_EQ(reports[0].address, (7u << 12) | 0u);
    EXPECT_EQ(job.FailedDuts() & ~(1u << DutOf(4)), 0u);
    // The other sockets' image is untouched by it.
    const std::vector<uint8_t> image = JobFixture::PatternImage(kImageBlocks);
    EXPECT_EQ(job.DevicePage(1, 0, 0),
              std::vector<uint8_t>(image.begin(), image.begin() + JobFixture::kPageBytes));
}

// The acceptance check ran at power-up; writing the marks does not ask it again, so a
// scheme that would refuse a second look does not end the program job.
TEST_F(MarkJob, WritingMarksDoesNotAskTheAcceptanceCheckAgain) {
    g_req.result = 0;
    g_req.lists[DutOf(1)] = {2};
    g_req.rejectSecondPass = true;
    ASSERT_TRUE(job.Run(Op::PowerUp).Ok());
    const OpResult r = job.Run(Op::Program);
    EXPECT_TRUE(r.Ok()) << r;
    EXPECT_EQ(scheme().readNotifies, 1);
    EXPECT_EQ(job.DevicePage(1, 2, 0), MarkPage());
}

// ---- handling type 88 --------------------------------------------------------------------

TEST(MarkType88, FirstProgramJobMarksTheSpareBytesOfEveryPageOfBadBlocks) {
    JobFixture job;
    job.Scheme(0x58);  // "Skip_Solvarin": blocks 0-9 must be good, so the mark goes on 12
    job.ImageSet(JobFixture::PatternImage(2));
    // A block whose page 0 carries a mark but that still takes programs.
    job.DeviceByteSet(2, 12, 0, kMarkColumn, 0x00);
    ASSERT_TRUE(job.Run(Op::PowerUp).Ok());
    const OpResult r = job.Run(Op::Program);
    ASSERT_TRUE(r.Ok()) << r;
    EXPECT_TRUE(job.FailReports().empty());
    for (uint32_t page = 0; page < JobFixture::kPagesPerBlock; ++page) {
        const std::vector<uint8_t> got = job.DevicePage(2, 12, page);
        std::vector<uint8_t> want(JobFixture::kPageBytes, 0xFF);
        for (uint32_t c : {2053u, 2069u, 2085u, 2101u}) want[c] = 0x00;
        if (page == 0) want[kMarkColumn] = 0x00;
        ASSERT_EQ(got, want) << "page " << page;
    }
    // The good sockets' block 12 is left erased.
    for (unsigned s : {1u, 3u, 4u})
        EXPECT_EQ(job.DevicePage(s, 12, 10)[2053], 0xFF) << "socket " << s;
}

TEST(MarkType88, OtherHandlingTypesLeaveBadBlocksAlone) {
    JobFixture job;
    job.Scheme(1);
    job.ImageSet(JobFixture::PatternImage(2));
    job.DeviceByteSet(2, 5, 0, kMarkColumn, 0x00);
    ASSERT_TRUE(job.Run(Op::PowerUp).Ok());
    ASSERT_TRUE(job.Run(Op::Program).Ok());
    EXPECT_EQ(job.DevicePage(2, 5, 1), std::vector<uint8_t>(JobFixture::kPageBytes, 0xFF));
}

// ---- a closing reset that fails --------------------------------------------------------

struct ResetCase {
    const char* name;
    Op op;
    int code;
};

class ClosingResetFails : public ::testing::TestWithParam<ResetCase> {};

INSTANTIATE_TEST_SUITE_P(
    Ops, ClosingResetFails,
    ::testing::Values(ResetCase{"Verify", Op::Verify, OP_VERIFY_FAIL},
                      ResetCase{"BlankCheck", Op::BlankCheck, OP_BLANK_FAIL},
                      ResetCase{"Read", Op::Read, OP_READ_FAIL}),
    [](const ::testing::TestParamInfo<ResetCase>& i) { return std::string(i.param.name); });

TEST_P(ClosingResetFails, GivesTheOperationsFailureCode) {
    const ResetCase& c = GetParam();
    JobFixture job;
    job.Scheme(1);
    job.ImageSet(JobFixture::PatternImage(2));
    ASSERT_TRUE(job.Run(Op::PowerUp).Ok());
    // No page is touched, so the closing reset is the only thing that can fail; socket 2
    // hangs on it.
    for (ULONG b = 0; b < JobFixture::kBlocks; ++b) job.host().BlockSelectPreset(1, b, false);
    sim::nand::Fault f;
    f.kind = sim::nand::FaultKind::NeverReady;
    job.Fault(2, f);
    job.host().FailPolicySet(sim::HostStandIn::FailPolicy::Stop);
    OpResult r;
    if (c.op == Op::Verify) {
        ImagePageInfo w = job.Window(0, 2);
        r = job.Verify(w);
    } else if (c.op == Op::Read) {
        ImagePageInfo w = job.ReadWindow(0, 1);
        w.num_sectors = 0;
        r = job.Read(w);
    } else {
        r = job.Run(c.op);
    }
    EXPECT_FALSE(r.raised) << r;
    EXPECT_EQ(r.code, c.code);
    const auto& reports = job.FailReports();
    ASSERT_FALSE(reports.empty());
    for (const auto& rep : reports) {
        EXPECT_EQ(rep.op, AlgorithmTypes::READ);
        EXPECT_EQ(rep.dutMask, 1u << DutOf(2));
    }
}

}  // namespace
