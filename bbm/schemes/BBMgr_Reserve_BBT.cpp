// Monahans relocation-table family (BBMgr_Monahans.h), "BBM_Reserve_BBT": the template
// (6-byte code) with one more bad-block rule: block 4015 must be good on every socket. A
// socket with it bad is reported once, and still gets its table. Its debug lines are those
// of the AtmelECC scheme, as the target prints them.
#include "BBMgr_Monahans.h"
#include "EccMonahans.h"

namespace {
const MonahansVariant kRow = {
    __FILE_NAME__,
    "BBMgr_Monahans_AtmelECC::Initialize () m_dev_word_size = #%dByte\n",
    "BBMgr_Monahans_AtmelECC: dtor\n",
    MonahansVariant::CODE_6BYTE, MonahansVariant::SET_MON,
    false, false, true, false,
};
}  // namespace

class BBMgr_Reserve_BBT : public BBMgr_MonahansCore {
public:
    BBMgr_Reserve_BBT(const BB_SCHEME_PARAMS& p, ULONG markOffset) : BBMgr_MonahansCore(p, markOffset, kRow) {}
    BB_SCHEME_CONSTRUCT(BBMgr_Reserve_BBT)
    // The shared code under the class's own name.
    void ECC_Monahans_6BYTE_2(const UCHAR* data, UCHAR* ecc, UCHAR width) { ECC_Monahans_6BYTE(data, ecc, width); }
};

BB_SCHEME_REGISTER(BBMgr_Reserve_BBT, 0x11e, "BBM_Reserve_BBT", "..\\BBMgr_Reserve_BBT")
