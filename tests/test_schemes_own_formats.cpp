// Reserved-area schemes with formats of their own: Orvanta (0xDE), Zentrova (0xAE), PEV
// (0x12C), pair skip with table pages (0xB7), KRZ (0x94) and the 7-byte BCH skip (0x131).
// Device bytes are decoded here from the formats; the codes are checked against references
// built from their definitions and against the fixed vectors of the formats.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "EccBchCodes.h"
#include "EccReserveFormats.h"
#include "SchemeFixture.h"
#include "SchemeTestHelpers.h"
#include "test_bch_generator.h"
#include "test_ecc_util.h"

using namespace schemetest;
using Bytes = std::vector<uint8_t>;
using ecctest::Hex;

namespace {

constexpr ULONG kOrv = 0xde, kZen = 0xae, kPev = 0x12c, kPair = 0xb7, kKrz = 0x94, kBch7 = 0x131;
// Doubles as the offset of the spare area in a 2112-byte page, so kMain + 40 is spare byte 40. The
// tests on 4096 + 128-byte pages write their own offsets instead.
constexpr uint32_t kMain = 2048;

// ---- references ----------------------------------------------------------------------------

uint16_t RefMcrf4xx(const uint8_t* p, size_t n) {
    // Reflected CRC-16: the register starts at 0xFFFF, bits leave at the low end, 0x8408 is the
    // bit-reversed form of 0x1021, and the result is not inverted. Callers that need the one-byte
    // Orvanta code keep the low byte of this 16-bit value.
    uint16_t c = 0xFFFF;
    for (size_t i = 0; i < n; ++i) {
        c ^= p[i];
        for (int k = 0; k < 8; ++k) c = (c & 1) ? uint16_t((c >> 1) ^ 0x8408) : uint16_t(c >> 1);
    }
    return c;
}
// Returns 1 when the number of set bits is odd: Par(0x07) is 1, Par(0x03) and Par(0xFF) are 0. The
// Hamming references below are built on it; a byte with an even number of set bits adds nothing to
// a line parity.
int Par(unsigned v) { return __builtin_popcount(v) & 1; }

// The Orvanta sector word over x[0..511]: E << 16 | O.
uint32_t RefOrvEcc(const uint8_t* x) {
    // For each of the nine bits of a byte index, le[k] gathers the parity of the bytes whose index
    // has bit k clear and lo[k] of those with it set. X is the XOR of the sector, from which the
    // column parities follow. Example: a single 0x01 at index 3 sets lo[0], lo[1] and le[2] to
    // le[8].
    unsigned le[9] = {}, lo[9] = {}, X = 0;
    for (unsigned i = 0; i < 512; ++i) {
        X ^= x[i];
        for (unsigned k = 0; k < 9; ++k) ((i >> k) & 1 ? lo : le)[k] ^= unsigned(Par(x[i]));
    }
    auto b = [&](unsigned m) { return unsigned(Par(X & m)); };
    unsigned E = 0, O = 0;
    // Line parities take bits 3 to 11, leaving bits 0 to 2 for the column parities. For the single
    // bit at index 3, le[2] to le[8] give 0xFE0 in E, and lo[0] and lo[1] give 0x018 in O.
    for (unsigned k = 0; k < 9; ++k) {
        E |= le[k] << (3 + k);
        O |= lo[k] << (3 + k);
    }
    // The masks of E select the bit positions whose index has bit 2, 1 or 0 clear; those of O
    // select the other half. With X = 0x01 the three E columns are 1 and the O columns 0, so the
    // example ends at E = 0xFE7 and O = 0x018, giving 0x0FE70018. For a single set bit the two
    // halves are complements in 12 bits.
    E |= b(0x0F) << 2 | b(0x33) << 1 | b(0x55);
    O |= b(0xF0) << 2 | b(0xCC) << 1 | b(0xAA);
    return E << 16 | O;
}
// The Orvanta spare of a sector as it lies in the page (groups of four reversed for the code).
Bytes RefOrvSpare(const uint8_t* sector) {
    uint8_t rev[512];
    // i ^ 3 turns the order 0, 1, 2, 3 into 3, 2, 1, 0 within each four bytes, so byte 0 of the
    // page is byte 3 for the code. Both the ECC and the CRC run over this order; using the page
    // order would change the line parities of index bits 0 and 1.
    for (unsigned i = 0; i < 512; ++i) rev[i] = sector[i ^ 3];
    const uint32_t e = RefOrvEcc(rev);
    const uint8_t c = uint8_t(RefMcrf4xx(rev, 512));
    // Sixteen bytes per sector: one zero byte, the CRC byte three times, then the 32-bit ECC word
    // three times, low byte first. For ECC 0x0FE70018 each copy reads 18 00 E7 0F.
    Bytes s = {0x00, c, c, c};
    for (int k = 0; k < 3; ++k)
        for (int j = 0; j < 4; ++j) s.push_back(uint8_t(e >> (8 * j)));
    return s;
}

// Zentrova: 256 words, line parities over word-index bits, column over bit-in-word bits.
Bytes RefHam3(const uint8_t* d, int width) {
    // le and lo split the 256 words by the bits of their index, as le[m] for bit m clear and lo[m]
    // for bit m set. ce and co do the same with the 16 bit positions inside a word, counted over
    // the whole sector.
    unsigned le[8] = {}, lo[8] = {}, ce[4] = {}, co[4] = {};
    for (unsigned k = 0; k < 256; ++k) {
        // Width 1 takes the first byte as the low half of the word, any other width takes it as
        // the high half. Only the column parities depend on this choice, because exchanging the
        // halves leaves the parity of the whole word unchanged.
        const unsigned w = width == 1 ? d[2 * k] | d[2 * k + 1] << 8 : d[2 * k] << 8 | d[2 * k + 1];
        for (unsigned m = 0; m < 8; ++m) ((k >> m) & 1 ? lo : le)[m] ^= unsigned(Par(w));
        for (unsigned n = 0; n < 16; ++n)
            for (unsigned m = 0; m < 4; ++m) ((n >> m) & 1 ? co : ce)[m] ^= (w >> n) & 1;
    }
    uint8_t e0 = 0, e1 = 0, e2 = 0;
    for (unsigned m = 0; m < 4; ++m) {
        // The first two bytes pair a line nibble with a column nibble, while the third holds the
        // upper line parities, odd ones in the high nibble. Bit 0 of word 0 sets all of le and ce,
        // hence FF 00 0F; bit 15 of word 255 sets all of lo and co, hence 00 FF F0.
        e0 |= uint8_t(le[m] << (4 + m) | ce[m] << m);
        e1 |= uint8_t(lo[m] << (4 + m) | co[m] << m);
        e2 |= uint8_t(lo[4 + m] << (4 + m) | le[4 + m] << m);
    }
    return {e0, e1, e2};
}

// KRZ: odd then even code of a 256-byte chunk, each little-endian.
Bytes RefKrz(const uint8_t* c) {
    // Every set bit toggles one of the two codes at each of the eleven positions of its own index
    // i. So odd ends as the XOR of the indices of the set bits and even as the XOR of their 11-bit
    // complements. A lone bit at index 0 gives odd 0x0000 and even 0x07FF; a blank chunk gives 0
    // for both.
    unsigned odd = 0, even = 0;
    for (unsigned i = 0; i < 2048; ++i) {
        if (!((c[i >> 3] >> (i & 7)) & 1)) continue;
        for (unsigned k = 0; k < 11; ++k) ((i >> k) & 1 ? odd : even) ^= 1u << k;
    }
    return {uint8_t(odd), uint8_t(odd >> 8), uint8_t(even), uint8_t(even >> 8)};
}

// BCH remainder of m(x) x^deg mod g (bits: first = highest degree); r[i] = coefficient of x^i.
std::vector<uint8_t> Remainder(const std::vector<uint8_t>& bits, const std::vector<uint8_t>& g) {
    // A shift register of deg bits. g holds one coefficient per element, with g[j] belonging to
    // x^j, so g must have its leading coefficient as last element. That one is not used in the
    // loop: the bit shifted out at the top is the feedback fb.
    const size_t deg = g.size() - 1;
    std::vector<uint8_t> r(deg, 0);
    for (uint8_t bit : bits) {
        const uint8_t fb = bit ^ r[deg - 1];
        // j runs downward so that r[j - 1] still holds its value from before this message bit.
        // Running upward would copy an already updated cell through the whole register.
        for (size_t j = deg - 1; j > 0; --j) r[j] = uint8_t(r[j - 1] ^ (fb & g[j]));
        r[0] = uint8_t(fb & g[0]);
    }
    return r;
}
// The 7-byte code: bytes from bit 7 down, parity r51 .. r0 from bit 7 of byte 0.
Bytes RefBch7(const uint8_t* d, size_t n) {
    // The generator is built on the first call and kept for later ones. The remainder has 52
    // coefficients, r[51] down to r[0].
    static const std::vector<uint8_t> g = ecctest::Generator(0x201B, 4);
    const std::vector<uint8_t> r = Remainder(ecctest::Bits(d, n, false), g);
    Bytes out(7, 0);
    // i = 0 puts r[51] into bit 7 of byte 0, and i = 51 puts r[0] into bit 4 of byte 6. The 52
    // bits leave the low four bits of the last byte zero, which is why the fixed vectors end in B0
    // and 30.
    for (int i = 0; i < 52; ++i)
        if (r[51 - i]) out[i / 8] |= uint8_t(0x80 >> (i % 8));
    return out;
}
// The 13-byte code over 515 bytes: pairs exchanged, the three extra bytes reversed, bits
// from bit 0 up; x^k in bit k mod 8 of byte k / 8.
Bytes RefBch13(const uint8_t* d) {
    static const std::vector<uint8_t> g = ecctest::Generator(0x201B, 8);
    Bytes m;
    // The message is rearranged before the division: bytes 0 and 1 enter as 1, 0 and so on up to
    // 511, 510, then the three trailing bytes as 514, 513, 512. A single bit in d[0] therefore
    // enters as part of the second message byte.
    for (int i = 0; i < 512; i += 2) {
        m.push_back(d[i + 1]);
        m.push_back(d[i]);
    }
    m.push_back(d[514]);
    m.push_back(d[513]);
    m.push_back(d[512]);
    const std::vector<uint8_t> r = Remainder(ecctest::Bits(m.data(), m.size(), true), g);
    Bytes out(13, 0);
    // 104 parity bits fill 13 bytes without padding: r[0] is bit 0 of byte 0 and r[103] is bit 7
    // of byte 12. This is the opposite bit direction to the 7-byte code above.
    for (int k = 0; k < 104; ++k)
        if (r[k]) out[k / 8] |= uint8_t(1 << (k % 8));
    return out;
}
// EccGen_S as the format states it: complemented LP7..LP0, LP15..LP8, CP5..CP0 LP17 LP16.
Bytes RefSmartMediaS(const uint8_t* d) {
    unsigned lp[18] = {}, X = 0;
    for (unsigned i = 0; i < 512; ++i) {
        X ^= d[i];
        // Even numbered line parities take the bytes whose index bit k is 0, odd numbered ones the
        // bytes where it is 1. Index bit 8 feeds lp[16] and lp[17], which go into the low bits of
        // the third byte and not into the first two.
        for (unsigned k = 0; k < 9; ++k) lp[2 * k + ((i >> k) & 1)] ^= unsigned(Par(d[i]));
    }
    const unsigned cpm[6] = {0x55, 0xAA, 0x33, 0xCC, 0x0F, 0xF0};
    uint8_t b0 = 0, b1 = 0, b2 = 0;
    for (int k = 0; k < 8; ++k) {
        b0 |= uint8_t(lp[k] << k);
        b1 |= uint8_t(lp[8 + k] << k);
    }
    // The six column parities, in the order of cpm, land in bits 2 to 7, above LP16 and LP17.
    for (int k = 0; k < 6; ++k) b2 |= uint8_t(Par(X & cpm[k]) << (k + 2));
    b2 |= uint8_t(lp[17] << 1 | lp[16]);
    // The complement makes a sector of all 0x00 or all 0xFF give FF FF FF, because its parities
    // are all zero. The expected PEV spare below relies on this: the codes of its erased sectors
    // look like erased spare bytes.
    return {uint8_t(~b0), uint8_t(~b1), uint8_t(~b2)};
}

// Copies the n bytes from at onward. The range must lie inside p, since the iterators are not
// checked; n = 0 gives an empty vector.
Bytes Slice(const Bytes& p, size_t at, size_t n) { return Bytes(p.begin() + long(at), p.begin() + long(at + n)); }
Bytes Le16(unsigned v) { return {uint8_t(v), uint8_t(v >> 8)}; }
Bytes Le32(uint32_t v) { return {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)}; }

// ---- codes -----------------------------------------------------------------------------------

