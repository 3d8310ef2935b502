// Samsung GBBM schemes: GBBM2 (0x21), GBBM2_UPCB (0x1c), GBBM 2.2 for KTP images (0x5f) and
// Udra GBBM 2.2 (0x70). Control blocks, replacements and the bytes of the control pages on
// the devices, decoded here from the format: control sector = signature, 01 00, partner
// block (LE 16), eight 00; map sector = FE FC 01 00 then {bad, replacement - R} LE 16 pairs;
// 2048-byte pages = four 512-byte sectors and four 16-byte spare chunks; GBBM 2.2 chunks carry
// the inverted SmartMedia Hamming code of their sector in bytes 8-10 (the test's own code).
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <map>
#include <cstring>
#include <string>
#include <vector>

#include "HostStandIn.h"
#include "SchemeDriver.h"
#include "SchemeFixture.h"
#include "SchemeTestHelpers.h"

namespace {

using schemetest::Cat;
using schemetest::Geometry;
using schemetest::Range;
using schemetest::SchemeDriver;
using schemetest::SchemeFixture;
using schemetest::SchemeJob;
using schemetest::SchemeOutcome;
using schemetest::Settings;
using schemetest::Without;
using schemetest::operator+;
using Bytes = std::vector<uint8_t>;

// ---- the format, as the test reads it ----------------------------------------------------
// Plain SmartMedia code of 512 bytes: [0] LP07..LP00, [1] LP15..LP08, [2] CP5..CP0 LP17 LP16.
Bytes SmCode(const uint8_t* d) {
    unsigned lp[18] = {}, cp[6] = {};
    for (unsigned i = 0; i < 512; ++i) {
        const unsigned par = __builtin_popcount(d[i]) & 1;
        for (unsigned m = 0; m < 9; ++m) lp[2 * m + ((i >> m) & 1)] ^= par;
        for (unsigned bit = 0; bit < 8; ++bit)
            for (unsigned m = 0; m < 3; ++m) cp[2 * m + ((bit >> m) & 1)] ^= (d[i] >> bit) & 1;
    }
    uint8_t b0 = 0, b1 = 0, b2 = uint8_t(lp[16] | lp[17] << 1);
    for (unsigned k = 0; k < 8; ++k) b0 |= uint8_t(lp[k] << k), b1 |= uint8_t(lp[8 + k] << k);
    for (unsigned k = 0; k < 6; ++k) b2 |= uint8_t(cp[k] << (k + 2));
    return {b0, b1, b2};
}

Bytes operator+(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

Bytes Sig(const char* s) { return Bytes(s, s + 8); }

Bytes CtlSector(bool locked, ULONG partner) {
    Bytes s(512, 0xFF);
    const Bytes sig = Sig(locked ? "LOCKPCHD" : "ULOCKPCH");
    std::copy(sig.begin(), sig.end(), s.begin());
    s[8] = 1, s[9] = 0, s[10] = uint8_t(partner), s[11] = uint8_t(partner >> 8);
    std::fill(s.begin() + 12, s.begin() + 20, 0x00);
    return s;
}

struct Entry {
    ULONG bad, rel;  // bad block, replacement - R
};
Bytes MapSector(const std::vector<Entry>& e) {
    Bytes s(512, 0xFF);
    s[0] = 0xFE, s[1] = 0xFC, s[2] = 0x01, s[3] = 0x00;
    for (size_t j = 0; j < e.size(); ++j) {
        s[4 + 4 * j] = uint8_t(e[j].bad), s[5 + 4 * j] = uint8_t(e[j].bad >> 8);
        s[6 + 4 * j] = uint8_t(e[j].rel), s[7 + 4 * j] = uint8_t(e[j].rel >> 8);
    }
    return s;
}
Bytes HeaderSector() { return MapSector({}); }
Bytes FFSector() { return Bytes(512, 0xFF); }

void Put32(Bytes& b, size_t at, ULONG v) {
    for (unsigned i = 0; i < 4; ++i) b[at + i] = uint8_t(v >> (8 * i));
}
Bytes PartSector(const std::vector<std::array<ULONG, 4>>& e) {
    Bytes s(512, 0xFF);
    const Bytes sig = Sig("XSRPARTI");
    std::copy(sig.begin(), sig.end(), s.begin());
    Put32(s, 8, 0x11000);
    Put32(s, 12, ULONG(e.size()));
    for (size_t j = 0; j < e.size(); ++j)
        for (unsigned f = 0; f < 4; ++f) Put32(s, 16 + 16 * j + 4 * f, e[j][f]);
    return s;
}
Bytes InfoSector(ULONG id, ULONG size, const Bytes& inf1, const Bytes& inf2) {
    Bytes s(512, 0xFF);
    Put32(s, 0, id);
    Put32(s, 4, size);
    std::copy(inf1.begin(), inf1.begin() + std::min<size_t>(inf1.size(), 252), s.begin() + 8);
    std::copy(inf2.begin(), inf2.begin() + std::min<size_t>(inf2.size(), 252), s.begin() + 260);
    return s;
}

// A 2048 + 64-byte page of four sectors; chunk c is a control chunk (FF FF FF FF FF FE FF FF)
// where kindChunk[c], else all 0xFF; code: GBBM 2.2's inverted sector code in bytes 8-10.
Bytes Page2K(const Bytes s[4], const bool kindChunk[4], bool code) {
    Bytes p(2112, 0xFF);
    for (unsigned c = 0; c < 4; ++c) {
        std::copy(s[c].begin(), s[c].end(), p.begin() + 512 * c);
        uint8_t* ch = p.data() + 2048 + 16 * c;
        if (kindChunk[c]) ch[5] = 0xFE;
        if (code) {
            const Bytes e = SmCode(s[c].data());
            for (unsigned i = 0; i < 3; ++i) ch[8 + i] = uint8_t(~e[i]);
        }
    }
    return p;
}
Bytes Page22(const Bytes& a, const Bytes& b, bool allChunks = true) {
    const Bytes s[4] = {a, a, b, b};
    const bool k[4] = {true, true, allChunks, allChunks};
    return Page2K(s, k, true);
}

// A 512 + 16-byte page: the sector, then page field (LE 24; field < 0: none), FE FF FF, the
// sector's plain code, 00 00, FF x5 (the small spare bytes).
Bytes SmallPage(const Bytes& sector, int field) {
    Bytes p = sector;
    const Bytes e = SmCode(sector.data());
    Bytes spare;
    if (field >= 0) spare = {uint8_t(field), uint8_t(field >> 8), uint8_t(field >> 16)};
    const Bytes fixed = {0xFE, 0xFF, 0xFF, e[0], e[1], e[2], 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    spare.insert(spare.end(), fixed.begin(), fixed.end());
    spare.resize(16, 0xFF);
    p.insert(p.end(), spare.begin(), spare.end());
    return p;
}

// ---- settings ------------------------------------------------------------------------------
Settings Areas(ULONG U, ULONG R, ULONG size, ULONG uba = 0) {
    return {{"Unlocked area: Start block", U}, {"RBA area: Start block", R},
            {"RBA area: Number of blocks", size}, {"UBA area: Start block", uba}};
}
const Settings kOs = {{"OS: Start block", 0}, {"OS: Number of blocks", 1}};
Settings Ktp(ULONG n = 2) {
    Settings s = {{"NumOfPartEntry", n}, {"EPIAID", 0x1234}, {"EPIASize", 0x40}};
    for (ULONG j = 1; j <= n; ++j) {
        const std::string k = "Partition " + std::to_string(j) + " ";
        s.push_back({k + "ID", 0x10 * j});
        s.push_back({k + "Attribute", j});
        s.push_back({k + "Start", (j - 1) * 100});
        s.push_back({k + "Length", 100});
    }
    return s;
}
std::vector<std::array<ULONG, 4>> KtpEntries(ULONG n = 2) {
    std::vector<std::array<ULONG, 4>> e;
    for (ULONG j = 1; j <= n; ++j) e.push_back({0x10 * j, j, (j - 1) * 100, 100});
    return e;
}

// Image blocks: 0 and 1, the control blocks' logical blocks from n on, and the extra ones.
std::map<uint32_t, Bytes> ImageAt(ULONG n, ULONG count, std::vector<uint32_t> extra = {}) {
    std::map<uint32_t, Bytes> at;
    at[0] = SchemeFixture::Block(1);
    at[1] = SchemeFixture::Block(2);
    for (ULONG k = 0; k < count; ++k) at[n + k] = SchemeFixture::Block(10 + k);
    for (uint32_t b : extra) at[b] = SchemeFixture::Block(b);
    return at;
}

std::vector<ULONG> Slice(const std::vector<ULONG>& v, size_t from, size_t n) {
    return std::vector<ULONG>(v.begin() + long(from), v.begin() + long(from + n));
}

// ---- GBBM 2.2 (0x5f) on the job fixture: 2048-byte x8 pages ------------------------------
class GbbmKtpPath : public ::testing::TestWithParam<jobtest::Path> {};

// On the state-machine and the Turbo-Lane boards alike: built pages, never the image stream.
// The same pages whether the image holds the control blocks' logical blocks (1000-1005) or
// ends after two blocks (they are then written ahead of the job), and so under Udra.
TEST_P(GbbmKtpPath, ControlBlocksReplacementsAndPagesPerSocket) {
    const struct {
        ULONG id;
        ULONG controlInImage;  // control blocks the image holds
    } cases[] = {{0x5f, 6}, {0x5f, 0}, {0x70, 0}};
    for (const auto& c : cases) {
        const ULONG controlInImage = c.controlInImage;
        SCOPED_TRACE(std::to_string(c.id) + (controlInImage ? ": image to block 1005" : ": image of two blocks"));
        SchemeFixture f(GetParam());
        f.host().SettingDataSet("EPIAInf1", Bytes(300, 0xA1));  // longer than its field
        const Bytes inf2 = {1, 2, 3};                            // shorter: 0xFF after it
        f.host().SettingDataSet("EPIAInf2", inf2);
        SchemeJob job;
        job.scheme = c.id;
        job.settings = Areas(100, 1000, 24) + Ktp();
        job.bad = {{2, {5, 150, 1000, 1023}}, {3, {1001}}};
        job.imageAt = ImageAt(1000, controlInImage);
        const SchemeOutcome o = f.RunJob(job);
        ASSERT_TRUE(o.AllOk());
        for (unsigned s = 1; s <= 4; ++s) EXPECT_EQ(o.socket[s].overwrittenPages, 0u) << s;
        EXPECT_EQ(o.progBlocks, 1006u);
        EXPECT_EQ(o.readBlocks, 1000u);

        struct Row {
            unsigned socket;
            std::vector<ULONG> cb;    // physical control blocks of logical 1000..1005
            std::vector<Entry> umap;  // unlocked and locked map entries
            std::vector<Entry> lmap;
        } rows[] = {
            {1, {1000, 1001, 1002, 1003, 1023, 1022}, {}, {}},
            {2, {1001, 1002, 1003, 1004, 1022, 1021}, {{150, 5}}, {{5, 20}}},
            {3, {1000, 1002, 1003, 1004, 1023, 1022}, {}, {}},
        };
        const Bytes info = InfoSector(0x1234, 0x40, Bytes(252, 0xA1), inf2);
        for (const Row& r : rows) {
            SCOPED_TRACE(r.socket);
            EXPECT_EQ(Slice(o.socket[r.socket].phys, 1000, 6), r.cb);
            const ULONG fu = r.cb[2], su = r.cb[3], fl = r.cb[4], sl = r.cb[5];
            EXPECT_TRUE(f.PagesAre({
                {r.socket, fu, 0, Page22(CtlSector(false, su), info)},
                {r.socket, fu, 1, Page22(MapSector(r.umap), HeaderSector())},
                {r.socket, su, 0, Page22(CtlSector(false, fu), info)},
                {r.socket, su, 1, Page22(MapSector(r.umap), HeaderSector())},
                {r.socket, fl, 0, Page22(CtlSector(true, sl), PartSector(KtpEntries()))},
                {r.socket, fl, 1, Page22(MapSector(r.lmap), HeaderSector())},
            }));
            for (ULONG b : {r.cb[0], r.cb[1], fu, su, fl, sl}) EXPECT_TRUE(f.PageErased(r.socket, b, 2)) << b;
            for (ULONG b : {r.cb[0], r.cb[1], sl}) EXPECT_TRUE(f.PageErased(r.socket, b, 0)) << b;
        }
        EXPECT_EQ(o.socket[2].phys[5], 1020u);
        EXPECT_EQ(o.socket[2].phys[150], 1005u);
        EXPECT_EQ(o.socket[1].phys[150], 150u);
    }
}

INSTANTIATE_TEST_SUITE_P(Paths, GbbmKtpPath, ::testing::Values(jobtest::Path::SM, jobtest::Path::TL),
                         [](const ::testing::TestParamInfo<jobtest::Path>& i) { return jobtest::PathName(i.param); });

TEST(GbbmKtp, MapsFillTwoSectorsAt254AndFailTheSocketAt255) {
    SchemeFixture f;
    SchemeJob job;
    job.scheme = 0x5f;
    job.settings = Areas(100, 700, 324) + Ktp(0);
    job.bad = {{1, Range(200, 454)}, {2, Range(200, 455)}};
    job.imageAt = ImageAt(700, 6);
    const SchemeOutcome o = f.RunJob(job);
    EXPECT_TRUE(o.LogHas("Map table is too small for 255 blocks on DUT3 \n")) << o.LogFind("Map table");
    EXPECT_EQ(o.FailedSockets(), 0x2u);
    // Socket 1: 127 + 127 entries, replacements from 704 up (control blocks 700-703).
    std::vector<Entry> s0, s1;
    for (ULONG j = 0; j < 127; ++j) s0.push_back({200 + j, 4 + j}), s1.push_back({327 + j, 131 + j});
    EXPECT_TRUE(f.PagesAre({
        {1, 702, 0, Page22(CtlSector(false, 703), InfoSector(0x1234, 0x40, {}, {}))},
        {1, 702, 1, Page22(MapSector(s0), MapSector(s1))},
        {1, 1023, 0, Page22(CtlSector(true, 1022), PartSector({}))},
        {1, 1023, 1, Page22(HeaderSector(), HeaderSector())},
    }));
    EXPECT_TRUE(f.PageErased(1, 702, 2));
    EXPECT_EQ(o.socket[1].phys[453], 957u);
}

// ---- Udra (0x70): the rebuild at block 0, page 0 -------------------------------------------
TEST(GbbmUdra, EveryPassRebuildsAtBlockZeroAndKeepsThePages) {
    struct Run {
        SchemeOutcome o;
        std::vector<Bytes> pages;  // socket 1: pages 0 and 1 of its three written control blocks
    };
    auto run = [](ULONG id) {
        SchemeFixture f;
        SchemeJob job;
        job.scheme = id;
        job.settings = Areas(100, 700, 324) + Ktp(1);
        job.bad = {{1, {5, 150}}, {4, Range(200, 455)}};
        job.imageAt = ImageAt(700, 6);
        job.ops = {jobtest::Op::PowerUp, jobtest::Op::Erase, jobtest::Op::Program, jobtest::Op::Verify,
                   jobtest::Op::Erase, jobtest::Op::Program, jobtest::Op::Verify};
        Run r{f.RunJob(job), {}};
        for (ULONG b : {702u, 703u, 1023u})
            for (uint32_t p : {0u, 1u}) r.pages.push_back(f.PageHead(1, b, p, 2112));
        EXPECT_TRUE(f.PageIs(1, 702, 1, Page22(MapSector({{150, 4}}), HeaderSector())));
        return r;
    };
    const Run ktp = run(0x5f), udra = run(0x70);
    const std::string line = "Map table is too small for 255 blocks on DUT1 \n";
    // Each program and verify pass asks for block 0, page 0 once and rebuilds there.
    EXPECT_EQ(schemetest::LogCount(udra.o, line), schemetest::LogCount(ktp.o, line) + 4);
    EXPECT_EQ(udra.o.socket[4].fails.size(), ktp.o.socket[4].fails.size() + 4);
    for (const Run* r : {&ktp, &udra}) {
        for (size_t k = 0; k < r->o.results.size(); ++k) EXPECT_TRUE(r->o.results[k].Ok()) << k;
        for (unsigned s = 1; s <= 3; ++s) EXPECT_TRUE(r->o.socket[s].inJob) << s;
        EXPECT_FALSE(r->o.socket[4].inJob);
    }
    EXPECT_EQ(udra.pages, ktp.pages);
}

TEST(GbbmUdra, ARefusedFailureReportDuringTheRebuildFailsThePageRequest) {
    for (ULONG id : {0x5fu, 0x70u}) {
        SCOPED_TRACE(id);
        SchemeDriver d;
        for (const auto& kv : Areas(100, 700, 324) + Ktp(0)) d.Set(kv.first, kv.second);
        d.ImageBlocksAt(1024, {{0, d.PatternBlock(1)}});
        ASSERT_TRUE(d.Start(id, {{4, Range(200, 455)}}).Ok());
        d.host().FailPolicySet(sim::HostStandIn::FailPolicy::Stop);
        const schemetest::PageOut p = d.PageData(0, 0);
        if (id == 0x5f) {
            EXPECT_TRUE(p.call.Ok());
        } else {
            EXPECT_EQ(p.call.code, 553u);
            EXPECT_EQ(p.call.message, "Control blocks rebuild: a socket failure report was refused");
        }
        EXPECT_TRUE(d.Destroy().Ok());
        EXPECT_EQ(d.host().MemLeakReport(), "");
    }
}

// ---- GBBM 2.2 refusals and settings ----------------------------------------------------
TEST(GbbmKtp, RefusesSettingsAndLayouts) {
    const Settings good = Areas(100, 1000, 24) + Ktp(2);
    struct Row {
        Settings s;
        UINT code;
        std::string message;
        ULONG workSpace = 0;  // 0: the host's default
        ULONG imgBlocks = 0;
    } rows[] = {
        {Without(good, "Partition 2 Length"), 553, "Missing parameter: Partition 2 Length"},
        {Without(good, "EPIASize"), 553, "Missing parameter: EPIASize"},
        {Without(good, "NumOfPartEntry"), 553, "Missing parameter: NumOfPartEntry"},
        {Without(good, "NumOfPartEntry") + Settings{{"NumOfPartEntry", 32}}, 553,
         "NumOfPartEntry = 32 exceeds the 31 partition entries"},
        {Without(good, "RBA area: Number of blocks") + Settings{{"RBA area: Number of blocks", 5}}, 553,
         "RBA area: Number of blocks = 5 holds fewer than the 6 control blocks"},
        {Without(good, "RBA area: Start block") + Settings{{"RBA area: Start block", 990}}, 553,
         "RBA area is not at the end of the device"},
        {Without(good, "Unlocked area: Start block") + Settings{{"Unlocked area: Start block", 1000}}, 553,
         "Start of second partition overlaps with RBA area"},
        {Without(good, "UBA area: Start block") + Settings{{"UBA area: Start block", 200}}, 553,
         "Start of second partition is below UBA start"},
        {good, 545, "Work space of 59135 bytes holds fewer than 28 pages of 2112 bytes", 28 * 2112 - 1},
        {good, 553, "Image of 20 blocks is smaller than UBA area: Start block (0) + RBA area: Number of blocks (24)",
         0, 20},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.message);
        Geometry g;
        g.imgBlocks = r.imgBlocks;
        SchemeDriver d(g);
        for (const auto& kv : r.s) d.Set(kv.first, kv.second);
        if (r.workSpace) d.host().WorkSpaceSizeSet(r.workSpace);
        ASSERT_TRUE(d.Build(0x5f).Ok());
        const schemetest::Call c = d.Init();
        EXPECT_EQ(c.code, r.code);
        EXPECT_EQ(c.message, r.message);
        EXPECT_EQ(c.file, "BBMgr_GBBM22_KTPImageFormat.cpp");  // also what the shared skeleton raises
        EXPECT_TRUE(d.Destroy().Ok());
        EXPECT_EQ(d.host().MemLeakReport(), "");
    }
}

TEST(GbbmKtp, EmptyPartitionListAndTheSixControlBlocksSelected) {
    SchemeDriver d;
    for (const auto& kv : Areas(100, 1000, 24, 2) + Ktp(0)) d.Set(kv.first, kv.second);
    d.SetData("EPIAInf1", Bytes(10, 0x5A));
    d.ImageBlocksAt(1024, {});
    ASSERT_TRUE(d.Start(0x5f, {}).Ok());
    // UBA 2: the control blocks are logical 998 to 1003.
    std::vector<ULONG> sel;
    for (const auto& e : d.host().BlockSelectEvents())
        if (e.what == sim::HostStandIn::BlockSelectEvent::SET && e.kind == 1) sel.push_back(e.block);
    EXPECT_EQ(sel, Range(998, 1004));
    EXPECT_EQ(d.Scheme()->m_blk_bad_max, 18u);
    EXPECT_EQ(d.Translate(998)[4], 1000u);
    EXPECT_EQ(d.Translate(1003)[4], 1022u);
    EXPECT_EQ(d.Translate(0)[4], 2u);
    const schemetest::PageOut p = d.PageData(1002, 0);
    ASSERT_TRUE(p.call.Ok());
    EXPECT_EQ(p.socket[4], Page22(CtlSector(true, 1022), PartSector({})));
    EXPECT_TRUE(d.EventLogHasLine("m_usRBAStartNo=1000, m_usRBABlkAmount=24"));
    EXPECT_TRUE(d.EventLogHasLine("m_usUBAStartNo=2"));
    EXPECT_TRUE(d.EventLogHasLine("m_UnlockedAreaStartBlk=100"));
    // The byte setting's host buffer is released; only the setting's 10 bytes are copied.
    const Bytes info = d.PageData(1000, 0).socket[4];
    EXPECT_EQ(Bytes(info.begin() + 1024, info.begin() + 1536), InfoSector(0x1234, 0x40, Bytes(10, 0x5A), {}));
    EXPECT_TRUE(d.Destroy().Ok());
    EXPECT_EQ(d.host().MemLeakReport(), "");
}

TEST(GbbmKtp, SmallPagesHoldOneMapSectorAndFailBeyondIt) {
    // 512-word pages: one 127-entry map sector, so a socket listing 128 blocks is failed
    // (not only from 255 on, which would drop entries from its map).
    const ULONG N = 4096 - 200;
    std::vector<Entry> e;
    for (ULONG j = 0; j < 127; ++j) e.push_back({200 + j, 4 + j});
    {
        SchemeDriver d(Geometry::SmallPage());
        for (const auto& kv : Areas(100, N, 200) + Ktp(1)) d.Set(kv.first, kv.second);
        d.ImageBlocksAt(4096, {});
        ASSERT_TRUE(d.Start(0x5f, {{4, Range(200, 327)}, {3, Range(200, 328)}}).Ok());
        EXPECT_TRUE(d.EventLogHasLine("Map table is too small for 128 blocks on DUT2 \n"));
        EXPECT_EQ(d.FailedSockets(), 0x4u);
        const ULONG field = N * 32;
        EXPECT_EQ(d.PageData(N + 2, 1).socket[4], SmallPage(CtlSector(false, N + 3), int(field)));
        EXPECT_EQ(d.PageData(N + 2, 4).socket[4], SmallPage(MapSector(e), int(field + 2)));
        EXPECT_EQ(d.PageData(N + 2, 2).socket[4], Bytes(528, 0xFF));
        EXPECT_EQ(d.PageData(N + 4, 0).socket[4], SmallPage(CtlSector(true, 4094), 4095 * 32));
        EXPECT_EQ(d.PageData(N + 4, 3).socket[4], Bytes(PartSector(KtpEntries(1))) + Bytes(16, 0xFF));
        EXPECT_EQ(d.PageData(N + 4, 4).socket[4], SmallPage(HeaderSector(), -1));
        EXPECT_EQ(d.PageData(N + 3, 0).socket[4], Bytes(528, 0xFF));
    }
    {
        // 16-bit bus: each page is the built page with its sector again at 512; spare bytes
        // 0xFF but 5 and 21.
        Geometry g = Geometry::SmallPage();
        g.mainBytes = 1024;
        g.spareBytes = 32;
        g.busWidth = 16;
        SchemeDriver d(g);
        for (const auto& kv : Areas(100, N, 200) + Ktp(1)) d.Set(kv.first, kv.second);
        d.host().JobOptionSet(8, 1);
        d.ImageBlocksAt(4096, {});
        ASSERT_TRUE(d.Start(0x5f, {{4, Range(200, 327)}}).Ok());
        auto twice = [](const Bytes& sector) {
            Bytes p = sector + sector;
            Bytes spare(32, 0xFF);
            spare[5] = spare[21] = 0xFE;
            return p + spare;
        };
        EXPECT_EQ(d.PageData(N + 2, 0).socket[4], twice(CtlSector(false, N + 3)));
        EXPECT_EQ(d.PageData(N + 2, 1).socket[4], Bytes(1056, 0xFF));
        EXPECT_EQ(d.PageData(N + 2, 3).socket[4], twice(MapSector(e)));
        EXPECT_EQ(d.PageData(N + 4, 1).socket[4], twice(PartSector(KtpEntries(1))));
        EXPECT_EQ(d.PageData(N + 4, 2).socket[4], twice(HeaderSector()));
    }
}

// ---- GBBM2_UPCB (0x1c) on the job fixture ------------------------------------------------
TEST(GbbmUpcb, ControlPagesOverTheImageByLpcbLocation) {
    struct Row {
        ULONG loc;
        const char* line;
        uint32_t lpcbImage;  // image block the LPCB's page 0 is built on
    } rows[] = {
        {0, "m_LPCB_Location=0, Next block after UPCB#2", 1002},
        {1, "m_LPCB_Location=1, Last block of device image", 1023},
        {2, "m_LPCB_Location=2, Last block of device image (DLL handle)", 1023},
        {3, "Error: m_LPCB_Location = 3 is larger than 2", 1002},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.loc);
        SchemeFixture f;
        SchemeJob job;
        job.scheme = 0x1c;
        job.settings = Areas(100, 1000, 24) + kOs + Settings{{"LPCB location in image file", r.loc}};
        job.bad = {{2, {5, 150, 1000, 1023}}};
        job.imageAt = ImageAt(1000, 3, {1023});
        const SchemeOutcome o = f.RunJob(job);
        ASSERT_TRUE(o.AllOk());
        EXPECT_TRUE(o.LogHas(r.line));
        EXPECT_EQ(o.readBlocks, 1003u);
        struct Sock {
            unsigned s;
            ULONG u1, u2, l;
            std::vector<Entry> umap, lmap;
        } socks[] = {{1, 1000, 1001, 1023, {}, {}}, {2, 1001, 1002, 1022, {{150, 3}}, {{5, 21}}}};
        for (const Sock& k : socks) {
            SCOPED_TRACE(k.s);
            EXPECT_EQ(Slice(o.socket[k.s].phys, 1000, 3), (std::vector<ULONG>{k.u1, k.u2, k.l}));
            // Page 0: the image's page with the control page over sectors 0-1 and chunks 0-1.
            auto over = [&](uint32_t imageBlock, const Bytes& ctl) {
                const Bytes blk = f.ImageBlock(imageBlock);
                Bytes p(blk.begin(), blk.begin() + 2112);
                for (unsigned s = 0; s < 2; ++s) {
                    std::copy(ctl.begin(), ctl.end(), p.begin() + 512 * s);
                    std::fill(p.begin() + 2048 + 16 * s, p.begin() + 2064 + 16 * s, 0xFF);
                    p[2048 + 16 * s + 5] = 0xFE;
                }
                return p;
            };
            auto map = [](const std::vector<Entry>& e) {
                const Bytes s[4] = {MapSector(e), MapSector(e), HeaderSector(), HeaderSector()};
                const bool kc[4] = {true, true, true, true};
                return Page2K(s, kc, false);
            };
            EXPECT_TRUE(f.PagesAre({
                {k.s, k.u1, 0, over(1000, CtlSector(false, k.u2))},
                {k.s, k.u2, 0, over(1001, CtlSector(false, k.u1))},
                {k.s, k.l, 0, over(r.lpcbImage, CtlSector(true, k.l))},
                {k.s, k.u1, 1, map(k.umap)},
                {k.s, k.u2, 1, map(k.umap)},
                {k.s, k.l, 1, map(k.lmap)},
            }));
            EXPECT_TRUE(f.PageErased(k.s, k.u1, 2));
            EXPECT_TRUE(f.PageErased(k.s, k.l, 63));
        }
        EXPECT_EQ(o.socket[2].phys[5], 1021u);
        EXPECT_EQ(o.socket[2].phys[150], 1003u);
    }
}

// The control pages take image pages (the LPCB's: image block N + 2, or the last block with
// "LPCB location in image file" 1 or 2 on 2048-byte pages): an image ending before that
// block is refused at the scan, before anything is erased.
TEST(GbbmUpcb, AnImageEndingBeforeTheLpcbsImageBlockIsRefused) {
    const struct {
        ULONG loc;
        ULONG controlInImage;  // of logical 1000-1002, after image blocks 0 and 1
        const char* message;
    } rows[] = {
        {0, 0, "Image of 2 blocks ends before block 1002, the image page of the LPCB"},
        {1, 3, "Image of 1003 blocks ends before block 1023, the image page of the LPCB"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.loc);
        SchemeFixture f;
        SchemeJob job;
        job.scheme = 0x1c;
        job.settings = Areas(100, 1000, 24) + kOs + Settings{{"LPCB location in image file", r.loc}};
        job.imageAt = ImageAt(1000, r.controlInImage);
        job.stopAtFailure = true;
        const SchemeOutcome o = f.RunJob(job);
        ASSERT_EQ(o.results.size(), 1u);  // power-up
        EXPECT_TRUE(o.results[0].raised);
        EXPECT_EQ(o.results[0].error, 553u);
        EXPECT_EQ(o.results[0].message, r.message);
    }
    // GBBM2 (its LPCB keeps image pages too), on the 16-bit bus it is defined for.
    SchemeDriver d(Geometry::Bus16());
    for (const auto& kv : Areas(100, 1000, 24) + kOs) d.Set(kv.first, kv.second);
    d.PatternImage(2);
    const schemetest::Call c = d.Start(0x21, {});
    EXPECT_EQ(c.code, 553u);
    EXPECT_EQ(c.message, "Image of 2 blocks ends before block 1002, the image page of the LPCB");
    EXPECT_TRUE(d.Destroy().Ok());
}

TEST(GbbmUpcb, ReadBackOfTheLpcbFollowsTheLocation) {
    for (ULONG loc : {1u, 2u}) {
        SCOPED_TRACE(loc);
        SchemeDriver d;
        for (const auto& kv : Areas(100, 1000, 24) + kOs + Settings{{"LPCB location in image file", loc}})
            d.Set(kv.first, kv.second);
        d.ImageBlocksAt(1024, {{1002, d.PatternBlock(4)}, {1023, d.PatternBlock(5)}});
        ASSERT_TRUE(d.Start(0x1c, {}).Ok());
        ImagePageInfo w = d.Window(1000, 3);  // the last block lies outside this window
        UCHAR* p = nullptr;
        d.Scheme()->PageDataGetRead(1002, 3, p, w);
        const uint32_t from = loc == 1 ? 1023 : 1002;
        const Bytes want(d.Image().begin() + long((from * 64 + 3) * 2112),
                         d.Image().begin() + long((from * 64 + 4) * 2112));
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(Bytes(p, p + 2112), want);
        EXPECT_TRUE(d.Destroy().Ok());
    }
}

// ---- GBBM2 (0x21) through the registry with other page shapes ----------------------------
TEST(Gbbm2, SmallPagesServeBuiltPagesWithTheirSpareFields) {
    SchemeDriver d(Geometry::SmallPage());  // 512 + 16 bytes, 32 pages, 4096 blocks
    for (const auto& kv : Areas(100, 4072, 24, 2) + kOs) d.Set(kv.first, kv.second);
    d.PatternImage(4096);
    ASSERT_TRUE(d.Start(0x21, {{4, {5, 150, 4072, 4095}}}).Ok());
    const ULONG N = 4096 - 2 - 24;
    EXPECT_EQ(d.ProgBlocks(), N + 3);
    EXPECT_EQ(d.ReadBlocks(), N);
    EXPECT_EQ(d.Scheme()->m_blk_bad_max, 21u);
    std::vector<std::pair<int, ULONG>> sel;  // the control blocks, for program and for erase
    for (const auto& e : d.host().BlockSelectEvents())
        if (e.what == sim::HostStandIn::BlockSelectEvent::SET && e.on == 1) sel.push_back({e.kind, e.block});
    EXPECT_EQ(sel, (std::vector<std::pair<int, ULONG>>{{1, N}, {0, N}, {1, N + 1}, {0, N + 1}, {1, N + 2}, {0, N + 2}}));
    EXPECT_EQ(d.Translate(3)[4], 4093u);  // physical 5
    EXPECT_EQ(d.Translate(148)[4], 4075u);
    EXPECT_EQ(d.Translate(148)[3], 150u);
    EXPECT_EQ(d.Translate(N)[4], 4073u);
    EXPECT_EQ(d.Translate(N + 1)[4], 4074u);
    EXPECT_EQ(d.Translate(N + 2)[4], 4094u);
    EXPECT_EQ(d.Translate(N + 2)[1], 4095u);
    std::array<ULONG, 5> none;
    EXPECT_FALSE(d.Translate(N + 3, none).Ok());

    auto page = SmallPage;
    struct Row {
        ULONG k, page;
        Bytes want;  // empty: the image page
    } rows[] = {
        {0, 0, page(CtlSector(false, 4074), 4072 * 32)},
        {0, 1, page(CtlSector(false, 4074), 4072 * 32)},
        {0, 2, Bytes(528, 0xFF)},
        {0, 4, page(MapSector({{150, 3}}), 4072 * 32 + 2)},
        {0, 31, page(MapSector({{150, 3}}), 4072 * 32 + 2)},
        {1, 0, Bytes(528, 0xFF)},
        {2, 1, page(CtlSector(true, 4094), 4095 * 32)},
        {2, 3, {}},
        {2, 5, page(MapSector({{5, 21}}), -1)},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.k * 100 + r.page);
        const schemetest::PageOut p = d.PageData(N + r.k, r.page);
        ASSERT_TRUE(p.call.Ok()) << p.call.Text();
        if (r.want.empty()) {
            const size_t at = ((N + r.k) * 32 + r.page) * 528;
            EXPECT_EQ(p.socket[4], Bytes(d.Image().begin() + long(at), d.Image().begin() + long(at + 528)));
            continue;
        }
        EXPECT_EQ(p.mode, BadBlockMgr::DATA_MODE_PER_DUT);
        EXPECT_EQ(p.socket[4], r.want);
    }
    EXPECT_EQ(d.PageData(N + 3, 0).call.code, 40u);
    EXPECT_EQ(d.PageData(N, 32).call.code, 40u);
}

