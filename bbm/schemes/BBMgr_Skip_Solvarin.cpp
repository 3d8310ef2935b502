// Skip clone "Skip_Solvarin": no bad block tolerated in blocks 0-9 (the socket fails at
// once), the skip rule elsewhere. Its list (ANY marks at spare bytes 5, 21, 37, 53) is not
// announced to the algorithm; under this ID the algorithm itself writes those marks into
// the initially bad blocks on the first program job (handling type 88).
#include "BBMgr_SkipNoBadRange.h"
#include "Kernel.h"

namespace {
const BBMarkPos kRows8[] = {{5, BBMC_ANY_LOW}, {21, BBMC_ANY_LOW}, {37, BBMC_ANY_LOW},
                            {53, BBMC_ANY_LOW}};
const BBMarkPos kRows16[] = {{0, BBMC_ALL_WORD}};
const BBMgr_SkipNoBadRange::Rule kRule = {"BBMgr_Skip_Solvarin", false, kRows8, 4, kRows16, 1};
}  // namespace

class BBMgr_Skip_Solvarin : public BBMgr_SkipNoBadRange {
public:
    BBMgr_Skip_Solvarin(const BB_SCHEME_PARAMS& p, ULONG markOffset)
        : BBMgr_SkipNoBadRange(p, markOffset, kRule) {}
    BB_SCHEME_CONSTRUCT(BBMgr_Skip_Solvarin)
    ~BBMgr_Skip_Solvarin() override { dbgprintf("BBMgr_Skip_Solvarin: dtor\n"); }
};

BB_SCHEME_REGISTER(BBMgr_Skip_Solvarin, 0x58, "Skip_Solvarin", "..\\BBMgr_Skip_Solvarin")
