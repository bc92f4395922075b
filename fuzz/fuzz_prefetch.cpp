// The developer file reader over arbitrary bytes: it stores the flags only
// from a whole file of version 2, and then exactly the bytes at 1, 2, 3 and 5.
#include <vector>

#include "KestruneFormats/PrefetchFile.h"
#include "VaskUtils/Stream.h"

extern "C" int LLVMFuzzerTestOneInput(const u8* data, std::size_t size) {
    if (size > 64) return 0;
    std::vector<u8> bytes(data, data + size);
    CStream_Static stream(STREAM_READ, bytes.empty() ? nullptr : bytes.data(), static_cast<u32>(size));
    if (Failed(stream.Open())) return 0;
    PrefetchFile prefetch{7, 7, 7, 7};
    const bool whole = size >= PREFETCH_FILE_SIZE && data[0] == PREFETCH_VERSION;
    if (Succeeded(ReadPrefetch(&stream, &prefetch)) != whole) __builtin_trap();
    if (whole) {
        if (prefetch.m_bDeveloper != data[1] || prefetch.m_bWebEnabled != data[2] || prefetch.m_bPrefetch6 != data[3] ||
            prefetch.m_bForceCharsetFont != data[5]) {
            __builtin_trap();
        }
    } else if (prefetch.m_bDeveloper != 7 || prefetch.m_bForceCharsetFont != 7) {
        __builtin_trap();
    }
    return 0;
}
