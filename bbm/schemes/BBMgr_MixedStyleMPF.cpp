// Per-partition bad-block rules on the QMP keys: each partition has its own style — 0 none
// (bad blocks left unprogrammed), 1 forward skip from Start, 2 "BB map skip" (its data at the
// top, filled from End downwards past bad blocks), 3 "BB map none" (one to one, bad blocks
// unprogrammed). The blocks of BB-map partitions start with table pages: 528-byte sectors of
// 2-bit block states (11 good, 00 bad) with "Bbt0" (the device's last block) or "1tbB" in
// sector 0 bytes 514-517, version 0x01 at byte 512 of sector 1, and ten Reed-Solomon check
// bytes over GF(2^10) at 518-527. Tables on the devices are read back at power-up.
//
// In a program job the last BB-map block is written first: logical blocks 0 and the last
// BB-map block change places in the sequence (not in where they land). An image that ends
// below the last BB-map block would then never hand over block 0 (nor the table blocks past
// its end): for such an image there is no exchange, and the BB-map blocks are programmed
// ahead of the job instead, which writes the tables first just the same.
#include <cstdio>
#include <cstring>

#include "BBHostMem.h"
#include "BBImageEnd.h"
#include "BadBlockMgr.h"
#include "EccRsCodes.h"
#include "ErrorCodes.h"
#include "Kernel.h"
#include "LM_Phapi.h"

class BBMgr_MixedStyleMPF : public BadBlockMgr {
public:
    explicit BBMgr_MixedStyleMPF(const BB_SCHEME_PARAMS& p, ULONG markOffset = 0)
        : BadBlockMgr(p, markOffset) {
        for (ULONG i = 0; i < MAX_SOCKET_NUM; ++i) {
            m_page[i] = NULL;
            m_lastTablePage[i] = -1;
        }
        dbgprintf("BBMgr_MixedStyleMPF: construct\n");
    }
    BB_SCHEME_CONSTRUCT(BBMgr_MixedStyleMPF)

    void Initialize() override;
    int BlockNumTranslate(ULONG logical, ULONG* phys) override;
    ULONG NumBlocksProgGet() override { return m_dev_blocks < m_img_blocks ? m_dev_blocks : m_img_blocks; }
    ULONG NumBlocksReadGet() override { return NumBlocksProgGet(); }
    void PageDataGet(ULONG blk, ULONG page, DATA_MODE_E& mode, UCHAR** data,
                     ImagePageInfo& info) override;
    int BadBlocksReadNotify() override;
    int BBMDisturbBlankCheck() override { return m_disturb; }
    int BB_QueryStyle() override;
    int BB_InitialHandleBBMark() override;
    int BB_TableQueryPage(int idx, int& block, int& page) override;
    int BB_TableAnalyzeResult(int idx, USHORT** perDutPage) override;
    int BB_TableGetNumPages() override { return int(m_BBTablepages); }
    int BB_GetBadBlockInfo(UCHAR* dst) override;
    ULONG GetNumBlocksPreProg() override { return m_preProg; }
    int GetPreProgBlock(ULONG index, ULONG* phys) override;
    ~BBMgr_MixedStyleMPF() override;
    // 44: backward skip from end.
    virtual void Skip_Rev(ULONG logical, ULONG* phys, ULONG end);

private:
    enum { kParts = 16, kSector = 528 };
    static constexpr ULONG kNone = 0xFFFFFFFFu;
    bool Used(ULONG k) const {
        return m_start[k] != kNone && m_length[k] != 0 && m_length[k] != kNone;
    }
    bool BbMap(ULONG b) const {
        const ULONG k = FindPartition(b);
        return k != kParts && (m_style[k] == 2 || m_style[k] == 3);
    }
    // Logical blocks of partition k's data: [WindowStart(k), WindowStart(k) + Length).
    ULONG WindowStart(ULONG k) const;
    ULONG FindPartition(ULONG b) const;
    bool Exchanged() const;
    ULONG ExchangeOf(ULONG b) const;
    // Device block (before skipping) of logical block b of partition k.
    ULONG DeviceBlock(ULONG k, ULONG b) const;
    void BuildTablePage(ULONG dut, ULONG e, ULONG pg);
    bool Active(ULONG dut) const { return (ActiveDUTMaskGet() >> dut) & 1u; }

