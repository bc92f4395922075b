/*
 * Draws fading touch markers from one textured quad. Create builds the quad, loads its picture and
 * sets its colour. SetTouch starts or restarts one of two markers at full alpha. Update fades the
 * active markers by frame time, and Draw renders the same sprite once for each marker that is
 * still visible, at that marker's position and alpha.
 */
#include "Kestrune/overlay/TouchScreen.h"

#include <algorithm>

#include "Kestrune/game/GameConstants.h"
#include "Vask3D/3DEngine.h"
#include "Vask3D/3DObject.h"
#include "Vask3D/3DWorld.h"
#include "Vask3D_ToolBox/AutoLoad.h"
#include "Vask3D_ToolBox/ManagedWorld.h"
#include "Vask3D_ToolBox/StringsManager.h"

namespace {

// The sprite's alpha changes for every record it draws.
constexpr u32 kTouchKinds = OBJECT_DYNAMIC | OBJECT_INDEX16 | OBJECT_SCREEN;
constexpr u32 kTouchRender = RENDER_LIGHTS | RENDER_ALPHA | RENDER_STATE_BLOCK | RENDER_TEXTURE | RENDER_TINT;
constexpr f32 kFadeStep = 0.075f;

// Clamps to 0..1 before scaling and then truncates, so 0.5 gives 127 and 1.3 gives 255.
u8 AlphaByte(f32 alpha) { return static_cast<u8>(std::clamp(alpha, 0.0f, 1.0f) * 255.0f); }

}  // namespace

CTouchScreen::CTouchScreen(WorldContext* context) : CManagedObject(context) {}

// The sprite goes back to the engine with Release.
CTouchScreen::~CTouchScreen() = default;

// Builds a centred square of side 2*halfSize, with texture coordinates running 0..1 across it; the
// four vertices in strip order make two triangles. On a later failure m_pSprite is already set,
// and Release still destroys it.
Result CTouchScreen::Create(f32 halfSize, u32 colour, const char16_t* section, const char16_t* key) {
    C3DEngine* engine = World3DEngine(m_pContext);
    if (!engine) return ERR_FAIL;
    m_pSprite = engine->CreateObject(kTouchKinds, kTouchRender);
    if (!m_pSprite) return ERR_FAIL;
    if (Failed(m_pSprite->Create(1, 4, 4))) return ERR_FAIL;
    m_pSprite->Lock();
    m_pSprite->SetVertex(0, -halfSize, -halfSize, 0.0f, COLOUR_WHITE, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0);
    m_pSprite->SetVertex(1, halfSize, -halfSize, 0.0f, COLOUR_WHITE, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0);
    m_pSprite->SetVertex(2, -halfSize, halfSize, 0.0f, COLOUR_WHITE, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 0);
    m_pSprite->SetVertex(3, halfSize, halfSize, 0.0f, COLOUR_WHITE, 1.0f, 1.0f, 0.0f, 0.0f, 0.0f, 0);
    m_pSprite->SetSubsetRecord(0, 0, 4, 0, 4, 2, PRIMITIVE_TRIANGLE_STRIP, CULL_NONE, -1);
    m_pSprite->FillIndexRange(0, 4);
    m_pSprite->Unlock(1);
    CManagedWorld* world = ManagedWorldOf(m_pContext);
    // Without a managed world the picture is read from the packer.
    const u8 source =
        static_cast<u8>(world ? ResourceTextureSource(world->m_nResourceMode) : RESOURCE_SOURCE_PACKER);
    if (Failed(AutoLoad3DObjectTextureFromParam(source, m_pSprite, CREATE_SHARED, PICTURE_TEXTURE_FLAGS, 0, section,
                                                key, u"touch.png", m_pContext->m_pParamsGame, m_pContext))) {
        return ERR_FAIL;
    }
    // The colour is applied only after the texture loads, so a failed load leaves it unset.
    m_pSprite->SetColor(colour);
    return ERR_OK;
}

Result CTouchScreen::Release() {
    C3DEngine* engine = World3DEngine(m_pContext);
    // m_pSprite is cleared in every case, so a second call does nothing.
    if (engine && m_pSprite) engine->DestroyObject(m_pSprite);
    m_pSprite = nullptr;
    return ERR_OK;
}

void CTouchScreen::SetTouch(f32 x, f32 y, u32 point) {
    // Point 0 uses the first record and any other value uses the second. A touch on a busy record
    // moves it and restarts its fade at full alpha.
    TouchRecord& record = m_aRecords[point != 0 ? 1 : 0];
    record.m_bActive = 1;
    record.m_fAlpha = 1.0f;
    record.m_vPosition[0] = x;
    record.m_vPosition[1] = y;
    record.m_vPosition[2] = 0.0f;
}

void CTouchScreen::Update() {
    m_bAnyActive = 0;
    // Fade speed scales with the frame ratio. At ratio 1, alpha 1.0 takes 14 updates to drop below
    // zero, and that is when the record is switched off.
    const f32 step = static_cast<f32>(m_pContext->m_fFrameRatio) * kFadeStep;
    for (TouchRecord& record : m_aRecords) {
        if (!record.m_bActive) continue;
        if (record.m_fAlpha != 0.0f) {
            record.m_fAlpha -= step;
            if (record.m_fAlpha < 0.0f) {
                record.m_fAlpha = 0.0f;
                record.m_bActive = 0;
            }
        }
        // A record that finished fading during this update still sets m_bAnyActive for this frame.
        m_bAnyActive = 1;
    }
}

void CTouchScreen::Draw() {
    if (!m_pSprite || !m_pContext->m_pMath) return;
    m_pSprite->UseOwnMatrix();
    for (const TouchRecord& record : m_aRecords) {
        if (!record.m_bActive || record.m_fAlpha == 0.0f) continue;
        // One sprite serves both records: each is drawn at its own alpha.
        m_pSprite->SetAlpha(AlphaByte(record.m_fAlpha));
        m_pSprite->SetPosition(record.m_vPosition[0], record.m_vPosition[1], record.m_vPosition[2]);
        m_pSprite->Render();
    }
}
