// Must not compile: a subclass of a scheme registered without a Construct of its own would
// register its base's constructor. With GUARD_CONTROL it has one and compiles.
#include "BBMgr_Skip.h"

class BBMgr_NoOwnConstruct : public BBMgr_Skip {
public:
    using BBMgr_Skip::BBMgr_Skip;
#ifdef GUARD_CONTROL
    BB_SCHEME_CONSTRUCT(BBMgr_NoOwnConstruct)
#endif
};

BB_SCHEME_REGISTER(BBMgr_NoOwnConstruct, 0x7EF0, "No own Construct", "..\\BBMgr_NoOwnConstruct")
