/*
 * Reads a device layout from the job settings, checks it, and turns each DUT's bad-block list into
 * control-block positions, replacement blocks and ready-built control pages. An Initialize
 * sequence fixes the number of data blocks and allocates page buffers; after the bad-block scan,
 * BadBlocksReadNotify has PCBBufferGenerate fill m_cb_blk, the replacements and m_built_page. From
 * then on BlockNumTranslate maps logical blocks to physical ones from those results, and GbbmServe
 * hands out control pages through constant row tables. The builders keep a fixed order, main area,
 * spare bytes, lane swap, because each step works on what the one before it left.
 */
#include "GbbmSkeleton.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "BBHostMem.h"
#include "BBImageEnd.h"
#include "BBReserveWalk.h"
#include "ErrorCodes.h"
#include "Kernel.h"

namespace {

// Each row names a control block, its first and last page, and how those pages are made. GbbmServe
// sends 0xFF for a page no row covers, so pages 2-3 of UPCB 1 and the whole of UPCB 2 read as
// erased without rows of their own.
const GbbmPageRow kRows2_512[] = {
    {GBBM_CB_UPCB1, 0, 1, GPH_KIND, GBBM_K_UPCB, {}, {}, 0},
    {GBBM_CB_UPCB1, 4, 0xFF, GPH_KIND, GBBM_K_UMAP, {}, {}, 0},
    {GBBM_CB_LPCB, 0, 1, GPH_KIND, GBBM_K_LPCB, {}, {}, 0},
    {GBBM_CB_LPCB, 2, 3, GPH_IMAGE, 0, {}, {}, 0},
    {GBBM_CB_LPCB, 4, 0xFF, GPH_KIND, GBBM_K_LMAP, {}, {}, 0},
};

// The partition-page layouts differ only in where the two control pages sit and in what fills
// the maps' second half on 2048-byte pages, so their rows are written once.
struct XsrRows {
    GbbmPageRow small8[5];
    GbbmPageRow small16[5];
    GbbmPageRow large[4];
};
// U and L are control-block indexes (k in m_cb_blk[k][dut]), not physical blocks. kind5 changes
// only the last two sectors of the two map pages in the large table; both small tables come out
// the same either way.
constexpr XsrRows XsrRowsAt(UCHAR U, UCHAR L, bool kind5) {
    const GbbmPiece uTail = kind5 ? GbbmPiece GBBM_P_K(GBBM_K_UPCB2) : GbbmPiece GBBM_P_HDR(GBBM_K_UMAP);
    const GbbmPiece lTail = kind5 ? GbbmPiece GBBM_P_K(GBBM_K_UPCB2) : GbbmPiece GBBM_P_HDR(GBBM_K_LMAP);
// Short names for the rows below only; both are undefined again after the function so they cannot
// leak into later code.
#define K GBBM_P_K
#define FF GBBM_P_FF
    return {
        {
            {U, 0, 1, GPH_KIND, GBBM_K_UPCB, {}, {}, 0},
            {U, 4, 0xFF, GPH_KIND, GBBM_K_UMAP, {}, {}, 0},
            {L, 0, 1, GPH_KIND, GBBM_K_LPCB, {}, {}, 0},
            {L, 2, 3, GPH_KIND, GBBM_K_PART, {}, {}, 0},
            {L, 4, 0xFF, GPH_KIND, GBBM_K_LMAP, {}, {}, 0},
        },
        {
            {U, 0, 0, GPH_DOUBLE, GBBM_K_UPCB, {}, {}, 0},
            {U, 2, 3, GPH_DOUBLE, GBBM_K_UMAP, {}, {}, 0},
            {L, 0, 0, GPH_DOUBLE, GBBM_K_LPCB, {}, {}, 0},
            {L, 1, 1, GPH_DOUBLE, GBBM_K_PART, {}, {}, 0},
            {L, 2, 3, GPH_DOUBLE, GBBM_K_LMAP, {}, {}, 0},
        },
        {
            {U, 0, 0, GPH_ASSEMBLE, 0, {K(GBBM_K_UPCB), K(GBBM_K_UPCB), FF, FF}, {K(GBBM_K_UPCB), K(GBBM_K_UPCB), FF, FF}, 0},
            {U, 1, 1, GPH_ASSEMBLE, 0, {K(GBBM_K_UMAP), K(GBBM_K_UMAP), uTail, uTail},
             {K(GBBM_K_UMAP), K(GBBM_K_UMAP), K(GBBM_K_UMAP), K(GBBM_K_UMAP)}, 0},
            {L, 0, 0, GPH_ASSEMBLE, 0, {K(GBBM_K_LPCB), K(GBBM_K_LPCB), K(GBBM_K_PART), K(GBBM_K_PART)},
             {K(GBBM_K_LPCB), K(GBBM_K_LPCB), K(GBBM_K_PART), K(GBBM_K_PART)}, 0},
            {L, 1, 1, GPH_ASSEMBLE, 0, {K(GBBM_K_LMAP), K(GBBM_K_LMAP), lTail, lTail},
             {K(GBBM_K_LMAP), K(GBBM_K_LMAP), K(GBBM_K_LMAP), K(GBBM_K_LMAP)}, 0},
        },
    };
#undef K
#undef FF
}
constexpr XsrRows kXsrRows3 = XsrRowsAt(GBBM_CB_UPCB1, GBBM_CB_LPCB, false);
constexpr XsrRows kXsrRows6 = XsrRowsAt(GBBM_CB_FIRST_UPCB, GBBM_CB_FIRST_LPCB, false);
constexpr XsrRows kXsrRows6Kind5 = XsrRowsAt(GBBM_CB_FIRST_UPCB, GBBM_CB_FIRST_LPCB, true);

}  // namespace

