// Binary BCH: the shared encoder core over the codes the schemes use, and the boot-ROM
// ECC built on it.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "BCH.h"
#include "EccBchCore.h"
#include "SimKernel.h"
#include "test_ecc_util.h"

namespace {

using ecctest::Hex;

struct Code {
    const char* name;
    u32 poly;
    u32 t;
    u32 bytes;
    BchEncoder::BitOrder order;
    u32 parityBits;
    const char* generator;  // hexadecimal, bit i = coefficient of x^i; null if unknown
};

const Code kCodes[] = {
    {"m13t8", 0x201B, 8, 522, BchEncoder::LSB_FIRST, 104, "115F914E07B0C138741C5C4FB23"},
    {"m13t4", 0x201B, 4, 520, BchEncoder::MSB_FIRST, 52, "14523043AB86AB"},
    {"m13t4b", 0x2E91, 4, 512, BchEncoder::MSB_FIRST, 52, "1381A10BDA2D8F"},
    {"m14t18", 0x402B, 18, 1024, BchEncoder::LSB_FIRST, 252,
     "1B86700B33D15040EABE7CBE946C122DB5D0F52D3A106833230DD45006C2F2DB"},
    {"m15t16", 0x8003, 16, 2080, BchEncoder::LSB_FIRST, 240, nullptr},
    {"m8t2", 0x11D, 2, 20, BchEncoder::MSB_FIRST, 16, nullptr},
    {"m10t6", 0x409, 6, 100, BchEncoder::LSB_FIRST, 60, nullptr},
    // Three-word registers on a 32-bit machine: one with unused low bits, one with none.
    {"m13t6", 0x201B, 6, 512, BchEncoder::MSB_FIRST, 78, nullptr},
    {"m12t8", 0x1053, 8, 256, BchEncoder::LSB_FIRST, 96, nullptr},
};

std::vector<u8> Parity(const BchEncoder& e, const std::vector<u8>& data) {
    std::vector<u8> p(e.ParityBytesGet(), 0xEE);
    EXPECT_TRUE(e.Encode(data.data(), data.size(), p.data()));
    return p;
}

// Message bits then parity bits, in the code's own order, highest degree first.
std::vector<u8> Codeword(const BchEncoder& e, const std::vector<u8>& data) {
    const bool lsb = e.BitOrderGet() == BchEncoder::LSB_FIRST;
    const std::vector<u8> p = Parity(e, data);
    std::vector<u8> c = ecctest::Bits(data.data(), data.size(), lsb);
    std::vector<u8> pb = ecctest::Bits(p.data(), p.size(), lsb);
    // The bits after the last parity bit pad the byte and must be zero.
    for (size_t i = e.ParityBitsGet(); i < pb.size(); ++i) EXPECT_EQ(pb[i], 0) << i;
    c.insert(c.end(), pb.begin(), pb.begin() + e.ParityBitsGet());
    return c;
}

void PrintTo(const Code& c, std::ostream* os) { *os << c.name; }

class BchCore : public ::testing::TestWithParam<Code> {};

TEST_P(BchCore, GeneratorHasTheDesignedRootsAndDegree) {
    const Code& c = GetParam();
    BchEncoder e(c.poly, c.t, c.bytes, c.order);
    ASSERT_TRUE(e.Ok()) << e.StatusGet();
    EXPECT_EQ(e.ParityBitsGet(), c.parityBits);
    const std::vector<u8>& g = e.GeneratorGet();
    ASSERT_EQ(g.size(), c.parityBits + 1);
    EXPECT_EQ(g.back(), 1);
    if (c.generator) {
        EXPECT_EQ(g, ecctest::PolyFromHex(c.generator));
    }
    ecctest::Field f(c.poly);
    std::vector<u8> high(g.rbegin(), g.rend());
    for (u32 j = 1; j <= 2 * c.t; ++j) EXPECT_EQ(f.EvalHighFirst(high, f.Pow(j)), 0u) << j;
}

// Random messages of every tail length: each codeword is a multiple of g(x) and
// vanishes at a^1 .. a^2t, evaluated in a field built by the test itself.
TEST_P(BchCore, CodewordsAreMultiplesOfTheGeneratorAndVanishAtTheRoots) {
    const Code& c = GetParam();
    BchEncoder e(c.poly, c.t, c.bytes, c.order);
    ASSERT_TRUE(e.Ok());
    ecctest::Field f(c.poly);
    std::vector<size_t> lengths = {c.bytes, c.bytes - 1, 1, 0};
    for (size_t l = 2; l < 18 && l < c.bytes; ++l) lengths.push_back(l);
    for (size_t len : lengths) {
        const std::vector<u8> data = ecctest::Pattern(len, u32(len) + 100);
        const std::vector<u8> cw = Codeword(e, data);
        EXPECT_TRUE(ecctest::DividesGf2(e.GeneratorGet(), cw)) << "length " << len;
        if (len == c.bytes || len == 1 || len == 13) {
            for (u32 j = 1; j <= 2 * c.t; ++j)
                ASSERT_EQ(f.EvalHighFirst(cw, f.Pow(j)), 0u) << "length " << len << " root " << j;
        }
    }
}

// One flipped message bit changes the parity in at least 2t bits (distance 2t + 1),
// and pieces fed one after the other give the parity of the whole.
TEST_P(BchCore, SingleBitChangesAndPiecewiseUpdate) {
    const Code& c = GetParam();
    BchEncoder e(c.poly, c.t, c.bytes, c.order);
    ASSERT_TRUE(e.Ok());
    std::vector<u8> data = ecctest::Pattern(c.bytes, 5);
    const std::vector<u8> base = Parity(e, data);
    for (size_t pos : {size_t(0), size_t(c.bytes / 2), size_t(c.bytes - 1)}) {
        for (unsigned b : {0u, 7u}) {
            data[pos] ^= u8(1u << b);
            const std::vector<u8> p = Parity(e, data);
            data[pos] ^= u8(1u << b);
            unsigned diff = 0;
            for (size_t i = 0; i < p.size(); ++i) diff += __builtin_popcount(p[i] ^ base[i]);
            EXPECT_GE(diff, 2 * c.t) << pos << ":" << b;
        }
    }
    for (size_t cut : {size_t(1), size_t(3), size_t(10), size_t(c.bytes - 5)}) {
        BchEncoder::State s;
        e.Start(s);
        ASSERT_TRUE(e.Update(s, data.data(), cut));
        ASSERT_TRUE(e.Update(s, data.data() + cut, c.bytes - cut));
        EXPECT_FALSE(e.Update(s, data.data(), 1));  // past the longest message
        std::vector<u8> p(e.ParityBytesGet());
        e.Finish(s, p.data());
        EXPECT_EQ(p, base) << cut;
        for (u32 d = 0; d < e.ParityBitsGet(); ++d) {
            // Parity bit i of the codeword order is the coefficient of x^(deg - 1 - i).
            const u32 i = e.ParityBitsGet() - 1 - d;
            const bool lsb = c.order == BchEncoder::LSB_FIRST;
            const u32 bit = (p[i / 8] >> (lsb ? i % 8 : 7 - i % 8)) & 1;
            ASSERT_EQ(e.ParityBitGet(s, d), bit) << d;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Codes, BchCore, ::testing::ValuesIn(kCodes),
                         [](const ::testing::TestParamInfo<Code>& i) { return std::string(i.param.name); });

TEST(BchCoreSetup, RefusesUnusableParameters) {
    struct Case {
        u32 poly, t, bytes;
        BchEncoder::Status status;
    } cases[] = {
        {0x1F, 1, 1, BchEncoder::NOT_PRIMITIVE},      // x^4+x^3+x^2+x+1: irreducible, order 5
        {0x15, 1, 1, BchEncoder::NOT_PRIMITIVE},      // x^4+x^2+1 = (x^2+x+1)^2
        {0x201A, 4, 512, BchEncoder::BAD_FIELD_POLY}, // no constant term
        {0x3, 1, 1, BchEncoder::BAD_FIELD_POLY},      // degree 1
        {0x201B, 0, 512, BchEncoder::BAD_T},
        {0x201B, 40, 64, BchEncoder::BAD_T},          // 520 parity bits
        {0x201B, 8, 1011, BchEncoder::MESSAGE_TOO_LONG},
        {0x201B, 8, 1010, BchEncoder::OK},            // 8080 + 104 <= 8191
    };
    for (const Case& c : cases) {
        BchEncoder e(c.poly, c.t, c.bytes, BchEncoder::MSB_FIRST);
        EXPECT_EQ(e.StatusGet(), c.status) << std::hex << c.poly << " t " << std::dec << c.t;
        if (c.status != BchEncoder::OK) {
            u8 p[64];
            std::fill(p, p + 64, 0xAA);
            const u8 d[4] = {1, 2, 3, 4};
            EXPECT_FALSE(e.Encode(d, 4, p));
            for (u32 i = 0; i < e.ParityBytesGet(); ++i) EXPECT_EQ(p[i], 0);
        }
    }
    BchEncoder e(0x201B, 8, 512, BchEncoder::LSB_FIRST);
    u8 p[13];
    std::vector<u8> d(513, 0);
    EXPECT_FALSE(e.Encode(d.data(), 513, p));
}

// The controller and table layouts built on the core are tested through their named
// functions in test_ecc_bch_codes.cpp.
TEST(BchCoreVectors, KilobyteCodeOver14BitsT18) {
    BchEncoder e(0x402B, 18, 1024, BchEncoder::LSB_FIRST);
    std::vector<u8> zero(1024, 0), abc(1024, 0);
    abc[0] = 'a', abc[1] = 'b', abc[2] = 'c';
    EXPECT_EQ(Parity(e, zero), std::vector<u8>(32, 0));
    EXPECT_EQ(Parity(e, abc), Hex("6E F1 FB A9 FA 49 4A 0C CD 11 7A 85 EB D8 8F A4 13 5C 91 1E 15 83 82 5C 71 F1 BE 7A 0A AA 10 0E"));
    u32 weight = 0;
    for (u8 c : e.GeneratorGet()) weight += c;
    EXPECT_EQ(weight, 117u);
}

// ---- boot-ROM ECC --------------------------------------------------------------------

std::vector<u8> BootRom(const std::vector<u8>& d) {
    std::vector<u8> ecc(30, 0xEE);
    CalBootRomEcc(d.data(), ecc.data());
    return ecc;
}

TEST(BootRomEcc, WorkedValues) {
    sim::kernel::ConsoleClear();
    std::vector<u8> d(2080, 0);
    EXPECT_EQ(BootRom(d), std::vector<u8>(30, 0));
    d[0] = 0x01;
    EXPECT_EQ(BootRom(d), Hex("00 55 0B AE 78 36 A7 5C 39 F8 C5 A7 94 29 B7 FD 80 E0 1D 57 27 ED D6 AE 04 31 E1 ED E9 F3"));
    EXPECT_EQ(sim::kernel::ConsoleCount("BCH constructor error!"), 0u);
}

TEST(BootRomEcc, TermX240GivesTheGenerator) {
    std::unique_ptr<BCH> bch(new BCH());
    std::vector<u8> d(2080, 0);
    d[2079] = 0x80;
    const std::vector<u8> ecc = BootRom(d);
    const s32* g = bch->GeneratorGet();
    EXPECT_EQ(g[240], 1);
    for (unsigned i = 0; i < 30; ++i)
        for (unsigned k = 0; k < 8; ++k)
            ASSERT_EQ((ecc[i] >> (7 - k)) & 1, g[8 * i + k]) << i << ":" << k;
    // The generator built from the roots in exponent form is the core's.
    const std::vector<u8>& core = bch->EncoderGet().GeneratorGet();
    ASSERT_EQ(core.size(), 241u);
    for (unsigned i = 0; i <= 240; ++i) ASSERT_EQ(s32(core[i]), g[i]) << i;
}

TEST(BootRomEcc, LinearAndAgreesWithTheBitSerialDivision) {
    std::unique_ptr<BCH> bch(new BCH());
    const std::vector<u8> a = ecctest::Pattern(2080, 1), b = ecctest::Pattern(2080, 2);
    std::vector<u8> x(2080);
    for (size_t i = 0; i < x.size(); ++i) x[i] = a[i] ^ b[i];
    const std::vector<u8> ea = BootRom(a), eb = BootRom(b), ex = BootRom(x);
    for (size_t i = 0; i < 30; ++i) EXPECT_EQ(ex[i], ea[i] ^ eb[i]) << i;

    std::vector<s32> msg(BCH::MSG_DEGREE + 1, 1), par(240, 7);  // low 240 set: encode clears them
    for (unsigned j = 0; j < 2080; ++j)
        for (unsigned k = 0; k < 8; ++k) msg[16879 - 8 * j - k] = (a[j] >> k) & 1;
    bch->encode(msg.data(), par.data());
    for (unsigned i = 0; i < 240; ++i) EXPECT_EQ(msg[i], 0);
    for (unsigned i = 0; i < 30; ++i)
        for (unsigned k = 0; k < 8; ++k)
            ASSERT_EQ((ea[i] >> (7 - k)) & 1, par[8 * i + k]) << i << ":" << k;
}

// The 2080 data bytes and the 240 parity bits form a codeword with zeros at a^1 .. a^32.
TEST(BootRomEcc, CodewordVanishesAtTheRoots) {
    const std::vector<u8> d = ecctest::Pattern(2080, 9);
    const std::vector<u8> ecc = BootRom(d);
    std::vector<u8> cw = ecctest::Bits(d.data(), d.size(), true);  // x^16879 first
    for (int deg = 239; deg >= 0; --deg) cw.push_back((ecc[deg / 8] >> (7 - deg % 8)) & 1);
    ecctest::Field f(0x8003);
    for (u32 j = 1; j <= 32; ++j) ASSERT_EQ(f.EvalHighFirst(cw, f.Pow(j)), 0u) << j;
}

TEST(BootRomEcc, FieldTablesAndArithmetic) {
    std::unique_ptr<BCH> bch(new BCH());
    EXPECT_EQ(BCH::exp2IntConversionTable[0], 1);
    EXPECT_EQ(BCH::exp2IntConversionTable[15], 3);
    EXPECT_EQ(BCH::exp2IntConversionTable[32767], 0);
    ecctest::Field f(0x8003);
    for (u32 i : {1u, 14u, 16u, 1000u, 32766u})
        EXPECT_EQ(u32(BCH::exp2IntConversionTable[i]), f.Pow(i)) << i;

    std::set<s32> roots(BCH::root, BCH::root + 240);
    EXPECT_EQ(roots.size(), 240u);
    for (s32 j = 1; j <= 32; ++j) EXPECT_EQ(BCH::root[j - 1], j);
    EXPECT_EQ(BCH::root[32], 34);
    EXPECT_TRUE(std::is_sorted(BCH::root + 32, BCH::root + 240));
    for (s32 r : roots) EXPECT_TRUE(roots.count((2 * r) % 32767)) << r;  // whole cosets

    EXPECT_EQ(bch->multiply(32767, 5), 32767);
    EXPECT_EQ(bch->multiply(32766, 2), 1);
    EXPECT_EQ(bch->add(7, 7), 32767);
    EXPECT_EQ(bch->add(0, 32767), 0);
    EXPECT_EQ(bch->add(0, 1), 15);  // 1 + x = x^15
    const s32 p[2] = {0, 0}, q[2] = {1, 0};  // (1 + x)(a + x)
    s32 out[3];
    bch->polyMult(p, 1, q, 1, out);
    EXPECT_EQ(out[0], 1);
    EXPECT_EQ(out[1], bch->add(0, 1));
    EXPECT_EQ(out[2], 0);
}

}  // namespace
