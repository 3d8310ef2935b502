// JX stored bad-block-table family (BBMgr_JxBbt.h): "Skip_JX_BBT_MPF", the older form with
// the sixteen QMP partitions: the program selection is every partition's data and the two
// table blocks; software Hamming value as "Skip_JX_BBT"; no read-back.
#include "BBMgr_JxBbt.h"

namespace {
const BBMgr_JxBbtCore::Variant kRow = {"BBMgr_JX_BBT_MPF: dtor\n", true, false, 2, 31, true};
}

class BBMgr_JX_BBT_MPF : public BBMgr_JxBbtCore {
public:
    BBMgr_JX_BBT_MPF(const BB_SCHEME_PARAMS& p, ULONG markOffset) : BBMgr_JxBbtCore(p, markOffset, kRow) {}
    BB_SCHEME_CONSTRUCT(BBMgr_JX_BBT_MPF)
};

BB_SCHEME_REGISTER(BBMgr_JX_BBT_MPF, 0xf4, "Skip_JX_BBT_MPF", "..\\BBMgr_Skip_JX_BBT_MPF")
