// XSR-style schemes on the GBBM control blocks: "Samsung GBBM2 XSR" (0x106) through the
// registry on 512-word x8 and 1024-word x16 devices, "Samsung GBBM2.2 For ZEL File" (0x4d) and
// "XSR with ADI solution" (0xac) as jobs on the simulated board and through the registry.
// Control pages, maps, partition pages and spare codes are decoded here from their formats;
// the codes come from parity pairs computed bit by bit.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "BadBlockMgr.h"
#include "EccXsr.h"
#include "SchemeFixture.h"
#include "SchemeTestHelpers.h"
#include "test_rba_reference.h"

namespace {

using schemetest::Geometry;
using schemetest::PageOut;
using schemetest::SchemeDriver;
using Bytes = std::vector<uint8_t>;
using schemetest::operator+;

// ---- reference codes -------------------------------------------------------------------------
// V from parity pairs over the listed address bits of every data bit (byte j, bit k), then
// complemented, least significant byte first.
Bytes PairCode(const uint8_t* d, const std::function<uint32_t(uint32_t, uint32_t)>& addr,
               const std::vector<unsigned>& bits) {
    uint32_t v = 0;
    for (uint32_t j = 0; j < 512; ++j)
        for (uint32_t k = 0; k < 8; ++k) {
            if (!((d[j] >> k) & 1)) continue;
            const uint32_t a = addr(j, k);
            for (size_t i = 0; i < bits.size(); ++i) v ^= 1u << (2 * i + ((a >> bits[i]) & 1));
        }
    v = ~v;
    return {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16)};
}
const std::vector<unsigned> kBits8 = {3, 4, 5, 6, 7, 8, 9, 10, 11, 0, 1, 2};
const std::vector<unsigned> kBits16 = {4, 5, 6, 7, 8, 9, 10, 11, 0, 1, 2, 3};
// ECC_GenM over big-endian words: byte j is bits 8(3 - j mod 4) .. of word j / 4.
Bytes GenMRef(const uint8_t* d, bool width8) {
    return PairCode(d, [](uint32_t j, uint32_t k) { return 32 * (j / 4) + 8 * (3 - j % 4) + k; },
                    width8 ? kBits8 : kBits16);
}
// The sector rearranged into words of bytes 4n+2, 4n+3, 4n, 4n+1, then ECC_GenM(.., 0).
Bytes SectorRef(const uint8_t* d) {
    uint8_t w[512];
    for (int n = 0; n < 128; ++n) {
        w[4 * n] = d[4 * n + 2];
        w[4 * n + 1] = d[4 * n + 3];
        w[4 * n + 2] = d[4 * n];
        w[4 * n + 3] = d[4 * n + 1];
    }
    return GenMRef(w, false);
}
// Byte index bits 3..8, bit bits 0..2, byte index bits 0..2.
Bytes Ecc3Ref(const uint8_t* d) {
    return PairCode(d, [](uint32_t j, uint32_t k) { return 8 * j + k; }, {6, 7, 8, 9, 10, 11, 0, 1, 2, 3, 4, 5});
}
Bytes Ecc4Ref(const uint8_t* d) {
    Bytes c = rbaref::HammingS(d);
    uint8_t x = 0;
    for (int i = 0; i < 512; ++i) x ^= d[i];
    x ^= x >> 4;
    x ^= x >> 2;
    x ^= x >> 1;
    c.push_back((x & 1) ? 0xA0 : 0xF0);
    return c;
}

Bytes OneBit(uint32_t byte, uint8_t bits = 1) {
    Bytes d(512, 0);
    d[byte] = bits;
    return d;
}

TEST(XsrCodes, VectorsAndPatternsAgainstParityPairs) {
    UCHAR e[4];
    struct Case {
        Bytes data;
        Bytes genM16;  // the rearranged sector code
        Bytes ecc4;
        Bytes ecc3;
    };
    for (const Case& c : {Case{Bytes(512, 0), {0xFF, 0xFF, 0xFF}, {0xFF, 0xFF, 0xFF, 0xF0}, {0xFF, 0xFF, 0xFF}},
                          Case{Bytes(512, 0xFF), {0xFF, 0xFF, 0xFF}, {}, {0xFF, 0xFF, 0xFF}},
                          Case{OneBit(0), {0xAA, 0xAA, 0x6A}, {0xAA, 0xAA, 0xAA, 0xA0}, {}},
                          Case{OneBit(1), {0xAA, 0xAA, 0xAA}, {}, {}},
                          Case{OneBit(8), {}, {}, {0xA9, 0xAA, 0xAA}}}) {
        if (!c.genM16.empty()) {
            XsrSectorEcc16(c.data.data(), e);
            EXPECT_EQ(Bytes(e, e + 3), c.genM16);
            EXPECT_EQ(SectorRef(c.data.data()), c.genM16);
        }
        if (!c.ecc4.empty()) {
            XsrGetEcc4(c.data.data(), e);
            EXPECT_EQ(Bytes(e, e + 4), c.ecc4);
        }
        if (!c.ecc3.empty()) {
            XsrGetEcc3(c.data.data(), e);
            EXPECT_EQ(Bytes(e, e + 3), c.ecc3);
        }
    }
    Bytes d(512);
    for (size_t i = 0; i < d.size(); ++i) d[i] = uint8_t(i * 131 + (i >> 3) * 7 + 1);
    ECC_GenM(e, d.data(), BW_X08);
    EXPECT_EQ(Bytes(e, e + 3), GenMRef(d.data(), true));
    ECC_GenM(e, d.data(), 16);
    EXPECT_EQ(Bytes(e, e + 3), GenMRef(d.data(), false));
    XsrSectorEcc16(d.data(), e);
    EXPECT_EQ(Bytes(e, e + 3), SectorRef(d.data()));
    XsrGetEcc4(d.data(), e);
    EXPECT_EQ(Bytes(e, e + 4), Ecc4Ref(d.data()));
    XsrGetEcc3(d.data(), e);
    EXPECT_EQ(Bytes(e, e + 3), Ecc3Ref(d.data()));
}

