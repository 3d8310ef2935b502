// FlashFX 3.0 block-map family: the template scheme "Datalight FlashFX Pro 3.0" (see
// BBMgr_Datalight_v3.h; the page format and its writer are in FfxBlockMap.h).
#include "BBMgr_Datalight_v3.h"

#include <cstdio>
#include <cstring>

#include "BBHostMem.h"
#include "BBMarkList.h"
#include "BBReserveWalk.h"
#include "EccDatalight.h"
#include "ErrorCodes.h"
#include "FfxBlockMap.h"
#include "Kernel.h"

namespace {
// Codes 3 (ALL, low byte) on spare words 0 and 2, the end on word 6, in a list of 9.
const BBMarkPos kMarkRows[] = {{0, BBMC_ALL_LOW}, {2, BBMC_ALL_LOW}};
const BBMarkListDesc kMarkList = {9, 6, kMarkRows, 2};
}  // namespace

BBMgrDatalight_v3::BBMgrDatalight_v3(const BB_SCHEME_PARAMS& p, ULONG markOffset)
    : BBMgrDatalight_v3(p, markOffset, "BBMgrDatalight_v3: dtor\n") {}

BBMgrDatalight_v3::BBMgrDatalight_v3(const BB_SCHEME_PARAMS& p, ULONG markOffset, const char* dtorLine)
    : BadBlockMgr(p, markOffset),
      m_rba_start(0),
      m_rba_blocks(0),
      m_uba_start(0),
      m_user_blocks(0),
      m_buf_bytes(0),
      m_bmp_page(),
      m_ff_page(NULL),
      m_special_bbmark(NULL),
      m_bmp_block(),
      m_refused(),
      m_dtor_line(dtorLine) {}

BBMgrDatalight_v3::~BBMgrDatalight_v3() {
    dbgprintf("%s", m_dtor_line);
    FreeBuffers();
}

void BBMgrDatalight_v3::FreeBuffers() {
    for (int s = 0; s < MAX_SOCKET_NUM; ++s)
        for (int c = 0; c < 2; ++c) BBHostFree(m_flashapi_p, m_bmp_page[s][c]);
    BBHostFree(m_flashapi_p, m_special_bbmark);
    BBHostFree(m_flashapi_p, m_ff_page);
}

void BBMgrDatalight_v3::InsertParityBit(USHORT& value, int odd, int position) {
    if (!::InsertParityBit(value, odd, position)) BB_RAISE(ERR_ALG_FAILED, "parity bit location invalid");
}
void BBMgrDatalight_v3::InsertParityBit(ULONG& value, int odd, int position) {
    if (!::InsertParityBit(value, odd, position)) BB_RAISE(ERR_ALG_FAILED, "parity bit location invalid");
}
ULONG BBMgrDatalight_v3::DclEccGenerate(const UCHAR* data, UINT count) { return ::DclEccGenerate(data, count); }

void BBMgrDatalight_v3::Initialize() {
    m_blk_bad_max = m_dev_blocks * 24 / 1024;
    BadBlockMgr::Initialize();
    ListsReset();
    BuffersAlloc();
    ReserveSet();
    const u64 words = m_main_words + (m_spare_prog ? m_spare_words : 0);
    char line[96];
    std::snprintf(line, sizeof line, "Max user data size = %llu bytes",
                  (unsigned long long)(words * m_dev_word_size * m_user_blocks * m_pages_per_blk));
    m_flashapi_p->EvtLogPost(line);

    if (m_special_bbmark == NULL && HasSpecialBBmark())
        if (BBMarkListBuild(m_flashapi_p, kMarkList, &m_special_bbmark) != BBMARK_LIST_OK)
            BB_RAISE(ERR_ALG_FAILED, "Malloc is not successful.");
}

void BBMgrDatalight_v3::ListsReset() {
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
        m_bad_listed[s] = 0;
        m_refused[s] = 0;
        m_bmp_block[s] = BB_NO_BLOCK;
    }
}

void BBMgrDatalight_v3::BuffersAlloc() {
    m_buf_bytes = (m_main_words + m_spare_words) * m_dev_word_size;
    for (int s = 0; s < MAX_SOCKET_NUM; ++s)
        for (int c = 0; c < 2; ++c)
            if (m_bmp_page[s][c] == NULL) m_bmp_page[s][c] = BB_HOST_ALLOC(m_buf_bytes, 0xFF);
    if (m_ff_page == NULL) m_ff_page = BB_HOST_ALLOC(m_buf_bytes, 0xFF);
    std::memset(m_ff_page, 0xFF, m_buf_bytes);
}

