// Per-partition bad-block rules: the "ALG_MBBS" schemes (single, pair, group and skip rules,
// the versioned BCH-4 table pair) and the mixed-style scheme with BB-map blocks.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "MtdTable.h"
#include "SchemeFixture.h"
#include "test_bch_generator.h"

using namespace schemetest;
using Bytes = std::vector<uint8_t>;
using Settings = std::vector<std::pair<std::string, ULONG>>;

namespace {

constexpr ULONG kMbbs = 0xF3, kMbbsBch4 = 0xF9, kMixed = 0x9C;

struct MPart {
    ULONG start, length, size;
};
void MbbsKeys(SchemeDriver& d, const std::vector<MPart>& parts) {
    for (size_t k = 0; k < parts.size(); ++k) {
        const std::string p = "ALG_MBBS: Partition " + std::to_string(k) + " ";
        d.Set(p + "Start", parts[k].start);
        d.Set(p + "Length", parts[k].length);
        d.Set(p + "Size", parts[k].size);
    }
}
Settings operator+(Settings a, const Settings& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}
Settings MbbsSettings(const std::vector<MPart>& parts) {
    Settings s;
    for (size_t k = 0; k < parts.size(); ++k) {
        const std::string p = "ALG_MBBS: Partition " + std::to_string(k) + " ";
        s.push_back({p + "Start", parts[k].start});
        s.push_back({p + "Length", parts[k].length});
        s.push_back({p + "Size", parts[k].size});
    }
    return s;
}

// ---- references of the codes, from their definitions -----------------------------------

// 4-bit BCH, variant B: g(x) over x^13 + x^11 + x^10 + x^9 + x^7 + x^4 + 1, data bits from
// bit 7 of byte 0 (highest degree), remainder r51..r0 then twelve zero bits, MSB first.
Bytes Bch4B(const uint8_t* data, size_t n) {
    static const std::vector<uint8_t> g = ecctest::Generator(0x2E91, 4);
    std::vector<uint8_t> r(52, 0);  // r[i] = coefficient of x^i
    for (size_t i = 0; i < n * 8; ++i) {
        const uint8_t bit = (data[i / 8] >> (7 - i % 8)) & 1;
        const uint8_t fb = bit ^ r[51];
        for (int j = 51; j > 0; --j) r[j] = uint8_t(r[j - 1] ^ (fb & g[j]));
        r[0] = uint8_t(fb & g[0]);
    }
    Bytes out(8, 0);
    for (int i = 0; i < 52; ++i)
        if (r[51 - i]) out[i / 8] |= uint8_t(0x80 >> (i % 8));
    return out;
}

// Reed-Solomon (520, 512) over GF(2^10), x^10 + x^3 + 1, g = (x + a)..(x + a^8); ten check
// bytes r0..r7 packed from bit 0.
Bytes Rs10(const uint8_t* d) {
    static std::vector<uint32_t> exp(2046), lg(1024);
    static std::vector<uint32_t> g;
    if (g.empty()) {
        uint32_t x = 1;
        for (int i = 0; i < 1023; ++i) {
            exp[i] = exp[i + 1023] = x;
            lg[x] = i;
            x <<= 1;
            if (x & 0x400) x ^= 0x409;
        }
        g = {1};
        for (int i = 1; i <= 8; ++i) {
            std::vector<uint32_t> n(g.size() + 1, 0);
            for (size_t j = 0; j < g.size(); ++j) {
                n[j + 1] ^= g[j];
                if (g[j]) n[j] ^= exp[lg[g[j]] + i];
            }
            g = n;
        }
    }
    auto mul = [&](uint32_t a, uint32_t b) { return a && b ? exp[lg[a] + lg[b]] : 0u; };
    std::vector<uint32_t> c(520, 0);
    for (int j = 0; j < 512; ++j) c[8 + j] = d[511 - j];
    for (int j = 519; j >= 8; --j) {
        const uint32_t q = c[j];
        if (!q) continue;
        for (int s = 0; s <= 8; ++s) c[j - 8 + s] ^= mul(q, g[s]);
    }
    Bytes out(10, 0);
    for (int bit = 0; bit < 80; ++bit)
        if ((c[bit / 10] >> (bit % 10)) & 1) out[bit / 8] |= uint8_t(1u << (bit % 8));
    return out;
}

}  // namespace

