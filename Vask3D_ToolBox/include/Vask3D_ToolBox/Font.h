#pragma once
// Text drawn as textured quads: a glyph atlas, a table of glyph rectangles
// for the codes below 256 and one 3D object that each batch of characters
// rewrites. The atlas comes from a TrueType file (rasterised here), from a
// ready glyph table with its picture, or from a grid picture named by
// parameter keys. Positions and sizes are in virtual screen units.
#include <memory>

#include "Vask3D/WorldContext.h"
#include "VaskUtils/Packer.h"
#include "VaskUtils/Stream.h"

class C3DEngine;
class C3DObject;
class C3DTexture;
class CParameters;

// A glyph's rectangle in the atlas, in texture units; all zeros: no glyph.
struct GlyphRecord {
    f32 m_fLeft;
    f32 m_fTop;
    f32 m_fRight;
    f32 m_fBottom;
};
static_assert(sizeof(GlyphRecord) == 16);

struct FontSizeRecord {
    u8 m_nCharSize;  // the pixel size the atlas was made at
    f32 m_fAtlasWidth;
    f32 m_fAtlasHeight;
};

constexpr u32 FONT_GLYPH_COUNT = 256;
constexpr u32 FONT_MAX_CHARS = 1024;
// The glyph table file: u16 format, 256 records for codes 32..287, the
// 12-byte size record.
constexpr u16 GLYPH_FILE_FORMAT = 2;
constexpr u32 GLYPH_FILE_FIRST_CODE = 32;
constexpr u32 GLYPH_FILE_SIZE = 2 + FONT_GLYPH_COUNT * 16 + 12;
// The writer of the glyph table file that LoadGlyphTableFromStream reads
// (after its format word): records for codes 32..287, then the size record.
Result WriteGlyphTableFile(CStream* stream, const GlyphRecord* records, const FontSizeRecord& size);
// Longest text LayoutCharacters takes.
constexpr u32 FONT_LAYOUT_MAX_CHARS = 4096;

// CreateObject flags.
constexpr u32 FONT_OBJECT_SCREEN = 1;
constexpr u32 FONT_OBJECT_3D = 2;
constexpr u32 FONT_CULL_NONE = 4;
constexpr u32 FONT_CULL_CCW = 8;
constexpr u32 FONT_CULL_CW = 16;

// TextFlags; the low 16 bits are the alignment part.
constexpr u32 TEXT_CENTER_X = 0x0001;
constexpr u32 TEXT_CENTER_Y = 0x0002;
constexpr u32 TEXT_SCREEN_CENTER_X = 0x0004;
constexpr u32 TEXT_SCREEN_CENTER_Y = 0x0008;
constexpr u32 TEXT_SCREEN_RIGHT = 0x0010;
constexpr u32 TEXT_ROTATED = 0x0020;
constexpr u32 TEXT_UPSIDE_DOWN = 0x0040;
constexpr u32 TEXT_CHAR_EXPAND = 0x0080;
constexpr u32 TEXT_SHADOW = 0x0100;
constexpr u32 TEXT_HOVER_MARGIN = 0x0200;
constexpr u32 TEXT_HOVER_HIGHLIGHT = 0x0400;
constexpr u32 TEXT_ROTATE_Z = 0x0800;
constexpr u32 TEXT_MATRIX = 0x1000;

// Every non-zero red, green and blue byte becomes 0xFF.
u32 HighlightColor(u32 argb);

class CVaskFont : public CRootObject {
public:
    explicit CVaskFont(WorldContext* context);
    ~CVaskFont() override;
    CVaskFont(const CVaskFont&) = delete;
    CVaskFont& operator=(const CVaskFont&) = delete;

