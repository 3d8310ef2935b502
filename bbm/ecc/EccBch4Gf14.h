// Sector code of the reserved-area table pages with a 14-bit field: binary BCH correcting
// 4 bits over GF(2^14) (x^14 + x^12 + x^11 + x + 1), shortened to 528-byte codewords: a
// 521-byte message (512 main bytes and 9 spare bytes), 56 parity bits in 7 bytes.
//
// Bit order: message bytes bit 7 first, bit 7 of byte 0 the coefficient of x^4167; parity
// byte j holds x^(55 - 8j) .. x^(48 - 8j) in bits 7 .. 0, so message and parity read bit 7
// first are one codeword, highest degree first. g(x) is held as its constant
// (0x1B98B3A06375B75, bit i = coefficient of x^i) and the core's generator, built from the
// field, must equal it: an encoder whose generator differs leaves zero parity.
#pragma once
#include "EccBchCore.h"
#include "Types.h"

enum {
    BCH4GF14_MESSAGE_BYTES = 521,
    BCH4GF14_PARITY_BYTES = 7,
};

// The code's generator, bit i = coefficient of x^i (degree 56).
static const u64 BCH4GF14_GENERATOR = 0x1B98B3A06375B75ull;

// 7 parity bytes of a 521-byte message.
void nand_calculate_ecc_BRCM_bch(const UCHAR* message, UCHAR* ecc);

// The same for a sector whose message lies in two pieces: 512 main bytes and the 9
// covered spare bytes.
void Bch4Gf14SectorEcc(const UCHAR* main512, const UCHAR* spare9, UCHAR* ecc);

// The shared encoder behind it (for checks of its generator).
const BchEncoder& Bch4Gf14Encoder();
// True when the encoder is usable and its generator is BCH4GF14_GENERATOR.
bool Bch4Gf14Ok();
