#pragma once
#include "VaskUtils/Types.h"

constexpr u16 ByteSwap16(u16 v) { return static_cast<u16>((v >> 8) | (v << 8)); }
constexpr u32 ByteSwap32(u32 v) {
    return (v >> 24) | ((v >> 8) & 0xFF00u) | ((v << 8) & 0xFF0000u) | (v << 24);
}

// Byte i of the buffer is XORed with key byte (i mod keyLength).
void XorBuffer(void* buffer, u32 size, const u8* key, u32 keyLength);

// The four bytes of a 32-bit key in little-endian order, as XorBuffer takes them.
inline void KeyBytes(u32 key, u8 out[4]) {
    out[0] = static_cast<u8>(key);
    out[1] = static_cast<u8>(key >> 8);
    out[2] = static_cast<u8>(key >> 16);
    out[3] = static_cast<u8>(key >> 24);
}

// Little-endian load and store, independent of alignment.
inline u16 LoadLE16(const void* p) {
    const u8* b = static_cast<const u8*>(p);
    return static_cast<u16>(b[0] | (b[1] << 8));
}
inline void StoreLE16(void* p, u16 v) {
    u8* b = static_cast<u8*>(p);
    b[0] = u8(v); b[1] = u8(v >> 8);
}
inline u32 LoadLE32(const void* p) {
    const u8* b = static_cast<const u8*>(p);
    return u32(b[0]) | (u32(b[1]) << 8) | (u32(b[2]) << 16) | (u32(b[3]) << 24);
}
inline void StoreLE32(void* p, u32 v) {
    u8* b = static_cast<u8*>(p);
    b[0] = u8(v); b[1] = u8(v >> 8); b[2] = u8(v >> 16); b[3] = u8(v >> 24);
}

// The smallest power of two that is not below n; 0 gives 2, and a value
// above 2^31 (no u32 power is that large) gives 0.
u32 NextPowerOfTwo(u32 n);
