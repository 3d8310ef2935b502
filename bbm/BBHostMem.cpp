// Host memory of the schemes: see BBHostMem.h.
#include "BBHostMem.h"

#include <cstring>

#include "ErrorCodes.h"

UCHAR* BBHostAllocAt(const BadBlockMgr& m, ULONG bytes, int fill, u16 line, const char* file) {
    UCHAR* p = static_cast<UCHAR*>(m.m_flashapi_p->MemAlloc(bytes));
    if (p == NULL) m.RaiseFmtAt(ERR_ALG_FAILED, line, m.UnitFile(file), "MemAlloc of %u bytes failed", unsigned(bytes));
    if (fill >= 0) std::memset(p, fill & 0xFF, bytes);
    return p;
}
