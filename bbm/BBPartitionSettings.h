// Partitions given by job settings, in blocks: "<prefix> %d Start" (first block), "End"
// (last block, inclusive) and "Length" (blocks of image data), N counted from the first
// number the family uses (1 for "QMP Partition 1 Start" .. 16, 0 for the v2.1 family).
// A partition is used when its Start is not 0xFFFFFFFF.
//
// Reading: for each partition in turn Start, End, Length. Optional settings preset an
// absent Start and End to 0xFFFFFFFF and an absent Length to 0; required ones raise 553
// "Missing parameter: %s" with the caller's line and file.
//
// Program selection outside the data areas (BBPartitionGapsDeselect): for k = count - 1
// down to 0, with data end E[k] = Start[k] + Length[k]:
//   - k unused, k - 1 used: the tail E[k-1] .. devBlocks - 1;
//   - k the last slot and used: the tail E[k] .. devBlocks - 1, then the gap
//     E[k-1] .. Start[k] - 1;
//   - 0 < k used: the gap E[k-1] .. Start[k] - 1; k = 0 used: the blocks 0 .. Start[0] - 1;
// each range deselected from its highest block down (FlashProgAPI::BlockSelectSet(1, b, 0))
// and a BlockSelectCommit after every k. pad[k] counts the blocks in front of partition k
// (for an unused k behind a used one: the tail). A range that is empty or reversed
// deselects nothing, and no range reaches past the device, so a bad table can waste a job
// but never wraps into billions of selections; schemes check their partitions before.
#pragma once
#include "BadBlockMgr.h"

enum { BB_PARTITION_MAX = 16 };
const ULONG BB_PARTITION_UNUSED = 0xFFFFFFFFu;

struct BBPartitionTable {
    ULONG start[BB_PARTITION_MAX];
    ULONG end[BB_PARTITION_MAX];
    ULONG length[BB_PARTITION_MAX];
    bool Used(ULONG k) const { return start[k] != BB_PARTITION_UNUSED; }
};

// Reads partitions firstNumber .. firstNumber + count - 1 into slots 0 .. count - 1
// (count at most BB_PARTITION_MAX).
void BBPartitionSettingsRead(BadBlockMgr& m, const char* prefix, ULONG firstNumber, ULONG count,
                             bool required, BBPartitionTable& t, u16 line, const char* file);

#define BB_PARTITIONS_READ(PREFIX, FIRST, COUNT, REQUIRED, TABLE) \
    BBPartitionSettingsRead(*this, (PREFIX), (FIRST), (COUNT), (REQUIRED), (TABLE), __LINE__, __FILE_NAME__)

// The deselection above over slots 0 .. count - 1; pad[0 .. count - 1] receives the counts.
void BBPartitionGapsDeselect(FlashProgAPI* api, ULONG devBlocks, const BBPartitionTable& t,
                             ULONG count, ULONG* pad);