const GbbmPageTable kGbbm2Table512 = GBBM_TABLE(kRows2_512);
const GbbmXsrTables kGbbmXsrTables3 = {GBBM_TABLE(kXsrRows3.small8), GBBM_TABLE(kXsrRows3.small16),
                                       GBBM_TABLE(kXsrRows3.large)};
const GbbmXsrTables kGbbmXsrTables6 = {GBBM_TABLE(kXsrRows6.small8), GBBM_TABLE(kXsrRows6.small16),
                                       GBBM_TABLE(kXsrRows6.large)};
const GbbmXsrTables kGbbmXsrTables6Kind5 = {GBBM_TABLE(kXsrRows6Kind5.small8), GBBM_TABLE(kXsrRows6Kind5.small16),
                                            GBBM_TABLE(kXsrRows6Kind5.large)};

namespace {
const char* const kUnlockedKey = "Unlocked area: Start block";
}

BBGbbmMgr::~BBGbbmMgr() { FreePages(); }

void BBGbbmMgr::FreePages() {
    for (ULONG d = 0; d < MAX_SOCKET_NUM; ++d) {
        // Goes over the full GBBM_KINDS22 range whatever number of kinds was allocated, so a later
        // GbbmAllocPages with fewer kinds leaves no page of the earlier one behind. Carved pages
        // belong to the host and are only forgotten, not freed.
        for (ULONG k = 0; k < GBBM_KINDS22; ++k) {
            if (m_pages_carved) m_built_page[k][d] = NULL;  // the host's work space
            else BBHostFree(m_flashapi_p, m_built_page[k][d]);
        }
        BBHostFree(m_flashapi_p, m_out_page[d]);
    }
    BBHostFree(m_flashapi_p, m_ff_page);
    m_pages_carved = false;
}

void BBGbbmMgr::GbbmReadBadMax(ULONG cbCount) {
    m_cb_count = cbCount;
    m_width_byte = UCHAR(m_bus_width);
    BB_SETTING(kUnlockedKey, &m_UnlockedAreaStartBlk);
    ULONG size = 0;
    BB_SETTING(m_spec_func_RBA_size, &size);
    // Without this check the unsigned subtraction below would wrap: size 2 with 3 control blocks
    // would give 4294967295 allowed bad blocks. With size 24 and 3 control blocks the limit is 21.
    if (size < cbCount)
        BB_RAISEF(ERR_ALG_FAILED, "%s = %u holds fewer than the %u control blocks", m_spec_func_RBA_size,
                  unsigned(size), unsigned(cbCount));
    m_blk_bad_max = size - cbCount;
}

