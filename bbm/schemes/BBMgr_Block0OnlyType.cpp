// "Block 0 Only" (on BBMgr_Skip): programs logical block 0 alone. It selects block 0 for
// programming and deselects every other block; the job covers the whole range, without
// room kept for bad blocks, so the logical blocks it does not program may translate past
// the device end: those have no physical block (0xFFFFFFFF) rather than an error, so a
// read or verify of the range addresses nowhere for them.
#include "BBMgr_Skip.h"
#include "Kernel.h"

class BBMgr_Block0OnlyType : public BBMgr_Skip {
public:
    using BBMgr_Skip::BlockNumTranslate;
    BBMgr_Block0OnlyType(const BB_SCHEME_PARAMS& p, ULONG markOffset) : BBMgr_Skip(p, markOffset) {
        dbgprintf("BBMgr_Block0OnlyType: construct\n");
    }
    BB_SCHEME_CONSTRUCT(BBMgr_Block0OnlyType)

    void Initialize() override {
        dbgprintf("*******StdNand was built at %s*******************\n", __TIME__);
        BadBlockMgr::Initialize();
        m_flashapi_p->BlockSelectSet(1, 0, 1);
        // Every block after block 0 is left out, the last one included.
        for (ULONG b = 1; b < m_dev_blocks; ++b) m_flashapi_p->BlockSelectSet(1, b, 0);
        m_flashapi_p->BlockSelectCommit();
    }
    ULONG NumBlocksProgGet() override {
        return m_dev_blocks < m_img_blocks ? m_dev_blocks : m_img_blocks;
    }
    int BlockNumTranslate(ULONG logical, ULONG* phys, ULONG start) override {
        for (ULONG i = 0; i < MAX_SOCKET_NUM; ++i) {
            phys[i] = SkipMap(i, logical, start);
            if (phys[i] >= m_dev_blocks) phys[i] = 0xFFFFFFFFu;
        }
        return 0;
    }
    ~BBMgr_Block0OnlyType() override { dbgprintf("BBMgr_Block0OnlyType: dtor\n"); }
};

BB_SCHEME_REGISTER(BBMgr_Block0OnlyType, 0xd1, "Block 0 Only", "..\\BBMgr_Block0Only")
