// "Skip with Check image ECC": skip with logical block 0 fixed on block 0, a bad block 0
// accepted, and the erase run through the translation. Block 0 is therefore erased and
// programmed on every socket, bad or not: the target's boot ROM reads it there and its
// image carries the ECC that lets the boot ROM live with the bad bits.
#include "BBMgr_SkipBlock0Fixed.h"
#include "Kernel.h"

class BBMgr_Skip_with_Check_image_ECC : public BBMgr_SkipBlock0Fixed {
public:
    using BBMgr_SkipBlock0Fixed::BBMgr_SkipBlock0Fixed;
    BB_SCHEME_CONSTRUCT(BBMgr_Skip_with_Check_image_ECC)

    // The base acceptance check without its block-0 rule.
    int BadBlocksReadNotify() override { return BadListsCheck(false); }
    int NeedBBMStyleErase() override { return 1; }
    ~BBMgr_Skip_with_Check_image_ECC() override {
        dbgprintf("BBMgr_Skip_with_Check_image_ECC: dtor\n");
    }
};

BB_SCHEME_REGISTER(BBMgr_Skip_with_Check_image_ECC, 0xfe, "Skip with Check image ECC",
                   "..\\BBMgr_Skip_with_Check_image_ECC")
