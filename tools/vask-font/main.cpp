// vask-font: writes the charset font of the demo data from a TrueType file:
// the page atlases (power-of-two PNGs through the engine's writer) and the
// charset file that names each page's characters, glyph rectangles and sizes.
//
//   vask-font OUTDIR TTF [--size N] [--width W] [--prefix NAME]
//             [--strings DIR --source LANGUAGE.txt ...]
//
// Pages: 0 holds U+0000..U+00FF for the Latin languages and Russian (mask
// 0x3), 1 holds U+0400..U+04FF for Russian (mask 0x2); slot s of page p
// shows the character p's first code + s, so Latin-1 text is its own
// indexed form. Control characters have no glyph. Written: OUTDIR/NAME.bin
// and OUTDIR/NAME.P.png (NAME "charset" unless --prefix).
//
// With --strings, the same pages also give the strings' indexed form: DIR
// gets the symbol table (entry c: the code that draws character c, "?" for a
// character of no page) and, for each source (vask-strings' format, named
// after its language), the indexed language and commons tables. A character
// that no page draws fails the run, so the tables never ask the font for a
// glyph it lacks.
//
// Exit status: 0 success, 1 a failed write or a string character without a
// glyph, 2 usage errors.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "StringTable.h"
#include "Vask3D/3DWorld.h"
#include "Vask3D_ToolBox/CharsetFile.h"
#include "Vask3D_ToolBox/GlyphAtlas.h"
#include "Vask3D_ToolBox/StringsManager.h"
#include "VaskUtils/Path.h"
#include "VaskUtils/UtilsString.h"

namespace {

constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;

const char kUsage[] =
    "usage: vask-font OUTDIR TTF [--size N] [--width W] [--prefix NAME]\n"
    "                 [--strings DIR --source LANGUAGE.txt ...]\n";

struct PageSpec {
    u32 mask;
    u32 firstCode;
};
constexpr PageSpec kPages[] = {{0x3, 0x0000}, {0x2, 0x0400}};

bool Printable(u32 code) { return code >= 0x20 && !(code >= 0x7F && code < 0xA0); }

// Line feeds break lines; every other character must have a glyph.
bool Drawn(u32 c) { return c == u'\n' || Printable(c); }

// Entry c of the symbol table: the code whose page and slot show character c.
std::u16string SymbolTable() {
    u32 count = 0;
    for (const PageSpec& page : kPages) count = std::max(count, page.firstCode + FONT_GLYPH_COUNT);
    std::u16string symbols(count, u'?');
    for (u32 p = 0; p < std::size(kPages); ++p) {
        for (u32 slot = 0; slot < FONT_GLYPH_COUNT; ++slot) {
            symbols[kPages[p].firstCode + slot] = static_cast<char16_t>(p * FONT_GLYPH_COUNT + slot);
        }
    }
    return symbols;
}

// The strings in indexed form; false naming the first character no glyph draws.
bool ToIndexed(const std::u16string& symbols, std::vector<std::u16string>* strings, std::string* error) {
    for (std::u16string& text : *strings) {
        for (char16_t& c : text) {
            if (c >= symbols.size() || (symbols[c] == u'?' && c != u'?') || !Drawn(c)) {
                char code[16];
                std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(c));
                *error = std::string("the charset font has no glyph for ") + code;
                return false;
            }
            c = symbols[c];
        }
    }
    return true;
}

// The symbol table and each source's indexed tables into the folder.
bool WriteIndexedStrings(const std::string& dir, const std::vector<std::string>& sources, std::string* error) {
    const std::u16string symbols = SymbolTable();
    if (!WriteBytes(dir + "/" + ToUtf8(SYMBOLS_FILE_NAME), EncodeSymbolTable(symbols))) {
        *error = "cannot write the symbol table into " + dir;
        return false;
    }
    for (const std::string& path : sources) {
        StringSource source;
        if (!LoadStringSource(path, &source, error)) return false;
        if (!ToIndexed(symbols, &source.m_Strings, error) || !ToIndexed(symbols, &source.m_Commons, error)) {
            *error = path + ": " + *error;
            return false;
        }
        const std::string language = std::filesystem::path(path).stem().string();
        const std::string extension = ToUtf8(STRINGS_EXTENSION_INDEXED);
        const std::string own = dir + "/_strings." + language + extension;
        const std::string commons = dir + "/_strings." + language + ToUtf8(STRINGS_COMMONS) + extension;
        if (!WriteLanguageTables(source, own, commons, error)) return false;
    }
    return true;
}

