// Partitioned family with stored tables: the template with an MPC8313 controller's table
// page (512 + 16-byte pages only): block states from byte 0, the complemented SmartMedia
// code of the 512 data bytes in spare bytes 6-8, "Bbt0"/"1tbB" at spare byte 11 and the
// version at spare byte 15, no filler. The two table blocks are pre-programmed (an image that ends below them
// still gets its tables); no table is read back.
#include "BBMgr_MpfTable.h"
#include "EccHamming.h"

namespace {

const StoredBbtFormat kMpc8313Table = {
    523, false,          // "Bbt0" at 523, version 527
    0, 0,
    2048, 528, 528,      // states of 2048 blocks in bytes 0-511
    &Compute512_MPC8313, 3,
    0, 512, 518, 3,      // one chunk, code at 518
    StoredBbtFormat::CODELOG_CHUNKS,
};

const MpfTableVariant kMpc8313 = {
    "BBMgr_GMPF_MPC8313_ECC_BBT",
    "BBMgr_GMPF_MPC8313_ECC_BBT was built on %s %s    Bbt-P?:%d dbg:%d",
    "BBT Enabled", true, 0, false,
    &kMpc8313Table, false, 2, true,
    MpfTableVariant::SELF_NOT_USED, 0,
};

}  // namespace

class BBMgr_GMPF_MPC8313_ECC_BBT : public BBMgr_MpfTable {
public:
    BBMgr_GMPF_MPC8313_ECC_BBT(const BB_SCHEME_PARAMS& p, ULONG markOffset)
        : BBMgr_MpfTable(p, markOffset, kMpc8313) {}
    BB_SCHEME_CONSTRUCT(BBMgr_GMPF_MPC8313_ECC_BBT)
};

BB_SCHEME_REGISTER(BBMgr_GMPF_MPC8313_ECC_BBT, 0x123, "Generic MPF NFC BBT ECC",
                   "..\\BBMgr_GMPF_MPC8313_ECC_BBT")
