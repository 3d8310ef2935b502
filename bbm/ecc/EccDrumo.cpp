#include "EccDrumo.h"

#include "EccHamming.h"

void DrumoMakeECC(const UCHAR* data, UCHAR* ecc, ULONG wordSize) {
    const HammingWords h = HammingParity(data, 512);
    auto pair = [&h](int k) { return UCHAR(((h.odd >> k) & 1u) << 1 | ((h.even >> k) & 1u)); };
    auto pack = [&pair](int a, int b, int c, int d) {
        return UCHAR(~(pair(a) << 6 | pair(b) << 4 | pair(c) << 2 | pair(d)));
    };
    if (wordSize == 1) {
        ecc[0] = pack(8, 7, 6, 5);
        ecc[1] = pack(0, 11, 10, 9);
        ecc[2] = pack(4, 3, 2, 1);
    } else {
        ecc[0] = pack(9, 8, 7, 6);
        ecc[1] = pack(1, 0, 11, 10);
        ecc[2] = pack(5, 4, 3, 2);
    }
}

namespace {
// Per byte value: the XOR of the A constants of its set bits (even: i0 and i2, odd: i1 and
// i3), its number of 1 bits.
struct SpareTables {
    UCHAR even[256], odd[256], ones[256];
    constexpr SpareTables() : even(), odd(), ones() {
        const UCHAR e[8] = {0x07, 0x13, 0x23, 0x31, 0x25, 0x29, 0x0E, 0x16};
        const UCHAR o[8] = {0x26, 0x1A, 0x19, 0x38, 0x32, 0x1C, 0x0D, 0x2C};
        for (unsigned v = 0; v < 256; ++v)
            for (unsigned k = 0; k < 8; ++k)
                if ((v >> k) & 1) {
                    even[v] = UCHAR(even[v] ^ e[k]);
                    odd[v] = UCHAR(odd[v] ^ o[k]);
                    ++ones[v];
                }
    }
};
constexpr SpareTables kSpare;
}  // namespace

void DrumoSpareGen(const UCHAR* info, UCHAR* ecc) {
    const unsigned n01 = kSpare.ones[info[0]] + kSpare.ones[info[1]];
    const unsigned n23 = kSpare.ones[info[2]] + kSpare.ones[info[3]];
    ecc[0] = UCHAR(0xFF ^ kSpare.even[info[0]] ^ kSpare.odd[info[1]] ^ kSpare.even[info[2]] ^ kSpare.odd[info[3]]);
    ecc[1] = UCHAR(0xFF ^ ((n01 & 1) ? 0x23 : 0) ^ ((n23 & 1) ? 0x13 : 0));
    ecc[2] = UCHAR(48 - n01 - n23 - kSpare.ones[info[4]] - kSpare.ones[info[5]]);
}
