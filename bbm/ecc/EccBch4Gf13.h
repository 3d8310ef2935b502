// Sector code of the capacity-sized reserved-area scheme: binary BCH correcting 4 bits over
// GF(2^13) (x^13 + x^4 + x^3 + x + 1), 52 parity bits, in 7 bytes of a sector's spare.
//
// The message is a sector's 512 main bytes followed by nine bytes 0xFF (the spare bytes on
// the flash are not read) and then four 0 bits: 4172 bits, bit 7 of byte 0 the highest
// degree. The 7 ECC bytes hold, bit 7 first, four 0 bits and then the parity from x^51 down
// to x^0 (the high nibble of byte 0 is always 0). Since the four trailing message bits are
// zero, the parity is x^4 times the byte-message parity, reduced once more by g(x).
// g(x) = 0x14523043AB86AB (bit i = coefficient of x^i) is held as a constant and checked
// against the generator of the shared t = 4 encoder (EccBchCodes.h, bits taken from bit 7
// down); a mismatch leaves zero parity.
#pragma once
#include "EccBchCore.h"
#include "Types.h"

enum {
    BCH4GF13_DATA_BYTES = 512,
    BCH4GF13_ECC_BYTES = 7,
};

static const u64 BCH4GF13_GENERATOR = 0x14523043AB86ABull;

// 7 ECC bytes of a 512-byte sector.
void CalculateECC_Bch4Gf13(const UCHAR* data, UCHAR* ecc);

const BchEncoder& Bch4Gf13Encoder();
bool Bch4Gf13Ok();
