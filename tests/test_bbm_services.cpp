// What later schemes rely on from the core and the algorithm: a missing setting caught inside
// a scheme is no job error; the board layer forgets a destroyed scheme; byte and text
// settings come with their length; a scheme knows which operation runs and gets an erased
// window in the blank check; the image's bad-block marks are judged on image pages only; a
// special mark list must fit the spare area; verify asks the scheme's per-sector allowance.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "BBMgr_Skip.h"
#include "ErrorCodes.h"
#include "JobFixture.h"
#include "LM_Phapi.h"
#include "NandDevice.h"
#include "StdNand.h"

using namespace jobtest;
using sim::nand::Fault;
using sim::nand::FaultKind;

namespace {

constexpr size_t kPageBytes = JobFixture::kPageBytes;
constexpr size_t kPagesPerBlock = JobFixture::kPagesPerBlock;

// ---- test-only schemes ------------------------------------------------------------------

// Reads "List Entry 1", "List Entry 2", ... up to the first missing key.
int g_entries = 0;
class BBMgr_ListReader : public BBMgr_Skip {
public:
    using BBMgr_Skip::BBMgr_Skip;
    using BBMgr_Skip::BlockNumTranslate;
    BB_SCHEME_CONSTRUCT(BBMgr_ListReader)
    void Initialize() override {
        BBMgr_Skip::Initialize();
        g_entries = 0;
        for (int i = 1; i <= 16; ++i) {
            char key[32];
            std::snprintf(key, sizeof key, "List Entry %d", i);
            ULONG v = 0;
            try {
                BB_SETTING(key, &v);
            } catch (...) {
                break;  // the list ends at the first missing key
            }
            ++g_entries;
        }
    }
};

// Takes part in the blank check and notes, per page query, the operation and the window.
struct Seen {
    std::set<int> ops;
    bool windowErased = true;   // every blank-check window was all 0xFF
    size_t windowBytes = 0;     // size of the last blank-check window
};
Seen g_seen;
class BBMgr_OpProbe : public BBMgr_Skip {
public:
    using BBMgr_Skip::BBMgr_Skip;
    using BBMgr_Skip::BlockNumTranslate;
    BB_SCHEME_CONSTRUCT(BBMgr_OpProbe)
    int BBMDisturbBlankCheck() override { return 1; }
    void PageDataGet(ULONG blk, ULONG page, DATA_MODE_E& mode, UCHAR** data,
                     ImagePageInfo& info) override {
        g_seen.ops.insert(OperationGet());
        if (OperationGet() == AlgorithmTypes::BLANK_CHECK) {
            g_seen.windowBytes = size_t(info.end_data_p - info.beg_data_p) + 1;
            for (size_t i = 0; i < g_seen.windowBytes; ++i)
                if (info.beg_data_p[i] != 0xFF) g_seen.windowErased = false;
        }
        BBMgr_Skip::PageDataGet(blk, page, mode, data, info);
    }
    void PageDataGetRead(ULONG blk, ULONG page, UCHAR*& data, ImagePageInfo& info) override {
        g_seen.ops.insert(OperationGet());
        BBMgr_Skip::PageDataGetRead(blk, page, data, info);
    }
};

// Hands over a page of its own for block 1 page 0 whose bad-block mark byte is 0x00 (a
// stored table, say), for all sockets or per socket.
bool g_builtPerDut = false;
std::vector<uint8_t> BuiltPage() {
    std::vector<uint8_t> p(kPageBytes);
    for (size_t i = 0; i < p.size(); ++i) p[i] = uint8_t(0x5A ^ (i * 3u));
    p[2048] = 0x00;  // where the bad-block mark sits
    return p;
}
std::vector<uint8_t> g_built = BuiltPage();
class BBMgr_BuiltPage : public BBMgr_Skip {
public:
    using BBMgr_Skip::BBMgr_Skip;
    using BBMgr_Skip::BlockNumTranslate;
    BB_SCHEME_CONSTRUCT(BBMgr_BuiltPage)
    void PageDataGet(ULONG blk, ULONG page, DATA_MODE_E& mode, UCHAR** data,
                     ImagePageInfo& info) override {
        BBMgr_Skip::PageDataGet(blk, page, mode, data, info);
        if (blk != 1 || page != 0) return;
        if (g_builtPerDut) {
            mode = DATA_MODE_PER_DUT;
            data[0] = g_built.data();  // the others keep the image page
        } else {
            for (int i = 0; i < 4; ++i) data[i] = g_built.data();
        }
    }
};

// A special bad-block mark list chosen by the test.
std::vector<USHORT> g_marks;
class BBMgr_MarkList : public BBMgr_Skip {
public:
    using BBMgr_Skip::BBMgr_Skip;
    using BBMgr_Skip::BlockNumTranslate;
    BB_SCHEME_CONSTRUCT(BBMgr_MarkList)
    int HasSpecialBBmark() override { return 1; }
    USHORT* GetSpecialBBmark() override { return g_marks.data(); }
};

// No bit errors allowed per sector in block 1 ("No Error Bits Area").
class BBMgr_NoErrorBlock : public BBMgr_Skip {
public:
    using BBMgr_Skip::BBMgr_Skip;
    using BBMgr_Skip::BlockNumTranslate;
    BB_SCHEME_CONSTRUCT(BBMgr_NoErrorBlock)
    ULONG ErrorBitsAllowedPerSector(int blk) override {
        return blk == 1 ? 0 : ErrorBitsAllowedPerPage(blk);
    }
};

}  // namespace

