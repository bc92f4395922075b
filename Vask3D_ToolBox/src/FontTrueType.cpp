// TrueType fonts: FreeType renders the codes 32..287 at one pixel size into
// an 8-bit atlas 1024 texels wide; the glyph cache writes the same atlas as
// a glyph table file and a PNG.
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "Vask3D/3DEngine.h"
#include "Vask3D/3DObject.h"
#include "Vask3D/3DTexture.h"
#include "Vask3D/3DTextureRaw.h"
#include "Vask3D/3DWorld.h"
#include "Vask3D_ToolBox/GlyphAtlas.h"
#include "VaskUtils/Format.h"
#include "VaskUtils/Memory.h"
#include "VaskUtils/Path.h"
#include "VaskUtils/Stream.h"
#include "VaskUtils/UtilsString.h"

namespace {

constexpr int kAtlasWidth = 1024;
// Margin in texels kept at the atlas edges and between cells.
constexpr int kGap = 10;
constexpr u32 kFirstCode = GLYPH_FILE_FIRST_CODE;
constexpr u32 kCodeCount = FONT_GLYPH_COUNT;  // codes 32..287
constexpr int kMaxAtlasHeight = 32768;        // the largest power of two a texture side holds

// Library and face, released in that order's reverse.
struct Face {
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    ~Face() {
        if (face) FT_Done_Face(face);
        if (library) FT_Done_FreeType(library);
    }
    // Scalable with horizontal metrics, as the layout needs both.
    bool Usable() const {
        return face && FT_IS_SCALABLE(face) && (face->face_flags & FT_FACE_FLAG_HORIZONTAL);
    }
};

bool OpenMemoryFace(Face& f, const void* data, u32 size) {
    // A failed face is set back to null, so the destructor only ends the library. FreeType reads a
    // memory face from data in place, so data must outlive f.
    if (!data || !size || FT_Init_FreeType(&f.library)) return false;
    if (FT_New_Memory_Face(f.library, static_cast<const FT_Byte*>(data), static_cast<FT_Long>(size), 0,
                           &f.face)) {
        f.face = nullptr;
        return false;
    }
    return f.Usable();
}

bool OpenFileFace(Face& f, const char16_t* path) {
    const std::string native = NativePath(path);
    // The path is turned into the platform's narrow form. An empty result fails before FreeType is
    // started.
    if (native.empty() || FT_Init_FreeType(&f.library)) return false;
    if (FT_New_Face(f.library, native.c_str(), 0, &f.face)) {
        f.face = nullptr;
        return false;
    }
    return f.Usable();
}

FT_Pos MeasuredHeight(FT_Face face) {
    // The font-unit box height times the 16.16 y scale gives pixels in 26.6 units, that is 64 per
    // pixel.
    return FT_MulFix(face->bbox.yMax - face->bbox.yMin, face->size->metrics.y_scale);
}

// The pixel size whose scaled bounding box is closest to charSize pixels
// from below; never 0.
u32 ChooseFaceSize(FT_Face face, u8 pixelHeight) {
    const u32 charSize = std::max<u32>(pixelHeight, 1);
    const FT_Pos box = face->bbox.yMax - face->bbox.yMin;
    // Example: units_per_EM 2048, box 2500 and charSize 16 give a first guess of 2048 * 16 / 2500
    // = 13. Sizes then rise until the box reaches 16 * 64 = 1024, and fall while it is above that.
    // An empty or inverted box starts from charSize instead.
    u32 s = box > 0 ? static_cast<u32>(face->units_per_EM) * charSize / static_cast<u32>(box) : charSize;
    s = std::clamp<u32>(s, 1, 4 * 255);
    FT_Set_Pixel_Sizes(face, s, s);
    const FT_Pos target = static_cast<FT_Pos>(charSize) * 64;
    while (MeasuredHeight(face) < target && s < 4 * 255) {
        ++s;
        FT_Set_Pixel_Sizes(face, s, s);
    }
    while (MeasuredHeight(face) > target && s > 1) {
        --s;
        FT_Set_Pixel_Sizes(face, s, s);
    }
    return s;
}

bool Rasterise(FT_Face face, u8 charSize, u8 extraWidth, const std::vector<u32>& codes, int atlasWidth,
               GlyphAtlas* atlas) {
    // A width that cannot hold both margins is refused, as is an empty code list.
    if (atlasWidth <= 2 * kGap || codes.empty()) return false;
    // The chosen size stays set on the face for both passes below.
    ChooseFaceSize(face, charSize);
    const std::size_t n = codes.size();
    std::vector<int> advance(n, 0);
    std::vector<int> cell(n, 0);
    int ascent = 0;
    int descent = 0;
    int rows = 1;
    int x = kGap;
    // The first pass measures each glyph and replays the row packing only to count rows. A glyph
    // that fails to load keeps advance 0 but still takes a kGap cell.
    for (std::size_t k = 0; k < n; ++k) {
        const FT_UInt index = FT_Get_Char_Index(face, codes[k]);
        if (!FT_Load_Glyph(face, index, FT_LOAD_RENDER)) {
            const FT_GlyphSlot g = face->glyph;
            // Advances are in 26.6 units, so /64 gives whole pixels, and a negative advance counts
            // as 0. Ascent and descent are the largest over all glyphs, which gives every row the
            // same height.
            advance[k] = static_cast<int>(std::max<FT_Pos>(g->advance.x, 0) / 64);
            ascent = std::max(ascent, g->bitmap_top);
            descent = std::max(descent, static_cast<int>(g->bitmap.rows) - g->bitmap_top);
        }
        // Cell sizes are ints: wide glyphs and big sizes must not wrap.
        advance[k] = std::min(advance[k], atlasWidth);
        cell[k] = advance[k] + kGap;
        if (cell[k] > atlasWidth - x) {
            x = kGap;
            ++rows;
        }
        x += cell[k];
    }
    const int rowHeight = ascent + descent + kGap;
    // Example: ascent 12 and descent 4 give rows of 26, and 3 rows need 26 * 3 + 10 = 88, so the
    // height doubles from 16 up to 128. A need above kMaxAtlasHeight fails.
    const long long needed = static_cast<long long>(rowHeight) * rows + kGap;
    int height = 16;
    while (height < needed && height < kMaxAtlasHeight) height *= 2;
    if (height < needed) return false;
    atlas->m_nWidth = atlasWidth;
    atlas->m_nHeight = height;
    atlas->m_Coverage.assign(static_cast<std::size_t>(atlasWidth) * height, 0);
    atlas->m_Records.assign(n, GlyphRecord{});
    const int cellHeight = ascent + descent;
    const f32 w = static_cast<f32>(atlasWidth);
    x = kGap;
    int baseline = kGap + ascent;
    // The second pass uses the same cells and the same fit test, so it breaks rows exactly where
    // the first pass counted them.
    for (std::size_t k = 0; k < n; ++k) {
        if (cell[k] > atlasWidth - x) {
            x = kGap;
            baseline += rowHeight;
        }
        // Records hold texel positions divided by the atlas width and height: x, the row top, x
        // plus advance plus extraWidth, and the top plus ascent and descent. extraWidth widens the
        // record but not the cell.
        const f32 top = static_cast<f32>(baseline - ascent) / height;
        atlas->m_Records[k] = {static_cast<f32>(x) / w, top, static_cast<f32>(x + advance[k] + extraWidth) / w,
                               top + static_cast<f32>(cellHeight) / height};
        const FT_UInt index = FT_Get_Char_Index(face, codes[k]);
        // Each glyph is loaded again here. Only 8-bit gray bitmaps are copied; any other mode
        // leaves the cell blank.
        if (!FT_Load_Glyph(face, index, FT_LOAD_DEFAULT) &&
            !FT_Render_Glyph(face->glyph, FT_RENDER_MODE_NORMAL)) {
            const FT_GlyphSlot g = face->glyph;
            const FT_Bitmap& b = g->bitmap;
            if (b.pixel_mode == FT_PIXEL_MODE_GRAY && b.buffer) {
                // Wide or overhanging glyphs are clipped to the atlas.
                for (int r = 0; r < static_cast<int>(b.rows); ++r) {
                    // The bitmap's top row lies bitmap_top above the baseline, and its left column
                    // lies bitmap_left from the cell's x.
                    const int py = baseline - g->bitmap_top + r;
                    if (py < 0 || py >= height) continue;
                    const u8* src = b.buffer + static_cast<std::ptrdiff_t>(r) * b.pitch;
                    for (int c = 0; c < static_cast<int>(b.width); ++c) {
                        const int px = x + g->bitmap_left + c;
                        if (px < 0 || px >= atlasWidth) continue;
                        atlas->m_Coverage[static_cast<std::size_t>(py) * atlasWidth + px] = src[c];
                    }
                }
            }
        }
        x += cell[k];
    }
    return true;
}

std::vector<u32> TableCodes() {
    std::vector<u32> codes(kCodeCount);
    // Code kFirstCode + k for each of the kCodeCount table slots.
    for (u32 k = 0; k < kCodeCount; ++k) codes[k] = kFirstCode + k;
    return codes;
}

}  // namespace

