// Reserved-area family: "KRZ NAND Training". S + 2 blocks at the device end replace the bad
// blocks below them, each bad block getting the next good block counted up from the
// reserve's start. The two highest good blocks of the device stand for the last two
// logical blocks and carry, over the image's pages, the next free reserve block (page 0),
// a bit mask of the replaced blocks (page 3) and a 16-bit list of them (pages 4 on), with
// an odd/even parity record per 256 main bytes in the spare area on large pages.
// The host's windows end with its image, and the usual image ends long before the device
// does: the two table blocks are the scheme's pre-programmed blocks, written before the job
// over the image's pages where the image has them and over erased pages where it ends first.
#include <cstdio>
#include <cstring>

#include "BBFlashField.h"
#include "BBHostMem.h"
#include "BBReserveWalk.h"
#include "BadBlockMgr.h"
#include "EccReserveFormats.h"
#include "ErrorCodes.h"
#include "Kernel.h"

class BBMgr_MTK_KRZ : public BadBlockMgr {
public:
    using BadBlockMgr::BadBlockMgr;
    BB_SCHEME_CONSTRUCT(BBMgr_MTK_KRZ)

    void Initialize() override;
    int BlockNumTranslate(ULONG logical, ULONG* phys) override;
    ULONG NumBlocksProgGet() override { return m_dev_blocks; }
    ULONG NumBlocksReadGet() override { return m_dev_blocks; }
    ULONG NumWordsProgPerPageGet(ULONG blk, ULONG page) override;
    ULONG NumWordsReadPerPageGet(ULONG blk, ULONG page) override;
    void PageDataGet(ULONG blk, ULONG page, DATA_MODE_E& mode, UCHAR** data, ImagePageInfo& info) override;
    int BadBlocksReadNotify() override;
    void NewImageDataNotify() override {}
    // 22/23: logical blocks dev - 1 and dev - 2, on each socket's two table blocks.
    ULONG GetNumBlocksPreProg() override { return 2; }
    int GetPreProgBlock(ULONG index, ULONG* phys) override;
    ~BBMgr_MTK_KRZ() override;
    // 44
    virtual int CalculateReplacementBlks();

    // Spare records of the first eight 256-byte chunks of main.
    void UpdateECCLargeBlk(const UCHAR* main, UCHAR* spare) const;

    ULONG m_usBBTSize = 0;      // S
    ULONG m_usBitMaskSize = 0;  // M
    ULONG m_rba_blocks = 0;
    ULONG m_rba_start = 0;      // R
    ULONG m_uba_start = 0;
    ULONG m_user_blocks = 0;    // N
    UCHAR* m_bbt_buf[MAX_SOCKET_NUM] = {};
    UCHAR* m_mask_buf[MAX_SOCKET_NUM] = {};
    UCHAR* m_page_buf[MAX_SOCKET_NUM] = {};
    ULONG m_tbl_blk[MAX_SOCKET_NUM][2] = {};
    ULONG m_next_free[MAX_SOCKET_NUM] = {};
};

