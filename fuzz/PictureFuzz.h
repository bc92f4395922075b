#pragma once
// One picture reader over arbitrary bytes, from memory and from a file limited
// to part of it (as an archive entry followed by the next one), then the
// power-of-two rule and reduction on whatever decoded.
#include <cstdio>
#include <memory>

#include "Vask3D/3DTextureRaw.h"

// `data` must end where its allocation ends, so that a read past the input
// is caught: the fuzzer's own buffer, or one allocated to the input's size.
inline void FuzzPicture(const u8* data, std::size_t size, const char16_t* name) {
    if (size < 2 || size > (1u << 20)) return;
    static bool quiet = [] { return std::freopen("/dev/null", "w", stdout) != nullptr; }();
    (void)quiet;
    auto context = std::make_unique<WorldContext>();
    // the first byte picks the reduction, so that decoded pictures are reduced too
    const u8 knobs = data[0];
    context->m_nTextureReduceShift = knobs & 3;
    context->m_nMaxTextureWidth = context->m_nMaxTextureHeight = (knobs & 4) ? 16 : 0;
    context->m_bTexturePowerOfTwo = (knobs >> 3) & 1;
    const u8* bytes = data + 1;
    const std::size_t length = size - 1;

    {
        C3DTextureRaw image(context.get());
        image.MakeFromAddress(bytes, u32(length), name);
    }
    // read only ("rb"): the stream never writes into the input
    std::FILE* file = fmemopen(const_cast<u8*>(bytes), length, "rb");
    if (!file) return;
    PackerEntry entry;
    entry.m_pFile = file;
    // the entry leaves out the input's last bytes, which stand for the next entry
    entry.m_nSize = u32(length - (knobs >> 4) % length);
    for (std::size_t i = 0; name[i] && i + 1 < std::size(entry.m_szName); ++i) entry.m_szName[i] = name[i];
    {
        C3DTextureRaw image(context.get());
        image.LoadFromPacker(&entry);
    }
    std::fclose(file);
}
