// Reserved-area family: "RBAVRT25", the template of the family on a 2048-block device (see
// BBMgrRBAVRT25.h). The table area runs from the table block to the block below the RBA
// start; the two copies go to its lowest and highest good blocks.
#include "BBMgrRBAVRT25.h"

#include <cstring>

#include "BBHostMem.h"
#include "BBReplaceTable.h"
#include "BBReserveWalk.h"
#include "EccBch4Gf14.h"
#include "ErrorCodes.h"
#include "Kernel.h"

const BBMgrRBAVRT25::Layout BBMgrRBAVRT25::kLayout = {0, 1976, 1976, 1977, 1984};

namespace {

// Big-endian table: 81 92 A5 A7, count, next free RBA block, pairs, zero tail; sectors of
// the main area back to back.
const BBReplaceTableLayout kTable = {{0x81, 0x92, 0xA5, 0xA7}, 4, 4, true, true, 0x00, 512, 512};

enum : ULONG { SECTOR = 512, SECTOR_SPARE = 16, ECC_AT = 9 };

}  // namespace

void BBMgrRBAVRT25::Initialize() { InitializeLayout(kLayout); }

void BBMgrRBAVRT25::InitializeLayout(const Layout& l) {
    m_dwUBAStart = l.ubaStart;
    m_dwUBABlocks = l.ubaBlocks;
    m_dwBBTBlock = l.bbtBlock;
    m_dwBBTDupBlock = l.bbtDupBlock;
    m_usRBAStart = l.rbaStart;
    m_dwRBABlocks = m_dev_blocks - m_usRBAStart;  // checked below before any use

    LogLayout();
    BB_RESERVE_LAYOUT_CHECK(m_dwUBAStart, m_usRBAStart, m_dev_blocks >= m_usRBAStart ? m_dwRBABlocks : 0);

    // The spare layout needs 16 bytes per 512-byte sector of a whole-sector main area.
    if (m_main_bytes == 0 || m_main_bytes % SECTOR != 0 || m_spare_bytes < SECTOR_SPARE * Sectors())
        BB_RAISEF(ERR_BAD_DATA, "RBAVRT: pages of %u + %u bytes are not 512 + 16-byte sectors",
                  unsigned(m_main_bytes), unsigned(m_spare_bytes));
    if (m_blk_bad_max > m_dwRBABlocks) m_blk_bad_max = m_dwRBABlocks;
    if (BBReplaceTableBytes(kTable, m_blk_bad_max) > m_main_bytes)
        BB_RAISEF(ERR_BAD_DATA, "RBAVRT: a table of %u bad blocks exceeds the %u-byte main area",
                  unsigned(m_blk_bad_max), unsigned(m_main_bytes));
    BadBlockMgr::Initialize();

    BB_RESERVE_ALLOC_TABLES(kTable, Sectors());
    if (m_pBlankPage == NULL) m_pBlankPage = BB_HOST_ALLOC(m_page_bytes, 0x00);
    std::memset(m_pBlankPage, 0x00, m_main_bytes);
    std::memset(m_pBlankPage + m_main_bytes, 0xFF, m_spare_bytes);
    SetSpareAreaValues(m_pBlankPage, m_pBlankPage + m_main_bytes);

    for (ULONG b = m_dwBBTBlock; b < m_dev_blocks; ++b) m_flashapi_p->BlockSelectSet(1, b, 0);
    m_flashapi_p->BlockSelectCommit();
    m_flashapi_p->BlockSelectSet(1, m_dwBBTBlock, 1);
    dbgprintf("%d devices set enabled for BBT program\n", int(m_dwBBTBlock));
    m_flashapi_p->BlockSelectSet(1, m_dwBBTDupBlock, 1);
    dbgprintf("%d devices set enabled for BBT duplicate program\n", int(m_dwBBTDupBlock));
    m_flashapi_p->BlockSelectCommit();
}

