// Lunarwick2 fixed layouts (0x33, 0x41): management page entries and codes per socket,
// reserved runs moved by bad blocks, address tables rewritten per socket, the pile and run
// checks, and the checks of image content, work space and device size. The layouts need
// 2037 blocks or more, so these run as direct calls on devices of small blocks (one page of
// 512 + 16 bytes per block) with the image in the host stand-in.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "EccToolsHamming.h"
#include "ErrorCodes.h"
#include "SchemeDriver.h"

namespace {

using schemetest::Call;
using schemetest::Geometry;
using schemetest::SchemeDriver;

constexpr ULONG kPB = 528, kBM = 512;  // page (= block) bytes in the image; main bytes
constexpr ULONG kNoBlock = 0xFFFFFFFFu;

// 3-byte code of a short record, from its definition.
uint32_t RefCode(const std::vector<uint8_t>& d) {
    const unsigned lines = d.size() > 4 ? 7 : 2;
    uint32_t lp = 0;
    uint8_t x = 0;
    for (size_t i = 0; i < d.size(); ++i) {
        x ^= d[i];
        const unsigned par = __builtin_popcount(d[i]) & 1;
        for (unsigned k = 0; k < lines; ++k) lp ^= par << (2 * k + ((i >> k) & 1));
    }
    auto p = [&](unsigned mask) { return uint32_t(__builtin_popcount(x & mask) & 1); };
    const uint32_t cp = p(0x55) | p(0xAA) << 1 | p(0x33) << 2 | p(0xCC) << 3 | p(0x0F) << 4 | p(0xF0) << 5;
    return cp << 16 | lp;
}
uint32_t Be32(const uint8_t* p) { return uint32_t(p[0]) << 24 | p[1] << 16 | p[2] << 8 | p[3]; }

Geometry SmallBlocks(ULONG blocks, ULONG maxBad) {
    Geometry g = Geometry::SmallBlocks(blocks);
    g.maxBad = maxBad;
    return g;
}

std::vector<ULONG> Range(ULONG from, ULONG to) {
    std::vector<ULONG> v;
    for (ULONG b = from; b < to; ++b) v.push_back(b);
    return v;
}

struct Lw : SchemeDriver {
    Lw(ULONG id, ULONG blocks, ULONG groups = 0, ULONG maxBad = 20)
        : SchemeDriver(SmallBlocks(blocks, maxBad)), id(id) {
        image.assign(size_t(blocks) * kPB, 0xFF);
        if (groups) Set("Lunarwick2 - language cnt", groups);
        host().WorkSpaceSizeSet(200 * kPB);
    }
    void Word(ULONG block, ULONG off, uint32_t w) {
        uint8_t* p = image.data() + size_t(block) * kPB + off;
        p[0] = uint8_t(w >> 24), p[1] = uint8_t(w >> 16), p[2] = uint8_t(w >> 8), p[3] = uint8_t(w);
    }
    void Fill(ULONG block, uint8_t v) { std::fill_n(image.begin() + long(block) * kPB, kPB, v); }
    // Image, Build, Init and the scan; the first call that raised, else the scan's.
    Call Go(const std::map<unsigned, std::vector<uint32_t>>& bad) {
        ImageSet(image);
        return Start(id, bad);
    }
    // Image and Build; Init left to the test.
    void Built() {
        ImageSet(image);
        ASSERT_TRUE(Build(id).Ok());
    }
    // The page a socket gets for a logical block (page 0), and whether it was per socket.
    std::vector<uint8_t> Page(unsigned socket, ULONG blk, bool* perDut = nullptr) {
        schemetest::PageOut p = PageData(blk, 0);
        EXPECT_TRUE(p.call.Ok()) << p.call.Text();
        EXPECT_TRUE(p.Programmed(socket));
        if (perDut) *perDut = p.mode == BadBlockMgr::DATA_MODE_PER_DUT;
        return p.socket[socket];
    }
    // Management page entry i as a block number (kNone when erased).
    static ULONG Entry(const std::vector<uint8_t>& pg, ULONG i) {
        const ULONG off = i < 100 ? 10 + 4 * i : i < 200 ? 128 + 4 * (i - 100) : 256 + 4 * (i - 200);
        const uint32_t w = Be32(pg.data() + off);
        return w == 0xFFFFFFFFu ? kNoBlock : w / kBM;
    }
    static bool CodesOk(std::vector<uint8_t> pg) {
        for (ULONG h = 0; h < 2; ++h) {
            std::vector<uint8_t> half(pg.begin() + 128 * h, pg.begin() + 128 * h + 128);
            const uint32_t stored = Be32(half.data() + 124);
            half[124] = half[125] = half[126] = half[127] = 0xFF;
            if (stored != RefCode(half)) return false;
        }
        return true;
    }
    ULONG id;
    std::vector<uint8_t> image;
};

std::vector<ULONG> Entries(const std::vector<uint8_t>& pg, ULONG from, ULONG to) {
    std::vector<ULONG> v;
    for (ULONG i = from; i < to; ++i) v.push_back(Lw::Entry(pg, i));
    return v;
}

TEST(LunarwickCode, ShortRecordCode) {
    EXPECT_EQ(tools_calculate_ecc(std::vector<uint8_t>{0x12, 0x34, 0x56, 0x78}.data(), 4), 0x001A0006u);
    for (uint32_t n : {1u, 4u, 5u, 128u, 255u}) {
        std::vector<uint8_t> d(n);
        for (uint32_t i = 0; i < n; ++i) d[i] = uint8_t(i * 37 + n);
        EXPECT_EQ(tools_calculate_ecc(d.data(), n), RefCode(d)) << n;
    }
}

// ---- first layout ----------------------------------------------------------------------------

TEST(Lunarwick2, EntriesAndPlacesWithoutBadBlocks) {
    Lw d(0x33, 2048);
    ASSERT_EQ(d.Go({}).Text(), "result 0");
    bool perDut = false;
    const std::vector<uint8_t> pg = d.Page(1, 0, &perDut);
    EXPECT_TRUE(perDut);
    EXPECT_EQ(std::string(pg.begin(), pg.begin() + 10), "Lunarwick2");
    EXPECT_EQ(Entries(pg, 0, 26), (std::vector<ULONG>{1, 65, 65, 67, 67, 69, 69, 71, 71, 73, 73, 75, 75,
                                                       77, 77, 79, 79, 82, 82, 193, 193, 449, 449, 513,
                                                       1718, 2048}));
    EXPECT_EQ(Entries(pg, 100, 118), (std::vector<ULONG>{524, 526, 592, 592, 593, 922,
                                                         922, 924, 990, 990, 991, 1320,
                                                         1320, 1322, 1388, 1388, 1389, 1718}));
    EXPECT_EQ(Lw::Entry(pg, 200), kNoBlock);
    EXPECT_TRUE(Lw::CodesOk(pg));
    EXPECT_EQ(d.Page(1, 65), pg);
    d.Page(1, 1, &perDut);
    EXPECT_FALSE(perDut);  // page data of other blocks is the image's

    EXPECT_EQ(d.PhysMap(1, 64, 82), Range(64, 82));
    EXPECT_EQ(d.Translate(82)[1], 192u);
    EXPECT_EQ(d.Translate(192)[1], 192u);
    for (ULONG l : {0u, 193u, 523u, 524u, 527u, 591u, 592u, 1717u, 1718u, 2047u}) EXPECT_EQ(d.Translate(l)[1], l);
    EXPECT_EQ(d.FailedSockets(), 0u);
}

TEST(Lunarwick2, BadBlock66MovesEveryReservedRunOnItsSocket) {
    Lw d(0x33, 2048);
    ASSERT_EQ(d.Go({{4, {66}}}).Text(), "result 0");
    const std::vector<uint8_t> pg = d.Page(4, 0);
    EXPECT_EQ(Entries(pg, 2, 19), (std::vector<ULONG>{67, 69, 69, 71, 71, 73, 73, 75, 75, 77, 77, 79, 79, 81,
                                                      81, 84, 84}));
    EXPECT_EQ(Lw::Entry(pg, 200), 66u);
    EXPECT_TRUE(Lw::CodesOk(pg));
    EXPECT_EQ(d.PhysMap(4, 65, 83), (std::vector<ULONG>{67, 68, 69, 70, 71, 72, 73, 74, 75, 76, 77, 78, 79, 80,
                                                    81, 82, 83, 192}));
    EXPECT_EQ(d.PhysMap(3, 65, 67), (std::vector<ULONG>{65, 66}));
    EXPECT_NE(d.Page(3, 0), pg);
    EXPECT_EQ(d.FailedSockets(), 0u);
}

TEST(Lunarwick2, AddressTablesAreRebasedPerSocket) {
    Lw d(0x33, 2048);
    d.Fill(80, 0xA5);   // codes of block 79's table
    d.Fill(526, 0x5A);  // codes of group 0's first table (block 524)
    d.Word(79, 0, 200 * kBM + 17);
    d.Word(79, 8, 81 * kBM);       // already the triple's last block where nothing moved
    d.Word(524, 0, 66 * kBM + 3);  // moves with socket 4's bad block 66
    d.Word(524, 4, 100 * kBM);     // logical 100 lies on block 192 everywhere
    ASSERT_EQ(d.Go({{4, {66}}}).Text(), "result 0");

    auto w = [](const std::vector<uint8_t>& p, ULONG off) { return Be32(p.data() + off); };
    auto code = [](uint32_t v) {
        return RefCode({uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)});
    };
    for (unsigned s = 1; s <= 4; ++s) {
        SCOPED_TRACE(s);
        const ULONG tLast = s == 4 ? 83 : 81;
        bool perDut = false;
        const std::vector<uint8_t> t79 = d.Page(s, 79, &perDut), c80 = d.Page(s, 80);
        EXPECT_TRUE(perDut);
        EXPECT_EQ(w(t79, 0), tLast * kBM + 17);
        EXPECT_EQ(w(c80, 0), code(tLast * kBM + 17));
        EXPECT_EQ(w(t79, 4), 0xFFFFFFFFu);
        EXPECT_EQ(w(c80, 4), 0xA5A5A5A5u);
        EXPECT_EQ(w(t79, 8), tLast * kBM);
        EXPECT_EQ(w(c80, 8), s == 4 ? code(83 * kBM) : 0xA5A5A5A5u);  // unmoved: image word and code kept

        const std::vector<uint8_t> t524 = d.Page(s, 524), c526 = d.Page(s, 526);
        EXPECT_EQ(w(t524, 0), (s == 4 ? 68 : 66) * kBM + 3);
        EXPECT_EQ(w(c526, 0), s == 4 ? code(68 * kBM + 3) : 0x5A5A5A5Au);
        EXPECT_EQ(w(t524, 4), 192 * kBM);
        EXPECT_EQ(w(c526, 4), code(192 * kBM));
        EXPECT_EQ(w(c526, 8), 0x5A5A5A5Au);
    }
    // The image itself is left alone.
    EXPECT_EQ(Be32(d.Image().data() + 79 * kPB), 200 * kBM + 17);
}

