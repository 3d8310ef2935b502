// ICERA boot-layout family (see BBMgr_IceraLayout.h): the layout and pages shared by
// "BBM ICERA" and "BBM ICERA 4bit ECC".
#include "BBMgr_IceraLayout.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "BBFlashField.h"
#include "BBHostMem.h"
#include "BBImageEnd.h"
#include "BBReserveWalk.h"
#include "EccIcera.h"
#include "ErrorCodes.h"
#include "Kernel.h"
#include "LM_Phapi.h"

namespace {
// Entry 0 has no key: ReadPartitions takes the first partition's start from m_dwImageFSStartBlock
// and looks up start keys from index 1 on.
const char* const kStartKeys[BBMgr_IceraLayout::FS_PARTS] = {
    NULL, "ICERA: Filesystem 2nd Partition Start Block", "ICERA: Filesystem 3rd Partition Start Block",
    "ICERA: Filesystem 4th Partition Start Block", "ICERA: Filesystem 5th Partition Start Block"};
const char* const kBlocksKeys[BBMgr_IceraLayout::FS_PARTS] = {
    "ICERA: Filesystem 1st Partition Blocks", "ICERA: Filesystem 2nd Partition Blocks",
    "ICERA: Filesystem 3rd Partition Blocks", "ICERA: Filesystem 4th Partition Blocks",
    "ICERA: Filesystem 5th Partition Blocks"};

}  // namespace

// The image length, capped so that m_blk_bad_max blocks stay free at the device's end. With 2048
// device blocks, 40 reserved and a 2048-block image the result is 2008. A reserve as large as the
// device gives 0 instead of wrapping.
ULONG BBMgr_IceraLayout::NumBlocksProgGetConst() const {
    const ULONG room = m_dev_blocks > m_blk_bad_max ? m_dev_blocks - m_blk_bad_max : 0;
    return m_img_blocks < room ? m_img_blocks : room;
}
ULONG BBMgr_IceraLayout::NumBlocksProgGet() { return NumBlocksProgGetConst(); }
ULONG BBMgr_IceraLayout::NumBlocksReadGet() { return NumBlocksProgGet(); }

// Fills start, length and bad-block reserve of each filesystem partition. A start key counts only
// above the previous start and below the programmed range's end p. Otherwise the partition starts
// at p with no blocks, and so do all later ones, since no value lies both above and below p.
void BBMgr_IceraLayout::ReadPartitions() {
    for (ULONG i = 0; i < FS_PARTS; ++i) {
        const ULONG p = NumBlocksProgGet();
        ULONG start = p;
        if (i == 0) {
            start = m_dwImageFSStartBlock;
        } else {
            ULONG v = 0;
            if (m_flashapi_p->SpecialFeatureGet(kStartKeys[i], &v) && v > m_dwFSPartStart[i - 1] && v < p)
                start = v;
        }
        m_dwFSPartStart[i] = start;
        // Without a usable Blocks key a partition runs to p. The key can only shorten it; 0 or a
        // value past the end is ignored.
        ULONG data = start < p ? p - start : 0;
        ULONG v = 0;
        if (m_flashapi_p->SpecialFeatureGet(kBlocksKeys[i], &v) && v != 0 && v < data) data = v;
        m_dwFSPartBlocks[i] = data;
    }
    // The reserve of a partition is the gap between its data and the next present partition.
    // Starts ascend, so the first later one found is the nearest. With start 16, 400 blocks and
    // the next start at 500, the reserve is 500 - 416 = 84. The last partition keeps
    // m_blk_bad_max.
    for (ULONG j = 0; j < FS_PARTS; ++j) {
        m_dwFSPartBBMax[j] = m_blk_bad_max;
        if (!IsPresent(j)) continue;
        for (ULONG k = 0; k < FS_PARTS; ++k) {
            if (!IsPresent(k) || m_dwFSPartStart[k] <= m_dwFSPartStart[j]) continue;
            // Signed 64-bit, so that an overlap shows as a negative gap. A partition left to run
            // to p = 2008 and followed by one at 1000 gives -1008 and is refused, hence a
            // partition with a successor needs its Blocks key.
            const int64_t gap = int64_t(m_dwFSPartStart[k]) - (int64_t(m_dwFSPartStart[j]) + m_dwFSPartBlocks[j]);
            if (gap < 0) {
                dbgprintf("ERROR, current FS partition[#%d], start blok = #%d, used data blocks = #%d, bb max = #%d\n",
                          int(j), int(m_dwFSPartStart[j]), int(m_dwFSPartBlocks[j]), int(gap));
                dbgprintf("ERROR, next FS partition[#%d], start blok = #%d\n", int(k), int(m_dwFSPartStart[k]));
                BB_RAISE(ERR_ALG_FAILED, "FS partition settings overlapped!");
            }
            m_dwFSPartBBMax[j] = ULONG(gap);
            break;
        }
    }
}

