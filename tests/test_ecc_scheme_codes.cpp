// Codes of single schemes: the catalogue CRC, the HCC EFFS list-page checksum and
// bit-position code, and the two BCH codes on the shared core (bch_ecc, iGenBch), against
// published check values, the worked values of the formats and bit-serial definitions
// written here.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Crc.h"
#include "EccBchCodes.h"
#include "EccHccEffs.h"
#include "test_bch_generator.h"
#include "test_ecc_util.h"

namespace {

using ecctest::Hex;

const std::string kCheck = "123456789";
const u8* Bytes(const std::string& s) { return reinterpret_cast<const u8*>(s.data()); }

TEST(Crc, CatalogueCheckValues) {
    struct Case {
        const char* name;
        Crc::Params p;
        u32 check;
    } cases[] = {
        {"CRC-32", {32, 0x04C11DB7, true, true, 0xFFFFFFFF, 0xFFFFFFFF}, 0xCBF43926},
        {"CRC-32/BZIP2", {32, 0x04C11DB7, false, false, 0xFFFFFFFF, 0xFFFFFFFF}, 0xFC891918},
        {"CRC-32/JAMCRC", {32, 0x04C11DB7, true, true, 0xFFFFFFFF, 0}, 0x340BC6D9},
        {"CRC-16/CCITT-FALSE", {16, 0x1021, false, false, 0xFFFF, 0}, 0x29B1},
        {"CRC-16/ARC", {16, 0x8005, true, true, 0, 0}, 0xBB3D},
        {"CRC-8", {8, 0x07, false, false, 0, 0}, 0xF4},
        {"CRC-5/USB", {5, 0x05, true, true, 0x1F, 0x1F}, 0x19},
        {"CRC-3/GSM", {3, 0x3, false, false, 0, 0x7}, 0x4},
    };
    for (const Case& c : cases) {
        Crc crc(c.p);
        EXPECT_EQ(crc.Compute(Bytes(kCheck), kCheck.size()), c.check) << c.name;
        // Pieces give the value of the whole.
        u32 r = crc.Update(crc.Start(), Bytes(kCheck), 4);
        r = crc.Update(r, Bytes(kCheck) + 4, kCheck.size() - 4);
        EXPECT_EQ(crc.Finish(r), c.check) << c.name;
    }
}

// The list-page checksum as written: bit by bit from bit 0, register from 1.
u32 Page63Reference(const std::vector<u8>& d) {
    u32 reg = 1;
    for (u8 b : d)
        for (int k = 0; k < 8; ++k) {
            const u32 bit = (b >> k) & 1;
            reg = ((reg ^ bit) & 1) ? (reg >> 1) ^ 0x84088000u : reg >> 1;
        }
    return reg;
}

TEST(HccEffsCodes, ChecksumAndBitPositionCode) {
    const std::string abc = "abc";
    EXPECT_EQ(CalculateECC_Page63_CRC32(Bytes(abc), 3), 0x03794644u);
    for (size_t len : {size_t(0), size_t(1), size_t(2040)}) {
        const std::vector<u8> d = ecctest::Pattern(len, u32(len) + 3);
        EXPECT_EQ(CalculateECC_Page63_CRC32(d.data(), ULONG(len)), Page63Reference(d)) << len;
    }

    std::vector<u8> page(2048, 0);
    page[0] = 0x01;
    page[1] = 0x80;
    EXPECT_EQ(CalculateECC_SpareArea(page.data(), 2048), 0x000F000Fu);
    // The last bit of a 2048-byte page: n = 16383.
    std::fill(page.begin(), page.end(), 0);
    page[2047] = 0x80;
    EXPECT_EQ(CalculateECC_SpareArea(page.data(), 2048), 0xFFFFu * 16384u);
}

TEST(SchemeBch, NuvikSectorCode) {
    std::vector<u8> d(512, 0);
    u8 p[13];
    bch_ecc(d.data(), p);
    EXPECT_EQ(std::vector<u8>(p, p + 13), std::vector<u8>(13, 0));
    d[511] = 0x01;
    bch_ecc(d.data(), p);
    EXPECT_EQ(std::vector<u8>(p, p + 13), Hex("15 F9 14 E0 7B 0C 13 87 41 C5 C4 FB 23"));

    const std::vector<u8> g = ecctest::Generator(0x201B, 8);
    ASSERT_EQ(g.size(), 105u);
    const std::vector<u8> data = ecctest::Pattern(512, 77);
    bch_ecc(data.data(), p);
    std::vector<u8> cw = ecctest::Bits(data.data(), 512, false);
    const std::vector<u8> pb = ecctest::Bits(p, 13, false);
    cw.insert(cw.end(), pb.begin(), pb.end());
    EXPECT_TRUE(ecctest::DividesGf2(g, cw));
}

TEST(SchemeBch, LoqChunkCode) {
    struct Case {
        u8 fill;
        const char* parity;
    } cases[] = {
        {0x00, "14 9E 3E 5C 77 4E 20 95 0B FC D4 21 62 D5 C6 31 A2 22 D1 F4 58"},
        {0xFF, "E5 70 D0 61 CE 39 8E 4F 90 F2 65 1C 92 78 B1 42 B3 54 9C B3 4B"},
    };
    for (const Case& c : cases) {
        std::vector<u8> msg(1033, 0xFF);
        std::fill(msg.begin(), msg.begin() + 1024, c.fill);
        u8 p[21];
        iGenBch(msg.data(), p);
        EXPECT_EQ(std::vector<u8>(p, p + 21), Hex(c.parity)) << int(c.fill);
    }
    // Parity bit layout as stated: x^k in byte 20 - k / 8, bit 7 - k % 8; the message bit b
    // of byte i is x^(168 + 8263 - 8i - b). A multiple of g in that order.
    const std::vector<u8> g = ecctest::Generator(0x4443, 12);
    ASSERT_EQ(g.size(), 169u);
    const std::vector<u8> msg = ecctest::Pattern(1033, 9);
    u8 p[21];
    iGenBch(msg.data(), p);
    std::vector<u8> cw;  // highest degree first
    for (size_t i = 0; i < 1033; ++i)
        for (int b = 0; b < 8; ++b) cw.push_back((msg[i] >> b) & 1);
    for (int k = 167; k >= 0; --k) cw.push_back((p[20 - k / 8] >> (7 - k % 8)) & 1);
    EXPECT_TRUE(ecctest::DividesGf2(g, cw));
}

}  // namespace
