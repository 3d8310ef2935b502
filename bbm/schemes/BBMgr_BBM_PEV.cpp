// Reserved-area family: "BBM PEV", on the Qualcomm partition base. Sixteen partitions from
// the job settings, each skipping its bad blocks; roles by partition ID: the table
// partition (0x4D42) gets in page 0 of each of its blocks a per-socket table page (a "BBM"
// head, a 340-byte bad-block table and a 340-entry swap table, with sums and spare codes);
// bad blocks of the swap region (from the 0x534F partition up to the partition after the
// 0x524F one) are swapped with good blocks of that swap partition, both directions
// recorded; the two blocks at the start of the IPL partition (the one after the table
// partition) must be good. Pages of at least 1052 main bytes only. The table partition's
// data blocks are written before the job, whatever the image's length; its image bytes
// are never programmed (the table page in page 0, nothing else), nor its spare blocks. A partner is not also the
// block of the swap partition's own logical block: that one gets none, and fails the socket
// when the image holds data there.
#include <cstdio>
#include <cstring>

#include "BBErasedPage.h"
#include "BBFlashField.h"
#include "BBHostMem.h"
#include "BBMgr_Qualcomm.h"
#include "BBReserveWalk.h"
#include "EccGen.h"
#include "ErrorCodes.h"
#include "Kernel.h"

namespace {
const ULONG kParts = 16;
const ULONG kUnused = 0xFFFFFFFFu;
const ULONG kEntries = 340;
const ULONG kBbtAt = 32, kSwapAt = 372, kTableBytes = 1052;
// The swap table's entries, kept little-endian in the page itself, and the sum of its
// bytes as they are written.
struct SwapTable {
    UCHAR* at;
    ULONG sum;
    void Set(ULONG i, ULONG v) {
        UCHAR* e = at + 2 * i;
        sum -= ULONG(e[0]) + e[1];
        BBPut16LE(e, v);
        sum += ULONG(e[0]) + e[1];
    }
    ULONG Get(ULONG i) const { return BBGet16LE(at + 2 * i); }
};
const ULONG ID_TABLE = 0x4D42, ID_SWAP_SRC = 0x534F, ID_SWAP_PRE = 0x524F;
}  // namespace

class BBMgr_BBM_PEV : public BBMgr_Qualcomm {
public:
    using BBMgr_Qualcomm::BBMgr_Qualcomm;
    using BBMgr_Skip::BlockNumTranslate;
    BB_SCHEME_CONSTRUCT(BBMgr_BBM_PEV)

    void Initialize() override;
    int BlockNumTranslate(ULONG logical, ULONG* phys) override;
    ULONG NumBlocksProgGet() override { return m_dev_blocks; }
    void PageDataGet(ULONG blk, ULONG page, DATA_MODE_E& mode, UCHAR** data, ImagePageInfo& info) override;
    int BadBlocksReadNotify() override;
    // 22/23: the table partition's data blocks carry the scheme's own table page, which
    // must reach the device however short the image is.
    ULONG GetNumBlocksPreProg() override;
    int GetPreProgBlock(ULONG index, ULONG* phys) override;
    ~BBMgr_BBM_PEV() override;

    int MapBlocks();
    int MakeBBTSBTAndMap();
    // MakeBBTSBTAndMap for one socket: its two tables (with their sums) and swap partners,
    // then the swap region's map. The tables are kept out of line: the bench counts them.
    __attribute__((noinline)) int SwapTablesBuild(ULONG d);
    int SwapMapBuild(ULONG d);
    void GenBBTPage();
    ULONG CheckIPLIsBad();
    static ULONG CalcCS(const UCHAR* p, ULONG n);
    static void BS_swap(void* p, ULONG width);

