// MLC skip clone "Skip bad blocks MLC3": the skip rule, and in program operations every
// image page that is all 0xFF is left unprogrammed (the erased-page rule of BBErasedPage).
#include "BBErasedPage.h"
#include "BBMgr_SkipClone.h"
#include "ErrorCodes.h"
#include "Kernel.h"

class BBMgr_Skip_MLC3 : public BBMgr_SkipClone {
public:
    BBMgr_Skip_MLC3(const BB_SCHEME_PARAMS& p, ULONG markOffset) : BBMgr_SkipClone(p, markOffset) {
        // The whole page is compared, main and spare bytes, on either bus width.
        m_ffPage = BBErasedPageAlloc(m_page_bytes);
        if (m_ffPage == NULL) BB_RAISE(ERR_ALG_FAILED, "BBMgr_Skip_MLC3: no memory for m_ffPage");
    }
    BB_SCHEME_CONSTRUCT(BBMgr_Skip_MLC3)

    void PageDataGet(ULONG blk, ULONG page, DATA_MODE_E& mode, UCHAR** data,
                     ImagePageInfo& info) override {
        BadBlockMgr::PageDataGet(blk, page, mode, data, info);
        mode = DATA_MODE_SAME;
        BBErasedPageSkip(m_flashapi_p, m_ffPage, m_page_bytes, blk, page, data);
    }
    ~BBMgr_Skip_MLC3() override {
        BBErasedPageFree(m_ffPage);
        dbgprintf("BBMgr_Skip_MLC3: dtor\n");
    }

    UCHAR* m_ffPage = NULL;
};

BB_SCHEME_REGISTER(BBMgr_Skip_MLC3, 0x8b, "Skip bad blocks MLC3", "..\\BBMgr_Skip_MLC3")
