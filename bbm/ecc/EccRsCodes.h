// The Reed-Solomon codes of controller spare areas and table sectors, as layouts of the
// shared encoder (EccRsCore.h).
#pragma once
#include <vector>

#include "EccRsCore.h"
#include "Types.h"

// ---- GF(2^9) spare code (x^9 + x^4 + 1, g(x) = (x + a)(x + a^2) .. (x + a^8)) ----------
//
// 519 covered bytes (512 main bytes and spare bytes 0-6) are complemented and read as one
// bit stream from bit 0 of byte 0; every 9 bits are a symbol, low bit first, the last
// (symbol 461) only three bits. The eight check symbols r7 .. r0 go out the same way, r7
// first, complemented, into nine bytes. An erased sector is a codeword.

// Power table: entry i = x^i for i = 0 .. 510, entry 511 = 1.
extern const s32 (&dec2gf)[512];
// Log table: entry x^i = i for i = 1 .. 510, entry 1 = 511, entry 0 = 0 (so that a log
// of 0 marks the zero element and (log + g) mod 511 stays right for the unit).
extern const s32 (&gf2dec)[512];

// Check bytes of data[0 .. 518] into spare[7 .. 15]; spare[0 .. 6] untouched. Returns 0.
int calc_ecc(const UCHAR* data, UCHAR* spare);
// The nine check bytes alone, into code[0 .. 8].
void calc_ecc_code(const UCHAR* data, UCHAR* code);
// Packs 2 x pairs check symbols, parity[2 pairs - 1] first down to parity[0], nine bits
// each from bit 0, and with flag 0 stores the (9 pairs) / 4 complemented bytes at
// buffer[519 ..]; a non-zero flag stores nothing. pairs above 8 is refused with 32
// "assert failed: ...". Returns 0.
int calc_spare(char flag, int pairs, const unsigned int* parity, UCHAR* buffer);

// ---- GF(2^10) sector code (x^10 + x^3 + 1) ----------------------------------------------

// GF(2^m), m = 2 .. 16, elements as integers (bit i = coefficient of x^i), with the
// element, power and logarithm tables of the field.
class BinaryGaloisField {
public:
    // m outside 2 .. 16 is refused with 32 "assert failed: ...".
    explicit BinaryGaloisField(u32 m);
    BinaryGaloisField(const BinaryGaloisField&) = default;
    BinaryGaloisField& operator=(const BinaryGaloisField&) = default;

    // Carry-less product of the low 16 bits of a with b, reduced modulo the primitive
    // polynomial (a product below degree m is returned as it is).
    ULONG Multiply(ULONG a, ULONG b) const;
    // Power table entry i mod (q - 1).
    ULONG AlphaFromIndex(ULONG i) const;
    // Position of the highest set bit; 0 for 0 and 1.
    static ULONG Order(ULONG x);

    ULONG PrimitivePolynomialGet() const { return m_primitivePoly; }
    ULONG PrimitiveElementGet() const { return m_primitiveElement; }
    ULONG QGet() const { return m_q; }
    // Entry i = i.
    const USHORT* ElementTableGet() const { return m_elements.data(); }
    // Entry 0 = 1, entry i = x^i, entry q - 1 = 1 again.
    const USHORT* PowerTableGet() const { return m_powers.data(); }
    // Entry x^i = i for i = 1 .. q - 1 (so entry 1 = q - 1); entry 0 = 1.
    const USHORT* LogTableGet() const { return m_logs.data(); }

private:
    u32 m_primitivePoly;
    u32 m_primitiveElement;
    u32 m_q;
    u32 m_m;
    std::vector<USHORT> m_elements, m_powers, m_logs;
};

// The (520, 512) code of 528-byte table sectors: eight 10-bit check symbols over the 512
// data bytes, one byte per symbol (data byte 0 the coefficient of x^519).
class ReedSolomonCode {
public:
    ReedSolomonCode();

    // Ten check bytes of data[0 .. 511]: r0 .. r7 as one stream from bit 0, r0 first,
    // not complemented (a sector carries them in spare bytes 6-15).
    void CheckBytes(const UCHAR* data, UCHAR* check) const;

    u32 n;  // 520
    u32 k;  // 512
    u32 t;  // 4
    u32 generator[9];  // g0 .. g8, g8 = 1
    BinaryGaloisField field;
};

// The encoders behind them.
const RsEncoder& RsSpare9();    // GF(2^9), 8 checks, 462 symbols
const RsEncoder& RsSector10();  // GF(2^10), 8 checks, 512 symbols
