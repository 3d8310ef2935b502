// MLC skip clones with fixed unprogrammed pages ("Skip Bad Blocks for MLC", "Skip bad
// blocks MLC2/4/5"): the skip rule, and listed pages of logical block 0 handed over with no
// data, so they are neither programmed nor compared and stay erased on every socket. The
// lists look at the logical block only (bad blocks never change them) and are fixed: pages
// past the block's last page simply never come up. A read-back job still receives every
// page (the base read page data). The list is a row per scheme.
#pragma once
#include "BBMgr_SkipClone.h"

class BBMgr_SkipMlcPages : public BBMgr_SkipClone {
public:
    struct PageList {
        const USHORT* pages;  // pages of logical block 0 without data
        ULONG count;
    };

    BBMgr_SkipMlcPages(const BB_SCHEME_PARAMS& p, ULONG markOffset, const PageList& list)
        : BBMgr_SkipClone(p, markOffset), m_list(list) {}

    void PageDataGet(ULONG blk, ULONG page, DATA_MODE_E& mode, UCHAR** data,
                     ImagePageInfo& info) override;

    // The lists of the family.
    static const PageList kMlcPages;   // 2-5, 126, 127
    static const PageList kMlc2Pages;  // 4-9, 126, 127 (MLC2, MLC4, MLC5)

private:
    const PageList& m_list;
};
