// Page-check bad-block detection: per-block table and mark rule (see BBPageMarkCheck.h).
#include "BBPageMarkCheck.h"

#include <cstdlib>
#include <cstring>

bool BBPageMarkTable::Alloc(ULONG blocks) {
    Release();
    m_bytes = static_cast<UCHAR*>(std::calloc(blocks ? blocks : 1, 1));
    m_blocks = m_bytes != NULL ? blocks : 0;
    return m_bytes != NULL;
}

void BBPageMarkTable::Release() {
    std::free(m_bytes);
    m_bytes = NULL;
    m_blocks = 0;
}

void BBPageMarkTable::Clear() {
    if (m_bytes != NULL) std::memset(m_bytes, 0, m_blocks);
}

void BBPageMarkTable::Record(int blk, UCHAR duts) {
    if (blk >= 0 && ULONG(blk) < m_blocks) m_bytes[blk] |= duts;
}

void BBPageMarkTable::CopyOut(UCHAR* perBlockDutMask) const {
    if (m_bytes != NULL && perBlockDutMask != NULL) std::memcpy(perBlockDutMask, m_bytes, m_blocks);
}

void BBPageMarkQuery(USHORT* data, USHORT* mask, ULONG words, const ULONG* pos, ULONG nPos,
                     USHORT value, USHORT cmpMask) {
    for (ULONG k = 0; k < words; ++k) mask[k] = 0xFFFF;
    for (ULONG k = 0; k < nPos; ++k) {
        if (pos[k] >= words) continue;
        data[pos[k]] = value;
        mask[pos[k]] = cmpMask;
    }
}

UCHAR BBPageMarkMatched(const USHORT* readWords, ULONG words, const ULONG* pos, ULONG nPos,
                        UCHAR active) {
    USHORT matched = 0;
    for (ULONG k = 0; k < nPos; ++k)
        if (pos[k] < words) matched |= USHORT(~readWords[pos[k]]);
    return UCHAR(active & matched & 0xFF);
}

bool BBPageMarkRunQuery(USHORT* data, USHORT* mask, ULONG pageWords, ULONG wordSize, ULONG pos,
                        ULONG bytes, USHORT expected) {
    if (wordSize != 1 && wordSize != 2) return false;
    for (ULONG k = 0; k < pageWords; ++k) {
        data[k] = 0xFFFF;
        mask[k] = 0xFFFF;
    }
    const ULONG step = wordSize;
    for (ULONG j = 0; j < bytes && pos + j / step < pageWords; j += step) {
        // A 16-bit word is compared whole unless the run ends in its low byte.
        mask[pos + j / step] = (step == 2 && j + 1 < bytes) ? 0x0000 : 0xFF00;
        data[pos + j / step] = expected;
    }
    return true;
}

USHORT BBPageMarkRunMismatch(const USHORT* readWords, ULONG pageWords, ULONG wordSize, ULONG pos,
                             ULONG bytes) {
    if (wordSize != 1 && wordSize != 2) return 0xFFFF;
    USHORT r = 0;
    const ULONG step = wordSize;
    for (ULONG j = 0; j < bytes && pos + j / step < pageWords; j += step)
        r = USHORT(r | readWords[pos + j / step]);
    return USHORT(r & 0xF);
}
