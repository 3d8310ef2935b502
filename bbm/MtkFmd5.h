// MediaTek FMD5 file-system regions and the FOTA space page of the YFR layouts; shared by
// the YFR schemes (FMD5 maps, V306 space page) and the V310 scheme. Namespace mtkfmd5.
//
// FMD5 region, as an image holds it (little-endian u32; on a 16-bit device the image holds
// every 16-bit word with its two bytes exchanged, which ImageRead undoes):
//   block offset 0   48-byte header, twelve words:
//                      w0 X                  blocks before the mapping-table block(s)
//                      w1 GroupNum           replacement groups, 1 .. 256
//                      w2 PhysicalBlkNum     entries that follow the header
//                      w3 DataBlknum         data blocks; data block j takes entry j
//                      w5 RvdBlkStartAddr    entry index where the reserved entries begin
//                      w6 RvdBlkStartLogAddr (not used)
//                      w7 mapping-table size in bytes
//                      w4, w8 .. w11         not used
//   block offset 48  PhysicalBlkNum entries, each (physical block << 8) | group, every
//                    block below the device and every group below GroupNum
// A region spans X + (its table blocks) + DataBlknum image blocks: one table block in the
// YFR layouts, ceil(w7 / block main bytes) in V310. The header's fields are outside input:
// HeaderCheck refuses what cannot be walked or mapped (no group, reserved entries or data
// blocks past the entries, an empty region, one passing its area, a table larger than its
// blocks) naming the region, the field and its value; the caller raises 552 with it.
// Replacement searches: a bad data block of group g takes the next entry of group g from
// the group's counter (NextInGroup, counters starting at RvdBlkStartAddr); a mapping-table
// block takes the topmost good group-0 entry above the counters (TopGroup0). Both searches
// end at the entries' bounds and answer kNone there.
//
// Space page (little-endian u32 fields):
//   0-3       the image's
//   4-7       the count, or the image's (V310)
//   records   12 bytes {first, last, reserve end}; record r < 10 at 8 + 12r, r >= 10 at
//             144 + 12 (r - 10); kept, twelve zero bytes or set, per record
//   128-135   U-Image half {first, last}; 136-143 B-Image half; eight 0xFF bytes when absent
//   tail      optionally zero from the end of the records (at least 144) to 267
//   268-271   the sum mod 2^32 of the 67 words at 0-267 (the image's words included)
#pragma once
#include "BadBlockMgr.h"

namespace mtkfmd5 {

constexpr ULONG kHeaderBytes = 48;
constexpr ULONG kMaxGroups = 256;
constexpr ULONG kNone = 0xFFFFFFFFu;

struct RegionHeader {
    ULONG X;
    ULONG GroupNum;
    ULONG PhysicalBlkNum;
    ULONG DataBlknum;
    ULONG RvdBlkStartAddr;
    ULONG RvdBlkStartLogAddr;
    ULONG TableBytes;
};

// Image byte offset of an image block's first byte (pages with their spare bytes); false
// when it does not fit 32 bits.
bool BlockOffset(const BadBlockMgr& m, ULONG block, ULONG* offset);

// bytes image bytes from offset through the host, pairs exchanged back on a 16-bit device.
// False (why filled, naming what) when the host gives fewer.
bool ImageRead(const BadBlockMgr& m, ULONG offset, UCHAR* buf, ULONG bytes, const char* what,
               char* why, ULONG whyBytes);

// The twelve words of a header, as they lie in the image (after ImageRead).
void HeaderDecode(const UCHAR* raw, RegionHeader* h);

// Blocks of the region: X + tableBlocks + DataBlknum, in 64 bits.
u64 RegionSpan(const RegionHeader& h, ULONG tableBlocks);

// Table blocks of V310 regions: ceil(w7 / (pages per block x main bytes)).
ULONG TableBlocksOf(const BadBlockMgr& m, const RegionHeader& h);

// The checks of one header of region `region` (index for the message) at image block
// `block` of an area ending before image block areaEnd; tableBlocks as in RegionSpan. True
// when it can be walked and mapped; else why names the region, the field and the value.
bool HeaderCheck(const BadBlockMgr& m, const RegionHeader& h, ULONG region, ULONG block,
                 ULONG areaEnd, ULONG tableBlocks, char* why, ULONG whyBytes);

// Reads the header at image block `block` and checks it (HeaderCheck).
bool HeaderRead(const BadBlockMgr& m, ULONG block, ULONG region, ULONG areaEnd,
                ULONG tableBlocks, RegionHeader* h, char* why, ULONG whyBytes);

// Reads the PhysicalBlkNum entries that follow the header of the region at image block
// `block` into entries (PhysicalBlkNum words) and checks each: its block below the device,
// its group below GroupNum.
bool EntriesRead(const BadBlockMgr& m, ULONG block, ULONG region, const RegionHeader& h,
                 ULONG* entries, char* why, ULONG whyBytes);

inline ULONG EntryBlock(ULONG entry) { return entry >> 8; }
inline ULONG EntryGroup(ULONG entry) { return entry & 0xFF; }

// Index of the first entry at or after `from` (below count) whose group is `group`; kNone
// when there is none.
ULONG NextInGroup(const ULONG* entries, ULONG count, ULONG from, ULONG group);

// Whether a physical block is bad on the socket the search runs for.
typedef bool (*BadFn)(const void* ctx, ULONG block);

// Index of the first entry, from `from` down to `lowest` (both included, from below the
// entry count), whose group is 0 and whose block is good; kNone when there is none.
ULONG TopGroup0(const ULONG* entries, ULONG from, ULONG lowest, BadFn bad, const void* ctx);

// ---- space page -------------------------------------------------------------------------

constexpr ULONG kSpaceRecordsMax = 20;
constexpr ULONG kSpacePageBytes = 272;  // main bytes the page needs
constexpr ULONG kSpaceSumAt = 268;

enum SpaceRecordKind { SPACE_KEEP = 0, SPACE_ZERO = 1, SPACE_SET = 2 };

struct SpaceRecord {
    SpaceRecordKind kind;
    ULONG first, last, reserveEnd;
};

struct SpaceHalf {
    bool set;  // false: eight bytes 0xFF
    ULONG first, last;
};

struct SpacePage {
    bool countSet;  // false: bytes 4-7 stay the image's
    ULONG count;
    ULONG records;  // records written from record 0 (at most kSpaceRecordsMax)
    SpaceRecord rec[kSpaceRecordsMax];
    SpaceHalf uimage;
    SpaceHalf bimage;
    bool zeroTail;  // zero from the records' end (at least 144) to 267
};

// Offset of record r.
inline ULONG SpaceRecordAt(ULONG r) { return r < 10 ? 8 + 12 * r : 144 + 12 * (r - 10); }

// Writes the fields of s into page (at least kSpacePageBytes) and then the sum.
void SpacePagePut(UCHAR* page, const SpacePage& s);

}  // namespace mtkfmd5
