// Monahans relocation-table family: the core every scheme of the family runs on (see
// BBMgr_Monahans.h), and the template scheme "Monahans BBM", the core with the 6-byte code.
#include "BBMgr_Monahans.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "BBFlashField.h"
#include "BCH.h"
#include "EccMonahans.h"
#include "ErrorCodes.h"
#include "Kernel.h"

namespace {
const char kKeyReserved[] = "MON: Number of Reserved blocks";
const char kKeyForceFF[] = "MON: Force filling FF to reserved bad block tables";
const char kKeyNext[] = "MON: Next Block of Reserved Area";
const char kKeyByteSwap[] = "ECC Byte Swap Enable";
const char kKeyOmap[] = "OMAP ECC Block Cnt";
const char kKeyDirection[] = "Reserved block direction";
const char kNoMemory[] = "No Enough memory allocated\n";
// Marks a block without a usable number. TableWrite keeps the low 16 bits, so it lands in the
// table page as 0xFFFF, the same value that a bad block inside the reserve gets.
const ULONG kNoBlock = 0xFFFFFFFFu;
const ULONG kUnit = 512;           // main bytes per code unit
const ULONG kSpare = 64;           // the one spare-area size of the family
const ULONG kForceFFPages = 24;    // pages ppb - 24 .. ppb - 2 of block 0
const ULONG kBadRule4015 = 4015;
}  // namespace

// The variant row is kept by address, so it must outlive the object; the template passes a
// namespace constant. The reserve top starts at the device end and the reserve size at 0 until
// Initialize reads the settings.
BBMgr_MonahansCore::BBMgr_MonahansCore(const BB_SCHEME_PARAMS& p, ULONG markOffset,
                                       const MonahansVariant& v)
    : BadBlockMgr(p, markOffset),
      m_reserved_blocks(0),
      m_next_reserved(m_dev_blocks),
      m_rba_start_block(0),
      m_update_ecc(0),
      m_ecc_byte_swap(0),
      m_force_ff(0),
      m_reserve_down(1),
      m_omap_ecc_blocks(1),
      m_repl_blocks(),
      m_table_page(),
      m_repl_count(),
      m_refused(),
      m_row(&v),
      m_swap_page(NULL),
      m_walk(NULL) {}

// The buffers go back through m_flashapi_p, so that interface must still be usable when the scheme
// is destroyed.
BBMgr_MonahansCore::~BBMgr_MonahansCore() {
    dbgprintf("%s", m_row->dtorLine);
    FreeBuffers();
}

// Runs from both Initialize and the destructor. Clearing the pointers makes a second run harmless,
// and clearing the counts and refusal flags keeps state from an earlier device out of the next
// translation.
void BBMgr_MonahansCore::FreeBuffers() {
    for (int i = 0; i < MAX_SOCKET_NUM; ++i) {
        if (m_repl_blocks[i] != NULL) m_flashapi_p->MemFree(m_repl_blocks[i]);
        if (m_table_page[i] != NULL) m_flashapi_p->MemFree(m_table_page[i]);
        m_repl_blocks[i] = NULL;
        m_table_page[i] = NULL;
        m_repl_count[i] = 0;
        m_refused[i] = 0;
    }
    if (m_swap_page != NULL) m_flashapi_p->MemFree(m_swap_page);
    if (m_walk != NULL) m_flashapi_p->MemFree(m_walk);
    m_swap_page = NULL;
    m_walk = NULL;
}

// The image size, capped so that the last R blocks are never programmed: with 1024 device blocks,
// R = 20 and a 1024-block image it gives 1004. ReserveCheck depends on it, so R must be stored
// before that check runs.
ULONG BBMgr_MonahansCore::NumBlocksProgGet() {
    const ULONG avail = m_dev_blocks - m_reserved_blocks;  // R <= m_dev_blocks
    return m_img_blocks < avail ? m_img_blocks : avail;
}

// ---- settings ----------------------------------------------------------------------------

