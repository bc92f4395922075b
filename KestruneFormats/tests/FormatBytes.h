#pragma once
// Little-endian fields for fixtures written by hand, and the readers' and
// writers' common checks over them: a stream cut at any length fails, and a
// writer refuses what its reader would refuse or misread.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <initializer_list>
#include <limits>
#include <string>

#include "KestruneFormats/LevelPart.h"
#include "StreamBytes.h"
#include "VaskUtils/Stream.h"

namespace formatbytes {

inline std::string U8(u8 v) { return std::string(1, static_cast<char>(v)); }
inline std::string U16(u16 v) { return {static_cast<char>(v & 0xFF), static_cast<char>(v >> 8)}; }
inline std::string U32(u32 v) { return vasktest::LE32(v); }
using vasktest::F32;

// A name field: the text, then zero padding.
inline std::string Name(const std::string& text) { return text + std::string(LEVEL_NAME_SIZE - text.size(), '\0'); }

inline constexpr f32 kNaN = std::numeric_limits<f32>::quiet_NaN();

// A record entry's 10 bytes: id, flag, second value, done.
inline std::string Entry(u32 id, u8 flag, u32 second, u8 done) { return U32(id) + U8(flag) + U32(second) + U8(done); }

inline void ExpectEntry(const RecordEntry& e, u32 id, u8 flag, u32 second, u8 done) {
    EXPECT_EQ(e.m_nId, id);
    EXPECT_EQ(e.m_bFlag, flag);
    EXPECT_EQ(e.m_nSecond, second);
    EXPECT_EQ(e.m_bDone, done);
}

// An action list: u8 count, then each value in `width` bytes.
inline std::string ListOf(u32 width, std::initializer_list<u32> values) {
    std::string b = U8(static_cast<u8>(values.size()));
    for (u32 v : values) b += width == 1 ? U8(static_cast<u8>(v)) : width == 2 ? U16(static_cast<u16>(v)) : U32(v);
    return b;
}
inline std::string List8(std::initializer_list<u32> values) { return ListOf(1, values); }
inline std::string List16(std::initializer_list<u32> values) { return ListOf(2, values); }
inline std::string List32(std::initializer_list<u32> values) { return ListOf(4, values); }

// Runs `read` over a read stream of `bytes`.
inline Result ReadFrom(std::string bytes, const std::function<Result(CStream*)>& read) {
    CStream_Static stream(STREAM_READ, bytes.empty() ? nullptr : bytes.data(), static_cast<u32>(bytes.size()));
    if (Failed(stream.Open())) return ERR_FAIL;
    return read(&stream);
}

// The stream's position after `read` succeeded over `bytes` with more bytes
// following; 0xFFFFFFFF when it failed.
inline u32 PositionAfter(const std::string& bytes, const std::function<Result(CStream*)>& read) {
    u32 at = 0xFFFFFFFF;
    const Result r = ReadFrom(bytes + "next part", [&](CStream* s) {
        const Result result = read(s);
        at = s->Tell();
        return result;
    });
    return r == ERR_OK ? at : 0xFFFFFFFF;
}

// Every prefix shorter than the whole fails.
inline void ExpectEveryCutFails(const std::string& whole, const std::function<Result(CStream*)>& read) {
    for (std::size_t length = 0; length < whole.size(); ++length) {
        SCOPED_TRACE("cut at " + std::to_string(length) + " of " + std::to_string(whole.size()));
        EXPECT_EQ(ReadFrom(whole.substr(0, length), read), ERR_FAIL);
    }
}

// One way to harm a value read from good bytes.
template <class T>
struct Damage {
    const char* label;
    void (*damage)(T*);
};

// Each case harms a fresh value from `read`; `write` refuses every one.
template <class T>
void ExpectDamagedWritesFail(std::initializer_list<Damage<T>> cases, const std::function<Result(T*)>& read,
                             const std::function<Result(CStream*, const T&)>& write) {
    for (const Damage<T>& c : cases) {
        SCOPED_TRACE(c.label);
        T value;
        ASSERT_EQ(read(&value), ERR_OK);
        c.damage(&value);
        CStream_Static stream(STREAM_WRITE | STREAM_NO_BUFFER | STREAM_GROWABLE, nullptr, 0);
        ASSERT_EQ(stream.Open(), ERR_OK);
        EXPECT_EQ(write(&stream, value), ERR_FAIL);
    }
}

}  // namespace formatbytes
