// The menu dialog raw file over arbitrary bytes: the raw header check, then
// the menus manager's part of the body, read from memory.
#include <cstring>
#include <vector>

#include "StubMenus.h"
#include "Vask3D/WorldContext.h"
#include "VaskUtils/RawFile.h"
#include "VaskUtils/Stream.h"

extern "C" int LLVMFuzzerTestOneInput(const u8* data, std::size_t size) {
    if (size > (1u << 12)) return 0;
    static WorldContext* context = new WorldContext();
    static CStubMenus* menus = new CStubMenus(context);
    // The stream reads from a buffer of its own, exactly as large as the input.
    std::vector<u8> bytes(data, data + size);
    CStream_Static stream(STREAM_READ, bytes.empty() ? nullptr : bytes.data(), static_cast<u32>(size));
    if (Failed(stream.Open())) return 0;
    if (ReadRawHeader(&stream, 325, "Kestrune") == RAW_HEADER_OK) {
        menus->m_fFrameBorder = 0.0f;
        menus->m_nClickSound = 0xFFFF;
        // The magic text may run on after its terminator: the body starts where the header ends.
        const u32 header = stream.Tell();
        const Result r = menus->LoadFromStream(&stream);
        // A read either takes all six bytes or reports the short body.
        if (Succeeded(r) != (size >= header + 6)) __builtin_trap();
        if (Succeeded(r)) {
            f32 border;
            std::memcpy(&border, data + header, 4);
            if (std::memcmp(&border, &menus->m_fFrameBorder, 4) != 0) __builtin_trap();
        }
    }
    stream.Close();
    return 0;
}