void BBMgr_IceraLayout::Initialize() {
    dbgprintf("%s::Initialize ()\n", ClassNameGet());
    dbgprintf("m_mainarea_sz_bytes = #%d, m_spare_sz_bytes = #%d, m_page_sz_bytes = #%d\n", int(m_main_bytes),
              int(m_spare_bytes), int(m_page_bytes));
    BadBlockMgr::Initialize();

    // These defaults must be in place before the reads below, whose return values are not looked
    // at.
    m_dwNumHeaderCpy = 4;
    m_dwBootCodeBlocks = 1;
    m_dwBootCodeCopies = 4;
    m_dwImageFSStartBlock = 16;
    m_dwMaxBBallowedWithinHeaderArea = 0;
    m_flashapi_p->SpecialFeatureGet("ICERA: Header Copies", &m_dwNumHeaderCpy);
    m_flashapi_p->SpecialFeatureGet("ICERA: Boot Code Blocks", &m_dwBootCodeBlocks);
    m_flashapi_p->SpecialFeatureGet("ICERA: Boot Code Copies", &m_dwBootCodeCopies);
    m_flashapi_p->SpecialFeatureGet("ICERA: Filesystem Start Block", &m_dwImageFSStartBlock);
    m_flashapi_p->SpecialFeatureGet("ICERA: Max BB in Header Area", &m_dwMaxBBallowedWithinHeaderArea);

    // Without a header copy N - 1 wraps, the check below passes and the read-back would
    // hand over an empty table.
    if (m_dwNumHeaderCpy == 0)
        BB_RAISE(ERR_ALG_FAILED, "ICERA: Header Copies = 0: at least one header copy is needed");
    // The limit is at most N - 2, so at least two header copies stay good on a device that passes
    // BadBlocksReadNotify. Four copies allow up to 2 bad blocks, and a single copy is refused even
    // with a limit of 0.
    if (m_dwMaxBBallowedWithinHeaderArea >= m_dwNumHeaderCpy - 1)
        BB_RAISE(ERR_ALG_FAILED, "Too many BB allowed in header area!");
    // The bitmap page holds one bit per block in its main area.
    if (u64(m_dev_blocks) > u64(8) * m_main_bytes)
        BB_RAISEF(ERR_BAD_DATA, "ICERA bad block bitmap: %u device blocks do not fit the %u bits of a page's main area",
                  unsigned(m_dev_blocks), unsigned(8 * m_main_bytes));
    // The boot area and the partitions lie in the programmed range (or at its end).
    if (m_dwImageFSStartBlock > NumBlocksProgGet())
        BB_RAISEF(ERR_ALG_FAILED, "ICERA: Filesystem Start Block = %u lies beyond the %u programmed blocks",
                  unsigned(m_dwImageFSStartBlock), unsigned(NumBlocksProgGet()));

    // Needs the start block read and range-checked above, and must come before the selection
    // below, which asks FindFSPartition.
    ReadPartitions();

    // Computed in 64 bits so that large key values cannot wrap past the check. The defaults give 4
    // + 1 * 4 = 8, which leaves 16 - 8 = 8 spare blocks for the boot code, the limit
    // BadBlocksReadNotify applies.
    const u64 bootEnd = u64(m_dwNumHeaderCpy) + u64(m_dwBootCodeBlocks) * m_dwBootCodeCopies;
    if (m_dwImageFSStartBlock < bootEnd) BB_RAISE(ERR_ALG_FAILED, "Filesystem start block error");
    m_dwBootSpareBlocks = ULONG(m_dwImageFSStartBlock - bootEnd);

    // Allocated only while NULL, so a repeated Initialize reuses the buffers. The destructor frees
    // them.
    for (ULONG i = 0; i < MAX_SOCKET_NUM; ++i) {
        if (m_HeaderPage_p[i] == NULL) m_HeaderPage_p[i] = BB_HOST_ALLOC(m_page_bytes, 0xFF);
        if (m_BitmapPage_p[i] == NULL) m_BitmapPage_p[i] = BB_HOST_ALLOC(m_page_bytes, 0xFF);
        if (m_EccPage_p[i] == NULL) m_EccPage_p[i] = BB_HOST_ALLOC(m_page_bytes, 0xFF);
    }

    // Boot spares and blocks between or behind the partitions' data are replacement room and carry
    // no image data of their own, so they are deselected. One commit below covers both loops.
    for (ULONG b = ULONG(bootEnd); b < m_dwImageFSStartBlock; ++b) m_flashapi_p->BlockSelectSet(1, b, 0);
    const ULONG p = NumBlocksProgGet();
    for (ULONG b = m_dwImageFSStartBlock; b < p; ++b)
        if (FindFSPartition(b) < 0) m_flashapi_p->BlockSelectSet(1, b, 0);

    if (m_img_blocks > m_dev_blocks) BB_RAISE(ERR_ALG_FAILED, "Image blks exceed device blks");
    if (m_dev_blocks == 0) BB_RAISE(ERR_ALG_FAILED, "UBA area exceeds device size.");
    if (m_blk_bad_max == m_dev_blocks) BB_RAISE(ERR_ALG_FAILED, "UBA start block is in RBA area.");
    m_flashapi_p->BlockSelectCommit();

    // One byte per device block, with bit d set when socket d's bitmap marks the block bad; see
    // BitmapMerge.
    if (m_BadBlockInfo_p == NULL) m_BadBlockInfo_p = static_cast<UCHAR*>(m_flashapi_p->MemAlloc(m_dev_blocks));
    if (m_BadBlockInfo_p == NULL) ExcErrorMsg(ERR_INTERNAL, __LINE__, UnitFile(__FILE_NAME__), "assert failed: m_BadBlockInfo_p");
    std::memset(m_BadBlockInfo_p, 0, m_dev_blocks);

    dbgprintf("%s:\n", ClassNameGet());
    dbgprintf("m_dwNumHeaderCpy = #%d, m_dwMaxBBallowedWithinHeaderArea = #%d\n", int(m_dwNumHeaderCpy),
              int(m_dwMaxBBallowedWithinHeaderArea));
    dbgprintf("m_dwBootCodeBlocks = #%d, m_dwBootCodeCopies = #%d, m_dwImageFSStartBlock = #%d\n",
              int(m_dwBootCodeBlocks), int(m_dwBootCodeCopies), int(m_dwImageFSStartBlock));
    for (ULONG j = 0; j < FS_PARTS; ++j)
        if (IsPresent(j))
            dbgprintf("FS partition[#%d], start blok = #%d, used data blocks = #%d, bb max = #%d\n", int(j),
                      int(m_dwFSPartStart[j]), int(m_dwFSPartBlocks[j]), int(m_dwFSPartBBMax[j]));
}