// ---- page decoders ---------------------------------------------------------------------------
uint32_t Le16(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8; }
uint32_t Le32(const uint8_t* p) { return Le16(p) | Le16(p + 2) << 16; }
bool AllOf(const uint8_t* p, size_t n, uint8_t v) {
    return std::all_of(p, p + n, [v](uint8_t b) { return b == v; });
}
// Control page: signature, 01 00, partner, eight 00, 0xFF to the end of the sector.
void ExpectControl(const uint8_t* p, const char* sig, uint32_t partner) {
    EXPECT_EQ(std::string(p, p + 8), sig);
    EXPECT_EQ(Le16(p + 8), 1u);
    EXPECT_EQ(Le16(p + 10), partner);
    EXPECT_TRUE(AllOf(p + 12, 8, 0x00));
    EXPECT_TRUE(AllOf(p + 20, 512 - 20, 0xFF));
}
// Map sector: header, {bad, replacement - R} pairs, 0xFF after.
void ExpectMap(const uint8_t* p, const Bytes& header, const std::vector<std::pair<uint32_t, uint32_t>>& e) {
    EXPECT_EQ(Bytes(p, p + 4), header);
    for (size_t j = 0; j < e.size(); ++j) {
        EXPECT_EQ(Le16(p + 4 + 4 * j), e[j].first) << "entry " << j;
        EXPECT_EQ(Le16(p + 6 + 4 * j), e[j].second) << "entry " << j;
    }
    EXPECT_TRUE(AllOf(p + 4 + 4 * e.size(), 512 - 4 - 4 * e.size(), 0xFF));
}
// Partition page: signature, 0x00011000, the count, the entries; then `rest` bytes.
void ExpectPartitions(const uint8_t* p, const Bytes& sig, const std::vector<std::array<uint32_t, 4>>& e, uint8_t rest) {
    EXPECT_EQ(Bytes(p, p + 8), sig);
    EXPECT_EQ(Le32(p + 8), 0x11000u);
    EXPECT_EQ(Le32(p + 12), e.size());
    for (size_t j = 0; j < e.size(); ++j)
        for (int f = 0; f < 4; ++f) EXPECT_EQ(Le32(p + 16 + 16 * j + 4 * f), e[j][f]) << "entry " << j;
    EXPECT_TRUE(AllOf(p + 16 + 16 * e.size(), 512 - 16 - 16 * e.size(), rest));
}
const Bytes kParti = {'P', 'A', 'R', 'T', 'I', 0, 0, 0};
const Bytes kXsrParti = {'X', 'S', 'R', 'P', 'A', 'R', 'T', 'I'};
const Bytes kHdr1 = {0xFE, 0xFC, 0x01, 0x00};
const Bytes kHdr0 = {0xFE, 0xFC, 0x00, 0x00};

// Partitions 1-3 complete (1 at start 0), partition 4 without its attribute: a list of three.
// Starts and lengths in bytes (format size 1) of blocks of `blockBytes` main bytes.
schemetest::Settings PartitionKeys(ULONG blockBytes, bool bytes = true) {
    const ULONG u = bytes ? blockBytes : 1;
    schemetest::Settings s = {{"Partition Table Format start size", bytes ? 1 : 0}};
    const ULONG v[3][4] = {{1, 0, 0, 2}, {2, 1, 2, 4}, {3, 0, 6, 8}};
    for (int n = 1; n <= 3; ++n) {
        const std::string k = "Partition " + std::to_string(n) + " ";
        s.push_back({k + "ID", v[n - 1][0]});
        s.push_back({k + "Attribute", v[n - 1][1]});
        s.push_back({k + "Start", v[n - 1][2] * u});
        s.push_back({k + "Length", v[n - 1][3] * u});
    }
    s.push_back({"Partition 4 ID", 4});
    return s;
}
const std::vector<std::array<uint32_t, 4>> kThreeParts = {{1, 0, 0, 2}, {2, 1, 2, 4}, {3, 0, 6, 8}};

// ---- GBBM2 XSR ---------------------------------------------------------------------------------
// 128 blocks: UBA 2, unlocked from 20, RBA 100-127 (25 bad blocks allowed); N = 98.
schemetest::Settings XsrLayout() {
    return {{"UBA area: Start block", 2}, {"Unlocked area: Start block", 20}, {"RBA area: Start block", 100},
            {"RBA area: Number of blocks", 28}};
}
Geometry XsrSmall() {
    Geometry g;
    g.blocks = 128;
    g.pagesPerBlock = 32;
    g.mainBytes = 512;
    g.spareBytes = 16;
    return g;
}
Geometry XsrLarge16() {
    Geometry g;
    g.blocks = 128;
    g.pagesPerBlock = 8;
    g.busWidth = 16;
    return g;
}

