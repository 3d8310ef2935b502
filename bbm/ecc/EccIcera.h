// Codes of the ICERA boot-layout pages: the header checksum, the 14-bit slice code and the
// 52-bit slice parity.
//
// Checksum (CalculateChecksumI4): over whole 4-byte groups c0 c1 c2 c3 the wrapping 32-bit
// sum of c1 x 65536 + c0 x 256 + c2 (c3 takes no part), folded while it is 0x10000 or more
// by sum = (sum AND 0xFFFF) OR (sum >> 16) - an OR, not a carry add, as the loader checks
// it - then complemented. Stored little-endian, so its upper two bytes are always FF FF.
//
// Slice code (mphalnand_ECCCalculate): X = XOR of the indexes of the bytes with an odd
// number of 1 bits; c = XOR of all bytes, p0 = c0^c1^c5^c6^c7, p1 = c1^c3^c4^c7,
// p2 = c0^c1^c2^c4^c6, p3 = c0^c2^c3^c5; code = p0 | p1 << 1 | p2 << 2 | p3 << 3 | X << 4
// (14 bits over 528 bytes). A packing of the Hamming parity primitive (EccHamming.h).
//
// Slice parity (IceraSliceParity): binary BCH correcting 4 bits over GF(2^13) with
// p(x) = x^13 + x^10 + x^8 + x^7 + x^5 + x^3 + x^2 + x + 1, on the shared encoder. The
// message bytes go in from bit 0 up (bit 0 of byte 0 the highest degree); parity bit j is
// the coefficient of x^(51 - j), which is the register of the loader's right-shifting LFSR
// (P = P >> 1, XOR 0x974798D860000 when bit 0 of P XOR the data bit is 1).
#pragma once
#include "EccBchCore.h"
#include "Types.h"

enum { ICERA_SLICE_BYTES = 528, ICERA_PARITY_BITS = 52 };

// The loader's feedback constant: bit (51 - i) = coefficient of x^i of g(x), i < 52.
static const u64 ICERA_PARITY_FEEDBACK = 0x974798D860000ull;

ULONG CalculateChecksumI4(const UCHAR* data, int length);
ULONG mphalnand_ECCCalculate(const UCHAR* data, ULONG length);

// Parity of `bytes` (at most ICERA_SLICE_BYTES) bytes: out[0] = parity bits 0-31,
// out[1] = bits 32-51. False, and zero parity, when the encoder is unusable.
bool IceraSliceParity(const UCHAR* data, ULONG bytes, u32* out);

const BchEncoder& IceraBch4Encoder();
// The shared encoder's generator matches the loader's feedback constant.
bool IceraBch4Ok();
