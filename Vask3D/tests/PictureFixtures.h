#pragma once
// Small pictures made by the tests themselves, in every format the engine
// reads, and pack archives holding them.
#include <png.h>

#include <memory>
#include <string>
#include <vector>

#include "StreamBytes.h"
#include "TestSupport.h"
#include "Vask3D/3DTextureRaw.h"
#include "Vask3D/ImageWriters.h"
#include "VaskUtils/Bytes.h"
#include "VaskUtils/Packer.h"
#include "VaskUtils/Path.h"
#include "VaskUtils/UtilsString.h"

namespace picturetest {

inline std::unique_ptr<WorldContext> MakeContext() {
    auto context = std::make_unique<WorldContext>();
    context->m_nPathPrefixLength = -1;
    return context;
}

// Pixels that differ from byte to byte, so that a wrong row or channel shows.
inline std::vector<u8> Pattern(u32 width, u32 height, u32 bits, u32 seed = 1) {
    std::vector<u8> p(std::size_t(width) * height * (bits / 8));
    for (std::size_t i = 0; i < p.size(); ++i) p[i] = u8(i * 37 + seed * 11 + (i >> 7));
    return p;
}

inline std::string Bytes(const std::vector<u8>& v) { return std::string(v.begin(), v.end()); }

// A PNG written with libpng directly, for layouts the engine's writer never
// makes: palettes, transparency chunks, 16 and 2 bits per sample.
struct PngSpec {
    u32 width, height;
    int bitDepth, colorType;
    std::vector<u8> rows;  // packed rows, top first
    std::vector<png_color> palette;
    std::vector<u8> trnsAlpha;
};

inline std::string WritePng(const PngSpec& spec) {
    std::string out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_set_write_fn(
        png, &out,
        [](png_structp p, png_bytep data, png_size_t n) {
            static_cast<std::string*>(png_get_io_ptr(p))->append(reinterpret_cast<char*>(data), n);
        },
        nullptr);
    png_set_IHDR(png, info, spec.width, spec.height, spec.bitDepth, spec.colorType, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (!spec.palette.empty())
        png_set_PLTE(png, info, spec.palette.data(), int(spec.palette.size()));
    if (!spec.trnsAlpha.empty())
        png_set_tRNS(png, info, spec.trnsAlpha.data(), int(spec.trnsAlpha.size()), nullptr);
    png_write_info(png, info);
    const std::size_t stride = spec.rows.size() / spec.height;
    for (u32 y = 0; y < spec.height; ++y)
        png_write_row(png, const_cast<u8*>(spec.rows.data() + y * stride));
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}

// A PNG of an engine buffer (bottom row first), through the engine's writer.
inline std::string EnginePng(const vasktest::TempDir& dir, u16 width, u16 height, u8 bits,
                             const std::vector<u8>& pixels) {
    auto context = MakeContext();
    C3DTextureRaw image(context.get());
    const auto path = dir / "engine.png";
    if (Failed(image.SavePng(width, height, bits, pixels.data(), FromUtf8(path.string()).c_str(), 0)))
        return {};
    return vasktest::ReadFileBytes(path);
}

using vasktest::LE32;

// One pack archive entry.
inline std::string PackEntry(std::string name, const std::string& data, u32 sizeField) {
    const u32 length = u32(name.size());
    u8 key[4];
    KeyBytes(VASK_SCRAMBLE_KEY, key);
    XorBuffer(name.data(), length, key, 4);
    return LE32(sizeField) + LE32(length) + name + data;
}
inline std::string PackEntry(const std::string& name, const std::string& data) {
    return PackEntry(name, data, u32(data.size()));
}

// An archive file opened as the engine opens its main archive.
class Archive {
public:
    explicit Archive(const std::string& bytes) {
        const auto path = m_Dir.Write("test.pak", bytes);
        StringCopy(m_Record.m_szPath, FromUtf8(path.string()).c_str());
        m_Record.m_pFile = OpenFile(m_Record.m_szPath, "rb");
    }
    ~Archive() {
        if (m_Record.m_pFile) std::fclose(m_Record.m_pFile);
    }
    PackerEntry* Find(const char16_t* name) {
        return Succeeded(PackerFindEntry(name, &m_Record)) ? &m_Record : nullptr;
    }

private:
    vasktest::TempDir m_Dir;
    PackerEntry m_Record;
};

}  // namespace picturetest
