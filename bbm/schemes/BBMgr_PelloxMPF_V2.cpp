// Partition template copy "Pellox Multiple Partition V2 style": the template with a 64-entry
// mark list, the DUT reserve line and any page size, plus valid-page counts: from partition 5
// on, the last data block of a partition is programmed only up to the page its
// "QMP Partition %d validpagecnt" setting allows.
#include <cstdio>

#include "BBMgr_QualcommMPF.h"
#include "Kernel.h"

namespace {
// Partitions with an index below this have no valid-page count.
constexpr ULONG kFirstCounted = 4;
}  // namespace

class BBMgr_PelloxMPF_V2 : public BBMgr_QmpCore {
public:
    BBMgr_PelloxMPF_V2(const BB_SCHEME_PARAMS& p, ULONG markOffset)
        : BBMgr_QmpCore(p, markOffset, kQmpList64Row), m_validPageCnt(), m_numParts(0) {}
    BB_SCHEME_CONSTRUCT(BBMgr_PelloxMPF_V2)

    // 7: no data for the pages of a counted partition's last data block beyond its count.
    // The comparison is unsigned, as targets of this layout expect: a count below the pages
    // of the blocks in front of the last one blanks nothing.
    void PageDataGet(ULONG blk, ULONG page, DATA_MODE_E& mode, UCHAR** data,
                     ImagePageInfo& info) override {
        mode = DATA_MODE_SAME;
        for (ULONG k = kFirstCounted; k < m_numParts; ++k) {
            if (blk == m_partStart[k] + m_partLength[k] - 1 && page < m_pages_per_blk &&
                ULONG(m_validPageCnt[k] - (m_partLength[k] - 1) * m_pages_per_blk) < page) {
                for (int i = 0; i < MAX_SOCKET_NUM; ++i) data[i] = NULL;
                return;
            }
        }
        BadBlockMgr::PageDataGet(blk, page, mode, data, info);
    }
    ~BBMgr_PelloxMPF_V2() override { dbgprintf("BBMgr_PelloxMPF_V2: dtor\n"); }

    ULONG m_validPageCnt[QMP_PARTS];  // index k = partition k + 1; set for 4 .. n-1
    ULONG m_numParts;                 // used partitions from partition 1 on

protected:
    void PartitionSettingsRead() override {
        m_numParts = bbpart::UsedCount(PartTable());
        for (ULONG k = kFirstCounted; k < m_numParts; ++k) {
            char key[48];
            std::snprintf(key, sizeof key, "QMP Partition %d validpagecnt", int(k + 1));
            BB_SETTING(key, &m_validPageCnt[k]);
        }
    }
};

BB_SCHEME_REGISTER(BBMgr_PelloxMPF_V2, 0xdd, "Pellox Multiple Partition V2 style",
                   "..\\BBMgr_PelloxMPF_V2")
