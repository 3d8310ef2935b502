// FlashFX 3.0 block-map family: "TI X-Loader and FFX3.0". Two boot images at fixed start
// blocks, each followed by padding blocks that absorb its bad blocks (skip maps), then a
// FlashFX 3.0 area from "TI Partition: FS Image Start Block" to the device top with the 3.0
// scheme's reserve of the job's maximum bad blocks, map blocks and translation. Its map pages
// take the top-down walk (FfxBlockMap.h) and header values of their own: the FlashFX area's
// blocks less its reserve F - F x 3 / 128, the block's main words (16-bit form), and that
// reserve; a replacement's entry is its bad block counted from the FS start, bit 31 the
// odd-parity bit. No special mark list.
//
// The rest is the 3.0 scheme's, so this is the 3.0 class with its own steps. Safety rules
// beyond the format, all refusals rather than a wrong layout: images longer than their slots, or an
// FS start that leaves no FlashFX area, are refused (553) rather than given wrapped paddings;
// a socket whose bad blocks below image 1 push its first blocks into image 1, or that a check
// reports, gets no map pages and no block; padding blocks translate to no block.
#include <cstdio>

#include "BBHostMem.h"
#include "BBMgr_Datalight_v3.h"
#include "BBReserveWalk.h"
#include "EccDatalight.h"
#include "ErrorCodes.h"
#include "Kernel.h"

namespace {
const ULONG kLocalMap = 1024;  // entries of the block map built per socket

ULONG FsEntry(ULONG b, ULONG fsStart) {
    ULONG v = b - fsStart;
    InsertParityBit(v, 1, 31);
    return v;
}
}  // namespace

class BBMgr_TI_XL_FFX3 : public BBMgrDatalight_v3 {
public:
    BBMgr_TI_XL_FFX3(const BB_SCHEME_PARAMS& p, ULONG markOffset)
        : BBMgrDatalight_v3(p, markOffset, "BBMgr_TI_XL_FFX3: dtor\n"), m_img1_start(0), m_img2_start(53),
          m_fs_start(165), m_img1_blocks(52), m_img2_blocks(56), m_img1_pad(0), m_img2_pad(0), m_skip_map() {}
    BB_SCHEME_CONSTRUCT(BBMgr_TI_XL_FFX3)

    void Initialize() override;
    int BlockNumTranslate(ULONG logical, ULONG* phys) override;
    int BadBlocksReadNotify() override;
    int HasSpecialBBmark() override { return 0; }
    USHORT* GetSpecialBBmark() override { return NULL; }
    ~BBMgr_TI_XL_FFX3() override {
        for (int s = 0; s < MAX_SOCKET_NUM; ++s) BBHostFree(m_flashapi_p, m_skip_map[s]);
    }
    int BMPBufferGenerate() override;

    void MapBlocks();

    ULONG m_img1_start, m_img2_start, m_fs_start, m_img1_blocks, m_img2_blocks;
    ULONG m_img1_pad, m_img2_pad;
    ULONG* m_skip_map[MAX_SOCKET_NUM];  // m_dev_blocks entries, those below m_fs_start used
};

