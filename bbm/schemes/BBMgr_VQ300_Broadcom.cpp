// Partition template copy "BroadCom XOR Remapping": the sixteen QMP partitions for a target
// that numbers the device's blocks by its own address map. A device byte address becomes a
// target address by inverting address bits 22-28 and taking it relative to a base that
// depends on the device size; the partition keys, the image's logical blocks and the map
// index are target blocks. Each socket's bad blocks are converted to target blocks and
// sorted, the partitions are skip-mapped over them in target order, and the map holds the
// device block of each chosen target block. No page-size check, no mark list.
//
// For this device (1024 blocks of 128 KiB) the conversion reverses the order of the 32
// groups of 32 blocks: device block 0 is target block 992, 31 is 1023, 1023 is 31.
#include <algorithm>

#include "BBMgr_QualcommMPF.h"
#include "ErrorCodes.h"
#include "Kernel.h"

namespace {
const QmpVariant kRow = {
    kQmpStartKeys, kQmpEndKeys, kQmpLengthKeys, kQmpReserveDut,
    true, true, 0,
    QmpVariant::LIST_NONE, 0, 0,
    {QmpVariant::NO_MARK, QmpVariant::NO_MARK, QmpVariant::NO_MARK},
    {QmpVariant::NO_MARK, QmpVariant::NO_MARK, QmpVariant::NO_MARK},
    false,
};
constexpr ULONG kXor = 0x1FC00000u;       // address bits 22-28
constexpr ULONG kMapped = 0x20000000u;    // the address map covers the first 512 MiB
}  // namespace

class BBMgr_VQ300_Broadcom : public BBMgr_QmpCore {
public:
    BBMgr_VQ300_Broadcom(const BB_SCHEME_PARAMS& p, ULONG markOffset)
        : BBMgr_QmpCore(p, markOffset, kRow), m_remapBad(), m_remapCount(), m_dwStartOffset(0) {
        m_mapRule.skip = &TargetSkip;
        m_mapRule.badIn = &TargetBadIn;
    }
    BB_SCHEME_CONSTRUCT(BBMgr_VQ300_Broadcom)

    void Initialize() override {
        BBMgr_QmpCore::Initialize();
        for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
            if (m_remapBad[s] != NULL) continue;
            // A list may hold one entry beyond the maximum (the base's overflow entry).
            m_remapBad[s] = static_cast<ULONG*>(m_flashapi_p->MemAlloc((m_blk_bad_max + 1) * 4));
            if (m_remapBad[s] == NULL)
                BB_RAISE(ERR_ALG_FAILED, "Not Enough Available Memory., NULL == m_remapBad\n");
        }
    }

    // 12: the base check; then the lists in target order and the maps.
    int BadBlocksReadNotify() override {
        const int r = BadBlockMgr::BadBlocksReadNotify();
        if (r != 0) return r;
        StartOffsetSet();
        for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
            m_remapCount[s] = 0;
            if (m_remapBad[s] == NULL || m_bad_list[s] == NULL) continue;
            ULONG n = std::min(m_bad_listed[s], m_list_capacity);
            n = std::min(n, m_blk_bad_max + 1);
            for (ULONG j = 0; j < n; ++j) m_remapBad[s][j] = ToTarget(m_bad_list[s][j].block);
            std::sort(m_remapBad[s], m_remapBad[s] + n);
            m_remapCount[s] = n;
        }
        return MapBlocks();
    }

    ~BBMgr_VQ300_Broadcom() override {
        dbgprintf("BBMgr_VQ300_Broadcom: dtor\n");
        for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
            if (m_remapBad[s] != NULL) m_flashapi_p->MemFree(m_remapBad[s]);
            m_remapBad[s] = NULL;
        }
    }

    ULONG* m_remapBad[MAX_SOCKET_NUM];   // per DUT: listed bad blocks as target blocks, sorted
    ULONG m_remapCount[MAX_SOCKET_NUM];  // entries in use
    ULONG m_dwStartOffset;               // the device's base address in the target's map

protected:
    // Between the keys and the selection.
    void PartitionSettingsRead() override {
        StartOffsetSet();
        dbgprintf("m_dev_blocks = %d, m_dwStartOffset = 0x%4X\n", int(m_dev_blocks),
                  unsigned(m_dwStartOffset));
    }

private:
    ULONG BlockBytes() const { return m_main_bytes * m_pages_per_blk; }
    // Blocks the address map covers; the rest keep their numbers.
    ULONG MappedBlocks() const { return BlockBytes() != 0 ? kMapped / BlockBytes() : 0; }

    void StartOffsetSet() {
        const u64 D = u64(BlockBytes()) * m_dev_blocks;
        if (D <= 0x08000000u)
            m_dwStartOffset = 0x18000000u;
        else if (D <= 0x10000000u)
            m_dwStartOffset = 0x10000000u;
        // Larger devices keep the value Initialize set (0).
    }
    ULONG ToTarget(ULONG b) const {
        if (b >= MappedBlocks()) return b;
        const ULONG B = BlockBytes();
        return ((b * B ^ kXor) - m_dwStartOffset) / B;
    }
    ULONG ToDevice(ULONG t) const {
        if (t >= MappedBlocks()) return t;
        const ULONG B = BlockBytes();
        return ((t * B + m_dwStartOffset) ^ kXor) / B;
    }

    // Bad target blocks of a socket in [lo, hi]; a partition beyond the map counts the raw
    // list (its blocks keep their numbers).
    static ULONG TargetBadIn(const BadBlockMgr& m, ULONG dut, ULONG lo, ULONG hi) {
        const BBMgr_VQ300_Broadcom& x = static_cast<const BBMgr_VQ300_Broadcom&>(m);
        if (lo >= x.MappedBlocks()) return bbpart::ListedBadIn(m, dut, lo, hi);
        ULONG c = 0;
        for (ULONG j = 0; j < x.m_remapCount[dut]; ++j)
            c += x.m_remapBad[dut][j] >= lo && x.m_remapBad[dut][j] <= hi;
        return c;
    }
    // The (logical - start + 1)-th good target block from start, as a device block; no block
    // when that target block lies beyond the device.
    static ULONG TargetSkip(const BadBlockMgr& m, ULONG dut, ULONG logical, ULONG start) {
        const BBMgr_VQ300_Broadcom& x = static_cast<const BBMgr_VQ300_Broadcom&>(m);
        if (start >= x.MappedBlocks()) return x.SkipMap(dut, logical, start);
        const ULONG* bad = x.m_remapBad[dut];
        const ULONG n = x.m_remapCount[dut];
        ULONG j = ULONG(std::lower_bound(bad, bad + n, start) - bad);
        ULONG t = start;
        for (ULONG left = logical - start;; --left) {
            while (j < n && bad[j] <= t) {  // a run of bad blocks at once; repeats pass
                if (bad[j] == t) ++t;
                ++j;
            }
            if (left == 0 || t >= x.m_dev_blocks) break;
            ++t;
        }
        return t < x.m_dev_blocks ? x.ToDevice(t) : bbpart::kUnused;
    }
};

BB_SCHEME_REGISTER(BBMgr_VQ300_Broadcom, 0x56, "BroadCom XOR Remapping", "..\\BBMgr_VQ300_Broadcom")
