// Partitions from job settings, the rules every partitioned scheme shares:
//
// - Keys: per partition a Start, an End and a Length setting, all required, read partition
//   after partition in the order Start, End, Length. Start is the first block, End the last
//   (inclusive), Length the blocks of image data at the front of the partition; Size =
//   End - Start + 1, so Size - Length blocks are the partition's reserve. Start 0xFFFFFFFF
//   marks a partition unused. An End beyond the device (other than 0xFFFFFFFF) is refused
//   while the keys are read.
// - Layout: used partitions come first, in ascending order and without overlap, each with
//   Start <= End and Length <= Size, and no data end beyond the device. Anything else is
//   refused (553 naming the key and its value) before the selection changes: the reserve
//   test and the deselection ranges below rely on it and never wrap.
// - Selection (QMP rule): everything but the data areas is taken out of the program
//   selection, walking the partitions from the last down; the erase selection stays.
// - Maps: per socket, logical block Start + j of a used partition goes to the (j+1)-th good
//   block counted from Start (the base skip rule from Start); a socket with more listed bad
//   blocks in a partition than its reserve is reported failed (READ, address 0, data 1).
//   Entries outside the used partitions, and any that would reach the device end, are
//   0xFFFFFFFF (no block).
#pragma once
#include "BadBlockMgr.h"

namespace bbpart {

constexpr ULONG kUnused = 0xFFFFFFFFu;  // Start of an unused partition; also "no block"

// A view over a scheme's own partition arrays (count entries each) and key texts.
struct Table {
    ULONG count;
    ULONG* start;
    ULONG* end;
    ULONG* length;
    ULONG* size;
    const char* const* startKey;
    const char* const* endKey;
    const char* const* lengthKey;
    bool Used(ULONG k) const { return start[k] != kUnused; }
    ULONG DataEnd(ULONG k) const { return start[k] + length[k]; }
};

// Reads the keys of all partitions in order (553 "Missing parameter: %s" for a missing
// one, 553 "Partition End Address exceeds device size." for an End beyond the device).
void ReadKeys(BadBlockMgr& m, const Table& t);
// Refuses a layout the selection and the maps cannot serve (see above).
void CheckLayout(BadBlockMgr& m, const Table& t);
// Used partitions counted from the first up to the first unused one.
ULONG UsedCount(const Table& t);

// The QMP deselection, k from the last partition down to 0; pad[k] = blocks deselected in
// front of partition k (behind the last used one for the first unused k). commitEach:
// BlockSelectCommit after every k. tailAtLast: when the last partition of the table is
// used, the blocks behind its data end go too.
void DeselectOutsideData(BadBlockMgr& m, const Table& t, ULONG* pad, bool commitEach,
                         bool tailAtLast);

// The scheme's skip translation of one socket (the base's SkipMap).
typedef ULONG (*SkipFn)(const BadBlockMgr& m, ULONG dut, ULONG logical, ULONG start);

// Rebuilds the four maps (m_dev_blocks entries each) and badCnt[dut * t.count + k] from the
// sockets' lists. reserveFmt takes the partition index from 0 and the socket number.
// Returns 1 when the host answered a reserve failure with 0 (stop), else 0.
int MapSockets(BadBlockMgr& m, const Table& t, ULONG* const* maps, ULONG* badCnt,
               const char* reserveFmt, SkipFn skip);

// Listed bad blocks of one socket in [lo, hi].
ULONG ListedBadIn(const BadBlockMgr& m, ULONG dut, ULONG lo, ULONG hi);

// What MapSocketsBy does per socket and partition, for schemes whose rule differs from the
// QMP one in a point (a list of their own, an exemption from the reserve test, no block
// beyond the partition's End). The defaults are the QMP rule MapSockets applies.
typedef ULONG (*BadInFn)(const BadBlockMgr& m, ULONG dut, ULONG lo, ULONG hi);
typedef void (*DropFn)(const BadBlockMgr& m, ULONG dut, ULONG logical, ULONG phys);
struct MapRule {
    SkipFn skip;          // the socket's device block for a logical block of a partition
    BadInFn badIn;        // bad blocks of the socket in [Start, End] (reserve test)
    ULONG reserveBelow;   // reserve test only for partitions starting below (kUnused: all)
    bool withinEnd;       // a block beyond the partition's End is no block
    DropFn dropped;       // told of each such block (may be NULL)
};
MapRule QmpRule(SkipFn skip);
int MapSocketsBy(BadBlockMgr& m, const Table& t, ULONG* const* maps, ULONG* badCnt,
                 const char* reserveFmt, const MapRule& r);

}  // namespace bbpart

// The sixteen key texts of one field: BBPART_KEYS16("QMP", "Start") gives "QMP Partition 1
// Start" ... "QMP Partition 16 Start" (decimal, no leading zeros).
#define BBPART_KEY_(P, N, W) P " Partition " #N " " W
#define BBPART_KEYS16(P, W)                                                                \
    {BBPART_KEY_(P, 1, W),  BBPART_KEY_(P, 2, W),  BBPART_KEY_(P, 3, W),                   \
     BBPART_KEY_(P, 4, W),  BBPART_KEY_(P, 5, W),  BBPART_KEY_(P, 6, W),                   \
     BBPART_KEY_(P, 7, W),  BBPART_KEY_(P, 8, W),  BBPART_KEY_(P, 9, W),                   \
     BBPART_KEY_(P, 10, W), BBPART_KEY_(P, 11, W), BBPART_KEY_(P, 12, W),                  \
     BBPART_KEY_(P, 13, W), BBPART_KEY_(P, 14, W), BBPART_KEY_(P, 15, W),                  \
     BBPART_KEY_(P, 16, W)}