void BBMgr_MTK_KRZ::Initialize() {
    BB_SETTING("Bad Block Table Size", &m_usBBTSize);
    BB_SETTING("Bit Mask Table Size", &m_usBitMaskSize);
    dbgprintf("m_usBBTSize = %d\n", int(m_usBBTSize));
    dbgprintf("m_usBitMaskSize = %d\n", int(m_usBitMaskSize));
    const ULONG S = m_usBBTSize;
    // S + 2 kept from wrapping: a reserve larger than the device is refused below.
    m_rba_blocks = S <= m_dev_blocks ? S + 2 : m_dev_blocks + 1;
    m_rba_start = m_rba_blocks <= m_dev_blocks ? m_dev_blocks - m_rba_blocks : 0;
    m_uba_start = 0;
    m_blk_bad_max = S;
    BadBlockMgr::Initialize();
    for (ULONG d = 0; d < MAX_SOCKET_NUM; ++d) {
        // Sized by the settings, which a later Initialize may change.
        BBHostFree(m_flashapi_p, m_bbt_buf[d]);
        BBHostFree(m_flashapi_p, m_mask_buf[d]);
        m_bbt_buf[d] = BB_HOST_ALLOC(S + 1, 0xFF);
        m_mask_buf[d] = BB_HOST_ALLOC(m_usBitMaskSize + 1, 0xFF);
        if (m_page_buf[d] == NULL) m_page_buf[d] = BB_HOST_ALLOC(m_page_bytes, 0xFF);
    }
    if (m_img_blocks > m_dev_blocks) BB_RAISE(ERR_ALG_FAILED, "Image blks exceed device blks");
    if (m_uba_start >= m_dev_blocks) BB_RAISE(ERR_ALG_FAILED, "UBA area exceeds device size.");
    if (m_rba_blocks > m_dev_blocks) BB_RAISE(ERR_ALG_FAILED, "RBA area exceeds device size.");
    if (m_rba_start + m_rba_blocks != m_dev_blocks) BB_RAISE(ERR_ALG_FAILED, "RBA area is not at the end of the device");
    if (m_rba_start <= m_uba_start && m_uba_start <= m_rba_start + m_rba_blocks)
        BB_RAISE(ERR_ALG_FAILED, "UBA start block is in RBA area.");
    // Every block below the reserve may need its bit, and page 3 holds the mask.
    if (u64(m_usBitMaskSize) * 8 < m_rba_start)
        BB_RAISEF(ERR_ALG_FAILED, "'Bit Mask Table Size' %u: the blocks 0..%u need %u bytes",
                  unsigned(m_usBitMaskSize), unsigned(m_rba_start - 1), unsigned((m_rba_start + 7) / 8));
    if (m_usBitMaskSize > m_main_bytes)
        BB_RAISEF(ERR_ALG_FAILED, "'Bit Mask Table Size' %u exceeds the %u-byte main area",
                  unsigned(m_usBitMaskSize), unsigned(m_main_bytes));
    m_user_blocks = m_uba_start < m_rba_start ? (m_img_blocks > m_rba_blocks ? m_img_blocks - m_rba_blocks : 0)
                                              : m_img_blocks;
    for (ULONG b = m_rba_start; b + 2 < m_dev_blocks; ++b) m_flashapi_p->BlockSelectSet(1, b, 0);
    m_flashapi_p->BlockSelectSet(1, m_dev_blocks - 2, 1);
    m_flashapi_p->BlockSelectSet(1, m_dev_blocks - 1, 1);
    m_flashapi_p->BlockSelectCommit();
}

ULONG BBMgr_MTK_KRZ::NumWordsProgPerPageGet(ULONG blk, ULONG page) {
    (void)page;
    return m_main_words + (m_spare_prog || blk >= m_user_blocks ? m_spare_words : 0);
}

ULONG BBMgr_MTK_KRZ::NumWordsReadPerPageGet(ULONG blk, ULONG page) {
    (void)blk;
    (void)page;
    return m_main_words + (m_spare_prog ? m_spare_words : 0);
}

int BBMgr_MTK_KRZ::BadBlocksReadNotify() {
    const int r = BadBlockMgr::BadBlocksReadNotify();
    if (r != 0) return r;
    return CalculateReplacementBlks();
}

int BBMgr_MTK_KRZ::CalculateReplacementBlks() {
    int result = 0;
    const ULONG listRoom = m_usBBTSize / 2;
    for (ULONG d = 0; d < MAX_SOCKET_NUM; ++d) {
        BadBlkTable* list = m_bad_list[d];
        const ULONG n = m_bad_listed[d];
        std::memset(m_mask_buf[d], 0xFF, m_usBitMaskSize);
        // The two highest good blocks; the reserve holds S + 2 blocks and at most S are
        // listed, so both lie in it. None found: no block, not one of earlier devices.
        m_tbl_blk[d][0] = m_tbl_blk[d][1] = BB_NO_BLOCK;
        ULONG found = 0;
        for (ULONG b = m_dev_blocks; b > 0 && found < 2; --b)
            if (!BBListHas(list, n, b - 1)) m_tbl_blk[d][found++] = b - 1;
        ULONG nf = m_rba_start, below = 0;
        for (ULONG k = 0; k < n; ++k) {
            const ULONG b = list[k].block;
            if (b < m_rba_start) {
                while (nf < m_dev_blocks && BBListHas(list, n, nf)) ++nf;
                m_mask_buf[d][b >> 3] = UCHAR(m_mask_buf[d][b >> 3] & ~(1u << (b & 7)));
                list[k].replacement = nf;
                ++nf;
                ++below;
            } else {
                list[k].replacement = b;
            }
        }
        m_next_free[d] = nf;
        char line[100];
        if (found < 2 || nf - 1 >= m_tbl_blk[d][1] || below > listRoom) {
            // Replacements ran into the table blocks, or the list has no room for them.
            std::snprintf(line, sizeof line, "Bad block Table overflow : %d bad blocks on DUT%d \n", int(n), int(d + 1));
            result |= BBSocketFail(*this, d, line);
            continue;
        }
        std::memset(m_bbt_buf[d], 0xFF, m_usBBTSize);
        ULONG e = 0;
        for (ULONG k = 0; k < n; ++k)
            if (list[k].block < m_rba_start) BBPut16LE(m_bbt_buf[d] + 2 * e++, list[k].block);
    }
    return result;
}