TEST(SchemeCodeReferences, AnchorsOfTheSectorCode) {
    Bytes ff(512, 0xFF);
    EXPECT_EQ(Rs10(ff.data()), (Bytes{0x3F, 0x27, 0x56, 0xF5, 0x29, 0xD8, 0x61, 0xD9, 0x9D, 0x14}));
    ff[0] = 0xFC;
    EXPECT_EQ(Rs10(ff.data()), (Bytes{0xDB, 0xE7, 0xBD, 0x62, 0x62, 0x64, 0x6D, 0xAA, 0x1B, 0x80}));
}

// ---- Multi bad block scheme: rules ---------------------------------------------------------

struct RuleRow {
    const char* name;
    ULONG scheme;
    std::vector<MPart> parts;
    Settings extra;
    unsigned socket;
    std::vector<uint32_t> bad;
    ULONG from, to;              // logical blocks checked on `socket`
    std::vector<ULONG> expect;   // their physical blocks
    bool fails;                  // the socket is reported (READ, data 1)
};
void PrintTo(const RuleRow& r, std::ostream* os) { *os << r.name; }
class MbbsRules : public ::testing::TestWithParam<RuleRow> {};

TEST_P(MbbsRules, MapsEachSocketByItsPartitionsRule) {
    const RuleRow& c = GetParam();
    SchemeDriver d;
    MbbsKeys(d, c.parts);
    for (const auto& kv : c.extra) d.Set(kv.first, kv.second);
    const Call r = d.Start(c.scheme, {{c.socket, c.bad}});
    ASSERT_TRUE(r.Ok()) << r.Text();
    EXPECT_EQ(d.PhysMap(c.socket, c.from, c.to), c.expect);
    // Other sockets keep every block of the range where it is.
    const unsigned other = c.socket == 1 ? 2 : 1;
    for (ULONG b = c.from; b < c.to; ++b)
        if (c.expect[b - c.from] == b) {
            EXPECT_EQ(d.Translate(b)[other], b) << b;
        }
    const auto fr = d.FailReportsOf(c.socket);
    EXPECT_EQ(!fr.empty(), c.fails);
    if (c.fails) {
        EXPECT_EQ(fr[0].op, AlgorithmTypes::READ);
        EXPECT_EQ(fr[0].data, 1u);
        EXPECT_TRUE(d.EventLogHas("Not enough blocks in partition"));
    }
    EXPECT_TRUE(d.Destroy().Ok());
}

constexpr ULONG N = kNone;
INSTANTIATE_TEST_SUITE_P(
    Rules, MbbsRules,
    ::testing::Values(
        // Without BBS settings partition 0 keeps blocks in place, bad ones unprogrammed.
        RuleRow{"single", kMbbs, {{4, 6, 6}, {10, 2, 2}, {12, 4, 8}}, {}, 4, {5, 7}, 4, 10,
                {4, N, 6, N, 8, 9}, false},
        // Partition 1 pairs from its start; bad 6 removes (5, 6) only.
        RuleRow{"pairs", kMbbs, {{1, 2, 2}, {3, 6, 6}, {12, 4, 8}}, {}, 3, {6}, 3, 9,
                {3, 4, N, N, 7, 8}, false},
        // A pair would reach past End: the odd last block has no partner.
        RuleRow{"pair at End", kMbbs, {{1, 2, 2}, {3, 5, 5}, {12, 4, 8}}, {}, 3, {}, 3, 8,
                {3, 4, 5, 6, N}, false},
        // Three bad blocks, two spare: reported, still mapped, nothing beyond End.
        RuleRow{"skip short", kMbbs, {{1, 2, 2}, {3, 2, 2}, {12, 6, 8}}, {}, 2, {12, 13, 14},
                12, 20, {15, 16, 17, 18, 19, N, N, N}, true},
        // BBS 0 = 1: partition 1 keeps blocks too, partition 2 pairs.
        RuleRow{"limits", kMbbs, {{1, 2, 2}, {3, 2, 2}, {5, 4, 4}}, {{"ALG_MBBS: BBS 0 partition", 1}, {"ALG_MBBS: BBS 1 partition", 2}}, 1, {3, 6}, 3, 9,
                {N, 4, N, N, 7, 8}, false},
        // Groups of 3: (0,1,2) keeps block 0, (3,4,5) all three.
        RuleRow{"groups", kMbbsBch4, {{0, 6, 6}, {6, 4, 8}}, {}, 4, {1, 2}, 0, 6,
                {0, N, N, 3, 4, 5}, false},
        RuleRow{"group all bad", kMbbsBch4, {{1, 6, 6}, {7, 4, 8}}, {}, 4, {1, 2, 3}, 1, 7,
                {N, N, N, N, N, N}, true},
        // The last group is cut at End (Size 7, groups of 3).
        RuleRow{"group cut", kMbbsBch4, {{1, 6, 7}, {8, 4, 8}}, {}, 1, {7}, 1, 8,
                {1, 2, 3, 4, 5, 6, N}, true},
        // The BCH4 skip rule is the same rule.
        RuleRow{"bch4 skip", kMbbsBch4, {{1, 3, 3}, {4, 6, 8}}, {}, 2, {5, 6}, 4, 12,
                {4, 7, 8, 9, 10, 11, N, N}, false}));

