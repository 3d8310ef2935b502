// Partition template copy "Multiple Parition Skip for MLC": the template with a 64-entry mark
// list, the DUT reserve line and any page size, plus the erased-page rule of BBErasedPage: in
// a program operation an image page that is all 0xFF is left erased on every socket.
#include "BBErasedPage.h"
#include "BBMgr_QualcommMPF.h"
#include "ErrorCodes.h"
#include "Kernel.h"

class BBMgr_SkipMPF_MLC : public BBMgr_QmpCore {
public:
    BBMgr_SkipMPF_MLC(const BB_SCHEME_PARAMS& p, ULONG markOffset)
        : BBMgr_QmpCore(p, markOffset, kQmpList64Row) {}
    BB_SCHEME_CONSTRUCT(BBMgr_SkipMPF_MLC)

    void Initialize() override {
        BBMgr_QmpCore::Initialize();
        if (m_ffPage == NULL) m_ffPage = BBErasedPageAlloc(m_page_bytes);
        if (m_ffPage == NULL) BB_RAISE(ERR_ALG_FAILED, "BBMgr_SkipMPF_MLC: no memory for m_ffPage");
    }

    // 7: the image page; NULL for all sockets when the blank-page rule says so. Read-back
    // (slot 8, base) still sees the page.
    void PageDataGet(ULONG blk, ULONG page, DATA_MODE_E& mode, UCHAR** data,
                     ImagePageInfo& info) override {
        BadBlockMgr::PageDataGet(blk, page, mode, data, info);
        mode = DATA_MODE_SAME;
        BBErasedPageSkip(m_flashapi_p, m_ffPage, m_page_bytes, blk, page, data);
    }
    ~BBMgr_SkipMPF_MLC() override {
        BBErasedPageFree(m_ffPage);
        dbgprintf("BBMgr_SkipMPF_MLC: dtor\n");
    }

    UCHAR* m_ffPage = NULL;  // the all-0xFF page of the comparison, runtime heap
};

BB_SCHEME_REGISTER(BBMgr_SkipMPF_MLC, 0x99, "Multiple Parition Skip for MLC",
                   "..\\BBMgr_SkipMPF_MLC")
