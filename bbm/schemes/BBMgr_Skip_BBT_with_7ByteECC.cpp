// Skip family: "Skip BBT With 7ByteECC". Logical blocks skip each socket's bad blocks.
// Every page of logical blocks 0 and 1 (boot pages) gets, per socket, where logical blocks
// 1, 2 and 3 ended up (bytes 514-518); page 0 of logical blocks 2 and 3 holds the socket's
// bad blocks as a 16-bit list and the other table block's place. Each changed page gets
// the 7-byte BCH-4 code of its first 520 bytes. Tables are read back from devices
// programmed before. 8-bit 2048 + 64-byte pages only.
//
// A list longer than the 256 entries of bytes 0-511 goes on at byte 528 (up to 256 more),
// guarded by the code at 1041-1047; the read-back continues there only when that code
// holds, so a page whose first area is full but that has no second area is read right.
#include <cstdio>
#include <cstring>

#include "BBFlashField.h"
#include "BBHostMem.h"
#include "BBImageEnd.h"
#include "BBMgr_Skip.h"
#include "BBReserveWalk.h"
#include "EccBchCodes.h"
#include "ErrorCodes.h"
#include "Kernel.h"
#include "LM_Phapi.h"

namespace {
const ULONG kFirstArea = 256;   // entries in bytes 0-511
const ULONG kSecondArea = 256;  // entries in bytes 528-1039
const ULONG kCodeBytes = 7;
// Byte k of a page as the scan delivers it: one big-endian bus word per byte, the byte in
// the low half.
UCHAR ScanByte(const USHORT* page, ULONG k) { return reinterpret_cast<const UCHAR*>(page)[2 * k + 1]; }
}  // namespace

class BBMgr_SkipWithBBT7ByteECC : public BBMgr_Skip {
public:
    using BBMgr_Skip::BBMgr_Skip;
    using BBMgr_Skip::BlockNumTranslate;
    BB_SCHEME_CONSTRUCT(BBMgr_SkipWithBBT7ByteECC)

    void Initialize() override;
    int BlockNumTranslate(ULONG logical, ULONG* phys) override {
        BlockNumTranslate_Skip(logical, phys, 0);
        return 0;
    }
    ULONG NumBlocksProgGet() override { return m_dev_blocks; }
    void PageDataGet(ULONG blk, ULONG page, DATA_MODE_E& mode, UCHAR** data, ImagePageInfo& info) override;
    int BadBlocksReadNotify() override;
    int BB_QueryStyle() override { return BBMARK_TABLE; }
    int BB_TableQueryPage(int idx, int& block, int& page) override;
    int BB_TableAnalyzeResult(int idx, USHORT** pages) override;
    int BB_TableGetNumPages() override { return 5; }
    int BB_GetBadBlockInfo(UCHAR* mask) override;
    ~BBMgr_SkipWithBBT7ByteECC() override;

    int CreateBootPage(ULONG blk, ULONG page, UCHAR** data);
    int CreateBBTablePage(ULONG blk, ULONG page, UCHAR** data);
    int BBT_PageAnalyzeResult(USHORT** pages);
    // 7 code bytes over len <= 520 bytes; -1 (nothing written) for a longer message.
    static int ecc_caculator(const UCHAR* data, int len, UCHAR* code7);

    UCHAR* m_page_buf[MAX_SOCKET_NUM] = {};
    UCHAR* m_read_buf[MAX_SOCKET_NUM] = {};
    UCHAR* m_bb_info = NULL;
    UCHAR m_tbl_found[MAX_SOCKET_NUM] = {};
    UCHAR m_tbl_mask = 0;
    USHORT m_tbl_blk[MAX_SOCKET_NUM] = {2, 2, 2, 2};

private:
    // Listed blocks 1 .. dev - 1 of DUT d, ascending, into out (at most max); the count.
    ULONG ListedFromOne(ULONG d, ULONG* out, ULONG max) const;
};

int BBMgr_SkipWithBBT7ByteECC::ecc_caculator(const UCHAR* data, int len, UCHAR* code7) {
    if (len < 0 || len > 520) return -1;
    CalculateECC(code7, data, len);
    return 0;
}

