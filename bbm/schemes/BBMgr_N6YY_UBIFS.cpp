// UBI image family (BBMgr_UbiImage.h): "N6YY UBIFS Style". As "YORVI UBI Style", but each UBI
// partition's header page is page k + 1 of the image's header block (at 2112 * (k + 1), the
// 2048 + 64-byte page its images are made for), taken as it is: no code, no swap.
#include "BBMgr_UbiImage.h"

class BBMgr_N6YY_UBIFS : public BBMgr_UbiImage {
public:
    BBMgr_N6YY_UBIFS(const BB_SCHEME_PARAMS& p, ULONG markOffset)
        : BBMgr_UbiImage(p, markOffset, kVariant) {}
    BB_SCHEME_CONSTRUCT(BBMgr_N6YY_UBIFS)

    static const Variant kVariant;
};

const BBMgr_UbiImage::Variant BBMgr_N6YY_UBIFS::kVariant = {
    "BBMgr_N6YY_UBIFS", "BBMgr_N6YY_UBIFS: dtor\n",
    "UBI Loading complite\n", HDR_IMAGE_2112,
    /*blankDataRule*/ true, /*appendedNeedsBlank*/ true, /*overflowIntoBlock0*/ false,
    /*blockZeroPage*/ false, /*deselectTail*/ true};

BB_SCHEME_REGISTER(BBMgr_N6YY_UBIFS, 0x104, "N6YY UBIFS Style", "..\\BBMgr_N6YY_UBIFS")
