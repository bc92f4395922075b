// PNG through libpng: reading from memory (file readers take their bytes as a
// block first) and the engine's one picture writer.
#include <png.h>

#include <csetjmp>
#include <cstring>

#include "ImageBlock.h"
#include "Vask3D/3DTextureRaw.h"
#include "VaskUtils/Log.h"
#include "VaskUtils/Memory.h"
#include "VaskUtils/Path.h"

// The memory reader's I/O record.
struct PngMemorySource {
    // Start of the caller's block, which is not owned here.
    const u8* m_pData;
    // Total bytes in the block.
    u32 m_nSize;
    // Read offset, which never exceeds m_nSize, so the subtraction in the read callback cannot
    // wrap.
    u32 m_nPosition;
};

// Never reads past the block: a short block is a libpng error.
void PngMemoryRead(png_structp png, png_bytep out, png_size_t length) {
    auto* source = static_cast<PngMemorySource*>(png_get_io_ptr(png));
    // png_error does not return, so the copy below only runs for a request the block can satisfy
    // in full.
    if (length > source->m_nSize - source->m_nPosition) png_error(png, "picture data ends early");
    std::memcpy(out, source->m_pData + source->m_nPosition, length);
    source->m_nPosition += u32(length);
}

namespace {

// libpng's messages go to the log instead of standard error; errors jump
// back to the reader or writer that armed the jump buffer.
void PngError(png_structp png, png_const_charp message) {
    // The error pointer is the context's log path passed when the struct was created; a null path
    // skips the log line.
    auto* logPath = static_cast<const char16_t*>(png_get_error_ptr(png));
    if (logPath)
        LogWrite(logPath, 1, u"# PNG: %hs\n", message ? message : "error");
    // Jumps to the setjmp armed by whichever reader or writer owns this struct.
    png_longjmp(png, 1);
}
void PngWarning(png_structp, png_const_charp) {}

}  // namespace

Result C3DTextureRaw::LoadPngFromMemory(const void* data, u32 size) {
    const u8* bytes = static_cast<const u8*>(data);
    // Only the first signature byte is compared here, as a cheap early refusal made before any
    // libpng object is created.
    if (!bytes || size < 1 || png_sig_cmp(bytes, 0, 1) != 0) return ERR_FAIL;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING,
                                             const_cast<char16_t*>(m_pContext->m_szLogPath),
                                             PngError, PngWarning);
    if (!png) return ERR_FAIL;
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        return ERR_FAIL;
    }
    PngMemorySource source{bytes, size, 0};
    // These are volatile because they change after setjmp and are read again after a jump back to
    // it.
    u8* volatile pixels = nullptr;
    png_bytep* volatile rows = nullptr;
    volatile Result result = ERR_FAIL;
    // Every libpng error lands here; result stays ERR_FAIL unless the out-of-memory path set it.
    if (setjmp(png_jmpbuf(png))) {
        MemFree(rows);
        MemFree(pixels);
        png_destroy_read_struct(&png, &info, nullptr);
        return result;
    }
    // Headers wider or taller than RAW_MAX_SIDE now fail inside png_read_info, before anything is
    // allocated for them.
    png_set_user_limits(png, RAW_MAX_SIDE, RAW_MAX_SIDE);
    png_set_read_fn(png, &source, PngMemoryRead);
    png_read_info(png, info);

    const int bitDepth = png_get_bit_depth(png, info);
    const int colorType = png_get_color_type(png, info);
    // These transforms bring every format to 8 bits per channel: palettes become RGB, low-bit gray
    // is expanded, tRNS becomes an alpha channel, 16-bit is stripped and packed pixels are split.
    if (colorType == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
    if (colorType == PNG_COLOR_TYPE_GRAY && bitDepth < 8) png_set_expand_gray_1_2_4_to_8(png);
    if (png_get_valid(png, info, PNG_INFO_tRNS)) png_set_tRNS_to_alpha(png);
    if (bitDepth == 16)
        png_set_strip_16(png);
    else if (bitDepth < 8)
        png_set_packing(png);
    // Interlace handling lets the single png_read_image call run all passes; png_read_update_info
    // makes the IHDR values below describe the transformed output.
    png_set_interlace_handling(png);
    png_read_update_info(png, info);

    png_uint_32 width = 0, height = 0;
    int depth = 0, outType = 0;
    png_get_IHDR(png, info, &width, &height, &depth, &outType, nullptr, nullptr, nullptr);
    u32 channels = 0;
    // A palette picture with tRNS comes out as RGB_ALPHA, giving 4 channels and 32 bits per pixel.
    switch (outType) {
        case PNG_COLOR_TYPE_GRAY: channels = 1; break;
        case PNG_COLOR_TYPE_RGB: channels = 3; break;
        case PNG_COLOR_TYPE_GRAY_ALPHA: channels = 2; break;
        case PNG_COLOR_TYPE_RGB_ALPHA: channels = 4; break;
        default: break;
    }
    const std::size_t total = RawPictureBytes(width, height, channels * 8);
    // Checking the row bytes ensures libpng writes exactly one stride per row, which is what the
    // buffer was sized for.
    if (depth != 8 || total == 0 || png_get_rowbytes(png, info) != std::size_t(width) * channels)
        png_error(png, "picture size or format not supported");
    pixels = static_cast<u8*>(MemAlloc(total));
    // Rows are allocated only when pixels were, so either failure ends up at the single !rows
    // branch.
    rows = pixels ? static_cast<png_bytep*>(MemAlloc(height * sizeof(png_bytep))) : nullptr;
    if (!rows) {
        m_pContext->m_nLastError = ERR_OUTOFMEMORY;
        result = ERR_OUTOFMEMORY;
        png_longjmp(png, 1);
    }
    // the file's top row becomes the buffer's last row
    const std::size_t stride = std::size_t(width) * channels;
    // With a height of 4, rows[0] points at buffer row 3 and rows[3] at buffer row 0.
    for (png_uint_32 i = 0; i < height; ++i) rows[i] = pixels + (height - 1 - i) * stride;
    png_read_image(png, rows);
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    MemFree(rows);
    // The previous picture is replaced only here, after a full successful decode.
    Take(u16(width), u16(height), u8(channels * 8), pixels);
    return ERR_OK;
}

