// Skip clone "Skip Bad Blocks within PrivateArea": the skip rule over the whole device, the
// job limited to the "Blocks of Private Area" setting. A logical block of the area may land
// beyond the area's last block when bad blocks lie inside it; only the device end is a limit.
#include "BBMgr_SkipClone.h"
#include "ErrorCodes.h"
#include "Kernel.h"

class BBMgr_Skip_PRA : public BBMgr_SkipClone {
public:
    using BBMgr_SkipClone::BBMgr_SkipClone;
    BB_SCHEME_CONSTRUCT(BBMgr_Skip_PRA)

    void Initialize() override {
        dbgprintf("BBMgr_Skip_PRA::Initialize ()\n");
        BadBlockMgr::Initialize();
        if (m_spare_words != 64)
            BB_RAISE(ERR_ALG_FAILED, "Only Large page devices supportted by this BBM now");
        m_dwPrivateAreaBlocks = 33;
        if (!m_flashapi_p->SpecialFeatureGet("Blocks of Private Area", &m_dwPrivateAreaBlocks))
            BB_RAISE(ERR_ALG_FAILED, "Missed Special Feature 'Blocks of Private Area'");
        if (m_dwPrivateAreaBlocks > m_dev_blocks - m_blk_bad_max)
            BB_RAISE(ERR_ALG_FAILED, "the value of 'Blocks of Private Area' is over range!");
        dbgprintf("Blocks of Private Area=#%d\n", int(m_dwPrivateAreaBlocks));
    }
    ULONG NumBlocksProgGet() override {
        return m_img_blocks < m_dwPrivateAreaBlocks ? m_img_blocks : m_dwPrivateAreaBlocks;
    }
    ~BBMgr_Skip_PRA() override { dbgprintf("BBMgr_Skip_PRA: dtor\n"); }

    ULONG m_dwPrivateAreaBlocks = 33;
};

BB_SCHEME_REGISTER(BBMgr_Skip_PRA, 0x6b, "Skip Bad Blocks within PrivateArea",
                   "..\\BBMgr_Skip_PrivateArea")
