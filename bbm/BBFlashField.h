// Multi-byte fields of on-flash structures (tables, heads, spare codes), written and read
// byte by byte in the order the format states. Never a native store: the target is
// big-endian, the host build little-endian, and the bytes on the device must not differ.
#pragma once
#include "Types.h"

inline void BBPut16LE(UCHAR* p, ULONG v) {
    p[0] = UCHAR(v);
    p[1] = UCHAR(v >> 8);
}
inline void BBPut32LE(UCHAR* p, ULONG v) {
    p[0] = UCHAR(v);
    p[1] = UCHAR(v >> 8);
    p[2] = UCHAR(v >> 16);
    p[3] = UCHAR(v >> 24);
}
inline void BBPut16BE(UCHAR* p, ULONG v) {
    p[0] = UCHAR(v >> 8);
    p[1] = UCHAR(v);
}
inline void BBPut32BE(UCHAR* p, ULONG v) {
    p[0] = UCHAR(v >> 24);
    p[1] = UCHAR(v >> 16);
    p[2] = UCHAR(v >> 8);
    p[3] = UCHAR(v);
}
inline ULONG BBGet16LE(const UCHAR* p) { return ULONG(p[0]) | ULONG(p[1]) << 8; }
inline ULONG BBGet32LE(const UCHAR* p) {
    return ULONG(p[0]) | ULONG(p[1]) << 8 | ULONG(p[2]) << 16 | ULONG(p[3]) << 24;
}
inline ULONG BBGet16BE(const UCHAR* p) { return ULONG(p[0]) << 8 | ULONG(p[1]); }
inline ULONG BBGet32BE(const UCHAR* p) {
    return ULONG(p[0]) << 24 | ULONG(p[1]) << 16 | ULONG(p[2]) << 8 | ULONG(p[3]);
}
