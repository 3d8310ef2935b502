// Hamming-style parity codes of spare areas and table pages, all packings of one
// primitive.
//
// The primitive: over n data bytes, give every data bit the address 8j + b (byte j,
// bit b, 0 = least significant). Bit k of the even word is the parity of the data bits
// whose address has bit k clear, bit k of the odd word that of the bits whose address
// has bit k set. So bits 0-2 are the column parities, taken from X, the XOR of all
// bytes (even over the masks 0x55, 0x33, 0x0F, odd over 0xAA, 0xCC, 0xF0), and bit 3 + k
// are the line parities of the bytes whose index has bit k clear / set. Address bits
// beyond the block's length have even = the parity of all bits and odd = 0.
//
// The codes below differ only in which parities they take, in what order, and whether
// they complement them; each says so at its declaration.
#pragma once
#include "Types.h"

struct HammingWords {
    u32 even;
    u32 odd;
    u8 x;       // XOR of all bytes
    u8 parity;  // parity of all bits, 0 or 1
};

// indexXor 0..3: the byte at memory position p counts as byte p ^ indexXor (1: the data
// is 16-bit words read in the other byte order, 3: 32-bit words read reversed); n must
// then be a multiple of 4. Lengths that are multiples of 8 take a word-wide path.
HammingWords HammingParity(const UCHAR* data, ULONG n, ULONG indexXor = 0);

// Bit 2k = bit k of even, bit 2k + 1 = bit k of odd, for k = 0 .. 15.
u32 HammingInterleave(u32 even, u32 odd);

// Line parities in SmartMedia numbering: bit 2k = LP(2k) (index bit k clear), bit
// 2k + 1 = LP(2k + 1) (set). Column parities CP0 .. CP5 = masks 0x55 0xAA 0x33 0xCC 0x0F
// 0xF0 of X.
inline u32 HammingLines(const HammingWords& h) { return HammingInterleave(h.even >> 3, h.odd >> 3); }
inline u32 HammingColumns(const HammingWords& h) { return HammingInterleave(h.even & 7, h.odd & 7); }

// Byte parity: entry i = 1 when i has an odd number of one bits.
extern const UCHAR XORTable[256];

// ---- table page of the "MPF MECC" scheme -------------------------------------------------
// Four bytes over page[offset .. offset + 511]: NOT O then NOT E of the 12-bit words
// (column bits 0-2, line bits 3-11), each high byte first, so the upper four bits of
// bytes 0 and 2 are always 1.
void ComputeECC_V1(const UCHAR* page, UCHAR* code, int offset);
// 2 to the power i, i = 0 .. 13 (0 outside).
int Power2(int i);

// ---- Xilinx and MPC8313 controller codes -----------------------------------------------
// Three bytes over page[offset .. offset + 511]: V = E + 4096 O, least significant byte
// first, complemented only when the 512 bytes hold an even number of one bits (the
// controller's rule; an odd count goes out plain).
void Compute512_Xil(const UCHAR* page, UCHAR* code, int offset);
// The complemented SmartMedia-order code: what EccGen_S gives.
void Compute512_MPC8313(const UCHAR* page, UCHAR* code, int offset);

// ---- i.MX NFC spare code -----------------------------------------------------------------
// bits[k] = bit k of the byte (k = 0 .. 7), bits[8] = its parity.
void parity_code(UCHAR byte, int* bits);
// 24-bit code of data[0 .. 511], every parity complemented: bits 0-15 LP2 .. LP17,
// 16-21 CP0 .. CP5, 22 LP0, 23 LP1. Spare bytes 6-8 carry it low byte first.
int make_ecc_512byte(const UCHAR* data);
// 10-bit code of data[0 .. 2], complemented: bits 0-1 LP2, LP3, 2-7 CP0 .. CP5, 8 LP0,
// 9 LP1. Spare byte 9 carries bits 0-7, byte 10 bits 8-9 in its bits 0-1.
int make_ecc_3byte(const UCHAR* data);

// ---- i.MX28 FCB ----------------------------------------------------------------------------
// Hamming (13,8) parity of one FCB byte in the low five bits (d0 = bit 0 of the byte):
// bit 0 = d6^d5^d3^d2, 1 = d7^d5^d4^d2^d1, 2 = d7^d6^d5^d1^d0, 3 = d7^d4^d3^d0,
// 4 = d6^d4^d3^d2^d1^d0.
UCHAR Hamming13_8(UCHAR byte);

// ---- ZIMG sector check -------------------------------------------------------------------
// Three bytes over data[0 .. 511] (size 512; other sizes write nothing), not complemented:
//   byte 0: O(0) E(0) O(1) E(1) E(2) O(2) E(3) O(3)   (bit 0 first)
//   byte 1: E(4) O(4) E(5) O(5) E(6) O(6) E(7) O(7)
//   byte 2: E(8) O(8), then the column parities 0x55 0xAA 0x33 0xCC 0x0F 0xF0
// with E(k) / O(k) the line parities of index bit k. The first two index bits are odd
// before even, as the target's reader has them.
void stm_ecc_gen(const UCHAR* data, UCHAR* ecc, ULONG size);
// The same over a sector read with every aligned group of four bytes reversed: what the
// ZIMG spare writer stores for the sector as it lies in the page buffer.
void stm_ecc_gen_reversed(const UCHAR* sector, UCHAR* ecc);
// The line-parity byte: E(8) in bit 0 and O(8) in bit 1 of the check bytes.
UCHAR stm_afm_lp1617(const UCHAR* ecc);

// ---- RVN boot header ---------------------------------------------------------------------
// 24-bit code over 256 16-bit words, every bit complemented: bit 2a / 2a + 1 = parity of
// the words whose index has bit a clear / set (a = 0 .. 7), bit 16 + 2a / 17 + 2a =
// parity of the bit positions k with bit a of k clear / set (a = 0 .. 3).
int make_ecc_256word(const USHORT* words);
// The same over 512 bytes read as little-endian words (word i = byte 2i + 256 byte 2i+1),
// as the header page holds them.
int make_ecc_256word_le(const UCHAR* bytes);

// ---- i.MX NFC codes of a built sector ------------------------------------------------------
// Both codes where the controller reads them, for a sector whose spare bytes start 6 bytes
// before code: code[0 .. 2] = make_ecc_512byte of page[offset .. offset + 511], low byte
// first; code[3], code[4] = make_ecc_3byte of spare bytes 0-2 (code - 6 .. code - 4).
void ImxNfcSectorEcc(const UCHAR* page, UCHAR* code, int offset);
