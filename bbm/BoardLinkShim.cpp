// Temporary: weak stand-ins for board-layer services that are not on main yet; the board
// layer's own definitions replace them at link time. Removed when the board layer lands.
#include "LM_Phapi.h"

__attribute__((weak)) void LM_Phapi::Initialize() { m_initialized = true; }
__attribute__((weak)) u16 ActiveDUTMaskGet() { return 0xF; }