TEST(OwnFormatCodes, FixedVectorsOfTheFormats) {
    // The standard check input of the CRC catalogues, for which CRC-16/MCRF4XX is 0x6F91. It fixes
    // start value, bit order and final XOR of the production function in one comparison.
    const Bytes digits = {'1', '2', '3', '4', '5', '6', '7', '8', '9'};
    EXPECT_EQ(Crc16Mcrf4xx(digits.data(), 9), 0x6F91);

    Bytes x(512, 0);
    x[3] = 0x01;  // byte 0 of the page sector, read with its group reversed
    u32 ecc = 0;
    UCHAR crc = 0;
    GenerateECCandCRC_512(x.data(), &ecc, &crc);
    // Traced through RefOrvEcc: index 3 is binary 000000011, so E gets the line bits 5 to 11 and
    // the three column bits, 0xFE7, and O gets 0x018. The function is handed the reversed order
    // directly, so it does no reversal of its own here.
    EXPECT_EQ(ecc, 0x0FE70018u);
    EXPECT_EQ(crc, 0xCD);
    Bytes page(512, 0);
    page[0] = 0x01;
    EXPECT_EQ(RefOrvSpare(page.data()), Hex("00 CD CD CD 18 00 E7 0F 18 00 E7 0F 18 00 E7 0F"));
    // 520 bytes serve every code in this test: the 512-byte sector functions, the 515-byte BCH and
    // the 520-byte BCH. For the ECC, each 0xFF byte has even parity and 512 equal bytes XOR to 0,
    // which leaves the word at 0; the CRC does not vanish.
    const Bytes ff(520, 0xFF);
    GenerateECCandCRC_512(ff.data(), &ecc, &crc);
    EXPECT_EQ(ecc, 0u);
    EXPECT_EQ(crc, 0x96);

    struct Ham {
        unsigned at;
        uint8_t v;
        const char* code;
    } hams[] = {{0, 0x01, "FF 00 0F"}, {511, 0x80, "00 FF F0"}};
    // The first and the last bit of the sector sit at opposite ends of the word and bit indices,
    // so between them the two vectors set each line and column parity once and show where it lands
    // in the three bytes.
    for (const Ham& h : hams) {
        Bytes d(512, 0);
        d[h.at] = h.v;
        UCHAR out[3];
        ECC_Hamming_3BYTE(d.data(), out, 1);
        EXPECT_EQ(Bytes(out, out + 3), Hex(h.code)) << h.at;
    }
    UCHAR out3[3];
    ECC_Hamming_3BYTE(ff.data(), out3, 1);
    EXPECT_EQ(Bytes(out3, out3 + 3), Hex("00 00 00"));

    Bytes chunk(256, 0);
    // Both outputs start at 1, so the zeros expected for a blank chunk show that the function
    // writes them and does not merely leave them alone.
    USHORT odd = 1, even = 1;
    KrzChunkCode(chunk.data(), &odd, &even);
    EXPECT_EQ(odd, 0);
    EXPECT_EQ(even, 0);
    chunk[0] = 0x01;
    KrzChunkCode(chunk.data(), &odd, &even);
    EXPECT_EQ(odd, 0x0000);
    EXPECT_EQ(even, 0x07FF);

    // 515 bytes are a 512-byte sector and the three extra bytes the code covers. A zero message
    // has remainder 0 in a BCH code without inversion; the vectors after it fix the byte and bit
    // order.
    Bytes m(515, 0);
    UCHAR c13[13];
    Ecc_13B_BCH(m.data(), c13);
    EXPECT_EQ(Bytes(c13, c13 + 13), Bytes(13, 0));
    m[0] = 0x01;
    Ecc_13B_BCH(m.data(), c13);
    EXPECT_EQ(Bytes(c13, c13 + 13), Hex("C5 74 2D 4E 6C 48 24 FE A4 D0 98 62 56"));
    Ecc_13B_BCH(ff.data(), c13);
    EXPECT_EQ(Bytes(c13, c13 + 13), Hex("C5 27 B4 B1 FF F9 D5 AA 7B F6 F9 83 43"));

    Bytes b7(520, 0);
    UCHAR c7[7];
    CalculateECC(c7, b7.data(), 520);
    EXPECT_EQ(Bytes(c7, c7 + 7), Bytes(7, 0));
    // Bit 0 of the last byte is the last message bit, so the message polynomial is 1 and the
    // parity is x^52 mod g. That is the generator without its leading term, which makes this
    // vector a direct image of the generator coefficients.
    b7[519] = 0x01;
    CalculateECC(c7, b7.data(), 520);
    EXPECT_EQ(Bytes(c7, c7 + 7), Hex("45 23 04 3A B8 6A B0"));
    CalculateECC(c7, ff.data(), 520);
    EXPECT_EQ(Bytes(c7, c7 + 7), Hex("64 04 19 D8 E1 76 30"));
}

// One 520-byte pattern per seed is fed to the production function and to the reference, and every
// function reads the leading part it needs. The pattern is used as it is, without the four-byte
// reversal, because both sides of the Orvanta comparison take the reversed order as input.
TEST(OwnFormatCodes, PatternsAgainstTheDefinitions) {
    for (uint32_t seed = 1; seed <= 4; ++seed) {
        SCOPED_TRACE(seed);
        const Bytes d = ecctest::Pattern(520, seed);
        u32 ecc;
        UCHAR crc;
        GenerateECCandCRC_512(d.data(), &ecc, &crc);
        EXPECT_EQ(ecc, RefOrvEcc(d.data()));
        EXPECT_EQ(crc, uint8_t(RefMcrf4xx(d.data(), 512)));
        // The same bytes are coded once as low-byte-first and once as high-byte-first words, so a
        // width argument that had no effect would fail one of the two.
        for (int w : {1, 2}) {
            UCHAR h[3];
            ECC_Hamming_3BYTE(d.data(), h, UCHAR(w));
            EXPECT_EQ(Bytes(h, h + 3), RefHam3(d.data(), w)) << "width " << w;
        }
        USHORT odd, even;
        KrzChunkCode(d.data(), &odd, &even);
        EXPECT_EQ(Bytes({uint8_t(odd), uint8_t(odd >> 8), uint8_t(even), uint8_t(even >> 8)}), RefKrz(d.data()));
        UCHAR c13[13], c7[7];
        Ecc_13B_BCH(d.data(), c13);
        EXPECT_EQ(Bytes(c13, c13 + 13), RefBch13(d.data()));
        CalculateECC(c7, d.data(), 520);
        EXPECT_EQ(Bytes(c7, c7 + 7), RefBch7(d.data(), 520));
    }
}

// ---- Orvanta (0xDE) -------------------------------------------------------------------------

Settings OrvSettings(ULONG rsv = 20) {
    // These three features must be present, as the refusal test shows. With the default reserve of
    // 20 on 1024 blocks, 1004 blocks are left to program.
    return {{"Orv: Manufactory ID", 0xAD}, {"Orv: Device ID", 0xF1}, {"Orv: Number of Reserved blocks", rsv}};
}

// The rows differ in the byte order of 32-bit words. An entry holds the replacement in its low
// half and the bad block in its high half: block 5 replaced by 1023 is 0x000503FF, stored as FF 03
// 05 00 by default, 05 00 FF 03 with the halves exchanged and 00 05 03 FF big-endian. The block
// size 0x00020000 follows the same rule.
TEST(OrvantaJob, HeaderTableAndSpareCodesPerSocket) {
    struct Row {
        const char* name;
        ULONG swapMode;  // 0 = default
        Bytes entry5, entry9, blockWords;
    } rows[] = {
        {"default little-endian", 0, Hex("FF 03 05 00"), Hex("FE 03 09 00"), Hex("00 00 02 00")},
        {"mode 1: halves high first", 1, Hex("05 00 FF 03"), Hex("09 00 FE 03"), Hex("02 00 00 00")},
        {"mode 3: big-endian", 3, Hex("00 05 03 FF"), Hex("00 09 03 FE"), Hex("00 02 00 00")},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        SchemeFixture f;
        SchemeJob job;
        job.scheme = kOrv;
        job.settings = OrvSettings();
        if (r.swapMode) job.settings.push_back({"Orv: Data Swap Mode", r.swapMode});
        job.bad = {{4, {5, 9}}};
        job.imageAt = {{0, f.Block(1)}, {5, f.Block(2)}, {9, f.Block(3)}};
        const SchemeOutcome o = f.RunJob(job);
        ExpectAllOk(o);
        EXPECT_EQ(o.progBlocks, 1004u);
        // Replacements are handed out from the top of the device downward in the order of the bad
        // blocks: 5 gets 1023 and 9 gets 1022.
        EXPECT_EQ(o.socket[4].phys[5], 1023u);
        EXPECT_EQ(o.socket[4].phys[9], 1022u);
        EXPECT_EQ(o.socket[4].imageMismatch, std::vector<uint32_t>{0});  // block 0 carries the built pages
        const Bytes img0 = Slice(f.ImageBlock(0), 0, 2112), img63 = Slice(f.ImageBlock(0), 63 * 2112, 2112);
        // Socket 4 has two bad blocks and socket 1 has none, so the same checks run once with
        // table entries and once with an empty table over the same image.
        for (unsigned s : {4u, 1u}) {
            SCOPED_TRACE(s);
            const Bytes p0 = f.DevicePage(s, 0, 0);
            EXPECT_EQ(Slice(p0, 72, 4), r.blockWords);  // 2048 x 64 main bytes per block
            if (r.swapMode == 0) {
                // Three little-endian words: the two IDs AD and F1, the block size 0x00020000, and
                // 0x08000000, which is 1024 blocks of 131072 bytes.
                EXPECT_EQ(Slice(p0, 68, 12), Hex("AD F1 00 00 00 00 02 00 00 00 00 08"));
                // 130048 is 63 x 2048 + 1024, the offset in main bytes of the table: page 63 of
                // block 0, second kilobyte.
                EXPECT_EQ(Slice(p0, 108, 4), Hex("00 FC 01 00"));  // 130048
                EXPECT_EQ(Slice(p0, 132, 4), Hex("00 08 00 00"));
            }
            EXPECT_EQ(Slice(p0, 80, 24), Slice(img0, 80, 24));  // between the fields: the image
            // The code is recomputed from the page as read back, so it must cover the patched
            // header and not the image bytes that stood there. The other three sectors keep the
            // spare bytes of the image.
            EXPECT_EQ(Slice(p0, 2048, 16), RefOrvSpare(p0.data()));
            EXPECT_EQ(Slice(p0, 2064, 48), Slice(img0, 2064, 48));
            const Bytes t = f.DevicePage(s, 0, 63);
            EXPECT_EQ(Slice(t, 0, 1024), Slice(img63, 0, 1024));
            // The number of entries on this socket. With n = 0 the comparison below spans the
            // whole 512-byte table sector, so a socket without bad blocks shows the image there
            // unchanged.
            const size_t n = s == 4 ? 2 : 0;
            if (n) {
                EXPECT_EQ(Slice(t, 1024, 4), r.entry5);
                EXPECT_EQ(Slice(t, 1028, 4), r.entry9);
            }
            // No count and no terminator: the image follows the entries.
            EXPECT_EQ(Slice(t, 1024 + 4 * n, 512 - 4 * n), Slice(img63, 1024 + 4 * n, 512 - 4 * n));
            // The table lies in the third 512-byte sector, at main offset 1024, so its 16 spare
            // bytes start at 32. It is recoded even on the socket with no entries.
            EXPECT_EQ(Slice(t, 2048 + 32, 16), RefOrvSpare(t.data() + 1024));
            EXPECT_EQ(Slice(t, 2048, 32), Slice(img63, 2048, 32));
            EXPECT_EQ(Slice(f.DevicePage(s, 0, 1), 0, 2112), Slice(f.ImageBlock(0), 2112, 2112));
        }
        if (r.swapMode == 0) {
            EXPECT_EQ(Slice(f.DevicePage(4, 0, 0), 104, 4), Le32(f.Scheme()->m_blk_bad_max));
        }
    }
}

// Both sides of the limit in one job with a reserve of 2. Socket 3 lists three blocks and drops
// out with one report; socket 2 lists two, uses up the reserve with 1023 and 1022, and stays in
// the job.
TEST(OrvantaJob, MoreBadBlocksThanReservedFailOnlyThatSocket) {
    SchemeFixture f;
    SchemeJob job;
    job.scheme = kOrv;
    job.settings = OrvSettings(2);
    job.bad = {{3, {5, 6, 9}}, {2, {7, 8}}};
    job.imageAt = {{0, f.Block(1)}, {7, f.Block(2)}};
    const SchemeOutcome o = f.RunJob(job);
    EXPECT_TRUE(o.LogHas("Found too many bad blocks: 3, on DUT3, max allowed is 2 \n") ||
                o.LogFind("Found too many bad blocks: 3, on DUT3, max allowed is 2") != "");
    ASSERT_EQ(o.socket[3].fails.size(), 1u);
    EXPECT_EQ(o.socket[3].fails[0].data, 1);
    EXPECT_FALSE(o.socket[3].inJob);
    EXPECT_TRUE(o.socket[2].fails.empty());  // exactly R listed: served
    EXPECT_EQ(o.socket[2].phys[7], 1023u);
    EXPECT_EQ(o.socket[2].phys[8], 1022u);
}

TEST(OrvantaJob, SecondJobReadsTheStoredTablesBack) {
    SchemeFixture f;
    SchemeJob job;
    job.scheme = kOrv;
    job.settings = OrvSettings();
    job.bad = {{4, {5, 9}}};
    // The target keeps the table area erased: the entries have no terminator.
    Bytes b0 = f.Block(1);
    // Clears the 512 bytes of the table sector in page 63 of the image. Pattern bytes left after
    // the last entry would be taken for further entries when the table is read back.
    std::fill(b0.begin() + 63 * 2112 + 1024, b0.begin() + 63 * 2112 + 1536, 0xFF);
    job.imageAt = {{0, b0}, {5, f.Block(2)}, {9, f.Block(3)}};
    ASSERT_TRUE(f.RunJob(job).AllOk());

    // Has the next job take its bad blocks from the device; the event log line below confirms the
    // table style. The first job must have succeeded before this, since it is what wrote the
    // tables.
    f.Set("bad block detection", 2);
    ASSERT_TRUE(f.Init().Ok());
    const jobtest::OpResult nj = f.NextJob();
    ASSERT_TRUE(nj.Ok()) << nj;
    EXPECT_TRUE(f.EventLogHas("BBM Use BBMARK_TABLE BB mark style"));
    BadBlockMgr* m = f.Scheme();
    ASSERT_NE(m, nullptr);
    // m_bad_listed is indexed by DUT, which counts the sockets backward: socket 4 is DUT 0 and
    // socket 1 is DUT 3. The replacement 9 to 1022 must come out the same as in the job that wrote
    // the table.
    EXPECT_EQ(m->m_bad_listed[0], 2u);  // socket 4 (DUT 0), from its table
    EXPECT_EQ(m->m_bad_listed[3], 0u);
    EXPECT_EQ(f.PhysMap(4, 10)[9], 1022u);
}

