// Special bad-block-mark lists: see BBMarkList.h.
#include "BBMarkList.h"

bool BBMarkListFill(USHORT* list, ULONG entries, ULONG end, const BBMarkPos* marks, ULONG count) {
    if (list == NULL || end >= entries) return false;
    for (ULONG k = 0; k < count; ++k)
        if (marks[k].pos >= end) return false;
    for (ULONG k = 0; k < entries; ++k) list[k] = k < end ? USHORT(BBMC_NONE) : USHORT(BBMC_END);
    for (ULONG k = 0; k < count; ++k) list[marks[k].pos] = marks[k].code;
    return true;
}
