#include "EccHamming.h"

#include <cstring>

#include "EccGen.h"

namespace {

struct ByteTables {
    UCHAR parity[256];
    UCHAR hamming13_8[256];
    constexpr ByteTables() : parity(), hamming13_8() {
        for (unsigned v = 0; v < 256; ++v) {
            unsigned d[8] = {};
            unsigned p = 0;
            for (unsigned b = 0; b < 8; ++b) {
                d[b] = (v >> b) & 1;
                p ^= d[b];
            }
            parity[v] = UCHAR(p);
            const unsigned h0 = d[6] ^ d[5] ^ d[3] ^ d[2];
            const unsigned h1 = d[7] ^ d[5] ^ d[4] ^ d[2] ^ d[1];
            const unsigned h2 = d[7] ^ d[6] ^ d[5] ^ d[1] ^ d[0];
            const unsigned h3 = d[7] ^ d[4] ^ d[3] ^ d[0];
            const unsigned h4 = d[6] ^ d[4] ^ d[3] ^ d[2] ^ d[1] ^ d[0];
            hamming13_8[v] = UCHAR(h0 | h1 << 1 | h2 << 2 | h3 << 3 | h4 << 4);
        }
    }
};
constexpr ByteTables kTables;

inline u32 Parity32(u32 v) {
    v ^= v >> 16;
    v ^= v >> 8;
    v ^= v >> 4;
    return (0x6996u >> (v & 0xF)) & 1;
}

// Word-index bits the accumulators keep: blocks of up to 2^28 bytes.
const unsigned ACC = 27;

// One chunk of up to 512 bytes, a multiple of 8, as 32-bit words in memory order.
// acc[k] ^= the XOR of the words whose word index in the chunk has bit k set, by a
// pairwise tree; returns the XOR of all the chunk's words. A lane-wise XOR keeps each
// byte in its lane, so only the word index needs tracking here.
u32 SumChunk(const UCHAR* p, u32 words, u32* acc) {
    u32 v[64];
    u32 a = 0;
    u32 cnt = words / 2;
    for (u32 i = 0; i < cnt; ++i) {
        u32 w0, w1;
        std::memcpy(&w0, p + 8 * i, 4);
        std::memcpy(&w1, p + 8 * i + 4, 4);
        a ^= w1;
        v[i] = w0 ^ w1;
    }
    acc[0] ^= a;
    for (u32 k = 1; cnt > 1; ++k) {
        const u32 half = cnt / 2;
        a = 0;
        for (u32 i = 0; i < half; ++i) {
            a ^= v[2 * i + 1];
            v[i] = v[2 * i] ^ v[2 * i + 1];
        }
        if (cnt & 1) v[half] = v[cnt - 1];
        cnt -= half;
        acc[k] ^= a;
    }
    return v[0];
}

inline u32 Spread(u32 v) {
    v &= 0xFFFF;
    v = (v | v << 8) & 0x00FF00FFu;
    v = (v | v << 4) & 0x0F0F0F0Fu;
    v = (v | v << 2) & 0x33333333u;
    v = (v | v << 1) & 0x55555555u;
    return v;
}

}  // namespace

const UCHAR XORTable[256] = {
#define P2(n) n, n ^ 1, n ^ 1, n
#define P4(n) P2(n), P2(n ^ 1), P2(n ^ 1), P2(n)
#define P6(n) P4(n), P4(n ^ 1), P4(n ^ 1), P4(n)
    P6(0), P6(1), P6(1), P6(0)
#undef P6
#undef P4
#undef P2
};

HammingWords HammingParity(const UCHAR* data, ULONG n, ULONG indexXor) {
    indexXor &= 3;
    u32 oddLines = 0;  // bit k: parity of the bytes whose index has bit k set
    u8 x = 0;
    if (n >= 8 && n % 8 == 0) {
        u32 acc[ACC] = {};
        u32 total = 0;
        u32 chunk = 0;
        for (ULONG off = 0; off < n; off += 512, ++chunk) {
            const u32 len = n - off < 512 ? u32(n - off) : 512u;
            const u32 t = SumChunk(data + off, len / 4, acc);
            total ^= t;
            for (u32 k = 0; (chunk >> k) != 0 && 7 + k < ACC; ++k)
                if ((chunk >> k) & 1) acc[7 + k] ^= t;
        }
        u8 mem[4], lane[4];
        std::memcpy(mem, &total, 4);  // memory order, whatever the host's byte order
        for (unsigned b = 0; b < 4; ++b) lane[b ^ indexXor] = mem[b];
        oddLines = Parity32(u32(lane[1] ^ lane[3])) | Parity32(u32(lane[2] ^ lane[3])) << 1;
        for (unsigned k = 0; k < ACC; ++k) oddLines |= Parity32(acc[k]) << (k + 2);
        x = u8(lane[0] ^ lane[1] ^ lane[2] ^ lane[3]);
    } else {
        for (ULONG j = 0; j < n; ++j) {
            const u8 d = data[j];
            x ^= d;
            if (kTables.parity[d]) oddLines ^= u32(j ^ indexXor);
        }
        oddLines &= 0x1FFFFFFFu;
    }
    HammingWords h;
    h.x = x;
    h.parity = kTables.parity[x];
    const u32 colEven = Parity32(x & 0x55u) | Parity32(x & 0x33u) << 1 | Parity32(x & 0x0Fu) << 2;
    const u32 colOdd = Parity32(x & 0xAAu) | Parity32(x & 0xCCu) << 1 | Parity32(x & 0xF0u) << 2;
    // Every byte is on one side of each index bit: the even side is the rest.
    h.odd = oddLines << 3 | colOdd;
    h.even = ((h.parity ? 0xFFFFFFF8u : 0u) ^ (oddLines << 3)) | colEven;
    return h;
}

