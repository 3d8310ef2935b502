// The skip clones and their relatives built straight through the registry with other
// geometries: the mark lists on both bus widths, the geometry and width refusals, refused
// host memory, the erased-page compare on a 16-bit bus, and each scheme's release (its
// destructor lines, the pool block and the host memory given back).
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "AlgorithmTypes.h"
#include "BadBlockMgr.h"
#include "ErrorCodes.h"
#include "LM_Phapi.h"
#include "SchemeDriver.h"
#include "SimKernel.h"

namespace {

using schemetest::Call;
using schemetest::SchemeDriver;
using Settings = std::vector<std::pair<std::string, ULONG>>;

const Settings kNeeded = {{"Bad Block Marker Offset", 10},
                          {"Required good block area: Start block", 100},
                          {"Required good block area: Number of blocks", 4},
                          {"Blocks of Private Area", 500}};

// A code list read as the algorithm reads it: positions up to the end code.
struct Decoded {
    std::map<ULONG, USHORT> codes;  // positions with a code other than BBMC_NONE
    ULONG end = 0;
};
Decoded Decode(const USHORT* list, ULONG limit) {
    Decoded d;
    for (ULONG k = 0; k < limit; ++k) {
        if (list[k] == 15) {
            d.end = k;
            return d;
        }
        if (list[k] != 0) d.codes[k] = list[k];
    }
    d.end = limit;  // no end code within the limit
    return d;
}

struct ListCase {
    const char* name;
    ULONG id;
    UCHAR bus;
    Settings settings;
    std::map<ULONG, USHORT> codes;
    ULONG end;
    int announced;  // HasSpecialBBmark
};

class MarkLists : public ::testing::TestWithParam<ListCase> {};

TEST_P(MarkLists, HoldTheirCodesAndEndWhereTheyShould) {
    const ListCase& c = GetParam();
    SchemeDriver d;
    d.Params().bus_width = c.bus;
    for (const auto& s : kNeeded) d.Set(s.first, s.second);
    for (const auto& s : c.settings) d.Set(s.first, s.second);
    ASSERT_TRUE(d.Build(c.id).Ok());
    BadBlockMgr* m = d.Scheme();
    ASSERT_TRUE(d.Init().Ok());
    EXPECT_EQ(m->HasSpecialBBmark(), c.announced);
    const USHORT* list = m->GetSpecialBBmark();
    ASSERT_NE(list, nullptr);
    const Decoded got = Decode(list, d.host().MemSize(list) / 2);
    EXPECT_EQ(got.codes, c.codes);
    EXPECT_EQ(got.end, c.end);
    EXPECT_TRUE(d.Destroy().Ok());
}

INSTANTIATE_TEST_SUITE_P(
    Schemes, MarkLists,
    ::testing::Values(
        ListCase{"BBMark8Offset3", 0x3c, 8, {{"Bad Block Marker Offset", 3}},
                 {{0, 3}, {3, 3}, {5, 3}}, 31, 1},
        ListCase{"BBMark16Masks0", 0x3c, 16, {{"Bad Block Mark Masks", 0}},
                 {{0, 1}, {5, 1}, {10, 1}}, 31, 1},
        ListCase{"BBMark16Masks1Offset3Lost", 0x3c, 16,
                 {{"Bad Block Mark Masks", 1}, {"Bad Block Marker Offset", 3}},
                 {{0, 3}, {5, 3}}, 31, 1},
        ListCase{"BBMark16Masks2", 0x3c, 16, {{"Bad Block Mark Masks", 2}},
                 {{0, 5}, {5, 5}, {10, 5}}, 31, 1},
        ListCase{"BBMark16Masks3NoCode", 0x3c, 16, {{"Bad Block Mark Masks", 3}}, {}, 31, 1},
        ListCase{"BBMark8Offset31", 0x3c, 8, {{"Bad Block Marker Offset", 31}},
                 {{0, 3}, {5, 3}}, 31, 1},
        ListCase{"BBMark8Offset48", 0x3c, 8, {{"Bad Block Marker Offset", 48}},
                 {{0, 3}, {5, 3}, {48, 3}}, 49, 1},
        ListCase{"Solvarin8", 0x58, 8, {}, {{5, 4}, {21, 4}, {37, 4}, {53, 4}}, 63, 0},
        ListCase{"Solvarin16", 0x58, 16, {}, {{0, 1}}, 63, 0},
        ListCase{"Rgb8", 0x5e, 8, {}, {{5, 3}}, 63, 0},
        ListCase{"Rgb16", 0x5e, 16, {}, {{0, 1}}, 63, 0},
        ListCase{"Tlvn4c16", 0x92, 16, {}, {{0, 3}, {1, 3}, {5, 3}}, 6, 1},
        ListCase{"Corsifax8", 0x96, 8, {}, {{5, 3}}, 63, 1}),
    [](const ::testing::TestParamInfo<ListCase>& i) { return std::string(i.param.name); });

// ---- refusals ----------------------------------------------------------------------------

struct RefusalCase {
    const char* name;
    ULONG id;
    UCHAR bus;
    ULONG mainWords, spareWords;
    Settings settings;
    bool atConstruction;
    const char* message;
};

class Refusals : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(Refusals, StopWith553AndTheirMessage) {
    const RefusalCase& c = GetParam();
    SchemeDriver d;
    d.Params().bus_width = c.bus;
    d.Params().main_words = c.mainWords;
    d.Params().spare_words = c.spareWords;
    for (const auto& s : kNeeded) d.Set(s.first, s.second);
    for (const auto& s : c.settings) d.Set(s.first, s.second);
    void* top = LM_Phapi::AlignedBufGet(4);
    LM_Phapi::AlignedBufFree(top);
    Call e = d.Build(c.id);
    EXPECT_EQ(d.Scheme() == nullptr, c.atConstruction);
    if (e.Ok()) e = d.Init();
    EXPECT_TRUE(e.raised);
    EXPECT_EQ(e.code, ERR_ALG_FAILED);
    EXPECT_EQ(e.message, c.message);
    if (d.Scheme() != nullptr) {
        EXPECT_TRUE(d.Destroy().Ok());
    }
    void* again = LM_Phapi::AlignedBufGet(4);
    EXPECT_EQ(again, top);
    LM_Phapi::AlignedBufFree(again);
    EXPECT_EQ(d.host().MemLeakReport(), "");
}

INSTANTIATE_TEST_SUITE_P(
    Geometry, Refusals,
    ::testing::Values(
        RefusalCase{"CorsifaxOn16Bit", 0x96, 16, 2048, 64, {}, false,
                    "device data width specified niether 16 nor 8!?"},
        RefusalCase{"BBMarkOn32Bit", 0x3c, 32, 2048, 64, {}, false,
                    "device data width specified niether 16 nor 8!?"},
        RefusalCase{"Tlvn4cOn32Bit", 0x92, 32, 2048, 64, {}, false,
                    "device\tdata width specified niether 16\tnor\t8!?"},
        RefusalCase{"SolvarinSmallPage", 0x58, 8, 512, 16, {}, false,
                    "Only Large page devices supportted by this BBM now"},
        RefusalCase{"RgbSmallPage", 0x5e, 8, 512, 16, {}, false,
                    "Only Large page devices supportted by this BBM now"},
        RefusalCase{"PrivateAreaSmallPage", 0x6b, 8, 512, 16, {}, false,
                    "Only Large page devices supportted by this BBM now"},
        RefusalCase{"Mtk8636On16Bit", 0x122, 16, 2048, 64, {}, false,
                    "Current only support 8 bit device."},
        RefusalCase{"Mtk8636LargePage", 0x122, 8, 4096, 128, {}, false,
                    "Current only support 2048+64 8bit."},
        RefusalCase{"IgnoreBBMarkerOffsetSmallPage", 0x111, 8, 1024, 32,
                    {{"Bad Block Marker Offset", 1}}, true,
                    "Invalid setting for \"BB Marker Offset\""}),
    [](const ::testing::TestParamInfo<RefusalCase>& i) { return std::string(i.param.name); });

TEST(MarkerOffset, IgnoreBBMovesTheMarkTo48OnLargePages) {
    SchemeDriver d;
    d.Set("Bad Block Marker Offset", 1);
    ASSERT_TRUE(d.Build(0x111).Ok());
    EXPECT_EQ(d.Scheme()->GetBadBlockMarkOffset(), 48u);
}

// ---- refused host memory ------------------------------------------------------------------

TEST(RefusedMemory, ListsAndMapsThatTheAlgorithmUsesRaise553) {
    struct Row {
        ULONG id;
        bool raises;
    } rows[] = {{0x3c, true}, {0x92, true}, {0x96, true}, {0x111, true}, {0x58, false}, {0x5e, false}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.id);
        SchemeDriver d;
        for (const auto& s : kNeeded) d.Set(s.first, s.second);
        ASSERT_TRUE(d.Build(r.id).Ok());
        d.host().memAllocFailHook = [](uint64_t, ULONG) { return true; };
        const Call e = d.Init();
        if (r.raises) {
            EXPECT_TRUE(e.raised);
            EXPECT_EQ(e.code, ERR_ALG_FAILED);
        } else {
            // Not announced to the algorithm: no list, no error.
            EXPECT_TRUE(e.Ok()) << e.Text();
            EXPECT_EQ(d.Scheme()->GetSpecialBBmark(), nullptr);
        }
        d.host().memAllocFailHook = nullptr;
        EXPECT_TRUE(d.Destroy().Ok());
        EXPECT_EQ(d.host().MemLeakReport(), "");
    }
}

