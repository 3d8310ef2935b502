// Drumo block-map family: "ADI With Drumo System". Boot area 0-7 skip-mapped per socket
// (its first "BootCode SizeBlock" blocks programmed), data blocks 8 .. R-1 in place with bad
// ones replaced from the device top downward, and the reserve R .. D-1 (X + M blocks): the
// first M good blocks from R hold the Drumo map (DrumoMap.h), one copy per block, the map
// pages carrying MakeECC of their first 512 bytes and ECC_SpareGen of the erased info bytes
// (EccDrumo.h) in the spare area:
//   main + 0..7 FF (info)   8..10 MakeECC   11, 12 spare code   13 FF   14 spare code   15.. FF
//
// Only data blocks take replacements (a bad reserve block has nothing to replace), so the
// replacements never reach the map blocks when every list holds at most X blocks; should
// they, the socket fails rather than share a block. Every listed reserve block is recorded
// DRUMO_BAD. The map copies sit on logical blocks S .. S+M-1 for the page data and on R ..
// R+M-1 for the translation and the selection: the two agree only when the programming
// range is the whole device, which the scheme therefore requires. The map blocks are the
// scheme's pre-programmed blocks: an image that ends below the reserve still gets its maps.
#include <cstdio>
#include <cstring>

#include "BBHostMem.h"
#include "BBReserveWalk.h"
#include "DrumoMap.h"
#include "EccDrumo.h"
#include "ErrorCodes.h"
#include "Kernel.h"
#include "LM_Phapi.h"

class BBMgr_ADI_Drumo : public BadBlockMgr {
public:
    BBMgr_ADI_Drumo(const BB_SCHEME_PARAMS& p, ULONG markOffset) : BadBlockMgr(p, markOffset) {
        dbgprintf("BBMgr_ADI_Drumo::ctor\n");
    }
    BB_SCHEME_CONSTRUCT(BBMgr_ADI_Drumo)

    void Initialize() override;
    int BlockNumTranslate(ULONG logical, ULONG* phys) override;
    ULONG NumBlocksProgGet() override { return m_MapLogStart + m_MapBlocks; }
    ULONG NumBlocksReadGet() override { return m_MapLogStart + m_MapBlocks; }
    ULONG NumWordsProgPerPageGet(ULONG blk, ULONG page) override;
    void PageDataGet(ULONG blk, ULONG page, DATA_MODE_E& mode, UCHAR** data, ImagePageInfo& info) override;
    int BadBlocksReadNotify() override;
    void NewImageDataNotify() override {}
    ULONG GetNumBlocksPreProg() override { return m_MapBlocks; }
    int GetPreProgBlock(ULONG index, ULONG* phys) override {
        if (index >= m_MapBlocks) return -1;
        BlockNumTranslate(m_MapLogStart + index, phys);
        return int(m_MapLogStart + index);
    }
    ~BBMgr_ADI_Drumo() override;
    // 44: the map tables of every socket; 0, or 1 when the host refused a socket failure.
    virtual int BMPBufferGenerate();

    void BootLoaderBlockMapGenerate();
    void SetSpareAreaValues(UCHAR* page, UCHAR* spare);
    void MakeECC(const UCHAR* data, UCHAR* ecc) { DrumoMakeECC(data, ecc, m_dev_word_size); }
    void ECC_SpareGen(UCHAR* info, UCHAR* ecc) { DrumoSpareGen(info, ecc); }

    enum { BOOT_AREA_BLOCKS = 8 };
    ULONG m_MapBlocks = 0;
    ULONG m_BootCodeBlocks = 0;
    ULONG m_BootAreaBlocks = 0;
    ULONG m_ReserveStart = 0;
    ULONG m_MapLogStart = 0;
    ULONG m_MapEntries = 0;
    ULONG* m_MapTable_p[MAX_SOCKET_NUM] = {NULL, NULL, NULL, NULL};
    ULONG* m_MapBlock_p[MAX_SOCKET_NUM] = {NULL, NULL, NULL, NULL};
    ULONG* m_BootMap_p[MAX_SOCKET_NUM] = {NULL, NULL, NULL, NULL};
    UCHAR* m_MapPage_p[MAX_SOCKET_NUM] = {NULL, NULL, NULL, NULL};
    UCHAR* m_BlankPage_p = NULL;
    // Per socket: map page index + 1 whose entries the page buffer holds in stream order
    // (0 = none), so the next copy of that page only changes its sequence number.
    ULONG m_MapPageHeld[MAX_SOCKET_NUM] = {};

private:
    int SocketMaps(ULONG dut);
};

