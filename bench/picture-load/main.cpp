// picture-load: decodes every PNG and JPEG picture of an archive through
// C3DTextureRaw::LoadFromPacker, and by calling libpng and libjpeg directly on
// the same entry bytes, and prints both times; the last line is
// "ratio: R", the engine's time over the direct decode's.
//
//   picture-load ARCHIVE [ROUNDS]
//
// (`cmake --build build --target bench-picture-load` draws the pictures and runs it.)
#include <png.h>

#include <chrono>
#include <cstdio>
// jpeglib.h needs size_t and FILE declared first
#include <jpeglib.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "Vask3D/3DTextureRaw.h"
#include "VaskUtils/Packer.h"
#include "VaskUtils/Path.h"
#include "VaskUtils/UtilsString.h"

namespace {

using Clock = std::chrono::steady_clock;

bool EndsWith(const std::string& s, const char* tail) {
    const std::string t(tail);
    return s.size() >= t.size() && s.compare(s.size() - t.size(), t.size(), t) == 0;
}

// The direct decodes: what a program without the engine would write.
struct MemoryReader {
    const u8* data;
    std::size_t size, position;
};

std::size_t DirectPng(const std::vector<u8>& bytes) {
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    MemoryReader reader{bytes.data(), bytes.size(), 0};
    std::vector<u8> pixels;
    std::vector<png_bytep> rows;
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        return 0;
    }
    png_set_read_fn(png, &reader, [](png_structp p, png_bytep out, png_size_t n) {
        auto* r = static_cast<MemoryReader*>(png_get_io_ptr(p));
        if (n > r->size - r->position) png_error(p, "short");
        std::copy(r->data + r->position, r->data + r->position + n, out);
        r->position += n;
    });
    png_read_info(png, info);
    png_set_expand(png);
    png_set_strip_16(png);
    png_read_update_info(png, info);
    const png_uint_32 height = png_get_image_height(png, info);
    const std::size_t stride = png_get_rowbytes(png, info);
    pixels.resize(stride * height);
    rows.resize(height);
    for (png_uint_32 i = 0; i < height; ++i) rows[i] = pixels.data() + (height - 1 - i) * stride;
    png_read_image(png, rows.data());
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    return pixels.size();
}

std::size_t DirectJpeg(const std::vector<u8>& bytes) {
    jpeg_decompress_struct cinfo;
    jpeg_error_mgr error;
    cinfo.err = jpeg_std_error(&error);
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, bytes.data(), bytes.size());
    jpeg_read_header(&cinfo, TRUE);
    jpeg_start_decompress(&cinfo);
    const std::size_t stride = std::size_t(cinfo.output_width) * cinfo.output_components;
    std::vector<u8> pixels(stride * cinfo.output_height);
    while (cinfo.output_scanline < cinfo.output_height) {
        JSAMPROW row = pixels.data() + (cinfo.output_height - 1 - cinfo.output_scanline) * stride;
        jpeg_read_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    return pixels.size();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fputs("usage: picture-load ARCHIVE [ROUNDS]\n", stderr);
        return 2;
    }
    const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
    auto context = std::make_unique<WorldContext>();
    context->m_nPathPrefixLength = -1;
    PackerEntry record;
    StringCopy(record.m_szPath, FromUtf8(argv[1]).c_str());
    record.m_pFile = OpenFile(record.m_szPath, "rb");
    PackerWalk walk;
    if (!record.m_pFile || !PackerWalkBegin(&walk, record.m_pFile, 0)) {
        std::fprintf(stderr, "picture-load: cannot read %s\n", argv[1]);
        return 1;
    }
    std::vector<std::u16string> names;
    PackerWalkEntry e;
    while (PackerWalkNext(&walk, &e) == PACKER_STEP_ENTRY)
        if (!e.m_bCount && (EndsWith(e.m_szName, ".png") || EndsWith(e.m_szName, ".jpg")))
            names.push_back(FromUtf8(e.m_szName));
    if (names.empty()) {
        std::fprintf(stderr, "picture-load: no PNG or JPEG pictures in %s\n", argv[1]);
        return 1;
    }

    // Both paths look the entry up and read its bytes from the archive.
    auto engineRound = [&]() -> std::size_t {
        std::size_t total = 0;
        for (const std::u16string& name : names) {
            if (Failed(PackerFindEntry(name.c_str(), &record))) return 0;
            C3DTextureRaw image(context.get());
            if (Failed(image.LoadFromPacker(&record))) return 0;
            total += std::size_t(image.m_nWidth) * image.m_nHeight * (image.m_nBitsPerPixel / 8);
        }
        return total;
    };
    auto directRound = [&]() -> std::size_t {
        std::size_t total = 0;
        std::vector<u8> bytes;
        for (const std::u16string& name : names) {
            if (Failed(PackerFindEntry(name.c_str(), &record))) return 0;
            bytes.resize(record.m_nSize);
            if (std::fread(bytes.data(), 1, bytes.size(), record.m_pFile) != bytes.size()) return 0;
            total += GetFileExtension(name.c_str())[1] == u'p' ? DirectPng(bytes) : DirectJpeg(bytes);
        }
        return total;
    };
    // Best of the rounds, after one warm-up each, alternating the two paths.
    double best[2] = {1e30, 1e30};
    std::size_t bytes[2] = {engineRound(), directRound()};
    for (int r = 0; r < rounds; ++r) {
        for (int path = 0; path < 2; ++path) {
            const auto start = Clock::now();
            bytes[path] = path == 0 ? engineRound() : directRound();
            const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
            best[path] = std::min(best[path], ms);
        }
    }
    std::fclose(record.m_pFile);
    if (bytes[0] == 0 || bytes[0] != bytes[1]) {
        std::fprintf(stderr, "picture-load: the two paths decoded different pictures\n");
        return 1;
    }
    std::printf("pictures: %zu (%.1f MB of pixels)\n", names.size(), double(bytes[0]) / (1 << 20));
    std::printf("engine: %.1f ms\n", best[0]);
    std::printf("direct: %.1f ms\n", best[1]);
    std::printf("ratio: %.2f\n", best[0] / best[1]);
    return 0;
}
