// MediaTek file-transfer family: "MTK File Trans format", the family core as it stands
// (BBMgr_MtkFileTrans.h): MFlag keys, the file-transfer code map and partition page with a
// 16-bit count, version-1 spare bytes.
#include "BBMgr_MtkFileTrans.h"
#include "Kernel.h"

class BBMgr_MTK : public BBMgr_MtkFileTrans {
public:
    BBMgr_MTK(const BB_SCHEME_PARAMS& p, ULONG markOffset) : BBMgr_MtkFileTrans(p, markOffset, false) {
        dbgprintf("BBMgr_MTK: ctor\n");
    }
    BB_SCHEME_CONSTRUCT(BBMgr_MTK)
    ~BBMgr_MTK() override { dbgprintf("BBMgr_MTK: dtor\n"); }
};

BB_SCHEME_REGISTER(BBMgr_MTK, 0x63, "MTK File Trans format", "..\\BBMgr_MTK")
