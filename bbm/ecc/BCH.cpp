#include "BCH.h"

#include <vector>

#include "Kernel.h"

s32 BCH::exp2IntConversionTable[BCH::FIELD_SIZE];
s32 BCH::root[BCH::NUM_ROOTS];

namespace {

bool BuildStaticTables() {
    s32 x = 1;
    for (s32 i = 0; i < BCH::ZERO; ++i) {
        BCH::exp2IntConversionTable[i] = x;
        x <<= 1;
        if (x & 0x8000) x ^= BCH::FIELD_POLY;
    }
    BCH::exp2IntConversionTable[BCH::ZERO] = 0;

    std::vector<u8> inSet(BCH::ZERO, 0);
    for (s32 j = 1; j <= 32; ++j)
        for (s32 r = j, c = 0; c < 15; ++c, r = (2 * r) % BCH::ZERO) inSet[r] = 1;
    s32 k = 0;
    for (s32 j = 1; j <= 32; ++j) BCH::root[k++] = j;
    for (s32 r = 33; r < BCH::ZERO && k < BCH::NUM_ROOTS; ++r)
        if (inSet[r]) BCH::root[k++] = r;
    return k == BCH::NUM_ROOTS;
}

}  // namespace

BCH::BCH() : m_encoder(FIELD_POLY, 16, DATA_BYTES, BchEncoder::LSB_FIRST) {
    static const bool built = BuildStaticTables();
    (void)built;

    for (s32 v = 0; v < FIELD_SIZE; ++v) m_inverse[v] = ZERO;
    for (s32 i = 0; i < ZERO; ++i) m_inverse[exp2IntConversionTable[i]] = i;
    m_inverse[0] = ZERO;

    // g = product of (x + a^r); x + a^r is {r, 0} in exponent form.
    std::vector<s32> g(NUM_ROOTS + 1, ZERO), next(NUM_ROOTS + 1, ZERO);
    g[0] = 0;
    for (s32 k = 0; k < NUM_ROOTS; ++k) {
        const s32 factor[2] = {root[k], 0};
        polyMult(g.data(), k, factor, 1, next.data());
        g.swap(next);
    }
    for (s32 i = 0; i <= NUM_ROOTS; ++i) {
        if (g[i] == 0) {
            m_generator[i] = 1;
        } else if (g[i] == ZERO) {
            m_generator[i] = 0;
        } else {
            dbgprintf("BCH constructor error!\n");
            m_generator[i] = g[i];
        }
    }
}

s32 BCH::multiply(s32 a, s32 b) const {
    if (a == ZERO || b == ZERO) return ZERO;
    return (a + b) % ZERO;
}

s32 BCH::add(s32 a, s32 b) const {
    // Outside values are taken as zero rather than read past the table.
    const s32 va = (a >= 0 && a < FIELD_SIZE) ? exp2IntConversionTable[a] : 0;
    const s32 vb = (b >= 0 && b < FIELD_SIZE) ? exp2IntConversionTable[b] : 0;
    return m_inverse[va ^ vb];
}

void BCH::polyMult(const s32* p, s32 pDeg, const s32* q, s32 qDeg, s32* out) const {
    for (s32 i = 0; i <= pDeg + qDeg; ++i) out[i] = ZERO;
    for (s32 i = 0; i <= pDeg; ++i)
        for (s32 j = 0; j <= qDeg; ++j) out[i + j] = add(out[i + j], multiply(p[i], q[j]));
}

void BCH::findRemainderGF2(const s32* dividend, s32 dividendDeg, const s32* divisor,
                           s32 divisorDeg, s32* remainder) const {
    // Shift the dividend in from its top; reduce whenever a term reaches x^divisorDeg.
    for (s32 i = 0; i < divisorDeg; ++i) remainder[i] = 0;
    for (s32 d = dividendDeg; d >= 0; --d) {
        const s32 top = divisorDeg > 0 ? remainder[divisorDeg - 1] : 0;
        for (s32 i = divisorDeg - 1; i > 0; --i) remainder[i] = remainder[i - 1];
        if (divisorDeg > 0) remainder[0] = dividend[d] & 1;
        if (top)
            for (s32 i = 0; i < divisorDeg; ++i) remainder[i] ^= divisor[i] & 1;
    }
}

void BCH::encode(s32* message, s32* parity) const {
    for (s32 i = 0; i < NUM_ROOTS; ++i) message[i] = 0;
    findRemainderGF2(message, MSG_DEGREE, m_generator, NUM_ROOTS, parity);
}

void BCH::Calc(const UCHAR* data, UCHAR* ecc) const {
    // The encoder's parity runs from x^239 down, bit 0 first in each byte; the boot
    // ROM wants x^0 first, bit 7 first: the same bytes in reverse order.
    UCHAR p[ECC_BYTES];
    m_encoder.Encode(data, DATA_BYTES, p);
    for (unsigned i = 0; i < ECC_BYTES; ++i) ecc[i] = p[ECC_BYTES - 1 - i];
}

void CalBootRomEcc(const UCHAR* data, UCHAR* ecc) {
    static const BCH s_bch;
    s_bch.Calc(data, ecc);
}