// ---- the erased-page compare covers the whole page on a 16-bit bus ------------------------

TEST(ErasedPageSkip, ComparesTheWholePageOnA16BitBus) {
    SchemeDriver d;
    d.Params().bus_width = 16;  // 2048 + 64 words: 4224 bytes a page
    ASSERT_TRUE(d.Build(0x8b).Ok());
    ASSERT_TRUE(d.Init().Ok());
    BadBlockMgr* m = d.Scheme();
    const size_t pageBytes = 4224;
    std::vector<UCHAR> image(pageBytes * 64, 0xFF);
    image[pageBytes + 3000] = 0x00;  // page 1: data only in the second half
    ImagePageInfo info = {};
    info.beg_data_p = image.data();
    info.end_data_p = image.data() + image.size() - 1;
    d.host().JobOpCodeSet(3);
    for (ULONG page : {0u, 1u}) {
        BadBlockMgr::DATA_MODE_E mode;
        UCHAR* data[4] = {};
        m->PageDataGet(0, page, mode, data, info);
        EXPECT_EQ(mode, BadBlockMgr::DATA_MODE_SAME);
        if (page == 0)
            EXPECT_EQ(data[0], nullptr);
        else
            EXPECT_EQ(data[0], image.data() + pageBytes);
    }
    EXPECT_TRUE(d.Destroy().Ok());
}