TEST(MbbsSettings, RefusesLayoutsTheRulesCannotServe) {
    struct Row {
        const char* name;
        ULONG scheme;
        std::vector<MPart> parts;
        Settings extra;
        const char* message;  // part of the 553 message
    };
    const std::vector<Row> rows = {
        {"length over size", kMbbs, {{1, 5, 4}}, {}, "Partition size too small for data."},
        {"1 over 0", kMbbs, {{1, 4, 4}, {3, 2, 2}}, {}, "Partition overlap."},
        {"2 over 1", kMbbs, {{1, 2, 2}, {3, 2, 4}, {5, 2, 2}}, {}, "Partition overlap."},
        {"past device", kMbbs, {{1, 2, 2}, {1020, 2, 8}}, {}, "Partition 1 Start 1020 Size 8"},
        {"limit 16", kMbbs, {{1, 2, 2}}, {{"ALG_MBBS: BBS 1 partition", 16}}, "ALG_MBBS: BBS 1 partition = 16"},
        {"marker offset", kMbbs, {{1, 2, 2}}, {{"Special BB Mark Valid", 1}, {"Bad Block Marker Offset", 63}}, "Bad Block Marker Offset 63"},
        {"group divides", kMbbsBch4, {{1, 4, 6}}, {}, "U-Boot Size must be multiple of Blocks Group."},
        {"group 0", kMbbsBch4, {{1, 3, 3}}, {{"MBBS BCH4: Blocks Group for U-Boot", 0}}, "Blocks Group for U-Boot = 0"},
        {"table location", kMbbsBch4, {{1, 3, 3}}, {{"BB-Table location", 2}}, "BB-Table location or reserved block number error."},
        {"table reserve", kMbbsBch4, {{1, 3, 3}}, {{"BB-Table reserved block number", 1}}, "BB-Table location or reserved block number error."},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        SchemeDriver d;
        MbbsKeys(d, r.parts);
        for (const auto& kv : r.extra) d.Set(kv.first, kv.second);
        ASSERT_TRUE(d.Build(r.scheme).Ok());
        const Call c = d.Init();
        EXPECT_TRUE(c.raised);
        EXPECT_EQ(c.code, 553u);
        EXPECT_NE(c.message.find(r.message), std::string::npos) << c.message;
        d.Destroy();
    }
    // An undefined partition between two defined ones is no overlap.
    SchemeDriver d;
    MbbsKeys(d, {{1, 2, 2}, {3, 2, 2}});
    d.Set("ALG_MBBS: Partition 3 Start", 5);
    d.Set("ALG_MBBS: Partition 3 Length", 2);
    d.Set("ALG_MBBS: Partition 3 Size", 2);
    EXPECT_TRUE(d.Start(kMbbs, {}).Ok());
    EXPECT_EQ(d.Translate(6)[1], 6u);
}

