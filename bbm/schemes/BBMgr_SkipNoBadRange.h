// Skip clones with a block range in which no bad block is tolerated ("Skip_Solvarin",
// "Skip with Required Good Blocks"): a bad block reported inside the range fails the
// socket at once and is not listed; outside it the base list rule holds. Both also keep a
// code list of one position per spare word that they hand out on request but do not
// announce (HasSpecialBBmark stays 0), so the algorithm keeps its default mark reading.
// The two differ only in where the range comes from and in the list: a rule row each.
#pragma once
#include "BBMarkList.h"
#include "BBMgr_SkipClone.h"

class BBMgr_SkipNoBadRange : public BBMgr_SkipClone {
public:
    struct Rule {
        const char* cls;           // class name opening the range message
        bool rangeFromSettings;    // false: blocks 0-9
        const BBMarkPos* rows8;    // code list rows on an 8-bit bus
        ULONG nRows8;
        const BBMarkPos* rows16;   // and on a 16-bit bus
        ULONG nRows16;
    };

    BBMgr_SkipNoBadRange(const BB_SCHEME_PARAMS& p, ULONG markOffset, const Rule& rule)
        : BBMgr_SkipClone(p, markOffset), m_rule(rule) {}

    void Initialize() override;
    int ReportBadBlock(USHORT dutMask, ULONG blk) override;
    USHORT* GetSpecialBBmark() override { return m_pBBmark; }
    ~BBMgr_SkipNoBadRange() override;

    ULONG m_dwNoBadStart = 0;   // first block of the range
    ULONG m_dwNoBadBlocks = 0;  // blocks in the range
    USHORT* m_pBBmark = NULL;   // m_spare_words codes (host memory)

private:
    const Rule& m_rule;
};