    ULONG m_part_start[kParts] = {};
    ULONG m_part_end[kParts] = {};
    ULONG m_part_size[kParts] = {};
    ULONG m_part_id[kParts] = {};
    ULONG m_part_len[kParts] = {};
    ULONG m_part_bad[MAX_SOCKET_NUM][kParts] = {};
    ULONG* m_map[MAX_SOCKET_NUM] = {};
    UCHAR* m_tbl_page[MAX_SOCKET_NUM] = {};
    ULONG m_bbt_sum[MAX_SOCKET_NUM] = {};  // byte sums of the socket's BBT and swap table
    ULONG m_sbt_sum[MAX_SOCKET_NUM] = {};
    int m_tbl_idx = -1, m_ipl_idx = -1, m_src_idx = -1, m_swap_idx = -1;

private:
    bool Used(ULONG k) const { return m_part_start[k] != kUnused; }
    // Blocks of the table partition that get the table page: its Size data blocks.
    ULONG TableBlocks() const {
        if (m_tbl_idx < 0 || m_map[0] == NULL) return 0;
        const ULONG n = m_part_size[m_tbl_idx];
        return n < m_part_len[m_tbl_idx] ? n : m_part_len[m_tbl_idx];
    }
    void Deselect(ULONG from, ULONG to);  // [from, to) for programming
};

void BBMgr_BBM_PEV::Deselect(ULONG from, ULONG to) {
    for (ULONG b = from; b < to && b < m_dev_blocks; ++b) m_flashapi_p->BlockSelectSet(1, b, 0);
}

