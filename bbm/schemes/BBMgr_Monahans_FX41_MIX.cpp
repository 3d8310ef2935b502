// "Monahans_FX41_MIX", a FlashFX 4.1 composite (frame in BBMgr_Fx41Composite.h): the first M
// blocks ("MONFX41_MIX: Monahans blocks", 6) are the Monahans relocation-table scheme's
// (0x6c, built over the whole chip, which lists every bad block), blocks M to D - R - 1 the
// FlashFX scheme's, and the last R ("MON: Number of Reserved blocks", M - 1) the Monahans
// reserve. Blocks from M on are programmed under the device's on-chip ECC.
#include <cstdio>
#include <cstring>

#include "BBMgr_Fx41Composite.h"
#include "ErrorCodes.h"
#include "Kernel.h"

namespace {
const BBMgr_Fx41Composite::Layout kLayout = {"BBMgr_Monahans_FX41_MIX", 0x6c, "Monahans not contructed", true};
}

class BBMgr_Monahans_FX41_MIX : public BBMgr_Fx41Composite {
public:
    BB_SCHEME_CONSTRUCT(BBMgr_Monahans_FX41_MIX)
    using BBMgr_Fx41Composite::Construct;
    BBMgr_Monahans_FX41_MIX(const BB_SCHEME_PARAMS& p, ULONG mark) : BBMgr_Fx41Composite(p, mark, kLayout) {}

    void Initialize() override {
        dbgprintf("BBMgr_Monahans_FX41_MIX::Initialize () m_dev_word_size = #%dByte\n", int(m_dev_word_size));
        BadBlockMgr::Initialize();
        if (m_main_bytes != 2048) BB_RAISE(ERR_ALG_FAILED, "Only 2048 page devices supportted by this BBM now");
        ULONG M = 6;
        m_flashapi_p->SpecialFeatureGet("MONFX41_MIX: Monahans blocks", &M);
        ULONG R = M - 1;
        m_flashapi_p->SpecialFeatureGet("MON: Number of Reserved blocks", &R);
        m_monahans_blocks = M;
        m_reserved_blocks = R;
        char line[160];
        std::snprintf(line, sizeof line,
                      "Monahans Managed Area takes #%d blocks(in the front of the chip) and reserved #%d "
                      "blocks for BB(at the end of the chip)\n",
                      int(M), int(R));
        MgrLogMsg(line, int(std::strlen(line)));
        // The FlashFX area [M, D - R) and its image part must not be empty or wrap.
        if (M == 0 || R >= m_dev_blocks || M >= m_dev_blocks - R || M + R >= m_img_blocks)
            BB_RAISEF(ERR_ALG_FAILED,
                      "MONFX41_MIX: Monahans blocks (%u) and reserved blocks (%u) leave no FlashFX area "
                      "in %u blocks",
                      unsigned(M), unsigned(R), unsigned(m_img_blocks < m_dev_blocks ? m_img_blocks : m_dev_blocks));
        InnersStart(M, m_dev_blocks - R, m_img_blocks - (R + M), M, 0);
    }

    int QueryExpOnChipECCState(int blk) override { return ULONG(blk) < m_monahans_blocks ? 0 : 15; }

private:
    ULONG m_monahans_blocks = 6;  // M
    ULONG m_reserved_blocks = 5;  // R
};

BB_SCHEME_REGISTER(BBMgr_Monahans_FX41_MIX, 0xec, "Monahans_FX41_MIX", "..\\BBMgr_Monahans_FX41_MIX")
