// Samsung GBBM family: Udra GBBM 2.2, the KTP scheme (BBMgr_GBBM22_KTPImageFormat.h) that
// builds its control blocks, replacements and pages again whenever block 0, page 0 is asked
// for, so every pass over the image starts from fresh pages.
#include "BBMgr_GBBM22_KTPImageFormat.h"
#include "ErrorCodes.h"

class BBMgr_GBBM22_Udra : public BBMgr_GBBM22_KTPImageFormat {
public:
    BBMgr_GBBM22_Udra(const BB_SCHEME_PARAMS& p, ULONG markOffset)
        : BBMgr_GBBM22_KTPImageFormat(p, markOffset, "BBMgr_GBBM22_Udra") {}
    BB_SCHEME_CONSTRUCT(BBMgr_GBBM22_Udra)

    void PageDataGet(ULONG blk, ULONG page, DATA_MODE_E& mode, UCHAR** data,
                     ImagePageInfo& info) override {
        if (blk > NumBlocksProgGet() || page >= m_pages_per_blk) BB_RAISE(ERR_OUT_OF_RANGE, NULL);
        // A socket failure the host refused during the rebuild fails the operation here, as
        // it fails the bad-block scan.
        if (blk == 0 && page == 0 && PCBBufferGenerate() != 0)
            BB_RAISE(ERR_ALG_FAILED, "Control blocks rebuild: a socket failure report was refused");
        BBMgr_GBBM22_KTPImageFormat::PageDataGet(blk, page, mode, data, info);
    }
};

BB_SCHEME_REGISTER(BBMgr_GBBM22_Udra, 0x70, "Udra GBBM v2.2", "..\\BBMgr_GBBM22_Udra")
