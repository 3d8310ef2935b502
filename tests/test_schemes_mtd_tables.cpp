// MTD-style tables from other bases: "Multi-Partition w NFC an BBT" (0xA0), "Multiple
// Partition Uboot" (0xB8), "Skip_iMX51_2Kpage" (0xC5) and "BBM ZIMG" (0x4B). Table pages,
// block heads and spare codes are read from the devices and decoded here from the formats
// (two bits per block, low pair first, 11 good; signature and version where each layout
// puts them); the codes are recomputed by references written from the code definitions.
#include <gtest/gtest.h>

#include <algorithm>
#include <iostream>
#include <cstring>
#include <string>
#include <vector>

#include "AlgorithmTypes.h"
#include "BadBlockMgr.h"
#include "MtdTable.h"
#include "SchemeFixture.h"
#include "SchemeTestHelpers.h"

namespace {

using schemetest::Listed;
using schemetest::kNone;
using schemetest::MtdTableBad;
using schemetest::SchemeDriver;
using schemetest::SchemeFixture;
using schemetest::SchemeJob;
using schemetest::SchemeOutcome;
using schemetest::Settings;
using schemetest::operator+;
using Bytes = std::vector<uint8_t>;

constexpr ULONG kUnused = 0xFFFFFFFFu;
constexpr size_t kPage = 2112;

using Part = schemetest::PartitionKeyRow;
Settings Keys(const std::vector<Part>& parts) { return schemetest::PartitionKeyRows(parts, "QMP", {kUnused, kUnused, 0}); }
Bytes Sub(const Bytes& v, size_t at, size_t n) { return Bytes(v.begin() + long(at), v.begin() + long(at + n)); }

// ---- reference codes ---------------------------------------------------------------------

// GF(2^9), x^9 + x^4 + 1.
unsigned GfMul(unsigned a, unsigned b) {
    unsigned r = 0;
    for (int i = 0; i < 9; ++i)
        if ((b >> i) & 1) r ^= a << i;
    for (int i = 17; i >= 9; --i)
        if ((r >> i) & 1) r ^= 0x211u << (i - 9);
    return r;
}
// Nine check bytes over 519 bytes: complemented bytes read LSB first as 9-bit symbols (462,
// the last of 3 bits), remainder of info * x^8 by (x + a)..(x + a^8), r7..r0 packed LSB
// first, complemented. Long division here.
Bytes RefRs(const uint8_t* d) {
    std::vector<unsigned> g = {1};  // g[i] = coefficient of x^i
    unsigned a = 1;
    for (int r = 1; r <= 8; ++r) {
        a = GfMul(a, 2);
        std::vector<unsigned> n(g.size() + 1, 0);
        for (size_t i = 0; i < g.size(); ++i) n[i + 1] ^= g[i], n[i] ^= GfMul(g[i], a);
        g = n;
    }
    std::vector<unsigned> sym(462, 0);
    for (int k = 0; k < 4152; ++k)
        if (((d[k / 8] ^ 0xFF) >> (k % 8)) & 1) sym[k / 9] |= 1u << (k % 9);
    std::vector<unsigned> rem(sym);  // highest power first
    rem.resize(470, 0);
    for (size_t i = 0; i < 462; ++i) {
        const unsigned c = rem[i];
        if (!c) continue;
        for (int j = 0; j <= 8; ++j) rem[i + size_t(j)] ^= GfMul(c, g[size_t(8 - j)]);
    }
    Bytes out(9, 0);
    int k = 0;
    for (int s = 0; s < 8; ++s)  // r7 (rem[462]) first
        for (int b = 0; b < 9; ++b, ++k)
            if ((rem[462 + size_t(s)] >> b) & 1) out[size_t(k / 8)] |= uint8_t(1u << (k % 8));
    for (auto& x : out) x ^= 0xFF;
    return out;
}

// 4-bit BCH, variant A: 520 bytes as 260 little-endian words from bit 15, complemented;
// generator from its text; check bits complemented, 12 padding ones, four LE words.
Bytes RefBchA(const uint8_t* d) {
    const char* gtxt = "11010101011000011101010111000010000011000100101000101";
    int r[52] = {};
    for (int w = 0; w < 260; ++w) {
        const unsigned word = unsigned(d[2 * w]) | unsigned(d[2 * w + 1]) << 8;
        for (int bit = 15; bit >= 0; --bit) {
            const int fb = int(((~word >> bit) & 1) ^ unsigned(r[51]));
            for (int i = 51; i >= 1; --i) r[i] = r[i - 1] ^ (fb & (gtxt[i] - '0'));
            r[0] = fb & (gtxt[0] - '0');
        }
    }
    uint64_t v = 0xFFF;
    for (int i = 0; i < 52; ++i) v |= uint64_t(!r[i]) << (12 + i);
    Bytes out;
    for (int w = 3; w >= 0; --w) out.push_back(uint8_t(v >> (16 * w))), out.push_back(uint8_t(v >> (16 * w + 8)));
    return out;
}

// ZIMG sector check: E(k)/O(k) line parities, column parities of the XOR of all bytes.
Bytes RefZimg(const uint8_t* d) {
    int E[9] = {}, O[9] = {};
    unsigned x = 0;
    for (int i = 0; i < 512; ++i) {
        x ^= d[i];
        const int p = __builtin_parity(d[i]);
        for (int k = 0; k < 9; ++k) ((i >> k) & 1 ? O : E)[k] ^= p;
    }
    auto par = [&](unsigned m) { return unsigned(__builtin_parity(x & m)); };
    const unsigned b0 = O[0] | E[0] << 1 | O[1] << 2 | E[1] << 3 | E[2] << 4 | O[2] << 5 | E[3] << 6 | O[3] << 7;
    const unsigned b1 = E[4] | O[4] << 1 | E[5] << 2 | O[5] << 3 | E[6] << 4 | O[6] << 5 | E[7] << 6 | O[7] << 7;
    const unsigned b2 = E[8] | O[8] << 1 | par(0x55) << 2 | par(0xAA) << 3 | par(0x33) << 4 |
                        par(0xCC) << 5 | par(0x0F) << 6 | par(0xF0) << 7;
    return {uint8_t(b0), uint8_t(b1), uint8_t(b2), 0x41, 0x46, 0x4D, uint8_t(E[8] | O[8] << 1)};
}
Bytes Reversed4(const uint8_t* d) {
    Bytes r(512);
    for (int i = 0; i < 512; ++i) r[size_t(i)] = d[(i & ~3) + 3 - (i & 3)];
    return r;
}
// The target's block-head check word over words (values).
uint32_t RefCrcWord(const std::vector<uint32_t>& w) {
    uint32_t tab[256];
    for (uint32_t n = 0; n < 256; ++n) {
        uint32_t c = n << 24;
        for (int k = 0; k < 8; ++k) c = c & 0x80000000u ? c << 1 ^ 0x04C11DB7u : c << 1;
        tab[n] = c;
    }
    uint32_t c = ~w[0];
    for (size_t i = 1; i < w.size(); ++i) {
        for (int k = 0; k < 4; ++k) c = tab[c & 0xFF] ^ (c >> 8);
        c ^= w[i];
    }
    return ~c;
}

TEST(MtdTableCodes, ReferencesGiveTheKnownVectors) {
    Bytes ff(520, 0xFF), z(520, 0), abc(520, 0xFF);
    abc[0] = 0x61, abc[1] = 0x62, abc[2] = 0x63;
    EXPECT_EQ(RefRs(ff.data()), Bytes(9, 0xFF));
    EXPECT_EQ(RefRs(z.data()), (Bytes{0x0F, 0xBD, 0xB0, 0x78, 0xC0, 0x40, 0x41, 0xB5, 0x28}));
    EXPECT_EQ(RefRs(abc.data()), (Bytes{0xCF, 0x69, 0xB3, 0xA3, 0x4B, 0x2E, 0x9A, 0x76, 0xB3}));
    EXPECT_EQ(RefBchA(z.data()), (Bytes{0xFB, 0x9B, 0x27, 0xE6, 0x89, 0x1E, 0xFF, 0xCF}));
    EXPECT_EQ(RefBchA(ff.data()), Bytes(8, 0xFF));
    EXPECT_EQ(RefBchA(abc.data()), (Bytes{0xF3, 0x5B, 0x5F, 0xBD, 0xC8, 0x60, 0xFF, 0xBF}));
    Bytes s(512, 0xFF);
    s[0] = 0xFC;
    EXPECT_EQ(Sub(RefZimg(s.data()), 0, 3), (Bytes{0x00, 0x00, 0x0C}));
    s[0] = 0xFE;
    EXPECT_EQ(RefZimg(s.data()), (Bytes{0x5A, 0x55, 0x55, 0x41, 0x46, 0x4D, 0x01}));
    EXPECT_EQ(Sub(RefZimg(abc.data()), 0, 3), (Bytes{0x03, 0x00, 0x3C}));
    std::vector<uint32_t> w(0x7FFF, 0);
    EXPECT_EQ(RefCrcWord(w), 0xEF433FF2u);
    w[0] = 1;
    EXPECT_EQ(RefCrcWord(w), 0x6EC7E792u);
}

// ---- the test's table decoder --------------------------------------------------------------

std::string Sig(const Bytes& p, size_t at) { return std::string(p.begin() + long(at), p.begin() + long(at) + 4); }

// ---- 0xA0: one table page in every block from the last partition's Start ------------------

TEST(LinBbt, EveryBlockOfTheLastPartitionStartsWithTheSocketsTable) {
    SchemeFixture f;
    SchemeJob job;
    job.scheme = 0xA0;
    // Partition 1: 0-9 with 4 image blocks; 2 unused; 3: 1016-1021 with 2 (the table pages).
    job.settings = Keys({{0, 9, 4}, {kUnused, kUnused, 0}, {1016, 1021, 2}});
    job.bad = {{4, {2}}, {3, {5, 6}}, {2, {1016}}, {1, {}}};
    job.imageAt = {{0, f.Block(1)}, {1, f.Block(2)}, {2, f.Block(3)}, {1016, f.Block(4)}, {1017, f.Block(5)}};
    // The NFC mark list wants spare bytes 0 and 53 both marked.
    for (const auto& sb : job.bad)
        for (uint32_t b : sb.second) f.DeviceByteSet(sb.first, b, 0, 2048 + 53, 0x00);
    SchemeOutcome o = f.RunJob(job);
    ASSERT_TRUE(o.AllOk());
    EXPECT_EQ(o.FailedSockets(), 0u);
    for (unsigned s = 1; s <= 4; ++s) {
        SCOPED_TRACE("socket " + std::to_string(s));
        const std::vector<ULONG> bad(job.bad[s].begin(), job.bad[s].end());
        EXPECT_EQ(o.socket[s].phys[2], s == 4 ? 3u : 2u);
        EXPECT_EQ(o.socket[s].phys[9], s >= 3 ? kNone : 9u);  // nothing past End
        for (ULONG log : {1016u, 1017u}) {
            const ULONG blk = o.socket[s].phys[log];
            EXPECT_EQ(blk, log + (s == 2 ? 1 : 0));
            const Bytes p = f.DevicePage(s, uint32_t(blk), 0);
            EXPECT_EQ(Sig(p, 512), "Bbt0");
            EXPECT_EQ(Sub(p, 516, 3), (Bytes{0x01, 0xFF, 0xFF}));
            EXPECT_EQ(MtdTableBad(p, 1024), bad);
            EXPECT_EQ(Sub(p, 256, 256), Bytes(256, 0xFF));
            EXPECT_EQ(Sub(p, 519, 9), RefRs(p.data()));
            EXPECT_EQ(Sub(p, 528, kPage - 528), Bytes(kPage - 528, 0xFF));
            const Bytes img = f.ImageBlock(log);
            EXPECT_EQ(f.DevicePage(s, uint32_t(blk), 1), Sub(img, kPage, kPage));
        }
        // Partition 1 carries no table.
        EXPECT_EQ(f.DevicePage(s, uint32_t(o.socket[s].phys[0]), 0), Sub(f.ImageBlock(0), 0, kPage));
    }
    EXPECT_EQ(f.DevicePage(3, 1016, 0)[1], 0xC3);  // blocks 5 and 6
}

// An image that ends long before the last partition: its data blocks still get their
// table pages (the rest of them erased).
TEST(LinBbt, AShortImageStillGetsTheTablePages) {
    SchemeFixture f;
    SchemeJob job;
    job.scheme = 0xA0;
    job.settings = Keys({{0, 9, 4}, {1016, 1021, 2}});
    job.bad = {{2, {1016}}};
    for (uint32_t b : job.bad[2]) f.DeviceByteSet(2, b, 0, 2048 + 53, 0x00);
    job.imageBlocks = 2;
    SchemeOutcome o = f.RunJob(job);
    ASSERT_TRUE(o.AllOk());
    EXPECT_EQ(o.FailedSockets(), 0u);
    for (unsigned s = 1; s <= 4; ++s) {
        SCOPED_TRACE("socket " + std::to_string(s));
        EXPECT_EQ(o.socket[s].overwrittenPages, 0u);
        const std::vector<ULONG> bad(job.bad[s].begin(), job.bad[s].end());
        for (ULONG log : {1016u, 1017u}) {
            const ULONG blk = o.socket[s].phys[log];
            ASSERT_EQ(blk, log + (s == 2 ? 1 : 0));
            const Bytes p = f.DevicePage(s, uint32_t(blk), 0);
            EXPECT_EQ(Sig(p, 512), "Bbt0");
            EXPECT_EQ(MtdTableBad(p, 1024), bad);
            EXPECT_EQ(Sub(p, 519, 9), RefRs(p.data()));
            EXPECT_TRUE(f.PageErased(s, uint32_t(blk), 1));
        }
    }
}

TEST(LinBbt, SettingsAndGeometryRefusals) {
    struct Case {
        const char* name;
        Settings s;
        schemetest::Geometry geo;
        const char* message;
    } cases[] = {
        {"End at the device end", Keys({{0, 1024, 4}}), {}, "Partition End Address exceeds device size."},
        {"data end past the device", Keys({{1000, 1023, 30}}), {}, "Partition Length is invalid value."},
        {"over 2048 blocks", Keys({{0, 9, 4}}), schemetest::Geometry::Blocks(4096), "Bad block table: a device of 4096 blocks"},
        {"missing key", Settings{}, {}, "Missing parameter: QMP Partition 1 Start"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SchemeDriver d(c.geo);
        for (const auto& kv : c.s) d.Set(kv.first, kv.second);
        ASSERT_TRUE(d.Build(0xA0).Ok());
        const schemetest::Call r = d.Init();
        EXPECT_EQ(r.code, 553u);
        EXPECT_EQ(r.message.rfind(c.message, 0), 0u) << r.message;
        d.Destroy();
    }
}

// ---- 0xB8: the boot loader's pair in the last two blocks -----------------------------------

// The state byte of block b in the data areas of 528-byte sectors.
size_t ChunkAt(ULONG b) {
    const ULONG j = b / 4;
    return j + 16 * (j / 512);
}

TEST(Uboot, TablePairInChunksOnTheLastTwoBlocksAndReports) {
    SchemeFixture f;
    SchemeJob job;
    job.scheme = 0xB8;
    // Partition 1: 0-9 with 4 image blocks; 2: 1010-1021 full, so a bad block there pushes
    // its last image block onto the table block 1022.
    job.settings = Keys({{0, 9, 4}, {1010, 1021, 12}});
    job.bad = {{4, {2}}, {3, {1020}}, {2, {1015}}, {1, {}}};
    job.imageAt = {{0, f.Block(1)}, {2, f.Block(2)}, {1021, f.Block(3)}, {1022, f.Block(4)}, {1023, f.Block(5)}};
    SchemeOutcome o = f.RunJob(job);
    // Socket 3: a bad block among the last four (operation 7, data 0, the DUT index).
    EXPECT_TRUE(o.LogHas("Device failed due to bad block in table area: skt:1 blkNum:1020"));
    ASSERT_FALSE(o.socket[3].fails.empty());
    EXPECT_TRUE(std::any_of(o.socket[3].fails.begin(), o.socket[3].fails.end(), [](const sim::HostStandIn::FailReport& r) {
        return r.op == AlgorithmTypes::BB_INFO_READ && r.address == 0 && r.data == 0;
    }));
    // Socket 2: its logical 1021 would land on 1022: reported and left out.
    ASSERT_FALSE(o.socket[2].fails.empty());
    EXPECT_EQ(o.socket[2].fails[0].op, AlgorithmTypes::READ);
    EXPECT_EQ(o.socket[2].phys[1021], kNone);
    for (unsigned s : {1u, 4u}) {
        SCOPED_TRACE("socket " + std::to_string(s));
        EXPECT_TRUE(o.socket[s].fails.empty());
        const std::vector<ULONG> bad(job.bad[s].begin(), job.bad[s].end());
        for (ULONG blk : {1022u, 1023u}) {
            EXPECT_EQ(o.socket[s].phys[blk], blk);
            const Bytes p = f.DevicePage(s, uint32_t(blk), 0);
            EXPECT_EQ(Sig(p, 512), blk == 1023 ? "Bbt0" : "1tbB");
            EXPECT_EQ(Sub(p, 516, 3), (Bytes{0x01, 0xFF, 0xFF}));
            EXPECT_EQ(MtdTableBad(p, 1024, &ChunkAt), bad);
            for (size_t c = 0; c < 4; ++c) EXPECT_EQ(Sub(p, 528 * c + 519, 9), RefRs(p.data() + 528 * c)) << c;
            for (size_t c = 1; c < 4; ++c) EXPECT_EQ(Sub(p, 528 * c + 512, 7), Bytes(7, 0xFF));
            EXPECT_TRUE(f.PageErased(s, uint32_t(blk), 1));
        }
    }
}

// An image that ends long before the last two blocks: the pair is still written.
TEST(Uboot, AShortImageStillGetsThePair) {
    SchemeFixture f;
    SchemeJob job;
    job.scheme = 0xB8;
    job.settings = Keys({{0, 9, 4}});
    job.bad = {{4, {2}}};
    job.imageBlocks = 2;
    SchemeOutcome o = f.RunJob(job);
    ASSERT_TRUE(o.AllOk());
    EXPECT_EQ(o.FailedSockets(), 0u);
    for (unsigned s = 1; s <= 4; ++s) {
        SCOPED_TRACE("socket " + std::to_string(s));
        EXPECT_EQ(o.socket[s].overwrittenPages, 0u);
        const std::vector<ULONG> bad(job.bad[s].begin(), job.bad[s].end());
        for (ULONG blk : {1022u, 1023u}) {
            const Bytes p = f.DevicePage(s, uint32_t(blk), 0);
            EXPECT_EQ(Sig(p, 512), blk == 1023 ? "Bbt0" : "1tbB");
            EXPECT_EQ(MtdTableBad(p, 1024, &ChunkAt), bad);
            for (size_t c = 0; c < 4; ++c) EXPECT_EQ(Sub(p, 528 * c + 519, 9), RefRs(p.data() + 528 * c)) << c;
        }
    }
}

TEST(Uboot, PageCheckFindsABlockOnlyWhenAllThreeBytesDiffer) {
    SchemeFixture f;
    SchemeJob job;
    job.scheme = 0xB8;
    job.settings = Keys({{0, 9, 4}}) + Settings{{"bad block detection", 1}};
    job.ops = {jobtest::Op::PowerUp};
    // Socket 1: page 0 of block 100 differs at 512, 101 at 512 and 517, 102 at all three,
    // 103 at 517 and 2048; socket 2: block 104 at all three, block 1020 (among the last
    // four) too.
    auto plant = [&](unsigned s, uint32_t blk, std::vector<size_t> at) {
        Bytes p(kPage, 0xFF);
        for (size_t c : at) p[c] = 0x00;
        f.DevicePageWrite(s, blk, 0, p);
    };
    plant(1, 100, {512});
    plant(1, 101, {512, 517});
    plant(1, 102, {512, 517, 2048});
    plant(1, 103, {517, 2048});
    plant(2, 104, {512, 517, 2048});
    plant(2, 1020, {512, 517, 2048});
    SchemeOutcome o = f.RunJob(job);
    EXPECT_EQ(Listed(f.Scheme(), 1), (std::vector<ULONG>{102}));
    EXPECT_EQ(Listed(f.Scheme(), 2), (std::vector<ULONG>{104, 1020}));
    EXPECT_TRUE(Listed(f.Scheme(), 3).empty());
    EXPECT_TRUE(o.LogHas("Device failed due to bad block in table area: skt:2 blkNum:1020"));
    EXPECT_EQ(o.FailedSockets(), 0x2u);
}

TEST(Uboot, OtherPagesAreRefused) {
    SchemeDriver d(schemetest::Geometry::Bus16());
    for (const auto& kv : Keys({{0, 9, 4}})) d.Set(kv.first, kv.second);
    ASSERT_TRUE(d.Build(0xB8).Ok());
    const schemetest::Call r = d.Init();
    EXPECT_EQ(r.code, 553u);
    EXPECT_NE(r.message.find("2048 + 64 bytes on an 8-bit bus"), std::string::npos) << r.message;
    d.Destroy();
}

// ---- 0xC5: byte-address partitions, whole-device skip, pair at the top --------------------

Settings Smp(const std::vector<Part>& parts) {
    Settings s = {{"SMP Partition Number", ULONG(parts.size())}};
    for (size_t k = 0; k < parts.size(); ++k) {
        const std::string n = "SMP Partition " + std::to_string(k + 1) + " ";
        s.push_back({n + "Start", parts[k].start});
        s.push_back({n + "End", parts[k].end});
        s.push_back({n + "Length", parts[k].length});
    }
    return s;
}

TEST(Imx51, ByteAddressesSelectTheirBlocksAndEachSocketGetsItsPair) {
    SchemeFixture f;
    SchemeJob job;
    job.scheme = 0xC5;
    // Blocks 2-9 with 4 blocks of data (three full and one started).
    job.settings = Smp({{0x40000, 0x13FFFF, 0x60001}});
    job.bad = {{4, {3}}, {3, {4, 5, 6, 7}}, {2, {5, 6}}, {1, {1022}}};
    job.imageAt = {{2, f.Block(1)}, {5, f.Block(2)}, {1022, f.Block(3)}, {1023, f.Block(4)}};
    SchemeOutcome o = f.RunJob(job);
    // Selection: 2-5 on, 6-9 off, the tail off but for the two table blocks (the scheme's
    // choice, the first for each block: the engine then takes the table blocks out while it
    // programs them ahead of the job).
    auto sel = [&](ULONG b) {
        for (const auto& e : o.selections)
            if (e.kind == 1 && e.block == b) return int(e.on);
        return -1;
    };
    for (ULONG b = 2; b < 6; ++b) EXPECT_EQ(sel(b), 1) << b;
    for (ULONG b : {6u, 9u, 10u, 1021u}) EXPECT_EQ(sel(b), 0) << b;
    EXPECT_EQ(sel(1022), 1);
    EXPECT_EQ(sel(1023), 1);
    // Socket 1: its main table block is bad: reported, not written.
    ASSERT_FALSE(o.socket[1].fails.empty());
    EXPECT_EQ(o.socket[1].fails[0].op, AlgorithmTypes::READ);
    EXPECT_EQ(o.socket[1].phys[1022], kNone);
    for (unsigned s = 2; s <= 4; ++s) {
        SCOPED_TRACE("socket " + std::to_string(s));
        EXPECT_TRUE(o.socket[s].fails.empty());
        const std::vector<ULONG> bad(job.bad[s].begin(), job.bad[s].end());
        EXPECT_EQ(o.socket[s].phys[5], s == 4 ? 6u : s == 3 ? 9u : 7u);  // whole-device skip
        for (ULONG blk : {1022u, 1023u}) {
            EXPECT_EQ(o.socket[s].phys[blk], blk);
            const Bytes p = f.DevicePage(s, uint32_t(blk), 0);
            EXPECT_EQ(Sig(p, 512), blk == 1023 ? "Bbt0" : "1tbB");
            EXPECT_EQ(Sub(p, 516, 4), (Bytes{0x01, 0xFF, 0xFF, 0xFF}));
            EXPECT_EQ(MtdTableBad(p, 1024), bad);
            EXPECT_EQ(Sub(p, 520, 8), RefBchA(p.data()));
            EXPECT_EQ(Sub(p, 528, kPage - 528), Bytes(kPage - 528, 0xFF));
            EXPECT_EQ(f.DevicePage(s, uint32_t(blk), 1), Sub(f.ImageBlock(blk), kPage, kPage));
        }
    }
    EXPECT_EQ(f.DevicePage(3, 1023, 0)[1], 0x00);
    EXPECT_EQ(f.DevicePage(2, 1023, 0)[1], 0xC3);
}

TEST(Imx51, ASecondDeviceSetGetsItsOwnTables) {
    SchemeFixture f;
    SchemeJob job;
    job.scheme = 0xC5;
    job.settings = Smp({{0, 0x1FFFFF, 0x80000}});
    job.bad = {{4, {3}}};
    job.imageAt = {{0, f.Block(1)}, {1022, f.Block(3)}, {1023, f.Block(4)}};
    ASSERT_TRUE(f.RunJob(job).AllOk());
    EXPECT_EQ(MtdTableBad(f.DevicePage(4, 1023, 0), 1024), (std::vector<ULONG>{3}));
    job.bad = {{4, {7}}, {1, {8}}};
    ASSERT_TRUE(f.RunJob(job).AllOk());
    // The devices are the same ones with a further bad block each.
    EXPECT_EQ(MtdTableBad(f.DevicePage(4, 1023, 0), 1024), (std::vector<ULONG>{3, 7}));
    EXPECT_EQ(MtdTableBad(f.DevicePage(1, 1022, 0), 1024), (std::vector<ULONG>{8}));
}

// The usual job: the image ends long before the device's end; the pair still reaches each
// socket, and a socket whose table block is bad is reported.
TEST(Imx51, AShortImageStillGetsThePair) {
    SchemeFixture f;
    SchemeJob job;
    job.scheme = 0xC5;
    job.settings = Smp({{0, 0x1FFFFF, 0x80000}});
    job.bad = {{4, {3}}, {2, {1022}}};
    job.imageBlocks = 4;
    SchemeOutcome o = f.RunJob(job);
    EXPECT_EQ(o.FailedSockets(), 0x2u);
    for (unsigned s : {1u, 3u, 4u}) {
        SCOPED_TRACE("socket " + std::to_string(s));
        EXPECT_TRUE(o.socket[s].fails.empty());
        EXPECT_EQ(o.socket[s].overwrittenPages, 0u);
        for (ULONG blk : {1022u, 1023u}) {
            const Bytes p = f.DevicePage(s, uint32_t(blk), 0);
            EXPECT_EQ(Sig(p, 512), blk == 1023 ? "Bbt0" : "1tbB");
            EXPECT_EQ(MtdTableBad(p, 1024), std::vector<ULONG>(job.bad[s].begin(), job.bad[s].end()));
            EXPECT_EQ(Sub(p, 520, 8), RefBchA(p.data()));
            EXPECT_TRUE(f.PageErased(s, uint32_t(blk), 1));
        }
    }
    EXPECT_TRUE(f.PageErased(2, 1023, 0));
}

TEST(Imx51, SettingRefusals) {
    struct Case {
        const char* name;
        Settings s;
        schemetest::Geometry geo;
        UINT code;
        const char* message;
    } cases[] = {
        {"no partitions", Smp({}), {}, 553, "SMP Partition Number = 0"},
        {"17 partitions", Settings{{"SMP Partition Number", 17}}, {}, 553, "SMP Partition Number = 17"},
        {"End past the device", Smp({{0, 0x8000000 + 0x3FFFF, 0}}), {}, 553, "Partition End Address exceeds device size."},
        {"End on the device end", Smp({{0, 0x7FFFFFF + 0x20000, 0}}), {}, 553, "SMP Partition 1 End"},
        {"Length past End", Smp({{0, 0x3FFFF, 0x60000}}), {}, 553, "SMP Partition 1 Length"},
        {"overlap", Smp({{0, 0x3FFFF, 0}, {0x20000, 0x5FFFF, 0}}), {}, 553, "SMP Partition 2 Start"},
        {"512-byte pages", Smp({{0, 0x3FFF, 0}}), schemetest::Geometry::SmallPage(), 40, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SchemeDriver d(c.geo);
        for (const auto& kv : c.s) d.Set(kv.first, kv.second);
        ASSERT_TRUE(d.Build(0xC5).Ok());
        const schemetest::Call r = d.Init();
        EXPECT_EQ(r.code, c.code);
        EXPECT_EQ(r.message.rfind(c.message, 0), 0u) << r.message;
        d.Destroy();
    }
}

// ---- 0x4B: ZIMG tables, block heads, read-back ------------------------------------------

Settings Zimg() {
    // Partition 1: 0-9 with 4 image blocks; 2: 10-19 (head 0); 3: 20-29 (head 1).
    return Keys({{0, 9, 4}, {10, 19, 4}, {20, 29, 4}}) +
           Settings{{"ZIMG: SwVersion", 0x12345678}, {"ZIMG: TotalBlocks", 5}};
}
void ZimgSpareOk(const Bytes& p, bool reversed) {
    for (size_t s = 0; s < 4; ++s) {
        const Bytes sec = reversed ? Reversed4(p.data() + 512 * s) : Sub(p, 512 * s, 512);
        EXPECT_EQ(Sub(p, 2048 + 16 * s, 7), RefZimg(sec.data())) << "sector " << s;
    }
}

// Both heads of Zimg() on a socket, in the three blocks from 10 and from 20: words LE; word
// 1 + j = phys(X + 3 + j) - phys(X); check word last.
void ZimgHeadsOk(SchemeFixture& f, const SchemeOutcome& o, unsigned s) {
    for (int h = 0; h < 2; ++h) {
        const ULONG X = h == 0 ? 10 : 20;
        for (ULONG copy = 0; copy < 3; ++copy) {
            SCOPED_TRACE("head " + std::to_string(h) + " copy " + std::to_string(copy));
            const Bytes blk = f.DeviceBlock(s, uint32_t(o.socket[s].phys[X + copy]));
            Bytes head;
            for (size_t pg = 0; pg < 64; ++pg) {
                const Bytes p = Sub(blk, kPage * pg, kPage);
                head.insert(head.end(), p.begin(), p.begin() + 2048);
                if (pg < 2) ZimgSpareOk(p, true);
            }
            std::vector<uint32_t> w(0x8000);
            for (size_t k = 0; k < w.size(); ++k)
                w[k] = uint32_t(head[4 * k]) | uint32_t(head[4 * k + 1]) << 8 |
                       uint32_t(head[4 * k + 2]) << 16 | uint32_t(head[4 * k + 3]) << 24;
            EXPECT_EQ(w[0], 0x12345678u);
            for (ULONG j = 0; j < 5; ++j)
                EXPECT_EQ(w[1 + j], uint32_t(o.socket[s].phys[X + 3 + j] - o.socket[s].phys[X])) << j;
            EXPECT_EQ(w[6], 0u);
            w.pop_back();
            EXPECT_EQ(uint32_t(head[0x1FFFC]) | uint32_t(head[0x1FFFD]) << 8 |
                          uint32_t(head[0x1FFFE]) << 16 | uint32_t(head[0x1FFFF]) << 24,
                      RefCrcWord(w));
        }
    }
}

TEST(Zimg, TablesInTheTwoHighestGoodBlocksAndBlockHeadsPerSocket) {
    SchemeFixture f;
    SchemeJob job;
    job.scheme = 0x4B;
    job.settings = Zimg();
    // Socket 3: 1023 bad, tables on 1022 and 1021; socket 2: 1021-1023 bad, the second table
    // block falls to 1019 and the socket is reported (PROGRAM); socket 4: a bad block
    // behind head 1's blocks.
    job.bad = {{4, {24}}, {3, {1023}}, {2, {1021, 1022, 1023}}, {1, {}}};
    for (uint32_t b : {0u, 10u, 11u, 12u, 20u, 21u, 22u, 1022u, 1023u}) job.imageAt[b] = f.Block(b);
    SchemeOutcome o = f.RunJob(job);
    ASSERT_FALSE(o.socket[2].fails.empty());
    EXPECT_EQ(o.socket[2].fails[0].op, AlgorithmTypes::PROGRAM);
    EXPECT_EQ(o.socket[2].fails[0].address, 1023u);
    EXPECT_EQ(o.socket[2].fails[0].data, 1019u);
    EXPECT_TRUE(o.LogHas("Dut 2 BB in the BBT area exceed 2, cause BBT to block 1019\n"));
    const ULONG top[5][2] = {{}, {1023, 1022}, {1020, 1019}, {1022, 1021}, {1023, 1022}};
    for (unsigned s = 1; s <= 4; ++s) {
        SCOPED_TRACE("socket " + std::to_string(s));
        EXPECT_EQ(o.socket[s].phys[1023], top[s][0]);
        EXPECT_EQ(o.socket[s].phys[1022], top[s][1]);
        if (s == 2) continue;
        const std::vector<ULONG> bad(job.bad[s].begin(), job.bad[s].end());
        for (int t = 0; t < 2; ++t) {
            const Bytes p = f.DevicePage(s, uint32_t(top[s][t]), 0);
            EXPECT_EQ(Sig(p, 2056), t == 0 ? "Bbt0" : "1tbB");
            EXPECT_EQ(p[2060], 0x01);
            EXPECT_EQ(MtdTableBad(p, 1024), bad);
            EXPECT_EQ(Sub(p, 256, 1792), Bytes(1792, 0xFF));
            ZimgSpareOk(p, false);
        }
        ZimgHeadsOk(f, o, s);
    }
    // Socket 4: block 24 bad, so head 1's third entry (logical 25) is two blocks on.
    EXPECT_EQ(o.socket[4].phys[25], 26u);
}

// A two-block image reaches neither the heads nor the tables: they are written before the
// job, and good devices pass the whole job (power-down's mark check included) with them.
TEST(Zimg, AShortImageStillGetsTheTablesAndHeadsAndGoodDevicesPass) {
    SchemeFixture f;
    SchemeJob job;
    job.scheme = 0x4B;
    job.settings = Zimg();
    job.imageBlocks = 2;
    // Socket 4: a bad block among head 0's; socket 3: the main table moves down.
    job.bad = {{4, {11}}, {3, {1023}}};
    SchemeOutcome o = f.RunJob(job);
    schemetest::ExpectAllOk(o);
    const ULONG top[5][2] = {{}, {1023, 1022}, {1023, 1022}, {1022, 1021}, {1023, 1022}};
    for (unsigned s = 1; s <= 4; ++s) {
        SCOPED_TRACE("socket " + std::to_string(s));
        EXPECT_TRUE(o.socket[s].inJob && o.socket[s].fails.empty());
        EXPECT_EQ(o.socket[s].overwrittenPages, 0u);
        EXPECT_TRUE(o.socket[s].imageMismatch.empty());
        for (int t = 0; t < 2; ++t) {
            ASSERT_EQ(o.socket[s].phys[1023 - t], top[s][t]);
            const Bytes p = f.DevicePage(s, uint32_t(top[s][t]), 0);
            EXPECT_EQ(Sig(p, 2056), t == 0 ? "Bbt0" : "1tbB");
            EXPECT_EQ(MtdTableBad(p, 1024), std::vector<ULONG>(job.bad[s].begin(), job.bad[s].end()));
        }
        ZimgHeadsOk(f, o, s);
    }
    EXPECT_EQ(o.socket[4].phys[11], 12u);
}

TEST(Zimg, ReadBackTakesTheMirrorOnlyWhenTheMainTableFails) {
    SchemeFixture f;
    SchemeJob job;
    job.scheme = 0x4B;
    job.settings = Zimg() + Settings{{"bad block detection", 2}};
    job.bad = {{4, {5}}, {3, {5, 6}}, {2, {7}}, {1, {8}}};
    for (uint32_t b : {0u, 10u, 11u, 12u, 20u, 21u, 22u, 1022u, 1023u}) job.imageAt[b] = f.Block(b);
    ASSERT_TRUE(f.RunJob(job).AllOk());
    // Socket 4: its main table erased, the mirror counts. Socket 3: a main table with its bad
    // blocks as 10 and 01 fields (bad: only 11 is good; a changed list would drop the
    // socket). Socket 1: both erased, a fresh device among programmed ones.
    f.DevicePageWrite(4, 1023, 0, Bytes(kPage, 0xFF));
    Bytes t(kPage, 0xFF);
    std::memcpy(&t[2056], "Bbt0", 4);
    t[2060] = 1;
    t[1] = 0xC0 | 0x01 << 4 | 0x02 << 2 | 0x03;  // blocks 4 and 7 good, 5 is 10, 6 is 01
    f.DevicePageWrite(3, 1023, 0, t);
    f.DevicePageWrite(1, 1023, 0, Bytes(kPage, 0xFF));
    f.DevicePageWrite(1, 1022, 0, Bytes(kPage, 0xFF));
    f.NextJob();
    BadBlockMgr* m = f.Scheme();
    EXPECT_EQ(Listed(m, 4), (std::vector<ULONG>{5}));
    EXPECT_EQ(Listed(m, 3), (std::vector<ULONG>{5, 6}));
    EXPECT_EQ(Listed(m, 2), (std::vector<ULONG>{7}));
    EXPECT_TRUE(Listed(m, 1).empty());
    EXPECT_TRUE(f.EventLogHas("Fresh and Reprogram devices are mixed 1"));
    const auto fr = f.FailReportsOf(AlgorithmTypes::READ);
    ASSERT_FALSE(fr.empty());
    EXPECT_EQ(fr.back().dutMask, 1u << 3);  // socket 1
    EXPECT_EQ(fr.back().address, 0x4242u);
}

TEST(Zimg, SettingRefusalsNameTheirKey) {
    const Settings base = Keys({{0, 9, 4}, {10, 19, 4}, {20, 29, 4}});
    struct Case {
        const char* name;
        Settings s;
        const char* message;
    } cases[] = {
        {"head partition 0", base + Settings{{"ZIMG: BlockHeadStartPartition", 0}}, "ZIMG: BlockHeadStartPartition = 0"},
        {"head partition 16", base + Settings{{"ZIMG: BlockHeadStartPartition", 16}}, "ZIMG: BlockHeadStartPartition = 16"},
        {"next partition unused", base + Settings{{"ZIMG: BlockHeadStartPartition", 3}}, "ZIMG: BlockHeadStartPartition = 3"},
        {"heads past the device", base + Settings{{"ZIMG: TotalBlocks", 1024 - 23 + 1}}, "ZIMG: TotalBlocks = 1002"},
        {"head over 0x7FFE", base + Settings{{"ZIMG: TotalBlocks", 0x7FFF}}, "ZIMG: TotalBlocks = 32767"},
        // Head 1 at block 8 lists blocks 11 and 12; 12 is in no partition.
        {"head entry outside the partitions", Keys({{0, 3, 2}, {4, 7, 3}, {8, 11, 3}}) + Settings{{"ZIMG: TotalBlocks", 2}},
         "ZIMG: TotalBlocks = 2: block 12 of the block head at block 8 lies in no partition."},
        // A head needs its partition's first three blocks, below the table pair.
        {"head partition of two blocks", Keys({{0, 9, 4}, {10, 11, 2}, {12, 29, 4}}),
         "ZIMG: BlockHeadStartPartition = 2: partition 2 (blocks 10 to 11) does not hold the 3 blocks"},
        {"head on the table blocks", Keys({{0, 9, 4}, {10, 19, 4}, {1020, 1023, 1}}),
         "ZIMG: BlockHeadStartPartition = 2: partition 3 (blocks 1020 to 1023) does not hold the 3 blocks"},
        {"hole", Keys({{0, 9, 4}, {kUnused, kUnused, 0}, {20, 29, 4}}), "QMP Partition 3 Start = 20 follows"},
        {"End at the device end", Keys({{0, 9, 4}, {10, 19, 4}, {20, 1024, 4}}), "Partition End Address exceeds device size."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SchemeDriver d;
        for (const auto& kv : c.s) d.Set(kv.first, kv.second);
        ASSERT_TRUE(d.Build(0x4B).Ok());
        const schemetest::Call r = d.Init();
        EXPECT_EQ(r.code, 553u);
        EXPECT_EQ(r.message.rfind(c.message, 0), 0u) << r.message;
        d.Destroy();
    }
    // 8192 blocks fit, 8193 not.
    SchemeDriver d(schemetest::Geometry::Blocks(8200));
    for (const auto& kv : base) d.Set(kv.first, kv.second);
    ASSERT_TRUE(d.Build(0x4B).Ok());
    EXPECT_EQ(d.Init().code, 553u);
    d.Destroy();
}

}  // namespace