void BBMgr_BBM_PEV::Initialize() {
    BadBlockMgr::Initialize();
    // The table page and its fixed spare bytes.
    if (m_main_bytes < kTableBytes || m_spare_bytes < 18)
        BB_RAISEF(ERR_BAD_DATA, "the %u-byte table page does not fit pages of %u + %u bytes", unsigned(kTableBytes),
                  unsigned(m_main_bytes), unsigned(m_spare_bytes));
    char key[48];
    for (ULONG k = 0; k < kParts; ++k) {
        std::snprintf(key, sizeof key, "PEV Partition %d Start", int(k + 1));
        BB_SETTING(key, &m_part_start[k]);
        std::snprintf(key, sizeof key, "PEV Partition %d End", int(k + 1));
        BB_SETTING(key, &m_part_end[k]);
        std::snprintf(key, sizeof key, "PEV Partition %d Size", int(k + 1));
        BB_SETTING(key, &m_part_size[k]);
        std::snprintf(key, sizeof key, "PEV Partition %d ID", int(k + 1));
        BB_SETTING(key, &m_part_id[k]);
        m_part_len[k] = m_part_end[k] - m_part_start[k] + 1;
        // The map has one entry per device block: the last one is m_dev_blocks - 1.
        if (m_part_end[k] != kUnused && m_part_end[k] >= m_dev_blocks)
            BB_RAISE(ERR_ALG_FAILED, "Partition End Address exceeds device ID.");
        if (Used(k) && (m_part_start[k] > m_part_end[k] || m_part_size[k] > m_part_len[k]))
            BB_RAISEF(ERR_ALG_FAILED, "PEV Partition %d: Start %u, End %u and Size %u do not fit", int(k + 1),
                      unsigned(m_part_start[k]), unsigned(m_part_end[k]), unsigned(m_part_size[k]));
    }
    // Each partition writes the map entries Start .. End and the table partition's blocks
    // get the table page: a block in two partitions would carry two things.
    for (ULONG k = 0; k < kParts; ++k)
        for (ULONG j = k + 1; j < kParts; ++j) {
            if (!Used(k) || !Used(j) || m_part_start[j] > m_part_end[k] || m_part_start[k] > m_part_end[j])
                continue;
            const ULONG in = m_part_start[j] >= m_part_start[k] ? j : k, out = in == j ? k : j;
            BB_RAISEF(ERR_ALG_FAILED, "PEV Partition %d Start = %u lies at or before PEV Partition %d End = %u: "
                      "partitions overlap.", int(in + 1), unsigned(m_part_start[in]), int(out + 1),
                      unsigned(m_part_end[out]));
        }
    m_tbl_idx = m_src_idx = m_swap_idx = m_ipl_idx = -1;
    int pre = -1;
    for (ULONG k = 0; k < kParts && (m_tbl_idx < 0 || m_src_idx < 0 || pre < 0); ++k) {
        if (m_tbl_idx < 0 && m_part_id[k] == ID_TABLE) m_tbl_idx = int(k);
        if (m_src_idx < 0 && m_part_id[k] == ID_SWAP_SRC) m_src_idx = int(k);
        if (pre < 0 && m_part_id[k] == ID_SWAP_PRE) {
            pre = int(k);
            if (k == kParts - 1) MgrLogMsg("Please Add SBT area\n", 20);
            else m_swap_idx = int(k + 1);
        }
    }
    if (m_tbl_idx >= 0 && m_tbl_idx + 1 < int(kParts)) m_ipl_idx = m_tbl_idx + 1;
    // Every role must name a partition in use: the tables and maps index them.
    const int roles[] = {m_tbl_idx, m_ipl_idx, m_src_idx, m_swap_idx};
    for (int r : roles) {
        if (r < 0 || !Used(ULONG(r))) {
            static const char* const msg = "Error : at least One of partition is incorrect\n";
            m_flashapi_p->EvtLogPost(msg);
            BB_RAISE(ERR_ALG_FAILED, msg);
        }
    }
    // Gaps between the partitions' data and the next partition are not programmed.
    for (ULONG k = kParts; k-- > 0;) {
        if (!Used(k)) {
            if (k > 0 && Used(k - 1)) Deselect(m_part_start[k - 1] + m_part_size[k - 1], m_dev_blocks);
        } else {
            if (k == kParts - 1) Deselect(m_part_start[k] + m_part_size[k], m_dev_blocks);
            // The gap from the predecessor's data end; none after an unused partition, and
            // none where partitions overlap (a gap that would be negative).
            if (k == 0) Deselect(0, m_part_start[0]);
            else if (Used(k - 1) && m_part_start[k - 1] + m_part_size[k - 1] < m_part_start[k])
                Deselect(m_part_start[k - 1] + m_part_size[k - 1], m_part_start[k]);
        }
        m_flashapi_p->BlockSelectCommit();
    }
    for (ULONG d = 0; d < MAX_SOCKET_NUM; ++d) {
        if (m_map[d] == NULL) m_map[d] = reinterpret_cast<ULONG*>(BB_HOST_ALLOC(4 * m_dev_blocks, 0xFF));
        if (m_tbl_page[d] == NULL) m_tbl_page[d] = BB_HOST_ALLOC(m_page_bytes, 0xFF);
    }
    for (ULONG k = kParts; k-- > 0;) {
        if (!Used(k)) continue;
        for (ULONG b = m_part_start[k]; b < m_part_start[k] + m_part_size[k] && b < m_dev_blocks; ++b)
            m_flashapi_p->BlockSelectSet(1, b, 1);
        m_flashapi_p->BlockSelectCommit();
    }
}

ULONG BBMgr_BBM_PEV::CheckIPLIsBad() {
    ULONG mask = 0;
    const ULONG s = m_part_start[m_ipl_idx];
    for (ULONG d = 0; d < MAX_SOCKET_NUM; ++d)
        if (BBListHas(m_bad_list[d], m_bad_listed[d], s) || BBListHas(m_bad_list[d], m_bad_listed[d], s + 1))
            mask |= 1u << d;
    return mask;
}

int BBMgr_BBM_PEV::BadBlocksReadNotify() {
    int r = BadBlockMgr::BadBlocksReadNotify();
    for (ULONG d = 0; d < MAX_SOCKET_NUM; ++d) std::memset(m_tbl_page[d], 0xFF, m_page_bytes);
    const ULONG ipl = CheckIPLIsBad();
    if (ipl != 0) {
        char line[80];
        for (ULONG d = 0; d < MAX_SOCKET_NUM; ++d)
            if (ipl & (1u << d)) {
                std::snprintf(line, sizeof line, "%d socket at least one of blk 27 or 28 is bad!!!\n",
                              int(SocketNumChange(d + 1)));
                m_flashapi_p->EvtLogPost(line);
            }
        if (m_flashapi_p->SocketFailReport(AlgorithmTypes::READ, UCHAR(ipl), 0, 1) == 0) r = 1;
    }
    if (r == 0) r |= MapBlocks();
    r |= MakeBBTSBTAndMap();
    GenBBTPage();
    return r;
}

