// Monahans relocation-table family (BBMgr_Monahans.h), "Boot Rom": the same table for a
// boot ROM whose reserve is set by the job: "RBA area: Number of blocks" (R, required),
// "RBA area: Start block" (default the last R blocks) and "Reserved block direction" (1,
// the default: counted down from the block above the reserve; else up from its start). The
// table page always carries the boot-ROM BCH code, over the page buffer as it holds the
// words (no swap on x16), reversed into spare bytes 32 to 61. The last R blocks are the ones
// deselected, wherever the start block puts the reserve; a start block that puts it on the
// programmed blocks or past the device is refused.
#include "BBMgr_Monahans.h"

namespace {
const MonahansVariant kRow = {
    __FILE_NAME__,
    "BBMgr_BootRom::Initialize () m_dev_word_size = #%dByte\n",
    "BBMgr_Monahans: dtor\n",  // the template's line: the scheme names no other
    MonahansVariant::CODE_BOOTROM, MonahansVariant::SET_BOOTROM,
    false, false, false, false,
};
}  // namespace

class BBMgr_BootRom : public BBMgr_MonahansCore {
public:
    BBMgr_BootRom(const BB_SCHEME_PARAMS& p, ULONG markOffset) : BBMgr_MonahansCore(p, markOffset, kRow) {}
    BB_SCHEME_CONSTRUCT(BBMgr_BootRom)
};

BB_SCHEME_REGISTER(BBMgr_BootRom, 0xe1, "Boot Rom", "..\\BBMgr_BootRom")