void BBMgr_MonahansCore::Initialize() {
    // The row's line is itself the format string and gets one int, so a variant must supply
    // exactly one matching conversion. The destructor line, by contrast, is printed as plain text.
    dbgprintf(m_row->initLine, int(m_dev_word_size));
    BadBlockMgr::Initialize();
    // Must come before the allocations below: the new R may differ from the old one, and
    // overwriting the pointers would leak the earlier buffers.
    FreeBuffers();
    m_next_reserved = m_dev_blocks;
    m_update_ecc = m_ecc_byte_swap = m_force_ff = 0;
    m_reserve_down = 1;
    m_omap_ecc_blocks = 1;
    // Kept signed: a value of 0, or one with the top bit set, makes an OMAP row use the on-chip
    // layout, while a positive one, the default 1 included, picks the 6-byte code.
    if (m_row->omapKey) {
        ULONG v = 1;
        if (m_flashapi_p->SpecialFeatureGet(kKeyOmap, &v)) m_omap_ecc_blocks = s32(v);
    }
    if (m_spare_words * m_dev_word_size != kSpare)
        Fail(ERR_ALG_FAILED, __LINE__, "Only Large page devices supportted by this BBM now");
    if (m_row->settings == MonahansVariant::SET_BOOTROM) SettingsBootRom();
    else SettingsMon();
    // Has to follow the settings, which decide m_update_ecc; without a code to write there is
    // nothing to check.
    GeometryCheck();

    const ULONG R = m_reserved_blocks;
    // The top R blocks are deselected even when the reserve was placed elsewhere. This comes after
    // the settings because ReserveCheck must see the selection before it is changed here.
    for (ULONG b = m_dev_blocks - R; b < m_dev_blocks; ++b) m_flashapi_p->BlockSelectSet(1, b, 0);
    m_flashapi_p->BlockSelectCommit();

    for (int i = 0; i < MAX_SOCKET_NUM; ++i) {
        // At least one entry, so that R = 0 is not taken for a refused allocation.
        m_repl_blocks[i] = static_cast<ULONG*>(m_flashapi_p->MemAlloc(4 * (R + 1)));
        m_table_page[i] = static_cast<UCHAR*>(m_flashapi_p->MemAlloc(m_page_bytes));
        if (m_repl_blocks[i] == NULL || m_table_page[i] == NULL) Fail(ERR_ALG_FAILED, __LINE__, kNoMemory);
        std::memset(m_table_page[i], 0xFF, m_page_bytes);
    }
    // Scratch for Replace, shared by the sockets and refilled for each one. Replace stores at most
    // n entries, with n no larger than R.
    m_walk = static_cast<ULONG*>(m_flashapi_p->MemAlloc(4 * (R + 1)));
    if (m_walk == NULL) Fail(ERR_ALG_FAILED, __LINE__, kNoMemory);
    // Needed just when SpareCodeWrite must compute the BCH code over byte-exchanged data; the page
    // itself cannot be exchanged in place because it is what gets programmed.
    if (m_row->code == MonahansVariant::CODE_BOOTROM && m_row->bchSwap16 && m_dev_word_size == 2) {
        m_swap_page = static_cast<UCHAR*>(m_flashapi_p->MemAlloc(BCH::DATA_BYTES));
        if (m_swap_page == NULL) Fail(ERR_ALG_FAILED, __LINE__, kNoMemory);
    }
}

