// BCH-4 over GF(2^13) of the capacity-sized reserved-area scheme: see EccBch4Gf13.h.
#include "EccBch4Gf13.h"

#include <cstring>

#include "EccBchCodes.h"

// The field, t and bit order of the shared t = 4 encoder of EccBchCodes.h.
const BchEncoder& Bch4Gf13Encoder() { return BchM13T4Msb(); }

bool Bch4Gf13Ok() {
    static const bool ok = BchGeneratorIs(Bch4Gf13Encoder(), BCH4GF13_GENERATOR, 52);
    return ok;
}

void CalculateECC_Bch4Gf13(const UCHAR* data, UCHAR* ecc) {
    std::memset(ecc, 0, BCH4GF13_ECC_BYTES);
    if (!Bch4Gf13Ok()) return;
    static const UCHAR kFF[9] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    const BchEncoder& e = Bch4Gf13Encoder();
    BchEncoder::State s;
    e.Start(s);
    if (!e.Update(s, data, BCH4GF13_DATA_BYTES) || !e.Update(s, kFF, sizeof kFF)) return;
    // x^52 * M(x) mod g, then times x^4 for the four zero bits that end the message.
    u64 r = 0;
    for (u32 d = 0; d < 52; ++d) r |= u64(e.ParityBitGet(s, d)) << d;
    for (int k = 0; k < 4; ++k) {
        r <<= 1;
        if ((r >> 52) & 1) r ^= BCH4GF13_GENERATOR;
    }
    for (u32 j = 0; j < BCH4GF13_ECC_BYTES; ++j) ecc[j] = UCHAR(r >> (48 - 8 * j));
}
