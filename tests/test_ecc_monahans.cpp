// The Monahans family's spare codes against references written here from their
// definitions: the 6-byte code from its two streams of even and odd word bits and its bit
// map, the 2 x 3-byte code from its index and bit-position sums.
#include <gtest/gtest.h>

#include <vector>

#include "EccMonahans.h"
#include "test_ecc_util.h"
#include "test_monahans_reference.h"

namespace {

using ecctest::Hex;
using montest::Ref6Byte;
using montest::RefAtmel;
using montest::RefCompute256;
typedef std::vector<u8> Bytes;

Bytes Code6(const Bytes& d, unsigned width) {
    Bytes e(6, 0xEE);
    ECC_Monahans_6BYTE(d.data(), e.data(), u8(width));
    return e;
}

Bytes CodeAtmel(const Bytes& d) {
    Bytes e(6, 0xEE);
    ECC_Monahans_2_3BByte(d.data(), e.data());
    return e;
}

Bytes Ramp() {
    Bytes d(512);
    for (unsigned i = 0; i < 512; ++i) d[i] = u8(i);
    return d;
}

TEST(MonahansSixByte, WorkedValues) {
    for (unsigned w : {1u, 2u}) {
        EXPECT_EQ(Code6(Bytes(512, 0x00), w), Bytes(6, 0)) << w;
        EXPECT_EQ(Code6(Bytes(512, 0xFF), w), Bytes(6, 0)) << w;
        EXPECT_EQ(Code6(Ramp(), w), Bytes(6, 0)) << w;
    }
    Bytes first(512, 0), last(512, 0);
    first[0] = 0x01;
    last[511] = 0x80;
    EXPECT_EQ(Code6(first, 1), Hex("55 55 15 00 00 00"));
    EXPECT_EQ(Code6(first, 2), Hex("45 55 15 04 00 00"));
    EXPECT_EQ(Code6(last, 1), Hex("00 00 80 AA AA 0A"));
    EXPECT_EQ(Code6(last, 2), Hex("20 00 80 A2 AA 0A"));
}

TEST(MonahansSixByte, AgreesWithTheBitMapAndFlipsOneBitPerPairOfItsStream) {
    for (u32 seed : {1u, 7u, 42u}) {
        const Bytes d = ecctest::Pattern(512, seed);
        for (unsigned w : {1u, 2u}) ASSERT_EQ(Code6(d, w), Ref6Byte(d.data(), w)) << seed << " width " << w;
    }
    // A flipped data bit of stream E (word bit 0 of word 3) changes one bit of each of the
    // eleven E pairs (even sequence positions) and nothing of stream O.
    const Bytes d = ecctest::Pattern(512, 3);
    Bytes f = d;
    f[6] ^= 0x01;
    const Bytes a = Code6(d, 1), b = Code6(f, 1);
    u64 diff = 0;
    for (unsigned i = 0; i < 6; ++i) diff |= u64(a[i] ^ b[i]) << (8 * i);
    EXPECT_EQ(__builtin_popcountll(diff), 11);
    EXPECT_EQ(diff & 0xAAAAAAAAAAAull, 0u);
    for (unsigned p = 0; p < 11; ++p)
        EXPECT_EQ(((diff >> (2 * p)) & 1) + ((diff >> (22 + 2 * p)) & 1), 1u) << p;
}

TEST(MonahansAtmel, WorkedValuesAndTheReference) {
    EXPECT_EQ(CodeAtmel(Bytes(512, 0xFF)), Hex("FF FF FF FF FF FF"));
    EXPECT_EQ(CodeAtmel(Bytes(512, 0x00)), Hex("FF FF FF FF FF FF"));
    EXPECT_EQ(CodeAtmel(Ramp()), Hex("FF FF FF FF FF FF"));
    Bytes first(512, 0), last(512, 0);
    first[0] = 0x01;
    last[511] = 0x80;
    EXPECT_EQ(CodeAtmel(first), Hex("AA A9 AB FF FF FF"));
    EXPECT_EQ(CodeAtmel(last), Hex("FF FF FF 55 56 57"));
    for (u32 seed : {2u, 9u}) {
        const Bytes d = ecctest::Pattern(512, seed);
        EXPECT_EQ(CodeAtmel(d), RefAtmel(d.data())) << seed;
        Bytes c(3);
        Compute256(d.data(), c.data());
        EXPECT_EQ(c, RefCompute256(d.data())) << seed;
    }
    Bytes s = Ramp();
    Byte256Swap(s.data());
    EXPECT_EQ(s[0], 1);
    EXPECT_EQ(s[1], 0);
    EXPECT_EQ(s[255], 254);
    EXPECT_EQ(s[256], 0);  // only the first 256 bytes
}

}  // namespace
