// UBI image family (BBMgr_UbiImage.h): "UBIFS Multiple Partition Style", the oldest member.
// Header pages are the image's (page k + 1 of the header block, page bytes * (k + 1)); image
// data are programmed as they are; page 0 of every appended block gets the header page. An
// appended range that would run past the range is cut there, and block 0 then carries the
// last appended block's header on the device's last block (kept: its targets read it there).
#include "BBMgr_UbiImage.h"

class BBMgr_UBIFSMPF : public BBMgr_UbiImage {
public:
    BBMgr_UBIFSMPF(const BB_SCHEME_PARAMS& p, ULONG markOffset)
        : BBMgr_UbiImage(p, markOffset, kVariant) {}
    BB_SCHEME_CONSTRUCT(BBMgr_UBIFSMPF)

    static const Variant kVariant;
};

const BBMgr_UbiImage::Variant BBMgr_UBIFSMPF::kVariant = {
    "BBMgr_UBIFSMPF", "BBMgr_UBIFSMPF: dtor\n",
    "UBI Loading complete\n", HDR_IMAGE_PAGE,
    /*blankDataRule*/ false, /*appendedNeedsBlank*/ false, /*overflowIntoBlock0*/ true,
    /*blockZeroPage*/ false, /*deselectTail*/ true};

BB_SCHEME_REGISTER(BBMgr_UBIFSMPF, 0x11a, "UBIFS Multiple Partition Style", "..\\BBMgr_UBIFS")
