// Binary BCH encoder: systematic encoding of a shortened narrow-sense BCH code over
// GF(2^m), the parity being x^deg(g) * M(x) mod g(x).
//
// Construction (once per code, never per page) checks that the field polynomial is
// primitive, builds g(x) as the product of (x + a^r) over the cyclotomic cosets of
// a^1 .. a^2t, and derives the division tables from it. Encoding divides one machine
// word of message per step (8 bytes on a 64-bit host, 4 on the 32-bit target), one
// table of remainders per bit field of the word (a byte, or wider fields where that saves
// loads); a tail shorter than a word goes a byte per step.
//
// Bit order: the first message bit is the highest-degree coefficient. MSB_FIRST takes
// each byte from bit 7 down to bit 0, LSB_FIRST from bit 0 up to bit 7. Parity bytes
// come out in the same order, continuing the codeword: parity coefficient x^(deg-1)
// first, padded with zero bits to a whole byte. Callers rearrange them where their
// layout differs.
//
// Standard library only; the encoder holds no pointers to outside data, and Encode
// is const, so one object serves any number of callers.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "Types.h"

class BchEncoder {
public:
    // The register and the tables use the machine's natural word.
#if UINTPTR_MAX > 0xFFFFFFFFu
    typedef u64 Word;
#else
    typedef u32 Word;
#endif
    enum { WORD_BITS = sizeof(Word) * 8 };
    enum { MAX_PARITY_BITS = 512 };  // t * m at most this (t = 32 for m = 16)
    enum { MAX_WORDS = MAX_PARITY_BITS / WORD_BITS };

    enum BitOrder { MSB_FIRST, LSB_FIRST };

    enum Status {
        OK = 0,
        BAD_FIELD_POLY,    // degree outside 2..16 or no constant term
        NOT_PRIMITIVE,     // x does not generate the multiplicative group
        BAD_T,             // t = 0 or g(x) of more than MAX_PARITY_BITS
        MESSAGE_TOO_LONG,  // message + parity longer than 2^m - 1 bits
        BAD_GENERATOR      // a coefficient of g(x) outside GF(2): internal fault
    };

    // Running division, for messages that come in pieces.
    struct State {
        Word r[MAX_WORDS];
        u32 bytes;  // message bytes taken so far
    };

    // fieldPoly: bit i = coefficient of x^i (x^13 + x^4 + x^3 + x + 1 = 0x201B).
    // maxMessageBytes: longest message the code is used for.
    BchEncoder(u32 fieldPoly, u32 t, u32 maxMessageBytes, BitOrder order);

    Status StatusGet() const { return m_status; }
    bool Ok() const { return m_status == OK; }
    u32 FieldDegreeGet() const { return m_m; }
    u32 ParityBitsGet() const { return m_deg; }
    u32 ParityBytesGet() const { return (m_deg + 7) / 8; }
    u32 MaxMessageBytesGet() const { return m_maxBytes; }
    BitOrder BitOrderGet() const { return m_order; }
    // g(x): entry i = coefficient of x^i (0 or 1), ParityBitsGet() + 1 entries.
    const std::vector<u8>& GeneratorGet() const { return m_gen; }

    void Start(State& s) const;
    // False (and nothing taken) if the encoder is unusable or the message would
    // exceed maxMessageBytes.
    bool Update(State& s, const u8* data, size_t len) const;
    // ParityBytesGet() bytes, codeword order (see above).
    void Finish(const State& s, u8* parity) const;
    // Coefficient of x^degree (0 <= degree < ParityBitsGet()) of the remainder.
    u32 ParityBitGet(const State& s, u32 degree) const;

    // Whole message in one call; on failure the parity is all zero and false returned.
    bool Encode(const u8* data, size_t len, u8* parity) const;

    typedef void (*Kernel)(const Word* tables, Word* r, const u8* p, size_t len);

private:
    bool BuildGenerator(u32 fieldPoly, u32 t);
    void BuildTables();
    u32 Position(u32 degree) const { return m_words * WORD_BITS - 1 - (degree + m_pad); }

    Status m_status;
    u32 m_m;
    u32 m_deg;
    u32 m_maxBytes;
    BitOrder m_order;
    u32 m_words;  // register words
    u32 m_pad;    // register bits below the parity (the register holds R(x) * x^pad)
    std::vector<u8> m_gen;
    // One table per bit field of the message word (its bytes, or on 32-bit words with 65
    // to 128 parity bits fields of 11, 11 and 10 bits), 2^bits entries each, m_words words
    // padded to a power of two: table f answers for the bits of field f.
    std::vector<Word> m_tables;
    Kernel m_kernel;
};

// True when e is usable and its g(x) is the given constant (bit i = coefficient of x^i, of
// the given degree, at most 63): codes that hold their generator as a constant check the
// field's against it and leave zero parity on a mismatch.
inline bool BchGeneratorIs(const BchEncoder& e, u64 g, u32 degree) {
    const std::vector<u8>& c = e.GeneratorGet();
    if (!e.Ok() || e.ParityBitsGet() != degree || c.size() != degree + 1) return false;
    for (u32 i = 0; i <= degree; ++i)
        if (c[i] != ((g >> i) & 1)) return false;
    return true;
}