TEST(MbbsSettings, MarkListsPerBus) {
    {
        SchemeDriver d;
        MbbsKeys(d, {{1, 2, 2}});
        d.Set("Special BB Mark Valid", 1);
        d.Set("Bad Block Marker Offset", 7);
        ASSERT_TRUE(d.Start(kMbbs, {}).Ok());
        const USHORT* m = d.Scheme()->GetSpecialBBmark();
        EXPECT_EQ(d.Scheme()->HasSpecialBBmark(), 1);
        EXPECT_EQ(m[0], 3);
        EXPECT_EQ(m[5], 0);  // 2048-byte pages: no second position
        EXPECT_EQ(m[7], 3);
        EXPECT_EQ(m[63], 15);
        EXPECT_EQ(d.Scheme()->BBMDisturbBlankCheck(), 1);
    }
    {
        SchemeDriver d(Geometry::Bus16());
        MbbsKeys(d, {{1, 2, 2}});
        d.Set("Special BB Mark Valid", 1);
        d.Set("Bad Block Marker Offset", 2);
        d.Set("Bad Block Mark Masks", 2);
        ASSERT_TRUE(d.Start(kMbbs, {}).Ok());
        const USHORT* m = d.Scheme()->GetSpecialBBmark();
        EXPECT_EQ(m[0], 5);
        EXPECT_EQ(m[2], 5);
        // The list ends within the 32 spare words.
        EXPECT_EQ(m[31], 15);
    }
}

TEST(MbbsJob, UnprogrammedBlocksKeepTheirBytesOnThatSocketOnly) {
    SchemeFixture f;
    SchemeJob job;
    job.scheme = kMbbs;
    job.settings = MbbsSettings({{4, 6, 6}, {10, 2, 2}, {12, 4, 8}});
    job.bad = {{4, {5, 7}}};
    job.imageAt = {{4, f.Block(1)}, {5, f.Block(2)}, {6, f.Block(3)}, {7, f.Block(4)}};
    SchemeOutcome o = f.RunJob(job);
    ASSERT_TRUE(o.AllOk());
    EXPECT_TRUE(o.socket[4].badTouched.empty());
    EXPECT_EQ(o.socket[4].imageMismatch, (std::vector<uint32_t>{5, 7})) << "unprogrammed there";
    for (unsigned s = 1; s <= 4; ++s) {
        SCOPED_TRACE(s);
        EXPECT_EQ(f.DeviceBlock(s, 6), f.ImageBlock(6));
        if (s != 4) {
            EXPECT_EQ(f.DeviceBlock(s, 5), f.ImageBlock(5));
        }
    }
}

// ---- Multi bad block scheme with the BCH-4 table pair --------------------------------------

namespace {
// The programmed page: sector k (512 bytes) and its 8 check bytes at 520k, logical spare
// bytes 32-63 at 2080 (signature 2104, version 2108).
MtdTable DecodeBch4(const Bytes& p) {
    MtdTable t = ReadMtdTable(p, 2104, 1024, [](ULONG b) { return 520 * (b / 2048) + b / 4 % 512; });
    for (int k = 0; k < 4; ++k)
        if (Bch4B(&p[520 * k], 512) != Bytes(p.begin() + 520 * k + 512, p.begin() + 520 * k + 520))
            t.codesOk = false;
    return t;
}
}  // namespace

