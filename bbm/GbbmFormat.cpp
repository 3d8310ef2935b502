#include "GbbmFormat.h"

#include <cstring>

#include "BBFlashField.h"
#include "EccGen.h"

const UCHAR kGbbmUnlockedSig[8] = {'U', 'L', 'O', 'C', 'K', 'P', 'C', 'H'};
const UCHAR kGbbmLockedSig[8] = {'L', 'O', 'C', 'K', 'P', 'C', 'H', 'D'};
const UCHAR kGbbmXsrPartSig[8] = {'X', 'S', 'R', 'P', 'A', 'R', 'T', 'I'};
const UCHAR kGbbmMapHeader[4] = {0xFE, 0xFC, 0x01, 0x00};

void GbbmControlPage(UCHAR* main, bool locked, ULONG partner) {
    memcpy(main, locked ? kGbbmLockedSig : kGbbmUnlockedSig, 8);
    main[8] = 0x01;
    main[9] = 0x00;
    BBPut16LE(main + 10, partner & 0xFFFFu);
    memset(main + 12, 0x00, 8);
}

ULONG GbbmMapWrite(UCHAR* main, ULONG sectors, const UCHAR header[4],
                   const BadBlockMgr::BadBlkTable* list, ULONG listed, ULONG lo, ULONG hi,
                   ULONG rbaStart) {
    for (ULONG s = 0; s < sectors; ++s) memcpy(main + s * GBBM_SECTOR, header, 4);
    ULONG matched = 0;
    for (ULONG i = 0; i < listed; ++i) {
        const ULONG b = list[i].block;
        if (b < lo || b >= hi) continue;
        const ULONG s = matched / GBBM_MAP_ENTRIES;
        const ULONG j = matched % GBBM_MAP_ENTRIES;
        ++matched;
        if (s >= sectors) continue;  // counted, not written: the caller judges the overflow
        UCHAR* e = main + s * GBBM_SECTOR + 4 + 4 * j;
        BBPut16LE(e, b & 0xFFFFu);
        BBPut16LE(e + 2, (list[i].replacement - rbaStart) & 0xFFFFu);
    }
    return matched;
}

void GbbmPartitionPage(UCHAR* main, const UCHAR sig[8], ULONG count, const ULONG (*entries)[4]) {
    memcpy(main, sig, 8);
    BBPut32LE(main + 8, 0x00011000u);
    BBPut32LE(main + 12, count);
    const ULONG n = count < GBBM_PART_ENTRIES ? count : GBBM_PART_ENTRIES;
    for (ULONG j = 0; j < n; ++j)
        for (ULONG f = 0; f < 4; ++f) BBPut32LE(main + 16 + 16 * j + 4 * f, entries[j][f]);
}

void GbbmInfoPage(UCHAR* main, ULONG id, ULONG size, const UCHAR* fields504) {
    BBPut32LE(main, id);
    BBPut32LE(main + 4, size);
    memcpy(main + 8, fields504, 2 * GBBM_INFO_FIELD);
}

void GbbmSpareSmall(const UCHAR* main, UCHAR* spare, UCHAR kind, const GbbmSpareGeo& g) {
    EccGen3(main, false);
    const UCHAR e0 = ecc_gen[0], e1 = ecc_gen[1], e2 = ecc_gen[2];
    if (kind == GBBM_K_PART) return;  // the code is computed but the spare stays erased
    ULONG at = 0;
    ULONG field = 0;
    bool hasField = true;
    switch (kind) {
    case GBBM_K_UPCB: field = g.rbaStart * g.pagesPerBlk; break;
    case GBBM_K_LPCB: field = (g.devBlocks - 1) * g.pagesPerBlk; break;
    case GBBM_K_UMAP: field = g.rbaStart * g.pagesPerBlk + 2; break;
    default: hasField = false; break;
    }
    if (hasField) {
        spare[0] = UCHAR(field);
        spare[1] = UCHAR(field >> 8);
        spare[2] = UCHAR(field >> 16);
        at = 3;
    }
    const UCHAR fixed[13] = {0xFE, 0xFF, 0xFF, e0, e1, e2, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    memcpy(spare + at, fixed, sizeof fixed);
}

bool GbbmSpareLarge(UCHAR* spare, UCHAR kind, UCHAR maxKind) {
    spare[0] = 0xFF;
    spare[1] = 0xFF;
    if (kind > maxKind) return false;
    const UCHAR tail[6] = {0xFF, 0xFF, 0xFF, 0xFE, 0xFF, 0xFF};
    memcpy(spare + 2, tail, sizeof tail);
    return true;
}

void GbbmLaneSwap(UCHAR* buf, ULONG bytes) {
    for (ULONG i = 0; i + 1 < bytes; i += 2) {
        const UCHAR t = buf[i];
        buf[i] = buf[i + 1];
        buf[i + 1] = t;
    }
}

namespace {

const UCHAR* PieceKind(const GbbmPiece& p, const GbbmSources& src) {
    if (p.kind >= src.kinds || src.kind[p.kind] == NULL) return NULL;
    return src.kind[p.kind];
}

// The built page whose bytes a sector or chunk piece copies; NULL: the all-0xFF page. Sectors
// and chunks take the same page, each its own part of it.
const UCHAR* PieceBuilt(const GbbmPiece& p, const GbbmSources& src) {
    switch (p.src) {
    case GPS_KIND: return PieceKind(p, src);
    case GPS_KIND_OVER: return src.listed > 254 ? PieceKind(p, src) : NULL;
    default: return NULL;
    }
}

void PlaceSector(UCHAR* dst, const GbbmPiece& p, const GbbmSources& src) {
    if (p.src == GPS_KEEP) return;
    if (p.src == GPS_HEADER) {
        memcpy(dst, src.ff, GBBM_SECTOR);
        if (const UCHAR* k = PieceKind(p, src)) memcpy(dst, k, 4);
        return;
    }
    const UCHAR* k = PieceBuilt(p, src);
    memcpy(dst, k != NULL ? k + ULONG(p.index) * GBBM_SECTOR : src.ff, GBBM_SECTOR);
}

void PlaceChunk(UCHAR* dst, const GbbmPiece& p, const GbbmSources& src) {
    if (p.src == GPS_KEEP) return;
    const UCHAR* k = PieceBuilt(p, src);
    memcpy(dst, k != NULL ? k + src.spareOffset : src.ff, GBBM_CHUNK);
}

}  // namespace

void GbbmAssemble(UCHAR* out, const GbbmPiece sector[4], const GbbmPiece chunk[4],
                  UCHAR codeMask, const GbbmSources& src) {
    for (ULONG s = 0; s < 4; ++s) PlaceSector(out + s * GBBM_SECTOR, sector[s], src);
    for (ULONG c = 0; c < 4; ++c) PlaceChunk(out + GBBM_ASM_MAIN + c * GBBM_CHUNK, chunk[c], src);
    for (ULONG c = 0; c < 4; ++c) {
        if (!(codeMask & (1u << c))) continue;
        EccGen3(out + c * GBBM_SECTOR, true);
        memcpy(out + GBBM_ASM_MAIN + c * GBBM_CHUNK + 8, ecc_gen, 3);
    }
}

const GbbmPageRow* GbbmPageRowOf(const GbbmPageTable& t, ULONG k, ULONG page) {
    for (ULONG i = 0; i < t.count; ++i) {
        const GbbmPageRow& r = t.rows[i];
        if (r.block == k && page >= r.first && (r.last == 0xFF || page <= r.last)) return &r;
    }
    return NULL;
}