// Each registration in a namespace of its own: its file-level names stay apart.
BB_SCHEME_REGISTER(BBMgr_ListReader, 0x7E20, "List reader test scheme", "..\\BBMgr_ListReader")
namespace reg_op {
BB_SCHEME_REGISTER(BBMgr_OpProbe, 0x7E21, "Operation probe test scheme", "..\\BBMgr_OpProbe")
}
namespace reg_built {
BB_SCHEME_REGISTER(BBMgr_BuiltPage, 0x7E22, "Built page test scheme", "..\\BBMgr_BuiltPage")
}
namespace reg_marks {
BB_SCHEME_REGISTER(BBMgr_MarkList, 0x7E23, "Mark list test scheme", "..\\BBMgr_MarkList")
}
namespace reg_sector {
BB_SCHEME_REGISTER(BBMgr_NoErrorBlock, 0x7E24, "No error block test scheme",
                   "..\\BBMgr_NoErrorBlock")
}

namespace {

// A job of a few blocks under a test scheme; the blocks after the image are left out.
void SmallJob(JobFixture& job, ULONG scheme, uint32_t blocks = 3) {
    job.ShortJob(blocks);
    job.Scheme(scheme);
}

// ---- caught errors ----------------------------------------------------------------------

TEST(SchemeServices, AMissingSettingCaughtInsideTheSchemeIsNoJobError) {
    JobFixture job;
    SmallJob(job, 0x7E20);
    job.Set("List Entry 1", 7);
    job.Set("List Entry 2", 8);
    EXPECT_TRUE(job.RunAll({Op::PowerUp, Op::Erase, Op::Program, Op::Verify}).Ok());
    EXPECT_EQ(g_entries, 2);
    EXPECT_TRUE(job.host().Errors().empty());
    const auto caught = job.host().CaughtErrors();
    ASSERT_EQ(caught.size(), 1u);
    EXPECT_EQ(caught[0].code, ERR_ALG_FAILED);
    EXPECT_EQ(caught[0].message, "Missing parameter: List Entry 3");
    EXPECT_EQ(caught[0].file, "test_bbm_services.cpp");
    EXPECT_TRUE(job.host().FailReports().empty());
    // An error that leaves an operation still is the job's.
    job.Set("Required good block area: Start block", 5000);
    EXPECT_TRUE(job.Init().raised);
    ASSERT_EQ(job.host().Errors().size(), 1u);
    EXPECT_EQ(job.host().Errors()[0].message, "NeededGoodBlock area exceeds device size.");
}

// ---- the board layer's current scheme ----------------------------------------------------

TEST(SchemeServices, TheBoardLayerForgetsADestroyedScheme) {
    sim::HostStandIn host;
    LM_Phapi::m_initialized = false;
    LM_Phapi::LMRegisterAPI(&host);
    BadBlockMgr::BB_SCHEME_PARAMS p = {1024, 1024, 64, 20, 2048, 64, &host, 8, 0, 0, 0, 0, 0};
    BadBlockMgr* a = BBMgr_Skip::Construct(&p);
    a->Initialize();
    EXPECT_EQ(LM_Phapi::m_BBMgr_p, a);
    BadBlockMgr* b = BBMgr_Skip::Construct(&p);  // built, never initialised
    b->DeleteObj();
    EXPECT_EQ(LM_Phapi::m_BBMgr_p, a);  // not the one that went
    BadBlockMgr* c = BBMgr_Skip::Construct(&p);
    c->Initialize();
    EXPECT_EQ(LM_Phapi::m_BBMgr_p, c);
    c->DeleteObj();
    EXPECT_EQ(LM_Phapi::m_BBMgr_p, nullptr);
    a->DeleteObj();
    EXPECT_EQ(LM_Phapi::m_BBMgr_p, nullptr);
    EXPECT_EQ(LM_Phapi::AlignedBufLive(), 0);
    LM_Phapi::m_flashapi_p = nullptr;
    LM_Phapi::m_initialized = false;
}

// ---- byte and text settings -------------------------------------------------------------

TEST(SchemeServices, ByteAndTextSettingsAreCopiedNoFurtherThanTheHostGave) {
    sim::HostStandIn host;
    host.SettingDataSet("SIGNATURE", {1, 2, 3});
    host.SettingTextSet("MTK: Rmark pattern", "REMARKED BLOCK");  // 14 characters + NUL
    host.SettingTextSet("Long text", "a text longer than the buffer");
    BBMgr_Skip m(BadBlockMgr::BB_SCHEME_PARAMS{1024, 1024, 64, 20, 2048, 64, &host, 8, 0, 0, 0,
                                                0, 0});
    struct Case {
        const char* key;
        ULONG room;
        ULONG copied;
    } cases[] = {
        {"SIGNATURE", 32, 3}, {"MTK: Rmark pattern", 15, 15}, {"Long text", 15, 15},
        {"Absent", 15, 0},    {"SIGNATURE", 2, 2},
    };
    for (const Case& c : cases) {
        std::vector<UCHAR> dst(40, 0xAA);
        EXPECT_EQ(m.SFDataCopy(c.key, dst.data(), c.room), c.copied) << c.key;
        for (size_t i = c.copied; i < dst.size(); ++i) ASSERT_EQ(dst[i], 0xAA) << c.key << " " << i;
        EXPECT_EQ(host.MemLeakReport(), "") << c.key;  // the host's buffer went back
    }
    std::vector<UCHAR> dst(15);
    m.SFDataCopy("MTK: Rmark pattern", dst.data(), 15);
    EXPECT_STREQ(reinterpret_cast<char*>(dst.data()), "REMARKED BLOCK");
}

// ---- the running operation and the blank check's window ------------------------------------

class OperationsSeen : public ::testing::TestWithParam<Path> {};
INSTANTIATE_TEST_SUITE_P(Paths, OperationsSeen, ::testing::Values(Path::CPU, Path::SM),
                         [](const ::testing::TestParamInfo<Path>& i) { return PathName(i.param); });

TEST_P(OperationsSeen, SchemeKnowsTheOperationAndTheBlankCheckWindowIsErased) {
    JobFixture job(PathBoard(GetParam()));
    SmallJob(job, 0x7E21);
    ASSERT_EQ(job.Code(Op::PowerUp), OP_OK);
    ASSERT_EQ(job.Code(Op::Erase), OP_OK);
    const struct {
        Op op;
        AlgorithmTypes::DEV_OP_E seen;
    } steps[] = {{Op::BlankCheck, AlgorithmTypes::BLANK_CHECK},
                 {Op::Program, AlgorithmTypes::PROGRAM},
                 {Op::Verify, AlgorithmTypes::VERIFY},
                 {Op::Read, AlgorithmTypes::READ}};
    for (const auto& s : steps) {
        g_seen = Seen();
        EXPECT_EQ(job.Code(s.op), OP_OK) << OpName(s.op);
        EXPECT_EQ(g_seen.ops, std::set<int>{s.seen}) << OpName(s.op);
    }
    g_seen = Seen();
    ASSERT_EQ(job.Code(Op::Erase), OP_OK);
    ASSERT_EQ(job.Code(Op::BlankCheck), OP_OK);
    EXPECT_TRUE(g_seen.windowErased);
    EXPECT_EQ(g_seen.windowBytes, 2 * kPageBytes);
    // Outside an operation nothing runs.
    EXPECT_EQ(job.alg().m_bb_mgr_p->OperationGet(), AlgorithmTypes::NO_OP);
}

// ---- the image's bad-block marks -----------------------------------------------------------

struct MarkCase {
    const char* name;
    bool perDut;
    bool markInImage;  // the image's own page 0 of block 2 carries a mark
};

class ImageMarks : public ::testing::TestWithParam<Path> {};
INSTANTIATE_TEST_SUITE_P(Paths, ImageMarks, ::testing::Values(Path::CPU, Path::SM),
                         [](const ::testing::TestParamInfo<Path>& i) { return PathName(i.param); });

TEST_P(ImageMarks, OnlyTheImagesOwnPagesAreJudged) {
    const MarkCase cases[] = {{"built page for all sockets", false, false},
                              {"built page for one socket", true, false},
                              {"image page with a mark", false, true}};
    for (const MarkCase& c : cases) {
        SCOPED_TRACE(c.name);
        g_builtPerDut = c.perDut;
        JobFixture job(PathBoard(GetParam()));
        std::vector<uint8_t> image = JobFixture::SparePatternImage(3);
        if (c.markInImage) image[2 * kPagesPerBlock * kPageBytes + 2048] = 0x00;
        job.ShortJob(image);
        job.Scheme(0x7E22);
        ASSERT_EQ(job.Code(Op::PowerUp), OP_OK);
        ASSERT_EQ(job.Code(Op::Erase), OP_OK);
        const OpResult r = job.Run(Op::Program);
        if (c.markInImage) {
            EXPECT_TRUE(r.raised);
            EXPECT_EQ(r.error, ERR_ALG_FAILED);
            EXPECT_TRUE(job.EventLogHas("Datafile has invalid bad block mark: blk=2, page=0"));
            continue;
        }
        EXPECT_TRUE(r.Ok()) << r;
        for (unsigned s = 1; s <= 4; ++s) {
            const bool built = !c.perDut || s == 4;  // DUT 0 is socket 4
            const std::vector<uint8_t> want =
                built ? g_built
                      : std::vector<uint8_t>(image.begin() + kPagesPerBlock * kPageBytes,
                                             image.begin() + (kPagesPerBlock + 1) * kPageBytes);
            EXPECT_EQ(job.DevicePage(s, 1, 0), want) << "socket " << s;
        }
    }
}

// ---- special bad-block mark lists ------------------------------------------------------------

TEST(SchemeServices, ASpecialMarkListMustEndWithinTheSpareArea) {
    struct Case {
        const char* name;
        size_t endAt;  // index of the end code
        bool fits;
    } cases[] = {{"one code per spare byte", 64, true},
                 {"one code too many", 65, false},
                 {"a list for a 224-byte spare area", 224, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        g_marks.assign(c.endAt + 1, BBMC_NONE);
        g_marks[0] = BBMC_ALL_LOW;
        g_marks[c.endAt] = BBMC_END;
        JobFixture job;
        SmallJob(job, 0x7E23);
        job.FactoryBad(2, 1);
        const OpResult r = job.Run(Op::PowerUp);
        if (c.fits) {
            EXPECT_TRUE(r.Ok()) << r;
            EXPECT_EQ(job.alg().m_bb_mgr_p->m_bad_listed[2], 1u);  // socket 2 = DUT 2
        } else {
            EXPECT_TRUE(r.raised);
            EXPECT_EQ(r.error, ERR_ALG_FAILED);
            EXPECT_EQ(r.message,
                      "Special bad block mark list of scheme 0x7E23 does not end within the 64 "
                      "spare positions of a page");
        }
    }
}

// ---- the scheme's per-sector allowance -------------------------------------------------------

class SectorAllowance : public ::testing::TestWithParam<Path> {};
INSTANTIATE_TEST_SUITE_P(Paths, SectorAllowance, ::testing::Values(Path::SM, Path::TL),
                         [](const ::testing::TestParamInfo<Path>& i) { return PathName(i.param); });

TEST_P(SectorAllowance, ABlockWithoutErrorBitsFailsOnOneBit) {
    JobFixture job(PathBoard(GetParam()));
    SmallJob(job, 0x7E24);
    job.Set("Error bits allowed in one page", 4);
    job.Set("Error bits allowed per sector", 2);
    ASSERT_EQ(job.Code(Op::PowerUp), OP_OK);
    ASSERT_EQ(job.Code(Op::Erase), OP_OK);
    ASSERT_EQ(job.Code(Op::Program), OP_OK);
    // One flipped bit on socket 1 in block 1 (no error bits allowed there) and on socket 2 in
    // block 2 (two per sector allowed).
    for (unsigned s : {1u, 2u}) {
        Fault f;
        f.kind = FaultKind::ReadBitFlip;
        f.block = s;
        f.page = 9;
        f.column = 300;
        f.bits = 0x01;
        job.Device(s).FaultAdd(f);
    }
    EXPECT_EQ(job.Code(Op::Verify), OP_OK);  // the host answered "continue"
    const auto reps = job.FailReportsOf(AlgorithmTypes::VERIFY);
    ASSERT_EQ(reps.size(), 1u);
    EXPECT_EQ(reps[0].dutMask, 0x8);  // socket 1
    EXPECT_EQ(reps[0].address, (1u << 12) | 9);
    EXPECT_TRUE(job.EventLogHas(
        "Verify blk 1 page 9 sector 0 - fail Skt1 (1 bit-errors)- ErrBitsAllowedPerSector 0"));
    EXPECT_FALSE(job.EventLogHas("Verify blk 2 page 9"));
}

}  // namespace