    // A copy of another font on an object of its own, sharing its textures.
    virtual Result Load(const CVaskFont* source, u32 maxChars);
    virtual Result CreateObject(u32 flags, u32 maxChars);
    virtual Result Release();
    // out = (x after the text, y of the line below it, 1 when the hover
    // point is over the text else 0); returns out.
    virtual f32* BuildText(f32* out, const char16_t* text, f32 x, f32 y, f32 z, u32 flags, u32 colour,
                           f32 sx, f32 sy, const f32* hoverPoint, const void* extra, u32 extraStride);
    // One batch of quads; the rest of a cut text waits in m_pszRest.
    virtual f32* DrawText(f32* out, const char16_t* text, f32 lineStartX, f32 x, f32 y, f32 z,
                          u32 flags, u32 colour, f32 sx, f32 sy, const f32* hoverPoint,
                          const void* expansion, u32 expansionStride);
    virtual void PrepareObject(u32 flags, const void* transform, u32 ignored);
    // Grid fonts.
    virtual Result MakeTextureFromAddress(CParameters* params, const char16_t* name,
                                          const void* data, u32 size);
    virtual Result LoadTextureFromPacker(CParameters* params, PackerEntry* entry);
    virtual Result LoadTextureFromFile(CParameters* params, const char16_t* path);
    // TrueType fonts (FontTrueType.cpp).
    virtual Result MakeFontTTFFromAddress(const char16_t* name, const void* data, u32 size,
                                          u8 charSize, u8 extraWidth);
    virtual Result LoadFontTTFFromPacker(PackerEntry* entry, u8 charSize, u8 extraWidth);
    virtual Result LoadFontTTFFromFile(const char16_t* path, u8 charSize, u8 extraWidth);
    virtual Result LoadGlyphCache(const char16_t* path, u8 charSize, u8 extraWidth);
    // Glyph fonts.
    virtual Result MakeFontGlyphFromAddress(const void* textureData, u32 textureSize,
                                            const void* tableData, u32 tableSize);
    virtual Result MakeGlyphTextureFromAddress(const void* data, u32 size);
    virtual Result MakeGlyphTableFromAddress(const void* data, u32 size);
    virtual Result LoadFontGlyphFromPacker(PackerEntry* textureEntry, PackerEntry* tableEntry);
    virtual Result LoadGlyphTextureFromPacker(PackerEntry* entry);
    virtual Result LoadGlyphTableFromPacker(PackerEntry* entry);
    virtual Result LoadFontGlyphFromFile(const char16_t* texturePath, const char16_t* tablePath);
    virtual Result LoadGlyphTextureFromFile(const char16_t* path);
    virtual Result LoadGlyphTableFromFile(const char16_t* path);
    // out = (width, height, 0); returns out.
    virtual f32* MeasureText(f32* out, const char16_t* text, f32 sx, f32 sy);
    // The aligned top-left position of a text of the given size.
    virtual f32* GetGlyphQuad(f32* out, const f32* position, u16 flags, const f32* size);
    // Pads the lines of the text so that they are centred on the widest; the
    // result never takes more than capacity units with its terminator. The
    // number of lines, or -1 for a text over FONT_LAYOUT_MAX_CHARS.
    virtual i32 LayoutCharacters(char16_t* text, u32 capacity, f32 sx, f32 sy, char16_t fill,
                                 char16_t separator);
    // Copies source into destination (capacity units with the terminator),
    // inserting line feeds so that no line is wider than width; a line always
    // takes at least one character. The number of units written.
    virtual u32 FitText(f32 sx, f32 ignored, const char16_t* source, char16_t* destination,
                        u32 capacity, u16 width, char16_t breakChar, const char16_t* noBreakAfter,
                        const char16_t* noBreakBefore, bool keepTrailingBreak);
    // Cuts the text where it first grows wider than width: true when cut.
    virtual bool TextFits(f32 sx, char16_t* text, u16 width);
    // Whether the point is over the aligned text.
    virtual bool PlaceText(const char16_t* text, f32 x, f32 y, f32 z, u32 flags, u32 ignored, f32 sx,
                           f32 sy, const f32* point, const void* ignored2, u32 ignored3);
    virtual C3DTexture* GetTexture(u32 subset);
    virtual Result LoadGlyphTableFromStream(CStream* stream);
    // The drawn width of a code at scale sx, by its page's size record: 0
    // for codes without a glyph. Every measuring and wrapping goes through it.
    virtual f32 GlyphWidth(u32 code, f32 sx) const;
    // Pages of 256 codes that the glyph table and size records hold.
    virtual u32 PageCount() const { return 1; }

    // Codes from 256 are ignored.
    void SetGlyph(u16 code, const GlyphRecord& record);
    // Null for codes without a table entry.
    const GlyphRecord* GetGlyph(u32 code) const;
    bool IsPointOverText(const char16_t* text, const f32* size, u32 flags, const f32* position,
                         const f32* point, u16 virtualHeight) const;
    void ReadGridGlyphs(CParameters* params, f32 cellWidth, f32 cellHeight);
    static f32 SignOf(f32 value) { return value < 0.0f ? -1.0f : 1.0f; }

