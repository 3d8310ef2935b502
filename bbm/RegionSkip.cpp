// Region skips: bad-block counts per region, the zone limit and socket failure at acceptance.
#include "RegionSkip.h"

#include <cstdio>

#include "BBReserveWalk.h"
#include "ErrorCodes.h"
#include "LM_Phapi.h"

namespace regionskip {

ULONG BadCount(const BadBlockMgr& m, ULONG dut, ULONG first, ULONG end) {
    const BadBlockMgr::BadBlkTable* list = m.m_bad_list[dut];
    if (list == NULL) return 0;
    ULONG n = 0;
    for (ULONG j = 0; j < m.m_bad_listed[dut] && j < m.m_list_capacity; ++j)
        if (list[j].block >= first && list[j].block < end) ++n;
    return n;
}

bool IsBad(const BadBlockMgr& m, ULONG dut, ULONG b) {
    return b < 0xFFFFFFFFu && BadCount(m, dut, b, b + 1) != 0;
}

bool Active(ULONG dut) { return (ActiveDUTMaskGet() >> dut) & 1u; }

ULONG OnDevice(const BadBlockMgr& m, ULONG dut, ULONG phys) {
    if (phys < m.m_dev_blocks) return phys;
    if (Active(dut)) BB_UNIT_RAISE(m, ERR_OUT_OF_RANGE, NULL);
    return NO_BLOCK;
}

int FailSocket(BadBlockMgr& m, ULONG dut, const char* msg) { return BBSocketFail(m, dut, msg); }

int ZoneLimitCheck(BadBlockMgr& m, ULONG zones, ULONG zoneBlocks, ULONG limit) {
    int result = 0;
    for (ULONG i = 0; i < MAX_SOCKET_NUM; ++i) {
        for (ULONG j = 0; j < zones; ++j) {
            const ULONG n = BadCount(m, i, j * zoneBlocks, j * zoneBlocks + zoneBlocks);
            if (n <= limit) continue;
            char msg[100];
            std::snprintf(msg, sizeof(msg), "Too many bad blocks in DUT%d (Zone %d: %d blks)",
                          int(i + 1), int(j), int(n));
            result |= FailSocket(m, i, msg);
            break;
        }
    }
    return result;
}

}  // namespace regionskip
