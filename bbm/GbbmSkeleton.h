// GBBM skeleton: what the GBBM 2 / GBBM 2.2 schemes and the XSR-style schemes built on them
// share. Formats are in GbbmFormat.h; this class owns the layout, the control blocks, the
// replacement fronts, the built pages and the serving of control-block pages from a table.
//
// Device layout (physical blocks, one for all sockets; settings in brackets):
//   0 .. UBA-1      below the UBA, never programmed        ["UBA area: Start block"]
//   UBA .. U-1      locked area: a listed block is replaced from the downward front
//   U .. R-1        unlocked area: replaced from the upward front ["Unlocked area: Start block"]
//   R .. dev-1      RBA: control blocks and replacements ["RBA area: Start block",
//                   "RBA area: Number of blocks"]; must end at the device end
// Logical L < N (N = image blocks - UBA - RBA size) is physical UBA + L or its replacement;
// logical N + k (k < control-block count) is control block k of each DUT.
//
// Control blocks, m_cb_blk[k][dut], by k:
//   three (GBBM 2):   0 UPCB 1 (first good from R up), 1 UPCB 2 (next), 2 LPCB (highest good)
//   six (GBBM 2.2):   0, 1 blank blocks, 2 first UPCB, 3 second UPCB (the first four good
//                     from R up), 4 first LPCB (highest good), 5 second LPCB (next below)
// Fronts: D starts below the lowest top control block and walks down, V above the highest
// bottom one and walks up, both past listed blocks. Per list entry b: b < m_no_replace_below
// keeps replacement 0; b < U takes D; U <= b < R takes V; b >= R is its own replacement.
// With m_blk_bad_max = RBA size - control blocks the fronts cannot cross (asserted).
//
// Built pages: m_built_page[kind][dut], m_page_bytes_buf bytes each (from host memory, or
// carved by the scheme from the host's work space); m_out_page[dut] for assembled pages;
// m_ff_page all 0xFF, never written after allocation.
//
// The engine programs only as far as the host's image goes, while N follows the device's
// image size: control blocks the image does not reach are the scheme's pre-programmed blocks
// (slots 22/23), written from the built pages over an erased window before the job. A
// scheme whose control pages take image pages instead refuses an image that ends first.
//
// A scheme derives from this class, sets nothing before Initialize, and in its Initialize
// calls, in the order its format needs: GbbmReadBadMax (first: sets m_blk_bad_max before the
// base Initialize), BadBlockMgr::Initialize, GbbmAllocPages, GbbmReadAreas, GbbmLogUnlocked,
// GbbmCheckLayout (sets N), GbbmImageMustHold or GbbmControlBlocksBeyondImage,
// GbbmSelectBlocks (or GbbmInitializeXsr for all of it). Its PCBBufferGenerate (slot 44)
// calls CalculateReplacementBlks (slot 45) and builds pages with the GbbmFormat.h writers,
// GbbmSpareWrite and GbbmLaneSwapIfSet (or has GbbmBuildPages2 / GbbmBuildXsrPages do all of
// it for the plain GBBM 2 and XSR-style pages); its PageDataGet leaves data blocks to GbbmDataPageGet and serves control blocks with
// GbbmServe and a GbbmPageTable (GbbmServeXsr picks one of GbbmXsrTables by page size).
// Raised errors carry the scheme's file name (UnitFile).
#pragma once
#include "BadBlockMgr.h"
#include "GbbmFormat.h"

enum : ULONG {
    GBBM_CB_UPCB1 = 0,  // three control blocks
    GBBM_CB_UPCB2 = 1,
    GBBM_CB_LPCB = 2,
    GBBM_CB_BLANK1 = 0,  // six control blocks
    GBBM_CB_BLANK2 = 1,
    GBBM_CB_FIRST_UPCB = 2,
    GBBM_CB_SECOND_UPCB = 3,
    GBBM_CB_FIRST_LPCB = 4,
    GBBM_CB_SECOND_LPCB = 5,
    GBBM_CB_MAX = 6,
};

// Spare bytes of 16-bit pages of 512 main words, which each class writes its own way.
enum GbbmSmall16 : UCHAR {
    GBBM_S16_FF = 0,     // all spare bytes 0xFF
    GBBM_S16_SMALL,      // GbbmSpareSmall in bytes 0-15, the rest 0xFF
    GBBM_S16_FE5_21,     // 0xFF but bytes 5 and 21 0xFE
};
struct GbbmSpareRule {
    UCHAR small16;  // GbbmSmall16
    UCHAR maxKind;  // highest kind GbbmSpareLarge accepts (4 or 6)
};

