// Reserved-area family: "BCM Rererved Style", the family's rules with an RBA of 32 blocks
// per 1024 at the device end, the two table copies at the top of the user area (in the
// run from the table block to the block below the RBA) and a BCH-4 code over GF(2^13) at
// each sector's spare bytes 9-15. Only page 0 of the two table blocks is built; their
// other pages, and the blocks between them, are image pages.
//
// Replacements are handed out from the last block down to the block above the RBA start
// (the start itself is never handed out), for listed blocks up to the table block; the
// table counts every block handed out and every listed RBA block stepped over.
//
// Kept off bad blocks and off each other: a listed block without a replacement (one of
// the table area, or one the reserve could not serve) is no block on its socket, a block
// of the table area whose physical block holds a table copy is no block, and a socket the
// reserve or the table area cannot serve is reported as failed, as is one that would lose
// an image block of the table area the job programs. The two copies are programmed ahead
// of the job, wherever the image ends.
#include <cstdio>
#include <cstring>

#include "BBHostMem.h"
#include "BBImageEnd.h"
#include "BBReserveArea.h"
#include "EccBch4Gf13.h"
#include "ErrorCodes.h"
#include "Kernel.h"

class BBMgrRBA4BCM : public BBReserveAreaMgr {
public:
    using BBReserveAreaMgr::BBReserveAreaMgr;
    BB_SCHEME_CONSTRUCT(BBMgrRBA4BCM)

    void Initialize() override;
    ULONG NumBlocksProgGet() override { return m_dwUBABlocks + 2; }
    void PageDataGet(ULONG blk, ULONG page, DATA_MODE_E& mode, UCHAR** data,
                     ImagePageInfo& info) override;
    ~BBMgrRBA4BCM() override;

    int MapBlocks() override;
    __attribute__((noinline)) void BMPBufferGenerate() override;
    void SetSpareAreaValues(UCHAR* main, UCHAR* spare) const;

    enum : ULONG { SECTOR = 512, SECTOR_SPARE = 16, ECC_AT = 9, RBA_PER_1024 = 32 };

    BadBlkInfo m_stBadBlkInfo[MAX_SOCKET_NUM] = {};

    // Both copies are programmed ahead of the job: the job itself stops at the image's end,
    // which seldom reaches the top of the user area.
    ULONG GetNumBlocksPreProg() override { return 2; }
    int GetPreProgBlock(ULONG index, ULONG* phys) override {
        const ULONG L = index == 0 ? m_dwBBTBlock : m_dwBBTDupBlock;
        BlockNumTranslate(L, phys);
        return int(L);
    }

private:
    ULONG Sectors() const { return (m_main_bytes + SECTOR - 1) / SECTOR; }
};

namespace {

const BBReplaceTableLayout kTable = {{0x81, 0x92, 0xA5, 0xA7}, 4, 4, true, true, 0x00, 512, 512};

}  // namespace

void BBMgrRBA4BCM::Initialize() {
    m_dwRBABlocks = (m_dev_blocks / 1024) * RBA_PER_1024;
    m_usRBAStart = m_dev_blocks - m_dwRBABlocks;
    m_dwUBAStart = 0;
    m_dwUBABlocks = m_usRBAStart;
    const ULONG below = m_main_bytes <= 2048 ? 32 : 16;
    char line[100];
    std::snprintf(line, sizeof line, "Device Total Blocks=%d, Reserved Area Blocks", int(m_dev_blocks));
    m_flashapi_p->EvtLogPost(line);
    std::snprintf(line, sizeof line, "User Block Start=%d", int(m_dwUBAStart));
    m_flashapi_p->EvtLogPost(line);
    BB_RESERVE_LAYOUT_CHECK(m_dwUBAStart, m_usRBAStart, m_dwRBABlocks);
    // The table area must lie inside the user area.
    if (m_usRBAStart <= below)
        BB_RAISEF(ERR_ALG_FAILED, "BCM: a device of %u blocks has no table area", unsigned(m_dev_blocks));
    m_dwBBTBlock = m_usRBAStart - below;
    m_dwBBTDupBlock = m_usRBAStart - 1;

    if (m_main_bytes == 0 || m_main_bytes % SECTOR != 0 || m_spare_bytes < SECTOR_SPARE * Sectors())
        BB_RAISEF(ERR_BAD_DATA, "BCM: pages of %u + %u bytes are not 512 + 16-byte sectors",
                  unsigned(m_main_bytes), unsigned(m_spare_bytes));
    if (m_blk_bad_max > m_dwRBABlocks) m_blk_bad_max = m_dwRBABlocks;
    if (BBReplaceTableBytes(kTable, m_blk_bad_max) > m_main_bytes)
        BB_RAISEF(ERR_BAD_DATA, "BCM: a table of %u bad blocks exceeds the %u-byte main area",
                  unsigned(m_blk_bad_max), unsigned(m_main_bytes));
    BadBlockMgr::Initialize();

    BB_RESERVE_ALLOC_TABLES(kTable, Sectors());

    dbgprintf("%d & %d devices set enabled for BBT program", int(m_dwBBTBlock), int(m_dwBBTDupBlock));
    SelectTablesNotReserve(m_usRBAStart, m_dev_blocks);
}