// Each header copy is the image's page 0 of its block, patched: an image that ends before
// the last copy's block would leave that copy without a header (and the next job's read-back
// without its bitmap), so it is refused. No image at all (a job that programs nothing) is
// left alone.
void BBMgr_IceraLayout::HeaderPagesInImage() {
    unsigned long long size = 0;
    BBImageBytes(*this, &size);
    if (size == 0) return;
    // Whole blocks: the host hands over no part of a block.
    const u64 blockBytes = u64(m_page_bytes2) * m_pages_per_blk;
    if (size >= u64(m_dwNumHeaderCpy) * blockBytes) return;
    // The first copy whose block is not wholly in the image. An image of two and a half blocks
    // gives 2: copies 0 and 1 are complete, copy 2 is not.
    const ULONG first = ULONG(size / blockBytes);
    BB_RAISEF(ERR_ALG_FAILED,
              "ICERA: the image (%llu bytes) ends before header copy %u (block %u): each of the %u header copies "
              "takes its header page from the image",
              size, unsigned(first), unsigned(first), unsigned(m_dwNumHeaderCpy));
}

// Index of the partition whose data holds the block, or -1, also for blocks in a partition's
// reserve. The subtraction follows the lower-bound test, so it cannot wrap, and no end sum is
// formed that could overflow.
int BBMgr_IceraLayout::FindFSPartition(ULONG block) const {
    for (ULONG j = 0; j < FS_PARTS; ++j)
        if (IsPresent(j) && block >= m_dwFSPartStart[j] && block - m_dwFSPartStart[j] < m_dwFSPartBlocks[j])
            return int(j);
    return -1;
}

