// Sector codes of the reserved-area schemes with formats of their own, all packings of the
// Hamming parity primitive (EccHamming.h) and, for one, the shared CRC (Crc.h).
#pragma once
#include "Types.h"

// Orvanta table sector: over x[0 .. 511] (the caller hands the sector with every four-byte
// group reversed, as the target reads it). crc = the low byte of CRC-16/MCRF4XX (reflected
// 0x1021, initial 0xFFFF, no final XOR; check 0x6F91); ecc = (E << 16) | O, E and O the
// 12-bit even and odd words: line parities of byte-index bits 8..0 in bits 11..3, column
// parities of bit-index bits 2..0 in bits 2..0.
void GenerateECCandCRC_512(const UCHAR* x, u32* ecc, UCHAR* crc);
// The full CRC-16/MCRF4XX, for tests of the catalogue row.
u16 Crc16Mcrf4xx(const UCHAR* data, u32 len);

// Zentrova table sector: 512 bytes as 256 16-bit words (width 1: little-endian, width 2:
// high byte first); line parities LE/LO over word-index bits 0..7, column parities CE/CO
// over bit-in-word bits 0..3. ecc[0] = LE3..LE0 CE3..CE0, ecc[1] = LO3..LO0 CO3..CO0,
// ecc[2] = LO7..LO4 LE7..LE4 (bit 7 first); nothing complemented.
void ECC_Hamming_3BYTE(const UCHAR* data, UCHAR* ecc3, UCHAR width);

// KRZ 256-byte chunk: bit i = bit (i & 7) of byte i >> 3 (i = 0 .. 2047); bit k (0..10) of
// odd = XOR of the bits whose index has bit k set, of even = those with bit k clear.
void KrzChunkCode(const UCHAR* chunk, USHORT* odd, USHORT* even);
