// Spare-area codes of the Monahans relocation-table family, packings of the Hamming parity
// primitive of EccHamming.h.
//
// ECC_Monahans_6BYTE: six bytes per 512 data bytes. The 512 bytes are 256 16-bit words W0 ..
// W255 (width 1: each pair read little-endian, Wk = data[2k] + 256 data[2k + 1]; width 2:
// high byte first, as an x16 page buffer holds a bus word). Stream E takes the even bits of
// every word (bit m of Ek = bit 2m of Wk), stream O the odd bits; each stream gets the
// eleven "clear" parities C1(0) C2(0) C4(0) R0(0) .. R7(0) and the eleven "set" ones (column
// parities over the bit position m within Sk, row parities over the word index k). The 44
// bits, least significant first from ecc[0] bit 0:
//   C1(0)E C1(0)O C2(0)E C2(0)O ... R7(0)E R7(0)O, C1(1)E C1(1)O ... R7(1)E R7(1)O, 0 0 0 0
// Nothing is complemented.
//
// ECC_Monahans_2_3BByte: two Compute256 codes, one per 256-byte half, each taken over the
// half with the two bytes of every pair exchanged. Compute256: the complemented SmartMedia
// code of 256 bytes in the order NOT LP15..LP8, NOT LP7..LP0, NOT CP5..CP0 1 1 (bit 7 first).
#pragma once
#include "Types.h"

// data[0 .. 511] -> ecc[0 .. 5]; width 1 (x8) or 2 (x16); another width counts as 1.
void ECC_Monahans_6BYTE(const UCHAR* data, UCHAR* ecc, UCHAR width);

// data[0 .. 511] -> ecc[0 .. 5]: Compute256 of each half, read pair-swapped.
void ECC_Monahans_2_3BByte(const UCHAR* data, UCHAR* ecc);
// data[0 .. 255] -> ecc[0 .. 2].
void Compute256(const UCHAR* data, UCHAR* ecc);
// Exchanges the two bytes of each of the 128 pairs of data[0 .. 255] in place.
void Byte256Swap(UCHAR* data);
