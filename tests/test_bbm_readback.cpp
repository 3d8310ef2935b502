// "BBM_ReadBack" (0x8c): read jobs of a window of chip blocks, moved to image block 0 or
// left in place, with pages of bad blocks and pages outside the window skipped (the read
// buffer keeps its fill there), a configured bad-block mark, and a program job under it
// (a socket that cannot hold an image block is reported, the others get the whole image).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "BadBlockMgr.h"
#include "SchemeFixture.h"

namespace {

using jobtest::Op;
using schemetest::SchemeFixture;

constexpr uint32_t kPage = SchemeFixture::kPageBytes;
constexpr uint32_t kPages = SchemeFixture::kPagesPerBlock;
constexpr uint8_t kFill = 0xEE;  // what ReadWindow fills the buffer with

// A raw page that names its chip block and page.
std::vector<uint8_t> Marked(uint32_t block, uint32_t page) {
    std::vector<uint8_t> v(kPage, 0xFF);
    for (uint32_t i = 0; i < 2048; ++i) v[i] = uint8_t(block * 7 + page * 3 + i);
    v[0] = uint8_t(block >> 8), v[1] = uint8_t(block), v[2] = uint8_t(page);
    return v;
}

struct ReadJob {
    std::vector<std::pair<std::string, ULONG>> settings;
    std::map<unsigned, std::vector<uint32_t>> bad;  // socket -> factory bad blocks
    std::vector<uint32_t> written;                  // chip blocks given marked contents
};

// Chip blocks of `written` carry marked pages on every socket; the bad ones stay bad.
void Prepare(SchemeFixture& f, const ReadJob& j) {
    f.Scheme(0x8c);
    f.host().JobOpCodeSet(6);  // a read job
    for (const auto& s : j.settings) f.Set(s.first, s.second);
    for (uint32_t b : j.written)
        for (unsigned s = 1; s <= 4; ++s)
            for (uint32_t p = 0; p < kPages; ++p) f.DevicePageWrite(s, b, p, Marked(b, p));
    for (const auto& sb : j.bad)
        for (uint32_t b : sb.second) f.FactoryBad(sb.first, b);
    ASSERT_TRUE(f.Run(Op::PowerUp).Ok());
}

// Image block `img` of the read buffer (window from `first`): "chip:N" when it holds chip
// block N's pages (main areas: a factory bad block carries its mark in the spare), "skipped" when every byte kept the fill, else "mixed".
std::string Holds(SchemeFixture& f, uint32_t first, uint32_t img) {
    const std::vector<uint8_t>& buf = f.ReadBuffer();
    const size_t base = size_t(img - first) * kPage * kPages;
    bool allFill = true;
    for (size_t i = 0; i < size_t(kPage) * kPages; ++i) allFill &= buf[base + i] == kFill;
    if (allFill) return "skipped";
    const uint32_t chip = uint32_t(buf[base]) << 8 | buf[base + 1];
    for (uint32_t p = 0; p < kPages; ++p) {
        const std::vector<uint8_t> want = Marked(chip, p);
        if (!std::equal(want.begin(), want.begin() + 2048, buf.begin() + long(base + size_t(p) * kPage)))
            return "mixed";
    }
    return "chip:" + std::to_string(chip);
}

TEST(BbmReadBack, WindowsWithAndWithoutMove) {
    struct Case {
        const char* name;
        ReadJob job;
        ULONG readBlocks;
        uint32_t first, count;                          // the host's read window
        std::vector<std::pair<uint32_t, std::string>> expect;  // image block -> content
    } cases[] = {
        {"no settings: bad block 3 (socket 2) left out, nothing moved",
         {{}, {{2, {3}}}, {0, 1, 2, 3, 4}},
         1024, 0, 5,
         {{0, "chip:0"}, {2, "chip:2"}, {3, "skipped"}, {4, "chip:4"}}},
        {"move 100..149: chip 120 bad leaves image 20 out, chip 5 bad changes nothing",
         {{{"BBM RB: Move Read Blocks", 1}, {"BBM RB: Read Chip Blocks From", 100}, {"BBM RB: Total Read Blocks", 50}},
          {{1, {120}}, {3, {5}}},
          {100, 105, 120, 149, 150}},
         50, 0, 50,
         {{0, "chip:100"}, {5, "chip:105"}, {20, "skipped"}, {49, "chip:149"}}},
        {"no move 100..149: image blocks keep their place, outside skipped",
         {{{"BBM RB: Read Chip Blocks From", 100}, {"BBM RB: Total Read Blocks", 50}}, {}, {98, 99, 100, 101, 149, 150}},
         1024, 98, 53,
         {{98, "skipped"}, {99, "skipped"}, {100, "chip:100"}, {101, "chip:101"}, {149, "chip:149"}, {150, "skipped"}}},
        {"read bad blocks: the bad block's pages are read",
         {{{"BBM RB: Read Bad Blocks", 1}}, {{4, {2}}}, {1, 2}},
         1024, 1, 2,
         {{1, "chip:1"}, {2, "chip:2"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SchemeFixture f;
        Prepare(f, c.job);
        BadBlockMgr* m = f.Scheme();
        ASSERT_NE(m, nullptr);
        EXPECT_EQ(m->NumBlocksReadGet(), c.readBlocks);
        EXPECT_EQ(m->NumBlocksProgGet(), c.readBlocks);
        ImagePageInfo w = f.ReadWindow(c.first, c.count);
        const jobtest::OpResult r = f.Read(w);
        ASSERT_TRUE(r.Ok()) << r;
        for (const auto& e : c.expect) EXPECT_EQ(Holds(f, c.first, e.first), e.second) << "image block " << e.first;
    }
}

TEST(BbmReadBack, TranslationGivesChipBlocksAndNoBlockForBadOnes) {
    SchemeFixture f;
    ReadJob j{{{"BBM RB: Move Read Blocks", 1}, {"BBM RB: Read Chip Blocks From", 100}}, {{1, {120}}, {3, {5}}}, {}};
    Prepare(f, j);
    const std::vector<ULONG> s1 = f.PhysMap(1, 30), s3 = f.PhysMap(3, 30);
    EXPECT_EQ(s1[20], schemetest::kNone);  // chip 120 is bad on socket 1
    EXPECT_EQ(s3[20], 120u);
    EXPECT_EQ(s1[5], 105u);  // chip 5, bad on socket 3, lies outside the window
    EXPECT_EQ(s3[5], 105u);
    // One line per translation of logical 20; two maps were asked.
    EXPECT_EQ(f.ConsoleCount("BlockNumTranslate Bad block at dut #3, block #20\n"), 2u);
}

// The window's corrections: (move, from, total) in, first block and size out.
TEST(BbmReadBack, SettingsOutsideTheirRangesAreCorrected) {
    const ULONG kAbsent = 0xDEADu;
    struct Case {
        ULONG move, from, total;
        ULONG start, blocks;  // the window: translation of logical 0, NumBlocksReadGet
    } cases[] = {
        {1, 1000, 0, 1000, 24},             // total 0: up to the device end
        {1, 1000, kAbsent, 1000, 24},       // no total: the default would run past the device
        {1, 1024, 10, 0, 10},               // start beyond the device falls back to 0
        {1, 100, 2000, 100, 924},           // total beyond the image: the rest of the device
        {0, 1024, kAbsent, 0, 1024},        // start at the window default falls back to 0
        {0, 100, 0xFFFFFFF0u, 100, 1024},   // a total that would wrap the end test is refused
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.move) + " " + std::to_string(c.from) + " " + std::to_string(c.total));
        SchemeFixture f;
        ReadJob j;
        j.settings = {{"BBM RB: Move Read Blocks", c.move}, {"BBM RB: Read Chip Blocks From", c.from}};
        if (c.total != kAbsent) j.settings.push_back({"BBM RB: Total Read Blocks", c.total});
        Prepare(f, j);
        BadBlockMgr* m = f.Scheme();
        EXPECT_EQ(m->NumBlocksReadGet(), c.blocks);
        if (c.move) {
            const std::vector<ULONG> phys = f.PhysMap(1, c.blocks);
            EXPECT_EQ(phys.front(), c.start);
            EXPECT_LT(phys.back(), 1024u);
        }
        if (!c.move && c.total == 0xFFFFFFF0u) {
            // Window 100..1023: block 99 skipped, 100 read.
            ImagePageInfo w = f.ReadWindow(99, 2);
            ASSERT_TRUE(f.Read(w).Ok());
            EXPECT_EQ(Holds(f, 99, 99), "skipped");
            EXPECT_NE(Holds(f, 99, 100), "skipped");
        }
    }
}

TEST(BbmReadBack, ConfiguredMarkListAndItsRefusals) {
    {
        SchemeFixture f;
        f.Scheme(0x8c);
        f.Set("BBM RB: BB Mark Style", 4);
        f.Set("BBM RB: BB Mark Location", 5);
        f.DeviceByteSet(2, 7, 0, 2048 + 5, 0x00);  // socket 2, block 7: spare byte 5 marked
        f.DeviceByteSet(3, 9, 0, 2048 + 0, 0x00);  // the standard mark position is not looked at
        ASSERT_TRUE(f.Run(Op::PowerUp).Ok());
        BadBlockMgr* m = f.Scheme();
        EXPECT_EQ(m->HasSpecialBBmark(), 1);
        const USHORT* list = m->GetSpecialBBmark();
        ASSERT_NE(list, nullptr);
        const std::vector<USHORT> head(list, list + 8);
        EXPECT_EQ(head, (std::vector<USHORT>{0, 0, 0, 0, 0, 4, 15, 15}));
        for (ULONG k = 6; k <= m->m_spare_words; ++k) EXPECT_EQ(list[k], 15) << k;
        EXPECT_EQ(m->m_bad_listed[4 - 2], 1u);
        EXPECT_EQ(m->m_bad_list[4 - 2][0].block, 7u);
        EXPECT_EQ(m->m_bad_listed[4 - 3], 0u);
        EXPECT_TRUE(f.EventLogHas("BB mark located at #5th of spare area, style is 0x4\n"));
    }
    struct Bad {
        ULONG style, location;
        bool hasLocation;
        const char* message;
    } bad[] = {
        {4, 0, false, "'BBM RB: BB Mark Location' missed"},
        {4, 64, true, "'BBM RB: BB Mark Location' has bad value"},
        {7, 5, true, "'BBM RB: BB Mark Style' has bad value"},
        {15, 5, true, "'BBM RB: BB Mark Style' has bad value"},
    };
    for (const Bad& b : bad) {
        SchemeFixture f;
        f.Scheme(0x8c);
        f.Set("BBM RB: BB Mark Style", b.style);
        if (b.hasLocation) f.Set("BBM RB: BB Mark Location", b.location);
        const jobtest::OpResult r = f.Init();
        EXPECT_TRUE(r.raised);
        EXPECT_EQ(r.error, 553u);
        EXPECT_EQ(r.message, b.message);
    }
}

TEST(BbmReadBack, BannerAndWindowLinesFitTheEventLog) {
    SchemeFixture f;
    ReadJob j{{{"BBM RB: Move Read Blocks", 1}, {"BBM RB: Read Chip Blocks From", 100}, {"BBM RB: Total Read Blocks", 50}},
              {},
              {}};
    Prepare(f, j);
    EXPECT_EQ(f.host().EventLogTooLong(), 0u);
    EXPECT_TRUE(f.EventLogHas("This BBM can only be used for 'Load Master' or 'Read Job'\n"));
    EXPECT_TRUE(f.EventLogHas("wether the algo had handled the NULL return of data_p"));
    EXPECT_TRUE(f.EventLogHas("Only blocks #100th ~ #149th of the chip will be read"));
    EXPECT_TRUE(f.EventLogHas("#100th ~ #149th blocks of the chip will located from 0th ~ #49th blocks"));
    EXPECT_FALSE(f.EventLogHas("As enabled to read the bad block"));
}

// Used for a program job all the same: a bad block is left out on its own socket only, and
// that socket is reported; every other socket gets the whole image.
TEST(BbmReadBack, AProgramJobFailsOnlyTheSocketsThatCannotHoldTheImage) {
    struct Case {
        const char* name;
        std::vector<std::pair<std::string, ULONG>> settings;
        std::vector<uint32_t> bad;  // socket 2
        const char* line;           // nullptr: socket 2 passes
    } cases[] = {
        {"one bad block", {}, {3}, "Bad block #3 on Skt2: image block #3 is not programmed there"},
        {"thirty bad blocks", {}, schemetest::Range(0, 30), "Bad block #0 on Skt2: image block #0 is not programmed there"},
        {"reading bad blocks does not program them", {{"BBM RB: Read Bad Blocks", 1}}, {5},
         "Bad block #5 on Skt2: image block #5 is not programmed there"},
        {"bad blocks past the image", {}, {8, 500}, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SchemeFixture f;
        schemetest::SchemeJob job;
        job.scheme = 0x8c;
        job.settings = c.settings;
        job.bad[2] = c.bad;
        job.imageBlocks = 8;
        const schemetest::SchemeOutcome o = f.RunJob(job);
        for (const jobtest::OpResult& r : o.results) EXPECT_TRUE(r.Ok()) << r;
        if (c.line != nullptr) {
            EXPECT_TRUE(o.LogHas(c.line)) << o.LogFind("Bad block");
            EXPECT_EQ(o.FailedSockets(), 0x2u);
        } else {
            EXPECT_EQ(o.FailedSockets(), 0u);
            EXPECT_TRUE(o.socket[2].imageMismatch.empty());
        }
        EXPECT_TRUE(o.socket[2].badTouched.empty());
        for (unsigned s : {1u, 3u, 4u}) {
            EXPECT_TRUE(o.socket[s].fails.empty()) << s;
            EXPECT_TRUE(o.socket[s].imageMismatch.empty()) << s;
            EXPECT_EQ(o.socket[s].overwrittenPages, 0u) << s;
        }
    }
}

}  // namespace