namespace {

Result MakeTTF(CVaskFont* font, Face& f, u8 charSize, u8 extraWidth) {
    // The object and both tables must already exist, because nothing is allocated here.
    if (!font->m_pObject || !font->m_pGlyphs || !font->m_pSize) return ERR_FAIL;
    GlyphAtlas atlas;
    if (!Rasterise(f.face, charSize, extraWidth, TableCodes(), kAtlasWidth, &atlas)) return ERR_FAIL;
    for (u32 k = 0; k < kCodeCount; ++k) {
        const u32 code = kFirstCode + k;
        // The table is indexed by code, so codes at or above FONT_GLYPH_COUNT have no slot. They
        // are rasterised into the atlas but get no record.
        if (code < FONT_GLYPH_COUNT) font->SetGlyph(static_cast<u16>(code), atlas.m_Records[k]);
    }
    *font->m_pSize = {charSize, static_cast<f32>(kAtlasWidth), static_cast<f32>(atlas.m_nHeight)};
    // Texture rows are bottom first: data row j is picture row H - 1 - j.
    const int h = atlas.m_nHeight;
    std::vector<u8> data(atlas.m_Coverage.size());
    // Example: with h at 128, data row 0 is atlas row 127.
    for (int j = 0; j < h; ++j) {
        std::memcpy(&data[static_cast<std::size_t>(j) * kAtlasWidth],
                    &atlas.m_Coverage[static_cast<std::size_t>(h - 1 - j) * kAtlasWidth], kAtlasWidth);
    }
    WorldContext* ctx = font->m_pContext;
    // The texture comes from the world's 3D engine, and with no world or engine this fails.
    C3DEngine* engine = ctx->m_pWorld ? ctx->m_pWorld->m_p3DEngine : nullptr;
    C3DTexture* texture = engine ? engine->CreateTexture(1, 0x52) : nullptr;
    if (!texture) return ERR_FAIL;
    const Result r = texture->CreateFromRaw(kAtlasWidth, static_cast<u16>(h), 8, data.data(), nullptr);
    if (Failed(r)) {
        // A texture whose data could not be set is destroyed before the error is returned.
        engine->DestroyTexture(texture, 1);
        return r;
    }
    // On success the one atlas texture goes on every subset of the object.
    font->m_pObject->SetTextureAll(texture, 0);
    return r;
}

}  // namespace