TEST(GbbmXsr, SmallPagesCarryControlMapsAndPartitionPageListEndingAtAMissingKey) {
    const Geometry g = XsrSmall();
    SchemeDriver d(g);
    for (const auto& kv : XsrLayout() + PartitionKeys(32 * 512)) d.Set(kv.first, kv.second);
    d.ImageBlocksAt(128, {});
    schemetest::Call c = d.Start(0x106, {{4, {5, 50, 100, 127}}});
    ASSERT_TRUE(c.Ok()) << c.Text();
    EXPECT_EQ(c.result, 0);
    // The list ended at "Partition 4 Attribute": no error anywhere, the lines in the log.
    EXPECT_TRUE(d.host().RaisedErrors().empty());
    EXPECT_TRUE(d.EventLogHasLine("Partition info number is 3 \n"));
    EXPECT_EQ(d.EventLogFind("Last partition info = ").rfind("Last partition info = 3, ID =    3,", 0), 0u);

    EXPECT_EQ(d.ProgBlocks(), 101u);
    EXPECT_EQ(d.ReadBlocks(), 98u);
    EXPECT_EQ(d.Translate(98)[4], 101u);
    EXPECT_EQ(d.Translate(99)[4], 102u);
    EXPECT_EQ(d.Translate(100)[4], 126u);
    EXPECT_EQ(d.Translate(100)[3], 127u);
    EXPECT_EQ(d.Translate(3)[4], 125u);  // block 5, locked: from the top down
    EXPECT_EQ(d.Translate(48)[4], 103u);  // block 50, unlocked: from above UPCB 2

    auto page = [&](ULONG blk, ULONG p) {
        PageOut o = d.PageData(blk, p);
        EXPECT_EQ(o.mode, BadBlockMgr::DATA_MODE_PER_DUT);
        return o.socket[4];
    };
    const Bytes upcb = page(98, 0);
    ExpectControl(upcb.data(), "ULOCKPCH", 102);
    // Spare: page field R x 32 = 3200, FE FF FF, the plain code, 00 00, FF...
    Bytes code = rbaref::HammingS(upcb.data());
    for (auto& b : code) b = uint8_t(~b);
    EXPECT_EQ(Bytes(upcb.begin() + 512, upcb.end()),
              Bytes({0x80, 0x0C, 0x00, 0xFE, 0xFF, 0xFF, code[0], code[1], code[2], 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}));
    EXPECT_EQ(page(98, 1), upcb);
    EXPECT_TRUE(schemetest::Erased(page(98, 2)));
    ExpectMap(page(98, 4).data(), kHdr1, {{50, 3}});
    EXPECT_TRUE(schemetest::Erased(page(99, 7)));
    ExpectControl(page(100, 0).data(), "LOCKPCHD", 126);
    const Bytes parts = page(100, 2);
    ExpectPartitions(parts.data(), kParti, kThreeParts, 0x00);
    EXPECT_TRUE(AllOf(parts.data() + 512, 16, 0xFF));
    ExpectMap(page(100, 4).data(), kHdr0, {{5, 25}});
    // Socket 3 has no bad blocks: empty maps.
    ExpectMap(d.PageData(100, 31).socket[3].data(), kHdr0, {});
}

TEST(GbbmXsr, LargeSixteenBitPagesCodeEverySectorAndSwapBuiltBytesOnly) {
    for (bool swap : {false, true}) {
        SCOPED_TRACE(swap ? "swapped lanes" : "default lanes");
        const Geometry g = XsrLarge16();
        SchemeDriver d(g);
        for (const auto& kv : XsrLayout() + PartitionKeys(8 * 2048)) d.Set(kv.first, kv.second);
        if (swap) d.host().JobOptionSet(8, 0);
        d.ImageBlocksAt(128, {});
        ASSERT_TRUE(d.Start(0x106, {{4, {5}}}).Ok());
        auto sw = [&](Bytes b) {
            if (swap)
                for (size_t i = 0; i + 1 < b.size(); i += 2) std::swap(b[i], b[i + 1]);
            return b;
        };
        auto coded = [&](const Bytes& p) {
            for (int s = 0; s < 4; ++s) {
                const Bytes e = SectorRef(p.data() + 512 * s);
                const uint8_t* ch = p.data() + 2048 + 16 * s;
                EXPECT_EQ(Bytes({ch[8], ch[9], ch[11]}), Bytes({e[1], e[0], e[2]})) << "sector " << s;
                EXPECT_EQ(ch[10], 0xFF) << "sector " << s;
            }
        };
        // UPCB 1 page 0: the control page twice, then FF sectors with 01 F8 00 00 at 4-7.
        const Bytes up = d.PageData(98, 0).socket[4];
        const Bytes ctl = sw(Bytes(up.begin(), up.begin() + 512));
        ExpectControl(ctl.data(), "ULOCKPCH", 101);
        EXPECT_EQ(Bytes(up.begin() + 512, up.begin() + 1024), Bytes(up.begin(), up.begin() + 512));
        for (int s = 2; s < 4; ++s) {
            const uint8_t* p = up.data() + 512 * s;
            EXPECT_EQ(Bytes(p + 4, p + 8), Bytes({0x01, 0xF8, 0x00, 0x00}));
            EXPECT_TRUE(AllOf(p, 4, 0xFF) && AllOf(p + 8, 504, 0xFF));
            EXPECT_EQ(up[2048 + 16 * s + 4], 0xFE);
        }
        EXPECT_EQ(sw(Bytes(up.begin() + 2048, up.begin() + 2056)), Bytes({0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFE, 0xFF, 0xFF}));
        coded(up);
        // UPCB 1 page 1: the map, then two sectors of its header.
        const Bytes map = d.PageData(98, 1).socket[4];
        EXPECT_EQ(Bytes(map.begin(), map.begin() + 4), swap ? Bytes({0xFC, 0xFE, 0x00, 0x01}) : kHdr1);
        EXPECT_EQ(Bytes(map.begin() + 1024, map.begin() + 1028), Bytes(map.begin(), map.begin() + 4));
        coded(map);
        // LPCB page 0: the locked control page in sectors 0-1, the partition page in 2-3.
        const Bytes lp = d.PageData(100, 0).socket[4];
        ExpectControl(sw(Bytes(lp.begin(), lp.begin() + 512)).data(), "LOCKPCHD", 127);
        ExpectPartitions(sw(Bytes(lp.begin() + 1024, lp.begin() + 1536)).data(), kParti, kThreeParts, 0x00);
        coded(lp);
        const Bytes lmap = d.PageData(100, 1).socket[4];
        ExpectMap(sw(Bytes(lmap.begin(), lmap.begin() + 512)).data(), kHdr0, {{5, 26}});
        EXPECT_TRUE(schemetest::Erased(d.PageData(99, 0).socket[1]));
    }
}