int BBMgr_BBM_PEV::MapBlocks() {
    int result = 0;
    for (ULONG d = 0; d < MAX_SOCKET_NUM; ++d) {
        ULONG* map = m_map[d];
        for (ULONG b = 0; b < m_dev_blocks; ++b) map[b] = BB_NO_BLOCK;
        const BadBlkTable* list = m_bad_list[d];
        const ULONG n = m_bad_listed[d];
        for (ULONG j = 0; j < kParts; ++j) {
            m_part_bad[d][j] = 0;
            if (!Used(j)) continue;
            const ULONG start = m_part_start[j], end = m_part_end[j];
            for (ULONG k = 0; k < n; ++k) m_part_bad[d][j] += list[k].block >= start && list[k].block <= end;
            if (m_part_bad[d][j] > m_part_len[j] - m_part_size[j]) {
                char line[80];
                std::snprintf(line, sizeof line, "Not enough blocks in partition %d on SKT %d \n", int(j),
                              int(SocketNumChange(d + 1)));
                result |= BBSocketFail(*this, d, line);
            }
            BB_ASSERT_MSG(end < m_dev_blocks, "endPart<m_dev_blocks");
            ULONG p = start;
            for (ULONG k = start; k <= end; ++k) {
                while (p < m_dev_blocks && BBListHas(list, n, p)) ++p;
                map[k] = p < m_dev_blocks ? p : BB_NO_BLOCK;
                ++p;
            }
        }
    }
    return result;
}

int BBMgr_BBM_PEV::MakeBBTSBTAndMap() {
    int result = 0;
    for (ULONG d = 0; d < MAX_SOCKET_NUM; ++d) {
        result |= SwapTablesBuild(d);
        result |= SwapMapBuild(d);
    }
    return result;
}

int BBMgr_BBM_PEV::SwapTablesBuild(ULONG d) {
    int result = 0;
    const ULONG swS = m_part_start[m_swap_idx], swE = m_part_end[m_swap_idx];
    const ULONG srcS = m_part_start[m_src_idx];
    // The table bytes of the first 340 blocks are those of the listed blocks (the list is
    // ascending), so every rule below walks the list rather than the blocks.
    const ULONG regionEnd = swS < kEntries ? swS : kEntries;  // swap region: srcS .. regionEnd - 1
    const ULONG partEnd = swE < kEntries ? swE : kEntries;    // partners: swS .. partEnd - 1
    UCHAR* bbt = m_tbl_page[d] + kBbtAt;
    // Both tables start erased; the sums follow every entry written from there.
    std::memset(bbt, 0xFF, kEntries);
    std::memset(m_tbl_page[d] + kSwapAt, 0xFF, 2 * kEntries);
    ULONG bbtSum = 0xFF * kEntries;
    SwapTable sw{m_tbl_page[d] + kSwapAt, 2 * 0xFF * kEntries};
    const auto mark = [&](ULONG i, UCHAR v) {
        bbtSum = bbtSum - bbt[i] + v;
        bbt[i] = v;
    };
    const BadBlkTable* list = m_bad_list[d];
    ULONG n = 0;
    while (n < m_bad_listed[d] && list[n].block < kEntries) mark(list[n++].block, 0x00);
    for (ULONG k = 0; k < n; ++k)
        if (list[k].block >= swS && list[k].block < swE) sw.Set(list[k].block, 0x0000);
    // The j-th good block of the swap partition for the j-th swapped block: one cursor.
    ULONG cand = swS;
    for (ULONG k = 0; k < n; ++k) {
        const ULONG i = list[k].block;
        if (i < srcS || i >= regionEnd) continue;
        while (cand < partEnd && bbt[cand] != 0xFF) ++cand;
        ULONG e = 0xFFFF;
        if (cand < partEnd) e = cand++;
        if (e == 0xFFFF) {
            char line[90];
            std::snprintf(line, sizeof line, "Fetal error, unable find replacment for block: Dut %d blk %d => \n",
                          int(d), int(i));
            m_flashapi_p->EvtLogPost(line);
            if (m_flashapi_p->SocketFailReport(AlgorithmTypes::READ, UCHAR(1u << d), 0xDEAD, 17) == 0) result = 1;
        }
        mark(i, 0x01);
        sw.Set(i, e);
        if (e < kEntries) sw.Set(e, i);
    }
    m_bbt_sum[d] = bbtSum;
    m_sbt_sum[d] = sw.sum;
    return result;
}

