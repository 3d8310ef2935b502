// Stored bad-block table "Bbt0"/"1tbB": one page per socket in the form the Linux MTD layer
// reads, with its writer and its power-up reader. Every scheme that writes or reads this
// table gives only a StoredBbtFormat row (where its fields sit, its code) and calls these.
//
// The page (all bytes not named are 0xFF):
// - block states: two bits per block, block b in bits 2(b mod 4) and 2(b mod 4) + 1 of byte
//   b div 4, moved up by gapBytes for b >= gapBlock (a layout that keeps a sector's spare
//   bytes free); 11 good, 00 bad. The writer clears the pair of every listed bad block; the
//   reader takes only 11 as good (01 and 10 are worn blocks to MTD, so bad too).
// - signature at P = sigPos: "Bbt0" (0x42 0x62 0x74 0x30) in the main table, "1tbB"
//   (0x31 0x74 0x62 0x42) in the mirror; version 0x01 at P + 4; with `filler` 0xFF 0xFF at
//   P + 5 and P + 6.
// - codes: chunk c (512 bytes from c * chunkStride) gets codeBytes of the format's code at
//   codeBase + c * codeStride, over the bytes as they go to the flash (on a 16-bit bus after
//   the byte pairs are exchanged).
// Placement: the main table in page 0 of logical block dev - 1, the mirror in page 0 of
// logical block dev - 2 (where the scheme's map puts them).
//
// Reader (table style of the bad-block scan): pages 0 of the top four blocks dev - 4 ..
// dev - 1, physical; on each socket a page with the main signature and version (and filler)
// is that socket's table; the mirror is not read back (with readsMirror it is, on a socket
// without a table yet, and the reading stops once every active socket has one). A table
// that marks its own block bad selects dev - 1 for erase and program again (or deselects it,
// or leaves it, as the row says), and that block is not taken as bad. Sockets without a
// table among sockets with one are reported (READ, 0x4242, 1) and contribute no bad blocks;
// no table anywhere answers 0 (the scan then fails or reads the marks).
//
// Layouts of controllers that see a page as 528-byte sectors put the states through the
// data areas of every sector (gapRepeats), or the signature after the first quarter of the
// main words (sigQuarterMain, resolved per geometry by Resolve); rows with known codes have
// the writer check its encoder against them before every page (552 on a mismatch).
#pragma once
#include "BadBlockMgr.h"

typedef void (*StoredBbtCodeFn)(const UCHAR* page, UCHAR* code, int offset);

struct StoredBbtFormat {
    ULONG sigPos;         // P
    bool filler;          // 0xFF 0xFF at P + 5, P + 6
    ULONG gapBlock;       // first block whose state byte moves up by gapBytes; 0 = no gap
    ULONG gapBytes;
    ULONG maxBlocks;      // blocks whose states fit
    ULONG minPageBytes;   // main + spare bytes the layout needs
    ULONG onlyPageBytes;  // non-zero: the layout fits pages of exactly this size only
    StoredBbtCodeFn code;
    ULONG codeBytes;
    ULONG chunks;         // coded chunks; 0 = page bytes div 512
    ULONG chunkStride;    // chunk c covers c * chunkStride .. + 511
    ULONG codeBase;       // code of chunk c at codeBase + c * codeStride
    ULONG codeStride;
    // Debug lines of the codes: CODELOG_SECTORS "ecc-tbl0Check" (level > 1) and
    // "ecc-tbl1Check" (level != 0) with the nine bytes of the first two code fields;
    // CODELOG_CHUNKS "ecc-tbl0Check" after every chunk (level != 0) with page bytes 0-3 and
    // the three code bytes.
    // CODELOG_NONE no lines; CODELOG_BLK "ecc-tbl%dCheck blk:%d " with the block and the
    // nine bytes of every chunk (chunk 0 at every level, 1 above 1, the others above 2).
    enum { CODELOG_SECTORS = 0, CODELOG_CHUNKS = 1, CODELOG_NONE = 2, CODELOG_BLK = 3 };
    UCHAR codeLog;

