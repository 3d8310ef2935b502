// Generator of a narrow-sense binary BCH code, built in the test from its definition: the
// product of the minimal polynomials of a^1 .. a^2t over a field built bit by bit.
#pragma once
#include <cstdint>
#include <vector>

#include "test_ecc_util.h"

namespace ecctest {

// BCH parity against a field and generator built here: the generator as the product of
// the minimal polynomials of a^1 .. a^2t, the codeword as message then parity bits.
inline std::vector<uint8_t> Generator(uint32_t poly, uint32_t t) {
    ecctest::Field f(poly);
    std::vector<bool> done(f.n(), false);
    std::vector<uint8_t> g = {1};
    for (uint32_t j = 1; j <= 2 * t; ++j) {
        if (done[j % f.n()]) continue;
        // Minimal polynomial of a^j: product of (x + a^r) over its coset, in GF(2^m).
        std::vector<uint32_t> m = {1};
        for (uint32_t r = j;;) {
            done[r] = true;
            std::vector<uint32_t> next(m.size() + 1, 0);
            for (size_t i = 0; i < m.size(); ++i) {
                next[i + 1] ^= m[i];
                next[i] ^= f.Mul(m[i], f.Pow(r));
            }
            m = next;
            r = (r * 2) % f.n();
            if (r == j) break;
        }
        std::vector<uint8_t> prod(g.size() + m.size() - 1, 0);
        for (size_t a = 0; a < g.size(); ++a)
            for (size_t b = 0; b < m.size(); ++b) prod[a + b] ^= uint8_t(g[a] & m[b]);
        g = prod;
    }
    return g;  // g[i] = coefficient of x^i
}

}  // namespace ecctest
