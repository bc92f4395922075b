// vask-image: draws simple pictures and writes them in the formats the engine
// reads, so that the build can generate the demo pictures.
//
//   vask-image OUT KIND WIDTH HEIGHT [ARGS...] [--bits N]
//
//   checker  W H CELL COLOUR1 COLOUR2    squares of CELL pixels
//   gradient W H FROM TO [h|v]           top (or left) FROM to bottom (or right) TO
//   flat     W H COLOUR                  one colour
//   frame    W H BORDER EDGE FILL        a label frame: EDGE border around FILL
//   noise    W H SEED                    smooth value noise, a photo-like load for the decoders
//   part     W H BORDER EDGE FILL PART   part PART (0-8, upper left to lower right) of a
//                                        nine-part dialog frame with rounded corners
//
// Colours are 0xAARRGGBB. OUT's extension picks the format: .png (written by
// the engine's own PNG writer, any depth), .tga (32 bits run-length or 24
// bits plain), .jpg (24 or 8 bits), .raw (256 x 256, 24 bits). --bits defaults
// to 32 for PNG and TGA and 24 for JPEG and raw; 8 is grey, 16 grey and alpha.
// Sides must be powers of two. The written file is read back through the
// engine's readers and compared.
//
// Exit status: 0 success, 1 a failed write or check, 2 usage errors.
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "ToolArgs.h"
#include "Vask3D/3DTextureRaw.h"
#include "Vask3D/ImageWriters.h"
#include "VaskUtils/AtomicFile.h"
#include "VaskUtils/Path.h"
#include "VaskUtils/UtilsString.h"

namespace {


const char kUsage[] =
    "usage: vask-image OUT KIND WIDTH HEIGHT [ARGS...] [--bits N]\n"
    "  checker W H CELL COLOUR1 COLOUR2\n"
    "  gradient W H FROM TO [h|v]\n"
    "  flat W H COLOUR\n"
    "  frame W H BORDER EDGE FILL\n"
    "  noise W H SEED\n"
    "  part W H BORDER EDGE FILL PART\n"
    "colours are 0xAARRGGBB; OUT ends in .png, .tga, .jpg or .raw\n";

vasktool::CToolArgs g_Args("vask-image", kUsage);

int Usage(const std::string& problem) { return g_Args.Usage(problem); }

bool ParseNumber(const std::string& text, u32* out) {
    if (text.empty()) return false;
    char* end = nullptr;
    const unsigned long long v = std::strtoull(text.c_str(), &end, 0);
    if (*end || v > 0xFFFFFFFFull || text[0] == '-') return false;
    *out = u32(v);
    return true;
}

// A picture drawn top row first as ARGB words.
struct Canvas {
    u32 width = 0, height = 0;
    std::vector<u32> argb;
    u32& At(u32 x, u32 y) { return argb[std::size_t(y) * width + x]; }
};

u32 Lerp(u32 a, u32 b, u32 t, u32 span) {
    u32 out = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        const i64 ca = (a >> shift) & 0xFF, cb = (b >> shift) & 0xFF;
        const i64 c = span ? ca + (cb - ca) * i64(t) / i64(span) : ca;
        out |= u32(c) << shift;
    }
    return out;
}

u32 Hash(u32 x, u32 y, u32 seed) {
    u32 h = x * 374761393u + y * 668265263u + seed * 2246822519u;
    h = (h ^ (h >> 13)) * 1274126177u;
    return h ^ (h >> 16);
}

// Value noise over a lattice of 16-pixel cells plus a fine grain.
u32 Noise(u32 x, u32 y, u32 seed) {
    const u32 cx = x / 16, cy = y / 16;
    const f32 fx = f32(x % 16) / 16.0f, fy = f32(y % 16) / 16.0f;
    u32 out = 0xFF000000u;
    for (int c = 0; c < 3; ++c) {
        auto v = [&](u32 ix, u32 iy) { return f32((Hash(ix, iy, seed + u32(c)) >> 8) & 0xFF); };
        const f32 top = v(cx, cy) + (v(cx + 1, cy) - v(cx, cy)) * fx;
        const f32 bottom = v(cx, cy + 1) + (v(cx + 1, cy + 1) - v(cx, cy + 1)) * fx;
        f32 value = top + (bottom - top) * fy + f32(Hash(x, y, seed) % 17) - 8.0f;
        value = value < 0 ? 0 : value > 255 ? 255 : value;
        out |= u32(value) << (16 - 8 * c);
    }
    return out;
}

