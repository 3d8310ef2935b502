// The two codes of the HCC EFFS bad-block list page.
//
// CalculateECC_Page63_CRC32: a 32-bit register starting at 1 takes each byte from bit 0
// up; per bit, when the register's bit 0 differs from the data bit it becomes
// (register >> 1) ^ 0x84088000, else register >> 1; no final inversion. In catalogue terms
// a reflected CRC-32 with polynomial 0x00011021 and initial value 0x80000000 (the register
// value 1 reflected): not a standard CRC-32, and the target reads exactly this one.
// "abc" gives 0x03794644.
//
// CalculateECC_SpareArea: the XOR, over every set data bit n (bit n mod 8 of byte n / 8,
// the bytes read as 32-bit little-endian words), of 0xFFFF * (n + 1) in 32 bits.
// Bytes 01 80 followed by zeros give 0x000F000F.
#pragma once
#include <cstddef>

#include "Types.h"

ULONG CalculateECC_Page63_CRC32(const UCHAR* data, ULONG len);
ULONG CalculateECC_SpareArea(const UCHAR* data, ULONG len);
