// Per-partition bad-block rules with a stored table pair: the "ALG_MBBS" partitions and skip
// rule of BBMgr_MBBS_MPF (MbbsRules.h), boot-loader copies in groups of blocks, required-good
// blocks, and the "Bbt0"/"1tbB" table pair in page 0 of the first two good blocks at or below
// "BB-Table location", with a version byte and 4-bit BCH (variant B) per 512-byte sector.
//
// Logical table page (2048 + 64 bytes): block states 2 bits per block from byte 0 (11 good,
// 00 bad), check bytes of sector k at 2048 + 8k, signature at 2104, version at 2108. The
// programmed page puts each sector's check bytes behind it (520 bytes per sector) and
// logical spare bytes 32-63 at 2080-2111; on a 16-bit bus every byte pair is exchanged.
// Tables read back from the devices keep their states and are written with version + 1.
#include <cstdio>
#include <cstring>

#include "BBHostMem.h"
#include "BBMgr_Qualcomm.h"
#include "EccBchCodes.h"
#include "ErrorCodes.h"
#include "Kernel.h"
#include "MbbsRules.h"

class BBMgr_MBBS_MPF_BCH4 : public BBMgr_Qualcomm {
public:
    using BBMgr_Qualcomm::BBMgr_Qualcomm;
    BB_SCHEME_CONSTRUCT(BBMgr_MBBS_MPF_BCH4)

    void Initialize() override;
    int BlockNumTranslate(ULONG logical, ULONG* phys) override;
    using BBMgr_Skip::BlockNumTranslate;
    ULONG NumBlocksProgGet() override { return m_dev_blocks; }
    void PageDataGet(ULONG blk, ULONG page, DATA_MODE_E& mode, UCHAR** data,
                     ImagePageInfo& info) override;
    int BadBlocksReadNotify() override;
    int BBMDisturbBlankCheck() override { return 1; }
    int BB_QueryStyle() override { return BBMARK_TABLE; }
    int BB_InitialHandleBBMark() override;
    int BB_TableQueryPage(int idx, int& block, int& page) override;
    int BB_TableAnalyzeResult(int idx, USHORT** perDutPage) override;
    int BB_TableGetNumPages() override { return int(m_reserve); }
    int BB_GetBadBlockInfo(UCHAR* perBlockDutMask) override;
    // The table pair (logical dev - 1 and dev - 2) is programmed ahead of the job: the job
    // itself stops at the image's end, which seldom reaches them.
    ULONG GetNumBlocksPreProg() override { return 2; }
    int GetPreProgBlock(ULONG index, ULONG* phys) override {
        const ULONG L = m_dev_blocks - 1 - (index < 2 ? index : 1);
        BlockNumTranslate(L, phys);
        return int(L);
    }
    ~BBMgr_MBBS_MPF_BCH4() override;

    static const UCHAR m_sTableMagic[2][4];
    static const UCHAR m_saBBMark[4];

private:
    enum { kSig = 2104, kVer = 2108, kCode = 2048, kTablePage = 2112 };
    void MapBlocks();
    void MapBlocks_BBT(ULONG dut);
    void CreateBBT();
    void ConvertLogicPageToPhysicalPage(UCHAR* physical, const UCHAR* logical);
    void ConvertPhysicalPageToLogicPage(UCHAR* logical, const UCHAR* physical);

    mbbs::Parts m_parts = {};
    ULONG m_limit = 0;
    mbbs::SocketMaps m_maps;
    UCHAR* m_required = NULL;
    ULONG m_location = 0;
    ULONG m_reserve = 4;
    ULONG m_group = 3;
    ULONG m_initVersion = 0;
    UCHAR m_versionReset = 0;
    UCHAR* m_logical[MAX_SOCKET_NUM] = {NULL, NULL, NULL, NULL};
    UCHAR* m_physical[MAX_SOCKET_NUM] = {NULL, NULL, NULL, NULL};
    UCHAR m_BBTExist = 0;
};

const UCHAR BBMgr_MBBS_MPF_BCH4::m_sTableMagic[2][4] = {{'B', 'b', 't', '0'}, {'1', 't', 'b', 'B'}};
const UCHAR BBMgr_MBBS_MPF_BCH4::m_saBBMark[4] = {0xFC, 0xF3, 0xCF, 0x3F};

