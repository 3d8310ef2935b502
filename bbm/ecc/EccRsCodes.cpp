/*
 * Wraps two byte layouts around the shared Reed-Solomon encoder: one regroups 519 complemented
 * bytes into nine-bit symbols, the other feeds 512 bytes as one symbol each. Each path runs
 * through a static encoder built on first use, then repacks the checks into bytes, in opposite
 * symbol orders. The exported log tables and the field class hold tables of their own, apart from
 * the encoder's.
 */
#include "EccRsCodes.h"

#include "EccAssert.h"

namespace {

// GF(2^9) tables in the form the spare code's users index them, built at compile time.
struct Gf9Tables {
    s32 pow[512];
    s32 log[512];
    constexpr Gf9Tables() : pow(), log() {
        s32 x = 1;
        for (s32 i = 0; i < 511; ++i) {
            pow[i] = x;
            if (i > 0) log[x] = i;
            x <<= 1;
            // 0x211 includes bit 9, so the XOR also removes the overflow: 0x100 doubles to 0x200
            // and becomes 0x011.
            if (x & 0x200) x ^= 0x211;
        }
        pow[511] = 1;
        log[0] = 0;
        log[1] = 511;
    }
};
constexpr Gf9Tables kGf9;

const u32 SPARE_SYMBOLS = 462;  // 519 bytes: 461 full symbols and one of three bits
const u32 SPARE_MAX_PAIRS = 8;

// Symbols in[count - 1] first down to in[0], nine bits each from bit 0, into bytes.
void PackNine(const unsigned int* in, u32 count, UCHAR* out, u32 bytes) {
    u32 acc = 0, bits = 0, o = 0;
    for (u32 j = 0; j < count && o < bytes; ++j) {
        acc |= (in[count - 1 - j] & 0x1FFu) << bits;
        bits += 9;
        while (bits >= 8 && o < bytes) {
            out[o++] = UCHAR(acc);
            acc >>= 8;
            bits -= 8;
        }
    }
    if (o < bytes) out[o] = UCHAR(acc);
}

void SpareCheck(const UCHAR* data, unsigned int r[8]) {
    u16 sym[SPARE_SYMBOLS];
    u32 acc = 0, bits = 0, k = 0;
    for (u32 i = 0; i < 519; ++i) {
        acc |= u32(data[i] ^ 0xFF) << bits;
        bits += 8;
        // At most 8 bits are pending when a byte arrives, so one symbol per byte is enough. The
        // 519 bytes are 4152 bits: 461 full symbols and 3 bits left over.
        if (bits >= 9) {
            sym[k++] = u16(acc & 0x1FF);
            acc >>= 9;
            bits -= 9;
        }
    }
    sym[k] = u16(acc);  // the last three bits
    u16 check[8];
    RsSpare9().Encode(sym, SPARE_SYMBOLS, check);
    for (u32 i = 0; i < 8; ++i) r[i] = check[i];
}

}  // namespace

const s32 (&dec2gf)[512] = kGf9.pow;
const s32 (&gf2dec)[512] = kGf9.log;

const RsEncoder& RsSpare9() {
    static const RsEncoder e(0x211, 8, 1, SPARE_SYMBOLS);
    return e;
}

const RsEncoder& RsSector10() {
    static const RsEncoder e(0x409, 8, 1, 512);
    return e;
}

int calc_spare(char flag, int pairs, const unsigned int* parity, UCHAR* buffer) {
    ECC_ASSERT(pairs >= 0 && pairs <= 8);
    UCHAR t[SPARE_MAX_PAIRS * 18 / 8];
    // A pair is 18 bits, rounded down to whole bytes: 1 pair gives 2 bytes and drops 2 bits, 8
    // pairs fill all 18 bytes of t.
    const u32 bytes = u32(9 * pairs) / 4;
    PackNine(parity, u32(2 * pairs), t, bytes);
    if (flag == 0)
        for (u32 j = 0; j < bytes; ++j) buffer[519 + j] = UCHAR(t[j] ^ 0xFF);
    return 0;
}

