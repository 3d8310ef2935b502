// Partitioned family v2.1: "Trelvastic K710 0.4", the v2.1 core with a one-to-one partition
// 0, a required good block 7 and the mark position taken as a word index on a 16-bit bus.
#include "BBMgr_QualcommMPF_21.h"
#include "Kernel.h"

class BBMgr_TR_K710_04 : public BBMgr_Qmp21Core {
public:
    BBMgr_TR_K710_04(const BB_SCHEME_PARAMS& p, ULONG markOffset)
        : BBMgr_Qmp21Core(p, markOffset, kRow) {}
    BB_SCHEME_CONSTRUCT(BBMgr_TR_K710_04)
    ~BBMgr_TR_K710_04() override { dbgprintf("BBMgr_TR_K710_04: dtor\n"); }

private:
    static const Qmp21Variant kRow;
};

const Qmp21Variant BBMgr_TR_K710_04::kRow = {true, true};

BB_SCHEME_REGISTER(BBMgr_TR_K710_04, 0xb6, "Trelvastic K710 0.4", "..\\BBMgr_TR_K710_04")
