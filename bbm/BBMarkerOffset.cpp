// "Bad Block Marker Offset" of the one-to-one schemes (see BBMarkerOffset.h).
#include "BBMarkerOffset.h"

#include "ErrorCodes.h"

ULONG BBMarkerOffsetSetting(const BadBlockMgr& m, USHORT line, const char* file) {
    ULONG value = 0;
    if (m.m_flashapi_p == NULL ||
        !m.m_flashapi_p->SpecialFeatureGet("Bad Block Marker Offset", &value) || value != 1)
        return 0;
    if (m.m_main_words != 2048)
        m.RaiseAt(ERR_ALG_FAILED, line, m.UnitFile(file), "Invalid setting for \"BB Marker Offset\"");
    return 48;
}