void BBMgrDatalight_v3::ReserveSet() {
    m_rba_blocks = m_blk_bad_max;  // a reserve larger than the device is refused below
    m_rba_start = m_dev_blocks - m_rba_blocks;
    m_uba_start = 0;
    BB_RESERVE_LAYOUT_CHECK(m_uba_start, m_rba_start, m_rba_blocks);
    // Entry k of the map stands for block dev - 1 - k: a reserve block without an entry would
    // be written past the map.
    const ULONG E = FfxBmpEntries(m_main_bytes);
    if (m_rba_blocks > E)
        BB_RAISEF(ERR_BAD_DATA, "%u reserved blocks do not fit the %u entries of a %u-byte block-map page",
                  unsigned(m_rba_blocks), unsigned(E), unsigned(m_main_bytes));

    // Image blocks below the reserve; an image no larger than the reserve has none.
    const ULONG skip = m_uba_start < m_rba_start ? m_rba_blocks + m_uba_start : m_uba_start;
    m_user_blocks = m_img_blocks > skip ? m_img_blocks - skip : 0;
    m_flashapi_p->BlockSelectSet(1, m_user_blocks, 1);
    m_flashapi_p->BlockSelectSet(1, m_user_blocks + 1, 1);
    m_flashapi_p->BlockSelectCommit();
}

ULONG BBMgrDatalight_v3::NumWordsProgPerPageGet(ULONG blk, ULONG page) {
    (void)page;
    if (!m_spare_prog && blk < m_user_blocks) return m_main_words;
    return m_main_words + m_spare_words;
}

ULONG BBMgrDatalight_v3::NumWordsReadPerPageGet(ULONG blk, ULONG page) {
    (void)blk;
    (void)page;
    return m_spare_prog ? m_main_words + m_spare_words : m_main_words;
}

int BBMgrDatalight_v3::BadBlocksReadNotify() {
    const int base = BadBlockMgr::BadBlocksReadNotify();
    if (base != 0) return base;
    return BMPBufferGenerate();
}

int BBMgrDatalight_v3::SocketRefuse(ULONG s, const char* line) {
    m_refused[s] = 1;
    m_bmp_block[s] = BB_NO_BLOCK;
    for (ULONG k = 0; k < m_bad_listed[s]; ++k) m_bad_list[s][k].replacement = 0;
    return BBSocketFail(*this, s, line);
}

FfxBmpFields BBMgrDatalight_v3::V3Fields() const {
    FfxBmpFields f;
    f.area = m_rba_start;
    f.block = FfxBlockSizeCode(m_main_bytes * m_pages_per_blk);
    f.block32 = true;
    f.reserve = m_rba_blocks;
    return f;
}

bool BBMgrDatalight_v3::CapacityRefused(ULONG s, int* result) {
    const ULONG n = m_bad_listed[s];
    for (ULONG k = 0; k < n; ++k) m_bad_list[s][k].replacement = 0;
    char line[96];
    // Two entries go to the map blocks; tests written so that they cannot wrap.
    if (n > m_blk_bad_max || u64(n) + 2 > m_rba_blocks) {
        std::snprintf(line, sizeof line, "Reserved block array too small, need:%d blocks on DUT%d \n", int(n), int(s + 1));
        *result |= SocketRefuse(s, line);
        return true;
    }
    if (u64(n) + 2 > FfxBmpEntries(m_main_bytes)) {
        std::snprintf(line, sizeof line, "Map table is too small for %d blocks on DUT%d \n", int(n), int(s + 1));
        *result |= SocketRefuse(s, line);
        return true;
    }
    return false;
}

int BBMgrDatalight_v3::BMPBufferGenerate() {
    const ULONG E = FfxBmpEntries(m_main_bytes);
    ULONG* map = static_cast<ULONG*>(m_flashapi_p->MemAlloc(4 * (E + 1)));
    if (map == NULL) BB_RAISE(ERR_ALG_FAILED, "Malloc is not successful.");
    int result = 0;
    char line[96];
    const FfxBmpFields f = V3Fields();
    for (ULONG s = 0; s < MAX_SOCKET_NUM; ++s) {
        m_refused[s] = 0;
        m_bmp_block[s] = BB_NO_BLOCK;
        for (ULONG k = 0; k < E; ++k) map[k] = FFX_ENTRY_FREE;
        if (CapacityRefused(s, &result)) continue;
        const ULONG U = BlockMapGenerate(int(s), map, true);
        const ULONG k = m_dev_blocks - 1 - U;
        if (k + 1 >= E || map[k] != FFX_ENTRY_MAP || map[k + 1] != FFX_ENTRY_MAP) {
            std::snprintf(line, sizeof line, "No two adjacent free reserved blocks for the block map on DUT%d \n",
                          int(s + 1));
            result |= SocketRefuse(s, line);
            continue;
        }
        m_bmp_block[s] = U - 1;
        for (ULONG c = 0; c < 2; ++c)
            FfxBmpPageWrite(m_bmp_page[s][c], m_main_bytes, m_spare_bytes, m_dev_word_size, f, c, map, E);
    }
    m_flashapi_p->MemFree(map);
    return result;
}

