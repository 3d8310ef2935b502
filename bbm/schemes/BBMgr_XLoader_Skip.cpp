// Partitioned family: "X-Loader Skip", "Generic Multiple Partition" under a class and an ID
// of its own.
#include "BBMgr_GenericMPF.h"

class BBMgr_XLoader_Skip : public BBMgr_GenericMPF {
public:
    using BBMgr_GenericMPF::BBMgr_GenericMPF;
    BB_SCHEME_CONSTRUCT(BBMgr_XLoader_Skip)
};

BB_SCHEME_REGISTER(BBMgr_XLoader_Skip, 0x72, "X-Loader Skip", "..\\BBMgr_X-Loader_Skip")