u32 HammingInterleave(u32 even, u32 odd) { return Spread(even) | Spread(odd) << 1; }

// ---- table page and controller codes ----------------------------------------------------

void ComputeECC_V1(const UCHAR* page, UCHAR* code, int offset) {
    const HammingWords h = HammingParity(page + offset, 512);
    const u32 no = ~h.odd & 0xFFFFu, ne = ~h.even & 0xFFFFu;
    code[0] = UCHAR((no >> 8) | 0xF0);
    code[1] = UCHAR(no);
    code[2] = UCHAR((ne >> 8) | 0xF0);
    code[3] = UCHAR(ne);
}

int Power2(int i) {
    static const int kPow[14] = {1, 2, 4, 8, 16, 32, 64, 128, 256, 512, 1024, 2048, 4096, 8192};
    return i >= 0 && i < 14 ? kPow[i] : 0;
}

void Compute512_Xil(const UCHAR* page, UCHAR* code, int offset) {
    const HammingWords h = HammingParity(page + offset, 512);
    u32 v = (h.even & 0xFFFu) | (h.odd & 0xFFFu) << 12;
    if (!h.parity) v = ~v;
    code[0] = UCHAR(v);
    code[1] = UCHAR(v >> 8);
    code[2] = UCHAR(v >> 16);
}

void Compute512_MPC8313(const UCHAR* page, UCHAR* code, int offset) { EccGen_S(page + offset, code); }

// ---- i.MX NFC ------------------------------------------------------------------------------

void parity_code(UCHAR byte, int* bits) {
    for (unsigned k = 0; k < 8; ++k) bits[k] = (byte >> k) & 1;
    bits[8] = kTables.parity[byte];
}

int make_ecc_512byte(const UCHAR* data) {
    const HammingWords h = HammingParity(data, 512);
    const u32 lp = HammingLines(h), cp = HammingColumns(h);
    const u32 v = (lp >> 2 & 0xFFFFu) | cp << 16 | (lp & 1) << 22 | (lp >> 1 & 1) << 23;
    return int(~v & 0xFFFFFFu);
}

int make_ecc_3byte(const UCHAR* data) {
    const HammingWords h = HammingParity(data, 3);
    const u32 lp = HammingLines(h), cp = HammingColumns(h);
    const u32 v = (lp >> 2 & 3u) | cp << 2 | (lp & 1) << 8 | (lp >> 1 & 1) << 9;
    return int(~v & 0x3FFu);
}

UCHAR Hamming13_8(UCHAR byte) { return kTables.hamming13_8[byte]; }

// ---- ZIMG ------------------------------------------------------------------------------------

namespace {
void ZimgPack(const HammingWords& h, UCHAR* ecc) {
    const u32 lp = HammingLines(h), cp = HammingColumns(h);
    ecc[0] = UCHAR((lp & 0x5u) << 1 | (lp & 0xAu) >> 1 | (lp & 0xF0u));
    ecc[1] = UCHAR(lp >> 8);
    ecc[2] = UCHAR((lp >> 16 & 3u) | cp << 2);
}
}  // namespace

void stm_ecc_gen(const UCHAR* data, UCHAR* ecc, ULONG size) {
    if (size != 512) return;
    ZimgPack(HammingParity(data, 512), ecc);
}

void stm_ecc_gen_reversed(const UCHAR* sector, UCHAR* ecc) { ZimgPack(HammingParity(sector, 512, 3), ecc); }

UCHAR stm_afm_lp1617(const UCHAR* ecc) { return UCHAR(ecc[2] & 3); }

// ---- RVN -------------------------------------------------------------------------------------

namespace {
// In bytes read as little-endian words, bit k of word i has the address 16i + k.
int Ecc256Words(const HammingWords& h) {
    const u32 v = (HammingInterleave(h.even >> 4, h.odd >> 4) & 0xFFFFu) |
                  (HammingInterleave(h.even & 0xF, h.odd & 0xF) & 0xFFu) << 16;
    return int(~v & 0xFFFFFFu);
}
}  // namespace

int make_ecc_256word(const USHORT* words) {
    const USHORT one = 1;
    UCHAR first;
    std::memcpy(&first, &one, 1);
    // Native words: on a big-endian machine the low byte of each word is the second.
    return Ecc256Words(HammingParity(reinterpret_cast<const UCHAR*>(words), 512, first ? 0 : 1));
}

int make_ecc_256word_le(const UCHAR* bytes) { return Ecc256Words(HammingParity(bytes, 512)); }

void ImxNfcSectorEcc(const UCHAR* page, UCHAR* code, int offset) {
    const int e = make_ecc_512byte(page + offset);
    const int t = make_ecc_3byte(code - 6);
    code[0] = UCHAR(e);
    code[1] = UCHAR(e >> 8);
    code[2] = UCHAR(e >> 16);
    code[3] = UCHAR(t);
    code[4] = UCHAR((t >> 8) & 0x03);
}
