// Scheme base services: common settings, bad-block lists and their acceptance check, the
// event-log report, base page data, skip translation, size check and copy routines; and
// the two reference schemes' own rules.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "BBMgr_Skip.h"
#include "BadBlockMgr.h"
#include "ErrorCodes.h"
#include "HostStandIn.h"
#include "LM_Phapi.h"
#include "SchemeFixture.h"
#include "SimKernel.h"

namespace {

// 1024 blocks of 64 pages, each page 2048 main and 64 spare bytes.
constexpr ULONG kBlocks = 1024, kPages = 64, kMain = 2048, kSpare = 64, kMaxBad = 20;

// The base class with the pure slots filled the simplest way.
class Probe : public BadBlockMgr {
public:
    // The base takes page sizes in bus words, hence the division: a 16-bit bus gives 1024 main and
    // 32 spare words for the same 2112-byte page.
    Probe(FlashProgAPI* api, ULONG maxBad = kMaxBad, ULONG imgBlocks = kBlocks, UCHAR bus = 8,
          ULONG devArea = 0, ULONG dieAreaEnd = 0, ULONG dieImgEnd = 0)
        : BadBlockMgr(kBlocks, imgBlocks, kPages, maxBad, kMain / (bus / 8), kSpare / (bus / 8),
                      api, bus, 0, 0, dieAreaEnd, dieImgEnd, devArea, 0) {}
    int BlockNumTranslate(ULONG logical, ULONG* phys) override {
        BlockNumTranslate_Skip(logical, phys, 0);
        return 0;
    }
    // Both block counts are the imgBlocks argument, so a test narrows the programming range by
    // passing a smaller number.
    ULONG NumBlocksProgGet() override { return m_img_blocks; }
    ULONG NumBlocksReadGet() override { return m_img_blocks; }
};

using schemetest::Raised;

// Each test gets a fresh fixture and so a fresh host, but within one test the settings and the
// event log carry over from one Probe to the next.
class BbmBase : public ::testing::Test {
protected:
    void SetUp() override {
        LM_Phapi::LMRegisterAPI(&host);
        // The console outlives a single test, so it is emptied here for the tests that count its
        // lines.
        sim::kernel::ConsoleClear();
    }
    // Initialize leaves a global pointer to the scheme, here a local of the test body, which is
    // gone by now; without this reset the pointer would dangle into the next test.
    void TearDown() override { LM_Phapi::m_BBMgr_p = nullptr; }

    std::vector<std::string> Log() const {
        std::vector<std::string> out;
        for (const auto& l : host.EventLog()) out.push_back(l.text);
        return out;
    }
    // Bit n of the mask stands for DUT n, and the blocks are reported in the order given, which is
    // also the order the lists are expected to keep.
    void Report(BadBlockMgr& m, USHORT mask, std::initializer_list<ULONG> blocks) {
        for (ULONG b : blocks) m.ReportBadBlock(mask, b);
    }