TEST(MbbsBch4Job, TablesBelowTheLocationComeBackWithTheirStatesAndTheNextVersion) {
    SchemeFixture f;
    SchemeJob job;
    job.scheme = kMbbsBch4;
    job.settings = MbbsSettings({{0, 3, 3}, {3, 2, 4}}) +
                   Settings{{"BB-Table location", 1023}, {"BB-Table reserved block number", 4},
                            {"bad block detection", 2}};
    job.bad = {{4, {1023}}, {2, {5}}};
    job.imageAt = {{0, f.Block(1)}, {1, f.Block(2)}, {1022, f.Block(3)}, {1023, f.Block(4)}};
    SchemeOutcome o = f.RunJob(job);
    ASSERT_TRUE(o.AllOk());
    EXPECT_EQ(o.socket[4].phys[1023], 1022u);
    EXPECT_EQ(o.socket[4].phys[1022], 1021u);
    EXPECT_EQ(o.socket[1].phys[1023], 1023u);
    EXPECT_EQ(o.socket[1].phys[1022], 1022u);
    for (unsigned s = 1; s <= 4; ++s) {
        SCOPED_TRACE(s);
        const ULONG mainBlk = o.socket[s].phys[1023], mirBlk = o.socket[s].phys[1022];
        const MtdTable m = DecodeBch4(f.DevicePage(s, mainBlk, 0));
        const MtdTable r = DecodeBch4(f.DevicePage(s, mirBlk, 0));
        EXPECT_EQ(m.pattern, "Bbt0");
        EXPECT_EQ(r.pattern, "1tbB");
        EXPECT_EQ(m.version, 0xFF);  // a device without a table
        EXPECT_TRUE(m.codesOk && r.codesOk);
        std::vector<ULONG> bad(job.bad[s].begin(), job.bad[s].end());
        EXPECT_EQ(m.bad, bad);
        EXPECT_TRUE(f.PageErased(s, mainBlk, 1));  // pages behind the table: not programmed
    }

    // Plant a table of version 7 on socket 2 whose unused state bytes are not erased: a
    // table read back keeps them; one built from the list would not.
    Bytes t = f.DevicePage(2, 1023, 0);
    t[300] = 0x00;
    t[2108] = 7;
    f.DevicePageWrite(2, 1023, 0, t);
    ASSERT_TRUE(f.NextJob().Ok());
    const jobtest::OpResult er = f.Run(jobtest::Op::Erase);
    EXPECT_TRUE(er.Ok()) << er;
    const jobtest::OpResult pr = f.Run(jobtest::Op::Program);
    ASSERT_TRUE(pr.Ok()) << pr;
    const Bytes page = f.DevicePage(2, 1023, 0);
    const MtdTable after = DecodeBch4(page);
    EXPECT_EQ(after.version, 8);
    EXPECT_EQ(page[300], 0x00);
    EXPECT_EQ(after.bad, (std::vector<ULONG>{5}));
    EXPECT_TRUE(after.codesOk);
    // Socket 1 read back its own table of version 0xFF: the next one wraps to 0.
    EXPECT_EQ(DecodeBch4(f.DevicePage(1, 1023, 0)).version, 0);
    EXPECT_TRUE(after.codesOk);
}

// The usual image ends long before the table pair: the job still writes both tables.
TEST(MbbsBch4Job, AShortImageStillGetsTheTablePair) {
    SchemeFixture f;
    SchemeJob job;
    job.scheme = kMbbsBch4;
    job.settings = MbbsSettings({{0, 3, 3}, {3, 1, 40}}) +
                   Settings{{"BB-Table location", 1023}, {"BB-Table reserved block number", 4}};
    job.bad = {{4, {1023}}, {2, {5, 1021}}};
    job.imageBlocks = 4;
    SchemeOutcome o = f.RunJob(job);
    EXPECT_EQ(o.FailedSockets(), 0u);
    for (unsigned s = 1; s <= 4; ++s) {
        SCOPED_TRACE(s);
        EXPECT_EQ(o.socket[s].overwrittenPages, 0u);
        EXPECT_TRUE(o.socket[s].imageMismatch.empty());
        const ULONG mainBlk = s == 4 ? 1022 : 1023, mirBlk = s == 4 ? 1021 : 1022;
        EXPECT_EQ(o.socket[s].phys[1023], mainBlk);
        EXPECT_EQ(o.socket[s].phys[1022], mirBlk);
        const MtdTable m = DecodeBch4(f.DevicePage(s, mainBlk, 0));
        const MtdTable r = DecodeBch4(f.DevicePage(s, mirBlk, 0));
        EXPECT_EQ(m.pattern, "Bbt0");
        EXPECT_EQ(r.pattern, "1tbB");
        EXPECT_TRUE(m.codesOk && r.codesOk);
        EXPECT_EQ(m.bad, std::vector<ULONG>(job.bad[s].begin(), job.bad[s].end()));
        EXPECT_EQ(r.bad, m.bad);
    }
}

