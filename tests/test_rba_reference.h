// Slow references of the reserved-area schemes' sector codes, written from their stated
// definitions (bit-serial division, field arithmetic built bit by bit), for the code tests
// and for decoding the table pages the schemes leave on the devices.
#pragma once
#include <cstdint>
#include <vector>

#include "test_ecc_util.h"

namespace rbaref {

// Parity bits of a GF(2) message (highest degree first) by a generator given as a number
// (bit i = coefficient of x^i, degree deg), the register shifted bit by bit: b[deg-1]
// first.
inline std::vector<uint8_t> BchParityBits(const std::vector<uint8_t>& bits, uint64_t g, unsigned deg) {
    std::vector<uint8_t> b(deg, 0);
    for (uint8_t m : bits) {
        const uint8_t fb = m ^ b[deg - 1];
        for (unsigned j = deg - 1; j >= 1; --j) b[j] = b[j - 1] ^ (fb & ((g >> j) & 1));
        b[0] = fb & (g & 1);
    }
    std::vector<uint8_t> out(b.rbegin(), b.rend());
    return out;
}

inline std::vector<uint8_t> PackMsbFirst(const std::vector<uint8_t>& bits) {
    std::vector<uint8_t> out((bits.size() + 7) / 8, 0);
    for (size_t i = 0; i < bits.size(); ++i)
        if (bits[i]) out[i / 8] |= uint8_t(0x80 >> (i % 8));
    return out;
}

// BCH-4 over GF(2^14): 7 ECC bytes of a 521-byte message.
inline std::vector<uint8_t> Bch14(const uint8_t* msg) {
    return PackMsbFirst(BchParityBits(ecctest::Bits(msg, 521, false), 0x1B98B3A06375B75ull, 56));
}

// BCH-4 over GF(2^13): 7 ECC bytes of a 512-byte sector (nine 0xFF, four 0 bits appended;
// four 0 bits ahead of the 52 parity bits).
inline std::vector<uint8_t> Bch13(const uint8_t* main512) {
    std::vector<uint8_t> m(main512, main512 + 512);
    m.insert(m.end(), 9, 0xFF);
    std::vector<uint8_t> bits = ecctest::Bits(m.data(), m.size(), false);
    bits.insert(bits.end(), 4, 0);
    std::vector<uint8_t> p = BchParityBits(bits, 0x14523043AB86ABull, 52);
    p.insert(p.begin(), 4, 0);
    return PackMsbFirst(p);
}

// Reed-Solomon over GF(2^10) (x^10 + x^3 + 1), roots a^1..a^8: the 10 ECC bytes of a
// sector (512 data bytes, spare bytes 0-5), symbols pair-swapped, packed 10 bits each into
// five little-endian 16-bit words.
struct Rs10 {
    ecctest::Field f{0x409};
    std::vector<uint32_t> g;  // g[i] = coefficient of x^i
    Rs10() {
        g = {1};
        for (uint32_t r = 1; r <= 8; ++r) {
            std::vector<uint32_t> n(g.size() + 1, 0);
            for (size_t i = 0; i < g.size(); ++i) {
                n[i + 1] ^= g[i];
                n[i] ^= f.Mul(g[i], f.Pow(r));
            }
            g = n;
        }
    }
    std::vector<uint32_t> Symbols(const uint8_t* data, const uint8_t* spare) const {
        std::vector<uint32_t> s;
        for (int w = 0; w < 256; ++w) {
            s.push_back(data[2 * w + 1]);
            s.push_back(data[2 * w]);
        }
        for (int w = 0; w < 3; ++w) {
            s.push_back(spare[2 * w + 1]);
            s.push_back(spare[2 * w]);
        }
        return s;
    }
    // P0..P7 (x^7 .. x^0).
    std::vector<uint32_t> Parity(const std::vector<uint32_t>& sym) const {
        uint32_t R[8] = {};
        for (uint32_t s : sym) {
            const uint32_t fb = s ^ R[7];
            for (int k = 7; k >= 1; --k) R[k] = R[k - 1] ^ f.Mul(g[size_t(k)], fb);
            R[0] = f.Mul(g[0], fb);
        }
        std::vector<uint32_t> p;
        for (int k = 7; k >= 0; --k) p.push_back(R[k]);
        return p;
    }
    std::vector<uint8_t> Ecc(const uint8_t* data, const uint8_t* spare) const {
        const std::vector<uint32_t> p = Parity(Symbols(data, spare));
        std::vector<uint8_t> bits;
        for (uint32_t v : p)
            for (int b = 9; b >= 0; --b) bits.push_back((v >> b) & 1);
        std::vector<uint8_t> out;
        for (int w = 0; w < 5; ++w) {
            uint32_t word = 0;
            for (int k = 0; k < 16; ++k) word = word << 1 | bits[size_t(16 * w + k)];
            out.push_back(uint8_t(word));
            out.push_back(uint8_t(word >> 8));
        }
        return out;
    }
};

// Complemented 24-bit Hamming code of 512 bytes (SmartMedia order): byte 0 = LP7..LP0,
// byte 1 = LP15..LP8, byte 2 = CP5..CP0 LP17 LP16.
inline std::vector<uint8_t> HammingS(const uint8_t* d) {
    uint32_t lp[18] = {};
    uint8_t x = 0;
    for (uint32_t i = 0; i < 512; ++i) {
        uint8_t p = d[i];
        p ^= p >> 4;
        p ^= p >> 2;
        p ^= p >> 1;
        p &= 1;
        x ^= d[i];
        for (int k = 0; k < 9; ++k) lp[2 * k + ((i >> k) & 1)] ^= p;
    }
    auto par = [&](uint8_t mask) {
        uint8_t v = x & mask;
        v ^= v >> 4;
        v ^= v >> 2;
        v ^= v >> 1;
        return uint32_t(v & 1);
    };
    const uint32_t cp[6] = {par(0x55), par(0xAA), par(0x33), par(0xCC), par(0x0F), par(0xF0)};
    uint8_t b0 = 0, b1 = 0, b2 = 0;
    for (int k = 0; k < 8; ++k) b0 |= uint8_t(lp[k] << k), b1 |= uint8_t(lp[8 + k] << k);
    b2 = uint8_t(cp[5] << 7 | cp[4] << 6 | cp[3] << 5 | cp[2] << 4 | cp[1] << 3 | cp[0] << 2 |
                 lp[17] << 1 | lp[16]);
    return {uint8_t(~b0), uint8_t(~b1), uint8_t(~b2)};
}

}  // namespace rbaref
