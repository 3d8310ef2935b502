// Skip clones: the skip rule carried by schemes built on BadBlockMgr (see BBMgr_SkipClone.h).
#include "BBMgr_SkipClone.h"

#include "ErrorCodes.h"

ULONG BBMgr_SkipCloneCore::NumBlocksProgGet() {
    const ULONG fit = m_dev_blocks - m_blk_bad_max;
    return m_img_blocks < fit ? m_img_blocks : fit;
}

ULONG BBMgr_SkipCloneCore::NumBlocksReadGet() { return NumBlocksProgGet(); }

void BBMgr_SkipCloneCore::SkipTranslate(ULONG logical, ULONG* phys, ULONG start) {
    for (ULONG i = 0; i < MAX_SOCKET_NUM; ++i) {
        phys[i] = SkipMap(i, logical, start);
        if (phys[i] >= m_dev_blocks) BB_RAISE(ERR_OUT_OF_RANGE, NULL);
    }
}

int BBMgr_SkipClone::BlockNumTranslate(ULONG logical, ULONG* phys) {
    return BlockNumTranslate(logical, phys, 0);
}

int BBMgr_SkipClone::BlockNumTranslate(ULONG logical, ULONG* phys, ULONG start) {
    SkipTranslate(logical, phys, start);
    return 0;
}
