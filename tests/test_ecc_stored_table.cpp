// Codes of stored bad-block table pages: BCH-18 (sector layout), BCH-12 (strides) and the
// 16-bit software Hamming value, against the stated vectors and against dividers and
// parities written here from the codes' definitions.
#include <gtest/gtest.h>

#include <vector>

#include "EccStoredTable.h"
#include "test_ecc_util.h"

namespace {

using ecctest::Hex;
typedef std::vector<u8> Bytes;

// Both strings are read as one hexadecimal number whose bit i is the coefficient of x^i. 64 digits
// with a leading 1 put the top term at 63 * 4 = 252, and the 40 digits of G12 put it at 39 * 4 =
// 156.
const char* const G18 = "1B86700B33D15040EABE7CBE946C122DB5D0F52D3A106833230DD45006C2F2DB";
const char* const G12 = "1E4873256115A56784A6940A4C6E6D7E1205E051";

// n must be at least 3: the three writes are not bounds-checked.
Bytes Abc(size_t n) {
    Bytes d(n, 0);
    d[0] = 'a';
    d[1] = 'b';
    d[2] = 'c';
    return d;
}

// The 0xEE fill makes a parity byte that the encoder leaves unwritten show up as a mismatch. d
// must hold a full 1024-byte sector.
Bytes Bch18(const Bytes& d) {
    Bytes p(32, 0xEE);
    Ecc_bch_1kIn_Out32Byte(d.data(), p.data());
    return p;
}
Bytes Bch12(const Bytes& d) {
    Bytes p(20, 0xEE);
    BCH12_Encode518(d.data(), p.data());
    return p;
}

// The parity lengths are the field degree times the correctable bits: 14 * 18 = 252 and 13 * 12 =
// 156.
TEST(EccStoredTable, GeneratorsAreTheStatedOnes) {
    EXPECT_EQ(BchM14T18Lsb().GeneratorGet(), ecctest::PolyFromHex(G18));
    EXPECT_EQ(BchM14T18Lsb().ParityBitsGet(), 252u);
    EXPECT_EQ(BchM13T12Msb().GeneratorGet(), ecctest::PolyFromHex(G12));
    EXPECT_EQ(BchM13T12Msb().ParityBitsGet(), 156u);
}

// A linear code with no inversion maps the all-zero message to all-zero parity.
TEST(EccStoredTable, Bch18Vectors) {
    EXPECT_EQ(Bch18(Bytes(1024, 0)), Bytes(32, 0));
    EXPECT_EQ(Bch18(Abc(1024)), Hex("6E F1 FB A9 FA 49 4A 0C CD 11 7A 85 EB D8 8F A4 13 5C 91 1E 15 83 82 5C "
                                    "71 F1 BE 7A 0A AA 10 0E"));
}

// 252 bits fill 31 bytes and the low half of byte 31, so the high nibble is padding and must be
// zero.
TEST(EccStoredTable, Bch18CodewordsDivideByTheGenerator) {
    const Bytes g = ecctest::PolyFromHex(G18);
    for (u32 seed : {1u, 2u, 3u}) {
        const Bytes d = ecctest::Pattern(1024, seed);
        const Bytes p = Bch18(d);
        EXPECT_EQ(p[31] & 0xF0, 0) << seed;
        // Message bits from bit 0 up, then r[0..251] from bit 0 of each parity byte up.
        Bytes c = ecctest::Bits(d.data(), 1024, true);
        // Bits expands all 256 bits; the insert below stops at 252 because the four padding bits
        // are not part of the codeword.
        const Bytes r = ecctest::Bits(p.data(), 32, true);
        c.insert(c.end(), r.begin(), r.begin() + 252);
        EXPECT_TRUE(ecctest::DividesGf2(g, c)) << seed;
    }
}

// This code counts from bit 7 down, so its 156 bits end in the high half of byte 19 and the
// padding is the low nibble.
TEST(EccStoredTable, Bch12VectorsAndCodewords) {
    EXPECT_EQ(Bch12(Bytes(518, 0)), Bytes(20, 0));
    EXPECT_EQ(Bch12(Abc(518)), Hex("19 67 8B 98 51 A1 69 47 7C 61 36 73 51 EF 7E 0D 5C 04 18 D0"));
    const Bytes g = ecctest::PolyFromHex(G12);
    const Bytes d = ecctest::Pattern(518, 7);
    const Bytes p = Bch12(d);
    EXPECT_EQ(p[19] & 0x0F, 0);
    Bytes c = ecctest::Bits(d.data(), 518, false);
    const Bytes r = ecctest::Bits(p.data(), 20, false);
    c.insert(c.end(), r.begin(), r.begin() + 156);
    EXPECT_TRUE(ecctest::DividesGf2(g, c));
}

// Each laid-out sector takes 1024 + 32 = 1056 bytes, so two end at 2112. The call works in place,
// hence the untouched copy in composed.
TEST(EccStoredTable, SectorLayoutMovesTheSecondSectorAndFillsTheRest) {
    for (ULONG pageBytes : {2112u, 2176u}) {
        const Bytes composed = ecctest::Pattern(pageBytes, 9);
        Bytes page = composed;
        GenEccReConstruct(page.data(), pageBytes, 2);
        const Bytes s0(composed.begin(), composed.begin() + 1024);
        const Bytes s1(composed.begin() + 1024, composed.begin() + 2048);
        EXPECT_EQ(Bytes(page.begin(), page.begin() + 1024), s0);
        EXPECT_EQ(Bytes(page.begin() + 1024, page.begin() + 1056), Bch18(s0));
        EXPECT_EQ(Bytes(page.begin() + 1056, page.begin() + 2080), s1);
        EXPECT_EQ(Bytes(page.begin() + 2080, page.begin() + 2112), Bch18(s1));
        EXPECT_EQ(Bytes(page.begin() + 2112, page.end()), Bytes(pageBytes - 2112, 0xFF));
    }
    // More sectors than the page holds: only what fits is laid out.
    Bytes small(1100, 0);
    // The first sector ends at 1056, which leaves 44 bytes, too few for a second one; they become
    // 0xFF.
    GenEccReConstruct(small.data(), 1100, 2);
    EXPECT_EQ(Bytes(small.begin() + 1056, small.end()), Bytes(44, 0xFF));
}

// Bit 15 over bits 1-10 and 13, the others straight from the definition.
USHORT HammingByDefinition(const u8* c) {
    // Each set bit toggles the parities it belongs to. For "abc" and zeros v ends as 0x300B; bits
    // 1, 3 and 13 give p = 1, hence 0xB00B.
    u32 v = 0;
    for (u32 j = 0; j < 256; ++j)
        for (u32 k = 0; k < 8; ++k) {
            if (!((c[j] >> k) & 1)) continue;
            if (k & 1) v ^= 1u << 0;
            if (k & 2) v ^= 1u << 1;
            if (k & 4) v ^= 1u << 2;
            for (u32 q = 0; q < 8; ++q)
                if (j & (1u << q)) v ^= 1u << (3 + q);
            // Bits 12 and 13 are the counterparts of bits 0 and 1, taken over positions where that
            // bit of k is clear. Bits 11 and 14 stay zero.
            if (!(k & 1)) v ^= 1u << 12;
            if (!(k & 2)) v ^= 1u << 13;
        }
    u32 p = 0;
    for (u32 b = 1; b <= 10; ++b) p ^= (v >> b) & 1;
    p ^= (v >> 13) & 1;
    return USHORT(v | p << 15);
}

TEST(EccStoredTable, SoftwareHammingValues) {
    EXPECT_EQ(JxHamming256(Abc(256).data()), 0xB00B);
    EXPECT_EQ(JxHamming256(Bytes(256, 0x00).data()), 0);
    EXPECT_EQ(JxHamming256(Bytes(256, 0xFF).data()), 0);
    const Bytes d = ecctest::Pattern(2048, 4);
    // The word form: little-endian 32-bit words of the same bytes.
    std::vector<ULONG> words(512);
    // Shifts build the words, so their values do not depend on the host's byte order.
    for (size_t w = 0; w < 512; ++w)
        words[w] = ULONG(d[4 * w]) | ULONG(d[4 * w + 1]) << 8 | ULONG(d[4 * w + 2]) << 16 | ULONG(d[4 * w + 3]) << 24;
    // One result per 256 bytes, 2048 / 256 = 8. Comparing the whole ULONG also requires the bits
    // above 15 to be zero.
    std::vector<ULONG> ecc(8, 0xDEAD);
    NAND_m_Ecc1Calculate(words.data(), ecc.data(), 2048);
    for (size_t n = 0; n < 8; ++n) EXPECT_EQ(ecc[n], HammingByDefinition(&d[256 * n])) << n;
}

}  // namespace