void BBMgr_MonahansCore::SettingsMon() {
    ULONG R = 0;
    if (!m_flashapi_p->SpecialFeatureGet(kKeyReserved, &R))
        Fail(ERR_ALG_FAILED, __LINE__, "Missed Special Feature 'MON: Number of Reserved blocks'");
    if (R > m_dev_blocks)
        Fail(ERR_ALG_FAILED, __LINE__, "the value of 'MON: Number of Reserved blocks' is over range!");
    // The table takes 4 header bytes plus 4 per entry and must stay inside the main area. With
    // 2048 main bytes R can be at most 510: 4 * 510 + 4 = 2044 passes, while 511 gives 2048 and is
    // refused. PageDataGet relies on this when it copies the rest of the page.
    if (4 * u64(R) + 4 >= m_main_bytes) Fail(ERR_ALG_FAILED, __LINE__, "No Enough space for the BB table\n");
    m_reserved_blocks = R;
    dbgprintf("Number of Reserved blocks=#%d\n", int(R));

    ULONG v = 0;
    if (m_flashapi_p->SpecialFeatureGet(m_spec_func_spare_area_type, &v) && v != 0) {
        m_update_ecc = 1;
        dbgprintf("Need to Update ECC field\n");
    }
    v = 0;
    if (m_row->byteSwapKey && m_flashapi_p->SpecialFeatureGet(kKeyByteSwap, &v) && v != 0) m_ecc_byte_swap = 1;
    v = 0;
    // Exactly 1 turns this on, unlike the two settings above, where any nonzero value does.
    if (m_flashapi_p->SpecialFeatureGet(kKeyForceFF, &v) && v == 1) m_force_ff = 1;
    if (m_flashapi_p->SpecialFeatureGet(kKeyNext, &v)) {
        // The setting is the exclusive top of the reserve: 1000 with R = 20 reserves blocks 980 to
        // 999, and 999 is the first candidate. A value below R would underflow, so it is passed as
        // ~0, which ReserveCheck refuses.
        ReserveCheck(kKeyNext, v, u64(v) >= R ? u64(v) - R : ~u64(0));
        m_next_reserved = v;
    }
}

// Boot ROM rows always write the spare code, and they take the reserve from a start block and a
// direction instead of from its top.
void BBMgr_MonahansCore::SettingsBootRom() {
    m_update_ecc = 1;
    ULONG R = 0;
    if (!m_flashapi_p->SpecialFeatureGet(m_spec_func_RBA_size, &R))
        Fail(ERR_ALG_FAILED, __LINE__, "Missed Special Feature 'RBA area: Number of blocks'");
    if (R > m_dev_blocks)
        Fail(ERR_ALG_FAILED, __LINE__, "the value of 'RBA area: Number of blocks' is over range!");
    // The target's scheme leaves this out; the table of R entries must fit its page.
    if (4 * u64(R) + 4 >= m_main_bytes) Fail(ERR_ALG_FAILED, __LINE__, "No Enough space for the BB table\n");
    m_reserved_blocks = R;
    dbgprintf("Number of Reserved blocks=#%d\n", int(R));

    ULONG dir = 1;
    m_flashapi_p->SpecialFeatureGet(kKeyDirection, &dir);
    // Any value other than 1 counts up from the start block.
    m_reserve_down = dir == 1 ? 1 : 0;
    ULONG start = m_dev_blocks - R;
    const bool given = m_flashapi_p->SpecialFeatureGet(m_spec_func_RBA_start, &start) != 0;
    m_rba_start_block = start;
    // Added in 64 bits so a huge start cannot wrap, then clamped to the device end. With 1024
    // blocks and R = 20, start 900 gives 920: counting down begins at block 919, counting up at
    // 900. Start 1010 is clamped to 1024, so counting down begins at 1023, while counting up is
    // refused by the check below.
    m_next_reserved = u64(start) + R < m_dev_blocks ? start + R : m_dev_blocks;
    // The reserve the replacements come from: [top - R, top) counting down, [start,
    // start + R) counting up.
    if (given) ReserveCheck(m_spec_func_RBA_start, start, m_reserve_down ? u64(m_next_reserved - R) : u64(start));
}

