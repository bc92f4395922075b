#pragma once
// The charset file of a paged font, little-endian:
//   u32 version (CHARSET_FILE_VERSION), u32 page count P, u32 texture count,
//   P pages {u32 language mask, u32 second word, u32 n, n UTF-16 units},
//   P x 256 glyph records {f32 left, top, right, bottom},
//   P size records {u8 char size, f32 atlas width, f32 atlas height}.
// One reader, used by CVaskFontEx, and one writer, used by vask-font.
#include <vector>

#include "Vask3D_ToolBox/Font.h"

struct CharsetFilePage {
    u32 m_nLanguageMask = 0;
    u32 m_nSecondWord = 0;
    std::vector<char16_t> m_Chars;  // the character each slot shows, at most CHARSET_MAX_PAGE_CHARS
};

struct CharsetFile {
    u32 m_nTextureCount = 0;
    std::vector<CharsetFilePage> m_Pages;  // at least one
    std::vector<GlyphRecord> m_Glyphs;     // FONT_GLYPH_COUNT per page, page by page
    std::vector<FontSizeRecord> m_Sizes;   // one per page, none of size 0
};

// The whole file or ERR_FAIL: another version, no pages, counts the stream
// cannot hold, a page of too many characters or of size 0, or a cut.
Result ReadCharsetFile(CStream* stream, CharsetFile* out);
// ERR_INVALIDARG for content the reader would refuse; ERR_FAIL for a failed write.
Result WriteCharsetFile(CStream* stream, const CharsetFile& file);
