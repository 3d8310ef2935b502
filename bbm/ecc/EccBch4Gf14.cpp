// BCH-4 over GF(2^14) of the reserved-area table pages: see EccBch4Gf14.h.
#include "EccBch4Gf14.h"

#include <cstring>

const BchEncoder& Bch4Gf14Encoder() {
    static const BchEncoder e(0x5803, 4, BCH4GF14_MESSAGE_BYTES, BchEncoder::MSB_FIRST);
    return e;
}

bool Bch4Gf14Ok() {
    static const bool ok = BchGeneratorIs(Bch4Gf14Encoder(), BCH4GF14_GENERATOR, 56);
    return ok;
}

void nand_calculate_ecc_BRCM_bch(const UCHAR* message, UCHAR* ecc) {
    if (!Bch4Gf14Ok() || !Bch4Gf14Encoder().Encode(message, BCH4GF14_MESSAGE_BYTES, ecc))
        std::memset(ecc, 0, BCH4GF14_PARITY_BYTES);
}

void Bch4Gf14SectorEcc(const UCHAR* main512, const UCHAR* spare9, UCHAR* ecc) {
    const BchEncoder& e = Bch4Gf14Encoder();
    BchEncoder::State s;
    e.Start(s);
    if (!Bch4Gf14Ok() || !e.Update(s, main512, 512) || !e.Update(s, spare9, 9)) {
        std::memset(ecc, 0, BCH4GF14_PARITY_BYTES);
        return;
    }
    e.Finish(s, ecc);
}