int BBMgrRBAVRT25::MapBlocks() {
    int result = 0;
    dbgprintf("MapBlocks()\n");
    for (int i = 0; i < MAX_SOCKET_NUM; ++i) dbgprintf("BadBlockNum[%d] = %d\n", i, int(m_bad_listed[i]));
    dbgprintf("m_usRBAStart#%d\n", int(m_usRBAStart));
    for (ULONG i = 0; i < MAX_SOCKET_NUM; ++i) {
        BadBlkTable* L = m_bad_list[i];
        const ULONG n = m_bad_listed[i];
        BadBlkInfo& info = m_stBadBlkInfo[i];
        // Running out cannot happen while the lists are cut to the RBA size. Counted: listed
        // user blocks and the listed RBA blocks stepped over; bad table-area blocks get
        // replacements but are not counted.
        result |= ServeFromDeviceEnd(i, 0x8192A5A7u, m_dwBBTBlock, info);
        dbgprintf("m_stBadBlkInfo[skt].dwBadBlkCnt : %4X (%4X)\n", unsigned(info.dwBadBlkCnt), unsigned(n));
        dbgprintf("m_stBadBlkInfo[skt].dwReDirectBlkIdx : %4X (%4X)\n", unsigned(info.dwReDirectBlkIdx),
                  unsigned(info.dwReDirectBlkIdx));

        FillMap(i, "Reserved");

        // The copies: the lowest good block of the table area below its last block, and the
        // highest good block above it.
        ULONG primary = 0, copy = 0;
        if (m_usRBAStart < 2 ||
            !BBReserveWalk::KthGood(L, n, m_dwBBTBlock, m_usRBAStart - 2, BBReserveWalk::UP, 1, &primary) ||
            !BBReserveWalk::KthGood(L, n, m_usRBAStart - 1, primary + 1, BBReserveWalk::DOWN, 1, &copy))
            BB_RAISE(ERR_ALG_FAILED, ".");
        dwBlockMap[i][m_dwBBTBlock] = primary;
        dbgprintf("%d ==> %d\n", int(m_dwBBTBlock), int(primary));
        dwBlockMap[i][m_dwBBTDupBlock] = copy;
        dbgprintf("%d ==> %d\n", int(m_dwBBTDupBlock), int(copy));
        dbgprintf("fill a dwBlockMap End\n");
    }
    return result;
}

void BBMgrRBAVRT25::BMPBufferGenerate() {
    dbgprintf("BBMgrRBA4VRT::BMPBufferGenerate()\n");
    TablePagesWrite(kTable, Sectors(), m_stBadBlkInfo, m_usRBAStart,
                    [this](UCHAR* page) { SetSpareAreaValues(page, page + m_main_bytes); });
}

void BBMgrRBAVRT25::SetSpareAreaValues(UCHAR* main, UCHAR* spare) const {
    for (ULONG s = 0; s < Sectors(); ++s) {
        UCHAR* sp = spare + SECTOR_SPARE * s;
        Bch4Gf14SectorEcc(main + SECTOR * s, sp, sp + ECC_AT);
    }
}

void BBMgrRBAVRT25::PageDataGet(ULONG blk, ULONG page, DATA_MODE_E& mode, UCHAR** data,
                                ImagePageInfo& info) {
    mode = DATA_MODE_SAME;
    BadBlockMgr::PageDataGet(blk, page, mode, data, info);
    if (blk != m_dwBBTBlock && blk != m_dwBBTDupBlock) return;
    if (page == 0) {
        dbgprintf("Map Block = %d\n", int(blk));
        mode = DATA_MODE_PER_DUT;
        for (int i = 0; i < MAX_SOCKET_NUM; ++i) data[i] = m_pBBTPage[i];
    } else {
        mode = DATA_MODE_SAME;
        for (int i = 0; i < MAX_SOCKET_NUM; ++i) data[i] = m_pBlankPage;
    }
}

BBMgrRBAVRT25::~BBMgrRBAVRT25() {
    dbgprintf("BBMgrRBAVRT25: dtor\n");
    BBHostFree(m_flashapi_p, m_pBlankPage);
}

BB_SCHEME_REGISTER(BBMgrRBAVRT25, 0x113, "RBAVRT25", "..\\BBMgr_RBA_VRT25")
