// Samsung GBBM family: GBBM 2, the template of the family. Three control blocks per socket in
// the RBA at the device end (UPCB 1, UPCB 2, LPCB), one-sector block maps, no per-sector code;
// the layout, fronts and page serving are the skeleton's (GbbmSkeleton.h). Control blocks of
// 2048-word pages are not defined (552 "Under development.").
#include <cstring>

#include "ErrorCodes.h"
#include "GbbmSkeleton.h"
#include "Kernel.h"

class BBMgr_GBBM2 : public BBGbbmMgr {
public:
    using BBGbbmMgr::BBGbbmMgr;
    BB_SCHEME_CONSTRUCT(BBMgr_GBBM2)
    ~BBMgr_GBBM2() override { dbgprintf("BBMgr_GBBM2: dtor\n"); }

    void Initialize() override;
    void PageDataGet(ULONG blk, ULONG page, DATA_MODE_E& mode, UCHAR** data,
                     ImagePageInfo& info) override;
    int PCBBufferGenerate() override;
};

namespace {

const GbbmSpareRule kSpare = {GBBM_S16_FF, GBBM_K_LMAP};

// 1024 main words (2048-byte pages); the LPCB's page 0 keeps the image's sectors 2-3.
const GbbmPageRow kPages1024[] = {
    {GBBM_CB_UPCB1, 0, 0, GPH_ASSEMBLE, 0,
     {GBBM_P_K(GBBM_K_UPCB), GBBM_P_K(GBBM_K_UPCB), GBBM_P_FF, GBBM_P_FF},
     {GBBM_P_K(GBBM_K_UPCB), GBBM_P_K(GBBM_K_UPCB), GBBM_P_FF, GBBM_P_FF}, 0},
    {GBBM_CB_UPCB1, 1, 1, GPH_ASSEMBLE, 0,
     {GBBM_P_K(GBBM_K_UMAP), GBBM_P_K(GBBM_K_UMAP), GBBM_P_HDR(GBBM_K_UMAP), GBBM_P_HDR(GBBM_K_UMAP)},
     {GBBM_P_K(GBBM_K_UMAP), GBBM_P_K(GBBM_K_UMAP), GBBM_P_K(GBBM_K_UMAP), GBBM_P_K(GBBM_K_UMAP)}, 0},
    {GBBM_CB_LPCB, 0, 0, GPH_ON_IMAGE, 0,
     {GBBM_P_K(GBBM_K_LPCB), GBBM_P_K(GBBM_K_LPCB), GBBM_P_KEEP, GBBM_P_KEEP},
     {GBBM_P_K(GBBM_K_LPCB), GBBM_P_K(GBBM_K_LPCB), GBBM_P_KEEP, GBBM_P_KEEP}, 0},
    {GBBM_CB_LPCB, 1, 1, GPH_ASSEMBLE, 0,
     {GBBM_P_K(GBBM_K_LMAP), GBBM_P_K(GBBM_K_LMAP), GBBM_P_HDR(GBBM_K_LMAP), GBBM_P_HDR(GBBM_K_LMAP)},
     {GBBM_P_K(GBBM_K_LMAP), GBBM_P_K(GBBM_K_LMAP), GBBM_P_K(GBBM_K_LMAP), GBBM_P_K(GBBM_K_LMAP)}, 0},
};
const GbbmPageTable kTable1024 = GBBM_TABLE(kPages1024);

}  // namespace

void BBMgr_GBBM2::Initialize() {
    GbbmReadBadMax(3);
    BadBlockMgr::Initialize();
    GbbmAllocPages(GBBM_KINDS2);
    GbbmReadAreas();
    ULONG unused = 0;
    BB_SETTING("OS: Start block", &unused);
    BB_SETTING("OS: Number of blocks", &unused);
    GbbmLogUnlocked();
    GbbmCheckLayout();
    // The LPCB keeps image pages (pages 2-3, or sectors 2-3 of page 0).
    GbbmImageMustHold(m_num_data_blocks + GBBM_CB_LPCB, "LPCB");
    GbbmSelectBlocks(NumBlocksReadGet(), NumBlocksProgGet() - NumBlocksReadGet());
}

int BBMgr_GBBM2::PCBBufferGenerate() {
    return GbbmBuildPages2(kSpare);
}

void BBMgr_GBBM2::PageDataGet(ULONG blk, ULONG page, DATA_MODE_E& mode, UCHAR** data,
                              ImagePageInfo& info) {
    if (GbbmDataPageGet(blk, page, mode, data, info)) return;
    switch (m_main_words) {
    case 512: GbbmServe(blk, page, mode, data, info, kGbbm2Table512); return;
    case 1024: GbbmServe(blk, page, mode, data, info, kTable1024); return;
    case 2048: BB_RAISE(ERR_BAD_DATA, "Under development.");
    default: GbbmPageSizeRefuse();
    }
}

BB_SCHEME_REGISTER(BBMgr_GBBM2, 0x21, "Samsung GBBM2", "..\\BBMgr_GBBM2")
