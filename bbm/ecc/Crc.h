// Cyclic redundancy checks in the usual catalogue model: width (1 to 32 bits), polynomial
// in normal form (without its top term), input and output reflection, initial value and
// final XOR, all as the catalogue writes them. The check of "123456789" under
// {32, 0x04C11DB7, true, true, 0xFFFFFFFF, 0xFFFFFFFF} is 0xCBF43926.
//
// Table-driven, a byte per step; the 256-entry table is built at construction from the
// polynomial, never pasted. Encode is const, so one object serves every caller.
#pragma once
#include <cstddef>

#include "Types.h"

class Crc {
public:
    struct Params {
        u32 width;
        u32 poly;
        bool refIn;
        bool refOut;
        u32 init;
        u32 xorOut;
    };

    explicit Crc(const Params& p);

    // Running form, for data that comes in pieces: Finish(Update(Start(), ...)).
    u32 Start() const { return m_start; }
    u32 Update(u32 reg, const u8* data, size_t len) const;
    u32 Finish(u32 reg) const;

    u32 Compute(const u8* data, size_t len) const { return Finish(Update(Start(), data, len)); }

    static u32 Reflect(u32 v, u32 width);

private:
    Params m_p;
    u32 m_start;
    u32 m_mask;
    u32 m_table[256];
};
