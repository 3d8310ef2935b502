// Checksums and CRCs that table pages, block heads and boot structures carry; the standard
// CRCs among them are thin functions on Crc (Crc.h).
#pragma once
#include "Types.h"

// ---- ZIMG block head ---------------------------------------------------------------------
// Most-significant-bit-first CRC-32 table of 0x04C11DB7: entry n = n x^32 mod the
// polynomial, so entry 1 = 0x04C11DB7.
extern const u32 (&crctab4ZIMG)[256];
// Check word over bytes / 4 words (their values, not their stored bytes): c = NOT w0;
// for each later word w: four times c = table[c & 0xFF] ^ (c >> 8), then c ^= w; the
// result is NOT c. The table is consumed from the low byte and the last word goes in
// without a table step: this is what the target checks, not a standard CRC-32. A byte
// count that is not a positive multiple of four gives 0xFFFFFFFF.
u32 crc32word(const u32* words, u32 bytes);

// ---- QLMM list and status pages -----------------------------------------------------------
// CRC-16, polynomial 0x8005, initial value 0x4F4E, bits most significant first, no final
// XOR. The pages store it low byte first.
u16 Crc16_8005(const UCHAR* data, u32 len);
// The same value with its two bytes exchanged.
u16 CalcCRC(const UCHAR* data, u32 len);

// ---- i.MX28 FCB and DBBT ------------------------------------------------------------------
// One's complement of the 32-bit sum of count bytes from page + offset, stored least
// significant byte first in out[0 .. 3]; returns it. (The scheme's debug lines are its own.)
u32 ComputeCheckSum_IMX28(const UCHAR* page, UCHAR* out, int offset, int count);