void BBGbbmMgr::GbbmAllocPages(ULONG kinds, UCHAR* carve) {
    BB_ASSERT(kinds <= GBBM_KINDS22);
    // Must run before m_pages_carved changes, since that flag still tells how the old pages were
    // obtained.
    FreePages();
    // Main and spare words together, in bytes: 1024 + 32 words of 2 bytes give 2112. Builders and
    // copies use this as the length of a whole page.
    m_page_bytes_buf = (m_main_words + m_spare_words) * m_dev_word_size;
    for (ULONG d = 0; d < MAX_SOCKET_NUM; ++d) {
        for (ULONG k = 0; k < kinds; ++k) {
            if (carve != NULL) {
                // Pages lie DUT by DUT, with the kinds of one DUT side by side. With 5 kinds of
                // 2112 bytes, kind 2 of DUT index 1 starts at (1 * 5 + 2) * 2112 = 14784.
                m_built_page[k][d] = carve + (d * kinds + k) * m_page_bytes_buf;
                memset(m_built_page[k][d], 0xFF, m_page_bytes_buf);
            } else {
                m_built_page[k][d] = BB_HOST_ALLOC(m_page_bytes_buf, 0xFF);
            }
        }
        // Set before the next host allocation, so a FreePages run from here on knows that the
        // pages just carved are not its own to free.
        m_pages_carved = carve != NULL;
        m_out_page[d] = BB_HOST_ALLOC(m_page_bytes_buf, 0xFF);
    }
    m_ff_page = BB_HOST_ALLOC(m_page_bytes_buf, 0xFF);
}

void BBGbbmMgr::GbbmReadAreas() {
    char line[96];
    BB_SETTING(m_spec_func_RBA_start, &m_usRBAStartNo);
    BB_SETTING(m_spec_func_RBA_size, &m_usRBABlkAmount);
    snprintf(line, sizeof line, "m_usRBAStartNo=%d, m_usRBABlkAmount=%d", int(m_usRBAStartNo),
             int(m_usRBABlkAmount));
    m_flashapi_p->EvtLogPost(line);
    BB_SETTING(m_spec_func_UBA_start, &m_usUBAStartNo);
    snprintf(line, sizeof line, "m_usUBAStartNo=%d", int(m_usUBAStartNo));
    m_flashapi_p->EvtLogPost(line);
}

void BBGbbmMgr::GbbmLogUnlocked() {
    char line[64];
    snprintf(line, sizeof line, "m_UnlockedAreaStartBlk=%d", int(m_UnlockedAreaStartBlk));
    m_flashapi_p->EvtLogPost(line);
}

void BBGbbmMgr::GbbmCheckLayout() {
    // Widened to 64 bits so that sums such as R + S cannot wrap and slip past the comparisons.
    const u64 R = m_usRBAStartNo, S = m_usRBABlkAmount, UBA = m_usUBAStartNo,
              U = m_UnlockedAreaStartBlk;
    // The checks are ordered so that later ones can rely on earlier ones: once all pass, UBA <= U
    // < R holds and R + S is exactly the device size. CalculateReplacementBlks and
    // BlockNumTranslate depend on that order of areas.
    if (m_img_blocks > m_dev_blocks) BB_RAISE(ERR_ALG_FAILED, "Image blks exceed device blks");
    if (UBA >= m_dev_blocks) BB_RAISE(ERR_ALG_FAILED, "UBA area exceeds device size.");
    if (R + S > m_dev_blocks) BB_RAISE(ERR_ALG_FAILED, "RBA area exceeds device size.");
    if (R + S != m_dev_blocks) BB_RAISE(ERR_ALG_FAILED, "RBA area is not at the end of the device");
    if (R <= UBA && UBA <= R + S) BB_RAISE(ERR_ALG_FAILED, "UBA start block is in RBA area.");
    if (U < UBA) BB_RAISE(ERR_ALG_FAILED, "Start of second partition is below UBA start");
    if (U >= R) BB_RAISE(ERR_ALG_FAILED, "Start of second partition overlaps with RBA area");
    // An image shorter than the reserved blocks would leave a wrapped data-block count.
    if (u64(m_img_blocks) < UBA + S)
        BB_RAISEF(ERR_ALG_FAILED, "Image of %u blocks is smaller than %s (%u) + %s (%u)",
                  unsigned(m_img_blocks), m_spec_func_UBA_start, unsigned(UBA), m_spec_func_RBA_size,
                  unsigned(S));
    // With a 1024-block image, UBA at 1 and an RBA of 24 blocks, N is 1024 - 1 - 24 = 999. Logical
    // 0 to 998 then sit at physical 1 to 999, just below an RBA starting at 1000.
    m_num_data_blocks = m_img_blocks - m_usUBAStartNo - m_usRBABlkAmount;
}

