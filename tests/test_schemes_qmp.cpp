// The partition template family: "Qualcomm MSM6100 style", the QMP template and its
// registration rows, the copies (key names, lists, page sizes, reserve lines, selection
// switches, page rules) and the two subclasses. Jobs on the scheme fixture with partitions
// of a few blocks; lists and page sizes of other geometries through the registry directly.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "AlgorithmTypes.h"
#include "BadBlockMgr.h"
#include "ErrorCodes.h"
#include "HostStandIn.h"
#include "LM_Phapi.h"
#include "SchemeFixture.h"
#include "SchemeTestHelpers.h"
#include "SimKernel.h"

namespace {

using schemetest::kNone;
using schemetest::SchemeFixture;
using schemetest::SchemeJob;
using schemetest::SchemeOutcome;
using schemetest::Cat;
using schemetest::Commits;
using schemetest::Down;
using schemetest::Erased;
using schemetest::ExpectedMarks;
using schemetest::Head;
using schemetest::LogCount;
using schemetest::LogHas;
using schemetest::MarkList;
using schemetest::Refusal;
using schemetest::Settings;
using schemetest::Without;
using schemetest::operator+;
using Ev = sim::HostStandIn::BlockSelectEvent;

// A partition whose Start holds this value is unused. The layout checks treat such rows specially:
// a used partition after an unused one is refused.
constexpr ULONG kUnused = 0xFFFFFFFFu;
// Device geometry of the fixture jobs: 1024 blocks, and 2048 main bytes a page, so column kMain +
// m is spare byte m.
constexpr uint32_t kBlocks = 1024, kMain = 2048;

using Part = schemetest::PartitionKeyRow;

// The 48 keys of a prefix ("QMP", "IMP", "MMP"): the given partitions first, the others
// unused.
Settings Keys(const std::vector<Part>& parts, const char* prefix = "QMP") {
    // The filler row gives unused partitions an End of 0 on purpose. End is checked against the
    // device size even when Start says unused, as the row UnusedEndBeyondDevice shows, so an
    // arbitrary End here would get the settings refused.
    return schemetest::PartitionKeyRows(parts, prefix, {kUnused, 0, 0});
}

// Program deselections in order, and the number of commits.
std::vector<ULONG> Deselected(const SchemeOutcome& o) {
    // Commit events are passed over here and counted separately by Commits. The two checks inside
    // do not abort, so a block of the wrong kind is reported and still lands in the list, where
    // the comparison with the expected order fails as well.
    std::vector<ULONG> v;
    for (const Ev& e : o.selections) {
        if (e.what != Ev::SET) continue;
        EXPECT_EQ(e.kind, 1) << "erase selection touched at block " << e.block;
        EXPECT_EQ(e.on, 0) << "block " << e.block << " selected";
        v.push_back(e.block);
    }
    return v;
}

// ---- one layout on four sockets, a row per variant ------------------------------------------

// Partition 1: blocks 2-6, 3 data blocks (reserve 2); partition 2: blocks 7-10, 2 data
// blocks (reserve 2). Socket 4 has no bad block, socket 3 has S and S+1 of partition 1,
// socket 2 exactly the reserve of partition 2, socket 1 one more than partition 1's reserve.
const std::vector<Part> kLayout = {{2, 6, 3}, {7, 10, 2}};

// One row per scheme that shares the partition logic but differs in key prefix, log wording,
// commit behaviour or mark positions. The expected maps are the same for every row.
struct VariantRow {
    const char* name;
    ULONG scheme;
    const char* prefix;
    const char* reserveLine;  // for partition 0 on socket 1
    // Schemes that commit do so once per partition slot, used or not, which gives 16 although the
    // layout uses only two. A scheme that never commits has 0.
    size_t commits;
    std::vector<uint32_t> extraMarks;  // spare bytes besides 0 that the list needs marked
};
// Found by gtest through argument lookup, so a failing row prints its name instead of a dump of
// the struct's bytes.
void PrintTo(const VariantRow& r, std::ostream* os) { *os << r.name; }

// Carries only the row. The SchemeFixture is a local of the test body, so devices and host start
// fresh for each parameter.
class QmpVariants : public ::testing::TestWithParam<VariantRow> {};

// One job covers four fill levels of the reserve at once, because each socket has its own bad
// blocks. Every check below depends on the numbers of kLayout.
TEST_P(QmpVariants, MapsEachSocketInsideItsPartitionsAndFailsOnlyTheShortSocket) {
    const VariantRow& c = GetParam();
    SchemeFixture f;
    SchemeJob job;
    job.scheme = c.scheme;
    job.settings = Keys(kLayout, c.prefix);
    // Image blocks 0 to 11 reach one block past the end of partition 2, so the comparison also
    // covers a logical block behind the last partition.
    job.imageBlocks = 12;
    job.bad[3] = {2, 3};
    job.bad[2] = {8, 9};
    job.bad[1] = {3, 4, 5};
    // A block counts as bad only if every position of the scheme's mark list carries a mark. The
    // factory mark alone would leave these blocks good for schemes 0x88 and 0x69, so their further
    // spare bytes are cleared in page 0 too.
    for (const auto& sb : job.bad)
        for (uint32_t b : sb.second)
            for (uint32_t m : c.extraMarks) f.DeviceByteSet(sb.first, b, 0, kMain + m, 0x00);
    SchemeOutcome o = f.RunJob(job);

    // The results stay Ok although socket 1 fails: running out of reserve drops a device from the
    // job and is no error of the job itself under the default host policy.
    for (size_t k = 0; k < o.results.size(); ++k)
        EXPECT_TRUE(o.results[k].Ok()) << k << ": " << o.results[k];
    // Partitioned schemes report the whole device as programmable. The parts outside the data
    // areas are held back through the block selection instead.
    EXPECT_EQ(o.progBlocks, kBlocks);
    const std::vector<ULONG> x = {kNone, kNone};
    // Without bad blocks the map is the identity inside the partitions. Logical blocks 0, 1 and 11
    // belong to no partition and have no physical block.
    EXPECT_EQ(Head(o.socket[4].phys, 12), Cat({x, {2, 3, 4, 5, 6, 7, 8, 9, 10}, {kNone}}));
    // Blocks 2 and 3 are bad, so logical 2, 3, 4 go to 4, 5, 6 and the data still ends inside
    // partition 1. The map runs on to 7 and 8 for the reserve entries 5 and 6, but those are never
    // programmed. Partition 2 starts afresh at 7, so a shift does not carry over.
    EXPECT_EQ(Head(o.socket[3].phys, 12), Cat({x, {4, 5, 6, 7, 8, 7, 8, 9, 10}, {kNone}}));
    // Blocks 8 and 9 are bad, which uses up the reserve of partition 2 exactly: its two data
    // blocks land on 7 and 10, the last block of the partition, and the socket still passes.
    EXPECT_EQ(Head(o.socket[2].phys, 12), Cat({x, {2, 3, 4, 5, 6, 7, 10, 11, 12}, {kNone}}));
    // Three bad blocks leave 2 and 6 for three data blocks. Logical 4 goes to 7, which is already
    // partition 2, and that is the overflow the reserve check reports.
    EXPECT_EQ(Head(o.socket[1].phys, 12), Cat({x, {2, 6, 7, 8, 9, 7, 8, 9, 10}, {kNone}}));
    for (unsigned s = 1; s <= 4; ++s) {
        EXPECT_EQ(o.socket[s].phys[11], kNone);
        EXPECT_EQ(o.socket[s].phys[kBlocks - 1], kNone);
        EXPECT_TRUE(o.socket[s].badTouched.empty()) << s;
    }

    // The short socket alone fails, once, with the variant's line.
    EXPECT_EQ(o.FailedSockets(), 0x1u);
    // Stops the test here if the count is wrong, since the lines below index fails[0].
    ASSERT_EQ(o.socket[1].fails.size(), 1u);
    EXPECT_EQ(o.socket[1].fails[0].op, AlgorithmTypes::READ);
    // The socket order is not the same in both masks: socket 1 is bit 3 in the reported failure
    // and bit 0 in FailedSockets.
    EXPECT_EQ(o.socket[1].fails[0].dutMask, 1u << 3);
    EXPECT_EQ(o.socket[1].fails[0].address, 0u);
    EXPECT_EQ(o.socket[1].fails[0].data, 1u);
    EXPECT_TRUE(LogHas(o, c.reserveLine)) << c.reserveLine;
    // Counts the message without its socket and partition, so a second line for partition 2 or for
    // socket 2, whose reserve is just sufficient, would show up.
    EXPECT_EQ(LogCount(o, "Not enough blocks"), 1u);
    // A device that failed the reserve check takes no further part, which is why the content
    // checks below start at socket 2.
    EXPECT_FALSE(o.socket[1].inJob);

    // Only the data areas are programmed: on the sockets in the job every data block holds
    // its image block and everything else in front of block 16 stays erased.
    const std::vector<uint32_t> notData = {0, 1, 5, 6, 9, 10, 11};
    // The mismatch list is in logical blocks, while the erased check walks physical ones. Both are
    // needed: the first finds wrong data, the second finds data written to a place the map should
    // not reach.
    for (unsigned s = 2; s <= 4; ++s) {
        EXPECT_EQ(o.socket[s].imageMismatch, notData) << "socket " << s;
        std::vector<bool> holds(16, false);
        // Logical 2 to 4 and 7, 8 are the data blocks of the two partitions. On socket 3 they
        // occupy physical 4, 5, 6, 7 and 8.
        for (uint32_t l : {2u, 3u, 4u, 7u, 8u}) holds[o.socket[s].phys[l]] = true;
        for (uint32_t b : job.bad[s]) holds[b] = true;  // keep their factory marks
        for (uint32_t b = 0; b < 16; ++b)
            if (!holds[b]) {
                EXPECT_TRUE(Erased(f.DeviceBlock(s, b))) << "socket " << s << " block " << b;
            }
    }

    // Blocks in front of partition 1, the gap behind each data area and the tail leave the
    // program selection, from the top down; the data areas keep the host's.
    EXPECT_EQ(Deselected(o), Cat({Down(kBlocks, 9), {6, 5}, {1, 0}}));
    EXPECT_EQ(Commits(o), c.commits);
}

// The extra marks repeat the fixed positions of each mark list: 52 and 53 for 0x88, 5 for 0x69.
// Scheme 0x11b needs none here, because its second position, 90, does not exist in a 64-byte spare
// area.
INSTANTIATE_TEST_SUITE_P(
    Rows, QmpVariants,
    ::testing::Values(
        VariantRow{"Template", 0x1a, "QMP", "Not enough blocks in partition 0 on SKT 1 \n", 16, {}},
        VariantRow{"DutLine", 0xbe, "QMP", "Not enough blocks in partition 0 on DUT1 \n", 16, {}},
        VariantRow{"ImpKeys", 0x88, "IMP", "Not enough blocks in partition 0 on DUT1 \n", 16, {52, 53}},
        VariantRow{"MmpKeys", 0x11b, "MMP", "Not enough blocks in partition 0 on SKT 1 \n", 16, {}},
        VariantRow{"MarvellNoCommit", 0x69, "QMP", "Not enough blocks in partition 0 on DUT1 \n", 0, {5}}),
    [](const ::testing::TestParamInfo<VariantRow>& i) { return std::string(i.param.name); });

// ---- selection ---------------------------------------------------------------------------------

TEST(QmpSelection, AllSixteenUsedTailFirstAndMarvellWithoutTail) {
    // Sixteen partitions of two blocks, one data and one reserve. Partition 1 is blocks 1-2 and
    // partition 16 is blocks 31-32, so every slot is in use and every even block is a reserve.
    std::vector<Part> parts;
    for (ULONG k = 0; k < 16; ++k) parts.push_back({2 * k + 1, 2 * k + 2, 1});  // data 2k+1
    std::vector<ULONG> gaps;
    // The condition compares before it decrements, so k runs from 15 down to 1 and the list is 30,
    // 28, ... 2. Block 0 lies in front of partition 1 and is added last, which completes the
    // top-down order.
    for (ULONG k = 16; k-- > 1;) gaps.push_back(2 * k);  // in front of partition k + 1
    gaps.push_back(0);
    for (ULONG id : {0x1au, 0x69u}) {
        SchemeFixture f;
        SchemeJob job;
        job.scheme = id;
        job.settings = Keys(parts);
        job.ops = {jobtest::Op::PowerUp};
        SchemeOutcome o = f.RunJob(job);
        ASSERT_TRUE(o.AllOk()) << o.results[0];
        // The tail begins at 32, the reserve block behind the last data block 31, and runs from
        // 1023 downwards. Scheme 0x69 leaves this tail in the program selection and deselects only
        // the gaps.
        const std::vector<ULONG> want = id == 0x1a ? Cat({Down(kBlocks, 32), gaps}) : gaps;
        EXPECT_EQ(Deselected(o), want);
        EXPECT_EQ(Commits(o), id == 0x1a ? 16u : 0u);
        // The host's own counter must agree with the commits seen in the event record.
        EXPECT_EQ(f.host().BlockSelectCommits(), id == 0x1a ? 16u : 0u);
    }
}

// With no used partition there is no last data block from which a tail could start, so the whole
// device stays selected. The 16 commits still happen, because they follow the slots and not the
// used partitions.
TEST(QmpSelection, NoPartitionUsedDeselectsNothingAndMapsNothing) {
    SchemeFixture f;
    SchemeJob job;
    job.scheme = 0x1a;
    // An empty list leaves all slots to the filler row.
    job.settings = Keys({});
    job.ops = {jobtest::Op::PowerUp};
    SchemeOutcome o = f.RunJob(job);
    ASSERT_TRUE(o.AllOk()) << o.results[0];
    EXPECT_TRUE(Deselected(o).empty());
    EXPECT_EQ(Commits(o), 16u);
    for (unsigned s = 1; s <= 4; ++s)
        EXPECT_EQ(size_t(std::count(o.socket[s].phys.begin(), o.socket[s].phys.end(), kNone)), size_t(kBlocks));
}

TEST(QmpSelection, LastPartitionEndingAtTheDeviceEndHasNoTail) {
    // Partition 16 holds data up to the last device block; partition 1 starts at block 0.
    std::vector<Part> parts;
    // Single-block partitions 0 to 14 with no reserve and no gap between them, so none of them
    // causes a deselection.
    for (ULONG k = 0; k < 15; ++k) parts.push_back({k, k, 1});
    // 24 blocks with a Length of 24: data reaches block 1023, and there is no reserve either. End
    // may be 1023 at most, since 1024 fails an assertion at power-up.
    parts.push_back({1000, 1023, 24});
    SchemeFixture f;
    SchemeJob job;
    job.scheme = 0x1a;
    job.settings = Keys(parts);
    job.ops = {jobtest::Op::PowerUp};
    SchemeOutcome o = f.RunJob(job);
    ASSERT_TRUE(o.AllOk()) << o.results[0];
    // Only the hole between partitions 15 and 16 is left to deselect, blocks 999 down to 15.
    EXPECT_EQ(Deselected(o), Down(1000, 15));
    // The last map entry is used as data here, which catches a map that stops one block short.
    EXPECT_EQ(o.socket[2].phys[1023], 1023u);
}

// ---- refused settings ----------------------------------------------------------------------------

// Settings are refused by Initialize; a layout the maps cannot serve at power-up.
SCHEME_REFUSAL_ROWS(
    QmpRefusals,
        Refusal{"MissingKey", 0x1a, Without(Keys(kLayout), "QMP Partition 3 Length"), 553,
                "Missing parameter: QMP Partition 3 Length"},
        Refusal{"MissingImpKey", 0x88, Without(Keys(kLayout, "IMP"), "IMP Partition 16 End"), 553,
                "Missing parameter: IMP Partition 16 End"},
        Refusal{"EndBeyondDevice", 0x1a, Keys({{1000, 1025, 2}}), 553,
                "Partition End Address exceeds device size."},
        Refusal{"UnusedEndBeyondDevice", 0x1a, Keys({{2, 6, 3}, {kUnused, 2000, 0}}), 553,
                "Partition End Address exceeds device size."},
        Refusal{"EndAtDeviceEnd", 0x1a, Keys({{1000, 1024, 2}}), 32,
                "assert failed: endPart<m_dev_blocks"},
        // A Length above the size would wrap the reserve test and map data into the next
        // partition.
        Refusal{"LengthAboveSize", 0x1a, Keys({{2, 5, 5}, {6, 9, 2}}), 553,
                "QMP Partition 1 Length = 5 exceeds the partition's 4 blocks."},
        Refusal{"EndBelowStart", 0x1a, Keys({{5, 3, 0}}), 553,
                "QMP Partition 1 End = 3 is below QMP Partition 1 Start = 5."},
        Refusal{"Overlap", 0x1a, Keys({{2, 6, 3}, {6, 8, 1}}), 553,
                "QMP Partition 2 Start = 6 lies at or before QMP Partition 1 End = 6: partitions "
                "overlap or are out of order."},
        Refusal{"Unordered", 0xd9, Keys({{20, 29, 3}, {2, 6, 3}}), 553,
                "QMP Partition 2 Start = 2 lies at or before QMP Partition 1 End = 29: partitions "
                "overlap or are out of order."},
        Refusal{"DataEndBeyondDevice", 0x1a, Keys({{1020, 1024, 5}}), 553,
                "QMP Partition 1 Length = 5: the data end lies beyond the device (1024 blocks)."},
        Refusal{"UsedAfterUnused", 0x1a, Keys({{kUnused, 0, 0}, {2, 6, 3}}), 553,
                "QMP Partition 2 Start = 2 follows an unused partition (QMP Partition 1 Start = "
                "0xFFFFFFFF): used partitions come first."},
        Refusal{"MmpUsedAfterUnused", 0x11b, Keys({{2, 6, 3}, {kUnused, 0, 0}, {9, 12, 1}}, "MMP"), 553,
                "MMP Partition 3 Start = 9 follows an unused partition (MMP Partition 2 Start = "
                "0xFFFFFFFF): used partitions come first."},
        // The offset would overwrite the end code of the 64-entry list (63 positions).
        Refusal{"MarkerOffsetAtListEnd", 0x1a,
                Keys(kLayout) + Settings{{"Special BB Mark Valid", 1}, {"Bad Block Marker Offset", 63}},
                553,
                "Bad Block Marker Offset = 63 lies beyond the special bad block mark list (63 positions)."},
        Refusal{"MarkerOffsetBeyondList", 0xbe,
                Keys(kLayout) + Settings{{"Special BB Mark Valid", 1}, {"Bad Block Marker Offset", 500}},
                553,
                "Bad Block Marker Offset = 500 lies beyond the special bad block mark list (63 positions)."},
        Refusal{"ValidPageKeyMissing", 0xdd,
                Keys({{1, 1, 1}, {2, 2, 1}, {3, 3, 1}, {4, 4, 1}, {5, 6, 1}, {7, 8, 1}}) +
                    Settings{{"QMP Partition 5 validpagecnt", 64}},
                553, "Missing parameter: QMP Partition 6 validpagecnt"});

// Counterpart of the variants test, where the same shortage only removes one socket. When the host
// answers the failure with Stop, the power-up itself must return an error.
TEST(QmpReserve, HostStopAtAReserveFailureStopsThePowerUp) {
    SchemeFixture f;
    SchemeJob job;
    job.scheme = 0x1a;
    job.settings = Keys(kLayout);
    // Three bad blocks against the reserve of two in partition 1, now on socket 2, so the message
    // has to name that socket.
    job.bad[2] = {3, 4, 5};
    job.policy = sim::HostStandIn::FailPolicy::Stop;
    job.ops = {jobtest::Op::PowerUp};
    SchemeOutcome o = f.RunJob(job);
    // Guards the access to results[0]; the job has a single operation.
    ASSERT_EQ(o.results.size(), 1u);
    EXPECT_FALSE(o.results[0].Ok()) << o.results[0];
    EXPECT_TRUE(LogHas(o, "Not enough blocks in partition 0 on SKT 2 \n"));
    ASSERT_EQ(o.socket[2].fails.size(), 1u);
}

// ---- the mark list end to end ----------------------------------------------------------------------

TEST(QmpMarks, MarkerOffsetMakesBothPositionsRequired) {
    // The list's positions are ALL positions: with "Special BB Mark Valid" a block is bad
    // only where spare byte 0 and spare byte O both carry a mark.
    for (ULONG valid : {0u, 1u}) {
        // The offset is set in both passes and only the switch changes, so the pass with 0 also
        // proves that the offset has no effect on its own.
        SchemeFixture f;
        SchemeJob job;
        job.scheme = 0x1a;
        job.settings = Keys(kLayout) +
                       Settings{{"Special BB Mark Valid", valid}, {"Bad Block Marker Offset", 10}};
        job.ops = {jobtest::Op::PowerUp};
        // Block 9 gets a different mark on each socket: spare byte 0 only on socket 3, both bytes
        // on socket 2, byte 10 only on socket 4.
        f.DeviceByteSet(3, 9, 0, kMain, 0x00);
        f.DeviceByteSet(2, 9, 0, kMain, 0x00);
        f.DeviceByteSet(2, 9, 0, kMain + 10, 0x00);
        f.DeviceByteSet(4, 9, 0, kMain + 10, 0x00);
        SchemeOutcome o = f.RunJob(job);
        ASSERT_TRUE(o.AllOk()) << o.results[0];
        EXPECT_EQ(o.socket[2].badListed, std::vector<ULONG>{9});
        // Byte 0 alone suffices while the switch is off. With it on, byte 10 is required too, and
        // the block counts as good.
        EXPECT_EQ(o.socket[3].badListed, valid ? std::vector<ULONG>{} : std::vector<ULONG>{9});
        // Spare byte 0 is required in both passes, so a mark at byte 10 alone never makes the
        // block bad.
        EXPECT_TRUE(o.socket[4].badListed.empty());
    }
}

TEST(QmpMarks, MarvellListEndedAtTheSpareAreaStillFindsFactoryMarks) {
    // Spare byte 90 lies beyond a 64-byte spare area: read there it always looks erased, and
    // the ALL rule would never find a block bad.
    SchemeFixture f;
    // The bad block carries just its factory mark, with no extra spare bytes set, and has to be
    // found from position 0 alone.
    SchemeJob job;
    job.scheme = 0x11b;
    job.settings = Keys(kLayout, "MMP");
    job.bad[2] = {3};
    job.ops = {jobtest::Op::PowerUp};
    SchemeOutcome o = f.RunJob(job);
    ASSERT_TRUE(o.AllOk()) << o.results[0];
    EXPECT_EQ(o.socket[2].badListed, std::vector<ULONG>{3});
    const USHORT* list = f.Scheme()->GetSpecialBBmark();
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list[0], 3u);
    // Zero entries are positions that are not looked at. The list has one entry for each of the 64
    // spare bytes, and the end code follows at index 64, so position 90 can never be reached.
    for (int k = 1; k < 64; ++k) EXPECT_EQ(list[k], 0u) << k;
    EXPECT_EQ(list[64], 15u);
}

