#include "EccGen.h"

#include "EccHamming.h"

UCHAR ecc_gen[3];

namespace {

// SmartMedia order: [0] LP7..LP0, [1] LP15..LP8, [2] CP5..CP0 LP17 LP16.
void Pack(const HammingWords& h, UCHAR mask, UCHAR* out) {
    const u32 lp = HammingLines(h), cp = HammingColumns(h);
    out[0] = UCHAR(lp) ^ mask;
    out[1] = UCHAR(lp >> 8) ^ mask;
    out[2] = UCHAR(cp << 2 | (lp >> 16 & 3)) ^ mask;
}

}  // namespace

void EccGen3(const UCHAR* data, bool invert) { Pack(HammingParity(data, 512), invert ? 0xFF : 0x00, ecc_gen); }

void EccGen_S(const UCHAR* data, UCHAR* out) { Pack(HammingParity(data, 512), 0xFF, out); }

void make_ecc_512(const UCHAR* data) { Pack(HammingParity(data, 512, 3), 0x00, ecc_gen); }

UCHAR HammingColumnParities(UCHAR v) {
    const u32 x = v;
    return UCHAR(u32(XORTable[x & 0x55]) | u32(XORTable[x & 0xAA]) << 1 |
                 u32(XORTable[x & 0x33]) << 2 | u32(XORTable[x & 0xCC]) << 3 |
                 u32(XORTable[x & 0x0F]) << 4 | u32(XORTable[x & 0xF0]) << 5);
}

void SmartMediaEcc21(const UCHAR* data, UCHAR* lpHigh, UCHAR* lpLow, UCHAR* cp) {
    const HammingWords h = HammingParity(data, 256);
    const u32 lp = HammingLines(h), c = HammingColumns(h);
    *lpLow = UCHAR(~lp);
    *lpHigh = UCHAR(~(lp >> 8));
    *cp = UCHAR(~(c << 2) | 3);
}
