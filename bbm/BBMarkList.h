// Special bad-block-mark code lists as descriptor rows. A list is one u16 code per spare
// position (spare byte on an 8-bit bus, spare word on a 16-bit bus), counted from the first
// spare position: BBMC_NONE everywhere but at the coded positions, BBMC_END at its end
// position, BBMC_NONE after it. The device algorithm reads every position up to the end
// code, so a list must never name a position past its end: the builder refuses such a
// layout instead of writing past the list. A row at the end position itself is overwritten
// by the end code (a scheme whose setting lands there loses that mark).
// A list ends at the spare area at the latest (BBMarkListEndAt): the algorithm reads one bus
// word per position up to the end code, and a position past the page's spare area would
// always read erased, so an ALL rule there would never find a block bad.
// Lists live in host memory (MemAlloc) and are released by the scheme with MemFree.
#pragma once
#include "BadBlockMgr.h"

struct BBMarkPos {
    ULONG pos;    // spare position
    USHORT code;  // BBMARK_CODE_E
};

struct BBMarkListDesc {
    ULONG entries;          // codes in the list
    ULONG endPos;           // position of BBMC_END, below entries
    const BBMarkPos* rows;  // applied in order: a later row at a position wins
    ULONG nRows;
};

enum BBMARK_BUILD_E {
    BBMARK_LIST_OK = 0,
    BBMARK_LIST_NO_MEMORY = 1,   // MemAlloc refused; *out stays NULL
    BBMARK_LIST_BAD_LAYOUT = 2,  // a row or the end lies past the list; nothing allocated
};

// End position of a list of `entries` codes on a page of sparePositions spare positions:
// entries - 1 or sparePositions, whichever comes first.
ULONG BBMarkListEndAt(ULONG entries, ULONG sparePositions);
// True when every row and the end lie inside the list.
bool BBMarkListLayoutOk(const BBMarkListDesc& d);
// Writes the list into codes (d.entries entries).
void BBMarkListFill(USHORT* codes, const BBMarkListDesc& d);
// Allocates d.entries codes from the host and fills them.
BBMARK_BUILD_E BBMarkListBuild(FlashProgAPI* api, const BBMarkListDesc& d, USHORT** out);
