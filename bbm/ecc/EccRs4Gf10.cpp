// Reed-Solomon over GF(2^10) of the block-0 reserved-area scheme: see EccRs4Gf10.h.
#include "EccRs4Gf10.h"

#include <cstring>

const u16 RS4GF10_GENERATOR[9] = {836, 587, 58, 928, 663, 323, 51, 510, 1};

namespace {

const u32 kSymbols = (RS4GF10_DATA_BYTES + RS4GF10_ECC_AT);  // 518

}  // namespace

const RsEncoder& Rs4Gf10Encoder() {
    static const RsEncoder e(0x409, 8, 1, kSymbols);
    return e;
}

bool Rs4Gf10Ok() {
    static const bool ok = [] {
        const RsEncoder& e = Rs4Gf10Encoder();
        if (!e.Ok() || e.GeneratorGet().size() != 9) return false;
        for (u32 i = 0; i < 9; ++i)
            if (e.GeneratorGet()[i] != RS4GF10_GENERATOR[i]) return false;
        return true;
    }();
    return ok;
}

void Calculate_ECC_Rs4Gf10(const UCHAR* data, UCHAR* spare) {
    UCHAR* out = spare + RS4GF10_ECC_AT;
    std::memset(out, 0, RS4GF10_ECC_BYTES);
    if (!Rs4Gf10Ok()) return;
    // The pair exchange of the little-endian words: symbol 2w is byte 2w + 1.
    UCHAR sym[kSymbols];
    for (u32 w = 0; w < RS4GF10_DATA_BYTES / 2; ++w) {
        sym[2 * w] = data[2 * w + 1];
        sym[2 * w + 1] = data[2 * w];
    }
    for (u32 w = 0; w < RS4GF10_ECC_AT / 2; ++w) {
        sym[RS4GF10_DATA_BYTES + 2 * w] = spare[2 * w + 1];
        sym[RS4GF10_DATA_BYTES + 2 * w + 1] = spare[2 * w];
    }
    u16 check[8];
    if (!Rs4Gf10Encoder().Encode(sym, kSymbols, check)) return;
    // P0 = x^7 first, ten bits each, into an 80-bit string of five words.
    u16 word[5] = {0, 0, 0, 0, 0};
    u32 bit = 0;
    for (int j = 0; j < 8; ++j) {
        const u32 p = check[7 - j];
        for (int b = 9; b >= 0; --b, ++bit)
            if ((p >> b) & 1) word[bit / 16] = u16(word[bit / 16] | (0x8000u >> (bit % 16)));
    }
    for (int j = 0; j < 5; ++j) {
        out[2 * j] = UCHAR(word[j]);
        out[2 * j + 1] = UCHAR(word[j] >> 8);
    }
}
