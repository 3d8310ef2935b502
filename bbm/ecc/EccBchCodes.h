// The named binary BCH codes that controller spare areas, boot structures and scheme pages
// carry, as layouts of the shared encoder (EccBchCore.h): one place for every BCH wrapper. Each code says its bit order,
// what it complements and where its bits go; the encoders are built on first use and
// kept, so no call allocates.
//
// Two generators serve them all, both over x^13 + x^4 + x^3 + x + 1 unless said:
//   t = 8: 104 parity bits, g(x) = 0x115F914E07B0C138741C5C4FB23
//   t = 4:  52 parity bits, g(x) = 0x14523043AB86AB
// and one t = 4 code over x^13 + x^11 + x^10 + x^9 + x^7 + x^4 + 1 with g(x) =
// 0x1381A10BDA2D8F (bit i of each number = coefficient of x^i).
#pragma once
#include "EccBchCore.h"
#include "Types.h"

// ---- t = 8 -------------------------------------------------------------------------------

// i.MX28 chunk parity, 13 bytes. flag != 0: the 512 bytes at data; flag 0: the 522 bytes
// from data - 10 (the page's metadata and its first 512 data bytes). Bytes are taken
// from bit 0 up, the first bit being the highest-degree coefficient, and the parity
// continues the codeword in the same order (byte 0 bit 0 = x^103).
void BCH_8bits_m13(const UCHAR* data, UCHAR* parity, int flag);

// QLMM sector check, 13 bytes over 512 bytes: bits taken from bit 7 down (bit 7 of byte
// 0 = x^4095), check byte 0 bit 7 = x^103 .. byte 12 bit 0 = x^0.
void Compute512_ECC_TYPE_18(const UCHAR* data, UCHAR* check);
// The same for the four sectors of main[0 .. 2047]: sector s into check[14 s .. 14 s + 12]
// (the check areas lie 14 bytes apart; the byte between them is not written).
void CalcECC(const UCHAR* main, UCHAR* check);

// Skip_MX51 chunk code, 14 bytes over 524 bytes: data as 262 little-endian 16-bit words,
// each from bit 15 down, every bit complemented; the parity complemented and written the
// same way: words 0-5 take x^103 .. x^8, word 6 x^7 .. x^0 in its bits 15-8 and ones in
// bits 7-0 (so code byte 12 is always 0xFF). An erased chunk is a codeword.
void ECC_Skip_MX51_14BYTE(const UCHAR* src, UCHAR* code);

// Skip Nuvik head-page parity: the QLMM sector check under the scheme's name (512 data
// bytes, 13 parity bytes; a sector whose only set bit is bit 0 of byte 511 gives the
// generator's low coefficients, 15 F9 14 E0 7B 0C 13 87 41 C5 C4 FB 23).
enum { BCH_ECC_DATA_BYTES = 512, BCH_ECC_PARITY_BYTES = 13 };
void bch_ecc(const UCHAR* data, UCHAR* parity);

// Pair-skip table sector code, 13 bytes over 515 bytes (a sector's 512 main bytes and
// three spare bytes): message bits from d[1], d[0], d[3], d[2], ..., d[511], d[510], then
// d[514], d[513], d[512], each byte from bit 0 up, the first bit the highest degree; the
// remainder's coefficient of x^k in bit k mod 8 of code byte k / 8. The same code as
// BCH_8bits_m13 with the bits taken and given in another order.
enum { ECC13B_DATA_BYTES = 515, ECC13B_CODE_BYTES = 13 };
void Ecc_13B_BCH(const UCHAR* data, UCHAR* code13);

// ---- t = 4 -------------------------------------------------------------------------------

// Variant A, 8 bytes over 520 bytes: data as 260 little-endian 16-bit words from bit 15
// down, every bit complemented; V (64 bits) = the complemented check bits r51 .. r0 in
// bits 63 .. 12 and twelve padding ones, written as four little-endian 16-bit words from
// V[63:48] down. Output byte 6 is 0xFF and the low nibble of byte 7 is 0xF.
void ECC_Skip_iMX51_8BYTE(const UCHAR* data, UCHAR* out);

// Variant B (the second field polynomial): dataBytes (even) bytes from bit 7 down,
// nothing complemented; clears out[0 .. outBytes - 1], then writes outBytes / 2 16-bit
// groups of the stream r51 .. r0 and twelve zero bits, most significant bit first.
// An odd dataBytes, or outBytes above 8, is refused with 32 "assert failed: ...".
void BCH_4bits_m13(const UCHAR* data, UCHAR* out, int dataBytes, int outBytes);

// R7200 check bytes, 7 over n bytes (n <= 1016): bytes from bit 7 down, r51 first, the
// last four bits 0; nothing complemented. n beyond the code is refused with 32.
void CalculateECC(UCHAR* ecc, const UCHAR* data, int n);

// V310 sector code in place over a 528-byte sector: data bytes 0 .. 519 from bit 0 up
// (byte 0 bit 0 = x^4159); parity not complemented, from x^51 down into bytes 520 ..
// 525 (each from bit 0) and bits 0-3 of byte 526. Bits 4-7 of byte 526 and byte 527
// stay as they are.
void make_ecc_512_4bit_v31(UCHAR* sector);

// PocketMory sector code, 7 bytes over length bytes (length <= 1016): the remainder of
// D(x) x^53 by (x + 1) g(x), g the t = 4 generator above, that is by x^53 + 0x1CF650C4FC8BFD;
// bytes from bit 7 down, the remainder from x^52 down into bytes 0-5 and bits 7-3 of byte
// 6, bits 2-0 of byte 6 zero. The (x + 1) factor is the block's overall parity, joined to
// the t = 4 remainder (which has no such factor) by the Chinese remainder rule. A length
// beyond the code is refused with 32.
enum { ENC_REG_CODE_BYTES = 7 };
void enc_reg(ULONG length, const UCHAR* data, UCHAR* code);

// ---- GF(2^14), t = 12 --------------------------------------------------------------------

// Skip LOQ chunk parity: 1033-byte messages (a 1024-byte chunk and nine spare bytes), 21
// parity bytes, over x^14 + x^10 + x^6 + x + 1; message taken bit 0 of byte 0 first;
// parity x^167 in bit 0 of byte 0 up to x^0 in bit 7 of byte 20 (the codeword continued,
// in the same bit order).
enum { IGENBCH_MESSAGE_BYTES = 1033, IGENBCH_PARITY_BYTES = 21 };
void iGenBch(const UCHAR* message, UCHAR* parity);

// The encoders behind them, for callers that need the raw parity (tests, benches).
const BchEncoder& BchM13T8Lsb();   // max 1010 bytes
const BchEncoder& BchM13T8Msb();   // max 1010 bytes
const BchEncoder& BchM13T4Msb();   // max 1016 bytes
const BchEncoder& BchM13T4Lsb();   // max 1016 bytes
const BchEncoder& BchM13T4bMsb();  // second field polynomial, max 1016 bytes