// Swaps the two bytes of each 16-bit word.
Bytes Swapped(Bytes b) {
    for (size_t i = 0; i + 1 < b.size(); i += 2) std::swap(b[i], b[i + 1]);
    return b;
}

TEST(Gbbm2, SixteenBitPagesAssembleWithAndWithoutTheLaneSwap) {
    for (int option : {1, 0}) {
        SCOPED_TRACE(option);
        const bool swap = option == 0;
        SchemeDriver d(Geometry::Bus16());  // 1024 words, 2048 + 64 bytes
        for (const auto& kv : Areas(100, 1000, 24) + kOs) d.Set(kv.first, kv.second);
        d.host().JobOptionSet(8, option);
        d.ImageBlocksAt(1024, {{1002, d.PatternBlock(7)}});
        ASSERT_TRUE(d.Start(0x21, {{4, {5, 150, 1000, 1023}}}).Ok());
        auto lane = [&](const Bytes& b) { return swap ? Swapped(b) : b; };
        Bytes chunk(16, 0xFF);
        chunk[5] = 0xFE;
        auto page = [&](const Bytes s[4], const bool kc[4]) {
            Bytes p(2112, 0xFF);
            for (unsigned c = 0; c < 4; ++c) {
                const Bytes sec = lane(s[c]);
                std::copy(sec.begin(), sec.end(), p.begin() + 512 * c);
                if (kc[c]) {
                    const Bytes ch = lane(chunk);
                    std::copy(ch.begin(), ch.end(), p.begin() + 2048 + 16 * c);
                }
            }
            return p;
        };
        const Bytes ctl[4] = {CtlSector(false, 1002), CtlSector(false, 1002), FFSector(), FFSector()};
        const bool kc0[4] = {true, true, false, false};
        const Bytes map[4] = {MapSector({{150, 3}}), MapSector({{150, 3}}), HeaderSector(), HeaderSector()};
        const bool kcAll[4] = {true, true, true, true};
        const ULONG N = 1000;
        schemetest::PageOut p0 = d.PageData(N, 0);
        ASSERT_TRUE(p0.call.Ok()) << p0.call.Text();
        EXPECT_EQ(p0.socket[4], page(ctl, kc0));
        if (swap) {
            EXPECT_EQ(Bytes(p0.socket[4].begin(), p0.socket[4].begin() + 10),
                      (Bytes{0x4C, 0x55, 0x43, 0x4F, 0x50, 0x4B, 0x48, 0x43, 0x00, 0x01}));
        }
        EXPECT_EQ(d.PageData(N, 1).socket[4], page(map, kcAll));
        EXPECT_EQ(d.PageData(N, 2).socket[4], Bytes(2112, 0xFF));
        EXPECT_EQ(d.PageData(N + 1, 0).socket[4], Bytes(2112, 0xFF));
        // The LPCB's page 0 keeps the image's sectors 2-3 and chunks 2-3.
        Bytes want(d.Image().begin() + long(1002 * 64 * 2112), d.Image().begin() + long((1002 * 64 + 1) * 2112));
        const Bytes l = lane(CtlSector(true, 1022)), lc = lane(chunk);
        for (unsigned s = 0; s < 2; ++s) {
            std::copy(l.begin(), l.end(), want.begin() + 512 * s);
            std::copy(lc.begin(), lc.end(), want.begin() + 2048 + 16 * s);
        }
        EXPECT_EQ(d.PageData(N + 2, 0).socket[4], want);
        const Bytes lmap[4] = {MapSector({{5, 21}}), MapSector({{5, 21}}), HeaderSector(), HeaderSector()};
        EXPECT_EQ(d.PageData(N + 2, 1).socket[4], page(lmap, kcAll));
        EXPECT_TRUE(d.Destroy().Ok());
        EXPECT_EQ(d.host().MemLeakReport(), "");
    }
}

