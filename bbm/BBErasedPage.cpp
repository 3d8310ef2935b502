// Erased-page skip of program jobs (see BBErasedPage.h).
#include "BBErasedPage.h"

#include <cstring>
#include <new>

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
