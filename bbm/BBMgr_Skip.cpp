// "Skip Bad Blocks": logical block L on the L-th good block of each socket.
#include "BBMgr_Skip.h"

#include "ErrorCodes.h"
#include "Kernel.h"

BBMgr_Skip::~BBMgr_Skip() { dbgprintf("BBMgr_Skip: dtor\n"); }

ULONG BBMgr_Skip::NumBlocksProgGet() {
    // Room for the maximum number of bad blocks stays at the end of the device.
    const ULONG fit = m_dev_blocks - m_blk_bad_max;
    return m_img_blocks < fit ? m_img_blocks : fit;
}

ULONG BBMgr_Skip::NumBlocksReadGet() { return NumBlocksProgGet(); }

int BBMgr_Skip::BlockNumTranslate(ULONG logical, ULONG* phys) {
    return BlockNumTranslate(logical, phys, 0);
}

int BBMgr_Skip::BlockNumTranslate(ULONG logical, ULONG* phys, ULONG start) {
    for (ULONG i = 0; i < MAX_SOCKET_NUM; ++i) {
        phys[i] = SkipMap(i, logical, start);
        if (phys[i] >= m_dev_blocks)
            BB_RAISE(ERR_OUT_OF_RANGE, NULL);
    }
    return 0;
}

BB_SCHEME_REGISTER(BBMgr_Skip, 0x1, "Skip Bad Blocks", "..\\BBMgr_Skip")