// A read page as the scan hands it over: one big-endian 16-bit word per byte.
std::vector<USHORT> ScanPage(const Bytes& raw) {
    std::vector<USHORT> w(raw.size());
    for (size_t k = 0; k < raw.size(); ++k) {
        // The word is filled through its bytes, so the data byte is the second in memory on any
        // host. On a little-endian machine the byte 0x4D thus makes the value 0x4D00.
        uint8_t* p = reinterpret_cast<uint8_t*>(&w[k]);
        p[0] = 0;
        p[1] = raw[k];
    }
    return w;
}

// Feeds table pages to the reader without a device. Mode 2 stores an entry low byte first and mode
// 3 stores the whole word high byte first; both rows describe the same three entries, so the
// resulting mask must be the same.
TEST(OrvantaDirect, ReaderHonoursTheSwapModeAndSkipsBlocksOffTheDevice) {
    for (ULONG mode : {2ul, 3ul}) {
        SCOPED_TRACE(mode);
        SchemeDriver d;
        for (const auto& kv : OrvSettings() + Settings{{"Orv: Data Swap Mode", mode}}) d.Set(kv.first, kv.second);
        ASSERT_TRUE(d.Build(kOrv).Ok());
        ASSERT_TRUE(d.Init().Ok());
        BadBlockMgr* m = d.Scheme();
        EXPECT_EQ(m->BB_QueryStyle(), int(BadBlockMgr::BBMARK_TABLE));
        EXPECT_EQ(m->BB_InitialHandleBBMark(), 1);
        ASSERT_EQ(m->BB_TableGetNumPages(), 1);
        int blk = -1, page = -1;
        ASSERT_EQ(m->BB_TableQueryPage(0, blk, page), 1);
        EXPECT_EQ(blk, 0);
        EXPECT_EQ(page, 63);
        // One page holds the whole table, so the index after it is refused with 0 while index 0
        // points at page 63 of block 0.
        EXPECT_EQ(m->BB_TableQueryPage(1, blk, page), 0);
        std::vector<uint8_t> mask(1024, 0);
        EXPECT_EQ(m->BB_GetBadBlockInfo(mask.data()), 0);  // nothing read yet

        Bytes raw(2112, 0xFF);
        const Bytes e77 = mode == 2 ? Hex("FF 03 4D 00") : Hex("00 4D 03 FF");
        // Names bad block 0xFFFE, far beyond the 1024 blocks of the device. An unchecked write for
        // it would fall outside the mask; the count of 1022 zero entries at the end shows that it
        // marks nothing.
        const Bytes far = mode == 2 ? Hex("FF 03 FE FF") : Hex("FF FE 03 FF");
        const Bytes e900 = mode == 2 ? Hex("FF 03 84 03") : Hex("03 84 03 FF");
        std::copy(e77.begin(), e77.end(), raw.begin() + 1024);
        std::copy(far.begin(), far.end(), raw.begin() + 1028);
        std::copy(e900.begin(), e900.end(), raw.begin() + 1024 + 4 * 63);  // the last slot read
        std::vector<USHORT> withTable = ScanPage(raw), blank = ScanPage(Bytes(2112, 0xFF));
        // One page pointer per DUT. DUT 0 and DUT 2 get the page with the table, the other two a
        // blank page, so bits 0 and 2 are set in the mask of a listed block: 0x5.
        USHORT* pages[4] = {withTable.data(), blank.data(), withTable.data(), blank.data()};
        EXPECT_EQ(m->BB_TableAnalyzeResult(0, pages), 1);
        ASSERT_EQ(m->BB_GetBadBlockInfo(mask.data()), 1);
        EXPECT_EQ(mask[77], 0x5);
        EXPECT_EQ(mask[900], 0x5);
        EXPECT_EQ(std::count(mask.begin(), mask.end(), 0), 1022);
    }
}

// One wrong bit is within the page allowance of 4 in both rows, so the result rests on the block
// budget: 0 drops the socket, 8 keeps it. Socket 1 has no fault and stays in either way.
TEST(OrvantaJob, BlockErrorBudgetOnTheStateMachinePath) {
    struct Row {
        ULONG budget;
        bool passes;
    } rows[] = {{0, false}, {8, true}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.budget);
        SchemeFixture f(jobtest::Path::SM);
        SchemeJob job;
        job.scheme = kOrv;
        // The page allows bits; the block's budget (slot 42) decides in the interleaved compare.
        job.settings = OrvSettings() + Settings{{"Max Error Bits Per Block", r.budget},
                                                {"Verify After Programming", 1},
                                                {"Error bits allowed in one page", 4}};
        job.ops = {jobtest::Op::PowerUp, jobtest::Op::Erase, jobtest::Op::Program};
        job.imageAt = {{0, f.Block(1)}, {3, f.Block(2)}};
        job.faults[2] = {BitFlip(3, 2, 100)};  // one bit read wrong on socket 2
        const SchemeOutcome o = f.RunJob(job);
        ASSERT_EQ(o.results.size(), 3u);
        // The program step itself must not raise when a socket fails its compare; the loss shows
        // in inJob of that socket alone.
        EXPECT_FALSE(o.results[2].raised) << o.results[2];
        EXPECT_EQ(o.socket[2].inJob, r.passes);
        EXPECT_TRUE(o.socket[1].inJob);
    }
}

