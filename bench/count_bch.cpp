// Instructions a byte of the BCH-8 encoder over GF(2^13) (x^13 + x^4 + x^3 + x + 1, t = 8,
// 104 parity bits), four 512-byte sectors a page, counted on the target. A plain program
// (no benchmark library), built by both builds; on the 32-bit PowerPC build the register is
// four 32-bit words.
//
//   count_bch PAGES [lsb|msb]   encodes PAGES pages, prints the pages and a parity checksum
//
// Count it with the qemu-ppc instruction counter (../shared/tools/icount/, see its README)
// for two workloads and divide the difference by the bytes between them:
//   qemu-ppc -plugin ./libicount.so -d plugin build/ppc/count_bch 1000
//   qemu-ppc -plugin ./libicount.so -d plugin build/ppc/count_bch 2000
//   (total(2000) - total(1000)) / (1000 * 2048)
//
// Measured on the target build (Release, powerpc-linux-gnu-g++ 12.2, qemu-ppc 7.2),
// instructions a byte of the whole encode (the division, Start, Update and Finish; this
// program's own loop adds 0.03):
//              lsb     msb     inner loop (lsb)
//   before     11.49   11.19   43 a 32-bit word: 16 loads and XORs, one byte table each
//   now         8.71    8.61   65 a turn of two words: 12 loads and XORs a word, tables of
//                              11, 11 and 10 bits, each table at its own base
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "EccBchCore.h"

int main(int argc, char** argv) {
    const long pages = argc > 1 ? std::atol(argv[1]) : 1000;
    const bool msb = argc > 2 && std::strcmp(argv[2], "msb") == 0;
    const BchEncoder enc(0x201B, 8, 522, msb ? BchEncoder::MSB_FIRST : BchEncoder::LSB_FIRST);
    if (!enc.Ok() || pages < 0) return 1;
    std::vector<u8> page(2048);
    u32 s = 0x12345678;
    for (u8& b : page) {
        s = s * 1103515245u + 12345u;
        b = u8(s >> 23);
    }
    u32 sum = 0;
    u8 parity[13];
    for (long n = 0; n < pages; ++n) {
        for (unsigned k = 0; k < 4; ++k) {
            enc.Encode(&page[512 * k], 512, parity);
            sum = sum * 31 + parity[0] + parity[12];
        }
        page[n % 2048] ^= u8(sum);  // every page differs
    }
    std::printf("pages %ld parity sum %08X\n", pages, unsigned(sum));
    return 0;
}
