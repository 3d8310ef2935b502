// XSR-style and Samsung file-system family: "Samsung Windows CE style", for 16-bit devices.
// No source file name is fixed for this scheme; it registers its class name as its file.
//
// Logical block = physical block, except that a listed bad block is redirected to a
// replacement. The highest good block is the table block (logical D - X - 1, X the job's
// bad-block maximum); the good blocks below it are handed out downward as replacements.
// The table block holds image page 0 of block 0 in its page 0 and, in pages 1 on, the
// block-replacement table (BBFI): 16-bit little-endian words in the pages' main areas, word 0
// the socket's count, word 1 + b the replacement of block b or 0xFFFF. Every full table page
// carries image page 0's spare bytes with the make_ecc_512 code of its first 512 main bytes at
// spare bytes 8-10. Because image page 0 lives in the table block, every other image page goes
// one page earlier: page p of block L holds image page p + 1, its last page image page 0 of
// block L + 1.
//
// The stored count is every reserve block used up from the device top (replacements given
// and listed blocks stepped over), as the target reads it; a bad top block is so counted when
// the table block is sought and again when it takes a replacement. The socket's limit counts
// each listed block once, and a socket whose replacements would reach the data blocks fails.
// Page 0's code is computed after the count is in place, so the code covers the stored bytes.
#include <cstdio>
#include <cstring>

#include "BBFlashField.h"
#include "BBHostMem.h"
#include "BBReserveWalk.h"
#include "BadBlockMgr.h"
#include "EccGen.h"
#include "ErrorCodes.h"
#include "Kernel.h"

class BBMgr_SamMS : public BadBlockMgr {
public:
    using BadBlockMgr::BadBlockMgr;
    BB_SCHEME_CONSTRUCT_MARK(BBMgr_SamMS, 2)

    void Initialize() override;
    int BlockNumTranslate(ULONG logical, ULONG* phys) override;
    ULONG NumBlocksProgGet() override {
        const ULONG top = m_dev_blocks - m_blk_bad_max;
        return m_img_blocks < top ? m_img_blocks : top;
    }
    ULONG NumBlocksReadGet() override { return NumBlocksProgGet(); }
    void PageDataGet(ULONG blk, ULONG page, DATA_MODE_E& mode, UCHAR** data,
                     ImagePageInfo& info) override;
    int BadBlocksReadNotify() override;
    ~BBMgr_SamMS() override;

    // The byte of block's word in a table buffer (word 1 + block).
    UCHAR* GetPointerToBlockInBBFI(UCHAR* table, ULONG block) const { return table + WordOffset(block + 1); }

    enum : ULONG { ECC_AT = 8, CODED_BYTES = 512, NO_REPL = 0xFFFF };

    ULONG m_table_blk[MAX_SOCKET_NUM] = {};
    ULONG m_bbfi_count[MAX_SOCKET_NUM] = {};
    ULONG m_next_repl[MAX_SOCKET_NUM] = {};
    UCHAR* m_bbfi[MAX_SOCKET_NUM] = {};
    UCHAR* m_first_page = nullptr;
    UCHAR* m_tail_page = nullptr;
    UCHAR* m_first_spare = nullptr;
    ULONG m_bbfi_bytes = 0;
    ULONG m_spare_bytes_copy = 0;

private:
    ULONG TableLogical() const { return m_dev_blocks - m_blk_bad_max - 1; }
    // Byte offset of table word w: the spare areas between the pages' main areas skipped.
    ULONG WordOffset(ULONG w) const {
        return m_dev_word_size * (w + (w / m_main_words) * m_spare_words);
    }
    void PageSpareWrite(UCHAR* table, ULONG tablePage) const;
    int SocketTooMany(ULONG dut);
};

