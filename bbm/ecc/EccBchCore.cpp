#include "EccBchCore.h"

#include <cstring>
#include <utility>

namespace {

typedef BchEncoder::Word Word;
const unsigned NB = sizeof(Word);  // message bytes per word step
const unsigned WB = NB * 8;

inline Word LoadBE(const u8* p) {
    Word w = 0;
    for (unsigned k = 0; k < NB; ++k) w = (w << 8) | p[k];
    return w;
}

inline Word LoadLE(const u8* p) {
    Word w = 0;
    for (unsigned k = NB; k-- > 0;) w = (w << 8) | p[k];
    return w;
}

// Table entries are padded to a power-of-two number of words, so the byte offset of an
// entry comes out of the message word with one shift and one mask.
constexpr unsigned Stride(unsigned words) {
    unsigned s = 1;
    while (s < words) s *= 2;
    return s;
}
constexpr unsigned Log2(unsigned v) {
    unsigned l = 0;
    while ((1u << l) < v) ++l;
    return l;
}

// Adds the table entry for byte J of a message word (already XORed with the register's
// top word) to the register.
template <unsigned L, bool LSB, unsigned J>
inline void AddEntry(const u8* tables, Word top, Word* r) {
    constexpr unsigned S = Stride(L);
    constexpr unsigned K = Log2(S * sizeof(Word));
    constexpr unsigned SH = LSB ? 8 * J : 8 * (NB - 1 - J);
    constexpr Word MASK = Word(0xFF) << K;
    Word off;
    if constexpr (K <= 3)  // a scaled index is as cheap where addressing scales by 8
        off = ((top >> SH) & 0xFF) << K;
    else if constexpr (SH >= K)
        off = (top >> (SH - K)) & MASK;
    else
        off = (top << (K - SH)) & MASK;
    const Word* e = reinterpret_cast<const Word*>(tables + size_t(J) * 256 * S * sizeof(Word) + off);
    for (unsigned i = 0; i < L; ++i) r[i] ^= e[i];
}

template <unsigned L, bool LSB, size_t... J>
inline void AddEntries(const u8* tables, Word top, Word* r, std::index_sequence<J...>) {
    (AddEntry<L, LSB, unsigned(J)>(tables, top, r), ...);
}

// One division pass over len message bytes with an L-word register. In MSB_FIRST
// order the register's highest-degree bit is the top bit of r[0]; in LSB_FIRST order
// it is bit 0 of r[0] and each word is bit-mirrored, so a little-endian load lines the
// message up with the register without reversing bits.
template <unsigned L, bool LSB>
void Divide(const Word* tab, Word* reg, const u8* p, size_t len) {
    constexpr unsigned S = Stride(L);
    const u8* tables = reinterpret_cast<const u8*>(tab);
    Word r[L];
    for (unsigned i = 0; i < L; ++i) r[i] = reg[i];
    while (len >= NB) {
        const Word top = r[0] ^ (LSB ? LoadLE(p) : LoadBE(p));
        for (unsigned i = 0; i + 1 < L; ++i) r[i] = r[i + 1];
        r[L - 1] = 0;
        AddEntries<L, LSB>(tables, top, r, std::make_index_sequence<NB>());
        p += NB;
        len -= NB;
    }
    const Word* last = tab + size_t(NB - 1) * 256 * S;
    for (; len > 0; --len, ++p) {
        unsigned v;
        if (LSB) {
            v = (unsigned(r[0]) & 0xFFu) ^ *p;
            for (unsigned i = 0; i + 1 < L; ++i) r[i] = (r[i] >> 8) | (r[i + 1] << (WB - 8));
            r[L - 1] >>= 8;
        } else {
            v = unsigned(r[0] >> (WB - 8)) ^ *p;
            for (unsigned i = 0; i + 1 < L; ++i) r[i] = (r[i] << 8) | (r[i + 1] >> (WB - 8));
            r[L - 1] <<= 8;
        }
        const Word* e = last + size_t(v) * S;
        for (unsigned i = 0; i < L; ++i) r[i] ^= e[i];
    }
    for (unsigned i = 0; i < L; ++i) reg[i] = r[i];
}

template <bool LSB, size_t... I>
BchEncoder::Kernel PickKernel(unsigned words, std::index_sequence<I...>) {
    static const BchEncoder::Kernel k[] = {&Divide<unsigned(I) + 1, LSB>...};
    return k[words - 1];
}

// Degree of a nonzero polynomial given as bits.
unsigned Degree(u32 p) {
    unsigned d = 0;
    while (p >>= 1) ++d;
    return d;
}

}  // namespace

BchEncoder::BchEncoder(u32 fieldPoly, u32 t, u32 maxMessageBytes, BitOrder order)
    : m_status(OK), m_m(0), m_deg(0), m_maxBytes(maxMessageBytes), m_order(order),
      m_words(1), m_pad(0), m_kernel(NULL) {
    if (!BuildGenerator(fieldPoly, t)) return;
    const u32 n = (1u << m_m) - 1;
    if (u64(maxMessageBytes) * 8 + m_deg > n) {
        m_status = MESSAGE_TOO_LONG;
        return;
    }
    m_words = (m_deg + WB - 1) / WB;
    m_pad = m_words * WB - m_deg;
    BuildTables();
    typedef std::make_index_sequence<MAX_WORDS> Seq;
    m_kernel = order == LSB_FIRST ? PickKernel<true>(m_words, Seq()) : PickKernel<false>(m_words, Seq());
}