int BBMgrRBA4BCM::MapBlocks() {
    int result = 0;
    dbgprintf("MapBlocks()\n");
    for (ULONG i = 0; i < MAX_SOCKET_NUM; ++i) {
        BadBlkTable* L = m_bad_list[i];
        const ULONG n = m_bad_listed[i];
        const int skt = int(SocketNumChange(i + 1));
        BadBlkInfo& info = m_stBadBlkInfo[i];
        ULONG* map = dwBlockMap[i];
        info.dwSignature = 0x8192A5A7u;
        char line[100];

        BBReserveWalk walk(L, n, m_dev_blocks - 1, m_usRBAStart + 1);
        result |= ServeReplacements(i, walk, m_dwBBTBlock + 1, true);
        info.dwBadBlkCnt = walk.Given() + walk.Passed();
        info.dwReDirectBlkIdx = walk.Cursor();

        FillMap(i, "Rererved");
        dbgprintf("fill a dwBlockMap End\n");

        // The copies: the lowest good block of the table area, and the highest above it.
        ULONG primary = BB_NO_BLOCK, copy = BB_NO_BLOCK;
        const bool havePrimary =
            BBReserveWalk::KthGood(L, n, m_dwBBTBlock, m_dwBBTDupBlock, BBReserveWalk::UP, 1, &primary);
        if (!havePrimary ||
            !BBReserveWalk::KthGood(L, n, m_dwBBTDupBlock, primary + 1, BBReserveWalk::DOWN, 1, &copy)) {
            std::snprintf(line, sizeof line, "Not enough blocks for bad block table area %d on DUT%d \n", skt, skt);
            result |= BBSocketFail(*this, i, line);
            if (!havePrimary) primary = BB_NO_BLOCK;
            copy = BB_NO_BLOCK;
        }
        // No image block of the table area shares a physical block with a copy.
        for (ULONG b = m_dwBBTBlock; b <= m_dwBBTDupBlock; ++b)
            if (map[b] == primary || map[b] == copy) map[b] = BB_NO_BLOCK;
        map[m_dwBBTBlock] = primary;
        map[m_dwBBTDupBlock] = copy;
        // The table records no replacement for the area's own blocks: one of them that the
        // job programs and that lost its block (bad, or under a moved copy) cannot reach
        // this device, so the socket fails rather than passing without it.
        if (copy != BB_NO_BLOCK) {
            ULONG end = m_dev_blocks;  // no size known: every block may be programmed
            BBImageEndBlock(*this, &end);
            for (ULONG b = m_dwBBTBlock + 1; b < m_dwBBTDupBlock && b < end; ++b) {
                if (map[b] != BB_NO_BLOCK || !m_flashapi_p->BlockSelectGet(1, b)) continue;
                std::snprintf(line, sizeof line, "No block for image block %d in bad block table area on DUT%d",
                              int(b), skt);
                result |= BBSocketFail(*this, i, line);
                break;
            }
        }
        // Logical blocks past the user area (never programmed) keep off the replacements.
        for (ULONG b = m_usRBAStart; b < NumBlocksProgGet() && b < m_dev_blocks; ++b)
            for (ULONG k = 0; k < n; ++k)
                if (L[k].replacement != 0 && map[b] == L[k].replacement) map[b] = BB_NO_BLOCK;
    }
    MapLog();
    return result;
}

void BBMgrRBA4BCM::BMPBufferGenerate() {
    for (int i = 0; i < MAX_SOCKET_NUM; ++i) {
        const BadBlkInfo& info = m_stBadBlkInfo[i];
        UCHAR* page = m_pBBTPage[i];
        BB_ASSERT(BBReplaceTableWrite(kTable, page, m_page_bytes, Sectors(), info.dwBadBlkCnt,
                                      info.dwReDirectBlkIdx, m_bad_list[i], m_bad_listed[i], m_dwBBTBlock, &m_tableUsed[i]));
        SetSpareAreaValues(page, page + m_main_bytes);
    }
}

void BBMgrRBA4BCM::SetSpareAreaValues(UCHAR* main, UCHAR* spare) const {
    for (ULONG s = 0; s < Sectors(); ++s) CalculateECC_Bch4Gf13(main + SECTOR * s, spare + SECTOR_SPARE * s + ECC_AT);
}

void BBMgrRBA4BCM::PageDataGet(ULONG blk, ULONG page, DATA_MODE_E& mode, UCHAR** data,
                               ImagePageInfo& info) {
    mode = DATA_MODE_SAME;
    BadBlockMgr::PageDataGet(blk, page, mode, data, info);
    if (page != 0 || (blk != m_dwBBTBlock && blk != m_dwBBTDupBlock)) return;
    dbgprintf("Map Block = %d\n", int(blk));
    mode = DATA_MODE_PER_DUT;
    for (int i = 0; i < MAX_SOCKET_NUM; ++i)
        data[i] = dwBlockMap[i][blk] == BB_NO_BLOCK ? NULL : m_pBBTPage[i];
}

BBMgrRBA4BCM::~BBMgrRBA4BCM() {
    dbgprintf("BBMgrRBAVRT25: dtor\n");  // the family's line
}

BB_SCHEME_REGISTER(BBMgrRBA4BCM, 0xc1, "BCM Rererved Style", "..\\BBMgr_RBA4BCM")
