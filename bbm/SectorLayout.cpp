#include "SectorLayout.h"

#include <cstring>

#include "LM_Phapi.h"

namespace {
const ULONG MAX_IN_PLACE = 64;
}

ULONG SectorCount(ULONG mainBytes, ULONG spareBytes) {
    ULONG n = (mainBytes + spareBytes) / 528;
    if (n > mainBytes / 512) n = mainBytes / 512;
    if (n > spareBytes / 16) n = spareBytes / 16;
    return n;
}

void ConvertFormat(UCHAR* dst, const UCHAR* src, ULONG mainBytes, ULONG spareBytes) {
    const ULONG n = SectorCount(mainBytes, spareBytes);
    for (ULONG k = 0; k < n; ++k) {
        std::memcpy(dst + 528 * k, src + 512 * k, 512);
        std::memcpy(dst + 528 * k + 512, src + mainBytes + 16 * k, 16);
    }
}

void RearrangePageBuffer(UCHAR* page, ULONG mainBytes, ULONG spareBytes) {
    const ULONG n = SectorCount(mainBytes, spareBytes);
    if (n > MAX_IN_PLACE)
        ExcErrorMsg(32, __LINE__, __FILE_NAME__, "assert failed: sectors <= MAX_IN_PLACE");
    UCHAR spare[16 * MAX_IN_PLACE];
    std::memcpy(spare, page + mainBytes, 16 * n);
    // From the back: sector k moves up by 16k, onto bytes no later sector still needs.
    for (ULONG k = n; k-- > 0;) {
        std::memmove(page + 528 * k, page + 512 * k, 512);
        std::memcpy(page + 528 * k + 512, spare + 16 * k, 16);
    }
}
