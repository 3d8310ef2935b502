#include "EccShm520.h"

#include "EccRsCore.h"

namespace {

const RsEncoder& Encoder() {
    static const RsEncoder rs(0x409, 6, 0, SHM_ECC520_DATA);
    return rs;
}

// Byte bit j to symbol bit 9 - j, for every byte value.
struct SymbolTable {
    u16 v[256];
    SymbolTable() {
        for (unsigned b = 0; b < 256; ++b) {
            u32 r = 0;
            for (unsigned j = 0; j < 8; ++j) r |= u32((b >> j) & 1) << (9 - j);
            v[b] = u16(r);
        }
    }
};
const SymbolTable kSymbols;

}  // namespace

void shm_gen_ecc520(const UCHAR* in, UCHAR* out) {
    u16 sym[SHM_ECC520_DATA];
    for (unsigned i = 0; i < SHM_ECC520_DATA; ++i) sym[i] = kSymbols.v[in[(i & ~3u) + 3 - (i & 3u)]];
    u16 check[6];
    Encoder().Encode(sym, SHM_ECC520_DATA, check);
    // Register P0 holds the x^5 coefficient; each register goes out bit 0 first.
    u64 v = 0;
    for (unsigned k = 0; k < 6; ++k)
        for (unsigned bit = 0; bit < 10; ++bit) v = (v << 1) | ((check[5 - k] >> bit) & 1u);
    for (unsigned i = 0; i < SHM_ECC520_CODE; ++i) out[i] = UCHAR(v >> (8 * (7 - i)));
}
