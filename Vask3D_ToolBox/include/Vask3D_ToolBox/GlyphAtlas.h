#pragma once
// Glyph atlases rasterised with FreeType: cells of advance + 10 texels in
// rows of the atlas width, 10 texels apart, one byte of coverage per texel.
// TrueType fonts, the glyph cache and the font tool all pack this way.
#include <vector>

#include "Vask3D_ToolBox/Font.h"

struct GlyphAtlas {
    int m_nWidth = 0;
    int m_nHeight = 0;                   // a power of two, at least 16
    std::vector<u8> m_Coverage;          // rows top-down
    std::vector<GlyphRecord> m_Records;  // one per code asked for, in texture units
};

// The codes of a TrueType file at charSize pixels, each record widened by
// extraWidth texels. False when the face is not scalable with horizontal
// metrics, or the atlas would need more than 32768 rows.
bool RasteriseGlyphAtlasFromFile(const char16_t* path, u8 charSize, u8 extraWidth, const std::vector<u32>& codes,
                                 int atlasWidth, GlyphAtlas* out);
// Written with the engine's PNG writer: white texels with the coverage as
// alpha, rows top-down.
Result SaveGlyphAtlasPng(WorldContext* context, const GlyphAtlas& atlas, const char16_t* path);
