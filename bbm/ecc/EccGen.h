// Three-byte Hamming code of a 512-byte sector, as spare areas carry it.
//
// Line parities LP0..LP17: LP(2k) / LP(2k+1) = parity of the bytes whose index has
// bit k clear / set (k = 0..8). Column parities CP0..CP5 over X, the XOR of all bytes:
// CP0 = bits 0,2,4,6; CP1 = 1,3,5,7; CP2 = 0,1,4,5; CP3 = 2,3,6,7; CP4 = 0-3; CP5 = 4-7.
// Bytes, bit 7 first: [0] LP7..LP0, [1] LP15..LP8, [2] CP5 CP4 CP3 CP2 CP1 CP0 LP17 LP16.
// A packing of the parity primitive of EccHamming.h, like the other Hamming-style codes.
#pragma once
#include "Types.h"

// Output of EccGen3 and make_ecc_512; read it right after the call.
extern UCHAR ecc_gen[3];

// Code of data[0..511] into ecc_gen; invert complements all 24 bits (so an erased
// sector and erased spare bytes agree).
void EccGen3(const UCHAR* data, bool invert);

// Complemented code of data[0..511] into out[0..2].
void EccGen_S(const UCHAR* data, UCHAR* out);

// Plain code into ecc_gen of the sector read as 32-bit little-endian words: each group
// of four bytes is taken in reverse order. data is not changed.
void make_ecc_512(const UCHAR* data);

// CP0..CP5 of X (the XOR of a sector's bytes) in bits 0..5; shared by the Hamming codes
// over other sector sizes.
UCHAR HammingColumnParities(UCHAR x);
// SmartMedia code of data[0..255] (three bytes, as the SmartMedia physical format and the
// Linux MTD software ECC have them): lpLow = NOT LP7..LP0, lpHigh = NOT LP15..LP8 (bit 7
// first), cp = NOT CP5..CP0 in bits 7-2 and 1 in bits 1-0. All-0xFF or all-0x00 data
// gives FF FF FF.
void SmartMediaEcc21(const UCHAR* data, UCHAR* lpHigh, UCHAR* lpLow, UCHAR* cp);
