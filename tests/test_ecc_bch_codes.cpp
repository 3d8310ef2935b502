// The named BCH codes over GF(2^13): stated values, and every variant against a
// bit-serial divider written here from its generator polynomial and bit order.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "EccBchCodes.h"
#include "Kernel.h"
#include "SimKernel.h"
#include "test_ecc_util.h"

namespace {

using ecctest::Hex;
// Checks a set of BCH parity generators twice, against stated byte strings and against a slow
// reference made of three steps: Stream turns a sector into bits in the order a layout feeds them,
// Divide reduces them modulo the generator polynomial, and Pack puts the remainder back into
// bytes. Variants() pairs each function under test with its reference, and the tests pick entries
// by name or walk the whole table. The remaining tests cover what the pairing leaves out: metadata
// that must be ignored, spacing between sectors, shortened outputs and refused lengths.
typedef std::vector<u8> Bytes;

// 27 hex digits with a leading 1 give degree 26 * 4 = 104, so the remainder fills exactly 13
// bytes.
const char* const G_T8 = "115F914E07B0C138741C5C4FB23";  // bit i = coefficient of x^i
// The two 14-digit polynomials have degree 13 * 4 = 52. That is six and a half bytes, so each
// layout using them has its own rule for the bits after the parity.
const char* const G_T4A = "14523043AB86AB";
const char* const G_T4B = "1381A10BDA2D8F";

// r[i] = coefficient of x^i of x^deg(g) d(x) mod g(x); bits[0] is the highest-degree
// data coefficient. Feedback = next bit XOR the top register bit.
Bytes Divide(const char* genHex, const Bytes& bits) {
    const Bytes g = ecctest::PolyFromHex(genHex);
    // The top coefficient only sets the register width; the feedback cancels it, so the loop below
    // never reads g[deg].
    const size_t deg = g.size() - 1;
    Bytes r(deg, 0);
    for (u8 b : bits) {
        // Taken before the shift overwrites r[deg - 1]. With g = x^3 + x + 1 and the single input
        // bit 1, fb is 1 and r becomes 1, 1, 0, which is x^3 mod g = x + 1.
        const u8 fb = b ^ r[deg - 1];
        // Runs downward so that r[i - 1] still holds its value from before this step; going upward
        // would smear one bit through the register.
        for (size_t i = deg - 1; i > 0; --i) r[i] = r[i - 1] ^ (fb & g[i]);
        r[0] = fb & g[0];
    }
    return r;
}

// Data bit orders of the layouts.
enum Order { LSB, MSB, LE16 };  // LE16: little-endian 16-bit words from bit 15 down
// Yields one element of 0 or 1 per data bit, first-fed bit first. LE16 needs an even byte count,
// because i ^ 1 for the last byte of an odd one points past the end.
Bytes Stream(const Bytes& d, Order o, bool invert) {
    Bytes bits;
    for (size_t i = 0; i < d.size(); ++i) {
        // Swapping the bytes of a pair puts the high half of each word first: 34 12 is the word
        // 0x1234, emitted as the bits of 0x12 and then those of 0x34.
        const size_t j = o == LE16 ? (i ^ 1) : i;
        for (unsigned k = 0; k < 8; ++k) bits.push_back(((d[j] >> (o == LSB ? k : 7 - k)) & 1) ^ (invert ? 1 : 0));
    }
    return bits;
}
// Bits into bytes in a layout's order (the reverse of Stream).
Bytes Pack(const Bytes& bits, Order o) {
    // The size rounds down while the loop visits every bit, so callers must pad to whole bytes
    // first, and to an even number of bytes for LE16.
    Bytes out(bits.size() / 8, 0);
    for (size_t n = 0; n < bits.size(); ++n) {
        // Bit n = 9 goes to byte 1 bit 1 for LSB, to byte 1 bit 6 for MSB and to byte 0 bit 6 for
        // LE16.
        const size_t i = n / 8, j = o == LE16 ? (i ^ 1) : i;
        const unsigned k = o == LSB ? n % 8 : 7 - n % 8;
        out[j] |= u8(bits[n] << k);
    }
    return out;
}
// The parity bits from x^(deg-1) down to x^0.
Bytes HighFirst(const Bytes& r) { return Bytes(r.rbegin(), r.rend()); }

// `bytes` is the size of the whole input vector, which may hold more than a 512-byte sector. Both
// callables get that same vector and must return equal lengths, since the results are compared
// whole.
struct Variant {
    const char* name;
    size_t bytes;
    std::function<Bytes(const Bytes&)> code;
    std::function<Bytes(const Bytes&)> ref;
};

const std::vector<Variant>& Variants() {
    static const std::vector<Variant> v = {
        {"BCH_8bits_m13", 512,
         [](const Bytes& d) {
             Bytes p(13);
             BCH_8bits_m13(d.data(), p.data(), 512);
             return p;
         },
         [](const Bytes& d) { return Pack(HighFirst(Divide(G_T8, Stream(d, LSB, false))), LSB); }},
        {"BCH_8bits_m13 flag 0", 522,
         [](const Bytes& d) {
             Bytes p(13);
             // The pointer goes to byte 10, yet the reference divides all 522 bytes: with a last
             // argument of 0, the ten bytes before the pointer belong to the codeword.
             BCH_8bits_m13(d.data() + 10, p.data(), 0);
             return p;
         },
         [](const Bytes& d) { return Pack(HighFirst(Divide(G_T8, Stream(d, LSB, false))), LSB); }},
        {"Compute512_ECC_TYPE_18", 512,
         [](const Bytes& d) {
             Bytes p(13);
             Compute512_ECC_TYPE_18(d.data(), p.data());
             return p;
         },
         [](const Bytes& d) { return Pack(HighFirst(Divide(G_T8, Stream(d, MSB, false))), MSB); }},
        {"ECC_Skip_MX51_14BYTE", 524,
         [](const Bytes& d) {
             Bytes p(16, 0xA5);
             ECC_Skip_MX51_14BYTE(d.data(), p.data());
             EXPECT_EQ(p[14], 0xA5);  // fourteen bytes and no more
             EXPECT_EQ(p[15], 0xA5);
             p.resize(14);
             return p;
         },
         [](const Bytes& d) {
             // Complementing both the data and the remainder makes an erased area its own valid
             // code: 0xFF data becomes a stream of zeros, the remainder is zero, and its
             // complement is all ones again.
             Bytes bits = HighFirst(Divide(G_T8, Stream(d, LE16, true)));
             for (u8& b : bits) b ^= 1;
             // 104 parity bits and 8 ones make seven whole words. The high byte of the last word
             // comes first, so the final parity byte lands in byte 13 and the filler in byte 12,
             // as in the stated ending FF 1D.
             bits.insert(bits.end(), 8, 1);
             return Pack(bits, LE16);
         }},
        {"ECC_Skip_iMX51_8BYTE", 520,
         [](const Bytes& d) {
             Bytes p(8);
             ECC_Skip_iMX51_8BYTE(d.data(), p.data());
             return p;
         },
         [](const Bytes& d) {
             // V: bit 12 + i = NOT r_i, bits 0-11 = 1, as four little-endian words from
             // the top, which is the complemented stream r51 .. r0 and twelve ones.
             Bytes bits = HighFirst(Divide(G_T4A, Stream(d, LE16, true)));
             for (u8& b : bits) b ^= 1;
             // 52 + 12 = 64 bits. The last four parity bits become the top nibble of byte 7, as in
             // the stated ending FF CF.
             bits.insert(bits.end(), 12, 1);
             return Pack(bits, LE16);
         }},
        {"BCH_4bits_m13", 512,
         [](const Bytes& d) {
             // Starts from a nonzero pattern so that the twelve filler bits are shown to be
             // written as zero, not merely left alone.
             Bytes p(8, 0xA5);
             BCH_4bits_m13(d.data(), p.data(), 512, 8);
             return p;
         },
         [](const Bytes& d) {
             Bytes bits = HighFirst(Divide(G_T4B, Stream(d, MSB, false)));
             bits.insert(bits.end(), 12, 0);
             return Pack(bits, MSB);
         }},
        {"CalculateECC", 512,
         [](const Bytes& d) {
             Bytes p(7);
             // Takes the output first and the data second, the reverse of the calls above.
             CalculateECC(p.data(), d.data(), int(d.size()));
             return p;
         },
         [](const Bytes& d) {
             Bytes bits = HighFirst(Divide(G_T4A, Stream(d, MSB, false)));
             // Four zeros complete the seventh byte, so the stated values end in a zero nibble,
             // such as 80 or F0.
             bits.insert(bits.end(), 4, 0);
             return Pack(bits, MSB);
         }},
        {"make_ecc_512_4bit_v31", 528,
         [](const Bytes& d) {
             // The function works in place, so it gets a copy and the original stays available for
             // the checks below.
             Bytes s = d;
             make_ecc_512_4bit_v31(s.data());
             // Bytes 0-519 are input and must come back unchanged. The parity occupies bytes
             // 520-525 and the low nibble of 526; everything after that is preserved.
             EXPECT_EQ(Bytes(s.begin(), s.begin() + 520), Bytes(d.begin(), d.begin() + 520));
             EXPECT_EQ(s[526] & 0xF0, d[526] & 0xF0);
             EXPECT_EQ(s[527], d[527]);
             return Bytes(s.begin() + 520, s.begin() + 527);
         },
         [](const Bytes& d) {
             const Bytes bits = HighFirst(Divide(G_T4A, Stream(Bytes(d.begin(), d.begin() + 520), LSB, false)));
             Bytes p(7, 0);
             // Pack handles whole bytes only, and 52 bits end halfway through the seventh.
             for (size_t n = 0; n < 52; ++n) p[n / 8] |= u8(bits[n] << (n % 8));
             // The upper nibble is carried over from the input, so a 0xFF fill ends in FC: F kept,
             // C parity.
             p[6] |= d[526] & 0xF0;
             return p;
         }},
    };
    return v;
}

const Variant& Named(const std::string& n) {
    for (const Variant& v : Variants())
        if (n == v.name) return v;
    // Throwing makes a mistyped name in a table row fail the test instead of going unchecked.
    throw std::runtime_error(n);
}

TEST(EccBchCodes, StatedValues) {
    struct Case {
        const char* code;
        std::function<void(Bytes&)> data;
        const char* expect;
    };
    // The outer call fixes the value and returns a writer for whatever length the variant has. The
    // writer captures by value because the argument is gone by the time it runs.
    auto fill = [](u8 v) { return [v](Bytes& d) { std::fill(d.begin(), d.end(), v); }; };
    auto abc = [](u8 rest) {
        return [rest](Bytes& d) {
            std::fill(d.begin(), d.end(), rest);
            d[0] = 'a', d[1] = 'b', d[2] = 'c';
        };
    };
    auto at = [](size_t i, u8 v, u8 rest) {
        return [=](Bytes& d) {
            std::fill(d.begin(), d.end(), rest);
            d[i] = v;
        };
    };
    const Case cases[] = {
        {"BCH_8bits_m13", fill(0x00), "00 00 00 00 00 00 00 00 00 00 00 00 00"},
        {"BCH_8bits_m13", fill(0xFF), "08 75 8B 6F 48 36 A6 BC 16 61 58 DB 52"},
        {"BCH_8bits_m13", abc(0x00), "76 FE 33 FB 1A 20 C3 B2 6F 39 E8 BE 0D"},
        {"BCH_8bits_m13", at(463, 0xFF, 0x00), "92 2A BD 77 36 7E E7 BD 28 20 22 28 92"},
        // Zero metadata in front of a chunk leaves its parity; the chunk starts at byte 10.
        {"BCH_8bits_m13 flag 0", [](Bytes& d) { std::fill(d.begin(), d.end(), 0), d[10] = 'a', d[11] = 'b', d[12] = 'c'; },
         "76 FE 33 FB 1A 20 C3 B2 6F 39 E8 BE 0D"},
        {"Compute512_ECC_TYPE_18", fill(0x00), "00 00 00 00 00 00 00 00 00 00 00 00 00"},
        {"Compute512_ECC_TYPE_18", fill(0xFF), "10 AE D1 F6 12 6C 65 3D 68 86 1A DB 4A"},
        {"Compute512_ECC_TYPE_18", abc(0x00), "73 8D 2F 17 14 2E 8A 1C EA 1D 9C 56 AF"},
        {"ECC_Skip_MX51_14BYTE", fill(0x00), "34 C6 10 DA 92 29 EC 4C 8F FE A0 EC FF 1D"},
        {"ECC_Skip_MX51_14BYTE", abc(0x00), "21 DC 4C C2 2D 76 E5 F1 0B F7 D7 CF FF E2"},
        {"ECC_Skip_MX51_14BYTE", fill(0xFF), "FF FF FF FF FF FF FF FF FF FF FF FF FF FF"},
        {"ECC_Skip_iMX51_8BYTE", fill(0x00), "FB 9B 27 E6 89 1E FF CF"},
        {"ECC_Skip_iMX51_8BYTE", fill(0xFF), "FF FF FF FF FF FF FF FF"},
        {"ECC_Skip_iMX51_8BYTE", abc(0xFF), "F3 5B 5F BD C8 60 FF BF"},
        {"BCH_4bits_m13", fill(0x00), "00 00 00 00 00 00 00 00"},
        {"BCH_4bits_m13", fill(0xFF), "E6 AB A8 AE 6F 98 90 00"},
        {"BCH_4bits_m13", abc(0x00), "C0 9E 4F 41 EE D2 50 00"},
        {"BCH_4bits_m13", at(511, 0x01, 0x00), "38 1A 10 BD A2 D8 F0 00"},
        {"CalculateECC", fill(0xFF), "D7 EC 33 C6 69 53 80"},
        {"CalculateECC", fill(0x00), "00 00 00 00 00 00 00"},
        {"CalculateECC", abc(0x00), "BC 2E EA 96 F2 DE 80"},
        {"CalculateECC", at(1, 0x3F, 0xFF), "0E 39 41 65 8E F2 F0"},
        {"CalculateECC",
         [](Bytes& d) {
             std::fill(d.begin(), d.end(), 0xFF);
             d[3] = 0x00;
             d[28] = 0xBB, d[29] = 0xBB, d[30] = 0xAC, d[31] = 0xAC;
         },
         "9E 4B 78 80 5E 19 A0"},
        {"make_ecc_512_4bit_v31", fill(0x00), "00 00 00 00 00 00 00"},
        {"make_ecc_512_4bit_v31", fill(0xFF), "26 20 98 1B 87 6E FC"},
        {"make_ecc_512_4bit_v31", abc(0x00), "10 6B C2 51 6A 0D 06"},
    };
    for (const Case& c : cases) {
        const Variant& v = Named(c.code);
        Bytes d(v.bytes, 0);
        c.data(d);
        const Bytes got = v.code(d);
        EXPECT_EQ(got, Hex(c.expect)) << c.code << " " << c.expect;
        // Comparing with the reference as well shows whether the function or the stated string is
        // the odd one out. One row can be done by hand: byte 511 = 01 in MSB order is the x^0 data
        // bit, so its parity is x^52 mod g, the generator without its leading 1: 381A10BDA2D8F,
        // then twelve zeros.
        EXPECT_EQ(got, v.ref(d)) << c.code << " " << c.expect << " (reference)";
    }
    // The 29-byte tail of an R7200 page.
    Bytes tail(29, 0xFF);
    UCHAR ecc[7];
    CalculateECC(ecc, tail.data(), 29);
    EXPECT_EQ(Bytes(ecc, ecc + 7), Hex("13 42 A4 88 A1 01 D0"));
    tail[8] = tail[9] = 0xBB, tail[10] = tail[11] = 0xAC;
    CalculateECC(ecc, tail.data(), 29);
    EXPECT_EQ(Bytes(ecc, ecc + 7), Hex("80 1E 86 EC 1F 84 90"));
}

// Random sectors through every variant; the metadata in front of a first chunk counts
// only with flag 0.
TEST(EccBchCodes, AgreeWithABitSerialDividerOnRandomSectors) {
    for (const Variant& v : Variants()) {
        SCOPED_TRACE(v.name);
        for (u32 seed = 1; seed <= 4; ++seed) {
            const Bytes d = ecctest::Pattern(v.bytes, seed * 31 + u32(v.bytes));
            ASSERT_EQ(v.code(d), v.ref(d)) << seed;
        }
    }
    Bytes page = ecctest::Pattern(522, 3);
    UCHAR a[13], b[13];
    BCH_8bits_m13(page.data() + 10, a, 512);
    // Changes one metadata bit and leaves the chunk alone, so parity computed with 512 must not
    // move.
    page[0] ^= 0x40;
    BCH_8bits_m13(page.data() + 10, b, 512);
    EXPECT_EQ(Bytes(a, a + 13), Bytes(b, b + 13));
    BCH_8bits_m13(page.data() + 10, b, 0);
    EXPECT_NE(Bytes(a, a + 13), Bytes(b, b + 13));
}

TEST(EccBchCodes, FourSectorsAndShortOutputs) {
    const Bytes main = ecctest::Pattern(2048, 8);
    // Four areas of 14 bytes with 13 bytes of parity in each: sector 2 uses bytes 28-40 and leaves
    // byte 41 at the marker.
    Bytes checks(4 * 14, 0x5A);
    CalcECC(main.data(), checks.data());
    for (unsigned s = 0; s < 4; ++s) {
        UCHAR one[13];
        Compute512_ECC_TYPE_18(main.data() + 512 * s, one);
        EXPECT_EQ(Bytes(checks.begin() + 14 * s, checks.begin() + 14 * s + 13), Bytes(one, one + 13)) << s;
        EXPECT_EQ(checks[14 * s + 13], 0x5A) << s;  // the byte between the areas
    }
    // Output lengths below 8: whole 16-bit groups of the stream, the rest cleared.
    const Bytes d(512, 0xFF);
    for (int n : {0, 2, 4, 5, 7}) {
        Bytes out(8, 0xA5);
        BCH_4bits_m13(d.data(), out.data(), 512, n);
        Bytes want = Hex("E6 AB A8 AE 6F 98 90 00");
        // n & ~1 is the number of parity bytes delivered. For n = 5, bytes 0-3 hold E6 AB A8 AE,
        // byte 4 is cleared, and bytes 5-7 keep the marker because they lie beyond the requested
        // length.
        for (int i = n & ~1; i < 8; ++i) want[size_t(i)] = i < n ? 0x00 : 0xA5;
        EXPECT_EQ(out, want) << n;
    }
    // An even length other than 512 is the same code over fewer bytes.
    Bytes s = ecctest::Pattern(100, 2), out(8);
    BCH_4bits_m13(s.data(), out.data(), 100, 8);
    Bytes bits = HighFirst(Divide(G_T4B, Stream(s, MSB, false)));
    bits.insert(bits.end(), 12, 0);
    EXPECT_EQ(out, Pack(bits, MSB));
}

TEST(EccBchCodes, RefusesLengthsPastItsBuffers) {
    struct Case {
        std::function<void()> call;
        const char* message;
    };
    // Static, so that the lambdas can use both buffers without a capture.
    static Bytes d(2048, 0);
    static UCHAR out[16];
    const Case cases[] = {
        {[] { BCH_4bits_m13(d.data(), out, 511, 8); }, "assert failed: (dataBytes & 1) == 0"},
        {[] { BCH_4bits_m13(d.data(), out, 512, 9); }, "assert failed: outBytes >= 0 && outBytes <= 8"},
        {[] { BCH_4bits_m13(d.data(), out, 2000, 8); }, "assert failed: dataBytes >= 0 && u32(dataBytes) <= MAX_T4"},
        {[] { CalculateECC(out, d.data(), 1018); }, "assert failed: n >= 0 && u32(n) <= MAX_T4"},
        {[] { CalculateECC(out, d.data(), -1); }, "assert failed: n >= 0 && u32(n) <= MAX_T4"},
    };
    for (const Case& c : cases) {
        // Two rows expect the same message, so earlier output has to go for the count below to
        // cover this call alone.
        sim::kernel::ConsoleClear();
        try {
            c.call();
            // Reached only when the call returns, which means the bad length was accepted.
            ADD_FAILURE() << c.message;
        } catch (const sim::kernel::FatalError& e) {
            EXPECT_EQ(e.Code(), 32u);
        }
        EXPECT_EQ(sim::kernel::ConsoleCount(c.message), 1u) << c.message;
    }
}

}  // namespace