// Replacements are taken from [lo, lo + R) while the last R blocks are the ones deselected:
// a reserve past the device, or one holding blocks the job programs, would hand out blocks
// that do not exist or that hold the image.
void BBMgr_MonahansCore::ReserveCheck(const char* key, ULONG value, u64 lo) {
    const ULONG R = m_reserved_blocks;
    // The first test is not redundant: for lo = ~0 the sum lo + R would wrap to a small number and
    // pass the second one.
    if (lo > m_dev_blocks || lo + R > m_dev_blocks)
        RaiseFmtAt(ERR_ALG_FAILED, __LINE__, m_row->file,
                   "'%s' = %u: the %u reserved blocks leave the device of %u blocks", key, unsigned(value),
                   unsigned(R), unsigned(m_dev_blocks));
    const ULONG prog = NumBlocksProgGet();
    // Blocks at or past the programming bound are never written, so the scan stops there. With
    // 1024 blocks and R = 20 a reserve at the device end lies wholly past the bound 1004, whereas
    // one at 900 to 919 is tested block by block.
    for (ULONG b = ULONG(lo); b < lo + R && b < prog; ++b)
        if (m_flashapi_p->BlockSelectGet(1, b))
            RaiseFmtAt(ERR_ALG_FAILED, __LINE__, m_row->file,
                       "'%s' = %u: reserved block %u is selected for programming", key, unsigned(value),
                       unsigned(b));
}

// Code slots beyond the 64 spare bytes are refused rather than written past the page.
void BBMgr_MonahansCore::GeometryCheck() {
    if (!m_update_ecc) return;
    // An OMAP row is resolved to its real layout in the same way as in SpareCodeWrite. The two
    // must stay in step, or the layout checked here is not the one written.
    UCHAR code = m_row->code;
    if (code == MonahansVariant::CODE_OMAP)
        code = m_omap_ecc_blocks > 0 ? MonahansVariant::CODE_6BYTE : MonahansVariant::CODE_ONCHIP;
    const ULONG units = m_main_bytes / kUnit;
    bool fits = true;
    // With 2048 main bytes there are 4 units, and both 40 + 6 * 4 and 16 * 4 come to exactly 64. A
    // 4096-byte main area has 8 units and needs 88 or 128 bytes, so it is refused.
    switch (code) {
    case MonahansVariant::CODE_6BYTE:
    case MonahansVariant::CODE_2X3BYTE: fits = 40 + 6 * units <= kSpare; break;
    case MonahansVariant::CODE_ONCHIP: fits = 16 * units <= kSpare; break;
    case MonahansVariant::CODE_BOOTROM: fits = m_main_bytes == 2048; break;
    default: break;
    }
    if (!fits)
        RaiseFmtAt(ERR_BAD_DATA, __LINE__, m_row->file,
                   "%u-byte main area: the table page's spare code does not fit the 64-byte spare area",
                   unsigned(m_main_bytes));
}

// ---- bad blocks --------------------------------------------------------------------------

namespace {
// Logs the line and reports the one socket, given as a bit mask. Returns 1 when SocketFailReport
// returns 0, so that callers can OR the results of several sockets together.
int SocketFail(BadBlockMgr& m, ULONG dut, const char* line) {
    m.m_flashapi_p->EvtLogPost(line);
    return m.m_flashapi_p->SocketFailReport(AlgorithmTypes::READ, UCHAR(1u << dut), 0, 1) == 0 ? 1 : 0;
}
}  // namespace

// Rebuilds the replacements and the table page of each socket from the freshly read bad block
// lists. One socket over its limit is failed alone and the loop goes on with the others; a nonzero
// result from the base class ends the work before anything is rebuilt.
int BBMgr_MonahansCore::BadBlocksReadNotify() {
    const int base = BadBlockMgr::BadBlocksReadNotify();
    if (base != 0) return base;
    int result = 0;
    char line[96];
    if (m_row->block4015) {
        for (ULONG i = 0; i < MAX_SOCKET_NUM; ++i) {
            for (ULONG k = 0; k < m_bad_listed[i]; ++k) {
                if (m_bad_list[i][k].block != kBadRule4015) continue;
                std::snprintf(line, sizeof(line), "Block 4015 is bad on Skt%d \n", int(SocketNumChange(i + 1)));
                result |= SocketFail(*this, i, line);
                break;
            }
        }
    }
    const ULONG R = m_reserved_blocks;
    for (ULONG i = 0; i < MAX_SOCKET_NUM; ++i) {
        const ULONG n = m_bad_listed[i];
        if (m_row->settings == MonahansVariant::SET_BOOTROM) dbgprintf("m_usBadBlkFound[skt] %d", int(n));
        // Cleared before the limit is tested, so a refused socket does not keep replacements from
        // the previous device.
        m_repl_count[i] = 0;
        m_refused[i] = 0;
        if (n > R) {
            std::snprintf(line, sizeof(line), "Found too many bad blocks: %d, on DUT%d, max allowed is %d \n",
                          int(n), int(SocketNumChange(i + 1)), int(R));
            // From here on PageDataGet gives this socket no table page and BlockNumTranslate gives
            // it no block. Skipping Replace is required too: it asserts n <= R, and its buffers
            // are sized for that.
            m_refused[i] = 1;
            result |= SocketFail(*this, i, line);
            continue;
        }
        // Replace must run first, because TableWrite copies the numbers it stores.
        Replace(i);
        TableWrite(i);
    }
    return result;
}