TEST(Gbbm2, MapLimitRefusalsAndUndefinedPageShapes) {
    {
        // 127 listed blocks are mapped (ending at byte 511); 128 fail the socket.
        SchemeDriver d(Geometry::SmallPage());
        for (const auto& kv : Areas(100, 3896, 200) + kOs) d.Set(kv.first, kv.second);
        d.ImageBlocksAt(4096, {});
        const schemetest::Call c = d.Start(0x21, {{4, Range(200, 327)}, {3, Range(200, 328)}});
        ASSERT_TRUE(c.Ok()) << c.Text();
        EXPECT_TRUE(d.EventLogHasLine("Map table is too small for 128 blocks on DUT2 \n"));
        EXPECT_EQ(d.FailedSockets(), 0x4u);
        std::vector<Entry> e;
        for (ULONG j = 0; j < 127; ++j) e.push_back({200 + j, 2 + j});
        const Bytes got = d.PageData(4096 - 200, 4).socket[4];
        EXPECT_EQ(Bytes(got.begin(), got.begin() + 512), MapSector(e));
    }
    {
        // 2048-word pages: control blocks are not defined; data blocks are the image's.
        SchemeDriver d;
        for (const auto& kv : Areas(100, 1000, 24) + kOs) d.Set(kv.first, kv.second);
        d.ImageBlocksAt(1024, {{0, d.PatternBlock(1)}});
        ASSERT_TRUE(d.Start(0x21, {}).Ok());
        EXPECT_TRUE(d.PageData(0, 0).call.Ok());
        const schemetest::PageOut p = d.PageData(1000, 0);
        EXPECT_EQ(p.call.code, 552u);
        EXPECT_EQ(p.call.message, "Under development.");
    }
    const Settings good = Areas(100, 1000, 24, 2) + kOs;
    struct Row {
        Settings s;
        std::string message;
    } rows[] = {
        {Without(good, "OS: Start block"), "Missing parameter: OS: Start block"},
        {Without(good, "RBA area: Number of blocks") + Settings{{"RBA area: Number of blocks", 2}},
         "RBA area: Number of blocks = 2 holds fewer than the 3 control blocks"},
        {Without(good, "RBA area: Start block") + Settings{{"RBA area: Start block", 1010}}, "RBA area exceeds device size."},
        {Without(good, "UBA area: Start block") + Settings{{"UBA area: Start block", 1000}}, "UBA start block is in RBA area."},
        {Without(good, "UBA area: Start block") + Settings{{"UBA area: Start block", 1024}}, "UBA area exceeds device size."},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.message);
        SchemeDriver d(Geometry::Bus16());
        for (const auto& kv : r.s) d.Set(kv.first, kv.second);
        ASSERT_TRUE(d.Build(0x21).Ok());
        const schemetest::Call c = d.Init();
        EXPECT_EQ(c.code, 553u);
        EXPECT_EQ(c.message, r.message);
        EXPECT_EQ(c.file, "BBMgr_GBBM2.cpp");
    }
}