bool BBGbbmMgr::ImageBlocksGiven(u64* blocks) {
    unsigned long long size = 0;
    if (!BBImageBytes(*this, &size)) return false;
    // The division rounds down, so a block the image holds only in part does not count as held.
    const u64 blockBytes = u64(m_page_bytes2) * m_pages_per_blk;
    *blocks = blockBytes != 0 ? size / blockBytes : 0;
    return true;
}

void BBGbbmMgr::GbbmControlBlocksBeyondImage() {
    m_cb_pre_count = 0;
    u64 held = 0;
    if (!ImageBlocksGiven(&held)) return;
    const u64 first = m_num_data_blocks;
    if (held >= first + m_cb_count) return;
    // With N = 999 and 3 control blocks, an image of 1001 blocks leaves 1 to pre-program and one
    // of 1002 leaves none. An image of N blocks or fewer is capped at m_cb_count, because missing
    // data blocks are not pre-programmed.
    m_cb_pre_count = held <= first ? m_cb_count : ULONG(first + m_cb_count - held);
}

void BBGbbmMgr::GbbmImageMustHold(ULONG block, const char* what) {
    m_cb_pre_count = 0;
    m_image_need = block;
    m_image_need_what = what;
}

int BBGbbmMgr::GetPreProgBlock(ULONG index, ULONG* phys) {
    if (index >= m_cb_pre_count) return -1;
    // Counts from the end, since the image runs out at the highest logical blocks. With N = 999, 3
    // control blocks and 1 to pre-program, index 0 is logical 1001. The physical blocks come from
    // m_cb_blk, which is all zero until CalculateReplacementBlks has run.
    const ULONG logical = m_num_data_blocks + m_cb_count - m_cb_pre_count + index;
    BlockNumTranslate(logical, phys);
    return int(logical);
}

void BBGbbmMgr::GbbmSelectBlocks(ULONG first, ULONG count) {
    for (ULONG b = first; b < first + count; ++b) {
        m_flashapi_p->BlockSelectSet(1, b, 1);
        m_flashapi_p->BlockSelectSet(0, b, 1);
    }
    m_flashapi_p->BlockSelectCommit();
}

// GbbmReadBadMax also reads U, which GbbmLogUnlocked and GbbmCheckLayout use. GbbmCheckLayout
// needs the areas from GbbmReadAreas and sets N, on which the last two calls depend; moved ahead
// of it they would work with N = 0.
void BBGbbmMgr::GbbmInitializeXsr(ULONG cbCount) {
    GbbmReadBadMax(cbCount);
    BadBlockMgr::Initialize();
    GbbmAllocPages(GBBM_KINDS2);
    GbbmReadAreas();
    GbbmLogUnlocked();
    GbbmCheckLayout();
    GbbmControlBlocksBeyondImage();
    GbbmSelectBlocks(m_num_data_blocks, m_cb_count);
}

ULONG BBGbbmMgr::NumWordsProgPerPageGet(ULONG blk, ULONG page) {
    (void)page;
    // Control blocks get their spare words even with m_spare_prog at 0, because their built pages
    // carry spare bytes of their own.
    return m_main_words + ((m_spare_prog != 0 || blk >= m_num_data_blocks) ? m_spare_words : 0);
}

ULONG BBGbbmMgr::NumWordsReadPerPageGet(ULONG blk, ULONG page) {
    (void)blk;
    (void)page;
    // Stricter than the program side: a nonzero m_spare_prog other than 1 programs the spare words
    // but leaves them out of the read.
    return m_main_words + (m_spare_prog == 1 ? m_spare_words : 0);
}

int BBGbbmMgr::BadBlocksReadNotify() {
    u64 held = 0;
    // Blocks count from 0, so holding block 999 takes at least 1000 blocks, hence <=. The check is
    // skipped when no block was asked for or the host gives no image size.
    if (m_image_need != 0xFFFFFFFFu && ImageBlocksGiven(&held) && held <= m_image_need)
        BB_RAISEF(ERR_ALG_FAILED, "Image of %u blocks ends before block %u, the image page of the %s",
                  unsigned(held), unsigned(m_image_need), m_image_need_what);  // held <= block: fits
    const int r = BadBlockMgr::BadBlocksReadNotify();
    if (r != 0) return r;
    return PCBBufferGenerate();
}