void BBMgr_SamMS::Initialize() {
    // The table holds 16-bit words, one per main-area bus word: an 8-bit bus would take two
    // bytes per one-byte word and run past its pages.
    if (m_dev_word_size != 2)
        BB_RAISEF(ERR_BAD_DATA, "Samsung Windows CE style: needs a 16-bit device (bus width %u)", unsigned(m_bus_width));
    if (m_pages_per_blk < 2 || m_main_bytes < CODED_BYTES || m_spare_bytes < ECC_AT + 3)
        BB_RAISEF(ERR_BAD_DATA, "Samsung Windows CE style: blocks of %u pages of %u + %u bytes hold no table",
                  unsigned(m_pages_per_blk), unsigned(m_main_bytes), unsigned(m_spare_bytes));
    if (m_dev_blocks > NO_REPL || u64(m_dev_blocks) + 1 > u64(m_pages_per_blk - 1) * m_main_words)
        BB_RAISEF(ERR_ALG_FAILED, "Samsung Windows CE style: a table of %u blocks does not fit %u pages of %u words",
                  unsigned(m_dev_blocks), unsigned(m_pages_per_blk - 1), unsigned(m_main_words));
    if (m_blk_bad_max + 2 > m_dev_blocks)
        BB_RAISEF(ERR_ALG_FAILED, "Samsung Windows CE style: %u bad blocks allowed leave no data blocks on %u",
                  unsigned(m_blk_bad_max), unsigned(m_dev_blocks));
    // Image page 0 moves into the table block: an image that ends below it would lose it.
    if (m_img_blocks < m_dev_blocks - m_blk_bad_max)
        BB_RAISEF(ERR_ALG_FAILED, "Samsung Windows CE style: image of %u blocks does not reach the table block %u",
                  unsigned(m_img_blocks), unsigned(TableLogical()));

    if (!m_first_page) m_first_page = BB_HOST_ALLOC(m_page_bytes, 0xFF);
    if (!m_tail_page) m_tail_page = BB_HOST_ALLOC(m_page_bytes, 0xFF);
    m_spare_bytes_copy = m_spare_words * m_dev_word_size;
    if (!m_first_spare) m_first_spare = BB_HOST_ALLOC(m_spare_bytes_copy, 0xFF);
    std::memset(m_first_page, 0xFF, m_page_bytes);
    ImageBufDest dst = {m_first_page};
    ULONG got = m_flashapi_p->ImageBufGet(0, &dst, m_page_bytes);
    if (got > m_page_bytes) got = m_page_bytes;
    std::memset(m_first_page + got, 0xFF, m_page_bytes - got);
    std::memcpy(m_first_spare, m_first_page + m_main_words * m_dev_word_size, m_spare_bytes_copy);

    m_bbfi_bytes = m_page_bytes * (m_pages_per_blk - 1);
    for (int d = 0; d < MAX_SOCKET_NUM; ++d)
        if (!m_bbfi[d]) m_bbfi[d] = BB_HOST_ALLOC(m_bbfi_bytes, 0xFF);

    BadBlockMgr::Initialize();
}

void BBMgr_SamMS::PageSpareWrite(UCHAR* table, ULONG tablePage) const {
    UCHAR* main = table + tablePage * m_page_bytes;
    UCHAR* spare = main + m_main_words * m_dev_word_size;
    std::memcpy(spare, m_first_spare, m_spare_bytes_copy);
    make_ecc_512(main);
    std::memcpy(spare + ECC_AT, ecc_gen, 3);
}

int BBMgr_SamMS::SocketTooMany(ULONG dut) {
    char line[64];
    std::snprintf(line, sizeof line, "Number of bad blocks exceeds maximum on dut%d", int(SocketNumChange(dut + 1)));
    return BBSocketFail(*this, dut, line);
}

