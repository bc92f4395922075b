#pragma once
// Basic types and result codes shared by every module.
#include <cstddef>
#include <cstdint>

using u8 = std::uint8_t;
using u16 = std::uint16_t;
using u32 = std::uint32_t;
using u64 = std::uint64_t;
using i8 = std::int8_t;
using i16 = std::int16_t;
using i32 = std::int32_t;
using i64 = std::int64_t;
using f32 = float;
using f64 = double;

// A 32-bit signed result: 0 for success, negative for failure.
using Result = i32;

constexpr Result ERR_OK = 0;
constexpr Result ERR_FAIL = static_cast<Result>(0x80000001u);
constexpr Result ERR_OUTOFMEMORY = static_cast<Result>(0x80000002u);
constexpr Result ERR_INVALIDARG = static_cast<Result>(0x80000006u);
constexpr Result ERR_NODEVICE = static_cast<Result>(0x80000007u);
constexpr Result ERR_TEXTURE_MISSING = static_cast<Result>(0x80000009u);
constexpr Result ERR_NOT_POW2_VIDEO = static_cast<Result>(0x8000000cu);
constexpr Result ERR_OBJECT_CREATE = static_cast<Result>(0x8100000au);
constexpr Result ERR_FILE_NOT_FOUND = static_cast<Result>(0x8100000bu);
constexpr Result ERR_NOT_POW2 = static_cast<Result>(0x8100000cu);
constexpr Result ERR_NOT_POW2_ADDRESS = static_cast<Result>(0x8300000cu);
constexpr Result ERR_PAK_NOT_FOUND = static_cast<Result>(0x8400000bu);
constexpr Result ERR_FILE_NOT_WRITABLE = static_cast<Result>(0x8500000bu);

constexpr bool Failed(Result r) { return r < 0; }
constexpr bool Succeeded(Result r) { return r >= 0; }

// The key of scrambled parameter texts and of pack archive entry names.
constexpr u32 VASK_SCRAMBLE_KEY = 518204637u;

// Room for a path, in UTF-16 units with the terminator.
constexpr std::size_t MAX_PATH_UNITS = 260;

// The root of the engine's, the toolbox's and the game's classes.
class CRootObject {
public:
    virtual ~CRootObject() = default;
};
