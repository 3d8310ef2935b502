// GBBM page formats: the structures the GBBM 2 / GBBM 2.2 schemes and the XSR-style schemes
// write into their control blocks, their spare-area writers and the 2048-byte page assembly.
// Everything here writes into caller buffers; nothing allocates or raises.
//
// Built page: one buffer of (main + spare words) x word bytes, main area then spare area,
// filled with 0xFF before any field is written, so every byte not named below is 0xFF.
// Multi-byte numbers are little-endian; a 16-bit block field holds the block's low 16 bits.
//
// Page kinds (what the spare writers take and what m_built_page is indexed by):
//   0 unlocked control page ("ULOCKPCH")     4 locked map
//   1 GBBM 2: all 0xFF / XSR, GBBM 2.2: partition page
//   2 locked control page ("LOCKPCHD")       5 GBBM 2.2: second unlocked control page
//   3 unlocked map                           6 GBBM 2.2: information page
//
// Control page: 0-7 signature (no NUL), 8-9 01 00, 10-11 partner block, 12-19 00, rest 0xFF.
// Map sector (512 bytes): 0-3 header (FE FC 01 00; the XSR locked map FE FC 00 00), then
//   entries {bad block, replacement - R} of 2+2 bytes, at most 127 (ends exactly at 511).
//   A GBBM 2.2 map spans four sectors at 0/512/1024/1536, each with its own header; the
//   entries go 127 to a sector in list order.
// Partition page: 0-7 signature, 8-11 0x00011000, 12-15 count, then 16 bytes per entry
//   (ID, attribute, start, length, 32-bit each); at most 31 entries in 512 bytes.
// Information page: 0-3 ID, 4-7 size, 8-259 and 260-511 the two 252-byte fields.
//
// Spare bytes:
//   GbbmSpareSmall (512-word main): code e = Hamming (EccGen3) of main bytes 0-511;
//     kind 0: 24-bit page field R x ppb, kind 2: (dev blocks - 1) x ppb, kind 3: R x ppb + 2
//     at 0-2, then FE FF FF e0 e1 e2 00 00 FF FF FF FF FF; kind 1: all 0xFF; kind >= 4: the
//     13 fixed bytes from byte 0.
//   GbbmSpareLarge (1024/2048-word main): bytes 0-7 FF FF FF FF FF FE FF FF, no code; a kind
//     above the class's maximum is refused (false) so the scheme can raise its own 552.
// Byte-lane swap: the two bytes of every 16-bit word exchanged (16-bit device, host option 8
//   answering 0); applied to the whole built buffer after its spare bytes are written.
//
// Assembly of a programmed 2048 + 64-byte page: sector s (s = 0..3) at main bytes 512s,
// spare chunk c (c = 0..3) at 2048 + 16c. Each sector and chunk is a GbbmPiece: a sector of
// a built page (for maps: map sector `index`), its first 16 spare bytes, the all-0xFF page,
// an FF sector carrying a map's 4-byte header, or the bytes already there (an image page the
// output started from). GBBM 2.2 then writes the inverted Hamming code of sector c into
// chunk c bytes 8-10 for the chunks of the row's code mask (byte 11 is left alone).
#pragma once
#include "BadBlockMgr.h"
#include "Types.h"

enum : ULONG {
    GBBM_SECTOR = 512,
    GBBM_CHUNK = 16,
    GBBM_MAP_ENTRIES = 127,    // entries of one map sector
    GBBM_MAP_SECTORS22 = 4,    // sectors of a GBBM 2.2 map (2048-byte main areas)
    GBBM_PART_ENTRIES = 31,    // entries of a partition page
    GBBM_INFO_FIELD = 252,     // bytes of each information field
    GBBM_ASM_MAIN = 2048,      // main bytes of an assembled page
    GBBM_ASM_BYTES = 2112,     // main + spare bytes of an assembled page
};

enum GbbmKind : UCHAR {
    GBBM_K_UPCB = 0,
    GBBM_K_PART = 1,
    GBBM_K_LPCB = 2,
    GBBM_K_UMAP = 3,
    GBBM_K_LMAP = 4,
    GBBM_K_UPCB2 = 5,
    GBBM_K_INFO = 6,
    GBBM_KINDS2 = 5,   // kinds of the GBBM 2 classes (0-4)
    GBBM_KINDS22 = 7,  // kinds of the GBBM 2.2 classes (0-6)
};

extern const UCHAR kGbbmUnlockedSig[8];  // "ULOCKPCH"
extern const UCHAR kGbbmLockedSig[8];    // "LOCKPCHD"
extern const UCHAR kGbbmXsrPartSig[8];   // "XSRPARTI"
extern const UCHAR kGbbmMapHeader[4];    // FE FC 01 00

// Control page fields 0-19 into main (the rest of the page is left as it is).
void GbbmControlPage(UCHAR* main, bool locked, ULONG partner);

