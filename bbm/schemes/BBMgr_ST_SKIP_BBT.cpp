// "ST Skip Bad Blocks" (stored bad-block tables with BCH codes): the image skip-mapped from
// block 0, and a main and a mirror table for a target boot loader that keeps its bad-block
// table in the flash: per table block a two-bit map page (page 0, BCH-18 sector layout) and
// a signature page (last page) with constant parity bytes. The main table goes to the
// highest, the mirror to the next lower good block; they are logical blocks dev - maxbad + 1
// and dev - maxbad, right above the image area. Devices programmed before are recognised by
// the main signature in one of the top four blocks and report the bad blocks of its map.
#include <cstdio>
#include <cstring>

#include "AlgorithmTypes.h"
#include "BBHostMem.h"
#include "BBMgr_Skip.h"
#include "BBReserveWalk.h"
#include "BBTwoBitMap.h"
#include "EccStoredTable.h"
#include "ErrorCodes.h"
#include "Kernel.h"
#include "LM_Phapi.h"

namespace {
const char kBanner[] = "    STMicroelectronics U-Boot (stm24_0120)";  // 42 bytes
const UCHAR kMainSig[4] = {'B', 'b', 't', '0'};
const UCHAR kMirrorSig[4] = {'1', 't', 'b', 'B'};
// The target's own parity bytes of the signature sectors. They are the BCH-18 parity but
// for the upper four bits of the last byte (0x5 in the main page's first sector, 0x3 in
// every second sector): keep them as they are, the target's tables carry these bytes.
const UCHAR kMainParity[32] = {0x00, 0x72, 0xDB, 0x19, 0x57, 0xC4, 0x5A, 0xEA, 0x2C, 0x4A, 0x2D,
                               0x64, 0xF0, 0x28, 0xFA, 0xB5, 0x1E, 0x24, 0x90, 0xB6, 0x57, 0x51,
                               0xF8, 0xDF, 0x42, 0x90, 0x1A, 0xBB, 0x5D, 0x55, 0xAB, 0x59};
const UCHAR kMirrorParity[32] = {0x71, 0xDF, 0x01, 0x22, 0xB0, 0xE5, 0x80, 0x95, 0x65, 0x7B, 0x4A,
                                 0x5A, 0xA8, 0x9D, 0x02, 0x53, 0xDD, 0x5A, 0xAF, 0x70, 0xC3, 0xA5,
                                 0x35, 0x3D, 0x76, 0x12, 0x17, 0x07, 0x28, 0x04, 0xCD, 0x05};
const UCHAR kErasedParity[32] = {0x4E, 0x58, 0x0C, 0x7D, 0x69, 0x8F, 0x04, 0x46, 0x3C, 0x7C, 0xC2,
                                 0x8E, 0x2A, 0x3E, 0xE1, 0xBA, 0xEF, 0x92, 0xDD, 0xEC, 0xE5, 0x65,
                                 0x8C, 0xC8, 0x8E, 0xF1, 0x65, 0xC0, 0x03, 0x33, 0xD9, 0x30};
}  // namespace

class BBMgr_ST_SKIP_BBT : public BBMgr_Skip {
public:
    BBMgr_ST_SKIP_BBT(const BB_SCHEME_PARAMS& p, ULONG markOffset) : BBMgr_Skip(p, markOffset) {
        dbgprintf("BBMgr_ST_SKIP_BBT: ctor\n");
    }
    BB_SCHEME_CONSTRUCT(BBMgr_ST_SKIP_BBT)

