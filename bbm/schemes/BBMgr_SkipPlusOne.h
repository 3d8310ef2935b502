// Skip with one extra logical block: the core of "MTK Android Nand Writer 6516"
// (BBMgr_MTK6516) and "Skip With ReedSolomonECC" (BBMgr_Skip_With_ReedSolomonECC). Both
// program min(range, device - allowed bad) + 1 logical blocks by plain skipping, the last
// of them (m_LastLogicalBlk) beyond what "Skip Bad Blocks" programs; each decides where that
// block goes. Slot 45 SwapBuff is theirs too.
#pragma once
#include "BBMgr_Skip.h"

class BBMgr_SkipPlusOne : public BBMgr_Skip {
public:
    using BBMgr_Skip::BBMgr_Skip;

    // 2: slot 44 with start 0.
    int BlockNumTranslate(ULONG logical, ULONG* phys) override;
    using BBMgr_Skip::BlockNumTranslate;
    // 3: min(m_img_blocks, m_dev_blocks - m_blk_bad_max) + 1.
    ULONG NumBlocksProgGet() override;
    // 4: follows slot 3.
    ULONG NumBlocksReadGet() override;
    // 45: swaps buf[i] and buf[i + 1] for i = 0, 2, 4, ... while i < len, so an odd len
    // swaps one byte past it (41 swaps 42 bytes; the 6516 re-mark page relies on it).
    virtual void SwapBuff(UCHAR* buf, ULONG len);

    // The extra logical block, NumBlocksProgGet() - 1 (32 bits: no wrap on large devices).
    ULONG m_LastLogicalBlk = 0;
};
