#include "EccMtk.h"

#include "EccAssert.h"
#include "EccHamming.h"

namespace {

void PutLe32(UCHAR* p, u32 v) {
    for (int k = 0; k < 4; ++k) p[k] = UCHAR(v >> (8 * k));
}

void CheckSpare(const MtkSpareLayout& layout) {
    ECC_ASSERT(layout.spareBytes >= (layout.large ? 64u : 16u));
}

}  // namespace

void GetECCVal(const UCHAR* data, UCHAR* out) {
    const HammingWords h = HammingParity(data, 512);
    out[0] = UCHAR(h.even);
    out[1] = UCHAR(h.even >> 8 & 0x0F);
    out[2] = UCHAR(h.odd);
    out[3] = UCHAR(h.odd >> 8 & 0x0F);
}

void make_ecc_256_ECC2(UCHAR* out, const UCHAR* data) {
    const HammingWords h = HammingParity(data, 256);
    const u32 v = (~h.odd & 0x7FFu) | (~h.even & 0x7FFu) << 12;
    out[0] = UCHAR(v >> 16);
    out[1] = UCHAR(v >> 8);
    out[2] = UCHAR(v);
}

void make_ecc_8_ECC2(UCHAR* out, const UCHAR* data) {
    const HammingWords h = HammingParity(data, 8);
    out[0] = UCHAR(~h.even & 0x7F);
    out[1] = UCHAR(~h.odd & 0x7F);
}

MtkSpareLayout MtkSpareLayoutByWords(ULONG mainWords, ULONG spareBytes) {
    MtkSpareLayout l;
    l.large = mainWords == 2048;
    l.spareBytes = spareBytes;
    l.regionSectors = 2;
    l.regionValue = true;
    return l;
}

MtkSpareLayout MtkSpareLayoutYfr(ULONG mainBytes, ULONG spareBytes, ULONG fmdVersion) {
    MtkSpareLayout l;
    l.large = mainBytes == 2048;
    l.spareBytes = spareBytes;
    l.regionSectors = 4;
    l.regionValue = fmdVersion != 0x500;
    return l;
}

void SetSpareAreaValues(const UCHAR* main, UCHAR* spare, bool regionPage, int value,
                        const MtkSpareLayout& layout) {
    CheckSpare(layout);
    if (regionPage) {
        const u32 sectors = layout.large ? (layout.regionSectors < 4 ? layout.regionSectors : 4) : 1;
        for (u32 i = 0; i < sectors; ++i) GetECCVal(main + 512 * i, spare + (layout.large ? 8 + 16 * i : 0));
        if (layout.regionValue) PutLe32(spare + (layout.large ? 4 : 12), u32(value));
        return;
    }
    const u32 sectors = layout.large ? 4 : 1;
    for (u32 i = 0; i < sectors; ++i) GetECCVal(main + 512 * i, spare + (layout.large ? 44 + 4 * i : 8));
    u32 sum = 0;
    const ULONG last = layout.spareBytes - 2;
    for (ULONG i = 0; i + 1 < last; i += 2) sum += u32(spare[i]) | u32(spare[i + 1]) << 8;
    spare[last] = UCHAR(sum);
    spare[last + 1] = UCHAR(sum >> 8);
}

void SetSpareAreaValues_Ver2(const UCHAR* main, UCHAR* spare, bool regionPage, int /*value*/,
                             const MtkSpareLayout& layout) {
    CheckSpare(layout);
    u32 sectors = layout.large ? 4 : 1;
    if (regionPage && layout.large && layout.regionSectors < 4) sectors = layout.regionSectors;
    for (u32 i = 0; i < sectors; ++i) {
        UCHAR* field = spare + 8 + 16 * i;
        make_ecc_256_ECC2(field, main + 512 * i);
        make_ecc_256_ECC2(field + 3, main + 512 * i + 256);
        if (regionPage) make_ecc_8_ECC2(spare + 14 + 16 * i, spare + 16 * i);
    }
}
