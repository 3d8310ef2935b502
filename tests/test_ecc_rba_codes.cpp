// Sector codes of the reserved-area table schemes on the shared cores: the BCH-4 codes over
// GF(2^14) and GF(2^13) and the Reed-Solomon code over GF(2^10), against the worked check
// values, generators built here from the fields, bit-serial references, and codewords
// divisible by g(x) (BCH) or zero at a^1..a^8 (RS).
#include <gtest/gtest.h>

#include <vector>

#include "EccBch4Gf13.h"
#include "EccBch4Gf14.h"
#include "EccGen.h"
#include "EccRs4Gf10.h"
#include "test_bch_generator.h"
#include "test_ecc_util.h"
#include "test_rba_reference.h"

namespace {

using ecctest::Hex;

std::vector<uint8_t> Bits(uint64_t g, unsigned deg) {
    std::vector<uint8_t> c;
    for (unsigned i = 0; i <= deg; ++i) c.push_back((g >> i) & 1);
    return c;
}

TEST(RbaCodes, GeneratorsAreTheStatedConstants) {
    // The least common multiples of the minimal polynomials of a, a^3, a^5, a^7.
    EXPECT_EQ(ecctest::Generator(0x5803, 4), Bits(0x1B98B3A06375B75ull, 56));
    EXPECT_EQ(ecctest::Generator(0x201B, 4), Bits(0x14523043AB86ABull, 52));
    EXPECT_TRUE(Bch4Gf14Ok());
    EXPECT_TRUE(Bch4Gf13Ok());
    EXPECT_EQ(Bch4Gf14Encoder().GeneratorGet(), Bits(BCH4GF14_GENERATOR, 56));
    EXPECT_EQ(Bch4Gf13Encoder().GeneratorGet(), Bits(BCH4GF13_GENERATOR, 52));
    // (x - a)..(x - a^8) over GF(2^10).
    rbaref::Rs10 rs;
    ASSERT_EQ(rs.g.size(), 9u);
    for (size_t i = 0; i < 9; ++i) EXPECT_EQ(rs.g[i], RS4GF10_GENERATOR[i]) << i;
    EXPECT_TRUE(Rs4Gf10Ok());
}

TEST(RbaCodes, Bch14CheckValuesAndCodewords) {
    struct Case {
        std::vector<uint8_t> msg;
        const char* ecc;
    };
    std::vector<uint8_t> blank(521, 0x00);
    for (int k = 512; k < 521; ++k) blank[size_t(k)] = 0xFF;
    const Case cases[] = {
        {blank, "EE 94 23 4B A3 78 19"},
        {std::vector<uint8_t>(521, 0xFF), "5A 5C A9 0D 3F 49 C0"},
        {std::vector<uint8_t>(521, 0x00), "00 00 00 00 00 00 00"},
    };
    for (const Case& c : cases) {
        uint8_t ecc[7];
        nand_calculate_ecc_BRCM_bch(c.msg.data(), ecc);
        EXPECT_EQ(std::vector<uint8_t>(ecc, ecc + 7), Hex(c.ecc));
    }
    const std::vector<uint8_t> g = Bits(BCH4GF14_GENERATOR, 56);
    for (uint32_t seed : {1u, 2u, 3u}) {
        const std::vector<uint8_t> m = ecctest::Pattern(521, seed);
        uint8_t ecc[7];
        nand_calculate_ecc_BRCM_bch(m.data(), ecc);
        EXPECT_EQ(std::vector<uint8_t>(ecc, ecc + 7), rbaref::Bch14(m.data())) << seed;
        std::vector<uint8_t> cw = m;
        cw.insert(cw.end(), ecc, ecc + 7);
        EXPECT_TRUE(ecctest::DividesGf2(g, ecctest::Bits(cw.data(), cw.size(), false))) << seed;
    }
}

TEST(RbaCodes, Bch13CheckValuesAndCodewords) {
    uint8_t ecc[7];
    std::vector<uint8_t> d(512, 0x00);
    CalculateECC_Bch4Gf13(d.data(), ecc);
    EXPECT_EQ(std::vector<uint8_t>(ecc, ecc + 7), Hex("09 2F 23 D9 17 CE F6"));
    // "521 bytes 0xFF": the sector all 0xFF (the nine bytes are 0xFF anyway).
    d.assign(512, 0xFF);
    CalculateECC_Bch4Gf13(d.data(), ecc);
    EXPECT_EQ(std::vector<uint8_t>(ecc, ecc + 7), Hex("0E AB B0 22 D0 28 3A"));
    const std::vector<uint8_t> g = Bits(BCH4GF13_GENERATOR, 52);
    for (uint32_t seed : {4u, 5u}) {
        const std::vector<uint8_t> m = ecctest::Pattern(512, seed);
        CalculateECC_Bch4Gf13(m.data(), ecc);
        EXPECT_EQ(std::vector<uint8_t>(ecc, ecc + 7), rbaref::Bch13(m.data())) << seed;
        EXPECT_EQ(ecc[0] & 0xF0, 0);
        // message bits, four zero bits, 52 parity bits: one codeword.
        std::vector<uint8_t> cw = m;
        cw.insert(cw.end(), 9, 0xFF);
        std::vector<uint8_t> bits = ecctest::Bits(cw.data(), cw.size(), false);
        const std::vector<uint8_t> pb = ecctest::Bits(ecc, 7, false);
        bits.insert(bits.end(), pb.begin(), pb.end());  // the 4 zero bits lead the parity
        EXPECT_TRUE(ecctest::DividesGf2(g, bits)) << seed;
    }
}

TEST(RbaCodes, Rs10CheckValuesAndCodewords) {
    struct Case {
        uint8_t data, spare;
        const char* ecc;
    };
    const Case cases[] = {
        {0x00, 0xFF, "83 5D 1B FB F9 E3 C5 0A D1 CA"},
        {0xFF, 0xFF, "56 05 C9 71 3F 71 03 6B 1D 14"},
        {0x00, 0x00, "00 00 00 00 00 00 00 00 00 00"},
    };
    rbaref::Rs10 rs;
    for (const Case& c : cases) {
        std::vector<uint8_t> d(512, c.data), s(16, c.spare);
        Calculate_ECC_Rs4Gf10(d.data(), s.data());
        EXPECT_EQ(std::vector<uint8_t>(s.begin() + 6, s.end()), Hex(c.ecc));
        EXPECT_EQ(std::vector<uint8_t>(s.begin(), s.begin() + 6), std::vector<uint8_t>(6, c.spare));
    }
    {
        std::vector<uint8_t> d(512, 0), s(16, 0xFF);
        EXPECT_EQ(rs.Parity(rs.Symbols(d.data(), s.data())),
                  (std::vector<uint32_t>{374, 63, 710, 995, 996, 172, 370, 721}));
    }
    for (uint32_t seed : {7u, 8u}) {
        std::vector<uint8_t> d = ecctest::Pattern(512, seed), s = ecctest::Pattern(16, seed + 100);
        Calculate_ECC_Rs4Gf10(d.data(), s.data());
        EXPECT_EQ(std::vector<uint8_t>(s.begin() + 6, s.end()), rs.Ecc(d.data(), s.data())) << seed;
        // Unpack the check symbols and evaluate the codeword at a^1..a^8.
        std::vector<uint32_t> cw = rs.Symbols(d.data(), s.data());
        std::vector<uint8_t> bits;
        for (int w = 0; w < 5; ++w) {
            const uint32_t word = s[size_t(6 + 2 * w)] | uint32_t(s[size_t(7 + 2 * w)]) << 8;
            for (int k = 15; k >= 0; --k) bits.push_back((word >> k) & 1);
        }
        for (int j = 0; j < 8; ++j) {
            uint32_t v = 0;
            for (int b = 0; b < 10; ++b) v = v << 1 | bits[size_t(10 * j + b)];
            cw.push_back(v);
        }
        for (uint32_t r = 1; r <= 8; ++r) EXPECT_EQ(rs.f.EvalHighFirst(cw, rs.f.Pow(r)), 0u) << r;
    }
}

// The 16-bit table's code is EccGen_S of main bytes 0-511.
TEST(RbaCodes, HammingOfTheSixteenBitTable) {
    std::vector<uint8_t> d(512, 0);
    uint8_t e[3];
    EccGen_S(d.data(), e);
    EXPECT_EQ(std::vector<uint8_t>(e, e + 3), Hex("FF FF FF"));
    d[511] = 0x01;
    EccGen_S(d.data(), e);
    EXPECT_EQ(std::vector<uint8_t>(e, e + 3), Hex("55 55 A9"));
    EXPECT_EQ(rbaref::HammingS(d.data()), Hex("55 55 A9"));
    d = ecctest::Pattern(512, 9);
    EccGen_S(d.data(), e);
    EXPECT_EQ(std::vector<uint8_t>(e, e + 3), rbaref::HammingS(d.data()));
}

}  // namespace
