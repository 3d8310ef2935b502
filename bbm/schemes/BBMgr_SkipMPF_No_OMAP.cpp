// Skip-with-partition family, "Skip with Partition style" for OMAP targets without the boot
// copy: sixteen partitions, only the reserves of partitions 2 on leave the program selection
// (the first partition's reserve and the blocks outside the partitions keep the host's), no
// special bad-block-mark list. Shares its display name with 0x42 and 0x78.
#include "BBMgr_SkipMPF.h"
#include "Kernel.h"

namespace {
const SmpVariant kRow = {16, false, 1, false};
}  // namespace

class BBMgr_SkipMPF_No_OMAP : public BBMgr_SmpCore {
public:
    BBMgr_SkipMPF_No_OMAP(const BB_SCHEME_PARAMS& p, ULONG markOffset)
        : BBMgr_SmpCore(p, markOffset, kRow) {}
    BB_SCHEME_CONSTRUCT(BBMgr_SkipMPF_No_OMAP)
    ~BBMgr_SkipMPF_No_OMAP() override { dbgprintf("BBMgr_SkipMPF_No_OMAP: dtor\n"); }
};

BB_SCHEME_REGISTER(BBMgr_SkipMPF_No_OMAP, 0x95, "Skip with Partition style",
                   "..\\BBMgr_Skip_Partition_NO_OMAP_boot")
