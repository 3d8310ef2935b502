// The 528-byte sector view of a page, as the i.MX, MediaTek V310 and other controllers
// read it: the page is a run of sectors, sector k holding main bytes 512k .. 512k + 511
// followed by spare bytes 16k .. 16k + 15. An image page holds the same bytes as its
// whole main area followed by its whole spare area.
//
// Only whole sectors are converted: as many as the page holds 528-byte runs, and no more
// than its main area has 512-byte and its spare area 16-byte pieces; the bytes after
// the last sector keep what the destination held.
#pragma once
#include "Types.h"

// Sectors the conversion handles for a page of this geometry.
ULONG SectorCount(ULONG mainBytes, ULONG spareBytes);

// dst (sector view) from src (image order); the two must not overlap.
void ConvertFormat(UCHAR* dst, const UCHAR* src, ULONG mainBytes, ULONG spareBytes);

// The same in place: main-then-spare order becomes sectors. Pages of up to 64 sectors.
void RearrangePageBuffer(UCHAR* page, ULONG mainBytes, ULONG spareBytes);

// Position in the sector view of main byte j (a table laid through the sectors' data
// areas skips their spare bytes).
inline ULONG SectorOffsetOfMain(ULONG j) { return j + 16 * (j / 512); }
