// The boot loader's 52-bit parity register, clocked one data bit at a time (bits of each byte
// from bit 0 up): the reference both the code's own tests and the page checks compare with.
#pragma once
#include <cstddef>
#include <cstdint>

namespace schemetest {

inline uint64_t LfsrParity(const uint8_t* d, size_t n) {
    uint64_t p = 0;
    for (size_t j = 0; j < n; ++j)
        for (int b = 0; b < 8; ++b) {
            const uint64_t f = (p ^ (d[j] >> b)) & 1;
            p >>= 1;
            if (f) p ^= 0x974798D860000ull;
        }
    return p;
}

}  // namespace schemetest
