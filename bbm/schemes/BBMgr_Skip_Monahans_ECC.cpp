// Skip clone "Skip With Monahans ECC": the skip rule and nothing else; despite its name it
// computes no ECC (the image carries it).
#include "BBMgr_SkipClone.h"
#include "Kernel.h"

class BBMgr_Skip_Monahans_ECC : public BBMgr_SkipClone {
public:
    using BBMgr_SkipClone::BBMgr_SkipClone;
    BB_SCHEME_CONSTRUCT(BBMgr_Skip_Monahans_ECC)
    ~BBMgr_Skip_Monahans_ECC() override { dbgprintf("BBMgr_Skip_Monahans_ECC: dtor\n"); }
};

BB_SCHEME_REGISTER(BBMgr_Skip_Monahans_ECC, 0xc0, "Skip With Monahans ECC",
                   "..\\BBMgr_Skip_Monahans_ECC")