// The c1-th good block from the top (or from the start counting up) for every entry. One
// walk over the sorted list gives the good blocks in order; a walk that would leave the
// block numbers ends there, and the entries it did not reach get no block.
void BBMgr_MonahansCore::Replace(ULONG dut) {
    ULONG* sorted = NULL;
    const ULONG n = ULONG(GetBadBlockTable(dut, &sorted));
    BB_ASSERT(n <= m_reserved_blocks && m_walk != NULL && m_repl_blocks[dut] != NULL);
    std::sort(sorted, sorted + n);
    ULONG got = 0;
    if (m_reserve_down) {
        ULONG p = n;  // entries below p are at most cur
        // The top is exclusive, hence the decrement before use. Stopping at 0 keeps the unsigned
        // counter from wrapping.
        for (ULONG cur = m_next_reserved; cur != 0 && got < n;) {
            --cur;
            while (p != 0 && sorted[p - 1] > cur) --p;
            if (p == 0 || sorted[p - 1] != cur) m_walk[got++] = cur;
        }
    } else {
        ULONG p = 0;  // entries from p on are at least cur
        // The 64-bit counter lets the loop end after 0xFFFFFFFF instead of wrapping to 0. The walk
        // is not bounded by the device size; BlockNumTranslate catches numbers past it.
        for (u64 cur = m_rba_start_block; cur <= 0xFFFFFFFFu && got < n; ++cur) {
            while (p < n && sorted[p] < cur) ++p;
            if (p == n || sorted[p] != cur) m_walk[got++] = ULONG(cur);
        }
    }
    for (ULONG j = 0; j < n; ++j) {
        // The rank is the count of sorted entries not above this block, so the lowest bad block
        // gets the first good one. Top 1024 with bad blocks 5, 700 and 1022: the walk yields 1023,
        // 1021, 1020, so 5 goes to 1023, 700 to 1021 and 1022 to 1020. Equal entries share one
        // rank and therefore one replacement.
        const ULONG c1 = ULONG(std::upper_bound(sorted, sorted + n, m_bad_list[dut][j].block) - sorted);
        m_repl_blocks[dut][j] = c1 <= got ? m_walk[c1 - 1] : kNoBlock;
    }
    // Set last: BlockNumTranslate treats entries below this count as filled in.
    m_repl_count[dut] = n;
}

