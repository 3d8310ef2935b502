// Samsung GBBM family: GBBM2_UPCB, GBBM 2 for images that already carry the control blocks'
// first page. On 2048-byte pages page 0 of each control block is the image's page with the
// control page laid over sectors 0-1 and chunks 0-1; UPCB 1 and UPCB 2 each name the other;
// the LPCB's page 0 comes from image block N + 2 or from the image's last block ("LPCB
// location in image file"); the control blocks are read back. 512-word pages get the small
// spare bytes on either bus. An image that ends before the LPCB's image block is refused.
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "BBFlashField.h"
#include "BBHostMem.h"
#include "ErrorCodes.h"
#include "GbbmSkeleton.h"
#include "Kernel.h"

class BBMgr_GBBM2_UPCB : public BBGbbmMgr {
public:
    using BBGbbmMgr::BBGbbmMgr;
    BB_SCHEME_CONSTRUCT(BBMgr_GBBM2_UPCB)
    ~BBMgr_GBBM2_UPCB() override;

    void Initialize() override;
    ULONG NumBlocksReadGet() override { return m_num_data_blocks + 3; }
    void PageDataGet(ULONG blk, ULONG page, DATA_MODE_E& mode, UCHAR** data,
                     ImagePageInfo& info) override;
    void PageDataGetRead(ULONG blk, ULONG page, UCHAR*& data, ImagePageInfo& info) override;
    int PCBBufferGenerate() override;
    // 46: the image page of any block of the programming range, fetched from the host when
    // the window does not hold it.
    virtual void PageDataGetExtra(ULONG blk, ULONG page, DATA_MODE_E& mode, UCHAR** data,
                                  ImagePageInfo& info);

    static const char* const m_OS_startblk_str;
    static const char* const m_OS_numblks_str;
    static const char* const m_LPCB_location_str;

    ULONG m_LPCB_Location = 0;  // 0: image block N + 2; 1, 2: the image's last block
    UCHAR* m_extra_page = NULL;  // page fetched by PageDataGetExtra
};

const char* const BBMgr_GBBM2_UPCB::m_OS_startblk_str = "OS: Start block";
const char* const BBMgr_GBBM2_UPCB::m_OS_numblks_str = "OS: Number of blocks";
const char* const BBMgr_GBBM2_UPCB::m_LPCB_location_str = "LPCB location in image file";

namespace {

const GbbmSpareRule kSpare = {GBBM_S16_SMALL, GBBM_K_LMAP};


#define UPCB_ON_IMAGE(BLOCK, KIND)                                                     \
    {BLOCK, 0, 0, GPH_ON_IMAGE, 0, {GBBM_P_K(KIND), GBBM_P_K(KIND), GBBM_P_KEEP, GBBM_P_KEEP}, \
     {GBBM_P_K(KIND), GBBM_P_K(KIND), GBBM_P_KEEP, GBBM_P_KEEP}, 0}
#define UPCB_MAP(BLOCK, KIND)                                                            \
    {BLOCK, 1, 1, GPH_ASSEMBLE, 0, {GBBM_P_K(KIND), GBBM_P_K(KIND), GBBM_P_HDR(KIND), GBBM_P_HDR(KIND)}, \
     {GBBM_P_K(KIND), GBBM_P_K(KIND), GBBM_P_K(KIND), GBBM_P_K(KIND)}, 0}
// 1024 and 2048 main words, served as 2048-byte pages.
const GbbmPageRow kPagesLarge[] = {
    UPCB_ON_IMAGE(GBBM_CB_UPCB1, GBBM_K_UPCB), UPCB_MAP(GBBM_CB_UPCB1, GBBM_K_UMAP),
    UPCB_ON_IMAGE(GBBM_CB_UPCB2, GBBM_K_UPCB), UPCB_MAP(GBBM_CB_UPCB2, GBBM_K_UMAP),
    UPCB_ON_IMAGE(GBBM_CB_LPCB, GBBM_K_LPCB),  UPCB_MAP(GBBM_CB_LPCB, GBBM_K_LMAP),
};
#undef UPCB_ON_IMAGE
#undef UPCB_MAP
const GbbmPageTable kTableLarge = GBBM_TABLE(kPagesLarge);

}  // namespace

BBMgr_GBBM2_UPCB::~BBMgr_GBBM2_UPCB() {
    dbgprintf("BBMgr_GBBM2_UPCB: dtor\n");
    BBHostFree(m_flashapi_p, m_extra_page);
}

