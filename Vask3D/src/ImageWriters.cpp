/*
 * Encodes pixel buffers as in-memory TGA or JPEG files returned as byte strings. EncodeTga builds
 * the 18-byte header by hand and follows it with raw pixels or run-length packets, swapping each
 * pixel's first and third bytes. EncodeJpeg feeds grey or RGB rows to the JPEG library through a
 * memory destination and turns library errors into a longjmp, so failures give an empty string.
 */
#include "Vask3D/ImageWriters.h"

#include <cstdio>
#include <cstdlib>
// jpeglib.h needs size_t and FILE declared first
#include <jpeglib.h>

#include <csetjmp>
#include <cstring>

namespace {

// Little-endian, low 16 bits only, as the header stores width and height.
void Put16(std::string& out, u32 v) {
    out += char(v & 0xFF);
    out += char((v >> 8) & 0xFF);
}

// Appends one pixel as blue, green, red (alpha).
void PutPixel(std::string& out, const u8* p, u32 pixelBytes) {
    out += char(p[2]);
    out += char(p[1]);
    out += char(p[0]);
    if (pixelBytes == 4) out += char(p[3]);
}

struct JpegWriteError {
    jpeg_error_mgr pub;
    std::jmp_buf jump;
};

// Jumps back to the setjmp in EncodeJpeg instead of running the library's default handler, which
// ends the process.
void JpegWriteErrorExit(j_common_ptr cinfo) {
    std::longjmp(reinterpret_cast<JpegWriteError*>(cinfo->err)->jump, 1);
}

}  // namespace

std::string EncodeTga(u16 width, u16 height, u8 bitsPerPixel, const u8* pixels, bool runLength) {
    const u32 pixelBytes = bitsPerPixel / 8u;
    // Twelve zero bytes cover the ID length, colour map fields and origin; byte 2 then takes the
    // image type, 10 for run-length and 2 for raw.
    std::string out(12, '\0');
    out[2] = char(runLength ? 10 : 2);
    Put16(out, width);
    Put16(out, height);
    out += char(bitsPerPixel);
    out += char(bitsPerPixel == 32 ? 8 : 0);  // alpha bits; origin bits left clear
    const std::size_t count = std::size_t(width) * height;
    std::size_t i = 0;
    while (i < count) {
        const u8* p = pixels + i * pixelBytes;
        if (!runLength) {
            PutPixel(out, p, pixelBytes);
            ++i;
            continue;
        }
        // a run of equal pixels becomes one run packet, anything else a raw packet
        std::size_t run = 1;
        while (i + run < count && run < 128 && !std::memcmp(p, p + run * pixelBytes, pixelBytes)) ++run;
        // Example: A A A B gives run 3, header 0x82 and one copy of A; the cap of 128 keeps the
        // count within seven bits.
        if (run > 1) {
            out += char(0x80 | (run - 1));
            PutPixel(out, p, pixelBytes);
            i += run;
            continue;
        }
        // A raw packet grows while the next pixel differs from the one after it, so it stops just
        // before a pair that can start a run: A B C C gives a raw packet of A and B with header
        // 0x01.
        std::size_t n = 1;
        while (i + n < count && n < 128 &&
               (i + n + 1 >= count ||
                std::memcmp(p + n * pixelBytes, p + (n + 1) * pixelBytes, pixelBytes)))
            ++n;
        out += char(n - 1);
        for (std::size_t k = 0; k < n; ++k) PutPixel(out, p + k * pixelBytes, pixelBytes);
        i += n;
    }
    return out;
}

std::string EncodeJpeg(u16 width, u16 height, u8 bitsPerPixel, const u8* pixels, int quality) {
    if ((bitsPerPixel != 8 && bitsPerPixel != 24) || !width || !height || !pixels) return {};
    jpeg_compress_struct cinfo;
    JpegWriteError error;
    cinfo.err = jpeg_std_error(&error.pub);
    error.pub.error_exit = JpegWriteErrorExit;
    // the library writes both through their addresses, so they live in memory
    unsigned char* target = nullptr;
    unsigned long size = 0;
    // Reached again on any library error, which frees the compressor and the partial output before
    // returning empty.
    if (setjmp(error.jump)) {
        jpeg_destroy_compress(&cinfo);
        std::free(target);
        return {};
    }
    jpeg_create_compress(&cinfo);
    jpeg_mem_dest(&cinfo, &target, &size);
    cinfo.image_width = width;
    cinfo.image_height = height;
    cinfo.input_components = bitsPerPixel / 8;
    cinfo.in_color_space = bitsPerPixel == 8 ? JCS_GRAYSCALE : JCS_RGB;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, quality, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    const std::size_t stride = std::size_t(width) * (bitsPerPixel / 8u);
    while (cinfo.next_scanline < cinfo.image_height) {
        // the file's first row is the buffer's last
        JSAMPROW row = const_cast<u8*>(pixels) + (height - 1u - cinfo.next_scanline) * stride;
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    std::string out(reinterpret_cast<const char*>(target), size);
    jpeg_destroy_compress(&cinfo);
    std::free(target);
    return out;
}
