// Partition template copy "BBM_Grenlow_UBI": the 256-partition copy for images whose upper
// partitions hold UBI volumes, with the template's four page sizes (8192 included). UBI
// copes with a short volume, so partitions starting at or above "MTD1 Start block" are
// exempt from the reserve rule, and in every partition a logical block whose next good
// block would lie beyond the partition's End gets no block on that socket: translation
// says 0xFFFFFFFF and the page data there is NULL. A dropped block that holds data would be
// lost silently, so a page of one that is not all 0xFF fails that socket.
#include <cstdio>

#include "AlgorithmTypes.h"
#include "BBMgr_QualcommMPF.h"
#include "ErrorCodes.h"
#include "Kernel.h"

class BBMgr_Grenlow_UBI : public BBMgr_QmpCore {
public:
    enum { PARTS = 256 };
    BBMgr_Grenlow_UBI(const BB_SCHEME_PARAMS& p, ULONG markOffset)
        : BBMgr_QmpCore(p, markOffset, BBMgr_QualcommMPF::kTemplate, PARTS),
          // Without "MTD1 Start block" every partition keeps the reserve rule.
          m_MTD1_StartBLK(m_dev_blocks), m_MTD2_StartBLK(0), m_MTD3_StartBLK(0),
          m_MTD4_StartBLK(0), m_lostReported(0) {
        m_mapRule.withinEnd = true;
        m_mapRule.dropped = &Dropped;
    }
    BB_SCHEME_CONSTRUCT(BBMgr_Grenlow_UBI)

    void Initialize() override {
        BBMgr_QmpCore::Initialize();
        static const char* const kKey[4] = {"MTD1 Start block", "MTD2 Start block",
                                            "MTD3 Start block", "MTD4 Start block"};
        ULONG* const member[4] = {&m_MTD1_StartBLK, &m_MTD2_StartBLK, &m_MTD3_StartBLK,
                                  &m_MTD4_StartBLK};
        for (int n = 0; n < 4; ++n)
            if (m_flashapi_p->SpecialFeatureGet(kKey[n], member[n]))
                dbgprintf("m_MTD%d_StartBLK=%x\n", n + 1, unsigned(*member[n]));
        m_mapRule.reserveBelow = m_MTD1_StartBLK;
    }

    int BadBlocksReadNotify() override {
        m_lostReported = 0;
        return BBMgr_QmpCore::BadBlocksReadNotify();
    }

    // 7: the image page, NULL on each socket that has no block for blk.
    void PageDataGet(ULONG blk, ULONG page, DATA_MODE_E& mode, UCHAR** data,
                     ImagePageInfo& info) override {
        if (!(blk < NumBlocksProgGet()) || !(page < m_pages_per_blk))
            m_flashapi_p->ExceptionThrow(ERR_OUT_OF_RANGE, __LINE__, __FILE_NAME__, NULL);
        BadBlockMgr::PageDataGet(blk, page, mode, data, info);
        bool lost = false, looked = false;
        for (int i = 0; i < MAX_SOCKET_NUM; ++i) {
            if (m_dwBlockMap[i] == NULL || m_dwBlockMap[i][blk] != bbpart::kUnused) continue;
            mode = DATA_MODE_PER_DUT;
            const UCHAR* image = data[i];
            data[i] = NULL;
            if ((m_lostReported & (1u << i)) != 0 || !InDataArea(blk)) continue;
            if (!looked) {
                lost = !Blank(image);
                looked = true;
            }
            if (!lost) continue;
            m_lostReported |= 1u << i;
            char line[112];
            std::snprintf(line, sizeof line,
                          "Block %u does not fit its partition on SKT %d: page %u holds data "
                          "that would be lost\n",
                          unsigned(blk), int(SocketNumChange(ULONG(i + 1))), unsigned(page));
            MgrLogMsg(line, int(sizeof line));
            m_flashapi_p->SocketFailReport(AlgorithmTypes::PROGRAM, UCHAR(1u << i),
                                           (blk << 12) | (page & 0xFFF), 0);
        }
    }

    ~BBMgr_Grenlow_UBI() override { dbgprintf("BBMgr_Grenlow_UBI: dtor\n"); }

    ULONG m_MTD1_StartBLK;  // partitions from here on are exempt from the reserve rule
    ULONG m_MTD2_StartBLK;  // read and echoed only
    ULONG m_MTD3_StartBLK;
    ULONG m_MTD4_StartBLK;

protected:
    // The selection's debug lines, from the keys just read (the selection below follows
    // the same values).
    void PartitionSettingsRead() override {
        const bbpart::Table t = PartTable();
        for (ULONG k = t.count; k-- > 0;) {
            if (t.Used(k)) {
                if (k + 1 < t.count) dbgprintf("PassCCCCC\n");
                if (k == 0) dbgprintf("m_dwPad[%d]=%x\n", 0, unsigned(t.start[0]));
            } else if (k > 0 && t.Used(k - 1)) {
                dbgprintf("m_dwPad[%d]=%x\n", int(k), unsigned(m_dev_blocks - t.DataEnd(k - 1)));
            }
        }
    }

private:
    static void Dropped(const BadBlockMgr& m, ULONG dut, ULONG logical, ULONG phys) {
        (void)dut;
        if (phys >= static_cast<const BBMgr_Grenlow_UBI&>(m).m_MTD1_StartBLK)
            dbgprintf("m_dwBlockMap[3][%x]=%x\n", unsigned(logical), 0xFFFFFFFFu);
    }
    bool InDataArea(ULONG blk) {
        const bbpart::Table t = PartTable();
        for (ULONG k = 0; k < t.count && t.Used(k); ++k)
            if (blk >= t.start[k] && blk < t.DataEnd(k)) return true;
        return false;
    }
    bool Blank(const UCHAR* page) const {
        if (page == NULL) return true;
        for (ULONG j = 0; j < m_page_bytes; ++j)
            if (page[j] != 0xFF) return false;
        return true;
    }

    ULONG m_lostReported;  // DUTs failed for a dropped block since the maps were built
};

BB_SCHEME_REGISTER(BBMgr_Grenlow_UBI, 0x114, "BBM_Grenlow_UBI", "..\\BBMgr_Grenlow_UBI")