int BBMgr_SamMS::BadBlocksReadNotify() {
    int result = BadBlockMgr::BadBlocksReadNotify();
    if (result) return result;
    const ULONG D = m_dev_blocks, X = m_blk_bad_max;
    const ULONG lowest = D - X - 1;  // the first block no data block sits on
    for (ULONG d = 0; d < MAX_SOCKET_NUM; ++d) {
        const BadBlkTable* L = m_bad_list[d];
        const ULONG n = m_bad_listed[d];
        UCHAR* table = m_bbfi[d];
        ULONG count = 0;
        m_next_repl[d] = 0;
        std::memset(table, 0xFF, m_bbfi_bytes);

        ULONG T = D - 1;
        while (BBListHas(L, n, T) && T > D - X - 2) {
            ++count;
            --T;
        }
        m_table_blk[d] = T;
        m_bbfi_count[d] = count;
        if (count >= X) {
            result |= SocketTooMany(d);
            continue;
        }

        ULONG c = T - 1;
        bool short_of_blocks = false;
        for (ULONG b = 0; b < D; ++b) {
            if (BBListHas(L, n, b)) {
                ++count;
                while (c >= lowest && BBListHas(L, n, c)) {
                    ++count;
                    --c;
                }
                if (c < lowest || BBListHas(L, n, c)) {
                    short_of_blocks = true;  // the next replacement would be a data block or bad
                    break;
                }
                BBPut16LE(GetPointerToBlockInBBFI(table, b), c);
                --c;
            }
            // Full pages get their spare once the count is written (below).
        }
        m_next_repl[d] = c;
        m_bbfi_count[d] = count;
        BBPut16LE(table, count);
        const ULONG fullPages = (D + 1) / m_main_words;
        for (ULONG p = 0; p < fullPages; ++p) PageSpareWrite(table, p);
        if (short_of_blocks || n >= X) result |= SocketTooMany(d);
    }
    return result;
}

int BBMgr_SamMS::BlockNumTranslate(ULONG logical, ULONG* phys) {
    if (logical >= m_dev_blocks) BB_RAISE(ERR_OUT_OF_RANGE, NULL);
    const bool table = logical == TableLogical();
    for (int d = 0; d < MAX_SOCKET_NUM; ++d) {
        if (table) {
            phys[d] = m_table_blk[d];
            continue;
        }
        const ULONG w = BBGet16LE(GetPointerToBlockInBBFI(m_bbfi[d], logical));
        phys[d] = w == NO_REPL ? logical : w;
    }
    return 0;
}

void BBMgr_SamMS::PageDataGet(ULONG blk, ULONG page, DATA_MODE_E& mode, UCHAR** data,
                              ImagePageInfo& info) {
    mode = DATA_MODE_SAME;
    if (page >= m_pages_per_blk) BB_RAISE(ERR_OUT_OF_RANGE, NULL);
    if (blk == TableLogical()) {
        mode = DATA_MODE_PER_DUT;
        for (int d = 0; d < MAX_SOCKET_NUM; ++d) {
            if (page == 0) {
                data[d] = m_first_page;
                continue;
            }
            const ULONG at = (page - 1) * m_page_bytes;
            if (at + m_page_bytes > m_bbfi_bytes) BB_RAISE(ERR_ALG_FAILED, "Bad pBFFI");
            data[d] = m_bbfi[d] + at;
        }
        return;
    }
    if (page + 1 < m_pages_per_blk) {
        BadBlockMgr::PageDataGet(blk, page + 1, mode, data, info);
        return;
    }
    if (blk + 1 == info.first_sector + info.num_sectors) {
        // The next block's page 0 lies outside this window: read it from the image, and
        // past the image's end the page stays erased.
        std::memset(m_tail_page, 0xFF, m_page_bytes);
        const u64 at = u64(blk + 1) * m_pages_per_blk * m_page_bytes;
        if (blk + 1 < m_img_blocks && at <= 0xFFFFFFFFu) {
            ImageBufDest dst = {m_tail_page};
            ULONG got = m_flashapi_p->ImageBufGet(ULONG(at), &dst, m_page_bytes);
            if (got < m_page_bytes) std::memset(m_tail_page + got, 0xFF, m_page_bytes - got);
        }
        for (int d = 0; d < MAX_SOCKET_NUM; ++d) data[d] = m_tail_page;
        return;
    }
    BadBlockMgr::PageDataGet(blk + 1, 0, mode, data, info);
}

BBMgr_SamMS::~BBMgr_SamMS() {
    dbgprintf("BBMgr_SamMS: dtor\n");
    for (int d = 0; d < MAX_SOCKET_NUM; ++d) BBHostFree(m_flashapi_p, m_bbfi[d]);
    BBHostFree(m_flashapi_p, m_first_page);
    BBHostFree(m_flashapi_p, m_tail_page);
    BBHostFree(m_flashapi_p, m_first_spare);
}

BB_SCHEME_REGISTER(BBMgr_SamMS, 0x10, "Samsung Windows CE style", "BBMgr_SamMS")
