// The named Reed-Solomon codes: the GF(2^9) spare code and the GF(2^10) sector code,
// against a long division written here with a field built bit by bit, and the field
// class of the sector code.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "EccRsCodes.h"
#include "Kernel.h"
#include "SimKernel.h"
#include "test_ecc_util.h"

namespace {

using ecctest::Hex;
typedef std::vector<u8> Bytes;

// Remainder of M(x) x^8 by g(x) = (x + a)(x + a^2) .. (x + a^8); msg[0] is the highest
// coefficient; r[i] = coefficient of x^i.
std::vector<u32> RsRemainder(const ecctest::Field& f, const std::vector<u32>& msg) {
    std::vector<u32> g = {1};  // coefficient i at index i
    for (u32 i = 1; i <= 8; ++i) {
        std::vector<u32> n(g.size() + 1, 0);
        for (size_t j = 0; j < g.size(); ++j) {
            n[j + 1] ^= g[j];
            n[j] ^= f.MulSlow(g[j], f.Pow(i));
        }
        g = n;
    }
    std::vector<u32> c = msg;
    c.insert(c.end(), 8, 0);
    for (size_t i = 0; i + 8 < c.size(); ++i) {
        const u32 q = c[i];
        if (!q) continue;
        for (size_t k = 0; k <= 8; ++k) c[i + k] ^= f.MulSlow(q, g[8 - k]);
    }
    return std::vector<u32>(c.rbegin(), c.rbegin() + 8);
}

// Bits of values, w bits each from bit 0, packed into bytes from bit 0.
Bytes PackLow(const std::vector<u32>& v, unsigned w, size_t bytes) {
    Bytes out(bytes, 0);
    for (size_t n = 0; n < v.size() * w && n / 8 < bytes; ++n)
        out[n / 8] |= u8(((v[n / w] >> (n % w)) & 1) << (n % 8));
    return out;
}

// GF(2^9) spare code from its statement: complement, low-bit-first 9-bit symbols (the
// last of three bits), r7 first out, complemented.
Bytes Spare9Ref(const Bytes& d) {
    static const ecctest::Field f(0x211);
    std::vector<u32> sym(462, 0);
    for (unsigned k = 0; k < 519 * 8; ++k)
        if (((d[k / 8] ^ 0xFF) >> (k % 8)) & 1) sym[k / 9] |= 1u << (k % 9);
    const std::vector<u32> r = RsRemainder(f, sym);
    Bytes out = PackLow(std::vector<u32>(r.rbegin(), r.rend()), 9, 9);
    for (u8& b : out) b ^= 0xFF;
    return out;
}

// GF(2^10) sector code: one byte per symbol, r0 first out, not complemented.
Bytes Sector10Ref(const Bytes& d) {
    static const ecctest::Field f(0x409);
    const std::vector<u32> r = RsRemainder(f, std::vector<u32>(d.begin(), d.end()));
    return PackLow(r, 10, 10);
}

Bytes Spare9(const Bytes& d) {
    Bytes spare(16, 0x5A);
    EXPECT_EQ(calc_ecc(d.data(), spare.data()), 0);
    EXPECT_EQ(Bytes(spare.begin(), spare.begin() + 7), Bytes(7, 0x5A));  // bytes 0-6 untouched
    Bytes code(9);
    calc_ecc_code(d.data(), code.data());
    EXPECT_EQ(code, Bytes(spare.begin() + 7, spare.end()));
    return code;
}

Bytes Sector10(const Bytes& d) {
    static const ReedSolomonCode code;
    Bytes out(10);
    code.CheckBytes(d.data(), out.data());
    return out;
}

TEST(EccRsCodes, StatedValues) {
    struct Case {
        bool spare;  // GF(2^9) spare code, else the GF(2^10) sector code
        std::function<void(Bytes&)> data;
        const char* expect;
    };
    auto fill = [](u8 v) { return [v](Bytes& d) { std::fill(d.begin(), d.end(), v); }; };
    const Case cases[] = {
        {true, fill(0xFF), "FF FF FF FF FF FF FF FF FF"},
        {true, fill(0x00), "0F BD B0 78 C0 40 41 B5 28"},
        {true, [](Bytes& d) { std::fill(d.begin(), d.end(), 0xFF), d[0] = 'a', d[1] = 'b', d[2] = 'c'; },
         "CF 69 B3 A3 4B 2E 9A 76 B3"},
        // i.MX35 table sectors with the primary and mirror signatures in spare bytes 0-6.
        {true, [](Bytes& d) { std::fill(d.begin(), d.end(), 0xFF), std::copy_n("Bbt0\x01", 5, d.begin() + 512); },
         "C8 7C A1 AC F5 D9 62 B7 EB"},
        {true, [](Bytes& d) { std::fill(d.begin(), d.end(), 0xFF), std::copy_n("1tbB\x01", 5, d.begin() + 512); },
         "C8 2B 8B C6 30 9A EB 9B 35"},
        {false, fill(0x00), "00 00 00 00 00 00 00 00 00 00"},
        {false, fill(0xFF), "3F 27 56 F5 29 D8 61 D9 9D 14"},
        {false, [](Bytes& d) { std::fill(d.begin(), d.end(), 0xFF), d[0] = 0xFC; }, "DB E7 BD 62 62 64 6D AA 1B 80"},
    };
    for (const Case& c : cases) {
        Bytes d(c.spare ? 519 : 512, 0);
        c.data(d);
        const Bytes got = c.spare ? Spare9(d) : Sector10(d);
        EXPECT_EQ(got, Hex(c.expect)) << c.expect;
        EXPECT_EQ(got, c.spare ? Spare9Ref(d) : Sector10Ref(d)) << c.expect << " (reference)";
    }
}

// Random sectors, and single flipped bits at the edges of the covered bytes: every bit
// counts, the checks follow the reference.
TEST(EccRsCodes, AgreeWithALongDivisionAndEveryBitCounts) {
    for (u32 seed = 1; seed <= 3; ++seed) {
        const Bytes s9 = ecctest::Pattern(519, seed), s10 = ecctest::Pattern(512, seed + 10);
        EXPECT_EQ(Spare9(s9), Spare9Ref(s9)) << seed;
        EXPECT_EQ(Sector10(s10), Sector10Ref(s10)) << seed;
    }
    const Bytes base = ecctest::Pattern(519, 5);
    const Bytes c0 = Spare9(base);
    for (size_t pos : {size_t(0), size_t(511), size_t(512), size_t(518)})
        for (unsigned b : {0u, 7u}) {
            Bytes d = base;
            d[pos] ^= u8(1u << b);
            EXPECT_NE(Spare9(d), c0) << pos << ":" << b;
            EXPECT_EQ(Spare9(d), Spare9Ref(d)) << pos << ":" << b;
        }
}

TEST(EccRsCodes, SpareTablesAndPacking) {
    ecctest::Field f(0x211);
    for (u32 i = 0; i < 511; ++i) ASSERT_EQ(u32(dec2gf[i]), f.Pow(i)) << i;
    EXPECT_EQ(dec2gf[511], 1);
    EXPECT_EQ(gf2dec[0], 0);
    EXPECT_EQ(gf2dec[1], 511);
    for (u32 i = 1; i < 511; ++i) ASSERT_EQ(u32(gf2dec[f.Pow(i)]), i) << i;
    // The generator's coefficients as logarithms, degree 0 to 7.
    const u32 logs[8] = {36, 427, 227, 130, 112, 121, 209, 400};
    for (unsigned i = 0; i < 8; ++i) EXPECT_EQ(u32(gf2dec[RsSpare9().GeneratorGet()[i]]), logs[i]) << i;

    // Packing: symbols from the top index down, nine bits each, complemented; a non-zero
    // flag stores nothing.
    const unsigned int r[16] = {0x1FF, 0x000, 0x155, 0x0AA, 0x123, 0x1C3, 0x001, 0x100,
                                0x0F0, 0x10F, 0x033, 0x1CC, 0x1A5, 0x05A, 0x111, 0x0EE};
    for (int pairs : {1, 4, 8}) {
        Bytes buf(528 + 18, 0x3C);
        EXPECT_EQ(calc_spare(0, pairs, r, buf.data()), 0);
        std::vector<u32> order;
        for (int j = 2 * pairs - 1; j >= 0; --j) order.push_back(r[j]);
        const size_t bytes = size_t(9 * pairs) / 4;
        Bytes want = PackLow(order, 9, bytes);
        for (u8& b : want) b ^= 0xFF;
        EXPECT_EQ(Bytes(buf.begin() + 519, buf.begin() + 519 + long(bytes)), want) << pairs;
        EXPECT_EQ(Bytes(buf.begin(), buf.begin() + 519), Bytes(519, 0x3C));
        EXPECT_EQ(buf[519 + bytes], 0x3C) << pairs;
        Bytes same(528 + 18, 0x3C);
        EXPECT_EQ(calc_spare(1, pairs, r, same.data()), 0);
        EXPECT_EQ(same, Bytes(528 + 18, 0x3C));
    }
}

TEST(EccRsCodes, FieldClassAndGenerator) {
    BinaryGaloisField g(10);
    EXPECT_EQ(g.PrimitivePolynomialGet(), 0x409u);
    EXPECT_EQ(g.PrimitiveElementGet(), 2u);
    EXPECT_EQ(g.QGet(), 1024u);
    ecctest::Field f(0x409);
    for (u32 i = 0; i < 1024; ++i) ASSERT_EQ(g.ElementTableGet()[i], i);
    EXPECT_EQ(g.PowerTableGet()[0], 1);
    EXPECT_EQ(g.PowerTableGet()[1023], 1);
    for (u32 i = 1; i < 1023; ++i) {
        ASSERT_EQ(g.PowerTableGet()[i], f.Pow(i)) << i;
        ASSERT_EQ(g.LogTableGet()[f.Pow(i)], i) << i;
    }
    EXPECT_EQ(g.LogTableGet()[1], 1023);
    EXPECT_EQ(g.LogTableGet()[0], 1);
    for (u32 s = 1; s <= 50; ++s) {
        const Bytes p = ecctest::Pattern(4, s);
        const u32 a = (p[0] | p[1] << 8) & 0x3FF, b = (p[2] | p[3] << 8) & 0x3FF;
        ASSERT_EQ(g.Multiply(a, b), f.MulSlow(a, b)) << a << "*" << b;
    }
    EXPECT_EQ(g.Multiply(0x10003, 1), 3u);  // only the low 16 bits of a
    EXPECT_EQ(g.Multiply(5, 3), 15u);       // below degree m: unchanged
    EXPECT_EQ(g.AlphaFromIndex(36), 836u);
    EXPECT_EQ(g.AlphaFromIndex(1023), 1u);
    EXPECT_EQ(g.AlphaFromIndex(0), 1u);
    EXPECT_EQ(BinaryGaloisField::Order(0), 0u);
    EXPECT_EQ(BinaryGaloisField::Order(1), 0u);
    EXPECT_EQ(BinaryGaloisField::Order(0x409), 10u);
    EXPECT_EQ(BinaryGaloisField::Order(0x80000000u), 31u);
    const BinaryGaloisField copy(g);
    EXPECT_EQ(copy.Multiply(700, 900), g.Multiply(700, 900));
    EXPECT_EQ(copy.LogTableGet()[836], 36);
    for (u32 m = 2; m <= 16; ++m) {
        const BinaryGaloisField h(m);
        EXPECT_EQ(h.QGet(), 1u << m);
        EXPECT_EQ(h.PowerTableGet()[(1u << m) - 1], 1) << m;  // the polynomial is primitive
    }

    const ReedSolomonCode rs;
    EXPECT_EQ(rs.n, 520u);
    EXPECT_EQ(rs.k, 512u);
    EXPECT_EQ(rs.t, 4u);
    const u32 gen[9] = {836, 587, 58, 928, 663, 323, 51, 510, 1};
    for (unsigned i = 0; i < 9; ++i) {
        EXPECT_EQ(rs.generator[i], gen[i]) << i;
        EXPECT_EQ(RsSector10().GeneratorGet()[i], gen[i]) << i;
    }
    // Spare bytes are outside the code: only the 512 data bytes are read.
    Bytes sector(528, 0xFF), a(10), b(10);
    rs.CheckBytes(sector.data(), a.data());
    sector[520] = 0x00;
    rs.CheckBytes(sector.data(), b.data());
    EXPECT_EQ(a, b);
}

TEST(EccRsCodes, RefusesWhatPassesItsTables) {
    struct Case {
        std::function<void()> call;
        const char* message;
    };
    static const unsigned int r[18] = {};
    static Bytes buf(600, 0);
    const Case cases[] = {
        {[] { BinaryGaloisField g(1); }, "assert failed: m >= 2 && m <= 16"},
        {[] { BinaryGaloisField g(17); }, "assert failed: m >= 2 && m <= 16"},
        {[] { calc_spare(0, 9, r, buf.data()); }, "assert failed: pairs >= 0 && pairs <= 8"},
    };
    for (const Case& c : cases) {
        sim::kernel::ConsoleClear();
        try {
            c.call();
            ADD_FAILURE() << c.message;
        } catch (const sim::kernel::FatalError& e) {
            EXPECT_EQ(e.Code(), 32u);
        }
        EXPECT_EQ(sim::kernel::ConsoleCount(c.message), 1u) << c.message;
    }
}

}  // namespace
