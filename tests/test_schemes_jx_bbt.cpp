// JX stored bad-block tables (0x110, 0x12f, 0xe3, 0xf4): the table pages on every device,
// decoded here from their format (header, two-bit map, BCH-18 sector layout checked by the
// test's own division, or the 16-bit software code), the skip maps inside the partitions,
// the settings refused, and the read-back of the tables on a later job.
#include <gtest/gtest.h>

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
using schemetest::Settings;
using schemetest::operator+;
typedef std::vector<uint8_t> Bytes;

constexpr ULONG D = 1024;
const char* const G18 = "1B86700B33D15040EABE7CBE946C122DB5D0F52D3A106833230DD45006C2F2DB";

struct Part {
    ULONG start, end, length;
};
// The 64 required keys: the given partitions, the others unused.
Settings Keys(const std::vector<Part>& parts) {
    Settings s;
    for (unsigned n = 1; n <= 16; ++n) {
        const Part p = n <= parts.size() ? parts[n - 1] : Part{kNone, kNone, 0};
        const std::string k = "QMP Partition " + std::to_string(n) + " ";
        s.push_back({k + "Start", p.start});
        s.push_back({k + "End", p.end});
        s.push_back({k + "Length", p.length});
        s.push_back({k + "Attribute", 0});
    }
    return s;
}

// Factory bad blocks as this family reads them: the scheme moves the mark to spare byte 48,
// so the devices show 0x00 there too.
void BadAt48(SchemeJob& job, const std::map<unsigned, std::vector<uint32_t>>& bad) {
    job.bad = bad;
    for (const auto& sb : bad)
        for (uint32_t b : sb.second) job.faults[sb.first].push_back(schemetest::StuckBits(b, 0, 2048 + 48, 0xFF, 0x00));
}

void Apply(SchemeDriver& d, const Settings& s) {
    for (const auto& e : s) d.Set(e.first, e.second);
}

ULONG Le32(const Bytes& b, size_t at) {
    return ULONG(b[at]) | ULONG(b[at + 1]) << 8 | ULONG(b[at + 2]) << 16 | ULONG(b[at + 3]) << 24;
}
bool All(const Bytes& b, size_t from, size_t to, uint8_t v) {
    for (size_t i = from; i < to; ++i)
        if (b[i] != v) return false;
    return true;
}

// A programmed table page in the 1024 + 32 layout: the 2048 composed bytes, and whether both
// sectors are codewords of g(x) (data bits from bit 0 up, then the 252 parity bits).
Bytes Unlayout(const Bytes& page, bool& codesOk) {
    const Bytes g = ecctest::PolyFromHex(G18);
    Bytes out;
    codesOk = true;
    for (size_t s = 0; s < 2; ++s) {
        const uint8_t* d = &page[1056 * s];
        out.insert(out.end(), d, d + 1024);
        Bytes c = ecctest::Bits(d, 1024, true);
        const Bytes r = ecctest::Bits(d + 1024, 32, true);
        c.insert(c.end(), r.begin(), r.begin() + 252);
        codesOk = codesOk && ecctest::DividesGf2(g, c) && (d[1055] & 0xF0) == 0;
    }
    return out;
}

// The 16-bit software code of 256 bytes, from its definition.
USHORT SoftCode(const uint8_t* c) {
    u32 v = 0;
    for (u32 j = 0; j < 256; ++j)
        for (u32 k = 0; k < 8; ++k) {
            if (!((c[j] >> k) & 1)) continue;
            v ^= (k & 1 ? 1u : 0u) | (k & 2 ? 2u : 0u) | (k & 4 ? 4u : 0u);
            v ^= (j << 3) & 0x7F8u;
            v ^= (k & 1 ? 0u : 1u << 12) | (k & 2 ? 0u : 1u << 13);
        }
    u32 p = 0;
    for (u32 b = 1; b <= 10; ++b) p ^= (v >> b) & 1;
    p ^= (v >> 13) & 1;
    return USHORT(v | p << 15);
}

// Blocks whose two-bit entry is 00.
std::vector<ULONG> MapBad(const Bytes& map, ULONG blocks) {
    std::vector<ULONG> v;
    for (ULONG b = 0; b < blocks; ++b)
        if (((map[b / 4] >> (2 * (b % 4))) & 3) == 0) v.push_back(b);
    return v;
}

