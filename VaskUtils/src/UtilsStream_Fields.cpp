// The typed little-endian fields of every stream kind, built on Read and
// Write of bytes so that the swap flags never touch them.
#include <cstring>

#include "VaskUtils/Bytes.h"
#include "VaskUtils/Stream.h"

namespace {

// Stack chunk through which arrays are converted, so each Read or Write moves at most 1024 bytes.
constexpr u32 kChunkBytes = 1024;

// count elements of `size` bytes through a chunk; `load` turns the bytes of
// element i into out[i]. On failure the whole array is zeroed.
template <class T, class Load>
bool ReadArray(CStream* stream, T* out, u32 count, Load load) {
    constexpr u32 size = sizeof(T);
    u8 chunk[kChunkBytes];
    for (u32 done = 0; done < count;) {
        // Elements per chunk are 1024 / size, so 1300 u16 values go as 512, 512 and 276.
        const u32 take = count - done < kChunkBytes / size ? count - done : kChunkBytes / size;
        if (!stream->Read(chunk, 1, take * size)) {
            std::memset(out, 0, std::size_t(count) * size);
            return false;
        }
        for (u32 k = 0; k < take; ++k) out[done + k] = load(chunk + k * size);
        done += take;
    }
    return true;
}

template <class T, class Store>
bool WriteArray(CStream* stream, const T* in, u32 count, Store store) {
    constexpr u32 size = sizeof(T);
    u8 chunk[kChunkBytes];
    for (u32 done = 0; done < count;) {
        const u32 take = count - done < kChunkBytes / size ? count - done : kChunkBytes / size;
        // A failed Write stops the loop, and chunks already written stay in the stream.
        for (u32 k = 0; k < take; ++k) store(chunk + k * size, in[done + k]);
        if (!stream->Write(chunk, 1, take * size)) return false;
        done += take;
    }
    return true;
}

f32 LoadF32(const u8* p) {
    const u32 bits = LoadLE32(p);
    f32 v;
    std::memcpy(&v, &bits, 4);
    return v;
}

void StoreF32(u8* p, f32 v) {
    u32 bits;
    std::memcpy(&bits, &v, 4);
    StoreLE32(p, bits);
}

}  // namespace

bool CStream::ReadU8(u8* out) {
    u8 b;
    // out is written only after a full read, so a failed read leaves it as it was.
    if (!Read(&b, 1, 1)) return false;
    *out = b;
    return true;
}

bool CStream::ReadU16(u16* out) {
    u8 b[2];
    if (!Read(b, 1, 2)) return false;
    *out = LoadLE16(b);
    return true;
}

bool CStream::ReadU32(u32* out) {
    u8 b[4];
    if (!Read(b, 1, 4)) return false;
    *out = LoadLE32(b);
    return true;
}

bool CStream::ReadI32(i32* out) {
    u32 v;
    // The bits are kept as they are: 0xFFFFFFFF reads as -1.
    if (!ReadU32(&v)) return false;
    *out = static_cast<i32>(v);
    return true;
}

bool CStream::ReadF32(f32* out) {
    u8 b[4];
    if (!Read(b, 1, 4)) return false;
    *out = LoadF32(b);
    return true;
}

bool CStream::ReadBytes(void* out, u32 count) {
    if (count == 0) return true;
    if (!out) return false;
    // a file or archive entry may have filled part of the buffer before its end
    if (Read(out, 1, count)) return true;
    std::memset(out, 0, count);
    return false;
}

bool CStream::ReadU16s(u16* out, u32 count) {
    return ReadArray(this, out, count, [](const u8* p) { return LoadLE16(p); });
}

bool CStream::ReadChar16s(char16_t* out, u32 count) {
    return ReadArray(this, out, count, [](const u8* p) { return static_cast<char16_t>(LoadLE16(p)); });
}

bool CStream::ReadU32s(u32* out, u32 count) {
    return ReadArray(this, out, count, [](const u8* p) { return LoadLE32(p); });
}

bool CStream::ReadF32s(f32* out, u32 count) { return ReadArray(this, out, count, LoadF32); }

