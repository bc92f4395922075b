// Glyph table files over arbitrary bytes, read as a font reads them from
// memory; whatever loads is then measured and wrapped.
#include <cstring>
#include <vector>

#include "Vask3D/3DWorld.h"
#include "Vask3D_ToolBox/Font.h"

extern "C" int LLVMFuzzerTestOneInput(const u8* data, std::size_t size) {
    if (size > (1u << 14)) return 0;
    static CWorld* world = new CWorld;
    CVaskFont font(world->m_pContext);
    // The tables CreateObject would make, without an engine.
    font.m_pGlyphs = new GlyphRecord[FONT_GLYPH_COUNT]();
    font.m_pSize = new FontSizeRecord[1]();
    std::vector<u8> copy(data, data + size);
    font.MakeGlyphTableFromAddress(copy.data(), static_cast<u32>(copy.size()));
    f32 out[3];
    font.MeasureText(out, u"Wrap me, please\nagain \x0141", 12.0f, 14.0f);
    char16_t wrapped[64];
    font.FitText(12.0f, 0.0f, u"Wrap me, please again and again", wrapped, 64, 40, u' ', nullptr, nullptr, false);
    char16_t text[] = u"ABCDEFGH";
    font.TextFits(12.0f, text, 30);
    return 0;
}