void BBMgr_MBBS_MPF_BCH4::Initialize() {
    BadBlockMgr::Initialize();
    if (m_main_bytes != 2048 || m_page_bytes < kTablePage)
        BB_RAISE(ERR_ALG_FAILED, "This BBM only support large page device.");
    if (m_dev_blocks > 4 * m_main_bytes || m_dev_blocks < 2)
        BB_RAISE(ERR_ALG_FAILED, "BBTable format is wrong.");
    mbbs::ReadParts(*this, m_parts, __FILE_NAME__, true);
    m_limit = mbbs::ReadRuleLimit(*this, 0, 0, __FILE_NAME__);

    m_group = 3;
    m_flashapi_p->SpecialFeatureGet("MBBS BCH4: Blocks Group for U-Boot", &m_group);
    if (m_group == 0)
        BB_RAISE(ERR_ALG_FAILED, "MBBS BCH4: Blocks Group for U-Boot = 0: a group needs a block.");
    if (m_parts.Defined(m_limit) && m_parts.length[m_limit] % m_group != 0)
        BB_RAISE(ERR_ALG_FAILED, "U-Boot Size must be multiple of Blocks Group.");

    m_initVersion = 0;
    m_versionReset = 0;
    if (m_flashapi_p->SpecialFeatureGet("MBBS BCH4: BB-Table Init Version", &m_initVersion) &&
        m_initVersion != 0)
        m_versionReset = 1;

    mbbs::DeselectOutsideData(*this, m_parts);

    m_location = m_dev_blocks - 1;
    m_reserve = 4;
    m_flashapi_p->SpecialFeatureGet("BB-Table location", &m_location);
    m_flashapi_p->SpecialFeatureGet("BB-Table reserved block number", &m_reserve);
    if (m_location >= m_dev_blocks || m_reserve < 2 || m_location < m_reserve - 1)
        BB_RAISE(ERR_ALG_FAILED, "BB-Table location or reserved block number error.");

    for (ULONG b = m_dev_blocks - 1; b + 3 > m_dev_blocks; --b) {
        if (m_flashapi_p->BlockSelectGet(1, b)) {
            char line[96];
            std::snprintf(line, sizeof line,
                          "Warning: BBT reserved block %d may be replaced with BBT information!\n",
                          int(b));
            m_flashapi_p->EvtLogPost(line);
        }
        m_flashapi_p->BlockSelectSet(1, b, 1);
    }
    m_flashapi_p->BlockSelectCommit();

    for (ULONG i = 0; i < MAX_SOCKET_NUM; ++i) {
        m_maps.Alloc(*this, i, __FILE_NAME__);
        if (m_logical[i] == NULL) m_logical[i] = BB_HOST_ALLOC(m_page_bytes, 0xFF);
        if (m_physical[i] == NULL) m_physical[i] = BB_HOST_ALLOC(m_page_bytes, 0xFF);
    }

    BBHostFree(m_flashapi_p, m_required);
    m_required = BB_HOST_ALLOC(m_dev_blocks, 0);
    m_flashapi_p->EvtLogPost("Good block information start");
    for (ULONG n = 0; n < m_dev_blocks; ++n) {
        char key[40];
        std::snprintf(key, sizeof key, "Good Block %d number", int(n));
        ULONG v = 0;
        if (!m_flashapi_p->SpecialFeatureGet(key, &v)) break;
        if (v >= m_dev_blocks) continue;
        m_required[v] = 1;
        char line[64];
        if (n < 20) {
            std::snprintf(line, sizeof line, "%d. block %d must be good", int(n), int(v));
            m_flashapi_p->EvtLogPost(line);
        } else if (n == 20) {
            m_flashapi_p->EvtLogPost("Only 20 items listed");
        }
    }
    m_flashapi_p->EvtLogPost("Good block information end");
}

// ---- table read-back ----------------------------------------------------------------------

int BBMgr_MBBS_MPF_BCH4::BB_InitialHandleBBMark() {
    m_BBTExist = 0xF0;
    for (ULONG i = 0; i < MAX_SOCKET_NUM; ++i) {
        if (m_flashapi_p->SocketActiveGet(int(SocketNumChange(i + 1))) != 1)
            m_BBTExist = UCHAR(m_BBTExist | (1u << i));
        if (m_logical[i] != NULL) std::memset(m_logical[i], 0xFF, m_page_bytes);
        if (m_physical[i] != NULL) std::memset(m_physical[i], 0xFF, m_page_bytes);
    }
    return 1;
}

int BBMgr_MBBS_MPF_BCH4::BB_TableQueryPage(int idx, int& block, int& page) {
    if (idx < 0 || ULONG(idx) >= m_reserve) return 0;
    block = int(m_location - ULONG(idx));
    page = 0;
    return 1;
}

