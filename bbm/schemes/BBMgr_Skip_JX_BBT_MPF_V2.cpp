// JX stored bad-block-table family (BBMgr_JxBbt.h): "Skip JX BBT MPF V2". Sixteen QMP
// partitions, both table copies with the BCH-18 sector layout in pages 0-3 of their blocks
// (header, map, header, map), read back on later jobs.
#include "BBMgr_JxBbt.h"

namespace {
const BBMgr_JxBbtCore::Variant kRow = {"BBMgr_Skip_JX_BBT_MPF_V2: dtor\n", true, true, 4, 64, false};
}

class BBMgr_Skip_JX_BBT_MPF_V2 : public BBMgr_JxBbtCore {
public:
    BBMgr_Skip_JX_BBT_MPF_V2(const BB_SCHEME_PARAMS& p, ULONG markOffset) : BBMgr_JxBbtCore(p, markOffset, kRow) {}
    BB_SCHEME_CONSTRUCT(BBMgr_Skip_JX_BBT_MPF_V2)
};

BB_SCHEME_REGISTER(BBMgr_Skip_JX_BBT_MPF_V2, 0x110, "Skip JX BBT MPF V2", "..\\BBMgr_Skip_JX_BBT_MPF_V2")