    void Initialize() override;
    using BBMgr_Skip::BlockNumTranslate;
    ULONG NumBlocksProgGet() override {
        const ULONG area = m_dev_blocks > m_blk_bad_max ? m_dev_blocks - m_blk_bad_max + 2 : 0;
        return m_img_blocks < area ? m_img_blocks : area;
    }
    ULONG NumBlocksReadGet() override { return NumBlocksProgGet(); }
    void PageDataGet(ULONG blk, ULONG page, DATA_MODE_E& mode, UCHAR** data, ImagePageInfo& info) override;
    int BadBlocksReadNotify() override;
    // Both tables: an image that ends below them would otherwise never hand them over.
    ULONG GetNumBlocksPreProg() override { return 2; }
    int GetPreProgBlock(ULONG index, ULONG* chipblocks) override;
    int BB_QueryStyle() override { return BBMARK_TABLE; }
    int BB_InitialHandleBBMark() override;
    int BB_TableQueryPage(int idx, int& block, int& page) override;
    int BB_TableAnalyzeResult(int idx, USHORT** perDutPage) override;
    int BB_TableGetNumPages() override { return 8; }
    int BB_GetBadBlockInfo(UCHAR* out) override;
    ~BBMgr_ST_SKIP_BBT() override;
    int BlockNumTranslate(ULONG logical, ULONG* phys, ULONG start) override;

private:
    UCHAR* PageAlloc(UCHAR*& p);
    void SigPageBuild(UCHAR* page, bool mainTable);
    // The map page of one socket (the page only; MapBlocks prints its lines).
    void MapPageBuild(ULONG dut);
    void MapBlocks();
    int TablesApart();
    void Post(const char* fmt, ULONG value);

    UCHAR* m_pReadPage[MAX_SOCKET_NUM] = {};
    UCHAR* m_BadBlockInfo_p = NULL;
    UCHAR m_FoundTableInDevice[MAX_SOCKET_NUM] = {};
    UCHAR* m_bBBT_mirror_sig = NULL;
    UCHAR* m_bBBT_main_sig = NULL;
    UCHAR* m_pMapPage[MAX_SOCKET_NUM] = {};
    ULONG m_location_mirror[MAX_SOCKET_NUM] = {};
    ULONG m_location_main[MAX_SOCKET_NUM] = {};
    ULONG m_dwMirrorBlock = 0;
    ULONG m_dwMainBlock = 0;
    char m_szMsg[100] = {};
};

BBMgr_ST_SKIP_BBT::~BBMgr_ST_SKIP_BBT() {
    for (ULONG i = 0; i < MAX_SOCKET_NUM; ++i) {
        BBHostFree(m_flashapi_p, m_pReadPage[i]);
        BBHostFree(m_flashapi_p, m_pMapPage[i]);
    }
    BBHostFree(m_flashapi_p, m_BadBlockInfo_p);
    BBHostFree(m_flashapi_p, m_bBBT_main_sig);
    BBHostFree(m_flashapi_p, m_bBBT_mirror_sig);
    dbgprintf("BBMgr_ST_SKIP_BBT: dtor\n");
}

void BBMgr_ST_SKIP_BBT::Post(const char* fmt, ULONG value) {
    std::snprintf(m_szMsg, sizeof m_szMsg, fmt, int(value));
    MgrLogMsg(m_szMsg, int(sizeof m_szMsg));
}

UCHAR* BBMgr_ST_SKIP_BBT::PageAlloc(UCHAR*& p) {
    if (p == NULL) {
        p = static_cast<UCHAR*>(m_flashapi_p->MemAlloc(m_page_bytes));
        if (p == NULL) BB_RAISE(ERR_ALG_FAILED, "Malloc is not successful.");
        std::memset(p, 0xFF, m_page_bytes);
    }
    return p;
}

void BBMgr_ST_SKIP_BBT::SigPageBuild(UCHAR* page, bool mainTable) {
    std::memset(page, 0xFF, m_page_bytes);
    std::memcpy(page, mainTable ? kMainSig : kMirrorSig, 4);
    page[4] = 0x01;
    std::memset(page + 8, 0x10, 8);
    std::memcpy(page + 16, kBanner, 42);
    page[58] = 0x00;
    std::memcpy(page + 1024, mainTable ? kMainParity : kMirrorParity, 32);
    std::memcpy(page + 2080, kErasedParity, 32);
    if (m_dev_word_size == 2) BBMgr_SwapEndian(page, m_page_bytes, NULL, 16);
}

