// Qualcomm EFS family, "Qualcomm MSM EFS Skip": the MSM6100 EFS layout with the gap mapped:
// the gap's logical blocks take the good blocks after the boot/code data while they stay
// below the device FS start; those that would reach it leave the erase selection and have
// no block. A bad device FS start block is skipped.
#include "BBMgr_QualcommEFS.h"
#include "Kernel.h"

namespace {
const EfsRules kRules = {false, false, true};
}  // namespace

class BBMgr_QualcommSkipEFS : public BBMgr_EfsCore {
public:
    BBMgr_QualcommSkipEFS(const BB_SCHEME_PARAMS& p, ULONG markOffset)
        : BBMgr_EfsCore(p, markOffset, kRules) {}
    BB_SCHEME_CONSTRUCT(BBMgr_QualcommSkipEFS)
    ~BBMgr_QualcommSkipEFS() override { dbgprintf("BBMgr_QualcommSkipEFS: dtor\n"); }
};

BB_SCHEME_REGISTER(BBMgr_QualcommSkipEFS, 0x2b, "Qualcomm MSM EFS Skip",
                   "..\\BBMgr_QualcommSkipEFS")