// Header copies stay at their own block numbers even when bad; PageDataGet then withholds the
// data. Boot code skips bad blocks counted from the end of the headers, and each partition counts
// from its own start, so a bad block in one area does not shift another. Blocks in no partition
// count from the filesystem start.
int BBMgr_IceraLayout::BlockNumTranslate(ULONG logical, ULONG* phys) {
    for (ULONG i = 0; i < MAX_SOCKET_NUM; ++i) phys[i] = logical;
    if (logical < m_dwNumHeaderCpy) return 0;
    if (logical < m_dwImageFSStartBlock) {
        BlockNumTranslate_Skip(logical, phys, m_dwNumHeaderCpy);
        return 0;
    }
    const int part = FindFSPartition(logical);
    BlockNumTranslate_Skip(logical, phys, part >= 0 ? m_dwFSPartStart[part] : m_dwImageFSStartBlock);
    return 0;
}

// Counts from the same origin as BlockNumTranslate does for boot code, so that the header names
// the blocks where the code really lands. A result beyond the device becomes BB_NO_BLOCK.
ULONG BBMgr_IceraLayout::BootBlockOf(ULONG dut, ULONG logical) const {
    const ULONG b = SkipMap(dut, logical, m_dwNumHeaderCpy);
    return b < m_dev_blocks ? b : BB_NO_BLOCK;
}

// A 32-bit little-endian field at a stream offset, in the buffer's bus order.
void BBMgr_IceraLayout::PutField(UCHAR* page, ULONG offset, ULONG value) const {
    // On a 16-bit bus the two bytes of each word are exchanged: a field at offset 16 goes to bytes
    // 17, 16, 19, 18.
    const ULONG x = m_bus_width == 16 ? 1 : 0;
    for (ULONG k = 0; k < 4; ++k) page[(offset + k) ^ x] = UCHAR(value >> (8 * k));
}

// Patches the image's header page for one socket and copy. With 4 headers and one-block boot code,
// the four entries from offset 24 are the physical places of logical blocks 4, 5, 6 and 7.
void BBMgr_IceraLayout::BuildHeader(ULONG dut, ULONG copy) {
    UCHAR* h = m_HeaderPage_p[dut];
    const ULONG n = m_dwNumHeaderCpy, b = m_dwBootCodeBlocks;
    PutField(h, 16, m_dev_blocks);
    PutField(h, 20, copy & 0xFF);
    for (ULONG c = 0; c < 4; ++c) PutField(h, 24 + 4 * c, BootBlockOf(dut, ULONG(u64(n) + u64(c) * b)));
    // With 4 headers and 3 blocks per copy this is logical block 4 + 12 - 1 = 15. It lies inside
    // the checksummed range, so it must be written before the sum is taken.
    if (HasLastBootBlockField()) PutField(h, 56, BootBlockOf(dut, ULONG(u64(n) + u64(4) * b - 1)));
    // The checksum over the stream bytes 4-59.
    UCHAR stream[60];
    // The page is in bus order but the sum runs over stream order, so the first 60 bytes are
    // converted into a copy. The sum's own field at 0-3 is left out of it and written last.
    BBMgr_SwapEndian(h, sizeof stream, stream, UCHAR(m_bus_width));
    PutField(h, 0, CalculateChecksumI4(stream + 4, 56));
}

// One bit per block, set when bad: block 1043 is bit 3 of byte 130. The page is built in stream
// order and turned to bus order at the end. The spare area is set to 0xFF each time, so nothing
// from an earlier build gets under the slice codes.
void BBMgr_IceraLayout::BuildBitmap(ULONG dut) {
    UCHAR* m = m_BitmapPage_p[dut];
    std::memset(m, 0, m_main_bytes);
    std::memset(m + m_main_bytes, 0xFF, m_spare_bytes);
    // Initialize refused devices whose blocks do not all have a bit.
    for (ULONG j = 0; j < m_bad_listed[dut]; ++j) {
        const ULONG blk = m_bad_list[dut][j].block;
        if (blk / 8 < m_main_bytes) m[blk / 8] |= UCHAR(1u << (blk % 8));
    }
    ToStreamOrder(m);
}