    sim::HostStandIn host;
};

// ---- Initialize --------------------------------------------------------------------------

TEST_F(BbmBase, RequiredGoodAreaMustLieOnTheDevice) {
    struct Case {
        ULONG start, blocks;
        bool ok;
    } cases[] = {
        {1000, 24, true},          // ends exactly at the device end
        {1000, 25, false},
        {1024, 0, true},
        {1025, 0, false},
        {0xFFFFFFF0u, 0x20, false},  // start + blocks wraps to 0x10
        {16, 0xFFFFFFF8u, false},    // wraps to 8
    };
    // Both settings are rewritten for each case, and a new Probe picks them up in Initialize, so
    // no case sees values of the one before.
    for (const Case& c : cases) {
        host.SettingSet("Required good block area: Start block", c.start);
        host.SettingSet("Required good block area: Number of blocks", c.blocks);
        Probe m(&host);
        if (c.ok) {
            m.Initialize();
            EXPECT_EQ(m.m_good_area_start, c.start);
            EXPECT_EQ(m.m_good_area_blocks, c.blocks);
        } else {
            sim::HostError e = Raised([&] { m.Initialize(); });
            EXPECT_EQ(e.code, ERR_ALG_FAILED) << c.start << "+" << c.blocks;
            EXPECT_EQ(e.message, "NeededGoodBlock area exceeds device size.");
            EXPECT_EQ(m.m_initialized, 0);
        }
    }
}

// Before Initialize a page counts its main words only, 2048; afterwards programming and reading
// both cover 2048 + 64 = 2112, whatever block and page are asked for.
TEST_F(BbmBase, InitializeSetsSpareProgrammingAndBecomesTheBoardScheme) {
    Probe m(&host);
    EXPECT_EQ(m.NumWordsProgPerPageGet(0, 0), kMain);
    EXPECT_EQ(m.NumWordsReadPerPageGet(0, 0), kMain);
    m.Initialize();
    EXPECT_EQ(m.NumWordsProgPerPageGet(0, 0), kMain + kSpare);
    EXPECT_EQ(m.NumWordsReadPerPageGet(5, 7), kMain + kSpare);
    EXPECT_EQ(LM_Phapi::m_BBMgr_p, &m);
    EXPECT_EQ(m.m_post_count, 0u);
    EXPECT_TRUE(Log().empty());  // no "Spare area" setting, no line
    EXPECT_EQ(sim::kernel::ConsoleCount("BadBlockMgr: _BB_DEBUG defined, parameterchecks are enabled\n"), 1u);
}

TEST_F(BbmBase, SpareAreaSettingIsNamedInTheEventLog) {
    const char* names[] = {"unused", "enabled", "ecc", "ecc linux", "update ecc field",
                           "ecc imx31", "unkonw option"};
    for (ULONG v = 0; v < 7; ++v) {
        // The last round sets 9, a value without a name of its own, to reach the fallback text at
        // index 6.
        host.SettingSet("Spare area", v == 6 ? 9 : v);
        Probe m(&host);
        m.Initialize();
        EXPECT_EQ(Log().back(), std::string("Spare Area settings = ") + names[v]);
    }
}

TEST_F(BbmBase, ListsAreRequiredBeforeUse) {
    Probe m(&host);
    // The unary plus turns each lambda into a plain function pointer; without it the two would
    // have different types and could not share one list.
    for (auto call : {+[](BadBlockMgr& b) { b.ReportBadBlock(1, 3); },
                      +[](BadBlockMgr& b) { b.NewDevicesNotify(); }}) {
        sim::HostError e = Raised([&] { call(m); });
        EXPECT_EQ(e.code, ERR_INTERNAL);
        EXPECT_EQ(e.message, "not intialized");
    }
}

// ---- bad-block lists and the acceptance check --------------------------------------------

TEST_F(BbmBase, ReportsFillTheMaskedListsUpToOneOverTheMaximum) {
    // With a maximum of 3 each list holds 4 entries. The extra one lets the acceptance check tell
    // a full list from one that is over the limit, while m_bad_found goes on counting past the
    // room.
    Probe m(&host, 3);
    m.Initialize();
    m.NewDevicesNotify();
    // Mask 0x5 is bits 0 and 2, so DUTs 0 and 2 both receive 7 and 9.
    Report(m, 0x5, {7, 9});
    Report(m, 0x1, {11, 12, 13});  // DUT 0 now has 5 reported, room for 4
    ULONG* table = nullptr;
    EXPECT_EQ(m.GetBadBlockTable(0, &table), 4);
    EXPECT_EQ(std::vector<ULONG>(table, table + 4), (std::vector<ULONG>{7, 9, 11, 12}));
    EXPECT_EQ(m.m_bad_found[0], 5u);
    EXPECT_EQ(m.GetBadBlockTable(2, &table), 2);
    // Reads one entry past the count of 2 to show that the unused slot is zero.
    EXPECT_EQ(std::vector<ULONG>(table, table + 3), (std::vector<ULONG>{7, 9, 0}));
    EXPECT_EQ(m.GetBadBlockTable(1, &table), 0);
    EXPECT_EQ(table[0], 0u);

    // New devices must start with empty lists, or the blocks of the previous set would be skipped
    // on them too.
    m.NewDevicesNotify();
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(m.m_bad_listed[i], 0u);
        EXPECT_EQ(m.m_bad_found[i], 0u);
        EXPECT_EQ(m.m_bad_list[i][0].block, 0u);
    }

