// Partition template copy "Marvell File System": the template without any selection commit and
// without the tail rule for partition 16, a fixed 9-entry mark list (spare positions 0 and 5,
// the end code at entry 6), the DUT reserve line, any page size.
#include "BBMgr_QualcommMPF.h"
#include "Kernel.h"

namespace {
const QmpVariant kRow = {
    kQmpStartKeys, kQmpEndKeys, kQmpLengthKeys, kQmpReserveDut,
    false, false, 0,
    QmpVariant::LIST_FIXED, 7, 7, {0, 5, QmpVariant::NO_MARK}, {0, 5, QmpVariant::NO_MARK},
    false,
};
}  // namespace

class BBMgr_Marvell : public BBMgr_QmpCore {
public:
    BBMgr_Marvell(const BB_SCHEME_PARAMS& p, ULONG markOffset) : BBMgr_QmpCore(p, markOffset, kRow) {}
    BB_SCHEME_CONSTRUCT(BBMgr_Marvell)
    ~BBMgr_Marvell() override { dbgprintf("BBMgr_Marvell: dtor\n"); }
};

BB_SCHEME_REGISTER(BBMgr_Marvell, 0x69, "Marvell File System", "..\\BBMgr_Marvell")
