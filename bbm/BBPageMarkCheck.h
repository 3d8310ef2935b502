// Scheme-driven bad-block detection by page check (detection style BBMARK_PAGECHECK): the
// scheme names pages of each block and positions in them, the device algorithm compares
// those entries on every socket and hands over per entry the sockets that differed, and
// the scheme keeps one byte per device block (bit i = DUT i found the block bad) that it
// hands back after the scan. This unit owns that per-block table and the query and result
// rule of marks that read as a given value: a socket is bad for a block when any named
// position of a checked page reads the mark value.
// Entries of the page arrays are bus words of the page, main and spare, in read order.
#pragma once
#include "BadBlockMgr.h"

class BBPageMarkTable {
public:
    // m_dev_blocks bytes from the runtime heap; false when refused.
    bool Alloc(ULONG blocks);
    void Release();
    bool Allocated() const { return m_bytes != NULL; }
    void Clear();
    // ORs the DUTs into a block's byte; blocks outside the table are ignored.
    void Record(int blk, UCHAR duts);
    // The whole table into the algorithm's per-block DUT masks.
    void CopyOut(UCHAR* perBlockDutMask) const;
    UCHAR At(ULONG blk) const { return blk < m_blocks ? m_bytes[blk] : 0; }

private:
    UCHAR* m_bytes = NULL;
    ULONG m_blocks = 0;
};

// Fills the compare masks of one page query: every entry not compared (0xFFFF), then each
// position compared under cmpMask against value. Data entries at other positions are left
// as they are. Positions at or beyond words are not touched.
void BBPageMarkQuery(USHORT* data, USHORT* mask, ULONG words, const ULONG* pos, ULONG nPos,
                     USHORT value, USHORT cmpMask);
// The active DUTs on which any position did not differ from the mark value.
UCHAR BBPageMarkMatched(const USHORT* readWords, ULONG words, const ULONG* pos, ULONG nPos,
                        UCHAR active);
