// The two codes of the HCC EFFS bad-block list page: see EccHccEffs.h.
#include "EccHccEffs.h"

#include "Crc.h"

ULONG CalculateECC_Page63_CRC32(const UCHAR* data, ULONG len) {
    static const Crc crc(Crc::Params{32, 0x00011021u, true, true, 0x80000000u, 0});
    return crc.Compute(data, len);
}

ULONG CalculateECC_SpareArea(const UCHAR* data, ULONG len) {
    ULONG code = 0;
    for (ULONG i = 0; i < len; ++i) {
        const UCHAR b = data[i];
        if (b == 0) continue;
        for (ULONG k = 0; k < 8; ++k)
            if (b & (1u << k)) code ^= 0xFFFFu * (i * 8 + k + 1);
    }
    return code;
}