// Map of `sectors` sectors at main: every sector's header, then the list entries b with
// lo <= b < hi, in list order, 127 per sector, each {b, replacement - rbaStart}. Returns
// how many list entries matched (more than 127 x sectors means some were left out).
ULONG GbbmMapWrite(UCHAR* main, ULONG sectors, const UCHAR header[4],
                   const BadBlockMgr::BadBlkTable* list, ULONG listed, ULONG lo, ULONG hi,
                   ULONG rbaStart);

// Partition page: signature, 0x00011000, count, then `count` entries (at most 31 are
// written) of {ID, attribute, start, length}.
void GbbmPartitionPage(UCHAR* main, const UCHAR sig[8], ULONG count, const ULONG (*entries)[4]);

// Information page: id, size, then the 504 bytes of the two fields.
void GbbmInfoPage(UCHAR* main, ULONG id, ULONG size, const UCHAR* fields504);

// What the small spare writer's page fields are made of.
struct GbbmSpareGeo {
    ULONG rbaStart;
    ULONG pagesPerBlk;
    ULONG devBlocks;
};
// SetSpareAreaValues: 16 spare bytes of a 512-word page (main bytes 0-511 coded).
void GbbmSpareSmall(const UCHAR* main, UCHAR* spare, UCHAR kind, const GbbmSpareGeo& g);
// SetSpareAreaValuesLargeDW: false (spare untouched past bytes 0-1) for kind > maxKind.
bool GbbmSpareLarge(UCHAR* spare, UCHAR kind, UCHAR maxKind);

// Exchanges the two bytes of each 16-bit word of buf (bytes rounded down to even).
void GbbmLaneSwap(UCHAR* buf, ULONG bytes);

// ---- assembly -----------------------------------------------------------------------
enum GbbmPieceSrc : UCHAR {
    GPS_FF = 0,      // the all-0xFF page
    GPS_KIND,        // built page `kind`: sector `index` (a chunk: its first 16 spare bytes)
    GPS_HEADER,      // FF sector whose bytes 0-3 are built page `kind`'s bytes 0-3
    GPS_KEEP,        // what the output already holds (the image page it started from)
    GPS_KIND_OVER,   // GPS_KIND when the DUT lists more than 254 blocks, else GPS_FF
};
struct GbbmPiece {
    UCHAR src;    // GbbmPieceSrc
    UCHAR kind;
    UCHAR index;  // sector of the built page (0 for non-map pages)
};

// Where the built pages of one DUT are, for the assembly.
struct GbbmSources {
    UCHAR* const* kind;   // kind[k] = built page of kind k (NULL where the class has none)
    ULONG kinds;
    ULONG spareOffset;    // offset of the spare area in a built page (= main bytes)
    const UCHAR* ff;      // the all-0xFF page
    ULONG listed;         // the DUT's listed bad blocks (GPS_KIND_OVER)
};

// Writes the four sectors and four chunks into out (at least 2112 bytes); then, for each
// bit c of codeMask, chunk c bytes 8-10 = inverted Hamming code of out's sector c.
void GbbmAssemble(UCHAR* out, const GbbmPiece sector[4], const GbbmPiece chunk[4],
                  UCHAR codeMask, const GbbmSources& src);

// ---- control-block page tables ----------------------------------------------------------
// How one control-block page is served.
enum GbbmPageHow : UCHAR {
    GPH_FF = 0,      // all four pointers on the all-0xFF page
    GPH_KIND,        // each DUT's built page `kind` as it is
    GPH_IMAGE,       // the image page of the requested block (one pointer for all DUTs)
    GPH_DOUBLE,      // built page `kind` whole with main bytes 0-511 again at 512-1023
    GPH_ASSEMBLE,    // a 2048-byte page of pieces, from an all-0xFF start
    GPH_ON_IMAGE,    // a 2048-byte page of pieces over a copy of an image page
};
// One row: control block k (0-based from the first control block), pages first..last
// (last 0xFF = to the block's end). A page no row names is served as GPH_FF.
struct GbbmPageRow {
    UCHAR block;
    UCHAR first;
    UCHAR last;
    UCHAR how;    // GbbmPageHow
    UCHAR kind;   // GPH_KIND, GPH_DOUBLE
    GbbmPiece sector[4];
    GbbmPiece chunk[4];
    UCHAR codeMask;
};
struct GbbmPageTable {
    const GbbmPageRow* rows;
    ULONG count;
};
// The row of control block k, page p; NULL = an all-0xFF page.
const GbbmPageRow* GbbmPageRowOf(const GbbmPageTable& t, ULONG k, ULONG page);

// Shorthands for table rows.
#define GBBM_P_FF {GPS_FF, 0, 0}
#define GBBM_P_KEEP {GPS_KEEP, 0, 0}
#define GBBM_P_K(KIND) {GPS_KIND, (KIND), 0}
#define GBBM_P_KS(KIND, SECTOR) {GPS_KIND, (KIND), (SECTOR)}
#define GBBM_P_HDR(KIND) {GPS_HEADER, (KIND), 0}
#define GBBM_P_OVER(KIND, SECTOR) {GPS_KIND_OVER, (KIND), (SECTOR)}
// A table of all the rows of an array.
#define GBBM_TABLE(ROWS) {ROWS, sizeof ROWS / sizeof ROWS[0]}
