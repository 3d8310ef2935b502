// Two fixed partitions, "Mixed style Multiple Partition": a boot partition of blocks 0-7
// holding 4 logical blocks, and a file-system partition from block 8 to the device end whose
// data length is "Kalgren FileSystem Partition Length"; logical block x of the second
// partition starts at physical x + 4. Bad blocks are skipped inside each partition; one
// table per socket is built once the lists are in. The second partition's pass overwrites
// what the first wrote for logical blocks 4-7, as targets expect.
#include <cstdio>

#include "BBHostMem.h"
#include "BBMgr_Skip.h"
#include "BBReserveWalk.h"
#include "ErrorCodes.h"
#include "Kernel.h"
#include "PartitionTable.h"

class BBMgr_KalgrenSkipType : public BBMgr_Skip {
public:
    BBMgr_KalgrenSkipType(const BB_SCHEME_PARAMS& p, ULONG markOffset)
        : BBMgr_Skip(p, markOffset), m_dwPartStart(), m_dwPartEnd(), m_dwPartLength(),
          m_dwPartMaxBB(), m_dwBadCount(), m_pdwBlockMap() {
        dbgprintf("BBMgr_KalgrenSkipType: construct\n");
    }
    BB_SCHEME_CONSTRUCT(BBMgr_KalgrenSkipType)
    ~BBMgr_KalgrenSkipType() override {
        dbgprintf("BBMgr_KalgrenSkipType: dtor\n");
        for (int i = 0; i < MAX_SOCKET_NUM; ++i) BBHostFree(m_flashapi_p, m_pdwBlockMap[i]);
    }

    void Initialize() override {
        dbgprintf("*******StdNand was built at %s*******************\n", __TIME__);
        BadBlockMgr::Initialize();
        const ULONG D = m_dev_blocks;
        m_dwPartStart[0] = 0;
        m_dwPartEnd[0] = 7;
        m_dwPartLength[0] = 4;
        m_dwPartMaxBB[0] = 4;
        m_dwPartStart[1] = 8;
        m_dwPartEnd[1] = D - 1;
        m_dwPartLength[1] = D - m_blk_bad_max - 8;
        m_dwPartMaxBB[1] = m_blk_bad_max;
        ULONG length = m_dwPartLength[1];
        const bool given = m_flashapi_p->SpecialFeatureGet(kLengthKey, &length) != 0;
        // The reserve must not wrap (a setting, or the default on a small device).
        if (D < 8 || length > D - 8 || (!given && m_blk_bad_max > D - 8))
            BB_RAISEF(ERR_ALG_FAILED, "%s = %u exceeds the %u blocks of the file-system partition.",
                      kLengthKey, unsigned(length), unsigned(D < 8 ? 0 : D - 8));
        m_dwPartLength[1] = length;
        const ULONG reserve = m_dwPartEnd[1] - m_dwPartStart[1] - length + 1;
        // A socket may use no more of the reserve than there is.
        if (reserve < m_dwPartMaxBB[1]) m_dwPartMaxBB[1] = reserve;

        for (ULONG b = 0; b < length + 4 && b < D; ++b) m_flashapi_p->BlockSelectSet(1, b, 1);
        for (ULONG b = length + 4; b < D; ++b) m_flashapi_p->BlockSelectSet(1, b, 0);
        m_flashapi_p->BlockSelectCommit();

        for (int i = 0; i < MAX_SOCKET_NUM; ++i)
            if (m_pdwBlockMap[i] == NULL)
                m_pdwBlockMap[i] = reinterpret_cast<ULONG*>(BB_HOST_ALLOC(D * 4, 0xFF));
        if (m_dev_word_size == 2)
            m_flashapi_p->EvtLogPost(
                "Warning: Mixed style for 16bit device has not been implemented yet. Only "
                "support remapping function under 16bit mode.\n");
    }

    int BlockNumTranslate(ULONG log, ULONG* phys) override {
        for (int i = 0; i < MAX_SOCKET_NUM; ++i)
            phys[i] = (m_pdwBlockMap[i] != NULL && log < m_dev_blocks) ? m_pdwBlockMap[i][log]
                                                                      : bbpart::kUnused;
        return 0;
    }
    using BBMgr_Skip::BlockNumTranslate;
    ULONG NumBlocksProgGet() override { return m_img_blocks < m_dev_blocks ? m_img_blocks : m_dev_blocks; }
    ULONG NumBlocksReadGet() override { return NumBlocksProgGet(); }

    int BadBlocksReadNotify() override {
        int r = BadBlockMgr::BadBlocksReadNotify();
        if (r != 0) return r;
        const ULONG D = m_dev_blocks;
        for (ULONG i = 0; i < MAX_SOCKET_NUM; ++i) {
            ULONG* table = m_pdwBlockMap[i];
            BB_ASSERT(table != NULL);
            for (ULONG b = 0; b < D; ++b) table[b] = bbpart::kUnused;
            const BadBlkTable* list = m_bad_list[i];
            const ULONG n = list == NULL ? 0 : (m_bad_listed[i] < m_list_capacity ? m_bad_listed[i] : m_list_capacity);
            for (ULONG k = 0; k < 2; ++k) {
                m_dwBadCount[i][k] = bbpart::ListedBadIn(*this, i, m_dwPartStart[k], m_dwPartEnd[k]);
                if (m_dwBadCount[i][k] > m_dwPartMaxBB[k]) {
                    char line[64];
                    std::snprintf(line, sizeof line, "Not enough blocks in partition %d on skt %d \n",
                                  int(k), int(SocketNumChange(i + 1)));
                    r |= BBSocketFail(*this, i, line);  // a 0 answer stops the power-up
                }
                BB_ASSERT_MSG(m_dwPartEnd[k] < D, "endPart < m_dev_blocks");
                ULONG p = m_dwPartStart[k];
                ULONG j = 0;
                while (j < n && list[j].block < p) ++j;
                for (ULONG x = k == 0 ? p : p - 4; x <= m_dwPartEnd[k]; ++x, ++p) {
                    while (j < n && list[j].block == p) ++j, ++p;
                    table[x] = p < D ? p : bbpart::kUnused;
                }
            }
        }
        return r;
    }

    ULONG m_dwPartStart[2];
    ULONG m_dwPartEnd[2];
    ULONG m_dwPartLength[2];
    ULONG m_dwPartMaxBB[2];
    ULONG m_dwBadCount[MAX_SOCKET_NUM][2];
    ULONG* m_pdwBlockMap[MAX_SOCKET_NUM];

private:
    static constexpr const char* kLengthKey = "Kalgren FileSystem Partition Length";
};

BB_SCHEME_REGISTER(BBMgr_KalgrenSkipType, 0xcb, "Mixed style Multiple Partition",
                   "..\\BBMgr_KalgrenSkipType")
