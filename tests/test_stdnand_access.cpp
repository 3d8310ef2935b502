// Access primitives of the standard NAND algorithm and the faults mended in them, on the
// simulated board: per-socket address cycles, DUTs taken out and brought back, a scheme
// without a physical block on a socket, the host's stop while DUTs are out, power-up after a
// job without power-down, the mark page image, the image mark check in the shared page
// mode, and untranslated reads of a scheme's own table pages.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "BBMgr_Skip.h"
#include "ErrorCodes.h"
#include "HostStandIn.h"
#include "JobFixture.h"
#include "LM_Phapi.h"
#include "StdNand.h"

using jobtest::JobFixture;
using jobtest::Op;
using jobtest::OpResult;
using sim::HostStandIn;

namespace {

unsigned DutBit(unsigned socket) { return 1u << (4 - socket); }

// A scheme for these tests: logical block L on physical block L + shift, except that one
// DUT has no physical block for the logical blocks from noBlockFrom on; optional requests
// for new bad-block marks; optional table-style detection.
struct TestSchemeState {
    ULONG shift = 0;
    int noBlockDut = -1;
    ULONG noBlockFrom = 0;
    bool requestMarks = false;
    int cleanups = 0;
    bool tableStyle = false;
    ULONG tableBlock = 5;
    std::vector<uint8_t> tableBytes[4];  // first bytes of the table page, per DUT
    bool specialList = false;
};
USHORT g_marks[] = {4, 0, 0, 0, 0, 0, 15};  // spare byte 0, ANY rule
TestSchemeState g_state;

class TestScheme : public BBMgr_Skip {
public:
    using BBMgr_Skip::BBMgr_Skip;
    using BBMgr_Skip::BlockNumTranslate;
    BB_SCHEME_CONSTRUCT(TestScheme)
    int BlockNumTranslate(ULONG logical, ULONG* phys) override {
        for (int i = 0; i < 4; ++i) phys[i] = logical + g_state.shift;
        if (g_state.noBlockDut >= 0 && logical >= g_state.noBlockFrom)
            phys[g_state.noBlockDut] = 0xFFFFFFFFu;
        return 0;
    }
    ULONG NumBlocksProgGet() override { return 16; }
    ULONG NumBlocksReadGet() override { return 16; }
    int GetBlocksToMarkBad(int* counts, ULONG** lists, UCHAR* image, int* pages) override {
        if (!g_state.requestMarks) return 2;
        static ULONG list[1] = {9};
        counts[0] = 1;
        lists[0] = list;
        image[2048] = 0x00;
        *pages = 1;
        return 0;
    }
    void CleanUpGetBlocksToMarkBad(int*, ULONG**) override { ++g_state.cleanups; }
    int HasSpecialBBmark() override { return g_state.specialList; }
    USHORT* GetSpecialBBmark() override { return g_state.specialList ? g_marks : nullptr; }
    int BB_QueryStyle() override { return g_state.tableStyle ? BBMARK_TABLE : BBMARK_DEFAULT; }
    int BB_TableGetNumPages() override { return 1; }
    int BB_TableQueryPage(int, int& block, int& page) override {
        block = int(g_state.tableBlock);
        page = 0;
        return 1;
    }
    int BB_TableAnalyzeResult(int, USHORT** perDut) override {
        for (int d = 0; d < 4; ++d) {
            g_state.tableBytes[d].assign(4, 0);
            BBTable_Flexmemcpy(g_state.tableBytes[d].data(), reinterpret_cast<UCHAR*>(perDut[d]),
                               4, 8);
        }
        return 0;
    }
    int BB_GetBadBlockInfo(UCHAR* perBlock) override {
        std::memset(perBlock, 0, m_dev_blocks);
        return 1;
    }
};

}  // namespace

BB_SCHEME_REGISTER(TestScheme, 0x7E57, "Access test scheme", "..\\TestScheme")

