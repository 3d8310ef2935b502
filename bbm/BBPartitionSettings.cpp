// Partitions given by job settings: see BBPartitionSettings.h.
#include "BBPartitionSettings.h"

#include <cstdio>

void BBPartitionSettingsRead(BadBlockMgr& m, const char* prefix, ULONG firstNumber, ULONG count,
                             bool required, BBPartitionTable& t, u16 line, const char* file) {
    if (count > BB_PARTITION_MAX) count = BB_PARTITION_MAX;
    static const char* const kField[3] = {"Start", "End", "Length"};
    for (ULONG k = 0; k < count; ++k) {
        ULONG* dst[3] = {&t.start[k], &t.end[k], &t.length[k]};
        t.start[k] = BB_PARTITION_UNUSED;
        t.end[k] = BB_PARTITION_UNUSED;
        t.length[k] = 0;
        for (int f = 0; f < 3; ++f) {
            char key[64];
            std::snprintf(key, sizeof key, "%s %u %s", prefix, unsigned(firstNumber + k), kField[f]);
            if (required)
                m.SFValueGetPrivate(key, dst[f], line, file);
            else
                m.m_flashapi_p->SpecialFeatureGet(key, dst[f]);
        }
    }
}

namespace {

// Deselects [from, to) from the top down, inside the device; the blocks deselected.
ULONG DeselectRange(FlashProgAPI* api, u64 from, u64 to, ULONG devBlocks) {
    if (to > devBlocks) to = devBlocks;
    if (from >= to) return 0;
    for (u64 b = to; b-- > from;) api->BlockSelectSet(1, ULONG(b), 0);
    return ULONG(to - from);
}

}  // namespace

void BBPartitionGapsDeselect(FlashProgAPI* api, ULONG devBlocks, const BBPartitionTable& t,
                             ULONG count, ULONG* pad) {
    if (count > BB_PARTITION_MAX) count = BB_PARTITION_MAX;
    // Data ends in 64 bits: Start + Length of a bad table must not wrap to a small block.
    auto dataEnd = [&](ULONG k) { return u64(t.start[k]) + t.length[k]; };
    for (ULONG k = count; k-- > 0;) {
        pad[k] = 0;
        if (!t.Used(k)) {
            if (k > 0 && t.Used(k - 1)) pad[k] = DeselectRange(api, dataEnd(k - 1), devBlocks, devBlocks);
        } else {
            if (k == count - 1) DeselectRange(api, dataEnd(k), devBlocks, devBlocks);
            if (k == 0)
                pad[k] = DeselectRange(api, 0, t.start[0], devBlocks);
            else if (t.Used(k - 1))
                pad[k] = DeselectRange(api, dataEnd(k - 1), t.start[k], devBlocks);
        }
        api->BlockSelectCommit();
    }
}
