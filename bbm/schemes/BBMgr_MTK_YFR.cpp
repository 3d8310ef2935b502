// MediaTek YFR family: "MTK YFR/GA7/DU4 Style" (see the header for the layout; the V306
// revision is this class with m_v306 set).
#include "BBMgr_MTK_YFR.h"

#include <cstdio>
#include <cstring>

#include "AlgorithmTypes.h"
#include "BBFlashField.h"
#include "BBHostMem.h"
#include "EccMtk.h"
#include "ErrorCodes.h"
#include "Kernel.h"
#include "MtkLayout.h"
#include "RegionSkip.h"

namespace {
// All-ones doubles as the empty entry. The block maps are filled with 0xFF bytes before mapping,
// so an entry nobody wrote reads back as kNo and no separate valid flag is needed.
constexpr ULONG kNo = 0xFFFFFFFFu;
constexpr ULONG kBootRecords = 8, kBootEntries = 6;
// Byte offsets in a pattern page where BuildPage stores the region's counter plus the bias below;
// a counter of 3 is stored as 15 at both places.
constexpr ULONG kPatternAt[2] = {0x40, 0x140};
constexpr ULONG kPatternBias = 12;
constexpr ULONG kFiveFree = 5;

// Swaps the two bytes of every 16-bit word in place; an odd last byte stays as it is. Running it
// twice restores the input, which is what PageDataGet relies on when it exchanges, edits and
// exchanges back.
void Exchange16(UCHAR* p, ULONG bytes) {
    for (ULONG i = 0; i + 1 < bytes; i += 2) {
        const UCHAR t = p[i];
        p[i] = p[i + 1];
        p[i + 1] = t;
    }
}

// Carries the manager and the socket number through the untyped context pointer of IsBadOn.
// MapRegions5 keeps it on its stack, so a callee must not hold on to the pointer after the call.
struct SocketCtx {
    const BadBlockMgr* m;
    ULONG dut;
};
bool IsBadOn(const void* ctx, ULONG b) {
    const SocketCtx& c = *static_cast<const SocketCtx*>(ctx);
    return regionskip::IsBad(*c.m, c.dut, b);
}
}  // namespace

// Routing of PageDataGet, first match wins. The Ex-Header row matches only in mode 1, where
// it comes before the list block and the table partitions.
struct BBMgr_MTK_YFR::Route {
    // The kind is what BuildPage later switches on. A match function writes *arg (a partition or
    // region index) only when it matches, so a row that fails cannot disturb the value a later row
    // or the caller's default 0 supplies.
    Kind kind;
    bool (BBMgr_MTK_YFR::*match)(ULONG blk, ULONG pg, ULONG* arg) const;
};

// The pointer arrays start out null, which the allocate-if-null tests in Initialize depend on. The
// U-Image index starts at -1, meaning none.
BBMgr_MTK_YFR::BBMgr_MTK_YFR(const BB_SCHEME_PARAMS& p, ULONG markOffset, bool v306)
    : BBMgr_Qualcomm(p, markOffset),
      m_dwPartitionStartBlock(), m_dwPartitionSize(), m_dwPartitionAttribute(), m_dwPartitionMaxblocks(),
      m_ecc_version(0), m_fmd_version(0), m_Feature(0), m_num_code_partitions(0), m_num_fs_partitions(0),
      m_map_table_offset(0), m_uimage_index(-1), m_dwBlockMap(), m_dwMapTableIndex(), m_PageBuf(),
      m_pattern_data(NULL), m_ExHeader(), m_FS_Start_L(0), m_FS_Start_P(0), m_FS_Phys_Blocks(0),
      m_region_num(0), m_logical_blk_num(0), m_header_blks(0), m_BadBlksInRegion(), m_bFSArea(0),
      m_ex_header0(0), m_ex_header1(0), m_ex_addr(0), m_FSRemapRecord(), m_logical_remap_blk(NULL),
      m_v306(v306), m_region_count(0), m_map_entries(0), m_fs_table(NULL), m_entries(NULL),
      m_entries_max(0), m_records() {
    if (!m_v306) dbgprintf("BBMgr_MTK_YFR: ctor\n");
}

// The object owns all of these host buffers. They go back through the same flash API pointer they
// were allocated with, so that pointer must still be valid here.
BBMgr_MTK_YFR::~BBMgr_MTK_YFR() {
    for (int i = 0; i < MAX_SOCKET_NUM; ++i) {
        BBHostFree(m_flashapi_p, m_dwBlockMap[i]);
        BBHostFree(m_flashapi_p, m_dwMapTableIndex[i]);
        BBHostFree(m_flashapi_p, m_PageBuf[i]);
        BBHostFree(m_flashapi_p, m_ExHeader[i]);
        BBHostFree(m_flashapi_p, m_BadBlksInRegion[i]);
        BBHostFree(m_flashapi_p, m_FSRemapRecord[i]);
    }
    BBHostFree(m_flashapi_p, m_pattern_data);
    BBHostFree(m_flashapi_p, m_logical_remap_blk);
    BBHostFree(m_flashapi_p, m_fs_table);
    BBHostFree(m_flashapi_p, m_entries);
    if (!m_v306) dbgprintf("BBMgr_MTK_YFR: dtor\n");
}

// Leaves room for the permitted bad blocks: 1024 device blocks with 20 allowed bad ones give 1004.
// A limit at or above the device size yields 0 instead of wrapping round.
ULONG BBMgr_MTK_YFR::NumBlocksProgGet() {
    return m_dev_blocks > m_blk_bad_max ? m_dev_blocks - m_blk_bad_max : 0;
}

// Looks up the socket's physical block. The result is kNo for a block beyond the device, a map not
// yet allocated and a block without a place, so callers need just one test.
ULONG BBMgr_MTK_YFR::Phys(ULONG s, ULONG b) const {
    return b < m_dev_blocks && m_dwBlockMap[s] != NULL ? m_dwBlockMap[s][b] : kNo;
}

// Gives the number the built tables name a block by: the physical block under FMD4, but the index
// into the image's map table under FMD5. MapCode5 records such indexes for partitions 1 and up, so
// an FMD5 lookup in partition 0 gives kNo.
ULONG BBMgr_MTK_YFR::V(ULONG s, ULONG b) const {
    if (!Fmd5()) return Phys(s, b);
    return b < m_dev_blocks && m_dwMapTableIndex[s] != NULL ? m_dwMapTableIndex[s][b] : kNo;
}

// The start is compared first so that the subtraction cannot go below zero, and subtracting
// instead of adding start and size avoids an overflow for an unset start of kNo.
bool BBMgr_MTK_YFR::InCodePartition(ULONG b) const {
    for (ULONG k = 0; k < m_num_code_partitions; ++k)
        if (b >= m_dwPartitionStartBlock[k] && b - m_dwPartitionStartBlock[k] < m_dwPartitionSize[k]) return true;
    return false;
}

// The block whose first pages hold the header, space and list pages in modes 1 and 2: the first
// block of partition 2 in mode 1, of partition 1 otherwise.
ULONG BBMgr_MTK_YFR::ListBlock() const {
    return Mode() == 1 ? m_dwPartitionStartBlock[2] : m_dwPartitionStartBlock[1];
}

// Tells whether the last code partition is flagged 0x80, which counts only for V306. The test of n
// comes first because n - 1 would wrap at zero.
bool BBMgr_MTK_YFR::BImage() const {
    const ULONG n = m_num_code_partitions;
    return m_v306 && n != 0 && (Attr(n - 1) & 0x80) != 0;
}

// Exclusive upper index of the partitions that get ordinary records in the space and list pages.
// In mode 1 a flagged final image is cut off, so six code partitions with such a last one give 5;
// the other modes keep the full count.
ULONG BBMgr_MTK_YFR::Limit() const {
    const ULONG n = m_num_code_partitions;
    if (Mode() != 1 || n == 0) return n;
    if (m_v306) return BImage() ? n - 1 : n;
    return (Attr(n - 1) & 0x10) ? n - 1 : n;
}

// A U-Image at index 0 with a final B-Image counts as none, as the target reads it.
bool BBMgr_MTK_YFR::UImageHonoured() const {
    // The comparison with 0 turns away both -1 and index 0, and it runs before the cast, which
    // would otherwise make a huge index of -1.
    return m_v306 && Mode() == 1 && m_uimage_index > 0 && ULONG(m_uimage_index) < Limit();
}

// Tells whether a partition may carry a block table, by its attribute bits and a first index that
// depends on the mode. Whether a given page is really built is still up to TableFirst, which also
// looks at the partition size.
bool BBMgr_MTK_YFR::TablePartition(ULONG k) const {
    const ULONG first = Mode() == 3 ? 2 : Mode() == 2 ? 3 : 4;
    if (k < first || k >= m_num_code_partitions) return false;
    const ULONG bits = m_v306 && Mode() == 1 ? 0x41 : 0x01;
    return (Attr(k) & bits) != 0;
}