void BBMgr_SkipWithBBT7ByteECC::Initialize() {
    BadBlockMgr::Initialize();
    if (m_dev_word_size != 1) BB_RAISE(ERR_ALG_FAILED, "Current only support 8 bit device.");
    if (m_main_words != 2048 || m_spare_words != 64) BB_RAISE(ERR_ALG_FAILED, "Current only support 2048+64 8bit.");
    // The boot pages and both table pages are built on the image's own pages of logical
    // blocks 0 to 3: an image that ends before them would pass without them.
    ULONG imageEnd = 0;
    if (BBImageEndBlock(*this, &imageEnd) && imageEnd != 0 && imageEnd < 4)
        BB_RAISEF(ERR_ALG_FAILED,
                  "The image holds %u blocks: the boot and table pages of logical blocks 0 to "
                  "3 are built on the image's own pages.",
                  unsigned(imageEnd));
    if (m_bb_info == NULL) {
        m_bb_info = static_cast<UCHAR*>(m_flashapi_p->MemAlloc(m_dev_blocks));
        if (m_bb_info == NULL) BB_RAISE(ERR_ALG_FAILED, "Malloc is not successful.");
    }
    std::memset(m_bb_info, 0, m_dev_blocks);
    for (ULONG d = 0; d < MAX_SOCKET_NUM; ++d) {
        if (m_page_buf[d] == NULL) {
            m_page_buf[d] = static_cast<UCHAR*>(m_flashapi_p->MemAlloc(m_page_bytes));
            if (m_page_buf[d] == NULL) BB_RAISE(ERR_ALG_FAILED, "Malloc is not successful.\n");
            std::memset(m_page_buf[d], 0xFF, m_page_bytes);
        }
        if (m_read_buf[d] == NULL) {
            m_read_buf[d] = static_cast<UCHAR*>(m_flashapi_p->MemAlloc(2 * m_page_bytes));
            if (m_read_buf[d] == NULL) BB_RAISE(ERR_ALG_FAILED, "Malloc is not successful.\n");
            std::memset(m_read_buf[d], 0xFF, 2 * m_page_bytes);
        }
    }
}

ULONG BBMgr_SkipWithBBT7ByteECC::ListedFromOne(ULONG d, ULONG* out, ULONG max) const {
    ULONG n = 0;
    for (ULONG k = 0; k < m_bad_listed[d]; ++k) {
        const ULONG b = m_bad_list[d][k].block;
        if (b == 0 || b >= m_dev_blocks) continue;
        if (n < max) out[n] = b;
        ++n;
    }
    return n;
}

int BBMgr_SkipWithBBT7ByteECC::BadBlocksReadNotify() {
    const int r = BadBlockMgr::BadBlocksReadNotify();
    if (r != 0) return r;
    int result = 0;
    for (ULONG d = 0; d < MAX_SOCKET_NUM; ++d) {
        const ULONG n = ListedFromOne(d, NULL, 0);
        if (n > kFirstArea + kSecondArea) {
            char line[90];
            std::snprintf(line, sizeof line, "Too many bad blocks for the table page on Skt%d: %d, max %d",
                          int(SocketNumChange(d + 1)), int(n), int(kFirstArea + kSecondArea));
            result |= BBSocketFail(*this, d, line);
        }
    }
    return result;
}

void BBMgr_SkipWithBBT7ByteECC::PageDataGet(ULONG blk, ULONG page, DATA_MODE_E& mode, UCHAR** data,
                                            ImagePageInfo& info) {
    BadBlockMgr::PageDataGet(blk, page, mode, data, info);
    mode = DATA_MODE_SAME;
    int built = 0;
    if (blk == 0 || blk == 1) built = CreateBootPage(blk, page, data);
    else if (blk == 2 || blk == 3) built = CreateBBTablePage(blk, page, data);
    if (built) mode = DATA_MODE_PER_DUT;
}

int BBMgr_SkipWithBBT7ByteECC::CreateBootPage(ULONG blk, ULONG page, UCHAR** data) {
    (void)blk;
    ULONG p1[MAX_SOCKET_NUM], p2[MAX_SOCKET_NUM], p3[MAX_SOCKET_NUM];
    BlockNumTranslate(1, p1);
    BlockNumTranslate(2, p2);
    BlockNumTranslate(3, p3);
    UCHAR* image = data[0];
    for (ULONG d = 0; d < MAX_SOCKET_NUM; ++d) {
        UCHAR* buf = m_page_buf[d];
        std::memcpy(buf, image, m_page_bytes);
        if (page < 8) {
            const ULONG first = p1[d] * 64;
            buf[514] = UCHAR(first);
            buf[515] = UCHAR(first >> 8);
            buf[516] = UCHAR(first >> 16);
        }
        buf[517] = UCHAR(p2[d]);
        buf[518] = UCHAR(p3[d]);
        if (std::memcmp(buf + 514, image + 514, 5) != 0) {
            // Each page's own code: block 1's pages differ from block 0's elsewhere.
            ecc_caculator(buf, 520, buf + 520);
            data[d] = buf;
        } else {
            data[d] = image;
        }
    }
    return 1;
}

