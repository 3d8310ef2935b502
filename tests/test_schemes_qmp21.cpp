// The QMP v2.1 family (n partitions from 0, a data offset of whole blocks, selection by
// membership; the one-to-one first partition with block 7 required; special areas with a
// bad-block limit) and the generic multi-partition family (the scheme owns the selection,
// a short mark list, the NFC copy with its own list and zero-filled bad blocks). Jobs on the
// scheme fixture with partitions of a few blocks; lists, refusals and an inner build over
// part of a device through the registry directly.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "AlgorithmTypes.h"
#include "BadBlockMgr.h"
#include "HostStandIn.h"
#include "LM_Phapi.h"
#include "SchemeFixture.h"
#include "SchemeTestHelpers.h"
#include "SimKernel.h"

namespace {

using schemetest::kNone;
using schemetest::SchemeDriver;
using schemetest::SchemeFixture;
using schemetest::SchemeJob;
using schemetest::SchemeOutcome;
using schemetest::Cat;
using schemetest::Commits;
using schemetest::ExpectAllOk;
using schemetest::ExpectedMarks;
using schemetest::Range;
using schemetest::Head;
using schemetest::LogCount;
using schemetest::MarkList;
using schemetest::Refusal;
using schemetest::Settings;
using schemetest::Without;
using schemetest::operator+;
using Ev = sim::HostStandIn::BlockSelectEvent;

constexpr ULONG kUnused = 0xFFFFFFFFu;
constexpr uint32_t kBlocks = 1024, kMain = 2048;
constexpr ULONG kBlockWords = (2048 + 64) * 64;  // one block of this device in bus words

using Part = schemetest::PartitionKeyRow;

// v2.1 settings: n partitions numbered from 0 and the offset in blocks of this device.
Settings V21(const std::vector<Part>& parts, ULONG offsetBlocks = 0) {
    Settings s = {{"QMP Max Partitions", ULONG(parts.size())},
                  {"QMP Data Offset", offsetBlocks * kBlockWords}};
    for (size_t k = 0; k < parts.size(); ++k) {
        const std::string p = "QMP Partition " + std::to_string(k) + " ";
        s.push_back({p + "Start", parts[k].start});
        s.push_back({p + "End", parts[k].end});
        s.push_back({p + "Length", parts[k].length});
    }
    return s;
}
// The 48 template keys, partitions 1.. first, the others unused.
Settings Keys16(const std::vector<Part>& parts) { return schemetest::PartitionKeyRows(parts, "QMP", {kUnused, 0, 0}); }
bool Generic(ULONG id) { return id == 0x74 || id == 0x72 || id == 0x81; }
// One partition over blocks 2-6 with 3 data blocks, in the settings of the scheme's family.
Settings SmallLayout(ULONG id) { return Generic(id) ? Keys16({{2, 6, 3}}) : V21({{2, 6, 3}}); }
Settings Set(Settings s, const std::string& key, ULONG value) {
    for (auto& e : s)
        if (e.first == key) e.second = value;
    return s;
}

// Program selection events: deselections (on 0) and selections (on 1) in order.
std::vector<ULONG> SelectEvents(const std::vector<Ev>& ev, int on) {
    std::vector<ULONG> v;
    for (const Ev& e : ev) {
        if (e.what != Ev::SET) continue;
        EXPECT_EQ(e.kind, 1) << "erase selection touched at block " << e.block;
        if (e.on == on) v.push_back(e.block);
    }
    return v;
}
bool AllBytes(const std::vector<uint8_t>& v, uint8_t b) {
    return std::all_of(v.begin(), v.end(), [b](uint8_t x) { return x == b; });
}

// ---- v2.1: one layout with an offset of one block, a row per scheme ------------------------

// D = 1. Partition 0: blocks 2-7, data logical 3-5 (reserve 3); partition 1: blocks 8-12,
// data logical 9-10 (reserve 3). Socket 4 no bad block; socket 3 bad at Start and Start + 1
// of partition 0; socket 2 one in partition 1; socket 1 one more than partition 1's reserve.
const std::vector<Part> kV21Layout = {{2, 7, 3}, {8, 12, 2}};

class V21Rows : public ::testing::TestWithParam<ULONG> {};

TEST_P(V21Rows, OffsetMapsDataFromStartSelectsDataAreasOnlyAndFailsTheShortSocket) {
    SchemeFixture f;
    SchemeJob job;
    job.scheme = GetParam();
    job.settings = V21(kV21Layout, 1);
    ASSERT_EQ(job.settings[1].second, 135168u);  // one block of this device, spare included
    job.imageBlocks = 13;
    job.bad[3] = {2, 3};
    job.bad[2] = {9};
    job.bad[1] = {8, 9, 10, 11};
    SchemeOutcome o = f.RunJob(job);
    ExpectAllOk(o);
    EXPECT_EQ(o.progBlocks, kBlocks);

    // Logical 2 and 8 (the offset block in front of each partition) map one to one onto
    // the block before Start; data from Start on, skipping the socket's bad blocks.
    const std::vector<ULONG> x = {kNone, kNone};
    EXPECT_EQ(Head(o.socket[4].phys, 13), Cat({x, {1, 2, 3, 4, 5, 6}, {7, 8, 9, 10, 11}}));
    EXPECT_EQ(Head(o.socket[3].phys, 13), Cat({x, {1, 4, 5, 6, 7, 8}, {7, 8, 9, 10, 11}}));
    EXPECT_EQ(Head(o.socket[2].phys, 13), Cat({x, {1, 2, 3, 4, 5, 6}, {7, 8, 10, 11, 12}}));
    EXPECT_EQ(Head(o.socket[1].phys, 13), Cat({x, {1, 2, 3, 4, 5, 6}, {7, 12, 13, 14, 15}}));
    for (unsigned s = 1; s <= 4; ++s) {
        EXPECT_EQ(o.socket[s].phys[13], kNone);
        EXPECT_EQ(o.socket[s].phys[kBlocks - 1], kNone);
    }

    // The short socket alone fails, once; the partition index counts from 0.
    EXPECT_EQ(o.FailedSockets(), 0x1u);
    ASSERT_EQ(o.socket[1].fails.size(), 1u);
    EXPECT_EQ(o.socket[1].fails[0].op, AlgorithmTypes::READ);
    EXPECT_EQ(o.socket[1].fails[0].dutMask, 1u << 3);
    EXPECT_EQ(o.socket[1].fails[0].address, 0u);
    EXPECT_EQ(o.socket[1].fails[0].data, 1u);
    EXPECT_TRUE(o.LogHas("Not enough blocks in partition 1 on DUT1 \n"));
    EXPECT_EQ(LogCount(o, "Not enough blocks"), 1u);

    // Only the data areas are programmed.
    const std::vector<uint32_t> notData = {0, 1, 2, 6, 7, 8, 11, 12};
    for (unsigned s = 2; s <= 4; ++s) {
        EXPECT_EQ(o.socket[s].imageMismatch, notData) << "socket " << s;
        EXPECT_TRUE(o.socket[s].badTouched.empty()) << s;
        std::vector<bool> holds(16, false);
        for (uint32_t l : {3u, 4u, 5u, 9u, 10u}) holds[o.socket[s].phys[l]] = true;
        for (uint32_t b : job.bad[s]) holds[b] = true;
        for (uint32_t b = 0; b < 16; ++b)
            if (!holds[b]) {
                EXPECT_TRUE(AllBytes(f.DeviceBlock(s, b), 0xFF)) << "socket " << s << " block " << b;
            }
    }

    // Membership: the offset block first, then every block outside the data areas in
    // ascending order, one commit; the data areas keep the host's selection.
    const std::vector<ULONG> outside = Cat({Range(0, 3), Range(6, 9), Range(11, kBlocks)});
    EXPECT_EQ(SelectEvents(o.selections, 0), Cat({{0}, outside}));
    EXPECT_TRUE(SelectEvents(o.selections, 1).empty());
    EXPECT_EQ(Commits(o.selections), 1u);
}

INSTANTIATE_TEST_SUITE_P(Schemes, V21Rows, ::testing::Values(0x73u, 0x10au, 0x125u, 0x12au),
                         [](const ::testing::TestParamInfo<ULONG>& i) {
                             char name[16];
                             std::snprintf(name, sizeof name, "Id0x%x", unsigned(i.param));
                             return std::string(name);
                         });

TEST(V21Offset, TwoBlocksWithPartitionAtZeroLeaveMapEntriesBelowBlockZero) {
    SchemeFixture f;
    SchemeJob job;
    job.scheme = 0x73;
    job.settings = V21({{0, 99, 50}}, 2);
    job.ops = {jobtest::Op::PowerUp};
    job.bad[2] = {2, 3};
    SchemeOutcome o = f.RunJob(job);
    ExpectAllOk(o);
    EXPECT_EQ(Head(o.socket[4].phys, 53), Cat({{0xFFFFFFFEu, 0xFFFFFFFFu}, Range(0, 51)}));
    EXPECT_EQ(o.socket[2].phys[3], 1u);
    EXPECT_EQ(o.socket[2].phys[4], 4u);
    EXPECT_EQ(o.socket[2].phys[51], 51u);
    EXPECT_EQ(SelectEvents(o.selections, 0), Cat({{0, 1}, {0, 1}, Range(52, kBlocks)}));
    for (ULONG b = 2; b < 52; ++b) EXPECT_TRUE(f.host().BlockSelected(1, b)) << b;
    EXPECT_FALSE(f.host().BlockSelected(1, 52));
    EXPECT_EQ(o.FailedSockets(), 0u);
}

TEST(V21Offset, UnusedPartitionSelectsAndMapsNothing) {
    SchemeFixture f;
    SchemeJob job;
    job.scheme = 0x73;
    job.settings = V21({{4, 9, 2}, {kUnused, 0, 500}});
    job.ops = {jobtest::Op::PowerUp};
    SchemeOutcome o = f.RunJob(job);
    ExpectAllOk(o);
    EXPECT_EQ(SelectEvents(o.selections, 0), Cat({Range(0, 4), Range(6, kBlocks)}));
    EXPECT_EQ(size_t(std::count(o.socket[3].phys.begin(), o.socket[3].phys.end(), kNone)), size_t(kBlocks - 6));
}

// ---- the one-to-one first partition and block 7 ---------------------------------------------------

TEST(K710, BlockSevenLinePerPartitionFromOneAndBadDataBlockOfPartitionZeroFailsItsSocket) {
    // Partition 0: blocks 0-3, data 0-1, one to one; partitions 1 and 2 hold block 7's
    // checks. Socket 4 (DUT index 0): block 7 bad. Socket 3: block 1 under partition 0's
    // data. Socket 2: block 3, in partition 0 behind its data.
    SchemeFixture f;
    SchemeJob job;
    job.scheme = 0xb6;
    job.settings = V21({{0, 3, 2}, {4, 9, 2}, {10, 15, 2}});
    job.imageBlocks = 12;
    job.bad[4] = {7};
    job.bad[3] = {1};
    job.bad[2] = {3};
    SchemeOutcome o = f.RunJob(job);
    ExpectAllOk(o);

    EXPECT_EQ(LogCount(o, "Block#7 is bad on DUT4 \n"), 2u);
    ASSERT_EQ(o.socket[4].fails.size(), 2u);
    for (const auto& r : o.socket[4].fails) {
        EXPECT_EQ(r.op, AlgorithmTypes::READ);
        EXPECT_EQ(r.dutMask, 1u);
    }
    EXPECT_TRUE(o.LogHas("Block#1 of partition 0 is bad on DUT3 \n"));
    ASSERT_EQ(o.socket[3].fails.size(), 1u);
    EXPECT_EQ(o.socket[3].fails[0].dutMask, 1u << 1);
    EXPECT_TRUE(o.socket[2].fails.empty());
    EXPECT_TRUE(o.socket[1].fails.empty());
    EXPECT_EQ(o.FailedSockets(), 0xCu);

    // Partition 0 one to one up to its End; its bad blocks have no block on their socket.
    EXPECT_EQ(Head(o.socket[1].phys, 12), Range(0, 12));
    EXPECT_EQ(Head(o.socket[3].phys, 4), (std::vector<ULONG>{0, kNone, 2, 3}));
    EXPECT_EQ(Head(o.socket[2].phys, 4), (std::vector<ULONG>{0, 1, 2, kNone}));
    EXPECT_EQ(Head(o.socket[4].phys, 12), (std::vector<ULONG>{0, 1, 2, 3, 4, 5, 6, 8, 9, 10, 10, 11}));
    EXPECT_EQ(o.socket[2].imageMismatch, (std::vector<uint32_t>{2, 3, 6, 7, 8, 9}));
    EXPECT_EQ(o.socket[1].imageMismatch, (std::vector<uint32_t>{2, 3, 6, 7, 8, 9}));
    EXPECT_TRUE(o.LogFind("Not enough blocks").empty());
}

TEST(K710, BlockSevenIsNotCheckedWithOnePartition) {
    SchemeFixture f;
    SchemeJob job;
    job.scheme = 0xb6;
    job.settings = V21({{0, 15, 4}});
    job.ops = {jobtest::Op::PowerUp};
    job.bad[4] = {7};
    SchemeOutcome o = f.RunJob(job);
    ExpectAllOk(o);
    EXPECT_TRUE(o.LogFind("Block#7").empty());
    EXPECT_TRUE(o.socket[4].fails.empty());
    EXPECT_EQ(o.socket[4].phys[7], kNone);
}

// ---- special areas ------------------------------------------------------------------------------

struct AreaRow {
    const char* name;
    Settings settings;
    std::map<unsigned, std::vector<uint32_t>> bad;
    unsigned failed;         // socket mask
    const char* linePrefix;  // "" when no special-area line
    std::vector<ULONG> phys4;  // socket 4, logical 0..5
    size_t fails = 1;          // reports of each failed socket
};
void PrintTo(const AreaRow& r, std::ostream* os) { *os << r.name; }
class BblAreas : public ::testing::TestWithParam<AreaRow> {};

TEST_P(BblAreas, LimitPerSocketAndArea) {
    const AreaRow& c = GetParam();
    SchemeFixture f;
    SchemeJob job;
    job.scheme = 0x12a;
    job.settings = c.settings;
    job.bad = c.bad;
    job.ops = {jobtest::Op::PowerUp};
    SchemeOutcome o = f.RunJob(job);
    ExpectAllOk(o);
    EXPECT_EQ(o.FailedSockets(), c.failed);
    for (unsigned s = 1; s <= 4; ++s)
        EXPECT_EQ(o.socket[s].fails.size(), ((c.failed >> (s - 1)) & 1u) * c.fails) << s;
    const std::string over = "Actual numbers of BB are over max number of BB allowed in the Special Area  ";
    if (*c.linePrefix != 0) {
        // The line is longer than an event-log line: it arrives in two.
        const std::string first = o.LogFind(over);
        ASSERT_FALSE(first.empty());
        auto it = std::find(o.eventLog.begin(), o.eventLog.end(), first);
        ASSERT_NE(it + 1, o.eventLog.end());
        EXPECT_EQ(first + *(it + 1), over + c.linePrefix);
    } else {
        EXPECT_TRUE(o.LogFind(over).empty());
    }
    EXPECT_TRUE(o.LogFind("Not enough blocks").empty());
    EXPECT_EQ(Head(o.socket[4].phys, 6), c.phys4);
}

const Settings kArea1 = {{"BBL Partition 1 Start", 0}, {"BBL Partition 1 End", 9},
                         {"BBL Partition 1 Maximum Num of BB Allowed", 1}};

INSTANTIATE_TEST_SUITE_P(
    Rows, BblAreas,
    ::testing::Values(
        AreaRow{"TwoBadWithMaximumOne", V21({{0, 15, 4}}) + kArea1, {{2, {3, 4}}, {3, {5}}}, 0x2,
                "1 on DUT2 \n", Range(0, 6)},
        // Without settings every area is block 0 alone with no bad block allowed (a bad
        // block 0 also fails the base check: two reports).
        AreaRow{"NoSettingsBlockZero", V21({{0, 15, 4}}), {{3, {0}}, {4, {3}}}, 0x4, "1 on DUT3 \n",
                {0, 1, 2, 4, 5, 6}, 2},
        // An unused area limits nothing: its partition is mapped like any other.
        AreaRow{"AreaUnused",
                V21({{2, 15, 4}}) + Set(Set(kArea1, "BBL Partition 1 Start", kUnused),
                                        "BBL Partition 1 Maximum Num of BB Allowed", 0),
                {{4, {2, 3}}}, 0x0, "", {kNone, kNone, 4, 5, 6, 7}},
        // Partitions from 16 on have no area; partition 16 is blocks 32-33.
        AreaRow{"PartitionSixteenUnlimited",
                V21([] {
                    std::vector<Part> p;
                    for (ULONG k = 0; k < 17; ++k) p.push_back({2 * k, 2 * k + 1, 1});
                    return p;
                }()) + Settings{{"BBL Partition 2 Start", 100}, {"BBL Partition 2 End", 100}},
                {{1, {32}}, {4, {2}}}, 0x0, "", {0, 1, 3, 4, 4, 5}}),
    [](const ::testing::TestParamInfo<AreaRow>& i) { return std::string(i.param.name); });

TEST(BblAreas, PartitionSixteenMapsPastItsBadBlock) {
    std::vector<Part> p;
    for (ULONG k = 0; k < 17; ++k) p.push_back({2 * k, 2 * k + 1, 1});
    SchemeFixture f;
    SchemeJob job;
    job.scheme = 0x12a;
    job.settings = V21(p);
    job.bad[1] = {32};
    job.ops = {jobtest::Op::PowerUp};
    SchemeOutcome o = f.RunJob(job);
    ExpectAllOk(o);
    EXPECT_EQ(o.socket[1].phys[32], 33u);
    EXPECT_EQ(o.socket[2].phys[32], 32u);
    EXPECT_TRUE(o.socket[1].fails.empty());
}

// ---- refused settings ------------------------------------------------------------------------------

SCHEME_REFUSAL_ROWS(
    Refusals,
        Refusal{"NoPartitions", 0x73, V21({}), 553, "Image Error: Number of Partitions set to 0."},
        Refusal{"MorePartitionsThanBlocks", 0x73, Set(V21({{0, 9, 2}}), "QMP Max Partitions", 1025), 553,
                "QMP Max Partitions = 1025 exceeds the device's 1024 blocks."},
        Refusal{"MissingCount", 0x10a, Without(V21({{0, 9, 2}}), "QMP Max Partitions"), 553,
                "Missing parameter: QMP Max Partitions"},
        Refusal{"MissingOffset", 0x125, Without(V21({{0, 9, 2}}), "QMP Data Offset"), 553,
                "Missing parameter: QMP Data Offset"},
        Refusal{"MissingKey", 0x73, Without(V21({{0, 9, 2}, {10, 19, 2}}), "QMP Partition 1 Length"), 553,
                "Missing parameter: QMP Partition 1 Length"},
        Refusal{"OffsetNotWholeBlocks", 0x73, Set(V21({{2, 9, 2}}), "QMP Data Offset", 135169), 553,
                "This algorithm only supports data beginning at a block offset."},
        Refusal{"OffsetBeyondDevice", 0x73, V21({{2, 9, 2}}, 1024), 553,
                "QMP Data Offset = 138412032: 1024 blocks, not below the device's 1024."},
        Refusal{"EndBeyondDevice", 0xb6, V21({{1000, 1025, 2}}), 553,
                "Partition End Address exceeds device size."},
        Refusal{"EndAtDeviceEnd", 0x73, V21({{1000, 1024, 2}}), 32, "assert failed: endPart<m_dev_blocks"},
        Refusal{"EndAtDeviceEndOneToOne", 0xb6, V21({{1000, 1024, 2}}), 32,
                "assert failed: endPart<m_dev_blocks"},
        Refusal{"LengthAboveSize", 0xb6, V21({{2, 5, 5}}), 553,
                "QMP Partition 0 Length = 5 exceeds the partition's 4 blocks."},
        // The data's last block would lie behind End: no block of its own, or the next
        // partition's.
        Refusal{"LengthAndOffsetAboveSize", 0x73, V21({{2, 5, 3}, {6, 9, 1}}, 2), 553,
                "QMP Partition 0 Length = 3 with a data offset of 2 blocks exceeds the "
                "partition's 4 blocks."},
        Refusal{"OneToOneBelowOffset", 0xb6, V21({{1, 9, 2}}, 2), 553,
                "QMP Partition 0 Start = 1 lies below the data offset of 2 blocks."},
        Refusal{"Overlap", 0x12a, V21({{2, 6, 3}, {6, 8, 1}}), 553,
                "QMP Partition 1 Start = 6 lies at or before QMP Partition 0 End = 6: partitions "
                "overlap or are out of order."},
        Refusal{"AreaEndBeyondDevice", 0x12a, V21({{2, 6, 3}}) + Settings{{"BBL Partition 16 End", 1025}},
                553, "BBL Partition End Address exceeds device size."},
        Refusal{"MarkPositionAtListEnd", 0x73, V21({{2, 6, 3}}) + Settings{{"BB Mark position", 63}}, 553,
                "BB Mark position = 63 lies beyond the special bad block mark list (63 positions)."},
        // Generic family: the Part's checks first, then the template's.
        Refusal{"GenericStartBeyondDevice", 0x74, Keys16({{1025, kUnused, 0}}), 553,
                "Partition Start Address is invalid value."},
        Refusal{"GenericEndBeyondDevice", 0x74, Keys16({{1000, 1025, 0}}), 553,
                "Partition End Address exceeds device size."},
        Refusal{"GenericLengthBeyondDevice", 0x72, Keys16({{1024, 1024, 1}}), 553,
                "Partition Length is invalid value."},
        Refusal{"GenericStartNegative", 0x74, Keys16({{0x80000000u, kUnused, 1}}), 553,
                "Partition Start Address is invalid value."},
        Refusal{"GenericLengthAboveSize", 0x81, Keys16({{2, 5, 5}}), 553,
                "QMP Partition 1 Length = 5 exceeds the partition's 4 blocks."},
        Refusal{"GenericMissingKey", 0x74, Without(Keys16({}), "QMP Partition 16 Length"), 553,
                "Missing parameter: QMP Partition 16 Length"});

// An error names the source of the scheme the job chose, whether the family's core, the
// shared partition reader or the scheme's own code raises it; a registration-only entry
// names its own source.
TEST(V21Refusals, ErrorsNameTheChosenSchemesSource) {
    const struct {
        ULONG id;
        Settings s;
        const char* message;
        const char* file;
    } rows[] = {
        {0x73, Without(V21({{0, 9, 2}, {10, 19, 2}}), "QMP Partition 1 Start"), "Missing parameter: QMP Partition 1 Start",
         "BBMgr_QualcommMPF_21.cpp"},
        {0x10a, Without(V21({{0, 9, 2}, {10, 19, 2}}), "QMP Partition 1 Start"), "Missing parameter: QMP Partition 1 Start",
         "BBMgr_QualcommMPF_21_Enhance.cpp"},
        {0x125, V21({}), "Image Error: Number of Partitions set to 0.", "BBMgr_QMP_with_Partial_OOB_Region.cpp"},
        {0xb6, V21({{2, 5, 5}}), "QMP Partition 0 Length = 5 exceeds the partition's 4 blocks.", "BBMgr_TR_K710_04.cpp"},
        {0x12a, V21({{2, 6, 3}, {6, 8, 1}}),
         "QMP Partition 1 Start = 6 lies at or before QMP Partition 0 End = 6: partitions overlap or are out of order.",
         "BBMgr_QMP_v21_En_with_BB_Limitation.cpp"},
        {0x81, Without(Keys16({}), "QMP Partition 16 Length"), "Missing parameter: QMP Partition 16 Length",
         "BBMgr_NFC_ECC_Multiple_Parition.cpp"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.file);
        SchemeDriver d;
        for (const auto& kv : r.s) d.Set(kv.first, kv.second);
        ASSERT_TRUE(d.Build(r.id).Ok());
        const schemetest::Call c = d.Init();
        EXPECT_EQ(c.code, 553u);
        EXPECT_EQ(c.message, r.message);
        EXPECT_EQ(c.file, r.file);
    }
}

TEST(V21Refusals, NoPartitionsRefusedBeforeAnyBlockLeavesTheSelection) {
    SchemeFixture f;
    f.Scheme(0x73);
    for (const auto& s : V21({}, 1)) f.Set(s.first, s.second);
    f.ImageSet(jobtest::JobFixture::PatternImage(4));
    EXPECT_TRUE(f.Init().raised);
    EXPECT_TRUE(f.host().BlockSelectEvents().empty());
}

TEST(V21Reserve, HostStopAtAReserveFailureStopsThePowerUp) {
    for (ULONG id : {0x73u, 0xb6u}) {
        SchemeFixture f;
        SchemeJob job;
        job.scheme = id;
        job.settings = V21({{0, 1, 1}, {2, 6, 3}});
        job.bad[2] = {2, 3, 4};
        job.policy = sim::HostStandIn::FailPolicy::Stop;
        job.ops = {jobtest::Op::PowerUp};
        SchemeOutcome o = f.RunJob(job);
        ASSERT_EQ(o.results.size(), 1u);
        EXPECT_FALSE(o.results[0].Ok()) << std::hex << id;
        EXPECT_TRUE(o.LogHas("Not enough blocks in partition 1 on DUT2 \n")) << std::hex << id;
    }
}

// ---- the generic family --------------------------------------------------------------------------

struct GenericRow {
    const char* name;
    ULONG scheme;
    std::vector<uint32_t> extraMarks;  // spare bytes besides 0 that the list needs marked
    bool zeroFill;
};
void PrintTo(const GenericRow& r, std::ostream* os) { *os << r.name; }
class GenericRows : public ::testing::TestWithParam<GenericRow> {};

TEST_P(GenericRows, OnlyDataAreasEndSelectedAndEachSocketMapsInsideItsPartitions) {
    const GenericRow& c = GetParam();
    sim::SimBoardConfig cfg = jobtest::CpuPathBoard();
    cfg.device.badBlocksFail = false;  // a bad block takes the zero fill like any other
    SchemeFixture f(cfg);
    SchemeJob job;
    job.scheme = c.scheme;
    // Partition 1: blocks 2-6, data 2-4 (reserve 2); partition 2: blocks 7-10, data 7-8.
    job.settings = Keys16({{2, 6, 3}, {7, 10, 2}});
    job.imageBlocks = 12;
    job.bad[3] = {2, 3};
    job.bad[2] = {8, 9};
    job.bad[1] = {3, 4, 5};
    for (const auto& sb : job.bad)
        for (uint32_t b : sb.second)
            for (uint32_t m : c.extraMarks) f.DeviceByteSet(sb.first, b, 0, kMain + m, 0x00);
    // Whatever the host selected, only the data areas stay.
    for (ULONG b = 0; b < kBlocks; ++b) f.host().BlockSelectPreset(1, b, b % 3 == 0);
    SchemeOutcome o = f.RunJob(job);
    ExpectAllOk(o);

    EXPECT_TRUE(o.LogFind("Generic Multiple Partition was built on ").size() > 0);
    for (ULONG b = 0; b < kBlocks; ++b)
        EXPECT_EQ(f.host().BlockSelected(1, b), (b >= 2 && b <= 4) || b == 7 || b == 8) << b;
    EXPECT_EQ(SelectEvents(o.selections, 0), Range(0, kBlocks));
    EXPECT_EQ(SelectEvents(o.selections, 1), (std::vector<ULONG>{2, 3, 4, 7, 8}));
    EXPECT_EQ(Commits(o.selections), 1u);

    const std::vector<ULONG> x = {kNone, kNone};
    EXPECT_EQ(Head(o.socket[4].phys, 12), Cat({x, {2, 3, 4, 5, 6, 7, 8, 9, 10}, {kNone}}));
    EXPECT_EQ(Head(o.socket[3].phys, 12), Cat({x, {4, 5, 6, 7, 8, 7, 8, 9, 10}, {kNone}}));
    EXPECT_EQ(Head(o.socket[2].phys, 12), Cat({x, {2, 3, 4, 5, 6, 7, 10, 11, 12}, {kNone}}));
    EXPECT_EQ(o.FailedSockets(), 0x1u);
    ASSERT_EQ(o.socket[1].fails.size(), 1u);
    EXPECT_EQ(o.socket[1].fails[0].op, AlgorithmTypes::READ);
    EXPECT_TRUE(o.LogHas("Not enough blocks in partition 0 on DUT1 \n"));

    const std::vector<uint32_t> notData = {0, 1, 5, 6, 9, 10, 11};
    for (unsigned s = 2; s <= 4; ++s) {
        EXPECT_EQ(o.socket[s].imageMismatch, notData) << "socket " << s;
        // Initial bad blocks: pages 0 and 1 zero on their own socket (NFC), untouched
        // otherwise; the same blocks on the other sockets are not zero-filled.
        for (uint32_t b : job.bad[s]) {
            const std::vector<uint8_t> dev = f.DeviceBlock(s, b);
            const std::vector<uint8_t> two(dev.begin(), dev.begin() + 2 * 2112);
            EXPECT_EQ(AllBytes(two, 0x00), c.zeroFill) << "socket " << s << " block " << b;
            EXPECT_FALSE(AllBytes(std::vector<uint8_t>(dev.begin() + 2 * 2112, dev.begin() + 3 * 2112), 0x00));
        }
        if (!job.bad[s].empty()) {
            EXPECT_EQ(o.socket[s].badTouched.empty(), !c.zeroFill) << s;
        }
    }
    EXPECT_FALSE(AllBytes(f.DeviceBlock(4, 9), 0x00));
    EXPECT_FALSE(AllBytes(f.DeviceBlock(4, 3), 0x00));
}

INSTANTIATE_TEST_SUITE_P(Rows, GenericRows,
                         ::testing::Values(GenericRow{"Generic", 0x74, {}, false},
                                           GenericRow{"XLoader", 0x72, {}, false},
                                           GenericRow{"Nfc", 0x81, {53}, true}),
                         [](const ::testing::TestParamInfo<GenericRow>& i) { return std::string(i.param.name); });

TEST(Generic, NoPartitionUsedDeselectsEverythingAndMapsNothing) {
    SchemeFixture f;
    SchemeJob job;
    job.scheme = 0x74;
    job.settings = Keys16({});
    job.ops = {jobtest::Op::PowerUp};
    SchemeOutcome o = f.RunJob(job);
    ExpectAllOk(o);
    EXPECT_EQ(SelectEvents(o.selections, 0), Range(0, kBlocks));
    EXPECT_TRUE(SelectEvents(o.selections, 1).empty());
    EXPECT_EQ(Commits(o.selections), 1u);
    for (unsigned s = 1; s <= 4; ++s)
        EXPECT_EQ(size_t(std::count(o.socket[s].phys.begin(), o.socket[s].phys.end(), kNone)), size_t(kBlocks));
}

// ---- through the registry directly ------------------------------------------------------------------

TEST(GenericDirect, StartAtTheDeviceEndWithLengthZeroSelectsNothing) {
    {
        SchemeDriver d;
        for (const auto& s : Keys16({{1024, 1024, 0}})) d.Set(s.first, s.second);
        ASSERT_TRUE(d.Build(0x74).Ok());
        ASSERT_TRUE(d.Init().Ok());
        for (ULONG b = 0; b < kBlocks; ++b) ASSERT_FALSE(d.host().BlockSelected(1, b)) << b;
    }
    {
        SchemeDriver d;
        for (const auto& s : Keys16({{1000, 1023, 24}})) d.Set(s.first, s.second);
        ASSERT_TRUE(d.Build(0x81).Ok());
        ASSERT_TRUE(d.Init().Ok());  // data end exactly at the device end
        EXPECT_TRUE(d.host().BlockSelected(1, 1023));
        EXPECT_FALSE(d.host().BlockSelected(1, 999));
    }
}

TEST(MarkLists, ByGeometryAndPosition) {
    using schemetest::Geometry;
    struct Case {
        const char* name;
        ULONG id;
        Geometry g;
        Settings settings;
        std::vector<USHORT> list;
        int has;
    };
    const Geometry x8 = Geometry::ThisDevice(), x16 = Geometry::Bus16(), small = Geometry::SmallPage();
    const Case cases[] = {
        {"v21 x8 absent", 0x73, x8, {}, ExpectedMarks(63, {{0, 3}}), 1},
        {"v21 x8 at 2", 0x73, x8, {{"BB Mark position", 2}}, ExpectedMarks(63, {{0, 3}, {2, 3}}), 1},
        {"v21 x8 at 62", 0x12a, x8, {{"BB Mark position", 62}}, ExpectedMarks(63, {{0, 3}, {62, 3}}), 1},
        // 512-byte pages: the standard position is 5; the list ends at the 16th spare byte.
        {"v21 x8 512", 0x125, small, {}, ExpectedMarks(16, {{5, 3}}), 1},
        {"v21 x8 512 at 1", 0x10a, small, {{"BB Mark position", 1}}, ExpectedMarks(16, {{1, 3}, {5, 3}}), 1},
        {"v21 x16 at 10", 0x73, x16, {{"BB Mark position", 10}}, ExpectedMarks(32, {{0, 1}, {5, 1}}), 1},
        {"K710 x16 at 10", 0xb6, x16, {{"BB Mark position", 10}}, ExpectedMarks(32, {{0, 1}, {10, 1}}), 1},
        {"K710 x8 at 10", 0xb6, x8, {{"BB Mark position", 10}}, ExpectedMarks(63, {{0, 3}, {10, 3}}), 1},
        {"Generic x8", 0x74, x8, {}, ExpectedMarks(6, {{0, 3}, {5, 3}}), 0},
        {"XLoader x16", 0x72, x16, {}, ExpectedMarks(6, {{0, 1}, {5, 1}}), 0},
        {"Generic 512", 0x74, small, {}, ExpectedMarks(6, {{0, 3}, {5, 3}}), 1},
        {"Nfc x8", 0x81, x8, {}, ExpectedMarks(54, {{0, 3}, {53, 3}}), 1},
        {"Nfc x16", 0x81, x16, {}, ExpectedMarks(6, {{0, 1}, {5, 1}}), 1},
        // Spare byte 53 lies beyond a 16-byte spare area: left out.
        {"Nfc 512", 0x81, small, {}, ExpectedMarks(16, {{0, 3}}), 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SchemeDriver d(c.g);
        const ULONG blocks = c.g.blocks;
        for (const auto& s : SmallLayout(c.id) + c.settings) d.Set(s.first, s.second);
        ASSERT_TRUE(d.Build(c.id).Ok());
        const schemetest::Call init = d.Init();
        ASSERT_TRUE(init.Ok()) << init.Text();
        EXPECT_EQ(MarkList(d.Scheme()), c.list);
        EXPECT_EQ(d.Scheme()->HasSpecialBBmark(), c.has);
        EXPECT_EQ(d.Scheme()->NumBlocksProgGet(), blocks);
    }
}

TEST(MarkLists, RefusedWidthsAndAllocations) {
    schemetest::Geometry g;
    g.busWidth = 32;
    for (ULONG id : {0x73u, 0x81u, 0x74u}) {
        SchemeDriver d(g);
        for (const auto& s : SmallLayout(id)) d.Set(s.first, s.second);
        ASSERT_TRUE(d.Build(id).Ok());
        const schemetest::Call c = d.Init();
        EXPECT_EQ(c.code, 553u) << std::hex << id;
        EXPECT_EQ(c.message, "device data width specified niether 16 nor 8!?") << std::hex << id;
    }
    // Maps first (four), then the list.
    const schemetest::AllocRefusal rows[] = {
        {0x73, 1, "Not Enough Available Memory., NULL == m_dwBlockMap\n"},
        {0xb6, 5, "Not Enough Available Memory., NULL == m_pBBmark\n"},
        {0x81, 1, "Not Enough Available Memory., NULL == m_pNfcBBmark\n"},
        {0x74, 5, "Not Enough Available Memory., NULL == m_pBBmark\n"},
    };
    for (const auto& r : rows) schemetest::ExpectAllocRefusal(r, SmallLayout(r.scheme));
}

TEST(Lifecycle, DestructorLinesAndNothingLeftBehind) {
    struct Case {
        ULONG id;
        const char* dtor;
    } cases[] = {
        {0x73, "BBMgr_QualcommMPF_21: dtor\n"},
        {0x10a, "BBMgr_QualcommMPF_21: dtor\n"},
        {0xb6, "BBMgr_TR_K710_04: dtor\n"},
        {0x12a, "BBMgr_QMP_v21_En_with_BB_Limitation: dtor\n"},
        {0x74, "BBMgr_GenericMPF: dtor\n"},
        {0x72, "BBMgr_GenericMPF: dtor\n"},
        {0x81, "BBMgr_GenericMPF: dtor\n"},
    };
    for (const auto& c : cases) {
        SchemeDriver d;
        for (const auto& s : SmallLayout(c.id)) d.Set(s.first, s.second);
        ASSERT_TRUE(d.Build(c.id).Ok());
        ASSERT_TRUE(d.Init().Ok());
        ASSERT_TRUE(d.Init().Ok());  // a second Initialize keeps maps and lists
        ASSERT_TRUE(d.ReportBad({{2, {3}}}).Ok());
        // Socket 2 skips its bad block 3; the one-to-one partition 0 leaves it without one.
        EXPECT_EQ(d.Translate(3)[2], c.id == 0xb6 ? kNone : 4u) << std::hex << c.id;
        EXPECT_EQ(d.Translate(3)[1], 3u) << std::hex << c.id;
        sim::kernel::ConsoleClear();
        EXPECT_TRUE(d.Destroy().Ok());
        EXPECT_EQ(sim::kernel::ConsoleText(),
                  std::string(c.dtor) + "BBMgr_Qualcomm: dtor\nBBMgr_Skip: dtor\nBadBlockMgr: dtor\n")
            << std::hex << c.id;
        EXPECT_EQ(d.host().MemLeakReport(), "") << std::hex << c.id;
        EXPECT_EQ(SchemeDriver::PoolLive(), d.PoolLiveAtStart()) << std::hex << c.id;
    }
}

// ---- the composite's view: 0x73 as an inner scheme over part of a device -----------------------------

TEST(V21Inner, BuiltAfterAnotherSchemeOverFiveHundredTwelveBlocks) {
    sim::HostStandIn host;
    LM_Phapi::LMRegisterAPI(&host);
    // A partition ending at the record's last block; a device-sized reading would accept
    // End 600 and map beyond the inner range.
    for (const auto& s : V21({{100, 511, 300}}, 1)) host.SettingSet(s.first, s.second);
    const int poolBefore = LM_Phapi::AlignedBufLive();

    BadBlockMgr::BB_SCHEME_PARAMS outer = {1024, 1024, 64, 20, 2048, 64, &host, 8, 0, 0, 0, 0, 0};
    BadBlockMgr::BB_SCHEME_PARAMS inner = outer;
    inner.dev_blocks = 512;
    inner.img_blocks = 512;
    BadBlockMgr::BB_QUERY_FUNC q1 = nullptr, q73 = nullptr;
    ASSERT_TRUE(BadBlockMgr::GetBBSchemeCallBack(0x1, &q1));
    ASSERT_TRUE(BadBlockMgr::GetBBSchemeCallBack(0x73, &q73));
    BadBlockMgr* first = nullptr;
    BadBlockMgr* m = nullptr;
    ASSERT_TRUE(BadBlockMgr::BBSchemeContruct(q1, &outer, &first));
    ASSERT_TRUE(BadBlockMgr::BBSchemeContruct(q73, &inner, &m));
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->m_dev_blocks, 512u);

    m->Initialize();
    m->NewDevicesNotify();
    m->ReportBadBlock(0x1, 101);  // DUT index 0: socket 4
    m->ReportBadBlock(0x2, 511);  // the inner range's last block, socket 3
    EXPECT_EQ(m->BadBlocksReadNotify(), 0);
    EXPECT_EQ(m->NumBlocksProgGet(), 512u);
    for (ULONG log = 0; log < 512; ++log) {
        ULONG phys[4];
        m->BlockNumTranslate(log, phys);
        for (int i = 0; i < 4; ++i)
            ASSERT_TRUE(phys[i] == kNone || phys[i] < 512) << log << " DUT " << i << " " << phys[i];
    }
    ULONG phys[4];
    m->BlockNumTranslate(102, phys);  // data block 1: skips block 101 on DUT 0 only
    EXPECT_EQ(phys[0], 102u);
    EXPECT_EQ(phys[1], 101u);
    for (const Ev& e : host.BlockSelectEvents())
        if (e.what == Ev::SET) {
            ASSERT_LT(e.block, 512u);
        }
    // Membership over the inner range: the offset block and everything outside 101-400.
    EXPECT_EQ(SelectEvents(host.BlockSelectEvents(), 0), Cat({{0}, Range(0, 101), Range(401, 512)}));

    // Last in, first out.
    m->DeleteObj();
    first->DeleteObj();
    EXPECT_EQ(LM_Phapi::AlignedBufLive(), poolBefore);
    EXPECT_EQ(host.MemLeakReport(), "");
    LM_Phapi::m_BBMgr_p = nullptr;
}

}  // namespace
