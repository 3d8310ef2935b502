// Skip clone "Mirvel Navigation Skip": exactly the skip rule of "Skip Bad Blocks", carried
// in slot 2 itself.
#include "BBMgr_SkipClone.h"
#include "Kernel.h"

class BBMgr_Mirvel_Nav_Skip : public BBMgr_SkipCloneCore {
public:
    using BBMgr_SkipCloneCore::BBMgr_SkipCloneCore;
    BB_SCHEME_CONSTRUCT(BBMgr_Mirvel_Nav_Skip)

    int BlockNumTranslate(ULONG logical, ULONG* phys) override {
        SkipTranslate(logical, phys, 0);
        return 0;
    }
    ~BBMgr_Mirvel_Nav_Skip() override { dbgprintf("BBMgr_Mirvel_Nav_Skip: dtor\n"); }
};

BB_SCHEME_REGISTER(BBMgr_Mirvel_Nav_Skip, 0x17, "Mirvel Navigation Skip",
                   "..\\BBMgr_Mirvel_Nav_Skip")