    sim::HostError e = Raised([&] { m.GetBadBlockTable(4, &table); });
    EXPECT_EQ(e.message, "assert failed: nDUT < MAX_SOCKET_NUM");
    e = Raised([&] { m.GetBadBlockTable(0, nullptr); });
    EXPECT_EQ(e.message, "assert failed: pBBTable != NULL");
}

// Log lines name sockets while masks count DUTs in the opposite direction: socket = 4 - DUT, so
// DUT 1 appears as Skt3. The required area is blocks 100 to 109. Each failing socket gets one
// line, even DUT 2, whose block 101 also lies in that area.
TEST_F(BbmBase, AcceptanceCheckFailsOnlyTheSocketAtFault) {
    host.SettingSet("Required good block area: Start block", 100);
    host.SettingSet("Required good block area: Number of blocks", 10);
    Probe m(&host, 3);
    m.Initialize();
    m.NewDevicesNotify();
    Report(m, 0x1, {5, 6, 7});            // DUT 0: exactly the maximum: passes
    Report(m, 0x2, {5, 6, 7, 8});         // DUT 1: one too many
    Report(m, 0x4, {0, 101});             // DUT 2: block 0 (reported first)
    // 99 and 110 lie just outside the area on either side, so 109 alone makes this socket fail.
    Report(m, 0x8, {99, 109, 110});       // DUT 3: 109 is the last required block
    EXPECT_EQ(m.BadBlocksReadNotify(), 0);  // the host went on after each report
    EXPECT_EQ(Log(), (std::vector<std::string>{
                         "To many bad blocks on Skt3, need:5 blocks",
                         "Block 0 is bad on Skt2",
                         "Bad block in Required good block area on Skt1",
                     }));
    // An ASSERT, because the loop below indexes three entries and must not run on a shorter list.
    ASSERT_EQ(host.FailReports().size(), 3u);
    const UCHAR masks[] = {0x2, 0x4, 0x8};
    for (int k = 0; k < 3; ++k) {
        const auto& r = host.FailReports()[k];
        EXPECT_EQ(r.op, AlgorithmTypes::READ);
        EXPECT_EQ(r.dutMask, masks[k]);
        EXPECT_EQ(r.address, 0u);
        EXPECT_EQ(r.data, 1u);
    }
    // Only the listed count is trimmed; the found count keeps the true number of reports, 4.
    EXPECT_EQ(m.m_bad_listed[1], 3u);  // cut back to the maximum
    EXPECT_EQ(m.m_bad_found[1], 4u);

    // A host that stops on the report makes the check fail.
    host.FailPolicySet(sim::HostStandIn::FailPolicy::Stop);
    // Clears the faults from above, leaving block 0 on DUT 3 as the one reason for the failure.
    m.NewDevicesNotify();
    Report(m, 0x8, {0});
    EXPECT_EQ(m.BadBlocksReadNotify(), 1);
}

