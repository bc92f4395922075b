/*
 * Draws UTF-16 text as textured quads from a glyph table indexed by character code,
 * FONT_GLYPH_COUNT codes per page, with a size record per page. One engine object holds one subset
 * per page, and each subset owns a fixed vertex range of m_nMaxCharsPerRender * 6. The table comes
 * either from a grid font, whose parameters give each character's column and row in the atlas, or
 * from a glyph table stream. BuildText aligns and hit-tests a string, then alternates two calls:
 * DrawText fills one chunk of vertices and leaves the rest in m_pszRest, and PrepareObject renders
 * it.
 */
#include "Vask3D_ToolBox/Font.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "Vask3D/3DEngine.h"
#include "Vask3D/3DObject.h"
#include "Vask3D/3DTexture.h"
#include "Vask3D/3DWorld.h"
#include "Vask3D/Math.h"
#include "VaskUtils/Log.h"
#include "VaskUtils/Parameters.h"
#include "VaskUtils/Stream.h"
#include "VaskUtils/UtilsString.h"

namespace {

constexpr u32 kScreenKind = 0x28010;
constexpr u32 k3DKind = 0x28002;
constexpr u32 kFontRender = 0x20C29;
constexpr u32 kAtlasCreation = 1;
constexpr u32 kAtlasFlags = 0x52;

bool Contains(const char16_t* set, char16_t c) {
    if (!set) return false;
    for (; *set; ++set) {
        if (*set == c) return true;
    }
    return false;
}

// The grid key of a code; false for codes without one.
bool GridKey(u32 code, char16_t* out, std::size_t outSize) {
    static constexpr char16_t kSelf[] = u"!#$&'()*+-/<>?\\_}\"";
    struct Named {
        u32 code;
        const char16_t* key;
    };
    // Codes in this table take a word as key; they are checked before the character rules below.
    static constexpr Named kNamed[] = {
        {32, u"SPACE"},        {44, u"VIRGULE"},       {46, u"POINT"},   {58, u"2POINTS"},
        {59, u"POINT_VIRG"},   {61, u"EGAL"},          {64, u"AROBAZ"},  {91, u"CROCHET_OPEN"},
        {93, u"CROCHET_CLOSE"}, {137, u"POURCENT"},
    };
    for (const Named& n : kNamed) {
        if (n.code == code) {
            StringCopy(out, outSize, n.key);
            return true;
        }
    }
    char16_t buffer[8] = {};
    // Digits and the listed punctuation are their own key; letters get a prefix, so 'Q' reads key
    // MAJ_Q and 'q' reads MIN_q.
    if ((code >= '0' && code <= '9') || (code < 128 && Contains(kSelf, static_cast<char16_t>(code)))) {
        buffer[0] = static_cast<char16_t>(code);
    } else if (code == '{') {
        buffer[0] = u'}';  // '{' shares the closing brace's key
    } else if (code >= 'A' && code <= 'Z') {
        StringCopy(buffer, u"MAJ_");
        buffer[4] = static_cast<char16_t>(code);
    } else if (code >= 'a' && code <= 'z') {
        StringCopy(buffer, u"MIN_");
        buffer[4] = static_cast<char16_t>(code);
    } else {
        return false;
    }
    StringCopy(out, outSize, buffer);
    return true;
}

}  // namespace

// Keeps alpha and turns each non-zero colour channel full on, leaving zero channels at zero:
// 0x80204000 becomes 0x80FFFF00.
u32 HighlightColor(u32 argb) {
    u32 out = argb & 0xFF000000u;
    for (u32 shift = 0; shift < 24; shift += 8) {
        if ((argb >> shift) & 0xFFu) out |= 0xFFu << shift;
    }
    return out;
}

CVaskFont::CVaskFont(WorldContext* context) : m_pContext(context) {}

CVaskFont::~CVaskFont() { FreeTables(); }

void CVaskFont::FreeTables() {
    delete[] m_pGlyphs;
    m_pGlyphs = nullptr;
    delete[] m_pSize;
    m_pSize = nullptr;
}

C3DEngine* CVaskFont::Engine() const {
    return m_pContext && m_pContext->m_pWorld ? m_pContext->m_pWorld->m_p3DEngine : nullptr;
}

// The new object is created before the old one is destroyed, so a failed creation leaves the
// current object in place.
Result CVaskFont::NewObject(u32 kindFlags, u32 renderFlags) {
    C3DEngine* engine = Engine();
    C3DObject* object = engine ? engine->CreateObject(kindFlags, renderFlags) : nullptr;
    if (!object) return ERR_OBJECT_CREATE;
    if (m_pObject) engine->DestroyObject(m_pObject);
    m_pObject = object;
    return ERR_OK;
}