// ---- page rules ---------------------------------------------------------------------------------------

TEST(QmpPageRules, MlcCopyLeavesBlankPagesErasedInProgramOperationsOnly) {
    // The same job runs under two operation codes. Only code 3 may skip blank pages; code 10 is
    // the control run that must show no skip line.
    for (u32 opCode : {3u, 10u}) {
        SchemeFixture f;
        SchemeJob job;
        job.scheme = 0x99;
        job.settings = Keys(kLayout);
        job.image = jobtest::JobFixture::PatternImage(12);
        // Byte offsets of pages 5 and 6 of image block 3, with 64 pages a block and 2112 bytes a
        // page including spare. Page 5 starts at (192 + 5) * 2112 = 416064.
        const size_t page5 = (size_t(3) * 64 + 5) * 2112, page6 = (size_t(3) * 64 + 6) * 2112;
        std::fill(job.image.begin() + long(page5), job.image.begin() + long(page5 + 2112), 0xFF);
        std::fill(job.image.begin() + long(page6), job.image.begin() + long(page6 + 2112), 0xFF);
        // A single byte that is not 0xFF makes the page count as used. Placing it at the very end
        // proves that the blank test covers the spare area completely.
        job.image[page6 + 2111] = 0xFE;  // last spare byte
        // Shifts the map on socket 3 by one, so image block 3 lies in physical block 4. Otherwise
        // logical and physical numbers would agree and the test could not tell them apart.
        job.bad[3] = {2};
        f.host().JobOpCodeSet(opCode);
        // The skip lines are counted over the whole console text, so lines of the previous pass
        // must be gone.
        sim::kernel::ConsoleClear();
        SchemeOutcome o = f.RunJob(job);
        for (size_t k = 0; k < o.results.size(); ++k) EXPECT_TRUE(o.results[k].Ok()) << o.results[k];
        // Program and its verify pass ask for the page; neither gets it under code 3.
        const size_t skips = f.ConsoleCount("Page Skip on Blk = 3, Page = 5\n");
        EXPECT_EQ(skips > 0, opCode == 3);
        EXPECT_EQ(f.ConsoleCount("Page Skip on Blk = 3, Page = 6\n"), 0u);
        // No page other than page 5 of block 3 may be skipped, in this or any other block.
        EXPECT_EQ(f.ConsoleCount("Page Skip on Blk"), skips);
        // The skip follows the logical block, wherever a socket maps it.
        EXPECT_EQ(f.DevicePage(3, 4, 6), std::vector<uint8_t>(job.image.begin() + long(page6),
                                                            job.image.begin() + long(page6 + 2112)));
        // Block 3 is missing from the list although its page 5 was skipped: the erased page reads
        // 0xFF, exactly what the image holds there.
        EXPECT_EQ(o.socket[3].imageMismatch, (std::vector<uint32_t>{0, 1, 5, 6, 9, 10, 11}));
    }
}

