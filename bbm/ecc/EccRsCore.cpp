/*
 * Computes Reed-Solomon check symbols by table-driven polynomial division on a register packed
 * into machine words. The constructor validates its parameters in order, then builds the field
 * tables, the generator, the feedback table and the kernel choice, each resting on the one before.
 * Encode runs the chosen kernel from a zero register and Finish unpacks the lanes. A failed status
 * leaves the kernel pointers null, so Encode tests it before calling them.
 */
#include "EccRsCore.h"

#include <cstring>
#include <utility>

namespace {

typedef RsEncoder::Word Word;
const unsigned WB = RsEncoder::WORD_BITS;

// The register's highest-degree symbol sits in the top 16 bits of r[0].
template <unsigned L, typename Sym>
void Divide(const Word* tab, u32 mask, Word* reg, const Sym* s, size_t n) {
    Word r[L];
    for (unsigned i = 0; i < L; ++i) r[i] = reg[i];
    for (size_t k = 0; k < n; ++k) {
        // The mask cuts the feedback to m bits, which keeps the index inside the 2^m entries of
        // tab whatever the symbol holds.
        const u32 fb = (u32(r[0] >> (WB - 16)) ^ s[k]) & mask;
        for (unsigned i = 0; i + 1 < L; ++i) r[i] = (r[i] << 16) | (r[i + 1] >> (WB - 16));
        r[L - 1] <<= 16;
        const Word* e = tab + size_t(fb) * L;
        for (unsigned i = 0; i < L; ++i) r[i] ^= e[i];
    }
    for (unsigned i = 0; i < L; ++i) reg[i] = r[i];
}

template <typename K, typename Sym, size_t... I>
K PickKernel(unsigned words, std::index_sequence<I...>) {
    static const K k[] = {&Divide<unsigned(I) + 1, Sym>...};
    return k[words - 1];
}

}  // namespace

RsEncoder::RsEncoder(u32 fieldPoly, u32 checkSymbols, u32 firstRoot, u32 maxMessageSymbols)
    : m_status(OK), m_m(0), m_n(0), m_nck(checkSymbols), m_maxSyms(maxMessageSymbols),
      m_words(1), m_pad(0), m_k16(NULL), m_k8(NULL) {
    u32 m = 0;
    for (u32 p = fieldPoly; p >>= 1;) ++m;
    if (m < 2 || m > MAX_FIELD_DEGREE || !(fieldPoly & 1)) {
        m_status = BAD_FIELD_POLY;
        return;
    }
    m_m = m;
    m_n = (1u << m) - 1;
    m_alog.assign(m_n, 0);
    m_log.assign(m_n + 1, 0);
    u32 x = 1;
    for (u32 i = 0; i < m_n; ++i) {
        // A return to 1 before all 2^m - 1 powers are seen means x generates only part of the
        // group, so some elements would have no logarithm.
        if (i > 0 && x == 1) {
            m_status = NOT_PRIMITIVE;
            return;
        }
        m_alog[i] = u16(x);
        m_log[x] = u16(i);
        x <<= 1;
        if (x >> m) x ^= fieldPoly;
    }
    if (x != 1) {
        m_status = NOT_PRIMITIVE;
        return;
    }
    if (checkSymbols == 0 || checkSymbols > MAX_CHECK_SYMBOLS || checkSymbols >= m_n) {
        m_status = BAD_CHECK_COUNT;
        return;
    }
    // The sum is taken in 64 bits so that a huge maxMessageSymbols cannot wrap past the limit.
    if (u64(maxMessageSymbols) + checkSymbols > m_n) {
        m_status = MESSAGE_TOO_LONG;
        return;
    }

    // g(x) = product of (x + a^(b+i)).
    m_gen.assign(checkSymbols + 1, 0);
    m_gen[0] = 1;
    for (u32 i = 0; i < checkSymbols; ++i) {
        const u32 root = Exp(u32((u64(firstRoot) + i) % m_n));
        m_gen[i + 1] = m_gen[i];
        // High to low, so m_gen[j - 1] is still the old coefficient; m_gen[0] has no lower
        // neighbour and is scaled last.
        for (u32 j = i; j > 0; --j) m_gen[j] = u16(m_gen[j - 1] ^ Multiply(m_gen[j], root));
        m_gen[0] = u16(Multiply(m_gen[0], root));
    }

    m_words = (checkSymbols + LANES - 1) / LANES;
    // Padding puts the highest check symbol in the top lane of word 0, where Divide reads its
    // feedback. With four lanes per word, 6 checks take 2 words and pad 2: d = 5 gives q = 8 - 1 -
    // 7 = 0.
    m_pad = m_words * LANES - checkSymbols;
    // Entry v: v times g(x) x^pad without its top term, one 16-bit lane per symbol.
    const u32 D = m_words * LANES;
    m_tab.assign(size_t(m_n + 1) * m_words, 0);
    for (u32 v = 1; v <= m_n; ++v) {
        Word* e = &m_tab[size_t(v) * m_words];
        for (u32 d = 0; d < checkSymbols; ++d) {
            const u32 q = D - 1 - (d + m_pad);
            e[q / LANES] |= Word(Multiply(v, m_gen[d])) << (16 * (LANES - 1 - q % LANES));
        }
    }
    typedef std::make_index_sequence<MAX_WORDS> Seq;
    m_k16 = PickKernel<Kernel16, u16>(m_words, Seq());
    m_k8 = PickKernel<Kernel8, u8>(m_words, Seq());
}

u32 RsEncoder::Multiply(u32 a, u32 b) const {
    a &= m_n;
    b &= m_n;
    // Zero has no logarithm; its table entry is 0, the same as for 1, so it must be caught here.
    if (a == 0 || b == 0) return 0;
    return m_alog[(u32(m_log[a]) + m_log[b]) % m_n];
}

bool RsEncoder::Finish(const Word* r, u16* check) const {
    if (!Ok()) {
        for (u32 i = 0; i < m_nck; ++i) check[i] = 0;
        return false;
    }
    const u32 D = m_words * LANES;
    for (u32 i = 0; i < m_nck; ++i) {
        const u32 q = D - 1 - (i + m_pad);
        check[i] = u16(r[q / LANES] >> (16 * (LANES - 1 - q % LANES)));
    }
    return true;
}

bool RsEncoder::Encode(const u16* symbols, size_t count, u16* check) const {
    Word r[MAX_WORDS] = {};
    const bool ok = Ok() && count <= m_maxSyms;
    if (ok && count) m_k16(m_tab.data(), m_n, r, symbols, count);
    // Runs even when the kernel was skipped: a count that is too long leaves r zero, so check
    // comes out all zero and no stale values remain. An empty message also gives zeros, but
    // returns true.
    Finish(r, check);
    return ok;
}

bool RsEncoder::Encode(const u8* symbols, size_t count, u16* check) const {
    Word r[MAX_WORDS] = {};
    const bool ok = Ok() && count <= m_maxSyms;
    if (ok && count) m_k8(m_tab.data(), m_n, r, symbols, count);
    Finish(r, check);
    return ok;
}
