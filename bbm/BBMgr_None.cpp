// "None": the image goes one to one onto the device and any bad blocks are accepted.
#include "BadBlockMgr.h"
#include "ErrorCodes.h"
#include "Kernel.h"

class BBMgr_None : public BadBlockMgr {
public:
    BBMgr_None(ULONG devBlocks, ULONG imgBlocks, ULONG pagesPerBlk, ULONG maxBad,
               ULONG mainWords, ULONG spareWords, FlashProgAPI* api, UCHAR busWidth,
               ULONG dieAreaStart, ULONG dieImgStart, ULONG dieAreaEnd, ULONG dieImgEnd,
               ULONG devAreaSize, ULONG markOffset)
        : BadBlockMgr(devBlocks, imgBlocks, pagesPerBlk, maxBad, mainWords, spareWords, api,
                      busWidth, dieAreaStart, dieImgStart, dieAreaEnd, dieImgEnd, devAreaSize,
                      markOffset) {
        ULONG value = 0;
        if (api != NULL && api->SpecialFeatureGet("Bad Block Marker Offset", &value) &&
            value == 1) {
            // The alternative mark position exists only on pages of 2048 main words.
            if (m_main_words != 2048)
                api->ExceptionThrow(ERR_ALG_FAILED, __LINE__, "BBMgr_None.cpp",
                                    "Invalid setting for \"BB Marker Offset\"");
            m_bbmark_offset = 48;
        }
    }

    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p) {
        return new (ALIGNED_BUF_POOL)
            BBMgr_None(p->dev_blocks, p->img_blocks, p->pages_per_blk, p->blk_bad_max,
                       p->main_words, p->spare_words, p->flashapi_p, p->bus_width,
                       p->die_area_start, p->die_img_start, p->die_area_end, p->die_img_end,
                       p->dev_area_size, 0);
    }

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
