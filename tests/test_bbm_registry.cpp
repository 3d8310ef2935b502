// The scheme registry: order, lookup, the factory's errors, the listing, the full table,
// pool placement and release; and the "None" scheme's own rules.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <utility>
#include <string>
#include <vector>

#include "BadBlockMgr.h"
#include "ErrorCodes.h"
#include "HostStandIn.h"
#include "LM_Phapi.h"
#include "SchemeFixture.h"
#include "SimKernel.h"

namespace {

using schemetest::Raised;

using schemetest::RegistrySnapshot;

// Query callbacks of schemes that answer badly.
bool NoNameQuery(BadBlockMgr::BB_SUPPORT_QUERY_E what, void** out) {
    if (what == BadBlockMgr::BB_QUERY_NAME) return false;
    return BadBlockMgr_QueryAnswer(what, out, "NoName", 0x300, "..\\NoName", nullptr);
}
bool NoCtorQuery(BadBlockMgr::BB_SUPPORT_QUERY_E what, void** out) {
    return BadBlockMgr_QueryAnswer(what, out, "NoCtor", 0x301, "..\\NoCtor", nullptr);
}
// Fillers with IDs of their own (0x1000 + N): the registry refuses a taken ID.
template <unsigned N>
bool FillerQuery(BadBlockMgr::BB_SUPPORT_QUERY_E what, void** out) {
    return BadBlockMgr_QueryAnswer(what, out, "Filler scheme with a long display name",
                                   0x1000 + N, "..\\BBMgr_Filler", nullptr);
}
template <size_t... N>
constexpr std::array<BadBlockMgr::BB_QUERY_FUNC, sizeof...(N)> Fillers(
    std::index_sequence<N...>) {
    return {{&FillerQuery<N>...}};
}
constexpr auto kFillers = Fillers(std::make_index_sequence<BadBlockMgr::BBQ_MAX_ENTRIES>());

std::string ListingLine(const char* name, const char* id, const char* file) {
    std::string n(name), f(file);
    n.resize(std::max<size_t>(n.size(), 30), ' ');
    f.resize(std::max<size_t>(f.size(), 20), ' ');
    return "    " + n + "\tID=0x" + id + "  FileName=" + f + "\n";
}

class BbmRegistry : public ::testing::Test {
protected:
    void SetUp() override {
        LM_Phapi::LMRegisterAPI(&host);
        sim::kernel::ConsoleClear();
        params = {1024, 1024, 64, 20, 2048, 64, &host, 8, 0, 0, 0, 0, 0};
    }
    sim::HostStandIn host;
    BadBlockMgr::BB_SCHEME_PARAMS params;
};

TEST_F(BbmRegistry, NoneAndSkipComeFirstAndAreFoundById) {
    ASSERT_GE(BadBlockMgr::iNumBBQEntries, 2);
    const char* name = nullptr;
    ASSERT_TRUE(BadBlockMgr::BBSchemeGetName(BadBlockMgr::BBQ_Ptrs[0], &name));
    EXPECT_STREQ(name, "None");
    ASSERT_TRUE(BadBlockMgr::BBSchemeGetName(BadBlockMgr::BBQ_Ptrs[1], &name));
    EXPECT_STREQ(name, "Skip Bad Blocks");

    BadBlockMgr::BB_QUERY_FUNC q = nullptr;
    ASSERT_TRUE(BadBlockMgr::GetBBSchemeCallBack(1, &q));
    EXPECT_EQ(q, BadBlockMgr::BBQ_Ptrs[1]);
    void* out = nullptr;
    ASSERT_TRUE(q(BadBlockMgr::BB_QUERY_FILE, &out));
    EXPECT_STREQ(static_cast<const char*>(out), "..\\BBMgr_Skip");
    out = &q;
    EXPECT_FALSE(q(BadBlockMgr::BB_SUPPORT_QUERY_E(4), &out));
    EXPECT_EQ(out, &q);  // left alone

    q = BadBlockMgr::BBQ_Ptrs[0];
    EXPECT_FALSE(BadBlockMgr::GetBBSchemeCallBack(0x200, &q));
    EXPECT_EQ(q, nullptr);

    // A composite scheme's way of building an inner scheme.
    ASSERT_TRUE(BadBlockMgr::GetBBSchemeCallBack(1, &q));
    BadBlockMgr* inner = nullptr;
    ASSERT_TRUE(BadBlockMgr::BBSchemeContruct(q, &params, &inner));
    ASSERT_NE(inner, nullptr);
    EXPECT_EQ(inner->NumBlocksProgGet(), 1004u);
    EXPECT_EQ(inner->m_initialized, 0);  // constructed, not initialised
    // Its errors name the unit of its entry; one built past the registry names the caller's.
    EXPECT_STREQ(inner->UnitFile("caller.cpp"), "BBMgr_Skip.cpp");
    inner->DeleteObj();
    void* ctor = nullptr;
    ASSERT_TRUE(q(BadBlockMgr::BB_QUERY_CTOR, &ctor));
    BadBlockMgr* direct = BadBlockMgr_QueryCtor(ctor)(&params);
    EXPECT_STREQ(direct->UnitFile("caller.cpp"), "caller.cpp");
    direct->DeleteObj();
}

TEST_F(BbmRegistry, FactoryRefusesMissingAndUnknownSettings) {
    struct Case {
        const char* key;      // nullptr = the default setting name
        bool set;
        ULONG value;
        const char* message;
    } cases[] = {
        {nullptr, false, 0, "Missing parameter: Bad block handling type"},
        {"BBM type of die 2", false, 0, "Missing parameter: BBM type of die 2"},
        {nullptr, true, 0x200, "Unsupported Bad block handling type ID=0x200"},
        {nullptr, true, 5000, "Unsupported Bad block handling type ID=0x1388"},
        {"BBM type of die 2", true, 0x7FFF0005, "Unsupported BBM type of die 2 ID=0x7FFF0005"},
    };
    for (const Case& c : cases) {
        host.SettingsClear();
        if (c.set) host.SettingSet(c.key ? c.key : "Bad block handling type", c.value);
        sim::HostError e = Raised([&] { BadBlockMgr::Construct(&params, c.key); });
        EXPECT_EQ(e.code, ERR_ALG_FAILED);
        EXPECT_EQ(e.message, c.message);
    }
}

TEST_F(BbmRegistry, OneDigitIdIsPaddedWithABlank) {
    RegistrySnapshot keep;
    BadBlockMgr::iNumBBQEntries = 1;  // only "None" is left
    host.SettingSet("Bad block handling type", 5);
    sim::HostError e = Raised([&] { BadBlockMgr::Construct(&params, nullptr); });
    EXPECT_EQ(e.message, "Unsupported Bad block handling type ID=0x 5");
}

TEST_F(BbmRegistry, FactoryBuildsInThePoolAndDeleteObjReleasesIt) {
    void* top = LM_Phapi::AlignedBufGet(4);  // where the next pool block starts
    LM_Phapi::AlignedBufFree(top);
    struct Case {
        ULONG id;
        const char* log;
        ULONG blocks;
        const char* dtor;
    } cases[] = {
        {0, "Bad blocking scheme = None", 1024, "BBMgr_None: dtor\nBadBlockMgr: dtor\n"},
        {1, "Bad blocking scheme = Skip Bad Blocks", 1004, "BBMgr_Skip: dtor\nBadBlockMgr: dtor\n"},
    };
    for (const Case& c : cases) {
        host.SettingSet("Bad block handling type", c.id);
        BadBlockMgr* m = BadBlockMgr::Construct(&params, nullptr);
        EXPECT_EQ(static_cast<void*>(m), top);
        EXPECT_EQ(host.EventLog().back().text, c.log);
        EXPECT_EQ(m->NumBlocksProgGet(), c.blocks);
        EXPECT_EQ(m->NumBlocksReadGet(), c.blocks);
        sim::kernel::ConsoleClear();
        m->DeleteObj();
        EXPECT_EQ(sim::kernel::ConsoleText(), c.dtor);
        void* again = LM_Phapi::AlignedBufGet(4);
        EXPECT_EQ(again, top);
        LM_Phapi::AlignedBufFree(again);
    }
}

TEST_F(BbmRegistry, NoneMarkerOffsetSetting) {
    void* top = LM_Phapi::AlignedBufGet(4);
    LM_Phapi::AlignedBufFree(top);
    host.SettingSet("Bad block handling type", 0);
    host.SettingSet("Bad Block Marker Offset", 2);  // only 1 means anything
    BadBlockMgr* m = BadBlockMgr::Construct(&params, nullptr);
    EXPECT_EQ(m->GetBadBlockMarkOffset(), 0u);
    m->DeleteObj();
    host.SettingSet("Bad Block Marker Offset", 1);
    m = BadBlockMgr::Construct(&params, nullptr);
    EXPECT_EQ(m->GetBadBlockMarkOffset(), 48u);
    m->DeleteObj();

    params.main_words = 1024;
    sim::HostError e = Raised([&] { BadBlockMgr::Construct(&params, nullptr); });
    EXPECT_EQ(e.code, ERR_ALG_FAILED);
    EXPECT_EQ(e.message, "Invalid setting for \"BB Marker Offset\"");
    void* again = LM_Phapi::AlignedBufGet(4);  // the refused object gave its block back
    EXPECT_EQ(again, top);
    LM_Phapi::AlignedBufFree(again);
}

TEST_F(BbmRegistry, NoneAcceptsAnyBadBlocksOneToOne) {
    host.SettingSet("Bad block handling type", 0);
    host.SettingSet("Required good block area: Start block", 0);
    host.SettingSet("Required good block area: Number of blocks", 8);
    BadBlockMgr* m = BadBlockMgr::Construct(&params, nullptr);
    m->Initialize();
    m->NewDevicesNotify();
    for (ULONG b = 0; b < 30; ++b) m->ReportBadBlock(0xF, b);
    size_t logBefore = host.EventLog().size();
    EXPECT_EQ(m->BadBlocksReadNotify(), 0);
    EXPECT_EQ(host.EventLog().size(), logBefore);
    EXPECT_TRUE(host.FailReports().empty());
    ULONG phys[4] = {};
    m->BlockNumTranslate(17, phys);
    EXPECT_EQ(std::vector<ULONG>(phys, phys + 4), (std::vector<ULONG>{17, 17, 17, 17}));
    m->DeleteObj();
}

TEST_F(BbmRegistry, SchemesThatAnswerBadly) {
    RegistrySnapshot keep;
    BadBlockMgr::AddBBScheme(&NoNameQuery);
    BadBlockMgr::AddBBScheme(&NoCtorQuery);

    host.SettingSet("Bad block handling type", 0x300);
    sim::HostError e = Raised([&] { BadBlockMgr::Construct(&params, nullptr); });
    EXPECT_EQ(e.code, ERR_ALG_FAILED);
    EXPECT_EQ(e.message, "Error querying BadBlocking Scheme");
    host.SettingSet("Bad block handling type", 0x301);
    e = Raised([&] { BadBlockMgr::Construct(&params, nullptr); });
    EXPECT_EQ(e.code, ERR_ALG_FAILED);
    EXPECT_EQ(e.message, "Error constructing BadBlocking Scheme");
    EXPECT_EQ(host.EventLog().back().text, "Bad blocking scheme = NoCtor");

    const char* name = "x";
    EXPECT_FALSE(BadBlockMgr::BBSchemeGetName(&NoNameQuery, &name));
    EXPECT_EQ(name, nullptr);
    BadBlockMgr* out = reinterpret_cast<BadBlockMgr*>(&name);
    EXPECT_FALSE(BadBlockMgr::BBSchemeContruct(&NoCtorQuery, &params, &out));
    EXPECT_EQ(out, reinterpret_cast<BadBlockMgr*>(&name));

    // The listing goes on past a scheme that does not answer.
    EXPECT_EQ(BadBlockMgr::GetAllBBSchemes(), keep.count + 2);
    const std::string text = sim::kernel::ConsoleText();
    EXPECT_EQ(text.find("Registered Bad Blocking schemes are:\n"), 0u);
    EXPECT_NE(text.find(ListingLine("None", " 0", "..\\BBMgr_None")), std::string::npos);
    EXPECT_NE(text.find(ListingLine("Skip Bad Blocks", " 1", "..\\BBMgr_Skip")), std::string::npos);
    EXPECT_EQ(sim::kernel::ConsoleCount("Error querying BadBlocking Scheme\n"), 1u);
    EXPECT_NE(text.find(ListingLine("NoCtor", "301", "..\\NoCtor")), std::string::npos);

    BadBlockMgr::AddBBScheme(nullptr);
    e = Raised([] { BadBlockMgr::GetAllBBSchemes(); });
    EXPECT_EQ(e.code, ERR_INTERNAL);
    EXPECT_EQ(e.message, "assert failed: fpQuery!=NULL");
}

TEST_F(BbmRegistry, FullTableListsWholeAndRefusesThe257th) {
    RegistrySnapshot keep;
    int n = BadBlockMgr::iNumBBQEntries;
    while (n < BadBlockMgr::BBQ_MAX_ENTRIES) {
        int r = BadBlockMgr::AddBBScheme(kFillers[size_t(n)]);
        ASSERT_EQ(r, n + 1);
        n = r;
    }
    sim::kernel::ConsoleClear();
    EXPECT_EQ(BadBlockMgr::AddBBScheme(&NoCtorQuery), -1);
    EXPECT_EQ(sim::kernel::ConsoleText(),
              "BadBlockMgr::AddBBScheme Over range while iNumBBQEntries = #256\n");
    EXPECT_EQ(BadBlockMgr::iNumBBQEntries, 256);
    BadBlockMgr::BB_QUERY_FUNC q = nullptr;
    EXPECT_FALSE(BadBlockMgr::GetBBSchemeCallBack(0x301, &q));

    // 256 lines of over 80 characters come out in pieces, none of them lost or cut.
    sim::kernel::ConsoleClear();
    EXPECT_EQ(BadBlockMgr::GetAllBBSchemes(), 256);
    const std::string filler = ListingLine("Filler scheme with a long display name", "10FF",
                                           "..\\BBMgr_Filler");
    EXPECT_EQ(sim::kernel::ConsoleCount("Filler scheme with a long display name"),
              size_t(256 - keep.count));
    EXPECT_EQ(sim::kernel::ConsoleCount("Registered Bad Blocking schemes are:\n"), 1u);
    const std::string text = sim::kernel::ConsoleText();
    EXPECT_EQ(text.substr(text.size() - filler.size()), filler);
}

}  // namespace