Result CVaskFont::MakeObject(u32 flags, u32 maxChars) {
    u32 kind = 0;
    if (flags & FONT_OBJECT_SCREEN)
        kind = kScreenKind;
    else if (flags & FONT_OBJECT_3D)
        kind = k3DKind;
    // The cap keeps maxChars * 6, the per-page vertex range, within u32; the screen flag wins over
    // the 3D flag.
    if (!kind || !maxChars || maxChars > 0xFFFFFFFFu / 6 || Failed(NewObject(kind, kFontRender))) {
        m_pContext->m_nLastError = ERR_OBJECT_CREATE;
        return ERR_OBJECT_CREATE;
    }
    m_nMaxCharsPerRender = maxChars;
    // The first cull flag set wins, in the order none, clockwise, counter-clockwise; with none of
    // them the previous mode stays.
    if (flags & FONT_CULL_NONE)
        m_nCullMode = CULL_NONE;
    else if (flags & FONT_CULL_CW)
        m_nCullMode = CULL_CW;
    else if (flags & FONT_CULL_CCW)
        m_nCullMode = CULL_CCW;
    return ERR_OK;
}

Result CVaskFont::BuildObject(u32 kindFlags, u32 renderFlags, u32 maxChars) {
    // NewObject replaces the current object, so in CreateObject the object MakeObject made only
    // supplies its flags and is destroyed here.
    if (Failed(NewObject(kindFlags, renderFlags))) return ERR_OBJECT_CREATE;
    if (Failed(SizeObject(1, maxChars))) return ERR_FAIL;
    FreeTables();
    // Value-initialised, so every glyph starts empty and the char size at 0: nothing draws until a
    // grid or glyph table is loaded.
    m_pGlyphs = new (std::nothrow) GlyphRecord[FONT_GLYPH_COUNT]();
    m_pSize = new (std::nothrow) FontSizeRecord[1]();
    if (!m_pGlyphs || !m_pSize) {
        FreeTables();
        m_pContext->m_nLastError = ERR_OUTOFMEMORY;
        return ERR_OUTOFMEMORY;
    }
    return ERR_OK;
}

Result CVaskFont::SizeObject(u32 pages, u32 maxChars) {
    // Every page gets maxChars * 6 vertices and indices, six per character; with 100 characters
    // page 1 owns 600 to 1199. Both callers cap maxChars so this product fits u32.
    const u32 range = maxChars * 6;
    m_nMaxCharsPerRender = maxChars;
    if (Failed(m_pObject->Create(pages, pages * range, pages * range))) return ERR_FAIL;
    m_pObject->Lock();
    for (u32 p = 0; p < pages; ++p) m_pObject->FillIndexRange(p * range, range);
    m_pObject->Unlock(0);
    return ERR_OK;
}

Result CVaskFont::Load(const CVaskFont* source, u32 maxChars) {
    if (!source || !source->m_pObject || maxChars == 0 || maxChars > 0xFFFFFFFFu / 6) return ERR_FAIL;
    const C3DObject* from = source->m_pObject;
    // The copy gets the source's object flags, cull mode, glyph table and first size record, and
    // its subsets are given the source's textures.
    const Result r = BuildObject(from->m_nKindFlags, from->m_nRenderFlags, maxChars);
    if (Failed(r)) return ERR_FAIL;
    m_nCullMode = source->m_nCullMode;
    if (source->m_pGlyphs) std::memcpy(m_pGlyphs, source->m_pGlyphs, sizeof(GlyphRecord) * FONT_GLYPH_COUNT);
    if (source->m_pSize) *m_pSize = *source->m_pSize;
    for (u32 i = 0; i < from->m_nSubsetCount; ++i) {
        m_pObject->SetTexture(const_cast<CVaskFont*>(source)->GetTexture(i), i, 0);
    }
    return ERR_OK;
}

Result CVaskFont::CreateObject(u32 flags, u32 maxChars) {
    const Result r = MakeObject(flags, maxChars);
    if (Failed(r)) return r;
    return BuildObject(m_pObject->m_nKindFlags, m_pObject->m_nRenderFlags, maxChars);
}

Result CVaskFont::Release() {
    m_pszText = nullptr;
    m_pszRest = nullptr;
    if (m_pObject) {
        if (C3DEngine* engine = Engine()) engine->DestroyObject(m_pObject);
        m_pObject = nullptr;
    }
    FreeTables();
    return ERR_OK;
}

void CVaskFont::SetGlyph(u16 code, const GlyphRecord& record) {
    if (m_pGlyphs && code < FONT_GLYPH_COUNT) m_pGlyphs[code] = record;
}

const GlyphRecord* CVaskFont::GetGlyph(u32 code) const {
    // Codes past the table are glyphs the font lacks, not reads past its end.
    return m_pGlyphs && code < PageCount() * FONT_GLYPH_COUNT ? &m_pGlyphs[code] : nullptr;
}

