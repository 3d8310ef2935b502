// Partition template copy "BBM_Grenlow": the template over 256 partitions ("QMP Partition 1
// Start" to "QMP Partition 256 Length", all 768 required, one commit per partition index,
// the tail rule at partition 256), for main areas of 512, 2048 or 4096 bytes.
#include "BBMgr_QualcommMPF.h"
#include "Kernel.h"

class BBMgr_Grenlow : public BBMgr_QmpCore {
public:
    enum { PARTS = 256 };
    BBMgr_Grenlow(const BB_SCHEME_PARAMS& p, ULONG markOffset)
        : BBMgr_QmpCore(p, markOffset, kQmpTemplateTo4kRow, PARTS) {}
    BB_SCHEME_CONSTRUCT(BBMgr_Grenlow)
    ~BBMgr_Grenlow() override { dbgprintf("BBMgr_Grenlow: dtor\n"); }
};

BB_SCHEME_REGISTER(BBMgr_Grenlow, 0x109, "BBM_Grenlow", "..\\BBMgr_Grenlow")
