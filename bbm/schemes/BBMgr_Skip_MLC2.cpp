// MLC skip clone "Skip bad blocks MLC2": pages 4 to 9, 126 and 127
// of logical block 0 stay unprogrammed.
#include "BBMgr_SkipMlcPages.h"
#include "Kernel.h"

class BBMgr_Skip_MLC2 : public BBMgr_SkipMlcPages {
public:
    BBMgr_Skip_MLC2(const BB_SCHEME_PARAMS& p, ULONG markOffset)
        : BBMgr_SkipMlcPages(p, markOffset, kMlc2Pages) {}
    BB_SCHEME_CONSTRUCT(BBMgr_Skip_MLC2)
    ~BBMgr_Skip_MLC2() override { dbgprintf("BBMgr_Skip_MLC2: dtor\n"); }
};

BB_SCHEME_REGISTER(BBMgr_Skip_MLC2, 0x8a, "Skip bad blocks MLC2", "..\\BBMgr_Skip_MLC2")