TEST(MbbsBch4Direct, InitialVersionAndRequiredGoodBlocks) {
    SchemeDriver d;
    d.ImageBlocksAt(1024, {});
    MbbsKeys(d, {{0, 3, 3}, {3, 2, 4}});
    d.Set("MBBS BCH4: BB-Table Init Version", 5);
    d.Set("Good Block 0 number", 4);
    d.Set("Good Block 1 number", 6);
    ASSERT_TRUE(d.Build(kMbbsBch4).Ok());
    ASSERT_TRUE(d.Init().Ok());
    EXPECT_TRUE(d.EventLogHasLine("1. block 6 must be good"));
    // Socket 2 has both required blocks bad: both named, one report with data 0xFF.
    const Call r = d.ReportBad({{2, {4, 6}}});
    ASSERT_TRUE(r.Ok());
    EXPECT_TRUE(d.EventLogHas("Dut 2 found bad block at 4"));
    EXPECT_TRUE(d.EventLogHas("Dut 2 found bad block at 6"));
    const auto fr = d.FailReportsOf(2);
    ASSERT_FALSE(fr.empty());
    EXPECT_EQ(fr[0].data, 0xFFu);
    // Every listed block is flagged: 6 is unmapped under the skip rule too.
    EXPECT_EQ(d.Translate(3)[2], 3u);
    EXPECT_EQ(d.Translate(4)[2], 5u);
    EXPECT_EQ(d.Translate(5)[2], kNone);
    const PageOut p = d.PageData(1023, 0);
    ASSERT_TRUE(p.call.Ok());
    EXPECT_EQ(p.socket[1][2108], 5);
    EXPECT_FALSE(d.PageData(1023, 1).Programmed(1));
}

// ---- Mixed style Multiple Partition ------------------------------------------------------

namespace {
void MixedKeys(SchemeDriver& d, ULONG top) {
    d.Set("QMP Partition 1 Start", 0);
    d.Set("QMP Partition 1 End", 49);
    d.Set("QMP Partition 1 Length", 4);
    d.Set("QMP Partition 2 Start", top - 49);
    d.Set("QMP Partition 2 End", top);
    d.Set("QMP Partition 2 Length", 4);
    d.Set("QMP Partition 2 Style", 2);
    d.ImageBlocksAt(top + 1, {{top, d.PatternBlock(7)}, {0, d.PatternBlock(8)}});
}
// A device page as the table reader receives it: one 16-bit word per byte, the byte second.
std::vector<uint8_t> AsReadWords(const Bytes& page) {
    std::vector<uint8_t> w(2 * page.size(), 0);
    for (size_t k = 0; k < page.size(); ++k) w[2 * k + 1] = page[k];
    return w;
}
}  // namespace

