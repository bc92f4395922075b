/*
 * Holds one decoded picture as an owned pixel buffer with its width, height and bits per pixel,
 * and fills it from a memory block, an archive entry or a file on disk. Each loader frees the old
 * pixels first. Decode then picks a reader by the name's extension, using either its memory form
 * or its file form. Finish turns the reader's result into the loader's result: it empties the
 * picture on a failed decode, applies the context's power-of-two rule and then shrinks the picture
 * with Reduce. Take is the only place where the pixel pointer changes owner.
 */
#include "Vask3D/3DTextureRaw.h"

#include <cstring>

#include "VaskUtils/Log.h"
#include "VaskUtils/Memory.h"
#include "VaskUtils/Path.h"
#include "VaskUtils/UtilsString.h"

// Zero is refused on its own because 0 & (0 - 1) is 0; for example 64 & 63 is 0 and passes, while
// 96 & 95 is 64 and fails.
bool IsPowerOfTwo(u32 value) { return value != 0 && (value & (value - 1)) == 0; }

// Returns 0 for every input it refuses, so callers test a single value; 256 by 256 at 24 bits
// gives 65536 * 3 = 196608 bytes.
std::size_t RawPictureBytes(u32 width, u32 height, u32 bitsPerPixel) {
    if (width == 0 || height == 0 || width > RAW_MAX_SIDE || height > RAW_MAX_SIDE) return 0;
    if (bitsPerPixel != 8 && bitsPerPixel != 16 && bitsPerPixel != 24 && bitsPerPixel != 32)
        return 0;
    std::size_t bytes = 0;
    // The pixel count cannot overflow because both sides are already capped, so only the multiply
    // by bytes per pixel is checked before the RAW_MAX_BYTES cap.
    if (!CheckedMul(std::size_t(width) * height, bitsPerPixel / 8, &bytes)) return 0;
    return bytes <= RAW_MAX_BYTES ? bytes : 0;
}

C3DTextureRaw::C3DTextureRaw(WorldContext* context) : m_pContext(context) {}

C3DTextureRaw::~C3DTextureRaw() { MemFree(m_pPixels); }

Result C3DTextureRaw::Init() { return ERR_OK; }

Result C3DTextureRaw::Free() {
    MemFree(m_pPixels);
    m_pPixels = nullptr;
    return ERR_OK;
}

// The buffer handed in becomes owned and is later freed by Free or the destructor; handing back
// the buffer already held does not free it.
void C3DTextureRaw::Take(u16 width, u16 height, u8 bitsPerPixel, u8* pixels) {
    if (m_pPixels != pixels) MemFree(m_pPixels);
    m_nWidth = width;
    m_nHeight = height;
    m_nBitsPerPixel = bitsPerPixel;
    m_pPixels = pixels;
}

Result C3DTextureRaw::CopyFrom(u16 width, u16 height, u8 bitsPerPixel, const u8* pixels) {
    // A null source or a size of zero gives no copy, yet Take still frees the old pixels and
    // stores the new sizes with a null buffer before ERR_FAIL is returned.
    const std::size_t bytes = std::size_t(width) * height * (bitsPerPixel / 8);
    u8* copy = bytes && pixels ? static_cast<u8*>(MemAlloc(bytes)) : nullptr;
    if (copy) std::memcpy(copy, pixels, bytes);
    Take(width, height, bitsPerPixel, copy);
    return copy ? ERR_OK : ERR_FAIL;
}

Result C3DTextureRaw::Attach(u16 width, u16 height, u8 bitsPerPixel, u8* pixels) {
    Take(width, height, bitsPerPixel, pixels);
    return ERR_OK;
}

