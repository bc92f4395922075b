#pragma once
// The bytes a format's writer puts into a stream, for round trips and for
// comparing with fixtures built by hand, and a read stream over given bytes.
#include <cstring>
#include <functional>
#include <initializer_list>
#include <string>
#include <utility>

#include "VaskUtils/Bytes.h"
#include "VaskUtils/Stream.h"

namespace vasktest {

// "<failed>" when the writer returns false.
inline std::string StreamBytes(const std::function<bool(CStream*)>& write) {
    CStream_Static stream(STREAM_WRITE | STREAM_NO_BUFFER | STREAM_GROWABLE, nullptr, 0);
    if (Failed(stream.Open()) || !write(&stream)) return "<failed>";
    return std::string(reinterpret_cast<const char*>(stream.GetData()), stream.GetSize());
}

// Bytes given as numbers, for fixtures written out byte by byte.
inline std::string Bytes(std::initializer_list<int> values) {
    std::string s;
    for (int v : values) s += static_cast<char>(v);
    return s;
}

// A little-endian 32-bit field, and a float's bits as one.
inline std::string LE32(u32 v) {
    char b[4];
    StoreLE32(b, v);
    return std::string(b, 4);
}
inline std::string F32(f32 v) {
    u32 bits = 0;
    std::memcpy(&bits, &v, 4);
    return LE32(bits);
}

// A read stream over its own copy of the bytes.
struct ReadStream {
    explicit ReadStream(std::string data)
        : bytes(std::move(data)), stream(STREAM_READ, bytes.data(), static_cast<u32>(bytes.size())) {
        stream.Open();
    }
    std::string bytes;
    CStream_Static stream;
};

}  // namespace vasktest
