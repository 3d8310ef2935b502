#include "EccBchCodes.h"

#include <cstring>

#include "EccAssert.h"

namespace {

const u32 FIELD_A = 0x201B;  // x^13 + x^4 + x^3 + x + 1
const u32 FIELD_B = 0x2E91;  // x^13 + x^11 + x^10 + x^9 + x^7 + x^4 + 1
const u32 FIELD_14 = 0x4443; // x^14 + x^10 + x^6 + x + 1
// Longest messages the codes take: 8 max + parity bits <= 8191.
const u32 MAX_T8 = 1010;
const u32 MAX_T4 = 1016;

// n bytes (a multiple of 2) with the bytes of every 16-bit word exchanged and, with
// invert, complemented: little-endian words read from bit 15 down become bytes read
// from bit 7 down.
void SwapWords(const UCHAR* src, UCHAR* dst, u32 n, bool invert) {
    const u32 inv = invert ? 0xFFFFFFFFu : 0u;
    u32 i = 0;
    for (; i + 4 <= n; i += 4) {
        u32 w;
        std::memcpy(&w, src + i, 4);
        w = ((w >> 8) & 0x00FF00FFu) | ((w << 8) & 0xFF00FF00u);
        w ^= inv;
        std::memcpy(dst + i, &w, 4);
    }
    for (; i + 2 <= n; i += 2) {
        dst[i] = UCHAR(src[i + 1] ^ inv);
        dst[i + 1] = UCHAR(src[i] ^ inv);
    }
}

}  // namespace

const BchEncoder& BchM13T8Lsb() {
    static const BchEncoder e(FIELD_A, 8, MAX_T8, BchEncoder::LSB_FIRST);
    return e;
}
const BchEncoder& BchM13T8Msb() {
    static const BchEncoder e(FIELD_A, 8, MAX_T8, BchEncoder::MSB_FIRST);
    return e;
}
const BchEncoder& BchM13T4Msb() {
    static const BchEncoder e(FIELD_A, 4, MAX_T4, BchEncoder::MSB_FIRST);
    return e;
}
const BchEncoder& BchM13T4Lsb() {
    static const BchEncoder e(FIELD_A, 4, MAX_T4, BchEncoder::LSB_FIRST);
    return e;
}
const BchEncoder& BchM13T4bMsb() {
    static const BchEncoder e(FIELD_B, 4, MAX_T4, BchEncoder::MSB_FIRST);
    return e;
}

void BCH_8bits_m13(const UCHAR* data, UCHAR* parity, int flag) {
    if (flag == 0)
        BchM13T8Lsb().Encode(data - 10, 522, parity);
    else
        BchM13T8Lsb().Encode(data, 512, parity);
}

void Ecc_13B_BCH(const UCHAR* data, UCHAR* code13) {
    UCHAR m[ECC13B_DATA_BYTES];
    for (u32 i = 0; i < 512; i += 2) {
        m[i] = data[i + 1];
        m[i + 1] = data[i];
    }
    m[512] = data[514];
    m[513] = data[513];
    m[514] = data[512];
    UCHAR p[ECC13B_CODE_BYTES];
    if (!BchM13T8Lsb().Encode(m, ECC13B_DATA_BYTES, p)) std::memset(p, 0, sizeof p);
    // The encoder gives x^103 first (byte 0 bit 0); the code wants x^0 there.
    for (u32 k = 0; k < ECC13B_CODE_BYTES; ++k) {
        UCHAR b = p[ECC13B_CODE_BYTES - 1 - k], r = 0;
        for (int j = 0; j < 8; ++j) r = UCHAR(r | (((b >> j) & 1) << (7 - j)));
        code13[k] = r;
    }
}

void Compute512_ECC_TYPE_18(const UCHAR* data, UCHAR* check) { BchM13T8Msb().Encode(data, 512, check); }

void bch_ecc(const UCHAR* data, UCHAR* parity) { Compute512_ECC_TYPE_18(data, parity); }

void CalcECC(const UCHAR* main, UCHAR* check) {
    for (u32 s = 0; s < 4; ++s) Compute512_ECC_TYPE_18(main + 512 * s, check + 14 * s);
}