TEST(Lunarwick2, PiledBlocksMayHoldDataOnlyOnce) {
    // Bad block 300 makes region 193-448 pile logical 447 and 448 onto block 448.
    struct Row {
        bool data447, data448, fails;
    } rows[] = {{false, false, false}, {true, false, false}, {true, true, true}};
    for (const Row& r : rows) {
        Lw d(0x33, 2048);
        if (r.data447) d.Fill(447, 0x11);
        if (r.data448) d.Fill(448, 0x22);
        ASSERT_EQ(d.Go({{3, {300}}}).Text(), "result 0");
        EXPECT_EQ(d.FailedSockets(), r.fails ? 0x4u : 0u);
        EXPECT_EQ(d.EventLogHasLine("Too many bad blocks for the Lunarwick2 layout on Skt3"), r.fails);
        EXPECT_EQ(d.PhysMap(3, 446, 449), (std::vector<ULONG>{447, 448, 448}));
    }
    // Reserved runs pushed past their area onto block 192 fail the socket whatever the image.
    std::vector<ULONG> bad;
    for (ULONG b = 66; b <= 190; b += 2) bad.push_back(b);
    Lw d(0x33, 2048, 0, 70);
    ASSERT_EQ(d.Go({{2, bad}}).Text(), "result 0");
    EXPECT_EQ(d.FailedSockets(), 0x2u);
}

