// UBI image family (BBMgr_UbiImage.h): "YORVI TK3325W Ubi Style". Erase-counter headers in the
// natural UBI layout with a BCH-8 spare code, and in page 0 of block 0 a page per socket whose
// record gives the page numbers of partitions 1 and 2 on that socket. Fixed to 2048 + 64-byte
// pages with 64 pages per block; other shapes are refused. Its destructor line names
// BBMgr_YORVIUBI, as the target's tools have always logged it.
#include "BBMgr_UbiImage.h"

class BBMgr_TK3325W_MICRON_UBI : public BBMgr_UbiImage {
public:
    BBMgr_TK3325W_MICRON_UBI(const BB_SCHEME_PARAMS& p, ULONG markOffset)
        : BBMgr_UbiImage(p, markOffset, kVariant) {}
    BB_SCHEME_CONSTRUCT(BBMgr_TK3325W_MICRON_UBI)

    static const Variant kVariant;
};

const BBMgr_UbiImage::Variant BBMgr_TK3325W_MICRON_UBI::kVariant = {
    "BBMgr_TK3325W_MICRON_UBI", "BBMgr_YORVIUBI: dtor\n",
    "UBI Loading complite\n", HDR_BUILT_NATURAL,
    /*blankDataRule*/ true, /*appendedNeedsBlank*/ true, /*overflowIntoBlock0*/ false,
    /*blockZeroPage*/ true, /*deselectTail*/ false};

BB_SCHEME_REGISTER(BBMgr_TK3325W_MICRON_UBI, 0xfd, "YORVI TK3325W Ubi Style",
                   "..\\BBMgr_TK3320W_MICRON_UBI")