// ---- acceptance check without the block-0 rule ----------------------------------------------

TEST(CheckImageEcc, AcceptsABadBlock0AndKeepsTheOtherRules) {
    schemetest::Geometry g;
    g.maxBad = 3;
    SchemeDriver d(g);
    d.Set("Required good block area: Start block", 100);
    d.Set("Required good block area: Number of blocks", 10);
    ASSERT_TRUE(d.Build(0xfe).Ok());
    ASSERT_TRUE(d.Init().Ok());
    // Socket 4: the maximum; 3: one too many; 2: block 0, then one in the good area; 1: block 0.
    Call c = d.ReportBad({{4, {5, 6, 7}}, {3, {5, 6, 7, 8}}, {2, {0, 101}}, {1, {0}}});
    ASSERT_TRUE(c.Ok()) << c.Text();
    EXPECT_EQ(c.result, 0);  // the host went on after each report
    EXPECT_FALSE(d.EventLogHas("Block 0"));
    EXPECT_TRUE(d.EventLogHasLine("To many bad blocks on Skt3, need:5 blocks"));
    EXPECT_TRUE(d.EventLogHasLine("Bad block in Required good block area on Skt2"));
    EXPECT_EQ(d.FailedSockets(), 0x6u);
    for (const auto& r : d.FailReports()) {
        EXPECT_EQ(r.op, AlgorithmTypes::READ);
        EXPECT_EQ(r.address, 0u);
        EXPECT_EQ(r.data, 1u);
    }
    EXPECT_EQ(d.BadListed(3).size(), 3u);  // cut back to the maximum

    // A host that stops on the report makes the check fail.
    d.host().FailPolicySet(sim::HostStandIn::FailPolicy::Stop);
    c = d.ReportBad({{2, {0, 105}}});
    EXPECT_EQ(c.result, 1);
}

