// Drumo block maps: "ADI With Drumo System" (0xA3: boot area, replacements from the top, map
// copies from the reserve start with spare codes) and scheme 0xD6 (the map at the device top,
// no codes). Map pages are read from the devices and decoded here from the format as
// stated; the spare code is recomputed from the bit-position parities written here.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "BadBlockMgr.h"
#include "ErrorCodes.h"
#include "SchemeFixture.h"
#include "SchemeTestHelpers.h"

namespace {

using schemetest::Driven;
using schemetest::kNone;
using schemetest::SchemeDriver;
using schemetest::SchemeFixture;
using schemetest::SchemeJob;
using schemetest::SchemeOutcome;
using schemetest::Settings;
using Bytes = std::vector<uint8_t>;

constexpr uint32_t kMain = 2048, kPage = 2112;
constexpr uint32_t FREE = 0x00FFFFFF, BAD = 0x00FFFFF9, MAP = 0x00FFFFFC, NONE = 0xFFFFFFFF;

uint32_t Le32(const Bytes& b, size_t o) {
    return uint32_t(b[o]) | uint32_t(b[o + 1]) << 8 | uint32_t(b[o + 2]) << 16 | uint32_t(b[o + 3]) << 24;
}

struct MapPage {
    uint32_t magic = 0, sequence = 0, index = 0;
    std::vector<uint32_t> entries;  // 120
    bool zeros = false;             // bytes 492-507
    bool sumOk = false;
};
MapPage Decode(const Bytes& p) {
    MapPage m;
    m.magic = Le32(p, 0);
    m.sequence = Le32(p, 4);
    m.index = Le32(p, 8);
    for (int j = 0; j < 120; ++j) m.entries.push_back(Le32(p, 12 + 4 * j));
    m.zeros = std::all_of(p.begin() + 492, p.begin() + 508, [](uint8_t b) { return b == 0; });
    uint32_t sum = 0;
    for (int w = 0; w < 127; ++w) sum += Le32(p, 4 * w);
    m.sumOk = Le32(p, 508) == sum;
    return m;
}
// Entries from a sparse description: the rest FREE up to `count`, NONE after it.
std::vector<uint32_t> Entries(size_t count, const std::map<size_t, uint32_t>& set) {
    std::vector<uint32_t> e(120, NONE);
    for (size_t k = 0; k < count && k < 120; ++k) e[k] = FREE;
    for (const auto& kv : set) e[kv.first] = kv.second;
    return e;
}

// The main-area code on an 8-bit bus, from the parities of the bit positions.
Bytes MakeEcc8(const uint8_t* d) {
    uint32_t p1[12] = {}, p0[12] = {};
    for (uint32_t q = 0; q < 4096; ++q) {
        const uint32_t bit = (d[q / 8] >> (q % 8)) & 1;
        for (int k = 0; k < 12; ++k) ((q >> k) & 1 ? p1 : p0)[k] ^= bit;
    }
    auto pr = [&](int k) { return (p1[k] ^ 1) << 1 | (p0[k] ^ 1); };
    auto by = [&](int a, int b, int c, int e) { return uint8_t(pr(a) << 6 | pr(b) << 4 | pr(c) << 2 | pr(e)); };
    return {by(8, 7, 6, 5), by(0, 11, 10, 9), by(4, 3, 2, 1)};
}

// ---- 0xA3 --------------------------------------------------------------------------------

const Settings kAdi = {{"Drumo Version", 0}, {"BootCode SizeBlock", 6}};

// The map copies reach the device whether the image runs over them or ends long before.
TEST(AdiDrumo, BootAreaReplacementsAndMapPagesPerSocket) {
    for (bool overMaps : {true, false}) {
        SCOPED_TRACE(overMaps ? "the image runs over the map copies" : "the image ends at block 200");
        SchemeFixture f;
        SchemeJob job;
        job.scheme = 0xA3;
        job.settings = kAdi;
        for (uint32_t b = 0; b < 10; ++b) job.imageAt[b] = SchemeFixture::Block(b + 1);
        job.imageAt[100] = SchemeFixture::Block(101);
        job.imageAt[200] = SchemeFixture::Block(201);
        if (overMaps) job.imageAt[1002] = job.imageAt[1003] = Bytes(64 * kPage, 0xFF);
        job.bad = {{4, {2, 5, 100, 200, 1023}}, {3, {1002}}, {2, {1002, 1003}}};
        const SchemeOutcome o = f.RunJob(job);
        ASSERT_TRUE(o.AllOk());
        EXPECT_EQ(o.FailedSockets(), 0u);
        ASSERT_EQ(f.Scheme()->m_blk_bad_max, 20u);
        EXPECT_EQ(o.progBlocks, 1004u);  // D - X

        // Boot area of socket 4: the first 8 good blocks; logical 6 and 7 are padding.
        EXPECT_EQ(schemetest::Head(o.socket[4].phys, 10), (std::vector<ULONG>{0, 1, 3, 4, 6, 7, 8, 9, 8, 9}));
        for (uint32_t l = 0; l < 6; ++l)
            EXPECT_EQ(f.DeviceBlock(4, uint32_t(o.socket[4].phys[l])), f.ImageBlock(l)) << l;
        EXPECT_EQ(f.DeviceBlock(4, 8), f.ImageBlock(8));
        EXPECT_EQ(o.socket[4].phys[100], 1022u);
        EXPECT_EQ(o.socket[4].phys[200], 1021u);
        EXPECT_EQ(f.DeviceBlock(4, 1022), f.ImageBlock(100));
        EXPECT_EQ(f.DeviceBlock(4, 1021), f.ImageBlock(200));

        struct Want {
            unsigned socket;
            uint32_t maps[2];
            std::map<size_t, uint32_t> entries;
        } wants[] = {
            {4, {1002, 1003}, {{0, MAP}, {1, MAP}, {21, BAD}, {20, 100}, {19, 200}}},
            {3, {1003, 1004}, {{0, BAD}, {1, MAP}, {2, MAP}}},  // a bad reserve block takes no replacement
            {2, {1004, 1005}, {{0, BAD}, {1, BAD}, {2, MAP}, {3, MAP}}},
            {1, {1002, 1003}, {{0, MAP}, {1, MAP}}},
        };
        for (const Want& w : wants) {
            SCOPED_TRACE("socket " + std::to_string(w.socket));
            EXPECT_EQ(o.socket[w.socket].phys[1002], w.maps[0]);
            EXPECT_EQ(o.socket[w.socket].phys[1003], w.maps[1]);
            for (uint32_t c = 0; c < 2; ++c) {
                const Bytes p = f.DevicePage(w.socket, w.maps[c], 0);
                const MapPage m = Decode(p);
                EXPECT_EQ(m.magic, 0x5DB3C70Eu);
                EXPECT_EQ(m.sequence, c);
                EXPECT_EQ(m.index, 0u);
                EXPECT_EQ(m.entries, Entries(22, w.entries));
                EXPECT_TRUE(m.zeros);
                EXPECT_TRUE(m.sumOk);
                EXPECT_TRUE(std::all_of(p.begin() + 512, p.begin() + kMain, [](uint8_t b) { return b == 0xFF; }));
                Bytes spare(p.begin() + kMain, p.end());
                Bytes want(64, 0xFF);
                const Bytes ecc = MakeEcc8(p.data());
                std::copy(ecc.begin(), ecc.end(), want.begin() + 8);
                want[11] = 0xFF, want[12] = 0xFF, want[14] = 0x00;
                EXPECT_EQ(spare, want);
                EXPECT_FALSE(f.PageErased(w.socket, w.maps[c], 0));
                EXPECT_TRUE(f.PageErased(w.socket, w.maps[c], 1));  // programmed all 0xFF
            }
            EXPECT_EQ(o.socket[w.socket].overwrittenPages, 0u);
        }
    }
}

TEST(AdiDrumo, BootAreaShortageFailsTheSocket) {
    SchemeFixture f;
    SchemeJob job;
    job.scheme = 0xA3;
    job.settings = kAdi;
    job.bad = {{3, {2, 5, 7}}, {2, {1, 7}}};
    const SchemeOutcome o = f.RunJob(job);
    EXPECT_EQ(o.FailedSockets(), 1u << 2);
    EXPECT_TRUE(o.LogHas("There are too many bad blocks in boot partition on the device need:2 blocks of padding on DUT3 \n"));
}

TEST(AdiDrumo, Refusals) {
    schemetest::Geometry part;
    part.imgBlocks = 1000;
    struct Case {
        const char* name;
        Settings s;
        schemetest::Geometry g;
        const char* message;
    } cases[] = {
        {"no Drumo Version", schemetest::Without(kAdi, "Drumo Version"), {}, "Missing parameter: Drumo Version"},
        {"no boot size", schemetest::Without(kAdi, "BootCode SizeBlock"), {}, "Missing parameter: BootCode SizeBlock"},
        {"boot size 9", {{"Drumo Version", 2}, {"BootCode SizeBlock", 9}}, {},
         "BootCode SizeBlock = 9 exceeds the 8 blocks of the boot area"},
        {"part of the device", kAdi, part,
         "Drumo map blocks: the programming range (1000 blocks) must be the whole device (1024 blocks)"},
        {"map blocks past the device", {{"Drumo Version", 1000}, {"BootCode SizeBlock", 2}}, {},
         "Drumo Version = 1000: 1000 map blocks and 20 reserve blocks do not fit the 1024 device blocks"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Driven r(0xA3, c.s, c.g);
        EXPECT_EQ(r.init.code, UINT(ERR_ALG_FAILED)) << r.init.Text();
        EXPECT_EQ(r.init.message, c.message);
    }
}

// More entries than a page holds: pages of 120 entries, the last one padded with NONE.
TEST(AdiDrumo, MapsOfSeveralPages) {
    for (ULONG x : {238u, 239u}) {
        schemetest::Geometry g;
        g.maxBad = x;
        Driven r(0xA3, kAdi, g);
        ASSERT_TRUE(r.init.Ok()) << r.init.Text();
        ASSERT_TRUE(r.d.ReportBad({}).Ok());
        const ULONG e = x + 2, s = 1024 - e, pages = x == 238 ? 2 : 3;
        r.d.ImageBlocksAt(8, {});
        for (ULONG c = 0; c < 2; ++c)
            for (ULONG p = 0; p < pages; ++p) {
                const schemetest::PageOut out = r.d.PageData(s + c, p);
                ASSERT_TRUE(out.call.Ok()) << out.call.Text();
                const MapPage m = Decode(out.socket[1]);
                EXPECT_EQ(m.sequence, c * pages + p);
                EXPECT_EQ(m.index, p);
                EXPECT_EQ(m.entries[0], p == 0 ? MAP : FREE);
                EXPECT_EQ(m.entries[119], 120 * p + 119 < e ? FREE : NONE);
                EXPECT_TRUE(m.sumOk);
            }
        const schemetest::PageOut blank = r.d.PageData(s, pages);
        EXPECT_EQ(blank.mode, BadBlockMgr::DATA_MODE_SAME);
        EXPECT_EQ(blank.socket[1], Bytes(kPage, 0xFF));
    }
}

// On a 16-bit bus the finished page has its byte pairs exchanged unless job option 8 says
// otherwise; the main-area code takes the 16-bit row (FF 0F F3 for "abc" in the ECC tests).
TEST(AdiDrumo, SixteenBitBusByteLanes) {
    for (int option : {0, 1}) {
        SCOPED_TRACE("job option 8 = " + std::to_string(option));
        Driven r(0xA3, kAdi, schemetest::Geometry::Bus16());
        r.d.host().JobOptionSet(8, option);
        ASSERT_TRUE(r.init.Ok()) << r.init.Text();
        ASSERT_TRUE(r.d.ReportBad({{4, {100}}}).Ok());
        r.d.ImageBlocksAt(8, {});
        for (ULONG c = 0; c < 2; ++c) {
            const schemetest::PageOut out = r.d.PageData(1002 + c, 0);
            ASSERT_TRUE(out.call.Ok()) << out.call.Text();
            Bytes p = out.socket[4];
            if (option == 0)
                for (size_t k = 0; k < p.size(); k += 2) std::swap(p[k], p[k + 1]);
            const MapPage m = Decode(p);
            EXPECT_EQ(m.magic, 0x5DB3C70Eu);
            EXPECT_EQ(m.sequence, c);
            EXPECT_EQ(m.entries[21], 100u);  // replaced by 1023
            EXPECT_TRUE(m.sumOk);
            EXPECT_EQ(p[kMain + 13], 0xFF);
            EXPECT_EQ(p[kMain + 14], 0x00);
            EXPECT_NE(Bytes(p.begin() + kMain + 8, p.begin() + kMain + 11), MakeEcc8(p.data()));
        }
    }
}

// ---- 0xD6 ----------------------------------------------------------------------------------

// The map copies reach the device whether the image runs over them or ends long before.
TEST(VxDrumo, MapCopiesAtTheTopPerSocket) {
    for (bool overMaps : {true, false}) {
        SCOPED_TRACE(overMaps ? "the image runs over the map copies" : "the image ends at block 100");
        SchemeFixture f;
        SchemeJob job;
        job.scheme = 0xD6;
        job.imageAt[0] = SchemeFixture::Block(1);
        job.imageAt[100] = SchemeFixture::Block(101);
        // Windows over the map copies (empty) and over reserve blocks beyond them (with data, so a
        // reserve block that got programmed would show).
        if (overMaps) {
            job.imageAt[1002] = job.imageAt[1003] = Bytes(64 * kPage, 0xFF);
            job.imageAt[1010] = SchemeFixture::Block(1011);
            job.imageAt[1022] = SchemeFixture::Block(1023);
        }
        job.bad = {{4, {100, 1023}}, {3, {1002}}};
        const SchemeOutcome o = f.RunJob(job);
        ASSERT_TRUE(o.AllOk());
        EXPECT_EQ(o.FailedSockets(), 0u);
        EXPECT_TRUE(o.LogHas("The two sectors(#1003, #1002) of sector table are reserved as 'BBM map blocks' and there "
                             "should be empty in your data file\n"));
        struct Want {
            unsigned socket;
            uint32_t copy1, copy2;
            std::map<size_t, uint32_t> entries;
        } wants[] = {
            {4, 1003, 1002, {{0, MAP}, {1, MAP}, {20, 100}, {21, BAD}}},
            {3, 1004, 1003, {{0, BAD}, {1, MAP}, {2, MAP}}},
            {1, 1003, 1002, {{0, MAP}, {1, MAP}}},
        };
        for (const Want& w : wants) {
            SCOPED_TRACE("socket " + std::to_string(w.socket));
            EXPECT_EQ(o.socket[w.socket].phys[1003], w.copy1);
            EXPECT_EQ(o.socket[w.socket].phys[1002], w.copy2);
            const Bytes p1 = f.DevicePage(w.socket, w.copy1, 0), p2 = f.DevicePage(w.socket, w.copy2, 0);
            const MapPage m1 = Decode(p1), m2 = Decode(p2);
            EXPECT_EQ(m1.sequence, 0u);
            EXPECT_EQ(m2.sequence, 1u);
            EXPECT_EQ(m2.entries, Entries(22, w.entries));
            EXPECT_TRUE(m1.sumOk && m2.sumOk && m2.zeros);
            EXPECT_EQ(Le32(p1, 508), Le32(p2, 508) - 1);
            Bytes q1 = p1, q2 = p2;
            q1[4] = q2[4];
            std::copy(p2.begin() + 508, p2.begin() + 512, q1.begin() + 508);
            EXPECT_EQ(q1, q2);  // the copies differ only in the sequence and the checksum
            EXPECT_TRUE(std::all_of(p1.begin() + 512, p1.end(), [](uint8_t b) { return b == 0xFF; }));
            EXPECT_EQ(o.socket[w.socket].overwrittenPages, 0u);
        }
        EXPECT_EQ(o.socket[4].phys[100], 1022u);
        EXPECT_EQ(f.DeviceBlock(4, 1022), f.ImageBlock(100));
        // Logical blocks in the reserve beyond the copies are not programmed, not even where no
        // replacement lands.
        for (unsigned s : {1u, 3u, 4u}) EXPECT_TRUE(f.PageErased(s, 1010, 0)) << "socket " << s;
        EXPECT_TRUE(f.PageErased(1, 1022, 0));
    }
}

TEST(VxDrumo, BadBlockAllowanceLimits) {
    struct Case {
        ULONG x;
        const char* message;  // nullptr: accepted
    } cases[] = {
        {118, nullptr},
        {119, "Drumo map: 119 bad blocks allowed leave the top reserve blocks without a map entry (118 at most)"},
        {121, "Too many bad block allowed"},
    };
    for (const Case& c : cases) {
        schemetest::Geometry g;
        g.maxBad = c.x;
        Driven r(0xD6, {}, g);
        if (c.message == nullptr) {
            EXPECT_TRUE(r.init.Ok()) << r.init.Text();
        } else {
            EXPECT_EQ(r.init.message, c.message);
        }
    }
    Driven r(0xD6, {}, [] {
        schemetest::Geometry g;
        g.maxBad = 121;
        return g;
    }());
    EXPECT_TRUE(r.d.EventLogHas("ERROR: ONLY 120 bad blocks at maximum supported!"));
}

TEST(RegistryName, BothSchemesShareTheDisplayName) {
    for (ULONG id : {0xD5u, 0xD6u}) {
        BadBlockMgr::BB_QUERY_FUNC q = nullptr;
        ASSERT_TRUE(BadBlockMgr::GetBBSchemeCallBack(int(id), &q));
        const char* name = nullptr;
        ASSERT_TRUE(BadBlockMgr::BBSchemeGetName(q, &name));
        EXPECT_STREQ(name, "MTK_MTD_MP");
    }
}

}  // namespace