TEST(GbbmKtp, SixteenBitLaneSwapComesBeforeTheSectorCodes) {
    SchemeDriver d(Geometry::Bus16());  // 1024 words
    for (const auto& kv : Areas(100, 1000, 24) + Ktp(1)) d.Set(kv.first, kv.second);
    d.host().JobOptionSet(8, 0);  // the other byte lane: built pages swapped
    d.ImageBlocksAt(1024, {});
    ASSERT_TRUE(d.Start(0x5f, {{4, {1023}}}).Ok());
    // The chunk's code is that of the swapped sector as it lands on the device.
    const Bytes ctl = Swapped(CtlSector(true, 1021)), part = Swapped(PartSector(KtpEntries(1)));
    Bytes want(2112, 0xFF);
    for (unsigned c = 0; c < 4; ++c) {
        const Bytes& sec = c < 2 ? ctl : part;
        std::copy(sec.begin(), sec.end(), want.begin() + 512 * c);
        want[2048 + 16 * c + 4] = 0xFE;
        const Bytes e = SmCode(sec.data());
        for (unsigned i = 0; i < 3; ++i) want[2048 + 16 * c + 8 + i] = uint8_t(~e[i]);
    }
    EXPECT_EQ(d.PageData(1000 + 4, 0).socket[4], want);
}

