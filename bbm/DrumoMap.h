// The Drumo map page: the reserve-area map of the Drumo flash file system, bytes 0-511 of a
// page, every field a little-endian 32-bit word:
//
//   0    magic 0x5DB3C70E (0E C7 B3 5D)
//   4    sequence number (copy x pages per copy + page index)
//   8    page index p
//   12   120 entries: entry j = map entry 120p + j, 0xFFFFFFFF past the last entry
//   492  16 bytes 0
//   508  checksum: the sum, modulo 2^32, of the 127 words at 0 .. 507
//
// A map entry describes one reserve block: DRUMO_FREE, DRUMO_BAD, DRUMO_MAP (holds a map
// copy) or the number of the bad block it replaces. Bytes from 512 on are the caller's.
//
// The reserve rule of the Drumo schemes: a bad data block takes the next spare of a walk
// from the device end down, and the spare's entry records it.
#pragma once
#include "BBReserveWalk.h"
#include "Types.h"

enum : ULONG {
    DRUMO_FREE = 0x00FFFFFFu,
    DRUMO_BAD = 0x00FFFFF9u,
    DRUMO_MAP = 0x00FFFFFCu,
    DRUMO_MAGIC = 0x5DB3C70Eu,
    DRUMO_ENTRIES_PER_PAGE = 120,
    DRUMO_MAP_BYTES = 512,
};

// Pages a map of `entries` entries takes.
inline ULONG DrumoMapPages(ULONG entries) {
    return entries / DRUMO_ENTRIES_PER_PAGE + (entries % DRUMO_ENTRIES_PER_PAGE != 0);
}
// Writes bytes 0-511 of map page pageIndex of table[0 .. entries-1].
void DrumoMapPageWrite(UCHAR* page, ULONG sequence, ULONG pageIndex, const ULONG* table, ULONG entries);
// Gives a written map page another sequence number, its checksum following.
void DrumoMapSequenceSet(UCHAR* page, ULONG sequence);

// The list entry of a bad data block of DUT dut gets the next spare of the walk, and the
// spare's map entry (table[spare - reserveStart]) the block. False when the reserve is used
// up: the socket is failed ("Drumo reserve used up: ...") and *fail holds BBSocketFail's
// answer.
bool DrumoReplace(BadBlockMgr& m, ULONG dut, BBReserveWalk& spares, ULONG reserveStart,
                  BadBlockMgr::BadBlkTable& entry, ULONG* table, int* fail);
