#include <cstdio>

#include "VaskUtils/Memory.h"
#include "VaskUtils/Parameters.h"
#include "VaskUtils/Path.h"
#include "platform/File.h"

CParameters_File::CParameters_File(const char16_t* path, u32 key) {
    std::FILE* file = OpenFile(path, "rb");
    if (!file) return;
    // A failed seek or tell, an empty file or one too large to be a parameter
    // text leaves the object empty.
    u8* buffer = nullptr;
    const i64 size = FileSize(file);
    if (size > 0 && size <= i64(PARAM_MAX_TEXT_SIZE)) {
        buffer = static_cast<u8*>(MemAlloc(static_cast<std::size_t>(size)));
        if (buffer && std::fread(buffer, 1, static_cast<std::size_t>(size), file) != static_cast<std::size_t>(size)) {
            MemFree(buffer);
            buffer = nullptr;
        }
    }
    std::fclose(file);
    if (buffer) AdoptText(buffer, static_cast<u32>(size), key);
}

CParameters_File::~CParameters_File() { ReleaseText(); }
