/*
 * Decodes PNG or JPEG bytes held in memory into a Picture of 8-bit channels, the file's first row
 * stored last. Each decoder turns a library error into a jump back to its setjmp, frees the
 * library state and returns false, possibly leaving out partly filled. PNG bytes come through a
 * read callback that advances a Reader cursor; JPEG bytes come through jpeg_mem_src.
 */
#pragma once
// The benchmarks' direct decodes: what a program without the engine writes,
// libpng and libjpeg called on a file's bytes in memory. Rows are stored
// bottom-up, as OpenGL takes them.
#include <png.h>

#include <algorithm>
#include <csetjmp>
#include <cstddef>
#include <cstdint>
#include <cstdio>
// jpeglib.h needs size_t and FILE declared first
#include <jpeglib.h>

#include <vector>

namespace benchdecode {

struct Picture {
    std::vector<std::uint8_t> pixels;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    // Taken after the transforms, e.g. 4 for a palette PNG with transparency, 3 for a colour JPEG.
    std::uint32_t channels = 0;  // 1 to 4, 8 bits each
};

// False for bytes that are no PNG picture.
inline bool DecodePng(const std::uint8_t* data, std::size_t size, Picture* out) {
    struct Reader {
        const std::uint8_t* data;
        std::size_t size, position;
    } reader{data, size, 0};
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!info) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        return false;
    }
    std::vector<png_bytep> rows;
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    png_set_read_fn(png, &reader, [](png_structp p, png_bytep bytes, png_size_t n) {
        auto* r = static_cast<Reader*>(png_get_io_ptr(p));
        // Since position never passes size, the subtraction cannot wrap; a read past the end jumps
        // to the setjmp branch.
        if (n > r->size - r->position) png_error(p, "short");
        std::copy(r->data + r->position, r->data + r->position + n, bytes);
        r->position += n;
    });
    png_read_info(png, info);
    // Expands palettes, low-bit grey and tRNS transparency to full 8-bit channels; strip_16 then
    // halves 16-bit samples, so every channel is one byte.
    png_set_expand(png);
    png_set_strip_16(png);
    png_read_update_info(png, info);
    out->width = png_get_image_width(png, info);
    out->height = png_get_image_height(png, info);
    out->channels = png_get_channels(png, info);
    const std::size_t stride = png_get_rowbytes(png, info);
    out->pixels.resize(stride * out->height);
    rows.resize(out->height);
    // File row i goes to stored row height-1-i: with height 3, row 0 lands at offset 2*stride.
    for (std::uint32_t i = 0; i < out->height; ++i) rows[i] = out->pixels.data() + (out->height - 1 - i) * stride;
    png_read_image(png, rows.data());
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    return true;
}

// False for bytes that are no JPEG picture.
inline bool DecodeJpeg(const std::uint8_t* data, std::size_t size, Picture* out) {
    struct Error {
        jpeg_error_mgr manager;
        jmp_buf jump;
    } error;
    jpeg_decompress_struct cinfo;
    cinfo.err = jpeg_std_error(&error.manager);
    // Replaces the library's default exit with a jump to the setjmp below; the cast holds because
    // manager is Error's first member.
    error.manager.error_exit = [](j_common_ptr c) { longjmp(reinterpret_cast<Error*>(c->err)->jump, 1); };
    if (setjmp(error.jump)) {
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, data, static_cast<unsigned long>(size));
    jpeg_read_header(&cinfo, TRUE);
    jpeg_start_decompress(&cinfo);
    out->width = cinfo.output_width;
    out->height = cinfo.output_height;
    out->channels = static_cast<std::uint32_t>(cinfo.output_components);
    // Rows are packed without padding: 640 wide with 3 channels gives 1920 bytes.
    const std::size_t stride = std::size_t(out->width) * out->channels;
    out->pixels.resize(stride * out->height);
    while (cinfo.output_scanline < cinfo.output_height) {
        // Same flip as the PNG path: scanline 0 of a 480-row picture fills row 479.
        JSAMPROW row = out->pixels.data() + (out->height - 1 - cinfo.output_scanline) * stride;
        jpeg_read_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    return true;
}

}  // namespace benchdecode