// ---- the tables of a whole job ----------------------------------------------------------------

struct JobRow {
    const char* name;
    ULONG scheme;
    Settings settings;
    bool bch;            // sector layout (else the main area as composed)
    ULONG setPages;      // table block pages from the page set
    bool softCode;       // "Hardware ECC" 0
};
void PrintTo(const JobRow& r, std::ostream* os) { *os << r.name; }
class JxTables : public ::testing::TestWithParam<JobRow> {};

// Both table copies of one socket, decoded from the device: BBT0 in block at[0], BBT1 in
// at[1]; the pages after the table pages are the image's (img[copy], a raw block).
void ExpectTables(SchemeFixture& f, const JobRow& c, unsigned s, const std::vector<ULONG>& at,
                  const std::vector<ULONG>& bad, const std::vector<Bytes>& img) {
    for (ULONG copy = 0; copy < 2; ++copy) {
        const ULONG blk = at[copy];
        SCOPED_TRACE("copy " + std::to_string(copy));
        const Bytes hp = f.DevicePage(s, blk, 0), mp = f.DevicePage(s, blk, 1);
        bool hOk = true, mOk = true;
        const Bytes h = c.bch ? Unlayout(hp, hOk) : Bytes(hp.begin(), hp.begin() + 2048);
        const Bytes m = c.bch ? Unlayout(mp, mOk) : Bytes(mp.begin(), mp.begin() + 2048);
        EXPECT_TRUE(hOk && mOk);
        EXPECT_EQ(Bytes(h.begin(), h.begin() + 4), (Bytes{0x42, 0x42, 0x54, 0x00}));
        EXPECT_EQ(Le32(h, 4), 0u);
        EXPECT_EQ(Le32(h, 8), copy);
        EXPECT_EQ(Le32(h, 12), c.bch ? D * 2 / 8 : 512u);
        EXPECT_EQ(Le32(h, 16), bad.size());
        const size_t zeroEnd = c.bch ? 64 : 31;
        EXPECT_TRUE(All(h, 20, zeroEnd, 0x00));
        EXPECT_TRUE(All(h, zeroEnd, 2048, 0xFF));
        EXPECT_EQ(MapBad(m, D), bad);
        EXPECT_TRUE(All(m, D / 4, 2048, 0xFF));
        if (!c.bch) {
            for (const Bytes* pg : {&hp, &mp}) {
                for (size_t l = 0; l < 8; ++l) {
                    const USHORT v = c.softCode ? SoftCode(&(*pg)[256 * l]) : 0xFFFF;
                    EXPECT_EQ((*pg)[2048 + 2 * l], uint8_t(v)) << l;
                    EXPECT_EQ((*pg)[2049 + 2 * l], uint8_t(v >> 8)) << l;
                }
                EXPECT_TRUE(All(*pg, 2064, 2112, 0xFF));
            }
        }
        // Pages 2 and 3 repeat the pair or carry the image, like every later page.
        for (ULONG pg = 2; pg < 5; ++pg) {
            const Bytes want = pg < c.setPages ? f.DevicePage(s, blk, pg - 2)
                                               : Bytes(img[copy].begin() + 2112 * pg, img[copy].begin() + 2112 * (pg + 1));
            EXPECT_EQ(f.DevicePage(s, blk, pg), want) << "page " << pg;
        }
    }
}

