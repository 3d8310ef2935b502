// The flash file-system block-map ("BMP") page and the top-down reserve walk, shared by the
// FlashFX 3.0 block-map schemes (the 3.0 scheme and its 4.1 subclasses, the X-Loader
// combination, the 3.0 scheme with the 6-byte spare code).
//
// BMP page, 8-bit layout, multi-byte values little-endian:
//   0   8  DB C0 95 77 7A 5C F7 2C
//   8   4  area value, bit 31 the odd-parity bit (32-bit form)
//   12  2  block value, bit 15 the odd-parity bit (32-bit or 16-bit form, by the scheme)
//   14  2  copy marker: 00 00 in copy 0, FF FF in copy 1
//   16  4  as at 8            20  2  as at 12
//   22  2  512 for main areas up to 512 bytes, else 2048 (4096-byte pages too)
//   24  2  FF FF
//   26  2  reserve value, bit 15 the odd-parity bit (16-bit form)
//   28  2  as at 26            30  2  FF FF
//   32  .. map entries 0 to E - 1, E = (main - 32) / 4, 32 bits each; entry k stands for
//          block dev - 1 - k
//   main.. spare: FF
// On 16-bit devices every aligned byte pair of the page is exchanged afterwards, whatever the
// host's byte-lane option says: the target reads the page that way.
#pragma once
#include "BadBlockMgr.h"

static const ULONG FFX_ENTRY_FREE = 0xFFFFFFFFu;  // free (and every entry past the reserve)
static const ULONG FFX_ENTRY_BAD = 0x7FFFFFFEu;   // bad reserved block (or one given up)
static const ULONG FFX_ENTRY_MAP = 0x7FFFFFFFu;   // one of the two map blocks
static const ULONG FFX_ENTRY_REPL = 0x80000000u;  // + b: replacement of bad user block b

struct FfxBmpFields {
    ULONG area;        // offsets 8 and 16
    ULONG block;       // offsets 12 and 20
    bool block32;      // the parity of the block value counts 32 bits (else its low 16)
    ULONG reserve;     // offsets 26 and 28
};

// Entries a page of mainBytes holds; 0 for a main area under 36 bytes.
inline ULONG FfxBmpEntries(ULONG mainBytes) { return mainBytes >= 36 ? (mainBytes - 32) / 4 : 0; }
// Block-size code of a block of `bytes` main bytes: 32768 .. 2097152 become 15 .. 21,
// anything else stays.
ULONG FfxBlockSizeCode(ULONG bytes);
// Writes the whole page (main + spare bytes) of one copy: header, min(E, mapEntries)
// entries of map (the rest FF), spare FF, then the x16 exchange when wordSize is 2.
void FfxBmpPageWrite(UCHAR* page, ULONG mainBytes, ULONG spareBytes, ULONG wordSize,
                     const FfxBmpFields& f, ULONG copy, const ULONG* map, ULONG mapEntries);

// The top-down walk: map blocks at the top, then replacements counted down from below them.
//  1. T = dev - 1. Going down the listed blocks: one equal to T is entered bad and T moves
//     down one; one equal to T - 1 is entered bad with T (given up beside it) and T moves
//     down two; any other ends the walk. The next two entries are the map blocks T (copy 1)
//     and T - 1 (copy 0).
//  2. Each listed block b with fsStart <= b < rbaStart, ascending, gets the next entry's block
//     as replacement, listed blocks met on the way entered bad: entry = entryFor(b).
// Every block handed out (map blocks, replacements) must lie at or above rbaStart and its
// entry inside the map's `entries`: otherwise the walk stops and answers false (the socket
// cannot be served); replacements written until then are cleared again.
struct FfxTopWalk {
    ULONG lowerMapBlock;  // T - 1
    ULONG used;           // entries written
};
bool FfxTopDownWalk(BadBlockMgr::BadBlkTable* list, ULONG listed, ULONG devBlocks, ULONG rbaStart,
                    ULONG fsStart, ULONG* map, ULONG entries, ULONG (*entryFor)(ULONG b, ULONG fsStart),
                    FfxTopWalk* out);
