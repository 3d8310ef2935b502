// Temporary: weak stand-ins for board-layer services that are not on main yet; the board
// layer's own definitions replace them at link time. Removed when the board layer lands.
#include <cstring>

#include "LM_Phapi.h"

__attribute__((weak)) void Post2EvtLog(const char* text) {
    if (LM_Phapi::m_flashapi_p == nullptr || text == nullptr) return;
    char line[86];
    const char* p = text;
    while (*p) {
        size_t n = std::strcspn(p, "\r\n");
        for (size_t off = 0; off < n; off += 85) {
            size_t k = n - off < 85 ? n - off : 85;
            std::memcpy(line, p + off, k);
            line[k] = 0;
            LM_Phapi::m_flashapi_p->EvtLogPost(line);
        }
        p += n;
        while (*p == '\r' || *p == '\n') ++p;
    }
}
__attribute__((weak)) u16 LM_Phapi::FPGAVerGet() { return 0; }
__attribute__((weak)) void LM_Phapi::SocketFailStatusSet(AlgorithmTypes::DEV_OP_E, UCHAR, u64) {}