    // ---- later layouts; the defaults keep the rows above as they are --------------------
    bool gapRepeats = false;      // the gap recurs every gapBlock blocks
    bool sigQuarterMain = false;  // P = main words / 4, codeBase counted from P (Resolve)
    bool fromImage = false;       // the page starts as the image page, bytes 0 .. P - 1 0xFF
    bool chunksByStates = false;  // chunk c > 0 coded only when dev div 4 > 512 c
    // Chunk 0's code with no bad block, main and mirror: written first, the encoder's own
    // result compared with it ("ecc-SanityChk" posted with sanityLine), then cleared.
    const UCHAR* known[2] = {NULL, NULL};
    bool sanityLine = false;
    // The known code is left in place for the pair exchange (on a 16-bit bus its first byte
    // then lands in the last covered byte, as the target's tables have it).
    bool knownStays = false;
    // On a 16-bit bus: the byte pairs exchanged before the codes (the codes cover the bytes
    // as stored), or after them and only when JobOptionGet(8) answers 0 (other byte lane).
    enum { SWAP_BEFORE_CODE = 0, SWAP_AFTER_CODE_LANE = 1 };
    UCHAR swap = SWAP_BEFORE_CODE;
    // The writer's and reader's lines: LINES_TEMPLATE event log by debug level as above;
    // LINES_QUIET only "BB-Signature found" (level > 1), no search, hello or adding lines;
    // LINES_CONSOLE hello, signature, own-block and adding lines on the debug console.
    enum { LINES_TEMPLATE = 0, LINES_QUIET = 1, LINES_CONSOLE = 2 };
    UCHAR lines = LINES_TEMPLATE;
    // A table that marks its own block: dev - 1 selected again, deselected (with the
    // "Disabling" line and the gap offset), or nothing done.
    enum { OWN_SELECT = 0, OWN_DESELECT = 1, OWN_NONE = 2 };
    UCHAR ownBlock = OWN_SELECT;
    bool readsMirror = false;
};

// Schemes that place their table pages themselves (one page for many blocks, pages kept per
// socket between scans, a spare layout of their own) build them from these pieces.

namespace storedbbt {

extern const UCHAR kMainSig[4];    // "Bbt0"
extern const UCHAR kMirrorSig[4];  // "1tbB"
const UCHAR kVersion = 0x01;

// NULL when the format holds a device of devBlocks blocks with pages of pageBytes (main +
// spare), else what does not fit (for the scheme's 553).
// f resolved for the geometry (Resolve).
const char* Misfit(const StoredBbtFormat& f, ULONG devBlocks, ULONG pageBytes);
// The row for a device with mainWords main words per page: P = mainWords / 4 for
// sigQuarterMain (the states then end before P), else the row itself.
StoredBbtFormat Resolve(const StoredBbtFormat& row, ULONG mainWords);
// Byte of block b's state.
ULONG StateByte(const StoredBbtFormat& f, ULONG block);
// Coded chunks of a page (devBlocks 0: chunksByStates not applied).
ULONG Chunks(const StoredBbtFormat& f, ULONG pageBytes, ULONG devBlocks = 0);

// ---- writer ----------------------------------------------------------------------------
// Builds the table pages of logical block blk (dev - 1 main, dev - 2 mirror) into bufs[s]
// (m_page_bytes2 each) for every active DUT and points data[s] at them (the caller has set
// mode 1). debug is the scheme's debug level.
void WritePages(BadBlockMgr& m, const StoredBbtFormat& f, ULONG blk, UCHAR* const* bufs,
                UCHAR** data, ULONG debug);

// ---- pieces ----------------------------------------------------------------------------
enum PageSig { SIG_NONE = 0, SIG_MAIN = 1, SIG_MIRROR = 2 };
// Listed entries of one DUT the list holds.
ULONG ListedOf(const BadBlockMgr& m, ULONG dut);
// buf (bytes) all 0xFF, then the signature with version (and filler) and the states of the
// first n entries of list (blocks below dev and maxBlocks); no codes, no exchange.
void FillPage(const StoredBbtFormat& f, UCHAR* buf, ULONG bytes,
              const BadBlockMgr::BadBlkTable* list, ULONG n, ULONG dev, PageSig sig);
// The format's codes of every chunk of buf (bytes), in place.
void CodePage(const StoredBbtFormat& f, UCHAR* buf, ULONG bytes);
// Two-bit state of block b in a page (3 = good).
inline UCHAR StateOf(const StoredBbtFormat& f, const UCHAR* page, ULONG b) {
    return UCHAR((page[StateByte(f, b)] >> (2 * (b % 4))) & 3u);
}

// ---- reader ----------------------------------------------------------------------------
struct Reader {
    int pageIndex;                     // last table page found, -1 none
    UCHAR* flags;                      // dev bytes, bit s = bad in DUT s's table
    ULONG tableBlock[MAX_SOCKET_NUM];  // block of each DUT's table, 0 none

    // Before each scan: nothing found yet, also no table block of an earlier scan.
    void Start(const BadBlockMgr& m);
    // Table page i of 4: blk = dev - 4 + i, page 0; 0 for i > 3.
    static int QueryPage(const BadBlockMgr& m, int i, int& blk, int& pg);
    // Page i as read on every DUT (bus words, stored high byte first); bufs as the writer's.
    // who: the scheme's name for its debug lines.
    int Analyze(BadBlockMgr& m, const StoredBbtFormat& f, int i, USHORT** pages,
                UCHAR* const* bufs, ULONG debug, const char* who);
    // The scan result: dst gets dev bytes; 0 when no DUT showed a table.
    int Result(BadBlockMgr& m, UCHAR* dst);
};

}  // namespace storedbbt
