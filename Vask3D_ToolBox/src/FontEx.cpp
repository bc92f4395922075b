/*
 * Extends the font with charset pages. Each page keeps a language mask, a second word and the
 * characters its glyph slots stand for, next to a block of FONT_GLYPH_COUNT glyph records and one
 * size record per page. Pages come from one of two places: a charset stream, which is parsed whole
 * into a CharsetFile before the font drops its old tables, or a deep copy of another CVaskFontEx
 * made by Load. Both paths first check the per-render batch limit with LimitBatch and end with
 * SizeObject for the page count. FreePages owns the page character arrays.
 */
#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

#include "Vask3D/3DEngine.h"
#include "Vask3D/3DObject.h"
#include "Vask3D_ToolBox/CharsetFile.h"
#include "Vask3D_ToolBox/Font.h"
#include "VaskUtils/Log.h"
#include "VaskUtils/Stream.h"

CVaskFontEx::~CVaskFontEx() { FreePages(); }

// This can run repeatedly, because the loop is guarded by m_pPages and both the pointer and the
// count are cleared. The destructor, Release and both loaders rely on that.
void CVaskFontEx::FreePages() {
    for (u32 p = 0; m_pPages && p < m_nPageCount; ++p) delete[] m_pPages[p].m_pChars;
    delete[] m_pPages;
    m_pPages = nullptr;
    m_nPageCount = 0;
}

// The product is taken in 64 bits, so it cannot wrap. Example: 2 pages and 8000 requested give
// 96000, which is over 0xFFFF, so max becomes 0x2AAA / 2 = 5461. With zero pages the product is 0
// and the division is never reached.
bool CVaskFontEx::LimitBatch(u32 pages, u32 requested, u32* out) const {
    u32 max = requested;
    if (static_cast<u64>(pages) * max * 6 > 0xFFFFu) max = 0x2AAAu / pages;
    *out = max;
    return max >= CHARSET_MIN_BATCH;
}

Result CVaskFontEx::CreateObject(u32 flags, u32 maxChars) { return MakeObject(flags, maxChars); }

Result CVaskFontEx::Release() {
    const Result r = CVaskFont::Release();
    FreePages();
    m_nPageTextureCount = 0;
    // Any failure from the base becomes ERR_FAIL, and the pages are freed even then.
    return Failed(r) ? ERR_FAIL : ERR_OK;
}

Result CVaskFontEx::Load(const CVaskFont* base, u32 maxChars) {
    const auto* source = dynamic_cast<const CVaskFontEx*>(base);
    // Only another CVaskFontEx that has an object and at least one page can be copied. The limit
    // is checked before anything of this font is released, so both early failures leave this font
    // unchanged.
    if (!source || !source->m_pObject || source->m_nPageCount == 0) return ERR_FAIL;
    u32 max = 0;
    if (!LimitBatch(source->m_nPageCount, maxChars, &max)) {
        LogWrite(m_pContext->m_szLogPath, 0, u"# CVaskFontEx::Load failed! m_nMaxCharsPerRender=%d\n", max);
        return ERR_FAIL;
    }
    const u32 pages = source->m_nPageCount;
    CVaskFont::Release();
    FreePages();
    if (Failed(NewObject(source->m_pObject->m_nKindFlags, source->m_pObject->m_nRenderFlags))) return ERR_FAIL;
    m_nCullMode = source->m_nCullMode;
    m_pPages = new (std::nothrow) CharsetPage[pages]();
    m_pGlyphs = new (std::nothrow) GlyphRecord[pages * FONT_GLYPH_COUNT];
    m_pSize = new (std::nothrow) FontSizeRecord[pages];
    if (!m_pPages || !m_pGlyphs || !m_pSize) {
        m_pContext->m_nLastError = ERR_OUTOFMEMORY;
        return ERR_OUTOFMEMORY;
    }
    m_nPageCount = pages;
    m_nPageTextureCount = source->m_nPageTextureCount;
    for (u32 p = 0; p < pages; ++p) {
        const CharsetPage& from = source->m_pPages[p];
        // Each page's characters go into a new array, so the two fonts own separate buffers.
        // m_nCharCount is set only after the copy.
        m_pPages[p] = {from.m_nLanguageMask, from.m_nSecondWord, nullptr, 0};
        if (from.m_nCharCount) {
            m_pPages[p].m_pChars = new (std::nothrow) char16_t[from.m_nCharCount];
            if (!m_pPages[p].m_pChars) return ERR_OUTOFMEMORY;
            std::memcpy(m_pPages[p].m_pChars, from.m_pChars, from.m_nCharCount * sizeof(char16_t));
            m_pPages[p].m_nCharCount = from.m_nCharCount;
        }
    }
    // The records sit page after page, FONT_GLYPH_COUNT to a page, so one copy covers every page.
    std::memcpy(m_pGlyphs, source->m_pGlyphs, sizeof(GlyphRecord) * pages * FONT_GLYPH_COUNT);
    std::memcpy(m_pSize, source->m_pSize, sizeof(FontSizeRecord) * pages);
    if (Failed(SizeObject(pages, max))) return ERR_FAIL;
    for (u32 p = 0; p < pages; ++p) {
        // Subset p of the new object gets the source's texture for page p. The cast is there
        // because GetTexture is not const.
        m_pObject->SetTexture(const_cast<CVaskFontEx*>(source)->GetTexture(p), p, 0);
    }
    return ERR_OK;
}

