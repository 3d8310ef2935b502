// XSR-style and Samsung file-system schemes: "Samsung Windows CE style" (0x10) on 16-bit
// devices through the registry, "Samsung PocketMory Filesystem" (0x6f) as whole jobs on the
// simulated board and through the registry for its banks. Tables, contexts and spare codes
// are decoded here from their formats; codes come from the slow references.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <map>
#include <string>
#include <vector>

#include "BadBlockMgr.h"
#include "EccBchCodes.h"
#include "SchemeFixture.h"
#include "SchemeTestHelpers.h"
#include "test_rba_reference.h"

namespace {

using schemetest::Geometry;
using schemetest::PageOut;
using schemetest::SchemeDriver;
using Bytes = std::vector<uint8_t>;

uint32_t Le16(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8; }
uint32_t Le32(const uint8_t* p) { return Le16(p) | Le16(p + 2) << 16; }

// Uncomplemented SmartMedia code of 512 bytes read with every 4-byte group reversed.
Bytes Ecc512Swapped(const uint8_t* d) {
    uint8_t r[512];
    for (int i = 0; i < 512; ++i) r[i] = d[(i & ~3) + 3 - (i & 3)];
    Bytes c = rbaref::HammingS(r);
    for (auto& b : c) b = uint8_t(~b);
    return c;
}

// The 7-byte PocketMory code: remainder of D(x) x^53 by x^53 + 0x1CF650C4FC8BFD, bit-serial.
Bytes PocketCode(const uint8_t* d, size_t n) {
    return rbaref::PackMsbFirst(
        rbaref::BchParityBits(ecctest::Bits(d, n, false), (uint64_t(1) << 53) | 0x1CF650C4FC8BFDull, 53));
}

// ---- Samsung Windows CE style ----------------------------------------------------------------

// 16-bit, 512-word pages: a table page holds 512 words.
Geometry WinCe() {
    Geometry g;
    g.pagesPerBlock = 32;
    g.mainBytes = 1024;
    g.spareBytes = 32;
    g.busWidth = 16;
    return g;
}

struct WinCeRig {
    SchemeDriver d{WinCe()};
    Bytes spare0;  // spare bytes of image page 0
    explicit WinCeRig(const std::map<unsigned, std::vector<uint32_t>>& bad) {
        Bytes b0 = d.PatternBlock(1);
        for (unsigned i = 0; i < 32; ++i) b0[1024 + i] = uint8_t(0x10 + i);
        spare0.assign(b0.begin() + 1024, b0.begin() + 1056);
        d.ImageBlocksAt(1024, {{0, b0}, {7, d.PatternBlock(8)}, {8, d.PatternBlock(9)}});
        start = d.Start(0x10, bad);
    }
    schemetest::Call start;
    // Table page t (device page t + 1 of the table block) of a socket.
    Bytes TablePage(unsigned s, uint32_t t) { return d.PageData(1003, t + 1).socket[s]; }
    Bytes ImagePage(uint32_t blk, uint32_t page) {
        const size_t at = (size_t(blk) * 32 + page) * 1056;
        return Bytes(d.Image().begin() + long(at), d.Image().begin() + long(at + 1056));
    }
};

TEST(WinCe, TableBlockHoldsImagePageZeroThenTheReplacementTable) {
    WinCeRig r({{4, {5, 1023}}, {3, {5, 1021}}});
    ASSERT_TRUE(r.start.Ok()) << r.start.Text();
    EXPECT_EQ(r.d.ProgBlocks(), 1004u);
    EXPECT_TRUE(r.d.FailReports().empty());
    const std::array<ULONG, 5> table = r.d.Translate(1003);
    EXPECT_EQ(table[4], 1022u);
    EXPECT_EQ(table[3], 1023u);
    EXPECT_EQ(table[2], 1023u);
    const std::array<ULONG, 5> five = r.d.Translate(5);
    EXPECT_EQ(five[4], 1021u);
    EXPECT_EQ(five[3], 1022u);
    EXPECT_EQ(five[2], 5u);

    PageOut p0 = r.d.PageData(1003, 0);
    EXPECT_EQ(p0.mode, BadBlockMgr::DATA_MODE_PER_DUT);
    for (unsigned s = 1; s <= 4; ++s) EXPECT_EQ(p0.socket[s], r.ImagePage(0, 0)) << "socket " << s;

    // Per socket: the count and the words of the blocks (word 1 + b, 512 to a page).
    struct Want {
        unsigned socket;
        uint32_t count;
        std::map<uint32_t, uint32_t> repl;
    };
    for (const Want& w : {Want{4, 3, {{5, 1021}, {1023, 1020}}}, Want{3, 3, {{5, 1022}, {1021, 1020}}}, Want{2, 0, {}}}) {
        std::vector<Bytes> pages = {r.TablePage(w.socket, 0), r.TablePage(w.socket, 1), r.TablePage(w.socket, 2)};
        EXPECT_EQ(Le16(pages[0].data()), w.count) << "socket " << w.socket;
        for (uint32_t b = 0; b < 1024; ++b) {
            const uint32_t word = b + 1;
            const uint32_t got = Le16(pages[word / 512].data() + 2 * (word % 512));
            const auto it = w.repl.find(b);
            EXPECT_EQ(got, it == w.repl.end() ? 0xFFFFu : it->second) << "socket " << w.socket << " block " << b;
        }
        // Full pages: image page 0's spare with the code of the stored bytes (count included).
        for (uint32_t t = 0; t < 2; ++t) {
            Bytes spare(pages[t].begin() + 1024, pages[t].end());
            Bytes want = r.spare0;
            const Bytes code = Ecc512Swapped(pages[t].data());
            std::copy(code.begin(), code.end(), want.begin() + 8);
            EXPECT_EQ(spare, want) << "socket " << w.socket << " table page " << t;
        }
        EXPECT_TRUE(std::all_of(pages[2].begin() + 2, pages[2].end(), [](uint8_t b) { return b == 0xFF; }));
    }
    EXPECT_EQ(r.TablePage(4, 2)[0], 0xFC);  // block 1023 -> 1020, little-endian
    EXPECT_EQ(r.TablePage(4, 0)[12], 0xFD);  // block 5 -> 1021: FD 03
    EXPECT_EQ(r.TablePage(4, 0)[13], 0x03);
}

TEST(WinCe, EveryOtherPageGoesOnePageEarlier) {
    WinCeRig r({});
    ASSERT_TRUE(r.start.Ok()) << r.start.Text();
    EXPECT_EQ(r.d.PageData(7, 0).socket[4], r.ImagePage(7, 1));
    EXPECT_EQ(r.d.PageData(7, 30).socket[4], r.ImagePage(7, 31));
    EXPECT_EQ(r.d.PageData(7, 31).socket[4], r.ImagePage(8, 0));
    // The window's last block takes the next block's page 0 from the image.
    ImagePageInfo w = r.d.Window(7, 1);
    PageOut tail = r.d.PageData(7, 31, w);
    ASSERT_TRUE(tail.call.Ok()) << tail.call.Text();
    EXPECT_EQ(tail.socket[1], r.ImagePage(8, 0));
    // Past the image the page is erased, never read beyond it.
    ImagePageInfo last = r.d.Window(1023, 1);
    PageOut end = r.d.PageData(1023, 31, last);
    ASSERT_TRUE(end.call.Ok()) << end.call.Text();
    EXPECT_TRUE(schemetest::Erased(end.socket[2]));
}

// The limit counts each listed block once; a socket fails when its replacements would reach
// the data blocks or it lists the maximum (20).
TEST(WinCe, SocketLimitCountsEachBlockOnceAndKeepsReplacementsAboveTheData) {
    struct Case {
        const char* name;
        std::vector<uint32_t> bad;
        bool fails;
        uint32_t count;
    };
    auto with = [](std::vector<uint32_t> v, uint32_t from, uint32_t to) {
        for (uint32_t b = from; b < to; ++b) v.push_back(b);
        std::sort(v.begin(), v.end());
        return v;
    };
    for (const Case& c : {Case{"two top blocks and 16 more", with({1022, 1023}, 10, 26), false, 20},
                          Case{"two top blocks and 17 more", with({1022, 1023}, 10, 27), true, 0},
                          Case{"19 data blocks", with({}, 10, 29), false, 19},
                          Case{"20 data blocks", with({}, 10, 30), true, 0}}) {
        SCOPED_TRACE(c.name);
        WinCeRig r({{2, c.bad}});
        ASSERT_TRUE(r.start.Ok()) << r.start.Text();
        EXPECT_EQ(r.d.FailReportsOf(2).size(), c.fails ? 1u : 0u);
        EXPECT_EQ(r.d.EventLogHasLine("Number of bad blocks exceeds maximum on dut2"), c.fails);
        EXPECT_TRUE(r.d.FailReportsOf(1).empty());
        if (c.fails) continue;
        EXPECT_EQ(Le16(r.TablePage(2, 0).data()), c.count);
        // The last listed block took the lowest replacement; it stays above the data blocks.
        const uint32_t last = c.bad.back();
        const Bytes page = r.TablePage(2, (last + 1) / 512);
        EXPECT_GE(Le16(page.data() + 2 * ((last + 1) % 512)), 1003u);
    }
}

TEST(WinCe, RefusesAnEightBitDeviceAndAnImageShortOfTheTableBlock) {
    {
        SchemeDriver d(Geometry::Blocks(64));
        d.ImageBlocksAt(64, {});
        ASSERT_TRUE(d.Build(0x10).Ok());
        schemetest::Call c = d.Init();
        EXPECT_EQ(c.code, 552u) << c.Text();
    }
    Geometry g = WinCe();
    g.imgBlocks = 1000;
    SchemeDriver d(g);
    d.ImageBlocksAt(1000, {});
    ASSERT_TRUE(d.Build(0x10).Ok());
    schemetest::Call c = d.Init();
    EXPECT_EQ(c.code, 553u);
    EXPECT_EQ(c.message, "Samsung Windows CE style: image of 1000 blocks does not reach the table block 1003");
}

TEST(WinCe, MarkOffsetIsTwo) {
    SchemeDriver d(WinCe());
    d.ImageBlocksAt(1024, {});
    ASSERT_TRUE(d.Build(0x10).Ok());
    schemetest::Call c = d.Init();
    ASSERT_TRUE(c.Ok()) << c.Text();
    EXPECT_EQ(c.result, 2);
}

// ---- PocketMory --------------------------------------------------------------------------------

// One bank: 1 = 0-1, 2 (TOC) = 2-3, 3 = 4-9 (pairs from 4 to 9), 4 = 10-19, 5 = 20-23,
// 6 (reserve) = 24-33, 7 = 34-99 with 60 data blocks.
schemetest::Settings PocketKeys(ULONG option1 = 0) {
    const ULONG area[7][3] = {{0, 1, 2}, {2, 3, 1}, {4, 9, 4}, {10, 19, 8}, {20, 23, 1}, {24, 33, 10}, {34, 99, 60}};
    schemetest::Settings s;
    for (int n = 1; n <= 7; ++n) {
        const std::string k = "PocketMory " + std::to_string(n) + " ";
        s.push_back({k + "Start", area[n - 1][0]});
        s.push_back({k + "End", area[n - 1][1]});
        s.push_back({k + "Length", area[n - 1][2]});
        s.push_back({k + "Option", n == 1 ? option1 : 0});
    }
    return s;
}

// The VFL context as tabled, for one bank of this layout (a = 1).
struct Context {
    uint32_t bank = 0, candidate = 3, count = 0;
    std::map<uint32_t, uint32_t> entries;  // k -> value; others 0
    std::vector<uint32_t> bitmapCleared;   // area 4/7 blocks
    uint8_t flags[4] = {0, 0, 0, 0};  // one per candidate block 20-23
};
void ExpectContext(const uint8_t* p, const Context& c) {
    EXPECT_EQ(Le32(p), c.bank);
    for (uint32_t k = 0; k < 10; ++k) EXPECT_EQ(Le16(p + 4 + 2 * k), 34 + k);
    for (uint32_t i = 24; i < 134; ++i) ASSERT_EQ(p[i], 0xFF) << i;
    EXPECT_EQ(Le16(p + 134), 0u);
    EXPECT_EQ(Le32(p + 136), 0xFFFFFFFFu);
    EXPECT_EQ(Le32(p + 140), c.candidate);
    EXPECT_EQ(Le16(p + 144), c.count);
    EXPECT_EQ(Le32(p + 146), 0u);
    EXPECT_EQ(Le16(p + 150), c.count);
    for (uint32_t k = 0; k < 800; ++k) {
        const auto it = c.entries.find(k);
        ASSERT_EQ(Le16(p + 152 + 2 * k), it == c.entries.end() ? 0u : it->second) << "entry " << k;
    }
    uint8_t bitmap[256];
    std::fill(bitmap, bitmap + 256, 0xFF);
    for (uint32_t b : c.bitmapCleared) bitmap[b >> 6] &= uint8_t(~(0x80 >> ((b >> 3) & 7)));
    EXPECT_EQ(Bytes(p + 1752, p + 2008), Bytes(bitmap, bitmap + 256));
    EXPECT_EQ(Bytes(p + 2008, p + 2012), Bytes(c.flags, c.flags + 4));
}

// 64 spare bytes of a 2048-byte page: FF 00 FF FF, the meta bytes, the sector codes, the code
// of the meta block twice.
void ExpectPocketSpare(const uint8_t* page, uint8_t kind) {
    const uint8_t* s = page + 2048;
    EXPECT_EQ(Bytes(s, s + 4), Bytes({0xFF, 0x00, 0xFF, 0xFF}));
    Bytes meta(12, 0xFF);
    meta[4] = kind;
    EXPECT_EQ(Bytes(s + 4, s + 16), meta);
    for (int k = 0; k < 4; ++k) {
        Bytes want = PocketCode(page + 512 * k, 512);
        want.push_back(0x00);
        EXPECT_EQ(Bytes(s + 16 + 8 * k, s + 24 + 8 * k), want) << "sector " << k;
    }
    uint8_t m[512];
    std::fill(m, m + 512, 0xFF);
    std::copy(s + 4, s + 48, m);
    Bytes want = PocketCode(m, 512);
    want.push_back(0x00);
    EXPECT_EQ(Bytes(s + 48, s + 56), want);
    EXPECT_EQ(Bytes(s + 56, s + 64), want);
}

TEST(PocketMoryCode, MatchesTheDivisionAndItsVectors) {
    struct Case {
        Bytes data;
        Bytes code;
    };
    const Bytes abc = {'a', 'b', 'c'};
    for (const Case& c : {Case{Bytes(512, 0x00), Bytes(7, 0x00)},
                          Case{Bytes(512, 0xFF), {0xD7, 0xEC, 0x33, 0xC6, 0x69, 0x53, 0x80}},
                          Case{abc, {0x86, 0x94, 0x10, 0x26, 0x25, 0x40, 0xC0}}}) {
        EXPECT_EQ(PocketCode(c.data.data(), c.data.size()), c.code);
        UCHAR code[7];
        enc_reg(ULONG(c.data.size()), c.data.data(), code);
        EXPECT_EQ(Bytes(code, code + 7), c.code);
    }
    // Every codeword D x^53 + R is divisible by g: its own remainder is zero.
    Bytes d(512);
    for (size_t i = 0; i < d.size(); ++i) d[i] = uint8_t(i * 37 + 11);
    UCHAR code[7];
    enc_reg(ULONG(d.size()), d.data(), code);
    const Bytes r(code, code + 7);
    std::vector<uint8_t> bits = ecctest::Bits(d.data(), d.size(), false);
    const std::vector<uint8_t> rb = ecctest::Bits(r.data(), 7, false);
    bits.insert(bits.end(), rb.begin(), rb.begin() + 53);
    const std::vector<uint8_t> rem =
        rbaref::BchParityBits(bits, (uint64_t(1) << 53) | 0x1CF650C4FC8BFDull, 53);
    EXPECT_TRUE(std::all_of(rem.begin(), rem.end(), [](uint8_t b) { return b == 0; }));
}

TEST(PocketMory, JobMapsTheAreasAndWritesTheContextPage) {
    schemetest::SchemeFixture f;
    schemetest::SchemeJob job;
    job.scheme = 0x6f;
    job.settings = PocketKeys();
    for (uint32_t b : {0u, 2u, 4u, 5u, 6u, 7u, 10u, 11u, 20u, 40u}) job.imageAt[b] = f.Block(b + 1);
    job.bad = {{4, {2, 6, 11, 25, 40}}, {3, {2, 3}}, {2, {24, 25, 26, 27, 28, 29, 30, 31, 32, 40, 41}}, {1, {}}};
    const schemetest::SchemeOutcome o = f.RunJob(job);
    schemetest::ExpectAllOk(o);

    // Socket 4: TOC on its first good block, area-3 pairs past the bad one, area-4/7 bad blocks
    // on the good reserve blocks (25 is bad and keeps its mark).
    const std::vector<ULONG>& p4 = o.socket[4].phys;
    for (auto lp : std::vector<std::pair<ULONG, ULONG>>{{0, 0}, {2, 3}, {4, 4}, {5, 5}, {6, 8}, {7, 9}, {10, 10}, {11, 24}, {20, 20}, {40, 26}})
        EXPECT_EQ(p4[lp.first], lp.second) << "logical " << lp.first;
    EXPECT_EQ(o.socket[4].imageMismatch, std::vector<uint32_t>({20}));  // page 0 is the context
    EXPECT_TRUE(o.socket[4].fails.empty());
    // The context page in block 20, page 0.
    const Bytes cxt = f.PageHead(4, 20, 0, 2112);
    Context c4;
    c4.count = 3;
    c4.entries = {{0, 11}, {1, 0xFFFF}, {2, 40}};
    c4.bitmapCleared = {11, 40};
    ExpectContext(cxt.data(), c4);
    EXPECT_TRUE(std::all_of(cxt.begin() + 2012, cxt.begin() + 2048, [](uint8_t b) { return b == 0; }));
    ExpectPocketSpare(cxt.data(), 0x00);
    ExpectContext(f.PageHead(1, 20, 0, 2112).data(), Context{});

    // Socket 3: two bad TOC blocks for one data block; socket 2: the reserve holds one good
    // block for two bad area-7 blocks.
    EXPECT_TRUE(o.LogHas("Not enough blocks in TOC on DUT3 \n"));
    EXPECT_FALSE(o.socket[3].inJob);
    EXPECT_TRUE(o.LogHas("Not enough blocks in VFS reserved area on DUT2 \n"));
    EXPECT_FALSE(o.socket[2].inJob);
    EXPECT_EQ(o.socket[2].phys[40], 33u);
    EXPECT_EQ(o.socket[2].phys[41], schemetest::kNone);
}

// Area 5 = 40-43 (four candidates, a = 1), reserve 44-59, a full image under the job's own
// verify step (op code 10: erased pages are programmed too). Socket 4: no good candidate;
// socket 3: candidate 40 bad, its neighbour 41 good; socket 2: block 20 replaced by reserve
// block 44; socket 1: reserve block 45 bad.
TEST(PocketMory, ContextAvoidsBadCandidatesAndTheReserveIsNotProgrammed) {
    const ULONG area[7][3] = {{0, 0, 1}, {1, 4, 1}, {5, 14, 8}, {16, 39, 20}, {40, 43, 4}, {44, 59, 16}, {60, 1023, 900}};
    schemetest::Settings keys;
    for (int n = 1; n <= 7; ++n) {
        const std::string k = "PocketMory " + std::to_string(n) + " ";
        keys.push_back({k + "Start", area[n - 1][0]});
        keys.push_back({k + "End", area[n - 1][1]});
        keys.push_back({k + "Length", area[n - 1][2]});
        keys.push_back({k + "Option", 0});
    }
    schemetest::SchemeFixture f;
    schemetest::SchemeJob job;
    job.scheme = 0x6f;
    job.settings = keys;
    job.opCode = 10;
    job.image = f.ImageBlocksAt(64, {{20, f.Block(1)}});
    job.bad = {{4, {40, 41, 42, 43}}, {3, {40}}, {2, {20}}, {1, {45}}};
    const schemetest::SchemeOutcome o = f.RunJob(job);

    EXPECT_TRUE(o.LogHas("No good block for the VFL context on DUT4 \n"));
    EXPECT_FALSE(o.socket[4].inJob);
    EXPECT_EQ(o.socket[4].phys[40], schemetest::kNone);
    for (unsigned s = 1; s <= 4; ++s) EXPECT_TRUE(o.socket[s].badTouched.empty()) << "socket " << s;
    for (unsigned s = 1; s <= 3; ++s) {
        SCOPED_TRACE("socket " + std::to_string(s));
        EXPECT_TRUE(o.socket[s].inJob);
        EXPECT_TRUE(o.socket[s].fails.empty());
    }
    // Socket 3: the context on candidate 41, flag 0 naming the bad block 40.
    EXPECT_EQ(o.socket[3].phys[40], 41u);
    const Bytes cxt = f.PageHead(3, 41, 0, 2012);
    EXPECT_EQ(Bytes(cxt.begin() + 2008, cxt.end()), Bytes({1, 0, 0, 0}));
    EXPECT_EQ(Le32(cxt.data() + 140), 0u);  // (1 + 3) & 3
    EXPECT_EQ(Le16(cxt.data() + 144), 1u);
    EXPECT_EQ(o.socket[1].phys[40], 40u);
    // Socket 2: block 20's data on its replacement; the logical blocks of the other
    // candidates and of the reserve write nothing.
    EXPECT_EQ(o.socket[2].phys[20], 44u);
    EXPECT_EQ(f.DeviceBlock(2, 44), f.ImageBlock(20));
    for (ULONG b = 41; b < 60; ++b) {
        const auto last = std::find_if(o.selections.rbegin(), o.selections.rend(), [&](const schemetest::SelectEvent& e) {
            return e.what == schemetest::SelectEvent::SET && e.kind == 1 && e.block == b;
        });
        EXPECT_TRUE(last != o.selections.rend() && !last->on) << "block " << b;
    }
}

// Banks: Option1 bits 24-27 and 28-31; bank j starts at logical j x 100 and physical j x the
// bank size, and each bank has its own context.
TEST(PocketMory, BanksRepeatTheAreasWithTheirOwnContexts) {
    struct Case {
        ULONG option1;
        ULONG banks;
    };
    for (const Case& c : {Case{0, 1}, Case{0x01000000, 2}, Case{0x1F000000, 4}}) {
        SCOPED_TRACE(c.banks);
        Geometry g;
        g.pagesPerBlock = 4;
        SchemeDriver d(g);
        for (const auto& kv : PocketKeys(c.option1)) d.Set(kv.first, kv.second);
        d.ImageBlocksAt(1024, {});
        std::vector<uint32_t> bad;
        const ULONG bank = 1024 / c.banks;
        for (ULONG j = 0; j < c.banks; ++j) bad.push_back(j * bank + 11);
        ASSERT_TRUE(d.Start(0x6f, {{1, bad}}).Ok());
        EXPECT_TRUE(d.FailReports().empty());
        for (ULONG j = 0; j < c.banks; ++j) {
            std::array<ULONG, 5> p = d.Translate(j * 100 + 11);
            EXPECT_EQ(p[1], j * bank + 24) << "bank " << j;
            EXPECT_EQ(p[2], j * bank + 11);
            EXPECT_EQ(d.Translate(j * 100 + 20)[1], j * bank + 20);
            PageOut page = d.PageData(j * 100 + 20, 0);
            ASSERT_EQ(page.mode, BadBlockMgr::DATA_MODE_PER_DUT);
            Context cx;
            cx.bank = j;
            cx.count = 1;
            cx.entries = {{0, 11}};
            cx.bitmapCleared = {11};
            ExpectContext(page.socket[1].data(), cx);
            cx.count = 0;
            cx.entries.clear();
            cx.bitmapCleared.clear();
            ExpectContext(page.socket[3].data(), cx);
        }
        // Area 7's padding (90-99 of each bank) is not programmed.
        const auto& ev = d.host().BlockSelectEvents();
        for (ULONG j = 0; j < c.banks; ++j)
            EXPECT_TRUE(std::any_of(ev.begin(), ev.end(), [&](const schemetest::SelectEvent& e) {
                return e.what == schemetest::SelectEvent::SET && e.kind == 1 && e.block == j * 100 + 99 && !e.on;
            }));
    }
}

TEST(PocketMory, ErasedImagePagesAreLeftOutOfProgramming) {
    Geometry g;
    g.pagesPerBlock = 4;
    SchemeDriver d(g);
    for (const auto& kv : PocketKeys()) d.Set(kv.first, kv.second);
    Bytes blk(size_t(g.BlockBytes()), 0xFF);
    blk[g.PageBytes() + 100] = 0x00;  // page 1 carries one 0x00 byte; page 0 is erased
    d.ImageBlocksAt(1024, {{12, blk}});
    d.host().JobOpCodeSet(3);
    ASSERT_TRUE(d.Start(0x6f, {}).Ok());
    EXPECT_FALSE(d.PageData(12, 0).Programmed(1));
    EXPECT_TRUE(d.PageData(12, 1).Programmed(1));
    EXPECT_TRUE(d.PageData(20, 0).Programmed(1));  // the context page is built, never left out
}

// Two banks (bank 1 from logical 100, physical 512): both contexts reach every socket,
// whether the image ends before them or reaches them.
TEST(PocketMory, EveryBanksContextReachesTheDevice) {
    for (uint32_t imageBlocks : {2u, 128u}) {
        SCOPED_TRACE(imageBlocks);
        schemetest::SchemeFixture f;
        schemetest::SchemeJob job;
        job.scheme = 0x6f;
        job.settings = PocketKeys(0x01000000);
        job.image = f.ImageBlocksAt(imageBlocks, {{1, f.Block(1)}});
        job.bad = {{4, {20, 532}}, {2, {11}}};
        const schemetest::SchemeOutcome o = f.RunJob(job);
        schemetest::ExpectAllOk(o);
        for (unsigned s = 1; s <= 4; ++s) {
            SCOPED_TRACE("socket " + std::to_string(s));
            EXPECT_TRUE(o.socket[s].inJob && o.socket[s].fails.empty());
            EXPECT_EQ(o.socket[s].overwrittenPages, 0u);
            for (uint32_t j = 0; j < 2; ++j) {
                SCOPED_TRACE("bank " + std::to_string(j));
                const uint32_t cxtBlock = 512 * j + (s == 4 ? 21 : 20);
                EXPECT_EQ(o.socket[s].phys[100 * j + 20], cxtBlock);
                const Bytes cxt = f.PageHead(s, cxtBlock, 0, 2112);
                Context c;
                c.bank = j;
                c.candidate = s == 4 ? 0 : 3;
                c.count = s == 4 || (s == 2 && j == 0) ? 1 : 0;
                if (s == 4) c.flags[0] = 1;
                if (s == 2 && j == 0) c.entries = {{0, 11}}, c.bitmapCleared = {11};
                ExpectContext(cxt.data(), c);
                ExpectPocketSpare(cxt.data(), 0x00);
            }
        }
    }
}

// On blocks of 128 pages each bank's first block carries the flag page (page 126): it is
// written before the job like the context block, and selected in every bank also when it
// is padding (area 1 from block 1).
TEST(PocketMory, FlagPageBlocksOfEveryBankAreWrittenBeforeTheJob) {
    Geometry g;
    g.pagesPerBlock = 128;
    SchemeDriver d(g);
    for (const auto& kv : PocketKeys(0x01000000))
        d.Set(kv.first, kv.first == "PocketMory 1 Start" || kv.first == "PocketMory 1 Length" ? 1 : kv.second);
    d.ImageBlocksAt(2, {});
    ASSERT_TRUE(d.Start(0x6f, {{4, {512}}, {3, {20}}}).Ok());
    BadBlockMgr* m = d.Scheme();
    std::vector<std::pair<int, ULONG>> pre;  // logical block, socket 3's block
    for (ULONG i = 0; i < m->GetNumBlocksPreProg(); ++i) {
        ULONG phys[4] = {};
        const int L = m->GetPreProgBlock(i, phys);
        pre.push_back({L, phys[1]});
    }
    EXPECT_EQ(pre, (std::vector<std::pair<int, ULONG>>{{0, 0}, {20, 21}, {100, 512}, {120, 532}}));
    const auto& ev = d.host().BlockSelectEvents();
    const auto last = std::find_if(ev.rbegin(), ev.rend(), [](const schemetest::SelectEvent& e) {
        return e.what == schemetest::SelectEvent::SET && e.kind == 1 && e.block == 100;
    });
    EXPECT_TRUE(last != ev.rend() && last->on);
}

// The blocks after Start5 and the reserve's are never programmed (the context and the
// replacements go there): image data the areas' Lengths place in them is refused. The
// padding behind the Lengths is not programmed anyway.
TEST(PocketMory, ImageDataWhereTheContextOrTheReplacementsGoIsRefused) {
    struct Case {
        const char* name;
        ULONG length5;
        uint32_t dataAt;
        const char* message;  // nullptr: accepted
    };
    for (const Case& c : {
             Case{"reserve block", 1, 33, "PocketMory 6 Length 10: image block 33 holds data, but the reserve's blocks are kept for replacements."},
             Case{"candidate", 2, 21, "PocketMory 5 Length 2: image block 21 holds data, but the blocks after Start5 are kept for the VFL context."},
             Case{"candidate padding", 1, 21, nullptr},
             Case{"context block", 1, 20, nullptr},
         }) {
        SCOPED_TRACE(c.name);
        Geometry g;
        g.pagesPerBlock = 4;
        SchemeDriver d(g);
        for (const auto& kv : PocketKeys()) d.Set(kv.first, kv.first == "PocketMory 5 Length" ? c.length5 : kv.second);
        d.ImageBlocksAt(64, {{c.dataAt, d.PatternBlock(1)}});
        ASSERT_TRUE(d.Build(0x6f).Ok());
        const schemetest::Call r = d.Init();
        schemetest::ExpectInitOutcome(r, c.message);
        d.Destroy();
    }
}

TEST(PocketMory, RefusesLayoutsTheContextCannotHold) {
    struct Case {
        const char* name;
        schemetest::Settings s;
        const char* message;
    };
    auto set = [](schemetest::Settings s, const std::string& k, ULONG v) {
        for (auto& e : s)
            if (e.first == k) e.second = v;
        return s;
    };
    const schemetest::Settings base = PocketKeys();
    for (const Case& c : {
             Case{"end past the device", set(base, "PocketMory 3 End", 1025), "Partition End Address exceeds device size."},
             Case{"area 7 past its bank", set(set(base, "PocketMory 1 Option", 0x1F000000), "PocketMory 7 End", 299),
                  "PocketMory 7 End 299 does not fit a bank of 256 blocks"},
             Case{"reserve of 801 blocks",
                  set(set(set(set(base, "PocketMory 7 Start", 825), "PocketMory 7 End", 900), "PocketMory 7 Length", 60),
                      "PocketMory 6 End", 824),
                  "PocketMory 6: 801 reserve blocks exceed the 800 context entries"},
             Case{"nine candidates", set(set(base, "PocketMory 6 Start", 29), "PocketMory 6 Length", 5), "PocketMory 5: 9 candidate blocks exceed the 8 context flags"},
             Case{"overlapping areas", set(base, "PocketMory 3 Length", 7), "PocketMory 4 Start 10 lies inside area 3"},
         }) {
        SCOPED_TRACE(c.name);
        Geometry g;
        g.pagesPerBlock = 4;
        SchemeDriver d(g);
        for (const auto& kv : c.s) d.Set(kv.first, kv.second);
        d.ImageBlocksAt(1024, {});
        ASSERT_TRUE(d.Build(0x6f).Ok());
        schemetest::Call r = d.Init();
        EXPECT_EQ(r.code, 553u) << r.Text();
        EXPECT_EQ(r.message, c.message);
    }
}

}  // namespace
