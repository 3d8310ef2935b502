// Monahans relocation-table family (BBMgr_Monahans.h), "Monahans with InternalECC V2":
// "OMAP ECC Block Cnt" (default 1) splits the device: blocks below it carry the 6-byte
// software code (the table page in block 0 among them), blocks from it on the device's
// on-chip ECC (state 15). With a count of 0 or less the table page gets the 0xFF bytes of
// the on-chip scheme instead of the code.
#include "BBMgr_Monahans.h"
#include "EccMonahans.h"

namespace {
const MonahansVariant kRow = {
    __FILE_NAME__,
    "BBMgr_Monahans_InternalECC_V2::Initialize () m_dev_word_size = #%dByte\n",
    "BBMgr_Monahans_InternalECC_V2: dtor\n",
    MonahansVariant::CODE_OMAP, MonahansVariant::SET_MON,
    false, true, false, false,
};
}  // namespace

class BBMgr_Monahans_InternalECC_V2 : public BBMgr_MonahansCore {
public:
    BBMgr_Monahans_InternalECC_V2(const BB_SCHEME_PARAMS& p, ULONG markOffset)
        : BBMgr_MonahansCore(p, markOffset, kRow) {}
    BB_SCHEME_CONSTRUCT(BBMgr_Monahans_InternalECC_V2)
    // 38: a signed comparison, so a negative count puts every block under the on-chip ECC.
    int QueryExpOnChipECCState(int blk) override { return blk < m_omap_ecc_blocks ? 0 : 15; }
    // The shared code under the class's own name.
    void ECC_Monahans_6BYTE(const UCHAR* data, UCHAR* ecc, UCHAR width) { ::ECC_Monahans_6BYTE(data, ecc, width); }
};

BB_SCHEME_REGISTER(BBMgr_Monahans_InternalECC_V2, 0xe9, "Monahans with InternalECC V2",
                   "..\\BBMgr_Monahans_InternalECC_V2")
