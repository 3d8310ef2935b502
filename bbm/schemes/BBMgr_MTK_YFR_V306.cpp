// MediaTek YFR family: "MTK YFR/GA7/DU4 Style V306", the YFR layout (BBMgr_MTK_YFR.h) with
// the revision's switches: a B-Image after the U-Image, FMD5 partitions rotated by one
// (attribute 0x40), the Ex-Header patched into each Ex-Header block's own pages, remap
// records kept per device set, and no debug traces.
#include "BBMgr_MTK_YFR.h"

class BBMgr_MTK_YFR_V306 : public BBMgr_MTK_YFR {
public:
    BBMgr_MTK_YFR_V306(const BB_SCHEME_PARAMS& p, ULONG markOffset) : BBMgr_MTK_YFR(p, markOffset, true) {}
    BB_SCHEME_CONSTRUCT(BBMgr_MTK_YFR_V306)
};

BB_SCHEME_REGISTER(BBMgr_MTK_YFR_V306, 0xB9, "MTK YFR/GA7/DU4 Style V306", "..\\BBMgr_MTK_YFR_V306")
