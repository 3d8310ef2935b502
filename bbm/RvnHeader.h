// The RVN boot header: the page a target's boot ROM reads from page 0 of a block near the
// top of the image, naming blocks of the flash by number. Block numbers in the image are
// logical; a scheme rewrites them per socket with that socket's physical blocks.
//
// The page is a run of chunks, each `chunkData` (512) data bytes followed by the chunk's
// own spare (or code) bytes. Field offsets are data offsets; data offset d lies at raw
// offset d + (d / 512) x spare bytes per chunk. Every field is a little-endian u32:
//   0            signature B1 B1 0D 40 (0x400DB1B1)
//   52           boot block
//   68           bad-block count
//   96 + 48 j    block record j (j = 0 .. 15): tag at + 4 (255 = unused), block at + 8
// Every other byte is the image's. The header is outside input: the record blocks and the
// boot block are checked against the device before any of them indexes a block map.
#pragma once
#include "BBMgr_Skip.h"

namespace rvn {

enum {
    CHUNK_DATA = 512,
    OFF_SIGNATURE = 0,
    OFF_BOOT_BLOCK = 52,
    OFF_BAD_COUNT = 68,
    RECORDS = 16,
    RECORD_FIRST = 96,
    RECORD_STEP = 48,
    RECORD_TAG = 4,
    RECORD_BLOCK = 8,
    TAG_UNUSED = 255,
};
constexpr ULONG kSignature = 0x400DB1B1u;

struct Record {
    ULONG tag;
    ULONG block;
};

// Raw page offset of data offset d with chunkSpare bytes after every 512 data bytes.
inline ULONG Raw(ULONG d, ULONG chunkSpare) { return d + (d / CHUNK_DATA) * chunkSpare; }
inline ULONG RecordTagAt(ULONG j, ULONG chunkSpare) {
    return Raw(RECORD_FIRST + RECORD_STEP * j + RECORD_TAG, chunkSpare);
}
inline ULONG RecordBlockAt(ULONG j, ULONG chunkSpare) {
    return Raw(RECORD_FIRST + RECORD_STEP * j + RECORD_BLOCK, chunkSpare);
}

ULONG Get(const UCHAR* page, ULONG data, ULONG chunkSpare);
void Put(UCHAR* page, ULONG data, ULONG chunkSpare, ULONG v);
// Index of the first signature byte that differs, 4 when it matches.
ULONG SignatureMismatch(const UCHAR* page);
void ReadRecords(const UCHAR* page, ULONG chunkSpare, Record* rec);
// 552 naming the record and its block when a used record (tag not 255) names a block at or
// beyond the device.
void CheckRecords(const BadBlockMgr& m, const Record* rec, u16 line, const char* file);

// The map patch: boot block = map[bootLogical], bad-block count = badCount, and the block of
// every used record = map[its image block] (records checked by CheckRecords first).
void PatchFromMap(UCHAR* page, ULONG chunkSpare, const Record* rec, const ULONG* map,
                  ULONG bootLogical, ULONG badCount);

// The top placement of both boot-header skips: logical blocks dev - 1 down to dev - 4 go to
// the socket's highest good blocks, dev - 1 to the highest. Walk from L: count the listed
// bad blocks in [v, upper], move v down by the count and the upper bound to the old v - 1,
// until a pass counts none. 0xFFFFFFFF when the walk would leave the device.
ULONG TopPlace(const BadBlockMgr& m, ULONG dut, ULONG logical);

// The block maps of both boot-header skips: every entry 0xFFFFFFFF; logical blocks below
// lowerCount skip-mapped from block 0 (error 40 when a socket runs past the device end);
// the four top logical blocks by TopPlace, over any lower entry.
void BuildMaps(BBMgr_Skip& m, ULONG* const* maps, ULONG lowerCount);

}  // namespace rvn
