// Special bad-block-mark lists: allocation and the end-at-the-spare-area rule.
#include "SpecialMarkList.h"

namespace bbmark {

USHORT* ListNew(FlashProgAPI* api, ULONG entries, ULONG sparePositions) {
    if (entries == 0) entries = 1;
    USHORT* list = static_cast<USHORT*>(api->MemAlloc(entries * ULONG(sizeof(USHORT))));
    if (list == NULL) return NULL;
    const ULONG end = entries - 1 < sparePositions ? entries - 1 : sparePositions;
    for (ULONG k = 0; k < entries; ++k) list[k] = BBMC_NONE;
    list[end] = BBMC_END;
    return list;
}

ULONG ListEnd(const USHORT* list) {
    ULONG k = 0;
    while (list[k] != BBMC_END) ++k;
    return k;
}

bool ListSet(USHORT* list, ULONG pos, USHORT code) {
    if (pos >= ListEnd(list)) return false;
    list[pos] = code;
    return true;
}

}  // namespace bbmark
