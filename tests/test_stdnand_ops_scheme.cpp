// Jobs under a scheme that builds pages of its own, hands out per-socket pages or asks for a
// block to be written before the job: every path programs the scheme's pages, never the
// raw image in their place.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "BBMgr_Skip.h"
#include "ErrorCodes.h"
#include "JobFixture.h"
#include "SimKernel.h"

using namespace jobtest;
constexpr size_t kPageBytes = JobFixture::kPageBytes;
constexpr size_t kPagesPerBlock = JobFixture::kPagesPerBlock;

namespace {

enum class Kind { Builds, PerDut, PreProg };
Kind g_kind = Kind::Builds;

std::vector<uint8_t> MakePage(uint8_t seed, size_t leadingDE) {
    std::vector<uint8_t> p(kPageBytes);
    for (size_t i = 0; i < p.size(); ++i) p[i] = uint8_t(i * 7u + seed);
    for (size_t i = 0; i < leadingDE; ++i) p[i] = 0xDE;
    p[2048] = 0xFF;  // the bad-block mark byte stays erased
    return p;
}
std::vector<uint8_t> g_header = MakePage(0xC3, 0);
std::vector<uint8_t> g_dutPage = MakePage(0x11, 16);  // a page that starts with 0xDE bytes

const ULONG kBuiltBlock = 1, kBuiltPage = 0;   // Builds: a header page in the scheme's buffer
const ULONG kDutBlock = 1, kDutPage = 1;       // PerDut: DUTs 0 and 1 only
const ULONG kPreProgBlock = 2;                 // PreProg

class BBMgr_OpsTest : public BBMgr_Skip {
public:
    using BBMgr_Skip::BBMgr_Skip;
    using BBMgr_Skip::BlockNumTranslate;
    BB_SCHEME_CONSTRUCT(BBMgr_OpsTest)
    void PageDataGet(ULONG blk, ULONG page, DATA_MODE_E& mode, UCHAR** data,
                     ImagePageInfo& info) override {
        BadBlockMgr::PageDataGet(blk, page, mode, data, info);
        if (g_kind == Kind::Builds && blk == kBuiltBlock && page == kBuiltPage) {
            for (int i = 0; i < 4; ++i) data[i] = g_header.data();
        } else if (g_kind == Kind::PerDut && blk == kDutBlock && page == kDutPage) {
            mode = DATA_MODE_PER_DUT;
            data[0] = data[1] = g_dutPage.data();
            data[2] = data[3] = NULL;
        }
    }
    ULONG GetNumBlocksPreProg() override { return g_kind == Kind::PreProg ? 1 : 0; }
    int GetPreProgBlock(ULONG index, ULONG* phys) override {
        if (g_kind != Kind::PreProg || index != 0) return -1;
        for (int i = 0; i < 4; ++i) phys[i] = kPreProgBlock;
        return int(kPreProgBlock);
    }
};

}  // namespace

BB_SCHEME_REGISTER(BBMgr_OpsTest, 0x7E01, "Operation test scheme", "..\\BBMgr_OpsTest")

namespace {

struct SchemeCase {
    Kind kind;
    Path path;
};

class SchemePages : public ::testing::TestWithParam<SchemeCase> {};

std::string CaseName(const ::testing::TestParamInfo<SchemeCase>& i) {
    const char* k = i.param.kind == Kind::Builds ? "Builds"
                    : i.param.kind == Kind::PerDut ? "PerDut"
                                                   : "PreProg";
    return std::string(k) + "_" + PathName(i.param.path);
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, SchemePages,
    ::testing::Values(SchemeCase{Kind::Builds, Path::CPU}, SchemeCase{Kind::Builds, Path::SM},
                      SchemeCase{Kind::Builds, Path::TL}, SchemeCase{Kind::PerDut, Path::CPU},
                      SchemeCase{Kind::PerDut, Path::SM}, SchemeCase{Kind::PerDut, Path::TL},
                      SchemeCase{Kind::PreProg, Path::CPU}, SchemeCase{Kind::PreProg, Path::SM},
                      SchemeCase{Kind::PreProg, Path::TL}),
    CaseName);

TEST_P(SchemePages, DevicesHoldTheSchemesPages) {
    g_kind = GetParam().kind;
    JobFixture job(PathBoard(GetParam().path));
    job.ShortJob(3);
    job.host().SettingSet("Bad block handling type", 0x7E01);
    ASSERT_EQ(job.Code(Op::PowerUp), OP_OK);
    ASSERT_EQ(job.Code(Op::Erase), OP_OK);
    ASSERT_EQ(job.Code(Op::Program), OP_OK);
    EXPECT_EQ(job.Code(Op::Verify), OP_OK);
    EXPECT_TRUE(job.host().FailReports().empty());
    EXPECT_EQ(job.ContractFaults(), 0u) << job.ContractFaultText();
    std::vector<uint8_t> got(kPageBytes);
    for (unsigned d = 0; d < 4; ++d) {
        for (size_t b = 0; b < job.ImageBlocks(); ++b) {
            for (size_t p = 0; p < kPagesPerBlock; ++p) {
                const uint8_t* want = &job.host().Image()[(b * kPagesPerBlock + p) * kPageBytes];
                bool erased = false;
                if (g_kind == Kind::Builds && b == kBuiltBlock && p == kBuiltPage)
                    want = g_header.data();
                if (g_kind == Kind::PerDut && b == kDutBlock && p == kDutPage) {
                    if (d < 2)
                        want = g_dutPage.data();
                    else
                        erased = true;
                }
                const uint32_t pg = uint32_t(b * kPagesPerBlock + p);
                if (erased) {
                    EXPECT_TRUE(job.board().Dut(d).PageErased(pg)) << "DUT " << d << " page " << pg;
                    continue;
                }
                job.board().Dut(d).PageRead(pg, got.data());
                ASSERT_EQ(std::memcmp(got.data(), want, kPageBytes), 0)
                    << "DUT " << d << " block " << b << " page " << p;
            }
        }
    }
    if (g_kind == Kind::PreProg) {
        // Written before the job from the image, then left out of the job's own pass.
        EXPECT_FALSE(job.host().BlockSelected(1, kPreProgBlock));
        EXPECT_TRUE(job.EventLogHas("PreProgVeriBlocks() LogicBlock 2"));
    }
    if (GetParam().path == Path::TL) {
        // A page built in the scheme's own buffer sends the window to the other state-
        // machine path; a per-socket page that takes nothing from the image (though it
        // starts with 0xDE bytes) stays on the streaming path.
        const size_t fellBack = sim::kernel::ConsoleCount("This special BBM might can't run with TL");
        if (g_kind == Kind::Builds)
            EXPECT_GT(fellBack, 0u);
        else
            EXPECT_EQ(fellBack, 0u);
        if (g_kind == Kind::PerDut) {
            EXPECT_GT(sim::kernel::ConsoleCount("Program_TL()"), 0u);
        }
    }
}

}  // namespace