// In the header blocks, page 0 becomes the patched header and page 1 the bitmap, both built per
// socket; other pages pass as the base class delivers them. The pointers handed out are the
// m_EccPage_p buffers, which the next such call or a table read-back overwrites.
void BBMgr_IceraLayout::PageDataGet(ULONG blk, ULONG page, DATA_MODE_E& mode, UCHAR** data,
                                    ImagePageInfo& info) {
    BadBlockMgr::PageDataGet(blk, page, mode, data, info);
    if (blk >= m_dwNumHeaderCpy) return;
    if (page <= 1) {
        mode = DATA_MODE_PER_DUT;
        for (ULONG i = 0; i < MAX_SOCKET_NUM; ++i) {
            if (page == 0) {
                std::memcpy(m_HeaderPage_p[i], data[0], m_page_bytes);
                BuildHeader(i, blk);
            } else {
                BuildBitmap(i);
            }
            PageCodesWrite(i, page == 0 ? m_HeaderPage_p[i] : m_BitmapPage_p[i]);
        }
        // A separate loop, because data[0] is the source of every socket's header above and must
        // not be replaced before the last one is built.
        for (ULONG i = 0; i < MAX_SOCKET_NUM; ++i) data[i] = m_EccPage_p[i];
    }
    // With no bad header block allowed, BadBlocksReadNotify has already reported a socket that has
    // one, so there is nothing to withhold.
    if (m_dwMaxBBallowedWithinHeaderArea == 0) return;
    // A socket with this header block bad does not program it (the others do).
    for (ULONG i = 0; i < MAX_SOCKET_NUM; ++i) {
        if (!BBListHas(m_bad_list[i], m_bad_listed[i], blk)) continue;
        // The shared page is spread to all sockets before one of them is set to NULL. The mode
        // changes right after, so a second bad socket does not repeat the copy and undo the first
        // NULL.
        if (mode == DATA_MODE_SAME)
            for (ULONG k = 1; k < MAX_SOCKET_NUM; ++k) data[k] = data[0];
        mode = DATA_MODE_PER_DUT;
        data[i] = NULL;
    }
}

// Counts each socket's bad blocks per area and compares them with the limits set in Initialize.
// The base call comes first because it may end the job with its own result. A nonzero result from
// BBSocketFail stops the loop; with zero the next socket is checked.
int BBMgr_IceraLayout::BadBlocksReadNotify() {
    int result = BadBlockMgr::BadBlocksReadNotify();
    if (result != 0) return result;
    // At power-up, before any device is touched.
    HeaderPagesInImage();
    for (ULONG i = 0; i < MAX_SOCKET_NUM && result == 0; ++i) {
        ULONG h = 0, b = 0, part[FS_PARTS] = {};
        for (ULONG j = 0; j < m_bad_listed[i]; ++j) {
            const ULONG blk = m_bad_list[i][j].block;
            if (blk < m_dwNumHeaderCpy) ++h;
            else if (blk < m_dwImageFSStartBlock) ++b;
            // A partition's area includes its reserve, since a bad block there uses up a
            // replacement too. Start 16 with 400 data blocks and a reserve of 84 covers blocks 16
            // to 499, and exactly 84 bad ones still pass.
            for (ULONG p = 0; p < FS_PARTS; ++p)
                if (IsPresent(p) && blk >= m_dwFSPartStart[p] &&
                    u64(blk) < u64(m_dwFSPartStart[p]) + m_dwFSPartBlocks[p] + m_dwFSPartBBMax[p])
                    ++part[p];
        }
        const int skt = int(SocketNumChange(i + 1));
        char line[160];
        if (h > m_dwMaxBBallowedWithinHeaderArea) {
            std::snprintf(line, sizeof line,
                          "There are too many bad blocks(%d) within header copy area on DUT%d, only #%d BB allowed\n",
                          int(h), skt, int(m_dwMaxBBallowedWithinHeaderArea));
            result = BBSocketFail(*this, i, line);
            continue;
        }
        if (b > m_dwBootSpareBlocks) {
            std::snprintf(line, sizeof line,
                          "There are too many bad blocks(%d) within boot code copy area on DUT%d, only #%d BB allowed\n",
                          int(b), skt, int(m_dwBootSpareBlocks));
            result = BBSocketFail(*this, i, line);
            continue;
        }
        for (ULONG p = 0; p < FS_PARTS && result == 0; ++p) {
            if (!IsPresent(p) || part[p] <= m_dwFSPartBBMax[p]) continue;
            std::snprintf(line, sizeof line,
                          "There are too many bad blocks(%d) within FS partition(%d) on DUT%d, only #%d BB allowed\n",
                          int(part[p]), int(p), skt, int(m_dwFSPartBBMax[p]));
            result = BBSocketFail(*this, i, line);
        }
    }
    return result;
}

