// Reserved-area family: "SOLMERE", the family's rules with a compact 16-bit table in page
// 0 of the last two blocks and an RBA of 20 blocks per 1024 just below them. Every block of
// the device is in the programming range; the RBA is not programmed. The table page carries
// the complemented Hamming code (EccGen_S) of its first 512 bytes at spare bytes 6-8.
//
// Replacements come from D - 3 down to the block above the RBA start, for listed blocks up
// to the RBA start; the count in the table is every block handed out plus every listed
// candidate stepped over. A listed block without a replacement is no block on its socket;
// a socket whose reserve runs out, or whose table block is bad, is reported as failed, and
// no table goes to a bad block.
#include <cstdio>
#include <cstring>

#include "BBHostMem.h"
#include "BBReserveArea.h"
#include "EccGen.h"
#include "ErrorCodes.h"
#include "Kernel.h"

class BBMgrSOLMERE : public BBReserveAreaMgr {
public:
    using BBReserveAreaMgr::BBReserveAreaMgr;
    BB_SCHEME_CONSTRUCT(BBMgrSOLMERE)

    void Initialize() override;
    ULONG NumBlocksProgGet() override { return m_dev_blocks; }
    void PageDataGet(ULONG blk, ULONG page, DATA_MODE_E& mode, UCHAR** data,
                     ImagePageInfo& info) override;
    ~BBMgrSOLMERE() override;
    // Both table blocks are programmed ahead of the job: the job itself stops at the image's
    // end, which seldom reaches the device's last blocks.
    ULONG GetNumBlocksPreProg() override { return 2; }
    int GetPreProgBlock(ULONG index, ULONG* phys) override {
        const ULONG L = index == 0 ? m_dwBBTBlock : m_dwBBTDupBlock;
        BlockNumTranslate(L, phys);
        return int(L);
    }

    int MapBlocks() override;
    __attribute__((noinline)) void BMPBufferGenerate() override;
    // The code of main bytes 0-511 at spare bytes 6-8.
    void SetSpareAreaValues(UCHAR* main, UCHAR* spare) const { EccGen_S(main, spare + ECC_AT); }

    struct BadBlkInfo {
        USHORT dwSignature;
        USHORT dwBadBlkCnt;
    };

    enum : ULONG { CODED_BYTES = 512, SPARE_IMAGE = 64, ECC_AT = 6, RBA_PER_1024 = 20 };

    BadBlkInfo m_stBadBlkInfo[MAX_SOCKET_NUM] = {};
};

namespace {

// 81 7E, the count and the pairs little-endian, 0xFF after them; within the 512 coded bytes.
const BBReplaceTableLayout kTable = {{0x81, 0x7E}, 2, 2, false, false, 0xFF, 512, 512};

}  // namespace

void BBMgrSOLMERE::Initialize() {
    const ULONG D = m_dev_blocks;
    m_dwRBABlocks = (D / 1024) * RBA_PER_1024;
    if (D < m_dwRBABlocks + 3)
        BB_RAISEF(ERR_ALG_FAILED, "SOLMERE: a device of %u blocks has no room for its table blocks", unsigned(D));
    m_usRBAStart = D - m_dwRBABlocks - 2;
    m_dwBBTBlock = D - 2;
    m_dwBBTDupBlock = D - 1;
    m_dwUBAStart = 0;
    m_dwUBABlocks = m_usRBAStart;
    dbgprintf("%d , %d \n", int(m_dwBBTBlock), int(m_dwBBTDupBlock));
    LogLayout();
    BB_RESERVE_LAYOUT_CHECK(m_dwUBAStart, m_usRBAStart, m_dwRBABlocks);

    if (m_main_bytes < CODED_BYTES || m_spare_bytes < SPARE_IMAGE)
        BB_RAISEF(ERR_BAD_DATA, "SOLMERE: pages of %u + %u bytes have no 512 main and 64 spare bytes",
                  unsigned(m_main_bytes), unsigned(m_spare_bytes));
    if (D > 0x10000)
        BB_RAISEF(ERR_BAD_DATA, "SOLMERE: %u blocks do not fit the 16-bit table", unsigned(D));
    if (m_blk_bad_max > m_dwRBABlocks) m_blk_bad_max = m_dwRBABlocks;
    if (BBReplaceTableBytes(kTable, m_blk_bad_max) > CODED_BYTES)
        BB_RAISEF(ERR_BAD_DATA, "SOLMERE: a table of %u bad blocks exceeds the 512 coded bytes",
                  unsigned(m_blk_bad_max));
    BadBlockMgr::Initialize();

    BB_RESERVE_ALLOC_TABLES(kTable, 1);

    dbgprintf("%d devices set enabled for BBT program\n", int(m_dwBBTBlock));
    dbgprintf("%d devices set enabled for BBT program\n", int(m_dwBBTDupBlock));
    SelectTablesNotReserve(m_usRBAStart, D - 2);  // the reserve ends below the table blocks
}