void BBMgr_TI_XL_FFX3::Initialize() {
    BadBlockMgr::Initialize();
    m_img1_start = 0;
    m_img2_start = 53;
    m_fs_start = 165;
    m_img1_blocks = 52;
    m_img2_blocks = 56;
    m_flashapi_p->SpecialFeatureGet("TI Parition: 1st Image Start Block", &m_img1_start);
    m_flashapi_p->SpecialFeatureGet("TI Partition: 2nd Image Start Block", &m_img2_start);
    m_flashapi_p->SpecialFeatureGet("TI Partition: FS Image Start Block", &m_fs_start);
    m_flashapi_p->SpecialFeatureGet("TI Partition: 1st Image Code Size (blocks)", &m_img1_blocks);
    m_flashapi_p->SpecialFeatureGet("TI Partition: 2nd Image Code Size (blocks)", &m_img2_blocks);
    char line[96];
    std::snprintf(line, sizeof line, "1st ptn, start at blk #%d, total #%d blks\n", int(m_img1_start), int(m_img1_blocks));
    m_flashapi_p->EvtLogPost(line);
    std::snprintf(line, sizeof line, "2nd ptn, start at blk #%d, total #%d blks\n", int(m_img2_start), int(m_img2_blocks));
    m_flashapi_p->EvtLogPost(line);
    std::snprintf(line, sizeof line, "FFX ptn, start at blk #%d\n", int(m_fs_start));
    m_flashapi_p->EvtLogPost(line);
    if (!(m_img1_start < m_img2_start && m_img2_start < m_fs_start))
        BB_RAISE(ERR_ALG_FAILED, "Image 1 followed by 2 then File System");
    // The paddings are what is left of each slot: an image longer than its slot has none.
    if (u64(m_img1_start) + m_img1_blocks > m_img2_start)
        BB_RAISEF(ERR_ALG_FAILED, "'TI Partition: 1st Image Code Size (blocks)' = %u does not fit blocks %u to %u",
                  unsigned(m_img1_blocks), unsigned(m_img1_start), unsigned(m_img2_start - 1));
    if (u64(m_img2_start) + m_img2_blocks > m_fs_start)
        BB_RAISEF(ERR_ALG_FAILED, "'TI Partition: 2nd Image Code Size (blocks)' = %u does not fit blocks %u to %u",
                  unsigned(m_img2_blocks), unsigned(m_img2_start), unsigned(m_fs_start - 1));
    if (m_fs_start >= m_dev_blocks)
        BB_RAISEF(ERR_ALG_FAILED, "'TI Partition: FS Image Start Block' = %u is beyond the device of %u blocks",
                  unsigned(m_fs_start), unsigned(m_dev_blocks));
    m_img1_pad = m_img2_start - m_img1_start - m_img1_blocks;
    m_img2_pad = m_fs_start - m_img2_start - m_img2_blocks;

    for (int s = 0; s < MAX_SOCKET_NUM; ++s)
        if (m_skip_map[s] == NULL) m_skip_map[s] = reinterpret_cast<ULONG*>(BB_HOST_ALLOC(4 * m_dev_blocks, 0xFF));
    for (ULONG b = m_img1_start + m_img1_blocks; b < m_img2_start; ++b) m_flashapi_p->BlockSelectSet(1, b, 0);
    for (ULONG b = m_img2_start + m_img2_blocks; b < m_fs_start; ++b) m_flashapi_p->BlockSelectSet(1, b, 0);
    ListsReset();
    BuffersAlloc();
    ReserveSet();
    if (m_fs_start > m_user_blocks)
        BB_RAISEF(ERR_ALG_FAILED, "'TI Partition: FS Image Start Block' = %u leaves no FlashFX area below block %u",
                  unsigned(m_fs_start), unsigned(m_user_blocks));
}

int BBMgr_TI_XL_FFX3::BadBlocksReadNotify() {
    const int base = BadBlockMgr::BadBlocksReadNotify();
    if (base != 0) return base;
    int failed = 0;
    char line[112];
    for (ULONG i = 0; i < MAX_SOCKET_NUM; ++i) {
        m_refused[i] = 0;
        m_bmp_block[i] = BB_NO_BLOCK;
        const ULONG n = m_bad_listed[i];
        const int skt = int(SocketNumChange(i + 1));
        if (n > m_blk_bad_max) {
            std::snprintf(line, sizeof line, "Found too many bad blocks: %d, on DUT%d, max allowed is %d \n", int(n), skt,
                          int(m_blk_bad_max));
            failed |= SocketRefuse(i, line);
            continue;
        }
        ULONG c1 = 0, c2 = 0, below1 = 0;
        for (ULONG k = 0; k < n; ++k) {
            const ULONG b = m_bad_list[i][k].block;
            if (b < m_img1_start) ++below1;
            if (b < m_img2_start) ++c1;
            else if (b < m_fs_start) ++c2;
        }
        if (c1 > m_img1_pad) {
            std::snprintf(line, sizeof line,
                          "There are too many bad blocks in Image 1 on the device need:%d blocks of padding on DUT%d \n",
                          int(c1), skt);
            failed |= SocketRefuse(i, line);
        } else if (c2 > m_img2_pad) {
            std::snprintf(line, sizeof line,
                          "There are too many bad blocks in Image 2 on the device need:%d blocks of padding on DUT%d \n",
                          int(c2), skt);
            failed |= SocketRefuse(i, line);
        } else if (below1 > 0 && SkipMap(i, m_img1_start - 1, 0) >= m_img1_start) {
            // The blocks below image 1 have no padding of their own.
            std::snprintf(line, sizeof line, "There are %d bad blocks below Image 1 at blk #%d on DUT%d \n", int(below1),
                          int(m_img1_start), skt);
            failed |= SocketRefuse(i, line);
        }
    }
    if (failed) return 1;
    MapBlocks();
    return BMPBufferGenerate();
}