// The three control blocks (logical 98-100) are the blocks written ahead of the job when the
// image ends before them, each on its socket's own block; none when the image holds them.
TEST(GbbmXsr, ControlBlocksBeyondTheImageAreProgrammedAheadOfTheJob) {
    for (uint32_t imageBlocks : {2u, 99u, 128u}) {
        SCOPED_TRACE(imageBlocks);
        SchemeDriver d(XsrLarge16());
        for (const auto& kv : XsrLayout() + PartitionKeys(8 * 2048)) d.Set(kv.first, kv.second);
        d.ImageBlocksAt(imageBlocks, {});
        ASSERT_TRUE(d.Start(0x106, {{4, {100, 127}}}).Ok());
        BadBlockMgr* m = d.Scheme();
        const ULONG first = imageBlocks <= 98 ? 98 : imageBlocks < 101 ? imageBlocks : 101;
        ASSERT_EQ(m->GetNumBlocksPreProg(), 101 - first);
        const ULONG sock4[3] = {101, 102, 126};  // UPCB 1, UPCB 2, LPCB past the bad 100 and 127
        for (ULONG i = 0; i < 101 - first; ++i) {
            ULONG phys[4] = {};
            EXPECT_EQ(m->GetPreProgBlock(i, phys), int(first + i));
            EXPECT_EQ(phys[0], sock4[first + i - 98]) << i;
            EXPECT_EQ(phys[3], first + i == 100 ? 127u : first + i + 2) << i;
        }
        EXPECT_TRUE(d.Destroy().Ok());
    }
}

TEST(GbbmXsr, MapTableHolds127BadBlocksAndPartitionCountNeverExceedsTheList) {
    Geometry g = XsrSmall();
    g.blocks = 512;
    SchemeDriver d(g);
    for (const auto& kv : schemetest::Settings{{"UBA area: Start block", 2}, {"Unlocked area: Start block", 20},
                                               {"RBA area: Start block", 372}, {"RBA area: Number of blocks", 140}})
        d.Set(kv.first, kv.second);
    // Partitions 1 and 2, neither at start 0: two entries, not three.
    for (int n = 1; n <= 2; ++n) {
        const std::string k = "Partition " + std::to_string(n) + " ";
        d.Set(k + "ID", ULONG(n));
        d.Set(k + "Attribute", 0);
        d.Set(k + "Start", ULONG(10 * n));
        d.Set(k + "Length", 5);
    }
    d.Set("Partition Table Format start size", 0);
    d.ImageBlocksAt(512, {});
    std::vector<uint32_t> bad127, bad128;
    for (uint32_t b = 30; b < 157; ++b) bad127.push_back(b);
    bad128 = bad127;
    bad128.push_back(157);
    schemetest::Call c = d.Start(0x106, {{4, bad127}, {3, bad128}});
    ASSERT_TRUE(c.Ok()) << c.Text();
    EXPECT_TRUE(d.FailReportsOf(4).empty());
    EXPECT_EQ(d.FailReportsOf(3).size(), 1u);
    EXPECT_TRUE(d.EventLogHasLine("Map table is too small for 128 blocks on DUT2 \n"));
    const Bytes parts = d.PageData(d.ReadBlocks() + 2, 2).socket[4];
    ExpectPartitions(parts.data(), kParti, {{1, 0, 10, 5}, {2, 0, 20, 5}}, 0x00);
}

// The page lists no more partitions than were read: 31, none at start 0, list 31 (one more
// would run past the 31 entries and the sector); with none read it lists none and no last
// partition is printed.
TEST(GbbmXsr, PartitionPageListsAtMostThePartitionsRead) {
    for (ULONG parts : {31u, 0u}) {
        SCOPED_TRACE(parts);
        SchemeDriver d(XsrSmall());
        for (const auto& kv : XsrLayout()) d.Set(kv.first, kv.second);
        d.Set("Partition Table Format start size", 0);
        std::vector<std::array<uint32_t, 4>> want;
        for (ULONG n = 1; n <= parts; ++n) {
            const std::string k = "Partition " + std::to_string(n) + " ";
            want.push_back({n, n & 1, 2 * n, 1});
            d.Set(k + "ID", n);
            d.Set(k + "Attribute", n & 1);
            d.Set(k + "Start", 2 * n);
            d.Set(k + "Length", 1);
        }
        d.ImageBlocksAt(128, {});
        const schemetest::Call c = d.Start(0x106, {{4, {5}}});
        ASSERT_TRUE(c.Ok()) << c.Text();
        EXPECT_TRUE(d.host().RaisedErrors().empty());
        EXPECT_EQ(d.EventLogHasLine("Partition info number is 0 \n"), parts == 0);
        EXPECT_EQ(d.EventLogFind("Last partition info"), "");
        const PageOut o = d.PageData(100, 2);
        ASSERT_TRUE(o.call.Ok()) << o.call.Text();
        for (unsigned s : {3u, 4u}) ExpectPartitions(o.socket[s].data(), kParti, want, 0x00);
    }
}

// ---- ZEL ---------------------------------------------------------------------------------------
// This device: UBA 900, locked 900-949, unlocked 950-999, RBA 1000-1023 (18 bad blocks
// allowed); N = 1024 - 900 - 24 = 100, the control blocks logical 100-105.
schemetest::Settings ZelLayout() {
    return {{"UBA area: Start block", 900}, {"Unlocked area: Start block", 950}, {"RBA area: Start block", 1000},
            {"RBA area: Number of blocks", 24}};
}

// 2048-word pages (this device on x8): the control blocks are not defined, the data blocks
// are the image's.
TEST(GbbmXsr, ControlBlocksOfTwoThousandWordPagesAreUnderDevelopment) {
    SchemeDriver d;
    for (const auto& kv : ZelLayout()) d.Set(kv.first, kv.second);
    d.ImageBlocksAt(1024, {{0, d.PatternBlock(1)}});
    const schemetest::Call c = d.Start(0x106, {});
    ASSERT_TRUE(c.Ok()) << c.Text();
    EXPECT_TRUE(d.PageData(0, 0).call.Ok());
    const ULONG firstControl = d.ProgBlocks() - 3;
    const PageOut p = d.PageData(firstControl, 0);
    EXPECT_EQ(p.call.code, 552u);
    EXPECT_EQ(p.call.message, "Under development.");
}


