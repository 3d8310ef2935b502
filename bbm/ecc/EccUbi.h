// The CRC-32 that UBI puts in its headers: the standard CRC-32 polynomial (reflected
// 0xEDB88320), register starting at 0xFFFFFFFF, no final inversion, bytes in order. The
// running form takes the register and returns it updated, so a header is one call from
// UBI_CRC32_INIT; the header of image sequence 0 gives 0xDCCE7B55.
//
// The spare codes of the UBI image schemes' pages are the shared ones: BCH-4 over GF(2^14)
// (Bch4Gf14SectorEcc, EccBch4Gf14.h) and BCH-8 over GF(2^13) (BCH_8bits_m13, EccBchCodes.h).
#pragma once
#include "Types.h"

enum : ULONG { UBI_CRC32_INIT = 0xFFFFFFFFu };

ULONG UbiCrc32(ULONG crc, const UCHAR* buf, ULONG len);