TEST_F(BbmBase, PostBadBlockInfoLinesPerSocket) {
    // Here bit 0 is socket 1, while in the report masks bit 0 is DUT 0, which is socket 4. 0xD
    // clears bit 1, socket 2, and its blocks are the ones reported with mask 0x4.
    host.JobSocketsSet(0xD);  // socket 2 (DUT 2) is not in the job
    Probe m(&host, 2);
    m.Initialize();
    m.NewDevicesNotify();
    Report(m, 0x1, {17, 300});
    // Four reports against a maximum of 2: the list has room for 3, so the line gives 4 as found
    // and says that only 3 are listed.
    Report(m, 0x2, {1, 2, 3, 4});
    Report(m, 0x4, {9});
    m.PostBadBlockInfo();
    EXPECT_EQ(m.m_post_count, 1u);
    EXPECT_EQ(Log(), (std::vector<std::string>{
                         "Skt4 bad blocks= < 2> 17, 300,",
                         "Skt3 bad blocks= < 4> found(only  3 listed) 1, 2, 3,",
                         "Skt2 bad blocks= <disabled>  9,",
                         "Skt1 bad blocks= < 0>",
                     }));
}

TEST_F(BbmBase, LongLinesAreCutAfterACommaWithin85Characters) {
    Probe m(&host);
    m.Initialize();
    // 84 letters and the comma make 85 characters, the longest text that still goes out as one
    // line.
    std::string exact(84, 'a');
    exact += ',';
    m.MgrLogMsg(exact.c_str(), int(exact.size()));
    // 40 + 1 + 40 + 1 + 4 = 86 characters, one too many. The last comma within the limit is the
    // 85th character, so the cut falls after it and "e" is left for a second line.
    std::string longer = std::string(40, 'b') + "," + std::string(40, 'c') + "," + "dd,e";
    ASSERT_EQ(longer.size(), 86u);
    m.MgrLogMsg(longer.c_str(), int(longer.size()));
    // With no comma to cut at, the text is split at the limit itself: 85 + 85 + 30.
    std::string noComma(200, 'x');
    m.MgrLogMsg(noComma.c_str(), int(noComma.size()));
    EXPECT_EQ(Log(), (std::vector<std::string>{
                         exact,
                         std::string(40, 'b') + "," + std::string(40, 'c') + "," + "dd,",
                         "e",
                         std::string(85, 'x'), std::string(85, 'x'), std::string(30, 'x'),
                     }));
    EXPECT_EQ(host.EventLogTooLong(), 0u);

    // A full list of large block numbers is posted whole, in lines of at most 85.
    Probe big(&host, 20);
    big.Initialize();
    big.NewDevicesNotify();
    // 21 blocks fill the list exactly, the maximum of 20 and the one extra entry.
    for (ULONG b = 1000; b < 1021; ++b) big.ReportBadBlock(0x1, b);
    // The log still holds the lines posted above, so only the entries from here on are joined.
    size_t before = host.EventLog().size();
    big.PostBadBlockInfo();
    std::string joined;
    for (size_t k = before; k < host.EventLog().size(); ++k) joined += host.EventLog()[k].text;
    std::string expect = "Skt4 bad blocks= <21>";
    for (ULONG b = 1000; b < 1021; ++b) expect += " " + std::to_string(b) + ",";
    // The pieces are compared joined, so the check does not depend on where the cuts fall, and
    // just the leading part is compared, which leaves room for text after the last block.
    EXPECT_EQ(joined.substr(0, expect.size()), expect);
    EXPECT_EQ(host.EventLogTooLong(), 0u);
}

// ---- page data ----------------------------------------------------------------------------