TEST(GbbmZel, JobWritesSixControlBlocksWithFourByteCodes) {
    schemetest::SchemeFixture f;
    schemetest::SchemeJob job;
    job.scheme = 0x4d;
    job.settings = ZelLayout() + PartitionKeys(64 * 2048, false);
    job.imageAt[5] = f.Block(6);
    job.imageAt[60] = f.Block(61);
    for (uint32_t b = 100; b < 106; ++b) job.imageAt[b] = Bytes(64 * 2112, 0xFF);
    job.bad = {{4, {905, 960, 1001}}, {3, {}}};
    const schemetest::SchemeOutcome o = f.RunJob(job);
    schemetest::ExpectAllOk(o);
    EXPECT_TRUE(f.host().RaisedErrors().empty());
    EXPECT_EQ(o.progBlocks, 106u);
    EXPECT_EQ(o.readBlocks, 106u);
    // G1..G4 from R up past 1001, T1 and T2 from the top; 905 downward, 960 upward.
    const std::vector<ULONG>& p4 = o.socket[4].phys;
    EXPECT_EQ(std::vector<ULONG>(p4.begin() + 100, p4.begin() + 106), std::vector<ULONG>({1000, 1002, 1003, 1004, 1023, 1022}));
    EXPECT_EQ(std::vector<ULONG>(o.socket[3].phys.begin() + 100, o.socket[3].phys.begin() + 106),
              std::vector<ULONG>({1000, 1001, 1002, 1003, 1023, 1022}));
    EXPECT_EQ(p4[5], 1021u);
    EXPECT_EQ(p4[60], 1005u);
    EXPECT_EQ(o.socket[4].imageMismatch, std::vector<uint32_t>({102, 104}));
    // The logical control blocks are the ones selected.
    for (uint32_t b = 100; b < 106; ++b)
        EXPECT_TRUE(std::any_of(o.selections.begin(), o.selections.end(), [b](const schemetest::SelectEvent& e) {
            return e.what == schemetest::SelectEvent::SET && e.kind == 1 && e.block == b && e.on;
        })) << b;

    auto chunkOk = [](const Bytes& p, int c, const uint8_t* sector) {
        const uint8_t* ch = p.data() + 2048 + 16 * c;
        EXPECT_EQ(Bytes(ch, ch + 8), Bytes({0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFE, 0xFF, 0xFF})) << "chunk " << c;
        EXPECT_EQ(Bytes(ch + 8, ch + 12), Ecc4Ref(sector)) << "chunk " << c;
        EXPECT_TRUE(AllOf(ch + 12, 4, 0xFF));
    };
    const Bytes g3 = f.PageHead(4, 1003, 0, 2112);
    ExpectControl(g3.data(), "ULOCKPCH", 1004);
    EXPECT_EQ(Bytes(g3.begin() + 512, g3.begin() + 1024), Bytes(g3.begin(), g3.begin() + 512));
    EXPECT_TRUE(AllOf(g3.data() + 1024, 1024, 0xFF) && AllOf(g3.data() + 2080, 32, 0xFF));
    chunkOk(g3, 0, g3.data());
    chunkOk(g3, 1, g3.data());
    const Bytes map = f.PageHead(4, 1003, 1, 2112);
    ExpectMap(map.data(), kHdr1, {{960, 5}});
    ExpectMap(map.data() + 1024, kHdr1, {});
    for (int ch = 0; ch < 4; ++ch) chunkOk(map, ch, map.data());
    const Bytes t1 = f.PageHead(4, 1023, 0, 2112);
    ExpectControl(t1.data(), "LOCKPCHD", 1023);
    ExpectControl(t1.data() + 512, "LOCKPCHD", 1023);
    ExpectPartitions(t1.data() + 1024, kXsrParti, kThreeParts, 0xFF);
    ExpectPartitions(t1.data() + 1536, kXsrParti, kThreeParts, 0xFF);
    chunkOk(t1, 0, t1.data());
    chunkOk(t1, 2, t1.data() + 1024);
    ExpectMap(f.PageHead(4, 1023, 1, 512).data(), kHdr1, {{905, 21}});
    for (uint32_t b : {1000u, 1002u, 1004u, 1022u}) EXPECT_TRUE(f.PageErased(4, b, 0)) << b;
    EXPECT_TRUE(f.PageErased(4, 1003, 2));
}

// A job without partitions: an empty partition page on the device, no last partition printed.
// The control blocks (logical 100-105) reach the device whether the image holds them or ends
// long before them (then they are written before the job from the built pages).
TEST(GbbmZel, JobWithoutPartitionsWritesAnEmptyPartitionPage) {
    for (bool imageHoldsThem : {true, false}) {
        SCOPED_TRACE(imageHoldsThem ? "image to block 105" : "image of two blocks");
        schemetest::SchemeFixture f;
        schemetest::SchemeJob job;
        job.scheme = 0x4d;
        job.settings = ZelLayout();
        job.imageAt = {{0, f.Block(1)}, {1, f.Block(2)}};
        if (imageHoldsThem)
            for (uint32_t b = 100; b < 106; ++b) job.imageAt[b] = Bytes(64 * 2112, 0xFF);
        job.bad = {{2, {1023}}};
        const schemetest::SchemeOutcome o = f.RunJob(job);
        schemetest::ExpectAllOk(o);
        EXPECT_TRUE(f.host().RaisedErrors().empty());
        EXPECT_TRUE(o.LogHas("Partition info number is 0 \n"));
        EXPECT_EQ(o.LogFind("Last partition info"), "");
        for (unsigned s : {2u, 4u}) {
            SCOPED_TRACE(s);
            EXPECT_TRUE(o.socket[s].inJob && o.socket[s].fails.empty());
            EXPECT_EQ(o.socket[s].overwrittenPages, 0u);
            // Of the given blocks only the control blocks with built pages differ from the image.
            EXPECT_EQ(o.socket[s].imageMismatch, imageHoldsThem ? std::vector<uint32_t>({102, 104})
                                                                : std::vector<uint32_t>());
            const ULONG t1 = s == 2 ? 1022 : 1023, g3 = 1002, g4 = 1003;
            ASSERT_EQ(o.socket[s].phys[104], t1);
            ASSERT_EQ(o.socket[s].phys[102], g3);
            const Bytes p = f.PageHead(s, t1, 0, 2048);
            ExpectControl(p.data(), "LOCKPCHD", t1);  // ZEL's locked page names T1 itself
            ExpectPartitions(p.data() + 1024, kXsrParti, {}, 0xFF);
            ExpectPartitions(p.data() + 1536, kXsrParti, {}, 0xFF);
            ExpectMap(f.PageHead(s, t1, 1, 512).data(), kHdr1, {});
            ExpectControl(f.PageHead(s, g3, 0, 512).data(), "ULOCKPCH", g4);
            ExpectMap(f.PageHead(s, g3, 1, 512).data(), kHdr1, {});
        }
    }
}

