// Partition template copy "Marvell Multiple Partition style": the "MMP Partition" keys, a
// fixed 225-entry mark list (113 on a 16-bit bus) with marks at spare positions 0 and 90 (0
// and 45), any page size.
#include "BBMgr_QualcommMPF.h"
#include "Kernel.h"

namespace {
const char* const kMmpStartKeys[16] = BBPART_KEYS16("MMP", "Start");
const char* const kMmpEndKeys[16] = BBPART_KEYS16("MMP", "End");
const char* const kMmpLengthKeys[16] = BBPART_KEYS16("MMP", "Length");
const QmpVariant kRow = {
    kMmpStartKeys, kMmpEndKeys, kMmpLengthKeys, kQmpReserveSkt,
    true, true, 0,
    QmpVariant::LIST_FIXED, 225, 113, {0, 90, QmpVariant::NO_MARK}, {0, 45, QmpVariant::NO_MARK},
    false,
};
}  // namespace

class MarvellMPF : public BBMgr_QmpCore {
public:
    MarvellMPF(const BB_SCHEME_PARAMS& p, ULONG markOffset) : BBMgr_QmpCore(p, markOffset, kRow) {}
    BB_SCHEME_CONSTRUCT(MarvellMPF)
    ~MarvellMPF() override { dbgprintf("MarvellMPF: dtor\n"); }
};

BB_SCHEME_REGISTER(MarvellMPF, 0x11b, "Marvell Multiple Partition style", "..\\BBMgr_MarvellMPF")
