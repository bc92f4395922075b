/*
 * Builds one static screen object: a frame drawn as a closed triangle strip around the background
 * picture, in a single opaque colour read from the parameters. Init must run first to create the
 * geometry. Update then copies the level view matrix onto the frame each frame, Draw renders it,
 * and Release hands it back to the engine.
 */
#include "Kestrune/overlay/Borders.h"

#include "Kestrune/game/GameData.h"
#include "Vask3D/3DEngine.h"
#include "Vask3D/3DObject.h"
#include "Vask3D/3DWorld.h"
#include "VaskUtils/Parameters.h"

namespace {

constexpr u32 kFrameKinds = OBJECT_SCREEN | OBJECT_INDEX16;                              // 0x8010
constexpr u32 kFrameRender = RENDER_STATE_BLOCK | RENDER_COLOR_MATERIAL | RENDER_LIGHTS;  // 0x421
constexpr u32 kVertexCount = 10;
constexpr i32 kDefaultChannel = 255;

// Reads one channel from the BORDER section and keeps only its low 8 bits. The fallback is 255
// when there are no parameters or no key, so 256 becomes 0 and -1 becomes 255.
u32 ColourByte(CParameters* params, const char16_t* key) {
    return static_cast<u32>(params ? params->GetInt(u"BORDER", key, kDefaultChannel) : kDefaultChannel) & 0xFFu;
}

}  // namespace

Result CBorders::Init() {
    C3DEngine* engine = World3DEngine(m_pContext);
    const GameData* data = m_pContext ? m_pContext->m_pGameData : nullptr;
    if (!engine || !data) return ERR_FAIL;
    CParameters* params = m_pContext->m_pParamsGame;
    // Packs the channels as opaque ARGB, with the alpha byte forced to 0xFF; for example, R 255, G
    // 128 and B 0 give 0xFFFF8000.
    const u32 colour = 0xFF000000u | ColourByte(params, u"BORDER_COLOR_R") << 16 |
                       ColourByte(params, u"BORDER_COLOR_G") << 8 | ColourByte(params, u"BORDER_COLOR_B");

    m_pFrame = engine->CreateObject(kFrameKinds, kFrameRender);
    if (!m_pFrame || Failed(m_pFrame->Create(1, kVertexCount, kVertexCount))) return ERR_FAIL;
    // Inner and outer corners in turn around the picture, closed on the first pair.
    const f32 w = data->m_fBackgroundTextureWidth;
    const f32 h = data->m_fBackgroundTextureHeight;
    // Each inner corner is paired with an outer corner pushed out by half the picture size. For
    // example, with w = 800 the top-left pair is (0, 0) and (-400, -h/2). Repeating the first pair
    // as vertices 8 and 9 closes the ring, so the 10-vertex strip makes 8 triangles.
    const f32 strip[kVertexCount][2] = {
        {0, 0}, {-w / 2, -h / 2}, {w, 0}, {3 * w / 2, -h / 2}, {w, h}, {3 * w / 2, 3 * h / 2},
        {0, h}, {-w / 2, 3 * h / 2}, {0, 0}, {-w / 2, -h / 2}};
    m_pFrame->Lock();
    m_pFrame->SetSubsetRecord(0, 0, kVertexCount, 0, kVertexCount, kVertexCount - 2, PRIMITIVE_TRIANGLE_STRIP,
                              CULL_NONE, -1);
    // The indices simply run 0 to 9 in vertex order, so the strip follows the table above
    // directly.
    m_pFrame->FillIndexRange(0, kVertexCount);
    for (u32 k = 0; k < kVertexCount; ++k) {
        m_pFrame->SetVertex(k, strip[k][0], strip[k][1], 0.0f, colour, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0);
    }
    m_pFrame->Unlock(1);
    return ERR_OK;
}

Result CBorders::Release() {
    if (m_pFrame) {
        if (C3DEngine* engine = World3DEngine(m_pContext)) engine->DestroyObject(m_pFrame);
        m_pFrame = nullptr;
    }
    return ERR_OK;
}

void CBorders::Update() {
    const GameData* data = m_pContext ? m_pContext->m_pGameData : nullptr;
    if (m_pFrame && data) m_pFrame->SetMatrix(data->m_mLevelView);
}

void CBorders::Draw() {
    if (m_pFrame) m_pFrame->Render();
}
