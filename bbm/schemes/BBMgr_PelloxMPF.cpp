// Partition template copy "Pellox Multiple Partition style": the template with a 64-entry mark
// list whatever the spare size, the DUT reserve line, any page size.
#include "BBMgr_QualcommMPF.h"
#include "Kernel.h"

class BBMgr_PelloxMPF : public BBMgr_QmpCore {
public:
    BBMgr_PelloxMPF(const BB_SCHEME_PARAMS& p, ULONG markOffset)
        : BBMgr_QmpCore(p, markOffset, kQmpList64Row) {}
    BB_SCHEME_CONSTRUCT(BBMgr_PelloxMPF)
    ~BBMgr_PelloxMPF() override { dbgprintf("BBMgr_PelloxMPF: dtor\n"); }
};

BB_SCHEME_REGISTER(BBMgr_PelloxMPF, 0xbe, "Pellox Multiple Partition style", "..\\BBMgr_PelloxMPF")
