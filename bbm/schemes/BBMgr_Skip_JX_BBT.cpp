// JX stored bad-block-table family (BBMgr_JxBbt.h): "Skip_JX_BBT", the older form. The image
// is skip-mapped from block 0; the table pages (pages 0 and 1 of both table blocks) carry the
// software Hamming value in the spare when "Hardware ECC" is 0; no read-back.
#include "BBMgr_JxBbt.h"

namespace {
const BBMgr_JxBbtCore::Variant kRow = {"BBMgr_JX_BBT: dtor\n", false, false, 2, 31, false};
}

class BBMgr_JX_BBT : public BBMgr_JxBbtCore {
public:
    BBMgr_JX_BBT(const BB_SCHEME_PARAMS& p, ULONG markOffset) : BBMgr_JxBbtCore(p, markOffset, kRow) {}
    BB_SCHEME_CONSTRUCT(BBMgr_JX_BBT)
};

BB_SCHEME_REGISTER(BBMgr_JX_BBT, 0xe3, "Skip_JX_BBT", "..\\BBMgr_Skip_JX_BBT")
