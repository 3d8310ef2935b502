// The job setting "Bad Block Marker Offset" of the one-to-one schemes: value 1 moves the
// bad-block mark to spare byte 48, a position that exists only on pages of 2048 main
// words; any other value, or no setting, keeps the algorithm's own offset (0 here).
#pragma once
#include "BadBlockMgr.h"

// The mark offset the setting asks for (0 or 48); a 1 on other pages raises 553
// "Invalid setting for \"BB Marker Offset\"" with the caller's line and file.
ULONG BBMarkerOffsetSetting(const BadBlockMgr& m, USHORT line, const char* file);
#define BB_MARKER_OFFSET_SETTING() BBMarkerOffsetSetting(*this, __LINE__, __FILE_NAME__)
