// References of the Monahans family's formats, written from their definitions for the
// tests: the 6-byte spare code from its two streams and bit map, the 2 x 3-byte code from
// its index and bit-position sums, the boot-ROM codeword check, and a reader of the
// relocation-table page.
#pragma once
#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

#include "test_bch_generator.h"
#include "test_ecc_util.h"

namespace montest {

typedef std::vector<uint8_t> Bytes;

// The 6-byte code, bit by bit.
inline Bytes Ref6Byte(const uint8_t* d, unsigned width) {
    unsigned stream[2][256];  // [0] even bits, [1] odd bits of each word
    for (unsigned k = 0; k < 256; ++k) {
        const unsigned w = width == 2 ? (d[2 * k] << 8 | d[2 * k + 1]) : (d[2 * k] | d[2 * k + 1] << 8);
        stream[0][k] = stream[1][k] = 0;
        for (unsigned m = 0; m < 8; ++m) {
            stream[0][k] |= ((w >> (2 * m)) & 1u) << m;
            stream[1][k] |= ((w >> (2 * m + 1)) & 1u) << m;
        }
    }
    // parity p (0-2: C1 C2 C4, 3-10: R0 .. R7) of kind v of stream s
    auto par = [&](unsigned s, unsigned p, unsigned v) {
        unsigned x = 0;
        for (unsigned k = 0; k < 256; ++k)
            for (unsigned m = 0; m < 8; ++m) {
                const unsigned bit = (stream[s][k] >> m) & 1;
                const bool side = p < 3 ? (m & (1u << p)) != 0 : ((k >> (p - 3)) & 1) != 0;
                if (side == (v == 1)) x ^= bit;
            }
        return x;
    };
    std::vector<unsigned> seq;
    for (unsigned v = 0; v < 2; ++v)
        for (unsigned p = 0; p < 11; ++p)
            for (unsigned s = 0; s < 2; ++s) seq.push_back(par(s, p, v));
    Bytes ecc(6, 0);
    for (size_t i = 0; i < seq.size(); ++i) ecc[i / 8] |= uint8_t(seq[i] << (i % 8));
    return ecc;
}

inline Bytes RefCompute256(const uint8_t* w) {
    unsigned a = 0, b = 0, c = 0;
    for (unsigned i = 0; i < 256; ++i) {
        if (__builtin_popcount(w[i]) & 1) {
            a ^= i;
            b ^= 255 - i;
        }
        c ^= w[i];
    }
    unsigned e = 0, g = 0;
    for (unsigned p = 0; p < 8; ++p)
        if ((c >> p) & 1) {
            e ^= p;
            g ^= 7 - p;
        }
    auto bit = [](unsigned v, unsigned k) { return (v >> k) & 1u; };
    unsigned b0 = 0, b1 = 0;
    for (unsigned k = 0; k < 4; ++k) {
        b0 |= (bit(a, 4 + k) << 1 | bit(b, 4 + k)) << (2 * k);
        b1 |= (bit(a, k) << 1 | bit(b, k)) << (2 * k);
    }
    const unsigned b2 = (bit(e, 2) << 7 | bit(g, 2) << 6 | bit(e, 1) << 5 | bit(g, 1) << 4 |
                         bit(e, 0) << 3 | bit(g, 0) << 2);
    return {uint8_t(~b0), uint8_t(~b1), uint8_t(~b2)};
}

inline Bytes RefAtmel(const uint8_t* d) {
    Bytes out;
    for (unsigned h = 0; h < 2; ++h) {
        Bytes half(d + 256 * h, d + 256 * h + 256);
        for (unsigned k = 0; k < 256; k += 2) std::swap(half[k], half[k + 1]);
        const Bytes c = RefCompute256(half.data());
        out.insert(out.end(), c.begin(), c.end());
    }
    return out;
}

// The 2080 bytes and the 30 code bytes b0 .. b29 (b[i] bit 7 - k = x^(8i + k)) form a
// codeword of the boot ROM's BCH code: divisible by its generator.
inline bool BootRomCodeword(const uint8_t* data, const Bytes& b) {
    static const Bytes g = ecctest::Generator(0x8003, 16);
    Bytes cw = ecctest::Bits(data, 2080, true);  // x^16879 first
    for (int deg = 239; deg >= 0; --deg) cw.push_back((b[size_t(deg / 8)] >> (7 - deg % 8)) & 1);
    return ecctest::DividesGf2(g, cw);
}

// The relocation table of a page as it lies in the page buffer: word 1 = bytes as on an x8
// device (fields little-endian), 2 = x16 buffer (each field high byte first).
struct Table {
    bool marker = false;  // "N" "R" in the width's order
    unsigned n = 0;
    std::vector<std::pair<unsigned, unsigned>> entries;  // bad block, replacement
    bool padErased = false;  // 0xFF from 4 + 4n to 4 + 4R - 1
};
inline Table DecodeTable(const Bytes& page, unsigned word, unsigned R) {
    Table t;
    auto f16 = [&](size_t at) {
        return word == 2 ? unsigned(page[at]) << 8 | page[at + 1] : unsigned(page[at]) | unsigned(page[at + 1]) << 8;
    };
    t.marker = word == 2 ? (page[0] == 0x52 && page[1] == 0x4E) : (page[0] == 0x4E && page[1] == 0x52);
    t.n = f16(2);
    if (t.n > R) return t;
    for (unsigned j = 0; j < t.n; ++j) t.entries.push_back({f16(4 + 4 * j), f16(6 + 4 * j)});
    t.padErased = std::all_of(page.begin() + 4 + 4 * t.n, page.begin() + 4 + 4 * R, [](uint8_t b) { return b == 0xFF; });
    return t;
}

}  // namespace montest