// ---- Initialize ---------------------------------------------------------------------------

void BBMgr_MTK_YFR::ImageBytes(ULONG offset, UCHAR* buf, ULONG bytes, const char* what, bool exchange) {
    ImageBufDest dst = {buf};
    // The end is computed in 64 bits, so an offset near the 32-bit limit cannot wrap and pass. A
    // short read is refused too, so callers may use the whole buffer without a check of their own.
    if (u64(offset) + bytes > 0xFFFFFFFFu || m_flashapi_p->ImageBufGet(offset, &dst, bytes) != bytes)
        BB_RAISEF(ERR_BAD_DATA, "%s: %u bytes at image offset %u are not in the image.", what, unsigned(bytes),
                  unsigned(offset));
    // Needed where the caller parses the bytes on a 16-bit device. The pattern page is fetched
    // without it because PageDataGet does the exchange when it builds the page.
    if (exchange && m_dev_word_size == 2) Exchange16(buf, bytes);
}

// Works on the half-open range and clips it to the device. An empty or reversed range changes
// nothing, so callers can pass the gap between two adjoining partitions without testing for it.
void BBMgr_MTK_YFR::Select(ULONG from, ULONG to, int on) {
    for (ULONG b = from; b < to && b < m_dev_blocks; ++b) m_flashapi_p->BlockSelectSet(1, b, on);
}

// V306 commits the head deselection and the pattern blocks with the first code partition.
void BBMgr_MTK_YFR::Commit(bool always) {
    if (always || !m_v306) m_flashapi_p->BlockSelectCommit();
}

// Reads the settings and derives from them the file-system start and the split into code and
// file-system partitions. The feature word must be read before Mode is asked, since the branches
// below depend on it. CheckLayout then tests the partition order, so the starts must not be used
// for mapping before that.
void BBMgr_MTK_YFR::ReadSettings() {
    BB_SETTING("FMD Version", &m_fmd_version);
    BB_SETTING("ECC Version", &m_ecc_version);
    BB_SETTING("Feature set", &m_Feature);
    BB_SETTING("Map Table Offset", &m_map_table_offset);
    const ULONG mode = Mode();
    if (mode == 0) BB_RAISEF(ERR_ALG_FAILED, "Feature set: 0x%X selects no layout mode.", unsigned(m_Feature));
    // FMD5 regions exist only with the file-system partitions of mode 1; modes 2 and 3
    // would need pattern pages FMD5 has no counters for.
    if (Fmd5() && mode != 1)
        BB_RAISEF(ERR_ALG_FAILED, "Feature set: mode %u does not use FMD Version 0x500.", unsigned(mode));

    // The device end stands for "no file-system area". With this default the tests of the form blk
    // < m_FS_Start_L hold for every device block.
    m_FS_Start_L = m_dev_blocks;
    m_bFSArea = 0;
    if (mode == 1) {
        ULONG exBlock = 0;
        BB_SETTING("Ex-Header Block", &exBlock);
        BB_SETTING("Ex-Header Addr", &m_ex_addr);
        // One setting carries both block numbers, the first in the low half: 0x00050003 gives
        // blocks 3 and 5. They are checked against the image's block count because the header
        // bytes are read from the image.
        m_ex_header0 = USHORT(exBlock & 0xFFFF);
        m_ex_header1 = USHORT(exBlock >> 16);
        if (m_ex_header0 >= m_img_blocks || m_ex_header1 >= m_img_blocks)
            BB_RAISEF(ERR_ALG_FAILED, "Ex-Header Block: 0x%X names a block beyond the image's %u blocks.",
                      unsigned(exBlock), unsigned(m_img_blocks));
        // The address counts main-area bytes only, and the header must end inside its block. With
        // 64 pages of 2048 bytes the highest accepted address is 131072 - 128 = 130944.
        if (u64(m_ex_addr) + EXHDR_BYTES > u64(m_pages_per_blk) * m_main_bytes)
            BB_RAISEF(ERR_ALG_FAILED, "Ex-Header Addr: %u leaves no 128 bytes in the block.", unsigned(m_ex_addr));
    } else {
        ULONG F = 0;
        BB_SETTING("FielSystem Start Block", &F);
        // An all-ones start means that modes 2 and 3 have no file-system area; the two
        // physical-area settings are then not read at all.
        if (F != kNo) {
            if (F >= m_dev_blocks)
                BB_RAISEF(ERR_ALG_FAILED, "FielSystem Start Block: %u lies beyond the device.", unsigned(F));
            m_FS_Start_L = F;
            m_bFSArea = 1;
            BB_SETTING("FielSystem Start Physical Block", &m_FS_Start_P);
            BB_SETTING("FileSystem Physical number of Blocks", &m_FS_Phys_Blocks);
            if (!regionskip::Fits(m_FS_Start_P, m_FS_Phys_Blocks, m_dev_blocks))
                BB_RAISEF(ERR_ALG_FAILED, "FileSystem Physical number of Blocks: %u from block %u pass the device end.",
                          unsigned(m_FS_Phys_Blocks), unsigned(m_FS_Start_P));
            // A region spans 256 physical blocks and a remainder is dropped, so 1000 blocks give 3
            // regions.
            m_region_num = USHORT(m_FS_Phys_Blocks >> 8);
        }
    }

    ULONG maxParts = 0;
    BB_SETTING("Max Partitions", &maxParts);
    if (maxParts == 0) BB_RAISE(ERR_ALG_FAILED, "Image Error: Number of Partitions set to 0.");
    if (maxParts > PARTS) BB_RAISEF(ERR_ALG_FAILED, "Max Partitions: %u exceeds 16.", unsigned(maxParts));
    // Partitions no key sets: no block, no attribute.
    for (ULONG i = 0; i < PARTS; ++i) m_dwPartitionStartBlock[i] = kNo;
    // Mode 1 without a file-system partition: every partition is a code partition.
    m_num_code_partitions = maxParts;
    bool fsFound = false;
    for (ULONG i = 0; i < maxParts; ++i) {
        char key[4][40];
        std::snprintf(key[0], sizeof(key[0]), "MTK Partition %u Start", unsigned(i));
        std::snprintf(key[1], sizeof(key[1]), "MTK Partition %u Size", unsigned(i));
        std::snprintf(key[2], sizeof(key[2]), "MTK Partition %u Attribute", unsigned(i));
        std::snprintf(key[3], sizeof(key[3]), "MTK Partition %u Max Blks", unsigned(i));
        BB_SETTING(key[0], &m_dwPartitionStartBlock[i]);
        BB_SETTING(key[1], &m_dwPartitionSize[i]);
        BB_SETTING(key[2], &m_dwPartitionAttribute[i]);
        BB_SETTING(key[3], &m_dwPartitionMaxblocks[i]);
        if (m_dwPartitionStartBlock[i] > m_dev_blocks && m_dwPartitionStartBlock[i] != kNo)
            BB_RAISE(ERR_ALG_FAILED, "Partition Address exceeds device size.");
        // The first partition with attribute 0x04 marks the split: found at index 5 of 7, it
        // leaves 5 code and 2 file-system partitions. The flag keeps later 0x04 partitions from
        // moving the split.
        if (mode == 1 && !fsFound && (m_dwPartitionAttribute[i] & 0x04)) {
            fsFound = true;
            m_num_code_partitions = i;
            m_bFSArea = 1;
        }
    }
    // Blocks below partition 0 are deselected later and serve as the origin for logical counting
    // in the maps. An unset start would get in here as kNo, but CheckLayout refuses it before the
    // value is used.
    m_header_blks = m_dwPartitionStartBlock[0];
    m_num_fs_partitions = maxParts - m_num_code_partitions;
    if (mode == 1 && m_bFSArea) {
        if (!Fmd5()) BB_RAISE(ERR_ALG_FAILED, "Format 3 does not use FMD4x \n");
        // In mode 1 the area flag is set only after a 0x04 partition was found, so this index lies
        // below the partition count. If that partition has no start, the area is dropped again.
        const ULONG S = m_dwPartitionStartBlock[m_num_code_partitions];
        if (S == kNo) m_bFSArea = 0;
        else m_FS_Start_L = S;
    }
}

