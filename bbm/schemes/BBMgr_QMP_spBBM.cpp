// Subclass of the partition template: "QMP with Special BB Mark" finds the initial bad blocks
// itself when the job turns scheme-driven detection on: a run of bytes in the main area of
// chosen pages of each block must read 0xFF, else the block is bad on that socket. Keys,
// selection, maps and mark list are the template's.
#include <cstdio>
#include <cstring>

#include "BBMgr_QualcommMPF.h"
#include "BBPageMarkCheck.h"
#include "ErrorCodes.h"
#include "Kernel.h"

class BBMgr_QMP_spBBM : public BBMgr_QualcommMPF {
public:
    BBMgr_QMP_spBBM(const BB_SCHEME_PARAMS& p, ULONG markOffset)
        : BBMgr_QualcommMPF(p, markOffset), m_bbmPage(0), m_bbmPages(2),
          m_bbmPos(0), m_bbmBytes(0) {
        dbgprintf("BBMgr_QMP_spBBM construct\n");
    }
    BB_SCHEME_CONSTRUCT(BBMgr_QMP_spBBM)

    // 1
    void Initialize() override {
        dbgprintf("BBMgr_QMP_spBBM Initialize()\n");
        BBMgr_QualcommMPF::Initialize();
        if (!m_BBTable.Allocated() && !m_BBTable.Alloc(m_dev_blocks))
            BB_RAISE(ERR_ALG_FAILED, "Not Enough Available Memory., NULL == m_BBTable\n");
        // Absent or out-of-range settings leave the defaults.
        ULONG v = 0;
        m_bbmPage = 0;
        if (m_flashapi_p->SpecialFeatureGet("BBM location Page within Block", &v) &&
            v < m_pages_per_blk)
            m_bbmPage = USHORT(v);
        const ULONG left = m_pages_per_blk - m_bbmPage;
        // The default count never reaches past the block.
        m_bbmPages = USHORT(left < 2 ? left : 2);
        if (m_flashapi_p->SpecialFeatureGet("BBM location Pages", &v) && v <= left)
            m_bbmPages = USHORT(v);
        m_bbmPos = 0;
        if (m_flashapi_p->SpecialFeatureGet("BBM location in Main Area", &v) && v < m_main_words)
            m_bbmPos = USHORT(v);
        m_bbmBytes = USHORT(m_dev_word_size);
        if (m_flashapi_p->SpecialFeatureGet("BBM bytes in Main Area", &v) &&
            v <= (m_main_words - m_bbmPos) * m_dev_word_size)
            m_bbmBytes = USHORT(v);

        char line[128];
        MgrLogMsg("If use the BBM specified BBM detection, then:\n", 128);
        std::snprintf(line, sizeof line,
                      "BB location in Main Area: #%d(byte or word, depends on device, 0 based), "
                      "takes #%d bytes\n",
                      int(m_bbmPos), int(m_bbmBytes));
        MgrLogMsg(line, int(sizeof line));
        std::snprintf(line, sizeof line, "In page #%d to #%d, (0 based) of each block\n",
                      int(m_bbmPage), int(m_bbmPage) + int(m_bbmPages) - 1);
        MgrLogMsg(line, int(sizeof line));
        MgrLogMsg("----------------------------------------------\n", 128);
    }
    // 28
    int BB_QueryStyle() override { return BBMARK_PAGECHECK; }
    // 29: every scan starts from a clean table.
    int BB_InitialHandleBBMark() override {
        m_BBTable.Clear();
        return 1;
    }
    // 30: the run of bytes on page idx + m_bbmPage is compared against 0xFF.
    int BB_MarkQueryPage(int idx, int blk, int& page, USHORT* data, USHORT* mask) override {
        (void)blk;
        page = idx + m_bbmPage;
        if (!BBPageMarkRunQuery(data, mask, m_page_words, m_dev_word_size, m_bbmPos, m_bbmBytes,
                                0xFFFF))
            BB_RAISE(ERR_ALG_FAILED, "DEVICE WIDTH not supported!\n");
        return 1;
    }
    // 31: the sockets that differed anywhere in the run are bad for the block.
    USHORT BB_MarkAnalyzePageResult(int idx, int blk, USHORT* readWords) override {
        (void)idx;
        const USHORT bad =
            BBPageMarkRunMismatch(readWords, m_page_words, m_dev_word_size, m_bbmPos, m_bbmBytes);
        if (bad == 0xFFFF) BB_RAISE(ERR_ALG_FAILED, "DEVICE WIDTH not supported!\n");
        BB_ASSERT(m_BBTable.Allocated() && blk >= 0 && ULONG(blk) < m_dev_blocks);
        m_BBTable.Record(blk, UCHAR(bad));
        return bad;
    }
    // 32
    int BB_MarkGetNumPages(int blk) override {
        (void)blk;
        return m_bbmPages;
    }
    // 36
    int BB_GetBadBlockInfo(UCHAR* perBlockDutMask) override {
        if (!m_BBTable.Allocated()) return 0;
        m_BBTable.CopyOut(perBlockDutMask);
        return 1;
    }
    ~BBMgr_QMP_spBBM() override {
        dbgprintf("BBMgr_QMP_spBBM Destruct()\n");
        m_BBTable.Release();
    }

    BBPageMarkTable m_BBTable;  // per device block: bit i = DUT i found it bad; runtime heap
    USHORT m_bbmPage;    // first checked page of a block
    USHORT m_bbmPages;   // checked pages per block
    USHORT m_bbmPos;     // first checked bus word of the main area
    USHORT m_bbmBytes;   // bytes checked
};

BB_SCHEME_REGISTER(BBMgr_QMP_spBBM, 0xdb, "QMP with Special BB Mark", "..\\BBMgr_QMPwithSpecialBBM")