TEST(QmpPageRules, PelloxV2BlanksPagesBeyondTheValidCountOfPartitionsFiveOn) {
    std::vector<Part> parts;
    // Six partitions of three blocks, two of them data, starting at 2, 5, 8, 11, 14 and 17.
    for (ULONG k = 0; k < 6; ++k) parts.push_back({2 + 3 * k, 4 + 3 * k, 2});
    // Partition 5: blocks 14-16, data 14-15; partition 6: blocks 17-19, data 17-18.
    SchemeFixture f;
    SchemeJob job;
    job.scheme = 0xdd;
    // The count covers the whole partition and not one block. 70 ends inside the second data block
    // of partition 5; 60 ends before the second data block of partition 6 even begins.
    job.settings = Keys(parts) + Settings{{"QMP Partition 5 validpagecnt", 70},
                                          {"QMP Partition 6 validpagecnt", 60}};
    job.imageBlocks = 20;
    // Moves the data of partition 5 on socket 2 from blocks 14 and 15 to 15 and 16. The page rule
    // has to follow the logical block there, while socket 4 shows the unshifted case.
    job.bad[2] = {14};
    SchemeOutcome o = f.RunJob(job);
    for (size_t k = 0; k < o.results.size(); ++k) EXPECT_TRUE(o.results[k].Ok()) << o.results[k];
    for (unsigned s : {4u, 2u}) {
        const ULONG phys = o.socket[s].phys[15];
        EXPECT_EQ(phys, s == 2 ? 16u : 15u);
        // The image is addressed by logical block and the device by the physical block from the
        // map.
        const std::vector<uint8_t> img = f.ImageBlock(15), dev = f.DeviceBlock(s, phys);
        for (uint32_t p = 0; p < 64; ++p) {
            const auto a = dev.begin() + long(p) * 2112;
            const bool erased = std::all_of(a, a + 2112, [](uint8_t b) { return b == 0xFF; });
            // Block 15 has the 64 pages of block 14 in front of it. Page 6 is number 64 + 6 = 70
            // and is still programmed; page 7 would be 71, lies beyond the count and stays erased.
            if (p <= 6)
                EXPECT_TRUE(std::equal(a, a + 2112, img.begin() + long(p) * 2112)) << s << " page " << p;
            else
                EXPECT_TRUE(erased) << "socket " << s << " page " << p;
        }
        // A count below the pages of the blocks in front blanks nothing (unsigned rule).
        EXPECT_EQ(f.DeviceBlock(s, o.socket[s].phys[18]), f.ImageBlock(18)) << s;
        // Block 14 is the first of its partition, so its highest page number is 63, below the
        // count of 70, and it is programmed in full.
        EXPECT_EQ(f.DeviceBlock(s, o.socket[s].phys[14]), f.ImageBlock(14)) << s;
    }
}