    ULONG m_dataStart[kParts] = {};
    ULONG m_start[kParts] = {};
    ULONG m_end[kParts] = {};
    ULONG m_length[kParts] = {};
    ULONG m_style[kParts] = {};
    ULONG m_maxBB[kParts] = {};
    UCHAR m_noPad[kParts] = {};
    UCHAR* m_page[MAX_SOCKET_NUM];
    ULONG m_BBTablepages = 0;
    ULONG m_BBTablepagesPerBlock = 1;
    s32 m_lastTablePage[MAX_SOCKET_NUM];
    UCHAR* m_BadBlockInfo_p = NULL;
    ReedSolomonCode m_rs;
    ULONG m_bbMarkLocation = 0;
    USHORT m_bbmarkmask = 0xFF00;
    ULONG m_BBMapBlock = kNone;
    UCHAR* m_swapPage = NULL;
    int m_disturb = 0;
    // BB-map blocks programmed ahead of the job (an image ending below m_BBMapBlock); 0 =
    // none, and the exchange applies.
    ULONG m_preProg = 0;
};

void BBMgr_MixedStyleMPF::Initialize() {
    dbgprintf("*******StdNand was built at %s*******************\n", __DATE__ " " __TIME__);
    BadBlockMgr::Initialize();
    m_BBMapBlock = kNone;
    for (ULONG i = 0; i < MAX_SOCKET_NUM; ++i)
        if (m_page[i] == NULL) m_page[i] = BB_HOST_ALLOC(m_page_bytes, 0xFF);
    if (m_swapPage == NULL) m_swapPage = BB_HOST_ALLOC(m_page_bytes, 0xFF);

    for (ULONG k = 0; k < kParts; ++k) {
        const int n = int(k + 1);
        char key[48];
        m_noPad[k] = 0;
        m_start[k] = kNone;
        m_end[k] = kNone;
        m_length[k] = 0;
        std::snprintf(key, sizeof key, "QMP Partition %d Start", n);
        m_flashapi_p->SpecialFeatureGet(key, &m_start[k]);
        std::snprintf(key, sizeof key, "QMP Partition %d End", n);
        m_flashapi_p->SpecialFeatureGet(key, &m_end[k]);
        std::snprintf(key, sizeof key, "QMP Partition %d Length", n);
        m_flashapi_p->SpecialFeatureGet(key, &m_length[k]);
        m_dataStart[k] = m_start[k];
        ULONG attr = 0;
        std::snprintf(key, sizeof key, "QMP Partition %d Attribute", n);
        const bool hasAttr = m_flashapi_p->SpecialFeatureGet(key, &attr) != 0;
        // An explicit Style or maxBB key wins over the Attribute's field.
        ULONG style = 1;
        if (hasAttr && (attr & 0xFF) != 0xFF) {
            style = attr & 0x7F;
            m_noPad[k] = UCHAR((attr >> 7) & 1);
        }
        std::snprintf(key, sizeof key, "QMP Partition %d Style", n);
        m_flashapi_p->SpecialFeatureGet(key, &style);
        m_style[k] = style;
        ULONG maxBB;
        const ULONG span = m_end[k] - m_start[k];
        if (hasAttr && (attr >> 16) != 0xFFFF)
            maxBB = attr >> 16;
        else if (style == 0)
            maxBB = span;
        else if (style == 3)
            maxBB = span == 0 ? 0 : span - 1;
        else
            maxBB = span + 1 - m_length[k];
        std::snprintf(key, sizeof key, "QMP Partition %d maxBB", n);
        m_flashapi_p->SpecialFeatureGet(key, &maxBB);
        m_maxBB[k] = maxBB;
    }
    for (ULONG j = 0; j < kParts; ++j) {
        if (!Used(j) || !m_noPad[j] || m_end[j] < m_start[j]) continue;
        const ULONG padding = m_end[j] - m_start[j] + 1 - m_length[j];
        for (ULONG k = 0; k < kParts; ++k)
            if (Used(k) && m_start[k] > m_start[j]) m_dataStart[k] -= padding;
    }
    for (ULONG k = 0; k < kParts; ++k) {
        if (!Used(k)) continue;
        if (m_end[k] > m_dev_blocks && m_end[k] != kNone)
            BB_RAISE(ERR_ALG_FAILED, "Partition End Address exceeds device size.");
        // Checked here rather than in the middle of a job: the maps below rely on them.
        if (m_style[k] > 3)
            BB_RAISEF(ERR_ALG_FAILED, "QMP Partition %d Style = %u: styles are 0 to 3.", int(k + 1),
                      unsigned(m_style[k]));
        if (m_end[k] >= m_dev_blocks || m_start[k] > m_end[k] ||
            m_length[k] > m_end[k] - m_start[k] + 1)
            BB_RAISEF(ERR_ALG_FAILED,
                      "QMP Partition %d: Start %u, End %u, Length %u do not fit the device (%u "
                      "blocks).",
                      int(k + 1), unsigned(m_start[k]), unsigned(m_end[k]), unsigned(m_length[k]),
                      unsigned(m_dev_blocks));
        char line[256];
        int len = std::snprintf(line, sizeof line,
                                "Partition#%d: start = 0x%X, end = 0x%X, length = 0x%X, (datafile "
                                "start = #%d) %sstyle = 0x%X, maxBB = #%d [IN BLOCK]\n",
                                int(k), unsigned(m_start[k]), unsigned(m_end[k]),
                                unsigned(m_length[k]), int(m_dataStart[k]),
                                m_noPad[k] ? "NO PADDING " : "", unsigned(m_style[k]),
                                int(m_maxBB[k]));
        MgrLogMsg(line, len);
    }
    const char* styles =
        "style: 0x00, None; 0x01, skip bb; 0x02, BB map skip; 0x03, BB map none; other, not "
        "supportted!\n";
    MgrLogMsg(styles, int(std::strlen(styles)));

    const ULONG nProg = NumBlocksProgGet();
    for (ULONG b = 0; b < nProg; ++b) {
        const ULONG k = FindPartition(b);
        if (k == kParts) {
            m_flashapi_p->BlockSelectSet(1, b, 0);
            m_flashapi_p->BlockSelectCommit();
        } else if (m_style[k] == 2 || m_style[k] == 3) {
            m_BBMapBlock = b;
            dbgprintf("Found BBMAP block, setting program flag for block #%d\n", int(b));
            m_flashapi_p->BlockSelectSet(1, b, 1);
            m_flashapi_p->BlockSelectCommit();
        }
    }
    // Fixed for the job: the algorithm sizes its bookkeeping by the count once.
    m_preProg = 0;
    ULONG imageEnd = 0;
    if (m_BBMapBlock != kNone && BBImageEndBlock(*this, &imageEnd) && imageEnd <= m_BBMapBlock)
        for (ULONG b = 0; b < nProg; ++b) m_preProg += BbMap(b) ? 1 : 0;
    if (m_BadBlockInfo_p == NULL) {
        m_BadBlockInfo_p = static_cast<UCHAR*>(m_flashapi_p->MemAlloc(m_dev_blocks));
        if (m_BadBlockInfo_p == NULL) BB_RAISE(ERR_INTERNAL, "assert failed: m_BadBlockInfo_p");
    }
    m_bbmarkmask = 0xFF00;
    m_bbMarkLocation = (m_page_bytes / kSector) * kSector - 15;
    if (m_dev_word_size == 2) {
        const char* w =
            "Warning: Mixed style for 16bit device has not been implemented yet. Only support "
            "remapping function under 16bit mode.\n";
        MgrLogMsg(w, int(std::strlen(w)));
    }
    m_BBTablepagesPerBlock = (m_dev_blocks + 4 * m_main_bytes - 1) / (4 * m_main_bytes);
    m_BBTablepages = 0;
    m_disturb = 0;
    for (ULONG k = 0; k < kParts; ++k) {
        if (!Used(k)) continue;
        if (m_style[k] == 0 || m_style[k] == 3) m_disturb = 1;
        if ((m_style[k] == 2 || m_style[k] == 3) && m_BBTablepages == 0)
            m_BBTablepages = m_BBTablepagesPerBlock * m_length[k];
    }
    dbgprintf("m_BBTablepagesPerBlock = #%d, m_BBTablepages = #%d\n", int(m_BBTablepagesPerBlock),
              int(m_BBTablepages));
    char line[96];
    std::snprintf(line, sizeof line, "BB Mark Location = #%d, m_bbmarkmask = 0x%X\n",
                  int((int32_t(m_bbMarkLocation) - int32_t(m_main_words)) / int32_t(m_dev_word_size)),
                  unsigned(m_bbmarkmask));
    m_flashapi_p->EvtLogPost(line);
}

