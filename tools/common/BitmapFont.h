#pragma once
// The picture tools' own bitmap font: 5 x 7 pixel glyphs for the letters
// (lower case drawn as upper case), the digits, the space and a few signs,
// for labels and titles in drawn pictures.
#include <cstddef>
#include <string>

#include "PictureCanvas.h"
#include "VaskUtils/Types.h"

namespace vasktool {

constexpr u32 GLYPH_WIDTH = 5;
constexpr u32 GLYPH_HEIGHT = 7;
constexpr u32 GLYPH_ADVANCE = 6;  // one clear column between glyphs

// The seven rows of c's glyph, top first, bit 4 the leftmost column; null
// when the font has none.
const u8* FindGlyph(char c);

// The position of the first character without a glyph, or npos.
std::size_t FindMissingGlyph(const std::string& text);

// The width of length glyphs at scale (each font pixel scale x scale).
u32 TextWidth(std::size_t length, u32 scale);

// The text's glyph pixels in colour with the top left of the first at
// (x, y); the pixels between them stay. Characters without a glyph are
// skipped (callers check with FindMissingGlyph).
void DrawText(Canvas* canvas, u32 x, u32 y, const std::string& text, u32 colour, u32 scale);

}  // namespace vasktool
