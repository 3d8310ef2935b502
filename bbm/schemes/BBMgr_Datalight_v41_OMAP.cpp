// FlashFX 3.0 block-map family: "FlashFX Pro 4.1 with OMAP", the 3.0 scheme for targets whose
// NAND controller makes the ECC. Page 0 of each map block gets spare byte 3 (of the 8-bit
// layout) cleared; blocks from "OMAP ECC Block Cnt" (4) on are reported to the algorithm as
// programmed under the device's on-chip ECC. "ECC store from" is only logged.
#include <cstdio>

#include "BBMgr_Datalight_v3.h"
#include "ErrorCodes.h"
#include "FfxEccStoreFrom.h"
#include "Kernel.h"

class BBMgrDatalight_v41_OMAP : public BBMgrDatalight_v3 {
public:
    BBMgrDatalight_v41_OMAP(const BB_SCHEME_PARAMS& p, ULONG markOffset)
        : BBMgrDatalight_v3(p, markOffset), m_ecc_pos(2), m_omap_ecc_blocks(4) {
        dbgprintf("BBMgrDatalight_v41_OMAP construct\n");
    }
    BB_SCHEME_CONSTRUCT(BBMgrDatalight_v41_OMAP)

    void Initialize() override;
    void PageDataGet(ULONG blk, ULONG page, DATA_MODE_E& mode, UCHAR** data, ImagePageInfo& info) override;
    int BadBlocksReadNotify() override { return BBMgrDatalight_v3::BadBlocksReadNotify(); }
    int QueryExpOnChipECCState(int blk) override { return ULONG(blk) < m_omap_ecc_blocks ? 0 : 15; }
    ~BBMgrDatalight_v41_OMAP() override { dbgprintf("BBMgrDatalight_v41_OMAP Destruct()\n"); }

    USHORT m_ecc_pos;
    ULONG m_omap_ecc_blocks;
};

void BBMgrDatalight_v41_OMAP::Initialize() {
    dbgprintf("BBMgrDatalight_v41_OMAP Initialize()\n");
    BBMgrDatalight_v3::Initialize();
    m_omap_ecc_blocks = 4;
    m_flashapi_p->SpecialFeatureGet("OMAP ECC Block Cnt", &m_omap_ecc_blocks);
    m_ecc_pos = FfxEccStoreFrom(*this, 2, int64_t(m_spare_bytes) - 3 * int64_t(m_main_bytes / 512));
    char line[112];
    std::snprintf(line, sizeof line, "OMAP ECC result store from #%d byte of spare area, 0 based.\n", int(m_ecc_pos));
    m_flashapi_p->EvtLogPost(line);
}

void BBMgrDatalight_v41_OMAP::PageDataGet(ULONG blk, ULONG page, DATA_MODE_E& mode, UCHAR** data,
                                          ImagePageInfo& info) {
    // The patch below writes into the page handed over, the host's image outside the map
    // blocks: nothing past them is served.
    if (blk >= NumBlocksProgGet()) BB_RAISE(ERR_OUT_OF_RANGE, NULL);
    BBMgrDatalight_v3::PageDataGet(blk, page, mode, data, info);
    if (blk < m_user_blocks || page != 0 || m_spare_bytes < 4) return;
    for (ULONG s = 0; s < MAX_SOCKET_NUM; ++s) {
        UCHAR* p = data[s];
        if (p == NULL) continue;
        BBMgr_SwapEndian(p, m_page_bytes, NULL, 0);
        p[m_main_bytes + 3] = 0x00;
        BBMgr_SwapEndian(p, m_page_bytes, NULL, 0);
    }
}

BB_SCHEME_REGISTER(BBMgrDatalight_v41_OMAP, 0xd4, "FlashFX Pro 4.1 with OMAP", "..\\BBMgr_Datalight_v41_OMAP")