TEST(GbbmUpcb, SixteenBitPartnerOfUpcb2FollowsTheLaneSwap) {
    for (int option : {1, 0}) {
        SCOPED_TRACE(option);
        SchemeDriver d(Geometry::Bus16());
        for (const auto& kv : Areas(100, 1000, 24) + kOs + Settings{{"LPCB location in image file", 0}})
            d.Set(kv.first, kv.second);
        d.host().JobOptionSet(8, option);
        d.ImageBlocksAt(1024, {{1001, d.PatternBlock(3)}});
        ASSERT_TRUE(d.Start(0x1c, {{4, {1000}}}).Ok());  // UPCB 1 = 1001 = 0x03E9, UPCB 2 = 1002
        const Bytes p = d.PageData(1001, 0).socket[4];
        const Bytes ctl = option == 0 ? Swapped(CtlSector(false, 1001)) : CtlSector(false, 1001);
        EXPECT_EQ(Bytes(p.begin(), p.begin() + 512), ctl);
        EXPECT_EQ(Bytes(p.begin() + 512, p.begin() + 1024), ctl);
        const size_t img = size_t(1001) * 64 * 2112;
        EXPECT_EQ(Bytes(p.begin() + 1024, p.begin() + 2048),
                  Bytes(d.Image().begin() + long(img + 1024), d.Image().begin() + long(img + 2048)));
    }
}

}  // namespace