TEST_F(BbmBase, PageDataIsTheImagePageAtTheLogicalPosition) {
    Probe m(&host, kMaxBad, 4);  // programming range of 4 blocks
    m.Initialize();
    const ULONG pageBytes = kMain + kSpare;
    // A window on blocks 2..3 of the image.
    std::vector<UCHAR> buf(2 * kPages * pageBytes);
    // end_data_p points at the last byte, not past it. The offset is the image position of the
    // window's first byte, so block 2 page 0 sits at the start of the buffer and block 3 page 63
    // is page 127 of it.
    ImagePageInfo info{};
    info.beg_data_p = buf.data();
    info.end_data_p = buf.data() + buf.size() - 1;
    info.img_offset_lo = 2 * kPages * pageBytes;

    // Starts as the other mode, so that the check for DATA_MODE_SAME proves the call has set it.
    BadBlockMgr::DATA_MODE_E mode = BadBlockMgr::DATA_MODE_PER_DUT;
    UCHAR* data[4] = {};
    m.PageDataGet(3, kPages - 1, mode, data, info);  // last page of the range
    EXPECT_EQ(mode, BadBlockMgr::DATA_MODE_SAME);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(data[i], buf.data() + (2 * kPages - 1) * pageBytes);
    UCHAR* read = nullptr;
    m.PageDataGetRead(2, 1, read, info);
    EXPECT_EQ(read, buf.data() + pageBytes);

    struct Bad {
        ULONG blk, page;
    } bad[] = {
        {4, 0},          // the page after the range
        {2, kPages},     // one past the block's last page: not page 0 of block 3
        {3, kPages},     // one past the range's last page
        {1, 0},          // before the window
    };
    // Out-of-range pages must raise an error without a message instead of returning a pointer
    // outside the buffer.
    for (const Bad& b : bad) {
        sim::HostError e = Raised([&] { m.PageDataGet(b.blk, b.page, mode, data, info); });
        EXPECT_EQ(e.code, ERR_OUT_OF_RANGE) << b.blk << "/" << b.page;
        EXPECT_FALSE(e.hasMessage);
    }
    // A window that ends one byte short of the page.
    info.end_data_p -= 1;
    sim::HostError e = Raised([&] { m.PageDataGet(3, kPages - 1, mode, data, info); });
    EXPECT_EQ(e.code, ERR_OUT_OF_RANGE);
}

// Overrides the programming-side slots with easily recognised values, so a test can see which
// other slots pass them on and which keep to the base rule.
class Patching : public Probe {
public:
    using Probe::Probe;
    // Null pointers here would show up in PageDataGetRead if it went through this override.
    void PageDataGet(ULONG, ULONG, DATA_MODE_E& mode, UCHAR** data, ImagePageInfo&) override {
        mode = DATA_MODE_PER_DUT;
        for (int i = 0; i < 4; ++i) data[i] = nullptr;
    }
    ULONG NumWordsProgPerPageGet(ULONG, ULONG) override { return 7; }
    ULONG ErrorBitsAllowedPerPage(int) override { return 3; }
};

TEST_F(BbmBase, ReadAndDerivedSlotsFollowTheRightOperation) {
    Patching m(&host);
    m.Initialize();
    std::vector<UCHAR> buf(kPages * (kMain + kSpare));
    ImagePageInfo info{};
    info.beg_data_p = buf.data();
    info.end_data_p = buf.data() + buf.size() - 1;
    UCHAR* read = nullptr;
    m.PageDataGetRead(0, 3, read, info);  // the base rule, not the override
    EXPECT_EQ(read, buf.data() + 3 * (kMain + kSpare));
    // Calls go through the base type, so virtual dispatch decides the result: the read word count
    // follows the overridden programming count, 7, and the per-sector limit follows the per-page
    // limit, 3. The values after these two are the base's own answers.
    BadBlockMgr& b = m;
    EXPECT_EQ(b.NumWordsReadPerPageGet(0, 0), 7u);
    EXPECT_EQ(b.ErrorBitsAllowedPerSector(0), 3u);
    EXPECT_EQ(b.TotallyErrorBitsAllowedInBlock(0), 0xFFFFFFFFu);
    EXPECT_EQ(b.GetBlocksToMarkBad(nullptr, nullptr, nullptr, nullptr), 2);
    EXPECT_EQ(b.GetPreProgBlock(0, nullptr), -1);
    EXPECT_EQ(b.BB_MarkAnalyzePageResult(0, 0, nullptr), 0xFF00);
    EXPECT_EQ(b.BB_InitialHandleBBMark(), 1);
    EXPECT_EQ(b.GetBadBlockMarkOffset(), 0u);
}

// ---- translation ------------------------------------------------------------------------