// ---- release -------------------------------------------------------------------------------

TEST(Release, EachSchemePrintsItsLinesAndGivesEverythingBack) {
    const char* kBase = "BadBlockMgr: dtor\n";
    const char* kSkip = "BBMgr_Skip: dtor\n";
    const std::vector<std::pair<ULONG, std::string>> rows = {
        {0x3c, std::string("BBMgr_Skip_BBMark: dtor\n") + kBase},
        {0x58, std::string("BBMgr_Skip_Solvarin: dtor\n") + kBase},
        {0x5e, std::string("BBMgr_Skip_RGB: dtor\n") + kBase},
        {0x6b, std::string("BBMgr_Skip_PRA: dtor\n") + kBase},
        {0x92, std::string("BBMgr_ORD_TLVN4C:\tdtor\n") + kBase},
        {0xb5, std::string(kSkip) + kBase},
        {0xc0, std::string("BBMgr_Skip_Monahans_ECC: dtor\n") + kBase},
        {0xd1, std::string("BBMgr_Block0OnlyType: dtor\n") + kSkip + kBase},
        {0xe4, std::string("BBMgr_SKIP_OMAP4JQ2250: dtor\n") + kSkip + kBase},
        {0xfb, std::string("BBMgr_Skip_BCH24EC: dtor\n") + kSkip + kBase},
        {0xfe, std::string("BBMgr_Skip_with_Check_image_ECC: dtor\n") + kSkip + kBase},
        {0x116, std::string(kSkip) + kBase},
        {0x12b, std::string(kSkip) + kBase},
        {0x62, std::string("BBMgr_Skip_MLC: dtor\n") + kBase},
        {0x8a, std::string("BBMgr_Skip_MLC2: dtor\n") + kBase},
        {0x8b, std::string("BBMgr_Skip_MLC3: dtor\n") + kBase},
        {0xb0, std::string("BBMgr_Skip_MLC4: dtor\n") + kBase},
        {0xba, std::string("BBMgr_Skip_MLC5: dtor\n") + kBase},
        {0x111, std::string("BBMgr_None: dtor\n") + kBase},
        {0x122, std::string("BBMgr_Skip_MTK8636: dtor\n") + kSkip + kBase},
        {0x17, std::string("BBMgr_Mirvel_Nav_Skip: dtor\n") + kBase},
        {0x96, std::string("BBMgr_Corsifax_Nav_Skip: dtor\n") + kBase},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.first);
        SchemeDriver d;
        for (const auto& s : kNeeded) d.Set(s.first, s.second);
        void* top = LM_Phapi::AlignedBufGet(4);
        LM_Phapi::AlignedBufFree(top);
        ASSERT_TRUE(d.Build(r.first).Ok());
        BadBlockMgr* m = d.Scheme();
        m->Initialize();
        m->NewDevicesNotify();
        m->ReportBadBlock(0x3, 40);
        ULONG phys[4] = {};
        m->BlockNumTranslate(40, phys);
        EXPECT_LT(phys[0], 1024u);
        sim::kernel::ConsoleClear();
        EXPECT_TRUE(d.Destroy().Ok());
        EXPECT_EQ(sim::kernel::ConsoleText(), r.second);
        void* again = LM_Phapi::AlignedBufGet(4);
        EXPECT_EQ(again, top);
        LM_Phapi::AlignedBufFree(again);
        EXPECT_EQ(d.host().MemLeakReport(), "");
    }
}

}  // namespace
