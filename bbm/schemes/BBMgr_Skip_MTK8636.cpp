// "Skip MTK8636" (on BBMgr_Skip): "Skip Bad Blocks", but with scheme-driven detection on it
// finds the bad blocks itself by page check: pages 0 and 1 of each block, the two bus
// words at the middle of the main area; a socket on which either reads 0x00 has the block
// bad. Only 8-bit devices with 2048 + 64-byte pages.
#include "BBMgr_Skip.h"
#include "BBPageMarkCheck.h"
#include "ErrorCodes.h"
#include "Kernel.h"
#include "LM_Phapi.h"

class BBMgr_Skip_MTK8636 : public BBMgr_Skip {
public:
    using BBMgr_Skip::BlockNumTranslate;
    BBMgr_Skip_MTK8636(const BB_SCHEME_PARAMS& p, ULONG markOffset) : BBMgr_Skip(p, markOffset) {
        dbgprintf("BBMgr_Skip_MTK8636: Ctor\n");
    }
    BB_SCHEME_CONSTRUCT(BBMgr_Skip_MTK8636)

    void Initialize() override {
        BadBlockMgr::Initialize();
        if (!m_BBTable.Allocated() && !m_BBTable.Alloc(m_dev_blocks))
            BB_RAISE(ERR_ALG_FAILED, "Not Enough Available Memory.");
        m_BBTable.Clear();
        // Decimal after a literal "0x", as the target's tools print it.
        dbgprintf("BBMARKPOS1 = 0x%d\n", int(m_pos[0]));
        dbgprintf("BBMARKPOS2 = 0x%d\n", int(m_pos[1]));
        if (m_dev_word_size != 1) BB_RAISE(ERR_ALG_FAILED, "Current only support 8 bit device.");
        if (m_main_words != 2048 || m_spare_words != 64)
            BB_RAISE(ERR_ALG_FAILED, "Current only support 2048+64 8bit.");
    }
    int BB_QueryStyle() override { return BBMARK_PAGECHECK; }
    int BB_InitialHandleBBMark() override {
        m_BBTable.Clear();
        return 1;
    }
    int BB_MarkQueryPage(int idx, int blk, int& page, USHORT* data, USHORT* mask) override {
        (void)blk;
        page = idx;
        // The marks sit in the main area (bytes 1024 and 1025 of the page), not in the
        // spare bytes: where this target's loader writes them.
        BBPageMarkQuery(data, mask, m_page_words, m_pos, 2, 0x0000, 0xFF00);
        return 1;
    }
    USHORT BB_MarkAnalyzePageResult(int idx, int blk, USHORT* readWords) override {
        (void)idx;
        const UCHAR bad =
            BBPageMarkMatched(readWords, m_page_words, m_pos, 2, UCHAR(ActiveDUTMaskGet() & 0xFF));
        if (bad != 0) m_BBTable.Record(blk, bad);
        return 0;
    }
    int BB_MarkGetNumPages(int blk) override {
        (void)blk;
        return 2;
    }
    int BB_GetBadBlockInfo(UCHAR* perBlockDutMask) override {
        m_BBTable.CopyOut(perBlockDutMask);
        return 1;
    }
    ~BBMgr_Skip_MTK8636() override {
        dbgprintf("BBMgr_Skip_MTK8636: dtor\n");
        m_BBTable.Release();
    }

    BBPageMarkTable m_BBTable;

private:
    const ULONG m_pos[2] = {m_main_bytes / 2, m_main_bytes / 2 + 1};
};

BB_SCHEME_REGISTER(BBMgr_Skip_MTK8636, 0x122, "Skip MTK8636", "..\\BBMgr_Skip_MTK8636")
