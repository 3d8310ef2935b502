// Partition template copy "Yorvi Multiple Partition style": the template with 512-, 2048- and
// 4096-byte pages only (no 8192).
#include "BBMgr_QualcommMPF.h"
#include "Kernel.h"

class BBMgr_YorviKVEMPF : public BBMgr_QmpCore {
public:
    BBMgr_YorviKVEMPF(const BB_SCHEME_PARAMS& p, ULONG markOffset) : BBMgr_QmpCore(p, markOffset, kQmpTemplateTo4kRow) {}
    BB_SCHEME_CONSTRUCT(BBMgr_YorviKVEMPF)
    ~BBMgr_YorviKVEMPF() override { dbgprintf("BBMgr_YorviKVEMPF: dtor\n"); }
};

BB_SCHEME_REGISTER(BBMgr_YorviKVEMPF, 0x9a, "Yorvi Multiple Partition style", "..\\BBMgr_YorviKVEMPF")
