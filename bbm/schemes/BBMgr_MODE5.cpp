// "Brasquine Mode5 style": Mode4 with a 16-bit count in its table page, and the table block
// selected for erase and program by the scheme. The table block is counted on top of the
// image as in Mode4 (an image shorter than the range would otherwise lose its last block to
// the table).
#include "BBMgr_MODE4.h"

namespace {
const BBMgr_MODE4::TableFormat kMode5 = {"NAND002GMODE5", 2, 20, "BBMgr_MODE5: dtor\n"};
}

class BBMgr_MODE5 : public BBMgr_MODE4 {
public:
    BB_SCHEME_CONSTRUCT(BBMgr_MODE5)
    BBMgr_MODE5(const BB_SCHEME_PARAMS& p, ULONG mark) : BBMgr_MODE4(p, mark, kMode5) {}

    void Initialize() override {
        BBMgr_MODE4::Initialize();
        if (!HasTable()) return;
        m_flashapi_p->BlockSelectSet(1, TableBlock(), 1);
        m_flashapi_p->BlockSelectSet(0, TableBlock(), 1);
        m_flashapi_p->BlockSelectCommit();
    }
};

BB_SCHEME_REGISTER(BBMgr_MODE5, 0x48, "Brasquine Mode5 style", "..\\BBMgr_MODE5")
