#pragma once
// Little-endian fields for fixtures written by hand, and the readers' common
// checks over them: a stream cut at any length fails.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "VaskUtils/Stream.h"

namespace formatbytes {

inline std::string U8(u8 v) { return std::string(1, static_cast<char>(v)); }
inline std::string U16(u16 v) { return {static_cast<char>(v & 0xFF), static_cast<char>(v >> 8)}; }
inline std::string U32(u32 v) {
    return {static_cast<char>(v & 0xFF), static_cast<char>((v >> 8) & 0xFF), static_cast<char>((v >> 16) & 0xFF),
            static_cast<char>(v >> 24)};
}
inline std::string F32(f32 v) {
    u32 bits = 0;
    std::memcpy(&bits, &v, 4);
    return U32(bits);
}

// Runs `read` over a read stream of `bytes`.
inline Result ReadFrom(std::string bytes, const std::function<Result(CStream*)>& read) {
    CStream_Static stream(STREAM_READ, bytes.empty() ? nullptr : bytes.data(), static_cast<u32>(bytes.size()));
    if (Failed(stream.Open())) return ERR_FAIL;
    return read(&stream);
}

// Every prefix shorter than the whole fails.
inline void ExpectEveryCutFails(const std::string& whole, const std::function<Result(CStream*)>& read) {
    for (std::size_t length = 0; length < whole.size(); ++length) {
        SCOPED_TRACE("cut at " + std::to_string(length) + " of " + std::to_string(whole.size()));
        EXPECT_EQ(ReadFrom(whole.substr(0, length), read), ERR_FAIL);
    }
}

}  // namespace formatbytes