TEST(Lunarwick2, ABlockWithDataNeverGoesOntoABadBlock) {
    // A pile of one onto a bad last block (logical 64 clamped onto bad 64), and the fixed
    // block 192 of logical 82-192 bad: a block with data there fails the socket, an empty
    // one does not.
    struct OnBad {
        ULONG bad, data;  // data: the logical block that holds data, 0 = none
        ULONG onBad;      // a logical block the socket maps onto the bad block
        bool fails;
    } rows[] = {{64, 64, 64, true}, {64, 0, 64, false}, {192, 150, 150, true}};
    for (const OnBad& r : rows) {
        SCOPED_TRACE("bad " + std::to_string(r.bad) + ", data " + std::to_string(r.data));
        Lw d(0x33, 2048);
        if (r.data != 0) d.Fill(r.data, 0x33);
        ASSERT_EQ(d.Go({{4, {r.bad}}}).Text(), "result 0");
        EXPECT_EQ(d.FailedSockets(), r.fails ? 0x8u : 0u);
        EXPECT_EQ(d.EventLogHasLine("Too many bad blocks for the Lunarwick2 layout on Skt4"), r.fails);
        EXPECT_EQ(d.PhysMap(4, r.onBad, r.onBad + 1), std::vector<ULONG>{r.bad});
    }
}