int BBMgrSOLMERE::MapBlocks() {
    int result = 0;
    dbgprintf("MapBlocks()\n");
    for (ULONG i = 0; i < MAX_SOCKET_NUM; ++i) {
        BadBlkTable* L = m_bad_list[i];
        const ULONG n = m_bad_listed[i];
        const int skt = int(SocketNumChange(i + 1));
        BadBlkInfo& info = m_stBadBlkInfo[i];
        info.dwSignature = 0x817E;
        char line[100];

        BBReserveWalk walk(L, n, m_dev_blocks - 3, m_usRBAStart + 1);
        result |= ServeReplacements(i, walk, m_usRBAStart + 1, false);
        info.dwBadBlkCnt = USHORT(walk.Given() + walk.Passed());
        dbgprintf("dwBadBlkCnt : %4X \n", unsigned(info.dwBadBlkCnt));

        FillMap(i, "Rererved");
        dbgprintf("dwDeviceBlk : %d\n", int(m_dwBBTBlock));
        // A bad table block stays no block (the map says so); the socket fails.
        for (ULONG b = m_dwBBTBlock; b <= m_dwBBTDupBlock; ++b) {
            if (!BBListHas(L, n, b)) continue;
            std::snprintf(line, sizeof line, "Not enough blocks for bad block table area %d on DUT%d \n", skt, skt);
            result |= BBSocketFail(*this, i, line);
        }
    }
    MapLog();
    return result;
}

void BBMgrSOLMERE::BMPBufferGenerate() {
    for (int i = 0; i < MAX_SOCKET_NUM; ++i) {
        UCHAR* page = m_pBBTPage[i];
        // Fits the 512 coded bytes: the lists are at most m_blk_bad_max long, checked.
        BB_ASSERT(BBReplaceTableWrite(kTable, page, m_page_bytes, 1, m_stBadBlkInfo[i].dwBadBlkCnt, 0,
                                      m_bad_list[i], m_bad_listed[i], m_dwBBTBlock, &m_tableUsed[i]));
        SetSpareAreaValues(page, page + m_main_bytes);
    }
}

void BBMgrSOLMERE::PageDataGet(ULONG blk, ULONG page, DATA_MODE_E& mode, UCHAR** data,
                               ImagePageInfo& info) {
    mode = DATA_MODE_SAME;
    BadBlockMgr::PageDataGet(blk, page, mode, data, info);
    if (page != 0 || (blk != m_dwBBTBlock && blk != m_dwBBTDupBlock)) return;
    mode = DATA_MODE_PER_DUT;
    for (int i = 0; i < MAX_SOCKET_NUM; ++i)
        data[i] = dwBlockMap[i][blk] == BB_NO_BLOCK ? NULL : m_pBBTPage[i];
}

BBMgrSOLMERE::~BBMgrSOLMERE() {
    dbgprintf("BBMgrSOLMERE: dtor\n");
}

BB_SCHEME_REGISTER(BBMgrSOLMERE, 0xda, "SOLMERE", "..\\BBMgr_SolmereTelecom")