// Layout checks: every map entry the maps write lies on the device and code partitions
// stand in order below the file-system start.
void BBMgr_MTK_YFR::CheckLayout() {
    const ULONG n = m_num_code_partitions, F = m_FS_Start_L, mode = Mode();
    if (n == 0)
        BB_RAISE(ERR_ALG_FAILED, "MTK Partition 0 Attribute: partition 0 must be a code partition.");
    // These minimums protect later arithmetic. MapCode4 reads the start of partition 3 in mode 1,
    // and SpacePage subtracts 3 from the count in mode 1 and 2 in mode 2, which would wrap with
    // fewer partitions.
    if (!Fmd5() && ((mode == 2 && n < 2) || (mode == 1 && n < 4)))
        BB_RAISEF(ERR_ALG_FAILED, "Max Partitions: mode %u under FMD4 needs %u code partitions, has %u.",
                  unsigned(mode), mode == 2 ? 2u : 4u, unsigned(n));
    for (ULONG i = 0; i < n; ++i) {
        const ULONG st = m_dwPartitionStartBlock[i], sz = m_dwPartitionSize[i];
        // A partition may begin at or after the end of the one before, so gaps are allowed but
        // overlap is not: a partition at block 4 with 3 blocks lets the next one start at 7 or
        // later.
        const ULONG from = i == 0 ? 0 : m_dwPartitionStartBlock[i - 1] + m_dwPartitionSize[i - 1];
        if (st == kNo || !regionskip::Fits(st, sz, F) || st < from)
            BB_RAISEF(ERR_ALG_FAILED, "MTK Partition %u Start: %u (%u blocks) is out of order or reaches block %u.",
                      unsigned(i), unsigned(st), unsigned(sz), unsigned(F));
    }
    for (ULONG i = n; i < n + m_num_fs_partitions; ++i) {
        const ULONG st = m_dwPartitionStartBlock[i];
        if (st != kNo && !regionskip::Fits(st, m_dwPartitionSize[i], m_dev_blocks))
            BB_RAISEF(ERR_ALG_FAILED, "MTK Partition %u Size: %u blocks from block %u pass the device end.",
                      unsigned(i), unsigned(m_dwPartitionSize[i]), unsigned(st));
    }
    if (mode == 1) {
        // Looks at all code partitions but the last, which is the regular place for a final image.
        // A U-Image further forward is accepted only when a B-Image closes the list, and its index
        // is then kept for the space and list pages.
        for (ULONG i = 0; i + 1 < n; ++i) {
            const ULONG a = m_dwPartitionAttribute[i];
            if (m_v306 && (a & 0x80)) BB_RAISE(ERR_ALG_FAILED, "B-Image is not the last code image");
            if (a & 0x10) {
                if (!BImage()) BB_RAISE(ERR_ALG_FAILED, "U-Image is not the last code image");
                m_uimage_index = int(i);
            }
        }
    }
    // The built pages: the boot header's eight records, the space page and the spare codes.
    const MtkSpareLayout layout = MtkSpareLayoutYfr(m_main_bytes, m_spare_bytes, m_fmd_version);
    // The boot header writes eight records 64 bytes apart, which takes exactly 512 main bytes; a
    // smaller page would be overrun.
    if (m_main_bytes < 512 || m_spare_bytes < (layout.large ? 64u : 16u))
        BB_RAISEF(ERR_ALG_FAILED, "MTK YFR layout: pages of %u + %u bytes cannot carry its pages.",
                  unsigned(m_main_bytes), unsigned(m_spare_bytes));
}

// FMD4 file-system area: L from word 0 of the map table and its L region-table values.
void BBMgr_MTK_YFR::ReadMapTable() {
    UCHAR w[4];
    ImageBytes(m_map_table_offset, w, 4, "Map table word 0", true);
    const ULONG L = BBGet32LE(w), R = m_region_num;
    // FsBadCheck subtracts L from the data blocks of all regions to get its bad-block allowance,
    // so an L above that capacity must not get past this point.
    if (!mtkfs::LogicalFits(R, L))
        BB_RAISEF(ERR_BAD_DATA, "Map table word 0: L %u exceeds 244 x %u regions.", unsigned(L), unsigned(R));
    // The logical area holds L data blocks followed by one pattern block per region. The sum is
    // made in 64 bits so that a corrupt L cannot wrap.
    if (u64(m_FS_Start_L) + L + R > m_dev_blocks)
        BB_RAISEF(ERR_BAD_DATA, "Map table word 0: L %u and %u regions from block %u pass the device end.",
                  unsigned(L), unsigned(R), unsigned(m_FS_Start_L));
    m_logical_blk_num = L;
    // Sized by this image: a buffer of an earlier Initialize may be too small.
    BBHostFree(m_flashapi_p, m_fs_table);
    if (L != 0) {
        m_fs_table = reinterpret_cast<ULONG*>(BB_HOST_ALLOC(L * 4, 0));
        // The words are decoded in place through a byte view of the same buffer. That works
        // because each word is assembled from its four bytes before the result is stored over
        // them, whatever the host's byte order.
        UCHAR* raw = reinterpret_cast<UCHAR*>(m_fs_table);
        ImageBytes(m_map_table_offset + 4, raw, L * 4, "Map table values", true);
        for (ULONG j = 0; j < L; ++j) m_fs_table[j] = BBGet32LE(raw + 4 * j);
    }
}

// Turns a main-area position into an image offset by adding the spare bytes of the pages before
// it. With a table at 0 and pages of 2048 + 64, entry 511 sits at main byte 2048, the start of
// page 1, and is read at 2112. The entry is fetched from the image again on each call.
ULONG BBMgr_MTK_YFR::MapTableEntry(ULONG i) {
    const u64 x = u64(m_map_table_offset) + 4 + 4 * u64(i);
    const u64 at = x + (x / m_main_bytes) * m_spare_bytes;
    if (at > 0xFFFFFFFFu)
        BB_RAISEF(ERR_BAD_DATA, "Map table entry %u lies beyond the image addressing.", unsigned(i));
    UCHAR w[4];
    ImageBytes(ULONG(at), w, 4, "Map table entry", true);
    const ULONG v = BBGet32LE(w);
    // Callers use the value in bad-block queries and store it in the block map, so a block number
    // outside the device must stop here.
    if (v >= m_dev_blocks)
        BB_RAISEF(ERR_BAD_DATA, "Map table entry %u: block %u lies beyond the device.", unsigned(i), unsigned(v));
    return v;
}

// FMD5 regions of the file-system partitions, checked once here; their headers and
// entries are read again per socket when the maps are built.
void BBMgr_MTK_YFR::MakeFSData() {
    if (m_logical_remap_blk == NULL)
        m_logical_remap_blk = reinterpret_cast<Region*>(BB_HOST_ALLOC(MAX_REGIONS * sizeof(Region), 0xFF));
    m_region_count = 0;
    m_entries_max = 0;
    const ULONG n = m_num_code_partitions;
    for (ULONG d = 0; d < m_num_fs_partitions; ++d) {
        const ULONG S = m_dwPartitionStartBlock[n + d], Z = m_dwPartitionSize[n + d];
        if (S == kNo) continue;
        // A region takes up its X leading blocks, one mapping-table block and its data blocks, and
        // the next one follows directly: X = 2 with 100 data blocks moves on by 103. The added 1
        // also makes the loop advance for a region without data.
        for (ULONG off = 0; off < Z;) {
            if (m_region_count >= MAX_REGIONS)
                BB_RAISEF(ERR_BAD_DATA, "FMD5 region %u at block %u: more than %u regions.", unsigned(m_region_count),
                          unsigned(S + off), unsigned(MAX_REGIONS));
            Region& r = m_logical_remap_blk[m_region_count];
            r.block = S + off;
            char why[160];
            if (!mtkfmd5::HeaderRead(*this, r.block, m_region_count, S + Z, 1, &r.h, why, sizeof(why)))
                BB_RAISEF(ERR_BAD_DATA, "%s", why);
            // One entry buffer serves all regions and sockets, so it has to be as large as the
            // biggest region needs.
            if (r.h.PhysicalBlkNum > m_entries_max) m_entries_max = r.h.PhysicalBlkNum;
            Select(r.block, r.block + r.h.X, 0);
            Commit(true);
            Select(r.LogBlk(), r.LogBlk() + 1, 1);
            Commit(true);
            off += r.h.X + r.h.DataBlknum + 1;
            // Raised only after the header has been read and accepted, so slots below the count
            // hold checked regions.
            ++m_region_count;
        }
    }
    m_region_num = USHORT(m_region_count);
    BBHostFree(m_flashapi_p, m_entries);
    if (m_entries_max != 0) m_entries = reinterpret_cast<ULONG*>(BB_HOST_ALLOC(m_entries_max * 4, 0));
    for (ULONG k = 0; k < m_region_count; ++k) {
        char why[160];
        const Region& r = m_logical_remap_blk[k];
        // A trial read after the shared buffer exists. The entries are overwritten by the next
        // region and not kept; the point is to refuse a bad table during Initialize and not while
        // devices are being mapped.
        if (!mtkfmd5::EntriesRead(*this, r.block, k, r.h, m_entries, why, sizeof(why)))
            BB_RAISEF(ERR_BAD_DATA, "%s", why);
    }
}

