// Reserved-area family: "Orvanta RBA style". R blocks at the device end are never
// programmed from the image; a socket's listed bad blocks get replacements counted down
// from "Orv: Next Block of Reserved Area". Block 0 page 0 carries a header of device facts
// and one table page of block 0 (page 30 of 512-byte pages, page 63 of 2048-byte pages,
// entries from byte 1024) the {bad << 16 | replacement} entries; both pages get the
// sector's Hamming word and CRC byte in its spare area. Entries have no count and no
// terminator: the target reads the slots it knows. Other page sizes get the image only.
// The stored table is read back when the job uses table-style detection.
#include <cstdio>
#include <cstring>

#include "BBFlashField.h"
#include "BBHostMem.h"
#include "BBReserveWalk.h"
#include "BadBlockMgr.h"
#include "EccReserveFormats.h"
#include "ErrorCodes.h"
#include "Kernel.h"
#include "LM_Phapi.h"

namespace {
// Slots the read-back looks at; the table area itself holds 128 (512-byte main areas)
// or 256 (2048-byte) entries.
const ULONG kReadSlots = 64;
}  // namespace

class BBMgrOrvantaRBA : public BadBlockMgr {
public:
    using BadBlockMgr::BadBlockMgr;
    BB_SCHEME_CONSTRUCT(BBMgrOrvantaRBA)

    void Initialize() override;
    int BlockNumTranslate(ULONG logical, ULONG* phys) override { return BlockNumTranslate(logical, phys, 0); }
    ULONG NumBlocksProgGet() override;
    ULONG NumBlocksReadGet() override { return NumBlocksProgGet(); }
    void PageDataGet(ULONG blk, ULONG page, DATA_MODE_E& mode, UCHAR** data, ImagePageInfo& info) override;
    int BadBlocksReadNotify() override;
    int BB_QueryStyle() override { return BBMARK_TABLE; }
    int BB_InitialHandleBBMark() override;
    int BB_TableQueryPage(int idx, int& block, int& page) override;
    int BB_TableAnalyzeResult(int idx, USHORT** pages) override;
    int BB_TableGetNumPages() override { return 1; }
    int BB_GetBadBlockInfo(UCHAR* mask) override;
    ULONG ErrorBitsAllowedPerSector(int blk) override;
    ULONG TotallyErrorBitsAllowedInBlock(int blk) override {
        (void)blk;
        return m_max_err_bits;
    }
    ~BBMgrOrvantaRBA() override;
    // 44: start is ignored.
    virtual int BlockNumTranslate(ULONG logical, ULONG* phys, ULONG start);

    ULONG m_rsv_blocks = 0;
    ULONG m_rsv_next = 0;
    ULONG m_swap_mode = 2;
    UCHAR* m_hdr_buf[MAX_SOCKET_NUM] = {};
    ULONG* m_repl[MAX_SOCKET_NUM] = {};
    ULONG m_manuf_id = 0xFF;
    ULONG m_device_id = 0xFF;
    ULONG m_tbl_offset = 0;
    s32 m_tbl_read[MAX_SOCKET_NUM] = {-1, -1, -1, -1};
    UCHAR* m_BadBlockInfo_p = NULL;
    UCHAR* m_out_page[MAX_SOCKET_NUM] = {};
    ULONG m_max_err_bits = 0xFFFFFFFFu;
    ULONG m_no_err_start = 0;
    ULONG m_no_err_count = 0;
    bool m_built[MAX_SOCKET_NUM] = {};  // replacements computed in the last scan

private:
    bool HasTable() const { return m_main_bytes == 512 || m_main_bytes == 2048; }
    ULONG TablePage() const { return m_main_bytes == 512 ? 30 : 63; }
    ULONG TableByte() const { return m_main_bytes == 512 ? 0 : 1024; }
    void Encode(UCHAR* at, ULONG v) const;
    ULONG Decode(const UCHAR* at) const;
};

void BBMgrOrvantaRBA::Encode(UCHAR* at, ULONG v) const {
    if (m_swap_mode == 1) {
        at[0] = UCHAR(v >> 16);
        at[1] = UCHAR(v >> 24);
        at[2] = UCHAR(v);
        at[3] = UCHAR(v >> 8);
    } else if (m_swap_mode == 2) {
        BBPut32LE(at, v);
    } else {
        BBPut32BE(at, v);
    }
}

ULONG BBMgrOrvantaRBA::Decode(const UCHAR* at) const {
    if (m_swap_mode == 1) return ULONG(at[2]) | ULONG(at[3]) << 8 | ULONG(at[0]) << 16 | ULONG(at[1]) << 24;
    if (m_swap_mode == 2) return BBGet32LE(at);
    return BBGet32BE(at);
}