u32 CVaskFontEx::FitTextPaged(f32 sx, f32, const char16_t* source, char16_t* destination, u32 capacity,
                              u16 width, char16_t breakChar, const char16_t* noBreakAfter,
                              const char16_t* noBreakBefore) {
    // The second scale is unused, and all wrapping is left to Wrap with its trailing flags set to
    // false and true.
    return Wrap(sx, source, destination, capacity, width, breakChar, noBreakAfter, noBreakBefore, false, true);
}

Result CVaskFontEx::MakeFontCharsetFromAddress(const void* data, u32 size) {
    if (!data) return ERR_FAIL;
    CStream_Static stream(STREAM_READ, const_cast<void*>(data), size);
    return LoadCharset(&stream);
}

Result CVaskFontEx::LoadFontCharsetFromPacker(PackerEntry* entry) {
    if (!entry) return ERR_FAIL;
    return ReadOwnedStream(new (std::nothrow) CStream_Packer(STREAM_READ, entry),
                           [this](CStream* stream) { return LoadCharset(stream); });
}

Result CVaskFontEx::LoadFontCharsetFromFile(const char16_t* path) {
    if (!path) return ERR_FAIL;
    return ReadOwnedStream(new (std::nothrow) CStream_File(STREAM_READ, path),
                           [this](CStream* stream) { return LoadCharset(stream); });
}

Result CVaskFontEx::LoadCharset(CStream* stream) {
    // The stream is closed whatever the read returned.
    if (Failed(stream->Open())) return ERR_FAIL;
    const Result r = LoadFontCharsetFromStream(stream);
    stream->Close();
    return r;
}

Result CVaskFontEx::SetPageTextures(C3DTexture** textures, u32 count) {
    // Subsets exist for the pages only, whatever the file announced.
    if (!m_pObject || count > m_nPageTextureCount || count > m_nPageCount || (count && !textures)) {
        return ERR_FAIL;
    }
    // Texture i goes to subset i. A count of 0 succeeds without changes, which is why textures may
    // be null only then.
    for (u32 i = 0; i < count; ++i) m_pObject->SetTexture(textures[i], i, 0);
    return ERR_OK;
}

void CVaskFontEx::IndicesToText(char16_t* text) {
    // Each unit holds a glyph index: index / FONT_GLYPH_COUNT picks the page and index %
    // FONT_GLYPH_COUNT picks the slot. With 256 glyphs a page, 300 is slot 44 of page 1. Units
    // with no such page or slot stay as they are, and a null text is skipped.
    for (char16_t* p = text; p && *p; ++p) {
        const CharsetPage* page = GetPage(*p / FONT_GLYPH_COUNT);
        const u32 slot = *p % FONT_GLYPH_COUNT;
        if (page && slot < page->m_nCharCount) *p = page->m_pChars[slot];
    }
}

Result CVaskFontEx::LoadFontCharsetFromStream(CStream* stream) {
    if (!stream || !m_pObject) return ERR_FAIL;
    CharsetFile cs;
    if (Failed(ReadCharsetFile(stream, &cs))) return ERR_FAIL;
    const u32 pages = static_cast<u32>(cs.m_Pages.size());
    u32 max = 0;
    // The limit uses the font's current m_nMaxCharsPerRender against the page count the file
    // holds.
    if (!LimitBatch(pages, m_nMaxCharsPerRender, &max)) {
        LogWrite(m_pContext->m_szLogPath, 0,
                 u"# CVaskFontEx::LoadFontCharsetFromStream failed! m_nMaxCharsPerRender=%d\n", max);
        return ERR_FAIL;
    }

    // Everything read: the font takes it over.
    auto* newPages = new (std::nothrow) CharsetPage[pages]();
    // The table is sized by the glyph count the file held, not by pages times FONT_GLYPH_COUNT.
    auto* newGlyphs = new (std::nothrow) GlyphRecord[cs.m_Glyphs.size()];
    auto* newSizes = new (std::nothrow) FontSizeRecord[pages];
    bool allocated = newPages && newGlyphs && newSizes;
    for (u32 p = 0; allocated && p < pages; ++p) {
        const CharsetFilePage& page = cs.m_Pages[p];
        const u32 count = static_cast<u32>(page.m_Chars.size());
        newPages[p] = {page.m_nLanguageMask, page.m_nSecondWord, nullptr, count};
        if (count == 0) continue;
        newPages[p].m_pChars = new (std::nothrow) char16_t[count];
        if (!newPages[p].m_pChars) {
            allocated = false;
            break;
        }
        std::memcpy(newPages[p].m_pChars, page.m_Chars.data(), count * sizeof(char16_t));
    }
    if (!allocated) {
        // The pages are value-initialised, so a page not yet reached, or one whose array failed,
        // has a null m_pChars and every slot can be deleted. The current font is still untouched
        // at this point.
        for (u32 p = 0; newPages && p < pages; ++p) delete[] newPages[p].m_pChars;
        delete[] newPages;
        delete[] newGlyphs;
        delete[] newSizes;
        m_pContext->m_nLastError = ERR_OUTOFMEMORY;
        return ERR_OUTOFMEMORY;
    }
    std::copy(cs.m_Glyphs.begin(), cs.m_Glyphs.end(), newGlyphs);
    std::copy(cs.m_Sizes.begin(), cs.m_Sizes.end(), newSizes);
    FreePages();
    FreeTables();
    m_pPages = newPages;
    m_nPageCount = pages;
    // The texture count comes from the file and may differ from the page count, which
    // SetPageTextures checks.
    m_nPageTextureCount = cs.m_nTextureCount;
    m_pGlyphs = newGlyphs;
    m_pSize = newSizes;
    // The old object is released, and SizeObject then sizes it for the new page count and batch
    // limit.
    m_pObject->Release();
    return SizeObject(pages, max);
}