Result C3DTextureRaw::LoadPngFromFile(std::FILE* file, u32 size) {
    // The lambda routes the block to LoadPngFromMemory, so file and memory sources share one
    // decoder.
    return DecodeImageBlock(file, size,
                            [this](const u8* block, u32 n) { return LoadPngFromMemory(block, n); });
}

// Works on any buffer, not only this object's. Depths map to gray (8), gray and alpha (16), RGB
// (24) and RGB with alpha (32), always at 8 bits per channel.
Result C3DTextureRaw::SavePng(u16 width, u16 height, u8 bitsPerPixel, const u8* pixels,
                              const char16_t* path, u8 topDown) {
    // Other depths would make libpng read rows the buffer does not hold.
    if (!pixels || RawPictureBytes(width, height, bitsPerPixel) == 0) return ERR_FAIL;
    std::FILE* file = OpenFile(path, "wb");
    // A path that cannot be opened for writing records ERR_FILE_NOT_WRITABLE in the context.
    if (!file) {
        m_pContext->m_nLastError = ERR_FILE_NOT_WRITABLE;
        return ERR_FILE_NOT_WRITABLE;
    }
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING,
                                              const_cast<char16_t*>(m_pContext->m_szLogPath),
                                              PngError, PngWarning);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        std::fclose(file);
        return ERR_FAIL;
    }
    png_bytep* volatile rows = nullptr;
    // Any libpng error while writing frees the rows, closes the file and returns ERR_FAIL.
    if (setjmp(png_jmpbuf(png))) {
        MemFree(rows);
        png_destroy_write_struct(&png, &info);
        std::fclose(file);
        return ERR_FAIL;
    }
    int colorType = PNG_COLOR_TYPE_GRAY;
    switch (bitsPerPixel) {
        case 16: colorType = PNG_COLOR_TYPE_GRAY_ALPHA; break;
        case 24: colorType = PNG_COLOR_TYPE_RGB; break;
        case 32: colorType = PNG_COLOR_TYPE_RGB_ALPHA; break;
        default: break;
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, width, height, 8, colorType, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    rows = static_cast<png_bytep*>(MemAlloc(height * sizeof(png_bytep)));
    if (!rows) png_error(png, "out of memory");
    const std::size_t stride = std::size_t(width) * (bitsPerPixel / 8);
    // A nonzero topDown writes buffer rows in order. Zero treats the first buffer row as the
    // bottom, matching the readers; with a height of 3, file row 0 comes from buffer row 2.
    for (u32 i = 0; i < height; ++i)
        rows[i] = const_cast<u8*>(pixels) + (topDown ? i : height - 1u - i) * stride;
    png_write_image(png, rows);
    png_write_end(png, nullptr);
    MemFree(rows);
    rows = nullptr;
    png_destroy_write_struct(&png, &info);
    // a failed flush is a lost picture, not a success
    return std::fclose(file) == 0 ? ERR_OK : ERR_FAIL;
}
