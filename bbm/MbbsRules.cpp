// "ALG_MBBS" partitions: keys, checks, deselection and the fixed and skip rules.
#include "MbbsRules.h"

#include <cstdio>

#include "AlgorithmTypes.h"
#include "BBHostMem.h"
#include "BBReserveWalk.h"
#include "ErrorCodes.h"
#include "Kernel.h"

namespace mbbs {

namespace {

void FailSocket(BadBlockMgr& m, ULONG k, ULONG dut) {
    char line[96];
    std::snprintf(line, sizeof line, "Not enough blocks in partition %d on SKT %d \n", int(k),
                  int(BadBlockMgr::SocketNumChange(dut + 1)));
    (void)BBSocketFail(m, dut, line);
}

}  // namespace

void ReadParts(BadBlockMgr& m, Parts& p, const char* file, bool debugLine) {
    const ULONG D = m.m_dev_blocks;
    ULONG prev = kNone;  // previous defined partition
    for (ULONG k = 0; k < kParts; ++k) {
        p.start[k] = p.end[k] = p.length[k] = p.size[k] = kNone;
        char key[64];
        ULONG s = 0, l = 0, z = 0;
        std::snprintf(key, sizeof key, "ALG_MBBS: Partition %d Start", int(k));
        if (!m.m_flashapi_p->SpecialFeatureGet(key, &s)) continue;
        std::snprintf(key, sizeof key, "ALG_MBBS: Partition %d Length", int(k));
        if (!m.m_flashapi_p->SpecialFeatureGet(key, &l)) continue;
        std::snprintf(key, sizeof key, "ALG_MBBS: Partition %d Size", int(k));
        if (!m.m_flashapi_p->SpecialFeatureGet(key, &z)) continue;
        if (l > z) m.RaiseAt(ERR_ALG_FAILED, __LINE__, m.UnitFile(file), "Partition size too small for data.");
        // Start -1 would read as an undefined partition; the whole range lies in the device.
        if (s >= D || z > D - s)
            m.RaiseFmtAt(ERR_ALG_FAILED, __LINE__, m.UnitFile(file),
                         "ALG_MBBS: Partition %d Start %u Size %u lies beyond the device (%u "
                         "blocks).",
                         int(k), unsigned(s), unsigned(z), unsigned(D));
        if (prev != kNone && s < p.start[prev] + p.size[prev])
            m.RaiseAt(ERR_ALG_FAILED, __LINE__, m.UnitFile(file), "Partition overlap.");
        p.start[k] = s;
        p.length[k] = l;
        p.size[k] = z;
        p.end[k] = s + z - 1;
        prev = k;
        if (debugLine)
            dbgprintf("Partition %d Start 0x%X Length 0x%X Size 0x%X\n", int(k), unsigned(s),
                      unsigned(l), unsigned(z));
    }
}

ULONG ReadRuleLimit(BadBlockMgr& m, ULONG j, ULONG def, const char* file) {
    char key[48];
    std::snprintf(key, sizeof key, "ALG_MBBS: BBS %d partition", int(j));
    ULONG v = def;
    m.m_flashapi_p->SpecialFeatureGet(key, &v);
    if (v >= kParts)
        m.RaiseFmtAt(ERR_ALG_FAILED, __LINE__, m.UnitFile(file), "%s = %u: partition indexes end at 15.", key,
                     unsigned(v));
    m.m_flashapi_p->BlockSelectCommit();
    return v;
}

void DeselectOutsideData(BadBlockMgr& m, const Parts& p) {
    const ULONG D = m.m_dev_blocks;
    ULONG hi = D;  // blocks from here up are already handled
    for (ULONG k = kParts; k-- > 0;) {
        if (p.Defined(k)) {
            const ULONG dataEnd = p.start[k] + p.length[k];
            for (ULONG b = hi; b > dataEnd; --b) m.m_flashapi_p->BlockSelectSet(1, b - 1, 0);
            hi = p.start[k];
        }
        m.m_flashapi_p->BlockSelectCommit();
    }
    for (ULONG b = hi; b > 0; --b) m.m_flashapi_p->BlockSelectSet(1, b - 1, 0);
    m.m_flashapi_p->BlockSelectCommit();
}

void FlagBad(const BadBlockMgr& m, ULONG dut, UCHAR* flags) {
    const ULONG D = m.m_dev_blocks;
    for (ULONG b = 0; b < D; ++b) flags[b] = 0;
    const ULONG n = m.m_bad_listed[dut] < m.m_list_capacity ? m.m_bad_listed[dut] : m.m_list_capacity;
    for (ULONG j = 0; j < n; ++j)
        if (m.m_bad_list[dut][j].block < D) flags[m.m_bad_list[dut][j].block] = 1;
}

bool FixedRule(BadBlockMgr& m, const Parts& p, ULONG dut, ULONG first, ULONG last, ULONG unit,
               bool groups, const UCHAR* bad, ULONG* map) {
    if (last >= kParts) last = kParts - 1;
    if (unit == 0) return true;
    for (ULONG k = first; k <= last; ++k) {
        if (!p.Defined(k)) continue;
        const ULONG S = p.start[k], N = p.size[k];
        bool anyUnit = false, emptyGroup = N == 0;
        for (ULONG off = 0; off < N; off += unit) {
            const ULONG n = N - off < unit ? N - off : unit;
            ULONG good = 0;
            for (ULONG j = 0; j < n; ++j) good += bad[S + off + j] ? 0 : 1;
            if (groups) {
                for (ULONG j = 0; j < n; ++j)
                    if (!bad[S + off + j]) map[S + off + j] = S + off + j;
                if (good == 0) {
                    // The walk stops at the first group without a good block.
                    emptyGroup = true;
                    break;
                }
            } else if (n == unit && good == unit) {
                for (ULONG j = 0; j < n; ++j) map[S + off + j] = S + off + j;
                anyUnit = true;
            }
        }
        if (groups ? emptyGroup : !anyUnit) {
            FailSocket(m, k, dut);
            return false;
        }
    }
    return true;
}

void SkipRule(BadBlockMgr& m, const Parts& p, ULONG dut, ULONG first, const UCHAR* bad,
              ULONG* map) {
    for (ULONG k = first; k < kParts; ++k) {
        if (!p.Defined(k)) continue;
        const ULONG S = p.start[k], N = p.size[k];
        ULONG nBad = 0;
        for (ULONG j = 0; j < N; ++j) nBad += bad[S + j] ? 1 : 0;
        if (nBad > N - p.length[k]) FailSocket(m, k, dut);
        ULONG phys = S;
        for (ULONG j = 0; j < N; ++j) {
            while (phys < S + N && bad[phys]) ++phys;
            if (phys >= S + N) break;  // beyond End: no block
            map[S + j] = phys++;
        }
    }
}

void SocketMaps::Alloc(const BadBlockMgr& m, ULONG i, const char* file) {
    if (map[i] == NULL)
        map[i] = reinterpret_cast<ULONG*>(BBHostAllocAt(m, 4 * m.m_dev_blocks, 0xFF, __LINE__, file));
    if (bad[i] == NULL) bad[i] = BBHostAllocAt(m, m.m_dev_blocks, 0, __LINE__, file);
}

void SocketMaps::Translate(const BadBlockMgr& m, ULONG logical, ULONG* phys) const {
    for (ULONG i = 0; i < MAX_SOCKET_NUM; ++i)
        phys[i] = (map[i] != NULL && logical < m.m_dev_blocks) ? map[i][logical] : kNone;
}

void SocketMaps::DropUnmapped(const BadBlockMgr& m, ULONG blk, BadBlockMgr::DATA_MODE_E& mode,
                              UCHAR** data) const {
    for (ULONG i = 0; i < MAX_SOCKET_NUM; ++i) {
        if (map[i] != NULL && blk < m.m_dev_blocks && map[i][blk] == kNone) {
            mode = BadBlockMgr::DATA_MODE_PER_DUT;
            data[i] = NULL;
        }
    }
}

void SocketMaps::Free(FlashProgAPI* api) {
    for (ULONG i = 0; i < MAX_SOCKET_NUM; ++i) {
        BBHostFree(api, map[i]);
        BBHostFree(api, bad[i]);
    }
}

}  // namespace mbbs
