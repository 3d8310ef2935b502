// "ECC store from": the spare byte from which the FlashFX schemes that take it as an option
// store their software codes. A value that would put the codes past the spare area is not
// used: the scheme keeps its own position and posts a warning.
#pragma once
#include <cstdint>
#include <cstdio>

#include "BadBlockMgr.h"

// The host's value when it gives one below `limit`, else `fallback` (with the warning line
// naming limit - 1 as the largest value allowed when the host gave a larger one).
inline USHORT FfxEccStoreFrom(const BadBlockMgr& m, USHORT fallback, int64_t limit) {
    ULONG v = 0;
    if (!m.m_flashapi_p->SpecialFeatureGet("ECC store from", &v)) return fallback;
    if (int64_t(v) < limit) return USHORT(v);
    char line[112];
    std::snprintf(line, sizeof line, "WARNNING! The value %d of [ECC store from] is invalid, max #%d allowed\n",
                  int(v), int(limit - 1));
    m.m_flashapi_p->EvtLogPost(line);
    return fallback;
}