// How an XSR-style scheme builds its pages on the GBBM kinds 0-4 (GbbmBuildXsrPages).
struct GbbmXsrRule {
    const UCHAR* partSig;         // partition page signature (8 bytes)
    UCHAR partMainFill;           // main area of the partition page before it is written
    ULONG upcbPartner;            // control block (m_cb_blk index) the UPCB page names
    ULONG lpcbPartner;            // control block the LPCB page names
    ULONG lockedFrom;             // lowest block the locked map lists
    const UCHAR* lockedHeader;    // header of the locked map (4 bytes)
    bool headerKind5;             // also build kind 5: map header, then 0xFF
    void (*ecc)(const UCHAR* data, UCHAR* ecc);  // code at spare byte 8 of 1024/2048-word pages, or NULL
};

// Control pages of 512-word pages in the three-block layout: UPCB and unlocked map in UPCB
// 1, LPCB, the image's pages 2-3 and locked map in the LPCB.
extern const GbbmPageTable kGbbm2Table512;
// Control pages of the layouts with a partition page, by page size: UPCB and unlocked map
// in one control block, LPCB, partition page and locked map in another. 512 main words: the
// built pages as they are on an 8-bit bus, doubled on a 16-bit bus; 1024 and 2048 main words:
// 2048-byte pages, the control page in sectors 0-1 (the LPCB's with the partition page in
// sectors 2-3), the maps in sectors 0-1 and their header (or kind 5) in sectors 2-3.
struct GbbmXsrTables {
    GbbmPageTable small8;
    GbbmPageTable small16;
    GbbmPageTable large;
};
// Three blocks: in UPCB 1 and the LPCB; the maps' header in sectors 2-3.
extern const GbbmXsrTables kGbbmXsrTables3;
// Six blocks: in the first UPCB and the first LPCB; the maps' header in sectors 2-3, or
// (Kind5) kind 5.
extern const GbbmXsrTables kGbbmXsrTables6;
extern const GbbmXsrTables kGbbmXsrTables6Kind5;

class BBGbbmMgr : public BadBlockMgr {
public:
    using BadBlockMgr::BadBlockMgr;
    ~BBGbbmMgr() override;

    // Data blocks as the layout maps them, then the control blocks; 40 beyond them.
    int BlockNumTranslate(ULONG logical, ULONG* phys) override;
    ULONG NumBlocksProgGet() override { return m_num_data_blocks + m_cb_count; }
    ULONG NumBlocksReadGet() override { return m_num_data_blocks; }
    // Main words, plus spare words when m_spare_prog is set or for a control block.
    ULONG NumWordsProgPerPageGet(ULONG blk, ULONG page) override;
    // Main words, plus spare words when m_spare_prog is 1.
    ULONG NumWordsReadPerPageGet(ULONG blk, ULONG page) override;
    // The image check of GbbmImageMustHold (553), the base check, then slot 44.
    int BadBlocksReadNotify() override;
    void NewImageDataNotify() override {}
    // 22, 23: the control blocks beyond the host's image, logical N + m_cb_count - count on.
    ULONG GetNumBlocksPreProg() override { return m_cb_pre_count; }
    int GetPreProgBlock(ULONG index, ULONG* phys) override;

    // 44: control blocks, replacements and built pages of every DUT; 1 when the host
    // answered 0 to a socket failure report.
    virtual int PCBBufferGenerate() = 0;
    // 45: control blocks and replacements of every DUT (rule above); 0.
    virtual int CalculateReplacementBlks();

    // ---- data ---------------------------------------------------------------------------
    UCHAR m_width_byte = 0;          // bus width in bits (set by GbbmReadBadMax)
    ULONG m_usRBAStartNo = 0;        // R
    ULONG m_usRBABlkAmount = 0;      // RBA size
    ULONG m_usUBAStartNo = 0;        // UBA
    ULONG m_num_data_blocks = 0;     // N
    ULONG m_UnlockedAreaStartBlk = 0;  // U
    ULONG m_page_bytes_buf = 0;      // (main + spare words) x word bytes
    ULONG m_cb_count = 3;            // control blocks: 3 or 6
    ULONG m_no_replace_below = 0;    // listed blocks below it get no replacement
    ULONG m_cb_pre_count = 0;        // control blocks beyond the host's image (the last ones)
    ULONG m_cb_blk[GBBM_CB_MAX][MAX_SOCKET_NUM] = {};
    UCHAR* m_built_page[GBBM_KINDS22][MAX_SOCKET_NUM] = {};
    UCHAR* m_out_page[MAX_SOCKET_NUM] = {};
    UCHAR* m_ff_page = NULL;

protected:
    // "Unlocked area: Start block" -> U, "RBA area: Number of blocks" -> m_blk_bad_max =
    // size - cbCount (553 naming the setting when it holds fewer blocks than that);
    // m_cb_count = cbCount, m_width_byte = bus width.
    void GbbmReadBadMax(ULONG cbCount);
    // Built pages of `kinds` kinds per DUT (from host memory, or carved in order from
    // `carve`, which the caller has checked holds kinds x 4 pages), the output pages and the
    // all-0xFF page; all filled with 0xFF. Sets m_page_bytes_buf.
    void GbbmAllocPages(ULONG kinds, UCHAR* carve = NULL);
    // R and RBA size, UBA, with their event-log lines.
    void GbbmReadAreas();
    // "m_UnlockedAreaStartBlk=%d".
    void GbbmLogUnlocked();
    // The seven layout checks (553 each), then N (553 naming the settings when the image
    // holds fewer blocks than UBA + RBA size).
    void GbbmCheckLayout();
    // After N is set: the control blocks whose logical block lies beyond the host's image
    // (JobInfoStrGet(0x12), in raw blocks) become the pre-programmed blocks; none when the
    // host gives no size.
    void GbbmControlBlocksBeyondImage();
    // The scan refuses (553) a host image that ends before logical `block`, whose image page
    // the control block `what` is built on; an image holding it reaches every control block,
    // so none is pre-programmed. Refused at the scan, so a job stops before any erase.
    void GbbmImageMustHold(ULONG block, const char* what);
    // Logical blocks first .. first+count-1 selected for program and erase; then commit.
    void GbbmSelectBlocks(ULONG first, ULONG count);
    // The whole sequence above for a layout whose control blocks the image need not hold:
    // `cbCount` control blocks, the GBBM 2 kinds, the control blocks beyond the image
    // pre-programmed, all control blocks selected.
    void GbbmInitializeXsr(ULONG cbCount);

