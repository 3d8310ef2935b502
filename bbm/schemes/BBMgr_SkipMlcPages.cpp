// MLC skip clones with fixed unprogrammed pages of logical block 0 (see BBMgr_SkipMlcPages.h).
#include "BBMgr_SkipMlcPages.h"

namespace {
const USHORT kMlc[] = {2, 3, 4, 5, 126, 127};
const USHORT kMlc2[] = {4, 5, 6, 7, 8, 9, 126, 127};
}  // namespace

const BBMgr_SkipMlcPages::PageList BBMgr_SkipMlcPages::kMlcPages = {kMlc, 6};
const BBMgr_SkipMlcPages::PageList BBMgr_SkipMlcPages::kMlc2Pages = {kMlc2, 8};

void BBMgr_SkipMlcPages::PageDataGet(ULONG blk, ULONG page, DATA_MODE_E& mode, UCHAR** data,
                                     ImagePageInfo& info) {
    BadBlockMgr::PageDataGet(blk, page, mode, data, info);
    mode = DATA_MODE_SAME;
    if (blk != 0) return;
    for (ULONG k = 0; k < m_list.count; ++k) {
        if (m_list.pages[k] != page) continue;
        for (int i = 0; i < MAX_SOCKET_NUM; ++i) data[i] = NULL;
        return;
    }
}
