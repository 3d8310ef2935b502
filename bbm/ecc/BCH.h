// Boot-ROM ECC: binary BCH over GF(2^15) (x^15 + x + 1) correcting 16 bits, 240
// parity bits, shortened to 2080 data bytes, 30 ECC bytes.
//
// Field elements in exponent form: 0 .. 32766 is the exponent of a, 32767 is zero.
// Polynomials are arrays of coefficients, index i = coefficient of x^i.
#pragma once
#include "EccBchCore.h"
#include "Types.h"

class BCH {
public:
    enum {
        FIELD_POLY = 0x8003,  // x^15 + x + 1
        FIELD_SIZE = 32768,
        ZERO = 32767,  // exponent-form zero
        NUM_ROOTS = 240,
        DATA_BYTES = 2080,
        ECC_BYTES = 30,
        MSG_DEGREE = DATA_BYTES * 8 + NUM_ROOTS - 1  // 16879
    };

    // Entry i (i < 32767) = a^i as a 15-bit integer; entry 32767 = 0. Built by the
    // first construction.
    static s32 exp2IntConversionTable[FIELD_SIZE];
    // Exponents of g's roots: 1 .. 32, then the rest of their cyclotomic cosets in
    // ascending order.
    static s32 root[NUM_ROOTS];

    BCH();

    s32 multiply(s32 a, s32 b) const;
    s32 add(s32 a, s32 b) const;
    // out[0 .. pDeg + qDeg] = p * q, all in exponent form.
    void polyMult(const s32* p, s32 pDeg, const s32* q, s32 qDeg, s32* out) const;
    // remainder[0 .. divisorDeg - 1] = dividend mod divisor, 0/1 coefficients; the
    // divisor's top coefficient must be 1. The dividend is not changed.
    void findRemainderGF2(const s32* dividend, s32 dividendDeg, const s32* divisor,
                          s32 divisorDeg, s32* remainder) const;
    // message[0 .. 16879] (0/1); its 240 low coefficients are zeroed, parity[0 .. 239]
    // receives the remainder. Bit-serial.
    void encode(s32* message, s32* parity) const;

    // The 30 ECC bytes of 2080 data bytes (table-driven).
    void Calc(const UCHAR* data, UCHAR* ecc) const;

    const s32* GeneratorGet() const { return m_generator; }
    const BchEncoder& EncoderGet() const { return m_encoder; }

private:
    s32 m_inverse[FIELD_SIZE];  // integer value -> exponent; entry 0 = 32767
    s32 m_generator[NUM_ROOTS + 1];
    BchEncoder m_encoder;
};

// data: 2080 bytes; ecc: 30 bytes. The first call builds the code.
void CalBootRomEcc(const UCHAR* data, UCHAR* ecc);