namespace {

const ULONG kTestScheme = 0x7E57, kSkip = 1;

class StdNandAccess : public ::testing::Test {
protected:
    void SetUp() override { g_state = TestSchemeState(); }
};

TEST_F(StdNandAccess, PerSocketRowAddressesInOneSequence) {
    JobFixture job;
    job.Scheme(kSkip);
    ASSERT_TRUE(job.Run(Op::PowerUp).Ok());
    StdNand& a = job.alg();
    ULONG dieBlocks[4] = {100, 101, 102, 103};
    a.PinCE(0);
    ASSERT_EQ(a.BlkAddSet(0x00, false, 7, dieBlocks, 3, int(a.m_read_timeout), false), 0);
    a.CmdCycle(0x30);
    ASSERT_EQ(a.BusyWait(int(a.m_read_timeout), AlgorithmTypes::READ, 7 << 12 | 3, true), 0);
    for (unsigned dut = 0; dut < 4; ++dut)
        EXPECT_EQ(job.board().Dut(dut).LastRow(), (100 + dut) * 64 + 3) << "DUT " << dut;
    EXPECT_TRUE(job.FailReports().empty());
    EXPECT_EQ(job.ContractFaults(), 0u) << job.ContractFaultText();
}

TEST_F(StdNandAccess, DutsTakenOutComeBackExactly) {
    JobFixture job;
    job.Scheme(kSkip);
    job.host().JobSocketsSet(0xB);  // socket 3 is not in the job
    ASSERT_TRUE(job.Run(Op::PowerUp).Ok());
    StdNand& a = job.alg();
    EXPECT_FALSE(a.SetDutsState(0));
    EXPECT_EQ(job.host().JobSocketsActive(), 0u);
    EXPECT_TRUE(a.SetDutsState(0xFF));
    EXPECT_EQ(job.host().JobSocketsActive(), 0xBu) << "a socket the host took out stays out";
    EXPECT_EQ(a.m_DutsOffMask, 0u);
}

// The host's stop is honoured while the algorithm has DUTs taken out.
TEST_F(StdNandAccess, MisCompareHonoursTheStopWhileDutsAreOut) {
    JobFixture job;
    job.Scheme(kSkip);
    ASSERT_TRUE(job.Run(Op::PowerUp).Ok());
    StdNand& a = job.alg();
    ASSERT_TRUE(a.SetDutsState(DutBit(4)));
    ASSERT_NE(a.m_DutsOffMask, 0u);
    job.host().FailPolicySet(HostStandIn::FailPolicy::Stop);
    EXPECT_FALSE(a.MisCompare(AlgorithmTypes::VERIFY, UCHAR(DutBit(4)), 5 << 12 | 9, 0x1234));
    job.host().FailPolicySet(HostStandIn::FailPolicy::Continue);
    EXPECT_TRUE(a.MisCompare(AlgorithmTypes::VERIFY, UCHAR(DutBit(4)), 5 << 12 | 9, 0x1234));
    ASSERT_EQ(job.FailReports().size(), 2u);
    EXPECT_EQ(job.FailReports()[0].address, 0x5009u);
    EXPECT_EQ(job.FailReports()[0].data, 0x1234);
    AlgorithmTypes::DEV_OP_E op;
    u64 addr;
    LM_Phapi::SocketFailStatusGet(0, op, addr);
    EXPECT_EQ(op, AlgorithmTypes::VERIFY);
    EXPECT_EQ(addr, 0x5009u);
    a.SetDutsState(0xFF);
}

TEST_F(StdNandAccess, NoPhysicalBlockTakesTheSocketOutForThatBlock) {
    JobFixture job;
    g_state.noBlockDut = 2;  // socket 2
    g_state.noBlockFrom = 1;
    job.Scheme(kTestScheme);
    ASSERT_TRUE(job.Run(Op::PowerUp).Ok());
    StdNand& a = job.alg();
    ULONG phys[4], dieBlocks[4], dies[4];
    a.BlockNumTranslate(1, phys, dieBlocks, dies);
    EXPECT_EQ(phys[2], StdNand::NO_BLOCK);
    EXPECT_EQ(dies[2], StdNand::NO_DIE);
    EXPECT_EQ(dies[0], 0u);
    EXPECT_FALSE(a.CheckDieExist(1, dies));
    ASSERT_TRUE(a.SwitchToDie(0, dies));
    EXPECT_EQ(job.host().JobSocketsActive(), 0xFu & ~(1u << (2 - 1)));
    a.SetDutsState(0xFF);  // a page loop's restore keeps it out
    EXPECT_EQ(job.host().JobSocketsActive(), 0xFu & ~(1u << (2 - 1)));
    ASSERT_TRUE(a.SwitchToDie(0, nullptr));
    EXPECT_EQ(job.host().JobSocketsActive(), 0xFu);
}

// A whole program job: the socket without a physical block for a logical block gets no
// cycle for it, the other sockets are programmed; nothing lands on a block by its logical
// number.
TEST_F(StdNandAccess, NoPhysicalBlockInAProgramJob) {
    JobFixture job;
    g_state.shift = 3;       // logical L on physical L + 3
    g_state.noBlockDut = 2;  // socket 2 has no block for logical 1
    g_state.noBlockFrom = 1;
    job.Scheme(kTestScheme);
    job.ImageSet(JobFixture::PatternImage(2));
    ASSERT_TRUE(job.Run(Op::PowerUp).Ok());
    ImagePageInfo w = job.Window(0, 2);
    OpResult r = job.Program(w);
    ASSERT_TRUE(r.Ok()) << r;
    const std::vector<uint8_t>& img = job.host().Image();
    for (unsigned s = 1; s <= 4; ++s) {
        const std::vector<uint8_t> p0 = job.DevicePage(s, 3, 5);
        EXPECT_TRUE(std::equal(p0.begin(), p0.begin() + 2048, img.begin() + 5 * 2112)) << s;
        const std::vector<uint8_t> p1 = job.DevicePage(s, 4, 5);
        const bool written = std::equal(p1.begin(), p1.begin() + 2048,
                                        img.begin() + (64 + 5) * 2112);
        EXPECT_EQ(written, s != 2) << "socket " << s;
        for (uint32_t b : {0u, 1u, 2u}) EXPECT_TRUE(job.Device(s).PageErased(b * 64)) << b;
    }
    EXPECT_EQ(job.Device(2).GetStats().programs, 64u);
    EXPECT_EQ(job.host().JobSocketsActive(), 0xFu) << "every socket is back after the job";
    EXPECT_EQ(job.ContractFaults(), 0u) << job.ContractFaultText();
}

// Power-up after a job that ended without power-down starts a new job instead of being
// refused for ever.
TEST_F(StdNandAccess, PowerUpAfterAJobWithoutPowerDown) {
    JobFixture job;
    g_state.requestMarks = true;
    job.Scheme(kTestScheme);
    ASSERT_TRUE(job.Run(Op::PowerUp).Ok());
    EXPECT_EQ(job.alg().m_MarkBadResult, 0);
    EXPECT_EQ(job.alg().m_PrimaryBadBlockInfo_p[9], 0x1) << "the requested mark is in the table";
    OpResult r = job.Run(Op::PowerUp);
    EXPECT_TRUE(r.Ok()) << r;
    EXPECT_EQ(g_state.cleanups, 1) << "the last job's requests were released";
    r = job.Run(Op::PowerUp);
    EXPECT_TRUE(r.Ok()) << r;
    EXPECT_TRUE(job.Run(Op::PowerDown).Ok());
    EXPECT_EQ(g_state.cleanups, 3);
    EXPECT_EQ(job.alg().m_pBBInfoBeforeMark, nullptr);
}

TEST_F(StdNandAccess, MarkPageImageAllocationFailure) {
    JobFixture job;
    job.Scheme(kSkip);
    job.host().memAllocFailHook = [](uint64_t, ULONG bytes) { return bytes == 2112; };
    OpResult r = job.Init();
    EXPECT_TRUE(r.raised);
    EXPECT_EQ(r.error, ERR_ALG_FAILED);
    EXPECT_EQ(r.message, "No enough memory m_pMarkPageImage");
}

// In the shared page mode the page is data[0]; the other entries are not looked at.
TEST_F(StdNandAccess, ImageMarkCheckOfASharedPage) {
    JobFixture job;
    job.Scheme(kSkip);
    ASSERT_TRUE(job.Init().Ok());
    std::vector<UCHAR> page(2112, 0xFF);
    UCHAR* data[4] = {page.data(), nullptr, nullptr, nullptr};
    StdNand& a = job.alg();
    EXPECT_NO_THROW(a.CheckImageBadBlkmark(2112, data, BadBlockMgr::DATA_MODE_SAME, 3, 0, nullptr));
    page[2048] = 0x00;
    try {
        a.CheckImageBadBlkmark(2112, data, BadBlockMgr::DATA_MODE_SAME, 3, 0, nullptr);
        ADD_FAILURE() << "a mark in the shared page passed";
    } catch (const sim::HostError& e) {
        EXPECT_EQ(e.code, ERR_ALG_FAILED);
        EXPECT_NE(e.message.find("adjustedBBMarkOffset = 0"), std::string::npos) << e.message;
    }
    EXPECT_TRUE(job.EventLogHas("Datafile has invalid bad block mark: blk=3, page=0"));
    // A page handed over without its spare part carries no mark.
    EXPECT_NO_THROW(a.CheckImageBadBlkmark(2048, data, BadBlockMgr::DATA_MODE_SAME, 3, 0, nullptr));
    // Special lists: an ANY position that is not erased; the message names that position.
    u16 codes[] = {0, 4, 15};
    page[2048] = 0xFF;
    page[2049] = 0x7F;
    try {
        a.CheckImageBadBlkmark(2112, data, BadBlockMgr::DATA_MODE_SAME, 3, 1, codes);
        ADD_FAILURE() << "a mark at an ANY position passed";
    } catch (const sim::HostError& e) {
        EXPECT_EQ(e.message,
                  "Datafile has invalid bad block mark: blk=3, page=1 BBmark != NULL i =  1\n");
    }
    page[2049] = 0xFF;
    EXPECT_NO_THROW(a.CheckImageBadBlkmark(2112, data, BadBlockMgr::DATA_MODE_SAME, 3, 1, codes));
}

// The scheme's own table pages name physical blocks: they are read where the scheme says,
// whatever its translation of logical blocks.
TEST_F(StdNandAccess, TablePagesAreReadUntranslated) {
    JobFixture job;
    g_state.shift = 1;
    g_state.tableStyle = true;
    g_state.tableBlock = 5;
    job.Scheme(kTestScheme);
    job.Set("bad block detection", 1);
    for (unsigned s = 1; s <= 4; ++s) {
        std::vector<uint8_t> raw(2112, 0xFF);
        raw[0] = uint8_t(0x10 + s);
        raw[1] = 0xA5;
        raw[2] = 0x00;
        raw[3] = 0x5A;
        job.DevicePageWrite(s, 5, 0, raw);
        raw[0] = 0xEE;  // the translated block holds something else
        job.DevicePageWrite(s, 6, 0, raw);
    }
    OpResult r = job.Run(Op::PowerUp);
    ASSERT_TRUE(r.Ok()) << r;
    EXPECT_TRUE(job.EventLogHas("BBM Use BBMARK_TABLE BB mark style"));
    for (unsigned s = 1; s <= 4; ++s) {
        const std::vector<uint8_t>& got = g_state.tableBytes[4 - s];
        ASSERT_EQ(got.size(), 4u);
        EXPECT_EQ(got[0], 0x10 + s) << "socket " << s;
        EXPECT_EQ(got[1], 0xA5);
        EXPECT_EQ(got[2], 0x00);
        EXPECT_EQ(got[3], 0x5A);
    }
}

// A scheme's special mark list: only its tested position counts, and every position up to
// the end code is read.
TEST_F(StdNandAccess, SpecialMarkListOfTheScheme) {
    JobFixture job;
    g_state.specialList = true;
    job.Scheme(kTestScheme);
    job.DeviceByteSet(1, 4, 0, 2048, 0x00);      // the tested position
    job.DeviceByteSet(2, 5, 1, 2048 + 3, 0x00);  // an ignored position
    job.Set("forcely close safety ID check", 1);
    ASSERT_TRUE(job.Run(Op::PowerUp).Ok());
    EXPECT_EQ(job.alg().m_PrimaryBadBlockInfo_p[4], DutBit(1));
    EXPECT_EQ(job.alg().m_PrimaryBadBlockInfo_p[5], 0);
    // Per mark page: one status poll or more and seven data reads (six positions and the
    // end); nothing else is read in a scan without safety ID checks.
    EXPECT_GE(job.Device(3).GetStats().dataOut, 1024u * 2u * 7u);
    EXPECT_EQ(job.ContractFaults(), 0u) << job.ContractFaultText();
}

TEST_F(StdNandAccess, SpecialFlagWithoutItsValue) {
    JobFixture job;
    g_state.specialList = true;
    job.Scheme(kTestScheme);
    job.Set("Bad Block Flag Type", 1);
    OpResult r = job.Run(Op::PowerUp);
    EXPECT_TRUE(r.raised);
    EXPECT_EQ(r.error, ERR_BAD_DATA);
    EXPECT_EQ(r.message, "Cannot find Special BB mark");
}

// Device flags that put the marks on page 0 and the last page of a block.
TEST_F(StdNandAccess, MarkPagesByDeviceFlags) {
    JobFixture job;
    job.Scheme(kSkip);
    DEVPARMS* p = job.zr()->GetDevParms();
    const u32 saved = p->AlgFlags;
    p->AlgFlags |= StdNand::AF_MARK_PAGE0 | StdNand::AF_MARK_LAST_PAGE;
    job.DeviceByteSet(1, 4, 63, 2048, 0x00);
    job.DeviceByteSet(2, 5, 1, 2048, 0x00);  // page 1 is no mark page now
    OpResult r = job.Run(Op::PowerUp);
    EXPECT_EQ(job.alg().GetBBMarkPages(0), 2);
    EXPECT_EQ(job.alg().GetRealBBMarkPage(0, 0), 0);
    EXPECT_EQ(job.alg().GetRealBBMarkPage(0, 1), 63);
    p->AlgFlags = saved;
    ASSERT_TRUE(r.Ok()) << r;
    EXPECT_EQ(job.alg().m_PrimaryBadBlockInfo_p[4], DutBit(1));
    EXPECT_EQ(job.alg().m_PrimaryBadBlockInfo_p[5], 0);
}

}  // namespace
