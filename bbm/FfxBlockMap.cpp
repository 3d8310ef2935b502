// Block-map page and top-down walk of the FlashFX 3.0 schemes: see FfxBlockMap.h.
#include "FfxBlockMap.h"

#include <cstring>

#include "BBFlashField.h"
#include "EccDatalight.h"

namespace {
const UCHAR kSignature[8] = {0xDB, 0xC0, 0x95, 0x77, 0x7A, 0x5C, 0xF7, 0x2C};
}

ULONG FfxBlockSizeCode(ULONG bytes) {
    for (ULONG code = 15; code <= 21; ++code)
        if (bytes == (ULONG(1) << code)) return code;
    return bytes;
}

void FfxBmpPageWrite(UCHAR* page, ULONG mainBytes, ULONG spareBytes, ULONG wordSize,
                     const FfxBmpFields& f, ULONG copy, const ULONG* map, ULONG mapEntries) {
    std::memset(page, 0xFF, mainBytes + spareBytes);
    if (mainBytes < 36) return;
    ULONG area = f.area;
    InsertParityBit(area, 1, 31);
    USHORT block;
    if (f.block32) {
        ULONG b = f.block;
        InsertParityBit(b, 1, 15);
        block = USHORT(b);
    } else {
        block = USHORT(f.block);
        InsertParityBit(block, 1, 15);
    }
    USHORT reserve = USHORT(f.reserve);
    InsertParityBit(reserve, 1, 15);

    std::memcpy(page, kSignature, sizeof kSignature);
    BBPut32LE(page + 8, area);
    BBPut16LE(page + 12, block);
    BBPut16LE(page + 14, copy == 0 ? 0x0000 : 0xFFFF);
    BBPut32LE(page + 16, area);
    BBPut16LE(page + 20, block);
    BBPut16LE(page + 22, mainBytes <= 512 ? 512 : 2048);
    BBPut16LE(page + 26, reserve);
    BBPut16LE(page + 28, reserve);
    const ULONG E = FfxBmpEntries(mainBytes);
    // The page is FF already: free entries need no store.
    for (ULONG k = 0; k < E && k < mapEntries; ++k)
        if (map[k] != FFX_ENTRY_FREE) BBPut32LE(page + 32 + 4 * k, map[k]);
    if (wordSize == 2) {
        const ULONG n = (mainBytes + spareBytes) & ~ULONG(1);
        for (ULONG i = 0; i < n; i += 2) {
            const UCHAR t = page[i];
            page[i] = page[i + 1];
            page[i + 1] = t;
        }
    }
}

bool FfxTopDownWalk(BadBlockMgr::BadBlkTable* list, ULONG listed, ULONG devBlocks, ULONG rbaStart,
                    ULONG fsStart, ULONG* map, ULONG entries, ULONG (*entryFor)(ULONG, ULONG),
                    FfxTopWalk* out) {
    for (ULONG k = 0; k < entries; ++k) map[k] = FFX_ENTRY_FREE;
    // k is the next entry; it stands for block devBlocks - 1 - k.
    ULONG k = 0;
    auto room = [&](ULONG n) { return u64(k) + n <= entries && u64(k) + n <= u64(devBlocks) - rbaStart; };
    if (devBlocks < 2 || rbaStart > devBlocks) return false;
    ULONG T = devBlocks - 1;
    for (ULONG j = listed; j-- > 0;) {
        const ULONG b = list[j].block;
        if (b == T) {
            if (!room(1)) return false;
            map[k++] = FFX_ENTRY_BAD;
            --T;
        } else if (T > 0 && b == T - 1) {
            if (!room(2)) return false;
            map[k++] = FFX_ENTRY_BAD;
            map[k++] = FFX_ENTRY_BAD;
            T -= 2;
        } else {
            break;
        }
    }
    if (!room(2)) return false;
    map[k++] = FFX_ENTRY_MAP;
    map[k++] = FFX_ENTRY_MAP;
    out->lowerMapBlock = T - 1;

    bool fits = true;
    ULONG down = listed;  // listed blocks from here down are above the next candidate
    for (ULONG j = 0; j < listed && fits; ++j) {
        const ULONG b = list[j].block;
        if (b >= rbaStart) break;
        if (b < fsStart) continue;
        for (;;) {
            if (!room(1)) {
                fits = false;
                break;
            }
            const ULONG c = devBlocks - 1 - k;
            while (down > 0 && list[down - 1].block > c) --down;
            if (down > 0 && list[down - 1].block == c) {
                map[k++] = FFX_ENTRY_BAD;
                --down;
                continue;
            }
            list[j].replacement = c;
            map[k++] = entryFor(b, fsStart);
            break;
        }
    }
    if (!fits) {
        for (ULONG j = 0; j < listed; ++j) list[j].replacement = 0;
        return false;
    }
    out->used = k;
    return true;
}