// Prepares everything that does not depend on the devices: settings, layout checks, tables from
// the image, host buffers and block selection. The order matters, as the image reads need the
// checked layout and CheckImageReach needs the regions MakeFSData collects. The block maps are
// only allocated here; BadBlocksReadNotify fills them for each set of devices.
void BBMgr_MTK_YFR::Initialize() {
    BadBlockMgr::Initialize();
    if (!m_v306) dbgprintf("BBMgr_MTK_YFR::Initialize\n");
    ReadSettings();
    CheckLayout();
    const ULONG H0 = m_header_blks, F = m_FS_Start_L, n = m_num_code_partitions;
    if (m_bFSArea && !Fmd5()) ReadMapTable();
    if (Fmd5()) {
        UCHAR w[4];
        ImageBytes(m_map_table_offset, w, 4, "Map table word 0", true);
        // The number of entries in the map table, which bounds the searches in MapCode5.
        m_map_entries = BBGet32LE(w);
    }

    for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
        if (m_dwBlockMap[s] == NULL) m_dwBlockMap[s] = reinterpret_cast<ULONG*>(BB_HOST_ALLOC(m_dev_blocks * 4, 0xFF));
        if (m_PageBuf[s] == NULL) m_PageBuf[s] = BB_HOST_ALLOC(m_page_bytes, 0xFF);
        if (Fmd5() && m_dwMapTableIndex[s] == NULL)
            m_dwMapTableIndex[s] = reinterpret_cast<ULONG*>(BB_HOST_ALLOC(m_dev_blocks * 4, 0xFF));
    }
    if (!Fmd5() && m_bFSArea) {
        // The pattern page is the full page, spare bytes included, right before the map table: a
        // table at 133056 with 2112-byte pages puts it at 130944. The test keeps the subtraction
        // from wrapping.
        if (m_map_table_offset < m_page_bytes)
            BB_RAISEF(ERR_ALG_FAILED, "Map Table Offset: %u leaves no pattern page before it.",
                      unsigned(m_map_table_offset));
        if (m_pattern_data == NULL) m_pattern_data = BB_HOST_ALLOC(m_page_bytes, 0xFF);
        // Kept as the image holds it: the page builder exchanges it like an image page.
        ImageBytes(m_map_table_offset - m_page_bytes, m_pattern_data, m_page_bytes, "Pattern page", false);
    }

    Select(0, H0, 0);
    Commit(false);
    if (m_bFSArea) {
        if (Fmd5()) {
            MakeFSData();
        } else {
            const ULONG L = m_logical_blk_num, R = m_region_num;
            // Under FMD4 the pattern blocks come directly after the L data blocks and must be
            // selected, while the blocks behind them up to the device end hold nothing to program.
            Select(F + L, F + L + R, 1);
            Commit(false);
            Select(F + L + R, m_dev_blocks, 0);
            Commit(false);
        }
        for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
            // With no bad blocks allowed there is nothing to record and the pointer stays null.
            // MapRegions5 and MappingTablePage both test for that.
            if (Fmd5() && m_FSRemapRecord[s] == NULL && m_blk_bad_max != 0)
                m_FSRemapRecord[s] = BB_HOST_ALLOC(m_blk_bad_max * REMAP_RECORD_BYTES, 0xFF);
            if (!Fmd5() && m_region_num != 0) {
                BBHostFree(m_flashapi_p, m_BadBlksInRegion[s]);  // R counters of this layout
                m_BadBlksInRegion[s] = reinterpret_cast<ULONG*>(BB_HOST_ALLOC(m_region_num * 4, 0));
            }
        }
    }
    for (ULONG i = 0; i < n; ++i) {
        Select(m_dwPartitionStartBlock[i], m_dwPartitionStartBlock[i] + 1, 1);
        // The gap runs from the partition's end to the next start, or to the file-system start for
        // the last one. A partition at 10 with 5 blocks before one at 20 has blocks 15 to 19
        // deselected.
        const ULONG to = i + 1 < n ? m_dwPartitionStartBlock[i + 1] : F;
        Select(m_dwPartitionStartBlock[i] + m_dwPartitionSize[i], to, 0);
        Commit(true);
    }
    if (m_v306) m_flashapi_p->BlockSelectCommit();
    if (Mode() == 1) {
        // V306 rebuilds the header whenever it builds a page and shares one buffer between the
        // sockets. The first form prepares the header once per mapping and needs a copy for each
        // socket.
        const int buffers = m_v306 ? 1 : MAX_SOCKET_NUM;
        for (int s = 0; s < buffers; ++s)
            if (m_ExHeader[s] == NULL) m_ExHeader[s] = BB_HOST_ALLOC(EXHDR_BYTES, m_v306 ? 0xFF : 0);
    }
    CheckImageReach();
}

// The blocks whose built pages keep the image's bytes, each within the image (no size from
// the host: not checked).
void BBMgr_MTK_YFR::CheckImageReach() {
    mtkfs::ImageReach reach(*this);
    if (!reach.Known()) return;
    const ULONG F = m_FS_Start_L, mode = Mode();
    // Below the file-system blocks; fmt names the page, with the partition index where it has a %u.
    auto need = [&](ULONG b, const char* fmt, ULONG index) {
        // The Ex-Header route does not match at or above the file-system start, so a header block
        // named there needs no image bytes on its account.
        if (b < F) reach.Need(b, fmt, index);
    };
    need(m_header_blks, "the boot header", 0);
    if (mode == 3) need(m_dwPartitionStartBlock[1], "partition %u's list page", 1);
    else need(ListBlock(), "partition %u's list pages", mode == 1 ? 2 : 1);
    if (mode == 1) {
        need(m_ex_header0, "the Ex-Header", 0);
        need(m_ex_header1, "the Ex-Header", 0);
    }
    for (ULONG k = 0; k < m_num_code_partitions; ++k) {
        bool built = false;
        // Asks about the first page that could hold table entries. In mode 1 with attribute 0x20
        // that is page 1, since page 0 stays as the image has it.
        if (TablePartition(k)) TableFirst(k, (Attr(k) & 0x20) && mode == 1 ? 1 : 0, &built);
        if (built) need(m_dwPartitionStartBlock[k], "partition %u's block table", k);
    }
    if (Fmd5() && m_bFSArea)
        for (ULONG r = 0; r < m_region_count; ++r)
            reach.Need(m_logical_remap_blk[r].LogBlk(), "region %u's mapping table", r);
    reach.Refuse(*this);
}

ULONG BBMgr_MTK_YFR::GetNumBlocksPreProg() {
    // One pattern block per region, for FMD4 file systems in modes 2 and 3. The other layouts
    // report 0, which makes GetPreProgBlock refuse any index.
    return !Fmd5() && m_bFSArea && Mode() != 1 ? m_region_num : 0;
}

int BBMgr_MTK_YFR::GetPreProgBlock(ULONG index, ULONG* phys) {
    if (index >= GetNumBlocksPreProg()) return -1;
    // Pattern blocks follow the logical data blocks. With the area at 200 and L = 488, index 1 is
    // block 689, the same block RtPattern resolves to region 1. A socket whose mapping failed gets
    // kNo in phys.
    const ULONG b = m_FS_Start_L + m_logical_blk_num + index;
    for (ULONG s = 0; s < MAX_SOCKET_NUM; ++s) phys[s] = Phys(s, b);
    return int(b);
}

// ---- maps -----------------------------------------------------------------------------------

void BBMgr_MTK_YFR::NewDevicesNotify() {
    BadBlockMgr::NewDevicesNotify();
    // V306: remap records live for one device set, not one mapping.
    if (m_v306 && Fmd5())
        for (int s = 0; s < MAX_SOCKET_NUM; ++s)
            if (m_FSRemapRecord[s] != NULL) std::memset(m_FSRemapRecord[s], 0xFF, m_blk_bad_max * REMAP_RECORD_BYTES);
}

int BBMgr_MTK_YFR::FsBadCheck(bool* failed) {
    // What the regions can hold beyond the L blocks in use: with the 244 data blocks per region of
    // the L check, 3 regions and L = 700 leave 32. The subtraction relies on ReadMapTable having
    // limited L.
    const ULONG allowed = ULONG(u64(mtkfs::kRegionData) * m_region_num - m_logical_blk_num);
    int result = 0;
    for (ULONG s = 0; s < MAX_SOCKET_NUM; ++s) {
        const ULONG c = regionskip::BadCount(*this, s, m_FS_Start_P, m_FS_Start_P + m_FS_Phys_Blocks);
        if (c <= allowed) continue;
        char msg[100];
        std::snprintf(msg, sizeof(msg), "Found too many bad blocks in FS area: %d, on DUT%d, max allowed is %d \n",
                      int(c), int(SocketNumChange(s + 1)), int(allowed));
        result |= regionskip::FailSocket(*this, s, msg);
        // Remembered so that the mapping step does not report the same socket a second time with
        // another message.
        failed[s] = true;
    }
    return result;
}

