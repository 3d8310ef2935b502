// Page-check marks: the compared run of bytes in a page and its result.
#include "PageCheckMark.h"

namespace bbpagecheck {

bool Prepare(USHORT* data, USHORT* mask, ULONG pageWords, ULONG wordSize, ULONG pos,
             ULONG bytes, USHORT expected) {
    if (wordSize != 1 && wordSize != 2) return false;
    for (ULONG k = 0; k < pageWords; ++k) {
        data[k] = 0xFFFF;
        mask[k] = 0xFFFF;
    }
    if (wordSize == 1) {
        for (ULONG j = 0; j < bytes && pos + j < pageWords; ++j) {
            mask[pos + j] = 0xFF00;
            data[pos + j] = expected;
        }
    } else {
        for (ULONG j = 0; j < bytes && pos + j / 2 < pageWords; j += 2) {
            mask[pos + j / 2] = (j + 1 < bytes) ? 0x0000 : 0xFF00;
            data[pos + j / 2] = expected;
        }
    }
    return true;
}

USHORT Mismatch(const USHORT* readWords, ULONG pageWords, ULONG wordSize, ULONG pos,
                ULONG bytes) {
    if (wordSize != 1 && wordSize != 2) return 0xFFFF;
    USHORT r = 0;
    const ULONG step = wordSize == 1 ? 1 : 2;
    for (ULONG j = 0; j < bytes && pos + j / step < pageWords; j += step)
        r = USHORT(r | readWords[pos + j / step]);
    return USHORT(r & 0xF);
}

}  // namespace bbpagecheck
