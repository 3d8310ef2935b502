// Scheme-driven bad-block detection by page check (detection style BBMARK_PAGECHECK): the
// scheme names pages of each block and positions in them, the device algorithm compares
// those entries on every socket and hands over per entry the sockets that differed, and
// the scheme keeps one byte per device block (bit i = DUT i found the block bad) that it
// hands back after the scan. This unit owns that per-block table and the query and result
// rule of marks that read as a given value: a socket is bad for a block when any named
// position of a checked page reads the mark value.
// It also owns the rule of a run of bytes that must read as expected (BBPageMarkRun*): a
// socket is bad for a block when any compared entry of the run differs:
// - every entry of the page starts out not compared (data and mask 0xFFFF), so words the
//   scheme does not name never count, on either bus width;
// - 8-bit bus: entries pos .. pos + bytes - 1, the low byte of each compared (mask 0xFF00);
// - 16-bit bus: entries pos + j/2 for j = 0, 2, ... below bytes compared as whole words
//   (mask 0x0000); when bytes is odd the last one on its low byte only (mask 0xFF00).
// Entries of the page arrays are bus words of the page, main and spare, in read order;
// entries at or beyond the page's words are never touched.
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

// The run's query: false (nothing prepared) for a bus word other than 1 or 2 bytes.
bool BBPageMarkRunQuery(USHORT* data, USHORT* mask, ULONG pageWords, ULONG wordSize, ULONG pos,
                        ULONG bytes, USHORT expected);
// The DUTs (low 4 bits) that differed at any compared entry of the run; 0xFFFF for a bus
// word other than 1 or 2 bytes.
USHORT BBPageMarkRunMismatch(const USHORT* readWords, ULONG pageWords, ULONG wordSize, ULONG pos,
                             ULONG bytes);