TEST_F(BbmBase, SkipTranslationFromAStartBlock) {
    Probe m(&host);
    m.Initialize();
    m.NewDevicesNotify();
    Report(m, 0x1, {2, 5});
    Report(m, 0x2, {0, 1, 2, 3});
    struct Case {
        ULONG logical, start, dut0, dut1;
    } cases[] = {
        {0, 0, 0, 4}, {1, 0, 1, 5}, {2, 0, 3, 6}, {3, 0, 4, 7}, {4, 0, 6, 8},
        {3, 3, 3, 4}, {4, 3, 4, 5}, {5, 3, 6, 6},
    };
    // Bad blocks below the start are not counted. Logical 5 from start 3 is the third good block
    // counted from 3: DUT 0 uses 3, 4 and 6, skipping 5, and DUT 1 uses 4, 5 and 6, skipping 3.
    // DUTs 2 and 3 have no bad blocks and keep the logical number.
    for (const Case& c : cases) {
        ULONG phys[4] = {};
        m.BlockNumTranslate_Skip(c.logical, phys, c.start);
        EXPECT_EQ(phys[0], c.dut0) << c.logical << " from " << c.start;
        EXPECT_EQ(phys[1], c.dut1) << c.logical << " from " << c.start;
        EXPECT_EQ(phys[2], c.logical);
        EXPECT_EQ(phys[3], c.logical);
    }
}

TEST_F(BbmBase, SkipTranslationPastTheDeviceEnd) {
    host.JobSocketsSet(0xE);  // socket 1 = DUT 3 is out of the job
    Probe m(&host);
    m.Initialize();
    m.NewDevicesNotify();
    // One bad block below 1023 pushes that logical block to 1024, one past the device's last
    // block.
    Report(m, 0x8, {1020});
    ULONG phys[4] = {};
    m.BlockNumTranslate_Skip(1023, phys, 0);  // DUT 3 inactive: keeps 1024
    EXPECT_EQ(phys[3], 1024u);
    EXPECT_EQ(phys[0], 1023u);
    // The same bad block on DUT 0, which is in the job, turns the overrun into an error.
    Report(m, 0x1, {1020});
    sim::HostError e = Raised([&] { m.BlockNumTranslate_Skip(1023, phys, 0); });
    EXPECT_EQ(e.code, ERR_OUT_OF_RANGE);
    EXPECT_FALSE(e.hasMessage);
}

// A skip scheme whose two-argument translation starts at block 10. Declaring that override hides
// the base's other overloads, so the using line is needed for the three-argument call inside it
// and for the one the test makes.
class SkipRegion : public BBMgr_Skip {
public:
    using BBMgr_Skip::BBMgr_Skip;
    using BBMgr_Skip::BlockNumTranslate;  // keeps the three-argument form visible
    int BlockNumTranslate(ULONG logical, ULONG* phys) override {
        return BlockNumTranslate(logical, phys, 10);
    }
};

