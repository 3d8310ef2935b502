// Reserved-area family: "Skip in Partitions with Table". Blocks go in pairs (an even block
// and the next odd one): a physical pair with a bad block is skipped whole. Two partitions
// (0 .. T - 1 and T up to the free area) and the free area at the device end are mapped
// this way. The image's 8-block table partition (logical T .. T + 7) gets, per socket, the
// physical blocks of the mapped pairs and two counters patched into fixed places of its
// pages, and the 13-byte BCH code of every sector it changed. Made for 4096 + 128-byte
// pages with 128 pages per block (236 map slots); other shapes are refused.
#include <cstdio>
#include <cstring>

#include "BBFlashField.h"
#include "BBHostMem.h"
#include "BBReserveWalk.h"
#include "BadBlockMgr.h"
#include "EccBchCodes.h"
#include "ErrorCodes.h"
#include "Kernel.h"

namespace {
const ULONG kSlots = 236;
const ULONG kLastSlot = kSlots - 1;
const ULONG kTableBlocks = 8;
const ULONG kSparePairRoom = (3284 - 2260) / 4;  // map words between the count and the counters
}  // namespace

class BBMgr_Skip_Partition_Table : public BadBlockMgr {
public:
    using BadBlockMgr::BadBlockMgr;
    BB_SCHEME_CONSTRUCT(BBMgr_Skip_Partition_Table)

    void Initialize() override;
    int BlockNumTranslate(ULONG logical, ULONG* phys) override;
    ULONG NumBlocksProgGet() override;
    ULONG NumBlocksReadGet() override { return NumBlocksProgGet(); }
    void PageDataGet(ULONG blk, ULONG page, DATA_MODE_E& mode, UCHAR** data, ImagePageInfo& info) override;
    int BadBlocksReadNotify() override;
    ~BBMgr_Skip_Partition_Table() override;

    int MapBlocks();
    static void UpdateInfo(UCHAR* at, ULONG value);

    ULONG m_dwDevPartitionSt[2] = {};
    ULONG m_dwDevPartitionLen[2] = {};
    ULONG m_data_start = 112;
    ULONG m_free_blocks = 208;
    ULONG* m_map[MAX_SOCKET_NUM] = {};
    UCHAR* m_page_buf[MAX_SOCKET_NUM] = {};
    ULONG m_free_cnt[MAX_SOCKET_NUM] = {};
    ULONG m_bad_cnt[MAX_SOCKET_NUM] = {};
    ULONG m_spare_pairs[MAX_SOCKET_NUM] = {};

private:
    // Map entry of a logical block; no block for one outside the device.
    ULONG MapAt(ULONG d, ULONG logical) const {
        return logical < m_dev_blocks ? m_map[d][logical] : BB_NO_BLOCK;
    }
    // Pairs from logical k / physical l while k < kEnd; the cursors stay where they stop.
    void PairWalk(ULONG d, ULONG& k, ULONG& l, ULONG kEnd, ULONG* pairs);
    void SectorCode(UCHAR* page, ULONG k) const;
};

void BBMgr_Skip_Partition_Table::UpdateInfo(UCHAR* at, ULONG value) {
    at[0] = UCHAR(value);
    at[1] = UCHAR(value >> 8);
    at[2] = 0x00;
    at[3] = 0x00;
}

ULONG BBMgr_Skip_Partition_Table::NumBlocksProgGet() {
    const ULONG usable = m_dev_blocks - m_free_blocks;
    return m_img_blocks < usable ? m_img_blocks : usable;
}