int Fail(const std::string& text) {
    std::fprintf(stderr, "vask-font: %s\n", text.c_str());
    return kExitFailure;
}

int Usage(const std::string& problem) {
    std::fprintf(stderr, "vask-font: %s\n%s", problem.c_str(), kUsage);
    return kExitUsage;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) return Usage("missing arguments");
    const std::string outDir = argv[1];
    const std::string ttf = argv[2];
    long size = 32;
    long width = 512;
    std::string prefix = "charset";
    std::string stringsDir;
    std::vector<std::string> sources;
    for (int i = 3; i < argc; ++i) {
        const std::string option = argv[i];
        if (i + 1 >= argc) return Usage("missing value of " + option);
        const char* value = argv[++i];
        char* end = nullptr;
        if (option == "--size") {
            size = std::strtol(value, &end, 10);
            if (*end || size < 1 || size > 255) return Usage("--size takes 1..255");
        } else if (option == "--width") {
            width = std::strtol(value, &end, 10);
            if (*end || width < 64 || width > 4096 || (width & (width - 1))) {
                return Usage("--width takes a power of two from 64 to 4096");
            }
        } else if (option == "--prefix") {
            prefix = value;
            if (prefix.empty()) return Usage("--prefix is empty");
        } else if (option == "--strings") {
            stringsDir = value;
        } else if (option == "--source") {
            sources.push_back(value);
        } else {
            return Usage("unknown option " + option);
        }
    }

    if (stringsDir.empty() != sources.empty()) return Usage("--strings and --source go together");

    CWorld world;
    const std::u16string ttfPath = FromUtf8(ttf);
    CharsetFile charset;
    charset.m_nTextureCount = static_cast<u32>(std::size(kPages));
    for (const PageSpec& page : kPages) {
        CharsetFilePage& out = charset.m_Pages.emplace_back();
        out.m_nLanguageMask = page.mask;
        for (u32 slot = 0; slot < FONT_GLYPH_COUNT; ++slot)
            out.m_Chars.push_back(static_cast<char16_t>(page.firstCode + slot));
    }
    std::vector<GlyphAtlas> atlases(std::size(kPages));
    for (std::size_t p = 0; p < std::size(kPages); ++p) {
        std::vector<u32> codes;
        for (u32 slot = 0; slot < FONT_GLYPH_COUNT; ++slot) {
            if (Printable(kPages[p].firstCode + slot)) codes.push_back(kPages[p].firstCode + slot);
        }
        if (!RasteriseGlyphAtlasFromFile(ttfPath.c_str(), static_cast<u8>(size), 0, codes, static_cast<int>(width),
                                         &atlases[p])) {
            return Fail("cannot rasterise " + ttf);
        }
        std::size_t next = 0;
        for (u32 slot = 0; slot < FONT_GLYPH_COUNT; ++slot) {
            GlyphRecord g = {};
            if (Printable(kPages[p].firstCode + slot)) g = atlases[p].m_Records[next++];
            charset.m_Glyphs.push_back(g);
        }
        const std::string png = outDir + "/" + prefix + "." + std::to_string(p) + ".png";
        if (Failed(SaveGlyphAtlasPng(world.m_pContext, atlases[p], FromUtf8(png).c_str()))) {
            return Fail("cannot write " + png);
        }
    }
    for (const GlyphAtlas& atlas : atlases) {
        charset.m_Sizes.push_back(
            {static_cast<u8>(size), static_cast<f32>(atlas.m_nWidth), static_cast<f32>(atlas.m_nHeight)});
    }
    const std::string file = WrittenBytes([&](CStream* stream) { return WriteCharsetFile(stream, charset); });
    if (file.empty()) return Fail("cannot encode the charset file");
    const std::string bin = outDir + "/" + prefix + ".bin";
    std::FILE* out = OpenFile(FromUtf8(bin).c_str(), "wb");
    if (!out) return Fail("cannot create " + bin);
    const bool written = std::fwrite(file.data(), 1, file.size(), out) == file.size();
    if (std::fclose(out) != 0 || !written) return Fail("cannot write " + bin);
    std::string error;
    if (!stringsDir.empty() && !WriteIndexedStrings(stringsDir, sources, &error)) return Fail(error);
    return 0;
}
