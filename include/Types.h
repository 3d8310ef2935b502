// Fixed-width project types. The target is 32-bit big-endian PowerPC: ULONG/DWORD are
// 32 bits there and here, so plain `long` is never used for device or image quantities.
#pragma once
#include <cstddef>
#include <cstdint>

typedef uint8_t UCHAR;
typedef uint8_t BYTE;
typedef uint16_t USHORT;
typedef uint16_t WORD;
typedef uint32_t UINT;
typedef uint32_t ULONG;
typedef uint32_t DWORD;
typedef uint64_t ULONGLONG;

typedef uint8_t u8;
typedef uint16_t u16;
typedef uint32_t u32;
typedef uint64_t u64;
typedef int32_t s32;

// Sockets of the programmer: DUTs 0-3.
#define MAX_SOCKET_NUM 4
