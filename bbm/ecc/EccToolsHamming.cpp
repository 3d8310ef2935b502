/*
 * Folds a record into line parities, which only bytes of odd weight change, and column parities of
 * the XOR of its bytes.
 */
#include "EccToolsHamming.h"

#include "EccGen.h"

u32 tools_calculate_ecc(const UCHAR* data, u32 n) {
    if (n > 255) n = 255;
    const unsigned lines = n > 4 ? 7 : 2;
    u32 lp = 0;  // bit i = LPi
    UCHAR x = 0;
    for (u32 i = 0; i < n; ++i) {
        x = UCHAR(x ^ data[i]);
        u32 p = data[i];
        p ^= p >> 4;
        p ^= p >> 2;
        p ^= p >> 1;
        if (!(p & 1)) continue;
        // One of each pair flips: index 5 toggles LP1, LP2, LP5, LP6, LP8, LP10 and LP12.
        for (unsigned k = 0; k < lines; ++k) lp ^= 1u << (2 * k + ((i >> k) & 1));
    }
    return u32(HammingColumnParities(x)) << 16 | (lp & 0x3FFFu);
}
