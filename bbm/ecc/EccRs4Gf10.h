// Sector code of the block-0 reserved-area scheme: Reed-Solomon over GF(2^10)
// (x^10 + x^3 + 1, a = x), 8 check symbols (corrects 4), roots a^1 .. a^8, on 528-byte
// sectors of 512 data bytes and 16 spare bytes.
//
// Message: the data bytes and spare bytes 0-5 taken as 259 little-endian 16-bit words,
// each split high byte first, so the 518 byte-valued symbols are d1 d0 d3 d2 .. d511 d510
// s1 s0 s3 s2 s5 s4; the first is the coefficient of x^517. Check symbols P0..P7 run from
// x^7 down to x^0; concatenated bit 9 first they give an 80-bit string, cut into five
// 16-bit words W0..W4, and Wj is stored little-endian at spare bytes 6 + 2j, 7 + 2j.
// g(x) must be 836 + 587x + 58x^2 + 928x^3 + 663x^4 + 323x^5 + 51x^6 + 510x^7 + x^8 (the
// core builds it from the field and it is checked against these; a mismatch leaves zero
// check bytes).
#pragma once
#include "EccRsCore.h"
#include "Types.h"

enum {
    RS4GF10_DATA_BYTES = 512,
    RS4GF10_SPARE_BYTES = 16,
    RS4GF10_ECC_AT = 6,  // spare bytes 6-15
    RS4GF10_ECC_BYTES = 10,
};

extern const u16 RS4GF10_GENERATOR[9];  // x^0 .. x^8

// Writes spare[6..15] from data[0..511] and spare[0..5]; nothing else is changed.
void Calculate_ECC_Rs4Gf10(const UCHAR* data, UCHAR* spare);

const RsEncoder& Rs4Gf10Encoder();
bool Rs4Gf10Ok();
