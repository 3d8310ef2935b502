// Special bad-block-mark lists (BBMARK_CODE_E codes, one per spare byte on an 8-bit bus or
// spare word on a 16-bit bus, BBMC_END last), built from a row of marks: the list's
// length, where its end code sits, and the codes at their positions. Every other position
// before the end is BBMC_NONE; the end position and everything after it hold BBMC_END, so
// the list ends there whatever the host memory held. A mark at or beyond the end, or an end
// outside the list, is refused rather than written past the list.
#pragma once
#include "BadBlockMgr.h"

struct BBMarkPos {
    ULONG pos;    // spare position (byte on an 8-bit bus, word on a 16-bit bus)
    USHORT code;  // BBMARK_CODE_E
};

// Fills list[0 .. entries - 1]; false (list untouched) when end >= entries or a mark does
// not lie below end. Later marks overwrite earlier ones at the same position.
bool BBMarkListFill(USHORT* list, ULONG entries, ULONG end, const BBMarkPos* marks, ULONG count);
