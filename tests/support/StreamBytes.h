#pragma once
// The bytes a format's writer puts into a stream, for round trips and for
// comparing with fixtures built by hand, and a read stream over given bytes.
#include <functional>
#include <string>
#include <utility>

#include "VaskUtils/Stream.h"

namespace vasktest {

// "<failed>" when the writer returns false.
inline std::string StreamBytes(const std::function<bool(CStream*)>& write) {
    CStream_Static stream(STREAM_WRITE | STREAM_NO_BUFFER | STREAM_GROWABLE, nullptr, 0);
    if (Failed(stream.Open()) || !write(&stream)) return "<failed>";
    return std::string(reinterpret_cast<const char*>(stream.GetData()), stream.GetSize());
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