void BBMgrOrvantaRBA::Initialize() {
    BadBlockMgr::Initialize();
    m_manuf_id = 0xFF;
    if (!m_flashapi_p->SpecialFeatureGet("Orv: Manufactory ID", &m_manuf_id))
        BB_RAISE(ERR_ALG_FAILED, "Missed Special Feature 'Orv: Manufactory ID'");
    m_device_id = 0xFF;
    if (!m_flashapi_p->SpecialFeatureGet("Orv: Device ID", &m_device_id))
        BB_RAISE(ERR_ALG_FAILED, "Missed Special Feature 'Orv: Device ID'");
    m_rsv_blocks = m_blk_bad_max;
    if (!m_flashapi_p->SpecialFeatureGet("Orv: Number of Reserved blocks", &m_rsv_blocks))
        BB_RAISE(ERR_ALG_FAILED, "Missed Special Feature 'Orv: Number of Reserved blocks'");
    if (m_rsv_blocks > m_dev_blocks)
        BB_RAISE(ERR_ALG_FAILED, "the value of 'Orv: Number of Reserved blocks' is over range!");
    // A socket may list up to R blocks, and every one needs a slot of the table page.
    if (HasTable()) {
        const ULONG slots = (m_main_bytes - TableByte()) / 4;
        if (m_rsv_blocks > slots)
            BB_RAISEF(ERR_ALG_FAILED,
                      "'Orv: Number of Reserved blocks' %u exceeds the %u entries of the table page",
                      unsigned(m_rsv_blocks), unsigned(slots));
    }
    m_rsv_next = m_dev_blocks;
    m_flashapi_p->SpecialFeatureGet("Orv: Next Block of Reserved Area", &m_rsv_next);
    // Replacements run from m_rsv_next - 1 down for at most R blocks: they must stay
    // on the device.
    if (m_rsv_next > m_dev_blocks || m_rsv_next < m_rsv_blocks)
        BB_RAISEF(ERR_ALG_FAILED,
                  "'Orv: Next Block of Reserved Area' %u: the %u replacements must lie in blocks 0..%u",
                  unsigned(m_rsv_next), unsigned(m_rsv_blocks), unsigned(m_dev_blocks - 1));
    m_swap_mode = 2;
    m_flashapi_p->SpecialFeatureGet("Orv: Data Swap Mode", &m_swap_mode);
    char line[120];
    m_max_err_bits = 0xFFFFFFFFu;
    if (m_flashapi_p->SpecialFeatureGet("Max Error Bits Per Block", &m_max_err_bits)) {
        std::snprintf(line, sizeof line, "Only #%d error-bits allowed at maximum per block\n", int(m_max_err_bits));
        MgrLogMsg(line, int(std::strlen(line)));
    }
    m_no_err_start = m_no_err_count = 0;
    const int a = m_flashapi_p->SpecialFeatureGet("No Error Bits Area: Start Block", &m_no_err_start);
    const int b = m_flashapi_p->SpecialFeatureGet("No Error Bits Area: Num Blocks", &m_no_err_count);
    if (a || b) {
        std::snprintf(line, sizeof line, "#%d Block(s) from #%d DO NOT allow error-bits\n", int(m_no_err_count),
                      int(m_no_err_start));
        MgrLogMsg(line, int(std::strlen(line)));
    }
    m_tbl_offset = m_main_bytes == 512 ? 15360 : m_main_bytes == 2048 ? 130048 : 0;
    for (ULONG b2 = m_dev_blocks - m_rsv_blocks; b2 < m_dev_blocks; ++b2) m_flashapi_p->BlockSelectSet(1, b2, 0);
    m_flashapi_p->BlockSelectCommit();
    for (ULONG d = 0; d < MAX_SOCKET_NUM; ++d) {
        // Sized by R, which a later Initialize may change.
        BBHostFree(m_flashapi_p, m_repl[d]);
        m_repl[d] = reinterpret_cast<ULONG*>(m_flashapi_p->MemAlloc(4 * m_rsv_blocks + 4));
        if (m_repl[d] == NULL) BB_RAISE(ERR_ALG_FAILED, "No Enough memory allocated\n");
        if (m_hdr_buf[d] == NULL) {
            m_hdr_buf[d] = static_cast<UCHAR*>(m_flashapi_p->MemAlloc(m_page_bytes));
            if (m_hdr_buf[d] == NULL) BB_RAISE(ERR_ALG_FAILED, "No Enough memory allocated\n");
        }
        if (m_out_page[d] == NULL) m_out_page[d] = static_cast<UCHAR*>(m_flashapi_p->MemAlloc(m_page_bytes));
        m_built[d] = false;
    }
    if (m_BadBlockInfo_p == NULL) m_BadBlockInfo_p = static_cast<UCHAR*>(m_flashapi_p->MemAlloc(m_dev_blocks));
    BB_ASSERT(m_BadBlockInfo_p);
    std::memset(m_BadBlockInfo_p, 0, m_dev_blocks);
}

