// Codes of stored bad-block table pages: the BCH-18 sector code of the JX and ST tables, the
// BCH-12 stride code of the multi-partition replacement table, and the 16-bit software
// Hamming value of the older JX tables. The BCH codes are layouts of the shared encoder
// (EccBchCore.h), built on first use and kept.
//
// BCH-18: GF(2^14), x^14 + x^5 + x^3 + x + 1, t = 18, 252 parity bits over 1024 bytes. Bytes
// enter from bit 0 up (bit 0 of byte 0 = x^8191); parity byte m holds r[8m] .. r[8m + 7] from
// bit 0 up, r[0] being the coefficient of x^251; bits 4-7 of byte 31 are 0.
//
// BCH-12: GF(2^13), x^13 + x^4 + x^3 + x + 1, t = 12, 156 parity bits over 518 bytes. Bytes
// enter from bit 7 down; the parity runs from x^155 down, the first bit in bit 7 of byte 0;
// the low four bits of byte 19 are 0.
#pragma once
#include "EccBchCore.h"
#include "Types.h"

enum {
    BCH18_DATA_BYTES = 1024,
    BCH18_PARITY_BYTES = 32,
    BCH18_SECTOR_BYTES = BCH18_DATA_BYTES + BCH18_PARITY_BYTES,  // 1056
    BCH12_DATA_BYTES = 518,
    BCH12_PARITY_BYTES = 20,
};

// The 32 parity bytes of 1024 data bytes.
void Ecc_bch_1kIn_Out32Byte(const UCHAR* data, UCHAR* parity);

// Sector layout in place: the parity of composed bytes 1024 s .. 1024 s + 1023 is computed
// for s = 0 .. sectors - 1 first, then the data moves to 1056 s and its parity follows at
// 1056 s + 1024. Bytes from 1056 * sectors to pageBytes become 0xFF. sectors is cut to what
// pageBytes holds, so nothing is written past the page.
void GenEccReConstruct(UCHAR* page, ULONG pageBytes, ULONG sectors);

// The 20 parity bytes of 518 data bytes.
void BCH12_Encode518(const UCHAR* data, UCHAR* parity);

// Software Hamming value of the older JX table pages, one 16-bit value per 256 bytes
// (bytes / 256 values; a tail shorter than 256 bytes gets none). With bit k of byte j:
//   bits 0-2   parity of the bits with k & 1, k & 2, k & 4 set
//   bits 3-10  parity of the bits of the bytes with j & 1 .. j & 128 set
//   bit 12, 13 parity of the bits with k & 1, k & 2 clear
//   bits 11, 14 zero; bit 15 the parity of bits 1-10 and 13 of the value itself.
// The data is taken as 32-bit little-endian words; ecc[n] gets value n in its low 16 bits.
void NAND_m_Ecc1Calculate(const ULONG* data, ULONG* ecc, ULONG bytes);
// The same over a byte buffer (no alignment needed): value n of data[256 n .. 256 n + 255].
USHORT JxHamming256(const UCHAR* data);

// The encoders behind them, for tests and benches.
const BchEncoder& BchM14T18Lsb();  // max 1024 bytes
const BchEncoder& BchM13T12Msb();  // max 518 bytes