// Builds the table at the start of the page: signature, count, then a pair of 16-bit numbers per
// bad block in list order. The rest stays 0xFF until PageDataGet lays the image over it.
void BBMgr_MonahansCore::TableWrite(ULONG dut) {
    UCHAR* page = m_table_page[dut];
    BB_ASSERT(page != NULL);
    std::memset(page, 0xFF, m_page_bytes);
    if (m_dev_word_size != 1 && m_dev_word_size != 2) {
        if (m_row->settings == MonahansVariant::SET_BOOTROM) Fail(ERR_ALG_FAILED, __LINE__, "Not Supportted A\n");
        dbgprintf("Not Supportted A\n");
        return;
    }
    // x16 buffers hold each bus word high byte first: the little-endian fields of x8 with
    // the bytes of every pair exchanged.
    const bool x16 = m_dev_word_size == 2;
    // Bad block 5 replaced by 1023 is stored as 05 00 FF 03 on x8 and as 00 05 03 FF on x16.
    auto put = [&](ULONG at, ULONG v) {
        if (x16) BBPut16BE(page + at, v & 0xFFFF);
        else BBPut16LE(page + at, v & 0xFFFF);
    };
    const ULONG n = m_bad_listed[dut];
    const ULONG low = m_next_reserved - m_reserved_blocks;  // top >= R
    put(0, 0x524E);  // 'N' 'R'
    put(2, n);
    for (ULONG j = 0; j < n; ++j) {
        const ULONG b = m_bad_list[dut][j].block;
        put(4 + 4 * j, b);
        // A bad block at or above the bottom of the reserve is listed without a replacement.
        // Replace still stored one for it, and BlockNumTranslate uses that one, so the table and
        // the translation differ here on purpose of the layout.
        put(6 + 4 * j, b >= low ? 0xFFFF : m_repl_blocks[dut][j]);
    }
}

// ---- pages and translation -----------------------------------------------------------------

void BBMgr_MonahansCore::PageDataGet(ULONG blk, ULONG pg, DATA_MODE_E& mode, UCHAR** data,
                                     ImagePageInfo& info) {
    if (blk >= NumBlocksProgGet() || pg >= m_pages_per_blk) RaiseAt(ERR_OUT_OF_RANGE, __LINE__, m_row->file, NULL);
    mode = DATA_MODE_SAME;
    // The base class supplies the image page first; the code below then overrides it for block 0
    // alone.
    BadBlockMgr::PageDataGet(blk, pg, mode, data, info);
    if (blk != 0) return;
    if (pg == m_pages_per_blk - 1) {
        // Saved before the loop, which overwrites data[0] on its first round.
        const UCHAR* image = data[0];
        // Room for all R entries is kept, not just the used ones: with R = 20 bytes 0 to 83 belong
        // to the table, unused entries read 0xFF, and the image shows through from byte 84 on.
        const ULONG from = 4 + 4 * m_reserved_blocks;  // below the main-area size
        mode = DATA_MODE_PER_DUT;
        for (ULONG i = 0; i < MAX_SOCKET_NUM; ++i) {
            UCHAR* page = m_table_page[i];
            if (m_refused[i] || page == NULL) {
                data[i] = NULL;
                continue;
            }
            // Copies the image's spare bytes as well, which is why the code has to be written
            // after it and again on each call.
            std::memcpy(page + from, image + from, m_page_bytes - from);
            if (m_update_ecc) SpareCodeWrite(page);
            data[i] = page;
        }
    } else if (m_force_ff && pg + kForceFFPages >= m_pages_per_blk) {
        mode = DATA_MODE_SAME;
        for (int i = 0; i < MAX_SOCKET_NUM; ++i) data[i] = NULL;
    }
}