void ECC_Skip_MX51_14BYTE(const UCHAR* src, UCHAR* code) {
    UCHAR d[524];
    SwapWords(src, d, 524, true);
    UCHAR p[13];
    BchM13T8Msb().Encode(d, 524, p);
    // p[0] = x^103 .. x^96, the high byte of word 0; p[12] = x^7 .. x^0.
    for (u32 w = 0; w < 6; ++w) {
        code[2 * w] = UCHAR(~p[2 * w + 1]);
        code[2 * w + 1] = UCHAR(~p[2 * w]);
    }
    code[12] = 0xFF;
    code[13] = UCHAR(~p[12]);
}

void ECC_Skip_iMX51_8BYTE(const UCHAR* data, UCHAR* out) {
    UCHAR d[520];
    SwapWords(data, d, 520, true);
    UCHAR p[7];
    BchM13T4Msb().Encode(d, 520, p);
    // V from the top: the 52 check bits as the stream gives them, complemented, then
    // ones; the four zero bits that end p[6] become part of the padding.
    UCHAR v[8];
    for (u32 i = 0; i < 7; ++i) v[i] = UCHAR(~p[i]);
    v[7] = 0xFF;
    for (u32 w = 0; w < 4; ++w) {
        out[2 * w] = v[2 * w + 1];
        out[2 * w + 1] = v[2 * w];
    }
}

void BCH_4bits_m13(const UCHAR* data, UCHAR* out, int dataBytes, int outBytes) {
    ECC_ASSERT((dataBytes & 1) == 0);
    ECC_ASSERT(dataBytes >= 0 && u32(dataBytes) <= MAX_T4);
    ECC_ASSERT(outBytes >= 0 && outBytes <= 8);
    UCHAR p[8] = {};
    BchM13T4bMsb().Encode(data, u32(dataBytes), p);  // p[7] stays 0: the padding
    std::memset(out, 0, size_t(outBytes));
    std::memcpy(out, p, size_t(outBytes & ~1));
}

void CalculateECC(UCHAR* ecc, const UCHAR* data, int n) {
    ECC_ASSERT(n >= 0 && u32(n) <= MAX_T4);
    BchM13T4Msb().Encode(data, u32(n), ecc);
}

void enc_reg(ULONG length, const UCHAR* data, UCHAR* code) {
    ECC_ASSERT(length <= MAX_T4);
    // r = D x^52 mod g (52 bits), as the t = 4 code has it.
    UCHAR p[7];
    BchM13T4Msb().Encode(data, length, p);
    u64 r = 0;
    for (u32 i = 0; i < 7; ++i) r = (r << 8) | p[i];
    r >>= 4;
    // a = D x^53 mod g.
    const u64 G = 0x14523043AB86ABull, LOW52 = (u64(1) << 52) - 1;
    u64 a = (r << 1) & LOW52;
    if (r >> 51 & 1) a ^= G & LOW52;
    // The remainder by (x + 1) g is a or a + g, whichever has D's parity at x = 1 (g(1) = 1).
    u32 x4 = 0;
    ULONG i = 0;
    for (; i + 4 <= length; i += 4) {
        u32 v;
        std::memcpy(&v, data + i, 4);
        x4 ^= v;
    }
    UCHAR x = UCHAR(x4 ^ (x4 >> 8) ^ (x4 >> 16) ^ (x4 >> 24));
    for (; i < length; ++i) x ^= data[i];
    u64 w = a;
    for (u32 s = 32; s; s >>= 1) w ^= w >> s;
    x ^= x >> 4;
    x ^= x >> 2;
    x ^= x >> 1;
    if (((x ^ UCHAR(w)) & 1) != 0) a ^= G;
    const u64 v = a << 3;
    for (u32 i = 0; i < 7; ++i) code[i] = UCHAR(v >> (8 * (6 - i)));
}

void make_ecc_512_4bit_v31(UCHAR* sector) {
    UCHAR p[7];
    BchM13T4Lsb().Encode(sector, 520, p);
    std::memcpy(sector + 520, p, 6);
    sector[526] = UCHAR((sector[526] & 0xF0) | (p[6] & 0x0F));
}

void iGenBch(const UCHAR* message, UCHAR* parity) {
    static const BchEncoder e(FIELD_14, 12, IGENBCH_MESSAGE_BYTES, BchEncoder::LSB_FIRST);
    // The code is fixed and checked by the tests; an unusable encoder leaves zero parity
    // rather than stale bytes.
    if (!e.Encode(message, IGENBCH_MESSAGE_BYTES, parity)) std::memset(parity, 0, IGENBCH_PARITY_BYTES);
}