int BBMgr_SkipWithBBT7ByteECC::CreateBBTablePage(ULONG blk, ULONG page, UCHAR** data) {
    if (page != 0) return 0;
    ULONG other[MAX_SOCKET_NUM];
    BlockNumTranslate(blk == 2 ? 3 : 2, other);
    UCHAR* image = data[0];
    ULONG list[kFirstArea + kSecondArea];
    for (ULONG d = 0; d < MAX_SOCKET_NUM; ++d) {
        UCHAR* buf = m_page_buf[d];
        std::memcpy(buf, image, m_page_bytes);
        BBPut16LE(buf + 514, other[d]);
        ULONG n = ListedFromOne(d, list, kFirstArea + kSecondArea);
        if (n > kFirstArea + kSecondArea) n = kFirstArea + kSecondArea;  // the socket failed the scan
        for (ULONG e = 0; e < n && e < kFirstArea; ++e) BBPut16LE(buf + 2 * e, list[e]);
        for (ULONG e = kFirstArea; e < n; ++e) BBPut16LE(buf + 528 + 2 * (e - kFirstArea), list[e]);
        if (n > 0 || std::memcmp(buf + 514, image + 514, 2) != 0) {
            ecc_caculator(buf, 520, buf + 520);
            data[d] = buf;
        } else {
            data[d] = image;
        }
        if (n > kFirstArea) {
            UCHAR code[kCodeBytes];
            CalculateECC(code, buf + 528, 512);
            std::memcpy(buf + 1041, code, kCodeBytes);
        }
    }
    return 1;
}

int BBMgr_SkipWithBBT7ByteECC::BB_TableQueryPage(int idx, int& block, int& page) {
    if (idx < 0 || idx > 4) return 0;
    block = idx == 0 ? 0 : int(m_tbl_blk[idx - 1]);
    page = 0;
    return 1;
}

int BBMgr_SkipWithBBT7ByteECC::BB_TableAnalyzeResult(int idx, USHORT** pages) {
    if (idx < 0 || idx > 4 || pages == NULL) return 0;
    if (idx == 0) {
        for (ULONG d = 0; d < MAX_SOCKET_NUM; ++d) {
            m_tbl_blk[d] = 2;
            if (pages[d] != NULL && ScanByte(pages[d], 512) == 0xC9) m_tbl_blk[d] = ScanByte(pages[d], 517);
        }
        return 1;
    }
    const ULONG d = ULONG(idx - 1);
    if (pages[d] != NULL) std::memcpy(m_read_buf[d], pages[d], 2 * m_page_bytes);
    if (idx == 4) {
        USHORT* kept[MAX_SOCKET_NUM];
        for (ULONG k = 0; k < MAX_SOCKET_NUM; ++k) kept[k] = reinterpret_cast<USHORT*>(m_read_buf[k]);
        return BBT_PageAnalyzeResult(kept);
    }
    return 1;
}

int BBMgr_SkipWithBBT7ByteECC::BBT_PageAnalyzeResult(USHORT** pages) {
    std::memset(m_tbl_found, 0, sizeof m_tbl_found);
    m_tbl_mask = 0;
    std::memset(m_bb_info, 0, m_dev_blocks);
    const ULONG active = ActiveDUTMaskGet();
    for (ULONG d = 0; d < MAX_SOCKET_NUM; ++d) {
        if (!(active & (1u << d))) continue;
        UCHAR p[1048];
        for (ULONG k = 0; k < sizeof p; ++k) p[k] = ScanByte(pages[d], k);
        if (p[512] != 0xBB || p[513] != 0xFF) continue;
        m_tbl_found[d] = 1;
        m_tbl_mask = UCHAR(m_tbl_mask | (1u << d));
        ULONG e = 0;
        for (; e < kFirstArea; ++e) {
            const ULONG v = BBGet16LE(p + 2 * e);
            if (v == 0xFFFF || v >= m_dev_blocks) break;
            m_bb_info[v] = UCHAR(m_bb_info[v] | (1u << d));
        }
        if (e < kFirstArea) continue;
        // A full first area: the second area counts only when its code holds.
        UCHAR code[kCodeBytes];
        CalculateECC(code, p + 528, 512);
        if (std::memcmp(code, p + 1041, kCodeBytes) != 0) continue;
        for (e = 0; e < kSecondArea; ++e) {
            const ULONG v = BBGet16LE(p + 528 + 2 * e);
            if (v == 0xFFFF || v >= m_dev_blocks) break;
            m_bb_info[v] = UCHAR(m_bb_info[v] | (1u << d));
        }
    }
    return 1;
}

int BBMgr_SkipWithBBT7ByteECC::BB_GetBadBlockInfo(UCHAR* mask) {
    if (m_tbl_mask == 0) return 0;
    if (m_tbl_mask == (ActiveDUTMaskGet() & 0xF)) {
        std::memcpy(mask, m_bb_info, m_dev_blocks);
        return 1;
    }
    static const char* const msg = "Can not put new device and programmed device together!\n";
    m_flashapi_p->EvtLogPost(msg);
    BB_RAISE(ERR_ALG_FAILED, msg);
}

BBMgr_SkipWithBBT7ByteECC::~BBMgr_SkipWithBBT7ByteECC() {
    for (ULONG d = 0; d < MAX_SOCKET_NUM; ++d) {
        BBHostFree(m_flashapi_p, m_page_buf[d]);
        BBHostFree(m_flashapi_p, m_read_buf[d]);
    }
    BBHostFree(m_flashapi_p, m_bb_info);
}

BB_SCHEME_REGISTER(BBMgr_SkipWithBBT7ByteECC, 0x131, "Skip BBT With 7ByteECC", "..\\BBMgr_Skip_BBT_with_7ByteECC")