// No validpagecnt key is set at all, and the job still passes. The keys are looked up only for
// used partitions from the fifth on, where a missing one is refused.
TEST(QmpPageRules, PelloxV2WithFourPartitionsReadsNoValidPageKey) {
    SchemeFixture f;
    SchemeJob job;
    job.scheme = 0xdd;
    job.settings = Keys({{2, 4, 2}, {5, 7, 2}, {8, 10, 2}, {11, 13, 2}});
    job.imageBlocks = 14;
    SchemeOutcome o = f.RunJob(job);
    for (size_t k = 0; k < o.results.size(); ++k) EXPECT_TRUE(o.results[k].Ok()) << o.results[k];
    // Block 12 is the second data block of partition 4. It would be the first to lose pages if a
    // page count were applied to this partition.
    EXPECT_EQ(f.DeviceBlock(1, 12), f.ImageBlock(12));
}

// ---- the page-check subclass --------------------------------------------------------------------------

struct SpbbmRow {
    // One choice of page and byte settings, with the blocks that must be found as a result. Socket
    // 1 has no column because its list is empty in every row.
    const char* name;
    Settings settings;
    std::vector<uint32_t> badOn2, badOn3, badOn4;  // expected lists
    const char* pagesLine;
};
void PrintTo(const SpbbmRow& r, std::ostream* os) { *os << r.name; }
class QmpSpecialMark : public ::testing::TestWithParam<SpbbmRow> {};

