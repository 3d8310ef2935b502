// Reserved-area family: "RBAVRT14", the family's rules with the table in page 0 of block 0
// (one copy), the user area from block 1 and the RBA from block 960. Its pages are 528-byte
// sectors (512 data bytes, then 16 spare bytes), each with a Reed-Solomon code over
// GF(2^10) at sector spare bytes 6-15; the table is little-endian (signature A6 A5 92 81)
// and runs on from one sector's data into the next sector's data, over the spare bytes.
//
// Its acceptance check is its own: a bad block 0 is not refused there but by MapBlocks,
// and a socket whose block 0 is bad gets no table (block 0 is never programmed there).
#include <cstdio>
#include <cstring>

#include "BBHostMem.h"
#include "BBReserveArea.h"
#include "EccRs4Gf10.h"
#include "ErrorCodes.h"
#include "Kernel.h"

class BBMgrRBAVRT14 : public BBReserveAreaMgr {
public:
    using BBReserveAreaMgr::BBReserveAreaMgr;
    BB_SCHEME_CONSTRUCT(BBMgrRBAVRT14)

    void Initialize() override;
    int BlockNumTranslate(ULONG logical, ULONG* phys) override;
    ULONG NumBlocksProgGet() override { return m_dwUBABlocks + 1; }
    void PageDataGet(ULONG blk, ULONG page, DATA_MODE_E& mode, UCHAR** data,
                     ImagePageInfo& info) override;
    int BadBlocksReadNotify() override;
    ~BBMgrRBAVRT14() override;

    int MapBlocks() override;
    __attribute__((noinline)) void BMPBufferGenerate() override;
    // Ten ECC bytes at spare 6-15 of one sector.
    void Calculate_ECC(UCHAR* sectorData, UCHAR* sectorSpare) const {
        Calculate_ECC_Rs4Gf10(sectorData, sectorSpare);
    }

    enum : ULONG { SECTOR_DATA = 512, SECTOR_BYTES = 528, ASSEMBLY_BYTES = 4096 };

    BadBlkInfo m_stBadBlkInfo[MAX_SOCKET_NUM] = {};
    UCHAR* m_PBankpage = NULL;
    bool m_noTable[MAX_SOCKET_NUM] = {};  // block 0 bad: nothing goes to block 0

private:
    ULONG Sectors() const { return (m_main_bytes + SECTOR_DATA - 1) / SECTOR_DATA; }
    void EncodeSectors(UCHAR* page) const {
        for (ULONG s = 0; s < Sectors(); ++s)
            Calculate_ECC(page + SECTOR_BYTES * s, page + SECTOR_BYTES * s + SECTOR_DATA);
    }
};

namespace {

// Little-endian table (the signature 0x8192A5A6), in the data bytes of 528-byte sectors.
const BBReplaceTableLayout kTable = {{0xA6, 0xA5, 0x92, 0x81}, 4, 4, false, true, 0x00, 512, 528};

}  // namespace

void BBMgrRBAVRT14::Initialize() {
    m_dwUBAStart = 1;
    m_dwUBABlocks = 959;
    m_dwBBTBlock = 0;
    m_usRBAStart = 960;
    m_dwRBABlocks = m_dev_blocks - m_usRBAStart;  // checked below before any use

    LogLayout();
    BB_RESERVE_LAYOUT_CHECK(m_dwUBAStart, m_usRBAStart, m_dev_blocks >= m_usRBAStart ? m_dwRBABlocks : 0);

    if (m_main_bytes == 0 || m_main_bytes % SECTOR_DATA != 0 || u64(Sectors()) * SECTOR_BYTES > m_page_bytes)
        BB_RAISEF(ERR_BAD_DATA, "RBAVRT14: pages of %u + %u bytes are not 512 + 16-byte sectors",
                  unsigned(m_main_bytes), unsigned(m_spare_bytes));
    if (m_blk_bad_max > m_dwRBABlocks) m_blk_bad_max = m_dwRBABlocks;
    const ULONG tableBytes = BBReplaceTableBytes(kTable, m_blk_bad_max);
    if (tableBytes > m_main_bytes || tableBytes > ASSEMBLY_BYTES)
        BB_RAISEF(ERR_BAD_DATA, "RBAVRT14: a table of %u bad blocks exceeds the %u data bytes of a page",
                  unsigned(m_blk_bad_max), unsigned(m_main_bytes));
    BadBlockMgr::Initialize();

    if (m_PBankpage == NULL) {
        m_PBankpage = static_cast<UCHAR*>(m_flashapi_p->MemAlloc(m_page_bytes));
        if (m_PBankpage == NULL) BB_RAISE(ERR_ALG_FAILED, "No enough space for malloc m_PBankpage.");
    }
    std::memset(m_PBankpage, 0xFF, m_page_bytes);
    for (ULONG s = 0; s < Sectors(); ++s) std::memset(m_PBankpage + SECTOR_BYTES * s, 0x00, SECTOR_DATA);
    EncodeSectors(m_PBankpage);
    for (int i = 0; i < MAX_SOCKET_NUM; ++i) m_noTable[i] = false;
    BB_RESERVE_ALLOC_TABLES(kTable, Sectors());

    m_flashapi_p->BlockSelectSet(1, 0, 1);
    dbgprintf("%d devices set enabled for BBT program", 0);
    m_flashapi_p->BlockSelectCommit();
    for (ULONG b = m_usRBAStart; b < m_dev_blocks; ++b) m_flashapi_p->BlockSelectSet(1, b, 0);
    m_flashapi_p->BlockSelectCommit();
}