TEST_P(JxTables, EachSocketGetsItsOwnTablesInItsTwoHighestGoodBlocks) {
    const JobRow& c = GetParam();
    SchemeFixture f;
    SchemeJob job;
    job.scheme = c.scheme;
    job.settings = c.settings;
    // Socket 4: blocks 5 and 6 (map byte 1 = C3); 3: the highest block; 2: three of the last
    // four; 1: none.
    BadAt48(job, {{4, {5, 6}}, {3, {1023}}, {2, {1021, 1022, 1023}}, {1, {}}});
    job.imageAt = {{0, f.Block(1)}, {1, f.Block(2)}, {2, f.Block(3)}, {3, f.Block(4)},
                   {1022, f.Block(5)}, {1023, f.Block(6)}};
    const SchemeOutcome o = f.RunJob(job);
    schemetest::ExpectAllOk(o);
    EXPECT_EQ(o.FailedSockets(), 0u);

    const ULONG bbt0[5] = {0, 1023, 1020, 1022, 1023};
    for (unsigned s = 1; s <= 4; ++s) {
        SCOPED_TRACE("socket " + std::to_string(s));
        const std::vector<ULONG> bad(job.bad[s].begin(), job.bad[s].end());
        EXPECT_EQ(o.socket[s].phys[1023], bbt0[s]);
        EXPECT_EQ(o.socket[s].phys[1022], bbt0[s] - 1);
        EXPECT_EQ(o.socket[s].phys[5], s == 4 ? 7u : 5u);
        for (ULONG l = 0; l < 4; ++l)
            EXPECT_EQ(std::count(o.socket[s].imageMismatch.begin(), o.socket[s].imageMismatch.end(), l), 0) << l;
        EXPECT_EQ(o.socket[s].overwrittenPages, 0u);
        ExpectTables(f, c, s, {bbt0[s], bbt0[s] - 1}, bad, {f.ImageBlock(1023), f.ImageBlock(1022)});
    }
}

// An image that ends long below the table blocks: both copies still reach every socket,
// each in its socket's two highest good blocks, and their other pages stay erased.
TEST_P(JxTables, AShortImageStillGetsBothCopies) {
    const JobRow& c = GetParam();
    SchemeFixture f;
    SchemeJob job;
    job.scheme = c.scheme;
    job.settings = c.settings;
    job.imageBlocks = 2;
    BadAt48(job, {{4, {1}}, {3, {1023}}, {2, {1022}}, {1, {}}});
    const SchemeOutcome o = f.RunJob(job);
    schemetest::ExpectAllOk(o);
    EXPECT_EQ(o.FailedSockets(), 0u);
    // Socket 3: the highest block bad; 2: the block between the copies.
    const ULONG at[5][2] = {{}, {1023, 1022}, {1023, 1021}, {1022, 1021}, {1023, 1022}};
    const Bytes erased(64 * 2112, 0xFF);
    for (unsigned s = 1; s <= 4; ++s) {
        SCOPED_TRACE("socket " + std::to_string(s));
        const std::vector<ULONG> bad(job.bad[s].begin(), job.bad[s].end());
        EXPECT_EQ(o.socket[s].overwrittenPages, 0u);
        EXPECT_TRUE(o.socket[s].imageMismatch.empty());
        EXPECT_TRUE(o.socket[s].badTouched.empty());
        EXPECT_EQ(o.socket[s].phys[1023], at[s][0]);
        EXPECT_EQ(o.socket[s].phys[1022], at[s][1]);
        ExpectTables(f, c, s, {at[s][0], at[s][1]}, bad, {erased, erased});
    }
    EXPECT_EQ(f.DeviceBlock(4, 2), f.ImageBlock(1));
}

INSTANTIATE_TEST_SUITE_P(
    Schemes, JxTables,
    ::testing::Values(JobRow{"V2", 0x110, Keys({{0, 9, 4}}), true, 4, false},
                      JobRow{"V2_2PBBT", 0x12f, Keys({{0, 9, 4}}), true, 2, false},
                      JobRow{"JX", 0xe3, {{"Hardware ECC", 0}}, false, 2, true},
                      JobRow{"JX_MPF", 0xf4, Keys({{0, 9, 4}}) + Settings{{"Hardware ECC", 0}}, false, 2, true},
                      JobRow{"JX_MPF_hardware_ecc", 0xf4, Keys({{0, 9, 4}}) + Settings{{"Hardware ECC", 1}}, false, 2,
                             false}),
    [](const ::testing::TestParamInfo<JobRow>& i) { return std::string(i.param.name); });

// ---- read-back ------------------------------------------------------------------------------

class JxReadBack : public ::testing::TestWithParam<ULONG> {};

