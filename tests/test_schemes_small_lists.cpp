// Small list, boot-area and table-block schemes: the CRC-framed list page of "Skip DornOne",
// the boot-area replacement of the WOB schemes, the Mode4/Mode5 table block and the pair page
// of "File System style". Bytes on the devices are decoded here from the formats.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "BadBlockMgr.h"
#include "ErrorCodes.h"
#include "SchemeFixture.h"
#include "SchemeTestHelpers.h"

namespace {

using jobtest::JobFixture;
using jobtest::Op;
using schemetest::Call;
using schemetest::Geometry;
using schemetest::kNone;
using schemetest::PageOut;
using schemetest::SchemeDriver;
using schemetest::SchemeFixture;
using schemetest::SchemeJob;
using schemetest::SchemeOutcome;
using schemetest::SelectEvent;

constexpr uint32_t kMain = 2048;
constexpr uint32_t kPage = JobFixture::kPageBytes;

uint32_t Le32(const std::vector<uint8_t>& v, size_t at) {
    return uint32_t(v[at]) | uint32_t(v[at + 1]) << 8 | uint32_t(v[at + 2]) << 16 | uint32_t(v[at + 3]) << 24;
}
uint32_t Be32(const std::vector<uint8_t>& v, size_t at) {
    return uint32_t(v[at]) << 24 | uint32_t(v[at + 1]) << 16 | uint32_t(v[at + 2]) << 8 | uint32_t(v[at + 3]);
}

// CRC-32/BZIP2 (poly 0x04C11DB7, MSB first, init and final XOR all ones), bit by bit.
uint32_t Bzip2(const uint8_t* p, size_t n) {
    uint32_t r = 0xFFFFFFFFu;
    for (size_t i = 0; i < n; ++i) {
        r ^= uint32_t(p[i]) << 24;
        for (int b = 0; b < 8; ++b) r = (r & 0x80000000u) ? (r << 1) ^ 0x04C11DB7u : r << 1;
    }
    return ~r;
}
// The list page's CRC: the BZIP2 CRC of all main bytes but the last four, XOR those four.
uint32_t ListCrc(const std::vector<uint8_t>& page, size_t mainBytes) {
    return Bzip2(page.data(), mainBytes - 4) ^ Be32(page, mainBytes - 4);
}

// The list page as the target reads it: magic words framing the count and the blocks.
std::vector<uint32_t> DecodeList(const std::vector<uint8_t>& page, size_t mainBytes) {
    EXPECT_EQ(Be32(page, 0), 0xCEFAADBAu);
    const uint32_t n = Le32(page, 4);
    std::vector<uint32_t> blocks;
    for (uint32_t k = 0; k < n && 12 + 4 * (k + 1) <= mainBytes; ++k) blocks.push_back(Le32(page, 8 + 4 * k));
    EXPECT_EQ(Be32(page, 8 + 4 * n), 0xAFDEFECAu);
    for (size_t i = 12 + 4 * n; i < mainBytes; ++i)
        if (page[i] != 0xFF) {
            ADD_FAILURE() << "main byte " << i << " is not erased";
            break;
        }
    return blocks;
}

// ---- Skip DornOne ------------------------------------------------------------------------

TEST(SkipDornOne, ListPagePerSocketWithItsCrcAndTheImageSkipped) {
    SchemeFixture f;
    SchemeJob job;
    job.scheme = 0x27;
    job.imageBlocks = 7;
    job.bad[3] = {5};
    job.bad[2] = {0};  // the list page follows logical block 0 to block 1
    job.policy = sim::HostStandIn::FailPolicy::Continue;
    SchemeOutcome o = f.RunJob(job);
    EXPECT_EQ(o.socket[3].phys[5], 6u);
    EXPECT_EQ(o.socket[2].phys[0], 1u);
    EXPECT_EQ(o.socket[4].phys[5], 5u);
    for (unsigned s = 1; s <= 4; ++s) {
        const std::vector<uint8_t> page = f.DevicePage(s, o.socket[s].phys[0], 15);
        const std::vector<uint32_t> want = s == 3 ? std::vector<uint32_t>{5} : s == 2 ? std::vector<uint32_t>{0}
                                                                                   : std::vector<uint32_t>{};
        EXPECT_EQ(DecodeList(page, kMain), want) << "socket " << s;
        EXPECT_EQ(page[kMain], 0xFF) << "the mark byte stays erased on 2048-byte pages";
        EXPECT_EQ(Le32(page, kMain + 1), ListCrc(page, kMain)) << "socket " << s;
        for (size_t i = kMain + 5; i < kPage; ++i) ASSERT_EQ(page[i], 0xFF) << i;
        // The other pages of the block are the image's.
        const std::vector<uint8_t> img0 = f.ImageBlock(0);
        EXPECT_EQ(f.DevicePage(s, o.socket[s].phys[0], 14),
                  std::vector<uint8_t>(img0.begin() + 14 * kPage, img0.begin() + 15 * kPage));
    }
    // The values the target's tool prints for these two lists.
    EXPECT_EQ(Le32(f.DevicePage(4, 0, 15), kMain + 1), 0xC56225A0u);
    EXPECT_EQ(Le32(f.DevicePage(3, 0, 15), kMain + 1), 0xA269BBE3u);
    EXPECT_EQ(o.socket[3].imageMismatch, std::vector<uint32_t>{0}) << "only the list page differs";
}

TEST(SkipDornOne, EarlyBadBlocksReportTheDutOncePerBlockPastTwo) {
    SchemeFixture f;
    SchemeJob job;
    job.scheme = 0x27;
    job.imageBlocks = 4;
    job.bad[2] = {1, 2, 3};     // DUT 2: one too many
    job.bad[1] = {1, 2, 3, 9};  // DUT 3: one too many
    job.bad[4] = {2, 3, 8};     // two: accepted
    job.ops = {Op::PowerUp};
    SchemeOutcome o = f.RunJob(job);
    EXPECT_EQ(schemetest::LogCount(o, "Too many early bad blocks on Skt"), 2u);
    EXPECT_TRUE(o.LogHas("Too many early bad blocks on Skt2"));
    EXPECT_TRUE(o.LogHas("Too many early bad blocks on Skt3"));
    EXPECT_EQ(o.FailedSockets(), 0x3u);  // sockets 1 and 2
    EXPECT_TRUE(o.socket[4].inJob);
}

TEST(SkipDornOne, RefusedEarlyBadReportFailsTheScan) {
    SchemeDriver d;
    d.host().FailPolicySet(sim::HostStandIn::FailPolicy::Stop);
    const Call c = d.Start(0x27, {{4, {1, 2, 3}}});
    ASSERT_TRUE(c.Ok()) << c.Text();
    EXPECT_EQ(c.result, 1);
}

TEST(SkipDornOne, SmallPagesMarkAtFiveAndCrcAtSpareZero) {
    Geometry g = Geometry::SmallPage();
    SchemeDriver d(g);
    ASSERT_TRUE(d.Build(0x27).Ok());
    EXPECT_EQ(d.Scheme()->GetBadBlockMarkOffset(), 5u) << "known before Initialize";
    d.PatternImage(2);
    ASSERT_TRUE(d.Init().Ok());
    ASSERT_TRUE(d.ReportBad({{4, {7}}}).Ok());
    const PageOut p = d.PageData(0, 15);
    ASSERT_TRUE(p.call.Ok()) << p.call.Text();
    EXPECT_EQ(p.mode, BadBlockMgr::DATA_MODE_PER_DUT);
    const std::vector<uint8_t>& page = p.socket[4];
    EXPECT_EQ(DecodeList(page, 512), std::vector<uint32_t>{7});
    EXPECT_EQ(Le32(page, 512), ListCrc(page, 512));
    EXPECT_EQ(page[516], 0xFF);
    EXPECT_EQ(d.Translate(7)[4], 8u);
}

TEST(SkipDornOne, AListPastTheMainAreaFailsTheSocket) {
    Geometry g = Geometry::SmallPage();  // 512 main bytes frame 125 entries
    g.maxBad = 130;
    std::vector<uint32_t> bad;
    for (uint32_t b = 10; b < 136; ++b) bad.push_back(b);
    SchemeDriver d(g);
    d.PatternImage(2);
    ASSERT_TRUE(d.Start(0x27, {{4, bad}, {3, {7}}}).Ok());
    ASSERT_EQ(d.host().FailReports().size(), 1u);
    EXPECT_EQ(d.host().FailReports()[0].dutMask, 0x1);
    EXPECT_TRUE(d.EventLogHasLine("126 bad blocks do not fit the list page on Skt4"));
    const PageOut p = d.PageData(0, 15);
    EXPECT_EQ(DecodeList(p.socket[4], 512), std::vector<uint32_t>{}) << "nothing written past the frame";
    EXPECT_EQ(DecodeList(p.socket[3], 512), std::vector<uint32_t>{7});
}

// ---- WOB No Map ----------------------------------------------------------------------------

TEST(WobNoMap, BootBlocksReplacedFromTheAreaTopAndTheRestLeftAlone) {
    for (ULONG id : {0x7fu, 0xa9u}) {
        SCOPED_TRACE(id);
        SchemeFixture f;
        SchemeJob job;
        job.scheme = id;
        job.imageAt = {{3, SchemeFixture::Block(3)}, {10, SchemeFixture::Block(10)}};
        job.bad[4] = {3, 10};
        job.bad[3] = {3, 510, 511};
        SchemeOutcome o = f.RunJob(job);
        schemetest::ExpectAllOk(o);
        EXPECT_EQ(o.progBlocks, 480u);  // U = 512 - 32
        EXPECT_EQ(o.socket[4].phys[3], 511u);
        EXPECT_EQ(o.socket[4].phys[10], 510u);
        EXPECT_EQ(o.socket[3].phys[3], 509u);
        EXPECT_EQ(o.socket[3].phys[10], 10u);
        EXPECT_EQ(f.DeviceBlock(4, 511), f.ImageBlock(3));
        EXPECT_EQ(f.DeviceBlock(3, 509), f.ImageBlock(3));
        // Blocks from U on are deselected in one committed batch.
        size_t off = 0;
        for (const SelectEvent& e : o.selections)
            if (e.what == SelectEvent::SET && e.kind == 1 && e.on == 0 && e.block >= 480) ++off;
        EXPECT_EQ(off, 1024u - 480u);
        EXPECT_GE(schemetest::Commits(o), 1u);
    }
}

TEST(WobNoMap, LimitsCountTheWholeListOrTheBootAreaAgainstTheAllowance) {
    Geometry g;
    g.maxBad = 40;
    const std::vector<uint32_t> outside = [] {  // 33 blocks above the boot area
        std::vector<uint32_t> v;
        for (uint32_t b = 600; b < 633; ++b) v.push_back(b);
        return v;
    }();
    {
        SchemeDriver d(g);
        const Call c = d.Start(0x7f, {{4, outside}});
        ASSERT_TRUE(c.Ok()) << c.Text();
        ASSERT_EQ(d.host().FailReports().size(), 1u);
        EXPECT_EQ(d.host().FailReports()[0].dutMask, 0x1);
        EXPECT_EQ(d.Translate(5)[4], 5u) << "the map is built all the same";
    }
    {
        SchemeDriver d(g);  // Config: only boot-area blocks count
        ASSERT_TRUE(d.Start(0xa9, {{4, outside}}).Ok());
        EXPECT_TRUE(d.host().FailReports().empty());
    }
    {
        SchemeDriver d(g);
        d.Set("# of Allowable Bad Blocks in Boot Area", 2);
        ASSERT_TRUE(d.Start(0xa9, {{2, {4, 5, 511}}}).Ok());
        ASSERT_EQ(d.host().FailReports().size(), 1u);
        EXPECT_EQ(d.host().FailReports()[0].dutMask, 0x4);
        bool logged = false;
        for (const auto& l : d.host().EventLog())
            logged |= l.text == "Too many bad blocks in Boot Storage Area of SKT2 (3 bad blks)";
        EXPECT_TRUE(logged);
        EXPECT_EQ(d.Translate(4)[2], 510u) << "511 is bad";
        EXPECT_EQ(d.Translate(5)[2], 509u) << "510 went to block 4";
    }
}

TEST(WobNoMap, ReplacementBelowTheUserAreaEndsTheJob) {
    Geometry g;
    g.maxBad = 40;
    std::vector<uint32_t> bad = {1};
    for (uint32_t b = 480; b < 512; ++b) bad.push_back(b);  // the whole reserve
    SchemeDriver d(g);
    const Call c = d.Start(0x7f, {{1, bad}});
    EXPECT_TRUE(c.raised);
    EXPECT_EQ(c.code, UINT(ERR_OUT_OF_RANGE));
    EXPECT_EQ(c.message, "Too many bad blocks in Device");
}

struct WobShape {
    const char* name;
    Geometry geo;
    ULONG bootBlocks, reserve;
};

TEST(WobNoMap, GeometryRowsAndTheRefusal) {
    const WobShape shapes[] = {
        {"512-byte pages", Geometry::SmallPage(), 1024, 32},
        {"4096-byte pages", Geometry::LargePage4K(), 256, 16},
    };
    for (const WobShape& s : shapes) {
        SCOPED_TRACE(s.name);
        SchemeDriver d(s.geo);
        ASSERT_TRUE(d.Start(0x7f, {{4, {2}}}).Ok());
        EXPECT_EQ(d.ProgBlocks(), s.bootBlocks - s.reserve);
        EXPECT_EQ(d.Translate(2)[4], s.bootBlocks - 1);
    }
    {
        SchemeDriver small(Geometry::Blocks(256));  // a 512-block boot area on 256 blocks
        const Call c = small.Build(0x7f);
        EXPECT_TRUE(c.raised);
        EXPECT_EQ(c.code, UINT(ERR_OUT_OF_RANGE));
        EXPECT_EQ(c.message, "Boot area of 512 blocks exceeds the device (256 blocks)");
    }
    Geometry odd;
    odd.mainBytes = 1024;
    odd.spareBytes = 32;
    SchemeDriver d(odd);
    const Call c = d.Build(0x7f);
    EXPECT_TRUE(c.raised);
    EXPECT_EQ(c.code, UINT(ERR_OUT_OF_RANGE));
    EXPECT_EQ(c.message, "Device with these parameters is not found in table");
}

// ---- Mode4 / Mode5 -------------------------------------------------------------------------

// The table page: signature, count (Mode4 one byte at 16, Mode5 16-bit at 16) and the list.
struct TablePage {
    std::string signature;
    uint32_t count;
    std::vector<uint32_t> blocks;
};
TablePage DecodeTable(const std::vector<uint8_t>& p, bool mode5) {
    TablePage t;
    t.signature.assign(reinterpret_cast<const char*>(p.data()), 13);
    EXPECT_EQ(p[13], 0);
    EXPECT_EQ(p[14], 0xFF);
    EXPECT_EQ(p[15], 0xFF);
    t.count = mode5 ? uint32_t(p[16] | p[17] << 8) : p[16];
    const size_t list = mode5 ? 20 : 19;
    EXPECT_EQ(p[list - 2], 0);
    EXPECT_EQ(p[list - 1], 0);
    uint32_t n = t.count ? t.count - 1 : 0;
    if (list + 2 * n > p.size()) {
        ADD_FAILURE() << "count " << t.count << " reaches past the page";
        n = 0;
    }
    for (uint32_t k = 0; k < n; ++k) t.blocks.push_back(p[list + 2 * k] | p[list + 2 * k + 1] << 8);
    for (size_t i = list + 2 * n; i < p.size(); ++i)
        if (p[i] != 0xFF) {
            ADD_FAILURE() << "table byte " << i << " is not erased";
            break;
        }
    return t;
}

TEST(Mode4And5, TheImageMovesBehindTheFirstGoodBlock) {
    for (ULONG id : {0x35u, 0x48u}) {
        SCOPED_TRACE(id);
        SchemeFixture f;
        SchemeJob job;
        job.scheme = id;
        job.imageAt = {{0, SchemeFixture::Block(1)}, {5, SchemeFixture::Block(2)}};
        job.bad[4] = {1, 7};
        SchemeOutcome o = f.RunJob(job);
        schemetest::ExpectAllOk(o);
        EXPECT_EQ(o.progBlocks, 1005u);
        EXPECT_EQ(o.readBlocks, 1004u);
        EXPECT_EQ(o.socket[4].phys[1004], 0u);
        EXPECT_EQ(o.socket[4].phys[0], 2u);
        EXPECT_EQ(o.socket[4].phys[5], 8u);
        EXPECT_EQ(o.socket[3].phys[0], 1u);
        EXPECT_EQ(f.DeviceBlock(4, 2), f.ImageBlock(0));
        EXPECT_EQ(f.DeviceBlock(4, 8), f.ImageBlock(5));
        // The table block takes no image block: it holds the table page.
        EXPECT_EQ(DecodeTable(f.DevicePage(3, 0, 0), id == 0x48).count, 1u);
    }
}

// An image far shorter than the range: the table block (logical 1004) lies past every window
// the host hands over, and still reaches each socket's first good block, every page of it.
TEST(Mode4And5, TheTableBlockReachesTheDeviceWhateverTheImageLength) {
    for (bool mode5 : {false, true}) {
        SCOPED_TRACE(mode5 ? "Mode5" : "Mode4");
        SchemeFixture f;
        SchemeJob job;
        job.scheme = mode5 ? 0x48 : 0x35;
        job.imageBlocks = 8;
        job.bad = {{4, {1, 6}}, {2, {1023}}};
        const SchemeOutcome o = f.RunJob(job);
        schemetest::ExpectAllOk(o);
        EXPECT_EQ(o.FailedSockets(), 0u);
        for (unsigned s = 1; s <= 4; ++s) {
            SCOPED_TRACE("socket " + std::to_string(s));
            EXPECT_EQ(o.socket[s].phys[1004], 0u);
            EXPECT_EQ(o.socket[s].overwrittenPages, 0u);
            EXPECT_TRUE(o.socket[s].imageMismatch.empty());
            for (uint32_t pg = 0; pg < 64; ++pg) {
                const TablePage t = DecodeTable(f.DevicePage(s, 0, pg), mode5);
                EXPECT_EQ(t.signature, mode5 ? "NAND002GMODE5" : "NAND128MMODE4") << pg;
                EXPECT_EQ(t.blocks, s == 4 ? std::vector<uint32_t>({1, 6})
                                           : s == 2 ? std::vector<uint32_t>({1023}) : std::vector<uint32_t>{})
                    << pg;
            }
            // The image behind the table block, the table on no image block.
            EXPECT_EQ(f.DeviceBlock(s, s == 4 ? 2 : 1), f.ImageBlock(0));
        }
        EXPECT_EQ(f.DeviceBlock(4, 8), f.ImageBlock(5));  // past bad block 6
    }
}

// The table block lies past a small image's windows: its pages are asked directly.
TEST(Mode4And5, TablePageOnEveryPageOfTheTableBlock) {
    for (bool mode5 : {false, true}) {
        SCOPED_TRACE(mode5 ? "Mode5" : "Mode4");
        SchemeDriver d;
        d.PatternImage(2);
        ASSERT_TRUE(d.Start(mode5 ? 0x48 : 0x35, {{4, {1, 7}}}).Ok());
        ASSERT_EQ(d.ProgBlocks(), 1005u);
        EXPECT_EQ(d.Translate(1004)[4], 0u);
        EXPECT_EQ(d.Translate(1004)[3], 0u);
        for (uint32_t pg : {0u, 31u, 63u}) {
            const PageOut p = d.PageData(1004, pg);
            ASSERT_TRUE(p.call.Ok()) << p.call.Text();
            EXPECT_EQ(p.mode, BadBlockMgr::DATA_MODE_PER_DUT);
            for (unsigned s : {3u, 4u}) {
                const TablePage t = DecodeTable(p.socket[s], mode5);
                EXPECT_EQ(t.signature, mode5 ? "NAND002GMODE5" : "NAND128MMODE4");
                EXPECT_EQ(t.blocks, s == 4 ? std::vector<uint32_t>({1, 7}) : std::vector<uint32_t>{});
                EXPECT_EQ(t.count, s == 4 ? 3u : 1u);
            }
        }
        EXPECT_TRUE(d.PageData(1005, 0).call.raised);
    }
}

TEST(Mode4And5, BlockOffsetDropsTheTableAndMovesTheImage) {
    SchemeDriver d;
    d.Set("device blocks offset", 3);
    d.PatternImage(4);
    ASSERT_TRUE(d.Start(0x35, {}).Ok());
    EXPECT_EQ(d.ProgBlocks(), 1024u - 3 - 20);
    EXPECT_EQ(d.Translate(0)[4], 4u);
    const PageOut p = d.PageData(0, 0);
    ASSERT_TRUE(p.call.Ok());
    EXPECT_EQ(p.mode, BadBlockMgr::DATA_MODE_SAME);
}

TEST(Mode4And5, Mode5CountsItsTableOnTopOfAShortRangeAndSelectsIt) {
    Geometry g;
    g.imgBlocks = 8;
    SchemeDriver d(g);
    d.PatternImage(8);
    ASSERT_TRUE(d.Start(0x48, {{4, {3}}}).Ok());
    EXPECT_EQ(d.ProgBlocks(), 9u) << "the last image block stays an image block";
    EXPECT_EQ(d.Translate(7)[4], 9u);
    EXPECT_EQ(d.Translate(8)[4], 0u);
    std::vector<std::pair<int, ULONG>> on;
    for (const SelectEvent& e : d.host().BlockSelectEvents())
        if (e.what == SelectEvent::SET && e.on == 1) on.push_back({e.kind, e.block});
    EXPECT_EQ(on, (std::vector<std::pair<int, ULONG>>{{1, 8}, {0, 8}}));
    EXPECT_GE(schemetest::Commits(d.host().BlockSelectEvents()), 1u);
}

TEST(Mode4And5, CountByteWrapsAndAListPastThePageFailsTheSocket) {
    Geometry g;
    g.maxBad = 300;
    std::vector<uint32_t> bad;
    for (uint32_t b = 100; b < 400; ++b) bad.push_back(b);
    {
        SchemeDriver d(g);
        d.PatternImage(2);
        ASSERT_TRUE(d.Start(0x35, {{4, bad}}).Ok());
        const PageOut p = d.PageData(d.ProgBlocks() - 1, 0);
        ASSERT_TRUE(p.call.Ok());
        EXPECT_EQ(p.socket[4][16], 45);  // 301 AND 0xFF
        EXPECT_EQ(p.socket[4][19], 100);
    }
    Geometry small = Geometry::SmallPage();  // 528-byte pages hold 254 entries
    small.maxBad = 300;
    SchemeDriver d(small);
    d.PatternImage(2);
    ASSERT_TRUE(d.Start(0x48, {{4, bad}, {3, {5}}}).Ok());
    ASSERT_EQ(d.host().FailReports().size(), 1u);
    EXPECT_EQ(d.host().FailReports()[0].dutMask, 0x1);
    const PageOut p = d.PageData(d.ProgBlocks() - 1, 0);
    EXPECT_EQ(p.socket[4], std::vector<uint8_t>(528, 0xFF)) << "nothing written past the page";
    EXPECT_EQ(DecodeTable(p.socket[3], true).blocks, std::vector<uint32_t>{5});
}

// ---- File System style ----------------------------------------------------------------------

std::vector<uint8_t> Pairs(const std::vector<uint8_t>& page, size_t n) {
    return std::vector<uint8_t>(page.begin() + 8, page.begin() + long(8 + 4 * n));
}

TEST(FileSystemStyle, PairsBehindTheImageBytesOfBlock0Page0) {
    SchemeFixture f;
    SchemeJob job;
    job.scheme = 0xb;
    job.imageBlocks = 10;
    job.bad[4] = {5, 9};
    job.bad[3] = {5, 1004};  // 1004 is the reserve's first block: passed
    SchemeOutcome o = f.RunJob(job);
    schemetest::ExpectAllOk(o);
    EXPECT_EQ(o.progBlocks, 1004u);  // the range less the reserve
    EXPECT_EQ(o.socket[4].phys[5], 1004u);
    EXPECT_EQ(o.socket[4].phys[9], 1005u);
    EXPECT_EQ(o.socket[3].phys[5], 1005u);
    EXPECT_EQ(o.socket[2].phys[5], 5u);
    const std::vector<uint8_t> image = f.ImageBlock(0);
    const std::vector<uint8_t> p4 = f.DevicePage(4, 0, 0);
    EXPECT_EQ(std::vector<uint8_t>(p4.begin(), p4.begin() + 8), std::vector<uint8_t>(image.begin(), image.begin() + 8));
    EXPECT_EQ(Pairs(p4, 2), (std::vector<uint8_t>{0x05, 0x00, 0xEC, 0x03, 0x09, 0x00, 0xED, 0x03}));
    for (size_t i = 16; i < kPage; ++i) ASSERT_EQ(p4[i], 0xFF) << i;
    EXPECT_EQ(Pairs(f.DevicePage(3, 0, 0), 2), (std::vector<uint8_t>{0x05, 0x00, 0xED, 0x03, 0xEC, 0x03, 0xEE, 0x03}));
    EXPECT_EQ(f.DevicePage(1, 0, 0)[8], 0xFF);
    EXPECT_EQ(f.DeviceBlock(4, 1004), f.ImageBlock(5));
    EXPECT_TRUE(o.LogHas("m_usRBAStartNo=1004, m_usRBABlkAmount=20"));
}

TEST(FileSystemStyle, TwentyFourReservedBlocksAndTheOtherByteLane) {
    struct Case {
        const char* name;
        Geometry geo;
        int option8;
        std::vector<uint8_t> pairs;
    };
    Geometry g8;
    g8.maxBad = 24;
    Geometry g16 = Geometry::Bus16();
    g16.maxBad = 24;
    const Case cases[] = {
        {"8-bit", g8, 1, {0x05, 0x00, 0xE8, 0x03, 0x09, 0x00, 0xE9, 0x03}},
        {"16-bit, other lane", g16, 0, {0x00, 0x05, 0x03, 0xE8, 0x00, 0x09, 0x03, 0xE9}},
        {"16-bit", g16, 1, {0x05, 0x00, 0xE8, 0x03, 0x09, 0x00, 0xE9, 0x03}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SchemeDriver d(c.geo);
        d.host().JobOptionSet(8, c.option8);
        d.PatternImage(2);
        ASSERT_TRUE(d.Start(0xb, {{4, {5, 9}}}).Ok());
        EXPECT_EQ(d.ProgBlocks(), 1000u);
        const PageOut p = d.PageData(0, 0);
        ASSERT_TRUE(p.call.Ok()) << p.call.Text();
        EXPECT_EQ(Pairs(p.socket[4], 2), c.pairs);
        EXPECT_EQ(p.socket[3][8], 0xFF);
    }
}

TEST(FileSystemStyle, UsedUpReserveFailsTheSocketAndHandsOutNoBlock) {
    Geometry g;
    g.maxBad = 4;  // reserve 1020-1023
    SchemeDriver d(g);
    d.PatternImage(8);
    const Call c = d.Start(0xb, {{4, {5, 1020, 1021, 1022}}, {3, {6}}});
    ASSERT_TRUE(c.Ok()) << c.Text();
    EXPECT_EQ(c.result, 0);
    ASSERT_EQ(d.host().FailReports().size(), 1u);
    EXPECT_EQ(d.host().FailReports()[0].dutMask, 0x1);
    EXPECT_EQ(d.Translate(5)[4], kNone);
    EXPECT_EQ(d.Translate(6)[3], 1020u);
    const PageOut p = d.PageData(0, 0);
    EXPECT_EQ(p.socket[4][8], 0xFF) << "no pairs for the failed socket";
}

TEST(FileSystemStyle, MorePairsThanThePageHoldsFailTheSocket) {
    Geometry g = Geometry::SmallPage();  // 528-byte pages hold 130 pairs
    g.maxBad = 140;
    std::vector<uint32_t> bad;
    for (uint32_t b = 10; b < 141; ++b) bad.push_back(b);
    SchemeDriver d(g);
    d.PatternImage(2);
    ASSERT_TRUE(d.Start(0xb, {{4, bad}, {3, {6}}}).Ok());
    ASSERT_EQ(d.host().FailReports().size(), 1u);
    EXPECT_EQ(d.host().FailReports()[0].dutMask, 0x1);
    EXPECT_TRUE(d.EventLogHasLine("131 bad blocks do not fit the map page on DUT1."));
    EXPECT_EQ(d.Translate(10)[4], kNone);
    EXPECT_EQ(d.Translate(6)[3], 4096u - 140);
    EXPECT_EQ(d.Translate(4096 - 140)[2], kNone) << "blocks from the reserve start on lie past the device";
    const PageOut p = d.PageData(0, 0);
    EXPECT_EQ(p.socket[4][8], 0xFF);
}

TEST(FileSystemStyle, Block0BadIsReportedTwiceWhenTheHostGoesOn) {
    SchemeDriver d;
    d.Set("Required good block area: Start block", 5);
    d.Set("Required good block area: Number of blocks", 3);
    d.PatternImage(2);
    ASSERT_TRUE(d.Start(0xb, {{2, {0}}, {4, {6}}}).Ok());
    std::vector<std::string> lines;
    for (const auto& l : d.host().EventLog()) lines.push_back(l.text);
    EXPECT_NE(std::find(lines.begin(), lines.end(), "Block 0 for map table is bad on DUT3."), lines.end());
    EXPECT_EQ(std::find(lines.begin(), lines.end(), "Bad block in Required good block area on Skt4"), lines.end())
        << "the job's good area is replaced by block 0";
    for (const auto& r : d.host().FailReports()) EXPECT_EQ(r.dutMask, 0x4);
    ASSERT_EQ(d.host().FailReports().size(), 2u);
    EXPECT_EQ(d.host().FailReports()[0].data, 1u) << "the base check's report";
    EXPECT_EQ(d.host().FailReports()[1].data, 0u) << "the map table's own report";
}

// Initialize's refusals and the user-data bound: page bytes x (D - X) x pages per block.
TEST(FileSystemStyle, InitializeRefusesBadLayoutsAndBoundsTheUserData) {
    struct Case {
        const char* name;
        Geometry geo;
        const char* userBytes;  // job info 0x12; NULL: the image's size
        UINT code;              // 0: accepted
        std::string message;
        std::string maxLine;  // "": none posted
    };
    Geometry def;
    Geometry longImage;
    longImage.imgBlocks = 1025;
    Geometry allReserve;
    allReserve.maxBad = 1024;
    Geometry moreReserve;
    moreReserve.maxBad = 1500;  // D - X must not wrap to a start inside the device
    Geometry big;               // over 4 GB of user data
    big.blocks = 8192;
    big.pagesPerBlock = 128;
    big.mainBytes = 4096;
    big.spareBytes = 224;
    const Case cases[] = {
        {"exactly the bound", def, "135708672", 0, "", "Max user data size = 135708672 bytes"},
        {"one byte over", def, "135708673", UINT(ERR_IMAGE_TOO_LARGE),
         "User data image size exceeds maximum available size (135708673 bytes provided, 135708672 bytes max)",
         "Max user data size = 135708672 bytes"},
        {"image past the device", longImage, NULL, UINT(ERR_ALG_FAILED), "Image blks exceed device blks", ""},
        {"reserve of the whole device", allReserve, NULL, UINT(ERR_ALG_FAILED), "UBA start block is in RBA area.", ""},
        {"reserve past the device", moreReserve, NULL, UINT(ERR_ALG_FAILED), "UBA start block is in RBA area.", ""},
        {"over 4 GB", big, "4294967295", 0, "", "Max user data size = 4518789120 bytes"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SchemeDriver d(c.geo);
        if (c.userBytes != NULL) d.host().JobInfoStrSet(0x12, c.userBytes);
        ASSERT_TRUE(d.Build(0xb).Ok());
        const Call init = d.Init();
        EXPECT_EQ(init.raised, c.code != 0) << init.Text();
        if (c.code != 0) {
            EXPECT_EQ(init.code, c.code);
            EXPECT_EQ(init.message, c.message);
        }
        EXPECT_TRUE(d.EventLogHasLine("No image page get.\n"));
        if (c.maxLine.empty())
            EXPECT_EQ(d.EventLogFind("Max user data size"), "");
        else
            EXPECT_TRUE(d.EventLogHasLine(c.maxLine)) << d.EventLogFind("Max user data size");
    }
}

}  // namespace