// Runs when the bad blocks of the devices are known: first the limit check, then the maps, and
// last the per-socket Ex-Header. The Ex-Header must come last because its fields are looked up in
// the maps.
int BBMgr_MTK_YFR::BadBlocksReadNotify() {
    const int r = BadBlockMgr::BadBlocksReadNotify();
    if (r != 0) return r;
    bool failed[MAX_SOCKET_NUM] = {};
    if (m_bFSArea && !Fmd5() && FsBadCheck(failed) != 0) return 1;
    const int result = Fmd5() ? FMD5MapBlocks(failed) : FMD4MapBlocks(failed);
    if (result == 0 && Mode() == 1 && !m_v306) MakeExHeaderPage();
    return result;
}

// A code block's place: below the file-system start (FMD4 with an area) or the device end.
// A block between partitions that does not fit stays without a block; a partition's block
// fails the socket.
bool BBMgr_MTK_YFR::PlaceCode(ULONG s, ULONG b, ULONG p, char* why, ULONG whyBytes) {
    const bool fs = m_bFSArea && !Fmd5();
    const ULONG end = fs ? m_FS_Start_P : m_dev_blocks;
    // A place of kNo fails this test too, being the largest ULONG, and is then handled like any
    // other block that does not fit.
    if (p < end) {
        m_dwBlockMap[s][b] = p;
        return true;
    }
    if (!InCodePartition(b)) return true;
    if (fs)
        std::snprintf(why, whyBytes, "FS Image start after %d, on DUT%d, currently %d \n", int(m_FS_Start_P),
                      int(SocketNumChange(s + 1)), int(p));
    else
        std::snprintf(why, whyBytes, "Code block %u passes the device end on DUT%d \n", unsigned(b),
                      int(SocketNumChange(s + 1)));
    return false;
}

// Places the code blocks of one socket by skipping bad blocks. Mode 3 does this in a single run.
// The other modes do so up to the first partition with a Max Blks value, and from there on each
// partition gets its own start, derived from where the one before it landed.
int BBMgr_MTK_YFR::MapCode4(ULONG s, char* why, ULONG whyBytes) {
    const ULONG H0 = m_header_blks, F = m_FS_Start_L, n = m_num_code_partitions, mode = Mode();
    const ULONG* st = m_dwPartitionStartBlock;
    if (mode == 3) {
        for (ULONG b = H0; b < F; ++b)
            if (!PlaceCode(s, b, SkipMap(s, b - H0, 0), why, whyBytes)) return 1;
        return 0;
    }
    ULONG i = mode == 2 ? 2 : 4;
    while (i < n && m_dwPartitionMaxblocks[i] == 0) ++i;
    if (i > n) i = n;
    const ULONG limit = i == n ? F : st[i];
    for (ULONG b = H0; b < limit; ++b) {
        // Mode 1 keeps five good blocks free before partition 3.
        const ULONG l = b - H0 + (mode == 1 && b >= st[3] ? kFiveFree : 0);
        if (!PlaceCode(s, b, SkipMap(s, l, 0), why, whyBytes)) return 1;
    }
    for (ULONG k = i; k < n; ++k) {
        const ULONG max = m_dwPartitionMaxblocks[k - 1];
        const ULONG prev = max == 0 ? Phys(s, st[k - 1] + m_dwPartitionSize[k - 1] - 1) : Phys(s, st[k - 1]);
        // Without a reservation a partition starts right after the last block of its predecessor;
        // with one it starts Max Blks after the predecessor's first block, so 120 with a
        // reservation of 50 gives 170. The 64-bit sum keeps an unmapped predecessor above the
        // device end, where the next test refuses it.
        const u64 start = prev == kNo ? u64(kNo) : max == 0 ? u64(prev) + 1 : u64(prev) + max;
        if (start >= m_dev_blocks) {
            std::snprintf(why, whyBytes, "Partition %u has no start below the device end on DUT%d \n", unsigned(k),
                          int(SocketNumChange(s + 1)));
            return 1;
        }
        for (ULONG j = 0; j < m_dwPartitionSize[k]; ++j)
            if (!PlaceCode(s, st[k] + j, SkipMap(s, ULONG(start) + j, ULONG(start)), why, whyBytes)) return 1;
    }
    return 0;
}

int BBMgr_MTK_YFR::FMD4MapBlocks(const bool* failed) {
    int result = 0;
    for (ULONG s = 0; s < MAX_SOCKET_NUM; ++s) {
        ULONG* map = m_dwBlockMap[s];
        BB_ASSERT(map != NULL);
        std::memset(map, 0xFF, m_dev_blocks * 4);
        char why[120] = "";
        int bad = MapCode4(s, why, sizeof(why));
        if (bad == 0 && m_bFSArea) {
            const ULONG F = m_FS_Start_L, L = m_logical_blk_num;
            mtkfs::FsArea a = {m_FS_Start_P, m_region_num, L, F, F + L};
            // Fills the file-system part of the map from the table read in Initialize. The counter
            // array handed over here is the one BuildPage later writes into the pattern pages.
            bad = mtkfs::MapArea(*this, s, a, m_fs_table, &BBMgr_MTK_YFR::SocketSkipFn, map, m_BadBlksInRegion[s],
                                 why, sizeof(why));
        }
        if (bad != 0) {
            // No half map: the failed socket gets no block anywhere.
            std::memset(map, 0xFF, m_dev_blocks * 4);
            if (!failed[s]) result |= regionskip::FailSocket(*this, s, why);
        }
    }
    return result;
}

// Code partitions 1 .. n-1 take their blocks from the map table, from the entry after
// partition 0's last block on; every search ends at word 0 of the table.
int BBMgr_MTK_YFR::MapCode5(ULONG s, char* why, ULONG whyBytes) {
    const ULONG H0 = m_header_blks, n = m_num_code_partitions;
    const ULONG* st = m_dwPartitionStartBlock;
    const int skt = int(SocketNumChange(s + 1));
    ULONG* map = m_dwBlockMap[s];
    ULONG* idx = m_dwMapTableIndex[s];
    // Partition 0 is placed by skipping bad blocks, without the map table. It has to be first
    // because its last block tells where in the table the other partitions begin.
    for (ULONG j = 0; j < m_dwPartitionSize[0]; ++j)
        if (!PlaceCode(s, H0 + j, SkipMap(s, j, 0), why, whyBytes)) return 1;
    const ULONG last0 = Phys(s, H0 + m_dwPartitionSize[0] - 1);
    u64 t = kNo;
    for (ULONG i = 0; i < m_map_entries && last0 != kNo; ++i)
        if (MapTableEntry(i) == last0) {
            // The search position is the entry after the match: if partition 0 ends in a block
            // listed as entry 3, partition 1 starts looking at entry 4. It is a 64-bit value so
            // that adding to kNo later cannot wrap to a low index.
            t = u64(i) + 1;
            break;
        }
    if (t == kNo && n > 1) {
        std::snprintf(why, whyBytes, "Map table lacks block %d of partition 0 on DUT%d \n", int(last0), skt);
        return 1;
    }
    for (ULONG k = 1; k < n; ++k) {
        if (k >= 2 && m_dwPartitionMaxblocks[k - 1] != 0) {
            const ULONG first = idx[st[k - 1]];
            // A reservation is counted in table entries from the predecessor's first one, so bad
            // blocks do not move the next start: first entry 10 with 50 reserved gives 60, before
            // bad entries there are skipped.
            t = first == kNo ? u64(kNo) : u64(first) + m_dwPartitionMaxblocks[k - 1];
        }
        // Skips five table entries, good or bad, when the predecessor ends exactly where partition
        // 3 starts. With fewer than four partitions that start is kNo, which the end of a checked
        // partition does not reach.
        if (u64(st[3]) == u64(st[k - 1]) + m_dwPartitionSize[k - 1]) t += kFiveFree;
        for (ULONG j = 0; j < m_dwPartitionSize[k]; ++j) {
            while (t < m_map_entries && regionskip::IsBad(*this, s, MapTableEntry(ULONG(t)))) ++t;
            if (t >= m_map_entries) {
                std::snprintf(why, whyBytes, "Map table runs out for partition %u on DUT%d \n", unsigned(k), skt);
                return 1;
            }
            // The block and its table index are stored side by side. Phys and V read them
            // separately for the same logical block, so the two arrays must change together.
            map[st[k] + j] = MapTableEntry(ULONG(t));
            idx[st[k] + j] = ULONG(t);
            ++t;
        }
        // V306: the partition's first block goes behind its others.
        const ULONG size = m_dwPartitionSize[k];
        // Rotates the partition by one: blocks 10, 11, 12 become 11, 12, 10. Both arrays are moved
        // alike to keep block and index matched, and a single block needs no move.
        if (m_v306 && (Attr(k) & 0x40) && size > 1) {
            const ULONG m0 = map[st[k]], i0 = idx[st[k]];
            std::memmove(&map[st[k]], &map[st[k] + 1], (size - 1) * 4);
            std::memmove(&idx[st[k]], &idx[st[k] + 1], (size - 1) * 4);
            map[st[k] + size - 1] = m0;
            idx[st[k] + size - 1] = i0;
        }
    }
    return 0;
}

