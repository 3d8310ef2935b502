// Two-bit-per-block bad-block maps as stored tables keep them: block b in byte b / 4, bits
// 2 (b mod 4) and 2 (b mod 4) + 1, block 0 in the least significant pair; 11 = good,
// 00 = bad. A fresh map is all 0xFF (every block good).
#pragma once
#include "Types.h"

inline ULONG BBTwoBitMapBytes(ULONG blocks) { return (blocks + 3) / 4; }

inline void BBTwoBitMapSet(UCHAR* map, ULONG block, UCHAR value) {
    const ULONG shift = 2 * (block & 3);
    UCHAR& b = map[block >> 2];
    b = UCHAR((b & ~(3u << shift)) | ((value & 3u) << shift));
}

inline void BBTwoBitMapMarkBad(UCHAR* map, ULONG block) { BBTwoBitMapSet(map, block, 0); }

inline UCHAR BBTwoBitMapGet(const UCHAR* map, ULONG block) {
    return UCHAR((map[block >> 2] >> (2 * (block & 3))) & 3u);
}