bool BBGbbmMgr::GbbmListed(ULONG d, ULONG b, ULONG* repl) const {
    const BadBlkTable* l = m_bad_list[d];
    if (l == NULL) return false;
    // The count is clipped to the array's capacity, so a larger listed count never leads the
    // search past the end. On no match *repl is left untouched, which is why BlockNumTranslate
    // tests the result before using it.
    const ULONG n = m_bad_listed[d] < m_list_capacity ? m_bad_listed[d] : m_list_capacity;
    for (ULONG i = 0; i < n; ++i) {
        if (l[i].block != b) continue;
        if (repl) *repl = l[i].replacement;
        return true;
    }
    return false;
}

// Example with 1024 blocks, R = 1000, U = 512, three control blocks, and 5, 600, 1001 and 1023
// listed. The LPCB skips 1023 and takes 1022; the UPCBs take 1000 and, past 1001, 1002. D starts
// at 1021 and V at 1003, so 5 is replaced by 1021 and 600 by 1003, while 1001 and 1023 keep their
// own numbers.
int BBGbbmMgr::CalculateReplacementBlks() {
    const ULONG top = m_cb_count == GBBM_CB_MAX ? 2 : 1;  // control blocks from the device end
    const ULONG bottom = m_cb_count - top;                 // control blocks from R upward
    const ULONG topSlot = bottom;                          // their first index in m_cb_blk
    for (ULONG d = 0; d < MAX_SOCKET_NUM; ++d) {
        ULONG b = m_dev_blocks;
        for (ULONG i = 0; i < top; ++i) {
            do {
                // Tested before the decrement, so b cannot step below R even when the whole RBA is
                // listed.
                BB_ASSERT_MSG(b > m_usRBAStartNo, "control block inside RBA");
                --b;
            } while (GbbmListed(d, b));
            m_cb_blk[topSlot + i][d] = b;
        }
        ULONG D = b - 1;
        b = m_usRBAStartNo;
        for (ULONG i = 0; i < bottom; ++i, ++b) {
            while (GbbmListed(d, b)) ++b;
            // The last slot holds the lowest of the top control blocks, so this keeps the upward
            // walk from meeting the ones already placed.
            BB_ASSERT_MSG(b < m_cb_blk[m_cb_count - 1][d], "control block inside RBA");
            m_cb_blk[i][d] = b;
        }
        ULONG V = b;
        BadBlkTable* l = m_bad_list[d];
        const ULONG n = m_bad_listed[d] < m_list_capacity ? m_bad_listed[d] : m_list_capacity;
        for (ULONG i = 0; i < n; ++i) {
            const ULONG blk = l[i].block;
            // Cleared first so that an entry skipped below does not keep a replacement from an
            // earlier run. GbbmListed compares only block numbers, so changing replacements during
            // this loop does not disturb the front searches.
            l[i].replacement = 0;
            if (blk < m_no_replace_below) continue;
            if (blk < m_UnlockedAreaStartBlk) {
                while (GbbmListed(d, D)) --D;
                // D and V both point at the next block to try, so D == V still leaves one block to
                // hand out.
                BB_ASSERT_MSG(D >= V, "replacement fronts crossed");
                l[i].replacement = D--;
            } else if (blk < m_usRBAStartNo) {
                while (GbbmListed(d, V)) ++V;
                BB_ASSERT_MSG(V <= D, "replacement fronts crossed");
                l[i].replacement = V++;
            } else {
                l[i].replacement = blk;
            }
        }
        if (m_cb_count == GBBM_CB_MAX)
            dbgprintf(" m_first_UPCB_blk[%d] = %d m_first_LPCB_blk[%d] = %d\n", int(d),
                      int(m_cb_blk[GBBM_CB_FIRST_UPCB][d]), int(d), int(m_cb_blk[GBBM_CB_FIRST_LPCB][d]));
    }
    return 0;
}

int BBGbbmMgr::BlockNumTranslate(ULONG logical, ULONG* phys) {
    // Lets logical == N + m_cb_count through; the check on k below refuses it. With N = 999 and 3
    // control blocks, 1002 gives k = 3 and is raised there.
    if (logical > NumBlocksProgGet()) BB_RAISE(ERR_OUT_OF_RANGE, NULL);
    if (logical >= m_num_data_blocks) {
        const ULONG k = logical - m_num_data_blocks;
        if (k >= m_cb_count) BB_RAISE(ERR_OUT_OF_RANGE, NULL);
        for (ULONG d = 0; d < MAX_SOCKET_NUM; ++d) phys[d] = m_cb_blk[k][d];
        return 0;
    }
    // With UBA = 1, logical 4 is physical 5. A DUT that lists 5 gets its replacement and the
    // others get 5 itself, so one logical block may lie at different places on different sockets.
    const ULONG p = logical + m_usUBAStartNo;
    for (ULONG d = 0; d < MAX_SOCKET_NUM; ++d) {
        ULONG r = 0;
        phys[d] = GbbmListed(d, p, &r) ? r : p;
    }
    return 0;
}