// 512-word pages: as built on x8, built and doubled on x16 (spare 0xFF but bytes 5 and 21).
TEST(GbbmZel, SmallPagesServeTheBuiltPagesOnBothBusWidths) {
    for (UCHAR bus : {8, 16}) {
        SCOPED_TRACE(int(bus));
        Geometry g = XsrSmall();
        g.busWidth = bus;
        if (bus == 16) g.mainBytes = 1024, g.spareBytes = 32;
        SchemeDriver d(g);
        for (const auto& kv : XsrLayout() + PartitionKeys(0, false)) d.Set(kv.first, kv.second);
        d.ImageBlocksAt(128, {});
        ASSERT_TRUE(d.Start(0x4d, {}).Ok());
        EXPECT_EQ(d.ProgBlocks(), 104u);
        auto page = [&](ULONG k, ULONG p) { return d.PageData(98 + k, p).socket[2]; };
        const ULONG mapPage = bus == 8 ? 4 : 2, partPage = bus == 8 ? 2 : 1;
        const Bytes g3 = page(2, 0), t1 = page(4, 0), part = page(4, partPage);
        ExpectControl(g3.data(), "ULOCKPCH", 103);
        ExpectControl(t1.data(), "LOCKPCHD", 127);
        ExpectPartitions(part.data(), kXsrParti, kThreeParts, 0xFF);
        ExpectMap(page(2, mapPage).data(), kHdr1, {});
        ExpectMap(page(4, mapPage).data(), kHdr1, {});
        EXPECT_TRUE(schemetest::Erased(page(2, bus == 8 ? 2 : 1)));
        for (ULONG k : {0u, 1u, 3u, 5u}) EXPECT_TRUE(schemetest::Erased(page(k, 0))) << k;
        if (bus == 8) {
            EXPECT_EQ(page(2, 1), g3);
            EXPECT_TRUE(AllOf(part.data() + 512, 16, 0xFF));  // kind 1: no spare fields
            EXPECT_EQ(Bytes(t1.begin() + 512, t1.begin() + 516), Bytes({0xE0, 0x0F, 0x00, 0xFE}));  // 127 x 32
            continue;
        }
        for (const Bytes* p : {&g3, &t1, &part}) {
            EXPECT_EQ(Bytes(p->begin() + 512, p->begin() + 1024), Bytes(p->begin(), p->begin() + 512));
            for (int i = 0; i < 32; ++i) EXPECT_EQ((*p)[1024 + i], i == 5 || i == 21 ? 0xFE : 0xFF) << i;
        }
    }
}

// ---- ADI ---------------------------------------------------------------------------------------
schemetest::Settings AdiLayout(ULONG rba = 1000, ULONG size = 24) {
    return {{"Unlocked area: Start block", 20}, {"RBA area: Start block", rba}, {"RBA area: Number of blocks", size},
            {"BootCode SizeBlock", 6}};
}

