// Subclass of the partition template: "QMP with BRCM ECC" is "Qualcomm Multiple Partition
// style" with debug-console lines of its own. It computes no ECC.
#include "BBMgr_QualcommMPF.h"
#include "Kernel.h"

class BBMgr_QMP_BRCM_ECC : public BBMgr_QualcommMPF {
public:
    BBMgr_QMP_BRCM_ECC(const BB_SCHEME_PARAMS& p, ULONG markOffset)
        : BBMgr_QualcommMPF(p, markOffset) {
        dbgprintf("BBMgr_QMP_BRCM_ECC construct\n");
    }
    BB_SCHEME_CONSTRUCT(BBMgr_QMP_BRCM_ECC)

    void Initialize() override {
        dbgprintf("BBMgr_QMP_BRCM_ECC Initialize()\n");
        BBMgr_QualcommMPF::Initialize();
    }
    ~BBMgr_QMP_BRCM_ECC() override { dbgprintf("BBMgr_QMP_BRCM_ECC Destruct()\n"); }
};

BB_SCHEME_REGISTER(BBMgr_QMP_BRCM_ECC, 0xe7, "QMP with BRCM ECC", "..\\BBMgr_QMPBRCMECC")
