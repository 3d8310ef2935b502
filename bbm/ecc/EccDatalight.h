// Codes and parity rules of the flash file-system layouts (block-map pages, headers, tags),
// all packings of the Hamming parity primitive of EccHamming.h.
//
// DclEccGenerate: 32 bits over n bytes. Bits 0-5 = NOT CP0 .. CP5, bit 6 + m = NOT LPm (m up
// to 25; LP2k over the bytes whose index has bit k clear, LP2k+1 set). 512 bytes of 00 or FF
// give 0xFFFFFFFF, a first byte 01 among 00 gives 0xAAAAAAAA.
//   DclEccStore3 keeps three bytes of it: bits 14-21, bits 6-13, (bits 0-5) << 2 | 3, so
//   LP16 and LP17 are not kept.
//
// NANDCalcSwEcc: 24 bits over at most 512 bytes, not complemented:
//   bits 0-2 CP1 CP3 CP5, 3-10 LP1 LP3 .. LP15, 11 LP17, 12-14 CP0 CP2 CP4, 15-23 LP0 .. LP16.
//   NANDSwEccStore3 writes NOT bits 0-7, NOT 8-15, NOT 16-23.
//
// InsertParityBit: bit `position` of a 16- or 32-bit value made the parity bit, so that the
// value ends with an odd (odd = 1) or even (odd = 0) number of one bits. False, and the value
// untouched, for a position outside the width: the caller refuses that.
#pragma once
#include "Types.h"

ULONG DclEccGenerate(const UCHAR* data, ULONG count);
void DclEccStore3(ULONG code, UCHAR* out);

ULONG NANDCalcSwEcc(const UCHAR* data, ULONG length);
void NANDSwEccStore3(ULONG code, UCHAR* out);

bool InsertParityBit(USHORT& value, int odd, int position);
bool InsertParityBit(ULONG& value, int odd, int position);