TEST_P(JxReadBack, ALaterJobTakesTheStoredTablesInsteadOfTheMarks) {
    SchemeFixture f;
    SchemeJob job;
    job.scheme = GetParam();
    // Fresh devices show no table on the first job and fall back to the marks.
    job.settings = Keys({{0, 9, 4}}) + Settings{{"bad block detection", 2}};
    BadAt48(job, {{4, {5, 6}}, {3, {1023}}, {2, {100}}, {1, {}}});
    job.imageAt = {{0, f.Block(1)}, {1022, f.Block(2)}, {1023, f.Block(3)}};
    ASSERT_TRUE(f.RunJob(job).AllOk());
    EXPECT_TRUE(f.FailReportsOf(AlgorithmTypes::READ).empty());

    // Socket 4: BBT0's header unreadable, BBT1 stands in. Socket 2: both headers gone, a
    // fresh device among programmed ones: its marks are not read.
    f.DevicePageWrite(4, 1023, 0, Bytes(2112, 0x00));
    f.DevicePageWrite(2, 1023, 0, Bytes(2112, 0xFF));
    f.DevicePageWrite(2, 1022, 0, Bytes(2112, 0xFF));
    f.NextJob();
    BadBlockMgr* m = f.Scheme();
    EXPECT_EQ(Listed(m, 4), (std::vector<ULONG>{5, 6}));
    // The highest block bad: its entry in the table is kept (the tables sit below it).
    EXPECT_EQ(Listed(m, 3), (std::vector<ULONG>{1023}));
    EXPECT_TRUE(Listed(m, 2).empty());
    EXPECT_FALSE(f.EventLogHas("Inconsistent Bad Block Info"));
    EXPECT_TRUE(Listed(m, 1).empty());
    EXPECT_TRUE(f.EventLogHas("Fresh and Reprogram devices are mixed 3"));
    const auto fr = f.FailReportsOf(AlgorithmTypes::READ);
    ASSERT_EQ(fr.size(), 1u);
    EXPECT_EQ(fr[0].dutMask, 1u << 2);  // socket 2
    EXPECT_EQ(fr[0].address, 0x4242u);
    EXPECT_EQ(fr[0].data, 1u);
}

INSTANTIATE_TEST_SUITE_P(Schemes, JxReadBack, ::testing::Values(0x110u, 0x12fu));

TEST(JxReadBackDirect, NoTableAnywhereAnswersNothing) {
    SchemeDriver d;
    Apply(d, Keys({{0, 9, 4}}));
    ASSERT_TRUE(d.Build(0x110).Ok());
    ASSERT_TRUE(d.Init().Ok());
    BadBlockMgr* m = d.Scheme();
    m->BB_InitialHandleBBMark();
    std::vector<USHORT> page(2112, 0x00FF);
    USHORT* pages[4] = {page.data(), page.data(), page.data(), page.data()};
    for (int k = 0; k < m->BB_TableGetNumPages(); ++k) m->BB_TableAnalyzeResult(k, pages);
    std::vector<UCHAR> out(D, 0xEE);
    EXPECT_EQ(m->BB_GetBadBlockInfo(out.data()), 0);
    EXPECT_EQ(out[0], 0xEE);
    EXPECT_TRUE(d.host().FailReports().empty());
}

// ---- power-down and the image's marks ---------------------------------------------------------

// The BCH forms read their mark at spare byte 48, where the second sector's parity lies in the
// table pages: power-down does not take the devices' own tables for blocks gone bad, and still
// reports a block that went bad during the job.
TEST(JxPowerDown, TheTablesParityIsNoMarkAndABlockGoneBadIsReported) {
    for (ULONG id : {0x110u, 0x12fu}) {
        SCOPED_TRACE(id);
        SchemeFixture f;
        SchemeJob job;
        job.scheme = id;
        job.settings = Keys({{0, 9, 4}});
        job.imageBlocks = 4;
        job.ops = {jobtest::Op::PowerUp, jobtest::Op::Erase, jobtest::Op::Program, jobtest::Op::Verify};
        BadAt48(job, {{4, {5}}, {3, {1023}}});
        schemetest::ExpectAllOk(f.RunJob(job));
        for (unsigned s = 1; s <= 4; ++s)
            for (ULONG blk : {s == 3 ? 1022u : 1023u, s == 3 ? 1021u : 1022u})
                ASSERT_NE(f.DevicePage(s, blk, 0)[2048 + 48], 0xFF) << "socket " << s << " block " << blk;
        // Socket 2's block 2 (image block 2) shows a mark by the end of the job.
        f.DeviceByteSet(2, 2, 0, 2048 + 48, 0x00);
        ASSERT_TRUE(f.Run(jobtest::Op::PowerDown).Ok());
        EXPECT_EQ(f.EventLogCount("Inconsistent Bad Block Info"), 1u);
        EXPECT_TRUE(f.EventLogHas("Inconsistent Bad Block Info: Block 2 was 0x0, now it's 0x4"));
        const auto reads = f.FailReportsOf(AlgorithmTypes::READ);
        ASSERT_EQ(reads.size(), 1u);
        EXPECT_EQ(reads[0].dutMask, 1u << 2);
    }
}

