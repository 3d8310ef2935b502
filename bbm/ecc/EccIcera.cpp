#include "EccIcera.h"

#include <cstring>

#include "EccHamming.h"

ULONG CalculateChecksumI4(const UCHAR* data, int length) {
    u32 sum = 0;
    for (int k = 0; k + 4 <= length; k += 4)
        sum += u32(data[k + 1]) * 65536u + u32(data[k]) * 256u + u32(data[k + 2]);
    while (sum >= 0x10000u) sum = (sum & 0xFFFFu) | (sum >> 16);
    return ~sum;
}

ULONG mphalnand_ECCCalculate(const UCHAR* data, ULONG length) {
    const HammingWords h = HammingParity(data, length);
    const u32 c = h.x;
    auto b = [c](int k) { return (c >> k) & 1u; };
    const u32 p0 = b(0) ^ b(1) ^ b(5) ^ b(6) ^ b(7);
    const u32 p1 = b(1) ^ b(3) ^ b(4) ^ b(7);
    const u32 p2 = b(0) ^ b(1) ^ b(2) ^ b(4) ^ b(6);
    const u32 p3 = b(0) ^ b(2) ^ b(3) ^ b(5);
    // Bit 3 + k of the odd word: parity of the bytes whose index has bit k set, i.e. bit k
    // of the XOR of the odd-parity bytes' indexes.
    const u32 x = h.odd >> 3;
    return p0 | p1 << 1 | p2 << 2 | p3 << 3 | x << 4;
}

const BchEncoder& IceraBch4Encoder() {
    static const BchEncoder e(0x25AF, 4, ICERA_SLICE_BYTES, BchEncoder::LSB_FIRST);
    return e;
}

bool IceraBch4Ok() {
    static const bool ok = [] {
        const BchEncoder& e = IceraBch4Encoder();
        const std::vector<u8>& g = e.GeneratorGet();
        if (!e.Ok() || e.ParityBitsGet() != ICERA_PARITY_BITS || g.size() != 53 || g[52] != 1)
            return false;
        for (u32 i = 0; i < 52; ++i)
            if (g[i] != ((ICERA_PARITY_FEEDBACK >> (51 - i)) & 1)) return false;
        return true;
    }();
    return ok;
}

bool IceraSliceParity(const UCHAR* data, ULONG bytes, u32* out) {
    out[0] = out[1] = 0;
    if (!IceraBch4Ok()) return false;
    UCHAR p[7];
    if (!IceraBch4Encoder().Encode(data, bytes, p)) return false;
    // Byte k bit b of the codeword-order parity is x^(51 - 8k - b): parity bit 8k + b.
    out[0] = u32(p[0]) | u32(p[1]) << 8 | u32(p[2]) << 16 | u32(p[3]) << 24;
    out[1] = u32(p[4]) | u32(p[5]) << 8 | u32(p[6] & 0x0F) << 16;
    return true;
}
