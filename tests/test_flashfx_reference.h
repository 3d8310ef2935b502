// Test-side decoders and references of the flash file-system formats, written from the
// formats as stated (bit loops, no table of the scheme's): the block-map ("BMP") page, its
// parity bits, the block-map page code of the 4.1 scheme (3 bytes per 512), the software
// Hamming code of the 3.3 schemes, and the reflected CRC-32 of the 3.3 header (the zlib one).
#pragma once
#include <cstdint>
#include <vector>

namespace ffxtest {

typedef std::vector<uint8_t> Bytes;

inline unsigned Ones(uint32_t v) {
    unsigned n = 0;
    for (; v; v &= v - 1) ++n;
    return n;
}
inline uint32_t Le16(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8; }
inline uint32_t Le32(const uint8_t* p) { return Le16(p) | Le16(p + 2) << 16; }

// The page as the 8-bit layout has it: every byte pair exchanged back on x16.
inline Bytes Unswap(Bytes page, unsigned wordBytes) {
    if (wordBytes == 2)
        for (size_t i = 0; i + 1 < page.size(); i += 2) std::swap(page[i], page[i + 1]);
    return page;
}

struct Bmp {
    bool signature = false;
    bool parityOdd = false;   // area, block and reserve fields each with an odd count of ones
    bool repeats = false;     // the fields at 16, 20, 28 equal those at 8, 12, 26; FF at 24, 30
    uint32_t area = 0;        // bit 31 cleared
    uint32_t block = 0;       // bit 15 cleared
    uint32_t copy = 0;        // 0x0000 or 0xFFFF
    uint32_t pageSize = 0;
    uint32_t reserve = 0;     // bit 15 cleared
    std::vector<uint32_t> entries;
};

inline Bmp DecodeBmp(const Bytes& page, size_t mainBytes) {
    static const uint8_t sig[8] = {0xDB, 0xC0, 0x95, 0x77, 0x7A, 0x5C, 0xF7, 0x2C};
    Bmp b;
    b.signature = std::equal(sig, sig + 8, page.begin());
    const uint32_t area = Le32(&page[8]), block = Le16(&page[12]), reserve = Le16(&page[26]);
    b.parityOdd = Ones(area) % 2 == 1 && Ones(block) % 2 == 1 && Ones(reserve) % 2 == 1;
    b.repeats = Le32(&page[16]) == area && Le16(&page[20]) == block && Le16(&page[28]) == reserve &&
                Le16(&page[24]) == 0xFFFF && Le16(&page[30]) == 0xFFFF;
    b.area = area & 0x7FFFFFFFu;
    b.block = block & 0x7FFFu;
    b.copy = Le16(&page[14]);
    b.pageSize = Le16(&page[22]);
    b.reserve = reserve & 0x7FFFu;
    for (size_t at = 32; at + 4 <= mainBytes; at += 4) b.entries.push_back(Le32(&page[at]));
    return b;
}

// Parities over 512 bytes: cp[n] = CPn, lp[m] = LPm (m = 0 .. 19: LP2k over the bytes whose
// index has bit k clear, LP2k+1 set).
struct Parities {
    unsigned cp[6] = {};
    unsigned lp[20] = {};
};
inline Parities Parity512(const uint8_t* d, unsigned n = 512) {
    static const unsigned cpBits[6][4] = {{0, 2, 4, 6}, {1, 3, 5, 7}, {0, 1, 4, 5}, {2, 3, 6, 7}, {0, 1, 2, 3}, {4, 5, 6, 7}};
    Parities p;
    for (unsigned i = 0; i < n; ++i) {
        for (unsigned c = 0; c < 6; ++c)
            for (unsigned b : cpBits[c]) p.cp[c] ^= (d[i] >> b) & 1;
        const unsigned par = Ones(d[i]) & 1;
        for (unsigned k = 0; k < 10; ++k) p.lp[2 * k + ((i >> k) & 1)] ^= par;
    }
    return p;
}

// The 4.1 map-page code of one chunk: NOT LP15 .. LP8, NOT LP7 .. LP0, NOT CP5 .. CP0 1 1.
inline Bytes DclCode3(const uint8_t* d) {
    const Parities p = Parity512(d);
    Bytes out(3, 0);
    for (unsigned k = 0; k < 8; ++k) {
        out[0] |= uint8_t((1 - p.lp[8 + k]) << k);
        out[1] |= uint8_t((1 - p.lp[k]) << k);
    }
    for (unsigned c = 0; c < 6; ++c) out[2] |= uint8_t((1 - p.cp[c]) << (c + 2));
    out[2] |= 3;
    return out;
}

// The 3.3 software code of one chunk as stored: NOT of the 24-bit value, low byte first.
inline Bytes SwCode3(const uint8_t* d) {
    const Parities p = Parity512(d);
    uint32_t e = p.cp[1] | p.cp[3] << 1 | p.cp[5] << 2 | p.lp[17] << 11 | p.cp[0] << 12 | p.cp[2] << 13 | p.cp[4] << 14;
    for (unsigned k = 0; k < 8; ++k) e |= uint32_t(p.lp[2 * k + 1]) << (3 + k);
    for (unsigned k = 0; k < 9; ++k) e |= uint32_t(p.lp[2 * k]) << (15 + k);
    return Bytes{uint8_t(~e), uint8_t(~(e >> 8)), uint8_t(~(e >> 16))};
}

// zlib's CRC-32, bit by bit.
inline uint32_t Crc32(const uint8_t* d, size_t n) {
    uint32_t c = 0xFFFFFFFFu;
    for (size_t i = 0; i < n; ++i) {
        c ^= d[i];
        for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1)));
    }
    return ~c;
}

}  // namespace ffxtest
