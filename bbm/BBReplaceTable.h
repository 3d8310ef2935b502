// Replacement table of the reserved-area schemes, as a byte string laid into a page:
//
//   signature | count | next free reserve block (when the layout has one) |
//   {bad block, replacement} for every listed block below a limit, in list order |
//   one filler entry (two fields of filler bytes) for every other listed block
//
// Fields are 2 or 4 bytes, big- or little-endian, as the layout row says; the signature is
// its bytes as they stand on the flash. The page is cleared first: sector data to the
// filler, everything else (the spare bytes) to 0xFF. The string then fills the data bytes
// of the page's sectors in order: piece c of `sectorData` bytes goes to page offset
// c * sectorStride (512 and 512 for a main area followed by the spare area; 512 and 528
// for sectors that carry their spare bytes behind their data). The schemes add their codes
// afterwards.
#pragma once
#include "BadBlockMgr.h"

struct BBReplaceTableLayout {
    UCHAR signature[4];  // flash bytes, signatureBytes of them
    UCHAR signatureBytes;
    UCHAR fieldBytes;    // 2 or 4
    bool bigEndian;
    bool hasNextFree;    // the count is followed by the next free reserve block
    UCHAR filler;        // sector data outside the string and the filler entries
    ULONG sectorData;    // data bytes per sector
    ULONG sectorStride;  // page bytes from one sector's data to the next
};

// Bytes of the string with `listed` entries.
ULONG BBReplaceTableBytes(const BBReplaceTableLayout& t, ULONG listed);
// Data bytes the page offers (whole sectors of the page, at most `sectors` of them).
ULONG BBReplaceTableRoom(const BBReplaceTableLayout& t, ULONG pageBytes, ULONG sectors);

// Puts a page in the layout's empty state: sector data to the filler, the rest to 0xFF.
void BBReplaceTableClear(const BBReplaceTableLayout& t, UCHAR* page, ULONG pageBytes, ULONG sectors);

// Writes the string into a page that is in the empty state apart from an earlier string of
// *used bytes (0 for a page just cleared): those bytes go back to the filler first, so a
// rebuilt table touches only the bytes of the two strings. *used becomes the new length.
// False, and the page untouched, when the string does not fit the sectors' data bytes.
bool BBReplaceTableWrite(const BBReplaceTableLayout& t, UCHAR* page, ULONG pageBytes, ULONG sectors,
                         ULONG count, ULONG nextFree, const BadBlockMgr::BadBlkTable* list,
                         ULONG listed, ULONG pairLimit, ULONG* used);
