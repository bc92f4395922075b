#pragma once
// The engine's in-memory picture: uncompressed pixels, rows bottom first,
// channels red, green, blue, alpha (grey, alpha at 16 bits). Every texture is
// decoded into one before the renderer makes its surface from it.
#include <cstdio>

#include "Vask3D/WorldContext.h"

// True for 1, 2, 4, ..., 2^31; 0 is not a power of two.
bool IsPowerOfTwo(u32 value);

// Largest side any decoder accepts; a header claiming more is refused before
// anything is allocated.
constexpr u32 RAW_MAX_SIDE = 16384;
// Largest pixel buffer a decoder allocates (a 8192 x 8192 RGBA picture).
constexpr std::size_t RAW_MAX_BYTES = std::size_t(256) << 20;

// Size of the fixed ".raw" picture: 256 x 256 RGB.
constexpr u32 RAW_PICTURE_BYTES = 256 * 256 * 3;

// The pixel buffer size of a picture, or 0 when a side or the depth is out of
// range or the buffer would exceed RAW_MAX_BYTES.
std::size_t RawPictureBytes(u32 width, u32 height, u32 bitsPerPixel);

class C3DTextureRaw : public CRootObject {
public:
    explicit C3DTextureRaw(WorldContext* context);
    // Frees the pixels, so that no user has to remember Free.
    ~C3DTextureRaw() override;
    C3DTextureRaw(const C3DTextureRaw&) = delete;
    C3DTextureRaw& operator=(const C3DTextureRaw&) = delete;

    virtual Result Init();
    // Releases the pixels; width, height and depth stay.
    virtual Result Free();
    virtual Result CopyFrom(u16 width, u16 height, u8 bitsPerPixel, const u8* pixels);
    // Takes over a MemAlloc'ed buffer without copying.
    virtual Result Attach(u16 width, u16 height, u8 bitsPerPixel, u8* pixels);
    // The three sources; the name's extension (.tga, .png, .jpg, .raw) picks
    // the decoder. A previous picture is released first.
    virtual Result MakeFromAddress(const void* data, u32 size, const char16_t* name);
    virtual Result LoadFromPacker(PackerEntry* entry);
    virtual Result LoadFromFile(const char16_t* path);
    // PNG only; topDown 0 means the buffer is bottom row first.
    virtual Result SaveToFile(const char16_t* path, u8 topDown);

    // Shrinks to the renderer's limits and the context's reduce shift.
    Result Reduce();

    // The decoders. File readers read at most `size` bytes from the file's
    // current position.
    Result LoadTgaFromFile(std::FILE* file, u32 size);
    Result LoadTgaFromMemory(const void* data, u32 size);
    Result LoadPngFromFile(std::FILE* file, u32 size);
    Result LoadPngFromMemory(const void* data, u32 size);
    Result LoadJpegFromFile(std::FILE* file, u32 limit);
    Result LoadJpegFromMemory(const void* data, u32 size);
    Result LoadRawFromFile(std::FILE* file, u32 size);
    Result LoadRawFromMemory(const void* data, u32 size);
    // The one writer.
    Result SavePng(u16 width, u16 height, u8 bitsPerPixel, const u8* pixels, const char16_t* path,
                   u8 topDown);

    WorldContext* m_pContext;
    u8 m_nBitsPerPixel = 0;
    u16 m_nWidth = 0;
    u16 m_nHeight = 0;
    u8 m_nReduceShift = 0;
    u8* m_pPixels = nullptr;  // owned, MemAlloc'ed

private:
    // Decodes by the name's extension from memory or from an open file.
    Result Decode(const char16_t* name, const void* data, std::FILE* file, u32 size);
    Result Finish(Result decoded, Result notPow2, const char16_t* source);
    void Take(u16 width, u16 height, u8 bitsPerPixel, u8* pixels);
};