int BBMgr_MBBS_MPF_BCH4::BB_TableAnalyzeResult(int idx, USHORT** perDutPage) {
    (void)idx;
    for (ULONG i = 0; i < MAX_SOCKET_NUM; ++i) {
        if (m_BBTExist & (1u << i)) continue;
        if (perDutPage == NULL || perDutPage[i] == NULL || m_physical[i] == NULL) continue;
        BBTable_Flexmemcpy(m_physical[i], reinterpret_cast<UCHAR*>(perDutPage[i]), 0, 0);
        ConvertPhysicalPageToLogicPage(m_logical[i], m_physical[i]);
        if (m_bus_width == 16) BBMgr_SwapEndian(m_logical[i], 0, NULL, 0);
        const UCHAR* sig = m_logical[i] + kSig;
        if (std::memcmp(sig, m_sTableMagic[0], 4) == 0 || std::memcmp(sig, m_sTableMagic[1], 4) == 0)
            m_BBTExist = UCHAR(m_BBTExist | (1u << i));
        else
            std::memset(m_logical[i], 0xFF, m_page_bytes);  // no table: nothing of it is kept
    }
    return (m_BBTExist & 0x0F) != 0x0F ? 1 : 0;
}

int BBMgr_MBBS_MPF_BCH4::BB_GetBadBlockInfo(UCHAR* out) {
    if (out == NULL || (m_BBTExist & 0x0F) != 0x0F) return 0;
    for (ULONG b = 0; b < m_dev_blocks; ++b) {
        UCHAR mask = 0;
        for (ULONG i = 0; i < MAX_SOCKET_NUM; ++i) {
            if (m_flashapi_p->SocketActiveGet(int(SocketNumChange(i + 1))) != 1) continue;
            if (((m_logical[i][b / 4] >> (2 * (b % 4))) & 3) == 0) mask = UCHAR(mask | (1u << i));
        }
        out[b] = mask;
    }
    return 1;
}

// ---- maps and tables ----------------------------------------------------------------------

int BBMgr_MBBS_MPF_BCH4::BadBlocksReadNotify() {
    const int r = BadBlockMgr::BadBlocksReadNotify();
    if (r != 0) return r;
    UCHAR failed = 0;
    for (ULONG i = 0; i < MAX_SOCKET_NUM; ++i) {
        BB_ASSERT(m_maps.bad[i] != NULL && m_required != NULL);
        mbbs::FlagBad(*this, i, m_maps.bad[i]);
        // Every listed block is flagged; each required-good one among them is named.
        for (ULONG b = 0; b < m_dev_blocks; ++b) {
            if (!m_maps.bad[i][b] || !m_required[b]) continue;
            char line[64];
            std::snprintf(line, sizeof line, "Dut %d found bad block at %d", int(i), int(b));
            m_flashapi_p->EvtLogPost(line);
            failed = UCHAR(failed | (1u << i));
        }
    }
    if (failed != 0 && m_flashapi_p->SocketFailReport(AlgorithmTypes::READ, failed, 0, 0xFF) == 0)
        return 1;
    MapBlocks();
    CreateBBT();
    return 0;
}

void BBMgr_MBBS_MPF_BCH4::MapBlocks() {
    for (ULONG i = 0; i < MAX_SOCKET_NUM; ++i) {
        ULONG* map = m_maps.map[i];
        BB_ASSERT(map != NULL);
        for (ULONG b = 0; b < m_dev_blocks; ++b) map[b] = mbbs::kNone;
        const UCHAR* bad = m_maps.bad[i];
        mbbs::FixedRule(*this, m_parts, i, 0, m_limit, m_group, true, bad, map);
        mbbs::SkipRule(*this, m_parts, i, m_limit + 1, bad, map);
        MapBlocks_BBT(i);
    }
}

void BBMgr_MBBS_MPF_BCH4::MapBlocks_BBT(ULONG dut) {
    ULONG found = 0;
    for (ULONG n = 0; n < m_reserve && found < 2; ++n) {
        const ULONG b = m_location - n;
        if (m_maps.bad[dut][b]) continue;
        m_maps.map[dut][m_dev_blocks - 1 - found] = b;
        ++found;
    }
    if (found == 0) {
        char line[64];
        std::snprintf(line, sizeof line, "Not enough blocks to store BBTable on SKT %d \n",
                      int(SocketNumChange(dut + 1)));
        m_flashapi_p->EvtLogPost(line);
        m_flashapi_p->SocketFailReport(AlgorithmTypes::READ, UCHAR(1u << dut), 0, 1);
    }
}

