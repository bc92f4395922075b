/*
 * Reads and writes the charset file. It holds a header of version, page count and texture count,
 * then per page a language mask, a second word, a character count and that many UTF-16 units. Then
 * come FONT_GLYPH_COUNT four-float glyph records per page, then one size record per page.
 * ReadCharsetFile builds into a local and moves it into out only when every read succeeds, so out
 * is untouched on failure. WriteCharsetFile checks the reader's limits before writing anything.
 */
#include "Vask3D_ToolBox/CharsetFile.h"

namespace {

// Bytes a page takes at least: its three words, its glyph records and its size record.
constexpr u64 kMinPageBytes = 12 + u64(FONT_GLYPH_COUNT) * 16 + 9;

// Writes left, top, right, bottom, the order ReadCharsetFile reads them back in.
bool WriteGlyph(CStream* s, const GlyphRecord& g) {
    const f32 v[4] = {g.m_fLeft, g.m_fTop, g.m_fRight, g.m_fBottom};
    return s->WriteF32s(v, 4);
}

}  // namespace

Result ReadCharsetFile(CStream* stream, CharsetFile* out) {
    if (!stream || !out) return ERR_FAIL;
    u32 version = 0, pageCount = 0;
    CharsetFile file;
    if (!stream->ReadU32(&version) || version != CHARSET_FILE_VERSION || !stream->ReadU32(&pageCount) ||
        !stream->ReadU32(&file.m_nTextureCount)) {
        return ERR_FAIL;
    }
    // The page count sizes everything below: checked against the stream first.
    if (pageCount == 0 || !stream->Fits(pageCount, kMinPageBytes)) return ERR_FAIL;
    file.m_Pages.resize(pageCount);
    for (CharsetFilePage& page : file.m_Pages) {
        u32 charCount = 0;
        // The count is capped before the resize below, so a bad count cannot size the allocation.
        if (!stream->ReadU32(&page.m_nLanguageMask) || !stream->ReadU32(&page.m_nSecondWord) ||
            !stream->ReadU32(&charCount) || charCount > CHARSET_MAX_PAGE_CHARS) {
            return ERR_FAIL;
        }
        page.m_Chars.resize(charCount);
        if (!stream->ReadChar16s(page.m_Chars.data(), charCount)) return ERR_FAIL;
    }
    // a page's records at once: one read, not a thousand
    std::vector<f32> values(FONT_GLYPH_COUNT * 4);
    file.m_Glyphs.reserve(std::size_t(pageCount) * FONT_GLYPH_COUNT);
    for (u32 p = 0; p < pageCount; ++p) {
        if (!stream->ReadF32s(values.data(), static_cast<u32>(values.size()))) return ERR_FAIL;
        // Glyphs are flat across pages: page p's code k lands at index p * FONT_GLYPH_COUNT + k.
        for (std::size_t k = 0; k < values.size(); k += 4)
            file.m_Glyphs.push_back({values[k], values[k + 1], values[k + 2], values[k + 3]});
    }
    file.m_Sizes.resize(pageCount);
    for (FontSizeRecord& size : file.m_Sizes) {
        // A page drawn at size 0 would divide by it.
        if (!stream->ReadU8(&size.m_nCharSize) || size.m_nCharSize == 0 || !stream->ReadF32(&size.m_fAtlasWidth) ||
            !stream->ReadF32(&size.m_fAtlasHeight)) {
            return ERR_FAIL;
        }
    }
    *out = std::move(file);
    return ERR_OK;
}

Result WriteCharsetFile(CStream* stream, const CharsetFile& file) {
    const std::size_t pages = file.m_Pages.size();
    // Pages must fit the u32 header field, and the glyph and size arrays must match the page count
    // exactly, as the reader assumes.
    if (!stream || pages == 0 || pages > 0xFFFFFFFFu || file.m_Glyphs.size() != pages * FONT_GLYPH_COUNT ||
        file.m_Sizes.size() != pages) {
        return ERR_INVALIDARG;
    }
    for (const CharsetFilePage& page : file.m_Pages) {
        if (page.m_Chars.size() > CHARSET_MAX_PAGE_CHARS) return ERR_INVALIDARG;
    }
    for (const FontSizeRecord& size : file.m_Sizes) {
        if (size.m_nCharSize == 0) return ERR_INVALIDARG;
    }
    // Each later write is chained with &&, so after the first failed write nothing more is
    // written, though what was already written stays in the stream.
    bool ok = stream->WriteU32(CHARSET_FILE_VERSION) && stream->WriteU32(static_cast<u32>(pages)) &&
              stream->WriteU32(file.m_nTextureCount);
    for (const CharsetFilePage& page : file.m_Pages) {
        const u32 n = static_cast<u32>(page.m_Chars.size());
        ok = ok && stream->WriteU32(page.m_nLanguageMask) && stream->WriteU32(page.m_nSecondWord) &&
             stream->WriteU32(n) && stream->WriteChar16s(page.m_Chars.data(), n);
    }
    for (const GlyphRecord& g : file.m_Glyphs) ok = ok && WriteGlyph(stream, g);
    for (const FontSizeRecord& size : file.m_Sizes) {
        ok = ok && stream->WriteU8(size.m_nCharSize) && stream->WriteF32(size.m_fAtlasWidth) &&
             stream->WriteF32(size.m_fAtlasHeight);
    }
    return ok ? ERR_OK : ERR_FAIL;
}
