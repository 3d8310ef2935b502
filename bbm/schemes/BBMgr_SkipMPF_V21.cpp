// Skip-with-partition family, "Skip with Partition V21 style": 0x42's rows (28 partitions,
// reserves and outside blocks deselected, the 64-entry mark list) plus a special block range
// that the partition containing it whole maps in pairs: a pair of physical blocks with a bad
// block in it is skipped whole, and the pairs are counted from the range start on the
// logical side. A socket whose last data block of that partition then lands beyond the
// partition is short of blocks and fails, even when its count of bad blocks fits the
// reserve (a skipped pair costs two blocks).
#include "BBMgr_SkipMPF.h"
#include "ErrorCodes.h"
#include "Kernel.h"

class BBMgr_SkipMPF_V21 : public BBMgr_SmpCore {
public:
    BBMgr_SkipMPF_V21(const BB_SCHEME_PARAMS& p, ULONG markOffset)
        : BBMgr_SmpCore(p, markOffset, BBMgr_SkipMPF::kRow), m_srStart(509), m_srEnd(3708) {}
    BB_SCHEME_CONSTRUCT(BBMgr_SkipMPF_V21)
    ~BBMgr_SkipMPF_V21() override { dbgprintf("BBMgr_SkipMPF_V21: dtor\n"); }

    int MapBlocks() override {
        int stop = BBMgr_SmpCore::MapBlocks();
        for (ULONG k = 0; k < m_partNumber; ++k) {
            const ULONG S = m_partStart[k], E = m_partEnd[k], L = m_partLength[k];
            if (!(S <= m_srStart && m_srEnd <= E)) continue;
            for (ULONG i = 0; i < MAX_SOCKET_NUM; ++i) {
                PairWalk(i, S, E);
                const bool counted = m_partBadCnt[i][k] > m_partSize[k] - L;  // already failed
                const ULONG last = L > 0 ? m_dwBlockMap[i][S + L - 1] : S;
                if (!counted && (last == bbpart::kUnused || last > E)) stop |= ReserveFail(i, k);
            }
        }
        return stop;
    }

    ULONG m_srStart;  // first block of the special range
    ULONG m_srEnd;    // last block

protected:
    void SettingsBeforeKeys() override {
        m_srStart = 509;
        m_srEnd = 3708;
        m_flashapi_p->SpecialFeatureGet("SWP: Special Range Start Block", &m_srStart);
        m_flashapi_p->SpecialFeatureGet("SWP: Special Range End Block", &m_srEnd);
        if (((m_srEnd - m_srStart + 1) & 1) != 0)
            BB_RAISE(ERR_ALG_FAILED, "The special Range must have even number of blocks!");
    }

private:
    bool Bad(ULONG dut, ULONG b) const { return bbpart::ListedBadIn(*this, dut, b, b) != 0; }

    // Partition [S, E] of one socket: block by block outside the range, pairs inside it.
    // The layout check and the map's end assert keep E below the device end.
    void PairWalk(ULONG dut, ULONG S, ULONG E) {
        const ULONG D = m_dev_blocks;
        ULONG* map = m_dwBlockMap[dut];
        ULONG phys = S;
        for (ULONG log = S; log <= E;) {
            if (log >= m_srStart && log <= m_srEnd) {
                while (phys < D && (Bad(dut, phys) || Bad(dut, phys + 1))) phys += 2;
                map[log] = phys < D ? phys : bbpart::kUnused;
                map[log + 1] = phys + 1 < D ? phys + 1 : bbpart::kUnused;
                log += 2;
                phys += 2;
            } else {
                while (phys < D && Bad(dut, phys)) ++phys;
                map[log] = phys < D ? phys : bbpart::kUnused;
                ++log;
                ++phys;
            }
        }
    }
};

BB_SCHEME_REGISTER(BBMgr_SkipMPF_V21, 0xd7, "Skip with Partition V21 style",
                   "..\\BBMgr_Skip_Partition_V21")
