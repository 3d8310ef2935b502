// Skip clone "Skip with Required Good Blocks": no bad block tolerated in the required good
// block area of the job settings (the socket fails at once), the skip rule elsewhere. Its
// list (an ALL mark at spare byte 5) is not announced to the algorithm.
#include "BBMgr_SkipNoBadRange.h"
#include "Kernel.h"

namespace {
const BBMarkPos kRows8[] = {{5, BBMC_ALL_LOW}};
const BBMarkPos kRows16[] = {{0, BBMC_ALL_WORD}};
const BBMgr_SkipNoBadRange::Rule kRule = {"BBMgr_Skip_RGB", true, kRows8, 1, kRows16, 1};
}  // namespace

class BBMgr_Skip_RGB : public BBMgr_SkipNoBadRange {
public:
    BBMgr_Skip_RGB(const BB_SCHEME_PARAMS& p, ULONG markOffset)
        : BBMgr_SkipNoBadRange(p, markOffset, kRule) {}
    BB_SCHEME_CONSTRUCT(BBMgr_Skip_RGB)
    ~BBMgr_Skip_RGB() override { dbgprintf("BBMgr_Skip_RGB: dtor\n"); }
};

BB_SCHEME_REGISTER(BBMgr_Skip_RGB, 0x5e, "Skip with Required Good Blocks", "..\\BBMgr_Skip_RGB")
