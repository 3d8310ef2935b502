// Region skips, 1000-block zones, 2.0: zones of 1024 blocks with exactly 1000 logical blocks
// each (logical 1000z to 1000z + 999 from physical 1024z), every zone skipping only its own
// bad blocks. Unlike BBMgr_1000_Logical_Block_Skip it keeps no extra block in zone 0, and its
// zone limit is the zone's 24 spares: one more bad block would put the zone's last logical
// block on the next zone's first, which that zone's data also uses.
#include "BadBlockMgr.h"
#include "ErrorCodes.h"
#include "Kernel.h"
#include "RegionSkip.h"

namespace {
constexpr ULONG kZoneBlocks = 1024;
constexpr ULONG kZoneSpares = 24;
}  // namespace

class BBMgr_2_1000_LogBlock_Skip : public BadBlockMgr {
public:
    using BadBlockMgr::BadBlockMgr;
    BB_SCHEME_CONSTRUCT(BBMgr_2_1000_LogBlock_Skip)

    void Initialize() override {
        m_usZones = USHORT(m_dev_blocks / kZoneBlocks);
        if (m_usZones == 0)
            BB_RAISE(ERR_ALG_FAILED,
                     "Device does not contain the correct number of blocks for this method");
        BadBlockMgr::Initialize();
    }

    int BlockNumTranslate(ULONG logical, ULONG* phys) override {
        const ULONG z = logical / 1000;
        const ULONG s = logical + kZoneSpares * z;
        for (ULONG i = 0; i < MAX_SOCKET_NUM; ++i)
            phys[i] = regionskip::OnDevice(*this, i, SkipMap(i, s, kZoneBlocks * z));
        return 0;
    }

    ULONG NumBlocksProgGet() override {
        const ULONG fit = m_dev_blocks - kZoneSpares * ULONG(m_dev_blocks / kZoneBlocks);
        return m_img_blocks < fit ? m_img_blocks : fit;
    }
    ULONG NumBlocksReadGet() override { return NumBlocksProgGet(); }

    int BadBlocksReadNotify() override {
        const int r = BadBlockMgr::BadBlocksReadNotify();
        if (r != 0) return r;
        return regionskip::ZoneLimitCheck(*this, m_usZones, kZoneBlocks, kZoneSpares);
    }

    ~BBMgr_2_1000_LogBlock_Skip() override { dbgprintf("BBMgr_2_1000_LogBlock_Skip: dtor\n"); }

    USHORT m_usZones = 0;  // whole zones of the device, set by Initialize
};

BB_SCHEME_REGISTER(BBMgr_2_1000_LogBlock_Skip, 0x36, "1000 Logical Block Skip 2.0",
                   "BBMgr_1000_Logical_Block_Skip_2")