ULONG BBMgrOrvantaRBA::NumBlocksProgGet() {
    const ULONG usable = m_dev_blocks - m_rsv_blocks;
    return m_img_blocks < usable ? m_img_blocks : usable;
}

ULONG BBMgrOrvantaRBA::ErrorBitsAllowedPerSector(int blk) {
    const s32 s = s32(m_no_err_start), e = s32(m_no_err_start + m_no_err_count);
    if (s <= s32(blk) && s32(blk) < e) return 0;
    return ErrorBitsAllowedPerPage(blk);
}

int BBMgrOrvantaRBA::BadBlocksReadNotify() {
    const int base = BadBlockMgr::BadBlocksReadNotify();
    if (base != 0) return base;
    int result = 0;
    for (ULONG d = 0; d < MAX_SOCKET_NUM; ++d) {
        const ULONG n = m_bad_listed[d];
        m_built[d] = false;
        if (n > m_rsv_blocks) {
            char line[100];
            std::snprintf(line, sizeof line, "Found too many bad blocks: %d, on DUT%d, max allowed is %d \n", int(n),
                          int(SocketNumChange(d + 1)), int(m_rsv_blocks));
            result |= BBSocketFail(*this, d, line);
            continue;
        }
        const BadBlkTable* list = m_bad_list[d];
        for (ULONG i = 0; i < n; ++i) {
            ULONG rank = 0;
            for (ULONG k = 0; k < n; ++k) rank += list[k].block <= list[i].block;
            m_repl[d][i] = m_rsv_next - rank;  // rank <= n <= R <= m_rsv_next
        }
        UCHAR* h = m_hdr_buf[d];
        std::memset(h, 0xFF, m_page_bytes);
        if (!HasTable()) {
            m_built[d] = true;
            continue;
        }
        const ULONG blkWords = m_main_words * m_pages_per_blk;
        Encode(h + 68, (m_device_id & 0xFF) << 8 | (m_manuf_id & 0xFF));
        Encode(h + 72, blkWords);
        Encode(h + 76, m_dev_blocks * blkWords);
        Encode(h + 104, m_blk_bad_max);
        Encode(h + 108, m_tbl_offset);
        Encode(h + 132, m_main_bytes);
        m_built[d] = true;
    }
    return result;
}

int BBMgrOrvantaRBA::BlockNumTranslate(ULONG logical, ULONG* phys, ULONG start) {
    (void)start;
    for (ULONG d = 0; d < MAX_SOCKET_NUM; ++d) {
        ULONG cur = logical;
        if (m_built[d]) {
            const ULONG n = m_bad_listed[d];
            // A chain visits each entry at most once unless it loops; n + 1 hops bound it.
            for (ULONG hop = 0; hop <= n; ++hop) {
                ULONG k = 0;
                while (k < n && m_bad_list[d][k].block != cur) ++k;
                if (k == n) break;
                cur = m_repl[d][k];
            }
        }
        phys[d] = cur;
    }
    for (ULONG d = 0; d < MAX_SOCKET_NUM; ++d)
        if (phys[d] >= m_dev_blocks) BB_RAISE(ERR_OUT_OF_RANGE, NULL);
    return 0;
}