void BBMgr_TI_XL_FFX3::MapBlocks() {
    const ULONG end1 = m_img1_start + m_img1_blocks, end2 = m_img2_start + m_img2_blocks;
    for (ULONG i = 0; i < MAX_SOCKET_NUM; ++i) {
        ULONG* map = m_skip_map[i];
        BB_ASSERT(map != NULL);
        for (ULONG b = 0; b < m_fs_start; ++b) {
            if (m_refused[i]) map[b] = BB_NO_BLOCK;
            else if (b < m_img1_start) map[b] = SkipMap(i, b, 0);
            else if (b < end1) map[b] = SkipMap(i, b, m_img1_start);
            else if (b < m_img2_start) map[b] = BB_NO_BLOCK;  // padding: deselected, never addressed
            else if (b < end2) map[b] = SkipMap(i, b, m_img2_start);
            else map[b] = BB_NO_BLOCK;
        }
    }
}

int BBMgr_TI_XL_FFX3::BMPBufferGenerate() {
    const ULONG E = FfxBmpEntries(m_main_bytes);
    const ULONG entries = E < kLocalMap ? E : kLocalMap;
    ULONG* map = reinterpret_cast<ULONG*>(BB_HOST_ALLOC(4 * kLocalMap, 0xFF));
    const ULONG F = m_dev_blocks - m_fs_start;
    const ULONG R = F * 3 / 128;
    FfxBmpFields f;
    f.area = F - R;
    f.block = (m_main_words * m_pages_per_blk) & 0xFFFF;
    f.block32 = false;
    f.reserve = R;
    int result = 0;
    char line[96];
    for (ULONG s = 0; s < MAX_SOCKET_NUM; ++s) {
        if (m_refused[s]) continue;
        m_bmp_block[s] = BB_NO_BLOCK;
        if (CapacityRefused(s, &result)) continue;
        FfxTopWalk w;
        if (!FfxTopDownWalk(m_bad_list[s], m_bad_listed[s], m_dev_blocks, m_rba_start, m_fs_start, map, entries,
                            FsEntry, &w)) {
            std::snprintf(line, sizeof line, "Reserved block array too small, need:%d blocks on DUT%d \n",
                          int(m_bad_listed[s]), int(s + 1));
            result |= SocketRefuse(s, line);
            continue;
        }
        m_bmp_block[s] = w.lowerMapBlock;
        for (ULONG c = 0; c < 2; ++c)
            FfxBmpPageWrite(m_bmp_page[s][c], m_main_bytes, m_spare_bytes, m_dev_word_size, f, c, map, w.used);  // the rest is free
    }
    m_flashapi_p->MemFree(map);
    return result;
}

int BBMgr_TI_XL_FFX3::BlockNumTranslate(ULONG logical, ULONG* phys) {
    BBMgrDatalight_v3::BlockNumTranslate(logical, phys);
    if (logical >= m_fs_start) return 0;
    for (ULONG s = 0; s < MAX_SOCKET_NUM; ++s)
        phys[s] = m_refused[s] || m_skip_map[s] == NULL ? BB_NO_BLOCK : m_skip_map[s][logical];
    return 0;
}

BB_SCHEME_REGISTER(BBMgr_TI_XL_FFX3, 0x8d, "TI X-Loader and FFX3.0", "..\\BBMgr_TI_XL_FFX3")
