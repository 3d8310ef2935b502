// Byte buffers through bus words, and the processor hooks of a real board.
//
// The bus is big-endian on every build: byte 2k of a buffer is the high byte of word k.
// A buffer of odd length (or not a multiple of 4 for 32-bit words) ends in a partial word:
// on the way out it is padded with 0xFF, the erased value of a NAND byte, so the pad never
// programs a bit; on the way in only the bytes asked for are stored.
#include "hw.h"

namespace hw {

void CopyToBus16(Ptr<uint16_t> dst, const uint8_t* src, size_t bytes) {
    BusAddr a = dst.addr();
    size_t words = bytes / 2;
    for (size_t i = 0; i < words; ++i, a += 2, src += 2) BusWrite<uint16_t>(a, LoadBE16(src));
    if (bytes & 1) BusWrite<uint16_t>(a, uint16_t((src[0] << 8) | 0xFF));
}

void CopyToBus32(Ptr<uint32_t> dst, const uint8_t* src, size_t bytes) {
    BusAddr a = dst.addr();
    size_t words = bytes / 4;
    for (size_t i = 0; i < words; ++i, a += 4, src += 4) BusWrite<uint32_t>(a, LoadBE32(src));
    size_t rest = bytes & 3;
    if (rest) {
        uint8_t tail[4] = {0xFF, 0xFF, 0xFF, 0xFF};
        for (size_t i = 0; i < rest; ++i) tail[i] = src[i];
        BusWrite<uint32_t>(a, LoadBE32(tail));
    }
}

void CopyFromBus16(uint8_t* dst, Ptr<uint16_t> src, size_t bytes) {
    BusAddr a = src.addr();
    size_t words = bytes / 2;
    for (size_t i = 0; i < words; ++i, a += 2, dst += 2) StoreBE16(dst, BusRead<uint16_t>(a));
    if (bytes & 1) dst[0] = uint8_t(BusRead<uint16_t>(a) >> 8);
}

void CopyFromBus32(uint8_t* dst, Ptr<uint32_t> src, size_t bytes) {
    BusAddr a = src.addr();
    size_t words = bytes / 4;
    for (size_t i = 0; i < words; ++i, a += 4, dst += 4) StoreBE32(dst, BusRead<uint32_t>(a));
    size_t rest = bytes & 3;
    if (rest) {
        uint8_t tail[4];
        StoreBE32(tail, BusRead<uint32_t>(a));
        for (size_t i = 0; i < rest; ++i) dst[i] = tail[i];
    }
}

#if defined(NANDALG_BUS_DIRECT)
// A real board: the processor's own registers and instructions.
uint32_t ReadSPR638() {
    uint32_t v;
    __asm__ volatile("mfspr %0, 638" : "=r"(v));
    return v;
}

uint32_t InterruptsDisable() {
    uint32_t msr;
    __asm__ volatile("mfmsr %0" : "=r"(msr));
    __asm__ volatile("mtmsr %0" : : "r"(msr & ~0x8000u) : "memory");  // clear MSR[EE]
    return msr & 0x8000u;
}

void InterruptsRestore(uint32_t state) {
    uint32_t msr;
    __asm__ volatile("mfmsr %0" : "=r"(msr));
    __asm__ volatile("mtmsr %0" : : "r"((msr & ~0x8000u) | (state & 0x8000u)) : "memory");
}

// The data-cache line is 16 bytes on the cores whose processor version register has 0x50 or
// 0x20 in its upper half, 32 bytes on the others.
void CacheFlush(const void* p, size_t bytes) {
    if (bytes == 0) return;
    uint32_t pvr;
    __asm__ volatile("mfpvr %0" : "=r"(pvr));
    uint32_t hi = pvr >> 16;
    uintptr_t line = (hi == 0x50 || hi == 0x20) ? 16 : 32;
    uintptr_t a = reinterpret_cast<uintptr_t>(p) & ~(line - 1);
    uintptr_t end = reinterpret_cast<uintptr_t>(p) + bytes;
    for (; a < end; a += line) __asm__ volatile("dcbf 0, %0" : : "r"(a) : "memory");
    __asm__ volatile("sync" : : : "memory");
}
#endif

}  // namespace hw
