// JX stored bad-block-table family (BBMgr_JxBbt.h): "Skip JX BBT MPF V2 2PBBT". As "Skip JX
// BBT MPF V2", but the table blocks carry the header and map in pages 0 and 1 only; their
// pages from 2 on come from the image.
#include "BBMgr_JxBbt.h"

namespace {
const BBMgr_JxBbtCore::Variant kRow = {"BBMgr_Skip_JX_BBT_MPF_V2_2PBBT: dtor\n", true, true, 2, 64, false};
}

class BBMgr_Skip_JX_BBT_MPF_V2_2PBBT : public BBMgr_JxBbtCore {
public:
    BBMgr_Skip_JX_BBT_MPF_V2_2PBBT(const BB_SCHEME_PARAMS& p, ULONG markOffset)
        : BBMgr_JxBbtCore(p, markOffset, kRow) {}
    BB_SCHEME_CONSTRUCT(BBMgr_Skip_JX_BBT_MPF_V2_2PBBT)
};

BB_SCHEME_REGISTER(BBMgr_Skip_JX_BBT_MPF_V2_2PBBT, 0x12f, "Skip JX BBT MPF V2 2PBBT",
                   "..\\BBMgr_Skip_JX_BBT_MPF_V2_2PBBT")