// Must run before a new read-back: BitmapMerge only adds bits, so marks of the previous devices
// would remain. The -1 keeps BB_GetBadBlockInfo from answering until a table page has been
// accepted.
int BBMgr_IceraLayout::BB_InitialHandleBBMark() {
    m_dwLastTablePage = -1;
    if (m_BadBlockInfo_p != NULL) std::memset(m_BadBlockInfo_p, 0, m_dev_blocks);
    return 1;
}

// Table page idx is page 1 of header block idx. A negative idx becomes a huge unsigned value and
// ends the search like one past the last copy.
int BBMgr_IceraLayout::BB_TableQueryPage(int idx, int& block, int& page) {
    if (ULONG(idx) >= m_dwNumHeaderCpy) return 0;
    block = idx;
    page = 1;
    return 1;
}

// Takes a page in stream order, the inverse of BuildBitmap. Bits are ORed in, so the result is the
// union of the copies read, and bits past the last device block are ignored.
void BBMgr_IceraLayout::BitmapMerge(ULONG dut, const UCHAR* page) {
    for (ULONG j = 0; j < m_main_bytes && u64(8) * j < m_dev_blocks; ++j)
        for (ULONG k = 0; k < 8; ++k)
            if (((page[j] >> k) & 1) && 8 * j + k < m_dev_blocks) m_BadBlockInfo_p[8 * j + k] |= UCHAR(1u << dut);
}

// Checks and merges one bitmap copy for the active sockets. A code mismatch on one socket rejects
// the page for all, and m_dwLastTablePage then keeps its earlier value.
int BBMgr_IceraLayout::BB_TableAnalyzeResult(int idx, USHORT** perDutPage) {
    if (ULONG(idx) >= m_dwNumHeaderCpy || m_BadBlockInfo_p == NULL) return 0;
    const u16 active = ActiveDUTMaskGet();
    for (ULONG i = 0; i < MAX_SOCKET_NUM; ++i) {
        if (!((active >> i) & 1) || perDutPage[i] == NULL) continue;
        UCHAR* buf = m_EccPage_p[i];
        std::memset(buf, 0xFF, m_page_bytes);
        BBTable_Flexmemcpy(buf, reinterpret_cast<UCHAR*>(perDutPage[i]), m_page_words, UCHAR(m_bus_width));
        if (!PageCodesMatch(idx, i)) {
            m_flashapi_p->EvtLogPost("BB_TableAnalyzeResult ECC mismatch!\n");
            return 0;
        }
        // The page is copied again because PageCodesMatch works in the buffer and may leave it in
        // stream order or with recomputed codes. Without this, ToStreamOrder could turn the bytes
        // back the wrong way.
        BBTable_Flexmemcpy(buf, reinterpret_cast<UCHAR*>(perDutPage[i]), m_page_words, UCHAR(m_bus_width));
        ToStreamOrder(buf);
        BitmapMerge(i, buf);
    }
    m_dwLastTablePage = idx;
    return 1;
}

// Answers only when the last page accepted was the final header copy, index N - 1. The caller's
// buffer must hold m_dev_blocks bytes.
int BBMgr_IceraLayout::BB_GetBadBlockInfo(UCHAR* out) {
    if (out == NULL || m_BadBlockInfo_p == NULL || m_dwLastTablePage < 0 ||
        ULONG(m_dwLastTablePage) != m_dwNumHeaderCpy - 1)
        return 0;
    std::memcpy(out, m_BadBlockInfo_p, m_dev_blocks);
    return 1;
}

BBMgr_IceraLayout::~BBMgr_IceraLayout() {
    for (ULONG i = 0; i < MAX_SOCKET_NUM; ++i) {
        BBHostFree(m_flashapi_p, m_HeaderPage_p[i]);
        BBHostFree(m_flashapi_p, m_BitmapPage_p[i]);
        BBHostFree(m_flashapi_p, m_EccPage_p[i]);
    }
    BBHostFree(m_flashapi_p, m_BadBlockInfo_p);
}
