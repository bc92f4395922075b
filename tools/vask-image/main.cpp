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
#include <cstdlib>
#include <string>
#include <vector>

#include "PictureCanvas.h"
#include "PictureFile.h"
#include "ToolArgs.h"
#include "Vask3D/3DTextureRaw.h"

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

// Draws the description; an empty text on success, else the usage problem.
std::string Draw(const std::string& kind, const std::vector<u32>& a, vasktool::Canvas* canvas) {
    auto need = [&](std::size_t n) { return a.size() == n; };
    const vasktool::PixelRect all = vasktool::WholeCanvas(*canvas);
    if (kind == "checker") {
        if (!need(3) || a[0] == 0) return "checker needs CELL (above 0), COLOUR1 and COLOUR2";
        vasktool::DrawChecker(canvas, all, a[0], a[1], a[2]);
    } else if (kind == "gradient") {
        if (a.size() != 2 && a.size() != 3) return "gradient needs FROM, TO and optionally h or v";
        vasktool::DrawGradient(canvas, all, a[0], a[1], a.size() == 3 && a[2] == 'h');
    } else if (kind == "flat") {
        if (!need(1)) return "flat needs COLOUR";
        vasktool::FillRect(canvas, all, a[0]);
    } else if (kind == "frame") {
        if (!need(3)) return "frame needs BORDER, EDGE and FILL";
        vasktool::DrawFrame(canvas, all, a[0], a[1], a[2]);
    } else if (kind == "part") {
        if (!need(4) || a[3] > 8) return "part needs BORDER, EDGE, FILL and PART (0 to 8)";
        vasktool::DrawFramePart(canvas, a[0], a[1], a[2], a[3]);
    } else if (kind == "noise") {
        if (!need(1)) return "noise needs SEED";
        vasktool::DrawNoise(canvas, a[0]);
    } else {
        return "unknown kind " + kind;
    }
    return {};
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
    const vasktool::PictureFormat format = vasktool::FormatOfName(out);
    const bool png = format == vasktool::PictureFormat::Png, tga = format == vasktool::PictureFormat::Tga,
               jpg = format == vasktool::PictureFormat::Jpeg, raw = format == vasktool::PictureFormat::Raw;
    if (!png && !tga && !jpg && !raw) return Usage(out + ": the name must end in .png, .tga, .jpg or .raw");
    if (bits == 0) bits = png || tga ? 32 : 24;
    const bool bitsFit = png ? (bits == 8 || bits == 16 || bits == 24 || bits == 32)
                         : tga ? (bits == 24 || bits == 32)
                         : jpg ? (bits == 8 || bits == 24)
                               : bits == 24;
    if (!bitsFit) return Usage("--bits " + std::to_string(bits) + " does not suit " + out);

    u32 width = 0, height = 0;
    if (!ParseNumber(args[2], &width) || !ParseNumber(args[3], &height))
        return Usage("WIDTH and HEIGHT must be numbers");
    if (!IsPowerOfTwo(width) || !IsPowerOfTwo(height) || width > RAW_MAX_SIDE || height > RAW_MAX_SIDE)
        return Usage("sides must be powers of two up to " + std::to_string(RAW_MAX_SIDE));
    if (raw && (width != 256 || height != 256)) return Usage(".raw pictures are 256 x 256");
    vasktool::Canvas canvas(width, height);
    std::vector<u32> values;
    for (std::size_t i = 4; i < args.size(); ++i) {
        u32 v = 0;
        if (args[i] == "h" || args[i] == "v") v = u32(args[i][0]);
        else if (!ParseNumber(args[i], &v)) return Usage("not a number: " + args[i]);
        values.push_back(v);
    }
    const std::string problem = Draw(args[1], values, &canvas);
    if (!problem.empty()) return Usage(problem);
    const std::string failure = vasktool::WritePicture(canvas, out, format, bits);
    if (!failure.empty()) return g_Args.Problem(failure);
    return 0;
}
