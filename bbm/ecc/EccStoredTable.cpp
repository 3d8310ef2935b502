#include "EccStoredTable.h"

#include <cstring>

#include "EccHamming.h"

namespace {
const u32 FIELD_14_18 = 0x402B;  // x^14 + x^5 + x^3 + x + 1
const u32 FIELD_13 = 0x201B;     // x^13 + x^4 + x^3 + x + 1
}  // namespace

const BchEncoder& BchM14T18Lsb() {
    static const BchEncoder e(FIELD_14_18, 18, BCH18_DATA_BYTES, BchEncoder::LSB_FIRST);
    return e;
}

const BchEncoder& BchM13T12Msb() {
    static const BchEncoder e(FIELD_13, 12, BCH12_DATA_BYTES, BchEncoder::MSB_FIRST);
    return e;
}

void Ecc_bch_1kIn_Out32Byte(const UCHAR* data, UCHAR* parity) {
    // The code is fixed and checked by the tests; an unusable encoder leaves zero parity.
    if (!BchM14T18Lsb().Encode(data, BCH18_DATA_BYTES, parity))
        std::memset(parity, 0, BCH18_PARITY_BYTES);
}

void GenEccReConstruct(UCHAR* page, ULONG pageBytes, ULONG sectors) {
    enum { MAX_SECTORS = 4 };  // pages of at most 4096 main bytes
    const ULONG fit = pageBytes / BCH18_SECTOR_BYTES;
    if (sectors > fit) sectors = fit;
    if (sectors > MAX_SECTORS) sectors = MAX_SECTORS;
    UCHAR parity[MAX_SECTORS][BCH18_PARITY_BYTES];
    // Every parity from the composed page before anything moves.
    for (ULONG s = 0; s < sectors; ++s) Ecc_bch_1kIn_Out32Byte(page + s * BCH18_DATA_BYTES, parity[s]);
    for (ULONG s = sectors; s-- > 0;) {
        std::memmove(page + s * BCH18_SECTOR_BYTES, page + s * BCH18_DATA_BYTES, BCH18_DATA_BYTES);
        std::memcpy(page + s * BCH18_SECTOR_BYTES + BCH18_DATA_BYTES, parity[s], BCH18_PARITY_BYTES);
    }
    if (pageBytes > sectors * BCH18_SECTOR_BYTES)
        std::memset(page + sectors * BCH18_SECTOR_BYTES, 0xFF, pageBytes - sectors * BCH18_SECTOR_BYTES);
}

void BCH12_Encode518(const UCHAR* data, UCHAR* parity) {
    if (!BchM13T12Msb().Encode(data, BCH12_DATA_BYTES, parity))
        std::memset(parity, 0, BCH12_PARITY_BYTES);
}

USHORT JxHamming256(const UCHAR* data) {
    const HammingWords h = HammingParity(data, 256);
    u32 v = (h.odd & 0x7FFu) | ((h.even & 3u) << 12);
    u32 ones = 0;
    for (u32 x = v & 0x27FEu; x != 0; x &= x - 1) ++ones;  // bits 1-10 and 13
    v |= (ones & 1u) << 15;
    return USHORT(v);
}

void NAND_m_Ecc1Calculate(const ULONG* data, ULONG* ecc, ULONG bytes) {
    UCHAR chunk[256];
    for (ULONG n = 0; n < bytes / 256; ++n) {
        // Little-endian words: byte b of word w is data byte 4 w + b.
        for (ULONG w = 0; w < 64; ++w) {
            const ULONG x = data[64 * n + w];
            chunk[4 * w] = UCHAR(x);
            chunk[4 * w + 1] = UCHAR(x >> 8);
            chunk[4 * w + 2] = UCHAR(x >> 16);
            chunk[4 * w + 3] = UCHAR(x >> 24);
        }
        ecc[n] = JxHamming256(chunk);
    }
}
