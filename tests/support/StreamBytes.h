#pragma once
// The bytes a format's writer puts into a stream, for round trips and for
// comparing with fixtures built by hand.
#include <functional>
#include <string>

#include "VaskUtils/Stream.h"

namespace vasktest {

// "<failed>" when the writer returns false.
inline std::string StreamBytes(const std::function<bool(CStream*)>& write) {
    CStream_Static stream(STREAM_WRITE | STREAM_NO_BUFFER | STREAM_GROWABLE, nullptr, 0);
    if (Failed(stream.Open()) || !write(&stream)) return "<failed>";
    return std::string(reinterpret_cast<const char*>(stream.GetData()), stream.GetSize());
}

}  // namespace vasktest