// The extension is matched without regard to case. A file wins over data when both are given, and
// an unknown extension returns ERR_FAIL without touching the picture.
Result C3DTextureRaw::Decode(const char16_t* name, const void* data, std::FILE* file, u32 size) {
    using MemoryReader = Result (C3DTextureRaw::*)(const void*, u32);
    using FileReader = Result (C3DTextureRaw::*)(std::FILE*, u32);
    struct Reader {
        const char16_t* extension;
        MemoryReader fromMemory;
        FileReader fromFile;
    };
    static const Reader kReaders[] = {
        {u".tga", &C3DTextureRaw::LoadTgaFromMemory, &C3DTextureRaw::LoadTgaFromFile},
        {u".png", &C3DTextureRaw::LoadPngFromMemory, &C3DTextureRaw::LoadPngFromFile},
        {u".jpg", &C3DTextureRaw::LoadJpegFromMemory, &C3DTextureRaw::LoadJpegFromFile},
        {u".raw", &C3DTextureRaw::LoadRawFromMemory, &C3DTextureRaw::LoadRawFromFile},
    };
    const char16_t* extension = GetFileExtension(name);
    for (const Reader& reader : kReaders) {
        if (StringEqualNoCase(extension, reader.extension) != ERR_OK) continue;
        return file ? (this->*reader.fromFile)(file, size) : (this->*reader.fromMemory)(data, size);
    }
    return ERR_FAIL;
}

// The decoder's failure wins over the power-of-two rule: a picture that did not
// decode is reported as such, not as one with the wrong sides.
Result C3DTextureRaw::Finish(Result decoded, Result notPow2, const char16_t* source) {
    WorldContext* ctx = m_pContext;
    // A failed decode empties the picture so that it reads as unloaded; a null source name is
    // logged as empty text.
    if (Failed(decoded)) {
        Free();
        m_nWidth = m_nHeight = 0;
        m_nBitsPerPixel = 0;
        LogWrite(ctx->m_szLogPath, 1, u"# C3DTextureRaw: cannot decode the picture %s\n",
                 source ? source : u"");
        return decoded;
    }
    // Pixels of the wrong sides are kept, and Reduce is skipped; only the caller's chosen error
    // code is stored in the context and returned.
    if (ctx->m_bTexturePowerOfTwo && (!IsPowerOfTwo(m_nWidth) || !IsPowerOfTwo(m_nHeight))) {
        ctx->m_nLastError = notPow2;
        return notPow2;
    }
    // A failed Reduce turns into ERR_FAIL; otherwise the reader's own result passes through.
    return Failed(Reduce()) ? ERR_FAIL : decoded;
}

Result C3DTextureRaw::MakeFromAddress(const void* data, u32 size, const char16_t* name) {
    Free();
    // Null data counts as a failed decode, so Finish logs it and empties the picture.
    const Result decoded = data ? Decode(name, data, nullptr, size) : ERR_FAIL;
    return Finish(decoded, ERR_NOT_POW2_ADDRESS, name);
}

Result C3DTextureRaw::LoadFromPacker(PackerEntry* entry) {
    Free();
    // A missing entry or an entry without a file goes through Finish as a failed decode, logged
    // without a name.
    if (!entry || !entry->m_pFile) return Finish(ERR_FAIL, ERR_NOT_POW2, nullptr);
    // the shared file may have been moved by another reader since the lookup
    Result decoded = ERR_FAIL;
    // An offset of zero or less skips the seek and reads from wherever the file stands; a failed
    // seek leaves decoded at ERR_FAIL.
    if (entry->m_nDataOffset <= 0 || std::fseek(entry->m_pFile, long(entry->m_nDataOffset), SEEK_SET) == 0)
        decoded = Decode(entry->m_szName, nullptr, entry->m_pFile, entry->m_nSize);
    return Finish(decoded, ERR_NOT_POW2, entry->m_szName);
}

Result C3DTextureRaw::LoadFromFile(const char16_t* path) {
    Free();
    std::FILE* file = OpenFile(path, "rb");
    // A file that will not open is neither logged nor passed through Finish; only the context's
    // last error records it.
    if (!file) {
        m_nWidth = m_nHeight = 0;
        m_nBitsPerPixel = 0;
        m_pContext->m_nLastError = ERR_FILE_NOT_FOUND;
        return ERR_FILE_NOT_FOUND;
    }
    Result decoded = ERR_FAIL;
    // The size is measured by seeking to the end. An ftell failure (-1) or a length above 32 bits
    // leaves decoded at ERR_FAIL, and the reader always starts at offset 0.
    if (std::fseek(file, 0, SEEK_END) == 0) {
        const long length = std::ftell(file);
        if (length >= 0 && u64(length) <= 0xFFFFFFFFu && std::fseek(file, 0, SEEK_SET) == 0)
            decoded = Decode(path, nullptr, file, u32(length));
    }
    // The file is closed before Finish on every path, because readers take all they need during
    // Decode.
    std::fclose(file);
    return Finish(decoded, ERR_NOT_POW2, path);
}

