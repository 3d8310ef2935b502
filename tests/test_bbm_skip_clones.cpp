// Whole jobs under the skip clones and their relatives: the schemes that must behave as
// "Skip Bad Blocks", the ranges that tolerate no bad block, the private-area limit, the
// special mark lists judged on the devices' own bytes, the fixed block 0, "Block 0 Only".
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "AlgorithmTypes.h"
#include "BadBlockMgr.h"
#include "ErrorCodes.h"
#include "SchemeFixture.h"
#include "SimKernel.h"

namespace {

using jobtest::Op;
using schemetest::kNone;
using schemetest::SchemeFixture;
using schemetest::SchemeJob;
using schemetest::SchemeOutcome;
using FailReport = sim::HostStandIn::FailReport;

constexpr uint32_t kSpare = 2048;  // column of spare byte 0
const std::vector<Op> kFreshJob = {Op::PowerUp, Op::Program, Op::Verify};

std::vector<ULONG> Head(const std::vector<ULONG>& v, size_t n) {
    return std::vector<ULONG>(v.begin(), v.begin() + long(std::min(n, v.size())));
}
bool LogHas(const SchemeOutcome& o, const std::string& line) {
    for (const auto& l : o.eventLog)
        if (l == line) return true;
    return false;
}
std::string Fails(const std::vector<FailReport>& v) {
    std::string s;
    for (const auto& r : v) {
        char b[80];
        std::snprintf(b, sizeof b, "op%d mask%02X addr%X data%u; ", int(r.op), r.dutMask,
                      unsigned(r.address), unsigned(r.data));
        s += b;
    }
    return s;
}
std::string Report(AlgorithmTypes::DEV_OP_E op, unsigned mask, ULONG addr, unsigned data) {
    return Fails({FailReport{op, UCHAR(mask), addr, u16(data), 0}});
}
// Writes 0x00 at spare positions of page 0 of a block: a mark the device still programs over.
void Mark(SchemeFixture& f, unsigned socket, uint32_t block, std::vector<uint32_t> spare) {
    for (uint32_t c : spare) f.DeviceByteSet(socket, block, 0, kSpare + c, 0x00);
}

// ---- schemes that are "Skip Bad Blocks" under another entry -------------------------------

struct SameAsSkip {
    ULONG id;
    const char* name;
};

class SkipEquivalent : public ::testing::TestWithParam<SameAsSkip> {
protected:
    static SchemeJob Job(ULONG id) {
        SchemeJob job;
        job.scheme = id;
        job.imageBlocks = 4;
        job.bad[4] = {1, 2};
        job.bad[2] = {0};     // fails socket 2 under the base check
        job.bad[1] = {600};
        return job;
    }
    static const SchemeOutcome& Reference() {
        static SchemeOutcome ref = [] {
            SchemeFixture f;
            return f.RunJob(Job(0x1));
        }();
        return ref;
    }
};

TEST_P(SkipEquivalent, TranslatesProgramsAndReportsAsSkipBadBlocks) {
    const SameAsSkip& c = GetParam();
    const SchemeOutcome& ref = Reference();
    SchemeFixture f;
    SchemeOutcome o = f.RunJob(Job(c.id));
    ASSERT_EQ(o.results.size(), ref.results.size());
    for (size_t k = 0; k < o.results.size(); ++k)
        EXPECT_EQ(o.results[k].code, ref.results[k].code) << k << ": " << o.results[k];
    EXPECT_EQ(o.progBlocks, 1004u);
    EXPECT_EQ(o.readBlocks, 1004u);
    for (unsigned s = 1; s <= 4; ++s) {
        EXPECT_EQ(o.socket[s].phys, ref.socket[s].phys) << "socket " << s;
        EXPECT_EQ(o.socket[s].badListed, ref.socket[s].badListed) << "socket " << s;
        EXPECT_EQ(Fails(o.socket[s].fails), Fails(ref.socket[s].fails)) << "socket " << s;
        EXPECT_EQ(o.socket[s].imageMismatch, ref.socket[s].imageMismatch) << "socket " << s;
        EXPECT_EQ(o.socket[s].inJob, ref.socket[s].inJob) << "socket " << s;
    }
    EXPECT_EQ(Head(o.socket[4].phys, 4), (std::vector<ULONG>{0, 3, 4, 5}));
    EXPECT_FALSE(o.socket[2].inJob);
    EXPECT_TRUE(LogHas(o, std::string("Bad blocking scheme = ") + c.name));
    // Everything but the scheme line is the same log.
    std::vector<std::string> a(o.eventLog), b(ref.eventLog);
    for (auto* v : {&a, &b})
        for (auto& l : *v)
            if (l.rfind("Bad blocking scheme = ", 0) == 0) l.clear();
    EXPECT_EQ(a, b);
}

INSTANTIATE_TEST_SUITE_P(
    Schemes, SkipEquivalent,
    ::testing::Values(SameAsSkip{0xb5, "Skip with Atmel BBM Largepage"},
                      SameAsSkip{0x116, "Skip With 3 ByteECC"},
                      SameAsSkip{0x12b, "Skip Bad Blocks with ECC"},
                      SameAsSkip{0xc0, "Skip With Monahans ECC"},
                      SameAsSkip{0xfb, "Skip BCH24-EC"},
                      SameAsSkip{0x17, "Mirvel Navigation Skip"}),
    [](const ::testing::TestParamInfo<SameAsSkip>& i) {
        char b[16];
        std::snprintf(b, sizeof b, "Id%lX", (unsigned long)i.param.id);
        return std::string(b);
    });

// ---- ranges in which no bad block is tolerated -----------------------------------------------

struct RangeCase {
    const char* name;
    ULONG id;
    std::vector<std::pair<std::string, ULONG>> settings;
    std::map<unsigned, std::vector<uint32_t>> bad;
    std::map<unsigned, std::string> fails;          // socket -> reports
    std::map<unsigned, std::vector<ULONG>> listed;  // socket -> list
    std::map<unsigned, ULONG> found;
    std::string console;  // a debug line the job prints
    std::string log;      // an event-log line
};

class NoBadRange : public ::testing::TestWithParam<RangeCase> {};

TEST_P(NoBadRange, FailsTheSocketAtOnceAndListsOnlyOutsideTheRange) {
    const RangeCase& c = GetParam();
    SchemeFixture f;
    SchemeJob job;
    job.scheme = c.id;
    job.settings = c.settings;
    job.bad = c.bad;
    job.imageBlocks = 2;
    job.ops = kFreshJob;
    job.policy = sim::HostStandIn::FailPolicy::Continue;  // the socket stays, so the summary counts
    SchemeOutcome o = f.RunJob(job);
    for (size_t k = 0; k < o.results.size(); ++k) EXPECT_TRUE(o.results[k].Ok()) << o.results[k];
    for (unsigned s = 1; s <= 4; ++s) {
        const auto fl = c.fails.find(s);
        EXPECT_EQ(Fails(o.socket[s].fails), fl == c.fails.end() ? "" : fl->second) << s;
        const auto li = c.listed.find(s);
        EXPECT_EQ(o.socket[s].badListed, li == c.listed.end() ? std::vector<ULONG>{} : li->second) << s;
        const auto fo = c.found.find(s);
        if (fo != c.found.end()) {
            EXPECT_EQ(o.socket[s].badFound, fo->second) << s;
        }
    }
    EXPECT_EQ(f.ConsoleCount(c.console), 1u) << c.console;
    EXPECT_TRUE(LogHas(o, c.log)) << c.log;
}

TEST(NoBadRangeStop, AHostThatStopsEndsThePowerUp) {
    SchemeFixture f;
    SchemeJob job;
    job.scheme = 0x58;
    job.bad[2] = {0};
    job.ops = {Op::PowerUp};
    job.policy = sim::HostStandIn::FailPolicy::Stop;
    SchemeOutcome o = f.RunJob(job);
    EXPECT_TRUE(o.results[0].raised);
    EXPECT_EQ(o.results[0].error, ERR_ALG_FAILED);
    EXPECT_EQ(Fails(o.socket[2].fails), Report(AlgorithmTypes::READ, 0x04, 0x800, 0));
}

INSTANTIATE_TEST_SUITE_P(
    Rules, NoBadRange,
    ::testing::Values(
        RangeCase{"SolvarinBlock9", 0x58, {}, {{4, {9, 10}}},
                  {{4, Report(AlgorithmTypes::READ, 0x01, 0x9800, 0)}}, {{4, {10}}}, {{4, 2}},
                  "BBMgr_Skip_Solvarin::ReportBadBlock() ERROR:  badblk#9 found within the "
                  "block#0~#9 is not allowed\n",
                  "Skt4 bad blocks= < 2> found(only  1 listed) 10,"},
        RangeCase{"RgbArea100To103", 0x5e,
                  {{"Required good block area: Start block", 100},
                   {"Required good block area: Number of blocks", 4}},
                  {{3, {103}}, {2, {99, 104}}},
                  {{3, Report(AlgorithmTypes::READ, 0x02, (103u << 12) + 0x800, 0)}},
                  {{2, {99, 104}}}, {{3, 1}},
                  "BBMgr_Skip_RGB::ReportBadBlock() ERROR:  badblk#103 found within the "
                  "block#100~#103 is not allowed\n",
                  "Skt3 bad blocks= < 1> found(only  0 listed)"}),
    [](const ::testing::TestParamInfo<RangeCase>& i) { return std::string(i.param.name); });

TEST(NoBadRangeSettings, RgbStopsInitializeWithoutEitherKey) {
    const char* kStart = "Required good block area: Start block";
    const char* kCount = "Required good block area: Number of blocks";
    for (const char* missing : {kStart, kCount}) {
        SchemeFixture f;
        f.Scheme(0x5e);
        if (missing != kStart) f.Set(kStart, 100);
        if (missing != kCount) f.Set(kCount, 4);
        const jobtest::OpResult r = f.Init();
        EXPECT_TRUE(r.raised);
        EXPECT_EQ(r.error, ERR_ALG_FAILED);
        EXPECT_EQ(r.message, std::string("Missed Special Feature '") + missing + "'");
    }
}

// ---- the private area ------------------------------------------------------------------

TEST(SkipPrivateArea, LimitsTheJobToTheAreaAndRefusesTooLargeOrMissingValues) {
    struct Row {
        bool set;
        ULONG blocks;
        ULONG prog;            // 0 = Initialize refused
        const char* message;
    } rows[] = {
        {true, 1004, 1004, ""},
        {true, 40, 40, ""},
        {true, 1005, 0, "the value of 'Blocks of Private Area' is over range!"},
        {false, 0, 0, "Missed Special Feature 'Blocks of Private Area'"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.blocks);
        SchemeFixture f;
        if (r.prog == 0) {
            f.Scheme(0x6b);
            if (r.set) f.Set("Blocks of Private Area", r.blocks);
            const jobtest::OpResult res = f.Init();
            EXPECT_TRUE(res.raised);
            EXPECT_EQ(res.error, ERR_ALG_FAILED);
            EXPECT_EQ(res.message, r.message);
            continue;
        }
        SchemeJob job;
        job.scheme = 0x6b;
        job.settings = {{"Blocks of Private Area", r.blocks}};
        job.bad[3] = {10};
        job.imageBlocks = 2;
        job.ops = kFreshJob;
        SchemeOutcome o = f.RunJob(job);
        for (const auto& res : o.results) EXPECT_TRUE(res.Ok()) << res;
        EXPECT_EQ(o.progBlocks, r.prog);
        EXPECT_EQ(o.readBlocks, r.prog);
        // The last logical block of the area lies past the area's end where a bad block
        // sits inside it; only the device end is a limit.
        EXPECT_EQ(o.socket[3].phys[r.prog - 1], r.prog);
        EXPECT_TRUE(o.socket[3].imageMismatch.empty());
    }
}

// ---- special mark lists, judged on the devices' bytes -------------------------------------

struct MarkCase {
    const char* name;
    ULONG id;
    std::vector<std::pair<std::string, ULONG>> settings;
    // socket -> block -> spare positions written 0x00 on page 0
    std::map<unsigned, std::map<uint32_t, std::vector<uint32_t>>> marks;
    std::map<unsigned, std::vector<ULONG>> listed;
};

class SpecialMarks : public ::testing::TestWithParam<MarkCase> {};

TEST_P(SpecialMarks, BlockIsBadExactlyWhenItsListSaysSo) {
    const MarkCase& c = GetParam();
    SchemeFixture f;
    for (const auto& s : c.marks)
        for (const auto& b : s.second) Mark(f, s.first, b.first, b.second);
    SchemeJob job;
    job.scheme = c.id;
    job.settings = c.settings;
    job.imageBlocks = 2;
    job.ops = {Op::PowerUp};
    SchemeOutcome o = f.RunJob(job);
    ASSERT_TRUE(o.results[0].Ok()) << o.results[0];
    for (unsigned s = 1; s <= 4; ++s) {
        const auto li = c.listed.find(s);
        EXPECT_EQ(o.socket[s].badListed, li == c.listed.end() ? std::vector<ULONG>{} : li->second)
            << "socket " << s;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Lists, SpecialMarks,
    ::testing::Values(
        // ALL at 0, 5 and the offset: bad only when all three differ; the masks setting
        // means nothing on an 8-bit bus.
        MarkCase{"BBMarkOffset48", 0x3c,
                 {{"Bad Block Marker Offset", 48}, {"Bad Block Mark Masks", 2}},
                 {{4, {{3, {0, 5, 48}}, {4, {0, 5}}, {5, {5, 48}}}},
                  {3, {{6, {0, 48}}, {7, {0, 5, 48}}}}},
                 {{4, {3}}, {3, {7}}}},
        MarkCase{"BBMarkOffset31IsTheEnd", 0x3c, {{"Bad Block Marker Offset", 31}},
                 {{4, {{3, {0, 5}}}}}, {{4, {3}}}},
        // ALL at 0, 1 and 5.
        MarkCase{"Tlvn4c", 0x92, {},
                 {{4, {{3, {0, 1, 5}}, {4, {0, 1}}, {5, {0}}}}}, {{4, {3}}}},
        // Spare byte 5 alone; byte 0 is not looked at.
        MarkCase{"Corsifax", 0x96, {}, {{2, {{6, {5}}, {7, {0}}}}}, {{2, {6}}}},
        // Not announced: the algorithm keeps its own mark at spare byte 0.
        MarkCase{"SolvarinListNotUsed", 0x58, {}, {{2, {{16, {5, 21, 37, 53}}, {17, {0}}}}},
                 {{2, {17}}}}),
    [](const ::testing::TestParamInfo<MarkCase>& i) { return std::string(i.param.name); });

TEST(SpecialMarks, BBMarkRefusesAnOffsetPastTheSpareAreaAndAMissingOne) {
    struct Row {
        bool set;
        ULONG offset;
        const char* message;
    } rows[] = {
        {true, 64, "Invalid setting for \"Bad Block Marker Offset\": 64 (spare positions 0 to 63)"},
        {false, 0, "Missing parameter: Bad Block Marker Offset"},
    };
    for (const Row& r : rows) {
        SchemeFixture f;
        f.Scheme(0x3c);
        if (r.set) f.Set("Bad Block Marker Offset", r.offset);
        const jobtest::OpResult res = f.Init();
        EXPECT_TRUE(res.raised);
        EXPECT_EQ(res.error, ERR_ALG_FAILED);
        EXPECT_EQ(res.message, r.message);
    }
}

TEST(Tlvn4c, BlocksZeroAndOneFailTheirSocket) {
    SchemeFixture f;
    Mark(f, 2, 1, {0, 1, 5});  // DUT 3
    Mark(f, 1, 0, {0, 1, 5});  // DUT 4
    SchemeJob job;
    job.scheme = 0x92;
    job.imageBlocks = 2;
    job.ops = kFreshJob;
    SchemeOutcome o = f.RunJob(job);
    EXPECT_EQ(Fails(o.socket[2].fails), Report(AlgorithmTypes::READ, 0x04, 0, 0));
    EXPECT_TRUE(LogHas(o, "\tIFBS block of DUT3\tis bad\n"));
    // Block 0 is reported twice: by the base check and as the MBBS block.
    EXPECT_EQ(Fails(o.socket[1].fails),
              Report(AlgorithmTypes::READ, 0x08, 0, 1) + Report(AlgorithmTypes::READ, 0x08, 0, 0));
    EXPECT_TRUE(LogHas(o, "Block 0 is bad on Skt1"));
    EXPECT_TRUE(LogHas(o, "\tMBBS block of DUT4\tis bad\n"));
    for (unsigned s : {3u, 4u}) {
        EXPECT_TRUE(o.socket[s].fails.empty());
        EXPECT_TRUE(o.socket[s].imageMismatch.empty());
    }
}

// ---- block 0 fixed -----------------------------------------------------------------------

TEST(Block0Fixed, CheckImageEccAcceptsABadBlock0AndProgramsItOmapRefusesIt) {
    for (ULONG id : {0xfeu, 0xe4u}) {
        SCOPED_TRACE(id);
        SchemeFixture f;
        Mark(f, 3, 0, {0});                     // bad by its mark, the block still works
        f.DeviceByteSet(1, 1020, 3, 100, 0x5A);  // a spare block no logical block reaches
        SchemeJob job;
        job.scheme = id;
        job.imageBlocks = 3;
        // Ends before power-down: its mark re-check would count the mark that the job's own
        // erase of block 0 removed as a changed block.
        job.ops = {Op::PowerUp, Op::Erase, Op::Program, Op::Verify};
        SchemeOutcome o = f.RunJob(job);
        for (const auto& r : o.results) EXPECT_TRUE(r.Ok()) << r;
        EXPECT_EQ(o.socket[3].badListed, (std::vector<ULONG>{0}));
        if (id == 0xfe) {
            EXPECT_TRUE(o.socket[3].fails.empty());
            EXPECT_EQ(Head(o.socket[3].phys, 3), (std::vector<ULONG>{0, 2, 3}));
            EXPECT_TRUE(o.socket[3].imageMismatch.empty());  // block 0 holds logical 0
            // The erase runs through the translation: unreached blocks keep their bytes.
            EXPECT_EQ(f.DevicePage(1, 1020, 3)[100], 0x5A);
        } else {
            EXPECT_EQ(Fails(o.socket[3].fails), Report(AlgorithmTypes::READ, 0x02, 0, 1));
            EXPECT_TRUE(LogHas(o, "Block 0 is bad on Skt3"));
            EXPECT_FALSE(o.socket[3].inJob);
            EXPECT_EQ(f.DevicePage(1, 1020, 3)[100], 0xFF);
        }
        for (unsigned s : {1u, 2u, 4u}) EXPECT_TRUE(o.socket[s].imageMismatch.empty()) << s;
    }
}

// ---- Block 0 Only ------------------------------------------------------------------------

TEST(Block0Only, ProgramsBlock0AloneAndHandsOutNoBlockPastTheDevice) {
    SchemeFixture f;
    SchemeJob job;
    job.scheme = 0xd1;
    job.imageBlocks = 2;
    job.bad[4] = {3};
    job.ops = kFreshJob;
    SchemeOutcome o = f.RunJob(job);
    for (const auto& r : o.results) EXPECT_TRUE(r.Ok()) << r;
    EXPECT_EQ(o.progBlocks, 1024u);
    EXPECT_EQ(o.readBlocks, 1024u);
    // Block 0 selected, every other block (the last included) left out, then committed.
    ASSERT_EQ(o.selections.size(), 1025u + 0);
    EXPECT_EQ(o.selections[0].block, 0u);
    EXPECT_EQ(o.selections[0].on, 1);
    for (ULONG b = 1; b < 1024; ++b) {
        EXPECT_EQ(o.selections[b].kind, 1);
        EXPECT_EQ(o.selections[b].block, b);
        EXPECT_EQ(o.selections[b].on, 0);
    }
    EXPECT_EQ(o.selections.back().what, sim::HostStandIn::BlockSelectEvent::COMMIT);
    for (unsigned s = 1; s <= 4; ++s) {
        EXPECT_EQ(o.socket[s].imageMismatch, (std::vector<uint32_t>{1})) << s;  // not programmed
        EXPECT_EQ(f.DeviceBlock(s, 1), std::vector<uint8_t>(f.kBlockBytes, 0xFF));
        EXPECT_TRUE(o.socket[s].fails.empty());
    }
    // With block 3 bad on socket 4 the last logical block has no block there.
    EXPECT_EQ(o.socket[4].phys[1022], 1023u);
    ULONG phys[4] = {0, 0, 0, 0};
    f.Scheme()->BlockNumTranslate(1023, phys);
    EXPECT_EQ(phys[0], kNone);
    EXPECT_EQ(phys[1], 1023u);
}

}  // namespace