TEST(Lunarwick2, ImageWorkSpaceAndDeviceAreChecked) {
    {
        Lw d(0x33, 2048);
        d.Word(79, 12, 2048 * kBM);  // block 2048: past the device
        Call e = d.Go({});
        EXPECT_TRUE(e.raised);
        EXPECT_EQ(e.code, ERR_BAD_DATA);
        EXPECT_EQ(e.message, "Address table in image block 79: word 0x00100000 at offset 12 points past the device");
    }
    {
        Lw d(0x33, 2048);
        d.Built();
        d.host().ImageShortReadNext(100);
        Call e = d.Init();
        EXPECT_TRUE(e.raised);
        EXPECT_EQ(e.code, ERR_BAD_DATA);
        EXPECT_EQ(e.message, "ImageBufGet Failed");
    }
    {
        Lw d(0x33, 2048);
        d.host().WorkSpaceSizeSet(100 * kPB - 1);
        d.Built();
        Call e = d.Init();
        EXPECT_TRUE(e.raised);
        EXPECT_EQ(e.code, ERR_WORKSPACE);
        EXPECT_EQ(e.message, "Work Space not large enough, check Database !!!");
    }
    {
        Lw d(0x33, 2048);
        d.Built();
        d.host().MemAllocFailNth(2);  // the second management page
        Call e = d.Init();
        EXPECT_TRUE(e.raised);
        EXPECT_EQ(e.code, ERR_ALG_FAILED);
        EXPECT_EQ(e.message, "MemAlloc of 528 bytes failed");
    }
    for (ULONG blocks : {2036u, 1024u}) {
        Lw d(0x33, blocks);
        d.Built();
        Call e = d.Init();
        EXPECT_TRUE(e.raised);
        EXPECT_EQ(e.code, ERR_ALG_FAILED);
        EXPECT_EQ(e.message, "Lunarwick2 layout does not fit a device of " + std::to_string(blocks) + " blocks");
    }
    Lw fits(0x33, 2037);
    EXPECT_EQ(fits.Go({}).Text(), "result 0");
}

// ---- second layout ---------------------------------------------------------------------------

