// Reserve walk of the reserved-area schemes: see BBReserveWalk.h.
#include "BBReserveWalk.h"

#include "ErrorCodes.h"

bool BBListHas(const BadBlockMgr::BadBlkTable* list, ULONG listed, ULONG block) {
    for (ULONG k = 0; k < listed; ++k)
        if (list[k].block == block) return true;
    return false;
}

ULONG BBReplaced(const BadBlockMgr::BadBlkTable* list, ULONG listed, ULONG block) {
    for (ULONG k = 0; k < listed; ++k)
        if (list[k].block == block) return list[k].replacement != 0 ? list[k].replacement : BB_NO_BLOCK;
    return block;
}

BBReserveWalk::BBReserveWalk(const BadBlockMgr::BadBlkTable* list, ULONG listed, ULONG start,
                             ULONG bound, Dir dir)
    : m_list(list), m_listed(listed), m_cur(start), m_dir(dir) {
    const u64 span = dir == DOWN ? (start >= bound ? u64(start) - bound + 1 : 0)
                                 : (bound >= start ? u64(bound) - start + 1 : 0);
    // A reserve of all 2^32 blocks is counted one short; no device comes near it.
    m_left = span > 0xFFFFFFFFu ? 0xFFFFFFFFu : ULONG(span);
    m_edge = false;
}

void BBReserveWalk::Step() {
    --m_left;
    if (m_dir == DOWN) {
        if (m_cur == 0) m_edge = true;
        else --m_cur;
    } else {
        if (m_cur == 0xFFFFFFFFu) m_edge = true;
        else ++m_cur;
    }
}

bool BBReserveWalk::Next(ULONG* block) {
    while (m_left != 0 && BBListHas(m_list, m_listed, m_cur)) {
        ++m_passed;
        Step();
    }
    if (m_left == 0) return false;
    *block = m_cur;
    ++m_given;
    Step();
    return true;
}

bool BBReserveWalk::KthGood(const BadBlockMgr::BadBlkTable* list, ULONG listed, ULONG start,
                            ULONG bound, Dir dir, ULONG k, ULONG* block) {
    if (k == 0) return false;
    BBReserveWalk w(list, listed, start, bound, dir);
    ULONG b = 0;
    for (ULONG n = 0; n < k; ++n)
        if (!w.Next(&b)) return false;
    *block = b;
    return true;
}

void BBReplaceMapFill(ULONG* map, ULONG blocks, const BadBlockMgr::BadBlkTable* list,
                      ULONG listed) {
    for (ULONG b = 0; b < blocks; ++b) map[b] = b;
    for (ULONG k = 0; k < listed; ++k) {
        const ULONG b = list[k].block;
        if (b >= blocks) continue;
        map[b] = list[k].replacement != 0 ? list[k].replacement : BB_NO_BLOCK;
    }
}

int BBSocketFail(BadBlockMgr& m, ULONG dut, const char* line) {
    m.m_flashapi_p->EvtLogPost(line);
    return m.m_flashapi_p->SocketFailReport(AlgorithmTypes::READ, UCHAR(1u << dut), 0, 1) == 0 ? 1 : 0;
}

void BBReserveLayoutCheckAt(const BadBlockMgr& m, ULONG ubaStart, ULONG rbaStart, ULONG rbaBlocks,
                            u16 line, const char* file) {
    const ULONG dev = m.m_dev_blocks;
    if (m.m_img_blocks > dev) m.RaiseAt(ERR_ALG_FAILED, line, m.UnitFile(file), "Image blks exceed device blks");
    if (ubaStart >= dev) m.RaiseAt(ERR_ALG_FAILED, line, m.UnitFile(file), "UBA area exceeds device size.");
    if (dev < rbaStart || u64(rbaStart) + rbaBlocks > dev)
        m.RaiseAt(ERR_ALG_FAILED, line, m.UnitFile(file), "RBA area exceeds device size.");
    if (rbaStart <= ubaStart && u64(ubaStart) <= u64(rbaStart) + rbaBlocks)
        m.RaiseAt(ERR_ALG_FAILED, line, m.UnitFile(file), "UBA start block is in RBA area.");
}