void BBMgr_ADI_Drumo::Initialize() {
    dbgprintf("BBMgr_ADI_Drumo::Initialize\n");
    BadBlockMgr::Initialize();
    BB_SETTING("Drumo Version", &m_MapBlocks);
    BB_SETTING("BootCode SizeBlock", &m_BootCodeBlocks);
    if (m_MapBlocks == 0) m_MapBlocks = 2;
    m_BootAreaBlocks = BOOT_AREA_BLOCKS;
    if (m_BootCodeBlocks > BOOT_AREA_BLOCKS)
        BB_RAISEF(ERR_ALG_FAILED, "BootCode SizeBlock = %u exceeds the %u blocks of the boot area",
                  unsigned(m_BootCodeBlocks), unsigned(BOOT_AREA_BLOCKS));
    if (m_img_blocks > m_dev_blocks) BB_RAISE(ERR_ALG_FAILED, "Image blks exceed device blks");
    if (m_main_bytes < DRUMO_MAP_BYTES || m_spare_bytes < 16)
        BB_RAISEF(ERR_BAD_DATA, "Drumo map page: pages of %u main and %u spare bytes are too small (512 and 16 at least)",
                  unsigned(m_main_bytes), unsigned(m_spare_bytes));
    // The reserve lies above the boot area, inside the device.
    const u64 entries = u64(m_blk_bad_max) + m_MapBlocks;
    if (entries + BOOT_AREA_BLOCKS > m_dev_blocks)
        BB_RAISEF(ERR_ALG_FAILED, "Drumo Version = %u: %u map blocks and %u reserve blocks do not fit the %u device blocks",
                  unsigned(m_MapBlocks), unsigned(m_MapBlocks), unsigned(m_blk_bad_max), unsigned(m_dev_blocks));
    if (m_img_blocks != m_dev_blocks)
        BB_RAISEF(ERR_ALG_FAILED, "Drumo map blocks: the programming range (%u blocks) must be the whole device (%u blocks)",
                  unsigned(m_img_blocks), unsigned(m_dev_blocks));
    m_MapEntries = ULONG(entries);
    m_ReserveStart = m_dev_blocks - m_MapEntries;
    m_MapLogStart = m_img_blocks - m_MapEntries;

    for (ULONG i = 0; i < MAX_SOCKET_NUM; ++i) {
        if (m_MapTable_p[i] == NULL)
            m_MapTable_p[i] = reinterpret_cast<ULONG*>(BB_HOST_ALLOC(4 * m_MapEntries, 0xFF));
        if (m_MapBlock_p[i] == NULL)
            m_MapBlock_p[i] = reinterpret_cast<ULONG*>(BB_HOST_ALLOC(4 * m_MapBlocks, 0xFF));
        if (m_BootMap_p[i] == NULL)
            m_BootMap_p[i] = reinterpret_cast<ULONG*>(BB_HOST_ALLOC(4 * BOOT_AREA_BLOCKS, 0xFF));
        if (m_MapPage_p[i] == NULL) m_MapPage_p[i] = BB_HOST_ALLOC(m_page_bytes, 0xFF);
    }
    if (m_BlankPage_p == NULL) m_BlankPage_p = BB_HOST_ALLOC(m_page_bytes, 0xFF);

    for (ULONG b = m_BootCodeBlocks; b < BOOT_AREA_BLOCKS; ++b) m_flashapi_p->BlockSelectSet(1, b, 0);
    m_flashapi_p->BlockSelectCommit();
    for (ULONG j = m_ReserveStart; j < m_ReserveStart + m_MapBlocks; ++j) {
        m_flashapi_p->BlockSelectSet(1, j, 1);
        m_flashapi_p->BlockSelectSet(0, j, 1);
        dbgprintf("%d block of Map Blocks sets enabled for program\n", int(j));
    }
    m_flashapi_p->BlockSelectCommit();
}

