// "ST Skip Bad Blocks" (0x11d): main and mirror tables in the two highest good blocks (map
// page with BCH-18 sectors checked by the test's own division, signature page with the
// target's parity bytes), the skip map below them, the sockets refused, and the read-back of
// the main table on later jobs.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "ErrorCodes.h"
#include "SchemeFixture.h"
#include "SchemeTestHelpers.h"
#include "test_ecc_util.h"

namespace {

using schemetest::Call;
using schemetest::Listed;
using schemetest::kNone;
using schemetest::SchemeDriver;
using schemetest::SchemeFixture;
using schemetest::SchemeJob;
using schemetest::SchemeOutcome;
typedef std::vector<uint8_t> Bytes;

constexpr ULONG D = 1024;
const char* const G18 = "1B86700B33D15040EABE7CBE946C122DB5D0F52D3A106833230DD45006C2F2DB";

// Sector s of a programmed page (1024 data bytes, 32 parity bytes at 1056 s + 1024) is a
// codeword of g(x) once the upper four bits of its last parity byte are set aside; those
// bits come back in topNibble.
bool Codeword(const Bytes& page, size_t s, uint8_t& topNibble) {
    const uint8_t* d = &page[1056 * s];
    topNibble = d[1055] >> 4;
    Bytes c = ecctest::Bits(d, 1024, true);
    const Bytes r = ecctest::Bits(d + 1024, 32, true);
    c.insert(c.end(), r.begin(), r.begin() + 252);
    return ecctest::DividesGf2(ecctest::PolyFromHex(G18), c);
}

std::vector<ULONG> MapBad(const Bytes& page) {
    std::vector<ULONG> v;
    for (ULONG b = 0; b < D; ++b)
        if (((page[b / 4] >> (2 * (b % 4))) & 3) == 0) v.push_back(b);
    return v;
}

Bytes SigHead(const char* sig) {
    Bytes h(sig, sig + 4);
    h.insert(h.end(), {0x01, 0xFF, 0xFF, 0xFF});
    h.insert(h.end(), 8, 0x10);
    const char* text = "    STMicroelectronics U-Boot (stm24_0120)";
    h.insert(h.end(), text, text + std::strlen(text));
    h.push_back(0x00);
    return h;
}

TEST(StTables, MainAndMirrorInTheTwoHighestGoodBlocksOfEachSocket) {
    SchemeFixture f;
    SchemeJob job;
    job.scheme = 0x11d;
    // Socket 4: blocks 8 and 9 share map byte 2; 3: the top block and the third from the top;
    // 2: the top two (two of the last four are accepted); 1: none.
    job.bad = {{4, {8, 9}}, {3, {1021, 1023}}, {2, {1022, 1023}}, {1, {}}};
    // The image reaches the mirror's logical block (20 bad blocks allowed: 1004); the main
    // table above it is programmed ahead of the job.
    job.imageAt = {{0, f.Block(1)}, {1, f.Block(2)}, {9, f.Block(3)}, {1004, f.Block(4)}};
    const SchemeOutcome o = f.RunJob(job);
    schemetest::ExpectAllOk(o);
    EXPECT_EQ(o.FailedSockets(), 0u);
    const ULONG mirror = D - f.Scheme()->m_blk_bad_max, main = mirror + 1;
    ASSERT_EQ(mirror, 1004u);
    EXPECT_EQ(o.progBlocks, main + 1);

    const ULONG mainAt[5] = {0, 1023, 1021, 1022, 1023}, mirrorAt[5] = {0, 1022, 1020, 1020, 1022};
    for (unsigned s = 1; s <= 4; ++s) {
        SCOPED_TRACE("socket " + std::to_string(s));
        EXPECT_EQ(o.socket[s].phys[main], mainAt[s]);
        EXPECT_EQ(o.socket[s].phys[mirror], mirrorAt[s]);
        EXPECT_EQ(o.socket[s].phys[9], s == 4 ? 11u : 9u);
        EXPECT_EQ(o.socket[s].imageMismatch, std::vector<uint32_t>{mirror});  // the table, not the image
        for (int t = 0; t < 2; ++t) {
            const ULONG blk = t == 0 ? mainAt[s] : mirrorAt[s];
            SCOPED_TRACE(t == 0 ? "main" : "mirror");
            const Bytes map = f.DevicePage(s, blk, 0);
            uint8_t top = 0xF;
            EXPECT_TRUE(Codeword(map, 0, top));
            EXPECT_EQ(top, 0);
            EXPECT_TRUE(Codeword(map, 1, top));
            EXPECT_EQ(top, 0);
            EXPECT_EQ(MapBad(map), std::vector<ULONG>(job.bad[s].begin(), job.bad[s].end()));
            EXPECT_TRUE(std::all_of(map.begin() + D / 4, map.begin() + 1024, [](uint8_t b) { return b == 0xFF; }));
            if (s == 4) {
                EXPECT_EQ(map[2], 0xF0);
            }
            // The signature: its text, then 0xFF; the target's parity, which is the BCH-18
            // parity but for the upper four bits of each last byte.
            const Bytes sig = f.DevicePage(s, blk, 63);
            const Bytes head = SigHead(t == 0 ? "Bbt0" : "1tbB");
            EXPECT_EQ(Bytes(sig.begin(), sig.begin() + long(head.size())), head);
            EXPECT_TRUE(std::all_of(sig.begin() + 59, sig.begin() + 1024, [](uint8_t b) { return b == 0xFF; }));
            EXPECT_TRUE(std::all_of(sig.begin() + 1056, sig.begin() + 2080, [](uint8_t b) { return b == 0xFF; }));
            EXPECT_TRUE(Codeword(sig, 0, top));
            EXPECT_EQ(top, t == 0 ? 0x5 : 0x0);
            EXPECT_TRUE(Codeword(sig, 1, top));
            EXPECT_EQ(top, 0x3);
            for (uint32_t pg = 1; pg < 63; pg += 20) EXPECT_TRUE(f.PageErased(s, blk, pg)) << pg;
        }
    }
}

// An image that ends far below the tables: both still reach every socket.
TEST(StTables, AShortImageStillGetsBothTables) {
    SchemeFixture f;
    SchemeJob job;
    job.scheme = 0x11d;
    job.bad = {{4, {1023}}, {3, {}}, {2, {5}}, {1, {}}};
    job.imageBlocks = 2;
    const SchemeOutcome o = f.RunJob(job);
    schemetest::ExpectAllOk(o);
    EXPECT_EQ(o.FailedSockets(), 0u);
    for (unsigned s = 1; s <= 4; ++s) {
        SCOPED_TRACE("socket " + std::to_string(s));
        const ULONG mainAt = s == 4 ? 1022 : 1023;
        for (ULONG blk : {mainAt, mainAt - 1}) {
            const Bytes map = f.DevicePage(s, blk, 0);
            EXPECT_EQ(MapBad(map), std::vector<ULONG>(job.bad[s].begin(), job.bad[s].end())) << blk;
            const Bytes head = SigHead(blk == mainAt ? "Bbt0" : "1tbB");
            EXPECT_TRUE(f.PageIs(s, blk, 63, head)) << blk;
        }
        EXPECT_EQ(o.socket[s].overwrittenPages, 0u);
    }
}

TEST(StTables, LaterJobsReadTheMainTableAndRefuseMixedDevices) {
    SchemeFixture f;
    SchemeJob job;
    job.scheme = 0x11d;
    job.settings = {{"bad block detection", 2}};  // fresh devices: no table, the marks count
    job.bad = {{4, {8, 9}}, {3, {1023}}, {2, {}}, {1, {500}}};
    job.imageAt = {{0, f.Block(1)}};
    // The job stays powered: its power-down comes after the table is changed below.
    job.ops = {jobtest::Op::PowerUp, jobtest::Op::Erase, jobtest::Op::Program, jobtest::Op::Verify};
    ASSERT_TRUE(f.RunJob(job).AllOk());
    EXPECT_TRUE(f.EventLogHas("Use BBMARK_DEFAULT BB mark style As error met"));

    // Every device re-programmed: the lists come from the main tables. Socket 1's table is
    // given one more bad block before the first job's power-down, which only the table
    // knows of: the algorithm sees the lists change and drops the socket.
    Bytes map = f.DevicePage(1, 1023, 0);
    map[100 / 4] &= uint8_t(~(3u << 2 * (100 % 4)));
    f.DevicePageWrite(1, 1023, 0, map);
    f.NextJob();
    EXPECT_EQ(Listed(f.Scheme(), 4), (std::vector<ULONG>{8, 9}));
    EXPECT_EQ(Listed(f.Scheme(), 3), (std::vector<ULONG>{1023}));
    EXPECT_TRUE(Listed(f.Scheme(), 2).empty());
    EXPECT_TRUE(f.EventLogHas("Inconsistent Bad Block Info: Block 100 was 0x0, now it's 0x8"));
    EXPECT_TRUE(f.FailReportsOf(AlgorithmTypes::PROGRAM).empty());

    // Socket 2's main signature now reads as the mirror's: a new device among re-programmed
    // ones. The re-programmed sockets are reported and leave the job.
    Bytes sig = f.DevicePage(2, 1023, 63);
    std::memcpy(sig.data(), "1tbB", 4);
    f.DevicePageWrite(2, 1023, 63, sig);
    f.NextJob();
    EXPECT_TRUE(f.EventLogHas("BYTE 3 will to disable re-program ones\n"));
    const auto fr = f.FailReportsOf(AlgorithmTypes::PROGRAM);
    ASSERT_EQ(fr.size(), 1u);
    EXPECT_EQ(fr[0].dutMask, 0x3u);  // sockets 4 and 3
}

// ---- call by call -----------------------------------------------------------------------------

TEST(StMaps, SocketsWithoutRoomForTheTablesFail) {
    struct Case {
        const char* name;
        std::vector<uint32_t> bad;  // socket 3
        const char* line;           // nullptr: accepted
    } cases[] = {
        {"two of the last four", {1020, 1023}, nullptr},
        {"three of the last four", {1020, 1021, 1023}, "Can't find the block for bad block table in the last 4 blocks on SKT 3. \n"},
        // 20 blocks per socket at most: 18 below the tables leave them free, 19 do not.
        {"eighteen below", schemetest::Range(1, 19), nullptr},
        {"nineteen below", schemetest::Range(1, 20), "Image block 1003 reaches the bad block table blocks on SKT 3. \n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (bool stop : {false, true}) {
            SchemeDriver d;
            if (stop) d.host().FailPolicySet(sim::HostStandIn::FailPolicy::Stop);
            ASSERT_TRUE(d.Build(0x11d).Ok());
            ASSERT_TRUE(d.Init().Ok());
            const Call scan = d.ReportBad({{3, c.bad}});
            ASSERT_TRUE(scan.Ok()) << scan.Text();
            if (c.line == nullptr) {
                EXPECT_EQ(scan.result, 0);
                EXPECT_TRUE(d.host().FailReports().empty());
                continue;
            }
            EXPECT_TRUE(d.EventLogHas(c.line));
            ASSERT_EQ(d.host().FailReports().size(), 1u);
            EXPECT_EQ(d.host().FailReports()[0].dutMask, 1u << 1);
            EXPECT_EQ(scan.result, stop ? 1 : 0);
        }
    }
}

TEST(StSettings, GeometriesThePagesCannotServeAreRefused) {
    schemetest::Geometry bus16 = schemetest::Geometry::Blocks(8193);
    bus16.busWidth = 16;
    bus16.mainBytes = 4096;
    bus16.spareBytes = 128;
    struct Case {
        const char* name;
        schemetest::Geometry geo;
        const char* message;  // nullptr: accepted
    } cases[] = {
        {"largest map", schemetest::Geometry::Blocks(8192), nullptr},
        {"map beyond the two sectors", schemetest::Geometry::Blocks(8196),
         "ST bad block table: 8196 blocks of 2112-byte pages (20 bad blocks allowed) do not fit its pages"},
        {"map beyond the two sectors, 16-bit", bus16,
         "ST bad block table: 8193 blocks of 4224-byte pages (20 bad blocks allowed) do not fit its pages"},
        {"512-byte pages", schemetest::Geometry::SmallPage(),
         "ST bad block table: 4096 blocks of 528-byte pages (20 bad blocks allowed) do not fit its pages"},
        {"fewer blocks than bad blocks and tables", schemetest::Geometry::Blocks(21),
         "ST bad block table: 21 blocks of 2112-byte pages (20 bad blocks allowed) do not fit its pages"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SchemeDriver d(c.geo);
        ASSERT_TRUE(d.Build(0x11d).Ok());
        const Call init = d.Init();
        schemetest::ExpectInitOutcome(init, c.message);
    }
}

TEST(StMaps, TablesFollowTheImageAreaAndSkipTheOthers) {
    SchemeDriver d;
    ASSERT_TRUE(d.Build(0x11d).Ok());
    ASSERT_TRUE(d.Init().Ok());
    ASSERT_TRUE(d.ReportBad({{4, {1023, 1021}}, {2, {0 + 5}}}).Ok());
    // 20 bad blocks allowed: the mirror is logical 1004, the main table 1005.
    EXPECT_EQ(d.ProgBlocks(), 1006u);
    EXPECT_EQ(d.Translate(1005)[4], 1022u);
    EXPECT_EQ(d.Translate(1004)[4], 1020u);
    EXPECT_EQ(d.Translate(1005)[1], 1023u);
    EXPECT_EQ(d.Translate(5)[2], 6u);
    EXPECT_TRUE(d.host().BlockSelected(1, 1004));
    EXPECT_TRUE(d.host().BlockSelected(1, 1005));
    BadBlockMgr* m = d.Scheme();
    // Both tables are programmed ahead of the job, so an image ending below them gets them.
    EXPECT_EQ(m->GetNumBlocksPreProg(), 2u);
    ULONG chip[4] = {};
    EXPECT_EQ(m->GetPreProgBlock(0, chip), 1005);
    EXPECT_EQ(chip[0], 1022u);
    EXPECT_TRUE(d.EventLogHas("PreProgram (BB-table) Block # 1023 "));
    EXPECT_EQ(m->GetPreProgBlock(1, chip), 1004);
    EXPECT_EQ(chip[0], 1020u);
    EXPECT_EQ(chip[3], 1022u);
    EXPECT_TRUE(d.EventLogHas("PreProgram (BB-table) Block # 1022 "));
    // Table pages only: the pages between map and signature are not programmed.
    const schemetest::PageOut p = d.PageData(1005, 5);
    EXPECT_EQ(p.mode, BadBlockMgr::DATA_MODE_SAME);
    EXPECT_FALSE(p.Programmed(1));
}

TEST(StReadBack, RefusedReportOfMixedDevicesEndsTheJob) {
    SchemeDriver d;
    d.host().FailPolicySet(sim::HostStandIn::FailPolicy::Stop);
    ASSERT_TRUE(d.Build(0x11d).Ok());
    ASSERT_TRUE(d.Init().Ok());
    BadBlockMgr* m = d.Scheme();
    // Socket 4 shows a main signature at the top block, the others erased pages.
    std::vector<USHORT> sig(2112, 0x00FF), erased(2112, 0x00FF);
    const uint8_t head[6] = {'B', 'b', 't', '0', 0x01, 0xFF};
    for (int k = 0; k < 6; ++k) sig[k] = USHORT(head[k]);
    // Bus words as the algorithm stores them: high byte first in memory.
    for (auto* v : {&sig, &erased})
        for (USHORT& w : *v) {
            const uint8_t b[2] = {0x00, uint8_t(w)};
            std::memcpy(&w, b, 2);
        }
    m->BB_InitialHandleBBMark();
    USHORT* maps[4] = {erased.data(), erased.data(), erased.data(), erased.data()};
    USHORT* sigs[4] = {sig.data(), erased.data(), erased.data(), erased.data()};
    m->BB_TableAnalyzeResult(0, maps);
    m->BB_TableAnalyzeResult(1, sigs);
    std::vector<UCHAR> out(D, 0);
    const sim::HostError e = schemetest::Raised([&] { m->BB_GetBadBlockInfo(out.data()); });
    EXPECT_EQ(e.code, UINT(ERR_ALG_FAILED));
    ASSERT_EQ(d.host().FailReports().size(), 1u);
    EXPECT_EQ(d.host().FailReports()[0].dutMask, 1u);
    EXPECT_EQ(d.host().FailReports()[0].op, AlgorithmTypes::PROGRAM);
}

}  // namespace