// Reads exactly size bytes whatever the text holds, so the stream ends up past the whole field,
// and the text stops at the first 0 byte. The text must leave room for a terminating 0: with
// capacity 4, "abcd" fails and zeroes out, while "abc" followed by zeros fits.
bool CStream::ReadFixedString(char* out, u32 capacity, u32 size) {
    if (!out || capacity == 0) return false;
    std::memset(out, 0, capacity);
    u8 chunk[kChunkBytes];
    u32 length = 0;
    bool ended = false;
    for (u32 done = 0; done < size;) {
        const u32 take = size - done < kChunkBytes ? size - done : kChunkBytes;
        if (!Read(chunk, 1, take)) {
            std::memset(out, 0, capacity);
            return false;
        }
        for (u32 k = 0; k < take && !ended; ++k) {
            if (chunk[k] == 0) {
                ended = true;
            } else if (length + 1 >= capacity) {
                std::memset(out, 0, capacity);
                return false;
            } else {
                out[length++] = static_cast<char>(chunk[k]);
            }
        }
        done += take;
    }
    return true;
}

bool CStream::WriteU8(u8 value) { return Write(&value, 1, 1); }

bool CStream::WriteU16(u16 value) {
    u8 b[2];
    StoreLE16(b, value);
    return Write(b, 1, 2);
}

bool CStream::WriteU32(u32 value) {
    u8 b[4];
    StoreLE32(b, value);
    return Write(b, 1, 4);
}

bool CStream::WriteI32(i32 value) { return WriteU32(static_cast<u32>(value)); }

bool CStream::WriteF32(f32 value) {
    u8 b[4];
    StoreF32(b, value);
    return Write(b, 1, 4);
}

bool CStream::WriteBytes(const void* in, u32 count) { return count == 0 || (in && Write(in, 1, count)); }

bool CStream::WriteU16s(const u16* in, u32 count) {
    return WriteArray(this, in, count, [](u8* p, u16 v) { StoreLE16(p, v); });
}

bool CStream::WriteChar16s(const char16_t* in, u32 count) {
    return WriteArray(this, in, count, [](u8* p, char16_t v) { StoreLE16(p, static_cast<u16>(v)); });
}

bool CStream::WriteU32s(const u32* in, u32 count) {
    return WriteArray(this, in, count, [](u8* p, u32 v) { StoreLE32(p, v); });
}

bool CStream::WriteF32s(const f32* in, u32 count) { return WriteArray(this, in, count, StoreF32); }

bool CStream::WriteFixedString(const char* text, u32 size) {
    if (!text) return false;
    // strnlen looks at no more than size + 1 bytes, just enough to tell that a text is longer than
    // size; a text of exactly size bytes is written without a 0.
    const std::size_t length = strnlen(text, std::size_t(size) + 1);
    if (length > size) return false;
    u8 zeros[64] = {};
    if (!WriteBytes(text, static_cast<u32>(length))) return false;
    // The rest is padded with zeros in pieces of at most 64: size 100 with text "abc" writes 3
    // bytes, then 64 and 33 zeros.
    for (u32 left = size - static_cast<u32>(length); left > 0;) {
        const u32 n = left < sizeof(zeros) ? left : u32(sizeof(zeros));
        if (!Write(zeros, 1, n)) return false;
        left -= n;
    }
    return true;
}

u64 CStream::Remaining() {
    // Finds the end by seeking to it and then back; a stream that can't seek, like the base
    // CStream, counts as having nothing left.
    const u32 at = Tell();
    if (!Seek(0, STREAM_SEEK_END)) return 0;
    const u32 end = Tell();
    Seek(static_cast<i32>(at), STREAM_SEEK_SET);
    return end > at ? u64(end - at) : 0;
}

bool CStream::Fits(u64 count, u64 size) {
    // The overflow test comes first so that count * size cannot wrap; past it, count 3 of size 4
    // needs 12 bytes left.
    if (size && count > (~u64(0)) / size) return false;
    return count * size <= Remaining();
}
