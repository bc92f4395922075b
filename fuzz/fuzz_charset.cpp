// Charset font files over arbitrary bytes; the paged operations then run
// over whatever the font took.
#include <vector>

#include "Vask3D/3DObject.h"
#include "Vask3D/3DWorld.h"
#include "Vask3D/Math.h"
#include "Vask3D_ToolBox/Font.h"

extern "C" int LLVMFuzzerTestOneInput(const u8* data, std::size_t size) {
    if (size > (1u << 16)) return 0;
    static CWorld* world = [] {
        auto* w = new CWorld;
        w->m_pContext->m_pMath = new CMath;
        return w;
    }();
    CVaskFontEx font(world->m_pContext);
    // An object without an engine: the charset is read in full, sizing the
    // object then fails.
    auto* object = new C3DObject(world->m_pContext);
    font.m_pObject = object;
    std::vector<u8> copy(data, data + size);
    font.MakeFontCharsetFromAddress(copy.data(), static_cast<u32>(copy.size()));
    f32 out[3];
    const char16_t text[] = u"\x0041\x0141\x0241\x5541 \x0020\x000A\x0042";
    font.MeasureText(out, text, 12.0f, 14.0f);
    char16_t wrapped[32];
    font.FitTextPaged(12.0f, 0.0f, text, wrapped, 32, 20, u' ', nullptr, nullptr);
    char16_t indexed[] = u"\x0041\x0141\x0241\x5541\x00FF";
    font.IndicesToText(indexed);
    font.m_pObject = nullptr;
    object->Release();
    delete object;
    font.Release();
    return 0;
}
