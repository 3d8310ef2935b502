// Temporary: weak stand-ins for board-layer services the engine uses that are not on main
// yet; the board layer's own definitions replace them at link time. Removed when it lands.
#include "LM_Phapi.h"

__attribute__((weak)) void Post2EvtLog(const char* text) {
    if (LM_Phapi::m_flashapi_p != nullptr) LM_Phapi::m_flashapi_p->EvtLogPost(text);
}
__attribute__((weak)) void LM_Phapi::SetFPGAAccessWS(int) {}
__attribute__((weak)) void LM_Phapi::SetNandLegacyMode(bool) {}
