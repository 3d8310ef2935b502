#include "EccChecksum.h"

#include "Crc.h"

namespace {

// The block-head check word's table: MSB-first CRC-32 of 0x04C11DB7, consumed from the low
// byte by crc32word (which is no standard CRC, so it cannot run on Crc).
struct Crc32Table {
    u32 t[256];
    constexpr Crc32Table() : t() {
        for (u32 n = 0; n < 256; ++n) {
            u32 c = n << 24;
            for (int b = 0; b < 8; ++b) c = (c & 0x80000000u) ? (c << 1) ^ 0x04C11DB7u : c << 1;
            t[n] = c;
        }
    }
};
constexpr Crc32Table kCrc32;

}  // namespace

const u32 (&crctab4ZIMG)[256] = kCrc32.t;

u32 crc32word(const u32* words, u32 bytes) {
    if (bytes == 0 || bytes % 4 != 0) return 0xFFFFFFFFu;
    const u32 n = bytes / 4;
    u32 c = ~words[0];
    for (u32 i = 1; i < n; ++i) {
        for (int k = 0; k < 4; ++k) c = kCrc32.t[c & 0xFF] ^ (c >> 8);
        c ^= words[i];
    }
    return ~c;
}

u16 Crc16_8005(const UCHAR* data, u32 len) {
    static const Crc crc(Crc::Params{16, 0x8005u, false, false, 0x4F4Eu, 0});
    return u16(crc.Compute(data, len));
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
