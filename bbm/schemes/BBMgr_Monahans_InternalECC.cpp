// Monahans relocation-table family (BBMgr_Monahans.h), "Monahans with InternalECC": the
// template under the device's on-chip ECC. Every block reports on-chip ECC state 15 (so the
// device algorithm leaves the Turbo-Lane path and the spare bytes to the device), and the
// coded table page only sets spare bytes 8 to 15 of every 16 to 0xFF.
#include "BBMgr_Monahans.h"

namespace {
const MonahansVariant kRow = {
    __FILE_NAME__,
    "BBMgr_Monahans_InternalECC::Initialize () m_dev_word_size = #%dByte\n",
    "BBMgr_Monahans_InternalECC: dtor\n",
    MonahansVariant::CODE_ONCHIP, MonahansVariant::SET_MON,
    false, false, false, false,
};
}  // namespace

class BBMgr_Monahans_InternalECC : public BBMgr_MonahansCore {
public:
    BBMgr_Monahans_InternalECC(const BB_SCHEME_PARAMS& p, ULONG markOffset) : BBMgr_MonahansCore(p, markOffset, kRow) {}
    BB_SCHEME_CONSTRUCT(BBMgr_Monahans_InternalECC)
    // 38
    int QueryExpOnChipECCState(int blk) override {
        (void)blk;
        return 15;
    }
};

BB_SCHEME_REGISTER(BBMgr_Monahans_InternalECC, 0xe6, "Monahans with InternalECC", "..\\BBMgr_Monahans_InternalECC")
