// Special bad-block-mark lists (codes of BBMARK_CODE_E, one per spare position, ending with
// BBMC_END): allocation from host memory and the rule that a list never reaches past the
// page. A position stands for a spare byte on an 8-bit bus and a spare word on a 16-bit
// bus, and the device algorithm reads one bus word per position up to the end code; so a
// list is ended at the last spare position of the page at the latest, and a mark a list
// would place beyond that is left out (read there, it would always look erased, and an ALL
// rule would then never find the block bad).
#pragma once
#include "BadBlockMgr.h"

namespace bbmark {

// A list of `entries` codes (the end code included), all BBMC_NONE, the end code at entry
// entries - 1 or at entry sparePositions, whichever comes first. NULL when the host has no
// memory. Release it with FlashProgAPI::MemFree.
USHORT* ListNew(FlashProgAPI* api, ULONG entries, ULONG sparePositions);
// Entry index of the end code.
ULONG ListEnd(const USHORT* list);
// Sets the code of a position before the end code; false (nothing set) beyond it.
bool ListSet(USHORT* list, ULONG pos, USHORT code);

}  // namespace bbmark