f32 CVaskFont::GlyphWidth(u32 code, f32 sx) const {
    const GlyphRecord* g = GetGlyph(code);
    // The size record is the glyph's page: code / FONT_GLYPH_COUNT.
    const FontSizeRecord* size = g && m_pSize ? &m_pSize[code / FONT_GLYPH_COUNT] : nullptr;
    // Char size 0 (a table never filled) draws nothing rather than dividing by it.
    if (!size || size->m_nCharSize == 0) return 0.0f;
    if (g->m_fLeft == 0.0f && g->m_fTop == 0.0f && g->m_fRight == 0.0f && g->m_fBottom == 0.0f) {
        return 0.0f;
    }
    // A glyph spanning 0.0625 of a 256-wide atlas at char size 16 draws 0.0625 * 256 / 16 = 1
    // times sx wide.
    return (g->m_fRight - g->m_fLeft) * size->m_fAtlasWidth / size->m_nCharSize * sx;
}

namespace {

bool IsEmpty(const GlyphRecord* g) {
    return !g || (g->m_fLeft == 0.0f && g->m_fTop == 0.0f && g->m_fRight == 0.0f && g->m_fBottom == 0.0f);
}

}  // namespace

// Out holds the widest line's width with sx's sign, then |sy| per line, then 0. '\r' is ignored
// and a null text measures as one empty line, so "ab\nc" is two lines high.
f32* CVaskFont::MeasureText(f32* out, const char16_t* text, f32 sx, f32 sy) {
    f32 line = 0.0f;
    f32 widest = 0.0f;
    f32 height = std::fabs(sy);
    const f32 ax = std::fabs(sx);
    for (const char16_t* p = text; p && *p; ++p) {
        if (*p == u'\n') {
            line = 0.0f;
            height += std::fabs(sy);
        } else if (*p != u'\r') {
            line += GlyphWidth(*p, ax);
            widest = std::max(widest, line);
        }
    }
    out[0] = widest * SignOf(sx);
    out[1] = height;
    out[2] = 0.0f;
    return out;
}

bool CVaskFont::IsPointOverText(const char16_t*, const f32* size, u32 flags, const f32* position,
                                const f32* point, u16 virtualHeight) const {
    // Edges are excluded; TEXT_HOVER_MARGIN widens the box above and below by 0.75 of the text
    // height.
    const f32 margin = (flags & TEXT_HOVER_MARGIN) ? 0.75f * size[1] : 0.0f;
    f32 px = point[0];
    f32 py = point[1];
    // A rotated point is mapped back through DrawText's turn, which sends x,y to y, vh - x.
    if (flags & TEXT_ROTATED) {
        px = static_cast<f32>(virtualHeight) - point[1];
        py = point[0];
    }
    return position[0] < px && px < position[0] + size[0] && position[1] - margin < py &&
           py < position[1] + size[1] + margin;
}

// Returns the aligned position, not a quad: with no flags the position comes back unchanged.
f32* CVaskFont::GetGlyphQuad(f32* out, const f32* position, u16 flags, const f32* size) {
    f32 x = position[0];
    f32 y = position[1];
    const f32 z = position[2];
    if (flags) {
        // Objects not on screen only centre on the position; screen objects may also align to the
        // virtual screen, whose sides swap when rotated.
        if (m_pObject && !(m_pObject->m_nKindFlags & OBJECT_SCREEN)) {
            if (flags & TEXT_CENTER_X) x -= size[0] / 2.0f;
            if (flags & TEXT_CENTER_Y) y -= size[1] / 2.0f;
        } else {
            f32 w = m_pContext->m_nVirtualWidth;
            f32 h = m_pContext->m_nVirtualHeight;
            if (flags & TEXT_ROTATED) std::swap(w, h);
            // Centring on the position wins over screen centring, which wins over right alignment:
            // text 100 wide on a 640 screen moves 270 right when screen-centred, 540 when
            // right-aligned.
            if (flags & TEXT_CENTER_X)
                x -= size[0] / 2.0f;
            else if (flags & TEXT_SCREEN_CENTER_X)
                x += (w - size[0]) / 2.0f;
            else if (flags & TEXT_SCREEN_RIGHT)
                x += w - (size[0] - size[2]);
            if (flags & TEXT_CENTER_Y)
                y -= size[1] / 2.0f;
            else if (flags & TEXT_SCREEN_CENTER_Y)
                y += (h - size[1]) / 2.0f;
        }
    }
    out[0] = x;
    out[1] = y;
    out[2] = z;
    return out;
}

