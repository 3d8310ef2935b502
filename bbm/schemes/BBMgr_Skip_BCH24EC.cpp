// "Skip BCH24-EC": "Skip Bad Blocks" as a subclass with only its own destructor line; it
// computes no ECC (the image carries it).
#include "BBMgr_Skip.h"
#include "Kernel.h"

class BBMgr_Skip_BCH24EC : public BBMgr_Skip {
public:
    using BBMgr_Skip::BBMgr_Skip;
    BB_SCHEME_CONSTRUCT(BBMgr_Skip_BCH24EC)
    ~BBMgr_Skip_BCH24EC() override { dbgprintf("BBMgr_Skip_BCH24EC: dtor\n"); }
};

BB_SCHEME_REGISTER(BBMgr_Skip_BCH24EC, 0xfb, "Skip BCH24-EC", "..\\BBMgr_Skip_BCH24EC")
