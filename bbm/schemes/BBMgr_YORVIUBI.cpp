// UBI image family (BBMgr_UbiImage.h): "YORVI UBI Style". Builds its erase-counter headers with
// every 32-bit word byte-reversed (the target's layout) and a BCH-4 spare code per sector;
// blank data blocks and blank appended blocks get them in page 0.
#include "BBMgr_UbiImage.h"

class BBMgr_YORVIUBI : public BBMgr_UbiImage {
public:
    BBMgr_YORVIUBI(const BB_SCHEME_PARAMS& p, ULONG markOffset)
        : BBMgr_UbiImage(p, markOffset, kVariant) {}
    BB_SCHEME_CONSTRUCT(BBMgr_YORVIUBI)

    static const Variant kVariant;
};

const BBMgr_UbiImage::Variant BBMgr_YORVIUBI::kVariant = {
    "BBMgr_YORVIUBI", "BBMgr_YORVIUBI: dtor\n",
    "UBI Loading complite\n", HDR_BUILT_REVERSED,
    /*blankDataRule*/ true, /*appendedNeedsBlank*/ true, /*overflowIntoBlock0*/ false,
    /*blockZeroPage*/ false, /*deselectTail*/ true};

BB_SCHEME_REGISTER(BBMgr_YORVIUBI, 0xfa, "YORVI UBI Style", "..\\BBMgr_YORVI_UBI")
