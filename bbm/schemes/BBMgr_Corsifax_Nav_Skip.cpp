// Skip clone "Corsifax Navigation large blocks": the skip rule in slot 2 itself, with a
// special mark list that makes the algorithm judge a block by spare byte 5 alone (the
// factory mark of these 2048-byte-page devices); 8-bit bus only.
#include "BBMarkList.h"
#include "BBMgr_SkipClone.h"
#include "ErrorCodes.h"
#include "Kernel.h"

namespace {
const BBMarkPos kRows[] = {{5, BBMC_ALL_LOW}};
const BBMarkListDesc kList = {64, 63, kRows, 1};
}  // namespace

class BBMgr_Corsifax_Nav_Skip : public BBMgr_SkipCloneCore {
public:
    using BBMgr_SkipCloneCore::BBMgr_SkipCloneCore;
    BB_SCHEME_CONSTRUCT(BBMgr_Corsifax_Nav_Skip)

    void Initialize() override {
        if (m_pBBmark == NULL) {
            if (m_dev_word_size != 1)
                BB_RAISE(ERR_ALG_FAILED, "device data width specified niether 16 nor 8!?");
            if (BBMarkListBuild(m_flashapi_p, kList, &m_pBBmark) != BBMARK_LIST_OK)
                BB_RAISE(ERR_ALG_FAILED,
                         "BBMgr_Corsifax_Nav_Skip: no memory for the bad block mark list");
        }
        BadBlockMgr::Initialize();
    }
    int BlockNumTranslate(ULONG logical, ULONG* phys) override {
        SkipTranslate(logical, phys, 0);
        return 0;
    }
    int HasSpecialBBmark() override { return 1; }
    USHORT* GetSpecialBBmark() override { return m_pBBmark; }
    ~BBMgr_Corsifax_Nav_Skip() override {
        if (m_pBBmark != NULL) m_flashapi_p->MemFree(m_pBBmark);
        m_pBBmark = NULL;
        dbgprintf("BBMgr_Corsifax_Nav_Skip: dtor\n");
    }

    USHORT* m_pBBmark = NULL;
};

BB_SCHEME_REGISTER(BBMgr_Corsifax_Nav_Skip, 0x96, "Corsifax Navigation large blocks",
                   "..\\BBMgr_Corsifax_Nav_Skip")
