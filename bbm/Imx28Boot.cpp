// i.MX28 boot structures (see the header).
#include "Imx28Boot.h"

#include <cstring>

#include "EccBchCodes.h"
#include "EccHamming.h"

namespace imx28 {

ULONG Chunks(ULONG pageBytes) { return pageBytes / 512; }

bool LayoutFits(ULONG pageBytes) {
    const ULONG c = Chunks(pageBytes);
    return c >= 1 && 522 + kChunkStride * (c - 1) + kParityBytes <= pageBytes;
}

void ParityAll(UCHAR* page, ULONG pageBytes) {
    const ULONG c = Chunks(pageBytes);
    for (ULONG j = 0; j < c; ++j)
        BCH_8bits_m13(page + 10 + kChunkStride * j, page + 522 + kChunkStride * j, int(512 * j));
}

const UCHAR* LastParity(const UCHAR* page, ULONG pageBytes) {
    return page + 522 + kChunkStride * (Chunks(pageBytes) - 1);
}

u32 Le32(const UCHAR* p) {
    return u32(p[0]) | u32(p[1]) << 8 | u32(p[2]) << 16 | u32(p[3]) << 24;
}

void PutLe32(UCHAR* p, u32 v) {
    for (int i = 0; i < 4; ++i) p[i] = UCHAR(v >> (8 * i));
}

bool HasDbbtSig(const UCHAR* page) { return std::memcmp(page + 14, "DBBT", 4) == 0; }

int FcbEccMismatch(const UCHAR* page, UCHAR* stored, UCHAR* computed) {
    for (int i = 0; i < 512; ++i) {
        const UCHAR c = Hamming13_8(page[12 + i]);
        if (page[524 + i] != c) {
            *stored = page[524 + i];
            *computed = c;
            return i;
        }
    }
    return -1;
}

void DbbtHeaderFields(UCHAR* page, ULONG n) {
    PutLe32(page + 22, n);
    PutLe32(page + 26, (4 * n) / 2048 + 1);
}

void DbbtListPage(UCHAR* page, ULONG pageBytes, ULONG mainWords, const ULONG* blocks, ULONG n) {
    std::memset(page, 0x00, pageBytes);
    std::memset(page + 1, 0xFF, 9);
    if (mainWords < pageBytes) page[mainWords] = 0xFF;
    PutLe32(page + 14, n);
    for (ULONG j = 0; j < n && j < kDbbtMaxEntries; ++j) PutLe32(page + 18 + 4 * j, blocks[j]);
}

}  // namespace imx28
