// The named Hamming-style codes of the controller, table-page, boot-header and MediaTek
// layouts, against references written here from each code's definition: parities taken
// bit by bit from the bit addresses, then packed as each layout states.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "EccGen.h"
#include "EccHamming.h"
#include "EccMtk.h"
#include "test_ecc_util.h"

namespace {

using ecctest::Hex;
// Tests Hamming-style parity functions against stated bytes and against slow references that visit
// the data one bit at a time. RefParity collects, for each address bit, the parity of the data
// bits on either side of it; LP and CP pick single parities out of that result, and the references
// in Codes() arrange them as a layout demands. Two tests walk that table, one with stated inputs
// and one with random and single-bit blocks. The last two go beneath it, to HammingParity itself
// and to small tables and helpers.
typedef std::vector<u8> Bytes;

// even bit k / odd bit k: parity of the data bits whose address has bit k clear / set;
// the address of bit b of byte j is 8 index(j) + b.
struct Ref {
    // Bit k of `e` and of `o` belongs to address bit k. `ones` is a count, so its users take it
    // modulo 2. For each address bit covered, e ^ o is the parity of the whole block, which is why
    // both words are equal whenever the number of ones is even.
    u32 e = 0, o = 0, ones = 0;
};
// indexXor renumbers the bytes before addressing: 1 swaps the bytes of 16-bit words, 3 reverses
// groups of four. addrBits may exceed what the block needs; the surplus even bits then hold the
// total parity and the surplus odd bits stay 0.
Ref RefParity(const Bytes& d, unsigned addrBits, unsigned indexXor = 0) {
    Ref r;
    for (size_t j = 0; j < d.size(); ++j)
        for (unsigned b = 0; b < 8; ++b) {
            // Zero bits take part in no parity, so an all-zero block gives e = o = 0.
            if (!((d[j] >> b) & 1)) continue;
            ++r.ones;
            // Bit 3 of byte 2 has address 2 * 8 + 3 = 19, binary 10011. With five address bits it
            // toggles odd bits 0, 1 and 4 and even bits 2 and 3.
            const u32 a = u32((j ^ indexXor) * 8 + b);
            for (unsigned k = 0; k < addrBits; ++k) {
                if ((a >> k) & 1)
                    r.o ^= 1u << k;
                else
                    r.e ^= 1u << k;
            }
        }
    return r;
}
u32 Bit(u32 v, unsigned k) { return (v >> k) & 1; }
// LP(2k) = line k even, LP(2k+1) = line k odd (line k = address bit 3 + k).
u32 LP(const Ref& r, unsigned i) { return Bit(i % 2 ? r.o : r.e, 3 + i / 2); }
// CP0..CP5: columns 0x55 0xAA 0x33 0xCC 0x0F 0xF0 = address bits 0..2, even then odd.
u32 CP(const Ref& r, unsigned i) { return Bit(i % 2 ? r.o : r.e, i / 2); }

// The 18 line parities fill two bytes and the low two bits of the third, and the six column
// parities take the rest. A lone 1 at address 0 sets the even member of each pair, 55 55 55, which
// is stored as AA AA AA.
Bytes SmartMedia(const Ref& r) {  // complemented
    Bytes out(3, 0);
    for (unsigned i = 0; i < 8; ++i) out[0] |= u8(LP(r, i) << i);
    for (unsigned i = 0; i < 8; ++i) out[1] |= u8(LP(r, 8 + i) << i);
    out[2] = u8(LP(r, 16) | LP(r, 17) << 1);
    for (unsigned i = 0; i < 6; ++i) out[2] |= u8(CP(r, i) << (2 + i));
    for (u8& b : out) b = u8(~b);
    return out;
}

// Both callables expect exactly `bytes` bytes and return the code as a byte vector, so functions
// that fill a buffer and functions that return an integer can share one comparison.
struct Code {
    const char* name;
    size_t bytes;
    std::function<Bytes(const Bytes&)> code;  // the function under test
    std::function<Bytes(const Bytes&)> ref;   // from the definition
};

// Low byte first. Integer results are split into 4 bytes although their codes have at most 24
// bits, so a stray high bit shows up in the last byte.
Bytes Le(u32 v, unsigned n) {
    Bytes b;
    for (unsigned k = 0; k < n; ++k) b.push_back(u8(v >> (8 * k)));
    return b;
}

const std::vector<Code>& Codes() {
    static const std::vector<Code> codes = {
        {"ComputeECC_V1", 512,
         [](const Bytes& d) {
             // The sector lies at offset 40 among filler bytes, so a match depends on the offset
             // being honoured.
             Bytes page(600, 0xA5), c(4);
             std::copy(d.begin(), d.end(), page.begin() + 40);
             ComputeECC_V1(page.data(), c.data(), 40);
             return c;
         },
         [](const Bytes& d) {
             const Ref r = RefParity(d, 12);
             // Twelve address bits leave the top nibble of each half at 0 before the complement
             // and at F after it. A lone 1 at address 0 has o = 0 and e = FFF, hence FF FF F0 00.
             const u32 no = ~r.o & 0xFFFF, ne = ~r.e & 0xFFFF;
             return Bytes{u8(no >> 8), u8(no), u8(ne >> 8), u8(ne)};
         }},
        {"Compute512_Xil", 512,
         [](const Bytes& d) {
             Bytes page(d), c(3);
             // An odd offset, so the sector does not start on a word boundary of the buffer.
             page.insert(page.begin(), 7, 0x11);
             Compute512_Xil(page.data(), c.data(), 7);
             return c;
         },
         [](const Bytes& d) {
             const Ref r = RefParity(d, 12);
             u32 v = r.e + r.o * 4096;
             // Complemented only for an even number of ones, so all-zero and all-FF sectors both
             // give FF FF FF. A last byte of 01 has the address 511 * 8 = FF8: o = FF8, e = 007, v
             // = FF8007, stored uncomplemented as 07 80 FF.
             if (r.ones % 2 == 0) v = ~v;
             return Le(v, 3);
         }},
        {"Compute512_MPC8313", 512,
         [](const Bytes& d) {
             Bytes c(3);
             Compute512_MPC8313(d.data(), c.data(), 0);
             return c;
         },
         [](const Bytes& d) { return SmartMedia(RefParity(d, 12)); }},
        {"make_ecc_512byte", 512, [](const Bytes& d) { return Le(u32(make_ecc_512byte(d.data())), 4); },
         [](const Bytes& d) {
             const Ref r = RefParity(d, 12);
             u32 v = 0;
             for (unsigned j = 0; j < 16; ++j) v |= LP(r, j + 2) << j;
             for (unsigned j = 0; j < 6; ++j) v |= CP(r, j) << (16 + j);
             v |= LP(r, 0) << 22 | LP(r, 1) << 23;
             return Le(~v & 0xFFFFFF, 4);
         }},
        {"make_ecc_3byte", 3, [](const Bytes& d) { return Le(u32(make_ecc_3byte(d.data())), 4); },
         [](const Bytes& d) {
             // Three bytes are 24 bits, so five address bits suffice and LP stops at 3. For 'a',
             // 'b', 'c', LP0 and LP1 are 1, LP2 and LP3 are 0, and the columns add 3C: v = 33C,
             // whose ten-bit complement is 0C3.
             const Ref r = RefParity(d, 5);
             u32 v = LP(r, 2) | LP(r, 3) << 1 | LP(r, 0) << 8 | LP(r, 1) << 9;
             for (unsigned j = 0; j < 6; ++j) v |= CP(r, j) << (2 + j);
             return Le(~v & 0x3FF, 4);
         }},
        {"stm_ecc_gen", 512,
         [](const Bytes& d) {
             Bytes c(3, 0xEE);
             stm_ecc_gen(d.data(), c.data(), 512);
             return c;
         },
         [](const Bytes& d) {
             const Ref r = RefParity(d, 12);
             auto E = [&](unsigned k) { return LP(r, 2 * k); };
             auto O = [&](unsigned k) { return LP(r, 2 * k + 1); };
             const u32 b0 = O(0) | E(0) << 1 | O(1) << 2 | E(1) << 3 | E(2) << 4 | O(2) << 5 | E(3) << 6 | O(3) << 7;
             u32 b1 = 0;
             for (unsigned k = 4; k < 8; ++k) b1 |= E(k) << (2 * (k - 4)) | O(k) << (2 * (k - 4) + 1);
             u32 b2 = E(8) | O(8) << 1;
             for (unsigned j = 0; j < 6; ++j) b2 |= CP(r, j) << (2 + j);
             return Bytes{u8(b0), u8(b1), u8(b2)};
         }},
        {"stm_ecc_gen_reversed", 512,
         [](const Bytes& d) {
             Bytes c(3);
             stm_ecc_gen_reversed(d.data(), c.data());
             return c;
         },
         [](const Bytes& d) {
             Bytes rev(512);
             // Maps byte i to i ^ 3. The reference may lean on stm_ecc_gen because that function
             // is checked against the definition by its own entry.
             for (unsigned i = 0; i < 512; ++i) rev[i] = d[4 * (i / 4) + 3 - i % 4];
             Bytes c(3);
             stm_ecc_gen(rev.data(), c.data(), 512);
             return c;
         }},
        {"make_ecc_256word", 512,
         [](const Bytes& d) {
             std::vector<USHORT> w(256);
             // Assembled by shifting, low byte first, so the word values do not depend on the byte
             // order of the host.
             for (unsigned i = 0; i < 256; ++i) w[i] = USHORT(d[2 * i] | d[2 * i + 1] << 8);
             const int a = make_ecc_256word(w.data());
             // Runs for each input given to this entry and ties the byte-pointer form to the word
             // form.
             EXPECT_EQ(a, make_ecc_256word_le(d.data()));
             return Le(u32(a), 4);
         },
         [](const Bytes& d) {
             // Direct evaluation over words i and bit positions k.
             u32 v = 0;
             for (unsigned i = 0; i < 256; ++i) {
                 const u32 w = d[2 * i] | d[2 * i + 1] << 8;
                 for (unsigned k = 0; k < 16; ++k) {
                     if (!((w >> k) & 1)) continue;
                     // Each set data bit toggles 12 of the 24 code bits: one of each pair for the
                     // eight word-index bits here, and one of each pair for the four bit-position
                     // bits below, from bit 16 up.
                     for (unsigned a = 0; a < 8; ++a) v ^= 1u << (2 * a + Bit(i, a));
                     for (unsigned a = 0; a < 4; ++a) v ^= 1u << (16 + 2 * a + Bit(k, a));
                 }
             }
             return Le(~v & 0xFFFFFF, 4);
         }},
        {"GetECCVal", 512,
         [](const Bytes& d) {
             Bytes c(4);
             GetECCVal(d.data(), c.data());
             return c;
         },
         [](const Bytes& d) {
             const Ref r = RefParity(d, 12);
             // Stored without complement, the even word before the odd one and the low byte first:
             // a lone 1 at address 0 gives FF 0F 00 00.
             return Bytes{u8(r.e), u8(r.e >> 8), u8(r.o), u8(r.o >> 8)};
         }},
        {"make_ecc_256_ECC2", 256,
         [](const Bytes& d) {
             Bytes c(3);
             make_ecc_256_ECC2(c.data(), d.data());
             return c;
         },
         [](const Bytes& d) {
             const Ref r = RefParity(d, 11);
             // 256 bytes need 11 address bits, but the even half starts at bit 12, so bits 11 and
             // 23 stay 0. An all-zero block gives 7FF7FF, written high byte first as 7F F7 FF.
             const u32 v = (~r.o & 0x7FF) + (~r.e & 0x7FF) * 4096;
             return Bytes{u8(v >> 16), u8(v >> 8), u8(v)};
         }},
        {"make_ecc_8_ECC2", 8,
         [](const Bytes& d) {
             Bytes c(2);
             make_ecc_8_ECC2(c.data(), d.data());
             return c;
         },
         [](const Bytes& d) {
             // Eight bytes use address bits 0-5 only. The seventh is clear in every address, so
             // bit 6 of e is the total parity and bit 6 of o is 0; after the complement, bit 6 of
             // the second byte is always set.
             const Ref r = RefParity(d, 7);
             return Bytes{u8(~r.e & 0x7F), u8(~r.o & 0x7F)};
         }},
    };
    return codes;
}

const Code& Named(const std::string& n) {
    for (const Code& c : Codes())
        if (n == c.name) return c;
    throw std::runtime_error(n);
}

// Values the layouts state, through the named functions.
TEST(EccHammingCodes, StatedValues) {
    struct Case {
        const char* code;
        std::function<void(Bytes&)> data;
        const char* expect;
    };
    auto fill = [](u8 v) { return [v](Bytes& d) { std::fill(d.begin(), d.end(), v); }; };
    // Touches one byte only, so these rows, like those of `last`, rely on the block being zeroed
    // before the writer runs.
    auto set = [](size_t i, u8 v) { return [i, v](Bytes& d) { d[i] = v; }; };
    auto abc = [](u8 rest) {
        return [rest](Bytes& d) {
            std::fill(d.begin(), d.end(), rest);
            d[0] = 'a', d[1] = 'b', d[2] = 'c';
        };
    };
    auto last = [](u8 v) { return [v](Bytes& d) { d.back() = v; }; };
    const Case cases[] = {
        {"ComputeECC_V1", fill(0xFF), "FF FF FF FF"},
        {"ComputeECC_V1", fill(0x00), "FF FF FF FF"},
        {"ComputeECC_V1", set(0, 0x01), "FF FF F0 00"},
        {"ComputeECC_V1", abc(0x00), "FF F4 FF F4"},
        {"ComputeECC_V1", abc(0xFF), "FF F4 FF F4"},
        {"Compute512_Xil", fill(0xFF), "FF FF FF"},
        {"Compute512_Xil", fill(0x00), "FF FF FF"},
        {"Compute512_Xil", set(0, 0x01), "FF 0F 00"},
        {"Compute512_Xil", last(0x01), "07 80 FF"},
        {"Compute512_Xil", abc(0x00), "F4 4F FF"},
        {"Compute512_MPC8313", fill(0xFF), "FF FF FF"},
        {"Compute512_MPC8313", set(0, 0x01), "AA AA AA"},
        {"Compute512_MPC8313", last(0x01), "55 55 A9"},
        {"Compute512_MPC8313", abc(0x00), "FC FF C3"},
        {"make_ecc_512byte", fill(0xFF), "FF FF FF 00"},
        {"make_ecc_512byte", fill(0x00), "FF FF FF 00"},
        {"make_ecc_512byte", set(0, 0x01), "AA AA AA 00"},
        {"make_ecc_512byte", last(0x80), "55 55 55 00"},
        {"make_ecc_3byte", fill(0xFF), "FF 03 00 00"},
        {"make_ecc_3byte", abc(0), "C3 00 00 00"},
        {"make_ecc_3byte", [](Bytes& d) { d = {'B', 'b', 't'}; }, "AA 01 00 00"},
        {"stm_ecc_gen", fill(0xFF), "00 00 00"},
        {"stm_ecc_gen", [](Bytes& d) { std::fill(d.begin(), d.end(), 0xFF), d[0] = 0xFC; }, "00 00 0C"},
        {"stm_ecc_gen", [](Bytes& d) { std::fill(d.begin(), d.end(), 0xFF), d[0] = 0xFE; }, "5A 55 55"},
        {"stm_ecc_gen", abc(0xFF), "03 00 3C"},
        // As it lies in the page buffer: byte 3 of the buffer is sector byte 0.
        {"stm_ecc_gen_reversed", [](Bytes& d) { std::fill(d.begin(), d.end(), 0xFF), d[3] = 0xFE; }, "5A 55 55"},
        {"make_ecc_256word", fill(0x00), "FF FF FF 00"},
        {"make_ecc_256word", fill(0xFF), "FF FF FF 00"},
        {"GetECCVal", fill(0x00), "00 00 00 00"},
        {"GetECCVal", fill(0xFF), "00 00 00 00"},
        {"GetECCVal", set(0, 0x01), "FF 0F 00 00"},
        {"GetECCVal", last(0x80), "00 00 FF 0F"},
        {"make_ecc_256_ECC2", fill(0x00), "7F F7 FF"},
        {"make_ecc_256_ECC2", fill(0xFF), "7F F7 FF"},
        {"make_ecc_256_ECC2", set(0, 0x01), "00 07 FF"},
        {"make_ecc_8_ECC2", fill(0x00), "7F 7F"},
        {"make_ecc_8_ECC2", fill(0xFF), "7F 7F"},
        {"make_ecc_8_ECC2", set(0, 0x01), "00 7F"},
    };
    for (const Case& c : cases) {
        const Code& code = Named(c.code);
        Bytes d(code.bytes, 0);
        c.data(d);
        const Bytes got = code.code(d);
        EXPECT_EQ(got, Hex(c.expect)) << c.code << " " << c.expect;
        EXPECT_EQ(got, code.ref(d)) << c.code << " " << c.expect << " (reference)";
    }
    Bytes d(512, 0xFF);
    UCHAR lp[3];
    d[0] = 0xFE;
    stm_ecc_gen(d.data(), lp, 512);
    // lp holds 5A 55 55 at this point, and the expected 0x01 matches the low two bits of its third
    // byte: LP16 = 1, LP17 = 0.
    EXPECT_EQ(stm_afm_lp1617(lp), 0x01);
}

// Every code over random sectors, erased and zero sectors, and single-bit sectors at the
// first, middle and last positions, agrees with its reference; flipping one bit changes
// each code exactly as the reference predicts for that bit's address.
TEST(EccHammingCodes, AgreeWithTheirDefinitionsAndSingleBitFlips) {
    for (const Code& c : Codes()) {
        SCOPED_TRACE(c.name);
        std::vector<Bytes> inputs = {Bytes(c.bytes, 0), Bytes(c.bytes, 0xFF)};
        for (u32 seed = 1; seed <= 3; ++seed) inputs.push_back(ecctest::Pattern(c.bytes, seed));
        // Each position is tried as a lone 1 in a zero block and as a change to this random block,
        // where the other bits contribute too. That makes 2 + 3 + 3 * 3 * 2 = 23 inputs per code.
        Bytes base = ecctest::Pattern(c.bytes, 77);
        for (size_t pos : {size_t(0), c.bytes / 2, c.bytes - 1})
            for (unsigned b : {0u, 3u, 7u}) {
                Bytes one(c.bytes, 0);
                one[pos] = u8(1u << b);
                inputs.push_back(one);
                Bytes flipped = base;
                flipped[pos] ^= u8(1u << b);
                inputs.push_back(flipped);
            }
        for (const Bytes& d : inputs) ASSERT_EQ(c.code(d), c.ref(d));
    }
}

// The primitive itself over every bit of blocks of the lengths and index orders the codes
// use, on both the word-wide and the byte path: one flipped bit moves exactly one of each
// even/odd pair, picked by its address, and the total parity.
TEST(EccHammingCodes, PrimitiveTracksEveryBitAddress) {
    // Where indexXor is not 0, n is a multiple of 2 (for 1) or of 4 (for 3), so the renumbered
    // bytes stay inside the block.
    struct Case {
        u32 n, indexXor;
    } cases[] = {{512, 0}, {512, 3}, {512, 1}, {256, 0}, {8, 0}, {3, 0}, {520, 0}, {2048, 0}, {100, 3}, {1536, 1}};
    for (const Case& c : cases) {
        Bytes d = ecctest::Pattern(c.n, c.n + c.indexXor);
        const HammingWords h0 = HammingParity(d.data(), c.n, c.indexXor);
        // The smallest address width that covers the block, starting from the three bits within a
        // byte: 512 bytes give 12, 100 bytes give 10 and 3 bytes give 5.
        unsigned addrBits = 3;
        while ((8u << (addrBits - 3)) < 8 * c.n) ++addrBits;
        // Asks for all 32 address bits because the words are compared whole, including the bits
        // above the block.
        const Ref r = RefParity(d, 32, c.indexXor);
        ASSERT_EQ(h0.odd, r.o) << c.n;
        ASSERT_EQ(h0.even, r.e) << c.n;  // bits past the block: even = total parity
        ASSERT_EQ(h0.parity, r.ones % 2);
        for (u32 j = 0; j < c.n; ++j)
            for (unsigned b = 0; b < 8; ++b) {
                d[j] ^= u8(1u << b);
                const HammingWords h = HammingParity(d.data(), c.n, c.indexXor);
                // Restored at once, so each round differs from h0 by a single bit.
                d[j] ^= u8(1u << b);
                const u32 a = (j ^ c.indexXor) * 8 + b;
                u32 mask = (1u << addrBits) - 1;
                // Parity is linear, so the change in the odd word is the address itself. Bit 1 of
                // byte 2 with indexXor 0 has address 17: odd changes by binary 10001 and even by
                // the complement of that within the mask.
                ASSERT_EQ((h.odd ^ h0.odd) & mask, a & mask) << c.n << " " << j << ":" << b;
                ASSERT_EQ((h.even ^ h0.even) & mask, ~a & mask) << c.n << " " << j << ":" << b;
                ASSERT_EQ(h.parity ^ h0.parity, 1);
                // x moves in the flipped bit's column alone, whichever byte held it.
                ASSERT_EQ(u8(h.x ^ h0.x), u8(1u << b));
            }
    }
}

TEST(EccHammingCodes, SmallTables) {
    const std::pair<u8, u8> ham[] = {{0x00, 0x00}, {0x01, 0x1C}, {0x02, 0x16}, {0x80, 0x0E}, {0xFF, 0x06},
                                     {'F', 0x10},  {'C', 0x1F},  {'B', 0x03},  {' ', 0x07}};
    for (auto p : ham) EXPECT_EQ(Hamming13_8(p.first), p.second) << int(p.first);
    for (unsigned v = 0; v < 256; ++v) {
        unsigned d[8];
        for (unsigned b = 0; b < 8; ++b) d[b] = (v >> b) & 1;
        // Each data bit feeds a fixed set of check bits, so the codes of single bits combine by
        // XOR: 'C' is 0x43, and 0x15 ^ 0x16 ^ 0x1C = 0x1F, the value in the list above.
        const unsigned h = (d[6] ^ d[5] ^ d[3] ^ d[2]) | (d[7] ^ d[5] ^ d[4] ^ d[2] ^ d[1]) << 1 |
                           (d[7] ^ d[6] ^ d[5] ^ d[1] ^ d[0]) << 2 | (d[7] ^ d[4] ^ d[3] ^ d[0]) << 3 |
                           (d[6] ^ d[4] ^ d[3] ^ d[2] ^ d[1] ^ d[0]) << 4;
        ASSERT_EQ(Hamming13_8(u8(v)), h) << v;
        ASSERT_EQ(XORTable[v], __builtin_popcount(v) & 1) << v;
        int bits[9];
        // Expects the eight data bits low bit first and their parity as the ninth element.
        parity_code(u8(v), bits);
        for (unsigned b = 0; b < 8; ++b) ASSERT_EQ(bits[b], int(d[b]));
        ASSERT_EQ(bits[8], __builtin_popcount(v) & 1);
    }
    for (int i = 0; i <= 13; ++i) EXPECT_EQ(Power2(i), 1 << i);
    // Sizes it does not know write nothing.
    Bytes d(512, 0x12);
    UCHAR c[3] = {1, 2, 3};
    stm_ecc_gen(d.data(), c, 100);
    EXPECT_EQ(Bytes(c, c + 3), Bytes({1, 2, 3}));
}

}  // namespace
