// Partition schemes with settings of their own: the skip-with-partition family (partitions in
// pages, OMAP boot copy, V21 pairs), the Qualcomm EFS schemes, the two-partition skip and the
// byte-sized partition skip. Jobs on the scheme fixture with small images; the maps of the
// whole device are read back after the job.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "AlgorithmTypes.h"
#include "BadBlockMgr.h"
#include "HostStandIn.h"
#include "SchemeFixture.h"
#include "SchemeTestHelpers.h"

namespace {

using schemetest::kNone;
using schemetest::SchemeFixture;
using schemetest::SchemeJob;
using schemetest::SchemeOutcome;
using schemetest::Cat;
using schemetest::Commits;
using schemetest::Down;
using schemetest::Erased;
using schemetest::ExpectAllOk;
using schemetest::Head;
using schemetest::Range;
using schemetest::Refusal;
using schemetest::Settings;
using schemetest::operator+;
using Ev = sim::HostStandIn::BlockSelectEvent;

constexpr ULONG kBlocks = 1024, kPpb = 64;
constexpr ULONG kBlockBytes = 2048 * 64;  // main bytes of a block

// Selection changes of one kind (0 erase, 1 program) that turn blocks on or off.
std::vector<ULONG> Changed(const SchemeOutcome& o, int kind, int on) {
    std::vector<ULONG> v;
    for (const Ev& e : o.selections)
        if (e.what == Ev::SET && e.kind == kind && e.on == on) v.push_back(e.block);
    return v;
}
// One failure report per failed socket, of the acceptance kind (READ, address 0, data 1).
void ExpectFailedAtPowerUp(const SchemeOutcome& o, unsigned socket) {
    ASSERT_EQ(o.socket[socket].fails.size(), 1u) << "socket " << socket;
    const auto& r = o.socket[socket].fails[0];
    EXPECT_EQ(r.op, AlgorithmTypes::READ);
    EXPECT_EQ(r.dutMask, 1u << (4 - socket));
    EXPECT_EQ(r.address, 0u);
    EXPECT_EQ(r.data, 1u);
    EXPECT_FALSE(o.socket[socket].inJob);
}

// Settings are refused by Initialize, or at power-up when the maps cannot serve them.
jobtest::OpResult InitRefusal(ULONG scheme, const Settings& s, SchemeFixture& f) {
    return schemetest::InitOrPowerUp(f, scheme, s, 2);
}

class Refusals : public ::testing::TestWithParam<Refusal> {};

TEST_P(Refusals, InitializeOrPowerUpRefusesWithTheMessage) {
    schemetest::ExpectRefusal(GetParam(), 2);
}

// ==== skip with partition: partitions in pages ===================================================

struct SmpPart {
    ULONG start, end, length;  // pages
};
Settings Smp(const std::vector<SmpPart>& parts, ULONG number = ~0u) {
    Settings s = {{"SMP Partition Number", number == ~0u ? ULONG(parts.size()) : number}};
    for (size_t k = 0; k < parts.size(); ++k) {
        const std::string n = "SMP Partition " + std::to_string(k + 1) + " ";
        s.push_back({n + "Start", parts[k].start});
        s.push_back({n + "End", parts[k].end});
        s.push_back({n + "Length", parts[k].length});
    }
    return s;
}
// A partition of whole blocks, as pages.
SmpPart Blocks(ULONG first, ULONG last, ULONG data) { return {first * kPpb, last * kPpb, data * kPpb}; }

TEST(SmpPages, StartAndEndRoundDownLengthRoundsUp) {
    // 6000 pages are 93.75 blocks: 94 data blocks, reserve 34 (blocks 94-127); 0x42 takes the
    // reserve out from the top and then every block behind the partition, with one commit.
    SchemeFixture f;
    SchemeJob job;
    job.scheme = 0x42;
    job.settings = Smp({{0, 8191, 6000}});
    job.ops = {jobtest::Op::PowerUp};
    SchemeOutcome o = f.RunJob(job);
    ExpectAllOk(o);
    EXPECT_EQ(Changed(o, 1, 0), Cat({Down(128, 94), Range(128, kBlocks)}));
    EXPECT_TRUE(Changed(o, 0, 0).empty());
    EXPECT_EQ(Commits(o), 1u);
    EXPECT_EQ(o.progBlocks, kBlocks);
    EXPECT_EQ(Head(o.socket[1].phys, 0, 128), Range(0, 128));
    EXPECT_EQ(o.socket[1].phys[128], kNone);

    // Start page 100 lies in block 1; End page 645 in block 10; 257 pages are 5 blocks.
    SchemeFixture g;
    job.settings = Smp({{100, 645, 257}});
    o = g.RunJob(job);
    ExpectAllOk(o);
    EXPECT_EQ(Changed(o, 1, 0), Cat({Down(11, 6), {0}, Range(11, kBlocks)}));
    EXPECT_EQ(Head(o.socket[1].phys, 0, 12), Cat({{kNone}, Range(1, 11), {kNone}}));
}

struct SelRow {
    const char* name;
    ULONG scheme;
    std::vector<ULONG> on, off;  // program selection changes, in order
};
void PrintTo(const SelRow& r, std::ostream* os) { *os << r.name; }
class SmpSelection : public ::testing::TestWithParam<SelRow> {};

TEST_P(SmpSelection, WhatLeavesTheProgramSelection) {
    // Blocks 0-99 (90 data blocks) and 200-299 (80): the gap 100-199 and the tail stay
    // selected in the OMAP classes, which take out only the reserves of partitions 2 on.
    const SelRow& c = GetParam();
    SchemeFixture f;
    SchemeJob job;
    job.scheme = c.scheme;
    job.settings = Smp({Blocks(0, 99, 90), Blocks(200, 299, 80)});
    job.ops = {jobtest::Op::PowerUp};
    SchemeOutcome o = f.RunJob(job);
    ExpectAllOk(o);
    EXPECT_EQ(Changed(o, 1, 1), c.on);
    EXPECT_EQ(Changed(o, 1, 0), c.off);
    EXPECT_EQ(Commits(o), 1u);
    // Maps: each partition from its start; nothing outside.
    for (unsigned s = 1; s <= 4; ++s) {
        EXPECT_EQ(o.socket[s].phys[0], 0u);
        EXPECT_EQ(o.socket[s].phys[150], kNone);
        EXPECT_EQ(o.socket[s].phys[250], 250u);
        EXPECT_EQ(o.socket[s].phys[300], kNone);
    }
    // The special mark list of 0x42 and V21: 64 codes, ALL-low at spare byte 0, end at 63.
    BadBlockMgr* m = f.Scheme();
    const bool list = c.scheme == 0x42 || c.scheme == 0xd7;
    EXPECT_EQ(m->HasSpecialBBmark() != 0, list);
    if (list) {
        const USHORT* codes = m->GetSpecialBBmark();
        ASSERT_NE(codes, nullptr);
        std::vector<USHORT> want(64, BBMC_NONE);
        want[0] = BBMC_ALL_LOW;
        want[63] = BBMC_END;
        EXPECT_EQ(std::vector<USHORT>(codes, codes + 64), want);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Rows, SmpSelection,
    ::testing::Values(
        SelRow{"SkipMPF", 0x42, {}, Cat({Down(300, 280), Down(100, 90), Range(100, 200), Range(300, kBlocks)})},
        SelRow{"V21", 0xd7, {}, Cat({Down(300, 280), Down(100, 90), Range(100, 200), Range(300, kBlocks)})},
        SelRow{"NoOmap", 0x95, {}, Down(300, 280)},
        // The boot area: every block but its last selected, the last taken out.
        SelRow{"OmapBoot", 0x78, Range(0, 99), Cat({{99}, Down(300, 280)})}),
    [](const ::testing::TestParamInfo<SelRow>& i) { return std::string(i.param.name); });

TEST(SmpMaps, EachSocketSkipsInsideItsPartitionAndTheShortSocketFails) {
    // Partition 1: blocks 2-6 with 3 data blocks, partition 2: blocks 7-10 with 2. Socket 3
    // has S and S+1 of partition 1 bad, socket 2 exactly partition 2's reserve, socket 1 one
    // more than partition 1's reserve.
    SchemeFixture f;
    SchemeJob job;
    job.scheme = 0x42;
    job.settings = Smp({Blocks(2, 6, 3), Blocks(7, 10, 2)});
    job.imageBlocks = 12;
    job.bad = {{3, {2, 3}}, {2, {8, 9}}, {1, {3, 4, 5}}};
    SchemeOutcome o = f.RunJob(job);
    ExpectAllOk(o);
    const std::vector<ULONG> x = {kNone, kNone};
    EXPECT_EQ(Head(o.socket[4].phys, 0, 12), Cat({x, {2, 3, 4, 5, 6, 7, 8, 9, 10}, {kNone}}));
    EXPECT_EQ(Head(o.socket[3].phys, 0, 12), Cat({x, {4, 5, 6, 7, 8, 7, 8, 9, 10}, {kNone}}));
    EXPECT_EQ(Head(o.socket[2].phys, 0, 12), Cat({x, {2, 3, 4, 5, 6, 7, 10, 11, 12}, {kNone}}));
    EXPECT_EQ(o.FailedSockets(), 0x1u);
    ExpectFailedAtPowerUp(o, 1);
    EXPECT_TRUE(o.LogHas("Not enough blocks in partition 0 on DUT1 \n"));
    EXPECT_EQ(o.LogCount("Not enough blocks"), 1u);
    // Only the data areas are programmed.
    for (unsigned s = 2; s <= 4; ++s) {
        EXPECT_EQ(o.socket[s].imageMismatch, (std::vector<uint32_t>{0, 1, 5, 6, 9, 10, 11})) << s;
        EXPECT_TRUE(o.socket[s].badTouched.empty()) << s;
    }
    EXPECT_TRUE(Erased(f.DeviceBlock(4, 5)));  // partition 1's reserve
    EXPECT_TRUE(Erased(f.DeviceBlock(4, 0)));  // in front of partition 1
}

TEST(SmpMaps, HostStopAtAReserveFailureStopsThePowerUp) {
    SchemeFixture f;
    SchemeJob job;
    job.scheme = 0x95;
    job.settings = Smp({Blocks(2, 6, 3)});
    job.bad[2] = {3, 4, 5};
    job.policy = sim::HostStandIn::FailPolicy::Stop;
    job.ops = {jobtest::Op::PowerUp};
    SchemeOutcome o = f.RunJob(job);
    ASSERT_EQ(o.results.size(), 1u);
    EXPECT_FALSE(o.results[0].Ok()) << o.results[0];
    EXPECT_TRUE(o.LogHas("Not enough blocks in partition 0 on DUT2 \n"));
}

TEST(SmpMaps, NoPartitionDeselectsEveryBlockIn0x42) {
    SchemeFixture f;
    SchemeJob job;
    job.scheme = 0x42;
    job.settings = Smp({});
    job.ops = {jobtest::Op::PowerUp};
    SchemeOutcome o = f.RunJob(job);
    ExpectAllOk(o);
    EXPECT_EQ(Changed(o, 1, 0), Range(0, kBlocks));
    EXPECT_EQ(std::count(o.socket[2].phys.begin(), o.socket[2].phys.end(), kNone), long(kBlocks));
}

TEST(SmpMarks, SettingsPlaceTheMarkAndAnOffsetAtTheEndIsRefused) {
    SchemeFixture f;
    SchemeJob job;
    job.scheme = 0xd7;
    job.settings = Smp({Blocks(0, 9, 5)}) + Settings{{"Special BB Mark Valid", 1}, {"Bad Block Marker Offset", 11}};
    job.ops = {jobtest::Op::PowerUp};
    ExpectAllOk(f.RunJob(job));
    const USHORT* codes = f.Scheme()->GetSpecialBBmark();
    ASSERT_NE(codes, nullptr);
    std::vector<USHORT> want(64, BBMC_NONE);
    want[0] = want[11] = BBMC_ALL_LOW;
    want[63] = BBMC_END;
    EXPECT_EQ(std::vector<USHORT>(codes, codes + 64), want);
}

// Other geometries, through the registry: the list on 512-byte pages and on a 16-bit bus,
// where "Bad Block Mark Masks" picks the byte compared.
struct MarkRow {
    const char* name;
    schemetest::Geometry geo;
    Settings settings;
    std::vector<std::pair<ULONG, USHORT>> codes;  // besides the end code at 63
};
void PrintTo(const MarkRow& r, std::ostream* os) { *os << r.name; }
class SmpMarkGeometries : public ::testing::TestWithParam<MarkRow> {};

TEST_P(SmpMarkGeometries, ListOf64Codes) {
    const MarkRow& c = GetParam();
    schemetest::SchemeDriver d(c.geo);
    const ULONG ppb = c.geo.pagesPerBlock;
    for (const auto& e : Settings{{"SMP Partition Number", 1}, {"SMP Partition 1 Start", 0},
                                  {"SMP Partition 1 End", 99 * ppb}, {"SMP Partition 1 Length", 50 * ppb}})
        d.Set(e.first, e.second);
    for (const auto& e : c.settings) d.Set(e.first, e.second);
    ASSERT_TRUE(d.Build(0x42).Ok());
    ASSERT_TRUE(d.Init().Ok());
    std::vector<USHORT> want(64, BBMC_NONE);
    for (const auto& e : c.codes) want[e.first] = e.second;
    want[63] = BBMC_END;
    const USHORT* codes = d.Scheme()->GetSpecialBBmark();
    ASSERT_NE(codes, nullptr);
    EXPECT_EQ(std::vector<USHORT>(codes, codes + 64), want);
    EXPECT_TRUE(d.Destroy().Ok());
    EXPECT_TRUE(d.host().MemLeakReport().empty()) << d.host().MemLeakReport();
}

const Settings kValid3 = {{"Special BB Mark Valid", 1}, {"Bad Block Marker Offset", 3}};

INSTANTIATE_TEST_SUITE_P(
    Rows, SmpMarkGeometries,
    ::testing::Values(
        MarkRow{"SmallPage", schemetest::Geometry::SmallPage(), {}, {{0, BBMC_ALL_LOW}, {5, BBMC_ALL_LOW}}},
        MarkRow{"Bus16", schemetest::Geometry::Bus16(), kValid3, {{0, BBMC_ALL_WORD}, {3, BBMC_ALL_WORD}}},
        MarkRow{"Bus16MasksLow", schemetest::Geometry::Bus16(), kValid3 + Settings{{"Bad Block Mark Masks", 1}},
                {{0, BBMC_ALL_LOW}, {3, BBMC_ALL_LOW}}},
        MarkRow{"Bus16MasksHigh", schemetest::Geometry::Bus16(), kValid3 + Settings{{"Bad Block Mark Masks", 2}},
                {{0, BBMC_ALL_HIGH}, {3, BBMC_ALL_HIGH}}},
        // Masks without the valid setting leave the word code.
        MarkRow{"Bus16MasksNotValid", schemetest::Geometry::Bus16(), {{"Bad Block Mark Masks", 2}},
                {{0, BBMC_ALL_WORD}}}),
    [](const ::testing::TestParamInfo<MarkRow>& i) { return std::string(i.param.name); });

// ---- OMAP boot copy ------------------------------------------------------------------------

class SmpOmapBootPaths : public ::testing::TestWithParam<jobtest::Path> {};

TEST_P(SmpOmapBootPaths, BootBlocksOverGoodBlocksAllHoldImageBlockZero) {
    // Partition 1 = blocks 0-3 (the boot area: 3 data blocks, its last block deselected),
    // partition 2 = blocks 4-11 with 4 data blocks. Socket 2 has block 1 bad, socket 1
    // blocks 1 and 2: one more than the boot area's reserve. On a Turbo-Lane board the
    // image streams, and the copies must still come from the scheme's pages.
    SchemeFixture f(GetParam());
    SchemeJob job;
    job.scheme = 0x78;
    job.settings = Smp({Blocks(0, 3, 1), Blocks(4, 11, 4)});
    job.imageBlocks = 8;
    job.bad = {{2, {1}}, {1, {1, 2}}};
    SchemeOutcome o = f.RunJob(job);
    ExpectAllOk(o);
    EXPECT_EQ(Head(o.socket[2].phys, 0, 8), (std::vector<ULONG>{0, 2, 3, 4, 4, 5, 6, 7}));
    EXPECT_EQ(Head(o.socket[4].phys, 0, 8), (std::vector<ULONG>{0, 1, 2, 3, 4, 5, 6, 7}));
    ExpectFailedAtPowerUp(o, 1);
    EXPECT_TRUE(o.LogHas("Not enough blocks in partition 0 on DUT1 \n"));

    const std::vector<uint8_t> boot = f.ImageBlock(0);
    for (uint32_t b : {0u, 2u, 3u}) EXPECT_EQ(f.DeviceBlock(2, b), boot) << "socket 2 block " << b;
    for (uint32_t b : {0u, 1u, 2u}) EXPECT_EQ(f.DeviceBlock(4, b), boot) << "socket 4 block " << b;
    EXPECT_TRUE(Erased(f.DeviceBlock(4, 3)));  // logical 3 is out of the selection
    EXPECT_NE(boot, f.ImageBlock(1));
    // Behind the boot area the image's own blocks.
    EXPECT_EQ(f.DeviceBlock(2, 4), f.ImageBlock(4));
    EXPECT_EQ(f.DeviceBlock(4, 7), f.ImageBlock(7));
}

TEST_P(SmpOmapBootPaths, AOneBlockImageStillFillsTheBootArea) {
    // The image is the boot block alone: the copies behind it lie past the image's end.
    SchemeFixture f(GetParam());
    SchemeJob job;
    job.scheme = 0x78;
    job.settings = Smp({Blocks(0, 3, 1), Blocks(4, 11, 4)});
    job.imageBlocks = 1;
    job.bad = {{2, {1}}};
    SchemeOutcome o = f.RunJob(job);
    ExpectAllOk(o);
    const std::vector<uint8_t> boot = f.ImageBlock(0);
    for (uint32_t b : {0u, 2u, 3u}) EXPECT_EQ(f.DeviceBlock(2, b), boot) << "socket 2 block " << b;
    for (uint32_t b : {0u, 1u, 2u}) EXPECT_EQ(f.DeviceBlock(4, b), boot) << "socket 4 block " << b;
    EXPECT_TRUE(Erased(f.DeviceBlock(4, 3)));
    for (unsigned s = 1; s <= 4; ++s) {
        EXPECT_TRUE(o.socket[s].fails.empty()) << "socket " << s;
        EXPECT_EQ(o.socket[s].overwrittenPages, 0u) << "socket " << s;
    }
}

INSTANTIATE_TEST_SUITE_P(Paths, SmpOmapBootPaths, ::testing::Values(jobtest::Path::CPU, jobtest::Path::TL),
                         [](const ::testing::TestParamInfo<jobtest::Path>& i) {
                             return std::string(jobtest::PathName(i.param));
                         });

TEST(SmpOmapBoot, WorkSpaceAndImageReadFailuresAreRaised) {
    const Settings s = Smp({Blocks(0, 3, 1), Blocks(4, 11, 4)});
    {
        SchemeFixture f;
        f.host().WorkSpaceSizeSet(2112 * 64 - 1);
        jobtest::OpResult r = InitRefusal(0x78, s, f);
        EXPECT_TRUE(r.raised);
        EXPECT_EQ(r.error, 545u);
        EXPECT_EQ(r.message, "Work Space not large enough, check Database !!!");
    }
    {
        SchemeFixture f;
        f.host().ImageShortReadNext(2112 * 64 - 1);
        jobtest::OpResult r = InitRefusal(0x78, s, f);
        EXPECT_TRUE(r.raised);
        EXPECT_EQ(r.error, 552u);
        EXPECT_EQ(r.message, "ImageBufGet Failed");
    }
}

// ---- V21 pairs -----------------------------------------------------------------------------

struct PairRow {
    const char* name;
    std::vector<uint32_t> bad;  // socket 3
    size_t from;
    std::vector<ULONG> phys;  // socket 3, logical from on
};
void PrintTo(const PairRow& r, std::ostream* os) { *os << r.name; }
class SmpV21Pairs : public ::testing::TestWithParam<PairRow> {};

TEST_P(SmpV21Pairs, APairWithABadBlockIsSkippedWhole) {
    const PairRow& c = GetParam();
    SchemeFixture f;
    SchemeJob job;
    job.scheme = 0xd7;
    job.settings = Smp({Blocks(0, 511, 400)}) +
                   Settings{{"SWP: Special Range Start Block", 100}, {"SWP: Special Range End Block", 103}};
    job.bad[3] = c.bad;
    job.ops = {jobtest::Op::PowerUp};
    SchemeOutcome o = f.RunJob(job);
    ExpectAllOk(o);
    EXPECT_EQ(Head(o.socket[3].phys, c.from, c.phys.size()), c.phys);
    EXPECT_EQ(Head(o.socket[4].phys, 98, 8), Range(98, 106));
    EXPECT_EQ(o.FailedSockets(), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, SmpV21Pairs,
    ::testing::Values(PairRow{"SecondOfPairBad", {101}, 98, {98, 99, 102, 103, 104, 105, 106, 107}},
                      PairRow{"WholePairBad", {100, 101}, 98, {98, 99, 102, 103, 104, 105, 106, 107}},
                      PairRow{"LaterBadStillSkipped", {101, 300}, 297, {299, 301, 302, 303}},
                      // Pairs start at the range start on the logical side: after a bad block
                      // below the range the physical pairs start on an odd block.
                      PairRow{"BadBelowRange", {50, 103}, 98, {99, 100, 101, 102, 105, 106, 107, 108}}),
    [](const ::testing::TestParamInfo<PairRow>& i) { return std::string(i.param.name); });

TEST(SmpV21Pairs, LostPairsThatPushDataPastTheEndFailTheSocket) {
    // Blocks 96-107 with 10 data blocks: 2 bad blocks fit the reserve of 2, but they sit in
    // two pairs, which costs 4 blocks: the last data block would land on 109.
    SchemeFixture f;
    SchemeJob job;
    job.scheme = 0xd7;
    job.settings = Smp({Blocks(96, 107, 10)}) +
                   Settings{{"SWP: Special Range Start Block", 100}, {"SWP: Special Range End Block", 103}};
    job.bad[2] = {101, 103};
    job.bad[3] = {100, 101};  // one pair: fits
    job.ops = {jobtest::Op::PowerUp};
    SchemeOutcome o = f.RunJob(job);
    ExpectAllOk(o);
    EXPECT_EQ(o.FailedSockets(), 1u << 1);
    ExpectFailedAtPowerUp(o, 2);
    EXPECT_TRUE(o.LogHas("Not enough blocks in partition 0 on DUT2 \n"));
    EXPECT_EQ(Head(o.socket[3].phys, 96, 10), (std::vector<ULONG>{96, 97, 98, 99, 102, 103, 104, 105, 106, 107}));
}

INSTANTIATE_TEST_SUITE_P(
    Smp, Refusals,
    ::testing::Values(
        Refusal{"MissingNumber", 0x42, {}, 553, "Missing parameter: SMP Partition Number"},
        Refusal{"MissingKey", 0x95, Smp({Blocks(0, 9, 5)}, 2), 553, "Missing parameter: SMP Partition 2 Start"},
        Refusal{"NumberAbove28", 0x42, {{"SMP Partition Number", 29}}, 553,
                "SMP Partition Number = 29 exceeds the 28 partitions this scheme holds."},
        Refusal{"NumberAbove16Omap", 0x78, {{"SMP Partition Number", 17}}, 553,
                "SMP Partition Number = 17 exceeds the 16 partitions this scheme holds."},
        Refusal{"NoBootPartition", 0x78, Smp({}), 553,
                "SMP Partition Number = 0: the OMAP boot area needs partition 1."},
        Refusal{"EndBeyondDevice", 0x42, Smp({{0, 1025 * kPpb, 64}}), 553,
                "Partition End Address exceeds device size."},
        Refusal{"EndAtDeviceEnd", 0x95, Smp({{1000 * kPpb, 1024 * kPpb, 64}}), 32,
                "assert failed: endPart<m_dev_blocks"},
        // A Length above the size would walk a reserve that wraps.
        Refusal{"LengthAboveSize", 0x42, Smp({Blocks(2, 5, 5)}), 553,
                "SMP Partition 1 Length = 5 exceeds the partition's 4 blocks."},
        Refusal{"Unordered", 0x42, Smp({Blocks(20, 29, 3), Blocks(2, 6, 3)}), 553,
                "SMP Partition 2 Start = 2 lies at or before SMP Partition 1 End = 29: partitions "
                "overlap or are out of order."},
        Refusal{"OddRange", 0xd7,
                Smp({Blocks(0, 9, 5)}) + Settings{{"SWP: Special Range Start Block", 100},
                                                  {"SWP: Special Range End Block", 102}},
                553, "The special Range must have even number of blocks!"},
        Refusal{"MarkerOffsetAtListEnd", 0x42,
                Smp({Blocks(0, 9, 5)}) + Settings{{"Special BB Mark Valid", 1}, {"Bad Block Marker Offset", 63}},
                553, "Bad Block Marker Offset = 63 lies beyond the special bad block mark list (63 positions)."}),
    [](const ::testing::TestParamInfo<Refusal>& i) { return std::string(i.param.name); });

// ==== Qualcomm EFS ================================================================================

Settings Efs(ULONG devStart, ULONG imageStart, ULONG bootSize) {
    return {{"EFS: Device Start block", devStart}, {"EFS: Image Start block", imageStart},
            {"EFS: Boot/Code Partition Size", bootSize}};
}

TEST(Efs, DefaultsMapBootCodeFromZeroAndLeaveTheGapWithoutBlocks) {
    // Boot/code logical 0-899, gap from 900 to the end of the range (1004 blocks); the gap
    // leaves the program selection, closed by a commit.
    for (ULONG id : {0x9u, 0x38u, 0x2bu}) {
        SchemeFixture f;
        SchemeJob job;
        job.scheme = id;
        job.bad[3] = {5};
        job.ops = {jobtest::Op::PowerUp};
        SchemeOutcome o = f.RunJob(job);
        ExpectAllOk(o);
        EXPECT_EQ(o.progBlocks, 1004u);
        EXPECT_EQ(Changed(o, 1, 0), Range(900, 1023)) << std::hex << id;
        EXPECT_EQ(Commits(o), 1u);
        EXPECT_EQ(Head(o.socket[3].phys, 3, 4), (std::vector<ULONG>{3, 4, 6, 7}));
        EXPECT_EQ(o.socket[3].phys[899], 900u);
        EXPECT_EQ(o.socket[4].phys[899], 899u);
        if (id == 0x2b) {  // the gap takes the next good blocks
            EXPECT_EQ(o.socket[3].phys[900], 901u);
            EXPECT_EQ(o.socket[3].phys[1003], 1004u);
        } else {
            EXPECT_EQ(std::count(o.socket[3].phys.begin() + 900, o.socket[3].phys.end(), kNone), 104);
        }
    }
}

struct EfsRow {
    const char* name;
    ULONG scheme;
    Settings settings;
    std::vector<uint32_t> bad;  // socket 2
    const char* failLine;       // "" = the socket passes
    ULONG logical, phys;        // a translation on socket 2 when it passes
};
void PrintTo(const EfsRow& r, std::ostream* os) { *os << r.name; }
class EfsRules : public ::testing::TestWithParam<EfsRow> {};

TEST_P(EfsRules, AcceptanceAndTheEfsArea) {
    const EfsRow& c = GetParam();
    SchemeFixture f;
    SchemeJob job;
    job.scheme = c.scheme;
    job.settings = c.settings;
    job.bad[2] = c.bad;
    job.ops = {jobtest::Op::PowerUp};
    SchemeOutcome o = f.RunJob(job);
    ExpectAllOk(o);
    if (std::string(c.failLine).empty()) {
        EXPECT_EQ(o.FailedSockets(), 0u);
        EXPECT_EQ(o.socket[2].phys[c.logical], c.phys);
    } else {
        EXPECT_EQ(o.FailedSockets(), 1u << 1);
        ExpectFailedAtPowerUp(o, 2);
        EXPECT_TRUE(o.LogHas(c.failLine)) << c.failLine;
    }
}

// Pad of 2: boot/code 8 blocks below a device FS start of 10; EFS from logical 10.
const Settings kPad2 = Efs(10, 10, 8);

INSTANTIATE_TEST_SUITE_P(
    Rows, EfsRules,
    ::testing::Values(
        EfsRow{"PadBlocksBelowFsStartPass", 0x9, kPad2, {3, 4}, "", 7, 9},
        EfsRow{"OneMoreFails6100", 0x9, kPad2, {3, 4, 5}, "There are too many bad blocks before the FS start on the device need:2 blocks of padding on DUT2 \n", 0, 0},
        EfsRow{"OneMoreFailsSkip", 0x2b, kPad2, {3, 4, 5}, "There are too many bad blocks before the FS start on the device need:2 blocks of padding on DUT2 \n", 0, 0},
        EfsRow{"FsStartBadFails6100", 0x9, kPad2, {10}, "Device FS Start block is bad on DUT 2.", 0, 0},
        EfsRow{"FsStartBadSkipped6280", 0x38, kPad2, {10}, "", 10, 11},
        EfsRow{"FsStartBadSkippedSkip", 0x2b, kPad2, {10}, "", 10, 11},
        EfsRow{"BadInEfsAreaPass6100", 0x9, kPad2, {3, 500, 600}, "", 600, 602},
        // 6280: no more than the pad in the whole device.
        EfsRow{"PadPlusOneAnywhereFails6280", 0x38, kPad2, {3, 500, 600}, "Reserved block array too small, need:3 blocks on DUT2 \n", 0, 0},
        // Boot/code above the image FS start: the EFS area begins at logical 900.
        EfsRow{"BootAboveImageStart", 0x9, Efs(900, 0, 900), {}, "", 900, 900},
        // Bad blocks in an EFS area that fills the device to its end push data past it.
        EfsRow{"EfsPastDeviceEndFails", 0x9, Efs(920, 900, 900), {950}, "EFS area runs past the device end on DUT2 \n", 0, 0}),
    [](const ::testing::TestParamInfo<EfsRow>& i) { return std::string(i.param.name); });

TEST(Efs, SkipSchemeDeselectsForEraseTheGapBlocksThatReachTheFsStart) {
    // Boot/code 0-7, gap 8-11, EFS from 12 on both sides. Socket 3 has blocks 2 and 3 bad:
    // the boot data ends on 9, so the gap's logical 8 and 9 take 10 and 11, and 10 and 11
    // would reach the FS start: out of the erase selection, no block.
    SchemeFixture f;
    SchemeJob job;
    job.scheme = 0x2b;
    job.settings = Efs(12, 12, 8);
    job.bad[3] = {2, 3};
    job.ops = {jobtest::Op::PowerUp};
    SchemeOutcome o = f.RunJob(job);
    ExpectAllOk(o);
    EXPECT_EQ(Head(o.socket[3].phys, 6, 8), (std::vector<ULONG>{8, 9, 10, 11, kNone, kNone, 12, 13}));
    EXPECT_EQ(Head(o.socket[4].phys, 6, 8), Range(6, 14));
    EXPECT_EQ(Changed(o, 1, 0), Range(8, 12));
    EXPECT_EQ(Changed(o, 0, 0), (std::vector<ULONG>{10, 11}));
    EXPECT_EQ(Commits(o), 2u);
}

TEST(Efs, AnUnmappedBlockTranslatesToNoBlockWithTheImageStartAtZero) {
    SchemeFixture f;
    SchemeJob job;
    job.scheme = 0x9;
    job.settings = Efs(900, 0, 900);
    job.ops = {jobtest::Op::PowerUp};
    ExpectAllOk(f.RunJob(job));
    ULONG phys[4] = {1, 1, 1, 1};
    f.Scheme()->BlockNumTranslate(1010, phys);  // behind the range: no entry
    for (ULONG p : phys) EXPECT_EQ(p, kNone);
}

INSTANTIATE_TEST_SUITE_P(
    Efs, Refusals,
    ::testing::Values(
        Refusal{"ImageStartAboveDeviceStart", 0x9, Efs(500, 501, 100), 553,
                "Device FS start is less than the Image FS start."},
        Refusal{"BootAboveDeviceStart", 0x38, Efs(500, 400, 501), 553,
                "EFS: Boot/Code Partition Size = 501 exceeds EFS: Device Start block = 500: the "
                "boot/code blocks overrun the EFS area."},
        Refusal{"DeviceStartBeyondDevice", 0x2b, Efs(1025, 1000, 900), 553,
                "EFS: Device Start block = 1025 lies beyond the device (1024 blocks)."},
        Refusal{"EfsAreaBeyondDevice", 0x9, Efs(1000, 900, 900), 553,
                "EFS area of 104 blocks from EFS: Device Start block = 1000 runs past the device "
                "(1024 blocks)."}),
    [](const ::testing::TestParamInfo<Refusal>& i) { return std::string(i.param.name); });

// ==== two fixed partitions ========================================================================

const char kKalgrenLength[] = "Kalgren FileSystem Partition Length";

struct KalgrenRow {
    const char* name;
    Settings settings;
    std::vector<uint32_t> bad;  // socket 2
    const char* failLine;       // "" = passes
    size_t from;
    std::vector<ULONG> phys;  // socket 2 from logical `from` when it passes
    ULONG selectedUpTo;       // blocks 0.. below it selected, the rest deselected
};
void PrintTo(const KalgrenRow& r, std::ostream* os) { *os << r.name; }
class Kalgren : public ::testing::TestWithParam<KalgrenRow> {};

TEST_P(Kalgren, PartitionsAllowancesAndSelection) {
    const KalgrenRow& c = GetParam();
    SchemeFixture f;
    SchemeJob job;
    job.scheme = 0xcb;
    job.settings = c.settings;
    job.bad[2] = c.bad;
    job.ops = {jobtest::Op::PowerUp};
    SchemeOutcome o = f.RunJob(job);
    ExpectAllOk(o);
    EXPECT_EQ(o.progBlocks, kBlocks);
    EXPECT_EQ(Changed(o, 1, 1), Range(0, c.selectedUpTo));
    EXPECT_EQ(Changed(o, 1, 0), Range(c.selectedUpTo, kBlocks));
    EXPECT_EQ(Commits(o), 1u);
    EXPECT_EQ(Head(o.socket[4].phys, 0, 6), (std::vector<ULONG>{0, 1, 2, 3, 8, 9}));
    if (std::string(c.failLine).empty()) {
        EXPECT_EQ(o.FailedSockets(), 0u);
        EXPECT_EQ(Head(o.socket[2].phys, c.from, c.phys.size()), c.phys);
    } else {
        ExpectFailedAtPowerUp(o, 2);
        EXPECT_TRUE(o.LogHas(c.failLine)) << c.failLine;
    }
}

std::vector<uint32_t> Spread(uint32_t n) {  // n bad blocks from 10 on, every other block
    std::vector<uint32_t> v;
    for (uint32_t k = 0; k < n; ++k) v.push_back(10 + 2 * k);
    return v;
}

INSTANTIATE_TEST_SUITE_P(
    Rows, Kalgren,
    ::testing::Values(
        KalgrenRow{"Length900", {{kKalgrenLength, 900}}, {1, 9}, "", 0, {0, 2, 3, 4, 8, 10, 11}, 904},
        KalgrenRow{"FourBadInBootPass", {{kKalgrenLength, 900}}, {1, 2, 3, 4}, "", 0, {0, 5, 6, 7, 8}, 904},
        KalgrenRow{"FifthBadInBootFails", {{kKalgrenLength, 900}}, {1, 2, 3, 4, 5},
                   "Not enough blocks in partition 0 on skt 2 \n", 0, {}, 904},
        // Reserve 16: the allowance is 16, below the job's maximum of 20.
        KalgrenRow{"Length1000SixteenPass", {{kKalgrenLength, 1000}}, Spread(16), "", 1003, {1023}, 1004},
        KalgrenRow{"Length1000SeventeenFail", {{kKalgrenLength, 1000}}, Spread(17),
                   "Not enough blocks in partition 1 on skt 2 \n", 0, {}, 1004},
        KalgrenRow{"DefaultLength", {}, {}, "", 999, {1003}, 1000}),
    [](const ::testing::TestParamInfo<KalgrenRow>& i) { return std::string(i.param.name); });

TEST(KalgrenJob, ProgramsBothPartitionsOverTheGoodBlocks) {
    SchemeFixture f;
    SchemeJob job;
    job.scheme = 0xcb;
    job.settings = {{kKalgrenLength, 4}};
    job.imageBlocks = 8;
    job.bad[2] = {2, 9};
    SchemeOutcome o = f.RunJob(job);
    ExpectAllOk(o);
    EXPECT_EQ(Head(o.socket[2].phys, 0, 8), (std::vector<ULONG>{0, 1, 3, 4, 8, 10, 11, 12}));
    EXPECT_TRUE(o.socket[2].imageMismatch.empty());
    EXPECT_TRUE(o.socket[2].badTouched.empty());
    EXPECT_TRUE(Erased(f.DeviceBlock(2, 5)));  // partition 0's spare blocks stay erased
}

TEST(KalgrenDirect, SixteenBitBusWarnsAndStillRemaps) {
    schemetest::SchemeDriver d(schemetest::Geometry::Bus16());
    d.Set(kKalgrenLength, 100);
    ASSERT_TRUE(d.Build(0xcb).Ok());
    ASSERT_TRUE(d.Init().Ok());
    EXPECT_TRUE(d.EventLogHas("Warning: Mixed style for 16bit device has not been implemented yet."));
    d.ReportBad({{4, {2, 9}}});
    EXPECT_EQ(d.PhysMap(4, 6), (std::vector<ULONG>{0, 1, 3, 4, 8, 10}));
    EXPECT_TRUE(d.Destroy().Ok());
    EXPECT_TRUE(d.host().MemLeakReport().empty()) << d.host().MemLeakReport();
}

INSTANTIATE_TEST_SUITE_P(
    Kalgren, Refusals,
    ::testing::Values(Refusal{"LengthAboveThePartition", 0xcb, {{kKalgrenLength, 1017}}, 553,
                              "Kalgren FileSystem Partition Length = 1017 exceeds the 1016 blocks "
                              "of the file-system partition."}),
    [](const ::testing::TestParamInfo<Refusal>& i) { return std::string(i.param.name); });

// ==== byte-sized partitions =======================================================================

Settings Mtk(std::initializer_list<std::pair<int, std::pair<ULONG, ULONG>>> parts) {
    // partition -> (physical start byte or ~0 for none, data size in bytes)
    Settings s;
    for (const auto& p : parts) {
        if (p.second.first != ~0u)
            s.push_back({"Partition " + std::to_string(p.first) + " Physical Start", p.second.first});
        s.push_back({"Partition " + std::to_string(p.first) + " Data Size", p.second.second});
    }
    return s;
}

TEST(MtkBytes, PackedDataGoesFromEachPhysicalStartAndBadBlocksCountFromZero) {
    // Partition 0: 3 blocks from block 0; partition 1: no start, 1 block (shifts the rest);
    // partition 3: 2 blocks from block 10, data from logical 4. Socket 2 has block 5 bad,
    // below partition 3's start: its data moves up by one.
    SchemeFixture f;
    SchemeJob job;
    job.scheme = 0xd5;
    job.settings = Mtk({{0, {0, 3 * kBlockBytes}}, {1, {~0u, kBlockBytes}}, {3, {10 * kBlockBytes, 2 * kBlockBytes}}});
    job.imageBlocks = 6;
    job.bad[2] = {5};
    job.ops = {jobtest::Op::PowerUp, jobtest::Op::Erase, jobtest::Op::Program, jobtest::Op::Verify,
               jobtest::Op::Read};
    SchemeOutcome o = f.RunJob(job);
    ExpectAllOk(o);  // the read translates every block of the range
    EXPECT_EQ(o.readBlocks, kBlocks);
    EXPECT_EQ(Head(o.socket[4].phys, 0, 7), (std::vector<ULONG>{0, 1, 2, kNone, 10, 11, kNone}));
    EXPECT_EQ(Head(o.socket[2].phys, 0, 7), (std::vector<ULONG>{0, 1, 2, kNone, 11, 12, kNone}));
    EXPECT_EQ(o.FailedSockets(), 0u);
    EXPECT_TRUE(o.LogHas("Partition #0: PhyStartBlock#0, DataStartBlock#0, DataBlocks#3\n"));
    EXPECT_TRUE(o.LogHas("Partition #3: PhyStartBlock#10, DataStartBlock#4, DataBlocks#2\n"));
    EXPECT_EQ(o.LogCount("Partition #"), 2u);
    EXPECT_TRUE(o.LogHas("Please note data blocks should be continuously allocated, NO padding data!!!!\n"));
    // Outside every partition's data: out of the program selection.
    const std::vector<ULONG> off = Changed(o, 1, 0);
    ASSERT_FALSE(off.empty());
    EXPECT_EQ(off[0], 3u);
    EXPECT_EQ(std::count(off.begin(), off.end(), 4u), 0);
    EXPECT_EQ(f.DeviceBlock(2, 11), f.ImageBlock(4));
    EXPECT_EQ(f.DeviceBlock(2, 12), f.ImageBlock(5));
    EXPECT_EQ(f.DeviceBlock(4, 10), f.ImageBlock(4));
    EXPECT_EQ(o.socket[2].imageMismatch, (std::vector<uint32_t>{3}));
}

TEST(MtkBytes, DataSkippedIntoTheNextPartitionFailsTheSocket) {
    SchemeFixture f;
    SchemeJob job;
    job.scheme = 0xd5;
    job.settings = Mtk({{0, {0, 3 * kBlockBytes}}, {1, {3 * kBlockBytes, kBlockBytes}}});
    job.bad[2] = {1};
    job.bad[3] = {5};
    job.ops = {jobtest::Op::PowerUp};
    SchemeOutcome o = f.RunJob(job);
    ExpectAllOk(o);
    EXPECT_EQ(o.FailedSockets(), 1u << 1);
    ExpectFailedAtPowerUp(o, 2);
    EXPECT_TRUE(o.LogHas("Not enough blocks in partition 0 on DUT2 \n"));
    EXPECT_EQ(Head(o.socket[3].phys, 0, 4), (std::vector<ULONG>{0, 1, 2, 3}));
}

INSTANTIATE_TEST_SUITE_P(
    Mtk, Refusals,
    ::testing::Values(
        // A cut tail would never be programmed and shift the partitions behind it.
        Refusal{"SizeNotWholeBlocks", 0xd5, Mtk({{0, {0, kBlockBytes}}, {1, {kBlockBytes, kBlockBytes + 2048}}}), 553,
                "Partition 1 Data Size = 0x20800 is not a multiple of the block size (0x20000 bytes)."},
        Refusal{"StartNotWholeBlocks", 0xd5, Mtk({{2, {kBlockBytes / 2, kBlockBytes}}}), 553,
                "Partition 2 Physical Start = 0x10000 is not a multiple of the block size (0x20000 bytes)."},
        Refusal{"StartBeyondDevice", 0xd5, Mtk({{0, {1024 * kBlockBytes, 0}}}), 553,
                "Partition 0 Physical Start = 0x8000000 lies beyond the device (1024 blocks)."},
        Refusal{"Overlap", 0xd5, Mtk({{0, {0, 3 * kBlockBytes}}, {1, {2 * kBlockBytes, kBlockBytes}}}), 553,
                "Partition 0 Data Size = 3 blocks does not fit below block 2."}),
    [](const ::testing::TestParamInfo<Refusal>& i) { return std::string(i.param.name); });

}  // namespace

namespace {

// A host that answers 0 to a scheme's own socket failure stops the power-up.
struct StopRow {
    const char* name;
    ULONG scheme;
    Settings settings;
    std::vector<uint32_t> bad;  // socket 2
    const char* line;
};
void PrintTo(const StopRow& r, std::ostream* os) { *os << r.name; }
class HostStops : public ::testing::TestWithParam<StopRow> {};

TEST_P(HostStops, AZeroAnswerStopsThePowerUp) {
    const StopRow& c = GetParam();
    SchemeFixture f;
    SchemeJob job;
    job.scheme = c.scheme;
    job.settings = c.settings;
    job.bad[2] = c.bad;
    job.policy = sim::HostStandIn::FailPolicy::Stop;
    job.ops = {jobtest::Op::PowerUp};
    SchemeOutcome o = f.RunJob(job);
    ASSERT_EQ(o.results.size(), 1u);
    EXPECT_FALSE(o.results[0].Ok()) << o.results[0];
    EXPECT_TRUE(o.LogHas(c.line)) << c.line;
    EXPECT_EQ(o.socket[2].fails.size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, HostStops,
    ::testing::Values(
        StopRow{"Kalgren", 0xcb, {{kKalgrenLength, 900}}, {1, 2, 3, 4, 5}, "Not enough blocks in partition 0 on skt 2 \n"},
        StopRow{"Efs", 0x9, kPad2, {10}, "Device FS Start block is bad on DUT 2."},
        StopRow{"EfsPastEnd", 0x2b, Efs(920, 900, 900), {950}, "EFS area runs past the device end on DUT2 \n"},
        StopRow{"V21Pairs", 0xd7,
                Smp({Blocks(96, 107, 10)}) + Settings{{"SWP: Special Range Start Block", 100},
                                                      {"SWP: Special Range End Block", 103}},
                {101, 103}, "Not enough blocks in partition 0 on DUT2 \n"},
        StopRow{"Mtk", 0xd5, Mtk({{0, {0, 3 * kBlockBytes}}, {1, {3 * kBlockBytes, kBlockBytes}}}), {1},
                "Not enough blocks in partition 0 on DUT2 \n"}),
    [](const ::testing::TestParamInfo<StopRow>& i) { return std::string(i.param.name); });

}  // namespace

namespace {

TEST(PartitionSettingsMemory, ARefusedTableStopsInitialize) {
    // The per-socket tables are m_dev_blocks words each.
    for (ULONG id : {0x42u, 0x78u, 0x9u, 0x2bu, 0xcbu}) {
        SchemeFixture f;
        f.host().memAllocFailHook = [](uint64_t, ULONG bytes) { return bytes == kBlocks * 4; };
        const Settings s = id == 0x42 || id == 0x78 ? Smp({Blocks(0, 9, 5), Blocks(10, 19, 5)}) : Settings{};
        jobtest::OpResult r = InitRefusal(id, s, f);
        EXPECT_TRUE(r.raised) << std::hex << id;
        EXPECT_EQ(r.error, 553u) << std::hex << id;
        EXPECT_EQ(r.message, "MemAlloc of 4096 bytes failed") << std::hex << id;
    }
}

TEST(MtkDirect, BlockSizeIsTheMainAreaOfABlockOnSmallPages) {
    // 512-byte pages, 32 per block: 16 KiB of main area per block, spare bytes not counted.
    schemetest::SchemeDriver d(schemetest::Geometry::SmallPage());
    d.Set("Partition 0 Physical Start", 0);
    d.Set("Partition 0 Data Size", 2 * 16384);
    d.Set("Partition 1 Physical Start", 100 * 16384);
    d.Set("Partition 1 Data Size", 3 * 16384);
    ASSERT_TRUE(d.Build(0xd5).Ok());
    ASSERT_TRUE(d.Init().Ok());
    d.ReportBad({{4, {50}}});
    EXPECT_EQ(d.PhysMap(4, 6), (std::vector<ULONG>{0, 1, 101, 102, 103, kNone}));
    EXPECT_EQ(d.PhysMap(3, 6), (std::vector<ULONG>{0, 1, 100, 101, 102, kNone}));
    EXPECT_TRUE(d.EventLogHas("Partition #1: PhyStartBlock#100, DataStartBlock#2, DataBlocks#3\n"));
    EXPECT_TRUE(d.Destroy().Ok());
}

}  // namespace
