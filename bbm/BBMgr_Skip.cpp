// "Skip Bad Blocks": logical block L on the L-th good block of each socket.
#include "BBMgr_Skip.h"

#include "ErrorCodes.h"
#include "Kernel.h"

BBMgr_Skip::BBMgr_Skip(ULONG devBlocks, ULONG imgBlocks, ULONG pagesPerBlk, ULONG maxBad,
                       ULONG mainWords, ULONG spareWords, FlashProgAPI* api, UCHAR busWidth,
                       ULONG dieAreaStart, ULONG dieImgStart, ULONG dieAreaEnd,
                       ULONG dieImgEnd, ULONG devAreaSize, ULONG markOffset)
    : BadBlockMgr(devBlocks, imgBlocks, pagesPerBlk, maxBad, mainWords, spareWords, api,
                  busWidth, dieAreaStart, dieImgStart, dieAreaEnd, dieImgEnd, devAreaSize,
                  markOffset) {}

BBMgr_Skip::~BBMgr_Skip() { dbgprintf("BBMgr_Skip: dtor\n"); }

BadBlockMgr* BBMgr_Skip::Construct(BB_SCHEME_PARAMS* p) {
    return new (ALIGNED_BUF_POOL)
        BBMgr_Skip(p->dev_blocks, p->img_blocks, p->pages_per_blk, p->blk_bad_max,
                   p->main_words, p->spare_words, p->flashapi_p, p->bus_width,
                   p->die_area_start, p->die_img_start, p->die_area_end, p->die_img_end,
                   p->dev_area_size, 0);
}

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
        if (phys[i] >= m_dev_blocks && m_flashapi_p != NULL)
            m_flashapi_p->ExceptionThrow(ERR_OUT_OF_RANGE, __LINE__, "BBMgr_Skip.cpp", NULL);
    }
    return 0;
}

BB_SCHEME_REGISTER(BBMgr_Skip, 0x1, "Skip Bad Blocks", "..\\BBMgr_Skip")
