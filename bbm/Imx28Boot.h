// i.MX28 boot structures in the BCH-8 page layout of the i.MX28 NAND controller.
//
// Page layout (main + spare bytes): bytes 0-9 metadata; chunk j's 512 data bytes at
// 10 + 525j, its 13 parity bytes (BCH_8bits_m13) at 522 + 525j; chunk 0's parity also
// covers the metadata. Page bytes / 512 chunks; bytes after the last parity stay as they are.
//
// FCB (page 0 of block 0, checked, never changed): checksum at 12-15 (LE, one's complement
// of the byte sum of 16-523), Hamming (13,8) parity of FCB byte i (page byte 12 + i) in page
// byte 524 + i, i = 0..511.
//
// DBBT header page (page 0 of every DBBT block): the image's DBBT page with checksum at
// 10-13 (over 14-521), "DBBT" at 14-17, version 18-21, N at 22-25, (4N)/2048 + 1 at 26-29.
// DBBT list page (page 4): 0x00, nine 0xFF, 0 at 10-13, N at 14-17, N LE32 entries from
// 18, 0xFF at the byte offset equal to the main words of a page, all else 0x00.
// All values little-endian 32-bit.
#pragma once
#include "Types.h"

namespace imx28 {

const ULONG kChunkStride = 525;
const ULONG kParityBytes = 13;
const ULONG kFcbPageBytes = 524 + 512;  // the FCB with its parity bytes
// Entries that fit before chunk 0's parity.
const ULONG kDbbtMaxEntries = (522 - 18) / 4;

ULONG Chunks(ULONG pageBytes);
// True when the page holds at least one chunk and every chunk's parity.
bool LayoutFits(ULONG pageBytes);
// Parity of every chunk, in place.
void ParityAll(UCHAR* page, ULONG pageBytes);
// The parity bytes of the last chunk.
const UCHAR* LastParity(const UCHAR* page, ULONG pageBytes);

u32 Le32(const UCHAR* p);
void PutLe32(UCHAR* p, u32 v);
bool HasDbbtSig(const UCHAR* page);  // "DBBT" at 14-17

// The FCB's first parity byte that differs from the Hamming parity of its data byte, -1 none;
// stored and computed of that one.
int FcbEccMismatch(const UCHAR* page, UCHAR* stored, UCHAR* computed);

// Header page from the image's DBBT page (the checksum is the caller's, for its lines).
void DbbtHeaderFields(UCHAR* page, ULONG n);
// The list page of n <= kDbbtMaxEntries blocks.
void DbbtListPage(UCHAR* page, ULONG pageBytes, ULONG mainWords, const ULONG* blocks, ULONG n);

}  // namespace imx28