    WorldContext* m_pContext;
    GlyphRecord* m_pGlyphs = nullptr;     // FONT_GLYPH_COUNT records, owned
    FontSizeRecord* m_pSize = nullptr;    // one per page, owned (new[])
    const char16_t* m_pszText = nullptr;  // the text being drawn
    const char16_t* m_pszRest = nullptr;  // where the next batch starts
    u32 m_nCullMode = 1;
    u32 m_nMaxCharsPerRender = FONT_MAX_CHARS;
    C3DObject* m_pObject = nullptr;  // the engine's

protected:
    C3DEngine* Engine() const;
    // A new object of the given kinds in place of the old one.
    Result NewObject(u32 kindFlags, u32 renderFlags);
    // CreateObject's object and cull mode, without sizing it.
    Result MakeObject(u32 flags, u32 maxChars);
    // Object, index fill and zeroed tables for maxChars characters.
    Result BuildObject(u32 kindFlags, u32 renderFlags, u32 maxChars);
    void FreeTables();
    // The grid's cells once its atlas is on the object.
    Result FinishGrid(CParameters* params, Result textureResult, const char16_t* logFormat,
                      const char16_t* name);
    Result LoadGlyphTable(CStream* stream);
    // Reads through a stream made with new (std::nothrow): ERR_OUTOFMEMORY,
    // also the context's last error, when there is none.
    template <class Read>
    Result ReadOwnedStream(CStream* stream, Read read) {
        const std::unique_ptr<CStream> owned(stream);
        if (!owned) {
            m_pContext->m_nLastError = ERR_OUTOFMEMORY;
            return ERR_OUTOFMEMORY;
        }
        return read(owned.get());
    }
    // FitText's walk; skipNoPage leaves out codes of no page.
    u32 Wrap(f32 sx, const char16_t* source, char16_t* destination, u32 capacity, u16 width,
             char16_t breakChar, const char16_t* noBreakAfter, const char16_t* noBreakBefore,
             bool keepTrailingBreak, bool skipNoPage);
    // The object's vertices and P x maxChars x 6 indices, page p's range
    // starting at p x maxChars x 6.
    Result SizeObject(u32 pages, u32 maxChars);
};

// A paged font for indexed text: code = page x 256 + slot, each page with
// its own atlas (one subset of the object) and size record. The whole font
// comes from one charset file.
struct CharsetPage {
    u32 m_nLanguageMask;
    u32 m_nSecondWord;
    char16_t* m_pChars;  // owned: the character each slot shows
    u32 m_nCharCount;
};

constexpr u32 CHARSET_FILE_VERSION = 7;
// No page shows more characters than it has slots.
constexpr u32 CHARSET_MAX_PAGE_CHARS = 256;
// Fewer characters per batch than this fail the load.
constexpr u32 CHARSET_MIN_BATCH = 128;

class CVaskFontEx : public CVaskFont {
public:
    using CVaskFont::CVaskFont;
    ~CVaskFontEx() override;

    Result Load(const CVaskFont* source, u32 maxChars) override;
    // The object's kind and cull mode only: the charset file sizes it.
    Result CreateObject(u32 flags, u32 maxChars) override;
    Result Release() override;
    u32 PageCount() const override { return m_nPageCount; }

    // FitText for indexed text: a final break character is always dropped,
    // codes of no page are left out.
    virtual u32 FitTextPaged(f32 sx, f32 ignored, const char16_t* source, char16_t* destination, u32 capacity,
                             u16 width, char16_t breakChar, const char16_t* noBreakAfter,
                             const char16_t* noBreakBefore);
    virtual Result MakeFontCharsetFromAddress(const void* data, u32 size);
    virtual Result LoadFontCharsetFromPacker(PackerEntry* entry);
    virtual Result LoadFontCharsetFromFile(const char16_t* path);
    // At most one texture per page, and no more than the file announced.
    virtual Result SetPageTextures(C3DTexture** textures, u32 count);
    // Codes to the characters their slots show, in place.
    virtual void IndicesToText(char16_t* text);
    // A failed read changes nothing.
    virtual Result LoadFontCharsetFromStream(CStream* stream);

    const CharsetPage* GetPage(u32 page) const { return page < m_nPageCount ? &m_pPages[page] : nullptr; }

    CharsetPage* m_pPages = nullptr;  // owned
    u32 m_nPageCount = 0;
    u32 m_nPageTextureCount = 0;

private:
    void FreePages();
    // m_nMaxCharsPerRender for P pages within 16-bit indices; false when too few remain.
    bool LimitBatch(u32 pages, u32 requested, u32* out) const;
    Result LoadCharset(CStream* stream);
};