ULONG BBMgr_MixedStyleMPF::WindowStart(ULONG k) const {
    // A BB map skip partition keeps its data in its top blocks unless it is packed.
    if (m_style[k] == 2 && !m_noPad[k]) return m_dataStart[k] + (m_end[k] - m_start[k] + 1 - m_length[k]);
    return m_dataStart[k];
}

ULONG BBMgr_MixedStyleMPF::FindPartition(ULONG b) const {
    // By the data start: with NO PADDING partitions below, a partition's logical blocks lie
    // below its device range.
    for (ULONG k = 0; k < kParts; ++k) {
        if (!Used(k)) continue;
        const ULONG w = WindowStart(k);
        if (b >= w && b - w < m_length[k]) return k;
    }
    return kParts;
}

ULONG BBMgr_MixedStyleMPF::DeviceBlock(ULONG k, ULONG b) const {
    const ULONG base = m_style[k] == 2 ? m_end[k] + 1 - m_length[k] : m_start[k];
    return base + (b - WindowStart(k));
}

bool BBMgr_MixedStyleMPF::Exchanged() const {
    if (m_BBMapBlock == kNone || m_BBMapBlock == 0 || m_preProg != 0) return false;
    const JobOpInfo* op = m_flashapi_p->JobOpInfoGet();
    return op != NULL && (op->opCode == 3 || op->opCode == 10);
}