// The marks are the same in every row and only the searched window changes. Each socket has one
// mark, so its list tells directly whether that page and byte were inside the window.
TEST_P(QmpSpecialMark, FindsMarksInTheMainAreaOfTheCheckedPages) {
    const SpbbmRow& c = GetParam();
    SchemeFixture f;
    SchemeJob job;
    job.scheme = 0xdb;
    // The switch "bad block detection" is common to all rows; the row's own settings are added
    // after it.
    job.settings = Keys(kLayout) + Settings{{"bad block detection", 1}} + c.settings;
    job.ops = {jobtest::Op::PowerUp};
    f.DeviceByteSet(2, 3, 63, 0, 0x00);  // page 63, main byte 0
    f.DeviceByteSet(3, 4, 61, 0, 0x00);  // page 61
    f.DeviceByteSet(4, 5, 62, 1, 0x00);  // page 62, main byte 1
    f.DeviceByteSet(1, 6, 62, kMain, 0x00);  // spare byte 0: not looked at
    SchemeOutcome o = f.RunJob(job);
    ASSERT_TRUE(o.AllOk()) << o.results[0];
    EXPECT_EQ(o.socket[2].badListed, std::vector<ULONG>(c.badOn2.begin(), c.badOn2.end()));
    EXPECT_EQ(o.socket[3].badListed, std::vector<ULONG>(c.badOn3.begin(), c.badOn3.end()));
    EXPECT_EQ(o.socket[4].badListed, std::vector<ULONG>(c.badOn4.begin(), c.badOn4.end()));
    // The only mark on socket 1 is in spare byte 0, which this scheme does not consult when it
    // searches the main area.
    EXPECT_TRUE(o.socket[1].badListed.empty());
    EXPECT_TRUE(LogHas(o, c.pagesLine)) << c.pagesLine;
    EXPECT_TRUE(LogHas(o, "If use the BBM specified BBM detection, then:\n"));
}

// Defaults are two pages from page 0 and one byte at main byte 0. From page 62 the mark on socket
// 2 (page 63) is found; two bytes add socket 4; a start at 61 adds socket 3. Page 64 and byte 2048
// are one past the last valid value, and the defaults stay in force.
INSTANTIATE_TEST_SUITE_P(
    Rows, QmpSpecialMark,
    ::testing::Values(
        SpbbmRow{"Defaults", {}, {}, {}, {}, "In page #0 to #1, (0 based) of each block\n"},
        SpbbmRow{"LastTwoPages", {{"BBM location Page within Block", 62}, {"BBM location Pages", 2}},
                 {3}, {}, {}, "In page #62 to #63, (0 based) of each block\n"},
        SpbbmRow{"TwoBytes", {{"BBM location Page within Block", 62}, {"BBM bytes in Main Area", 2}},
                 {3}, {}, {5}, "In page #62 to #63, (0 based) of each block\n"},
        SpbbmRow{"ThreePagesFrom61", {{"BBM location Page within Block", 61}, {"BBM location Pages", 3}},
                 {3}, {4}, {}, "In page #61 to #63, (0 based) of each block\n"},
        // The default count of 2 would name page 64 and end the scan; it is held to the block.
        SpbbmRow{"LastPageDefaultCount", {{"BBM location Page within Block", 63}, {"BBM location Pages", 5}},
                 {3}, {}, {}, "In page #63 to #63, (0 based) of each block\n"},
        SpbbmRow{"OutOfRangeIgnored", {{"BBM location Page within Block", 64}, {"BBM location in Main Area", 2048}},
                 {}, {}, {}, "In page #0 to #1, (0 based) of each block\n"}),
    [](const ::testing::TestParamInfo<SpbbmRow>& i) { return std::string(i.param.name); });

// ---- through the registry on other geometries ----------------------------------------------------------

class QmpDirect : public ::testing::Test {
protected:
    // Keys for all three prefixes are set at once, so a test can build any copy without knowing
    // which prefix it reads. The layout is one partition: blocks 2-6 with data in 2-4.
    void SetUp() override {
        LM_Phapi::LMRegisterAPI(&host);
        sim::kernel::ConsoleClear();
        for (const auto& s : Keys({{2, 6, 3}})) host.SettingSet(s.first, s.second);
        for (const auto& s : Keys({{2, 6, 3}}, "IMP")) host.SettingSet(s.first, s.second);
        for (const auto& s : Keys({{2, 6, 3}}, "MMP")) host.SettingSet(s.first, s.second);
    }
    // The pointer is static and outlives the fixture. Clearing it keeps the next test from seeing
    // a scheme object that belonged to this one.
    void TearDown() override { LM_Phapi::m_BBMgr_p = nullptr; }

