#include "EccGen.h"

#include <cstring>

UCHAR ecc_gen[3];

namespace {

inline u32 Parity(u32 v) {
    v ^= v >> 16;
    v ^= v >> 8;
    v ^= v >> 4;
    v ^= v >> 2;
    v ^= v >> 1;
    return v & 1;
}

// The sector as 128 words of four bytes. Lane b of a word holds the bytes whose index
// is b mod 4; a lane-wise XOR keeps that, so only the word index needs tracking:
// acc[k] is the XOR of the words whose index has bit k set (byte index bit k + 2).
// A pairwise tree gives all seven in one pass.
struct Sums {
    u8 lane[4];  // XOR of the bytes at index b mod 4
    u32 total;   // XOR of all words
    u32 acc[7];
};

void Sum(const UCHAR* data, Sums& s) {
    u32 v[64];
    u32 a = 0;
    for (unsigned i = 0; i < 64; ++i) {
        u32 w0, w1;
        std::memcpy(&w0, data + 8 * i, 4);
        std::memcpy(&w1, data + 8 * i + 4, 4);
        a ^= w1;
        v[i] = w0 ^ w1;
    }
    s.acc[0] = a;
    for (unsigned k = 1, n = 64; k < 7; ++k, n /= 2) {
        a = 0;
        for (unsigned i = 0; i < n / 2; ++i) {
            a ^= v[2 * i + 1];
            v[i] = v[2 * i] ^ v[2 * i + 1];
        }
        s.acc[k] = a;
    }
    s.total = v[0];
    std::memcpy(s.lane, &s.total, 4);  // memory order, whatever the host's byte order
}

// lane[b] = XOR of the bytes whose (logical) index is b mod 4.
void Compose(const Sums& s, const u8 lane[4], UCHAR out[3]) {
    u32 lp = 0;  // bit i = LPi
    lp |= Parity(lane[0] ^ lane[2]) << 0;
    lp |= Parity(lane[1] ^ lane[3]) << 1;
    lp |= Parity(lane[0] ^ lane[1]) << 2;
    lp |= Parity(lane[2] ^ lane[3]) << 3;
    for (unsigned k = 2; k <= 8; ++k) {
        const u32 set = s.acc[k - 2];
        lp |= Parity(s.total ^ set) << (2 * k);
        lp |= Parity(set) << (2 * k + 1);
    }
    const u32 cp = HammingColumnParities(UCHAR(lane[0] ^ lane[1] ^ lane[2] ^ lane[3]));
    out[0] = UCHAR(lp);
    out[1] = UCHAR(lp >> 8);
    out[2] = UCHAR(cp << 2 | (lp >> 16));
}

}  // namespace

UCHAR HammingColumnParities(UCHAR v) {
    const u32 x = v;
    return UCHAR(Parity(x & 0x55) | Parity(x & 0xAA) << 1 | Parity(x & 0x33) << 2 |
                 Parity(x & 0xCC) << 3 | Parity(x & 0x0F) << 4 | Parity(x & 0xF0) << 5);
}

void EccGen3(const UCHAR* data, bool invert) {
    Sums s;
    Sum(data, s);
    Compose(s, s.lane, ecc_gen);
    if (invert)
        for (unsigned i = 0; i < 3; ++i) ecc_gen[i] = UCHAR(~ecc_gen[i]);
}

void EccGen_S(const UCHAR* data, UCHAR* out) {
    Sums s;
    Sum(data, s);
    Compose(s, s.lane, out);
    for (unsigned i = 0; i < 3; ++i) out[i] = UCHAR(~out[i]);
}

void make_ecc_512(const UCHAR* data) {
    Sums s;
    Sum(data, s);
    // Reversing each group of four swaps the lanes, not the words.
    const u8 lane[4] = {s.lane[3], s.lane[2], s.lane[1], s.lane[0]};
    Compose(s, lane, ecc_gen);
}
