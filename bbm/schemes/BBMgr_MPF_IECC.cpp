// Partitioned family with stored tables: "MPF IECC", the template without a table, every
// used partition skip-mapped; from the job-set block on, blocks are handled with the
// device's on-chip ECC.
#include "BBMgr_MpfTable.h"

namespace {

const MpfTableVariant kIecc = {
    "BBMgr_MPF_IECC",
    "BBMgr_MPF_IECC was built on %s %s  Int. ECC Block# :%d dbg:%d",
    "Internal ECC Starting Block #", true, 0, true,
    NULL, false, 0, false,
    MpfTableVariant::SELF_NUMBER, 0,
};

}  // namespace

class BBMgr_MPF_IECC : public BBMgr_MpfTable {
public:
    BBMgr_MPF_IECC(const BB_SCHEME_PARAMS& p, ULONG markOffset)
        : BBMgr_MpfTable(p, markOffset, kIecc) {}
    BB_SCHEME_CONSTRUCT(BBMgr_MPF_IECC)

    // 38: 15 (on-chip ECC) from the internal-ECC start block on.
    int QueryExpOnChipECCState(int blk) override {
        return ULONG(blk) >= m_tableSwitch ? 15 : 0;
    }
};

BB_SCHEME_REGISTER(BBMgr_MPF_IECC, 0x101, "MPF IECC", "..\\BBMgr_MPF_IECC")
