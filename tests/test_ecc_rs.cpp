// Reed-Solomon encoder core over GF(2^m).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "EccRsCore.h"
#include "test_ecc_util.h"

namespace {

struct Code {
    const char* name;
    u32 poly, checks, firstRoot, maxSymbols;
};

const Code kCodes[] = {
    {"m10c8", 0x409, 8, 1, 512},  {"m9c8", 0x211, 8, 1, 462},   {"m8c16b0", 0x11D, 16, 0, 239},
    {"m12c32", 0x1053, 32, 1, 1000}, {"m4c4", 0x13, 4, 1, 11}, {"m10c3", 0x409, 3, 5, 100},
};

void PrintTo(const Code& c, std::ostream* os) { *os << c.name; }

class RsCore : public ::testing::TestWithParam<Code> {};

// Message followed by the check symbols is zero at every root, in a field the test
// builds itself; the generator is monic of degree 2t with those roots.
TEST_P(RsCore, CodewordsVanishAtTheRoots) {
    const Code& c = GetParam();
    RsEncoder e(c.poly, c.checks, c.firstRoot, c.maxSymbols);
    ASSERT_TRUE(e.Ok()) << e.StatusGet();
    ecctest::Field f(c.poly);
    const std::vector<u16>& g = e.GeneratorGet();
    ASSERT_EQ(g.size(), c.checks + 1);
    EXPECT_EQ(g.back(), 1);
    std::vector<u16> gHigh(g.rbegin(), g.rend());
    for (u32 j = 0; j < c.checks; ++j)
        EXPECT_EQ(f.EvalHighFirst(gHigh, f.Pow(c.firstRoot + j)), 0u) << j;

    const u32 mask = f.n();
    for (size_t len : {size_t(c.maxSymbols), size_t(1), size_t(c.maxSymbols / 2 + 1)}) {
        const std::vector<u8> raw = ecctest::Pattern(2 * len, u32(len));
        std::vector<u16> msg(len);
        for (size_t i = 0; i < len; ++i) msg[i] = u16((raw[2 * i] | raw[2 * i + 1] << 8) & mask);
        std::vector<u16> check(c.checks, 0xBEEF);
        ASSERT_TRUE(e.Encode(msg.data(), msg.size(), check.data()));
        std::vector<u16> cw = msg;
        for (u32 i = c.checks; i-- > 0;) cw.push_back(check[i]);
        for (u32 j = 0; j < c.checks; ++j)
            ASSERT_EQ(f.EvalHighFirst(cw, f.Pow(c.firstRoot + j)), 0u) << "length " << len << " root " << j;

        if (mask >= 255) {  // byte symbols take the same path
            std::vector<u8> bytes(len);
            std::vector<u16> wide(len);
            for (size_t i = 0; i < len; ++i) wide[i] = bytes[i] = raw[i];
            std::vector<u16> c8(c.checks), c16(c.checks);
            ASSERT_TRUE(e.Encode(bytes.data(), len, c8.data()));
            ASSERT_TRUE(e.Encode(wide.data(), len, c16.data()));
            EXPECT_EQ(c8, c16);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Codes, RsCore, ::testing::ValuesIn(kCodes),
                         [](const ::testing::TestParamInfo<Code>& i) { return std::string(i.param.name); });

TEST(RsCoreSetup, RefusesUnusableParameters) {
    struct Case {
        u32 poly, checks, maxSymbols;
        RsEncoder::Status status;
    } cases[] = {
        {0x1F, 2, 5, RsEncoder::NOT_PRIMITIVE},
        {0x201B, 8, 512, RsEncoder::BAD_FIELD_POLY},  // tables of 2^13 entries: refused
        {0x408, 8, 512, RsEncoder::BAD_FIELD_POLY},
        {0x409, 0, 512, RsEncoder::BAD_CHECK_COUNT},
        {0x409, 33, 512, RsEncoder::BAD_CHECK_COUNT},
        {0x409, 8, 1016, RsEncoder::MESSAGE_TOO_LONG},
        {0x409, 8, 1015, RsEncoder::OK},
    };
    for (const Case& c : cases) {
        RsEncoder e(c.poly, c.checks, 1, c.maxSymbols);
        EXPECT_EQ(e.StatusGet(), c.status) << std::hex << c.poly;
        if (c.status != RsEncoder::OK && c.checks <= RsEncoder::MAX_CHECK_SYMBOLS) {
            std::vector<u16> check(c.checks, 0xBEEF);
            const u16 sym[2] = {1, 2};
            EXPECT_FALSE(e.Encode(sym, 2, check.data()));
            EXPECT_EQ(check, std::vector<u16>(c.checks, 0));
        }
    }
    RsEncoder e(0x409, 8, 1, 512);
    std::vector<u8> d(513, 1);
    u16 check[8];
    EXPECT_FALSE(e.Encode(d.data(), d.size(), check));
    // Symbols are cut to m bits.
    const u16 wide[2] = {0x7FF, 0x401}, narrow[2] = {0x3FF, 0x001};
    u16 a[8], b[8];
    e.Encode(wide, 2, a);
    e.Encode(narrow, 2, b);
    EXPECT_EQ(std::vector<u16>(a, a + 8), std::vector<u16>(b, b + 8));
}

// The sector and spare layouts built on the core are tested through their named
// functions in test_ecc_rs_codes.cpp.

}  // namespace
