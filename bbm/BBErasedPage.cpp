// Erased-page skip of program jobs (see BBErasedPage.h).
#include "BBErasedPage.h"

#include <cstring>
#include <new>

#include "ErrorCodes.h"
#include "Kernel.h"

namespace {
constexpr u32 kOpProgram = 3;  // the host's operation code of a program job
}

UCHAR* BBErasedPageAlloc(ULONG bytes) {
    UCHAR* p = new (std::nothrow) UCHAR[bytes ? bytes : 1];
    if (p != NULL) std::memset(p, 0xFF, bytes);
    return p;
}

void BBErasedPageFree(UCHAR*& page) {
    delete[] page;
    page = NULL;
}

bool BBErasedPageSkip(FlashProgAPI* api, const UCHAR* ffPage, ULONG bytes, ULONG blk,
                      ULONG page, UCHAR** data) {
    if (data[0] == NULL || ffPage == NULL) return false;
    const JobOpInfo* op = api->JobOpInfoGet();
    if (op == NULL || op->opCode != kOpProgram) return false;
    if (std::memcmp(data[0], ffPage, bytes) != 0) return false;
    for (int i = 0; i < MAX_SOCKET_NUM; ++i) data[i] = NULL;
    dbgprintf("Page Skip on Blk = %d, Page = %d\n", int(blk), int(page));
    return true;
}

bool BBImageBlockHasData(BadBlockMgr& m, ULONG blk, u16 line, const char* file) {
    const u64 blockBytes = u64(m.m_pages_per_blk) * m.m_page_bytes2;
    const u64 at = u64(blk) * blockBytes;
    if (at + blockBytes > 0xFFFFFFFFu)
        m.RaiseFmtAt(ERR_BAD_DATA, line, m.UnitFile(file), "Block %u of the image lies past the 4 GB the image reader reaches",
                     unsigned(blk));
    UCHAR chunk[512];
    ImageBufDest dst = {chunk};
    for (u64 done = 0; done < blockBytes;) {
        const ULONG want = ULONG(blockBytes - done < sizeof chunk ? blockBytes - done : sizeof chunk);
        ULONG got = m.m_flashapi_p->ImageBufGet(ULONG(at + done), &dst, want);
        if (got == 0) return false;
        if (got > want) got = want;
        for (ULONG k = 0; k < got; ++k)
            if (chunk[k] != 0xFF) return true;
        done += got;
    }
    return false;
}