// The regions' data blocks, their replacements with one remap record each, and each
// region's mapping-table block.
int BBMgr_MTK_YFR::MapRegions5(ULONG s, char* why, ULONG whyBytes) {
    const int skt = int(SocketNumChange(s + 1));
    ULONG* map = m_dwBlockMap[s];
    UCHAR* rec = m_FSRemapRecord[s];
    const SocketCtx ctx = {this, s};
    for (ULONG r = 0; r < m_region_count; ++r) {
        const Region& reg = m_logical_remap_blk[r];
        const mtkfmd5::RegionHeader& h = reg.h;
        char err[160];
        // Read again for each region and socket because the buffer is shared and holds the entries
        // of one region at a time.
        if (!mtkfmd5::EntriesRead(*this, reg.block, r, h, m_entries, err, sizeof(err)))
            BB_RAISEF(ERR_BAD_DATA, "%s", err);
        ULONG next[mtkfmd5::kMaxGroups];
        // One cursor per group into the region's reserve entries. It only moves forward, so a
        // reserve block is handed out at most once per socket.
        for (ULONG g = 0; g < h.GroupNum; ++g) next[g] = h.RvdBlkStartAddr;
        for (ULONG j = 0; j < h.DataBlknum; ++j) {
            ULONG blk = mtkfmd5::EntryBlock(m_entries[j]);
            const ULONG g = mtkfmd5::EntryGroup(m_entries[j]);
            // A loop and not a single test, since the replacement may be bad as well. Each attempt
            // leaves its own record for data block j; MappingTablePage applies the records in
            // order, so the last one for j is the one that stays.
            while (regionskip::IsBad(*this, s, blk)) {
                const ULONG t = mtkfmd5::NextInGroup(m_entries, h.PhysicalBlkNum, next[g], g);
                if (t == mtkfmd5::kNone) {
                    std::snprintf(why, whyBytes, "FS region %u group %u has no block left on DUT%d \n", unsigned(r),
                                  unsigned(g), skt);
                    return 1;
                }
                // Tested before the record is written: the buffer holds m_blk_bad_max records and
                // does not exist when that limit is 0.
                if (rec == NULL || m_records[s] >= m_blk_bad_max) {
                    std::snprintf(why, whyBytes, "Too many FS remap records on DUT%d \n", skt);
                    return 1;
                }
                blk = mtkfmd5::EntryBlock(m_entries[t]);
                // A record holds the region in byte 0, the data index in bytes 2 and 3, the group
                // in byte 4 and two reserve numbers from byte 6 on. With 4 groups, entry 41 is
                // number 10 of its group, so bytes 8 and 9 hold 10 and bytes 6 and 7 hold 11.
                UCHAR* e = rec + REMAP_RECORD_BYTES * m_records[s]++;
                e[0] = UCHAR(r);
                e[1] = 0xFF;
                BBPut16LE(e + 2, j);
                e[4] = UCHAR(g);
                e[5] = 0xFF;
                BBPut16LE(e + 6, t / h.GroupNum + 1);
                BBPut16LE(e + 8, t / h.GroupNum);
                next[g] = t + 1;
            }
            map[reg.LogBlk() + 1 + j] = blk;
        }
        // Must follow the data loop, because the limit passed in depends on how many reserve
        // blocks of group 0 the data blocks have already used up.
        const ULONG i = mtkfmd5::TopGroup0(m_entries, h.PhysicalBlkNum - 1, next[0] + 1, &IsBadOn, &ctx);
        if (i == mtkfmd5::kNone) {
            std::snprintf(why, whyBytes, "Found too many bad blocks on DUT%d, Can not allocate FS remap block \n", skt);
            return 1;
        }
        map[reg.LogBlk()] = mtkfmd5::EntryBlock(m_entries[i]);
    }
    return 0;
}

int BBMgr_MTK_YFR::FMD5MapBlocks(const bool* failed) {
    int result = 0;
    for (ULONG s = 0; s < MAX_SOCKET_NUM; ++s) {
        ULONG* map = m_dwBlockMap[s];
        BB_ASSERT(map != NULL && m_dwMapTableIndex[s] != NULL);
        std::memset(map, 0xFF, m_dev_blocks * 4);
        std::memset(m_dwMapTableIndex[s], 0xFF, m_dev_blocks * 4);
        // Records are numbered from 0 again for each mapping, so a repeated mapping writes from
        // the first slot on.
        m_records[s] = 0;
        // Slots of an earlier mapping are cleared here in the first form only; V306 clears them in
        // NewDevicesNotify.
        if (!m_v306 && m_FSRemapRecord[s] != NULL)
            std::memset(m_FSRemapRecord[s], 0xFF, m_blk_bad_max * REMAP_RECORD_BYTES);
        char why[120] = "";
        int bad = MapCode5(s, why, sizeof(why));
        if (bad == 0 && m_bFSArea) bad = MapRegions5(s, why, sizeof(why));
        if (bad != 0) {
            std::memset(map, 0xFF, m_dev_blocks * 4);
            std::memset(m_dwMapTableIndex[s], 0xFF, m_dev_blocks * 4);
            if (!failed[s]) result |= regionskip::FailSocket(*this, s, why);
        }
    }
    return result;
}

// Hands out the mapped block of each socket and returns 0 even when some socket has none. Such a
// socket sees kNo, which the caller has to recognise.
int BBMgr_MTK_YFR::BlockNumTranslate(ULONG logical, ULONG* phys) {
    bool unused = false;
    for (ULONG s = 0; s < MAX_SOCKET_NUM; ++s) {
        phys[s] = Phys(s, logical);
        unused |= phys[s] == kNo;
    }
    // An unmapped block is no block: the algorithm addresses nothing there.
    if (unused && !m_v306) dbgprintf("unused %d blk has called\n", int(logical));
    return 0;
}

// ---- Ex-Header ---------------------------------------------------------------------------------

// The image's 128 bytes at m_ex_addr of block m_ex_header0 (main-area bytes only), with the
// socket's fields.
void BBMgr_MTK_YFR::ExHeaderFor(ULONG s, UCHAR* area) {
    const ULONG M = m_main_bytes, P = m_page_bytes, a = m_ex_addr;
    const u64 base = u64(m_ex_header0) * m_pages_per_blk * P;
    // The header may run across a page end. At address 1984 with 2048 main bytes, 64 bytes come
    // from the first page and the other 64 from the start of the next, past the spare bytes in
    // between.
    const ULONG o = a % M, first = M - o < ULONG(EXHDR_BYTES) ? M - o : ULONG(EXHDR_BYTES);
    const u64 at0 = base + u64(a / M) * P + o, at1 = base + u64(a / M + 1) * P;
    // The second position lies beyond the first piece, so this one test covers both reads before
    // they are cut down to 32 bits.
    if (at1 + EXHDR_BYTES > 0xFFFFFFFFu) BB_RAISE(ERR_BAD_DATA, "Ex-Header lies beyond the image addressing.");
    ImageBytes(ULONG(at0), area, first, "Ex-Header", true);
    if (first < EXHDR_BYTES) ImageBytes(ULONG(at1), area + first, EXHDR_BYTES - first, "Ex-Header", true);
    ExHeaderFields(area, s);
}

void BBMgr_MTK_YFR::ExHeaderFields(UCHAR* area, ULONG s) {
    // The list starts at block 0 when the first Ex-Header block is 0, otherwise at partition 1. It
    // stops at the last block of partition 1, which is stored once more on its own at offset 108.
    const ULONG i0 = m_ex_header0 != 0 ? m_dwPartitionStartBlock[1] : 0;
    const ULONG e1 = m_dwPartitionStartBlock[1] + m_dwPartitionSize[1] - 1;
    for (ULONG k = 0; k < 10; ++k)
        if (u64(i0) + k <= e1) BBPut32LE(area + 32 + 8 * k, V(s, i0 + k));
    BBPut32LE(area + 108, V(s, e1));
}

void BBMgr_MTK_YFR::MakeExHeaderPage() {
    for (ULONG s = 0; s < MAX_SOCKET_NUM; ++s) ExHeaderFor(s, m_ExHeader[s]);
}

