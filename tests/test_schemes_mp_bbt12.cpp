// "MP BBT with 12BitECC" (0x12e) through the registry on 2048 + 128-byte pages: the skip
// area with its good-pair rule, partition 4's replacements from the reserve, the table page
// in four 538-byte strides decoded here (records, markers, BCH-12 parity checked by the
// test's own division), the settings refused, and the page-check read-back.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ErrorCodes.h"
#include "SchemeDriver.h"
#include "SchemeFixture.h"
#include "SchemeTestHelpers.h"
#include "test_ecc_util.h"

namespace {

using schemetest::Call;
using schemetest::Geometry;
using schemetest::kNone;
using schemetest::SchemeDriver;
using schemetest::Settings;
using schemetest::operator+;
typedef std::vector<uint8_t> Bytes;

const char* const G12 = "1E4873256115A56784A6940A4C6E6D7E1205E051";

Geometry Pages2176(ULONG blocks = 1024) {
    Geometry g = Geometry::Blocks(blocks);
    g.spareBytes = 128;
    return g;
}

struct Rec {
    ULONG start, end, length;
};
// Keys 2 .. N - 1 (records 1 .. N - 2); N = parts.size() + 2.
Settings Keys(const std::vector<Rec>& parts) {
    Settings s = {{"MP BBT Totoal Partition:", ULONG(parts.size() + 2)}};
    for (size_t k = 0; k < parts.size(); ++k) {
        const std::string p = "MP BBT Partition " + std::to_string(k + 2) + " ";
        s.push_back({p + "Attribute", 0});
        s.push_back({p + "Start", parts[k].start});
        s.push_back({p + "End", parts[k].end});
        s.push_back({p + "Length", parts[k].length});
    }
    return s;
}
// Partition 2: blocks 0-2; 3: the skip area to 400 (End exclusive) with 390 image blocks from
// block 3 (7 spares); 4: blocks 500-972 with 100 image blocks, below the reserve of 51.
const Settings kLayout = Keys({{0, 3, 3}, {3, 400, 390}, {500, 973, 100}});

struct Driven {
    SchemeDriver d;
    Call init;
    explicit Driven(const Settings& s, const Geometry& g = Pages2176()) : d(g) {
        for (const auto& e : s) d.Set(e.first, e.second);
        EXPECT_TRUE(d.Build(0x12e).Ok());
        init = d.Init();
    }
};

USHORT Le16(const Bytes& b, size_t at) { return USHORT(b[at] | b[at + 1] << 8); }

TEST(MpBbt12Settings, RefusalsNameTheirFault) {
    struct Case {
        const char* name;
        Settings settings;
        Geometry geo;
        const char* message;  // nullptr: accepted
    } cases[] = {
        {"this device's 64-byte spare", kLayout, Geometry(), "Current only support 2048+128 8bit."},
        {"16-bit bus", kLayout, [] { Geometry g = Pages2176(); g.busWidth = 16; g.mainBytes = 4096; g.spareBytes = 256; return g; }(),
         "Current only support 8 bit device."},
        {"8192 blocks", kLayout, Pages2176(8192),
         "Unsupport dev_block.currently only support <= 4096: page buff should change in SW"},
        {"4096 blocks", Keys({{0, 3, 3}, {3, 400, 40}, {500, 3892, 100}}), Pages2176(4096), nullptr},
        {"no partition count", schemetest::Without(kLayout, "MP BBT Totoal Partition:"), Pages2176(),
         "Missing parameter: MP BBT Totoal Partition:"},
        {"no partition 4", Keys({{0, 3, 3}, {3, 400, 40}}), Pages2176(),
         "MP BBT Totoal Partition: = 4: the table needs partitions 3 and 4 (5 to 256 partitions)."},
        {"a key missing", schemetest::Without(kLayout, "MP BBT Partition 4 Length"), Pages2176(),
         "Missing parameter: MP BBT Partition 4 Length"},
        {"data past the partition's end", Keys({{0, 3, 3}, {3, 40, 40}, {500, 973, 100}}), Pages2176(),
         "MP BBT Partition 3: Start 3 + Length 40 must not pass End 40, nor End the device (1024 blocks)."},
        {"skip area without the table blocks", Keys({{0, 2, 2}, {0, 2, 1}, {500, 973, 100}}), Pages2176(),
         "MP BBT Partition 3 End = 2: the skip area must hold blocks 1 and 2 and end by block 973."},
        {"partition 4 in the reserve", Keys({{0, 3, 3}, {3, 400, 40}, {500, 1000, 100}}), Pages2176(),
         "MP BBT Partition 4 = blocks 500 to 1000: it must lie above partition 3 (End 400) and below the reserve (973)."},
        {"partition 4 over partition 3", Keys({{0, 3, 3}, {3, 400, 40}, {300, 900, 100}}), Pages2176(),
         "MP BBT Partition 4 = blocks 300 to 900: it must lie above partition 3 (End 400) and below the reserve (973)."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Driven r(c.settings, c.geo);
        schemetest::ExpectInitOutcome(r.init, c.message);
    }
}

TEST(MpBbt12Maps, SkipAreaPairsReplacementsAndTheTablePage) {
    Driven r(kLayout);
    ASSERT_TRUE(r.init.Ok()) << r.init.Text();
    SchemeDriver& d = r.d;
    EXPECT_EQ(d.ProgBlocks(), 973u);  // R = 51
    // The spares of partition 2 and 3 leave the program selection; blocks 1 and 2 stay.
    EXPECT_TRUE(d.host().BlockSelected(1, 1));
    EXPECT_TRUE(d.host().BlockSelected(1, 392));
    EXPECT_FALSE(d.host().BlockSelected(1, 393));
    EXPECT_FALSE(d.host().BlockSelected(1, 399));
    EXPECT_FALSE(d.host().BlockSelected(1, 600));

    // Socket 4: block 8 bad, so logical 7 (on block 7) needs the pair 9/10; 3: two bad blocks
    // in partition 4 and the top block; 2: partition 3's 7 spares plus one; 1: none.
    const Call scan = d.ReportBad({{4, {8}}, {3, {510, 600, 1023}}, {2, schemetest::Range(10, 18)}});
    ASSERT_TRUE(scan.Ok()) << scan.Text();
    EXPECT_EQ(scan.result, 0);
    EXPECT_EQ(d.PhysMap(4, 0, 12), (std::vector<ULONG>{0, 1, 2, 3, 4, 5, 6, 9, 10, 11, 12, 13}));
    EXPECT_EQ(d.PhysMap(1, 0, 12), schemetest::Range(0, 12));
    EXPECT_EQ(d.Translate(510)[3], 1022u);
    EXPECT_EQ(d.Translate(600)[3], 1021u);
    EXPECT_EQ(d.Translate(511)[3], 511u);
    for (ULONG l : {400u, 450u, 499u, 973u}) EXPECT_EQ(d.Translate(l)[1], kNone) << l;
    EXPECT_TRUE(d.EventLogHas("Not enough blocks in partition 3: 8 bad, 7 spare, on DUT2 \n"));
    ASSERT_EQ(d.FailReports().size(), 1u);
    EXPECT_EQ(d.FailReports()[0].dutMask, 1u << 2);
    EXPECT_EQ(d.Translate(5)[2], kNone);

    // Socket 3's table page, read back from the strides.
    const schemetest::PageOut p = d.PageData(1, 0);
    ASSERT_EQ(p.mode, BadBlockMgr::DATA_MODE_PER_DUT);
    const Bytes& pg = p.socket[3];
    ASSERT_EQ(pg.size(), 2176u);
    Bytes area;
    for (size_t k = 0; k < 4; ++k) area.insert(area.end(), pg.begin() + 538 * k, pg.begin() + 538 * k + 512);
    std::vector<std::vector<USHORT>> recs;
    for (size_t n = 0; n < 51; ++n)
        recs.push_back({Le16(area, 8 * n), Le16(area, 8 * n + 2), Le16(area, 8 * n + 4), Le16(area, 8 * n + 6)});
    EXPECT_EQ(recs[0], (std::vector<USHORT>{0, 510, 0, 1022}));
    EXPECT_EQ(recs[1], (std::vector<USHORT>{0, 600, 0, 1021}));
    for (size_t n = 2; n < 51; ++n) EXPECT_EQ(recs[n], (std::vector<USHORT>{0xEEEE, 0xFFFE, 0, USHORT(1022 - n)})) << n;
    EXPECT_TRUE(std::all_of(area.begin() + 8 * 51, area.end(), [](uint8_t b) { return b == 0xFF; }));
    EXPECT_EQ(Bytes(pg.begin() + 512, pg.begin() + 518), (Bytes{0xBB, 0xBB, 0xFF, 0xFF, 0xFF, 0xFF}));
    const Bytes g = ecctest::PolyFromHex(G12);
    for (size_t k = 0; k < 4; ++k) {
        if (k > 0) {
            EXPECT_EQ(Bytes(pg.begin() + 538 * k + 512, pg.begin() + 538 * k + 518), Bytes(6, 0xFF)) << k;
        }
        Bytes c = ecctest::Bits(&pg[538 * k], 518, false);
        const Bytes par = ecctest::Bits(&pg[538 * k + 518], 20, false);
        c.insert(c.end(), par.begin(), par.begin() + 156);
        EXPECT_TRUE(ecctest::DividesGf2(g, c)) << "stride " << k;
        EXPECT_EQ(pg[538 * k + 537] & 0x0F, 0) << k;
    }
    EXPECT_TRUE(std::all_of(pg.begin() + 2152, pg.end(), [](uint8_t b) { return b == 0xFF; }));
    // Strides 1-3 of a page whose records fit in the first stride are all alike.
    const Bytes& p1 = p.socket[1];
    EXPECT_EQ(Bytes(p1.begin() + 1076, p1.begin() + 1614), Bytes(p1.begin() + 538, p1.begin() + 1076));
    EXPECT_EQ(d.PageData(2, 0).socket[3], pg);
    EXPECT_FALSE(d.PageData(1, 1).Programmed(3));
}

TEST(MpBbt12Maps, TheSkipWalkStopsAtTheEndOfPartition3) {
    // Partition 4 right behind partition 3's spares: a walk past block 399 would land on
    // blocks partition 4 maps onto themselves.
    Driven r(Keys({{0, 3, 3}, {3, 400, 390}, {400, 973, 100}}));
    ASSERT_TRUE(r.init.Ok()) << r.init.Text();
    SchemeDriver& d = r.d;
    // Socket 4: block 8 costs the pair 7/8 a detour, six more bad in the data; 3: seven bad in
    // the data and the spares behind them, all within the reserve test; 2: exactly the seven
    // spares used; 1: none.
    const Call scan = d.ReportBad(
        {{4, {8, 380, 381, 382, 383, 384, 385}}, {3, schemetest::Range(386, 400)},
         {2, schemetest::Range(100, 107)}});
    ASSERT_TRUE(scan.Ok()) << scan.Text();
    EXPECT_EQ(scan.result, 0);
    EXPECT_TRUE(d.EventLogHas("Not enough blocks in partition 3: block 392 passes its End 400, on DUT4 \n"));
    EXPECT_TRUE(d.EventLogHas("Not enough blocks in partition 3: block 386 passes its End 400, on DUT3 \n"));
    ASSERT_EQ(d.FailReports().size(), 2u);
    EXPECT_EQ(d.FailReports()[0].dutMask | d.FailReports()[1].dutMask, 0x3u);
    for (unsigned s : {4u, 3u})
        for (ULONG l : {385u, 392u, 406u}) EXPECT_EQ(d.Translate(l)[s], kNone) << s << " " << l;
    // The spares find no block past the end either, and need none.
    EXPECT_EQ(d.Translate(392)[2], 399u);
    for (ULONG l : {393u, 399u}) EXPECT_EQ(d.Translate(l)[2], kNone) << l;
    EXPECT_EQ(d.Translate(400)[2], 400u);
    EXPECT_EQ(d.Translate(406)[1], 406u);
}

TEST(MpBbt12Maps, BadTableBlocksAndRefusedReportsFailTheJob) {
    for (bool stop : {false, true}) {
        Driven r(kLayout);
        if (stop) r.d.host().FailPolicySet(sim::HostStandIn::FailPolicy::Stop);
        const Call scan = r.d.ReportBad({{3, {2}}});
        ASSERT_TRUE(scan.Ok()) << scan.Text();
        EXPECT_EQ(scan.result, stop ? 1 : 0);
        ASSERT_EQ(r.d.FailReports().size(), 1u);
        EXPECT_EQ(r.d.FailReports()[0].dutMask, 1u << 1);
    }
    Driven r(kLayout);
    r.d.host().FailPolicySet(sim::HostStandIn::FailPolicy::Stop);
    EXPECT_EQ(r.d.ReportBad({{1, schemetest::Range(10, 18)}}).result, 1);
}

TEST(MpBbt12ReadBack, MarkersDecideAndByte512NamesTheBadBlocks) {
    Driven r(kLayout);
    ASSERT_TRUE(r.init.Ok());
    BadBlockMgr* m = r.d.Scheme();
    EXPECT_EQ(m->BB_QueryStyle(), BadBlockMgr::BBMARK_PAGECHECK);
    EXPECT_EQ(m->BB_MarkGetNumPages(5), 2);
    std::vector<USHORT> data(2176), mask(2176), res(2176, 0);
    int page = -1;
    ASSERT_EQ(m->BB_MarkQueryPage(0, 1, page, data.data(), mask.data()), 1);
    EXPECT_EQ(page, 0);
    EXPECT_EQ(data[512], 0x00BB);
    EXPECT_EQ(data[513], 0x00BB);
    EXPECT_EQ(mask[512], 0xFF00);
    EXPECT_EQ(mask[513], 0xFF00);
    EXPECT_EQ(std::count(mask.begin(), mask.end(), USHORT(0xFFFF)), 2174);
    m->BB_MarkQueryPage(1, 7, page, data.data(), mask.data());
    EXPECT_EQ(page, 1);
    EXPECT_EQ(data[512], 0x0000);
    EXPECT_EQ(mask[513], 0xFFFF);

    auto scan = [&](UCHAR markersMissing) {
        m->BB_InitialHandleBBMark();
        for (int blk : {1, 2, 7}) {
            for (int j = 0; j < 2; ++j) {
                std::fill(res.begin(), res.end(), USHORT(0));
                const bool table = j == 0 && blk != 7;
                // Tables: the sockets whose markers differ; block 7: byte 512 differs from
                // 0x00 everywhere but on socket 4 (DUT 0), page 1.
                if (table) res[513] = markersMissing;
                else res[512] = (blk == 7 && j == 1) ? 0xE : 0xF;
                m->BB_MarkAnalyzePageResult(j, blk, res.data());
            }
        }
        std::vector<UCHAR> out(1024, 0xEE);
        const int got = m->BB_GetBadBlockInfo(out.data());
        return std::make_pair(got, out);
    };
    auto [ok, out] = scan(0);
    EXPECT_EQ(ok, 1);
    EXPECT_EQ(out[7], 0x1);
    EXPECT_EQ(out[1], 0x0);
    EXPECT_EQ(out[8], 0x0);
    EXPECT_EQ(scan(0x4).first, 0);  // socket 2 without markers: a fresh device
}

}  // namespace