// A byte at spare byte 48 of an image page is a bad-block mark the target would read: the
// image is refused on every path, Turbo-Lane included.
TEST(JxImageMarks, AnImagePageWithAByteAtTheMarkIsRefusedOnEveryPath) {
    for (jobtest::Path path : {jobtest::Path::CPU, jobtest::Path::SM, jobtest::Path::TL}) {
        SCOPED_TRACE(jobtest::PathName(path));
        SchemeFixture f(path);
        SchemeJob job;
        job.scheme = 0xe3;
        job.settings = {{"Hardware ECC", 0}};
        job.image = SchemeFixture::ImageBlocksAt(4, {{0, f.Block(1)}, {1, f.Block(2)}, {2, f.Block(3)}});
        job.image[64 * 2112 + 2048 + 48] = 0x00;  // block 1, page 0
        job.stopAtFailure = true;
        const SchemeOutcome o = f.RunJob(job);
        ASSERT_GE(o.results.size(), 3u);
        const jobtest::OpResult& prog = o.results[2];
        EXPECT_TRUE(prog.raised) << prog;
        EXPECT_EQ(prog.error, UINT(ERR_ALG_FAILED));
        EXPECT_EQ(o.LogCount("Datafile has invalid bad block mark: blk=1, page=0"), 1u);
        for (unsigned s = 1; s <= 4; ++s) EXPECT_TRUE(f.PageErased(s, 1, 0)) << "socket " << s;
    }
}

// ---- maps and selections, call by call ----------------------------------------------------

TEST(JxMaps, PartitionsSkipInsideTheirBoundsAndShortSocketsFail) {
    for (ULONG id : {0x110u, 0xf4u}) {
        SCOPED_TRACE(id);
        SchemeDriver d;
        Apply(d, Keys({{0, 99, 90}, {100, 199, 10}}) + Settings{{"Hardware ECC", 1}});
        ASSERT_TRUE(d.Build(id).Ok());
        ASSERT_TRUE(d.Init().Ok());
        // Socket 4: ten bad in partition 1 (its reserve); 3: eleven; 2: a run at the start of
        // partition 2.
        const Call scan = d.ReportBad({{4, schemetest::Range(1, 11)}, {3, schemetest::Range(1, 12)},
                                       {2, {100, 101, 102}}});
        ASSERT_TRUE(scan.Ok()) << scan.Text();
        EXPECT_EQ(d.Translate(89)[4], 99u);
        EXPECT_EQ(d.Translate(89)[3], kNone);  // not into partition 2
        EXPECT_EQ(d.Translate(88)[3], 99u);
        EXPECT_EQ(d.Translate(100)[2], 103u);
        EXPECT_EQ(d.Translate(100)[1], 100u);
        EXPECT_TRUE(d.EventLogHas("Not enough blocks in partition 0 on DUT3 \n"));
        EXPECT_FALSE(d.EventLogHas("on DUT4"));
        ASSERT_EQ(d.host().FailReports().size(), 1u);
        EXPECT_EQ(d.host().FailReports()[0].dutMask, 1u << 1);
    }
}

TEST(JxMaps, RefusedReportsFailTheJob) {
    SchemeDriver d;
    Apply(d, Keys({{0, 99, 90}}));
    d.host().FailPolicySet(sim::HostStandIn::FailPolicy::Stop);
    ASSERT_TRUE(d.Build(0x110).Ok());
    ASSERT_TRUE(d.Init().Ok());
    EXPECT_EQ(d.ReportBad({{3, schemetest::Range(1, 12)}}).result, 1);
}

