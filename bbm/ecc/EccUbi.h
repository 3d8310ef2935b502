// Codes of the UBI image schemes' generated pages, on the shared cores:
//
// UbiCrc32: the CRC-32 that UBI puts in its headers: the standard CRC-32 polynomial
// (reflected 0xEDB88320), register starting at 0xFFFFFFFF, no final inversion. The running
// form takes the register and returns it updated, so a header is one call from
// UBI_CRC32_INIT.
//
// UbiSpareBch4: 7 check bytes over 521 bytes (a 512-byte sector and nine spare bytes), binary
// BCH over GF(2^14) with x^14 + x^12 + x^11 + x + 1, t = 4 (56 parity bits); bit 7 of byte 0 is
// the highest-degree coefficient, byte 0 of the code holds x^55 (bit 7) .. x^48 (bit 0). 521
// bytes of 0xFF give 5A 5C A9 0D 3F 49 C0.
//
// The BCH-8 spare code of the block-0 and header pages (GF(2^13), 13 bytes over 512, bits
// taken from bit 0 up) is BCH_8bits_m13 with flag 1 (EccBchCodes.h).
#pragma once
#include "Types.h"

enum {
    UBI_CRC32_INIT = 0xFFFFFFFFu,
    UBI_BCH4_MESSAGE_BYTES = 521,
    UBI_BCH4_CODE_BYTES = 7,
};

ULONG UbiCrc32(ULONG crc, const UCHAR* buf, ULONG len);
void UbiSpareBch4(const UCHAR* message521, UCHAR* code7);
