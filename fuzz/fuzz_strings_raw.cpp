// String tables over arbitrary bytes: the table reader, then every lookup and
// an edit of what it accepted.
#include <cstddef>

#include "Vask3D_ToolBox/StringsRaw.h"
#include "VaskUtils/UtilsString.h"

extern "C" int LLVMFuzzerTestOneInput(const u8* data, std::size_t size) {
    if (size > (1u << 16)) return 0;
    CStream_Static stream(STREAM_READ, const_cast<u8*>(data), static_cast<u32>(size));
    if (Failed(stream.Open())) return 0;
    CStringsRaw table(nullptr);
    if (Failed(table.LoadFromStream(&stream))) return 0;
    std::size_t sum = 0;
    for (u32 i = 0; i <= table.m_nCount; ++i) sum += StringLength(table.Get(i)) + table.GetLength(i);
    volatile std::size_t kept = sum;  // so that the lookups are not optimised away
    (void)kept;
    if (table.m_nCount) {
        table.Replace(u"fuzz", table.m_nCount - 1);
        table.Remove(0);
    }
    return 0;
}
