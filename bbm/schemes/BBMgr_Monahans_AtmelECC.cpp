// Monahans relocation-table family (BBMgr_Monahans.h), "Monahans with AtmelECC": the
// template with two 3-byte Hamming codes per 512 bytes on the table page
// (ECC_Monahans_2_3BByte) and "ECC Byte Swap Enable", which keeps them in their natural
// byte order on x16 devices.
#include "BBMgr_Monahans.h"

namespace {
const MonahansVariant kRow = {
    __FILE_NAME__,
    "BBMgr_Monahans_AtmelECC::Initialize () m_dev_word_size = #%dByte\n",
    "BBMgr_Monahans_AtmelECC: dtor\n",
    MonahansVariant::CODE_2X3BYTE, MonahansVariant::SET_MON,
    true, false, false, false,
};
}  // namespace

class BBMgr_Monahans_AtmelECC : public BBMgr_MonahansCore {
public:
    BBMgr_Monahans_AtmelECC(const BB_SCHEME_PARAMS& p, ULONG markOffset) : BBMgr_MonahansCore(p, markOffset, kRow) {}
    BB_SCHEME_CONSTRUCT(BBMgr_Monahans_AtmelECC)
};

BB_SCHEME_REGISTER(BBMgr_Monahans_AtmelECC, 0xc9, "Monahans with AtmelECC", "..\\BBMgr_Monahans_AtmelECC")