    // Builds scheme id for pages of mainBytes + spareBytes on a bus of `bus` bits.
    BadBlockMgr* Build(ULONG id, ULONG mainBytes, ULONG spareBytes, UCHAR bus = 8) {
        // Page sizes are passed in bus units and not in bytes: 2048 + 64 bytes on a 16-bit bus
        // become 1024 and 32. The 20 is the block reserve that the unpartitioned scheme 0x6
        // subtracts from the device size.
        BadBlockMgr::BB_SCHEME_PARAMS p = {kBlocks, kBlocks, 64, 20, mainBytes / (bus / 8),
                                           spareBytes / (bus / 8), &host, bus, 0, 0, 0, 0, 0};
        // Building takes two steps: the id yields a query function, and that function constructs
        // the object. Initialize is left to the caller, who must also release the object with
        // DeleteObj. After a failure the result stays null, so callers test it first.
        BadBlockMgr::BB_QUERY_FUNC q = nullptr;
        EXPECT_TRUE(BadBlockMgr::GetBBSchemeCallBack(int(id), &q)) << std::hex << id;
        BadBlockMgr* m = nullptr;
        EXPECT_TRUE(BadBlockMgr::BBSchemeContruct(q, &p, &m));
        return m;
    }
    // Initialize's error, or an empty message with code 0.
    sim::HostError InitError(BadBlockMgr* m) {
        // Turns the exception into a value, so tests can compare code and message and still reach
        // DeleteObj afterwards. Exceptions of other types pass through and fail the test.
        try {
            m->Initialize();
        } catch (const sim::HostError& e) {
            return e;
        }
        return sim::HostError(0, 0, "", nullptr);
    }

    // Scheme objects are built with a pointer to this host, so they have to be deleted before the
    // fixture goes away.
    sim::HostStandIn host;
};