f32* CVaskFont::BuildText(f32* out, const char16_t* text, f32 x, f32 y, f32 z, u32 flags, u32 colour,
                          f32 sx, f32 sy, const f32* hoverPoint, const void* extra, u32 extraStride) {
    f32 position[3] = {x, y, z};
    f32 hover = 0.0f;
    const u16 vh = m_pContext->m_nVirtualHeight;
    // The low 16 bits are alignment and hover flags; without them the position stays unaligned and
    // only the hover test runs.
    if (flags & 0xFFFFu) {
        f32 size[3];
        MeasureText(size, text, sx, sy);
        f32 aligned[3];
        GetGlyphQuad(aligned, position, static_cast<u16>(flags), size);
        std::memcpy(position, aligned, sizeof(position));
        if (hoverPoint && IsPointOverText(text, size, flags, position, hoverPoint, vh)) {
            if (flags & TEXT_HOVER_HIGHLIGHT) colour = HighlightColor(colour);
            hover = 1.0f;
        }
        // Upside down negates both scales and starts from the opposite corner of the measured box,
        // so the text covers the same area.
        if (flags & TEXT_UPSIDE_DOWN) {
            sx = -sx;
            sy = -sy;
            position[0] += size[0];
            position[1] += size[1];
        }
    } else if (hoverPoint) {
        f32 size[3];
        MeasureText(size, text, sx, sy);
        if (IsPointOverText(text, size, 0, position, hoverPoint, vh)) hover = 1.0f;
    }
    // x is put on a pixel's centre: 10.7 becomes 10.5.
    position[0] = std::floor(position[0]) + 0.5f;
    const f32 lineStart = position[0];
    if (m_pObject) m_pObject->SetColor(colour);
    m_pszRest = text;
    // Each pass draws one chunk of at most m_nMaxCharsPerRender code units and renders it;
    // DrawText sets m_pszRest to what is left, or null when done.
    while (m_pszRest && m_pObject) {
        f32 next[3];
        DrawText(next, m_pszRest, lineStart, position[0], position[1], position[2], flags, 0xFFFFFFFFu,
                 sx, sy, nullptr, extra, extraStride);
        std::memcpy(position, next, sizeof(position));
        PrepareObject(flags, extra, extraStride);
    }
    m_pszRest = nullptr;
    out[0] = position[0];
    out[1] = position[1];
    // out[2] is 1 when the hover point was over the text, 0 otherwise.
    out[2] = hover;
    return out;
}

f32* CVaskFont::DrawText(f32* out, const char16_t* text, f32 lineStartX, f32 x, f32 y, f32 z, u32 flags,
                         u32 colour, f32 sx, f32 sy, const f32* hoverPoint, const void* expansion,
                         u32 expansionStride) {
    out[0] = x;
    // These are the results when nothing is drawn: same x, one line down.
    out[1] = y + sy;
    out[2] = 0.0f;
    m_pszText = text;
    m_pszRest = nullptr;
    if (!m_pObject || !text) return out;
    const std::size_t length = StringLength(text);
    // n counts code units, newlines included, so a long text is split across calls.
    const u32 n = static_cast<u32>(std::min<std::size_t>(length, m_nMaxCharsPerRender));
    // The alpha render flag follows the colour's alpha byte; BuildText passes 0xFFFFFFFF, so its
    // draws always set it.
    if ((colour >> 24) != 0)
        m_pObject->m_nRenderFlags |= RENDER_ALPHA;
    else
        m_pObject->m_nRenderFlags &= ~RENDER_ALPHA;
    if (hoverPoint && (flags & TEXT_HOVER_HIGHLIGHT)) {
        f32 size[3];
        MeasureText(size, text, sx, sy);
        const f32 at[3] = {x, y, z};
        if (IsPointOverText(text, size, flags, at, hoverPoint, m_pContext->m_nVirtualHeight)) {
            colour = HighlightColor(colour);
        }
    }
    const f32 vh = m_pContext->m_nVirtualHeight;
    const bool rotated = (flags & TEXT_ROTATED) != 0;
    // With TEXT_CHAR_EXPAND each code reads two floats at code * stride bytes into the expansion
    // data. Its quad grows by the first on each side and by the second above and below, while the
    // texture rectangle stays the same.
    const u8* table = (flags & TEXT_CHAR_EXPAND) ? static_cast<const u8*>(expansion) : nullptr;
    m_pObject->Lock();
    // Each page's quads fill its own vertex range.
    const u32 pages = PageCount();
    const u32 range = m_nMaxCharsPerRender * 6;
    std::vector<u32> counters(pages, 0);
    for (u32 i = 0; i < n; ++i) {
        const char16_t c = text[i];
        if (c == u'\n') {
            x = lineStartX;
            y += sy;
            continue;
        }
        const GlyphRecord* g = GetGlyph(c);
        // Characters without a glyph take no room: x does not advance.
        if (c == u'\r' || IsEmpty(g)) continue;
        const u32 page = c / FONT_GLYPH_COUNT;
        const u32 first = page * range + counters[page];
        counters[page] += 6;
        // With a negative sx, as upside-down text uses, w is negative and the text runs leftward.
        const f32 w = GlyphWidth(c, sx);
        f32 x0 = x, y0 = y, x1 = x + w, y1 = y + sy;
        if (table) {
            f32 e[2];
            std::memcpy(e, table + static_cast<std::size_t>(c) * expansionStride, sizeof(e));
            x0 -= e[0];
            y0 -= e[1];
            x1 += e[0];
            y1 += e[1];
        }
        // Two triangles per character: top-left, top-right, bottom-left, then bottom-left,
        // top-right, bottom-right.
        const f32 corners[6][4] = {
            {x0, y0, g->m_fLeft, g->m_fTop},     {x1, y0, g->m_fRight, g->m_fTop},
            {x0, y1, g->m_fLeft, g->m_fBottom},  {x0, y1, g->m_fLeft, g->m_fBottom},
            {x1, y0, g->m_fRight, g->m_fTop},    {x1, y1, g->m_fRight, g->m_fBottom},
        };
        for (u32 k = 0; k < 6; ++k) {
            f32 px = corners[k][0];
            f32 py = corners[k][1];
            // A rotated vertex goes from x,y to y, vh - x, a quarter turn on the virtual screen.
            if (rotated) {
                const f32 t = px;
                px = py;
                py = vh - t;
            }
            m_pObject->SetVertex(first + k, px, py, 0.0f, colour, corners[k][2], corners[k][3], 0.0f,
                                 0.0f, 0.0f, 0);
        }
        x += w;
    }
    // Each subset draws only what this call wrote: five glyphs on page 0 give 30 vertices and 10
    // triangles.
    for (u32 p = 0; p < pages; ++p) {
        m_pObject->SetSubsetRecord(p, p * range, counters[p], p * range, counters[p], counters[p] / 3,
                                   PRIMITIVE_TRIANGLE_LIST, static_cast<CullMode>(m_nCullMode), -1);
    }
    m_pObject->Unlock(1);
    // A font with no room for a character ends the text rather than loop on it.
    const bool whole = n == length || n == 0;
    // A split text keeps y, so the next chunk continues the same line at x.
    m_pszRest = whole ? nullptr : text + n;
    out[0] = x;
    out[1] = whole ? y + sy : y;
    return out;
}

