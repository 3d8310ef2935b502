// Reserved-area schemes' common base: see BBReserveArea.h.
#include "BBReserveArea.h"

#include <cstdio>
#include <cstring>

#include "BBHostMem.h"
#include "Kernel.h"

BBReserveAreaMgr::~BBReserveAreaMgr() {
    for (int i = 0; i < MAX_SOCKET_NUM; ++i) {
        BBHostFree(m_flashapi_p, m_pBBTPage[i]);
        BBHostFree(m_flashapi_p, dwBlockMap[i]);
    }
}

int BBReserveAreaMgr::BlockNumTranslate(ULONG logical, ULONG* phys) {
    for (int i = 0; i < MAX_SOCKET_NUM; ++i)
        phys[i] = dwBlockMap[i] != NULL && logical < m_dev_blocks ? dwBlockMap[i][logical] : BB_NO_BLOCK;
    return 0;
}

int BBReserveAreaMgr::BadBlocksReadNotify() {
    const int r = BadBlockMgr::BadBlocksReadNotify();
    if (r != 0) return r;
    const int m = MapBlocks();
    BMPBufferGenerate();
    return m;
}

void BBReserveAreaMgr::LogLayout() const {
    char line[100];
    std::snprintf(line, sizeof line, "Device Total Blocks=%d, Reserved Area Blocks = %d", int(m_dev_blocks),
                  int(m_dwRBABlocks));
    m_flashapi_p->EvtLogPost(line);
    std::snprintf(line, sizeof line, "User Block Start=%d", int(m_dwUBAStart));
    m_flashapi_p->EvtLogPost(line);
}

void BBReserveAreaMgr::AllocTablesAt(const BBReplaceTableLayout& t, ULONG sectors, u16 line, const char* file) {
    for (int i = 0; i < MAX_SOCKET_NUM; ++i) {
        if (dwBlockMap[i] == NULL)
            dwBlockMap[i] = reinterpret_cast<ULONG*>(BBHostAllocAt(*this, m_dev_blocks * 4, 0xFF, line, file));
        std::memset(dwBlockMap[i], 0xFF, m_dev_blocks * 4);
        if (m_pBBTPage[i] == NULL) m_pBBTPage[i] = BBHostAllocAt(*this, m_page_bytes, -1, line, file);
        BBReplaceTableClear(t, m_pBBTPage[i], m_page_bytes, sectors);
        m_tableUsed[i] = 0;
    }
}

void BBReserveAreaMgr::SelectTablesNotReserve(ULONG reserveFrom, ULONG reserveEnd) {
    m_flashapi_p->BlockSelectSet(1, m_dwBBTBlock, 1);
    m_flashapi_p->BlockSelectSet(1, m_dwBBTDupBlock, 1);
    m_flashapi_p->BlockSelectCommit();
    for (ULONG b = reserveFrom; b < reserveEnd; ++b) m_flashapi_p->BlockSelectSet(1, b, 0);
    m_flashapi_p->BlockSelectCommit();
}

int BBReserveAreaMgr::ServeReplacements(ULONG i, BBReserveWalk& walk, ULONG limit, bool trace) {
    BadBlkTable* L = m_bad_list[i];
    const ULONG n = m_bad_listed[i];
    const int skt = int(SocketNumChange(i + 1));
    for (ULONG k = 0; k < n; ++k) L[k].replacement = 0;
    for (ULONG k = 0; k < n; ++k) {
        if (L[k].block >= limit) continue;
        ULONG r;
        if (!walk.Next(&r)) {
            char line[100];
            std::snprintf(line, sizeof line, "Not enough blocks in RBA area for block %d on DUT%d", int(L[k].block),
                          skt);
            return BBSocketFail(*this, i, line);
        }
        L[k].replacement = r;
        if (trace)
            dbgprintf("Skt#%d: fill a Replace Block of Invalid Block:: InvalidBlock#%d, RelocatedBlock#%d\n", skt,
                      int(L[k].block), int(r));
    }
    return 0;
}

int BBReserveAreaMgr::ServeFromDeviceEnd(ULONG i, ULONG signature, ULONG counted, BadBlkInfo& info) {
    const BadBlkTable* L = m_bad_list[i];
    const ULONG n = m_bad_listed[i];
    int result = 0;
    info.dwSignature = signature;
    if (BBListHas(L, n, 0)) {
        char line[100];
        std::snprintf(line, sizeof line, "0 block is bad block on DUT%d \n", int(SocketNumChange(i + 1)));
        result |= BBSocketFail(*this, i, line);
    }
    ULONG count = 0;
    for (ULONG k = 0; k < n; ++k)
        if (L[k].block < counted) ++count;
    BBReserveWalk walk(L, n, m_dev_blocks - 1, m_usRBAStart);
    result |= ServeReplacements(i, walk, m_usRBAStart, true);
    info.dwBadBlkCnt = count + walk.Passed();
    info.dwReDirectBlkIdx = walk.Cursor();
    return result;
}

void BBReserveAreaMgr::FillMap(ULONG i, const char* word) {
    const BadBlkTable* L = m_bad_list[i];
    const ULONG n = m_bad_listed[i];
    const int skt = int(SocketNumChange(i + 1));
    BBReplaceMapFill(dwBlockMap[i], m_dev_blocks, L, n);
    for (ULONG k = 0; k < n; ++k)
        if (L[k].replacement != 0)
            dbgprintf("Skt#%d: %s alloc Blk#%d to Blk#%d\n", skt, word, int(L[k].block), int(L[k].replacement));
}

void BBReserveAreaMgr::MapLog() const {
    dbgprintf("============Bad Block ReAlocate Debug Log============\n");
    for (ULONG i = 0; i < MAX_SOCKET_NUM; ++i) {
        dbgprintf("SOCKET = %d\n", int(SocketNumChange(i + 1)));
        for (ULONG b = 0; b < m_dev_blocks; ++b)
            if (dwBlockMap[i][b] != b) dbgprintf("Log Block#%d\t Phy Block#%d\n", int(b), int(dwBlockMap[i][b]));
        dbgprintf("-------------------------\n");
    }
    dbgprintf("============Bad Block ReAlocate Debug Log============\n");
}
