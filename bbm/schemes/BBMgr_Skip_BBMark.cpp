// Skip clone "Skip with Specail Bad Block Mark": the skip rule with a special mark list of
// ALL positions at spare positions 0, 5 and the job's "Bad Block Marker Offset", so a block
// counts bad only when every one of them differs from the erased value. On a 16-bit bus
// "Bad Block Mark Masks" picks the compared part of the word.
#include "BBMarkList.h"
#include "BBMgr_SkipClone.h"
#include "ErrorCodes.h"
#include "Kernel.h"

namespace {
constexpr ULONG kListEntries = 32;  // END at 31
}

class BBMgr_Skip_BBMark : public BBMgr_SkipClone {
public:
    using BBMgr_SkipClone::BBMgr_SkipClone;
    BB_SCHEME_CONSTRUCT(BBMgr_Skip_BBMark)

    void Initialize() override {
        BadBlockMgr::Initialize();
        if (m_pBBmark != NULL) return;  // the settings count on the first Initialize only

        ULONG offset = 0, masks = 0;
        BB_SETTING("Bad Block Marker Offset", &offset);
        m_flashapi_p->SpecialFeatureGet("Bad Block Mark Masks", &masks);

        USHORT code = BBMC_NONE;
        if (m_dev_word_size == 1) {
            code = BBMC_ALL_LOW;
        } else if (m_dev_word_size == 2) {
            static const USHORT kByMasks[] = {BBMC_ALL_WORD, BBMC_ALL_LOW, BBMC_ALL_HIGH};
            if (masks < 3) code = kByMasks[masks];
        } else {
            BB_RAISE(ERR_ALG_FAILED, "device data width specified niether 16 nor 8!?");
        }
        // The offset indexes the list: one beyond the spare area names nothing the device
        // has. One past the usual 32 positions grows the list so the mark still lies before
        // the end code (an offset of 31 itself stays the end, as it always was).
        if (offset >= m_spare_words)
            BB_RAISEF(ERR_ALG_FAILED,
                      "Invalid setting for \"Bad Block Marker Offset\": %u (spare positions 0 "
                      "to %u)",
                      unsigned(offset), unsigned(m_spare_words - 1));
        const ULONG entries = offset < kListEntries ? kListEntries : offset + 2;

        // On a 16-bit bus positions 1-4 are cleared after the offset is written, so an
        // offset there loses its code; on an 8-bit bus they are cleared before.
        BBMarkPos rows[3] = {{0, code}, {5, code}, {offset, code}};
        ULONG nRows = 3;
        if (m_dev_word_size == 2 && offset >= 1 && offset <= 4) nRows = 2;
        const BBMarkListDesc d = {entries, entries - 1, rows, nRows};
        if (BBMarkListBuild(m_flashapi_p, d, &m_pBBmark) != BBMARK_LIST_OK)
            BB_RAISE(ERR_ALG_FAILED, "BBMgr_Skip_BBMark: no memory for the bad block mark list");
    }
    int HasSpecialBBmark() override { return 1; }
    USHORT* GetSpecialBBmark() override { return m_pBBmark; }
    ~BBMgr_Skip_BBMark() override {
        dbgprintf("BBMgr_Skip_BBMark: dtor\n");
        if (m_pBBmark != NULL) m_flashapi_p->MemFree(m_pBBmark);
        m_pBBmark = NULL;
    }

    USHORT* m_pBBmark = NULL;
};

BB_SCHEME_REGISTER(BBMgr_Skip_BBMark, 0x3c, "Skip with Specail Bad Block Mark",
                   "..\\BBMgr_Skip_BBMark")