void BBMgrOrvantaRBA::PageDataGet(ULONG blk, ULONG page, DATA_MODE_E& mode, UCHAR** data, ImagePageInfo& info) {
    if (blk >= NumBlocksProgGet() || page >= m_pages_per_blk) BB_RAISE(ERR_OUT_OF_RANGE, NULL);
    mode = DATA_MODE_SAME;
    BadBlockMgr::PageDataGet(blk, page, mode, data, info);
    if (blk != 0 || !HasTable() || (page != 0 && page != TablePage())) return;
    UCHAR* image = data[0];
    mode = DATA_MODE_PER_DUT;
    const ULONG sector = page == 0 ? 0 : TableByte() / 512;
    for (ULONG d = 0; d < MAX_SOCKET_NUM; ++d) {
        if (m_out_page[d] == NULL) m_out_page[d] = static_cast<UCHAR*>(m_flashapi_p->MemAlloc(m_page_bytes));
        if (m_out_page[d] == NULL) BB_RAISE(ERR_ALG_FAILED, "No Enough memory allocated\n");
        if (!m_built[d]) {  // a socket the scan failed: the image page
            data[d] = image;
            continue;
        }
        UCHAR* out = m_out_page[d];
        std::memcpy(out, image, m_page_bytes);
        if (page == 0) {
            static const ULONG fields[] = {68, 72, 76, 104, 108, 132};
            for (ULONG f : fields) std::memcpy(out + f, m_hdr_buf[d] + f, 4);
        }
        if (page == TablePage()) {
            for (ULONG i = 0; i < m_bad_listed[d]; ++i)
                Encode(out + TableByte() + 4 * i, (m_bad_list[d][i].block & 0xFFFF) << 16 | (m_repl[d][i] & 0xFFFF));
        }
        UCHAR rev[512];
        const UCHAR* sec = out + 512 * sector;
        for (ULONG k = 0; k < 512; ++k) rev[k] = sec[k ^ 3];
        u32 ecc = 0;
        UCHAR crc = 0;
        GenerateECCandCRC_512(rev, &ecc, &crc);
        UCHAR* sp = out + m_main_bytes + 16 * sector;
        sp[0] = 0x00;
        sp[1] = sp[2] = sp[3] = crc;
        for (ULONG c = 0; c < 3; ++c) BBPut32LE(sp + 4 + 4 * c, ecc);
        data[d] = out;
    }
}

int BBMgrOrvantaRBA::BB_InitialHandleBBMark() {
    for (ULONG d = 0; d < MAX_SOCKET_NUM; ++d) m_tbl_read[d] = -1;
    if (m_BadBlockInfo_p != NULL) std::memset(m_BadBlockInfo_p, 0, m_dev_blocks);
    return 1;
}

int BBMgrOrvantaRBA::BB_TableQueryPage(int idx, int& block, int& page) {
    if (idx != 0) return 0;
    block = 0;
    if (HasTable()) page = int(TablePage());
    return 1;
}

int BBMgrOrvantaRBA::BB_TableAnalyzeResult(int idx, USHORT** pages) {
    if (idx != 0) return 0;
    const int active = ActiveDUTMaskGet();
    for (ULONG d = 0; d < MAX_SOCKET_NUM; ++d) {
        if (!(active & (1 << d)) || pages == NULL || pages[d] == NULL) continue;
        UCHAR* buf = m_hdr_buf[d];
        std::memset(buf, 0xFF, m_page_bytes);
        BBTable_Flexmemcpy(buf, reinterpret_cast<UCHAR*>(pages[d]), m_main_words + m_spare_words, 0);
        BBMgr_SwapEndian(buf, 0, NULL, 0);
        if (HasTable()) {
            for (ULONG s = 0; s < kReadSlots; ++s) {
                const ULONG v = Decode(buf + TableByte() + 4 * s);
                const ULONG bad = v >> 16;
                // An empty slot, or one naming no block of this device.
                if (bad == 0xFFFF || bad >= m_dev_blocks) continue;
                m_BadBlockInfo_p[bad] = UCHAR(m_BadBlockInfo_p[bad] | (1u << d));
            }
        }
        m_tbl_read[d] = 0;
    }
    return 1;
}

int BBMgrOrvantaRBA::BB_GetBadBlockInfo(UCHAR* mask) {
    if (mask == NULL) return 0;
    const int active = ActiveDUTMaskGet();
    for (ULONG d = 0; d < MAX_SOCKET_NUM; ++d)
        if ((active & (1 << d)) && m_tbl_read[d] == -1) return 0;
    std::memcpy(mask, m_BadBlockInfo_p, m_dev_blocks);
    return 1;
}

BBMgrOrvantaRBA::~BBMgrOrvantaRBA() {
    for (ULONG d = 0; d < MAX_SOCKET_NUM; ++d) {
        BBHostFree(m_flashapi_p, m_hdr_buf[d]);
        BBHostFree(m_flashapi_p, m_repl[d]);
        BBHostFree(m_flashapi_p, m_out_page[d]);
    }
    BBHostFree(m_flashapi_p, m_BadBlockInfo_p);
}

BB_SCHEME_REGISTER(BBMgrOrvantaRBA, 0xde, "Orvanta RBA style", "..\\BBMgr_Orvanta_RBA")