TEST(Lunarwick2_1, EntriesPlacesAndRebasedTables) {
    Lw d(0x41, 2560, 5);
    d.Word(80, 0, 300 * kBM + 1);  // rebased to W8 + 2
    d.Word(84, 0, 86 * kBM);       // rebased to W9 + 2: unchanged where nothing moved
    d.Fill(85, 0x77);
    ASSERT_EQ(d.Go({{4, {67}}}).Text(), "result 0");
    const std::vector<uint8_t> pg = d.Page(1, 0);
    EXPECT_EQ(Entries(pg, 0, 27), (std::vector<ULONG>{1, 65, 65, 66, 68, 68, 70, 70, 72, 72, 74, 74, 76, 76,
                                                      78, 78, 80, 80, 84, 84, 88, 88, 129, 129, 385, 385,
                                                      449}));
    EXPECT_EQ(Entries(pg, 100, 106), (std::vector<ULONG>{570, 572, 638, 638, 639, 968}));
    EXPECT_EQ(Entries(pg, 124, 130), (std::vector<ULONG>{2162, 2164, 2230, 2230, 2231, 2560}));
    EXPECT_TRUE(Lw::CodesOk(pg));
    EXPECT_EQ(d.PhysMap(1, 64, 90), (std::vector<ULONG>{64, 65, 66, 67, 68, 69, 70, 71, 72, 73, 74, 75, 76, 77,
                                                    78, 79, 80, 81, 82, 83, 84, 85, 86, 87, 128, 128}));
    // Socket 4: bad block 67 moves W1 on to 68, and every later run by 2.
    const std::vector<uint8_t> p4 = d.Page(4, 0);
    EXPECT_EQ(Entries(p4, 2, 22), (std::vector<ULONG>{65, 68, 70, 70, 72, 72, 74, 74, 76, 76, 78, 78, 80,
                                                      80, 82, 82, 86, 86, 90, 90}));
    EXPECT_EQ(d.PhysMap(4, 65, 68), (std::vector<ULONG>{65, 68, 69}));
    EXPECT_EQ(d.Translate(80)[4], 82u);
    EXPECT_EQ(d.Translate(2559)[4], 2559u);

    EXPECT_EQ(Be32(d.Page(1, 80).data()), 82 * kBM + 1);
    EXPECT_EQ(Be32(d.Page(4, 80).data()), 84 * kBM + 1);
    EXPECT_EQ(Be32(d.Page(4, 81).data()),
              RefCode({uint8_t((84 * kBM + 1) >> 24), uint8_t((84 * kBM + 1) >> 16),
                       uint8_t((84 * kBM + 1) >> 8), uint8_t(84 * kBM + 1)}));
    EXPECT_EQ(Be32(d.Page(1, 84).data()), 86 * kBM);
    EXPECT_EQ(Be32(d.Page(1, 85).data()), 0x77777777u);
    EXPECT_EQ(Be32(d.Page(4, 84).data()), 88 * kBM);
    EXPECT_EQ(d.FailedSockets(), 0u);
}

TEST(Lunarwick2_1, LanguageCountAndDeviceSize) {
    struct Row {
        ULONG blocks;
        int groups;  // -1: no setting
        UINT code;
        const char* message;
    } rows[] = {
        {2560, -1, ERR_ALG_FAILED, "Missing parameter: Lunarwick2 - language cnt"},
        {2560, 3, ERR_ALG_FAILED, "Parameter out of range: Lunarwick2 - language cnt "},
        {2560, 6, ERR_ALG_FAILED, "Parameter out of range: Lunarwick2 - language cnt "},
        {2040, 4, ERR_ALG_FAILED, "Lunarwick2 layout does not fit a device of 2040 blocks"},
        {2438, 5, ERR_ALG_FAILED, "Lunarwick2 layout does not fit a device of 2438 blocks"},
    };
    for (const Row& r : rows) {
        Lw d(0x41, r.blocks, r.groups < 0 ? 0 : ULONG(r.groups));
        d.Built();
        Call e = d.Init();
        EXPECT_TRUE(e.raised);
        EXPECT_EQ(e.code, r.code);
        EXPECT_EQ(e.message, r.message);
    }
    Lw four(0x41, 2041, 4);
    four.host().WorkSpaceSizeSet((20 + 120) * kPB);  // exactly what four groups need
    EXPECT_EQ(four.Go({}).Text(), "result 0");
    EXPECT_EQ(Lw::Entry(four.Page(1, 0), 123), 2041u);
}

}  // namespace