TEST(MixedStyle, BbMapSkipFillsFromTheTopAndTheTablePageCarriesTheSocketsBadBlocks) {
    {
        SchemeDriver d;
        MixedKeys(d, 99);
        ASSERT_TRUE(d.Start(kMixed, {{3, {97}}}).Ok());
        d.host().JobOpCodeSet(13);  // verify: no exchange
        EXPECT_EQ(d.PhysMap(3, 96, 100), (std::vector<ULONG>{95, 96, 98, 99}));
        EXPECT_EQ(d.PhysMap(1, 96, 100), (std::vector<ULONG>{96, 97, 98, 99}));
        EXPECT_EQ(d.Translate(60)[3], kNone);  // below the partition's data: no block
    }
    SchemeDriver d;
    MixedKeys(d, 1023);
    ASSERT_TRUE(d.Start(kMixed, {{3, {1021}}, {2, {5}}}).Ok());
    EXPECT_EQ(d.Scheme()->BB_QueryStyle(), 2);
    EXPECT_EQ(d.Scheme()->BB_TableGetNumPages(), 4);
    d.host().JobOpCodeSet(13);  // verify: no exchange
    EXPECT_EQ(d.Translate(1023)[3], 1023u);
    EXPECT_EQ(d.Translate(0)[3], 0u);
    const PageOut p = d.PageData(1023, 0);
    ASSERT_TRUE(p.call.Ok()) << p.call.Text();
    for (unsigned s = 1; s <= 4; ++s) {
        SCOPED_TRACE(s);
        const Bytes& pg = p.socket[s];
        ASSERT_EQ(pg.size(), 2112u);
        EXPECT_EQ(std::string(pg.begin() + 514, pg.begin() + 518), "Bbt0");
        EXPECT_EQ(pg[1040], 0x01);
        for (int j = 0; j < 4; ++j)
            EXPECT_EQ(Bytes(pg.begin() + 528 * j + 518, pg.begin() + 528 * j + 528), Rs10(&pg[528 * j]))
                << "sector " << j;
        std::vector<ULONG> bad = MtdTableBad(pg.data(), 2048);
        EXPECT_EQ(bad, s == 3 ? std::vector<ULONG>{1021} : s == 2 ? std::vector<ULONG>{5}
                                                                   : std::vector<ULONG>{});
    }
    // The block below the top: mirror signature; pages past the table page: the image.
    const Bytes mirror = d.PageData(1022, 0).socket[1];
    ASSERT_EQ(mirror.size(), 2112u);
    EXPECT_EQ(std::string(mirror.begin() + 514, mirror.begin() + 518), "1tbB");
    EXPECT_EQ(d.PageData(1023, 1).socket[1], Bytes(d.Image().begin() + (1023 * 64 + 1) * 2112,
                                                   d.Image().begin() + (1023 * 64 + 2) * 2112));

    // A program job writes the last BB-map block first: logical 0 and 1023 change places.
    d.host().JobOpCodeSet(3);
    EXPECT_EQ(d.Translate(0)[1], 1023u);
    EXPECT_EQ(d.Translate(1023)[1], 0u);
    const PageOut x = d.PageData(0, 0);
    ASSERT_TRUE(x.call.Ok()) << x.call.Text();
    EXPECT_EQ(x.socket[1], p.socket[1]);
    const PageOut y = d.PageData(1023, 3);
    EXPECT_EQ(y.socket[1], Bytes(d.Image().begin() + 3 * 2112, d.Image().begin() + 4 * 2112));

    // The reader takes the pages back; one corrupted check byte: no table information.
    for (int corrupt = 0; corrupt < 2; ++corrupt) {
        SCOPED_TRACE(corrupt);
        BadBlockMgr* m = d.Scheme();
        ASSERT_EQ(m->BB_InitialHandleBBMark(), 1);
        for (int q = 0; q < m->BB_TableGetNumPages(); ++q) {
            int blk = -1, pg = -1;
            ASSERT_EQ(m->BB_TableQueryPage(q, blk, pg), 1);
            EXPECT_EQ(blk, 1020 + q);
            d.host().JobOpCodeSet(13);
            PageOut t = d.PageData(ULONG(blk), ULONG(pg));
            std::vector<uint8_t> w[4];
            USHORT* res[4];
            for (unsigned s = 1; s <= 4; ++s) {
                Bytes page = t.socket[s];
                if (corrupt && s == 2) page[520] ^= 0x01;
                w[4 - s] = AsReadWords(page);
                res[4 - s] = reinterpret_cast<USHORT*>(w[4 - s].data());
            }
            EXPECT_EQ(m->BB_TableAnalyzeResult(q, res), 1);
        }
        std::vector<UCHAR> info(1024, 0xEE);
        EXPECT_EQ(m->BB_GetBadBlockInfo(info.data()), corrupt ? 0 : 1);
        if (!corrupt) {
            EXPECT_EQ(info[1021], 1u << 1);  // socket 3 = DUT 1
            EXPECT_EQ(info[5], 1u << 2);
            EXPECT_EQ(info[6], 0u);
        }
    }
}

