// Skip clones with a range that tolerates no bad block (see BBMgr_SkipNoBadRange.h).
#include "BBMgr_SkipNoBadRange.h"

#include "AlgorithmTypes.h"
#include "ErrorCodes.h"
#include "Kernel.h"

void BBMgr_SkipNoBadRange::Initialize() {
    // The line names the class this code was first written for; hosts' logs show it so.
    dbgprintf("BBMgr_DornMP::Initialize ()\n");
    BadBlockMgr::Initialize();
    if (m_spare_words != 64)
        BB_RAISE(ERR_ALG_FAILED, "Only Large page devices supportted by this BBM now");

    if (!m_rule.rangeFromSettings) {
        m_dwNoBadStart = 0;
        m_dwNoBadBlocks = 10;
    } else {
        if (!m_flashapi_p->SpecialFeatureGet(m_spec_func_needed_good_blk_start, &m_dwNoBadStart))
            BB_RAISE(ERR_ALG_FAILED,
                     "Missed Special Feature 'Required good block area: Start block'");
        if (!m_flashapi_p->SpecialFeatureGet(m_spec_func_needed_good_blk_size, &m_dwNoBadBlocks))
            BB_RAISE(ERR_ALG_FAILED,
                     "Missed Special Feature 'Required good block area: Number of blocks'");
        dbgprintf("RequiredGood Block start=#%d, Number of Required good block=#%d\n",
                  int(m_dwNoBadStart), int(m_dwNoBadBlocks));
    }

    if (m_pBBmark != NULL) return;
    // A refused allocation leaves no list: nothing reads it, as the list is not announced.
    USHORT* list = static_cast<USHORT*>(m_flashapi_p->MemAlloc(2 * m_spare_words));
    if (list == NULL) return;
    BBMarkListDesc d = {m_spare_words, m_spare_words - 1, NULL, 0};
    if (m_dev_word_size == 1) {
        d.rows = m_rule.rows8;
        d.nRows = m_rule.nRows8;
    } else if (m_dev_word_size == 2) {
        d.rows = m_rule.rows16;
        d.nRows = m_rule.nRows16;
    } else {
        m_flashapi_p->MemFree(list);
        BB_RAISE(ERR_ALG_FAILED, "device data width specified niether 16 nor 8!?");
    }
    BBMarkListFill(list, d);
    m_pBBmark = list;
}

int BBMgr_SkipNoBadRange::ReportBadBlock(USHORT dutMask, ULONG blk) {
    if (!m_initialized) BB_RAISE(ERR_INTERNAL, "not intialized");
    int result = 0;
    const bool inRange = blk >= m_dwNoBadStart && blk - m_dwNoBadStart < m_dwNoBadBlocks;
    for (int i = 0; i < MAX_SOCKET_NUM; ++i) {
        if (!(dutMask & (1u << i))) continue;
        if (!inRange) {
            BadBlockMgr::ReportBadBlock(USHORT(1u << i), blk);  // listed and counted
            continue;
        }
        dbgprintf("%s::ReportBadBlock() ERROR:  badblk#%d found within the block#%d~#%d is "
                  "not allowed\n",
                  m_rule.cls, int(blk), int(m_dwNoBadStart),
                  int(m_dwNoBadStart + m_dwNoBadBlocks - 1));
        ++m_bad_found[i];
        // The address carries the block and a column of 0x800 as these targets' tools
        // expect it, not the page form of the other reports.
        if (m_flashapi_p->SocketFailReport(AlgorithmTypes::READ, UCHAR(1u << i),
                                           (blk << 12) + 0x800, 0) == 0)
            result = 1;
    }
    return result;
}

BBMgr_SkipNoBadRange::~BBMgr_SkipNoBadRange() {
    if (m_pBBmark != NULL) m_flashapi_p->MemFree(m_pBBmark);
    m_pBBmark = NULL;
}