// Build accepts each of these settings and Init refuses them with 553. The values sit just past
// their limits: 1025 on 1024 blocks, and 257 where the 1024 bytes from the table offset to the end
// of the main area hold 256 four-byte entries. Replacements go downward from the block below the
// next block, so with a reserve of 20 the value 1025 would start at block 1024 and 19 would run
// below block 0.
TEST(OrvantaDirect, SettingsItRefuses) {
    struct Row {
        const char* name;
        Settings s;
        const char* msg;
    } rows[] = {
        {"no manufacturer", Without(OrvSettings(), "Orv: Manufactory ID"), "Missed Special Feature 'Orv: Manufactory ID'"},
        {"no device", Without(OrvSettings(), "Orv: Device ID"), "Missed Special Feature 'Orv: Device ID'"},
        {"no reserve", Without(OrvSettings(), "Orv: Number of Reserved blocks"),
         "Missed Special Feature 'Orv: Number of Reserved blocks'"},
        {"reserve over the device", OrvSettings(1025), "the value of 'Orv: Number of Reserved blocks' is over range!"},
        {"reserve over the table slots", OrvSettings(257),
         "'Orv: Number of Reserved blocks' 257 exceeds the 256 entries of the table page"},
        {"next block past the device", OrvSettings() + Settings{{"Orv: Next Block of Reserved Area", 1025}},
         "'Orv: Next Block of Reserved Area' 1025: the 20 replacements must lie in blocks 0..1023"},
        {"next block below the reserve count", OrvSettings() + Settings{{"Orv: Next Block of Reserved Area", 19}},
         "'Orv: Next Block of Reserved Area' 19: the 20 replacements must lie in blocks 0..1023"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        SchemeDriver d;
        for (const auto& kv : r.s) d.Set(kv.first, kv.second);
        ASSERT_TRUE(d.Build(kOrv).Ok());
        const Call c = d.Init();
        EXPECT_TRUE(c.raised);
        EXPECT_EQ(c.code, 553u);
        EXPECT_EQ(c.message, r.msg);
    }
    // A reserve of the whole device passes where there is no table (nothing left to program).
    SchemeDriver d(Geometry::LargePage4K());
    for (const auto& kv : OrvSettings(2048)) d.Set(kv.first, kv.second);
    ASSERT_TRUE(d.Build(kOrv).Ok());
    EXPECT_TRUE(d.Init().Ok());
    EXPECT_EQ(d.ProgBlocks(), 0u);
}

// The area without error bits covers blocks 10 to 14, and the calls check both edges: 9 and 15
// return 0xFFFFFFFF, 10 and 14 return 0. The per-block budget is a separate figure and applies to
// block 3 outside the area too.
TEST(OrvantaDirect, ErrorBitSlotsChainsAndOtherPageSizes) {
    SchemeDriver d;
    for (const auto& kv : OrvSettings() + Settings{{"Max Error Bits Per Block", 7},
                                                   {"No Error Bits Area: Start Block", 10},
                                                   {"No Error Bits Area: Num Blocks", 5},
                                                   {"Orv: Next Block of Reserved Area", 1000}})
        d.Set(kv.first, kv.second);
    d.PatternImage(2);
    ASSERT_TRUE(d.Start(kOrv, {{4, {5, 999}}}).Ok());
    BadBlockMgr* m = d.Scheme();
    EXPECT_EQ(m->TotallyErrorBitsAllowedInBlock(3), 7u);
    EXPECT_EQ(m->ErrorBitsAllowedPerSector(9), 0xFFFFFFFFu);
    EXPECT_EQ(m->ErrorBitsAllowedPerSector(10), 0u);
    EXPECT_EQ(m->ErrorBitsAllowedPerSector(14), 0u);
    EXPECT_EQ(m->ErrorBitsAllowedPerSector(15), 0xFFFFFFFFu);
    EXPECT_TRUE(d.EventLogHas("Only #7 error-bits allowed at maximum per block"));
    EXPECT_TRUE(d.EventLogHas("#5 Block(s) from #10 DO NOT allow error-bits"));
    // 5 -> 999 (next - 1), which is listed bad itself and goes on to 998.
    EXPECT_EQ(d.Translate(5)[4], 998u);
    EXPECT_EQ(d.Translate(6)[4], 6u);
    EXPECT_EQ(d.Translate(5)[1], 5u);

    // 4096-byte pages: no header, no table; the image page on every page.
    SchemeDriver big(Geometry::LargePage4K());
    for (const auto& kv : OrvSettings()) big.Set(kv.first, kv.second);
    // Socket 4 has a bad block here, yet both probed pages come back in the mode that serves one
    // page to all sockets. On the 2048-byte device pages 0 and 63 of block 0 are where the
    // per-socket header and table go.
    big.PatternImage(2);
    ASSERT_TRUE(big.Start(kOrv, {{4, {5}}}).Ok());
    for (ULONG page : {0ul, 63ul}) {
        const PageOut p = big.PageData(0, page);
        ASSERT_TRUE(p.call.Ok());
        EXPECT_EQ(p.mode, BadBlockMgr::DATA_MODE_SAME);
    }
}

// ---- Zentrova (0xAE) ------------------------------------------------------------------------
// This device: 1024 blocks, X = 20 reserved, D = 1004: data blocks 0..998, table blocks
// 999..1003, replacements from block 999 up.

struct ZenSpare {
    // True when the four 3-byte sector codes at spare bytes 40 to 51 match the main area as read
    // back.
    bool codesOk;
    uint8_t byte1;
    std::string marker;
};
ZenSpare DecodeZenSpare(const Bytes& p) {
    ZenSpare z;
    z.codesOk = true;
    for (unsigned k = 0; k < 4; ++k)
        if (Slice(p, kMain + 40 + 3 * k, 3) != RefHam3(p.data() + 512 * k, 1)) z.codesOk = false;
    z.byte1 = p[kMain + 1];
    // The marker is the last four bytes of the 2112-byte page, spare bytes 60 to 63.
    z.marker.assign(p.begin() + 2108, p.end());
    return z;
}

TEST(ZentrovaJob, TableBlocksMapsAndMarkersPerSocket) {
    // The tables are the same whether or not the image reaches their logical blocks.
    for (bool reach : {true, false}) {
        SCOPED_TRACE(reach ? "image reaches the tables" : "image ends at block 20");
        SchemeFixture f;
        SchemeJob job;
        job.scheme = kZen;
        // Each list hits a different region: data blocks on socket 4, the highest block on socket
        // 2, which moves the table blocks down by one, and on socket 3 block 1001, which lies
        // among the replacements but is not needed there because no data block is bad.
        job.bad = {{4, {10, 20}}, {2, {1023}}, {3, {1001}}};
        job.imageAt = {{0, f.Block(1)}, {10, f.Block(2)}, {20, f.Block(3)}};
        if (reach)
            for (uint32_t b = 999; b < 1004; ++b) job.imageAt[b] = f.Block(b);
        const SchemeOutcome o = f.RunJob(job);
        ExpectAllOk(o);
        EXPECT_EQ(o.FailedSockets(), 0u);
        ASSERT_EQ(f.Scheme()->m_blk_bad_max, 20u);
        EXPECT_EQ(o.progBlocks, 1004u);
        // Physical blocks 999 and up are free for replacements because the logical table blocks
        // 999 to 1003 go to the top of the device instead.
        EXPECT_EQ(o.socket[4].phys[10], 999u);
        EXPECT_EQ(o.socket[4].phys[20], 1000u);
        EXPECT_EQ(o.socket[4].phys[11], 11u);
        const char* markers[5] = {"fN0i", "bB0t", "t1Bb", "bB0m", "m1Bb"};
        for (unsigned s = 1; s <= 4; ++s) {
            SCOPED_TRACE(s);
            // NFI in the highest good block, BBM1 in the fifth highest.
            const uint32_t top = s == 2 ? 1022 : 1023;
            for (uint32_t k = 0; k < 5; ++k) EXPECT_EQ(o.socket[s].phys[999 + k], top - k);
            for (uint32_t k = 0; k < 5; ++k) {
                SCOPED_TRACE(markers[k]);
                const Bytes p0 = f.DevicePage(s, top - k, 0);
                const ZenSpare z = DecodeZenSpare(p0);
                EXPECT_TRUE(z.codesOk);
                EXPECT_EQ(z.byte1, 0x00);
                EXPECT_EQ(z.marker, markers[k]);
                EXPECT_EQ(Slice(p0, kMain + 2, 38), Bytes(38, 0xFF));
                Bytes main = Slice(p0, 0, kMain);
                if (k < 3) {  // NFI, BBT0, BBT1: two bits per block
                    Bytes want(kMain, 0xFF);
                    if (s == 4) {
                        // Two bits per block, four blocks per byte, cleared for a bad one. Block
                        // 10 is byte 2, bits 4 and 5, so 0xCF; block 20 is byte 5, bits 0 and 1,
                        // so 0xFC. Likewise 1023 is byte 255 with 0x3F and 1001 is byte 250 with
                        // 0xF3.
                        want[10 >> 2] = 0xCF;
                        want[20 >> 2] = 0xFC;
                    }
                    if (s == 2) want[1023 >> 2] = 0x3F;
                    if (s == 3) want[1001 >> 2] = 0xF3;
                    EXPECT_EQ(main, want);
                    EXPECT_TRUE(f.PageErased(s, top - k, 1));  // one BBT page, then blank pages
                } else {  // BBM0, BBM1: 16-bit entries, c = 2 pages
                    // The entry of block b is at byte 2b and counts the replacement from block
                    // 999: block 10 went to 999, so 0, and block 20 to 1000, so 1. Sockets 2 and 3
                    // have no bad data block and keep an erased table although their bit tables
                    // name a bad block.
                    Bytes want(kMain, 0xFF);
                    if (s == 4) {
                        want[20] = 0x00, want[21] = 0x00;
                        want[40] = 0x01, want[41] = 0x00;
                    }
                    EXPECT_EQ(main, want);
                    const Bytes p1 = f.DevicePage(s, top - k, 1);
                    EXPECT_EQ(Slice(p1, 0, kMain), Bytes(kMain, 0xFF));
                    // This Hamming code is not complemented, so an erased sector, whose parities
                    // are all even, has code 00 00 00. The second table page is therefore
                    // programmed even though its main area is blank, unlike the page after it.
                    EXPECT_EQ(Slice(p1, kMain + 40, 12), Bytes(12, 0x00));  // codes of erased sectors
                    EXPECT_EQ(Slice(p1, kMain + 60, 4), Bytes(4, 0xFF));   // no marker past page 0
                    EXPECT_TRUE(f.PageErased(s, top - k, 2));
                }
            }
            EXPECT_EQ(o.socket[s].overwrittenPages, 0u);
        }
    }
}

// The list has 64 codes, with 15 as the end code in the last place. Place 0 is filled in every
// row; the marker offset adds a second place, and the third row shows that it does so only when
// the valid flag is set. On the 16-bit bus the mask setting then picks the code: 3 for masks 1 and
// 5 for masks 2.
TEST(ZentrovaDirect, SpecialMarkListRows) {
    struct Row {
        const char* name;
        Geometry g;
        Settings s;
        std::vector<std::pair<int, USHORT>> codes;  // besides the end code at 63
    } rows[] = {
        {"x8", Geometry(), {}, {{0, 3}}},
        {"x8 with the marker offset", Geometry(), {{"Special BB Mark Valid", 1}, {"Bad Block Marker Offset", 6}},
         {{0, 3}, {6, 3}}},
        {"x8 offset without valid", Geometry(), {{"Bad Block Marker Offset", 6}}, {{0, 3}}},
        {"x16", Geometry::Bus16(), {}, {{0, 1}}},
        {"x16 low-byte masks", Geometry::Bus16(),
         {{"Special BB Mark Valid", 1}, {"Bad Block Marker Offset", 7}, {"Bad Block Mark Masks", 1}}, {{0, 3}, {7, 3}}},
        {"x16 high-byte masks", Geometry::Bus16(),
         {{"Special BB Mark Valid", 1}, {"Bad Block Marker Offset", 62}, {"Bad Block Mark Masks", 2}},
         {{0, 5}, {62, 5}}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        SchemeDriver d(r.g);
        for (const auto& kv : r.s) d.Set(kv.first, kv.second);
        ASSERT_TRUE(d.Build(kZen).Ok());
        ASSERT_TRUE(d.Init().Ok());
        ASSERT_EQ(d.Scheme()->HasSpecialBBmark(), 1);
        const USHORT* m = d.Scheme()->GetSpecialBBmark();
        std::vector<USHORT> want(64, 0);
        for (const auto& c : r.codes) want[size_t(c.first)] = c.second;
        want[63] = 15;
        EXPECT_EQ(std::vector<USHORT>(m, m + 64), want);
    }
}

TEST(ZentrovaDirect, RefusalsAndSixteenBitTables) {
    {
        SchemeDriver d;
        d.Set("Special BB Mark Valid", 1);
        // Place 63 belongs to the end code of the list, so 62 is the highest usable offset, as the
        // last row of the previous test uses it.
        d.Set("Bad Block Marker Offset", 63);
        ASSERT_TRUE(d.Build(kZen).Ok());
        const Call c = d.Init();
        EXPECT_EQ(c.code, 553u);
        EXPECT_EQ(c.message, "'Bad Block Marker Offset' 63 has no place in the 63-code mark list");
    }
    {
        SchemeDriver d(Geometry::SmallPage());  // 16 spare bytes cannot hold codes and marker
        ASSERT_TRUE(d.Build(kZen).Ok());
        EXPECT_EQ(d.Init().code, 552u);
    }
    {
        SchemeDriver d(Geometry::Blocks(8193));
        const Call c = d.Start(kZen, {{4, {3}}});
        EXPECT_EQ(c.code, 553u);
        EXPECT_EQ(c.message, "BBM table is larger than one block");
    }
    // x16: BBM entries as bus words (high byte first in the buffer), BBT bits in words, codes
    // byte-pair exchanged.
    SchemeDriver d(Geometry::Bus16());
    d.ImageBlocksAt(1024, {});
    ASSERT_TRUE(d.Start(kZen, {{4, {10, 20}}}).Ok());
    // Pages are asked for by logical block: the five table blocks start at 999, which makes 1000
    // the first two-bit table and 1002 the first table of 16-bit entries.
    const PageOut bbm = d.PageData(1002, 0), bbt = d.PageData(1000, 0);
    ASSERT_TRUE(bbm.call.Ok() && bbt.call.Ok());
    EXPECT_EQ(Slice(bbm.socket[4], 40, 2), Hex("00 01"));  // entry 1 of block 20
    // Block 10: word at byte 2, bits 4-5 (low byte, at byte 3); block 20: word at byte 4,
    // bits 8-9 (high byte, at byte 4).
    EXPECT_EQ(Slice(bbt.socket[4], 0, 6), Hex("FF FF FF CF FC FF"));
    Bytes codes;
    for (unsigned k = 0; k < 4; ++k) {
        const Bytes c = RefHam3(bbt.socket[4].data() + 512 * k, 2);
        codes.insert(codes.end(), c.begin(), c.end());
    }
    // The exchange runs over the 12 joined code bytes, not over each code by itself. Byte 2 of the
    // first code trades places with byte 0 of the second, so the codes must be joined before the
    // pairs are swapped.
    Bytes swapped(12);
    for (unsigned i = 0; i < 12; i += 2) swapped[i] = codes[i + 1], swapped[i + 1] = codes[i];
    EXPECT_EQ(Slice(bbt.socket[4], kMain + 40, 12), swapped);
}

// List 0 is the erase selection and list 1 the program selection. Start must add to what the host
// preset: the 20 reserve blocks to the first and the five table blocks to the second. Blocks 990
// to 998 stay off, so the rest of the host's choice is kept.
TEST(ZentrovaDirect, ReserveSelectedForEraseNotProgramTableBlocksForProgram) {
    SchemeDriver d;
    // Whatever the host chose: nothing to erase, blocks 990..1003 not to program.
    for (ULONG b = 0; b < 1024; ++b) {
        d.host().BlockSelectPreset(0, b, false);
        d.host().BlockSelectPreset(1, b, b < 990 || b > 1003);
    }
    ASSERT_TRUE(d.Start(kZen, {{4, {10}}}).Ok());
    std::vector<ULONG> erase, program;
    for (ULONG b = 0; b < 1024; ++b) {
        if (d.host().BlockSelected(0, b)) erase.push_back(b);
        if (d.host().BlockSelected(1, b)) program.push_back(b);
    }
    EXPECT_EQ(erase, Range(1004, 1024));                             // the X = 20 reserve blocks
    EXPECT_EQ(program, Cat({Range(0, 990), Range(999, 1004)}));      // plus the five table blocks
    ASSERT_FALSE(d.host().BlockSelectEvents().empty());
    // The selection changes end with a commit event; a change after it would leave the last event
    // a different one.
    EXPECT_EQ(d.host().BlockSelectEvents().back().what, SelectEvent::COMMIT);
}

// ---- KRZ (0x94) -----------------------------------------------------------------------------

Settings KrzSettings(ULONG s = 8, ULONG m = 128) { return {{"Bad Block Table Size", s}, {"Bit Mask Table Size", m}}; }

// The 32 code bytes a 2048-byte main area should have, four for each 256-byte chunk, in chunk
// order. It is compared with KrzSpareAt, which collects the stored ones.
Bytes KrzSpareRecords(const Bytes& p) {
    Bytes r;
    for (unsigned t = 0; t < 8; ++t) {
        const Bytes c = RefKrz(p.data() + 256 * t);
        r.insert(r.end(), c.begin(), c.end());
    }
    return r;
}
// Two records sit in the upper half of each 16-byte spare group. Chunk 0 is at spare byte 8, chunk
// 1 at 12, chunk 2 at 24 and chunk 7 at 60; the lower eight bytes of a group are not looked at.
Bytes KrzSpareAt(const Bytes& p) {
    Bytes r;
    for (unsigned t = 0; t < 8; ++t) {
        const Bytes c = Slice(p, kMain + 16 * (t >> 1) + 8 + 4 * (t & 1), 4);
        r.insert(r.end(), c.begin(), c.end());
    }
    return r;
}

// The reserve is the 8 blocks of the list size plus two for the tables, so it starts at block
// 1014. Replacements are taken from there upward and the two table blocks from the top downward,
// passing over bad blocks at either end: 1023 on socket 3 and 1014 on socket 2.
TEST(KrzJob, ReplacementsNextFreeMaskListAndCodes) {
    SchemeFixture f;
    SchemeJob job;
    job.scheme = kKrz;
    job.settings = KrzSettings();
    job.bad = {{4, {5, 9}}, {3, {1023}}, {2, {5, 1014}}, {1, {3, 6, 7, 8, 9}}};
    job.imageAt = {{0, f.Block(1)}, {5, f.Block(2)}, {9, f.Block(3)}, {1022, f.Block(4)}, {1023, f.Block(5)}};
    const SchemeOutcome o = f.RunJob(job);
    EXPECT_EQ(f.Scheme()->m_blk_bad_max, 8u);
    EXPECT_EQ(o.progBlocks, 1024u);
    // Socket 1: five replaced blocks, room for four in the 8-byte list.
    EXPECT_TRUE(o.LogFind("Bad block Table overflow : 5 bad blocks on DUT4") != "");
    EXPECT_FALSE(o.socket[1].inJob);
    struct Want {
        unsigned socket;
        ULONG p5, p9, t1, t2;
        Bytes nextFree, mask, list;
    } wants[] = {
        {4, 1014, 1015, 1023, 1022, Hex("F8 03"), Hex("DF FD"), Hex("05 00 09 00 FF FF FF FF")},
        {3, 5, 9, 1022, 1021, Hex("F6 03"), Hex("FF FF"), Hex("FF FF FF FF FF FF FF FF")},
        {2, 1015, 9, 1023, 1022, Hex("F8 03"), Hex("DF FF"), Hex("05 00 FF FF FF FF FF FF")},
    };
    for (const Want& w : wants) {
        SCOPED_TRACE(w.socket);
        EXPECT_TRUE(o.socket[w.socket].fails.empty());
        const std::vector<ULONG>& ph = o.socket[w.socket].phys;
        EXPECT_EQ(ph[5], w.p5);
        EXPECT_EQ(ph[9], w.p9);
        EXPECT_EQ(ph[1023], w.t1);
        EXPECT_EQ(ph[1022], w.t2);
        EXPECT_EQ(ph[1014], kNone);  // reserve blocks: no translation
        for (ULONG tb : {w.t1, w.t2}) {
            // t1 carries logical block 1023 and t2 logical block 1022, so the bytes outside the
            // tables are compared with different image blocks. Pages 0, 3 and 4 are patched and
            // recoded; page 5 must be the image page.
            const Bytes img = f.ImageBlock(tb == w.t1 ? 1023 : 1022);
            const Bytes p0 = f.DevicePage(w.socket, tb, 0), p3 = f.DevicePage(w.socket, tb, 3),
                        p4 = f.DevicePage(w.socket, tb, 4);
            EXPECT_EQ(Slice(p0, 12, 2), w.nextFree);
            EXPECT_EQ(Slice(p3, 0, 2), w.mask);
            EXPECT_EQ(Slice(p3, 2, 126), Bytes(126, 0xFF));
            EXPECT_EQ(Slice(p4, 0, 8), w.list);
            EXPECT_EQ(Slice(p4, 8, 100), Slice(img, 4 * 2112 + 8, 100));  // the image after the list
            for (const Bytes* p : {&p0, &p3, &p4}) EXPECT_EQ(KrzSpareAt(*p), KrzSpareRecords(*p));
            EXPECT_EQ(Slice(f.DevicePage(w.socket, tb, 5), 0, 2112), Slice(img, 5 * 2112, 2112));
        }
    }
    EXPECT_TRUE(f.PageErased(4, 1016, 0));  // reserve blocks are not programmed
}

// An image of three blocks: the host's windows never reach the last two logical blocks, yet
// both table blocks of every socket carry the tables, over erased pages, on each path.
TEST(KrzJob, ShortImageStillGetsBothTableBlocks) {
    // The three paths must leave the same bytes on the device. Compared with the previous test the
    // tables lie over erased pages, so the 12 bytes before the next free block read FF and page 1
    // stays blank.
    for (jobtest::Path path : {jobtest::Path::CPU, jobtest::Path::SM, jobtest::Path::TL}) {
        SCOPED_TRACE(jobtest::PathName(path));
        SchemeFixture f(path);
        SchemeJob job;
        job.scheme = kKrz;
        job.settings = KrzSettings();
        job.imageBlocks = 3;
        job.bad = {{4, {1, 9}}, {3, {1023}}, {2, {1014}}};
        const SchemeOutcome o = f.RunJob(job);
        for (const auto& r : o.results) EXPECT_TRUE(r.Ok()) << r;
        EXPECT_EQ(o.FailedSockets(), 0u);
        struct Want {
            unsigned socket;
            ULONG t1, t2;
            Bytes nextFree, mask, list;
        } wants[] = {
            {4, 1023, 1022, Hex("F8 03"), Hex("FD FD"), Hex("01 00 09 00 FF FF FF FF")},
            {3, 1022, 1021, Hex("F6 03"), Hex("FF FF"), Bytes(8, 0xFF)},
            {2, 1023, 1022, Hex("F6 03"), Hex("FF FF"), Bytes(8, 0xFF)},
            {1, 1023, 1022, Hex("F6 03"), Hex("FF FF"), Bytes(8, 0xFF)},
        };
        for (const Want& w : wants) {
            SCOPED_TRACE(w.socket);
            EXPECT_EQ(o.socket[w.socket].overwrittenPages, 0u);
            EXPECT_TRUE(f.ImageBlocksMissing(o, w.socket).empty());
            for (ULONG tb : {w.t1, w.t2}) {
                const Bytes p0 = f.DevicePage(w.socket, tb, 0), p3 = f.DevicePage(w.socket, tb, 3),
                            p4 = f.DevicePage(w.socket, tb, 4);
                EXPECT_EQ(Slice(p0, 0, 12), Bytes(12, 0xFF));
                EXPECT_EQ(Slice(p0, 12, 2), w.nextFree);
                EXPECT_EQ(Slice(p3, 0, 2), w.mask);
                EXPECT_EQ(Slice(p4, 0, 8), w.list);
                for (const Bytes* p : {&p0, &p3, &p4}) EXPECT_EQ(KrzSpareAt(*p), KrzSpareRecords(*p));
                EXPECT_TRUE(f.PageErased(w.socket, tb, 1));
            }
        }
    }
}

// The mask must have a bit for each block below the reserve: 1014 blocks need 127 bytes, so 100 is
// refused and the usual 128 passes. Its upper limit is the main area of one page, since the table
// is held in a single page.
TEST(KrzDirect, SettingsItRefuses) {
    struct Row {
        const char* name;
        Settings s;
        const char* msg;
    } rows[] = {
        {"no list size", Without(KrzSettings(), "Bad Block Table Size"), "Missing parameter: Bad Block Table Size"},
        {"no mask size", Without(KrzSettings(), "Bit Mask Table Size"), "Missing parameter: Bit Mask Table Size"},
        {"mask too small for the blocks below the reserve", KrzSettings(8, 100),
         "'Bit Mask Table Size' 100: the blocks 0..1013 need 127 bytes"},
        {"mask larger than the main area", KrzSettings(8, 4096), "'Bit Mask Table Size' 4096 exceeds the 2048-byte main area"},
        {"reserve larger than the device", KrzSettings(2000, 128), "RBA area exceeds device size."},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        SchemeDriver d;
        for (const auto& kv : r.s) d.Set(kv.first, kv.second);
        ASSERT_TRUE(d.Build(kKrz).Ok());
        const Call c = d.Init();
        EXPECT_EQ(c.code, 553u);
        EXPECT_EQ(c.message, r.msg);
    }
    // 512-byte pages: the table pages without spare codes.
    SchemeDriver d(Geometry::SmallPage());
    // The 4096 blocks of this device less 8 + 2 put the reserve at 4086. The bad block 5 takes
    // that one, which leaves 4087 as next free block.
    for (const auto& kv : KrzSettings(8, 512)) d.Set(kv.first, kv.second);
    d.ImageBlocksAt(4096, {});
    ASSERT_TRUE(d.Start(kKrz, {{4, {5}}}).Ok());
    const PageOut p = d.PageData(4095, 0);
    ASSERT_TRUE(p.call.Ok());
    EXPECT_EQ(Slice(p.socket[4], 12, 2), Le16(4087));
    EXPECT_EQ(Slice(p.socket[4], 512, 16), Bytes(16, 0xFF));
}

// ---- 7-byte BCH skip (0x131) ------------------------------------------------------------------

// Image blocks 0-3 whose bytes 512-518 already say what a socket without bad blocks gets:
// boot pages with 0xC9, P1 = 1 (page 64), P2 = 2, P3 = 3; table pages with BB FF and the
// other table block.
std::map<uint32_t, Bytes> Bch7Image() {
    std::map<uint32_t, Bytes> m;
    for (uint32_t b = 0; b < 4; ++b) {
        Bytes blk = SchemeFixture::Block(b + 1);
        for (uint32_t p = 0; p < 64; ++p) {
            uint8_t* pg = blk.data() + p * 2112;
            if (b < 2) {
                // Page 64 is the first page of block 1, stored low byte first in bytes 514 to 516
                // of the first eight pages. The two bytes after it name the table blocks and are
                // set in every page of blocks 0 and 1.
                if (p < 8) pg[514] = 0x40, pg[515] = 0x00, pg[516] = 0x00;
                pg[517] = 2;
                pg[518] = 3;
                if (b == 0 && p == 0) pg[512] = 0xC9;
            } else if (p == 0) {
                pg[512] = 0xBB, pg[513] = 0xFF;
                pg[514] = b == 2 ? 3 : 2, pg[515] = 0;
            }
        }
        m[b] = blk;
    }
    return m;
}

TEST(Bch7Job, AnImageEndingBeforeTheTableBlocksIsRefused) {
    // The table pages are built on the image's pages of blocks 2 and 3: a two-block image
    // would pass without them.
    SchemeFixture f;
    SchemeJob job;
    job.scheme = kBch7;
    job.imageBlocks = 2;
    const SchemeOutcome o = f.RunJob(job);
    ASSERT_FALSE(o.results.empty());
    EXPECT_TRUE(o.results[0].raised);
    EXPECT_EQ(o.results[0].error, 553u);
    EXPECT_EQ(o.results[0].message,
              "The image holds 2 blocks: the boot and table pages of logical blocks 0 to 3 are "
              "built on the image's own pages.");
    // The refusal comes from the first step, and the blank page 0 of block 2 shows that nothing
    // was programmed there on the four sockets.
    for (unsigned s = 1; s <= 4; ++s) EXPECT_TRUE(f.PageErased(s, 2, 0)) << "socket " << s;
}

TEST(Bch7Job, BootAndTablePagesPerSocketThenReadBack) {
    SchemeFixture f;
    SchemeJob job;
    job.scheme = kBch7;
    // Block 7 on socket 4 lies above the boot and table blocks, so those keep their places and
    // just the list changes. Block 1 on socket 3 shifts logical blocks 1, 2 and 3 to 2, 3 and 4,
    // which changes the pointers in the boot pages as well.
    job.bad = {{4, {7}}, {3, {1}}};
    job.imageAt = Bch7Image();
    job.imageAt[8] = f.Block(9);
    const SchemeOutcome o = f.RunJob(job);
    ExpectAllOk(o);
    EXPECT_EQ(o.progBlocks, 1024u);
    auto img = [&](uint32_t b, uint32_t p) { return Slice(f.ImageBlock(b), p * 2112, 2112); };
    // Sockets 1, 2 and 4 keep the boot pages; socket 3 (block 1 bad) gets P1 = 2, P2 = 3,
    // P3 = 4 and each page its own code.
    for (unsigned s : {1u, 2u, 4u})
        for (uint32_t b : {0u, 1u})
            for (uint32_t p : {0u, 7u, 8u}) EXPECT_EQ(f.DevicePage(s, b, p), img(b, p)) << s << " " << b << " " << p;
    for (uint32_t b : {0u, 1u}) {
        const uint32_t phys = o.socket[3].phys[b];
        EXPECT_EQ(phys, b == 0 ? 0u : 2u);
        for (uint32_t p : {0u, 7u, 8u, 63u}) {
            SCOPED_TRACE(std::to_string(b) + " page " + std::to_string(p));
            Bytes want = img(b, p);
            // The boot copy moved to physical block 2, and 2 x 64 = 128 = 0x80. Pages 8 and 63
            // have no such field, so there just bytes 517 and 518 change.
            if (p < 8) want[514] = 0x80, want[515] = 0, want[516] = 0;
            want[517] = 3;
            want[518] = 4;
            // The code covers the first 520 bytes, which include the patched bytes 514 to 518, so
            // it must be computed after them. It is stored directly behind, in bytes 520 to 526.
            const Bytes code = RefBch7(want.data(), 520);
            std::copy(code.begin(), code.end(), want.begin() + 520);
            EXPECT_EQ(f.DevicePage(3, phys, p), want);
        }
    }
    // Table pages: socket 4 lists block 7; socket 3 block 1 and its partners 4 / 3.
    struct T {
        unsigned s;
        uint32_t logical, phys;
        Bytes head;
    } tables[] = {{4, 2, 2, Hex("07 00")}, {4, 3, 3, Hex("07 00")}, {3, 2, 3, Hex("01 00")}, {3, 3, 4, Hex("01 00")}};
    for (const T& t : tables) {
        SCOPED_TRACE(std::to_string(t.s) + " table " + std::to_string(t.logical));
        Bytes want = img(t.logical, 0);
        std::copy(t.head.begin(), t.head.end(), want.begin());
        // The pointer to the partner is a physical block: the page of logical 2 names 4 and the
        // page of logical 3 names 3. On socket 4 the image already holds the right partner.
        if (t.s == 3) want[514] = uint8_t(t.logical == 2 ? 4 : 3);
        const Bytes code = RefBch7(want.data(), 520);
        std::copy(code.begin(), code.end(), want.begin() + 520);
        EXPECT_EQ(f.DevicePage(t.s, t.phys, 0), want);
        EXPECT_EQ(f.DevicePage(t.s, t.phys, 1), img(t.logical, 1));
    }
    EXPECT_EQ(f.DevicePage(1, 2, 0), img(2, 0));  // nothing changed: the image page

    // The next job reads the tables where byte 517 of block 0's boot page points.
    f.Set("bad block detection", 2);
    ASSERT_TRUE(f.Init().Ok());
    const jobtest::OpResult nj = f.NextJob();
    ASSERT_TRUE(nj.Ok()) << nj;
    BadBlockMgr* m = f.Scheme();
    EXPECT_EQ(m->m_bad_listed[0], 1u);
    EXPECT_EQ(m->m_bad_list[0][0].block, 7u);
    EXPECT_EQ(m->m_bad_listed[1], 1u);
    EXPECT_EQ(m->m_bad_list[1][0].block, 1u);
    EXPECT_EQ(m->m_bad_listed[3], 0u);

    // A socket whose table is gone next to programmed ones: refused.
    f.DevicePageWrite(2, 2, 0, Bytes(2112, 0xFF));
    const jobtest::OpResult mixed = f.NextJob();
    EXPECT_TRUE(mixed.raised);
    EXPECT_EQ(mixed.error, 553u);
    EXPECT_EQ(mixed.message, "Can not put new device and programmed device together!\n");
    EXPECT_TRUE(f.EventLogHas("Can not put new device and programmed device together!"));
}

// The first area holds 256 entries in bytes 0 to 511 and the second starts at byte 528. The list
// begins at block 4, so entry 255 is block 259 at byte 510, and entry 256 is block 260, 04 01, at
// byte 528. Each area has its own 7-byte code, at 520 and at 1041.
TEST(Bch7Direct, ListsPastTheFirstAreaAgreeBetweenWriterAndReader) {
    Geometry g;
    g.maxBad = 300;
    SchemeDriver d(g);
    d.ImageBlocksAt(1024, {});
    std::vector<uint32_t> bad;
    for (uint32_t b = 4; b < 264; ++b) bad.push_back(b);  // 260 entries
    ASSERT_TRUE(d.Start(kBch7, {{4, bad}}).Ok());
    const PageOut p = d.PageData(2, 0);
    ASSERT_TRUE(p.call.Ok());
    const Bytes& t = p.socket[4];
    EXPECT_EQ(Slice(t, 0, 4), Hex("04 00 05 00"));
    EXPECT_EQ(Slice(t, 510, 2), Le16(259));
    EXPECT_EQ(Slice(t, 512, 2), Hex("FF FF"));  // the image's bytes (erased here)
    EXPECT_EQ(Slice(t, 528, 8), Hex("04 01 05 01 06 01 07 01"));
    EXPECT_EQ(Slice(t, 520, 7), RefBch7(t.data(), 520));
    EXPECT_EQ(Slice(t, 1041, 7), RefBch7(t.data() + 528, 512));

    BadBlockMgr* m = d.Scheme();
    // Plays the scan for the reader: five pages, the boot page of block 0 first and then four from
    // block 2, with each result handed over before the next query. The blank boot page names no
    // table block, and block 2 is used. All DUTs get the same table page, so a listed block reads
    // 0x0F in the mask.
    auto read = [&](Bytes page) {
        page[512] = 0xBB, page[513] = 0xFF;
        std::vector<USHORT> w = ScanPage(page), boot = ScanPage(Bytes(2112, 0xFF));
        USHORT* pages[4] = {w.data(), w.data(), w.data(), w.data()};
        USHORT* boots[4] = {boot.data(), boot.data(), boot.data(), boot.data()};
        for (int idx = 0; idx < 5; ++idx) {
            int blk = -1, pg = -1;
            EXPECT_EQ(m->BB_TableQueryPage(idx, blk, pg), 1);
            EXPECT_EQ(blk, idx == 0 ? 0 : 2);
            EXPECT_EQ(m->BB_TableAnalyzeResult(idx, idx == 0 ? boots : pages), 1);
        }
        std::vector<uint8_t> mask(1024, 0);
        EXPECT_EQ(m->BB_GetBadBlockInfo(mask.data()), 1);
        return size_t(std::count(mask.begin(), mask.end(), 0x0F));
    };
    EXPECT_EQ(read(t), 260u);
    Bytes broken = t;
    // One flipped bit in the first code byte of the second area is enough to drop its four
    // entries, and 256 of the 260 remain.
    broken[1041] ^= 1;  // no second area: only the first 256 entries count
    EXPECT_EQ(read(broken), 256u);
}

// This device with room for 600 listed blocks.
Geometry Bch7ManyBad() {
    Geometry g;
    g.maxBad = 600;
    return g;
}

// Two areas of 256 entries hold 512 blocks, so 512 passes without a report and 513 fails the
// socket. The geometry allows 600 listed blocks, which lets the limit of the table page be the one
// that is met.
TEST(Bch7Direct, MoreEntriesThanBothAreasFailTheSocket) {
    for (uint32_t n : {512u, 513u}) {
        SCOPED_TRACE(n);
        SchemeDriver d(Bch7ManyBad());
        d.ImageBlocksAt(1024, {});
        const Call c = d.Start(kBch7, {{4, Range(4, 4 + n)}, {2, {7}}});
        ASSERT_TRUE(c.Ok()) << c.Text();
        EXPECT_EQ(c.result, 0);  // the host answered "continue"
        if (n == 512) {
            EXPECT_TRUE(d.FailReports().empty());
        } else {
            EXPECT_TRUE(d.EventLogHas("Too many bad blocks for the table page on Skt4: 513, max 512"));
            ASSERT_EQ(d.FailReports().size(), 1u);
            EXPECT_EQ(d.FailReports()[0].dutMask, 0x1);
            EXPECT_EQ(d.FailReports()[0].data, 1);
        }
        // The page takes the first 512 either way, and nothing past the second area's code.
        const PageOut p = d.PageData(2, 0);
        ASSERT_TRUE(p.call.Ok());
        // Entry 511 is block 4 + 511 = 515, in the last two bytes of the second area. The code
        // follows at 1041 to 1047, and byte 1048 must stay erased even with one entry too many.
        EXPECT_EQ(Slice(p.socket[4], 1038, 2), Le16(515));
        EXPECT_EQ(Slice(p.socket[4], 1041, 7), RefBch7(p.socket[4].data() + 528, 512));
        EXPECT_EQ(Slice(p.socket[4], 1048, 2), Hex("FF FF"));
        // Socket 2 gets its own short list: the entry for block 7, then erased bytes.
        EXPECT_EQ(Slice(p.socket[2], 0, 4), Hex("07 00 FF FF"));
    }
}

// Both geometries pass Build and are refused in Init, with separate messages for the bus width and
// the page size.
TEST(Bch7Direct, OnlyEightBit2048PlusSixtyFour) {
    struct Row {
        Geometry g;
        const char* msg;
    } rows[] = {{Geometry::Bus16(), "Current only support 8 bit device."},
                {Geometry::LargePage4K(), "Current only support 2048+64 8bit."}};
    for (const Row& r : rows) {
        SchemeDriver d(r.g);
        ASSERT_TRUE(d.Build(kBch7).Ok());
        const Call c = d.Init();
        EXPECT_EQ(c.code, 553u);
        EXPECT_EQ(c.message, r.msg);
    }
}

// The first Init sizes the list for 4 entries, the second for 20. The 20 bad blocks then need the
// larger list, and the reserve must move down from 1014 to 982. Entry 19 ends at byte 39, exactly
// the end of the 40-byte list; byte 40 belongs to the page again.
TEST(KrzDirect, SecondInitializeWithLargerTablesRebuildsThem) {
    SchemeDriver d;
    for (const auto& kv : KrzSettings(8, 128)) d.Set(kv.first, kv.second);
    d.ImageBlocksAt(1024, {});
    ASSERT_TRUE(d.Start(kKrz, {{4, {5}}}).Ok());
    for (const auto& kv : KrzSettings(40, 200)) d.Set(kv.first, kv.second);
    ASSERT_TRUE(d.Init().Ok());
    std::vector<uint32_t> bad;
    for (uint32_t b = 10; b < 30; ++b) bad.push_back(b);
    ASSERT_TRUE(d.ReportBad({{4, bad}}).Ok());
    EXPECT_EQ(d.Translate(29)[4], 1001u);  // R = 1024 - 42 = 982, the twentieth replacement
    const PageOut p = d.PageData(1023, 4);
    ASSERT_TRUE(p.call.Ok());
    EXPECT_EQ(Slice(p.socket[4], 38, 2), Le16(29));
    EXPECT_EQ(Slice(p.socket[4], 40, 2), Hex("FF FF"));
}

// ---- PEV (0x12C) -------------------------------------------------------------------------------

struct PevPart {
    // end is the last block of the partition, not the one after it, and size is the number of
    // blocks meant for data. What is left over is the room for bad blocks: 4 to 9 with size 4 has
    // two.
    ULONG start, end, size, id;
};
// The sixteen partitions: the given ones first, the others unused.
Settings PevSettings(const std::vector<PevPart>& parts) {
    Settings s;
    for (unsigned n = 1; n <= 16; ++n) {
        // Each partition number gets its four keys even when unused, because a missing key is
        // refused. An unused one has 0xFFFFFFFF as start and end and a size of 0.
        const PevPart p = n <= parts.size() ? parts[n - 1] : PevPart{0xFFFFFFFFu, 0xFFFFFFFFu, 0, 0};
        const std::string k = "PEV Partition " + std::to_string(n) + " ";
        s.push_back({k + "Start", p.start});
        s.push_back({k + "End", p.end});
        s.push_back({k + "Size", p.size});
        s.push_back({k + "ID", p.id});
    }
    return s;
}
// Table 0-3, IPL 4-9, swap source 10-199, the 0x524F partition 200-299, swap partition 300-339.
std::vector<PevPart> PevLayout(ULONG swapEnd = 339, ULONG swapSize = 20) {
    // In the last partition, the blocks beyond swapSize are the swap partners. The default leaves
    // 20 of 40; PevLayout(303, 1) leaves three, 300 to 302, which is how the tests below run out
    // of partners.
    return {{0, 3, 2, 0x4D42}, {4, 9, 4, 0}, {10, 199, 150, 0x534F}, {200, 299, 50, 0x524F}, {300, swapEnd, swapSize, 0}};
}
uint32_t Sum(const Bytes& p, size_t at, size_t n) {
    uint32_t s = 0;
    for (size_t i = 0; i < n; ++i) s += p[at + i];
    return s;
}

TEST(PevJob, TablePageSwapAndPartitionChecksPerSocket) {
    SchemeFixture f;
    SchemeJob job;
    job.scheme = kPev;
    job.settings = PevSettings(PevLayout());
    // Socket 4 has a block to swap. In partition 4-9, which has two blocks to spare, socket 3
    // loses block 5 and is refused for that block alone, socket 2 loses three blocks, one too
    // many, and socket 1 loses two, which just fits. The log numbers this partition 1, counting
    // from 0.
    job.bad = {{4, {40}}, {3, {5}}, {2, {6, 7, 8}}, {1, {8, 9}}};
    job.imageAt = {{0, f.Block(1)}, {1, f.Block(2)}, {4, f.Block(5)}, {40, f.Block(3)}, {41, f.Block(4)}};
    const SchemeOutcome o = f.RunJob(job);
    EXPECT_TRUE(o.LogHas("3 socket at least one of blk 27 or 28 is bad!!!\n") ||
                o.LogFind("3 socket at least one of blk 27 or 28 is bad!!!") != "");
    EXPECT_FALSE(o.socket[3].inJob);
    EXPECT_TRUE(o.LogFind("Not enough blocks in partition 1 on SKT 2") != "");
    EXPECT_FALSE(o.socket[2].inJob);
    // Exactly End - Start + 1 - Size bad blocks pass; the partition's last blocks map past it.
    EXPECT_TRUE(o.socket[1].fails.empty());
    EXPECT_EQ(o.socket[1].phys[8], 10u);
    EXPECT_EQ(o.socket[1].phys[40], 40u);
    EXPECT_TRUE(o.socket[4].fails.empty());
    EXPECT_EQ(o.socket[4].phys[40], 300u);
    EXPECT_EQ(o.socket[4].phys[41], 41u);
    EXPECT_EQ(o.socket[4].imageMismatch, (std::vector<uint32_t>{0, 1}));  // the table pages
    for (unsigned s : {4u, 1u}) {
        SCOPED_TRACE(s);
        for (uint32_t blk : {0u, 1u}) {
            const Bytes p = f.DevicePage(s, blk, 0);
            // The offsets in the header match the layout checked below: 0x20 is the start of the
            // bad block table, 0x174 = 372 that of the swap table, and 0x154 = 340 the number of
            // blocks covered, 0 to 339. One byte per block, then two per block, end at 1052.
            EXPECT_EQ(Slice(p, 0, 20), Hex("42 42 4D 00 20 00 00 00 74 01 00 00 54 01 32 00 04 01 3C 00"));
            // Plain byte sums stored as 32-bit words. The third covers bytes 0 to 27 and so
            // includes the first two, which means it has to be computed after them.
            EXPECT_EQ(Slice(p, 20, 4), Le32(Sum(p, 32, 340)));
            EXPECT_EQ(Slice(p, 24, 4), Le32(Sum(p, 372, 680)));
            EXPECT_EQ(Slice(p, 28, 4), Le32(Sum(p, 0, 28)));
            Bytes bbt(340, 0xFF), sw(680, 0xFF);
            if (s == 4) {
                // 0xFF is a good block, 0x01 a bad one in the swap source range, and 0x00, on
                // socket 1, a bad one elsewhere. The swap table has a 16-bit entry per block, so
                // block 40 is at byte 80 and block 300 at byte 600.
                bbt[40] = 0x01;
                sw[80] = 0x2C, sw[81] = 0x01;    // S[40] = 300
                sw[600] = 0x28, sw[601] = 0x00;  // S[300] = 40
            }
            if (s == 1) bbt[8] = bbt[9] = 0x00;  // bad, outside the swap region
            EXPECT_EQ(Slice(p, 32, 340), bbt);
            EXPECT_EQ(Slice(p, 372, 680), sw);
            EXPECT_EQ(Slice(p, 1052, 996), Bytes(996, 0xFF));
            Bytes spare(64, 0xFF);
            for (unsigned i = 0; i < 4; ++i) {
                const Bytes c = RefSmartMediaS(p.data() + 512 * i);
                // Each sector code sits at byte 2 of its 16-byte spare group. The fields in bytes
                // 6 to 15 and the sum at the end must be filled in after the codes, because the
                // sum runs over them.
                std::copy(c.begin(), c.end(), spare.begin() + 2 + 16 * i);
            }
            spare[6] = 0x42, spare[7] = 0x4D, spare[8] = 0x00, spare[9] = 0x00;
            // 0x041C is 1052, the end of the swap table and so the number of main bytes in use.
            spare[12] = 0x1C, spare[13] = 0x04, spare[14] = 0x00, spare[15] = 0x00;
            uint32_t sum = 0;
            for (unsigned i = 0; i < 62; ++i) sum += spare[i];
            spare[62] = uint8_t(sum), spare[63] = uint8_t(sum >> 8);
            EXPECT_EQ(Slice(p, kMain, 64), spare);
            EXPECT_TRUE(f.PageErased(s, blk, 1));  // table blocks: page 0 only
        }
        EXPECT_TRUE(f.PageErased(s, 2, 0));  // the gap before the IPL partition's data
    }
    // The same three entries at absolute page offsets: 72 = 32 + 40, 452 = 372 + 2 x 40 and 972 =
    // 372 + 2 x 300.
    EXPECT_EQ(f.DevicePage(4, 0, 0)[72], 0x01);
    EXPECT_EQ(Slice(f.DevicePage(4, 0, 0), 452, 2), Hex("2C 01"));
    EXPECT_EQ(Slice(f.DevicePage(4, 0, 0), 972, 2), Hex("28 00"));
}

// The table pages are the scheme's own: written before the job, they reach a table partition
// that lies wholly past a short image. Data 0-9, table 10-13 (two table blocks), IPL 14-19.
TEST(PevJob, AShortImageStillGetsTheTablePages) {
    SchemeFixture f;
    SchemeJob job;
    job.scheme = kPev;
    job.settings = PevSettings({{0, 9, 4, 0}, {10, 13, 2, 0x4D42}, {14, 19, 4, 0}, {20, 199, 150, 0x534F},
                                {200, 299, 50, 0x524F}, {300, 339, 20, 0}});
    job.imageBlocks = 2;
    job.bad = {{4, {10}}, {3, {40}}};
    const SchemeOutcome o = f.RunJob(job);
    schemetest::ExpectAllOk(o);
    for (unsigned s = 1; s <= 4; ++s) {
        SCOPED_TRACE(s);
        EXPECT_TRUE(o.socket[s].inJob && o.socket[s].fails.empty());
        EXPECT_EQ(o.socket[s].overwrittenPages, 0u);
        EXPECT_TRUE(o.socket[s].imageMismatch.empty());
        // Block 10 is bad on socket 4, so its two table blocks move to 11 and 12; the others use
        // 10 and 11. Both copies carry the same header as in the previous test, since this layout
        // also ends at block 339.
        const uint32_t first = s == 4 ? 11 : 10;
        for (uint32_t blk : {first, first + 1}) {
            EXPECT_EQ(o.socket[s].phys[blk - first + 10], blk);
            const Bytes p = f.DevicePage(s, blk, 0);
            EXPECT_EQ(Slice(p, 0, 20), Hex("42 42 4D 00 20 00 00 00 74 01 00 00 54 01 32 00 04 01 3C 00"));
            EXPECT_EQ(Slice(p, 28, 4), Le32(Sum(p, 0, 28)));
            EXPECT_EQ(p[32 + 40], s == 3 ? 0x01 : 0xFF);  // socket 3: 40 swapped
            EXPECT_TRUE(f.PageErased(s, blk, 1));
        }
        EXPECT_TRUE(f.PageErased(s, first + 2, 0));  // a spare block of the table partition
    }
}

// A swap partner holds the swapped block (the swap table names both directions), so the swap
// partition's own logical block skip-mapped onto it gets no block: left out when empty, the
// socket fails when it holds data.
TEST(PevJob, SwapPartnerIsNotAlsoTheSwapPartitionsBlock) {
    SchemeFixture f;
    SchemeJob job;
    job.scheme = kPev;
    // Table 0-1, IPL 2-5, swap source 6-15, the 0x524F partition 16-19, swap partition 20-27.
    job.settings =
        PevSettings({{0, 1, 2, 0x4D42}, {2, 5, 2, 0}, {6, 15, 6, 0x534F}, {16, 19, 2, 0x524F}, {20, 27, 4, 0}});
    // Block 20 of the image is present but erased and block 21 holds data. This is what separates
    // a swap partner that may be taken silently from one that costs the socket.
    job.imageAt = {{8, f.Block(1)}, {9, f.Block(2)}, {20, Bytes(64 * 2112, 0xFF)}, {21, f.Block(3)}};
    job.bad = {{4, {8}}, {3, {8, 9}}, {2, {8, 20}}};
    const SchemeOutcome o = f.RunJob(job);
    // FailedSockets has bit s - 1 for socket s, so socket 3 is bit 2. The dutMask of a failure
    // report runs the other way, with socket 4 in bit 0.
    EXPECT_EQ(o.FailedSockets(), 1u << 2);
    // Socket 3: partners 20 and 21, and logical 21 holds data.
    EXPECT_TRUE(o.LogHas("Block 21 of the image has data where bad block 9 is swapped to on SKT 3\n"));
    EXPECT_EQ(Head(o.socket[3].phys, 20, 2), (std::vector<ULONG>{kNone, kNone}));
    EXPECT_TRUE(f.PageErased(3, 21, 0));
    struct Row {
        unsigned socket;
        std::vector<ULONG> phys8to9, phys20to22;  // logical 8-9 and 20-22
        uint32_t swapped8, own21;                 // where image blocks 8 and 21 land
    } rows[] = {
        {4, {20, 9}, {kNone, 21, 22}, 20, 21},  // partner 20: the empty logical 20 is left out
        {2, {21, 9}, {kNone, 22, 23}, 21, 22},  // 20 bad: partner 21, onto which logical 20 skips
        {1, {8, 9}, {20, 21, 22}, 8, 21},
    };
    // On the three sockets that stay in, image block 8 must be readable where the swap put it, and
    // image block 21 where the skip inside the swap partition put it. Socket 1 has no bad block
    // and keeps both in place.
    for (const Row& r : rows) {
        SCOPED_TRACE(r.socket);
        EXPECT_TRUE(o.socket[r.socket].fails.empty());
        EXPECT_EQ(Head(o.socket[r.socket].phys, 8, 2), r.phys8to9);
        EXPECT_EQ(Head(o.socket[r.socket].phys, 20, 3), r.phys20to22);
        EXPECT_EQ(f.DeviceBlock(r.socket, r.swapped8), f.ImageBlock(8));
        EXPECT_EQ(f.DeviceBlock(r.socket, r.own21), f.ImageBlock(21));
        EXPECT_EQ(f.DeviceBlock(r.socket, 9), f.ImageBlock(9));
    }
}

// Three partners for four bad blocks: 40, 41 and 42 go to 300, 301 and 302, and 43 finds none.
// Socket 4 is reported once, and its block 43 translates to no block, as does a logical block past
// the device; on socket 3 block 43 is untouched.
TEST(PevDirect, SwapWithoutPartnerFailsTheSocketAndMapsNoBlock) {
    SchemeDriver d;
    for (const auto& kv : PevSettings(PevLayout(303, 1))) d.Set(kv.first, kv.second);
    d.PatternImage(4);
    ASSERT_TRUE(d.Start(kPev, {{4, {40, 41, 42, 43}}}).Ok());
    EXPECT_TRUE(d.EventLogHas("Fetal error, unable find replacment for block: Dut 0 blk 43 => "));
    ASSERT_EQ(d.FailReports().size(), 1u);
    EXPECT_EQ(d.FailReports()[0].address, 0xDEADu);
    EXPECT_EQ(d.FailReports()[0].data, 17);
    EXPECT_EQ(d.FailReports()[0].dutMask, 0x1);
    EXPECT_EQ(d.Translate(40)[4], 300u);
    EXPECT_EQ(d.Translate(42)[4], 302u);
    EXPECT_EQ(d.Translate(43)[4], kNone);
    EXPECT_EQ(d.Translate(43)[3], 43u);
    EXPECT_EQ(d.Translate(1024)[4], kNone);
}

// The table sums over every kind of entry: bad, swapped with a partner, swapped without one,
// bad inside the swap partition; a second scan starts from erased tables.
TEST(PevDirect, TableSumsFollowEveryEntry) {
    SchemeDriver d;
    for (const auto& kv : PevSettings(PevLayout(303, 1))) d.Set(kv.first, kv.second);
    d.PatternImage(4);
    const std::vector<std::map<unsigned, std::vector<uint32_t>>> scans = {
        {{4, {8, 40, 41, 42, 43, 301}}, {2, {12, 300}}},
        {{4, {50}}, {1, {9, 301, 302}}},
    };
    for (size_t n = 0; n < scans.size(); ++n) {
        SCOPED_TRACE(n);
        // The first round starts the scheme, the second reports a new scan to the same object.
        // Socket 2 is listed in the first round but not in the second, where its tables must be
        // fully erased again.
        ASSERT_TRUE((n == 0 ? d.Start(kPev, scans[n]) : d.ReportBad(scans[n])).Ok());
        const PageOut p = d.PageData(0, 0);
        ASSERT_EQ(p.mode, BadBlockMgr::DATA_MODE_PER_DUT);
        for (unsigned s = 1; s <= 4; ++s) {
            SCOPED_TRACE(s);
            const Bytes& pg = p.socket[s];
            EXPECT_EQ(Slice(pg, 20, 4), Le32(Sum(pg, 32, 340)));
            EXPECT_EQ(Slice(pg, 24, 4), Le32(Sum(pg, 372, 680)));
            EXPECT_EQ(Slice(pg, 28, 4), Le32(Sum(pg, 0, 28)));
            if (scans[n].count(s) == 0) {
                EXPECT_EQ(Slice(pg, 32, 1020), Bytes(1020, 0xFF));
            }
        }
        if (n != 0) continue;
        // Socket 4: 40 and 41 go to 300 and 302 (301 is bad), 42 and 43 find none.
        const Bytes& pg = p.socket[4];
        // Blocks 42 and 43 are marked 0x01 like the swapped ones although they got no partner;
        // their swap entries stay FF FF. In the swap partition 300 and 302 point back to 40 and
        // 41, and the bad block 301 between them has entry 0.
        EXPECT_EQ(Slice(pg, 32 + 40, 4), Hex("01 01 01 01"));
        EXPECT_EQ(Slice(pg, 372 + 80, 8), Hex("2C 01 2E 01 FF FF FF FF"));
        EXPECT_EQ(Slice(pg, 372 + 600, 6), Hex("28 00 00 00 29 00"));
    }
}

// Most rows start from the valid layout and change a single thing. The table partition and the
// 0x524F partition are known by their ID, so clearing the first, or moving the second to partition
// 16, is refused. The end 1024 is one past the last block of the device.
TEST(PevDirect, LayoutsItRefuses) {
    std::vector<PevPart> noTable = PevLayout();
    noTable[0].id = 0;
    std::vector<PevPart> lastPre = PevLayout();
    lastPre[3].id = 0;
    std::vector<PevPart> sixteen(16, PevPart{0xFFFFFFFFu, 0xFFFFFFFFu, 0, 0});
    for (size_t k = 0; k < 5; ++k) sixteen[k] = lastPre[k];
    sixteen[15] = {400, 409, 5, 0x524F};
    std::vector<PevPart> pastEnd = PevLayout();
    pastEnd[4].end = 1024;
    std::vector<PevPart> inverted = PevLayout();
    inverted[1] = {9, 4, 4, 0};
    std::vector<PevPart> overlap = PevLayout();
    overlap[0] = {0, 9, 8, 0x4D42};
    overlap[1] = {5, 19, 8, 0x1111};
    overlap[2] = {20, 199, 150, 0x534F};
    std::vector<PevPart> overlapLater = PevLayout();
    // Partition 5 now starts inside partition 3, not just against its direct neighbour. The
    // message names partition 3 because it is the lowest numbered one whose end, 199, is at or
    // past 150.
    overlapLater[4] = {150, 339, 20, 0};
    struct Row {
        const char* name;
        Settings s;
        UINT code;
        const char* msg;
    } rows[] = {
        {"no table partition", PevSettings(noTable), 553, "Error : at least One of partition is incorrect\n"},
        {"0x524F on partition 16", PevSettings(sixteen), 553, "Error : at least One of partition is incorrect\n"},
        {"end at the device size", PevSettings(pastEnd), 553, "Partition End Address exceeds device ID."},
        {"start after end", PevSettings(inverted), 553, "PEV Partition 2: Start 9, End 4 and Size 4 do not fit"},
        {"table and IPL overlap", PevSettings(overlap), 553,
         "PEV Partition 2 Start = 5 lies at or before PEV Partition 1 End = 9: partitions overlap."},
        {"a later partition inside an earlier one", PevSettings(overlapLater), 553,
         "PEV Partition 5 Start = 150 lies at or before PEV Partition 3 End = 199: partitions overlap."},
        {"missing key", Without(PevSettings(PevLayout()), "PEV Partition 3 ID"), 553, "Missing parameter: PEV Partition 3 ID"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        SchemeDriver d;
        for (const auto& kv : r.s) d.Set(kv.first, kv.second);
        ASSERT_TRUE(d.Build(kPev).Ok());
        const Call c = d.Init();
        EXPECT_EQ(c.code, r.code);
        EXPECT_EQ(c.message, r.msg);
        if (std::string(r.name) == "0x524F on partition 16") {
            EXPECT_TRUE(d.EventLogHas("Please Add SBT area"));
        }
    }
    SchemeDriver small(Geometry::SmallPage());
    for (const auto& kv : PevSettings(PevLayout())) small.Set(kv.first, kv.second);
    ASSERT_TRUE(small.Build(kPev).Ok());
    EXPECT_EQ(small.Init().code, 552u);
}

// ---- Pair skip with table pages (0xB7) --------------------------------------------------------
// 4096 + 128-byte pages, 128 pages per block, 4096 blocks; defaults T = 64 (table blocks
// 64-71), partition 1 of 3776 blocks, data from block 112, 208 free blocks.

Geometry PairGeometry() {
    // A block of this device is 128 x 4224 bytes, and the spare area of a page has eight 16-byte
    // records, one per 512-byte sector.
    Geometry g;
    g.blocks = 4096;
    g.pagesPerBlock = 128;
    g.mainBytes = 4096;
    g.spareBytes = 128;
    return g;
}
// Block numbers and counters lie in the table pages as four bytes, low byte first. The upper two
// are zero, which suffices for 4096 blocks.
Bytes MapWord(ULONG b) { return {uint8_t(b), uint8_t(b >> 8), 0, 0}; }

// The page the test expects: the image page with map words put in and the codes of the
// given sectors recomputed.
struct PairPage {
    Bytes p;
    // Changes four main bytes and leaves the codes as they were, so Codes must run after the last
    // Word for the sectors that were touched.
    void Word(size_t at, ULONG v) {
        const Bytes w = MapWord(v);
        std::copy(w.begin(), w.end(), p.begin() + long(at));
    }
    void Codes(const std::vector<unsigned>& sectors) {
        // The code covers 515 bytes: the sector and the first three bytes of its spare record. The
        // 13 code bytes fill the rest of the record, 3 + 13 = 16.
        for (unsigned k : sectors) {
            Bytes m = Slice(p, 512 * k, 512);
            const Bytes sp = Slice(p, 4096 + 16 * k, 3);
            m.insert(m.end(), sp.begin(), sp.end());
            const Bytes c = RefBch13(m.data());
            std::copy(c.begin(), c.end(), p.begin() + 4096 + 16 * k + 3);
        }
    }
};

TEST(PairSkipDirect, PairsCountersAndPatchedTablePages) {
    const Geometry g = PairGeometry();
    SchemeDriver d(g);
    std::map<uint32_t, Bytes> blocks;
    for (uint32_t b = 64; b < 72; ++b) {
        blocks[b] = d.PatternBlock(b);
        // Spare bytes the code covers besides the sector.
        for (uint32_t pg = 0; pg < 128; ++pg)
            for (uint32_t k = 0; k < 8; ++k) blocks[b][pg * 4224 + 4096 + 16 * k] = uint8_t(pg + k);
    }
    d.ImageBlocksAt(73, blocks);
    ASSERT_TRUE(d.Start(kPair, {{4, {65}}, {3, {100, 101}}, {2, {500}}}).Ok());
    EXPECT_TRUE(d.FailReports().empty());
    EXPECT_EQ(d.ProgBlocks(), 3888u);
    // Blocks are used in pairs, an even block and the next one. With 65 bad, 64 is given up too,
    // and logical 64 and 65 land on 66 and 67. On socket 3 both bad blocks belong to one pair, so
    // the shift is two blocks as well.
    EXPECT_EQ(d.PhysMap(4, 63, 67), (std::vector<ULONG>{63, 66, 67, 68}));
    EXPECT_EQ(d.PhysMap(3, 98, 103), (std::vector<ULONG>{98, 99, 102, 103, 104}));
    EXPECT_TRUE(d.EventLogHas("Partition 1 nStart Block = 0x40, Length = 0xec0, Free Block Num = 0xD0,"));
    for (const auto& e : d.host().BlockSelectEvents())
        if (e.what == sim::HostStandIn::BlockSelectEvent::SET) {
            EXPECT_TRUE(e.kind == 1 && e.on == 0 && e.block < 64);
        }

    struct Sock {
        unsigned s;
        // Counted in blocks, but a bad block costs its whole pair: each of the first three sockets
        // has 2 bad and 4096 - 64 - 2 = 4030 free. The 208 free blocks are 104 pairs, one fewer
        // where a pair was lost.
        ULONG bad, free, sparePairs;
    } socks[] = {{4, 2, 4030, 103}, {3, 2, 4030, 103}, {2, 2, 4030, 103}, {1, 0, 4032, 104}};
    for (const Sock& k : socks) {
        SCOPED_TRACE(k.s);
        const PageOut e = d.PageData(64, 0), o = d.PageData(64, 1);
        ASSERT_TRUE(e.call.Ok() && o.call.Ok());
        EXPECT_EQ(e.mode, BadBlockMgr::DATA_MODE_PER_DUT);
        // The map words are expected as Translate gives them on this socket. The literal numbers
        // in the PhysMap checks above and in the first-word check below tie that translation to
        // fixed values.
        const auto phys = [&](ULONG l) { return d.Translate(l)[k.s]; };
        PairPage want{Slice(d.Image(), 64 * g.BlockBytes(), 4224)};
        for (unsigned m = 0; m < 24; ++m) want.Word(12 + 4 * m, phys(64 + 2 * m));
        for (unsigned m = 0; m < 8; ++m) want.Word(1208 + 4 * m, phys(112 + 2 * m));
        want.Word(1804, phys(64));
        want.Word(3284, k.free);
        want.Word(3288, k.bad);
        // The sectors follow from the offsets written: 12 to 107 lie in sector 0, 1208 to 1239 in
        // sector 2, 1804 in sector 3, and 3284 to 3291 in sector 6. The other sectors must keep
        // the codes of the image.
        want.Codes({0, 2, 3, 6});
        EXPECT_EQ(e.socket[k.s], want.p);
        EXPECT_EQ(Slice(e.socket[k.s], 12, 4), MapWord(k.s == 4 ? 66 : 64));
        PairPage odd{Slice(d.Image(), 64 * g.BlockBytes() + 4224, 4224)};
        for (unsigned m = 0; m < 8; ++m) odd.Word(16 + 4 * m, phys(112 + 2 * m));
        odd.Codes({0});
        EXPECT_EQ(o.socket[k.s], odd.p);

        // Slot 235 on page 86 of blocks 70 and 71: the spare-pair list, every sector coded.
        for (uint32_t blk : {70u, 71u}) {
            // A slot describes 8 data pairs, so 3776 blocks make slots 0 to 235, and 64 slots fit
            // on the even pages of a block. 235 = 3 x 64 + 43 leads to block pair 70 and 71, page
            // 86.
            const PageOut last = d.PageData(blk, 86);
            ASSERT_TRUE(last.call.Ok());
            PairPage w{Slice(d.Image(), blk * g.BlockBytes() + 86 * 4224, 4224)};
            for (unsigned m = 0; m < 24; ++m) w.Word(12 + 4 * m, phys(64 + 2 * m));
            for (unsigned m = 0; m < 8; ++m) w.Word(1208 + 4 * m, phys(112 + 16 * 235 + 2 * m));
            w.Word(1804, phys(70));
            w.Word(2256, k.sparePairs);
            // The list starts at logical block 3888, right after the data. 103 words from byte
            // 2260 reach into sector 5, and with the other fields each of the eight sectors is
            // touched, so all are recoded.
            for (unsigned m = 0; m < k.sparePairs; ++m) w.Word(2260 + 4 * m, phys(3888 + 2 * m));
            w.Word(3284, k.free);
            w.Word(3288, k.bad);
            w.Codes({0, 1, 2, 3, 4, 5, 6, 7});
            EXPECT_EQ(last.socket[k.s], w.p) << blk;
        }
    }
    // Pages past slot 235 and blocks outside the table partition are the image pages.
    for (const auto& bp : std::vector<std::pair<ULONG, ULONG>>{{70, 88}, {71, 127}, {72, 0}}) {
        const PageOut p = d.PageData(bp.first, bp.second);
        ASSERT_TRUE(p.call.Ok());
        EXPECT_EQ(p.mode, BadBlockMgr::DATA_MODE_SAME) << bp.first << " " << bp.second;
    }
}

// Start 64 and length 4032 reach exactly to block 4096 with no free blocks. One bad block then
// costs a pair, and the last logical block has no place on socket 2, while socket 1 without bad
// blocks still maps it to itself.
TEST(PairSkipDirect, PartitionThatDoesNotFitFailsTheSocket) {
    SchemeDriver d(PairGeometry());
    d.Set("SPWT:Free Block Numer", 0);
    d.Set("SPWT:Table Partition Block Number", 4032);
    d.ImageBlocksAt(1, {});
    ASSERT_TRUE(d.Start(kPair, {{2, {500}}}).Ok());
    EXPECT_TRUE(d.EventLogHas("Not enough blocks in partition 1 on DUT2 "));
    ASSERT_EQ(d.FailReports().size(), 1u);
    EXPECT_EQ(d.FailReports()[0].dutMask, 0x4);
    EXPECT_EQ(d.Translate(4095)[2], kNone);
    EXPECT_EQ(d.Translate(4095)[1], 4095u);
}

TEST(PairSkipDirect, RefusedHostMemoryIsRefusedWith553) {
    uint64_t count = 0;
    {
        SchemeDriver d(PairGeometry());
        ASSERT_TRUE(d.Build(kPair).Ok());
        const uint64_t before = d.host().MemAllocCount();
        ASSERT_TRUE(d.Init().Ok());
        // A first, undisturbed Init counts its allocations; the loop below then refuses each of
        // them in turn on a fresh scheme. The exact count is asserted first, so an added
        // allocation shows up here.
        count = d.host().MemAllocCount() - before;
    }
    ASSERT_EQ(count, 8u);  // a page buffer and a map per socket
    for (uint64_t nth = 1; nth <= count; ++nth) {
        SCOPED_TRACE(nth);
        SchemeDriver d(PairGeometry());
        ASSERT_TRUE(d.Build(kPair).Ok());
        d.host().MemAllocFailNth(nth);
        const Call c = d.Init();
        EXPECT_EQ(c.code, 553u);
        EXPECT_EQ(c.message, "No Enough memory allocated\n");
        // What was allocated before the refusal goes back with the scheme.
        EXPECT_TRUE(d.Destroy().Ok());
        EXPECT_EQ(d.host().MemLeakReport(), "");
    }
}

// 514 free blocks are 257 pairs, one more than the page can list. The partition of 3900 blocks
// from block 64 would end at 3964, past 3888, where the 208 free blocks begin.
TEST(PairSkipDirect, ShapesAndSettingsItRefuses) {
    {
        SchemeDriver d;  // this device: 2048 + 64 bytes, 64 pages
        ASSERT_TRUE(d.Build(kPair).Ok());
        const Call c = d.Init();
        EXPECT_EQ(c.code, 552u);
        EXPECT_EQ(c.message, "table pages need 4096 + 128-byte pages and 128 pages per block, the device has 2048 + 64 and 64");
    }
    struct Row {
        const char* name;
        Settings s;
        const char* msg;
    } rows[] = {
        {"free list off the page", {{"SPWT:Free Block Numer", 514}},
         "'SPWT:Free Block Numer' 514: at most 4096 blocks, and the page lists 256 pairs"},
        {"partition into the free blocks", {{"SPWT:Table Partition Block Number", 3900}},
         "'SPWT:Table Partition Start Block' 64 and 'SPWT:Table Partition Block Number' 3900: the partition must "
         "hold the 8 table blocks below the 208 free blocks"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        SchemeDriver d(PairGeometry());
        for (const auto& kv : r.s) d.Set(kv.first, kv.second);
        ASSERT_TRUE(d.Build(kPair).Ok());
        const Call c = d.Init();
        EXPECT_EQ(c.code, 553u);
        EXPECT_EQ(c.message, r.msg);
    }
}

// ---- Failure reports the host refuses ---------------------------------------------------------
// A host that answers 0 to a socket-failure report ends the job: the scan's notification
// returns 1. A host that answers "continue" keeps it going (0).

TEST(OwnFormatRefusedReports, HostAnswerZeroEndsTheScan) {
    struct Row {
        const char* name;
        ULONG scheme;
        Geometry g;
        Settings s;
        std::map<unsigned, std::vector<uint32_t>> bad;
        ULONG address;
        u16 data;
        // One bit per DUT with socket 4 in bit 0, so socket 3 is 0x2 and socket 2 is 0x4.
        UCHAR dutMask;
        const char* line;
    } rows[] = {
        {"PEV IPL block bad", kPev, Geometry(), PevSettings(PevLayout()), {{3, {5}}}, 0, 1, 0x2,
         "3 socket at least one of blk 27 or 28 is bad!!!\n"},
        {"PEV partition short", kPev, Geometry(), PevSettings(PevLayout()), {{2, {6, 7, 8}}}, 0, 1, 0x4,
         "Not enough blocks in partition 1 on SKT 2 \n"},
        {"PEV swap without partner", kPev, Geometry(), PevSettings(PevLayout(303, 1)), {{4, {40, 41, 42, 43}}}, 0xDEAD,
         17, 0x1, "Fetal error, unable find replacment for block: Dut 0 blk 43 => \n"},
        {"0xb7 partition 1 short", kPair, PairGeometry(),
         {{"SPWT:Free Block Numer", 0}, {"SPWT:Table Partition Block Number", 4032}}, {{2, {500}}}, 0, 1, 0x4,
         "Not enough blocks in partition 1 on DUT2 \n"},
        {"0x131 more than 512 entries", kBch7, Bch7ManyBad(), {}, {{4, Range(4, 517)}}, 0, 1, 0x1,
         "Too many bad blocks for the table page on Skt4: 513, max 512"},
    };
    for (const Row& r : rows) {
        // The same scan runs under both answers. Log line and report must be identical, with a
        // single report per row; the answer changes just the return value. A refused report is no
        // exception either, so the call itself succeeds in both cases.
        for (const auto policy : {sim::HostStandIn::FailPolicy::Continue, sim::HostStandIn::FailPolicy::Stop}) {
            const bool stop = policy == sim::HostStandIn::FailPolicy::Stop;
            SCOPED_TRACE(std::string(r.name) + (stop ? ", host stops" : ", host continues"));
            SchemeDriver d(r.g);
            for (const auto& kv : r.s) d.Set(kv.first, kv.second);
            d.ImageBlocksAt(r.scheme == kBch7 ? 4 : 1, {});  // 0x131 builds on image blocks 0-3
            d.host().FailPolicySet(policy);
            const Call c = d.Start(r.scheme, r.bad);
            ASSERT_TRUE(c.Ok()) << c.Text();
            EXPECT_EQ(c.result, stop ? 1 : 0);
            EXPECT_TRUE(d.EventLogHasLine(r.line));
            ASSERT_EQ(d.FailReports().size(), 1u);
            const sim::HostStandIn::FailReport& f = d.FailReports()[0];
            EXPECT_EQ(f.op, AlgorithmTypes::READ);
            EXPECT_EQ(f.dutMask, r.dutMask);
            EXPECT_EQ(f.address, r.address);
            EXPECT_EQ(f.data, r.data);
        }
    }
}

}  // namespace