// Page pg of an Ex-Header block gets the Ex-Header bytes that lie in it. V306 patches the
// fields into the block's own bytes; the first form copies the Ex-Header of m_ex_header0.
void BBMgr_MTK_YFR::ExHeaderPage(UCHAR* page, ULONG s, ULONG blk, ULONG pg) {
    (void)blk;
    const ULONG M = m_main_bytes;
    UCHAR* area = m_ExHeader[m_v306 ? 0 : s];
    if (m_v306) {
        // Collects the header bytes this page really holds and leaves the rest at 0xFF. The fields
        // are then written over the whole header, but the copy back takes just this page's bytes,
        // so a header split over two pages is patched one part at a time.
        std::memset(area, 0xFF, EXHDR_BYTES);
        for (ULONG h = 0; h < EXHDR_BYTES; ++h)
            if (ExPage(h) == pg) area[h] = page[(m_ex_addr + h) % M];
        ExHeaderFields(area, s);
    }
    for (ULONG h = 0; h < EXHDR_BYTES; ++h)
        if (ExPage(h) == pg) page[(m_ex_addr + h) % M] = area[h];
}

// ---- pages ----------------------------------------------------------------------------------

const BBMgr_MTK_YFR::Route BBMgr_MTK_YFR::kRoutes[] = {
    {PG_BOOT, &BBMgr_MTK_YFR::RtBoot},
    {PG_LIST, &BBMgr_MTK_YFR::RtList3},
    {PG_EXHDR, &BBMgr_MTK_YFR::RtExHeader},
    {PG_LIST_HEADER, &BBMgr_MTK_YFR::RtListHeader},
    {PG_SPACE, &BBMgr_MTK_YFR::RtSpace},
    {PG_LIST, &BBMgr_MTK_YFR::RtList12},
    {PG_BLOCKS, &BBMgr_MTK_YFR::RtBlocks},
    {PG_PATTERN, &BBMgr_MTK_YFR::RtPattern},
    {PG_MAPTABLE, &BBMgr_MTK_YFR::RtMapTable},
};

bool BBMgr_MTK_YFR::RtBoot(ULONG blk, ULONG pg, ULONG*) const { return blk == m_header_blks && pg == 0; }
bool BBMgr_MTK_YFR::RtList3(ULONG blk, ULONG pg, ULONG*) const {
    // Mode 3 keeps its list in the last page of partition 1's first block, such as page 63 of 64.
    return blk < m_FS_Start_L && Mode() == 3 && blk == m_dwPartitionStartBlock[1] && pg == m_pages_per_blk - 1;
}
// Pages a div M and (a + 128) div M: a header that ends on a page end still has the next
// page built (spare bytes and all), none of its bytes in it.
bool BBMgr_MTK_YFR::RtExHeader(ULONG blk, ULONG pg, ULONG*) const {
    return blk < m_FS_Start_L && Mode() == 1 && (blk == m_ex_header0 || blk == m_ex_header1) &&
           (pg == ExPage(0) || pg == ExPage(EXHDR_BYTES));
}
bool BBMgr_MTK_YFR::RtListHeader(ULONG blk, ULONG pg, ULONG*) const {
    return blk < m_FS_Start_L && Mode() != 3 && blk == ListBlock() && pg == 0;
}
bool BBMgr_MTK_YFR::RtSpace(ULONG blk, ULONG pg, ULONG*) const {
    return blk < m_FS_Start_L && Mode() != 3 && blk == ListBlock() && pg == 1;
}
bool BBMgr_MTK_YFR::RtList12(ULONG blk, ULONG pg, ULONG*) const {
    return blk < m_FS_Start_L && Mode() != 3 && blk == ListBlock() && pg == 2;
}
bool BBMgr_MTK_YFR::RtBlocks(ULONG blk, ULONG pg, ULONG* arg) const {
    if (blk >= m_FS_Start_L) return false;
    bool found = false;
    for (ULONG k = 0; k < m_num_code_partitions; ++k) {
        bool built = false;
        if (!TablePartition(k) || m_dwPartitionStartBlock[k] != blk) continue;
        TableFirst(k, pg, &built);
        if (built) {
            *arg = k;  // the last matching partition wins
            found = true;
        }
    }
    return found;
}
bool BBMgr_MTK_YFR::RtPattern(ULONG blk, ULONG pg, ULONG* arg) const {
    const ULONG F = m_FS_Start_L, L = m_logical_blk_num;
    // The order of these comparisons keeps the subtractions from wrapping. With the area at 200, L
    // = 488 and 3 regions, blocks 688 to 690 match as regions 0 to 2.
    if (Fmd5() || !m_bFSArea || Mode() == 1 || pg != 0 || blk < F || blk - F < L || blk - F - L >= m_region_num)
        return false;
    *arg = blk - F - L;
    return true;
}
bool BBMgr_MTK_YFR::RtMapTable(ULONG blk, ULONG pg, ULONG* arg) const {
    if (!Fmd5() || !m_bFSArea || blk < m_FS_Start_L) return false;
    for (ULONG r = 0; r < m_region_count; ++r) {
        const Region& reg = m_logical_remap_blk[r];
        // A page counts as long as the table still reaches into it: 5000 table bytes with 2048 per
        // page cover pages 0 to 2.
        if (reg.LogBlk() == blk && u64(pg) * m_main_bytes < reg.h.TableBytes) {
            *arg = r;
            return true;
        }
    }
    return false;
}

BBMgr_MTK_YFR::Kind BBMgr_MTK_YFR::RouteOf(ULONG blk, ULONG pg, ULONG* arg) const {
    for (const Route& r : kRoutes)
        if ((this->*r.match)(blk, pg, arg)) return r.kind;
    return PG_IMAGE;
}

// Block-table entries run from Start + 1 to Start + Size - 1, main bytes / 4 a page; a page
// with none of them is the image's.
ULONG BBMgr_MTK_YFR::TableFirst(ULONG k, ULONG pg, bool* built) const {
    const ULONG e = m_main_bytes / 4;
    const ULONG entries = m_dwPartitionSize[k] != 0 ? m_dwPartitionSize[k] - 1 : 0;
    // Index of the page's first entry. With 2048 main bytes a page holds 512 entries, so a
    // partition of 600 blocks has its 599 entries on page 0 and, from entry 512 on, on page 1;
    // page 2 would start at 1024 and is not built.
    u64 q0 = u64(pg) * e;
    *built = true;
    // Here page 0 belongs to the image and the table begins one page later, so the entry index is
    // taken from pg - 1.
    if (Mode() == 1 && (Attr(k) & 0x20)) {
        if (pg == 0) *built = false;
        else q0 = u64(pg - 1) * e;
    }
    if (q0 >= entries) *built = false;
    return *built ? ULONG(q0) : 0;
}

void BBMgr_MTK_YFR::SpareSet(UCHAR* page, bool region, ULONG value) {
    // The spare codes are made from the main area, so a page's content has to be complete before
    // this call; bytes changed afterwards would no longer match them.
    const MtkSpareLayout layout = MtkSpareLayoutYfr(m_main_bytes, m_spare_bytes, m_fmd_version);
    if (m_ecc_version == 2) SetSpareAreaValues_Ver2(page, page + m_main_bytes, region, int(value), layout);
    else SetSpareAreaValues(page, page + m_main_bytes, region, int(value), layout);
}

void BBMgr_MTK_YFR::BootHeaderPage(UCHAR* page, ULONG s) {
    UCHAR x[4] = {0, 0, 0, 0};
    if (Mode() == 1) {
        UCHAR* hdr = m_ExHeader[m_v306 ? 0 : s];
        // The V306 buffer is shared by the sockets and also used by ExHeaderPage, so the header is
        // built afresh for this socket right before it is folded.
        if (m_v306) ExHeaderFor(s, hdr);
        // Folds the 128 header bytes into four by XOR, byte i going to lane i mod 4. The result is
        // then XORed into bytes 24 to 27 of each record instead of stored, so the value the image
        // has there stays part of it.
        for (ULONG i = 0; i < EXHDR_BYTES; ++i) x[i % 4] ^= hdr[i];
    }
    const ULONG H0 = m_header_blks, s1 = m_dwPartitionStartBlock[1];
    for (ULONG c = 0; c < kBootRecords; ++c) {
        UCHAR* rec = page + 64 * c;
        for (ULONG i = 0; i < 4; ++i) rec[24 + i] ^= x[i];
        for (ULONG k = 1; k <= kBootEntries; ++k)
            BBPut16LE(rec + 50 + 2 * (k - 1), u64(H0) + k < s1 ? Phys(s, H0 + k) & 0xFFFF : 0);
    }
}

