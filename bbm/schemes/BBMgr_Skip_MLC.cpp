// MLC skip clone "Skip Bad Blocks for MLC": pages 2 to 5, 126 and 127
// of logical block 0 stay unprogrammed.
#include "BBMgr_SkipMlcPages.h"
#include "Kernel.h"

class BBMgr_Skip_MLC : public BBMgr_SkipMlcPages {
public:
    BBMgr_Skip_MLC(const BB_SCHEME_PARAMS& p, ULONG markOffset)
        : BBMgr_SkipMlcPages(p, markOffset, kMlcPages) {}
    BB_SCHEME_CONSTRUCT(BBMgr_Skip_MLC)
    ~BBMgr_Skip_MLC() override { dbgprintf("BBMgr_Skip_MLC: dtor\n"); }
};

BB_SCHEME_REGISTER(BBMgr_Skip_MLC, 0x62, "Skip Bad Blocks for MLC", "..\\BBMgr_Skip_MLC")
