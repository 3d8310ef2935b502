// Partitioned family v2.1: "QMP v21 En with BB Limitation", the v2.1 core plus 16 special
// areas, each with the most bad blocks a socket may have in it. Area N limits partition
// N - 1; partitions from 16 on have no area, and a partition whose area is unused (Start
// 0xFFFFFFFF) has no limit: both are mapped like any other.
#include "BBMgr_QualcommMPF_21.h"

#include <new>

#include "ErrorCodes.h"
#include "Kernel.h"

namespace {
const char* const kBblStartKeys[16] = BBPART_KEYS16("BBL", "Start");
const char* const kBblEndKeys[16] = BBPART_KEYS16("BBL", "End");
const char* const kBblMaxKeys[16] = BBPART_KEYS16("BBL", "Maximum Num of BB Allowed");
const char kOverFmt[] =
    "Actual numbers of BB are over max number of BB allowed in the Special Area  %d on DUT%d \n";
}  // namespace

class BBMgr_QMP_v21_En_with_BB_Limitation : public BBMgr_Qmp21Core {
public:
    enum { AREAS = 16 };

    BBMgr_QMP_v21_En_with_BB_Limitation(const BB_SCHEME_PARAMS& p, ULONG markOffset)
        : BBMgr_Qmp21Core(p, markOffset, BBMgr_QualcommMPF_21::kV21),
          m_bblStart(), m_bblEnd(), m_bblMax(), m_bblBadCnt(),
          m_bblStartKey(), m_bblEndKey(), m_bblMaxKey() {
        for (int a = 0; a < AREAS; ++a) {
            m_bblStartKey[a] = kBblStartKeys[a];
            m_bblEndKey[a] = kBblEndKeys[a];
            m_bblMaxKey[a] = kBblMaxKeys[a];
        }
    }
    BB_SCHEME_CONSTRUCT(BBMgr_QMP_v21_En_with_BB_Limitation)

    ~BBMgr_QMP_v21_En_with_BB_Limitation() override {
        dbgprintf("BBMgr_QMP_v21_En_with_BB_Limitation: dtor\n");
        CountsRelease();
    }

    void Initialize() override {
        BBMgr_Qmp21Core::Initialize();
        CountsRelease();
        for (int i = 0; i < MAX_SOCKET_NUM; ++i) {
            m_bblBadCnt[i] = new (std::nothrow) ULONG[m_maxPartitions]();
            if (m_bblBadCnt[i] == NULL)
                BB_RAISE(ERR_ALG_FAILED, "Not Enough Available Memory., NULL == m_bblBadCnt\n");
        }
    }

    int BadBlocksReadNotify() override {
        for (int i = 0; i < MAX_SOCKET_NUM; ++i)
            for (ULONG k = 0; m_bblBadCnt[i] != NULL && k < m_maxPartitions; ++k) m_bblBadCnt[i][k] = 0;
        return BBMgr_Qmp21Core::BadBlocksReadNotify();
    }

    ULONG m_bblStart[AREAS];  // area N at index N - 1; Start 0xFFFFFFFF = unused
    ULONG m_bblEnd[AREAS];
    ULONG m_bblMax[AREAS];
    ULONG* m_bblBadCnt[MAX_SOCKET_NUM];  // per DUT, n entries: bad blocks in each area
    const char* m_bblStartKey[AREAS];
    const char* m_bblEndKey[AREAS];
    const char* m_bblMaxKey[AREAS];

protected:
    void AreaSettingsRead() override {
        for (int a = 0; a < AREAS; ++a) {
            m_bblStart[a] = m_bblEnd[a] = m_bblMax[a] = 0;
            m_flashapi_p->SpecialFeatureGet(m_bblStartKey[a], &m_bblStart[a]);
            m_flashapi_p->SpecialFeatureGet(m_bblEndKey[a], &m_bblEnd[a]);
            m_flashapi_p->SpecialFeatureGet(m_bblMaxKey[a], &m_bblMax[a]);
            if (m_bblEnd[a] > m_dev_blocks && m_bblEnd[a] != bbpart::kUnused)
                BB_RAISE(ERR_ALG_FAILED, "BBL Partition End Address exceeds device size.");
        }
    }

    int PartitionLimitCheck(ULONG dut, ULONG k) override {
        if (k >= AREAS || m_bblStart[k] == bbpart::kUnused) return 0;
        const ULONG bad = bbpart::ListedBadIn(*this, dut, m_bblStart[k], m_bblEnd[k]);
        if (m_bblBadCnt[dut] != NULL) m_bblBadCnt[dut][k] = bad;
        if (bad <= m_bblMax[k]) return 0;
        return SocketFail(dut, kOverFmt, int(k + 1), int(SocketNumChange(dut + 1)));
    }

private:
    void CountsRelease() {
        for (int i = 0; i < MAX_SOCKET_NUM; ++i) {
            delete[] m_bblBadCnt[i];
            m_bblBadCnt[i] = NULL;
        }
    }
};

BB_SCHEME_REGISTER(BBMgr_QMP_v21_En_with_BB_Limitation, 0x12a, "QMP v21 En with BB Limitation",
                   "..\\BBMgr_QMP_v21_En_with_BB_Limitation")