Result C3DTextureRaw::SaveToFile(const char16_t* path, u8 topDown) {
    // Only .png paths can be saved; any other extension, or a null path, returns ERR_FAIL.
    if (!path || StringEqualNoCase(GetFileExtension(path), u".png") != ERR_OK) return ERR_FAIL;
    return SavePng(m_nWidth, m_nHeight, m_nBitsPerPixel, m_pPixels, path, topDown);
}

Result C3DTextureRaw::Reduce() {
    const WorldContext* ctx = m_pContext;
    // Acting only when the context's limits and both sides are powers of two makes every divide
    // below exact; in any other case the picture stays as it is and the result is ERR_OK.
    if (!IsPowerOfTwo(ctx->m_nMaxTextureWidth) || !IsPowerOfTwo(ctx->m_nMaxTextureHeight) ||
        !IsPowerOfTwo(m_nWidth) || !IsPowerOfTwo(m_nHeight))
        return ERR_OK;
    const u32 pixelBytes = m_nBitsPerPixel / 8u;
    if (!m_pPixels || pixelBytes == 0 || pixelBytes > 4) return ERR_OK;

    u32 targetWidth = m_nWidth;
    u32 targetHeight = m_nHeight;
    // For example, 512x256 with a shift of 2 becomes 128x64, and a shift of 16 or more would give
    // 0, which becomes 1.
    if (const u32 shift = ctx->m_nTextureReduceShift) {
        m_nReduceShift = u8(shift);
        // a side never shrinks below one pixel
        targetWidth = shift < 16 ? targetWidth >> shift : 0;
        targetHeight = shift < 16 ? targetHeight >> shift : 0;
        if (targetWidth == 0) targetWidth = 1;
        if (targetHeight == 0) targetHeight = 1;
    }
    if (targetWidth > ctx->m_nMaxTextureWidth || targetHeight > ctx->m_nMaxTextureHeight) {
        if (targetWidth > ctx->m_nMaxTextureWidth) targetWidth = ctx->m_nMaxTextureWidth;
        if (targetHeight > ctx->m_nMaxTextureHeight) targetHeight = ctx->m_nMaxTextureHeight;
    }
    // Both targets are at most the source sides, so fx and fy are powers of two of at least 1; 512
    // reduced to 128 gives fx = 4.
    const u32 fx = m_nWidth / targetWidth;
    const u32 fy = m_nHeight / targetHeight;
    if (fx == 1 && fy == 1) return ERR_OK;

    u8* reduced = static_cast<u8*>(MemAlloc(std::size_t(targetWidth) * targetHeight * pixelBytes));
    // When allocation fails, the original pixels and sizes stay untouched.
    if (!reduced) return ERR_FAIL;
    const std::size_t rowBytes = std::size_t(m_nWidth) * pixelBytes;
    // Each output byte is the truncated mean of the same channel over an fx by fy box; with 2x2
    // values 10, 20, 30 and 41, the sum 101 / 4 gives 25.
    const u32 box = fx * fy;
    u8* out = reduced;
    for (u32 y = 0; y < targetHeight; ++y) {
        for (u32 x = 0; x < targetWidth; ++x) {
            for (u32 c = 0; c < pixelBytes; ++c) {
                u64 sum = 0;
                for (u32 j = 0; j < fy; ++j) {
                    const u8* row = m_pPixels + (std::size_t(y) * fy + j) * rowBytes;
                    for (u32 i = 0; i < fx; ++i) sum += row[(std::size_t(x) * fx + i) * pixelBytes + c];
                }
                *out++ = u8(sum / box);
            }
        }
    }
    // The bits per pixel stay the same; only the buffer and the two sides change.
    MemFree(m_pPixels);
    m_pPixels = reduced;
    m_nWidth = u16(targetWidth);
    m_nHeight = u16(targetHeight);
    return ERR_OK;
}