namespace {

bool SecondSkipQuery(BadBlockMgr::BB_SUPPORT_QUERY_E what, void** out) {
    return BadBlockMgr_QueryAnswer(what, out, "Second skip", 0x1, "..\\BBMgr_SecondSkip",
                                   nullptr);
}

TEST_F(BbmRegistry, TakenIdIsRefusedAndTheFirstStaysSelected) {
    RegistrySnapshot keep;
    sim::kernel::ConsoleClear();
    EXPECT_EQ(BadBlockMgr::AddBBScheme(&SecondSkipQuery), -1);
    EXPECT_EQ(BadBlockMgr::iNumBBQEntries, keep.count);
    EXPECT_EQ(sim::kernel::ConsoleText(),
              "BadBlockMgr::AddBBScheme duplicate ID=0x1 of ..\\BBMgr_SecondSkip refused: "
              "taken by ..\\BBMgr_Skip\n");
    BadBlockMgr::BB_QUERY_FUNC q = nullptr;
    ASSERT_TRUE(BadBlockMgr::GetBBSchemeCallBack(0x1, &q));
    const char* name = nullptr;
    ASSERT_TRUE(BadBlockMgr::BBSchemeGetName(q, &name));
    EXPECT_STREQ(name, "Skip Bad Blocks");
}

}  // namespace
