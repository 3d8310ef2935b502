// Codes of the XSR-style schemes (see EccXsr.h).
#include "EccXsr.h"

#include "EccGen.h"
#include "EccHamming.h"

namespace {

// Pairs of address bits [from, from + n) of the primitive, interleaved.
u32 Pairs(const HammingWords& h, unsigned from, unsigned n) {
    const u32 mask = (1u << n) - 1;
    return HammingInterleave((h.even >> from) & mask, (h.odd >> from) & mask);
}

void Out(u32 v, UCHAR* ecc) {
    v = ~v;
    ecc[0] = UCHAR(v);
    ecc[1] = UCHAR(v >> 8);
    ecc[2] = UCHAR(v >> 16);
}

// Address p = 8 x (byte ^ indexXor) + bit of the primitive equals the word bit address.
void GenM(const UCHAR* data, ULONG indexXor, bool width8, UCHAR* ecc) {
    const HammingWords h = HammingParity(data, 512, indexXor);
    const u32 v = width8 ? Pairs(h, 3, 9) | Pairs(h, 0, 3) << 18 : Pairs(h, 4, 8) | Pairs(h, 0, 4) << 16;
    Out(v, ecc);
}

}  // namespace

void ECC_GenM(UCHAR* ecc, const UCHAR* words, UCHAR width) { GenM(words, 3, width == BW_X08, ecc); }

// Rearranged byte 4n + q holds sector byte 4n + (q ^ 2); read as big-endian words that is
// sector byte address ^ 1.
void XsrSectorEcc16(const UCHAR* sector, UCHAR* ecc) { GenM(sector, 1, false, ecc); }

void XsrGetEcc4(const UCHAR* data, UCHAR* ecc) {
    EccGen3(data, true);
    ecc[0] = ecc_gen[0];
    ecc[1] = ecc_gen[1];
    ecc[2] = ecc_gen[2];
    UCHAR x = 0;
    for (ULONG i = 0; i < 512; ++i) x ^= data[i];
    ecc[3] = XORTable[x] ? 0xA0 : 0xF0;
}

void XsrGetEcc3(const UCHAR* data, UCHAR* ecc) {
    const HammingWords h = HammingParity(data, 512, 0);
    Out(Pairs(h, 6, 6) | Pairs(h, 0, 3) << 12 | Pairs(h, 3, 3) << 18, ecc);
}