void BBMgr_MBBS_MPF_BCH4::CreateBBT() {
    for (ULONG i = 0; i < MAX_SOCKET_NUM; ++i) {
        UCHAR* page = m_logical[i];
        page[kVer] = UCHAR(page[kVer] + 1);
        if (!(m_BBTExist & (1u << i))) {
            std::memset(page, 0xFF, m_page_bytes);
            for (ULONG b = 0; b < m_dev_blocks; ++b)
                if (m_maps.bad[i][b]) page[b / 4] &= m_saBBMark[b % 4];
        }
        if (m_versionReset) page[kVer] = UCHAR(m_initVersion & 0xFF);
    }
}

void BBMgr_MBBS_MPF_BCH4::ConvertLogicPageToPhysicalPage(UCHAR* physical, const UCHAR* logical) {
    if (physical == NULL || logical == NULL)
        BB_RAISE(ERR_ALG_FAILED, "ConvertLogicPageToPhysicalPage() Parameter error");
    for (ULONG k = 0; k < 4; ++k) {
        std::memcpy(physical + 520 * k, logical + 512 * k, 512);
        std::memcpy(physical + 520 * k + 512, logical + kCode + 8 * k, 8);
    }
    std::memcpy(physical + 2080, logical + 2080, 32);
}

void BBMgr_MBBS_MPF_BCH4::ConvertPhysicalPageToLogicPage(UCHAR* logical, const UCHAR* physical) {
    if (physical == NULL || logical == NULL)
        BB_RAISE(ERR_ALG_FAILED, "ConvertPhysicalPageToLogicPage() Parameter error");
    for (ULONG k = 0; k < 4; ++k) {
        std::memcpy(logical + 512 * k, physical + 520 * k, 512);
        std::memcpy(logical + kCode + 8 * k, physical + 520 * k + 512, 8);
    }
    std::memcpy(logical + 2080, physical + 2080, 32);
}

// ---- translation and page data ------------------------------------------------------------

int BBMgr_MBBS_MPF_BCH4::BlockNumTranslate(ULONG logical, ULONG* phys) {
    m_maps.Translate(*this, logical, phys);
    return 0;
}

void BBMgr_MBBS_MPF_BCH4::PageDataGet(ULONG blk, ULONG page, DATA_MODE_E& mode, UCHAR** data,
                                      ImagePageInfo& info) {
    BadBlockMgr::PageDataGet(blk, page, mode, data, info);
    if (blk + 2 >= m_dev_blocks) {
        if (page != 0) {
            // Pages behind a table page are programmed on no socket.
            mode = DATA_MODE_SAME;
            for (ULONG i = 0; i < MAX_SOCKET_NUM; ++i) data[i] = NULL;
            return;
        }
        const ULONG j = m_dev_blocks - 1 - blk;
        mode = DATA_MODE_PER_DUT;
        for (ULONG i = 0; i < MAX_SOCKET_NUM; ++i) {
            UCHAR* l = m_logical[i];
            BB_ASSERT(l != NULL && m_physical[i] != NULL);
            std::memcpy(l + kSig, m_sTableMagic[j], 4);
            for (ULONG k = 0; k < 4; ++k) BCH_4bits_m13(l + 512 * k, l + kCode + 8 * k, 512, 8);
            ConvertLogicPageToPhysicalPage(m_physical[i], l);
            if (m_bus_width == 16) BBMgr_SwapEndian(m_physical[i], 0, NULL, 0);
            data[i] = m_maps.map[i][blk] == mbbs::kNone ? NULL : m_physical[i];
        }
        return;
    }
    m_maps.DropUnmapped(*this, blk, mode, data);
}

BBMgr_MBBS_MPF_BCH4::~BBMgr_MBBS_MPF_BCH4() {
    dbgprintf("BBMgr_MBBS_MPF_BCH4: dtor\n");
    m_maps.Free(m_flashapi_p);
    for (ULONG i = 0; i < MAX_SOCKET_NUM; ++i) {
        BBHostFree(m_flashapi_p, m_logical[i]);
        BBHostFree(m_flashapi_p, m_physical[i]);
    }
    BBHostFree(m_flashapi_p, m_required);
}

BB_SCHEME_REGISTER(BBMgr_MBBS_MPF_BCH4, 0xf9, "Multi bad block scheme multi partition style",
                   "BBMgr_MBBS_MPF_BCH4")
