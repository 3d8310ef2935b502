// Skip with one extra logical block (see the header).
#include "BBMgr_SkipPlusOne.h"

int BBMgr_SkipPlusOne::BlockNumTranslate(ULONG logical, ULONG* phys) {
    return BlockNumTranslate(logical, phys, 0);
}

ULONG BBMgr_SkipPlusOne::NumBlocksProgGet() {
    const ULONG room = m_dev_blocks > m_blk_bad_max ? m_dev_blocks - m_blk_bad_max : 0;
    return (m_img_blocks < room ? m_img_blocks : room) + 1;
}

ULONG BBMgr_SkipPlusOne::NumBlocksReadGet() { return NumBlocksProgGet(); }

void BBMgr_SkipPlusOne::SwapBuff(UCHAR* buf, ULONG len) {
    for (ULONG i = 0; i < len; i += 2) {
        const UCHAR t = buf[i];
        buf[i] = buf[i + 1];
        buf[i + 1] = t;
    }
}
