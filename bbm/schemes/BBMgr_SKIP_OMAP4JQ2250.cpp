// "SKIP OMAP4JQ2250": skip with logical block 0 fixed on block 0 and the full base
// acceptance check, so a bad block 0 fails the socket.
#include "BBMgr_SkipBlock0Fixed.h"
#include "Kernel.h"

class BBMgr_SKIP_OMAP4JQ2250 : public BBMgr_SkipBlock0Fixed {
public:
    using BBMgr_SkipBlock0Fixed::BBMgr_SkipBlock0Fixed;
    BB_SCHEME_CONSTRUCT(BBMgr_SKIP_OMAP4JQ2250)
    ~BBMgr_SKIP_OMAP4JQ2250() override { dbgprintf("BBMgr_SKIP_OMAP4JQ2250: dtor\n"); }
};

BB_SCHEME_REGISTER(BBMgr_SKIP_OMAP4JQ2250, 0xe4, "SKIP OMAP4JQ2250", "..\\BBMgr_SKIP_OMAP4JQ2250")