void BBMgr_ST_SKIP_BBT::Initialize() {
    BadBlockMgr::Initialize();
    dbgprintf("BBMgr_ST_SKIP_BBT: Initialize\n");
    const ULONG D = m_dev_blocks;
    // The page builders below write two sectors of 1056 bytes and a map of dev / 4 bytes.
    const ULONG sectors = m_main_words / 1024;
    if (m_page_bytes < 2 * BCH18_SECTOR_BYTES || sectors < 2 || BBTwoBitMapBytes(D) > sectors * BCH18_DATA_BYTES ||
        m_blk_bad_max + 2 > D)
        BB_RAISEF(ERR_ALG_FAILED,
                  "ST bad block table: %u blocks of %u-byte pages (%u bad blocks allowed) do not fit its pages",
                  unsigned(D), unsigned(m_page_bytes), unsigned(m_blk_bad_max));
    if (m_bBBT_main_sig == NULL) {
        SigPageBuild(PageAlloc(m_bBBT_main_sig), true);
        dbgprintf("BBMgr_ST_SKIP_BBT::Initialize->m_bBBT_main_sig\n");
    }
    if (m_bBBT_mirror_sig == NULL) {
        SigPageBuild(PageAlloc(m_bBBT_mirror_sig), false);
        dbgprintf("BBMgr_ST_SKIP_BBT::Initialize->m_bBBT_mirror_sig\n");
    }
    if (m_BadBlockInfo_p == NULL) {
        m_BadBlockInfo_p = static_cast<UCHAR*>(m_flashapi_p->MemAlloc(D));
        if (m_BadBlockInfo_p == NULL) BB_RAISE(ERR_ALG_FAILED, "Malloc is not successful.");
        std::memset(m_BadBlockInfo_p, 0, D);
    }
    for (ULONG i = 0; i < MAX_SOCKET_NUM; ++i) {
        PageAlloc(m_pMapPage[i]);
        PageAlloc(m_pReadPage[i]);
        m_FoundTableInDevice[i] = 0;
    }
    m_dwMirrorBlock = D - m_blk_bad_max;
    m_dwMainBlock = m_dwMirrorBlock + 1;
    m_flashapi_p->BlockSelectSet(1, m_dwMirrorBlock, 1);
    m_flashapi_p->BlockSelectSet(1, m_dwMainBlock, 1);
    m_flashapi_p->BlockSelectCommit();
}

int BBMgr_ST_SKIP_BBT::BlockNumTranslate(ULONG logical, ULONG* phys, ULONG start) {
    (void)start;
    for (ULONG i = 0; i < MAX_SOCKET_NUM; ++i) {
        ULONG p;
        if (logical == m_dwMainBlock)
            p = m_location_main[i];
        else if (logical == m_dwMirrorBlock)
            p = m_location_mirror[i];
        else
            p = SkipMap(i, logical, 0);
        phys[i] = p < m_dev_blocks ? p : 0xFFFFFFFFu;
    }
    return 1;
}

void BBMgr_ST_SKIP_BBT::MapPageBuild(ULONG dut) {
    UCHAR* page = m_pMapPage[dut];
    std::memset(page, 0xFF, m_page_bytes);
    const ULONG listed = m_bad_listed[dut] < m_list_capacity ? m_bad_listed[dut] : m_list_capacity;
    for (ULONG j = 0; j < listed; ++j)
        if (m_bad_list[dut][j].block < m_dev_blocks) BBTwoBitMapMarkBad(page, m_bad_list[dut][j].block);
    // The BCH-18 sector layout over the main area's kilobytes.
    GenEccReConstruct(page, m_page_bytes, m_main_words / 1024);
    if (m_dev_word_size == 2) BBMgr_SwapEndian(page, m_page_bytes, NULL, 16);
}

void BBMgr_ST_SKIP_BBT::MapBlocks() {
    const ULONG D = m_dev_blocks;
    for (ULONG i = 0; i < MAX_SOCKET_NUM; ++i) {
        const ULONG listed = m_bad_listed[i] < m_list_capacity ? m_bad_listed[i] : m_list_capacity;
        for (ULONG j = 0; j < listed; ++j)
            dbgprintf("MapBlocks::Make BBT::Find bad block #%d on socket %d***\n", int(m_bad_list[i][j].block), int(i));
        dbgprintf("BBMgr_ST_SKIP_BBT::MakeSpare\n");
        dbgprintf("BBMgr_ST_SKIP_BBT::CalculateECC\n");
        MapPageBuild(i);
        ULONG top[2];
        for (ULONG c = 0; c < 2; ++c)
            if (!BBReserveWalk::KthGood(m_bad_list[i], listed, D - 1, 0, BBReserveWalk::DOWN, c + 1, &top[c]))
                top[c] = 0xFFFFFFFFu;
        m_location_main[i] = top[0];
        m_location_mirror[i] = top[1];
        dbgprintf("Find mainBBT == true,m_location_main:%d\n", int(top[0]));
        dbgprintf("Find mirrorBBT == true,m_location_mirror:%d\n", int(top[1]));
    }
}