void CVaskFont::PrepareObject(u32 flags, const void* transform, u32) {
    if (!m_pObject) return;
    // Back on its own matrix, so the identity or transform below is written into the object's
    // matrix.
    m_pObject->UseOwnMatrix();
    CMath* math = m_pContext->m_pMath;
    // A turn or matrix flag without its argument is ignored.
    auto place = [&]() {
        f32* m = m_pObject->m_pMatrix;
        if (math) math->MatrixIdentity(m);
        if (!transform) return;
        if ((flags & TEXT_ROTATE_Z) && math)
            math->MatrixRotateZ(m, *static_cast<const f32*>(transform));
        else if (flags & TEXT_MATRIX)
            std::memcpy(m, transform, sizeof(f32) * 16);
    };
    // The shadow is drawn first, offset by 2 on x and 2 on y (-2 when rotated), in black with the
    // text's alpha; the colour is restored before the main draw.
    if (flags & TEXT_SHADOW) {
        place();
        if (math) {
            math->MatrixTranslateXYZ(m_pObject->m_pMatrix, 2.0f, (flags & TEXT_ROTATED) ? -2.0f : 2.0f,
                                     0.0f);
        }
        const u32 colour = m_pObject->m_nColor;
        m_pObject->SetColor(colour & 0xFF000000u);
        m_pObject->Render();
        m_pObject->SetColor(colour);
    }
    place();
    m_pObject->Render();
    m_pszText = nullptr;
}

i32 CVaskFont::LayoutCharacters(char16_t* text, u32 capacity, f32 sx, f32 sy, char16_t fill,
                                char16_t separator) {
    if (!text) return -1;
    std::size_t length = StringLength(text);
    // One trailing separator is dropped so it makes no empty last line.
    if (length > 0 && text[length - 1] == separator) text[--length] = 0;
    // Texts over FONT_LAYOUT_MAX_CHARS are refused with -1, as is a null text.
    if (length > FONT_LAYOUT_MAX_CHARS) return -1;
    // The text is copied before the buffer is overwritten below.
    const std::u16string source(text, length);
    const char16_t fillText[2] = {fill, 0};
    f32 size[3];
    const f32 fillWidth = MeasureText(size, fillText, sx, sy)[0];
    // Lines and their widths.
    std::vector<std::u16string> lines(1);
    for (char16_t c : source) {
        if (c == separator)
            lines.emplace_back();
        else
            lines.back().push_back(c);
    }
    std::vector<f32> widths;
    f32 widest = 0.0f;
    for (const std::u16string& line : lines) {
        widths.push_back(MeasureText(size, line.c_str(), sx, sy)[0]);
        widest = std::max(widest, widths.back());
    }
    // The padded text never runs past the caller's buffer.
    const std::size_t limit = capacity ? capacity - 1 : 0;
    std::fill(text, text + std::min<std::size_t>(capacity, length + 1), char16_t{0});
    std::size_t at = 0;
    auto put = [&](char16_t c) {
        if (at < limit) text[at++] = c;
    };
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (widths[i] != widest && fillWidth > 0.0f) {
            const i32 pad = static_cast<i32>((widest - widths[i]) / fillWidth) >> 1;
            for (i32 k = 0; k < pad; ++k) put(fill);
        }
        for (char16_t c : lines[i]) put(c);
        if (i + 1 < lines.size()) put(separator);
    }
    if (capacity) text[at] = 0;
    return static_cast<i32>(lines.size());
}

