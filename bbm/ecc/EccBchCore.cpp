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

// How the register's top word (XORed with the message word) is cut into table indices:
// field f is bits [lo, lo + bits) of the word, and table f holds the remainders of its
// 2^bits values. The fields are the word's bytes, but for 32-bit words with entries of
// four words (65 to 128 parity bits): there three fields of 11, 11 and 10 bits take twelve
// loads and XORs a word in place of sixteen, for 80 KB of tables in place of 16 KB.
struct Fields {
    unsigned n;
    unsigned lo[NB];
    unsigned bits[NB];
};
constexpr Fields FieldsOf(unsigned words) {
    Fields f{};
    if (WB == 32 && Stride(words) == 4) {
        const unsigned wide[3] = {11, 11, 10};
        f.n = 3;
        for (unsigned j = 0, lo = 0; j < 3; lo += wide[j], ++j) {
            f.lo[j] = lo;
            f.bits[j] = wide[j];
        }
    } else {
        f.n = NB;
        for (unsigned j = 0; j < NB; ++j) {
            f.lo[j] = 8 * j;
            f.bits[j] = 8;
        }
    }
    return f;
}
// Where table f starts, in entries.
constexpr size_t TableStart(const Fields& f, unsigned field) {
    size_t at = 0;
    for (unsigned g = 0; g < field; ++g) at += size_t(1) << f.bits[g];
    return at;
}
// The field that holds the bits a single byte of message enters at (the bits of x^0 ..
// x^7 of the remainder table: the word's top byte in LSB_FIRST order, its low byte in
// MSB_FIRST order), and that byte's place in the field's index.
constexpr unsigned ByteField(const Fields& f, bool lsb) {
    const unsigned at = lsb ? WB - 8 : 0;
    unsigned k = 0;
    while (!(f.lo[k] <= at && at + 8 <= f.lo[k] + f.bits[k])) ++k;
    return k;
}
constexpr unsigned ByteShift(const Fields& f, bool lsb) {
    return (lsb ? WB - 8 : 0) - f.lo[ByteField(f, lsb)];
}

// Adds the table entry for field F of a message word (already XORed with the register's
// top word) to the register.
template <unsigned L, unsigned F>
inline void AddEntry(const u8* table, Word top, Word* r) {
    constexpr Fields FS = FieldsOf(L);
    constexpr unsigned S = Stride(L);
    constexpr unsigned K = Log2(S * sizeof(Word));
    constexpr unsigned SH = FS.lo[F];
    constexpr Word MASK = ((Word(1) << FS.bits[F]) - 1) << K;
    Word off;
    if constexpr (K <= 3)  // a scaled index is as cheap where addressing scales by 8
        off = ((top >> SH) & ((Word(1) << FS.bits[F]) - 1)) << K;
    else if constexpr (SH >= K)
        off = (top >> (SH - K)) & MASK;
    else
        off = (top << (K - SH)) & MASK;
    const Word* e = reinterpret_cast<const Word*>(table + off);
    for (unsigned i = 0; i < L; ++i) r[i] ^= e[i];
}

template <unsigned L, size_t... F>
inline void AddEntries(const u8* const* table, Word top, Word* r, std::index_sequence<F...>) {
    (AddEntry<L, unsigned(F)>(table[F], top, r), ...);
}

// One message word into the register.
template <unsigned L, bool LSB>
inline void Step(const u8* const* table, Word* r, const u8* p) {
    const Word top = r[0] ^ (LSB ? LoadLE(p) : LoadBE(p));
    for (unsigned i = 0; i + 1 < L; ++i) r[i] = r[i + 1];
    r[L - 1] = 0;
    AddEntries<L>(table, top, r, std::make_index_sequence<FieldsOf(L).n>());
}

// One division pass over len message bytes with an L-word register. In MSB_FIRST
// order the register's highest-degree bit is the top bit of r[0]; in LSB_FIRST order
// it is bit 0 of r[0] and each word is bit-mirrored, so a little-endian load lines the
// message up with the register without reversing bits.
template <unsigned L, bool LSB>
void Divide(const Word* tab, Word* reg, const u8* p, size_t len) {
    constexpr Fields FS = FieldsOf(L);
    constexpr unsigned S = Stride(L);
    // Each table's own start, so the loop reaches its entries at small displacements.
    const u8* table[FS.n];
    for (unsigned f = 0; f < FS.n; ++f)
        table[f] = reinterpret_cast<const u8*>(tab + TableStart(FS, f) * S);
    Word r[L];
    for (unsigned i = 0; i < L; ++i) r[i] = reg[i];
    // Two words a turn: the loop's own count and jump are paid half as often.
    for (; len >= 2 * NB; p += 2 * NB, len -= 2 * NB) {
        Step<L, LSB>(table, r, p);
        Step<L, LSB>(table, r, p + NB);
    }
    if (len >= NB) {
        Step<L, LSB>(table, r, p);
        p += NB;
        len -= NB;
    }
    constexpr unsigned BF = ByteField(FS, LSB);
    constexpr unsigned BS = ByteShift(FS, LSB);
    const Word* last = tab + TableStart(FS, BF) * S;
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
        const Word* e = last + (size_t(v) << BS) * S;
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
    const Fields f = FieldsOf(m_words);
    m_tables.assign(TableStart(f, f.n) * stride, 0);
    for (u32 j = 0; j < f.n; ++j) {
        Word* tab = &m_tables[TableStart(f, j) * stride];
        for (u32 v = 1; v < (1u << f.bits[j]); ++v) {
            u32 b = 0;
            while (!((v >> b) & 1)) ++b;
            // Bit q of the top word stands for x^(D + WB - 1 - q) (LSB_FIRST: bit 0 is the
            // highest degree) or x^(D + q) (MSB_FIRST).
            const u32 q = f.lo[j] + b;
            const u32 k = m_order == LSB_FIRST ? WB - 1 - q : q;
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
    // A word at a time: the bytes of each word in the code's order.
    for (u32 k = 0; k < bytes; k += NB) {
        Word w = s.r[k / NB];
        const u32 n = bytes - k < NB ? bytes - k : NB;
        if (m_order == LSB_FIRST)
            for (u32 i = 0; i < n; ++i, w >>= 8) parity[k + i] = u8(w);
        else
            for (u32 i = 0; i < n; ++i, w <<= 8) parity[k + i] = u8(w >> (WB - 8));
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
