/*
 * Maps a path's extension to a picture format, turns the top-down ARGB canvas into the engine's
 * bottom-up bytes, and writes them to the temporary path of a CAtomicFile. That temporary is
 * loaded again with C3DTextureRaw and checked against the converted bytes. Only after the check
 * passes is it committed under its name, so a failed run returns a message and commits nothing.
 */
#include "PictureFile.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <memory>

#include "ToolArgs.h"
#include "Vask3D/3DTextureRaw.h"
#include "Vask3D/ImageWriters.h"
#include "Vask3D/WorldContext.h"
#include "VaskUtils/AtomicFile.h"
#include "VaskUtils/Path.h"
#include "VaskUtils/UtilsString.h"

namespace vasktool {

namespace {

// Closes the file even after a short write, and succeeds only if every byte went out and the close
// worked, since buffered data can fail at fclose; errno is left from the failing call for the
// caller's message.
bool WriteBytes(const char16_t* path, const std::string& bytes) {
    std::FILE* f = OpenFile(path, "wb");
    if (!f) return false;
    bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return std::fclose(f) == 0 && ok;
}

}  // namespace

// The extension is compared without regard to case, ERR_OK meaning equal, so "A.PNG" gives Png
// while ".jpeg" or no extension gives Unknown.
PictureFormat FormatOfName(const std::string& path) {
    const std::u16string wide = FromUtf8(path);
    const std::u16string ext = GetFileExtension(wide.c_str());
    auto is = [&](const char16_t* e) { return StringEqualNoCase(ext.c_str(), e) == ERR_OK; };
    return is(u".png") ? PictureFormat::Png
           : is(u".tga") ? PictureFormat::Tga
           : is(u".jpg") ? PictureFormat::Jpeg
           : is(u".raw") ? PictureFormat::Raw
                         : PictureFormat::Unknown;
}

std::vector<u8> ToEngineRaw(const Canvas& canvas, u32 bits) {
    const u32 pixelBytes = bits / 8;
    std::vector<u8> out(std::size_t(canvas.width) * canvas.height * pixelBytes);
    u8* p = out.data();
    for (u32 row = 0; row < canvas.height; ++row) {
        for (u32 x = 0; x < canvas.width; ++x) {
            // Output row 0 takes the canvas's bottom row: for height 4, row 0 reads y 3 and row 3
            // reads y 0.
            const u32 c = canvas.At(x, canvas.height - 1 - row);
            const u8 r = u8(c >> 16), g = u8(c >> 8), b = u8(c), al = u8(c >> 24);
            // Integer mean, rounded down: red 255, green 0 and blue 1 give 256 / 3 = 85.
            const u8 grey = u8((u32(r) + g + b) / 3);
            switch (bits) {
                case 8: *p++ = grey; break;
                case 16: *p++ = grey; *p++ = al; break;
                case 24: *p++ = r; *p++ = g; *p++ = b; break;
                default: *p++ = r; *p++ = g; *p++ = b; *p++ = al; break;
            }
        }
    }
    return out;
}

std::string WritePicture(const Canvas& canvas, const std::string& path, PictureFormat format, u32 bits) {
    const std::vector<u8> pixels = ToEngineRaw(canvas, bits);
    const u16 w = u16(canvas.width), h = u16(canvas.height);
    auto context = std::make_unique<WorldContext>();
    context->m_nPathPrefixLength = -1;
    const std::u16string widePath = FromUtf8(path);
    CAtomicFile file(widePath.c_str());
    const char16_t* temp = file.GetTempPath();
    bool written = false;
    // Cleared so that a writer failing without setting errno gives "cannot write PATH" with no
    // stale reason, FileMessage leaving out a zero.
    errno = 0;
    switch (format) {
        case PictureFormat::Png: {
            C3DTextureRaw image(context.get());
            written = Succeeded(image.SavePng(w, h, u8(bits), pixels.data(), temp, 0));
            break;
        }
        case PictureFormat::Tga:
            written = WriteBytes(temp, EncodeTga(w, h, u8(bits), pixels.data(), bits == 32));
            break;
        case PictureFormat::Jpeg: {
            const std::string bytes = EncodeJpeg(w, h, u8(bits), pixels.data(), 90);
            written = !bytes.empty() && WriteBytes(temp, bytes);
            break;
        }
        case PictureFormat::Raw: written = WriteBytes(temp, std::string(pixels.begin(), pixels.end())); break;
        case PictureFormat::Unknown: break;
    }
    if (!written) return FileMessage("write", path, errno);

    // Read back as the game will; JPEG is lossy, so only its size and depth count.
    C3DTextureRaw check(context.get());
    const Result r = check.LoadFromFile(temp);
    // The header must match exactly; pixel bytes are compared only for the lossless formats, over
    // the length of the converted buffer.
    const bool same = Succeeded(r) && check.m_nWidth == w && check.m_nHeight == h && check.m_nBitsPerPixel == bits &&
                      (format == PictureFormat::Jpeg || std::equal(pixels.begin(), pixels.end(), check.m_pPixels));
    if (!same) return path + ": the written picture does not read back the same";
    // Only here does the temporary take the target's name; a failed commit is reported with the
    // error the atomic file recorded.
    if (Failed(file.Commit())) return FileMessage("write", path, file.GetError());
    return {};
}

}  // namespace vasktool