ULONG BBMgr_MixedStyleMPF::ExchangeOf(ULONG b) const {
    if (!Exchanged()) return b;
    if (b == 0) return m_BBMapBlock;
    if (b == m_BBMapBlock) return 0;
    return b;
}

int BBMgr_MixedStyleMPF::GetPreProgBlock(ULONG index, ULONG* phys) {
    ULONG n = 0;
    for (ULONG b = 0; b < NumBlocksProgGet(); ++b) {
        if (!BbMap(b) || n++ != index) continue;
        BlockNumTranslate(b, phys);
        return int(b);
    }
    return -1;
}

int BBMgr_MixedStyleMPF::BlockNumTranslate(ULONG logical, ULONG* phys) {
    const ULONG log = ExchangeOf(logical);
    const ULONG k = FindPartition(log);
    if (k == kParts) {
        // Outside every partition (a read of the whole device, say): no block.
        for (ULONG i = 0; i < MAX_SOCKET_NUM; ++i) phys[i] = kNone;
        return 0;
    }
    const ULONG e = DeviceBlock(k, log);
    for (ULONG i = 0; i < MAX_SOCKET_NUM; ++i) phys[i] = e;
    switch (m_style[k]) {
        case 0:
        case 3:
            break;
        case 1:
            BlockNumTranslate_Skip(e, phys, m_start[k]);
            // A skip past End would land in the next partition: no block there.
            for (ULONG i = 0; i < MAX_SOCKET_NUM; ++i)
                if (phys[i] > m_end[k]) phys[i] = kNone;
            break;
        case 2:
            Skip_Rev(e, phys, m_end[k]);
            for (ULONG i = 0; i < MAX_SOCKET_NUM; ++i)
                if (phys[i] != kNone && phys[i] < m_start[k]) phys[i] = kNone;
            break;
        default:
            BB_RAISE(ERR_OUT_OF_RANGE, NULL);
    }
    return 0;
}