TEST(MixedStyle, MaxBbLimitAndStyleChecks) {
    for (ULONG bad : {2u, 3u}) {
        SCOPED_TRACE(bad);
        SchemeDriver d;
        MixedKeys(d, 99);
        // The explicit key wins over the Attribute's limit (7).
        d.Set("QMP Partition 2 Attribute", 0x00070002u);
        d.Set("QMP Partition 2 maxBB", 2);
        std::vector<uint32_t> b;
        for (ULONG k = 0; k < bad; ++k) b.push_back(60 + k);
        const Call r = d.Start(kMixed, {{4, b}});
        ASSERT_TRUE(r.Ok()) << r.Text();
        const auto fr = d.FailReportsOf(4);
        if (bad == 2) {
            EXPECT_TRUE(fr.empty());
        } else {
            ASSERT_EQ(fr.size(), 1u);
            EXPECT_EQ(fr[0].op, AlgorithmTypes::BB_INFO_READ);
            EXPECT_EQ(fr[0].dutMask, 1u);
            EXPECT_EQ(fr[0].data, 1u);
            EXPECT_TRUE(d.EventLogHas(
                "There are too many bad blocks(3) in partition#1 on DUT0, only #2 BB allowed"));
        }
    }
    SchemeDriver d;
    MixedKeys(d, 99);
    d.Set("QMP Partition 2 Style", 4);
    ASSERT_TRUE(d.Build(kMixed).Ok());
    const Call c = d.Init();
    EXPECT_EQ(c.code, 553u);
    EXPECT_NE(c.message.find("QMP Partition 2 Style = 4"), std::string::npos) << c.message;
}

// A program job whose image ends below the BB-map partition: image block 0 lands where it
// belongs and the BB-map blocks carry their table pages, as with an image that reaches them.
TEST(MixedStyle, AShortImageKeepsBlockZeroAndStillGetsTheTables) {
    for (uint32_t blocks : {4u, 1024u}) {
        SCOPED_TRACE(blocks);
        SchemeFixture f;
        SchemeJob job;
        job.scheme = kMixed;
        job.settings = {{"QMP Partition 1 Start", 0},    {"QMP Partition 1 End", 39},
                        {"QMP Partition 1 Length", 4},   {"QMP Partition 2 Start", 1000},
                        {"QMP Partition 2 End", 1023},   {"QMP Partition 2 Length", 2},
                        {"QMP Partition 2 Style", 2}};
        job.bad = {{3, {1023}}, {4, {2}}};
        if (blocks == 4)
            job.imageBlocks = 4;
        else
            job.imageAt = {{0, f.Block(1)}, {1, f.Block(2)}, {2, f.Block(3)}, {3, f.Block(4)},
                           {1022, f.Block(5)}, {1023, f.Block(6)}};
        SchemeOutcome o = f.RunJob(job);
        EXPECT_TRUE(o.AllOk());
        EXPECT_EQ(o.FailedSockets(), 0u);
        for (unsigned s = 1; s <= 4; ++s) {
            SCOPED_TRACE(s);
            EXPECT_EQ(o.socket[s].overwrittenPages, 0u);
            for (uint32_t l = 0; l < 4; ++l)
                EXPECT_EQ(f.DeviceBlock(s, l < 2 || s != 4 ? l : l + 1), f.ImageBlock(l)) << l;
            // Logical 1023 (device block 1023 before skipping) holds the main table.
            const ULONG top = s == 3 ? 1022 : 1023;
            for (ULONG blk : {top, top - 1}) {
                const Bytes pg = f.DevicePage(s, uint32_t(blk), 0);
                EXPECT_EQ(std::string(pg.begin() + 514, pg.begin() + 518), blk == top ? "Bbt0" : "1tbB");
                EXPECT_EQ(Bytes(pg.begin() + 518, pg.begin() + 528), Rs10(pg.data()));
                EXPECT_EQ(MtdTableBad(pg.data(), 1024), std::vector<ULONG>(job.bad[s].begin(), job.bad[s].end()));
                const Bytes img = f.ImageBlock(blk == top ? 1023 : 1022);
                EXPECT_EQ(f.DevicePage(s, uint32_t(blk), 1), Bytes(img.begin() + 2112, img.begin() + 2 * 2112));
            }
        }
    }
}
