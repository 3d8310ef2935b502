// Host memory of the schemes (tables, page buffers, mark lists, heads). A scheme never
// works on a buffer the host refused: BB_HOST_ALLOC raises 553 with the scheme's own line
// and file instead of handing back NULL. BBHostFree releases a buffer once and clears the
// pointer, so a destructor (or a second Initialize) cannot free or reuse it twice.
#pragma once
#include "BadBlockMgr.h"

// bytes from FlashProgAPI::MemAlloc, every byte set to fill (fill < 0: left as given).
UCHAR* BBHostAllocAt(const BadBlockMgr& m, ULONG bytes, int fill, u16 line, const char* file);

#define BB_HOST_ALLOC(BYTES, FILL) BBHostAllocAt(*this, (BYTES), (FILL), __LINE__, __FILE_NAME__)

template <class T>
inline void BBHostFree(FlashProgAPI* api, T*& p) {
    if (p != NULL) api->MemFree(p);
    p = NULL;
}