ULONG BBMgrDatalight_v3::BlockMapGenerate(int socket, ULONG* map, bool fromTop) {
    BB_ASSERT(socket >= 0 && socket < MAX_SOCKET_NUM);
    const ULONG s = ULONG(socket);
    const ULONG E = FfxBmpEntries(m_main_bytes);
    for (ULONG k = 0; k < E; ++k) map[k] = FFX_ENTRY_FREE;
    const ULONG low = m_dev_blocks - m_blk_bad_max;  // the reserve, whose entries lie inside the map
    char line[64];
    for (ULONG j = m_bad_listed[s]; j-- > 0;) {
        const ULONG b = m_bad_list[s][j].block;
        if (b < low || b >= m_dev_blocks) {
            if (b < low) break;
            continue;
        }
        const ULONG idx = m_dev_blocks - 1 - b;
        map[idx] = FFX_ENTRY_BAD;
        std::snprintf(line, sizeof line, "RBA area bad blocks - Skt:%X Index:%X", unsigned(s), unsigned(idx));
        m_flashapi_p->EvtLogPost(line);
    }
    ULONG U = m_dev_blocks - 1;
    for (ULONG k = 0; k + 3 <= m_blk_bad_max && k + 1 < E; ++k) {
        if (map[k] == FFX_ENTRY_FREE && map[k + 1] == FFX_ENTRY_FREE) {
            map[k] = map[k + 1] = FFX_ENTRY_MAP;
            U = m_dev_blocks - 1 - k;
            break;
        }
    }
    // Replacements from the top down, in list order, past bad reserve blocks and map blocks.
    ULONG cand = fromTop ? m_dev_blocks - 1 : U - 2;
    for (ULONG j = 0; j < m_bad_listed[s]; ++j) {
        const ULONG b = m_bad_list[s][j].block;
        if (b >= low) continue;
        for (;;) {
            if (cand < low || cand >= m_dev_blocks) BB_RAISE(ERR_ALG_FAILED, "BlockMapGenerate found too many blocks!\n");
            if (map[m_dev_blocks - 1 - cand] == FFX_ENTRY_FREE) break;
            --cand;
        }
        m_bad_list[s][j].replacement = cand;
        map[m_dev_blocks - 1 - cand] = FFX_ENTRY_REPL + b;
        --cand;
    }
    return U;
}

int BBMgrDatalight_v3::BlockNumTranslate(ULONG logical, ULONG* phys) {
    const ULONG N = m_user_blocks;
    for (ULONG s = 0; s < MAX_SOCKET_NUM; ++s) {
        if (m_refused[s]) {
            phys[s] = BB_NO_BLOCK;
            continue;
        }
        if (logical == N || logical == N + 1) {
            phys[s] = m_bmp_block[s] == BB_NO_BLOCK ? BB_NO_BLOCK : m_bmp_block[s] + (logical - N);
            continue;
        }
        u64 p = u64(logical) + m_uba_start;
        if (m_uba_start <= m_rba_start && p >= m_rba_start) p += m_rba_blocks;
        phys[s] = p < m_dev_blocks ? BBReplaced(m_bad_list[s], m_bad_listed[s], ULONG(p)) : BB_NO_BLOCK;
    }
    return 0;
}

int BBMgrDatalight_v3::GetPreProgBlock(ULONG index, ULONG* phys) {
    if (index > 1) return -1;
    const ULONG logical = m_user_blocks + index;
    BlockNumTranslate(logical, phys);
    return int(logical);
}

void BBMgrDatalight_v3::PageDataGet(ULONG blk, ULONG page, DATA_MODE_E& mode, UCHAR** data,
                                    ImagePageInfo& info) {
    const ULONG N = m_user_blocks;
    if (blk < N || blk > N + 1) {
        BadBlockMgr::PageDataGet(blk, page, mode, data, info);
        return;
    }
    if (page >= m_pages_per_blk) BB_RAISE(ERR_OUT_OF_RANGE, NULL);
    if (page == 0) {
        const ULONG bmp_copy = blk - N;
        BB_ASSERT_MSG(bmp_copy < 2, "bmp_copy<2 && bmp_copy>=0");
        mode = DATA_MODE_PER_DUT;
        for (ULONG s = 0; s < MAX_SOCKET_NUM; ++s) data[s] = m_refused[s] ? NULL : m_bmp_page[s][bmp_copy];
        return;
    }
    mode = DATA_MODE_SAME;
    for (ULONG s = 0; s < MAX_SOCKET_NUM; ++s) data[s] = m_ff_page;
}

BB_SCHEME_REGISTER(BBMgrDatalight_v3, 0x4c, "Datalight FlashFX Pro 3.0", "..\\BBMgr_Datalight_v3")
