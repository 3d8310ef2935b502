// Skip clones: schemes built directly on BadBlockMgr that carry the skip rule of "Skip Bad
// Blocks" as operations of their own rather than deriving from BBMgr_Skip. Logical block L
// goes to the L-th good block of each socket; room for the maximum number of bad blocks is
// kept at the device end; a translation at or beyond the device end raises 40 on any
// socket, active or not.
//
// BBMgr_SkipCloneCore gives the block counts and the translation rule; the clones that
// translate in slot 2 itself (no start-block form) derive from it. BBMgr_SkipClone adds the
// start-block form as slot 44, with slot 2 calling it with start 0.
// Neither prints a destructor line: each clone prints its own.
#pragma once
#include "BadBlockMgr.h"

class BBMgr_SkipCloneCore : public BadBlockMgr {
public:
    using BadBlockMgr::BadBlockMgr;
    // 3: the smaller of m_img_blocks and m_dev_blocks - m_blk_bad_max.
    ULONG NumBlocksProgGet() override;
    // 4: follows slot 3.
    ULONG NumBlocksReadGet() override;

protected:
    // phys[0..3]: the skip translation from start on every socket; 40 beyond the device.
    void SkipTranslate(ULONG logical, ULONG* phys, ULONG start);
};

class BBMgr_SkipClone : public BBMgr_SkipCloneCore {
public:
    using BBMgr_SkipCloneCore::BBMgr_SkipCloneCore;
    // 2: slot 44 with start 0.
    int BlockNumTranslate(ULONG logical, ULONG* phys) override;
    // 44: the skip translation inside a region that begins at start.
    virtual int BlockNumTranslate(ULONG logical, ULONG* phys, ULONG start);
};
