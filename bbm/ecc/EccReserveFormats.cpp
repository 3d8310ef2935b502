#include "EccReserveFormats.h"

#include "Crc.h"
#include "EccHamming.h"

namespace {
const Crc& Mcrf4xx() {
    static const Crc c(Crc::Params{16, 0x1021u, true, true, 0xFFFFu, 0});
    return c;
}
}  // namespace

u16 Crc16Mcrf4xx(const UCHAR* data, u32 len) { return u16(Mcrf4xx().Compute(data, len)); }

void GenerateECCandCRC_512(const UCHAR* x, u32* ecc, UCHAR* crc) {
    *crc = UCHAR(Crc16Mcrf4xx(x, 512));
    const HammingWords h = HammingParity(x, 512);
    *ecc = (h.even & 0xFFFu) << 16 | (h.odd & 0xFFFu);
}

void ECC_Hamming_3BYTE(const UCHAR* data, UCHAR* ecc3, UCHAR width) {
    // Bit n of word k has address 16k + n; on the little-endian form that is the byte
    // address, on the high-byte-first form the byte index with bit 0 flipped.
    const HammingWords h = HammingParity(data, 512, width == 2 ? 1 : 0);
    ecc3[0] = UCHAR(h.even);
    ecc3[1] = UCHAR(h.odd);
    ecc3[2] = UCHAR(((h.odd >> 8) & 0xF) << 4 | ((h.even >> 8) & 0xF));
}

void KrzChunkCode(const UCHAR* chunk, USHORT* odd, USHORT* even) {
    const HammingWords h = HammingParity(chunk, 256);
    *odd = USHORT(h.odd & 0x7FFu);
    *even = USHORT(h.even & 0x7FFu);
}
