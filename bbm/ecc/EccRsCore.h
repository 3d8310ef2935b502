// Reed-Solomon encoder over GF(2^m): systematic encoding, the check symbols being
// x^(2t) * M(x) mod g(x) with g(x) = (x + a^b)(x + a^(b+1)) ... (x + a^(b+2t-1)),
// a = x the primitive element of the field.
//
// Construction checks that the field polynomial is primitive and builds the power
// and log tables, g(x), and a table with one entry per feedback value: the products
// of that value with all of g's coefficients, 16 bits per check symbol packed into
// machine words. Encoding costs one look-up and a shift of the packed register per
// message symbol.
//
// Message symbol 0 is the coefficient of the highest power. Symbols wider than m bits
// are cut to m bits. Standard library only; Encode is const.
#pragma once
#include <cstddef>
#include <vector>

#include "EccBchCore.h"
#include "Types.h"

class RsEncoder {
public:
    typedef BchEncoder::Word Word;
    enum { WORD_BITS = sizeof(Word) * 8, LANES = WORD_BITS / 16 };
    enum { MAX_FIELD_DEGREE = 12 };  // feedback tables of 2^m entries
    enum { MAX_CHECK_SYMBOLS = 32 };
    enum { MAX_WORDS = MAX_CHECK_SYMBOLS / LANES };

    enum Status {
        OK = 0,
        BAD_FIELD_POLY,    // degree outside 2..MAX_FIELD_DEGREE or no constant term
        NOT_PRIMITIVE,     // x does not generate the multiplicative group
        BAD_CHECK_COUNT,   // 0 or more than MAX_CHECK_SYMBOLS, or roots beyond the field
        MESSAGE_TOO_LONG   // message + check symbols longer than 2^m - 1
    };

    // fieldPoly: bit i = coefficient of x^i (x^10 + x^3 + 1 = 0x409).
    // firstRoot: b, the exponent of the first root (1 for the usual codes).
    RsEncoder(u32 fieldPoly, u32 checkSymbols, u32 firstRoot, u32 maxMessageSymbols);

    Status StatusGet() const { return m_status; }
    bool Ok() const { return m_status == OK; }
    u32 FieldDegreeGet() const { return m_m; }
    u32 CheckSymbolsGet() const { return m_nck; }
    u32 MaxMessageSymbolsGet() const { return m_maxSyms; }
    // g(x): entry i = coefficient of x^i, CheckSymbolsGet() + 1 entries, the last 1.
    const std::vector<u16>& GeneratorGet() const { return m_gen; }

    // Field arithmetic (meaningful once Ok(); operands cut to m bits).
    u32 Exp(u32 i) const { return m_n ? m_alog[i % m_n] : 0; }       // a^i
    u32 Log(u32 v) const { return m_n && (v & m_n) ? m_log[v & m_n] : 0; }  // v != 0
    u32 Multiply(u32 a, u32 b) const;

    // check[i] = coefficient of x^i of the remainder, CheckSymbolsGet() entries.
    // False (and check all zero) if unusable or count > maxMessageSymbols.
    bool Encode(const u16* symbols, size_t count, u16* check) const;
    bool Encode(const u8* symbols, size_t count, u16* check) const;

    typedef void (*Kernel16)(const Word* tab, u32 mask, Word* r, const u16* s, size_t n);
    typedef void (*Kernel8)(const Word* tab, u32 mask, Word* r, const u8* s, size_t n);

private:
    bool Finish(const Word* r, u16* check) const;

    Status m_status;
    u32 m_m;
    u32 m_n;  // 2^m - 1
    u32 m_nck;
    u32 m_maxSyms;
    u32 m_words;
    u32 m_pad;  // lanes below the check symbols (the register holds R(x) * x^pad)
    std::vector<u16> m_alog, m_log, m_gen;
    std::vector<Word> m_tab;  // 2^m entries of m_words words
    Kernel16 m_k16;
    Kernel8 m_k8;
};