// Computes the code over the finished page, table included, so it must run after the last change
// to the main area.
void BBMgr_MonahansCore::SpareCodeWrite(UCHAR* page) {
    UCHAR* spare = page + m_main_bytes;
    const bool x16 = m_dev_word_size == 2;
    const ULONG units = m_main_bytes / kUnit;
    UCHAR code = m_row->code;
    if (code == MonahansVariant::CODE_OMAP)
        code = m_omap_ecc_blocks > 0 ? MonahansVariant::CODE_6BYTE : MonahansVariant::CODE_ONCHIP;
    UCHAR e[BCH::ECC_BYTES];
    switch (code) {
    case MonahansVariant::CODE_6BYTE:
    case MonahansVariant::CODE_2X3BYTE:
        for (ULONG j = 0; j < units; ++j) {
            const UCHAR* unit = page + kUnit * j;
            if (code == MonahansVariant::CODE_6BYTE) ECC_Monahans_6BYTE(unit, e, UCHAR(m_dev_word_size));
            else ECC_Monahans_2_3BByte(unit, e);
            // x16: pairs exchanged, so the target reads e0 .. e5 as little-endian words.
            const ULONG sw = x16 && !(code == MonahansVariant::CODE_2X3BYTE && m_ecc_byte_swap) ? 1 : 0;
            for (ULONG k = 0; k < 6; ++k) spare[40 + 6 * j + k] = e[k ^ sw];
        }
        break;
    case MonahansVariant::CODE_ONCHIP:
        // Bytes 8 to 15 of each 16-byte spare group are blanked, dropping whatever the image held
        // there.
        for (ULONG j = 0; j < units; ++j) std::memset(spare + 16 * j + 8, 0xFF, 8);
        break;
    case MonahansVariant::CODE_BOOTROM: {
        const UCHAR* src = page;
        if (x16 && m_row->bchSwap16) {
            BB_ASSERT(m_swap_page != NULL);
            for (ULONG k = 0; k < BCH::DATA_BYTES; k += 2) {
                m_swap_page[k] = page[k + 1];
                m_swap_page[k + 1] = page[k];
            }
            src = m_swap_page;
        }
        CalBootRomEcc(src, e);
        // Reversed into spare 32 .. 61; on x16 each pair exchanged as well.
        const ULONG sw = x16 ? 1 : 0;
        // On x8 the order is e29, e28, e27 and so on; on x16 it is e28, e29, e26, e27. The index
        // stays within 0 to 29 either way.
        for (ULONG k = 0; k < BCH::ECC_BYTES; ++k) spare[32 + k] = e[(29 - k) ^ sw];
        break;
    }
    default: break;
    }
}

// Good blocks keep their number and listed ones get their replacement, looked up by position in
// the bad block list. The result is per socket, so one logical block can map to different places.
int BBMgr_MonahansCore::BlockNumTranslate(ULONG log, ULONG* phys, ULONG start) {
    (void)start;
    for (ULONG i = 0; i < MAX_SOCKET_NUM; ++i) {
        phys[i] = log;
        if (m_refused[i]) {
            phys[i] = kNoBlock;  // no block on a socket the scheme could not serve
            continue;
        }
        for (ULONG j = 0; j < m_bad_listed[i]; ++j) {
            if (m_bad_list[i][j].block != log) continue;
            // A listed block that got no replacement (yet) is not addressed.
            phys[i] = j < m_repl_count[i] ? m_repl_blocks[i][j] : kNoBlock;
            // Reachable when counting up: with 1024 blocks, start 1004 and 15 bad blocks, 8 of
            // them in the reserve, only 12 good blocks remain below the device end and the last
            // three replacements are 1024 to 1026.
            if (phys[i] != kNoBlock && phys[i] >= m_dev_blocks) RaiseAt(ERR_OUT_OF_RANGE, __LINE__, m_row->file, NULL);
            break;
        }
    }
    return 0;
}

// ---- the template --------------------------------------------------------------------------

namespace {
// With the flags off, the block 4015 rule and the OMAP and byte swap settings are not consulted.
// The 6-byte code is written only if the spare area type setting is nonzero.
const MonahansVariant kMonahans = {
    __FILE_NAME__,
    "BBMgr_Monahans::Initialize () m_dev_word_size = #%dByte\n",
    "BBMgr_Monahans: dtor\n",
    MonahansVariant::CODE_6BYTE, MonahansVariant::SET_MON,
    false, false, false, false,
};
}  // namespace

// 0x6c "Monahans BBM": the family's rules with the 6-byte code.
class BBMgr_Monahans : public BBMgr_MonahansCore {
public:
    BBMgr_Monahans(const BB_SCHEME_PARAMS& p, ULONG markOffset) : BBMgr_MonahansCore(p, markOffset, kMonahans) {}
    BB_SCHEME_CONSTRUCT(BBMgr_Monahans)
};

BB_SCHEME_REGISTER(BBMgr_Monahans, 0x6c, "Monahans BBM", "..\\BBMgr_Monahans")