void BBMgr_MTK_YFR::SpacePage(UCHAR* page, ULONG s) {
    const ULONG n = m_num_code_partitions, m = Limit(), first = Mode() == 2 ? 2 : 3;
    const ULONG* st = m_dwPartitionStartBlock;
    mtkfmd5::SpacePage sp;
    std::memset(&sp, 0, sizeof(sp));
    sp.countSet = true;
    if (Mode() == 2) sp.count = n - 2;
    else if (m_v306) sp.count = n - 3 - (BImage() ? 1 : 0) - (UImageHonoured() ? 1 : 0);
    else sp.count = n - 3 - ((Attr(n - 1) & 0x10) ? 1 : 0);
    sp.records = 14;
    sp.zeroTail = true;
    for (ULONG i = 0; i < 14; ++i) {
        const ULONG p = first + i;
        mtkfmd5::SpaceRecord& r = sp.rec[i];
        r.kind = mtkfmd5::SPACE_ZERO;
        // Also guards the arrays: from partition 3 the fourteenth record would be index 16, one
        // past the last, and it is turned away here before any lookup. The skipped record stays
        // zero, and the others keep their positions.
        if (p >= m || (UImageHonoured() && p == ULONG(m_uimage_index))) continue;
        r.kind = mtkfmd5::SPACE_SET;
        r.first = V(s, st[p]);
        r.last = V(s, st[p] + m_dwPartitionSize[p] - 1);
        // Last number reserved for the partition: a first block of 120 with Max Blks 50 ends at
        // 169. Without a reservation it is the partition's own last block.
        r.reserveEnd = m_dwPartitionMaxblocks[p] != 0 ? r.first + m_dwPartitionMaxblocks[p] - 1 : r.last;
    }
    if (m_v306 && Mode() == 1) {
        if (UImageHonoured()) {
            const ULONG u = ULONG(m_uimage_index);
            sp.uimage = {true, V(s, st[u]), V(s, st[u] + m_dwPartitionSize[u] - 1)};
        }
        if (BImage()) sp.bimage = {true, V(s, st[n - 1]), V(s, st[n - 1] + m_dwPartitionSize[n - 1] - 1)};
    } else if (Attr(n - 1) & 0x10) {
        sp.uimage = {true, V(s, st[n - 1]), V(s, st[n - 1] + m_dwPartitionSize[n - 1] - 1)};
    }
    mtkfmd5::SpacePagePut(page, sp);
}

void BBMgr_MTK_YFR::ListPage(UCHAR* page, ULONG s) {
    const ULONG n = m_num_code_partitions, m = Limit(), mode = Mode(), f = mode == 3 ? 1 : 2;
    const ULONG* st = m_dwPartitionStartBlock;
    for (ULONG k = 0; k < mtkfs::kListPageRecords; ++k) {
        const ULONG p = f + k;
        if (UImageHonoured() && p == ULONG(m_uimage_index)) continue;  // the image's slot
        // In mode 1 the first record would name partition 2, the one that holds this list, so it
        // is blanked. Testing for blank before the lookup also keeps p from running past the
        // partition arrays.
        const bool blank = p >= m || (mode == 1 && k == 0);
        const ULONG a = Attr(p);
        // Bit 0x01 takes precedence when both 0x01 and 0x02 are set.
        const mtkfs::Tag tag = (a & 1) ? mtkfs::TAG_ENFB : (a & 2) ? mtkfs::TAG_RESB : mtkfs::TAG_KEEP;
        mtkfs::ListRecordPut(page + 16 * k, blank ? 0 : V(s, st[p]), tag);
        // This word lies inside record 0, so it has to be written after that record. If several
        // partitions carry 0x08, the last one stays.
        if (!blank && (a & 0x08)) BBPut32LE(page + 8, V(s, st[p]));
    }
    ULONG count = mode == 3 ? n - 1 : n - 2;
    if (mode == 1) {
        if (m_v306) count -= (BImage() ? 1 : 0) + (UImageHonoured() ? 1 : 0);
        else count -= (Attr(n - 1) & 0x10) ? 1 : 0;
    }
    BBPut32LE(page + mtkfs::kListCountAt, count);
}

void BBMgr_MTK_YFR::BlockTablePage(UCHAR* page, ULONG s, ULONG k, ULONG pg) {
    bool built = false;
    const ULONG q0 = TableFirst(k, pg, &built), e = m_main_bytes / 4;
    if (!built) return;
    const ULONG entries = m_dwPartitionSize[k] - 1;
    // The last table page is usually filled in part, and the bytes behind its final entry keep the
    // image's content.
    const ULONG here = entries - q0 < e ? entries - q0 : e;
    for (ULONG i = 0; i < here; ++i) BBPut32LE(page + 4 * i, V(s, m_dwPartitionStartBlock[k] + 1 + q0 + i));
}

// The socket's remap records of the region; a field lying outside the page or the table
// is left out.
void BBMgr_MTK_YFR::MappingTablePage(UCHAR* page, ULONG s, ULONG pg, ULONG region) {
    const UCHAR* rec = m_FSRemapRecord[s];
    if (rec == NULL) return;
    const u64 lo = u64(pg) * m_main_bytes, size = m_logical_remap_blk[region].h.TableBytes;
    // Limits the scan to the smaller of the listed bad blocks and the record capacity, so it
    // cannot read past the buffer.
    const ULONG listed = m_bad_listed[s] < m_blk_bad_max ? m_bad_listed[s] : m_blk_bad_max;
    for (ULONG i = 0; i < listed; ++i) {
        const UCHAR* e = rec + REMAP_RECORD_BYTES * i;
        if (e[0] != region) continue;
        // A record yields two 16-bit fields: one at twice the data index and one in the last 16
        // bytes, chosen by group. In a 4096-byte table, data index 5 in group 1 goes to bytes 10
        // and 4082.
        const u64 at[2] = {2 * u64(BBGet16LE(e + 2)), size >= 16 ? size - 16 + 2 * u64(e[4]) : ~u64(0)};
        const ULONG value[2] = {BBGet16LE(e + 8), BBGet16LE(e + 6)};
        for (int f = 0; f < 2; ++f)
            if (at[f] >= lo && at[f] + 2 <= lo + m_main_bytes && at[f] + 2 <= size)
                BBPut16LE(page + (at[f] - lo), value[f]);
    }
}

void BBMgr_MTK_YFR::BuildPage(Kind kind, UCHAR* page, ULONG s, ULONG blk, ULONG pg, ULONG arg) {
    switch (kind) {
        case PG_BOOT:
            BootHeaderPage(page, s);
            SpareSet(page, false, 0);
            break;
        case PG_LIST_HEADER:
            mtkfs::FotaHeaderPut(page);  // the image's spare bytes stay
            break;
        case PG_SPACE:
            SpacePage(page, s);
            SpareSet(page, false, 0);
            break;
        case PG_LIST:
            ListPage(page, s);
            SpareSet(page, false, 0);
            break;
        case PG_EXHDR:
            ExHeaderPage(page, s, blk, pg);
            SpareSet(page, false, 0);
            break;
        case PG_BLOCKS:
            BlockTablePage(page, s, arg, pg);
            SpareSet(page, false, 0);
            break;
        case PG_PATTERN: {
            // The same value goes into the main area twice and into the spare bytes, so it is
            // computed once, before any of them is written.
            const ULONG w = m_BadBlksInRegion[s][arg] + kPatternBias;
            for (ULONG at : kPatternAt) BBPut32LE(page + at, w);
            SpareSet(page, true, w);
            break;
        }
        case PG_MAPTABLE:
            MappingTablePage(page, s, pg, arg);
            SpareSet(page, true, 0);
            break;
        case PG_IMAGE:
            break;
    }
}

// Lets the base class fetch the image page and replaces it only when a route matches. A built page
// is then made separately for each socket, since the tables in it name that socket's own blocks.
void BBMgr_MTK_YFR::PageDataGet(ULONG blk, ULONG pg, DATA_MODE_E& mode, UCHAR** data, ImagePageInfo& info) {
    BadBlockMgr::PageDataGet(blk, pg, mode, data, info);
    ULONG arg = 0;
    const Kind kind = RouteOf(blk, pg, &arg);
    if (kind == PG_IMAGE) return;
    // Taken before the loop because the loop overwrites data[0] with the first socket's page.
    // Pattern pages start from the copy Initialize took from before the map table, not from the
    // page just fetched.
    const UCHAR* src = kind == PG_PATTERN ? m_pattern_data : data[0];
    for (ULONG s = 0; s < MAX_SOCKET_NUM; ++s) {
        UCHAR* page = m_PageBuf[s];
        BB_ASSERT(page != NULL && src != NULL);
        std::memcpy(page, src, m_page_bytes);
        // The builders work on plain byte order. On a 16-bit device the copy is exchanged first
        // and back again afterwards, so that untouched bytes end up as the image has them.
        if (m_dev_word_size == 2) Exchange16(page, m_page_bytes);
        BuildPage(kind, page, s, blk, pg, arg);
        if (m_dev_word_size == 2) Exchange16(page, m_page_bytes);
        // A socket without a block for it programs nothing.
        data[s] = Phys(s, blk) == kNo ? NULL : page;
    }
    // Set for built pages only; a plain image page returns earlier and keeps the mode the base
    // class chose.
    mode = DATA_MODE_PER_DUT;
}

BB_SCHEME_REGISTER(BBMgr_MTK_YFR, 0xB2, "MTK YFR/GA7/DU4 Style", "..\\BBMgr_MTK_YFR")
