// MediaTek handset layouts: the file-system region model and the FOTA pages, shared by the
// file-transfer, FDM 4.5 and YFR schemes.
//
// Region model. A file-system area starts at physical block P and is cut into R regions
// of 256 blocks; region k covers P + 256k .. P + 256k + 255. At most 244 blocks of a region
// carry data, so an area takes L <= 244 R logical blocks and a socket may have 244 R - L
// listed bad blocks in the area. Per socket:
//   - bad_k = listed bad blocks of region k; capacities are cumulative,
//     cap_k = sum over i <= k of (244 - bad_i);
//   - every region has a region block (the pattern block): its first good block;
//   - the image's region table gives one value v per file-system block j = 0 .. L-1, a
//     position counted in the regions' data blocks. Its region is r(v) = the number of
//     regions with cap_k <= v; a block whose region is later than the previous block's
//     restarts the count u at 0; then u += 1 and the block goes to the (u+1)-th good block
//     of region r (the first good block being the region block).
//   The table is outside input: a value at or beyond the total capacity, a region going
//   down, and a region that has no good block left fail the socket, naming the entry and
//   its value; a block never leaves its region.
//
// FOTA pages (little-endian fields):
//   header page   bytes 0-30 "MTK_FOTA_SUPER_BLOCK_HEADER_V01", no terminator
//   space page    0-3 the image's, 4-7 count, 8-127 ten 12-byte extents {start, end, last},
//                 128-143 a special record, 144-191 four more extents, 192-267 zero,
//                 268-271 the sum mod 2^32 of the 67 words at 0-267 (image bytes 0-3 too)
//   list record   16 bytes: 0-7 the image's, 8-11 a block, 12-15 a tag ("ENFB", "RESB")
//                 or the image's bytes
#pragma once
#include "BadBlockMgr.h"
#include "PartitionTable.h"

namespace mtkfs {

constexpr ULONG kRegionBlocks = 256;
constexpr ULONG kRegionData = 244;
constexpr ULONG kNoBlock = 0xFFFFFFFFu;

// True when L logical blocks fit into R regions (L <= 244 R), so that the allowance
// 244 R - L cannot wrap.
bool LogicalFits(ULONG regions, ULONG logical);

// The acceptance test of the area on every socket: more listed bad blocks in
// [physStart, physStart + 256 R) than 244 R - L posts
// "Found too many bad blocks in FS area: %d, on DUT%d, max allowed is %d \n" and fails the
// socket (READ, its bit, 0, 1); failed[dut] is set. 1 when a report was answered 0.
// Requires LogicalFits(R, L).
int FsBadCheck(BadBlockMgr& m, ULONG physStart, ULONG regions, ULONG logical, bool* failed);

struct FsArea {
    ULONG physStart;    // first block of region 0
    ULONG regions;      // R
    ULONG logical;      // L
    ULONG fsLogical;    // logical block of file-system block 0
    ULONG regionLogical;  // logical block of region 0's region block (region k: + k)
};

// Maps one socket's area into map (m_dev_blocks entries; entries not of the area are left
// alone) and bad (R counters). table holds the L region-table values. The socket's skip
// (BadBlockMgr::SkipMap) does the good-block counting. 0 on success; otherwise why holds
// the reason (the caller fails the socket with it) and the map is partly written.
int MapArea(const BadBlockMgr& m, ULONG dut, const FsArea& a, const ULONG* table,
            bbpart::SkipFn skip, ULONG* map, ULONG* bad, char* why, ULONG whyBytes);

// ---- the host's image -------------------------------------------------------------------

// The blocks the host's image reaches (one it ends inside counts), from the size the host
// gives (job information 0x12, decimal bytes); kNoBlock when it gives none. The host's
// windows end with its image: a block past it is never programmed in the job proper.
ULONG ImageBlocks(const BadBlockMgr& m);

// An image that ends before a block whose built pages keep image bytes is refused: the
// scheme names each such block in turn (Need), the first past the image's end is kept, and
// Refuse raises 553 for it ("The image ends at block %u, before block %u with %s.", with
// the scheme's file). Without a size from the host nothing is checked.
class ImageReach {
public:
    explicit ImageReach(const BadBlockMgr& m) : m_blocks(ImageBlocks(m)) {}
    bool Known() const { return m_blocks != kNoBlock; }
    // Block b carries the page fmt names (index fills the %u where fmt has one).
    void Need(ULONG b, const char* fmt, ULONG index) {
        if (m_what != NULL || b < m_blocks) return;
        m_block = b;
        m_what = fmt;
        m_index = index;
    }
    void Refuse(const BadBlockMgr& m) const;

private:
    ULONG m_blocks;
    ULONG m_block = 0, m_index = 0;
    const char* m_what = NULL;
};

// ---- FOTA pages -------------------------------------------------------------------------

enum Tag { TAG_KEEP = 0, TAG_ENFB = 1, TAG_RESB = 2 };

struct Extent {
    bool used;   // false: twelve zero bytes
    ULONG start, end, last;
};

constexpr ULONG kFotaHeaderBytes = 31;
constexpr ULONG kSpacePageBytes = 272;   // main bytes the space page needs
constexpr ULONG kListPageRecords = 10;
constexpr ULONG kListCountAt = 160;

// Bytes 0-30 of the page.
void FotaHeaderPut(UCHAR* page);
// Bytes 4-271: count, the fourteen extents (ten, the special record, four), zero, checksum.
void SpacePagePut(UCHAR* page, ULONG count, const Extent (&ext)[14], const UCHAR (&special)[16]);
// One 16-byte list record: block at 8, tag at 12.
void ListRecordPut(UCHAR* rec, ULONG block, Tag tag);

}  // namespace mtkfs
