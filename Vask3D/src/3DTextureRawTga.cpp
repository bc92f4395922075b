// The engine's own readers: TGA (true colour, plain and run-length) and the
// fixed-size ".raw" picture.
#include <cstring>

#include "ImageBlock.h"
#include "Vask3D/3DTextureRaw.h"
#include "VaskUtils/Bytes.h"
#include "VaskUtils/Memory.h"

namespace {

// The first 12 header bytes are compared byte for byte with one of these two tables, and only the
// byte at index 2 tells them apart; any other header is refused.
constexpr u8 kTgaPlain[12] = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0};
constexpr u8 kTgaRunLength[12] = {0, 0, 10, 0, 0, 0, 0, 0, 0, 0, 0, 0};
// Width, height and depth are read from bytes 12, 14 and 16, and pixel data begins right after
// this header.
constexpr u32 kTgaHeaderBytes = 18;

// Stored pixels are blue, green, red (alpha); the image holds red first.
inline void SwapRedBlue(u8* pixels, std::size_t count, u32 pixelBytes) {
    for (std::size_t i = 0; i < count; ++i, pixels += pixelBytes) {
        const u8 b = pixels[0];
        pixels[0] = pixels[2];
        pixels[2] = b;
    }
}

}  // namespace

// Returns a new block of exactly size bytes, read from the file's current position and owned by
// the caller, or null; a short read frees the block.
u8* ReadImageBlock(std::FILE* file, u32 size) {
    if (!file || size == 0 || size > IMAGE_MAX_FILE_BYTES) return nullptr;
    u8* block = static_cast<u8*>(MemAlloc(size));
    if (block && std::fread(block, 1, size, file) != size) {
        MemFree(block);
        return nullptr;
    }
    return block;
}

Result C3DTextureRaw::LoadTgaFromMemory(const void* data, u32 size) {
    const u8* in = static_cast<const u8*>(data);
    if (!in || size < kTgaHeaderBytes) return ERR_FAIL;
    const bool runLength = std::memcmp(in, kTgaRunLength, 12) == 0;
    if (!runLength && std::memcmp(in, kTgaPlain, 12) != 0) return ERR_FAIL;
    const u32 width = LoadLE16(in + 12);
    const u32 height = LoadLE16(in + 14);
    const u32 depth = in[16];
    // Only 24- and 32-bit pixels are accepted, and RawPictureBytes also caps the sides and the
    // total.
    if (width == 0 || height == 0 || (depth != 24 && depth != 32)) return ERR_FAIL;
    const std::size_t bytes = RawPictureBytes(width, height, depth);
    if (bytes == 0) return ERR_FAIL;
    const u32 pixelBytes = depth / 8;
    const std::size_t pixelCount = std::size_t(width) * height;
    const u8* cursor = in + kTgaHeaderBytes;
    const u8* end = in + size;

    // Refuse what the block cannot hold before allocating for it: a plain
    // picture stores every pixel, a run-length one at least one packet per 128.
    const std::size_t least =
        runLength ? (pixelCount + 127) / 128 * (1 + pixelBytes) : bytes;
    // For example, a 256x256 24-bit run-length picture needs at least 512 packets of 4 bytes,
    // which is 2048 bytes.
    if (std::size_t(end - cursor) < least) return ERR_FAIL;

    u8* pixels = static_cast<u8*>(MemAlloc(bytes));
    if (!pixels) {
        m_pContext->m_nLastError = ERR_OUTOFMEMORY;
        return ERR_FAIL;
    }
    if (!runLength) {
        // Any data after the last pixel is ignored.
        std::memcpy(pixels, cursor, bytes);
        SwapRedBlue(pixels, pixelCount, pixelBytes);
    } else {
        std::size_t written = 0;
        while (written < pixelCount) {
            if (cursor == end) break;
            const u8 header = *cursor++;
            // A header of 128 or more starts a run of header - 127 copies of one stored pixel, so
            // 131 gives 4 copies; a smaller one starts a raw packet, so 5 gives 6 pixels, or 18
            // bytes at 24 bits.
            const std::size_t count = header >= 128 ? header - 127u : header + 1u;
            const std::size_t stored = header >= 128 ? pixelBytes : count * pixelBytes;
            // A packet that overruns the picture or the block stops decoding, which is refused
            // below.
            if (count > pixelCount - written || std::size_t(end - cursor) < stored) break;
            u8* out = pixels + written * pixelBytes;
            if (header >= 128) {
                for (std::size_t i = 0; i < count; ++i) std::memcpy(out + i * pixelBytes, cursor, pixelBytes);
            } else {
                std::memcpy(out, cursor, stored);
            }
            SwapRedBlue(out, count, pixelBytes);
            cursor += stored;
            written += count;
        }
        // A picture that is not complete is freed, leaving the held picture unchanged.
        if (written < pixelCount) {
            MemFree(pixels);
            return ERR_FAIL;
        }
    }
    Take(u16(width), u16(height), u8(depth), pixels);
    return ERR_OK;
}

Result C3DTextureRaw::LoadTgaFromFile(std::FILE* file, u32 size) {
    return DecodeImageBlock(file, size,
                            [this](const u8* block, u32 n) { return LoadTgaFromMemory(block, n); });
}

Result C3DTextureRaw::LoadRawFromMemory(const void* data, u32 size) {
    // The block must hold exactly RAW_PICTURE_BYTES with no header; it is copied as it is, with no
    // channel swap, as 256x256 at 24 bits.
    if (!data || size != RAW_PICTURE_BYTES) return ERR_FAIL;
    u8* pixels = static_cast<u8*>(MemAlloc(RAW_PICTURE_BYTES));
    if (!pixels) {
        m_pContext->m_nLastError = ERR_OUTOFMEMORY;
        return ERR_FAIL;
    }
    std::memcpy(pixels, data, RAW_PICTURE_BYTES);
    Take(256, 256, 24, pixels);
    return ERR_OK;
}

Result C3DTextureRaw::LoadRawFromFile(std::FILE* file, u32 size) {
    if (size != RAW_PICTURE_BYTES) return ERR_FAIL;
    // The block read from the file becomes the pixel buffer directly, with no second copy.
    u8* pixels = ReadImageBlock(file, size);
    if (!pixels) return ERR_FAIL;
    Take(256, 256, 24, pixels);
    return ERR_OK;
}