TEST_F(BbmBase, SkipSchemeTranslatesOnEverySocketAndRefusesThePastEnd) {
    host.JobSocketsSet(0xE);
    BBMgr_Skip m(kBlocks, kBlocks, kPages, kMaxBad, kMain, kSpare, &host, 8, 0, 0, 0, 0, 0, 0);
    m.Initialize();
    // The maximum number of bad blocks is held back as reserve: 1024 - 20 = 1004 blocks can be
    // used.
    EXPECT_EQ(m.NumBlocksProgGet(), kBlocks - kMaxBad);
    EXPECT_EQ(m.NumBlocksReadGet(), kBlocks - kMaxBad);
    m.NewDevicesNotify();
    m.ReportBadBlock(0x1, 3);
    m.ReportBadBlock(0x1, 4);
    ULONG phys[4] = {};
    m.BlockNumTranslate(3, phys);
    EXPECT_EQ(std::vector<ULONG>(phys, phys + 4), (std::vector<ULONG>{5, 3, 3, 3}));
    // Unlike the base service, an inactive socket past the end is refused too.
    m.ReportBadBlock(0x8, 1000);
    sim::HostError e = Raised([&] { m.BlockNumTranslate(1023, phys); });
    EXPECT_EQ(e.code, ERR_OUT_OF_RANGE);

    // The maximum number of bad blocks below the end: the last logical block lands on the
    // last device block.
    m.NewDevicesNotify();
    // Blocks 100 to 119 are bad, the full 20, so the last usable logical block, 1003, moves up by
    // 20 to 1023.
    for (ULONG b = 100; b < 100 + kMaxBad; ++b) m.ReportBadBlock(0x1, b);
    m.BlockNumTranslate(kBlocks - kMaxBad - 1, phys);
    EXPECT_EQ(phys[0], kBlocks - 1);

    SkipRegion r(kBlocks, kBlocks, kPages, kMaxBad, kMain, kSpare, &host, 8, 0, 0, 0, 0, 0, 0);
    r.Initialize();
    r.NewDevicesNotify();
    r.ReportBadBlock(0x1, 3);
    r.ReportBadBlock(0x1, 11);
    r.BlockNumTranslate(11, phys);  // region from 10: block 3 is not crossed
    EXPECT_EQ(phys[0], 12u);
    // Counted from 0 both bad blocks are crossed: 3 moves logical 11 to 12, and 11 moves it on to
    // 13.
    r.BlockNumTranslate(11, phys, 0);
    EXPECT_EQ(phys[0], 13u);
}

// ---- size check, settings, copies ----------------------------------------------------------

TEST_F(BbmBase, UserDataSizeCheck) {
    struct Case {
        const char* size;
        ULONG devArea, dieAreaEnd, dieImgEnd, max;
        const char* msg;  // nullptr = passes
    } cases[] = {
        {"1000", 0, 0, 0, 1000, nullptr},
        {"1001", 0, 0, 0, 1000,
         "User data image size exceeds maximum available size (1001 bytes provided, 1000 bytes max)"},
        {"99999999999", 0, 0, 0, 1000,  // beyond 32 bits: clamped, still refused
         "User data image size exceeds maximum available size (4294967295 bytes provided, 1000 bytes max)"},
        {"5000", 4000, 0, 0, 10000,
         "Whole user data image size exceeds whole maximum available size on the devic (5000 bytes provided, 4000 bytes max)"},
        {"100", 4000, 300, 400, 10000,
         "User data image size for the Die exceeds maximum available size on the Die (400 bytes provided, 300 bytes max)"},
        {"100", 4000, 3000, 400, 2000,
         "User data image size exceeds maximum available size on the Die for the requirement of the BadBlockScheme (3000 bytes provided, 2000 bytes max)"},
        {"100", 4000, 2000, 400, 2000, nullptr},
    };
    // With no device area the size is held against the maximum alone. Otherwise the whole device
    // is checked first, then the die's image end against its area end, and then that area end
    // against the maximum, which is why 3000 and not the image size of 100 appears in the last
    // message.
    for (const Case& c : cases) {
        // The host hands the size over as text, so it can exceed 32 bits; such a value is clamped
        // to 4294967295 rather than wrapped to a small one that would pass.
        host.JobInfoStrSet(0x12, c.size);
        Probe m(&host, kMaxBad, kBlocks, 8, c.devArea, c.dieAreaEnd, c.dieImgEnd);
        if (c.msg == nullptr) {
            m.UserDataSizeCheck(c.max);
        } else {
            sim::HostError e = Raised([&] { m.UserDataSizeCheck(c.max); });
            EXPECT_EQ(e.code, ERR_IMAGE_TOO_LARGE);
            EXPECT_EQ(e.message, c.msg);
        }
    }
}

