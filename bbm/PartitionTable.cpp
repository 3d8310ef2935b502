// Partitions from job settings: keys, layout checks, QMP deselection, per-socket maps.
#include "PartitionTable.h"

#include <cstdio>

#include "AlgorithmTypes.h"
#include "ErrorCodes.h"

namespace bbpart {

void ReadKeys(BadBlockMgr& m, const Table& t) {
    for (ULONG k = 0; k < t.count; ++k) {
        BB_UNIT_SETTING(m, t.startKey[k], &t.start[k]);
        BB_UNIT_SETTING(m, t.endKey[k], &t.end[k]);
        BB_UNIT_SETTING(m, t.lengthKey[k], &t.length[k]);
        t.size[k] = t.end[k] - t.start[k] + 1;
        // End == m_dev_blocks passes here and is stopped when the maps are built.
        if (t.end[k] > m.m_dev_blocks && t.end[k] != kUnused)
            BB_UNIT_RAISE(m, ERR_ALG_FAILED, "Partition End Address exceeds device size.");
    }
}

void CheckLayout(BadBlockMgr& m, const Table& t) {
    const ULONG D = m.m_dev_blocks;
    ULONG prev = kUnused;  // last used partition so far
    ULONG firstUnused = kUnused;
    for (ULONG k = 0; k < t.count; ++k) {
        if (!t.Used(k)) {
            if (firstUnused == kUnused) firstUnused = k;
            continue;
        }
        const ULONG S = t.start[k], E = t.end[k], L = t.length[k];
        if (firstUnused != kUnused)
            BB_UNIT_RAISEF(m, ERR_ALG_FAILED,
                        "%s = %u follows an unused partition (%s = 0xFFFFFFFF): used "
                        "partitions come first.",
                        t.startKey[k], unsigned(S), t.startKey[firstUnused]);
        if (E < S)
            BB_UNIT_RAISEF(m, ERR_ALG_FAILED, "%s = %u is below %s = %u.", t.endKey[k], unsigned(E),
                        t.startKey[k], unsigned(S));
        if (L > t.size[k])
            BB_UNIT_RAISEF(m, ERR_ALG_FAILED, "%s = %u exceeds the partition's %u blocks.",
                        t.lengthKey[k], unsigned(L), unsigned(t.size[k]));
        if (S > D || L > D - S)
            BB_UNIT_RAISEF(m, ERR_ALG_FAILED, "%s = %u: the data end lies beyond the device (%u blocks).",
                        t.lengthKey[k], unsigned(L), unsigned(D));
        if (prev != kUnused && S <= t.end[prev])
            BB_UNIT_RAISEF(m, ERR_ALG_FAILED, "%s = %u lies at or before %s = %u: partitions overlap "
                        "or are out of order.",
                        t.startKey[k], unsigned(S), t.endKey[prev], unsigned(t.end[prev]));
        prev = k;
    }
}

ULONG UsedCount(const Table& t) {
    ULONG n = 0;
    while (n < t.count && t.Used(n)) ++n;
    return n;
}

namespace {
// Deselects the blocks hi - 1 down to lo for programming (nothing when hi <= lo).
void DeselectDown(BadBlockMgr& m, ULONG hi, ULONG lo) {
    for (ULONG b = hi; b > lo; --b) m.m_flashapi_p->BlockSelectSet(1, b - 1, 0);
}
}  // namespace

void DeselectOutsideData(BadBlockMgr& m, const Table& t, ULONG* pad, bool commitEach,
                         bool tailAtLast) {
    const ULONG D = m.m_dev_blocks;
    const ULONG last = t.count - 1;
    for (ULONG k = t.count; k-- > 0;) {
        if (!t.Used(k)) {
            pad[k] = 0;
            if (k > 0 && t.Used(k - 1)) {
                // The tail behind the last used partition.
                pad[k] = D - t.DataEnd(k - 1);
                DeselectDown(m, D, t.DataEnd(k - 1));
            }
        } else {
            if (k == last && tailAtLast && t.DataEnd(k) != D) DeselectDown(m, D, t.DataEnd(k));
            const ULONG before = k > 0 ? t.DataEnd(k - 1) : 0;
            pad[k] = t.start[k] - before;
            DeselectDown(m, t.start[k], before);
        }
        if (commitEach) m.m_flashapi_p->BlockSelectCommit();
    }
}

ULONG ListedBadIn(const BadBlockMgr& m, ULONG dut, ULONG lo, ULONG hi) {
    const BadBlockMgr::BadBlkTable* list = m.m_bad_list[dut];
    if (list == NULL) return 0;
    const ULONG n = m.m_bad_listed[dut] < m.m_list_capacity ? m.m_bad_listed[dut]
                                                             : m.m_list_capacity;
    ULONG c = 0;
    for (ULONG j = 0; j < n; ++j)
        if (list[j].block >= lo && list[j].block <= hi) ++c;
    return c;
}

int MapSockets(BadBlockMgr& m, const Table& t, ULONG* const* maps, ULONG* badCnt,
               const char* reserveFmt, SkipFn skip) {
    return MapSocketsBy(m, t, maps, badCnt, reserveFmt, QmpRule(skip));
}

MapRule QmpRule(SkipFn skip) {
    MapRule r = {skip, &ListedBadIn, kUnused, false, NULL};
    return r;
}

int MapSocketsBy(BadBlockMgr& m, const Table& t, ULONG* const* maps, ULONG* badCnt,
                 const char* reserveFmt, const MapRule& r) {
    const ULONG D = m.m_dev_blocks;
    int stop = 0;
    for (ULONG i = 0; i < MAX_SOCKET_NUM; ++i) {
        ULONG* map = maps[i];
        if (map == NULL) BB_UNIT_RAISE(m, ERR_INTERNAL, "assert failed: m_dwBlockMap[i] != NULL");
        for (ULONG b = 0; b < D; ++b) map[b] = kUnused;
        for (ULONG k = 0; k < t.count; ++k) badCnt[i * t.count + k] = 0;
        for (ULONG k = 0; k < t.count; ++k) {
            if (!t.Used(k)) continue;
            const ULONG S = t.start[k], E = t.end[k], L = t.length[k];
            const ULONG bad = r.badIn(m, i, S, E);
            badCnt[i * t.count + k] = bad;
            // Written so that it cannot wrap: a Length above the size is a shortage too.
            if (S < r.reserveBelow && (L > t.size[k] || bad > t.size[k] - L)) {
                char line[96];
                std::snprintf(line, sizeof line, reserveFmt, int(k),
                              int(BadBlockMgr::SocketNumChange(i + 1)));
                m.MgrLogMsg(line, int(sizeof line));
                if (m.m_flashapi_p->SocketFailReport(AlgorithmTypes::READ, UCHAR(1u << i), 0, 1) == 0)
                    stop = 1;
            }
            if (!(E < D)) BB_UNIT_RAISE(m, ERR_INTERNAL, "assert failed: endPart<m_dev_blocks");
            if (int32_t(S) < 0) BB_UNIT_RAISE(m, ERR_INTERNAL, "assert failed: logBlock>=0");
            for (ULONG log = S; log <= E; ++log) {
                const ULONG phys = r.skip(m, i, log, S);
                if (r.withinEnd && phys > E) {
                    if (r.dropped != NULL) r.dropped(m, i, log, phys);
                    continue;
                }
                map[log] = phys < D ? phys : kUnused;
            }
        }
    }
    return stop;
}

}  // namespace bbpart
