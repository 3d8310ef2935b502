// Partition template copy "Skip with mixed ECC": the sixteen QMP partitions as the template
// maps them, without a page-size check or a mark list, plus one rule for the target's boot
// loader: the blocks in front of partition 2 are programmed without the device's on-chip
// ECC, everything from partition 2's Start on with it (the algorithm then leaves their
// spare words out of verify and keeps off the Turbo-Lane path).
#include "BBMgr_QualcommMPF.h"
#include "Kernel.h"

class BBMgr_Skip_MixedECC : public BBMgr_QmpCore {
public:
    BBMgr_Skip_MixedECC(const BB_SCHEME_PARAMS& p, ULONG markOffset)
        : BBMgr_QmpCore(p, markOffset, kQmpPartitionsOnlyRow) {}
    BB_SCHEME_CONSTRUCT(BBMgr_Skip_MixedECC)

    // 38: 15 (on-chip ECC) from partition 2's Start on; an unused partition 2 (Start
    // 0xFFFFFFFF) leaves every block at 0.
    int QueryExpOnChipECCState(int blk) override {
        return ULONG(blk) < m_partStart[1] ? 0 : 15;
    }
    ~BBMgr_Skip_MixedECC() override { dbgprintf("BBMgr_Skip_MixedECC: dtor\n"); }
};

BB_SCHEME_REGISTER(BBMgr_Skip_MixedECC, 0x103, "Skip with mixed ECC", "..\\BBMgr_Skip_MixedECC")
