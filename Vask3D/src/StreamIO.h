#pragma once
// Little-endian field reads and writes on a stream for the model and
// animation formats, and the room left in a stream, which bounds every count
// read from a file before anything is allocated.
#include <cstring>

#include "VaskUtils/Bytes.h"
#include "VaskUtils/Stream.h"

namespace streamio {

inline bool ReadU32(CStream* s, u32* v) {
    u8 b[4];
    if (!s->Read(b, 1, 4)) return false;
    *v = LoadLE32(b);
    return true;
}

inline bool ReadF32(CStream* s, f32* v) {
    u32 bits = 0;
    if (!ReadU32(s, &bits)) return false;
    std::memcpy(v, &bits, 4);
    return true;
}

inline bool ReadU8(CStream* s, u8* v) { return s->Read(v, 1, 1); }

// n little-endian u32 (or f32 bit patterns) into out, in chunks.
inline bool ReadU32s(CStream* s, void* out, u32 n) {
    u8* to = static_cast<u8*>(out);
    u8 chunk[1024];
    while (n) {
        const u32 take = n < sizeof(chunk) / 4 ? n : u32(sizeof(chunk) / 4);
        if (!s->Read(chunk, 1, take * 4)) return false;
        for (u32 k = 0; k < take; ++k) {
            const u32 v = LoadLE32(chunk + 4 * k);
            std::memcpy(to + 4 * k, &v, 4);
        }
        to += 4 * take;
        n -= take;
    }
    return true;
}

inline bool WriteU32(CStream* s, u32 v) {
    u8 b[4];
    StoreLE32(b, v);
    return s->Write(b, 1, 4);
}

inline bool WriteF32(CStream* s, f32 v) {
    u32 bits = 0;
    std::memcpy(&bits, &v, 4);
    return WriteU32(s, bits);
}

inline bool WriteU16(CStream* s, u16 v) {
    const u8 b[2] = {u8(v), u8(v >> 8)};
    return s->Write(b, 1, 2);
}

inline bool WriteU8(CStream* s, u8 v) { return s->Write(&v, 1, 1); }

inline bool WriteU32s(CStream* s, const void* in, u32 n) {
    const u8* from = static_cast<const u8*>(in);
    for (u32 k = 0; k < n; ++k) {
        u32 v = 0;
        std::memcpy(&v, from + 4 * k, 4);
        if (!WriteU32(s, v)) return false;
    }
    return true;
}

// Bytes from the position to the end; the position is kept.
inline u64 Remaining(CStream* s) {
    const u32 at = s->Tell();
    if (!s->Seek(0, STREAM_SEEK_END)) return 0;
    const u32 end = s->Tell();
    s->Seek(static_cast<i32>(at), STREAM_SEEK_SET);
    return end > at ? u64(end - at) : 0;
}

// True when count elements of `size` bytes each can still be in the stream.
inline bool Fits(CStream* s, u64 count, u64 size) {
    if (size && count > (~u64(0)) / size) return false;
    return count * size <= Remaining(s);
}

}  // namespace streamio