int BBGbbmMgr::GbbmBuildPages2(const GbbmSpareRule& spare) {
    const int r = CalculateReplacementBlks();
    if (r != 0) return r;
    int result = 0;
    for (ULONG d = 0; d < MAX_SOCKET_NUM; ++d) {
        // The maps are erased before the size check, so a DUT that fails it does not keep maps
        // from an earlier scan. The count compared is the DUT's whole list, not the share of one
        // map, and a failing DUT does not stop the pages of the others.
        memset(m_built_page[GBBM_K_UMAP][d], 0xFF, m_page_bytes_buf);
        memset(m_built_page[GBBM_K_LMAP][d], 0xFF, m_page_bytes_buf);
        if (m_bad_listed[d] > GBBM_MAP_ENTRIES) {
            result |= GbbmMapFail(d);
            continue;
        }
        for (UCHAR kind = 0; kind < GBBM_KINDS2; ++kind) {
            UCHAR* p = m_built_page[kind][d];
            memset(p, 0xFF, m_page_bytes_buf);
            switch (kind) {
            case GBBM_K_UPCB: GbbmControlPage(p, false, m_cb_blk[GBBM_CB_UPCB2][d]); break;
            case GBBM_K_LPCB: GbbmControlPage(p, true, m_cb_blk[GBBM_CB_LPCB][d]); break;
            case GBBM_K_UMAP:
                GbbmMapWrite(p, 1, kGbbmMapHeader, m_bad_list[d], m_bad_listed[d], m_UnlockedAreaStartBlk,
                             m_usRBAStartNo, m_usRBAStartNo);
                break;
            case GBBM_K_LMAP:
                GbbmMapWrite(p, 1, kGbbmMapHeader, m_bad_list[d], m_bad_listed[d], 0, m_UnlockedAreaStartBlk,
                             m_usRBAStartNo);
                break;
            default: break;  // kind 1 stays erased
            }
            // The spare writer is handed the page as well, so the main area must be finished
            // first. The lane swap comes last because it covers the whole buffer, while the
            // writers work in unswapped byte order.
            GbbmSpareWrite(p, kind, spare);
            GbbmLaneSwapIfSet(p);
        }
    }
    return result;
}

int BBGbbmMgr::GbbmBuildXsrPages(const GbbmSpareRule& spare, const GbbmXsrRule& rule, ULONG count,
                                 const ULONG (*entries)[4]) {
    int result = CalculateReplacementBlks();
    if (result) return result;
    const ULONG R = m_usRBAStartNo, U = m_UnlockedAreaStartBlk;
    const bool large = m_main_words == 1024 || m_main_words == 2048;
    // headerKind5 adds one more page per DUT, which must have been allocated: GbbmInitializeXsr
    // asks for GBBM_KINDS2 kinds only, so a scheme that sets the flag has to call GbbmAllocPages
    // with a larger count.
    const UCHAR lastKind = rule.headerKind5 ? UCHAR(GBBM_K_UPCB2) : UCHAR(GBBM_KINDS2 - 1);
    for (ULONG d = 0; d < MAX_SOCKET_NUM; ++d) {
        auto P = [&](ULONG kind) { return m_built_page[kind][d]; };
        memset(P(GBBM_K_UMAP), 0xFF, m_page_bytes_buf);
        memset(P(GBBM_K_LMAP), 0xFF, m_page_bytes_buf);
        memset(P(GBBM_K_PART), rule.partMainFill, m_main_bytes);
        // The rule's fill byte covers only the main area; the spare area starts erased.
        memset(P(GBBM_K_PART) + m_main_bytes, 0xFF, m_page_bytes_buf - m_main_bytes);
        if (m_bad_listed[d] > GBBM_MAP_ENTRIES) {
            result |= GbbmMapFail(d);
            continue;
        }
        const BadBlkTable* L = m_bad_list[d];
        const ULONG n = m_bad_listed[d];
        GbbmControlPage(P(GBBM_K_UPCB), false, m_cb_blk[rule.upcbPartner][d]);
        GbbmPartitionPage(P(GBBM_K_PART), rule.partSig, count, entries);
        GbbmControlPage(P(GBBM_K_LPCB), true, m_cb_blk[rule.lpcbPartner][d]);
        GbbmMapWrite(P(GBBM_K_UMAP), 1, kGbbmMapHeader, L, n, U, R, R);
        GbbmMapWrite(P(GBBM_K_LMAP), 1, rule.lockedHeader, L, n, rule.lockedFrom, U, R);
        if (rule.headerKind5) {
            memset(P(GBBM_K_UPCB2), 0xFF, m_page_bytes_buf);
            memcpy(P(GBBM_K_UPCB2), kGbbmMapHeader, 4);
        }
        for (UCHAR k = 0; k <= lastKind; ++k) {
            GbbmSpareWrite(P(k), k, spare);
            // Computed before the lane swap, over the main area as the writers left it, and stored
            // after the spare write so that step cannot overwrite it.
            if (large && rule.ecc != NULL) rule.ecc(P(k), P(k) + m_main_bytes + 8);
            GbbmLaneSwapIfSet(P(k));
        }
    }
    return result;
}

