// "Qualcomm V2.1 FlashFXPro 4", a FlashFX 4.1 composite (frame in BBMgr_Fx41Composite.h):
// the Qualcomm v2.1 scheme (0x73, over the whole chip) holds every logical block below
// FX + D, FX the start of the last partition and D the data offset in blocks; the FlashFX
// scheme, its block 0 at chip block FX, holds the file system from logical FX + D on and its
// two map blocks. Bad blocks below FX are the Qualcomm scheme's, the others the FlashFX
// scheme's. Every block is programmed without the device's on-chip ECC.
#include <cstdio>

#include "BBMgr_Fx41Composite.h"
#include "ErrorCodes.h"
#include "Kernel.h"

namespace {
const BBMgr_Fx41Composite::Layout kLayout = {"BBMgr_QualcommMPF_21_FX4", 0x73, "QualcommMPF V2.1 not contructed",
                                             false};
}

class BBMgr_QualcommMPF_21_FX4 : public BBMgr_Fx41Composite {
public:
    BB_SCHEME_CONSTRUCT(BBMgr_QualcommMPF_21_FX4)
    using BBMgr_Fx41Composite::Construct;
    BBMgr_QualcommMPF_21_FX4(const BB_SCHEME_PARAMS& p, ULONG mark) : BBMgr_Fx41Composite(p, mark, kLayout) {}

    void Initialize() override {
        dbgprintf("BBMgr_QualcommMPF_21_FX4::Initialize () m_dev_word_size = #%dByte\n", int(m_dev_word_size));
        BadBlockMgr::Initialize();
        if (m_main_bytes != 2048) BB_RAISE(ERR_ALG_FAILED, "Only 2048 page devices supportted by this BBM now");
        ULONG n = 0;
        BB_SETTING("QMP Max Partitions", &n);
        if (n == 0) BB_RAISE(ERR_ALG_FAILED, "Image Error: Number of Partitions set to 0.");
        char key[40];
        std::snprintf(key, sizeof key, "QMP Partition %d Start", int(n - 1));
        BB_SETTING(key, &m_FXstartBlock);
        BB_SETTING("QMP Data Offset", &m_data_offset);
        const u64 blockWords = u64(m_main_words + m_spare_words) * m_pages_per_blk;
        m_data_offset_blocks = ULONG(m_data_offset / blockWords);
        char line[48];
        std::snprintf(line, sizeof line, "m_FXstartBlock= #%d \n", int(m_FXstartBlock));
        m_flashapi_p->EvtLogPost(line);
        dbgprintf("m_dev_blocks= %d\n", int(m_dev_blocks));
        // The file system needs blocks of its own on the chip and in the image.
        const ULONG FX = m_FXstartBlock;
        if (FX >= m_dev_blocks || FX >= m_img_blocks || m_data_offset_blocks > m_dev_blocks - FX)
            BB_RAISEF(ERR_ALG_FAILED, "%s = %u (data offset %u blocks) leaves no FlashFX area in %u blocks", key,
                      unsigned(FX), unsigned(m_data_offset_blocks),
                      unsigned(m_img_blocks < m_dev_blocks ? m_img_blocks : m_dev_blocks));
        InnersStart(FX, m_dev_blocks, m_img_blocks - FX, FX + m_data_offset_blocks, m_data_offset_blocks);
        // An offset past the FlashFX user blocks would hand the map blocks to the v2.1 scheme
        // while their page 0 still gets the map page.
        if (FX + m_data_offset_blocks > MapBlock())
            BB_RAISEF(ERR_ALG_FAILED, "QMP Data Offset = %u blocks reaches the FlashFX map blocks at logical %u",
                      unsigned(m_data_offset_blocks), unsigned(MapBlock()));
    }

    int QueryExpOnChipECCState(int blk) override {
        (void)blk;
        return 0;
    }

private:
    ULONG m_FXstartBlock = 0;        // FX
    ULONG m_data_offset = 0;         // "QMP Data Offset", bus words
    ULONG m_data_offset_blocks = 0;  // D
};

BB_SCHEME_REGISTER(BBMgr_QualcommMPF_21_FX4, 0x117, "Qualcomm V2.1 FlashFXPro 4", "..\\BBMgr_QualcommMPF_21_FlashFX_Pro_4")
