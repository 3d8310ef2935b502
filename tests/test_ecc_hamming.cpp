// Three-byte Hamming code of a 512-byte sector.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <vector>

#include "EccGen.h"
#include "test_ecc_util.h"

namespace {

typedef std::array<UCHAR, 3> Code;

Code Gen3(const std::vector<UCHAR>& d, bool invert) {
    EccGen3(d.data(), invert);
    return {ecc_gen[0], ecc_gen[1], ecc_gen[2]};
}
Code GenS(const std::vector<UCHAR>& d) {
    Code c;
    EccGen_S(d.data(), c.data());
    return c;
}
Code Make512(const std::vector<UCHAR>& d) {
    make_ecc_512(d.data());
    return {ecc_gen[0], ecc_gen[1], ecc_gen[2]};
}

// Bit i of the 24-bit code: LPi for i < 18 (byte 0 bit 0 = LP0 ... byte 2 bit 1 =
// LP17), CPj at 18 + j.
u32 Packed(const Code& c) { return u32(c[0]) | u32(c[1]) << 8 | u32(c[2]) << 16; }

// What flipping bit `bit` of byte `index` must change: one line parity of each pair,
// picked by the index bits, and the three column parities picked by the bit number.
u32 Syndrome(unsigned index, unsigned bit) {
    u32 s = 0;
    for (unsigned k = 0; k < 9; ++k) s |= 1u << (2 * k + ((index >> k) & 1));
    for (unsigned k = 0; k < 3; ++k) s |= 1u << (18 + 2 * k + ((bit >> k) & 1));
    return s;
}

TEST(EccHamming, WorkedValues) {
    struct Case {
        int index;
        UCHAR value;
        Code plain, inverted, le;
        bool hasLe;
    } cases[] = {
        {-1, 0, {0x00, 0x00, 0x00}, {0xFF, 0xFF, 0xFF}, {0x00, 0x00, 0x00}, true},
        {0, 0x01, {0x55, 0x55, 0x55}, {0xAA, 0xAA, 0xAA}, {0x5A, 0x55, 0x55}, true},
        {511, 0x80, {0xAA, 0xAA, 0xAA}, {0x55, 0x55, 0x55}, {}, false},
    };
    for (const Case& c : cases) {
        std::vector<UCHAR> d(512, 0);
        if (c.index >= 0) d[c.index] = c.value;
        SCOPED_TRACE(c.index);
        EXPECT_EQ(Gen3(d, false), c.plain);
        EXPECT_EQ(Gen3(d, true), c.inverted);
        EXPECT_EQ(GenS(d), c.inverted);
        if (c.hasLe) {
            EXPECT_EQ(Make512(d), c.le);
        }
    }
}

// Every single-bit change of a random sector moves exactly the 12 code bits its
// position predicts, in all three generators. With the zero sector's code this pins
// the whole linear code.
TEST(EccHamming, EverySingleBitFlipMatchesItsSyndrome) {
    std::vector<UCHAR> d = ecctest::Pattern(512, 7);
    const u32 base = Packed(Gen3(d, false));
    const u32 baseS = Packed(GenS(d));
    const u32 baseLe = Packed(Make512(d));
    for (unsigned i = 0; i < 512; ++i) {
        for (unsigned b = 0; b < 8; ++b) {
            d[i] ^= UCHAR(1u << b);
            const u32 s = Syndrome(i, b);
            ASSERT_EQ(Packed(Gen3(d, false)) ^ base, s) << "byte " << i << " bit " << b;
            ASSERT_EQ(Packed(GenS(d)) ^ baseS, s) << "byte " << i << " bit " << b;
            // Read as little-endian words, byte i stands at index i ^ 3.
            ASSERT_EQ(Packed(Make512(d)) ^ baseLe, Syndrome(i ^ 3, b)) << "byte " << i;
            d[i] ^= UCHAR(1u << b);
        }
    }
}

TEST(EccHamming, LittleEndianWordsEqualReversedGroups) {
    for (uint32_t seed = 1; seed <= 4; ++seed) {
        std::vector<UCHAR> d = ecctest::Pattern(512, seed), rev(512);
        for (unsigned i = 0; i < 512; ++i) rev[i] = d[4 * (i / 4) + 3 - i % 4];
        EXPECT_EQ(Make512(d), Gen3(rev, false));
        EXPECT_EQ(GenS(d)[0], UCHAR(~Gen3(d, false)[0]));
    }
}

TEST(EccHamming, AnyAlignmentAndDataUntouched) {
    const std::vector<UCHAR> d = ecctest::Pattern(512, 11);
    std::vector<UCHAR> buf(512 + 8);
    for (unsigned off = 0; off < 4; ++off) {
        std::memcpy(buf.data() + off, d.data(), 512);
        EccGen3(buf.data() + off, false);
        const Code a = {ecc_gen[0], ecc_gen[1], ecc_gen[2]};
        EXPECT_EQ(a, Gen3(d, false)) << off;
        make_ecc_512(buf.data() + off);
        const Code b = {ecc_gen[0], ecc_gen[1], ecc_gen[2]};
        EXPECT_EQ(b, Make512(d)) << off;
        EXPECT_EQ(0, std::memcmp(buf.data() + off, d.data(), 512));
    }
}

}  // namespace
