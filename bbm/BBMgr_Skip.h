// "Skip Bad Blocks": logical block L goes to the L-th good block of each socket; room for
// the maximum number of bad blocks is kept at the end of the device. Base of the skip
// and partitioned families, which call its constructor, destructor and translations.
#pragma once
#include "BadBlockMgr.h"

class BBMgr_Skip : public BadBlockMgr {
public:
    using BadBlockMgr::BadBlockMgr;
    BB_SCHEME_CONSTRUCT(BBMgr_Skip)

    // 2: slot 44 with start 0.
    int BlockNumTranslate(ULONG logical, ULONG* phys) override;
    // 3: the smaller of m_img_blocks and m_dev_blocks - m_blk_bad_max.
    ULONG NumBlocksProgGet() override;
    // 4: follows slot 3.
    ULONG NumBlocksReadGet() override;
    // 43
    ~BBMgr_Skip() override;
    // 44: skip translation inside a region that begins at start; a result at or beyond
    // the device end raises 40 on any socket, active or not.
    //
    // The two BlockNumTranslate forms share a name: a subclass that overrides one must
    // say `using BBMgr_Skip::BlockNumTranslate;` or the other form is hidden from calls
    // made through the subclass.
    virtual int BlockNumTranslate(ULONG logical, ULONG* phys, ULONG start);
};