void BBMgr_MixedStyleMPF::Skip_Rev(ULONG e, ULONG* phys, ULONG end) {
    // The walk stops at the partition's Start (or block 0): below it there is no block.
    ULONG floor = 0;
    for (ULONG p = 0; p < kParts; ++p)
        if (Used(p) && m_style[p] == 2 && m_end[p] == end) floor = m_start[p];
    for (ULONG i = 0; i < MAX_SOCKET_NUM; ++i) {
        const BadBlkTable* list = m_bad_list[i];
        const ULONG nList = m_bad_listed[i] < m_list_capacity ? m_bad_listed[i] : m_list_capacity;
        ULONG c = e, top = end;
        bool out = false;
        for (;;) {
            ULONG n = 0;
            for (ULONG j = 0; list != NULL && j < nList; ++j)
                if (list[j].block >= c && list[j].block <= top) ++n;
            if (n == 0) break;
            if (c < floor + n) {
                out = true;
                break;
            }
            top = c - 1;
            c -= n;
        }
        phys[i] = out ? kNone : c;
        if (!out && c >= m_dev_blocks && Active(i)) BB_RAISE(ERR_OUT_OF_RANGE, NULL);
    }
}

void BBMgr_MixedStyleMPF::BuildTablePage(ULONG i, ULONG e, ULONG pg) {
    UCHAR* page = m_page[i];
    BBMgr_SwapEndian(page, 0, NULL, 0);
    const ULONG sectors = m_page_bytes / kSector;
    if (sectors > 0)
        std::memcpy(page + 514, e == m_dev_blocks - 1 ? "Bbt0" : "1tbB", 4);
    const BadBlkTable* list = m_bad_list[i];
    const ULONG nList = m_bad_listed[i] < m_list_capacity ? m_bad_listed[i] : m_list_capacity;
    for (ULONG j = 0; j < sectors; ++j) {
        UCHAR* s = page + kSector * j;
        const u64 first = u64(pg) * m_main_bytes * 4 + 2048u * j;
        std::memset(s, 0xFF, 512);
        if (j == 1) s[512] = 0x01;
        for (ULONG n = 0; list != NULL && n < nList; ++n) {
            const u64 b = list[n].block;
            if (b >= first && b < first + 2048) {
                const ULONG off = ULONG(b - first);
                s[off / 4] = UCHAR(s[off / 4] & ~(3u << (2 * (off % 4))));
            }
        }
        m_rs.CheckBytes(s, s + 518);
    }
    BBMgr_SwapEndian(page, 0, NULL, 0);
}

void BBMgr_MixedStyleMPF::PageDataGet(ULONG blk, ULONG pg, DATA_MODE_E& mode, UCHAR** data,
                                      ImagePageInfo& info) {
    const ULONG src = ExchangeOf(blk);
    if (src != blk) {
        mode = DATA_MODE_SAME;
        const u64 off = (u64(pg) + u64(src) * m_pages_per_blk) * m_page_bytes2;
        if (pg >= m_pages_per_blk || off > 0xFFFFFFFFu) BB_RAISE(ERR_OUT_OF_RANGE, NULL);
        std::memset(m_swapPage, 0xFF, m_page_bytes);
        ImageBufDest dst = {m_swapPage};
        m_flashapi_p->ImageBufGet(ULONG(off), &dst, m_page_bytes2);
        for (ULONG i = 0; i < MAX_SOCKET_NUM; ++i) data[i] = m_swapPage;
    } else {
        BadBlockMgr::PageDataGet(blk, pg, mode, data, info);
    }
    const ULONG k = FindPartition(src);
    if (k == kParts) {
        mode = DATA_MODE_SAME;
        for (ULONG i = 0; i < MAX_SOCKET_NUM; ++i) data[i] = NULL;
        return;
    }
    const ULONG e = DeviceBlock(k, src);
    const ULONG style = m_style[k];
    if (style == 0 || style == 3) {
        for (ULONG i = 0; i < MAX_SOCKET_NUM; ++i) {
            const ULONG n = m_bad_listed[i] < m_list_capacity ? m_bad_listed[i] : m_list_capacity;
            for (ULONG j = 0; m_bad_list[i] != NULL && j < n; ++j)
                if (m_bad_list[i][j].block == e) {
                    mode = DATA_MODE_PER_DUT;
                    data[i] = NULL;
                }
        }
    }
    if ((style == 2 || style == 3) && u64(pg) * m_main_bytes * 4 < m_dev_blocks) {
        mode = DATA_MODE_PER_DUT;
        for (ULONG i = 0; i < MAX_SOCKET_NUM; ++i) {
            if (data[i] == NULL) continue;
            std::memcpy(m_page[i], data[i], m_page_bytes);
            BuildTablePage(i, e, pg);
            data[i] = m_page[i];
        }
    }
}

