// "WOB No Map style": boot-area replacement from the area's top, no table (see the header).
// A socket with more than R listed bad blocks anywhere is reported, and its map is still
// built; a replacement that would leave the reserve ends the job.
#include "BBMgr_WOB_No_Map.h"

#include <cstdio>
#include <new>

#include "ErrorCodes.h"
#include "Kernel.h"

namespace {
struct BootGeometry {
    ULONG mainWords, pagesPerBlock, bootBlocks, reserve;
};
// Searched in order; both the page and the block shape must match.
const BootGeometry findNumBootBlocks[] = {
    {512, 32, 1024, 32},
    {2048, 64, 512, 32},
    {4096, 64, 256, 16},
};
}  // namespace

BBMgrWOB_No_Map::BBMgrWOB_No_Map(const BB_SCHEME_PARAMS& p, ULONG mark) : BadBlockMgr(p, mark) {
    const BootGeometry* row = NULL;
    for (const BootGeometry& g : findNumBootBlocks)
        if (g.mainWords == m_main_words && g.pagesPerBlock == m_pages_per_blk) {
            row = &g;
            break;
        }
    if (row == NULL) BB_RAISE(ERR_OUT_OF_RANGE, "Device with these parameters is not found in table");
    // The map sends boot blocks up to B - 1: a smaller device has no such blocks.
    if (row->bootBlocks > m_dev_blocks)
        BB_RAISEF(ERR_OUT_OF_RANGE, "Boot area of %u blocks exceeds the device (%u blocks)",
                  unsigned(row->bootBlocks), unsigned(m_dev_blocks));
    m_dwBootBlocks = row->bootBlocks;
    m_dwBootReserve = row->reserve;
    for (int i = 0; i < MAX_SOCKET_NUM; ++i)
        m_pdwBootMap[i] = new (std::nothrow) ULONG[m_dwBootBlocks];
}

void BBMgrWOB_No_Map::Initialize() {
    BadBlockMgr::Initialize();
    for (int i = 0; i < MAX_SOCKET_NUM; ++i) {
        if (m_pdwBootMap[i] == NULL) BB_RAISE(ERR_ALG_FAILED, "Unable to allocate boot map memory");
        for (ULONG j = 0; j < m_dwBootBlocks; ++j) m_pdwBootMap[i][j] = j;
    }
    for (ULONG b = m_dwBootBlocks - m_dwBootReserve; b < m_dev_blocks; ++b)
        m_flashapi_p->BlockSelectSet(1, b, 0);
    m_flashapi_p->BlockSelectCommit();
}

ULONG BBMgrWOB_No_Map::NumBlocksProgGet() {
    const ULONG user = m_dwBootBlocks - m_dwBootReserve;
    return m_img_blocks < user ? m_img_blocks : user;
}

ULONG BBMgrWOB_No_Map::NumBlocksReadGet() { return NumBlocksProgGet(); }

int BBMgrWOB_No_Map::BlockNumTranslate(ULONG logical, ULONG* phys) {
    for (int i = 0; i < MAX_SOCKET_NUM; ++i)
        phys[i] = logical < m_dwBootBlocks && m_pdwBootMap[i] != NULL ? m_pdwBootMap[i][logical]
                                                                      : 0xFFFFFFFFu;
    return 0;
}

int BBMgrWOB_No_Map::LimitCheck(ULONG dut) {
    if (m_bad_listed[dut] <= m_dwBootReserve) return 0;
    char msg[100];
    std::snprintf(msg, sizeof msg, "Too many bad blocks in SKT%d (%d bad blks)",
                  int(SocketNumChange(dut + 1)), int(m_bad_listed[dut]));
    m_flashapi_p->EvtLogPost(msg);
    return m_flashapi_p->SocketFailReport(AlgorithmTypes::READ, UCHAR(1u << dut), 0, 1) == 0 ? 1 : 0;
}

int BBMgrWOB_No_Map::BadBlocksReadNotify() {
    int result = BadBlockMgr::BadBlocksReadNotify() != 0 ? 1 : 0;
    const ULONG B = m_dwBootBlocks;
    const ULONG U = B - m_dwBootReserve;
    for (ULONG i = 0; i < MAX_SOCKET_NUM; ++i) {
        result |= LimitCheck(i);
        ULONG* map = m_pdwBootMap[i];
        for (ULONG j = 0; j < B; ++j) map[j] = j;
        const BadBlkTable* list = m_bad_list[i];
        const ULONG n = m_bad_listed[i];
        for (ULONG k = 0; k < n; ++k) {
            const ULONG j = list[k].block;
            if (j >= U) continue;
            // The (k + 1)-th block not listed, counted down from B - 1: h starts k below the
            // top, and each listed block at or above it moves it down one (the list is
            // walked from the top, so a block passed on the way down is counted too).
            // h only goes down, so a start below U cannot end in the reserve.
            if (k >= m_dwBootReserve) BB_RAISE(ERR_OUT_OF_RANGE, "Too many bad blocks in Device");
            ULONG h = B - 1 - k;
            for (ULONG e = n; e-- > 0;) {
                const ULONG m = list[e].block;
                if (m < B && m >= h && --h < U) break;  // the reserve is used up
            }
            if (h < U) BB_RAISE(ERR_OUT_OF_RANGE, "Too many bad blocks in Device");
            map[j] = h;
        }
    }
    return result;
}

BBMgrWOB_No_Map::~BBMgrWOB_No_Map() {
    dbgprintf(m_dtorLine);
    for (int i = 0; i < MAX_SOCKET_NUM; ++i) {
        delete[] m_pdwBootMap[i];
        m_pdwBootMap[i] = NULL;
    }
}

BB_SCHEME_REGISTER(BBMgrWOB_No_Map, 0x7f, "WOB No Map style", "..\\BBMgr_WOB_No_Map")
