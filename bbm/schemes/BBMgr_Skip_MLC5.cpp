// MLC skip clone "Skip bad blocks MLC5": the pages of MLC2 (4 to 9, 126, 127)
// of logical block 0 stay unprogrammed.
#include "BBMgr_SkipMlcPages.h"
#include "Kernel.h"

class BBMgr_Skip_MLC5 : public BBMgr_SkipMlcPages {
public:
    BBMgr_Skip_MLC5(const BB_SCHEME_PARAMS& p, ULONG markOffset)
        : BBMgr_SkipMlcPages(p, markOffset, kMlc2Pages) {}
    BB_SCHEME_CONSTRUCT(BBMgr_Skip_MLC5)
    ~BBMgr_Skip_MLC5() override { dbgprintf("BBMgr_Skip_MLC5: dtor\n"); }
};

BB_SCHEME_REGISTER(BBMgr_Skip_MLC5, 0xba, "Skip bad blocks MLC5", "..\\BBMgr_Skip_MLC5")
