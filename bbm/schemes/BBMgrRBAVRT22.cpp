// Reserved-area family: "RBAVRT22", the family template BBMgrRBAVRT25 with the layout row
// of a 4096-block device (table blocks 3952 and 3953, RBA from 3968).
#include "BBMgrRBAVRT25.h"

class BBMgrRBAVRT22 : public BBMgrRBAVRT25 {
public:
    using BBMgrRBAVRT25::BBMgrRBAVRT25;
    BB_SCHEME_CONSTRUCT(BBMgrRBAVRT22)

    static const Layout kLayout22;
    void Initialize() override { InitializeLayout(kLayout22); }
};

const BBMgrRBAVRT25::Layout BBMgrRBAVRT22::kLayout22 = {0, 3952, 3952, 3953, 3968};

BB_SCHEME_REGISTER(BBMgrRBAVRT22, 0x118, "RBAVRT22", "..\\BBMgr_RBA_VRT22")