void BBMgr_Skip_Partition_Table::Initialize() {
    // The fields reach main byte 3291 and each sector's code needs 16 spare bytes; the slot
    // count follows from 128 pages per block.
    if (m_main_bytes != 4096 || m_spare_bytes < 128 || m_pages_per_blk != 128)
        BB_RAISEF(ERR_BAD_DATA, "table pages need 4096 + 128-byte pages and 128 pages per block, the device has %u + %u and %u",
                  unsigned(m_main_bytes), unsigned(m_spare_bytes), unsigned(m_pages_per_blk));
    for (ULONG d = 0; d < MAX_SOCKET_NUM; ++d) {
        if (m_page_buf[d] == NULL) m_page_buf[d] = static_cast<UCHAR*>(m_flashapi_p->MemAlloc(m_page_bytes));
        if (m_map[d] == NULL) m_map[d] = static_cast<ULONG*>(m_flashapi_p->MemAlloc(4 * m_dev_blocks));
        if (m_page_buf[d] == NULL || m_map[d] == NULL) BB_RAISE(ERR_ALG_FAILED, "No Enough memory allocated\n");
        for (ULONG b = 0; b < m_dev_blocks; ++b) m_map[d][b] = BB_NO_BLOCK;
    }
    m_dwDevPartitionSt[0] = 0;
    m_dwDevPartitionLen[0] = 0;
    m_dwDevPartitionSt[1] = 64;
    m_dwDevPartitionLen[1] = 3776;
    m_data_start = 112;
    m_free_blocks = 208;
    m_flashapi_p->SpecialFeatureGet("SPWT:Table Partition Start Block", &m_dwDevPartitionSt[1]);
    m_flashapi_p->SpecialFeatureGet("SPWT:Table Partition Block Number", &m_dwDevPartitionLen[1]);
    m_flashapi_p->SpecialFeatureGet("SPWT:Data Partition Start Block", &m_data_start);
    m_flashapi_p->SpecialFeatureGet("SPWT:Free Block Numer", &m_free_blocks);
    const ULONG T = m_dwDevPartitionSt[1], len = m_dwDevPartitionLen[1];
    if (m_free_blocks > m_dev_blocks || m_free_blocks / 2 > kSparePairRoom)
        BB_RAISEF(ERR_ALG_FAILED, "'SPWT:Free Block Numer' %u: at most %u blocks, and the page lists %u pairs",
                  unsigned(m_free_blocks), unsigned(m_dev_blocks), unsigned(kSparePairRoom));
    if (len < kTableBlocks || u64(T) + len > m_dev_blocks - m_free_blocks)
        BB_RAISEF(ERR_ALG_FAILED,
                  "'SPWT:Table Partition Start Block' %u and 'SPWT:Table Partition Block Number' %u: "
                  "the partition must hold the %u table blocks below the %u free blocks",
                  unsigned(T), unsigned(len), unsigned(kTableBlocks), unsigned(m_free_blocks));
    char line[160];
    for (ULONG i = 0; i < 2; ++i) {
        std::snprintf(line, sizeof line,
                      "Partition %d nStart Block = 0x%x, Length = 0x%x, Free Block Num = 0x%X, Data Start block = 0x%X\n",
                      int(i), unsigned(m_dwDevPartitionSt[i]), unsigned(m_dwDevPartitionLen[i]),
                      unsigned(m_free_blocks), unsigned(m_data_start));
        MgrLogMsg(line, int(std::strlen(line)));
    }
    for (ULONG b = m_dwDevPartitionSt[0] + m_dwDevPartitionLen[0]; b < T; ++b) m_flashapi_p->BlockSelectSet(1, b, 0);
    m_flashapi_p->BlockSelectCommit();
    BadBlockMgr::Initialize();
}

void BBMgr_Skip_Partition_Table::PairWalk(ULONG d, ULONG& k, ULONG& l, ULONG kEnd, ULONG* pairs) {
    const BadBlkTable* list = m_bad_list[d];
    const ULONG n = m_bad_listed[d];
    ULONG idx = 0;
    while (k < kEnd) {
        while (idx < n && list[idx].block <= l + 1) {
            if (list[idx].block == l || list[idx].block == l + 1) l += 2;
            ++idx;
        }
        if (pairs != NULL && l >= m_dev_blocks) break;  // the free area ends at the device end
        for (ULONG j = 0; j < 2 && k + j < m_dev_blocks; ++j) m_map[d][k + j] = l + j < m_dev_blocks ? l + j : BB_NO_BLOCK;
        if (pairs != NULL) ++*pairs;
        k += 2;
        l += 2;
        if (l >= m_dev_blocks && pairs == NULL && k < kEnd) {
            // Nothing left on the device: the rest of the region has no block.
            while (k < kEnd) m_map[d][k++] = BB_NO_BLOCK;
        }
    }
}

int BBMgr_Skip_Partition_Table::MapBlocks() {
    int result = 0;
    const ULONG T = m_dwDevPartitionSt[1], len = m_dwDevPartitionLen[1];
    const ULONG end1 = m_dev_blocks - m_free_blocks;
    for (ULONG d = 0; d < MAX_SOCKET_NUM; ++d) {
        for (ULONG b = 0; b < m_dev_blocks; ++b) m_map[d][b] = BB_NO_BLOCK;
        m_spare_pairs[d] = 0;
        ULONG k = 0, l = 0;
        PairWalk(d, k, l, T, NULL);
        k = T;
        l = T;
        PairWalk(d, k, l, end1, NULL);
        const ULONG last = m_map[d][T + len - 1];
        if (last >= m_dev_blocks) {
            dbgprintf("endBlock = %d, m_dev_blocks = %d, map = %d\n", int(T + len), int(m_dev_blocks), int(last));
            dbgprintf("m_dwDevPartitionSt[i] + m_dwDevPartitionLen[i] = %d\n", int(T + len));
            char line[80];
            std::snprintf(line, sizeof line, "Not enough blocks in partition %d on DUT%d \n", 1,
                          int(SocketNumChange(d + 1)));
            result |= BBSocketFail(*this, d, line);
            continue;
        }
        PairWalk(d, k, l, m_dev_blocks, &m_spare_pairs[d]);
    }
    return result;
}

