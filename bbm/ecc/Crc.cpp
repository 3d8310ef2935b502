// Catalogue-model CRC: see Crc.h.
//
// A reflected CRC keeps its register reflected in the low bits and shifts right; a normal
// one keeps it in the top bits of a 32-bit word and shifts left, so widths below 8 need no
// special case.
#include "Crc.h"

u32 Crc::Reflect(u32 v, u32 width) {
    u32 r = 0;
    for (u32 i = 0; i < width; ++i)
        if (v & (u32(1) << i)) r |= u32(1) << (width - 1 - i);
    return r;
}

Crc::Crc(const Params& p) : m_p(p) {
    if (m_p.width < 1) m_p.width = 1;
    if (m_p.width > 32) m_p.width = 32;
    const u32 w = m_p.width;
    m_mask = w == 32 ? 0xFFFFFFFFu : (u32(1) << w) - 1;
    if (m_p.refIn) {
        const u32 poly = Reflect(m_p.poly & m_mask, w);
        for (u32 i = 0; i < 256; ++i) {
            u32 c = i;
            for (int k = 0; k < 8; ++k) c = (c & 1) ? (c >> 1) ^ poly : c >> 1;
            m_table[i] = c;
        }
        m_start = Reflect(m_p.init & m_mask, w);
    } else {
        const u32 poly = (m_p.poly & m_mask) << (32 - w);
        for (u32 i = 0; i < 256; ++i) {
            u32 c = i << 24;
            for (int k = 0; k < 8; ++k) c = (c & 0x80000000u) ? (c << 1) ^ poly : c << 1;
            m_table[i] = c;
        }
        m_start = (m_p.init & m_mask) << (32 - w);
    }
}

u32 Crc::Update(u32 reg, const u8* data, size_t len) const {
    if (m_p.refIn) {
        for (size_t i = 0; i < len; ++i) reg = (reg >> 8) ^ m_table[(reg ^ data[i]) & 0xFF];
    } else {
        for (size_t i = 0; i < len; ++i) reg = (reg << 8) ^ m_table[((reg >> 24) ^ data[i]) & 0xFF];
    }
    return reg;
}

u32 Crc::Finish(u32 reg) const {
    const u32 w = m_p.width;
    u32 v;
    if (m_p.refIn)
        v = m_p.refOut ? reg : Reflect(reg, w);
    else {
        v = reg >> (32 - w);
        if (m_p.refOut) v = Reflect(v, w);
    }
    return (v ^ m_p.xorOut) & m_mask;
}