int BBMgr_BBM_PEV::SwapMapBuild(ULONG d) {
    ULONG* map = m_map[d];
    if (map == NULL) return 0;
    int result = 0;
    const ULONG swS = m_part_start[m_swap_idx], swE = m_part_end[m_swap_idx];
    const ULONG srcS = m_part_start[m_src_idx];
    const ULONG regionEnd = swS < kEntries ? swS : kEntries;
    const ULONG partEnd = swE < kEntries ? swE : kEntries;
    const SwapTable sw{m_tbl_page[d] + kSwapAt, 0};
    const ULONG idEnd = regionEnd < m_dev_blocks ? regionEnd : m_dev_blocks;
    for (ULONG i = srcS; i < idEnd; ++i) map[i] = i;
    // A swapped block goes to its partner; one without a partner has no block (the socket
    // failed when the tables were built).
    const BadBlkTable* list = m_bad_list[d];
    for (ULONG k = 0; k < m_bad_listed[d] && list[k].block < kEntries; ++k) {
        const ULONG i = list[k].block;
        if (i < srcS || i >= regionEnd || i >= m_dev_blocks) continue;
        const ULONG e = sw.Get(i);
        map[i] = e < m_dev_blocks ? e : BB_NO_BLOCK;
    }
    // A partner holds the block swapped onto it (the swap table names both directions), so
    // the swap partition's own logical block skip-mapped onto it gets no block: an empty
    // one is just not programmed, one with data cannot be placed.
    const u64 dataEnd = u64(swS) + m_part_size[m_swap_idx];
    bool lost = false;
    for (ULONG L = swS; L < dataEnd && L < m_dev_blocks; ++L) {
        const ULONG p = map[L];
        if (p < swS || p >= partEnd || sw.Get(p) == 0xFFFF) continue;
        map[L] = BB_NO_BLOCK;
        if (!lost && BB_IMAGE_BLOCK_HAS_DATA(L)) {
            char line[96];
            std::snprintf(line, sizeof line,
                          "Block %d of the image has data where bad block %d is swapped to on SKT %d\n", int(L),
                          int(sw.Get(p)), int(SocketNumChange(d + 1)));
            result |= BBSocketFail(*this, d, line);
            lost = true;
        }
    }
    return result;
}

ULONG BBMgr_BBM_PEV::CalcCS(const UCHAR* p, ULONG n) {
    // A byte sum does not depend on the order the bytes are loaded in: eight at a time
    // into four 16-bit lanes, folded before a lane could overflow.
    const u64 m = 0x00FF00FF00FF00FFull;
    ULONG s = 0, i = 0;
    while (i + 8 <= n) {
        u64 lanes = 0;
        for (ULONG k = 0; k < 128 && i + 8 <= n; ++k, i += 8) {
            u64 w;
            std::memcpy(&w, p + i, 8);
            lanes += (w & m) + ((w >> 8) & m);
        }
        s += ULONG((lanes & 0xFFFF) + ((lanes >> 16) & 0xFFFF) + ((lanes >> 32) & 0xFFFF) + (lanes >> 48));
    }
    for (; i < n; ++i) s += p[i];
    return s;
}

