// Special bad-block-mark code lists from descriptor rows (see BBMarkList.h).
#include "BBMarkList.h"

ULONG BBMarkListEndAt(ULONG entries, ULONG sparePositions) {
    const ULONG last = entries > 0 ? entries - 1 : 0;
    return last < sparePositions ? last : sparePositions;
}

bool BBMarkListLayoutOk(const BBMarkListDesc& d) {
    if (d.entries == 0 || d.endPos >= d.entries) return false;
    for (ULONG k = 0; k < d.nRows; ++k)
        if (d.rows[k].pos > d.endPos) return false;
    return true;
}

void BBMarkListFill(USHORT* codes, const BBMarkListDesc& d) {
    for (ULONG k = 0; k < d.entries; ++k) codes[k] = BBMC_NONE;
    for (ULONG k = 0; k < d.nRows; ++k) codes[d.rows[k].pos] = d.rows[k].code;
    codes[d.endPos] = BBMC_END;
}

BBMARK_BUILD_E BBMarkListBuild(FlashProgAPI* api, const BBMarkListDesc& d, USHORT** out) {
    *out = NULL;
    if (!BBMarkListLayoutOk(d)) return BBMARK_LIST_BAD_LAYOUT;
    USHORT* codes = static_cast<USHORT*>(api->MemAlloc(d.entries * ULONG(sizeof(USHORT))));
    if (codes == NULL) return BBMARK_LIST_NO_MEMORY;
    BBMarkListFill(codes, d);
    *out = codes;
    return BBMARK_LIST_OK;
}
