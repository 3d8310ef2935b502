// MediaTek spare-area codes and the spare layouts that carry them.
//
// Codes, over the bit addresses 8j + b of a block (even / odd parities as in
// EccHamming.h), all multi-byte values little-endian:
//   GetECCVal (512 bytes, 12 address bits, not inverted):
//     E bits 0-7, E bits 8-11, O bits 0-7, O bits 8-11
//   make_ecc_256_ECC2 (256 bytes, 11 address bits, inverted): the big-endian 24-bit
//     value (NOT O & 0x7FF) + 4096 (NOT E & 0x7FF)
//   make_ecc_8_ECC2 (8 bytes, 7 address bits, inverted): NOT E & 0x7F, NOT O & 0x7F
//
// Spare layouts (offsets in the spare area; a large page codes four 512-byte sectors,
// a small one only the first):
//   version 1, ordinary: GetECCVal of sector i at 44 + 4i (large) / 8 (small); then the
//     16-bit sum of the spare's little-endian words but the last, into its last two bytes
//   version 1, region page: sector i at 8 + 16i (large) / 0 (small); the 32-bit value at
//     4 (large) / 12 (small); no sum
//   version 2: sector i at 8 + 16i (large) / 8 (small): the codes of its two halves; a
//     region page adds make_ecc_8_ECC2 of spare bytes 16i .. 16i + 7 at 14 + 16i
// Bytes the layout does not name keep what the buffer holds.
#pragma once
#include "Types.h"

void GetECCVal(const UCHAR* data, UCHAR* out);
void make_ecc_256_ECC2(UCHAR* out, const UCHAR* data);
void make_ecc_8_ECC2(UCHAR* out, const UCHAR* data);

// What the scheme families differ in: the page-kind test and two region-page rules.
struct MtkSpareLayout {
    bool large;            // four sectors
    ULONG spareBytes;      // the sum goes into the last two
    ULONG regionSectors;   // sectors a large region page codes
    bool regionValue;      // a version-1 region page carries the value
};
// File-transfer and FDM 4.5 layouts: large when the main area is 2048 bus words (so a
// 16-bit device with 2048-byte pages is a small page, as its targets read it); a large
// region page codes two sectors and always carries the value.
MtkSpareLayout MtkSpareLayoutByWords(ULONG mainWords, ULONG spareBytes);
// YFR layouts: large when the main area is 2048 bytes; four sectors whatever the page
// kind; no value word under FMD version 0x500.
MtkSpareLayout MtkSpareLayoutYfr(ULONG mainBytes, ULONG spareBytes, ULONG fmdVersion);

// main: the page's main area; spare: the spare area that follows it. A spare area
// smaller than the layout (64 bytes large, 16 small) is refused with 32.
void SetSpareAreaValues(const UCHAR* main, UCHAR* spare, bool regionPage, int value,
                        const MtkSpareLayout& layout);
// value is not used.
void SetSpareAreaValues_Ver2(const UCHAR* main, UCHAR* spare, bool regionPage, int value,
                             const MtkSpareLayout& layout);
