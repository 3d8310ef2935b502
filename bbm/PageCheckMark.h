// Page-check marks (BBMARK_PAGECHECK): a scheme names a page of each block and a run of
// bytes in it, the device algorithm compares every bus word of the page (main and spare
// words, in read order) against data[] under mask[] (a set mask bit is not compared) and
// hands back per word the DUTs that differed. This unit owns the layout of such a run:
//
// - every entry of the page starts out not compared (data and mask 0xFFFF), so words the
//   scheme does not name never count, on either bus width;
// - 8-bit bus: entries pos .. pos + bytes - 1, the low byte of each compared (mask 0xFF00);
// - 16-bit bus: entries pos + j/2 for j = 0, 2, ... below bytes compared as whole words
//   (mask 0x0000); when bytes is odd the last one on its low byte only (mask 0xFF00);
// - the compared entries expect `expected`.
// Entries at or beyond pageWords are never touched.
#pragma once
#include "Types.h"

namespace bbpagecheck {

// False (nothing prepared) for a bus word other than 1 or 2 bytes.
bool Prepare(USHORT* data, USHORT* mask, ULONG pageWords, ULONG wordSize, ULONG pos,
             ULONG bytes, USHORT expected);
// The DUTs (low 4 bits) that differed at any compared entry of the run; 0xFFFF for a bus
// word other than 1 or 2 bytes.
USHORT Mismatch(const USHORT* readWords, ULONG pageWords, ULONG wordSize, ULONG pos,
                ULONG bytes);

}  // namespace bbpagecheck