int BBGbbmMgr::GbbmMapFail(ULONG d) {
    char line[96];
    snprintf(line, sizeof line, "Map table is too small for %d blocks on DUT%d \n", int(m_bad_listed[d]),
             int(d + 1));
    return BBSocketFail(*this, d, line);
}

void BBGbbmMgr::GbbmPageSizeRefuse() {
    if (m_main_words == 256) BB_RAISE(ERR_BAD_DATA, "Under development.");
    dbgprintf("m_page_size = %d\n", int(m_main_words));
    BB_RAISE(ERR_BAD_DATA, "Not defined spare area.");
}

void BBGbbmMgr::GbbmSpareWrite(UCHAR* page, UCHAR kind, const GbbmSpareRule& rule) {
    UCHAR* spare = page + m_main_bytes;
    const ULONG spareBytes = m_page_bytes_buf - m_main_bytes;
    if (m_main_words == 512) {
        // The rule's choice counts only on a 16-bit bus; other widths use the GbbmSpareSmall
        // layout.
        UCHAR how = m_width_byte == 16 ? rule.small16 : UCHAR(GBBM_S16_SMALL);
        // The least spare size the chosen layout touches: writing byte 21 takes 22 bytes. It is
        // checked before any write, so a short spare area is refused rather than overrun into the
        // next page.
        const ULONG need = how == GBBM_S16_FE5_21 ? 22 : how == GBBM_S16_SMALL ? 16 : 0;
        if (spareBytes < need) GbbmPageSizeRefuse();
        if (how == GBBM_S16_FF) {
            memset(spare, 0xFF, spareBytes);
        } else if (how == GBBM_S16_FE5_21) {
            memset(spare, 0xFF, spareBytes);
            spare[5] = 0xFE;
            spare[21] = 0xFE;
        } else {
            const GbbmSpareGeo g = {m_usRBAStartNo, m_pages_per_blk, m_dev_blocks};
            GbbmSpareSmall(page, spare, kind, g);
        }
        return;
    }
    if (m_main_words == 1024 || m_main_words == 2048) {
        if (spareBytes < 8) GbbmPageSizeRefuse();
        if (!GbbmSpareLarge(spare, kind, rule.maxKind)) {
            dbgprintf("special_block = %d\n", int(kind));
            BB_RAISE(ERR_BAD_DATA, "Not a special block.");
        }
        return;
    }
    GbbmPageSizeRefuse();
}

bool BBGbbmMgr::GbbmSwapped() { return m_dev_word_size == 2 && m_flashapi_p->JobOptionGet(8) == 0; }

void BBGbbmMgr::GbbmLaneSwapIfSet(UCHAR* page) {
    if (GbbmSwapped()) GbbmLaneSwap(page, m_page_bytes_buf);
}

bool BBGbbmMgr::GbbmDataPageGet(ULONG blk, ULONG page, DATA_MODE_E& mode, UCHAR** data,
                                ImagePageInfo& info) {
    // As in BlockNumTranslate, a block equal to the total passes here and is refused by the
    // control-block check further down.
    if (blk > NumBlocksProgGet() || page >= m_pages_per_blk) BB_RAISE(ERR_OUT_OF_RANGE, NULL);
    if (blk < m_num_data_blocks) {
        BadBlockMgr::PageDataGet(blk, page, mode, data, info);
        return true;
    }
    if (blk - m_num_data_blocks >= m_cb_count) BB_RAISE(ERR_OUT_OF_RANGE, NULL);
    return false;
}