int BBMgr_MTK_KRZ::BlockNumTranslate(ULONG logical, ULONG* phys) {
    if (logical >= NumBlocksProgGet()) BB_RAISE(ERR_OUT_OF_RANGE, NULL);
    if (logical >= m_user_blocks) {
        for (ULONG d = 0; d < MAX_SOCKET_NUM; ++d)
            phys[d] = logical == m_dev_blocks - 1 ? m_tbl_blk[d][0]
                      : logical == m_dev_blocks - 2 ? m_tbl_blk[d][1]
                                                    : BB_NO_BLOCK;  // reserve blocks: never programmed
        return 0;
    }
    ULONG p = logical + m_uba_start;
    if (m_uba_start <= m_rba_start && p >= m_rba_start) p += m_rba_blocks;
    if (p >= m_dev_blocks) BB_RAISE(ERR_ALG_FAILED, "effective block number exceeds device size");
    for (ULONG d = 0; d < MAX_SOCKET_NUM; ++d) {
        phys[d] = p;
        for (ULONG k = 0; k < m_bad_listed[d]; ++k)
            if (m_bad_list[d][k].block == p) {
                phys[d] = m_bad_list[d][k].replacement;
                break;
            }
    }
    return 0;
}

int BBMgr_MTK_KRZ::GetPreProgBlock(ULONG index, ULONG* phys) {
    if (index > 1) return -1;
    const ULONG logical = m_dev_blocks - 1 - index;
    BlockNumTranslate(logical, phys);
    return int(logical);
}

void BBMgr_MTK_KRZ::UpdateECCLargeBlk(const UCHAR* main, UCHAR* spare) const {
    for (ULONG t = 0; t < 8; ++t) {
        const ULONG at = 16 * (t >> 1) + 8 + 4 * (t & 1);
        if (at + 4 > m_spare_bytes || 256 * (t + 1) > m_main_bytes) break;
        USHORT odd, even;
        KrzChunkCode(main + 256 * t, &odd, &even);
        BBPut16LE(spare + at, odd);
        BBPut16LE(spare + at + 2, even);
    }
}

void BBMgr_MTK_KRZ::PageDataGet(ULONG blk, ULONG page, DATA_MODE_E& mode, UCHAR** data, ImagePageInfo& info) {
    if (blk >= NumBlocksProgGet() || page >= m_pages_per_blk) BB_RAISE(ERR_OUT_OF_RANGE, NULL);
    mode = DATA_MODE_SAME;
    BadBlockMgr::PageDataGet(blk, page, mode, data, info);
    if (blk + 2 < m_dev_blocks) return;
    const ULONG H = m_main_bytes / 2;
    const ULONG listPages = (m_usBBTSize + H - 1) / H;
    const bool list = page >= 4 && page - 4 < listPages;
    if (page != 0 && page != 3 && !list) return;
    if (page == 3) dbgprintf("Make BitMaskTable : blk = %d, page = %d\n", int(blk), int(page));
    if (list) dbgprintf("Make BadBlkTable : blk = %d, page = %d\n", int(blk), int(page));
    UCHAR* image = data[0];
    mode = DATA_MODE_PER_DUT;
    for (ULONG d = 0; d < MAX_SOCKET_NUM; ++d) {
        UCHAR* buf = m_page_buf[d];
        std::memcpy(buf, image, m_page_bytes);
        if (m_dev_word_size == 2) BBMgr_SwapEndian(buf, m_page_bytes, NULL, 16);
        if (page == 0) {
            BBPut16LE(buf + 12, m_next_free[d]);
        } else if (page == 3) {
            std::memcpy(buf, m_mask_buf[d], m_usBitMaskSize);
        } else {
            const ULONG k = page - 4, from = k * H;
            const ULONG to = m_usBBTSize < from + H ? m_usBBTSize : from + H;
            std::memcpy(buf, m_bbt_buf[d] + from, to - from);
        }
        if (m_main_words > 512) UpdateECCLargeBlk(buf, buf + m_main_bytes);
        if (m_dev_word_size == 2) BBMgr_SwapEndian(buf, m_page_bytes, NULL, 16);
        data[d] = buf;
    }
}

BBMgr_MTK_KRZ::~BBMgr_MTK_KRZ() {
    for (ULONG d = 0; d < MAX_SOCKET_NUM; ++d) {
        BBHostFree(m_flashapi_p, m_bbt_buf[d]);
        BBHostFree(m_flashapi_p, m_mask_buf[d]);
        BBHostFree(m_flashapi_p, m_page_buf[d]);
    }
}

BB_SCHEME_REGISTER(BBMgr_MTK_KRZ, 0x94, "KRZ NAND Training", "..\\BBMgr_MTK_KRZ")
