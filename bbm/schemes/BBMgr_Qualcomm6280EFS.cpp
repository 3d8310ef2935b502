// Qualcomm EFS family, "Qualcomm MSM6280 EFS style": the MSM6100 EFS scheme with another
// acceptance rule: a socket may hold at most m_dwPadBlocks listed bad blocks in the whole
// device (and no more than the job's maximum); a bad device FS start block is skipped.
#include "BBMgr_QualcommEFS.h"
#include "Kernel.h"

namespace {
const EfsRules kRules = {true, false, false};
}  // namespace

class BBMgr_Qualcomm6280EFS : public BBMgr_QualcommEFS {
public:
    BBMgr_Qualcomm6280EFS(const BB_SCHEME_PARAMS& p, ULONG markOffset)
        : BBMgr_QualcommEFS(p, markOffset, kRules) {}
    BB_SCHEME_CONSTRUCT(BBMgr_Qualcomm6280EFS)
    ~BBMgr_Qualcomm6280EFS() override { dbgprintf("BBMgr_Qualcomm6280EFS: dtor\n"); }
};

BB_SCHEME_REGISTER(BBMgr_Qualcomm6280EFS, 0x38, "Qualcomm MSM6280 EFS style",
                   "..\\BBMgr_Qualcomm6280EFS")