TEST(GbbmAdi, JobSkipMapsTheBootAreaAndReplacesFromTheRba) {
    schemetest::SchemeFixture f;
    schemetest::SchemeJob job;
    job.scheme = 0xac;
    job.settings = AdiLayout() + PartitionKeys(64 * 2048, false);
    for (uint32_t b = 0; b < 6; ++b) job.imageAt[b] = f.Block(b + 1);
    for (uint32_t b : {10u, 12u, 30u, 40u}) job.imageAt[b] = f.Block(b + 1);
    // The control blocks, logical 1000-1005: in the windows so that they are programmed.
    for (uint32_t b = 1000; b < 1006; ++b) job.imageAt[b] = Bytes(64 * 2112, 0xFF);
    job.bad = {{4, {1, 3, 30, 1001}}, {3, {1, 2, 3}}, {2, {5, 12}}, {1, {10, 40, 1000, 1023}}};
    const schemetest::SchemeOutcome o = f.RunJob(job);
    schemetest::ExpectAllOk(o);
    EXPECT_EQ(std::vector<ULONG>(o.socket[4].phys.begin(), o.socket[4].phys.begin() + 6),
              std::vector<ULONG>({0, 2, 4, 5, 6, 7}));
    // Only the control blocks with built pages (G3, T1) differ from the image.
    for (unsigned s : {1u, 2u, 4u})
        EXPECT_EQ(o.socket[s].imageMismatch, std::vector<uint32_t>({1002, 1004})) << "socket " << s;
    // Three bad boot blocks leave no room for six: the socket number in the message.
    // Longer than an event-log line: posted in two pieces.
    EXPECT_TRUE(o.LogHas("There are too many bad blocks in BootLoader Area on the device need:2 blocks of paddi"));
    EXPECT_TRUE(o.LogHas("ng on DUT3 \n"));
    EXPECT_FALSE(o.socket[3].inJob);
    EXPECT_TRUE(o.socket[4].inJob && o.socket[2].inJob && o.socket[1].inJob);
    // Block 12 (locked area) below T2 = 1022; block 5 (boot area) none.
    EXPECT_EQ(o.socket[2].phys[12], 1021u);
    for (uint32_t b = 6; b < 8; ++b)
        EXPECT_TRUE(std::any_of(o.selections.begin(), o.selections.end(), [b](const schemetest::SelectEvent& e) {
            return e.what == schemetest::SelectEvent::SET && e.kind == 1 && e.block == b && !e.on;
        }));

    // Per socket on the devices: G1-G4 up from R = 1000 past bad blocks, T1 and T2 down from
    // the top; maps {bad, replacement - R}, locked ones below T2, unlocked ones above G4.
    struct Cbs {
        unsigned socket;
        std::array<ULONG, 6> blk;  // G1, G2, G3, G4, T1, T2
        std::vector<std::pair<uint32_t, uint32_t>> umap, lmap;
    };
    const Cbs sockets[] = {
        {4, {1000, 1002, 1003, 1004, 1023, 1022}, {{30, 5}}, {}},
        {2, {1000, 1001, 1002, 1003, 1023, 1022}, {}, {{12, 21}}},
        {1, {1001, 1002, 1003, 1004, 1022, 1021}, {{40, 5}}, {{10, 20}}},
    };
    // Chunk c: FE at byte 5, the 3-byte code of `sector` at 8-10, 0xFF elsewhere.
    auto chunkOk = [](const Bytes& p, int c, const uint8_t* sector) {
        const uint8_t* ch = p.data() + 2048 + 16 * c;
        EXPECT_EQ(Bytes(ch, ch + 8), Bytes({0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFE, 0xFF, 0xFF})) << "chunk " << c;
        EXPECT_EQ(Bytes(ch + 8, ch + 11), Ecc3Ref(sector)) << "chunk " << c;
        EXPECT_TRUE(AllOf(ch + 11, 5, 0xFF)) << "chunk " << c;
    };
    for (const Cbs& e : sockets) {
        SCOPED_TRACE(e.socket);
        EXPECT_EQ(std::vector<ULONG>(o.socket[e.socket].phys.begin() + 1000, o.socket[e.socket].phys.begin() + 1006),
                  std::vector<ULONG>(e.blk.begin(), e.blk.end()));
        for (const auto& m : e.umap) EXPECT_EQ(o.socket[e.socket].phys[m.first], 1000 + m.second);
        for (const auto& m : e.lmap) EXPECT_EQ(o.socket[e.socket].phys[m.first], 1000 + m.second);
        // G3: the unlocked control page naming G4, then its map.
        const Bytes g3 = f.PageHead(e.socket, e.blk[2], 0, 2112);
        ExpectControl(g3.data(), "ULOCKPCH", e.blk[3]);
        EXPECT_EQ(Bytes(g3.begin() + 512, g3.begin() + 1024), Bytes(g3.begin(), g3.begin() + 512));
        EXPECT_TRUE(AllOf(g3.data() + 1024, 1024, 0xFF) && AllOf(g3.data() + 2080, 32, 0xFF));
        chunkOk(g3, 0, g3.data());
        chunkOk(g3, 1, g3.data());
        const Bytes umap = f.PageHead(e.socket, e.blk[2], 1, 2112);
        ExpectMap(umap.data(), kHdr1, e.umap);
        ExpectMap(umap.data() + 512, kHdr1, e.umap);
        // T1: the locked control page naming T2 and the partition page, then the locked map
        // without the boot area.
        const Bytes t1 = f.PageHead(e.socket, e.blk[4], 0, 2112);
        ExpectControl(t1.data(), "LOCKPCHD", e.blk[5]);
        ExpectControl(t1.data() + 512, "LOCKPCHD", e.blk[5]);
        ExpectPartitions(t1.data() + 1024, kXsrParti, kThreeParts, 0xFF);
        ExpectPartitions(t1.data() + 1536, kXsrParti, kThreeParts, 0xFF);
        for (int c = 0; c < 4; ++c) chunkOk(t1, c, t1.data() + (c < 2 ? 0 : 1024));
        const Bytes lmap = f.PageHead(e.socket, e.blk[4], 1, 2112);
        ExpectMap(lmap.data(), kHdr1, e.lmap);
        ExpectMap(lmap.data() + 512, kHdr1, e.lmap);
        // Both maps' pages end in the kind-5 page: the header, then 0xFF.
        for (const Bytes* m : {&umap, &lmap}) {
            for (int s = 2; s < 4; ++s) ExpectMap(m->data() + 512 * s, kHdr1, {});
            for (int c = 0; c < 4; ++c) chunkOk(*m, c, m->data());
        }
        for (int k : {0, 1, 3, 5}) EXPECT_TRUE(f.PageErased(e.socket, e.blk[k], 0)) << "control block " << k;
        EXPECT_TRUE(f.PageErased(e.socket, e.blk[2], 2));
        EXPECT_TRUE(f.PageErased(e.socket, e.blk[4], 2));
    }
    // The socket that left the job at the scan got no control pages.
    for (uint32_t b : {1002u, 1023u}) EXPECT_TRUE(f.PageErased(3, b, 0)) << b;
}

// An image that ends in the boot area, long before the RBA: the six control blocks are
// written before the job all the same, per socket past its bad RBA blocks.
TEST(GbbmAdi, ShortImageStillGetsTheControlBlocks) {
    schemetest::SchemeFixture f;
    schemetest::SchemeJob job;
    job.scheme = 0xac;
    job.settings = AdiLayout() + PartitionKeys(64 * 2048, false);
    job.imageBlocks = 6;
    job.bad = {{2, {1000, 1023}}};
    const schemetest::SchemeOutcome o = f.RunJob(job);
    schemetest::ExpectAllOk(o);
    struct Cbs {
        unsigned socket;
        ULONG g3, g4, t1, t2;
    } const sockets[] = {{1, 1002, 1003, 1023, 1022}, {2, 1003, 1004, 1022, 1021}};
    for (const Cbs& e : sockets) {
        SCOPED_TRACE(e.socket);
        EXPECT_TRUE(o.socket[e.socket].inJob && o.socket[e.socket].fails.empty());
        EXPECT_EQ(o.socket[e.socket].overwrittenPages, 0u);
        EXPECT_EQ(o.socket[e.socket].imageMismatch, std::vector<uint32_t>());
        EXPECT_EQ(o.socket[e.socket].phys[1002], e.g3);
        EXPECT_EQ(o.socket[e.socket].phys[1004], e.t1);
        ExpectControl(f.PageHead(e.socket, e.g3, 0, 512).data(), "ULOCKPCH", e.g4);
        ExpectMap(f.PageHead(e.socket, e.g3, 1, 512).data(), kHdr1, {});
        const Bytes t1 = f.PageHead(e.socket, e.t1, 0, 2048);
        ExpectControl(t1.data(), "LOCKPCHD", e.t2);
        ExpectPartitions(t1.data() + 1024, kXsrParti, kThreeParts, 0xFF);
        ExpectMap(f.PageHead(e.socket, e.t1, 1, 512).data(), kHdr1, {});
    }
}