ULONG BBMgr_ADI_Drumo::NumWordsProgPerPageGet(ULONG blk, ULONG page) {
    (void)page;
    return m_main_words + ((m_spare_prog || blk >= m_MapLogStart) ? m_spare_words : 0);
}

int BBMgr_ADI_Drumo::BadBlocksReadNotify() {
    int result = BadBlockMgr::BadBlocksReadNotify();
    if (result != 0) return result;
    const ULONG padding = BOOT_AREA_BLOCKS - m_BootCodeBlocks;
    for (ULONG i = 0; i < MAX_SOCKET_NUM; ++i) {
        ULONG n = 0;
        for (ULONG j = 0; j < m_bad_listed[i]; ++j) n += m_bad_list[i][j].block >= 1 && m_bad_list[i][j].block <= 7;
        if (n <= padding) continue;
        char line[128];
        std::snprintf(line, sizeof line,
                      "There are too many bad blocks in boot partition on the device need:%d blocks of padding on DUT%d \n",
                      int(padding), int(SocketNumChange(i + 1)));
        result |= BBSocketFail(*this, i, line);  // as the target's tools quote it, in one line
    }
    if (result != 0) return result;
    BootLoaderBlockMapGenerate();
    return BMPBufferGenerate();
}

void BBMgr_ADI_Drumo::BootLoaderBlockMapGenerate() {
    dbgprintf("BBMgr_ADI_Drumo::BootLoaderBlockMapGenerate()\n");
    BB_ASSERT_MSG(m_dev_blocks != 0, "endPart<m_dev_blocks");
    for (ULONG i = 0; i < MAX_SOCKET_NUM; ++i)
        for (ULONG l = 0; l < BOOT_AREA_BLOCKS; ++l) {
            const ULONG b = SkipMap(i, l, 0);
            m_BootMap_p[i][l] = b < m_dev_blocks ? b : BB_NO_BLOCK;
        }
}

// One socket's map table and replacements; 1 when the host refused its failure report.
int BBMgr_ADI_Drumo::SocketMaps(ULONG i) {
    BadBlkTable* list = m_bad_list[i];
    const ULONG listed = m_bad_listed[i];
    ULONG* t = m_MapTable_p[i];
    const ULONG r = m_ReserveStart, d = m_dev_blocks;
    for (ULONG k = 0; k < m_MapEntries; ++k) t[k] = DRUMO_FREE;
    for (ULONG j = 0; j < listed; ++j) {
        list[j].replacement = 0;
        if (list[j].block >= r && list[j].block < d) t[list[j].block - r] = DRUMO_BAD;
    }
    char line[128];
    BBReserveWalk maps(list, listed, r, d - 1, BBReserveWalk::UP);
    for (ULONG c = 0; c < m_MapBlocks; ++c) {
        ULONG b = BB_NO_BLOCK;
        if (!maps.Next(&b)) {
            std::snprintf(line, sizeof line, "Drumo map: no good block for map copy %d on DUT%d \n", int(c),
                          int(SocketNumChange(i + 1)));
            for (; c < m_MapBlocks; ++c) m_MapBlock_p[i][c] = BB_NO_BLOCK;
            return BBSocketFail(*this, i, line);
        }
        m_MapBlock_p[i][c] = b;
        t[b - r] = DRUMO_MAP;
    }
    const ULONG lastMap = m_MapBlock_p[i][m_MapBlocks - 1];
    BBReserveWalk spares(list, listed, d - 1, lastMap + 1, BBReserveWalk::DOWN);
    for (ULONG j = 0; j < listed; ++j) {
        const ULONG b = list[j].block;
        if (b < BOOT_AREA_BLOCKS || b >= r) continue;
        int fail = 0;
        if (!DrumoReplace(*this, i, spares, r, list[j], t, &fail)) return fail;
    }
    return 0;
}

int BBMgr_ADI_Drumo::BMPBufferGenerate() {
    dbgprintf("BBMgr_ADI_Drumo::BMPBufferGenerate()\n");
    int result = 0;
    for (ULONG i = 0; i < MAX_SOCKET_NUM; ++i) {
        m_MapPageHeld[i] = 0;
        result |= SocketMaps(i);
    }
    return result;
}