TEST_F(BbmBase, RequiredSettingCarriesTheCallersLineAndFile) {
    Probe m(&host);
    ULONG v = 7;
    host.SettingSet("QMP Max Partitions", 3);
    EXPECT_NE(m.SFValueGetPrivate("QMP Max Partitions", &v, 12, "x.cpp"), 0);
    EXPECT_EQ(v, 3u);
    // A missing setting raises an error carrying the line and file passed in, so the report points
    // at the code that asked for the setting.
    sim::HostError e = Raised([&] { m.SFValueGetPrivate("QMP Data Offset", &v, 321, "y.cpp"); });
    EXPECT_EQ(e.code, ERR_ALG_FAILED);
    EXPECT_EQ(e.message, "Missing parameter: QMP Data Offset");
    EXPECT_EQ(e.line, 321);
    EXPECT_EQ(e.file, "y.cpp");
    EXPECT_EQ(BadBlockMgr::SocketNumChange(1), 4u);
    EXPECT_EQ(BadBlockMgr::SocketNumChange(4), 1u);
}

TEST_F(BbmBase, ByteOrderCopies) {
    Probe m8(&host);
    Probe m16(&host, kMaxBad, kBlocks, 16);
    UCHAR src[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    UCHAR dst[8] = {};
    m8.BBMgr_SwapEndian(src, 8, dst, 16);
    EXPECT_EQ(std::vector<UCHAR>(dst, dst + 8), (std::vector<UCHAR>{2, 1, 4, 3, 6, 5, 8, 7}));
    // A null destination swaps within the source, so src stays reversed for the rest of the test.
    m8.BBMgr_SwapEndian(src, 8, nullptr, 32);  // in place
    EXPECT_EQ(std::vector<UCHAR>(src, src + 8), (std::vector<UCHAR>{4, 3, 2, 1, 8, 7, 6, 5}));
    std::vector<UCHAR> page(kMain + kSpare), out(kMain + kSpare);
    for (size_t k = 0; k < page.size(); ++k) page[k] = UCHAR(k);
    // Length 0 stands for the whole page and width 0 for the object's own bus width. Bytes are
    // swapped in pairs, so the last one, index 2111, receives the byte from index 2110.
    m16.BBMgr_SwapEndian(page.data(), 0, out.data(), 0);  // whole page, bus width 16
    EXPECT_EQ(out[0], 1);
    EXPECT_EQ(out[page.size() - 1], UCHAR(page.size() - 2));

    struct Bad {
        UCHAR* src;
        ULONG len;
        UCHAR width;
        const char* msg;
    } bad[] = {
        {nullptr, 4, 8, "wrong parameters 1\n"},
        {src, 6, 32, "wrong parameters A\n"},
        {src, 5, 16, "wrong parameters A\n"},
        {src, 4, 24, "wrong parameters 2\n"},
    };
    // The length must be a multiple of the swap width in bytes: 6 fails for 32 bits and 5 for 16,
    // while 24 is refused as a width.
    for (const Bad& b : bad) {
        sim::HostError e = Raised([&] { m8.BBMgr_SwapEndian(b.src, b.len, nullptr, b.width); });
        EXPECT_EQ(e.code, ERR_ALG_FAILED);
        EXPECT_EQ(e.message, b.msg);
    }

    UCHAR words[6] = {0xA1, 0xB1, 0xA2, 0xB2, 0xA3, 0xB3};
    UCHAR bytes[6] = {};
    // The count is in words, and width 0 again means the bus width: an 8-bit bus keeps the second
    // byte of each pair, so three words give three bytes, while width 16 copies all six.
    m8.BBTable_Flexmemcpy(bytes, words, 3, 0);  // 8-bit bus: low bytes
    EXPECT_EQ(std::vector<UCHAR>(bytes, bytes + 3), (std::vector<UCHAR>{0xB1, 0xB2, 0xB3}));
    m8.BBTable_Flexmemcpy(bytes, words, 3, 16);
    EXPECT_EQ(std::vector<UCHAR>(bytes, bytes + 6), std::vector<UCHAR>(words, words + 6));
    sim::HostError e = Raised([&] { m8.BBTable_Flexmemcpy(bytes, words, 3, 32); });
    EXPECT_EQ(e.message, "BBTable_Flexmemcpy Error\n");
}

}  // namespace
