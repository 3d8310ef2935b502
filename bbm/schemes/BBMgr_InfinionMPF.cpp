// Partition template copy "Infinion Multiple Partitions style": the "IMP Partition" keys, a
// fixed 55-entry mark list (29 on a 16-bit bus) with marks at spare positions 0, 52 and 53
// (0, 26 and 27), used only on pages of more than 512 main words; the DUT reserve line, any
// page size.
#include "BBMgr_QualcommMPF.h"
#include "Kernel.h"

namespace {
const char* const kImpStartKeys[16] = BBPART_KEYS16("IMP", "Start");
const char* const kImpEndKeys[16] = BBPART_KEYS16("IMP", "End");
const char* const kImpLengthKeys[16] = BBPART_KEYS16("IMP", "Length");
const QmpVariant kRow = {
    kImpStartKeys, kImpEndKeys, kImpLengthKeys, kQmpReserveDut,
    true, true, 0,
    QmpVariant::LIST_FIXED, 55, 29, {0, 52, 53}, {0, 26, 27},
    false,
};
}  // namespace

class BBMgr_InfinionMPF : public BBMgr_QmpCore {
public:
    BBMgr_InfinionMPF(const BB_SCHEME_PARAMS& p, ULONG markOffset)
        : BBMgr_QmpCore(p, markOffset, kRow) {}
    BB_SCHEME_CONSTRUCT(BBMgr_InfinionMPF)
    // 20
    int HasSpecialBBmark() override { return m_main_words > 512 ? 1 : 0; }
    ~BBMgr_InfinionMPF() override { dbgprintf("BBMgr_InfinionMPF: dtor\n"); }
};

BB_SCHEME_REGISTER(BBMgr_InfinionMPF, 0x88, "Infinion Multiple Partitions style",
                   "..\\BBMgr_InfinionMPF")
