#include "DrumoMap.h"

#include <cstdio>
#include <cstring>

#include "BBFlashField.h"

void DrumoMapPageWrite(UCHAR* page, ULONG sequence, ULONG pageIndex, const ULONG* table, ULONG entries) {
    BBPut32LE(page, DRUMO_MAGIC);
    BBPut32LE(page + 4, sequence);
    BBPut32LE(page + 8, pageIndex);
    // The checksum is the sum of the words as written (the zero words add nothing).
    ULONG sum = DRUMO_MAGIC + sequence + pageIndex;
    for (ULONG j = 0; j < DRUMO_ENTRIES_PER_PAGE; ++j) {
        const u64 k = u64(pageIndex) * DRUMO_ENTRIES_PER_PAGE + j;
        const ULONG v = k < entries ? table[k] : 0xFFFFFFFFu;
        BBPut32LE(page + 12 + 4 * j, v);
        sum += v;
    }
    std::memset(page + 492, 0, 16);
    BBPut32LE(page + 508, sum);
}

void DrumoMapSequenceSet(UCHAR* page, ULONG sequence) {
    const ULONG sum = BBGet32LE(page + 508) - BBGet32LE(page + 4) + sequence;
    BBPut32LE(page + 4, sequence);
    BBPut32LE(page + 508, sum);
}

bool DrumoReplace(BadBlockMgr& m, ULONG dut, BBReserveWalk& spares, ULONG reserveStart,
                  BadBlockMgr::BadBlkTable& entry, ULONG* table, int* fail) {
    ULONG c = BB_NO_BLOCK;
    if (!spares.Next(&c)) {
        char line[128];
        std::snprintf(line, sizeof line, "Drumo reserve used up: bad block %d has no replacement on DUT%d \n",
                      int(entry.block), int(BadBlockMgr::SocketNumChange(dut + 1)));
        *fail = BBSocketFail(m, dut, line);
        return false;
    }
    entry.replacement = c;
    table[c - reserveStart] = entry.block;
    return true;
}
