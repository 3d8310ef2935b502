// Where the host's image ends, in blocks: the job programs nothing past it, so a scheme that
// must place blocks there (or must know which of its blocks the job will reach) asks here.
// The host gives the image size as decimal text (job information 0x12); the image holds
// whole raw pages, main and spare, block after block.
#pragma once
#include <cstdlib>

#include "BadBlockMgr.h"

// The image's size in bytes, read as the engine reads it; false (and *bytes kept) when the
// host gives none.
inline bool BBImageBytes(const BadBlockMgr& m, unsigned long long* bytes) {
    const char* text = m.m_flashapi_p->JobInfoStrGet(0x12);
    if (text == NULL) return false;
    *bytes = std::strtoull(text, NULL, 10);
    return true;
}

// The first block past the image, at most the device's blocks; false (and *blocks kept)
// when the host gives no size.
inline bool BBImageEndBlock(const BadBlockMgr& m, ULONG* blocks) {
    unsigned long long bytes = 0;
    if (!BBImageBytes(m, &bytes)) return false;
    const unsigned long long block = (unsigned long long)m.m_pages_per_blk * m.m_page_bytes2;
    unsigned long long n = block == 0 ? 0 : bytes / block + (bytes % block != 0 ? 1 : 0);
    if (n > m.m_dev_blocks) n = m.m_dev_blocks;
    *blocks = ULONG(n);
    return true;
}