int BBMgr_ADI_Drumo::BlockNumTranslate(ULONG logical, ULONG* phys) {
    for (ULONG i = 0; i < MAX_SOCKET_NUM; ++i) {
        if (logical < BOOT_AREA_BLOCKS) {
            phys[i] = m_BootMap_p[i] != NULL ? m_BootMap_p[i][logical] : logical;
        } else if (logical >= m_ReserveStart && logical - m_ReserveStart < m_MapBlocks) {
            phys[i] = m_MapBlock_p[i] != NULL ? m_MapBlock_p[i][logical - m_ReserveStart] : logical;
            dbgprintf("map blk = %d, translated_block_nums = %d\n", int(logical), int(phys[i]));
        } else {
            phys[i] = BBReplaced(m_bad_list[i], m_bad_listed[i], logical);
            // A listed block's replacement is never a listed block: a change means it is listed.
            if (phys[i] != logical)
                dbgprintf("skt : %d bad blk = %d, translated_block_nums = %d\n", int(i), int(logical),
                          int(phys[i]));
        }
        if (phys[i] >= m_dev_blocks) phys[i] = BB_NO_BLOCK;
    }
    return 0;
}

void BBMgr_ADI_Drumo::SetSpareAreaValues(UCHAR* page, UCHAR* spare) {
    MakeECC(page, spare + 8);
    std::memset(spare, 0xFF, 8);
    UCHAR code[3];
    ECC_SpareGen(spare + 2, code);
    spare[11] = code[0];
    spare[12] = code[1];
    spare[13] = 0xFF;
    spare[14] = code[2];
    spare[15] = 0xFF;
}

void BBMgr_ADI_Drumo::PageDataGet(ULONG blk, ULONG page, DATA_MODE_E& mode, UCHAR** data, ImagePageInfo& info) {
    if (blk < m_MapLogStart) {
        BadBlockMgr::PageDataGet(blk, page, mode, data, info);
        return;
    }
    const ULONG copy = blk - m_MapLogStart;
    BB_ASSERT_MSG(copy < m_MapBlocks, "bmp_copy < MAP_TABLE_NUM_BLOCKS && bmp_copy >= 0");
    const ULONG pages = DrumoMapPages(m_MapEntries);
    if (page >= pages) {
        mode = DATA_MODE_SAME;
        for (ULONG i = 0; i < MAX_SOCKET_NUM; ++i) data[i] = m_BlankPage_p;
        return;
    }
    const ULONG seq = copy * pages + page;
    dbgprintf("map blk = %d, dwSequence = %d\n", int(blk), int(seq));
    mode = DATA_MODE_PER_DUT;
    const bool swap = m_bus_width == 16 && m_flashapi_p->JobOptionGet(8) == 0;
    // The buffers were filled with 0xFF once; every call rewrites all bytes that are not
    // 0xFF (main 0-511, spare 0-15), so only those are exchanged on a 16-bit bus.
    for (ULONG i = 0; i < MAX_SOCKET_NUM; ++i) {
        UCHAR* p = m_MapPage_p[i];
        if (m_MapPageHeld[i] == page + 1) {
            DrumoMapSequenceSet(p, seq);
        } else {
            DrumoMapPageWrite(p, seq, page, m_MapTable_p[i], m_MapEntries);
            m_MapPageHeld[i] = swap ? 0 : page + 1;
        }
        SetSpareAreaValues(p, p + m_main_bytes);
        if (swap) {
            BBMgr_SwapEndian(p, DRUMO_MAP_BYTES, NULL, 16);
            BBMgr_SwapEndian(p + m_main_bytes, 16, NULL, 16);
        }
        data[i] = p;
    }
}

BBMgr_ADI_Drumo::~BBMgr_ADI_Drumo() {
    dbgprintf("BBMgr_ADI_Drumo: dtor\n");
    for (ULONG i = 0; i < MAX_SOCKET_NUM; ++i) {
        BBHostFree(m_flashapi_p, m_MapTable_p[i]);
        BBHostFree(m_flashapi_p, m_MapBlock_p[i]);
        BBHostFree(m_flashapi_p, m_BootMap_p[i]);
        BBHostFree(m_flashapi_p, m_MapPage_p[i]);
    }
    BBHostFree(m_flashapi_p, m_BlankPage_p);
}

BB_SCHEME_REGISTER(BBMgr_ADI_Drumo, 0xA3, "ADI With Drumo System", "..\\BBMgr_Drumo_ADI")
