#include "EccDatalight.h"

#include "EccHamming.h"

ULONG DclEccGenerate(const UCHAR* data, ULONG count) {
    const HammingWords h = HammingParity(data, count);
    const u32 lines = ~HammingLines(h);
    const u32 cols = ~HammingColumns(h) & 0x3Fu;
    return ULONG((lines << 6) | cols);
}

void DclEccStore3(ULONG code, UCHAR* out) {
    out[0] = UCHAR(code >> 14);
    out[1] = UCHAR(code >> 6);
    out[2] = UCHAR(((code & 0x3Fu) << 2) | 3u);
}

ULONG NANDCalcSwEcc(const UCHAR* data, ULONG length) {
    const HammingWords h = HammingParity(data, length);
    return ULONG((h.odd & 0xFFFu) | (h.even & 0xFFFu) << 12);
}

void NANDSwEccStore3(ULONG code, UCHAR* out) {
    out[0] = UCHAR(~code);
    out[1] = UCHAR(~(code >> 8));
    out[2] = UCHAR(~(code >> 16));
}

namespace {
template <class T>
bool InsertParity(T& value, int odd, int position, int width) {
    if (position < 0 || position >= width) return false;
    const u32 bit = u32(1) << position;
    u32 v = u32(value) & ~bit;
    unsigned ones = 0;
    for (int k = 0; k < width; ++k) ones += (v >> k) & 1u;
    if ((odd == 1 && ones % 2 == 0) || (odd == 0 && ones % 2 == 1)) v |= bit;
    value = T(v);
    return true;
}
}  // namespace

bool InsertParityBit(USHORT& value, int odd, int position) { return InsertParity(value, odd, position, 16); }
bool InsertParityBit(ULONG& value, int odd, int position) { return InsertParity(value, odd, position, 32); }
