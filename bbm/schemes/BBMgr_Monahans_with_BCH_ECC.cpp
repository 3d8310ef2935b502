// Monahans relocation-table family (BBMgr_Monahans.h), "Monahans with BCH ECC": the
// template with the boot ROM's 30-byte BCH code (CalBootRomEcc) over the table page's
// main area and spare bytes 0 to 31, stored reversed in spare bytes 32 to 61. On x16 the
// code is taken over a pair-swapped copy of the page (the device's byte order) and stored
// with each pair exchanged. Only 2048-byte main areas are served when the page is coded.
// It prints the template's debug lines.
#include "BBMgr_Monahans.h"

namespace {
const MonahansVariant kRow = {
    __FILE_NAME__,
    "BBMgr_Monahans::Initialize () m_dev_word_size = #%dByte\n",
    "BBMgr_Monahans: dtor\n",
    MonahansVariant::CODE_BOOTROM, MonahansVariant::SET_MON,
    false, false, false, true,
};
}  // namespace

class BBMgr_Monahans_with_BCH_ECC : public BBMgr_MonahansCore {
public:
    BBMgr_Monahans_with_BCH_ECC(const BB_SCHEME_PARAMS& p, ULONG markOffset)
        : BBMgr_MonahansCore(p, markOffset, kRow) {}
    BB_SCHEME_CONSTRUCT(BBMgr_Monahans_with_BCH_ECC)
};

BB_SCHEME_REGISTER(BBMgr_Monahans_with_BCH_ECC, 0xf8, "Monahans with BCH ECC", "..\\BBMgr_Monahans_with_BCH_ECC")