// Checks the mark list that Initialize builds, without running a job, for geometries the socket
// fixture does not have.
TEST_F(QmpDirect, MarkListsAndPageSizesByGeometry) {
    struct Case {
        const char* name;
        ULONG id, main, spare;
        UCHAR bus;
        Settings settings;
        std::vector<USHORT> list;
        int has;
    };
    // Offset 11 is also given to schemes 0x69 and 0x88, whose expected lists do not contain it:
    // their positions are fixed and ignore these settings.
    const Settings v11 = {{"Special BB Mark Valid", 1}, {"Bad Block Marker Offset", 11}};
    // On a 16-bit bus the mask setting changes the value stored at each position: 2 gives 5, 1
    // gives 3 and 7 gives 1.
    const Settings v3m2 = {{"Special BB Mark Valid", 1}, {"Bad Block Marker Offset", 3}, {"Bad Block Mark Masks", 2}};
    const Settings v3m1 = {{"Special BB Mark Valid", 1}, {"Bad Block Marker Offset", 3}, {"Bad Block Mark Masks", 1}};
    // The first argument of ExpectedMarks is the index of the end code, the pairs are position and
    // value. Positions count bus units, so spare bytes 52 and 53 become words 26 and 27 on a
    // 16-bit bus. Pages of 512 bytes add position 5 in the template.
    const Case cases[] = {
        {"x8 512 template", 0x1a, 512, 16, 8, v11, ExpectedMarks(15, {{0, 3}, {5, 3}, {11, 3}}), 1},
        {"x8 2048 template no V", 0x1a, 2048, 64, 8, {}, ExpectedMarks(63, {{0, 3}}), 1},
        {"x8 8192 template", 0x1a, 8192, 448, 8, {}, ExpectedMarks(447, {{0, 3}}), 1},
        // Two entries per spare word would reach past the page: ended at the eighth word.
        {"x16 512 M=2", 0x1a, 512, 16, 16, v3m2, ExpectedMarks(8, {{0, 5}, {3, 5}, {5, 5}}), 1},
        {"x16 2048 M=1", 0x126, 2048, 64, 16, v3m1, ExpectedMarks(32, {{0, 3}, {3, 3}}), 1},
        {"x16 2048 M=0", 0x124, 2048, 64, 16, v3m1 + Settings{{"Bad Block Mark Masks", 7}},
         ExpectedMarks(32, {{0, 1}, {3, 1}}), 1},
        {"Marvell x8", 0x69, 512, 16, 8, v11, ExpectedMarks(6, {{0, 3}, {5, 3}}), 1},
        {"Marvell x16", 0x69, 2048, 64, 16, {}, ExpectedMarks(6, {{0, 1}, {5, 1}}), 1},
        {"Infinion x8 2048", 0x88, 2048, 64, 8, v11, ExpectedMarks(54, {{0, 3}, {52, 3}, {53, 3}}), 1},
        {"Infinion x16 2048", 0x88, 2048, 64, 16, {}, ExpectedMarks(28, {{0, 1}, {26, 1}, {27, 1}}), 1},
        // Spare bytes 52 and 53 lie beyond a 16-byte spare area: left out.
        {"Infinion 512 words", 0x88, 512, 16, 8, {}, ExpectedMarks(16, {{0, 3}}), 0},
        {"MarvellMPF x8 large spare", 0x11b, 4096, 224, 8, {}, ExpectedMarks(224, {{0, 3}, {90, 3}}), 1},
        {"MarvellMPF x16 64", 0x11b, 2048, 64, 16, {}, ExpectedMarks(32, {{0, 1}}), 1},
        {"MarvellMPF x16 large spare", 0x11b, 4096, 256, 16, {}, ExpectedMarks(112, {{0, 1}, {45, 1}}), 1},
        {"OMAP copy 4096 small spare", 0xd9, 4096, 128, 8, {}, ExpectedMarks(128, {{0, 3}}), 1},
        {"OMAP copy 4096 large spare", 0xd9, 4096, 256, 8, {}, ExpectedMarks(223, {{0, 3}}), 1},
        {"OMAP copy 512", 0xd9, 512, 16, 8, v11, ExpectedMarks(15, {{0, 3}, {5, 3}, {11, 3}}), 1},
        {"Pellox 64 x8 large spare", 0xbe, 4096, 128, 8, {}, ExpectedMarks(63, {{0, 3}}), 1},
        {"Pellox 64 x16", 0xbe, 2048, 64, 16, {}, ExpectedMarks(32, {{0, 1}}), 1},
        {"Pellox any page", 0xbe, 1024, 32, 8, {}, ExpectedMarks(32, {{0, 3}}), 1},
        {"MLC copy any page", 0x99, 1024, 32, 8, {}, ExpectedMarks(32, {{0, 3}}), 1},
        {"V2 copy any page", 0xdd, 1024, 32, 8, {}, ExpectedMarks(32, {{0, 3}}), 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Settings go in before the object is built and come out at the end of the pass, because
        // all cases share one host and a leftover offset would change the next list.
        for (const auto& s : c.settings) host.SettingSet(s.first, s.second);
        BadBlockMgr* m = Build(c.id, c.main, c.spare, c.bus);
        ASSERT_NE(m, nullptr);
        sim::HostError e = InitError(m);
        EXPECT_EQ(e.code, 0u) << e.message;
        EXPECT_EQ(MarkList(m), c.list);
        EXPECT_EQ(m->HasSpecialBBmark(), c.has);
        m->DeleteObj();
        for (const auto& s : c.settings) host.SettingRemove(s.first);
    }
}

// The copies differ in the page sizes they accept. 0x1a takes 8192 but not 1024, 0x9a stops at
// 4096, and 0x69 and 0x11b take 1024 as well. Scheme 0x128 is handed 1024 / 2 = 512 units and must
// still refuse.
TEST_F(QmpDirect, PageSizeChecksOfTheRows) {
    struct Case {
        ULONG id, main, spare;
        UCHAR bus;
        bool ok;
    } cases[] = {
        {0x1a, 8192, 448, 8, true},  {0x1a, 1024, 32, 8, false}, {0x128, 1024, 32, 16, false},
        {0xa7, 4096, 128, 16, true}, {0x100, 512, 16, 8, true},  {0xe7, 2048, 64, 8, true},
        {0x9a, 8192, 448, 8, false}, {0x9a, 4096, 128, 8, true}, {0xd9, 8192, 448, 8, false},
        {0x69, 1024, 32, 8, true},   {0x88, 8192, 448, 8, true}, {0x11b, 1024, 32, 8, true},
    };
    for (const Case& c : cases) {
        BadBlockMgr* m = Build(c.id, c.main, c.spare, c.bus);
        ASSERT_NE(m, nullptr);
        sim::HostError e = InitError(m);
        if (c.ok) {
            EXPECT_EQ(e.code, 0u) << std::hex << c.id << " " << e.message;
        } else {
            // Code 553 is shared by many refusals, so the message is compared too; otherwise a
            // missing key could pass for a page size error.
            EXPECT_EQ(e.code, 553u) << std::hex << c.id;
            EXPECT_EQ(e.message, "Page Size is not supported") << std::hex << c.id;
        }
        m->DeleteObj();
    }
}

TEST(QmpAllocation, FailuresAreRefused) {
    // Maps first (four), then the list; every copy, those without a list check included.
    const schemetest::AllocRefusal rows[] = {
        {0x1a, 1, "MemAlloc of 4096 bytes failed"},
        {0x88, 4, "MemAlloc of 4096 bytes failed"},
        {0x69, 5, "Not Enough Available Memory., NULL == m_pBBmark\n"},
        {0x88, 5, "Not Enough Available Memory., NULL == m_pBBmark\n"},
        {0x11b, 5, "Not Enough Available Memory., NULL == m_pBBmark\n"},
    };
    // Each row names the scheme, which allocation fails and the message expected. The 4096 bytes
    // match one 4-byte map entry for each of 1024 blocks. Keys of all prefixes are supplied so
    // that a missing key cannot refuse the job first.
    for (const auto& r : rows)
        schemetest::ExpectAllocRefusal(r, Keys({{2, 6, 3}}) + Keys({{2, 6, 3}}, "IMP") + Keys({{2, 6, 3}}, "MMP"));
}

// The parameter struct accepts the width, and construction succeeds; the refusal comes from
// Initialize. DeleteObj then has to cope with an object that was never fully initialized.
TEST_F(QmpDirect, WidthNeitherEightNorSixteenIsRefused) {
    BadBlockMgr* m = Build(0x1a, 2048, 64, 32);
    ASSERT_NE(m, nullptr);
    sim::HostError e = InitError(m);
    EXPECT_EQ(e.code, 553u);
    EXPECT_EQ(e.message, "device data width specified niether 16 nor 8!?");
    m->DeleteObj();
}

// Calls the mark functions directly, in the order query, initial handling, analysis, table, to
// check how a run of bytes is laid over 16-bit words.
TEST_F(QmpDirect, SpecialMarkRunOnASixteenBitBus) {
    // The location counts words on this bus while the length counts bytes: three bytes from word
    // 10 cover word 10 and the low byte of word 11.
    host.SettingSet("BBM location in Main Area", 10);
    host.SettingSet("BBM bytes in Main Area", 3);
    // The page count is left at its default of two, so pages 5 and 6 are checked.
    host.SettingSet("BBM location Page within Block", 5);
    BadBlockMgr* m = Build(0xdb, 2048, 64, 16);
    ASSERT_NE(m, nullptr);
    ASSERT_EQ(InitError(m).code, 0u);
    EXPECT_EQ(m->BB_QueryStyle(), 1);
    EXPECT_EQ(m->BB_MarkGetNumPages(0), 2);
    const ULONG words = 1024 + 32;
    // The filler 0x1234 differs from every expected value, so an entry the scheme fails to write
    // is noticed.
    std::vector<USHORT> data(words, 0x1234), mask(words, 0x1234), read(words, 0);
    int page = -1;
    // Index 1 is the second page to check, so the call must return page 5 + 1 = 6.
    EXPECT_EQ(m->BB_MarkQueryPage(1, 7, page, data.data(), mask.data()), 1);
    EXPECT_EQ(page, 6);
    for (ULONG k = 0; k < words; ++k) {
        EXPECT_EQ(data[k], 0xFFFF) << k;  // every entry, the second half of the page too
        // Cleared mask bits mark what is compared: all of word 10 and the low byte of word 11,
        // hence 0xFF00 there.
        EXPECT_EQ(mask[k], k == 10 ? 0x0000 : k == 11 ? 0xFF00 : 0xFFFF) << k;
    }
    m->BB_InitialHandleBBMark();
    // The buffer starts as all zeros, meaning no mark. A bit in word 12 is ignored, because the
    // run ends in the low byte of word 11.
    read[12] = 0x1;  // outside the run
    EXPECT_EQ(m->BB_MarkAnalyzePageResult(0, 7, read.data()), 0);
    read[11] = 0x4;
    EXPECT_EQ(m->BB_MarkAnalyzePageResult(1, 7, read.data()), 0x4);
    // Prefilled so that the 0 expected for block 6 proves that good blocks are written as well.
    std::vector<UCHAR> table(kBlocks, 0xAA);
    EXPECT_EQ(m->BB_GetBadBlockInfo(table.data()), 1);
    // The table holds the value found by the analysis, here bit 2 from word 11, and not a plain
    // yes or no.
    EXPECT_EQ(table[7], 0x4);
    EXPECT_EQ(table[6], 0);
    sim::kernel::ConsoleClear();
    m->DeleteObj();
    // Destructors run from the most derived class to the base, so this text pins the inheritance
    // chain of the scheme.
    EXPECT_EQ(sim::kernel::ConsoleText(),
              "BBMgr_QMP_spBBM Destruct()\nBBMgr_QualcommMPF: dtor\nBBMgr_Qualcomm: dtor\n"
              "BBMgr_Skip: dtor\nBadBlockMgr: dtor\n");
}

// Objects are taken from the aligned buffer pool. Building, using and deleting each scheme must
// leave the pool exactly as it was, or a later scheme would find less room.
TEST_F(QmpDirect, IdentityLinesAndPoolRelease) {
    // Taking and freeing a small buffer reveals the address the pool hands out next. The scheme
    // object must land there, and so must a new buffer once the scheme is deleted.
    void* top = LM_Phapi::AlignedBufGet(4);
    LM_Phapi::AlignedBufFree(top);
    struct Case {
        ULONG id;
        const char* dtor;
    } cases[] = {
        {0x6, "BBMgr_Qualcomm: dtor\n"},
        {0x1a, "BBMgr_QualcommMPF: dtor\nBBMgr_Qualcomm: dtor\n"},
        {0x128, "BBMgr_QualcommMPF: dtor\nBBMgr_Qualcomm: dtor\n"},
        {0x69, "BBMgr_Marvell: dtor\nBBMgr_Qualcomm: dtor\n"},
        {0x88, "BBMgr_InfinionMPF: dtor\nBBMgr_Qualcomm: dtor\n"},
        {0x99, "BBMgr_SkipMPF_MLC: dtor\nBBMgr_Qualcomm: dtor\n"},
        {0x9a, "BBMgr_YorviKVEMPF: dtor\nBBMgr_Qualcomm: dtor\n"},
        {0xbe, "BBMgr_PelloxMPF: dtor\nBBMgr_Qualcomm: dtor\n"},
        {0xd9, "BBMgr_Skip_MPF_OMAP: dtor\nBBMgr_Qualcomm: dtor\n"},
        {0xdd, "BBMgr_PelloxMPF_V2: dtor\nBBMgr_Qualcomm: dtor\n"},
        {0x11b, "MarvellMPF: dtor\nBBMgr_Qualcomm: dtor\n"},
        {0xe7, "BBMgr_QMP_BRCM_ECC Destruct()\nBBMgr_QualcommMPF: dtor\nBBMgr_Qualcomm: dtor\n"},
    };
    for (const auto& c : cases) {
        sim::kernel::ConsoleClear();
        BadBlockMgr* m = Build(c.id, 2048, 64);
        ASSERT_NE(m, nullptr);
        EXPECT_EQ(static_cast<void*>(m), top);
        ASSERT_EQ(InitError(m).code, 0u) << std::hex << c.id;
        m->NewDevicesNotify();
        EXPECT_EQ(m->BadBlocksReadNotify(), 0);
        // Scheme 0x6 has no partitions: it subtracts the block reserve of 20 and gives 1004. The
        // others report all 1024 blocks.
        if (c.id == 0x6) {
            EXPECT_EQ(m->NumBlocksProgGet(), kBlocks - 20);  // as "Skip Bad Blocks"
        } else {
            EXPECT_EQ(m->NumBlocksProgGet(), kBlocks);
            ULONG phys[4];
            // Block 3 lies in the data of partition 2-6 and maps to itself, as no bad block was
            // recorded. Block 7 is behind the partition and has no physical block.
            m->BlockNumTranslate(3, phys);
            EXPECT_EQ(phys[0], 3u);
            m->BlockNumTranslate(7, phys);
            EXPECT_EQ(phys[2], kNone);
        }
        if (c.id == 0xe7) {
            EXPECT_EQ(sim::kernel::ConsoleCount("BBMgr_QMP_BRCM_ECC construct\n"), 1u);
            EXPECT_EQ(sim::kernel::ConsoleCount("BBMgr_QMP_BRCM_ECC Initialize()\n"), 1u);
        }
        // Removes the construction lines, so the exact comparison below sees destructor output
        // alone.
        sim::kernel::ConsoleClear();
        m->DeleteObj();
        EXPECT_EQ(sim::kernel::ConsoleText(), std::string(c.dtor) + "BBMgr_Skip: dtor\nBadBlockMgr: dtor\n")
            << std::hex << c.id;
        void* again = LM_Phapi::AlignedBufGet(4);
        // Equal addresses mean that the maps, the mark list and the object were all given back.
        // The buffer is freed again before the next pass, which expects the same address.
        EXPECT_EQ(again, top);
        LM_Phapi::AlignedBufFree(again);
    }
}

// Name and file come from the query function alone, with no object built. 0x1a and 0xd9 share one
// name, so only the id and the file string tell them apart.
TEST_F(QmpDirect, RegistryEntries) {
    struct Entry {
        ULONG id;
        const char* name;
        const char* file;
    } entries[] = {
        {0x6, "Qualcomm MSM6100 style", "..\\BBMgr_Qualcomm"},
        {0x1a, "Qualcomm Multiple Partition style", "..\\BBMgr_QualcommMPF"},
        {0x69, "Marvell File System", "..\\BBMgr_Marvell"},
        {0x88, "Infinion Multiple Partitions style", "..\\BBMgr_InfinionMPF"},
        {0x99, "Multiple Parition Skip for MLC", "..\\BBMgr_SkipMPF_MLC"},
        {0x9a, "Yorvi Multiple Partition style", "..\\BBMgr_YorviKVEMPF"},
        {0xa7, "Pellox Multiple Partition V2.1", "..\\BBMgr_PelloxMPF_V21"},
        {0xbe, "Pellox Multiple Partition style", "..\\BBMgr_PelloxMPF"},
        {0xd9, "Qualcomm Multiple Partition style", "..\\BBMgr_Skip_MPF_OMAP"},
        {0xdb, "QMP with Special BB Mark", "..\\BBMgr_QMPwithSpecialBBM"},
        {0xdd, "Pellox Multiple Partition V2 style", "..\\BBMgr_PelloxMPF_V2"},
        {0xe7, "QMP with BRCM ECC", "..\\BBMgr_QMPBRCMECC"},
        {0x100, "Pellox Multiple Partition V3 Varim", "..\\BBMgr_PelloxMPF_V3"},
        {0x11b, "Marvell Multiple Partition style", "..\\BBMgr_MarvellMPF"},
        {0x124, "Pellox Multiple Partition v4", "..\\BBMgr_PelloxMPF_V4"},
        {0x126, "Pellox Multiple Partition v4.1", "..\\BBMgr_PelloxMPF_V41"},
        {0x128, "MP with MX6 BCH ECC", "..\\BBMgr_MP_with_MX6BCH_ECC"},
    };
    for (const auto& e : entries) {
        BadBlockMgr::BB_QUERY_FUNC q = nullptr;
        ASSERT_TRUE(BadBlockMgr::GetBBSchemeCallBack(int(e.id), &q)) << std::hex << e.id;
        // The query returns its result through an untyped pointer; for these two requests it
        // points to a C string.
        void* out = nullptr;
        ASSERT_TRUE(q(BadBlockMgr::BB_QUERY_NAME, &out));
        EXPECT_STREQ(static_cast<const char*>(out), e.name);
        ASSERT_TRUE(q(BadBlockMgr::BB_QUERY_FILE, &out));
        EXPECT_STREQ(static_cast<const char*>(out), e.file);
    }
}

}  // namespace
