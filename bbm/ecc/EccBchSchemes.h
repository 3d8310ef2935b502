// Thin codes of single schemes on the shared BCH core (EccBchCore.h), under the names the
// schemes give them.
//
// bch_ecc: 512 data bytes, 13 parity bytes, t = 8 over GF(2^13) with x^13 + x^4 + x^3 +
// x + 1; data taken bit 7 of byte 0 first; parity x^103 in bit 7 of byte 0 down to x^0 in
// bit 0 of byte 12 (the codeword continued). A sector whose only set bit is bit 0 of byte
// 511 gives the generator's low coefficients, 15 F9 14 E0 7B 0C 13 87 41 C5 C4 FB 23.
//
// iGenBch: 1033-byte messages (a 1024-byte chunk and nine spare bytes), 21 parity bytes,
// t = 12 over GF(2^14) with x^14 + x^10 + x^6 + x + 1; message taken bit 0 of byte 0
// first; parity x^167 in bit 0 of byte 0 up to x^0 in bit 7 of byte 20 (again the codeword
// continued, in the same bit order).
#pragma once
#include "Types.h"

enum {
    BCH_ECC_DATA_BYTES = 512,
    BCH_ECC_PARITY_BYTES = 13,
    IGENBCH_MESSAGE_BYTES = 1033,
    IGENBCH_PARITY_BYTES = 21,
};

void bch_ecc(const UCHAR* data, UCHAR* parity);
void iGenBch(const UCHAR* message, UCHAR* parity);
