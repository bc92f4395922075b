#pragma once
// A font for layout tests: every character is sx wide and every line sy high.
#include <algorithm>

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

}  // namespace toolboxtest