// Part q of a nine-part frame (row q / 3, column q % 3): BORDER pixels of EDGE
// along the frame's outer sides, FILL inside, and corners rounded with the
// part's size as radius, so that parts of the same size meet without seams.
u32 FramePart(u32 x, u32 y, u32 w, u32 h, u32 border, u32 edge, u32 fill, u32 part) {
    const u32 row = part / 3, column = part % 3;
    // Distances from the outer sides, measured to pixel centres.
    const f32 fromLeft = f32(x) + 0.5f, fromRight = f32(w - x) - 0.5f;
    const f32 fromTop = f32(y) + 0.5f, fromBottom = f32(h - y) - 0.5f;
    const f32 outerX = column == 0 ? fromLeft : column == 2 ? fromRight : -1.0f;
    const f32 outerY = row == 0 ? fromTop : row == 2 ? fromBottom : -1.0f;
    if (outerX < 0.0f && outerY < 0.0f) return fill;
    if (outerX < 0.0f || outerY < 0.0f) return (outerX < 0.0f ? outerY : outerX) < f32(border) ? edge : fill;
    // A corner: the circle's centre is the part's inner corner.
    const f32 radius = f32(w < h ? w : h);
    const f32 u = (column == 0 ? f32(w) : 0.0f) - (f32(x) + 0.5f);
    const f32 v = (row == 0 ? f32(h) : 0.0f) - (f32(y) + 0.5f);
    const f32 d = std::sqrt(u * u + v * v);
    const u32 colour = d > radius - f32(border) ? edge : fill;
    // Pixels up to one beyond the circle fade out, so the curve is smooth.
    const f32 cover = radius + 1.0f - d;
    if (cover >= 1.0f) return colour;
    if (cover <= 0.0f) return colour & 0x00FFFFFFu;
    return (colour & 0x00FFFFFFu) | (u32(f32(colour >> 24) * cover) << 24);
}

// Draws the description; an empty text on success, else the usage problem.
std::string Draw(const std::string& kind, const std::vector<u32>& a, Canvas* canvas) {
    auto need = [&](std::size_t n) { return a.size() == n; };
    const u32 w = canvas->width, h = canvas->height;
    if (kind == "checker") {
        if (!need(3) || a[0] == 0) return "checker needs CELL (above 0), COLOUR1 and COLOUR2";
        for (u32 y = 0; y < h; ++y)
            for (u32 x = 0; x < w; ++x) canvas->At(x, y) = ((x / a[0] + y / a[0]) & 1) ? a[2] : a[1];
    } else if (kind == "gradient") {
        if (a.size() != 2 && a.size() != 3) return "gradient needs FROM, TO and optionally h or v";
        const bool horizontal = a.size() == 3 && a[2] == 'h';
        for (u32 y = 0; y < h; ++y)
            for (u32 x = 0; x < w; ++x)
                canvas->At(x, y) = horizontal ? Lerp(a[0], a[1], x, w - 1) : Lerp(a[0], a[1], y, h - 1);
    } else if (kind == "flat") {
        if (!need(1)) return "flat needs COLOUR";
        for (u32& p : canvas->argb) p = a[0];
    } else if (kind == "frame") {
        if (!need(3)) return "frame needs BORDER, EDGE and FILL";
        for (u32 y = 0; y < h; ++y)
            for (u32 x = 0; x < w; ++x) {
                const bool edge = x < a[0] || y < a[0] || x + a[0] >= w || y + a[0] >= h;
                canvas->At(x, y) = edge ? a[1] : a[2];
            }
    } else if (kind == "part") {
        if (!need(4) || a[3] > 8) return "part needs BORDER, EDGE, FILL and PART (0 to 8)";
        for (u32 y = 0; y < h; ++y)
            for (u32 x = 0; x < w; ++x) canvas->At(x, y) = FramePart(x, y, w, h, a[0], a[1], a[2], a[3]);
    } else if (kind == "noise") {
        if (!need(1)) return "noise needs SEED";
        for (u32 y = 0; y < h; ++y)
            for (u32 x = 0; x < w; ++x) canvas->At(x, y) = Noise(x, y, a[0]);
    } else {
        return "unknown kind " + kind;
    }
    return {};
}