int BBMgr_MixedStyleMPF::BadBlocksReadNotify() {
    const int r = BadBlockMgr::BadBlocksReadNotify();
    if (r != 0) return r;
    for (ULONG i = 0; i < MAX_SOCKET_NUM; ++i) {
        ULONG count[kParts] = {};
        const ULONG n = m_bad_listed[i] < m_list_capacity ? m_bad_listed[i] : m_list_capacity;
        for (ULONG j = 0; m_bad_list[i] != NULL && j < n; ++j) {
            const ULONG b = m_bad_list[i][j].block;
            for (ULONG k = 0; k < kParts; ++k)
                if (Used(k) && b >= m_start[k] && b <= m_end[k]) {
                    ++count[k];
                    break;
                }
        }
        for (ULONG k = 0; k < kParts; ++k) {
            if (!Used(k)) continue;
            char line[160];
            int len = 0;
            AlgorithmTypes::DEV_OP_E op = AlgorithmTypes::BB_INFO_READ;
            const ULONG spare = m_end[k] - m_start[k] + 1 - m_length[k];
            if (count[k] > m_maxBB[k]) {
                len = std::snprintf(line, sizeof line,
                                    "There are too many bad blocks(%d) in partition#%d on DUT%d, "
                                    "only #%d BB allowed\n",
                                    int(count[k]), int(k), int(i), int(m_maxBB[k]));
            } else if ((m_style[k] == 1 || m_style[k] == 2) && count[k] > spare) {
                // A limit above the partition's spare blocks: the skip would leave it.
                len = std::snprintf(line, sizeof line,
                                    "Not enough good blocks(%d bad) in partition#%d on DUT%d for "
                                    "#%d data blocks\n",
                                    int(count[k]), int(k), int(i), int(m_length[k]));
                op = AlgorithmTypes::READ;
            } else {
                continue;
            }
            MgrLogMsg(line, len);
            if (m_flashapi_p->SocketFailReport(op, UCHAR(1u << i), 0, 1) == 0) return 1;
        }
    }
    return 0;
}

int BBMgr_MixedStyleMPF::BB_QueryStyle() {
    for (ULONG k = 0; k < kParts; ++k)
        if (Used(k) && (m_style[k] == 2 || m_style[k] == 3)) return BBMARK_TABLE;
    return BBMARK_DEFAULT;
}

int BBMgr_MixedStyleMPF::BB_InitialHandleBBMark() {
    for (ULONG i = 0; i < MAX_SOCKET_NUM; ++i) m_lastTablePage[i] = -1;
    if (m_BadBlockInfo_p != NULL) std::memset(m_BadBlockInfo_p, 0, m_dev_blocks);
    return 1;
}

