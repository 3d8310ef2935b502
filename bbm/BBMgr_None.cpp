// "None": the image goes one to one onto the device and any bad blocks are accepted.
#include "BBMarkerOffset.h"
#include "BadBlockMgr.h"
#include "ErrorCodes.h"
#include "Kernel.h"

class BBMgr_None : public BadBlockMgr {
public:
    BBMgr_None(const BB_SCHEME_PARAMS& p, ULONG markOffset) : BadBlockMgr(p, markOffset) {
        const ULONG offset = BB_MARKER_OFFSET_SETTING();
        if (offset != 0) m_bbmark_offset = offset;
    }
    BB_SCHEME_CONSTRUCT(BBMgr_None)

    int BlockNumTranslate(ULONG logical, ULONG* phys) override {
        for (int i = 0; i < MAX_SOCKET_NUM; ++i) phys[i] = logical;
        return 0;
    }
    ULONG NumBlocksProgGet() override {
        return m_dev_blocks < m_img_blocks ? m_dev_blocks : m_img_blocks;
    }
    ULONG NumBlocksReadGet() override { return m_img_blocks; }
    int BadBlocksReadNotify() override { return 0; }
    ~BBMgr_None() override { dbgprintf("BBMgr_None: dtor\n"); }
};

BB_SCHEME_REGISTER(BBMgr_None, 0x0, "None", "..\\BBMgr_None")