void BBGbbmMgr::GbbmServeXsr(ULONG block, ULONG page, DATA_MODE_E& mode, UCHAR** data,
                             ImagePageInfo& info, const GbbmXsrTables& tables) {
    // The bus width picks a table only for 512-word pages; the larger sizes use one table for
    // either width.
    if (m_main_words == 512) {
        if (m_width_byte == 8) GbbmServe(block, page, mode, data, info, tables.small8);
        else if (m_width_byte == 16) GbbmServe(block, page, mode, data, info, tables.small16);
        else GbbmPageSizeRefuse();
        return;
    }
    if (m_main_words != 1024 && m_main_words != 2048) GbbmPageSizeRefuse();
    GbbmServe(block, page, mode, data, info, tables.large);
}

void BBGbbmMgr::GbbmServe(ULONG block, ULONG page, DATA_MODE_E& mode, UCHAR** data,
                          ImagePageInfo& info, const GbbmPageTable& table, const UCHAR* image) {
    const GbbmPageRow* row = GbbmPageRowOf(table, block - m_num_data_blocks, page);
    const UCHAR how = row ? row->how : UCHAR(GPH_FF);
    if (how == GPH_IMAGE) {
        BadBlockMgr::PageDataGet(block, page, mode, data, info);
        return;
    }
    mode = DATA_MODE_PER_DUT;
    if (how == GPH_FF) {
        // All DUTs share this one buffer, so whoever receives the pointer must not write through
        // it.
        for (ULONG d = 0; d < MAX_SOCKET_NUM; ++d) data[d] = m_ff_page;
        return;
    }
    if (how == GPH_KIND || how == GPH_DOUBLE) {
        BB_ASSERT(row->kind < GBBM_KINDS22);
        if (how == GPH_DOUBLE && m_main_bytes < 2 * GBBM_SECTOR) GbbmPageSizeRefuse();
        for (ULONG d = 0; d < MAX_SOCKET_NUM; ++d) {
            UCHAR* built = m_built_page[row->kind][d];
            BB_ASSERT(built != NULL);
            if (how == GPH_KIND) {
                // Hands out the built page itself, not a copy; a change made through the pointer
                // would show up each time the page is served again.
                data[d] = built;
                continue;
            }
            // Copies main and spare, then repeats the first sector over the second. The built page
            // already has its lane order, so no second swap follows. m_out_page is a single buffer
            // per DUT, so its content lasts only until the next doubled or assembled page is
            // served.
            memcpy(m_out_page[d], built, m_page_bytes_buf);
            memcpy(m_out_page[d] + GBBM_SECTOR, built, GBBM_SECTOR);
            data[d] = m_out_page[d];
        }
        return;
    }
    // Assembled 2048 + 64-byte pages.
    if (m_main_bytes < GBBM_ASM_MAIN || m_page_bytes_buf < GBBM_ASM_BYTES) GbbmPageSizeRefuse();
    // The image page is fetched once and DUT 0's pointer serves as the base for every DUT. The
    // mode goes to a local because the caller's has already been set to per-DUT.
    if (how == GPH_ON_IMAGE && image == NULL) {
        DATA_MODE_E m;
        UCHAR* img[MAX_SOCKET_NUM] = {};
        BadBlockMgr::PageDataGet(block, page, m, img, info);
        image = img[0];
    }
    for (ULONG d = 0; d < MAX_SOCKET_NUM; ++d) {
        UCHAR* out = m_out_page[d];
        // An image-based page starts as a full copy, which GbbmAssemble then works on. Otherwise
        // only the bytes past GBBM_ASM_BYTES are filled here, so that nothing from an earlier page
        // stays in the tail.
        if (how == GPH_ON_IMAGE) memcpy(out, image, m_page_bytes_buf);
        else if (m_page_bytes_buf > GBBM_ASM_BYTES)
            memset(out + GBBM_ASM_BYTES, 0xFF, m_page_bytes_buf - GBBM_ASM_BYTES);
        UCHAR* kinds[GBBM_KINDS22];
        for (ULONG k = 0; k < GBBM_KINDS22; ++k) kinds[k] = m_built_page[k][d];
        const GbbmSources src = {kinds, GBBM_KINDS22, m_main_bytes, m_ff_page, m_bad_listed[d]};
        GbbmAssemble(out, row->sector, row->chunk, row->codeMask, src);
        data[d] = out;
    }
}
