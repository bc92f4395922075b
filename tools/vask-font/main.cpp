// vask-font: writes the charset font of the demo data from a TrueType file:
// the page atlases (power-of-two PNGs through the engine's writer) and the
// charset file that names each page's characters, glyph rectangles and sizes.
//
//   vask-font OUTDIR TTF [--size N] [--width W] [--prefix NAME]
//             [--strings DIR --source LANGUAGE.txt ...]
//             [--texts DIR --text LANGUAGE.NAME.txt ...]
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
// With --texts, each text source (the same format; only its [strings] are
// read, each string one entry) becomes the whole-text file
// DIR/_strings.LANGUAGE.NAME.utf8.indexed.ucs2.raw that the game reads as one
// text (credits, legal texts): the entries in the font's codes, each ended
// by a 0, with two-byte offsets. More than 4096 units, what the game reads,
// fail the run, as does a character without a glyph.
//
// Everything is read and checked before anything is written, and each file
// takes its name only when whole. Exit status: 0 success, 1 a file that
// cannot be read or written or a string character without a glyph, 2 usage
// errors.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "StringTable.h"
#include "ToolArgs.h"
#include "Vask3D/3DWorld.h"
#include "Vask3D_ToolBox/CharsetFile.h"
#include "Vask3D_ToolBox/GlyphAtlas.h"
#include "Vask3D_ToolBox/StringsManager.h"
#include "VaskUtils/AtomicFile.h"
#include "VaskUtils/Path.h"
#include "VaskUtils/UtilsString.h"

namespace {

const char kUsage[] =
    "usage: vask-font OUTDIR TTF [--size N] [--width W] [--prefix NAME]\n"
    "                 [--strings DIR --source LANGUAGE.txt ...]\n"
    "                 [--texts DIR --text LANGUAGE.NAME.txt ...]\n"
    "\n"
    "Rasterises the TrueType file TTF at N pixels (1 to 255, default 32) into\n"
    "page atlases W texels wide (a power of two from 64 to 4096, default 512):\n"
    "OUTDIR/NAME.bin and OUTDIR/NAME.P.png (NAME \"charset\" unless --prefix).\n"
    "With --strings, DIR gets the symbol table and each source's indexed tables.\n"
    "With --texts, DIR gets each text source's [strings] as one whole text,\n"
    "_strings.LANGUAGE.NAME.utf8.indexed.ucs2.raw (at most 4096 units).\n"
    "Missing output folders are created.\n";

vasktool::CToolArgs g_Args("vask-font", kUsage);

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

// One source's tables in indexed form, checked before anything is written.
struct IndexedSource {
    StringSource source;
    std::string own, commons;  // the paths of its two tables
};

// Reads every source and indexes its strings; false naming the first problem.
bool IndexSources(const std::string& dir, const std::vector<std::string>& paths, const std::u16string& symbols,
                  std::vector<IndexedSource>* out, std::string* error) {
    for (const std::string& path : paths) {
        IndexedSource s;
        if (!LoadStringSource(path, &s.source, error)) return false;
        if (!ToIndexed(symbols, &s.source.m_Strings, error) || !ToIndexed(symbols, &s.source.m_Commons, error)) {
            *error = path + ": " + *error;
            return false;
        }
        const std::string language = std::filesystem::path(path).stem().string();
        const std::string extension = ToUtf8(STRINGS_EXTENSION_INDEXED);
        s.own = dir + "/_strings." + language + extension;
        s.commons = dir + "/_strings." + language + ToUtf8(STRINGS_COMMONS) + extension;
        out->push_back(std::move(s));
    }
    return true;
}

// The most units of a whole-text file: what the game reads.
constexpr std::size_t kWholeTextUnits = 4096;
// Whole texts are read with two-byte offsets.
constexpr u8 kWholeTextIndexWidth = 2;

// One text source in indexed form and the path of its file.
struct IndexedText {
    std::vector<std::u16string> entries;
    std::string path;
};

// Reads every text source, indexes it and checks its size; false naming the
// first problem.
bool IndexTexts(const std::string& dir, const std::vector<std::string>& paths, const std::u16string& symbols,
                std::vector<IndexedText>* out, std::string* error) {
    for (const std::string& path : paths) {
        StringSource source;
        if (!LoadStringSource(path, &source, error)) return false;
        IndexedText text;
        text.entries = std::move(source.m_Strings);
        if (!ToIndexed(symbols, &text.entries, error)) {
            *error = path + ": " + *error;
            return false;
        }
        std::size_t units = 0;
        for (const std::u16string& entry : text.entries) units += entry.size() + 1;
        if (units > kWholeTextUnits) {
            *error = path + ": " + std::to_string(units) + " units, more than the " +
                     std::to_string(kWholeTextUnits) + " a whole text may hold";
            return false;
        }
        text.path = dir + "/_strings." + std::filesystem::path(path).stem().string() +
                    ToUtf8(STRINGS_EXTENSION_INDEXED);
        out->push_back(std::move(text));
    }
    return true;
}

// The output folder, made when missing; false naming the problem.
bool MakeFolder(const std::string& dir, std::string* error) {
    std::error_code ec;
    std::filesystem::create_directories(NativePath(FromUtf8(dir).c_str()), ec);
    if (!ec) return true;
    *error = "cannot make the folder " + dir + ": " + ec.message();
    return false;
}

int Fail(const std::string& text) { return g_Args.Problem(text); }

int Usage(const std::string& problem) { return g_Args.Usage(problem); }

}  // namespace