// Forwards to Wrap keeping every character; the second scale is ignored.
u32 CVaskFont::FitText(f32 sx, f32, const char16_t* source, char16_t* destination, u32 capacity, u16 width,
                       char16_t breakChar, const char16_t* noBreakAfter, const char16_t* noBreakBefore,
                       bool keepTrailingBreak) {
    return Wrap(sx, source, destination, capacity, width, breakChar, noBreakAfter, noBreakBefore,
                keepTrailingBreak, false);
}

u32 CVaskFont::Wrap(f32 sx, const char16_t* source, char16_t* destination, u32 capacity, u16 width,
                    char16_t breakChar, const char16_t* noBreakAfter, const char16_t* noBreakBefore,
                    bool keepTrailingBreak, bool skipNoPage) {
    if (!destination || capacity == 0) return 0;
    const u32 codes = PageCount() * FONT_GLYPH_COUNT;
    const std::size_t length = StringLength(source);
    const std::size_t limit = capacity - 1;
    std::size_t out = 0;
    f32 line = 0.0f;
    u32 lineChars = 0;
    bool hasBreak = false;
    std::size_t breakSource = 0;
    std::size_t breakOut = 0;
    std::size_t i = 0;
    // Greedy wrap: characters are copied while the line stays within width. On overflow the output
    // rewinds to the last allowed break character, which becomes the newline, or else a newline is
    // forced before the character. Output stops at capacity - 1 units.
    while (i < length && out < limit) {
        const char16_t c = source[i];
        // skipNoPage drops codes past the glyph table.
        if (skipNoPage && c >= codes) {
            ++i;
            continue;
        }
        if (c == u'\n') {
            destination[out++] = c;
            line = 0.0f;
            lineChars = 0;
            hasBreak = false;
            ++i;
            continue;
        }
        if (c == breakChar) {
            // A break character ending the text is dropped unless keepTrailingBreak is set.
            if (!keepTrailingBreak && i + 1 == length) break;
            // A break is not allowed before a noBreakBefore character or after a noBreakAfter one.
            const bool held = (i + 1 < length && Contains(noBreakBefore, source[i + 1])) ||
                              (i > 0 && Contains(noBreakAfter, source[i - 1]));
            if (!held) {
                hasBreak = true;
                breakSource = i;
                breakOut = out;
            }
        }
        const f32 w = GlyphWidth(c, sx);
        // A glyph wider than the whole line still gets a line of its own.
        if (line + w <= width || lineChars == 0) {
            destination[out++] = c;
            line += w;
            ++lineChars;
            ++i;
            continue;
        }
        // Width 10, glyphs 3 wide, "ab cd" with break ' ': 'c' would reach 12, so output rewinds
        // to the space, which becomes '\n', and copying resumes at 'c', giving "ab\ncd".
        if (hasBreak) {
            out = breakOut;
            i = breakSource + 1;
        }
        destination[out++] = u'\n';
        line = 0.0f;
        lineChars = 0;
        hasBreak = false;
    }
    destination[out] = 0;
    return static_cast<u32>(out);
}

// Cuts text at the first character that takes the sum past width and returns true then; returns
// false and leaves text whole when it fits.
bool CVaskFont::TextFits(f32 sx, char16_t* text, u16 width) {
    f32 sum = 0.0f;
    for (char16_t* p = text; p && *p; ++p) {
        sum += GlyphWidth(*p, sx);
        if (sum > width) {
            *p = 0;
            return true;
        }
    }
    return false;
}

// Draws nothing: it only tells whether point is over the aligned text, and returns false without
// alignment flags or a point.
bool CVaskFont::PlaceText(const char16_t* text, f32 x, f32 y, f32 z, u32 flags, u32, f32 sx, f32 sy,
                          const f32* point, const void*, u32) {
    if (!(flags & 0xFFFFu) || !point) return false;
    f32 size[3];
    MeasureText(size, text, sx, sy);
    const f32 position[3] = {x, y, z};
    f32 aligned[3];
    GetGlyphQuad(aligned, position, static_cast<u16>(flags), size);
    return IsPointOverText(text, size, flags, aligned, point, m_pContext->m_nVirtualHeight);
}

C3DTexture* CVaskFont::GetTexture(u32 subset) {
    return m_pObject ? m_pObject->GetTexture(subset, 0) : nullptr;
}

// ---- Grid fonts ----

