// Byte-sized partitions, "MTK_MTD_MP": up to 32 partitions, each a physical start and a data
// size in bytes of main area ("Partition %d Physical Start", "Partition %d Data Size"). The
// image holds only the partitions' data, packed one after another; each partition is written
// from its physical start with bad blocks skipped, counted from block 0, so a bad block below
// a partition's start moves its data too. Shares its display name with 0xd6 (a later
// family); the registry selects by ID.
//
// Starts and sizes must be whole blocks: a tail cut off would never be programmed and shift
// every later partition against the packed image. A socket whose data of one partition runs
// into the next partition's start (or past the device end) fails at the bad-block check.
#include <cstdio>

#include "AlgorithmTypes.h"
#include "BBReserveWalk.h"
#include "ErrorCodes.h"
#include "Kernel.h"
#include "PartitionTable.h"

class BBMgr_MTK_MTD_MP : public BadBlockMgr {
public:
    enum { MTK_PARTS = 32 };

    BBMgr_MTK_MTD_MP(const BB_SCHEME_PARAMS& p, ULONG markOffset)
        : BadBlockMgr(p, markOffset), m_dwPhyStartBlock(), m_dwDataStartBlock(), m_dwDataBlocks() {
        for (ULONG i = 0; i < MTK_PARTS; ++i) m_dwPhyStartBlock[i] = bbpart::kUnused;
        dbgprintf("BBMgr_MTK_MTD_MP: ctor\n");
    }
    BB_SCHEME_CONSTRUCT(BBMgr_MTK_MTD_MP)
    ~BBMgr_MTK_MTD_MP() override { dbgprintf("BBMgr_MTK_MTD_MP: dtor\n"); }

    bool IsPartitionUsed(ULONG i) const { return m_dwPhyStartBlock[i] != bbpart::kUnused; }

    void Initialize() override {
        BadBlockMgr::Initialize();
        dbgprintf("BBMgr_MTK_MTD_MP::Initialize()\n");
        const ULONG B = m_main_bytes * m_pages_per_blk;
        BB_ASSERT(B != 0);
        for (ULONG i = 0; i < MTK_PARTS; ++i) {
            m_dwPhyStartBlock[i] = bbpart::kUnused;
            m_dwDataStartBlock[i] = 0;
            m_dwDataBlocks[i] = 0;
            char startKey[48], sizeKey[48];
            std::snprintf(startKey, sizeof startKey, "Partition %d Physical Start", int(i));
            std::snprintf(sizeKey, sizeof sizeKey, "Partition %d Data Size", int(i));
            ULONG start = 0, size = 0;
            const bool used = m_flashapi_p->SpecialFeatureGet(startKey, &start) != 0;
            m_flashapi_p->SpecialFeatureGet(sizeKey, &size);
            if (used && start % B != 0)
                BB_RAISEF(ERR_ALG_FAILED, "%s = 0x%X is not a multiple of the block size (0x%X bytes).",
                          startKey, unsigned(start), unsigned(B));
            if (size % B != 0)
                BB_RAISEF(ERR_ALG_FAILED, "%s = 0x%X is not a multiple of the block size (0x%X bytes).",
                          sizeKey, unsigned(size), unsigned(B));
            if (used && start / B >= m_dev_blocks)
                BB_RAISEF(ERR_ALG_FAILED, "%s = 0x%X lies beyond the device (%u blocks).", startKey,
                          unsigned(start), unsigned(m_dev_blocks));
            if (used) m_dwPhyStartBlock[i] = start / B;
            m_dwDataBlocks[i] = size / B;
            // Each term is below 2^32 / B, so 32 of them cannot wrap.
            if (i >= 1) m_dwDataStartBlock[i] = m_dwDataStartBlock[i - 1] + m_dwDataBlocks[i - 1];
            if (used) {
                char line[96];
                std::snprintf(line, sizeof line,
                              "Partition #%d: PhyStartBlock#%d, DataStartBlock#%d, DataBlocks#%d\n",
                              int(i), int(m_dwPhyStartBlock[i]), int(m_dwDataStartBlock[i]),
                              int(m_dwDataBlocks[i]));
                m_flashapi_p->EvtLogPost(line);
            }
        }
        // Without bad blocks each partition's data must fit below the next start: a layout
        // that overlaps would fail every socket.
        for (ULONG j = 0; j < MTK_PARTS; ++j) {
            if (!IsPartitionUsed(j) || m_dwDataBlocks[j] == 0) continue;
            const ULONG limit = NextStart(j);
            if (m_dwDataBlocks[j] > limit - m_dwPhyStartBlock[j])
                BB_RAISEF(ERR_ALG_FAILED,
                          "Partition %d Data Size = %u blocks does not fit below block %u.", int(j),
                          unsigned(m_dwDataBlocks[j]), unsigned(limit));
        }
        for (ULONG b = 0; b < NumBlocksProgGet(); ++b)
            if (m_flashapi_p->BlockSelectGet(1, b) != 0 && PartitionOf(b) == bbpart::kUnused)
                m_flashapi_p->BlockSelectSet(1, b, 0);
        m_flashapi_p->BlockSelectCommit();
        m_flashapi_p->EvtLogPost("Please note data blocks should be continuously allocated, NO padding data!!!!\n");
        m_flashapi_p->EvtLogPost("Please note FW >= 5.35.00 required!!!!\n");
    }