int main(int argc, char** argv) {
    g_Args.Parse(argc, argv, 1,
                 {{"--size", true}, {"--width", true}, {"--prefix", true}, {"--strings", true}, {"--source", true, true},
                  {"--texts", true}, {"--text", true, true}});
    if (const int answer = g_Args.Answer(); answer >= 0) return answer;
    const std::vector<std::string>& files = g_Args.Positional();
    if (files.size() < 2) return Usage(files.empty() ? "missing OUTDIR and TTF" : "missing TTF");
    if (files.size() > 2) return Usage("unexpected argument " + vasktool::Printable(files[2]));
    const std::string outDir = files[0];
    const std::string ttf = files[1];
    u32 size = 32, width = 512;
    if (g_Args.Has("--size") && !vasktool::ParseNumber(g_Args.Value("--size"), 1, 255, &size))
        return Usage("--size takes 1 to 255, not " + vasktool::Printable(g_Args.Value("--size")));
    if (g_Args.Has("--width") && (!vasktool::ParseNumber(g_Args.Value("--width"), 64, 4096, &width) ||
                                  (width & (width - 1))))
        return Usage("--width takes a power of two from 64 to 4096, not " +
                     vasktool::Printable(g_Args.Value("--width")));
    const std::string prefix = g_Args.Value("--prefix", "charset");
    if (prefix.empty()) return Usage("--prefix is empty");
    const std::string stringsDir = g_Args.Value("--strings");
    const std::vector<std::string> sources = g_Args.Values("--source");
    if (g_Args.Has("--strings") != !sources.empty()) return Usage("--strings and --source go together");
    if (g_Args.Has("--strings") && stringsDir.empty()) return Usage("--strings is empty");
    const std::string textsDir = g_Args.Value("--texts");
    const std::vector<std::string> texts = g_Args.Values("--text");
    if (g_Args.Has("--texts") != !texts.empty()) return Usage("--texts and --text go together");
    if (g_Args.Has("--texts") && textsDir.empty()) return Usage("--texts is empty");

    // every input first: the font file, then the sources
    std::string error, fontBytes;
    if (!vasktool::ReadInputFile(ttf, &fontBytes, &error)) return Fail(error);
    const std::u16string symbols = SymbolTable();
    std::vector<IndexedSource> indexed;
    if (!IndexSources(stringsDir, sources, symbols, &indexed, &error)) return Fail(error);
    std::vector<IndexedText> indexedTexts;
    if (!IndexTexts(textsDir, texts, symbols, &indexedTexts, &error)) return Fail(error);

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
            return Fail(ttf + ": not a font this system rasterises (a damaged or cut TrueType file, or "
                              "another kind of file)");
        }
        std::size_t next = 0;
        for (u32 slot = 0; slot < FONT_GLYPH_COUNT; ++slot) {
            GlyphRecord g = {};
            if (Printable(kPages[p].firstCode + slot)) g = atlases[p].m_Records[next++];
            charset.m_Glyphs.push_back(g);
        }
    }
    for (const GlyphAtlas& atlas : atlases) {
        charset.m_Sizes.push_back(
            {static_cast<u8>(size), static_cast<f32>(atlas.m_nWidth), static_cast<f32>(atlas.m_nHeight)});
    }
    const std::string file = WrittenBytes([&](CStream* stream) { return WriteCharsetFile(stream, charset); });
    if (file.empty()) return Fail("cannot encode the charset file");
    // the writes: each page and the charset file beside their names, renamed
    // together at the end; then the string tables
    if (!MakeFolder(outDir, &error) || (!stringsDir.empty() && !MakeFolder(stringsDir, &error)) ||
        (!textsDir.empty() && !MakeFolder(textsDir, &error)))
        return Fail(error);
    std::vector<std::unique_ptr<CAtomicFile>> pages;
    for (std::size_t p = 0; p < atlases.size(); ++p) {
        const std::string png = outDir + "/" + prefix + "." + std::to_string(p) + ".png";
        pages.push_back(std::make_unique<CAtomicFile>(FromUtf8(png).c_str()));
        errno = 0;
        if (Failed(SaveGlyphAtlasPng(world.m_pContext, atlases[p], pages.back()->GetTempPath())))
            return g_Args.FileProblem("write", png, errno);
    }
    const std::string bin = outDir + "/" + prefix + ".bin";
    CAtomicFile binFile(FromUtf8(bin).c_str());
    if (Failed(binFile.Open()) || std::fwrite(file.data(), 1, file.size(), binFile.GetFile()) != file.size())
        return g_Args.FileProblem("write", bin, binFile.GetError() ? binFile.GetError() : errno);
    for (std::size_t p = 0; p < pages.size(); ++p) {
        if (Failed(pages[p]->Commit()))
            return g_Args.FileProblem("write", outDir + "/" + prefix + "." + std::to_string(p) + ".png",
                                      pages[p]->GetError());
    }
    if (Failed(binFile.Commit())) return g_Args.FileProblem("write", bin, binFile.GetError());
    if (!stringsDir.empty()) {
        if (!WriteBytes(stringsDir + "/" + ToUtf8(SYMBOLS_FILE_NAME), EncodeSymbolTable(symbols), &error))
            return Fail(error);
        for (const IndexedSource& s : indexed)
            if (!WriteLanguageTables(s.source, s.own, s.commons, &error)) return Fail(error);
    }
    for (const IndexedText& text : indexedTexts)
        if (!WriteStringTable(text.entries, kWholeTextIndexWidth, text.path, &error)) return Fail(error);
    return 0;
}