int BBMgr_ST_SKIP_BBT::TablesApart() {
    // The skip map only grows, so the highest image block that is programmed decides.
    ULONG last = m_dwMirrorBlock;
    while (last > 0 && !m_flashapi_p->BlockSelectGet(1, last - 1)) --last;
    if (last == 0) return 0;
    int stop = 0;
    for (ULONG i = 0; i < MAX_SOCKET_NUM; ++i) {
        const ULONG p = SkipMap(i, last - 1, 0);
        if (p < m_location_mirror[i] || m_location_mirror[i] == 0xFFFFFFFFu) continue;
        std::snprintf(m_szMsg, sizeof m_szMsg, "Image block %d reaches the bad block table blocks on SKT %d. \n",
                      int(last - 1), int(SocketNumChange(i + 1)));
        stop |= BBSocketFail(*this, i, m_szMsg);
    }
    return stop;
}

int BBMgr_ST_SKIP_BBT::BadBlocksReadNotify() {
    dbgprintf("BBMgr_ST_SKIP_BBT: BadBlocksReadNotify\n");
    int result = BadBlockMgr::BadBlocksReadNotify();
    if (result != 0) return result;
    const ULONG D = m_dev_blocks;
    for (ULONG i = 0; i < MAX_SOCKET_NUM; ++i) {
        const ULONG listed = m_bad_listed[i] < m_list_capacity ? m_bad_listed[i] : m_list_capacity;
        ULONG top = 0;
        for (ULONG j = 0; j < listed; ++j)
            top = m_bad_list[i][j].block + 4 >= D && m_bad_list[i][j].block < D ? top + 1 : 0;
        if (top > 2) {
            Post("Can't find the block for bad block table in the last 4 blocks on SKT %d. \n", SocketNumChange(i + 1));
            if (m_flashapi_p->SocketFailReport(AlgorithmTypes::READ, UCHAR(1u << i), 0, 1) == 0) result = 1;
        }
    }
    if (result == 0) {
        dbgprintf("BBMgr_ST_SKIP_BBT: BadBlocksReadNotify::MapBlocks\n");
        MapBlocks();
        result = TablesApart();
    }
    return result;
}

void BBMgr_ST_SKIP_BBT::PageDataGet(ULONG blk, ULONG page, DATA_MODE_E& mode, UCHAR** data, ImagePageInfo& info) {
    if (blk != m_dwMirrorBlock && blk != m_dwMainBlock) {
        BadBlockMgr::PageDataGet(blk, page, mode, data, info);
        return;
    }
    // The table blocks hold only the scheme's two pages, whatever the image has there.
    if (page == 0 || page == m_pages_per_blk - 1) {
        mode = DATA_MODE_PER_DUT;
        UCHAR* sig = blk == m_dwMainBlock ? m_bBBT_main_sig : m_bBBT_mirror_sig;
        for (ULONG i = 0; i < MAX_SOCKET_NUM; ++i) data[i] = page == 0 ? m_pMapPage[i] : sig;
    } else {
        mode = DATA_MODE_SAME;
        for (ULONG i = 0; i < MAX_SOCKET_NUM; ++i) data[i] = NULL;
    }
}

int BBMgr_ST_SKIP_BBT::GetPreProgBlock(ULONG index, ULONG* chipblocks) {
    const ULONG logical = index == 1 ? m_dwMirrorBlock : m_dwMainBlock;
    BlockNumTranslate(logical, chipblocks, 0);
    for (ULONG i = 0; i < MAX_SOCKET_NUM; ++i) dbgprintf("AFTER chipblocks[%d]=%d \t", int(i), int(chipblocks[i]));
    dbgprintf("\n");
    Post("PreProgram (BB-table) Block # %d ", m_dev_blocks - 1 - (index == 1 ? 1 : 0));
    return int(logical);
}

// ---- read-back -----------------------------------------------------------------------------

int BBMgr_ST_SKIP_BBT::BB_InitialHandleBBMark() {
    std::memset(m_FoundTableInDevice, 0, sizeof m_FoundTableInDevice);
    if (m_BadBlockInfo_p != NULL) std::memset(m_BadBlockInfo_p, 0, m_dev_blocks);
    return 1;
}

