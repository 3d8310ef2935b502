// Codes of the XSR-style schemes, all packings of the Hamming parity primitive
// (EccHamming.h): V is built of parity pairs, V bit 2k = the parity of the data bits whose
// address has the k-th listed bit clear, bit 2k + 1 of those with it set; then complemented
// and written least significant byte first (ecc[0] = V bits 0-7).
#pragma once
#include "Types.h"

// The XSR main-area code over 512 bytes holding 128 32-bit words big-endian (the target's
// own word order): data bit p = 32 x word + bit (bit 0 the word's least significant bit).
// width 8 (BW_X08): pairs over p bits 3..11, then 0, 1, 2; any other width: p bits 4..11,
// then 0..3. All-0x00 and all-0xFF blocks give FF FF FF.
enum { BW_X08 = 8 };
void ECC_GenM(UCHAR* ecc, const UCHAR* words, UCHAR width);
// ECC_GenM(ecc, w, 0) of the sector rearranged into words w[n] = bytes 4n+2, 4n+3, 4n, 4n+1
// (most significant first): the 16-bit code over the sector's 256 big-endian 16-bit words.
void XsrSectorEcc16(const UCHAR* sector, UCHAR* ecc);

// Four bytes over 512 bytes: the complemented SmartMedia code (EccGen3 with inversion), then
// 0xF0 when the block has an even number of one bits, 0xA0 when odd.
void XsrGetEcc4(const UCHAR* data, UCHAR* ecc);

// Three bytes over 512 bytes (byte j, bit k): pairs over j bits 3..8, k bits 0..2, j bits
// 0..2. All-0x00 and all-0xFF blocks give FF FF FF.
void XsrGetEcc3(const UCHAR* data, UCHAR* ecc);
