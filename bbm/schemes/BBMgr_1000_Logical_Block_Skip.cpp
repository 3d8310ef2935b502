// Region skips, 1000-block zones: the device is cut into zones of 1024 blocks, each holding
// 1000 logical blocks and skipping only its own bad blocks, so every zone keeps 24 spares.
// This layout keeps one extra logical block in zone 0 (logical 0 to 1000) and fails a socket
// with more than 22 bad blocks in one zone; its 2.0 sibling (BBMgr_2_1000_LogBlock_Skip)
// places exactly 1000 per zone.
#include "BadBlockMgr.h"
#include "ErrorCodes.h"
#include "Kernel.h"
#include "RegionSkip.h"

namespace {
constexpr ULONG kZoneBlocks = 1024;
constexpr ULONG kZoneSpares = 24;
constexpr ULONG kZoneBadLimit = 22;
}  // namespace

class BBMgr_1000_Logical_Block_Skip : public BadBlockMgr {
public:
    BBMgr_1000_Logical_Block_Skip(const BB_SCHEME_PARAMS& p, ULONG markOffset)
        : BadBlockMgr(p, markOffset), m_usZones(USHORT(m_dev_blocks / kZoneBlocks)) {
        ULONG v = 0;
        if (m_flashapi_p->SpecialFeatureGet("Bad Block Marker Offset", &v) && v == 1) {
            if (m_main_words != 2048)
                BB_RAISE(ERR_ALG_FAILED, "Invalid setting for \"BB Marker Offset\"");
            m_bbmark_offset = 53;  // byte 5 of the last 16-byte spare group
        }
    }
    BB_SCHEME_CONSTRUCT(BBMgr_1000_Logical_Block_Skip)

    void Initialize() override {
        if (m_usZones == 0)
            BB_RAISE(ERR_ALG_FAILED,
                     "Device does not contain the correct number of blocks for this method");
        BadBlockMgr::Initialize();
    }

    int BlockNumTranslate(ULONG logical, ULONG* phys) override {
        // Zone 0 holds logical 0 to 1000; zone z >= 1 holds 1000z + 1 to 1000z + 1000.
        const ULONG z = logical == 0 ? 0 : (logical - 1) / 1000;
        const ULONG s = z == 0 ? logical : logical + kZoneSpares * z - 1;
        for (ULONG i = 0; i < MAX_SOCKET_NUM; ++i)
            phys[i] = regionskip::OnDevice(*this, i, SkipMap(i, s, kZoneBlocks * z));
        return 0;
    }

    ULONG NumBlocksProgGet() override {
        const ULONG fit = m_dev_blocks - kZoneSpares * m_usZones + 1;
        return m_img_blocks < fit ? m_img_blocks : fit;
    }
    ULONG NumBlocksReadGet() override { return NumBlocksProgGet(); }

    int BadBlocksReadNotify() override {
        const int r = BadBlockMgr::BadBlocksReadNotify();
        if (r != 0) return r;
        return regionskip::ZoneLimitCheck(*this, m_usZones, kZoneBlocks, kZoneBadLimit);
    }

    ~BBMgr_1000_Logical_Block_Skip() override {
        dbgprintf("BBMgr_1000_Logical_Block_Skip: dtor\n");
    }

    USHORT m_usZones;  // whole zones of the device
};

BB_SCHEME_REGISTER(BBMgr_1000_Logical_Block_Skip, 0x15, "1000 Logical Block Skip",
                   "BBMgr_1000_Logical_Block_Skip")
