// MediaTek file-transfer family: "MTK NAND FDM 4.5", the family core (BBMgr_MtkFileTrans.h)
// with MRFlag tags ("ENFB", "RESB"), Max blocks, a 32-bit partition-page count, "Version"
// 2 spare bytes and, with "Feature set" bit 0 clear, the FOTA code placement and pages.
#include "BBMgr_MtkFileTrans.h"
#include "Kernel.h"

class BBMgr_MTK_FDM45 : public BBMgr_MtkFileTrans {
public:
    BBMgr_MTK_FDM45(const BB_SCHEME_PARAMS& p, ULONG markOffset)
        : BBMgr_MtkFileTrans(p, markOffset, true) {
        dbgprintf("BBMgr_MTK_FDM45: ctor\n");
    }
    BB_SCHEME_CONSTRUCT(BBMgr_MTK_FDM45)
    ~BBMgr_MTK_FDM45() override { dbgprintf("BBMgr_MTK_FDM45: dtor\n"); }
};

BB_SCHEME_REGISTER(BBMgr_MTK_FDM45, 0x9d, "MTK NAND FDM 4.5", "..\\BBMgr_MTK_FDM45")