int BBMgr_ST_SKIP_BBT::BB_TableQueryPage(int idx, int& block, int& page) {
    if (idx < 0 || idx > 7) return 0;
    block = int(m_dev_blocks - 1 - ULONG(idx) / 2);
    page = (idx & 1) ? int(m_pages_per_blk - 1) : 0;
    return 1;
}

int BBMgr_ST_SKIP_BBT::BB_TableAnalyzeResult(int idx, USHORT** perDutPage) {
    if (idx < 0 || idx > 7 || perDutPage == NULL || m_BadBlockInfo_p == NULL) return 0;
    if (idx == 0) BB_InitialHandleBBMark();
    const ULONG D = m_dev_blocks;
    const u16 active = ActiveDUTMaskGet();
    for (ULONG i = 0; i < MAX_SOCKET_NUM; ++i) {
        if (!(active & (1u << i)) || m_FoundTableInDevice[i] || perDutPage[i] == NULL || m_pReadPage[i] == NULL)
            continue;
        UCHAR* p = m_pReadPage[i];
        // One page of bus words, whatever the width; back to the order the pages were built in.
        std::memset(p, 0xFF, m_page_bytes);
        BBTable_Flexmemcpy(p, reinterpret_cast<UCHAR*>(perDutPage[i]), m_page_words, 0);
        if (m_dev_word_size == 2) BBMgr_SwapEndian(p, m_page_bytes, NULL, 16);
        if ((idx & 1) == 0) {
            for (ULONG j = 0; j < D / 4; ++j) {
                // Map byte j as laid out: from 1024 on it sits behind the first sector's parity.
                const ULONG at = j < BCH18_DATA_BYTES ? j : j + BCH18_PARITY_BYTES;
                if (at >= m_page_bytes || p[at] == 0xFF) continue;
                for (ULONG k = 0; k < 4; ++k)
                    if (((p[at] >> (2 * k)) & 3u) == 0) m_BadBlockInfo_p[4 * j + k] |= UCHAR(1u << i);
            }
        } else if (std::memcmp(p, kMainSig, 4) == 0 && p[4] == 0x01 && p[5] == 0xFF) {
            m_FoundTableInDevice[i] = 1;
        } else {
            // The map read just before belongs to no main table.
            for (ULONG b = 0; b < D; ++b) m_BadBlockInfo_p[b] &= UCHAR(~(1u << i));
        }
    }
    return 1;
}

int BBMgr_ST_SKIP_BBT::BB_GetBadBlockInfo(UCHAR* out) {
    dbgprintf("BBMgr_ST_SKIP_BBT::BB_GetBadBlockInfo\n");
    const u16 active = ActiveDUTMaskGet();
    ULONG fresh = 0, again = 0;
    for (ULONG i = 0; i < MAX_SOCKET_NUM; ++i) {
        if (!(active & (1u << i))) {
            dbgprintf("Socket %d is not active !\n", int(SocketNumChange(i + 1)));
        } else if (!m_FoundTableInDevice[i]) {
            dbgprintf("m_FoundTableInDevice[%d] == false -- Dut#%d doesn't have the signature, it's NEW.\n", int(i),
                      int(i));
            fresh |= 1u << i;
        } else {
            dbgprintf("m_FoundTableInDevice[%d] == true -- Dut#%d has the signature, it's Re-PROGRAM.\n", int(i),
                      int(i));
            again |= 1u << i;
        }
    }
    if (fresh == 0) {
        if (out != NULL && m_BadBlockInfo_p != NULL) std::memcpy(out, m_BadBlockInfo_p, m_dev_blocks);
        return 1;
    }
    if (again != 0) {
        dbgprintf("The devices are mixed.\n");
        Post("BYTE %d will to disable re-program ones\n", again);
        // The host keeping the re-programmed sockets in the job cannot be served: both kinds
        // would then be programmed under one set of bad blocks.
        if (m_flashapi_p->SocketFailReport(AlgorithmTypes::PROGRAM, UCHAR(again), 0, 1) == 0)
            BB_RAISEF(ERR_ALG_FAILED, "Fresh and re-programmed devices are mixed (re-programmed mask 0x%X).",
                      unsigned(again));
    }
    return 0;
}

BB_SCHEME_REGISTER(BBMgr_ST_SKIP_BBT, 0x11d, "ST Skip Bad Blocks", "..\\BBMgr_ST_SKIP_BBT")