bool BchEncoder::BuildGenerator(u32 fieldPoly, u32 t) {
    if (fieldPoly < 4 || fieldPoly > 0x1FFFFu || !(fieldPoly & 1)) {
        m_status = BAD_FIELD_POLY;
        return false;
    }
    m_m = Degree(fieldPoly);
    const u32 n = (1u << m_m) - 1;

    // Power and log tables; x must have order exactly n.
    std::vector<u16> alog(n), log(n + 1, 0);
    u32 x = 1;
    for (u32 i = 0; i < n; ++i) {
        if (i > 0 && x == 1) {
            m_status = NOT_PRIMITIVE;
            return false;
        }
        alog[i] = u16(x);
        log[x] = u16(i);
        x <<= 1;
        if (x >> m_m) x ^= fieldPoly;
    }
    if (x != 1) {
        m_status = NOT_PRIMITIVE;
        return false;
    }

    if (t == 0 || 2 * u64(t) >= n) {
        m_status = BAD_T;
        return false;
    }
    // Roots: the cyclotomic cosets of 1 .. 2t.
    std::vector<u8> isRoot(n, 0);
    for (u32 j = 1; j <= 2 * t; ++j) {
        u32 r = j % n;
        for (u32 c = 0; c < m_m; ++c) {
            isRoot[r] = 1;
            r = (2 * r) % n;
        }
    }
    u32 deg = 0;
    for (u32 r = 0; r < n; ++r) deg += isRoot[r];
    if (deg > MAX_PARITY_BITS) {
        m_status = BAD_T;
        return false;
    }

    // g(x) = product of (x + a^r), in the field; coefficient i at index i.
    std::vector<u16> g(deg + 1, 0);
    g[0] = 1;
    u32 cur = 0;
    for (u32 r = 0; r < n; ++r) {
        if (!isRoot[r]) continue;
        ++cur;
        g[cur] = g[cur - 1];
        for (u32 i = cur - 1; i > 0; --i) {
            const u16 prod = g[i] ? alog[(log[g[i]] + r) % n] : 0;
            g[i] = u16(g[i - 1] ^ prod);
        }
        g[0] = g[0] ? alog[(log[g[0]] + r) % n] : 0;
    }
    m_gen.assign(deg + 1, 0);
    for (u32 i = 0; i <= deg; ++i) {
        if (g[i] > 1) {
            m_status = BAD_GENERATOR;
            m_gen.clear();
            return false;
        }
        m_gen[i] = u8(g[i]);
    }
    m_deg = deg;
    return true;
}

void BchEncoder::BuildTables() {
    const u32 D = m_words * WB;
    // E[k] = x^(D + k) mod g(x) x^pad, by degree, for k = 0 .. WB - 1.
    std::vector<u8> low(D, 0), cur(D, 0);
    for (u32 d = 0; d < m_deg; ++d) low[d + m_pad] = m_gen[d];
    std::vector<Word> basis(size_t(WB) * m_words, 0);
    cur = low;
    for (u32 k = 0; k < WB; ++k) {
        Word* e = &basis[size_t(k) * m_words];
        for (u32 d = 0; d < D; ++d) {
            if (!cur[d]) continue;
            const u32 q = D - 1 - d;
            const u32 bit = m_order == LSB_FIRST ? q % WB : WB - 1 - q % WB;
            e[q / WB] |= Word(1) << bit;
        }
        // Times x: every coefficient moves up one degree.
        const u8 carry = cur.back();
        cur.pop_back();
        cur.insert(cur.begin(), 0);
        if (carry)
            for (u32 d = 0; d < D; ++d) cur[d] ^= low[d];
    }

    const u32 stride = Stride(m_words);
    m_tables.assign(size_t(NB) * 256 * stride, 0);
    for (u32 j = 0; j < NB; ++j) {
        Word* tab = &m_tables[size_t(j) * 256 * stride];
        for (u32 v = 1; v < 256; ++v) {
            u32 b = 0;
            while (!((v >> b) & 1)) ++b;
            const u32 k = m_order == LSB_FIRST ? WB - 1 - 8 * j - b : 8 * (NB - 1 - j) + b;
            const Word* e = &basis[size_t(k) * m_words];
            const Word* prev = tab + size_t(v & (v - 1)) * stride;
            for (u32 i = 0; i < m_words; ++i) tab[size_t(v) * stride + i] = prev[i] ^ e[i];
        }
    }
}

void BchEncoder::Start(State& s) const {
    std::memset(&s, 0, sizeof s);
}

bool BchEncoder::Update(State& s, const u8* data, size_t len) const {
    if (!Ok() || len > m_maxBytes - s.bytes) return false;
    if (len) m_kernel(m_tables.data(), s.r, data, len);
    s.bytes += u32(len);
    return true;
}

void BchEncoder::Finish(const State& s, u8* parity) const {
    const u32 bytes = ParityBytesGet();
    for (u32 k = 0; k < bytes; ++k) {
        const Word w = s.r[k / NB];
        const u32 sh = m_order == LSB_FIRST ? 8 * (k % NB) : WB - 8 - 8 * (k % NB);
        parity[k] = u8(w >> sh);
    }
}

u32 BchEncoder::ParityBitGet(const State& s, u32 degree) const {
    if (degree >= m_deg) return 0;
    const u32 q = Position(degree);
    const u32 bit = m_order == LSB_FIRST ? q % WB : WB - 1 - q % WB;
    return u32(s.r[q / WB] >> bit) & 1;
}

bool BchEncoder::Encode(const u8* data, size_t len, u8* parity) const {
    State s;
    Start(s);
    const bool ok = Update(s, data, len);
    if (!ok) Start(s);
    Finish(s, parity);
    return ok;
}
