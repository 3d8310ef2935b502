// Region skips, fixed layouts: the later Lunarwick2 layout. Its 4 or 5 language groups
// (setting "Lunarwick2 - language cnt") end at the device end, with no tail region; ten
// reserved runs (one single block, seven pairs, two quads) and two address tables rebased to
// the quads. Everything else is the family's implementation in BBMgr_Lunarwick2.
#include "BBMgr_Lunarwick2.h"
#include "ErrorCodes.h"

namespace {

typedef LunarwickLayout L;
constexpr LwBound A(s32 v) { return {LwBound::ABS, v}; }
constexpr LwBound G(s32 v) { return {LwBound::GRP, v}; }
constexpr LwBound D(s32 v) { return {LwBound::DEV, v}; }

const LunarwickLayout kLayout1 = {
    "BBMgr_Lunarwick2_1: dtor\n",
    0, 449, 20,
    {{1, 0, A(65)}, {22, 0, A(129)}, {24, 0, A(385)}, {26, 0, A(449)}},
    4,
    {{0, 1, A(1)}, {23, 1, A(129)}, {25, 1, A(385)}},
    3,
    {{1, 2, {-1, -1}}, {2, 3, {4, -1}}, {2, 5, {6, -1}}, {2, 7, {8, -1}}, {2, 9, {10, -1}},
     {2, 11, {12, -1}}, {2, 13, {14, -1}}, {2, 15, {16, -1}}, {4, 17, {18, -1}},
     {4, 19, {20, 21}}},
    10,
    65, 128,
    {{A(0), A(1), L::SKIP, 0, 0, 0},
     {A(1), A(65), L::SKIP, 0, 0, 1},
     {A(65), A(66), L::RUN, 0, 1, 0},
     {A(66), A(80), L::RUN, 1, 2, 0},
     {A(80), A(84), L::RUN, 8, 4, 0},
     {A(84), A(88), L::RUN, 9, 4, 0},
     {A(88), A(129), L::FIXED, 128, 0, 0},  // one block for all: the image leaves them empty
     {A(129), A(385), L::SKIP, 0, 0, 1},
     {A(385), A(449), L::SKIP, 0, 0, 1},
     {A(449), G(0), L::SKIP, 0, 0, 1},
     {G(0), D(0), L::GROUPS, 0, 0, 0}},
    11,
    {{80, 0, 8}, {84, 10, 9}},
    2,
};

}  // namespace

class BBMgr_Lunarwick2_1 : public BBMgr_Lunarwick2 {
public:
    BBMgr_Lunarwick2_1(const BB_SCHEME_PARAMS& p, ULONG markOffset)
        : BBMgr_Lunarwick2(p, markOffset, &kLayout1) {}
    BB_SCHEME_CONSTRUCT(BBMgr_Lunarwick2_1)

    ULONG m_dwLanguageCnt = 0;

protected:
    ULONG GroupCount() override {
        BB_SETTING("Lunarwick2 - language cnt", &m_dwLanguageCnt);
        if (m_dwLanguageCnt != 4 && m_dwLanguageCnt != 5)
            BB_RAISE(ERR_ALG_FAILED, "Parameter out of range: Lunarwick2 - language cnt ");
        return m_dwLanguageCnt;
    }
};

BB_SCHEME_REGISTER(BBMgr_Lunarwick2_1, 0x41, "Lunarwick2", "BBMgr_Lunarwick2_1_27")