TEST(JxMaps, ImageBlocksOnATableCopyFailTheSocket) {
    SchemeDriver d;
    // Partition 1 reaches the device top: its last image block 1021 meets a table copy on a
    // socket with a bad block inside.
    Apply(d, Keys({{1000, 1023, 22}}));
    ASSERT_TRUE(d.Build(0x110).Ok());
    ASSERT_TRUE(d.Init().Ok());
    const Call scan = d.ReportBad({{4, {1005}}});
    ASSERT_TRUE(scan.Ok()) << scan.Text();
    EXPECT_EQ(d.Translate(1021)[4], 1022u);
    EXPECT_EQ(d.Translate(1022)[4], 1022u);
    EXPECT_TRUE(d.EventLogHas("Image block 1021 reaches the bad block table blocks on DUT4 \n"));
    ASSERT_EQ(d.host().FailReports().size(), 1u);
    EXPECT_EQ(d.host().FailReports()[0].dutMask, 1u << 0);
}

TEST(JxMaps, PlainSkipLeavesTheGapBelowTheTablesUnselected) {
    SchemeDriver d;  // 20 bad blocks per socket at most
    d.Set("Hardware ECC", 0);
    ASSERT_TRUE(d.Build(0xe3).Ok());
    ASSERT_TRUE(d.Init().Ok());
    ASSERT_TRUE(d.ReportBad({{4, {3}}, {1, {1023}}}).Ok());
    EXPECT_EQ(d.Translate(3)[4], 4u);
    EXPECT_EQ(d.Translate(1003)[4], 1004u);
    for (ULONG l : {1004u, 1021u}) {
        EXPECT_EQ(d.Translate(l)[4], kNone) << l;
        EXPECT_FALSE(d.host().BlockSelected(1, l)) << l;
    }
    EXPECT_TRUE(d.host().BlockSelected(1, 1003));
    EXPECT_EQ(d.Translate(1023)[1], 1022u);
    EXPECT_EQ(d.Translate(1022)[1], 1021u);
    EXPECT_EQ(d.ProgBlocks(), D);
}

TEST(JxMaps, SelectionOfThePartitionForms) {
    // 0x110: the gaps and the tail go, in steps from the last partition down; 0xf4: all off,
    // the data on, in one batch. Both select the table blocks.
    for (ULONG id : {0x110u, 0xf4u}) {
        SCOPED_TRACE(id);
        SchemeDriver d;
        Apply(d, Keys({{0, 99, 90}, {200, 299, 10}}) + Settings{{"Hardware ECC", 1}});
        ASSERT_TRUE(d.Build(id).Ok());
        ASSERT_TRUE(d.Init().Ok());
        for (ULONG b : {0u, 89u, 200u, 209u, 1022u, 1023u}) EXPECT_TRUE(d.host().BlockSelected(1, b)) << b;
        for (ULONG b : {90u, 99u, 150u, 199u, 210u, 1021u}) EXPECT_FALSE(d.host().BlockSelected(1, b)) << b;
        // 0x110: one commit per partition step, one for the table blocks.
        EXPECT_EQ(d.host().BlockSelectCommits(), id == 0xf4 ? 1u : 17u);
    }
}

// ---- refusals -------------------------------------------------------------------------------

// This device's pages on a 16-bit bus: 2048 words of main area, 4224 bytes a page.
schemetest::Geometry Bus16Blocks(ULONG n) {
    schemetest::Geometry g = schemetest::Geometry::Blocks(n);
    g.busWidth = 16;
    g.mainBytes = 4096;
    g.spareBytes = 128;
    return g;
}