// The name is unused. f closes the face when this returns, after MakeTTF has finished reading
// data.
Result CVaskFont::MakeFontTTFFromAddress(const char16_t*, const void* data, u32 size, u8 charSize,
                                         u8 extraWidth) {
    Face f;
    if (!OpenMemoryFace(f, data, size)) return ERR_FAIL;
    return MakeTTF(this, f, charSize, extraWidth);
}

Result CVaskFont::LoadFontTTFFromPacker(PackerEntry* entry, u8 charSize, u8 extraWidth) {
    if (!entry) return ERR_FAIL;
    CStream_Packer stream(STREAM_READ, entry);
    if (Failed(stream.Open())) return ERR_FAIL;
    // The whole entry is read into memory. An empty entry or a failed read fails, and the stream
    // is closed before any FreeType work.
    std::vector<u8> data(stream.GetSize());
    const bool read = !data.empty() && stream.Read(data.data(), 1, static_cast<u32>(data.size()));
    stream.Close();
    if (!read) return ERR_FAIL;
    // data lives until this call returns, which outlasts the memory face built from it.
    return MakeFontTTFFromAddress(entry->m_szName, data.data(), static_cast<u32>(data.size()), charSize,
                                  extraWidth);
}

Result CVaskFont::LoadFontTTFFromFile(const char16_t* path, u8 charSize, u8 extraWidth) {
    Face f;
    if (!OpenFileFace(f, path)) return ERR_FAIL;
    return MakeTTF(this, f, charSize, extraWidth);
}