void CVaskFont::ReadGridGlyphs(CParameters* params, f32 cellWidth, f32 cellHeight) {
    char16_t key[32];
    // value points to the context's shared scratch buffer, which each key overwrites.
    char16_t* value = m_pContext->m_szScratchPath;
    for (u32 code = 0; code < FONT_GLYPH_COUNT; ++code) {
        if (!GridKey(code, key, 32)) continue;
        // A value is 'column.row', counted from 1. A missing key reads as '1.1', the first cell,
        // and a value without a dot leaves the glyph as it was.
        params->GetString(u"FONT", key, u"1.1", value, MAX_PATH_UNITS);
        char16_t* dot = nullptr;
        for (char16_t* p = value; *p; ++p) {
            if (*p == u'.') {
                dot = p;
                break;
            }
        }
        if (!dot) continue;
        *dot = 0;
        const f32 c = static_cast<f32>(ParseDecimal(value));
        const f32 r = static_cast<f32>(ParseDecimal(dot + 1));
        // With 16 columns and rows, '3.2' gives left 0.125, top 0.0625, right 0.1875, bottom
        // 0.125.
        SetGlyph(static_cast<u16>(code),
                 {(c - 1.0f) * cellWidth, (r - 1.0f) * cellHeight, c * cellWidth, r * cellHeight});
    }
}

Result CVaskFont::FinishGrid(CParameters* params, Result textureResult, const char16_t* logFormat,
                             const char16_t* name) {
    // A failed atlas load is logged and no grid is read.
    if (Failed(textureResult)) {
        LogWrite(m_pContext->m_szLogPath, 0, logFormat, name ? name : u"");
        return ERR_FAIL;
    }
    const i32 columns = std::clamp(params->GetInt(u"FONT", u"NB_COL", 16), 1, 256);
    const i32 rows = std::clamp(params->GetInt(u"FONT", u"NB_ROW", 16), 1, 256);
    // 256 / columns is integer division: 16 columns give cells 1/16 wide, 10 columns give 1/25,
    // not 1/10.
    const f32 cellWidth = 1.0f / static_cast<f32>(256 / columns);
    const f32 cellHeight = 1.0f / static_cast<f32>(256 / rows);
    ReadGridGlyphs(params, cellWidth, cellHeight);
    // A grid has no pixel size of its own: one cell is one character wide,
    // so a full cell draws sx units wide.
    if (m_pSize) {
        const C3DTexture* atlas = GetTexture(0);
        // A 256-wide atlas with 1/16 cells gives char size 16 and atlas width 256; without a
        // texture, a cell counts as 16 texels.
        const f32 cellTexels = atlas ? atlas->m_nWidth * cellWidth : 16.0f;
        m_pSize->m_nCharSize = static_cast<u8>(std::clamp(std::lround(cellTexels), 1L, 255L));
        m_pSize->m_fAtlasWidth = m_pSize->m_nCharSize / cellWidth;
        m_pSize->m_fAtlasHeight = atlas ? static_cast<f32>(atlas->m_nHeight) : m_pSize->m_fAtlasWidth;
    }
    return ERR_OK;
}

Result CVaskFont::MakeTextureFromAddress(CParameters* params, const char16_t* name, const void* data,
                                         u32 size) {
    if (!m_pObject || !params) return ERR_FAIL;
    const Result r = m_pObject->MakeTextureFromAddress(kAtlasCreation, kAtlasFlags, data, size, 0, name);
    return FinishGrid(params, r, u"# CVaskFont::MakeTextureFromAddress failed! (\"%s\")\n", name);
}

Result CVaskFont::LoadTextureFromPacker(CParameters* params, PackerEntry* entry) {
    if (!m_pObject || !params || !entry) return ERR_FAIL;
    const Result r = m_pObject->LoadTextureFromPacker(kAtlasCreation, kAtlasFlags, entry, 0);
    return FinishGrid(params, r, u"# CVaskFont::LoadTextureFromPacker failed! (\"%s\")\n", entry->m_szName);
}

Result CVaskFont::LoadTextureFromFile(CParameters* params, const char16_t* path) {
    if (!m_pObject || !params) return ERR_FAIL;
    const Result r = m_pObject->LoadTextureFromFile(kAtlasCreation, kAtlasFlags, path, 0);
    return FinishGrid(params, r, u"# CVaskFont::LoadTextureFromFile failed! (\"%s\")\n", path);
}

// ---- Glyph fonts ----

Result CVaskFont::MakeFontGlyphFromAddress(const void* textureData, u32 textureSize, const void* tableData,
                                           u32 tableSize) {
    if (Failed(MakeGlyphTextureFromAddress(textureData, textureSize))) return ERR_FAIL;
    return Failed(MakeGlyphTableFromAddress(tableData, tableSize)) ? ERR_FAIL : ERR_OK;
}

Result CVaskFont::MakeGlyphTextureFromAddress(const void* data, u32 size) {
    if (!m_pObject) return ERR_FAIL;
    return m_pObject->MakeTextureFromAddress(kAtlasCreation, kAtlasFlags, data, size, 0, nullptr);
}

Result CVaskFont::MakeGlyphTableFromAddress(const void* data, u32 size) {
    // The whole file: format word, records and size record.
    if (!data || size < GLYPH_FILE_SIZE) return ERR_FAIL;
    CStream_Static stream(STREAM_READ, const_cast<void*>(data), size);
    return LoadGlyphTable(&stream);
}

