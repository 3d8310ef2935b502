// Reference arithmetic for the ECC tests, written from the definitions and kept
// apart from the encoders: a field built bit by bit from its polynomial, polynomial
// evaluation by Horner's rule, and GF(2) division one bit at a time.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace ecctest {

class Field {
public:
    explicit Field(uint32_t poly) : m_poly(poly) {
        while ((poly >> (m_m + 1)) != 0) ++m_m;
        m_n = (1u << m_m) - 1;
        m_exp.resize(m_n);
        m_log.assign(m_n + 1, 0);
        uint32_t x = 1;
        for (uint32_t i = 0; i < m_n; ++i) {
            m_exp[i] = x;
            m_log[x] = i;
            x = MulSlow(x, 2);
        }
    }
    uint32_t n() const { return m_n; }
    // Carry-less product reduced by the polynomial; the definition, used to build
    // the tables and to spot-check them.
    uint32_t MulSlow(uint32_t a, uint32_t b) const {
        uint32_t r = 0;
        for (unsigned i = 0; i < 32 && (b >> i); ++i)
            if ((b >> i) & 1) r ^= a << i;
        for (int p = 31; p >= int(m_m); --p)
            if ((r >> p) & 1) r ^= m_poly << (p - m_m);
        return r;
    }
    uint32_t Mul(uint32_t a, uint32_t b) const {
        if (!a || !b) return 0;
        return m_exp[(m_log[a] + m_log[b]) % m_n];
    }
    uint32_t Pow(uint32_t e) const { return m_exp[e % m_n]; }

    // sum c[i] * x^(len - 1 - i) at x = v: c[0] is the highest-degree coefficient.
    template <typename C>
    uint32_t EvalHighFirst(const std::vector<C>& c, uint32_t v) const {
        uint32_t acc = 0;
        for (size_t i = 0; i < c.size(); ++i) acc = Mul(acc, v) ^ uint32_t(c[i]);
        return acc;
    }

private:
    uint32_t m_poly;
    unsigned m_m = 0;
    uint32_t m_n;
    std::vector<uint32_t> m_exp, m_log;
};

// Bits of a byte string in the code's order: MSB-first or LSB-first within each byte.
inline std::vector<uint8_t> Bits(const uint8_t* p, size_t bytes, bool lsbFirst) {
    std::vector<uint8_t> b;
    b.reserve(bytes * 8);
    for (size_t i = 0; i < bytes; ++i)
        for (unsigned k = 0; k < 8; ++k) b.push_back((p[i] >> (lsbFirst ? k : 7 - k)) & 1);
    return b;
}

// Remainder of a GF(2) polynomial (highest-degree coefficient first) by g (g[i] =
// coefficient of x^i, top one set); true when it divides.
inline bool DividesGf2(const std::vector<uint8_t>& g, std::vector<uint8_t> c) {
    const size_t deg = g.size() - 1;
    for (size_t i = 0; i + deg < c.size(); ++i) {
        if (!c[i]) continue;
        for (size_t k = 0; k <= deg; ++k) c[i + k] ^= g[deg - k];
    }
    for (size_t i = c.size() >= deg ? c.size() - deg : 0; i < c.size(); ++i)
        if (c[i]) return false;
    return true;
}

inline std::vector<uint8_t> Hex(const std::string& s) {
    std::vector<uint8_t> out;
    unsigned v = 0, digits = 0;
    for (char ch : s) {
        int d = -1;
        if (ch >= '0' && ch <= '9') d = ch - '0';
        if (ch >= 'A' && ch <= 'F') d = ch - 'A' + 10;
        if (ch >= 'a' && ch <= 'f') d = ch - 'a' + 10;
        if (d < 0) continue;
        v = v * 16 + unsigned(d);
        if (++digits == 2) {
            out.push_back(uint8_t(v));
            v = digits = 0;
        }
    }
    return out;
}

// Polynomial given as a hexadecimal number (bit i = coefficient of x^i) to coefficients.
inline std::vector<uint8_t> PolyFromHex(const std::string& hex) {
    std::vector<uint8_t> c;
    for (size_t i = hex.size(); i-- > 0;) {
        const char ch = hex[i];
        const unsigned d = ch <= '9' ? unsigned(ch - '0') : unsigned((ch | 0x20) - 'a' + 10);
        for (unsigned k = 0; k < 4; ++k) c.push_back((d >> k) & 1);
    }
    while (!c.empty() && !c.back()) c.pop_back();
    return c;
}

// Deterministic bytes.
inline std::vector<uint8_t> Pattern(size_t n, uint32_t seed) {
    std::vector<uint8_t> v(n);
    uint32_t s = seed * 2654435761u + 1;
    for (auto& b : v) {
        s ^= s << 13;
        s ^= s >> 17;
        s ^= s << 5;
        b = uint8_t(s >> 24);
    }
    return v;
}

}  // namespace ecctest