    // The GBBM 2 pages of every DUT after CalculateReplacementBlks: UPCB naming UPCB 2, LPCB,
    // the one-sector maps headed FE FC 01 00 (kind 1 erased), each with its spare bytes and
    // lane order; a DUT listing more than a map holds gets GbbmMapFail. 1 as slot 44.
    int GbbmBuildPages2(const GbbmSpareRule& spare);
    // The XSR-style pages of every DUT after CalculateReplacementBlks: control pages,
    // partition page of `count` entries, one-sector maps headed FE FC 01 00 (the locked one
    // the rule's header), then spare bytes, code and lane order of each kind. 1 as slot 44.
    int GbbmBuildXsrPages(const GbbmSpareRule& spare, const GbbmXsrRule& rule, ULONG count,
                          const ULONG (*entries)[4]);
    // Whether DUT d lists block b (and its replacement).
    bool GbbmListed(ULONG d, ULONG b, ULONG* repl = NULL) const;
    // "Map table is too small for %d blocks on DUT%d \n" and the READ failure report of DUT
    // d; 1 when the host answered 0.
    int GbbmMapFail(ULONG d);
    // The spare bytes of built page `page` of the kind, by main words (552 for sizes and
    // kinds the formats do not define).
    void GbbmSpareWrite(UCHAR* page, UCHAR kind, const GbbmSpareRule& rule);
    // Whether built pages are byte-lane swapped (16-bit device, job option 8 = 0).
    bool GbbmSwapped();
    // Swaps the whole buffer when GbbmSwapped.
    void GbbmLaneSwapIfSet(UCHAR* page);
    // Raises 552 "Under development." (256 words) or, after "m_page_size = %d\n", "Not
    // defined spare area." (sizes but 512, 1024, 2048).
    [[noreturn]] void GbbmPageSizeRefuse();

    // The head of a PageDataGet: 40 for a page past the block or a block past the control
    // blocks; a data block's page from the image (the base PageDataGet). True when `blk` is a
    // data block, false for a control block, which the scheme serves.
    bool GbbmDataPageGet(ULONG blk, ULONG page, DATA_MODE_E& mode, UCHAR** data, ImagePageInfo& info);
    // Serves a control block's page from the tables by main words and bus width (552 through
    // GbbmPageSizeRefuse for a size or bus they do not hold).
    void GbbmServeXsr(ULONG block, ULONG page, DATA_MODE_E& mode, UCHAR** data, ImagePageInfo& info,
                      const GbbmXsrTables& tables);
    // Serves page `page` of control block `block` (a logical block N + k) from the table.
    // `image`, when given, replaces the image page GPH_ON_IMAGE starts from (else the base
    // PageDataGet of the block). Assembled pages need 2048 + 64 bytes per page (552 else).
    void GbbmServe(ULONG block, ULONG page, DATA_MODE_E& mode, UCHAR** data, ImagePageInfo& info,
                   const GbbmPageTable& table, const UCHAR* image = NULL);

private:
    // Whole raw blocks of the host's image; false when the host gives no size.
    bool ImageBlocksGiven(u64* blocks);
    bool m_pages_carved = false;
    ULONG m_image_need = 0xFFFFFFFFu;  // GbbmImageMustHold's block; all ones: none
    const char* m_image_need_what = NULL;
    void FreePages();
};
