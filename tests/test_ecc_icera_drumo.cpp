// Codes of the ICERA and Drumo pages, against the worked values of the formats and
// bit-serial definitions written here: the loader's LFSR for the 52-bit slice parity, the
// bit-position parities of the Drumo main-area code, and the slice code by its definition.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "EccDrumo.h"
#include "EccIcera.h"
#include "test_ecc_util.h"
#include "LfsrParity.h"

namespace {

using Bytes = std::vector<uint8_t>;
using schemetest::LfsrParity;

uint64_t Parity(const uint8_t* d, size_t n) {
    u32 out[2] = {0xDEAD, 0xBEEF};
    EXPECT_TRUE(IceraSliceParity(d, ULONG(n), out));
    EXPECT_EQ(out[1] >> 20, 0u);
    return uint64_t(out[1]) << 32 | out[0];
}

TEST(IceraParity, WorkedValueAndTheLoadersRegister) {
    ASSERT_TRUE(IceraBch4Ok());
    Bytes s(528, 0);
    EXPECT_EQ(Parity(s.data(), 528), 0u);
    s[0] = 0x01;
    EXPECT_EQ(Parity(s.data(), 528), 0x670FAB9D42008ull);
    EXPECT_EQ(LfsrParity(s.data(), 528), 0x670FAB9D42008ull);
    std::mt19937 rng(42);
    for (size_t n : {528u, 520u, 1u, 17u}) {
        Bytes d(n);
        for (auto& b : d) b = uint8_t(rng());
        EXPECT_EQ(Parity(d.data(), n), LfsrParity(d.data(), n)) << n << " bytes";
    }
}

// The 14-bit code by its definition.
uint32_t SliceCodeRef(const Bytes& d) {
    uint32_t x = 0, c = 0;
    for (size_t i = 0; i < d.size(); ++i) {
        if (__builtin_popcount(d[i]) & 1) x ^= uint32_t(i);
        c ^= d[i];
    }
    auto b = [c](int k) { return (c >> k) & 1u; };
    return (b(0) ^ b(1) ^ b(5) ^ b(6) ^ b(7)) | (b(1) ^ b(3) ^ b(4) ^ b(7)) << 1 |
           (b(0) ^ b(1) ^ b(2) ^ b(4) ^ b(6)) << 2 | (b(0) ^ b(2) ^ b(3) ^ b(5)) << 3 | x << 4;
}

TEST(IceraSliceCode, WorkedValuesAndDefinition) {
    Bytes s(528, 0);
    EXPECT_EQ(mphalnand_ECCCalculate(s.data(), 528), 0x00u);
    s[0] = 0x01;
    EXPECT_EQ(mphalnand_ECCCalculate(s.data(), 528), 0x0Du);
    s[0] = 0;
    s[5] = 0x01;
    EXPECT_EQ(mphalnand_ECCCalculate(s.data(), 528), 0x5Du);
    std::mt19937 rng(7);
    for (int r = 0; r < 4; ++r) {
        for (auto& b : s) b = uint8_t(rng());
        const ULONG code = mphalnand_ECCCalculate(s.data(), 528);
        EXPECT_EQ(code, SliceCodeRef(s));
        EXPECT_LT(code, 1u << 14);
    }
}

TEST(IceraChecksum, WorkedValuesAndOrFold) {
    auto stored = [](const Bytes& d) {
        const ULONG v = CalculateChecksumI4(d.data(), int(d.size()));
        return Bytes{uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
    };
    Bytes d(56, 0);
    EXPECT_EQ(stored(d), (Bytes{0xFF, 0xFF, 0xFF, 0xFF}));
    d[0] = 1, d[1] = 2, d[2] = 3, d[3] = 4;
    EXPECT_EQ(stored(d), (Bytes{0xFC, 0xFE, 0xFF, 0xFF}));
    // 0x101_8001 folds by OR to 0x8101 (a carry add would give 0x8102).
    Bytes e(8, 0);
    e[1] = 0xFF, e[0] = 0xFF, e[2] = 0xFF;  // 0xFFFFFF
    e[5] = 0x01, e[4] = 0x80, e[6] = 0x02;  // + 0x18002 = 0x1018001
    EXPECT_EQ(CalculateChecksumI4(e.data(), 8), ~ULONG(0x8101));
}

// Drumo main-area code from the parities of the bit positions.
Bytes MakeEccRef(const Bytes& d, bool bus8) {
    uint32_t p1[12] = {}, p0[12] = {};
    for (uint32_t q = 0; q < 4096; ++q) {
        const uint32_t bit = (d[q / 8] >> (q % 8)) & 1;
        for (int k = 0; k < 12; ++k) ((q >> k) & 1 ? p1 : p0)[k] ^= bit;
    }
    auto pr = [&](int k) { return (p1[k] ^ 1) << 1 | (p0[k] ^ 1); };
    auto by = [&](int a, int b, int c, int e) { return uint8_t(pr(a) << 6 | pr(b) << 4 | pr(c) << 2 | pr(e)); };
    if (bus8) return {by(8, 7, 6, 5), by(0, 11, 10, 9), by(4, 3, 2, 1)};
    return {by(9, 8, 7, 6), by(1, 0, 11, 10), by(5, 4, 3, 2)};
}

TEST(DrumoMakeEcc, WorkedValuesAndPositions) {
    Bytes d(512, 0);
    Bytes e(3);
    DrumoMakeECC(d.data(), e.data(), 1);
    EXPECT_EQ(e, (Bytes{0xFF, 0xFF, 0xFF}));
    std::memcpy(d.data(), "abc", 3);
    DrumoMakeECC(d.data(), e.data(), 1);
    EXPECT_EQ(e, (Bytes{0xFF, 0x3F, 0xCC}));
    DrumoMakeECC(d.data(), e.data(), 2);
    EXPECT_EQ(e, (Bytes{0xFF, 0x0F, 0xF3}));
    std::mt19937 rng(3);
    for (auto& b : d) b = uint8_t(rng());
    for (ULONG w : {1u, 2u}) {
        DrumoMakeECC(d.data(), e.data(), w);
        EXPECT_EQ(e, MakeEccRef(d, w == 1)) << "word size " << w;
    }
}

TEST(DrumoSpareGen, ErasedInfoAndBits) {
    Bytes e(3);
    const Bytes ff(6, 0xFF);
    DrumoSpareGen(ff.data(), e.data());
    EXPECT_EQ(e, (Bytes{0xFF, 0xFF, 0x00}));
    struct Case {
        Bytes info;
        Bytes code;
    } cases[] = {
        {{0x00, 0, 0, 0, 0, 0}, {0xFF, 0xFF, 48}},
        {{0x01, 0, 0, 0, 0, 0}, {0xFF ^ 0x07, 0xFF ^ 0x23, 47}},
        {{0, 0x80, 0, 0, 0, 0}, {0xFF ^ 0x2C, 0xFF ^ 0x23, 47}},
        {{0, 0, 0x02, 0x04, 0, 0}, {0xFF ^ 0x13 ^ 0x19, 0xFF, 46}},
        {{0, 0, 0, 0, 0xFF, 0x0F}, {0xFF, 0xFF, 36}},  // i4, i5 count only their zeros
    };
    for (const Case& c : cases) {
        DrumoSpareGen(c.info.data(), e.data());
        EXPECT_EQ(e, c.code);
    }
}

}  // namespace