void calc_ecc_code(const UCHAR* data, UCHAR* code) {
    unsigned int r[8];
    SpareCheck(data, r);
    PackNine(r, 8, code, 9);
    for (u32 j = 0; j < 9; ++j) code[j] ^= 0xFF;
}

int calc_ecc(const UCHAR* data, UCHAR* spare) {
    // Spare bytes 0-6 enter the code through data[512 .. 518], not through spare, so a caller with
    // separate buffers must have them there first.
    calc_ecc_code(data, spare + 7);
    return 0;
}

// ---- GF(2^m) -----------------------------------------------------------------------------

BinaryGaloisField::BinaryGaloisField(u32 m)
    : m_primitivePoly(0), m_primitiveElement(2), m_q(0), m_m(m) {
    ECC_ASSERT(m >= 2 && m <= 16);
    static const u32 kPoly[17] = {0,     0,     0x7,    0xB,    0x13,   0x25,   0x43,   0x89,  0x11D,
                                  0x211, 0x409, 0x805, 0x1053, 0x201B, 0x4443, 0x8003, 0x1100B};
    m_primitivePoly = kPoly[m];
    m_q = 1u << m;
    m_elements.resize(m_q);
    m_powers.resize(m_q);
    m_logs.assign(m_q, 0);
    for (u32 i = 0; i < m_q; ++i) m_elements[i] = USHORT(i);
    m_powers[0] = 1;
    for (u32 i = 1; i < m_q; ++i) {
        m_powers[i] = USHORT(Multiply(m_powers[i - 1], m_primitiveElement));
        m_logs[m_powers[i]] = USHORT(i);
    }
    m_logs[0] = 1;
}

ULONG BinaryGaloisField::Multiply(ULONG a, ULONG b) const {
    const u64 aa = a & 0xFFFFu;
    u64 p = 0;
    for (u32 i = 0; i < 32; ++i)
        if ((b >> i) & 1) p ^= aa << i;
    // Runs from the top down because each XOR clears its own bit but may set lower ones.
    for (u32 bit = 47; bit >= m_m; --bit)
        if ((p >> bit) & 1) p ^= u64(m_primitivePoly) << (bit - m_m);
    return ULONG(p);
}

ULONG BinaryGaloisField::AlphaFromIndex(ULONG i) const { return m_powers[i % (m_q - 1)]; }

ULONG BinaryGaloisField::Order(ULONG x) {
    ULONG o = 0;
    while (x >>= 1) ++o;
    return o;
}

// ---- (520, 512) sector code ----------------------------------------------------------------

ReedSolomonCode::ReedSolomonCode() : n(520), k(512), t(4), generator(), field(10) {
    generator[0] = 1;
    for (u32 i = 1; i <= 2 * t; ++i) {
        const ULONG root = field.AlphaFromIndex(i);
        generator[i] = 1;
        // Descending j keeps generator[j - 1] at its value from the previous round. For i = 2 the
        // root is 4: generator[1] = 1 * 4 ^ 2 = 6, then generator[0] = a^3 = 8, which is (x + 2)(x
        // + 4).
        for (u32 j = i - 1; j >= 1; --j)
            generator[j] = (generator[j] ? u32(field.Multiply(generator[j], root)) : 0u) ^ generator[j - 1];
        generator[0] = u32(field.AlphaFromIndex(i * (i + 1) / 2));
    }
}

void ReedSolomonCode::CheckBytes(const UCHAR* data, UCHAR* check) const {
    u16 r[8];
    RsSector10().Encode(data, 512, r);
    u32 acc = 0, bits = 0, o = 0;
    for (u32 i = 0; i < 8; ++i) {
        acc |= u32(r[i] & 0x3FF) << bits;
        // The bits left over run 2, 4, 6, 0, so eight symbols fill exactly ten bytes.
        for (bits += 10; bits >= 8; bits -= 8) {
            check[o++] = UCHAR(acc);
            acc >>= 8;
        }
    }
}
