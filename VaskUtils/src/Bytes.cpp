#include "VaskUtils/Bytes.h"

void XorBuffer(void* buffer, u32 size, const u8* key, u32 keyLength) {
    if (!buffer || !key || keyLength == 0) return;
    u8* b = static_cast<u8*>(buffer);
    for (u32 i = 0; i < size; ++i) b[i] ^= key[i % keyLength];
}

u32 NextPowerOfTwo(u32 n) {
    if (n == 0) return 2;
    if (n > 0x80000000u) return 0;  // no u32 power of two is that large
    u32 p = 1;
    while (p < n) p <<= 1;
    return p;
}
