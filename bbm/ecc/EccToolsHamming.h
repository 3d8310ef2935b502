// Hamming code of a short record (up to 255 bytes) as the Lunarwick2 management page and
// address tables carry it: line parities over the byte indexes of the record, the column
// parities of the 512-byte sector code (EccGen.h), no inversion.
//
// LP(2k) / LP(2k+1) = parity of all bits of the bytes whose index has bit k clear / set,
// for k = 0..6 when n > 4 and only k = 0, 1 when n <= 4 (the others are 0).
// Result = CB << 16 | HB << 8 | LB: CB = CP0..CP5 in bits 0..5, HB = LP8..LP13 in bits 0..5,
// LB = LP0..LP7; stored on flash as the four big-endian bytes 00 CB HB LB.
#pragma once
#include "Types.h"

u32 tools_calculate_ecc(const UCHAR* data, u32 n);
