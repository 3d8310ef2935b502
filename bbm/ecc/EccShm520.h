// Sector code of the OKNFS system block: a Reed-Solomon code over GF(2^10) (x^10 + x^3 + 1)
// with 6 check symbols and first root a^0, over one 520-byte sector.
//
// The sector is read in the order it is stored on flash, each aligned 4-byte group from its
// last byte to its first; a byte becomes the 10-bit symbol whose bit 9 - j is byte bit j (bits
// 1 and 0 stay 0). The six check symbols, highest power first, are packed bit 0 to bit 9 each
// into a 60-bit string that fills the 8 code bytes most significant bit first, the first
// byte taking only 4 bits (its high nibble is 0).
#pragma once
#include "Types.h"

enum { SHM_ECC520_DATA = 520, SHM_ECC520_CODE = 8 };

// in: the 520-byte sector as built (before its groups are reversed for storage);
// out: the 8 code bytes.
void shm_gen_ecc520(const UCHAR* in, UCHAR* out);
