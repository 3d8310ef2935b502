// MLC skip clone "Skip bad blocks MLC4": the pages of MLC2 (4 to 9, 126, 127)
// of logical block 0 stay unprogrammed.
#include "BBMgr_SkipMlcPages.h"
#include "Kernel.h"

class BBMgr_Skip_MLC4 : public BBMgr_SkipMlcPages {
public:
    BBMgr_Skip_MLC4(const BB_SCHEME_PARAMS& p, ULONG markOffset)
        : BBMgr_SkipMlcPages(p, markOffset, kMlc2Pages) {}
    BB_SCHEME_CONSTRUCT(BBMgr_Skip_MLC4)
    ~BBMgr_Skip_MLC4() override { dbgprintf("BBMgr_Skip_MLC4: dtor\n"); }
};

BB_SCHEME_REGISTER(BBMgr_Skip_MLC4, 0xb0, "Skip bad blocks MLC4", "..\\BBMgr_Skip_MLC4")