// Three bad boot blocks with a boot loader of six: the socket is reported, and when the host
// keeps it in the job its last boot block finds no room in blocks 0-7. It gets no block: not
// block 8, which the locked area's logical 8 holds.
TEST(GbbmAdi, BootBlocksPushedPastTheBootAreaGetNoBlock) {
    schemetest::SchemeFixture f;
    schemetest::SchemeJob job;
    job.scheme = 0xac;
    job.settings = AdiLayout() + PartitionKeys(64 * 2048, false);
    for (uint32_t b : {0u, 1u, 2u, 3u, 4u, 5u, 8u}) job.imageAt[b] = f.Block(b + 1);
    job.bad = {{3, {1, 2, 3}}, {4, {1, 3}}};
    job.policy = sim::HostStandIn::FailPolicy::Continue;
    const schemetest::SchemeOutcome o = f.RunJob(job);
    EXPECT_TRUE(o.LogHas("ng on DUT3 \n")) << o.LogFind("too many bad blocks");
    ASSERT_EQ(o.socket[3].fails.size(), 1u);
    EXPECT_EQ(o.socket[3].fails[0].op, AlgorithmTypes::READ);
    EXPECT_TRUE(o.socket[3].inJob);
    EXPECT_EQ(std::vector<ULONG>(o.socket[3].phys.begin(), o.socket[3].phys.begin() + 9),
              std::vector<ULONG>({0, 4, 5, 6, 7, schemetest::kNone, schemetest::kNone, schemetest::kNone, 8}));
    EXPECT_EQ(std::vector<ULONG>(o.socket[4].phys.begin(), o.socket[4].phys.begin() + 8),
              std::vector<ULONG>({0, 2, 4, 5, 6, 7, schemetest::kNone, schemetest::kNone}));
    for (unsigned s = 1; s <= 4; ++s) EXPECT_EQ(o.socket[s].overwrittenPages, 0u) << "socket " << s;
    EXPECT_EQ(f.DeviceBlock(3, 8), f.ImageBlock(8));
    EXPECT_EQ(o.socket[3].imageMismatch, std::vector<uint32_t>({5}));
    for (unsigned s : {1u, 2u, 4u}) EXPECT_EQ(o.socket[s].imageMismatch, std::vector<uint32_t>()) << s;
}

// 64 blocks of 4 pages: unlocked from 20, RBA 40-63; N = R = 40.
Geometry AdiSmall() {
    Geometry g;
    g.blocks = 64;
    g.pagesPerBlock = 4;
    return g;
}

TEST(GbbmAdi, ControlPagesNameT2AndCarryThreeByteCodes) {
    SchemeDriver d(AdiSmall());
    for (const auto& kv : AdiLayout(40, 24) + PartitionKeys(4 * 2048, false)) d.Set(kv.first, kv.second);
    d.ImageBlocksAt(64, {});
    ASSERT_TRUE(d.Start(0xac, {{4, {5, 12, 41}}}).Ok());
    EXPECT_TRUE(d.FailReports().empty());
    const std::array<ULONG, 5> t1 = d.Translate(44), t2 = d.Translate(45), g3 = d.Translate(42);
    EXPECT_EQ(t1[4], 63u);
    EXPECT_EQ(t2[4], 62u);
    EXPECT_EQ(g3[4], 43u);  // 40, 42, 43, 44 (41 bad)
    EXPECT_EQ(d.Translate(12)[4], 61u);
    const Bytes lpcb = d.PageData(44, 0).socket[4];
    ExpectControl(lpcb.data(), "LOCKPCHD", 62);
    ExpectPartitions(lpcb.data() + 1024, kXsrParti, kThreeParts, 0xFF);
    const Bytes lmap = d.PageData(44, 1).socket[4];
    ExpectMap(lmap.data(), kHdr1, {{12, 21}});  // block 5 (boot area) has no entry
    for (int s = 2; s < 4; ++s) ExpectMap(lmap.data() + 512 * s, kHdr1, {});
    for (const Bytes* p : {&lpcb, &lmap})
        for (int c = 0; c < 4; ++c) {
            const uint8_t* ch = p->data() + 2048 + 16 * c;
            const uint8_t* sector = p->data() + (c < 2 || p == &lmap ? 0 : 1024);
            EXPECT_EQ(Bytes(ch, ch + 8), Bytes({0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFE, 0xFF, 0xFF}));
            EXPECT_EQ(Bytes(ch + 8, ch + 11), Ecc3Ref(sector)) << "chunk " << c;
            EXPECT_TRUE(AllOf(ch + 11, 5, 0xFF));
        }
    ExpectControl(d.PageData(42, 0).socket[4].data(), "ULOCKPCH", 44);
}

TEST(GbbmAdi, RefusesAnImageThatDoesNotEndAtTheRba) {
    Geometry g = AdiSmall();
    g.imgBlocks = 60;
    SchemeDriver d(g);
    for (const auto& kv : AdiLayout(30, 24)) d.Set(kv.first, kv.second);
    d.ImageBlocksAt(60, {});
    ASSERT_TRUE(d.Build(0xac).Ok());
    schemetest::Call c = d.Init();
    EXPECT_EQ(c.code, 553u);
    EXPECT_EQ(c.message,
              "XSR with ADI solution: image of 60 blocks does not end at the RBA end 54 (RBA area: Start block + RBA area: Number of blocks)");
}

}  // namespace
