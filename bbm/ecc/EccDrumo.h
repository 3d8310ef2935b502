// Spare codes of the Drumo map page.
//
// MakeECC: 24-bit code of 512 bytes. Data bit b of byte j has position q = 8j + b;
// Pk:1 / Pk:0 = parity of the bits whose q has bit k set / clear (k = 0 .. 11), the
// Hamming parity primitive of EccHamming.h. Each parity is complemented (512 zero bytes
// give FF FF FF) and packed in pairs Pk:1 Pk:0 from the most significant bit down:
//   8-bit bus:  byte 0 = P8 P7 P6 P5, byte 1 = P0 P11 P10 P9, byte 2 = P4 P3 P2 P1
//   16-bit bus: byte 0 = P9 P8 P7 P6, byte 1 = P1 P0 P11 P10, byte 2 = P5 P4 P3 P2
// (wordSize 1 = 8-bit, any other value 16-bit).
//
// ECC_SpareGen: code of the spare info bytes i0 .. i5. e0 = e1 = 0xFF; for every set bit k
// of i0 .. i3: e0 ^= A(byte, k), e1 ^= 0x23 (i0, i1) or 0x13 (i2, i3), with A for i0 and
// i2 = 07 13 23 31 25 29 0E 16 and for i1 and i3 = 26 1A 19 38 32 1C 0D 2C; i4 and i5 take
// no part there. The third byte is the number of 0 bits in i0 .. i5.
#pragma once
#include "Types.h"

void DrumoMakeECC(const UCHAR* data, UCHAR* ecc, ULONG wordSize);
void DrumoSpareGen(const UCHAR* info, UCHAR* ecc);
