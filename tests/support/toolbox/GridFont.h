#pragma once
// Fonts for layout tests: the grid font measures every character sx wide and
// every line sy high; the recording font gives every glyph one width and
// notes the texts it is asked to draw instead of drawing them.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "Vask3D_ToolBox/Font.h"

namespace toolboxtest {

class CGridFont : public CVaskFont {
public:
    using CVaskFont::CVaskFont;
    // out = (longest line x sx, lines x sy, 0).
    f32* MeasureText(f32* out, const char16_t* text, f32 sx, f32 sy) override {
        u32 longest = 0, line = 0, lines = text[0] ? 1 : 0;
        for (const char16_t* p = text; *p; ++p) {
            if (*p == u'\n') {
                ++lines;
                line = 0;
            } else {
                longest = std::max(longest, ++line);
            }
        }
        out[0] = static_cast<f32>(longest) * sx;
        out[1] = static_cast<f32>(lines) * sy;
        out[2] = 0.0f;
        return out;
    }
};

// One BuildText call.
struct TextDraw {
    std::u16string text;
    f32 x, y, z;
    u32 flags;
    u32 colour;
    f32 sx, sy;
};

class CRecordingFont : public CVaskFont {
public:
    // Every glyph glyphWidth wide; 0: as wide as the font size.
    CRecordingFont(WorldContext* context, f32 glyphWidth) : CVaskFont(context), m_fGlyphWidth(glyphWidth) {}
    f32 GlyphWidth(u32, f32 sx) const override { return m_fGlyphWidth != 0.0f ? m_fGlyphWidth : std::fabs(sx); }
    f32* BuildText(f32* out, const char16_t* text, f32 x, f32 y, f32 z, u32 flags, u32 colour, f32 sx, f32 sy,
                   const f32*, const void*, u32) override {
        m_Draws.push_back({text, x, y, z, flags, colour, sx, sy});
        out[0] = out[1] = out[2] = 0.0f;
        return out;
    }

    f32 m_fGlyphWidth;
    std::vector<TextDraw> m_Draws;
};

}  // namespace toolboxtest
