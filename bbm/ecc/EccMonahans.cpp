// Monahans family spare codes: see EccMonahans.h.
#include "EccMonahans.h"

#include "EccHamming.h"

namespace {

// Entry v: the even bits of v packed in bits 0-3, the odd bits in bits 4-7.
struct SplitTable {
    UCHAR v[256];
    constexpr SplitTable() : v() {
        for (unsigned x = 0; x < 256; ++x) {
            unsigned e = 0, o = 0;
            for (unsigned m = 0; m < 4; ++m) {
                e |= ((x >> (2 * m)) & 1u) << m;
                o |= ((x >> (2 * m + 1)) & 1u) << m;
            }
            v[x] = UCHAR(e | o << 4);
        }
    }
};
constexpr SplitTable kSplit;

// Complemented SmartMedia order of one 256-byte half: [0] LP15..LP8, [1] LP7..LP0,
// [2] CP5..CP0 1 1.
void Pack256(const HammingWords& h, UCHAR* ecc) {
    const u32 lp = HammingLines(h), cp = HammingColumns(h);
    ecc[0] = UCHAR(~(lp >> 8));
    ecc[1] = UCHAR(~lp);
    ecc[2] = UCHAR(~(cp << 2) | 3u);
}

}  // namespace

void ECC_Monahans_6BYTE(const UCHAR* data, UCHAR* ecc, UCHAR width) {
    // lo / hi: the byte of each pair that holds bits 0-7 / 8-15 of the word.
    const unsigned lo = width == 2 ? 1 : 0, hi = lo ^ 1;
    UCHAR e[256], o[256];
    for (unsigned k = 0; k < 256; ++k) {
        const unsigned a = kSplit.v[data[2 * k + lo]], b = kSplit.v[data[2 * k + hi]];
        e[k] = UCHAR((a & 0x0Fu) | (b & 0x0Fu) << 4);
        o[k] = UCHAR((a >> 4) | (b & 0xF0u));
    }
    const HammingWords he = HammingParity(e, 256), ho = HammingParity(o, 256);
    // Bits 0-2 of a parity word are the column parities over m, bits 3-10 the row
    // parities over k: the eleven parities of one kind in the code's order.
    const u64 clear = HammingInterleave(he.even & 0x7FFu, ho.even & 0x7FFu);
    const u64 set = HammingInterleave(he.odd & 0x7FFu, ho.odd & 0x7FFu);
    const u64 v = clear | set << 22;
    for (unsigned i = 0; i < 6; ++i) ecc[i] = UCHAR(v >> (8 * i));
}

void Compute256(const UCHAR* data, UCHAR* ecc) { Pack256(HammingParity(data, 256), ecc); }

void ECC_Monahans_2_3BByte(const UCHAR* data, UCHAR* ecc) {
    // Index XOR 1 reads each half as Byte256Swap would leave it, without the copy.
    Pack256(HammingParity(data, 256, 1), ecc);
    Pack256(HammingParity(data + 256, 256, 1), ecc + 3);
}

void Byte256Swap(UCHAR* data) {
    for (unsigned k = 0; k < 256; k += 2) {
        const UCHAR t = data[k];
        data[k] = data[k + 1];
        data[k + 1] = t;
    }
}
