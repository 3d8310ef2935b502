#include "EccChecksum.h"

namespace {

struct CrcTables {
    u32 crc32[256];
    u16 crc16[256];
    constexpr CrcTables() : crc32(), crc16() {
        for (u32 n = 0; n < 256; ++n) {
            u32 c = n << 24;
            for (int b = 0; b < 8; ++b) c = (c & 0x80000000u) ? (c << 1) ^ 0x04C11DB7u : c << 1;
            crc32[n] = c;
            u32 h = n << 8;
            for (int b = 0; b < 8; ++b) h = (h & 0x8000u) ? (h << 1) ^ 0x8005u : h << 1;
            crc16[n] = u16(h);
        }
    }
};
constexpr CrcTables kCrc;

}  // namespace

const u32 (&crctab4ZIMG)[256] = kCrc.crc32;

u32 crc32word(const u32* words, u32 bytes) {
    if (bytes == 0 || bytes % 4 != 0) return 0xFFFFFFFFu;
    const u32 n = bytes / 4;
    u32 c = ~words[0];
    for (u32 i = 1; i < n; ++i) {
        for (int k = 0; k < 4; ++k) c = kCrc.crc32[c & 0xFF] ^ (c >> 8);
        c ^= words[i];
    }
    return ~c;
}

u16 Crc16_8005(const UCHAR* data, u32 len) {
    u16 r = 0x4F4E;
    for (u32 i = 0; i < len; ++i) r = u16((r << 8) ^ kCrc.crc16[(r >> 8) ^ data[i]]);
    return r;
}

u16 CalcCRC(const UCHAR* data, u32 len) {
    const u16 c = Crc16_8005(data, len);
    return u16((c >> 8) | (c << 8));
}

u32 ComputeCheckSum_IMX28(const UCHAR* page, UCHAR* out, int offset, int count) {
    u32 sum = 0;
    for (int i = 0; i < count; ++i) sum += page[offset + i];
    sum = ~sum;
    for (int k = 0; k < 4; ++k) out[k] = UCHAR(sum >> (8 * k));
    return sum;
}