    int BlockNumTranslate(ULONG log, ULONG* phys) override {
        for (int k = 0; k < MAX_SOCKET_NUM; ++k) phys[k] = log;
        const ULONG j = PartitionOf(log);
        if (j == bbpart::kUnused) {
            // Read translates every block of the range: no block, not an error.
            dbgprintf("blk = #%d, doesn't belongs to any partition!\n", int(log));
            for (int k = 0; k < MAX_SOCKET_NUM; ++k) phys[k] = bbpart::kUnused;
            return 0;
        }
        const ULONG first = log - m_dwDataStartBlock[j] + m_dwPhyStartBlock[j];
        for (ULONG k = 0; k < MAX_SOCKET_NUM; ++k) {
            phys[k] = SkipMap(k, first, 0);
            // Only a socket the bad-block check failed gets here.
            if (phys[k] >= m_dev_blocks) {
                dbgprintf("blk = #%d, dut = #%d, translated_block_nums#%d OVER RANGE as >= #%d blcks\n",
                          int(log), int(k), int(phys[k]), int(m_dev_blocks));
                phys[k] = bbpart::kUnused;
            }
        }
        return 0;
    }
    ULONG NumBlocksProgGet() override { return m_img_blocks < m_dev_blocks ? m_img_blocks : m_dev_blocks; }
    ULONG NumBlocksReadGet() override { return NumBlocksProgGet(); }

    // 12: the base check; then per socket each partition's last data block must land below
    // the next partition's physical start and inside the device.
    int BadBlocksReadNotify() override {
        int r = BadBlockMgr::BadBlocksReadNotify();
        if (r != 0) return r;
        for (ULONG i = 0; i < MAX_SOCKET_NUM; ++i) {
            for (ULONG j = 0; j < MTK_PARTS; ++j) {
                if (!IsPartitionUsed(j) || m_dwDataBlocks[j] == 0) continue;
                const ULONG limit = NextStart(j);
                const ULONG lastFirst = m_dwPhyStartBlock[j] + m_dwDataBlocks[j] - 1;
                const ULONG last = lastFirst < m_dwPhyStartBlock[j] ? bbpart::kUnused : SkipMap(i, lastFirst, 0);
                if (last < limit) continue;
                char line[96];
                std::snprintf(line, sizeof line, "Not enough blocks in partition %d on DUT%d \n",
                              int(j), int(SocketNumChange(i + 1)));
                r |= BBSocketFail(*this, i, line);
                break;  // one report per socket
            }
        }
        return r;
    }

    ULONG m_dwPhyStartBlock[MTK_PARTS];   // 0xFFFFFFFF = not used
    ULONG m_dwDataStartBlock[MTK_PARTS];  // first logical block in the packed image
    ULONG m_dwDataBlocks[MTK_PARTS];

private:
    // The physical start of the next partition above partition j's (another used partition
    // at the same start counts), or the device end.
    ULONG NextStart(ULONG j) const {
        ULONG limit = m_dev_blocks;
        for (ULONG q = 0; q < MTK_PARTS; ++q)
            if (q != j && IsPartitionUsed(q) && m_dwPhyStartBlock[q] >= m_dwPhyStartBlock[j] &&
                m_dwPhyStartBlock[q] < limit)
                limit = m_dwPhyStartBlock[q];
        return limit;
    }
    // The first used partition whose data holds logical block b; kUnused when none.
    ULONG PartitionOf(ULONG b) const {
        for (ULONG j = 0; j < MTK_PARTS; ++j)
            if (IsPartitionUsed(j) && b >= m_dwDataStartBlock[j] &&
                b - m_dwDataStartBlock[j] < m_dwDataBlocks[j])
                return j;
        return bbpart::kUnused;
    }
};

BB_SCHEME_REGISTER(BBMgr_MTK_MTD_MP, 0xd5, "MTK_MTD_MP", "..\\BBMgr_MTK_MTD_MP")