TEST(JxSettings, RefusalsNameTheirFault) {
    const Settings ok = Keys({{0, 9, 4}});
    const Settings hw = Settings{{"Hardware ECC", 1}};
    struct Case {
        const char* name;
        ULONG scheme;
        Settings settings;
        UINT code;            // 0: accepted
        const char* message;
        schemetest::Geometry geo;
        ULONG workSpace;      // 0: the host's own
    } cases[] = {
        {"attribute missing", 0x110, schemetest::Without(ok, "QMP Partition 3 Attribute"), ERR_ALG_FAILED,
         "Missing parameter: QMP Partition 3 Attribute", {}, 0},
        {"End beyond the device", 0x12f, Keys({{0, 1025, 4}}), ERR_ALG_FAILED,
         "Partition End Address exceeds device size.", {}, 0},
        {"End on the device end", 0x110, Keys({{0, 1024, 4}}), ERR_ALG_FAILED,
         "Partition End Address exceeds device size.", {}, 0},
        {"End on the device end, older form", 0xf4, Keys({{0, 1024, 4}}) + Settings{{"Hardware ECC", 1}},
         ERR_ALG_FAILED, "Partition End Address exceeds device size.", {}, 0},
        {"out of order", 0x110, Keys({{100, 199, 10}, {0, 99, 10}}), ERR_ALG_FAILED,
         "QMP Partition 2 Start = 0 lies at or before QMP Partition 1 End = 199: partitions overlap or are out "
         "of order.",
         {}, 0},
        {"data beyond the device", 0xf4, Keys({{1000, 1023, 30}}) + Settings{{"Hardware ECC", 1}}, ERR_ALG_FAILED,
         "Partition Length is invalid value.", {}, 0},
        {"no Hardware ECC", 0xe3, {}, ERR_ALG_FAILED, "Missing parameter: Hardware ECC", {}, 0},
        {"largest map", 0x110, ok, 0, nullptr, schemetest::Geometry::Blocks(8192), 0},
        {"map beyond the page", 0x110, ok, ERR_ALG_FAILED,
         "Current only support BBT 1 page,Device block is 8196, page main area size is 2048\n",
         schemetest::Geometry::Blocks(8196), 0},
        {"map beyond the page, older form", 0xe3, {{"Hardware ECC", 1}}, ERR_ALG_FAILED,
         "Current only support BBT 1 page,Device block is 8196, page main area size is 2048\n",
         schemetest::Geometry::Blocks(8196), 0},
        // The sector layout keeps 2048 map bytes, also of a 4096-byte main area.
        {"largest map, 16-bit", 0x110, ok, 0, nullptr, Bus16Blocks(8192), 16 * 4224},
        {"map beyond the sectors, 16-bit", 0x110, ok, ERR_ALG_FAILED,
         "Current only support BBT 1 page,Device block is 8193, page main area size is 2048\n", Bus16Blocks(8193), 0},
        {"map beyond the sectors, 16-bit, 2PBBT", 0x12f, ok, ERR_ALG_FAILED,
         "Current only support BBT 1 page,Device block is 16384, page main area size is 2048\n", Bus16Blocks(16384),
         0},
        // The older form maps each partition's Start .. End in any order, but not twice.
        {"overlap, older form", 0xf4, Keys({{0, 99, 90}, {50, 149, 10}}) + hw, ERR_ALG_FAILED,
         "QMP Partition 2 Start = 50 lies inside QMP Partition 1 (blocks 0 to 99): partitions overlap.", {}, 0},
        {"overlap out of order, older form", 0xf4, Keys({{200, 299, 10}, {90, 150, 10}, {0, 99, 10}}) + hw,
         ERR_ALG_FAILED, "QMP Partition 2 Start = 90 lies inside QMP Partition 3 (blocks 0 to 99): partitions overlap.",
         {}, 0},
        {"a later partition first, older form", 0xf4, Keys({{100, 199, 10}, {0, 99, 10}}) + hw, 0, nullptr, {}, 0},
        {"End below Start, older form", 0xf4, Keys({{0, 99, 90}, {500, 100, 5}}) + hw, ERR_ALG_FAILED,
         "QMP Partition 2 End = 100 is below QMP Partition 2 Start = 500.", {}, 0},
        {"work space short", 0x110, ok, ERR_WORKSPACE, "Work Space not large enough, check Database !!!", {}, 33791},
        {"work space short, older form", 0xe3, {{"Hardware ECC", 0}}, ERR_WORKSPACE,
         "ECC config for BBT 0 \nWork Space not large enough, check Database !!!", {}, 33791},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SchemeDriver d(c.geo);
        Apply(d, c.settings);
        if (c.workSpace) d.host().WorkSpaceSizeSet(c.workSpace);
        ASSERT_TRUE(d.Build(c.scheme).Ok());
        const Call init = d.Init();
        if (c.code == 0) {
            EXPECT_TRUE(init.Ok()) << init.Text();
        } else {
            EXPECT_EQ(init.code, c.code) << init.Text();
            EXPECT_EQ(init.message, c.message);
        }
    }
    // Pages of another main area are refused when the scheme is built.
    SchemeDriver d(schemetest::Geometry::SmallPage());
    const Call b = d.Build(0x110);
    EXPECT_EQ(b.code, UINT(ERR_ALG_FAILED));
    EXPECT_EQ(b.message, "Not supported NAND GEOMETRY ");
}

}  // namespace
