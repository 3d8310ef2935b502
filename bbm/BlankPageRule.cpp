// Blank-page rule: all-0xFF image pages are left erased in program operations.
#include "BlankPageRule.h"

namespace bbblank {

bool SkipPage(const BadBlockMgr& m, const UCHAR* data) {
    if (data == NULL) return false;
    const JobOpInfo* op = m.m_flashapi_p->JobOpInfoGet();
    if (op == NULL || op->opCode != 3) return false;
    for (ULONG k = 0; k < m.m_page_bytes; ++k)
        if (data[k] != 0xFF) return false;
    return true;
}

}  // namespace bbblank