int BBMgr_Skip_Partition_Table::BadBlocksReadNotify() {
    const int r = BadBlockMgr::BadBlocksReadNotify();
    if (r != 0) return r;
    const int result = MapBlocks();
    const ULONG T = m_dwDevPartitionSt[1];
    for (ULONG d = 0; d < MAX_SOCKET_NUM; ++d) {
        const BadBlkTable* list = m_bad_list[d];
        const ULONG n = m_bad_listed[d];
        ULONG bad = 0;
        for (ULONG k = 0; k < n; ++k) {
            const ULONG b = list[k].block;
            if (b < T) continue;
            bad += 2;
            if ((b & 1) == 0 && k + 1 < n && list[k + 1].block == b + 1) ++k;  // the pair counts once
        }
        m_bad_cnt[d] = bad;
        m_free_cnt[d] = m_dev_blocks - T - bad;
    }
    return result;
}

int BBMgr_Skip_Partition_Table::BlockNumTranslate(ULONG logical, ULONG* phys) {
    for (ULONG d = 0; d < MAX_SOCKET_NUM; ++d) phys[d] = m_map[d] != NULL ? MapAt(d, logical) : BB_NO_BLOCK;
    return 0;
}

void BBMgr_Skip_Partition_Table::SectorCode(UCHAR* page, ULONG k) const {
    UCHAR msg[ECC13B_DATA_BYTES];
    UCHAR* spare = page + m_main_bytes + 16 * k;
    std::memcpy(msg, page + 512 * k, 512);
    std::memcpy(msg + 512, spare, 3);
    Ecc_13B_BCH(msg, spare + 3);
}

void BBMgr_Skip_Partition_Table::PageDataGet(ULONG blk, ULONG page, DATA_MODE_E& mode, UCHAR** data,
                                             ImagePageInfo& info) {
    BadBlockMgr::PageDataGet(blk, page, mode, data, info);
    const ULONG T = m_dwDevPartitionSt[1];
    if (blk < T || blk >= T + kTableBlocks) return;
    const ULONG b = blk - T;
    const ULONG slot = (b >> 1) * (m_pages_per_blk / 2) + page / 2;
    if (slot >= kSlots) return;
    UCHAR* image = data[0];
    mode = DATA_MODE_PER_DUT;
    const bool even = (page & 1) == 0;
    for (ULONG d = 0; d < MAX_SOCKET_NUM; ++d) {
        UCHAR* p = m_page_buf[d];
        std::memcpy(p, image, m_page_bytes);
        if (even) {
            for (ULONG m = 0; m < 24; ++m) UpdateInfo(p + 12 + 4 * m, MapAt(d, 64 + 2 * m));
            for (ULONG m = 0; m < 8; ++m) UpdateInfo(p + 1208 + 4 * m, MapAt(d, m_data_start + 16 * slot + 2 * m));
            UpdateInfo(p + 1804, MapAt(d, T + (b & ~1u)));
            if (slot == kLastSlot) {
                const ULONG n = m_spare_pairs[d];
                UpdateInfo(p + 2256, n);
                for (ULONG m = 0; m < n && m < kSparePairRoom; ++m)
                    UpdateInfo(p + 2260 + 4 * m, MapAt(d, m_dev_blocks - m_free_blocks + 2 * m));
            }
            UpdateInfo(p + 3284, m_free_cnt[d]);
            UpdateInfo(p + 3288, m_bad_cnt[d]);
            if (slot == kLastSlot) {
                for (ULONG k = 0; k < m_main_bytes / 512; ++k) SectorCode(p, k);
            } else {
                static const ULONG sectors[] = {0, 2, 3, 6};
                for (ULONG k : sectors) SectorCode(p, k);
            }
        } else {
            for (ULONG m = 0; m < 8; ++m) UpdateInfo(p + 16 + 4 * m, MapAt(d, m_data_start + 16 * slot + 2 * m));
            SectorCode(p, 0);
        }
        data[d] = p;
    }
}

BBMgr_Skip_Partition_Table::~BBMgr_Skip_Partition_Table() {
    for (ULONG d = 0; d < MAX_SOCKET_NUM; ++d) {
        BBHostFree(m_flashapi_p, m_map[d]);
        BBHostFree(m_flashapi_p, m_page_buf[d]);
    }
}

BB_SCHEME_REGISTER(BBMgr_Skip_Partition_Table, 0xb7, "Skip in Partitions with Table", "..\\BBMgr_Skip_Partition_Table")