int BBMgrRBAVRT14::BlockNumTranslate(ULONG logical, ULONG* phys) {
    for (int i = 0; i < MAX_SOCKET_NUM; ++i) {
        if (logical == 0)
            phys[i] = m_noTable[i] ? BB_NO_BLOCK : 0;
        else
            phys[i] = dwBlockMap[i] != NULL && logical < m_dev_blocks ? dwBlockMap[i][logical] : BB_NO_BLOCK;
    }
    return 0;
}

int BBMgrRBAVRT14::BadBlocksReadNotify() {
    int result = 0;
    for (ULONG i = 0; i < MAX_SOCKET_NUM; ++i) {
        const int skt = int(SocketNumChange(i + 1));
        char msg[100];
        msg[0] = '\0';
        if (m_bad_listed[i] > m_blk_bad_max) {
            std::snprintf(msg, sizeof msg, "To many bad blocks on Skt%d, need:%d blocks", skt,
                          int(m_bad_listed[i] + 1));
            m_bad_listed[i] = m_blk_bad_max;
        } else {
            for (ULONG k = 0; k < m_bad_listed[i]; ++k) {
                const ULONG b = m_bad_list[i][k].block;
                if (b != 0 && b >= m_good_area_start && b - m_good_area_start < m_good_area_blocks) {
                    std::snprintf(msg, sizeof msg, "Bad block in Required good block area on Skt%d", skt);
                    break;
                }
            }
        }
        if (msg[0] != '\0') result |= BBSocketFail(*this, i, msg);
    }
    if (result != 0) return result;
    result = MapBlocks();
    BMPBufferGenerate();
    return result;
}

int BBMgrRBAVRT14::MapBlocks() {
    int result = 0;
    dbgprintf("MapBlocks()\n");
    dbgprintf("m_usRBAStart#%d\n", int(m_usRBAStart));
    for (ULONG i = 0; i < MAX_SOCKET_NUM; ++i) {
        // The table has no other place: a bad block 0 fails the socket and stays untouched.
        m_noTable[i] = BBListHas(m_bad_list[i], m_bad_listed[i], 0);
        result |= ServeFromDeviceEnd(i, 0x8192A5A6u, m_usRBAStart, m_stBadBlkInfo[i]);
        FillMap(i, "Reserved");
        dwBlockMap[i][0] = m_noTable[i] ? BB_NO_BLOCK : 0;
        dbgprintf("fill a dwBlockMap End\n");
    }
    return result;
}

void BBMgrRBAVRT14::BMPBufferGenerate() {
    dbgprintf("BBMgrRBA4VRT::BMPBufferGenerate()\n");
    TablePagesWrite(kTable, Sectors(), m_stBadBlkInfo, m_usRBAStart, [this](UCHAR* page) { EncodeSectors(page); });
}

void BBMgrRBAVRT14::PageDataGet(ULONG blk, ULONG page, DATA_MODE_E& mode, UCHAR** data,
                                ImagePageInfo& info) {
    mode = DATA_MODE_SAME;
    BadBlockMgr::PageDataGet(blk, page, mode, data, info);
    if (blk != m_dwBBTBlock) return;
    bool all = true;
    for (int i = 0; i < MAX_SOCKET_NUM; ++i) all = all && !m_noTable[i];
    if (page == 0) {
        mode = DATA_MODE_PER_DUT;
        for (int i = 0; i < MAX_SOCKET_NUM; ++i) data[i] = m_noTable[i] ? NULL : m_pBBTPage[i];
    } else {
        mode = all ? DATA_MODE_SAME : DATA_MODE_PER_DUT;
        for (int i = 0; i < MAX_SOCKET_NUM; ++i) data[i] = m_noTable[i] ? NULL : m_PBankpage;
    }
}

BBMgrRBAVRT14::~BBMgrRBAVRT14() {
    dbgprintf("BBMgrRBAVRT25: dtor\n");  // the family's line
    BBHostFree(m_flashapi_p, m_PBankpage);
}

BB_SCHEME_REGISTER(BBMgrRBAVRT14, 0x115, "RBAVRT14", "..\\BBMgr_RBA_VRT14")