void BBMgr_BBM_PEV::BS_swap(void* p, ULONG width) {
    UCHAR* b = static_cast<UCHAR*>(p);
    for (ULONG i = 0; i < width / 2; ++i) {
        const UCHAR t = b[i];
        b[i] = b[width - 1 - i];
        b[width - 1 - i] = t;
    }
}

void BBMgr_BBM_PEV::GenBBTPage() {
    for (ULONG d = 0; d < MAX_SOCKET_NUM; ++d) {
        UCHAR* pg = m_tbl_page[d];
        std::memcpy(pg, "BBM", 4);
        BBPut32LE(pg + 4, kBbtAt);
        BBPut32LE(pg + 8, kSwapAt);
        BBPut16LE(pg + 12, kEntries);
        BBPut16LE(pg + 14, 50);
        BBPut16LE(pg + 16, 260);
        BBPut16LE(pg + 18, 60);
        // The tables' sums were kept while they were written.
        BBPut32LE(pg + 20, m_bbt_sum[d]);
        BBPut32LE(pg + 24, m_sbt_sum[d]);
        BBPut32LE(pg + 28, CalcCS(pg, 28));
        UCHAR* sp = pg + m_main_bytes;
        const ULONG S = m_spare_bytes, n = m_main_bytes / 512;
        std::memset(sp, 0xFF, S);
        for (ULONG i = 0; i < n; ++i) EccGen_S(pg + 512 * i, sp + 2 + i * (S / n));
        sp[6] = 0x42;
        sp[7] = 0x4D;
        sp[8] = sp[9] = 0x00;
        BBPut32LE(sp + 12, kTableBytes);
        BBPut16LE(sp + S - 2, CalcCS(sp, S - 2));
    }
}

int BBMgr_BBM_PEV::BlockNumTranslate(ULONG logical, ULONG* phys) {
    for (ULONG d = 0; d < MAX_SOCKET_NUM; ++d)
        phys[d] = m_map[d] != NULL && logical < m_dev_blocks ? m_map[d][logical] : BB_NO_BLOCK;
    return 0;
}

ULONG BBMgr_BBM_PEV::GetNumBlocksPreProg() { return TableBlocks(); }

int BBMgr_BBM_PEV::GetPreProgBlock(ULONG index, ULONG* phys) {
    if (index >= TableBlocks()) return -1;
    const ULONG L = m_part_start[m_tbl_idx] + index;
    BlockNumTranslate(L, phys);
    return int(L);
}

void BBMgr_BBM_PEV::PageDataGet(ULONG blk, ULONG page, DATA_MODE_E& mode, UCHAR** data, ImagePageInfo& info) {
    BadBlockMgr::PageDataGet(blk, page, mode, data, info);
    mode = DATA_MODE_SAME;
    if (blk < m_part_start[m_tbl_idx] || blk > m_part_end[m_tbl_idx]) return;
    // The table blocks hold page 0 only. The partition's blocks past its Size are its
    // spares, never selected: a table page there would land behind the partition's end on
    // a socket with bad blocks in it.
    if (page != 0 || blk - m_part_start[m_tbl_idx] >= TableBlocks()) {
        data[0] = NULL;
        return;
    }
    mode = DATA_MODE_PER_DUT;
    for (ULONG d = 0; d < MAX_SOCKET_NUM; ++d) data[d] = m_tbl_page[d];
}

BBMgr_BBM_PEV::~BBMgr_BBM_PEV() {
    for (ULONG d = 0; d < MAX_SOCKET_NUM; ++d) {
        BBHostFree(m_flashapi_p, m_map[d]);
        BBHostFree(m_flashapi_p, m_tbl_page[d]);
    }
}

BB_SCHEME_REGISTER(BBMgr_BBM_PEV, 0x12c, "BBM PEV", "..\\BBMgr_BBM_PEV")