void BBMgr_GBBM2_UPCB::Initialize() {
    GbbmReadBadMax(3);
    BadBlockMgr::Initialize();
    GbbmAllocPages(GBBM_KINDS2);
    BBHostFree(m_flashapi_p, m_extra_page);
    m_extra_page = BB_HOST_ALLOC(m_page_bytes_buf, 0xFF);
    GbbmReadAreas();
    ULONG unused = 0;
    BB_SETTING(m_OS_startblk_str, &unused);
    BB_SETTING(m_OS_numblks_str, &unused);
    GbbmLogUnlocked();
    BB_SETTING(m_LPCB_location_str, &m_LPCB_Location);
    char line[96];
    switch (m_LPCB_Location) {
    case 0: m_flashapi_p->EvtLogPost("m_LPCB_Location=0, Next block after UPCB#2"); break;
    case 1: m_flashapi_p->EvtLogPost("m_LPCB_Location=1, Last block of device image"); break;
    case 2: m_flashapi_p->EvtLogPost("m_LPCB_Location=2, Last block of device image (DLL handle)"); break;
    default:
        snprintf(line, sizeof line, "Error: m_LPCB_Location = %d is larger than 2", int(m_LPCB_Location));
        m_flashapi_p->EvtLogPost(line);
        m_LPCB_Location = 0;
        break;
    }
    GbbmCheckLayout();
    // Every control block's page 0 (2048-byte pages) and the LPCB's pages 2-3 (512-word
    // pages) are built on image pages; the LPCB's is the highest of them.
    const bool large = m_main_words == 1024 || m_main_words == 2048;
    GbbmImageMustHold(large && m_LPCB_Location != 0 ? m_dev_blocks - 1 : m_num_data_blocks + GBBM_CB_LPCB,
                      "LPCB");
    // The control blocks are read back like the data blocks, but they are still the scheme's
    // own: selected for program and erase as GBBM2 selects them, so a host selection of the
    // image's blocks alone cannot leave a socket passing without them.
    GbbmSelectBlocks(m_num_data_blocks, m_cb_count);
}

int BBMgr_GBBM2_UPCB::PCBBufferGenerate() {
    return GbbmBuildPages2(kSpare);
}

void BBMgr_GBBM2_UPCB::PageDataGetExtra(ULONG blk, ULONG page, DATA_MODE_E& mode, UCHAR** data,
                                        ImagePageInfo& info) {
    mode = DATA_MODE_SAME;
    const u64 pageBytes = m_page_bytes2;
    const u64 offset = (u64(blk) * m_pages_per_blk + page) * pageBytes;
    if (offset >= u64(m_img_blocks) * m_pages_per_blk * pageBytes || page >= m_pages_per_blk)
        BB_RAISE(ERR_OUT_OF_RANGE, NULL);
    UCHAR* p = NULL;
    if (info.beg_data_p != NULL && info.end_data_p != NULL && info.end_data_p >= info.beg_data_p) {
        const int64_t rel = int64_t(offset) - int64_t(info.img_offset_lo);
        const int64_t windowBytes = int64_t(info.end_data_p - info.beg_data_p) + 1;
        if (rel >= 0 && rel + int64_t(pageBytes) <= windowBytes) p = info.beg_data_p + rel;
    }
    if (p == NULL) {
        ImageBufDest dst = {m_extra_page};
        if (m_flashapi_p->ImageBufGet(ULONG(offset), &dst, ULONG(pageBytes)) == 0)
            BB_RAISE(ERR_OUT_OF_RANGE, NULL);
        p = m_extra_page;
    }
    for (ULONG d = 0; d < MAX_SOCKET_NUM; ++d) data[d] = p;
}

void BBMgr_GBBM2_UPCB::PageDataGetRead(ULONG blk, ULONG page, UCHAR*& data, ImagePageInfo& info) {
    DATA_MODE_E mode;
    UCHAR* d[MAX_SOCKET_NUM] = {};
    if (m_LPCB_Location == 1 && blk == m_num_data_blocks + GBBM_CB_LPCB)
        PageDataGetExtra(m_dev_blocks - 1, page, mode, d, info);
    else
        BadBlockMgr::PageDataGet(blk, page, mode, d, info);
    data = d[0];
}

void BBMgr_GBBM2_UPCB::PageDataGet(ULONG blk, ULONG page, DATA_MODE_E& mode, UCHAR** data,
                                   ImagePageInfo& info) {
    if (GbbmDataPageGet(blk, page, mode, data, info)) return;
    const ULONG k = blk - m_num_data_blocks;
    if (m_main_words == 512) {
        GbbmServe(blk, page, mode, data, info, kGbbm2Table512);
        return;
    }
    if (m_main_words != 1024 && m_main_words != 2048) GbbmPageSizeRefuse();
    const UCHAR* image = NULL;
    if (k == GBBM_CB_LPCB && page == 0 && m_LPCB_Location != 0) {
        DATA_MODE_E m;
        UCHAR* img[MAX_SOCKET_NUM] = {};
        PageDataGetExtra(m_dev_blocks - 1, 0, m, img, info);
        image = img[0];
    }
    GbbmServe(blk, page, mode, data, info, kTableLarge, image);
    if (k == GBBM_CB_UPCB2 && page == 0) {
        // UPCB 2's copy names UPCB 1, in the lane order of the built pages.
        const bool swapped = GbbmSwapped();
        for (ULONG d = 0; d < MAX_SOCKET_NUM; ++d) {
            UCHAR field[2];
            BBPut16LE(field, m_cb_blk[GBBM_CB_UPCB1][d] & 0xFFFFu);
            if (swapped) GbbmLaneSwap(field, 2);
            memcpy(m_out_page[d] + 10, field, 2);
            memcpy(m_out_page[d] + GBBM_SECTOR + 10, field, 2);
        }
    }
}

BB_SCHEME_REGISTER(BBMgr_GBBM2_UPCB, 0x1c, "Samsung GBBM2_UPCB", "..\\BBMgr_GBBM2_UPCB")