int BBMgr_MixedStyleMPF::BB_TableQueryPage(int q, int& blk, int& pg) {
    if (q < 0 || ULONG(q) >= m_BBTablepages || m_BBTablepagesPerBlock == 0) return 0;
    pg = int(ULONG(q) % m_BBTablepagesPerBlock);
    const ULONG a = ULONG(q) / m_BBTablepagesPerBlock;
    for (ULONG k = 0; k < kParts; ++k) {
        if (!Used(k) || (m_style[k] != 2 && m_style[k] != 3)) continue;
        blk = int(m_style[k] == 3 ? m_start[k] + a : m_end[k] + 1 - m_length[k] + a);
        dbgprintf("BBMgr_MixedStyleMPF::BB_TableQueryPage check blk#%d, page#%d(0 based)\n", blk, pg);
        return 1;
    }
    return 0;
}

int BBMgr_MixedStyleMPF::BB_TableAnalyzeResult(int q, USHORT** res) {
    if (q < 0 || ULONG(q) >= m_BBTablepages || m_BadBlockInfo_p == NULL) return 0;
    const ULONG pg = ULONG(q) % m_BBTablepagesPerBlock;
    const ULONG sectors = m_page_bytes / kSector;
    for (ULONG i = 0; i < MAX_SOCKET_NUM; ++i) {
        if (!Active(i) || res == NULL || res[i] == NULL || m_page[i] == NULL) continue;
        UCHAR* page = m_page[i];
        std::memset(page, 0xFF, m_page_bytes2);
        BBTable_Flexmemcpy(page, reinterpret_cast<UCHAR*>(res[i]), 0, 0);
        BBMgr_SwapEndian(page, 0, NULL, 0);
        bool ok = true;
        for (ULONG j = 0; j < sectors; ++j) {
            const u64 first = u64(pg) * m_main_bytes * 4 + 2048u * j;
            if (first >= m_dev_blocks) break;
            const UCHAR* s = page + kSector * j;
            // The writer signs sector 0 only; the reader asks no more.
            if (j == 0 && std::memcmp(s + 514, "Bbt0", 4) != 0 && std::memcmp(s + 514, "1tbB", 4) != 0) {
                dbgprintf("BBMgr_MixedStyleMPF::BB_TableAnalyzeResult signature check error\n");
                ok = false;
                break;
            }
            UCHAR check[10];
            m_rs.CheckBytes(s, check);
            if (std::memcmp(check, s + 518, 10) != 0) {
                dbgprintf("BBMgr_MixedStyleMPF::BB_TableAnalyzeResult ECC check error\n");
                ok = false;
                break;
            }
            for (ULONG x = 0; x < 512; ++x) {
                if (s[x] == 0xFF) continue;
                for (ULONG f = 0; f < 4; ++f) {
                    const u64 b = first + 4 * x + f;
                    if (((s[x] >> (2 * f)) & 3) != 3 && b < m_dev_blocks)
                        m_BadBlockInfo_p[b] = UCHAR(m_BadBlockInfo_p[b] | (1u << i));
                }
            }
        }
        if (ok && m_lastTablePage[i] < s32(pg)) m_lastTablePage[i] = s32(pg);
    }
    return 1;
}

int BBMgr_MixedStyleMPF::BB_GetBadBlockInfo(UCHAR* dst) {
    if (dst == NULL || m_BadBlockInfo_p == NULL) return 0;
    for (ULONG i = 0; i < MAX_SOCKET_NUM; ++i)
        if (Active(i) && m_lastTablePage[i] < s32(m_BBTablepagesPerBlock) - 1) return 0;
    std::memcpy(dst, m_BadBlockInfo_p, m_dev_blocks);
    return 1;
}

BBMgr_MixedStyleMPF::~BBMgr_MixedStyleMPF() {
    dbgprintf("BBMgr_MixedStyleMPF: dtor\n");
    for (ULONG i = 0; i < MAX_SOCKET_NUM; ++i) BBHostFree(m_flashapi_p, m_page[i]);
    BBHostFree(m_flashapi_p, m_BadBlockInfo_p);
    BBHostFree(m_flashapi_p, m_swapPage);
}

BB_SCHEME_REGISTER(BBMgr_MixedStyleMPF, 0x9c, "Mixed style Multiple Partition",
                   "..\\BBMgr_MixedStyleMPF")
