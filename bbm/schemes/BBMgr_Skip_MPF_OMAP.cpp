// Partition template copy "Qualcomm Multiple Partition style": the template with 512-, 2048-
// and 4096-byte pages only and a mark list of 16, 64 or 224 entries by page size, whatever the
// spare size. It shares its display name with 0x1a.
#include "BBMgr_QualcommMPF.h"
#include "Kernel.h"

namespace {
const QmpVariant kRow = {
    kQmpStartKeys, kQmpEndKeys, kQmpLengthKeys, kQmpReserveSkt,
    true, true, QmpVariant::PAGES_512 | QmpVariant::PAGES_2048 | QmpVariant::PAGES_4096,
    QmpVariant::LIST_BY_PAGE, 0, 0, {QmpVariant::NO_MARK, QmpVariant::NO_MARK, QmpVariant::NO_MARK}, {QmpVariant::NO_MARK, QmpVariant::NO_MARK, QmpVariant::NO_MARK},
    true,
};
}  // namespace

class BBMgr_Skip_MPF_OMAP : public BBMgr_QmpCore {
public:
    BBMgr_Skip_MPF_OMAP(const BB_SCHEME_PARAMS& p, ULONG markOffset) : BBMgr_QmpCore(p, markOffset, kRow) {}
    BB_SCHEME_CONSTRUCT(BBMgr_Skip_MPF_OMAP)
    ~BBMgr_Skip_MPF_OMAP() override { dbgprintf("BBMgr_Skip_MPF_OMAP: dtor\n"); }
};

BB_SCHEME_REGISTER(BBMgr_Skip_MPF_OMAP, 0xd9, "Qualcomm Multiple Partition style", "..\\BBMgr_Skip_MPF_OMAP")