// The engine's layout: bottom row first, red, green, blue, alpha; grey is the
// mean of the three colours.
std::vector<u8> ToRaw(Canvas& canvas, u32 bits) {
    const u32 pixelBytes = bits / 8;
    std::vector<u8> out(std::size_t(canvas.width) * canvas.height * pixelBytes);
    u8* p = out.data();
    for (u32 row = 0; row < canvas.height; ++row) {
        for (u32 x = 0; x < canvas.width; ++x) {
            const u32 c = canvas.At(x, canvas.height - 1 - row);
            const u8 r = u8(c >> 16), g = u8(c >> 8), b = u8(c), al = u8(c >> 24);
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

bool WriteBytes(const char16_t* path, const std::string& bytes) {
    std::FILE* f = OpenFile(path, "wb");
    if (!f) return false;
    bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return std::fclose(f) == 0 && ok;
}

}  // namespace

int main(int argc, char** argv) {
    g_Args.Parse(argc, argv, 1, {{"--bits", true}});
    if (const int answer = g_Args.Answer(); answer >= 0) return answer;
    const std::vector<std::string>& args = g_Args.Positional();
    u32 bits = 0;
    if (g_Args.Has("--bits") && !ParseNumber(g_Args.Value("--bits"), &bits))
        return Usage("--bits needs a number, not '" + vasktool::Printable(g_Args.Value("--bits")) + "'");
    if (args.size() < 4) return Usage("missing arguments: OUT KIND WIDTH HEIGHT come first");
    const std::string& out = args[0];
    const std::u16string wideOut = FromUtf8(out);
    const std::u16string ext = GetFileExtension(wideOut.c_str());
    auto is = [&](const char16_t* e) { return StringEqualNoCase(ext.c_str(), e) == ERR_OK; };
    const bool png = is(u".png"), tga = is(u".tga"), jpg = is(u".jpg"), raw = is(u".raw");
    if (!png && !tga && !jpg && !raw) return Usage(out + ": the name must end in .png, .tga, .jpg or .raw");
    if (bits == 0) bits = png || tga ? 32 : 24;
    const bool bitsFit = png ? (bits == 8 || bits == 16 || bits == 24 || bits == 32)
                         : tga ? (bits == 24 || bits == 32)
                         : jpg ? (bits == 8 || bits == 24)
                               : bits == 24;
    if (!bitsFit) return Usage("--bits " + std::to_string(bits) + " does not suit " + out);

    Canvas canvas;
    if (!ParseNumber(args[2], &canvas.width) || !ParseNumber(args[3], &canvas.height))
        return Usage("WIDTH and HEIGHT must be numbers");
    if (!IsPowerOfTwo(canvas.width) || !IsPowerOfTwo(canvas.height) || canvas.width > RAW_MAX_SIDE ||
        canvas.height > RAW_MAX_SIDE)
        return Usage("sides must be powers of two up to " + std::to_string(RAW_MAX_SIDE));
    if (raw && (canvas.width != 256 || canvas.height != 256)) return Usage(".raw pictures are 256 x 256");
    std::vector<u32> values;
    for (std::size_t i = 4; i < args.size(); ++i) {
        u32 v = 0;
        if (args[i] == "h" || args[i] == "v") v = u32(args[i][0]);
        else if (!ParseNumber(args[i], &v)) return Usage("not a number: " + args[i]);
        values.push_back(v);
    }
    canvas.argb.assign(std::size_t(canvas.width) * canvas.height, 0);
    const std::string problem = Draw(args[1], values, &canvas);
    if (!problem.empty()) return Usage(problem);

    const std::vector<u8> pixels = ToRaw(canvas, bits);
    const u16 w = u16(canvas.width), h = u16(canvas.height);
    auto context = std::make_unique<WorldContext>();
    context->m_nPathPrefixLength = -1;
    // written and read back beside its name, which it takes only when it is right
    CAtomicFile file(wideOut.c_str());
    const char16_t* temp = file.GetTempPath();
    bool written = false;
    errno = 0;
    if (png) {
        C3DTextureRaw image(context.get());
        written = Succeeded(image.SavePng(w, h, u8(bits), pixels.data(), temp, 0));
    } else if (tga) {
        written = WriteBytes(temp, EncodeTga(w, h, u8(bits), pixels.data(), bits == 32));
    } else if (jpg) {
        const std::string bytes = EncodeJpeg(w, h, u8(bits), pixels.data(), 90);
        written = !bytes.empty() && WriteBytes(temp, bytes);
    } else {
        written = WriteBytes(temp, std::string(pixels.begin(), pixels.end()));
    }
    if (!written) return g_Args.FileProblem("write", out, errno);

    // Read back as the game will; JPEG is lossy, so only its size and depth count.
    C3DTextureRaw check(context.get());
    const Result r = check.LoadFromFile(temp);
    const bool same = Succeeded(r) && check.m_nWidth == w && check.m_nHeight == h &&
                      check.m_nBitsPerPixel == bits &&
                      (jpg || std::equal(pixels.begin(), pixels.end(), check.m_pPixels));
    if (!same) return g_Args.Problem(out + ": the written picture does not read back the same");
    if (Failed(file.Commit())) return g_Args.FileProblem("write", out, file.GetError());
    return 0;
}