Result CVaskFont::LoadGlyphTable(CStream* stream) {
    Result r = ERR_FAIL;
    // The stream is closed only when it opened, and any failure, including a wrong format word,
    // comes back as ERR_FAIL.
    if (Succeeded(stream->Open())) {
        u16 format = 0;
        if (stream->ReadU16(&format) && format == GLYPH_FILE_FORMAT) r = LoadGlyphTableFromStream(stream);
        stream->Close();
    }
    return Failed(r) ? ERR_FAIL : ERR_OK;
}

Result CVaskFont::LoadFontGlyphFromPacker(PackerEntry* textureEntry, PackerEntry* tableEntry) {
    // Each entry is optional: a null one is skipped.
    if (textureEntry && Failed(LoadGlyphTextureFromPacker(textureEntry))) return ERR_FAIL;
    if (tableEntry && Failed(LoadGlyphTableFromPacker(tableEntry))) return ERR_FAIL;
    return ERR_OK;
}

Result CVaskFont::LoadGlyphTextureFromPacker(PackerEntry* entry) {
    // A null texture entry is not an error here, while a null table entry is.
    if (!entry) return ERR_OK;
    if (!m_pObject) return ERR_FAIL;
    return m_pObject->LoadTextureFromPacker(kAtlasCreation, kAtlasFlags, entry, 0);
}

Result CVaskFont::LoadGlyphTableFromPacker(PackerEntry* entry) {
    if (!entry) return ERR_FAIL;
    return ReadOwnedStream(new (std::nothrow) CStream_Packer(STREAM_READ, entry),
                           [this](CStream* stream) { return LoadGlyphTable(stream); });
}

Result CVaskFont::LoadFontGlyphFromFile(const char16_t* texturePath, const char16_t* tablePath) {
    // Both files are needed, the texture first.
    if (Failed(LoadGlyphTextureFromFile(texturePath))) return ERR_FAIL;
    return Failed(LoadGlyphTableFromFile(tablePath)) ? ERR_FAIL : ERR_OK;
}

Result CVaskFont::LoadGlyphTextureFromFile(const char16_t* path) {
    if (!m_pObject) return ERR_FAIL;
    return m_pObject->LoadTextureFromFile(kAtlasCreation, kAtlasFlags, path, 0);
}

Result CVaskFont::LoadGlyphTableFromFile(const char16_t* path) {
    if (!path) return ERR_FAIL;
    return ReadOwnedStream(new (std::nothrow) CStream_File(STREAM_READ, path),
                           [this](CStream* stream) { return LoadGlyphTable(stream); });
}

Result CVaskFont::LoadGlyphTableFromStream(CStream* stream) {
    // Needs the tables BuildObject allocates.
    if (!stream || !m_pGlyphs || !m_pSize) return ERR_FAIL;
    for (u32 k = 0; k < FONT_GLYPH_COUNT; ++k) {
        f32 v[4];
        if (!stream->ReadF32s(v, 4)) return ERR_FAIL;
        // Record k belongs to code GLYPH_FILE_FIRST_CODE + k; records past the table are read and
        // dropped. Glyphs are stored as read, so a later failure leaves the table partly updated.
        const u32 code = GLYPH_FILE_FIRST_CODE + k;
        if (code < FONT_GLYPH_COUNT) SetGlyph(static_cast<u16>(code), {v[0], v[1], v[2], v[3]});
    }
    // u8 char size, three bytes of padding, f32 width and height
    FontSizeRecord size;
    u8 padding[3];
    // The size record replaces the font's only after all four fields are read.
    if (!stream->ReadU8(&size.m_nCharSize) || !stream->ReadBytes(padding, 3) || !stream->ReadF32(&size.m_fAtlasWidth) ||
        !stream->ReadF32(&size.m_fAtlasHeight)) {
        return ERR_FAIL;
    }
    *m_pSize = size;
    return ERR_OK;
}

// Writes the format LoadGlyphTable reads: the format word, FONT_GLYPH_COUNT records from
// records[0] on, and the size record with zeroed padding. It stops writing at the first failure.
Result WriteGlyphTableFile(CStream* stream, const GlyphRecord* records, const FontSizeRecord& size) {
    if (!stream || !records) return ERR_INVALIDARG;
    bool ok = stream->WriteU16(GLYPH_FILE_FORMAT);
    for (u32 k = 0; ok && k < FONT_GLYPH_COUNT; ++k) {
        const GlyphRecord& g = records[k];
        const f32 v[4] = {g.m_fLeft, g.m_fTop, g.m_fRight, g.m_fBottom};
        ok = stream->WriteF32s(v, 4);
    }
    const u8 padding[3] = {};
    ok = ok && stream->WriteU8(size.m_nCharSize) && stream->WriteBytes(padding, 3) &&
         stream->WriteF32(size.m_fAtlasWidth) && stream->WriteF32(size.m_fAtlasHeight);
    return ok ? ERR_OK : ERR_FAIL;
}