Result CVaskFont::LoadGlyphCache(const char16_t* path, u8 charSize, u8 extraWidth) {
    Face f;
    if (!OpenFileFace(f, path)) return ERR_FAIL;
    GlyphAtlas atlas;
    // This rasterises like MakeTTF but writes two files next to path instead of a texture. Of the
    // font, only the size record changes, and only if it exists.
    if (!Rasterise(f.face, charSize, extraWidth, TableCodes(), kAtlasWidth, &atlas)) return ERR_FAIL;
    const int h = atlas.m_nHeight;
    const FontSizeRecord size = {charSize, static_cast<f32>(kAtlasWidth), static_cast<f32>(h)};
    if (m_pSize) *m_pSize = size;
    char16_t* name = m_pContext->m_szScratchPath;
    // Example: path a.ttf, height 128, size 16 and extra 1 give a.ttf.1024x128.16.1.glyph. The
    // context's scratch path is used as the buffer and is overwritten.
    FormatString(name, MAX_PATH_UNITS, u"%s.%dx%d.%d.%d.glyph", path, kAtlasWidth, h, charSize, extraWidth);
    // A cut name would write the cache under another name.
    if (StringLength(name) >= MAX_PATH_UNITS - 1) return ERR_FAIL;
    static_assert(kCodeCount == FONT_GLYPH_COUNT, "the table holds one record per code");
    CStream_File file(STREAM_WRITE, name);
    if (Failed(file.Open())) return ERR_FAIL;
    const bool written = Succeeded(WriteGlyphTableFile(&file, atlas.m_Records.data(), size));
    // The flush result is checked so that a write which fails only when the buffer empties is
    // still reported.
    const bool flushed = std::fflush(file.GetFile()) == 0;
    file.Close();
    if (!written || !flushed) return ERR_FAIL;

    // The picture gets the same name ending in .png, built in the same scratch buffer.
    FormatString(name, MAX_PATH_UNITS, u"%s.%dx%d.%d.%d.png", path, kAtlasWidth, h, charSize, extraWidth);
    if (StringLength(name) >= MAX_PATH_UNITS - 1) return ERR_FAIL;
    return SaveGlyphAtlasPng(m_pContext, atlas, name);
}

bool RasteriseGlyphAtlasFromFile(const char16_t* path, u8 charSize, u8 extraWidth, const std::vector<u32>& codes,
                                 int atlasWidth, GlyphAtlas* out) {
    Face f;
    // The face is closed on return, and the atlas keeps the coverage and records.
    return OpenFileFace(f, path) && Rasterise(f.face, charSize, extraWidth, codes, atlasWidth, out);
}

Result SaveGlyphAtlasPng(WorldContext* context, const GlyphAtlas& atlas, const char16_t* path) {
    const std::size_t texels = atlas.m_Coverage.size();
    // Coverage must hold exactly width times height texels and must not be empty.
    if (texels != static_cast<std::size_t>(atlas.m_nWidth) * atlas.m_nHeight || texels == 0) return ERR_FAIL;
    u8* pixels = static_cast<u8*>(MemAlloc(texels * 4));
    if (!pixels) return ERR_FAIL;
    for (std::size_t i = 0; i < texels; ++i) {
        // Each texel becomes white with its coverage as alpha, 4 bytes per texel.
        pixels[4 * i] = pixels[4 * i + 1] = pixels[4 * i + 2] = 0xFF;
        pixels[4 * i + 3] = atlas.m_Coverage[i];
    }
    C3DTextureRaw raw(context);
    if (Failed(raw.Attach(static_cast<u16>(atlas.m_nWidth), static_cast<u16>(atlas.m_nHeight), 32, pixels))) {
        return ERR_FAIL;
    }
    return Failed(raw.SaveToFile(path, 1)) ? ERR_FAIL : ERR_OK;
}
