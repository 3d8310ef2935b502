// Skip schemes with logical block 0 fixed on physical block 0 (see BBMgr_SkipBlock0Fixed.h).
#include "BBMgr_SkipBlock0Fixed.h"

int BBMgr_SkipBlock0Fixed::BlockNumTranslate(ULONG logical, ULONG* phys, ULONG start) {
    if (logical == 0) {
        for (int i = 0; i < MAX_SOCKET_NUM; ++i) phys[i] = 0;
        return 0;
    }
    return BBMgr_Skip::BlockNumTranslate(logical, phys, start);
}
