// Hardware access. Every register and RAM access of the system goes through hw::Ptr, a
// handle on a 32-bit bus address. Which bus serves it is fixed when the system is built:
//   NANDALG_BUS_SIM    the simulated board's address decoder (both test builds)
//   NANDALG_BUS_DIRECT an inline volatile access at that address (a real board)
// Dereferencing yields a proxy that reads on conversion and writes on assignment, so
// register code keeps its natural shape: `*m_SM_CTRL_REG |= 0x100;`.
#pragma once
#include <cstddef>
#include <cstdint>

namespace hw {

typedef uint32_t BusAddr;

#if defined(NANDALG_BUS_DIRECT)
template <class T>
inline T BusRead(BusAddr a) {
    return *reinterpret_cast<volatile T*>(static_cast<uintptr_t>(a));
}
template <class T>
inline void BusWrite(BusAddr a, T v) {
    *reinterpret_cast<volatile T*>(static_cast<uintptr_t>(a)) = v;
}
#else
// Implemented by the simulated board (sim/board).
uint8_t BusRead8(BusAddr a);
uint16_t BusRead16(BusAddr a);
uint32_t BusRead32(BusAddr a);
void BusWrite8(BusAddr a, uint8_t v);
void BusWrite16(BusAddr a, uint16_t v);
void BusWrite32(BusAddr a, uint32_t v);

template <class T> T BusRead(BusAddr a);
template <> inline uint8_t BusRead<uint8_t>(BusAddr a) { return BusRead8(a); }
template <> inline uint16_t BusRead<uint16_t>(BusAddr a) { return BusRead16(a); }
template <> inline uint32_t BusRead<uint32_t>(BusAddr a) { return BusRead32(a); }
template <class T> void BusWrite(BusAddr a, T v);
template <> inline void BusWrite<uint8_t>(BusAddr a, uint8_t v) { BusWrite8(a, v); }
template <> inline void BusWrite<uint16_t>(BusAddr a, uint16_t v) { BusWrite16(a, v); }
template <> inline void BusWrite<uint32_t>(BusAddr a, uint32_t v) { BusWrite32(a, v); }
#endif

template <class T>
class Ref {
public:
    explicit Ref(BusAddr a) : m_a(a) {}
    operator T() const { return BusRead<T>(m_a); }
    Ref& operator=(T v) { BusWrite<T>(m_a, v); return *this; }
    Ref& operator=(const Ref& o) { return *this = static_cast<T>(o); }
    Ref& operator|=(T v) { return *this = static_cast<T>(BusRead<T>(m_a) | v); }
    Ref& operator&=(T v) { return *this = static_cast<T>(BusRead<T>(m_a) & v); }
    Ref& operator^=(T v) { return *this = static_cast<T>(BusRead<T>(m_a) ^ v); }
private:
    BusAddr m_a;
};

template <class T>
class Ptr {
public:
    Ptr() : m_a(0) {}
    explicit Ptr(BusAddr a) : m_a(a) {}
    Ref<T> operator*() const { return Ref<T>(m_a); }
    Ref<T> operator[](std::ptrdiff_t i) const { return Ref<T>(m_a + BusAddr(i * sizeof(T))); }
    Ptr operator+(std::ptrdiff_t i) const { return Ptr(m_a + BusAddr(i * sizeof(T))); }
    Ptr& operator+=(std::ptrdiff_t i) { m_a += BusAddr(i * sizeof(T)); return *this; }
    Ptr& operator++() { m_a += sizeof(T); return *this; }
    BusAddr addr() const { return m_a; }
    bool isNull() const { return m_a == 0; }
    explicit operator bool() const { return m_a != 0; }
    bool operator==(const Ptr& o) const { return m_a == o.m_a; }
    bool operator!=(const Ptr& o) const { return m_a != o.m_a; }
private:
    BusAddr m_a;
};

// Big-endian byte order of the bus: byte 0 of a buffer is the high byte of a 16-bit
// word and the top byte of a 32-bit word, on every build.
inline uint16_t LoadBE16(const uint8_t* p) { return uint16_t((p[0] << 8) | p[1]); }
inline uint32_t LoadBE32(const uint8_t* p) {
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
}
inline void StoreBE16(uint8_t* p, uint16_t v) { p[0] = uint8_t(v >> 8); p[1] = uint8_t(v); }
inline void StoreBE32(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v >> 24); p[1] = uint8_t(v >> 16); p[2] = uint8_t(v >> 8); p[3] = uint8_t(v);
}

// Move a byte buffer through bus words: consecutive words from dst (RAM) ...
void CopyToBus16(Ptr<uint16_t> dst, const uint8_t* src, size_t bytes);
void CopyToBus32(Ptr<uint32_t> dst, const uint8_t* src, size_t bytes);
void CopyFromBus16(uint8_t* dst, Ptr<uint16_t> src, size_t bytes);
void CopyFromBus32(uint8_t* dst, Ptr<uint32_t> src, size_t bytes);

// Processor hooks.
uint32_t ReadSPR638();           // internal memory map base register
uint32_t InterruptsDisable();    // returns the previous state for InterruptsRestore
void InterruptsRestore(uint32_t state);
void CacheFlush(const void* p, size_t bytes);

}  // namespace hw
