/*
 * Runs the hint system: a stock of hints, a dial that charges over time and shows its charge as
 * one of its cells, a count text beside the dial, and a turning marker that fades in over the
 * hinted spot, holds, then fades out. Init reads stock limits from the external parameters and
 * layout from the game parameters, then builds the dial and marker sprites and the count text.
 * Each frame, UpdateTimer charges the dial and UpdateHint steps the marker. TryUseHint spends a
 * hint only when the dial is full and the click lies inside it, and ShowHint starts the marker.
 * Save and LoadState keep the enabled flag, the charge and the stock.
 */
#include "Kestrune/overlay/Hint.h"

#include <algorithm>
#include <cmath>

#include "Kestrune/game/GameConstants.h"
#include "Kestrune/game/GameContext.h"
#include "Kestrune/game/GameData.h"
#include "Kestrune/levels/ScreenLayeredLevelBase.h"
#include "KestruneFormats/LevelPart.h"
#include "Vask3D/3DContainer.h"
#include "Vask3D/3DEngine.h"
#include "Vask3D/3DObject.h"
#include "Vask3D/3DWorld.h"
#include "Vask3D/Math.h"
#include "Vask3D_ToolBox/AutoLoad.h"
#include "Vask3D_ToolBox/ManagedWorld.h"
#include "Vask3D_ToolBox/SoundsManager.h"
#include "Vask3D_ToolBox/StringsManager.h"
#include "VaskUtils/Format.h"
#include "VaskUtils/Parameters.h"

namespace {

constexpr char16_t kHintSection[] = u"HINT";
constexpr u32 kHintKinds = OBJECT_INDEX16 | OBJECT_SCREEN;
constexpr u32 kHintRender = RENDER_LIGHTS | RENDER_ALPHA | RENDER_COLOR_MATERIAL | RENDER_STATE_BLOCK | RENDER_TEXTURE;
constexpr u32 kDialTextureFlags = 0x52;
// The marker adds its light onto the scene.
constexpr u32 kMarkerTextureFlags = 0xD2;
constexpr u32 kTextFlags = 0x103;
constexpr f32 kTurnStep = 0.1f;
// The stock is a u16 whose top value means "not set"; the stock and its limits stay below it.
constexpr i32 kCountCap = HINT_COUNT_NOT_SET - 1;

// Values are clamped into 0 to kCountCap: -3 gives 0 and anything above the cap gives the cap.
// This means the not-set value can never come from the parameters.
u16 CountParam(CParameters* params, const char16_t* key, i32 def) {
    const i32 value = params ? params->GetInt(kHintSection, key, def) : def;
    return static_cast<u16>(std::clamp(value, 0, kCountCap));
}

f32 HintFloat(CParameters* params, const char16_t* key, f32 def) {
    return params ? params->GetFloat(kHintSection, key, def) : def;
}

// A screen quad of 4 vertices from vertex first, centred on the origin.
void SetQuad(C3DObject* object, u32 first, f32 half, f32 u0, f32 v0, f32 u1, f32 v1) {
    object->SetVertex(first + 0, -half, -half, 0.0f, COLOUR_WHITE, u0, v0, 0.0f, 0.0f, 0.0f, 0);
    object->SetVertex(first + 1, half, -half, 0.0f, COLOUR_WHITE, u1, v0, 0.0f, 0.0f, 0.0f, 0);
    object->SetVertex(first + 2, -half, half, 0.0f, COLOUR_WHITE, u0, v1, 0.0f, 0.0f, 0.0f, 0);
    object->SetVertex(first + 3, half, half, 0.0f, COLOUR_WHITE, u1, v1, 0.0f, 0.0f, 0.0f, 0);
}

// A sprite of `quads` subsets of one quad each; quad k gets the texture cell cell(k).
template <class CellFn>
C3DObject* MakeSprite(C3DEngine* engine, u32 quads, f32 half, CellFn cell) {
    C3DObject* object = engine->CreateObject(kHintKinds, kHintRender);
    if (!object) return nullptr;
    if (Failed(object->Create(quads, 4 * quads, 4 * quads))) {
        engine->DestroyObject(object);
        return nullptr;
    }
    object->Lock();
    for (u32 k = 0; k < quads; ++k) {
        f32 uv[4];
        cell(k, uv);
        SetQuad(object, 4 * k, half, uv[0], uv[1], uv[2], uv[3]);
        object->SetSubsetRecord(k, 4 * k, 4, 4 * k, 4, 2, PRIMITIVE_TRIANGLE_STRIP, CULL_NONE, -1);
        object->FillIndexRange(4 * k, 4);
    }
    object->Unlock(1);
    return object;
}

void DrawCountText(const f32* position, u32 colour, const f32* scale, u16 param, const char16_t* text,
                   void* drawContext) {
    GameContext::DrawParticuleText(position, colour, scale, param, text, drawContext);
}

}  // namespace

CHint::CHint(WorldContext* context) : CManagedObject(context) {}

// The sprites and the text go back to the engine with Release.
CHint::~CHint() = default;

Result CHint::Init() {
    C3DEngine* engine = World3DEngine(m_pContext);
    const GameData* data = m_pContext ? m_pContext->m_pGameData : nullptr;
    if (!engine || !data) return ERR_FAIL;
    CManagedWorld* world = ManagedWorldOf(m_pContext);
    CParameters* external = world ? world->m_pExternalParam : nullptr;
    CParameters* params = m_pContext->m_pParamsGame;

    m_nMaxCount = CountParam(external, u"HINT_MAX_COUNT", 9);
    // The minimum star is kept below the maximum stock: a maximum of 9 allows at most 8. A maximum
    // of 0 forces 0 rather than wrapping the subtraction to 65535.
    const u16 starCap = m_nMaxCount ? static_cast<u16>(m_nMaxCount - 1) : 0;
    m_nMinStar = std::min(CountParam(external, u"HINT_MIN_STAR", starCap), starCap);
    m_nStartCount = CountParam(external, u"HINT_START_COUNT", 9);
    // The charge time is in frames: the seconds parameter times the frames per second.
    m_fChargeTime = HintFloat(external, u"TIMER_CHARGE_SECONDS", 10.0f) * GAME_FRAMES_PER_SECOND;
    // The dial divides by the charge time: a time of nothing charges in one frame.
    if (!(m_fChargeTime > 0.0f)) m_fChargeTime = 1.0f;

    const f32 ratio = data->m_fScreenRatio;
    const f32 ratioY = data->m_fScreenRatioY;
    m_fHalfSize = HintFloat(params, u"TIMER_WIDTH", 64.0f) * ratio * 0.5f;
    m_vPosition[0] = HintFloat(params, u"TIMER_POS_X", 30.0f) * ratio;
    m_vPosition[1] = HintFloat(params, u"TIMER_POS_Y", 736.0f) * ratioY;
    m_vPosition[2] = 0.0f;
    m_vTextPosition[0] = HintFloat(params, u"TIMER_TEXT_POS_X", m_vPosition[0]) * ratio;
    m_vTextPosition[1] = HintFloat(params, u"TIMER_TEXT_POS_Y", m_vPosition[1]) * ratioY;
    m_vTextPosition[2] = 0.0f;
    m_fFadeInSpeed = HintFloat(params, u"HINT_FADE_IN_SPEED", 0.1f);
    m_fShownSpeed = HintFloat(params, u"HINT_RENDERING_SPEED", 0.01f);
    m_fFadeOutSpeed = HintFloat(params, u"HINT_FADE_OUT_SPEED", 0.1f);
    // The marker size comes from HINT_WIDTH without the screen-ratio scaling that the dial gets.
    m_fMarkerHalfSize = HintFloat(params, u"HINT_WIDTH", 256.0f) * 0.5f;

    const u8 source =
        static_cast<u8>(world ? ResourceTextureSource(world->m_nResourceMode) : RESOURCE_SOURCE_PACKER);
    // Cell k of the dial takes column k % 4 and row k / 4 of a 4x4 texture grid; for example, k =
    // 6 uses u 0.5 to 0.75 and v 0.25 to 0.5. The last row and column end exactly at 1.
    m_pDial = MakeSprite(engine, HINT_DIAL_SUBSETS, m_fHalfSize, [](u32 k, f32* uv) {
        uv[0] = static_cast<f32>(k % 4) * 0.25f;
        uv[1] = static_cast<f32>(k / 4) * 0.25f;
        uv[2] = k % 4 == 3 ? 1.0f : uv[0] + 0.25f;
        uv[3] = k / 4 == 3 ? 1.0f : uv[1] + 0.25f;
    });
    if (!m_pDial) return ERR_FAIL;
    if (Failed(AutoLoad3DObjectTextureFromParam(source, m_pDial, CREATE_SHARED, kDialTextureFlags, 0, kHintSection,
                                                u"TIMER_TEXTURE_FILE_NAME", u"timer.png", params, m_pContext))) {
        return ERR_FAIL;
    }
    // The marker is one quad showing the whole texture.
    m_pMarker = MakeSprite(engine, 1, m_fMarkerHalfSize, [](u32, f32* uv) {
        uv[0] = uv[1] = 0.0f;
        uv[2] = uv[3] = 1.0f;
    });
    if (!m_pMarker) return ERR_FAIL;
    if (Failed(AutoLoad3DObjectTextureFromParam(source, m_pMarker, CREATE_SHARED, kMarkerTextureFlags, 0, kHintSection,
                                                u"HINT_TEXTURE_FILE_NAME", u"hint.png", params, m_pContext))) {
        return ERR_FAIL;
    }

    // If the text container can't be made, the count simply isn't shown, and Init still succeeds.
    m_pCountText = static_cast<C3DContainerText*>(engine->CreateContainerText(0xFFFFFFFFu, 0));
    if (m_pCountText) {
        // Without a managed world, the text falls back to unit scale in white.
        const TextStyle style = world ? world->m_GameTextStyle : TextStyle{1.0f, 1.0f, COLOUR_WHITE};
        m_pCountText->SetDrawFunction(&DrawCountText);
        m_pCountText->SetDrawContext(world);
        m_pCountText->SetScale(style.m_fCharWidth, style.m_fCharHeight);
        m_pCountText->SetParam1(kTextFlags);
        m_pCountText->SetColor(style.m_nColor, 0, 0);
    }
    RefreshCountText();
    return ERR_OK;
}

Result CHint::Release() {
    C3DEngine* engine = World3DEngine(m_pContext);
    if (engine) {
        if (m_pDial) engine->DestroyObject(m_pDial);
        if (m_pMarker) engine->DestroyObject(m_pMarker);
        if (m_pCountText) engine->DestroyContainer(m_pCountText);
    }
    m_pDial = nullptr;
    m_pMarker = nullptr;
    m_pCountText = nullptr;
    return ERR_OK;
}

Result CHint::ReadSoundIndex(CStream* stream) { return ::ReadSoundIndex(stream, &m_nSound); }

Result CHint::LoadSound() {
    CManagedWorld* world = ManagedWorldOf(m_pContext);
    // A missing sound or a missing sounds manager is not treated as an error.
    if (m_nSound == SOUND_NONE || !world || !world->m_pSoundsManager) return ERR_OK;
    return world->m_pSoundsManager->AddSound(m_nSound, 0);
}

void CHint::UpdateTimer() {
    // An empty stock or a disabled hint stops the dial where it is.
    if (m_nCount == 0 || !m_bEnabled) return;
    m_fElapsed += static_cast<f32>(m_pContext->m_fFrameRatio);
    if (m_fElapsed > m_fChargeTime) {
        m_fElapsed = m_fChargeTime;
        // The level is told every frame while charged.
        auto* world = GameOf(m_pContext);
        if (auto* level = dynamic_cast<ScreenLayeredLevelBase*>(world ? world->GetCurrentLevel() : nullptr)) {
            level->OnHintCharged();
        }
    }
    // The charge maps to a dial cell by truncation: at half the charge time the cell is
    // floor(HINT_DIAL_FULL / 2), and only a full charge reaches HINT_DIAL_FULL itself.
    const f32 frame = std::trunc(m_fElapsed / m_fChargeTime * static_cast<f32>(HINT_DIAL_FULL));
    m_nFrame = static_cast<u8>(std::clamp(frame, 0.0f, static_cast<f32>(HINT_DIAL_FULL)));
}

void CHint::RenderTimer(f32 y) {
    const f32 centre = static_cast<f32>(m_pContext->m_nVirtualWidth) / 2.0f;
    if (m_pDial) {
        m_pDial->UseOwnMatrix();
        // A y of 0 draws the dial and text at their configured places. Any other y centres both
        // horizontally at that height.
        if (y == 0.0f) {
            m_pDial->SetPosition(m_vPosition[0], m_vPosition[1], m_vPosition[2]);
        } else {
            m_pDial->SetPosition(centre, y, 0.0f);
        }
        // A disabled hint shows the disabled cell, whatever the charge.
        m_pDial->RenderEx(m_bEnabled ? std::min<u32>(m_nFrame, HINT_DIAL_FULL) : HINT_DIAL_DISABLED);
    }
    if (m_pCountText) {
        if (y == 0.0f) {
            m_pCountText->SetPosition(m_vTextPosition[0], m_vTextPosition[1], m_vTextPosition[2]);
        } else {
            m_pCountText->SetPosition(centre, y, 0.0f);
        }
        // The transform is refreshed after the move, so the text renders at its new place.
        m_pCountText->UpdateTransform();
        m_pCountText->Render(0);
    }
}

void CHint::RenderTimerStates(f32 y) {
    if (!m_pDial) return;
    const f32 width = static_cast<f32>(m_pContext->m_nVirtualWidth);
    // Draws three fixed dial cells side by side at a quarter, half and three quarters of the
    // screen width, all at the given height.
    const u32 frames[3] = {6, 10, 14};
    const f32 places[3] = {0.25f, 0.5f, 0.75f};
    m_pDial->UseOwnMatrix();
    for (u32 i = 0; i < 3; ++i) {
        m_pDial->SetPosition(width * places[i], y, 0.0f);
        m_pDial->RenderEx(frames[i]);
    }
}

Result CHint::TryUseHint() {
    const GameData* data = m_pContext->m_pGameData;
    const bool developer = data && data->m_abFlags[GAME_DATA_DEVELOPER];
    // A stock never set counts as empty: only developer mode has free hints.
    const bool empty = m_nCount == 0 || m_nCount == HINT_COUNT_NOT_SET;
    // Outside developer mode, a hint needs a full dial and a stock of at least one.
    if (!developer && (m_nFrame != HINT_DIAL_FULL || empty)) return ERR_FAIL;
    auto inside = [this](const f32* point) {
        return m_vPosition[0] - m_fHalfSize < point[0] && point[0] < m_vPosition[0] + m_fHalfSize &&
               m_vPosition[1] - m_fHalfSize < point[1] && point[1] < m_vPosition[1] + m_fHalfSize;
    };
    // Both the current pointer and the point where it was pressed must lie strictly inside the
    // dial's square, so a press that started elsewhere doesn't count.
    if (!inside(m_pContext->m_vMousePos) || !inside(m_pContext->m_vMousePressPos)) return ERR_FAIL;
    // Without a stock developer clicks only reset the charge.
    if (!empty) {
        --m_nCount;
        RefreshCountText();
    }
    // Using a hint restarts the charge from empty.
    m_fAlpha = 0.0f;
    m_fElapsed = 0.0f;
    m_nFrame = 0;
    return ERR_OK;
}

void CHint::ShowHint(const f32* position, f32 viewFactorX, f32 viewFactorY, u8 flag) {
    m_vViewFactor[0] = viewFactorX;
    m_vViewFactor[1] = viewFactorY;
    // A null position puts the marker at the origin.
    for (u32 i = 0; i < 3; ++i) m_vMarkerPosition[i] = position ? position[i] : 0.0f;
    m_nMarkerFlag = flag;
    m_nMarkerState = HINT_MARKER_FADE_IN;
    m_fAlpha = 0.0f;
    m_fElapsed = 0.0f;
    CManagedWorld* world = ManagedWorldOf(m_pContext);
    if (world && world->m_pSoundsManager) world->m_pSoundsManager->PlayListed(m_nSound);
    // UpdateHint is called right away, so the marker is placed and given its first alpha before it
    // is rendered.
    UpdateHint();
}

void CHint::UpdateHint() {
    if (m_nMarkerState == HINT_MARKER_HIDDEN) return;
    const f32 r = static_cast<f32>(m_pContext->m_fFrameRatio);
    switch (m_nMarkerState) {
        case HINT_MARKER_FADE_IN:
            m_fAlpha += r * m_fFadeInSpeed;
            if (m_fAlpha > 1.0f) {
                m_nMarkerState = HINT_MARKER_SHOWN;
                m_fAlpha = 1.0f;
            }
            // The marker alpha is the level times 255, truncated; for example, 0.5 gives 127.
            if (m_pMarker) m_pMarker->SetAlpha(static_cast<u8>(std::clamp(m_fAlpha, 0.0f, 1.0f) * 255.0f));
            break;
        case HINT_MARKER_SHOWN:
            // The alpha counts down the time shown; the marker stays opaque.
            m_fAlpha -= r * m_fShownSpeed;
            if (m_fAlpha < 0.0f) {
                m_nMarkerState = HINT_MARKER_FADE_OUT;
                // Fade-out always starts from full alpha.
                m_fAlpha = 1.0f;
            }
            break;
        default:
            m_fAlpha -= r * m_fFadeOutSpeed;
            if (m_fAlpha < 0.0f) {
                m_nMarkerState = HINT_MARKER_HIDDEN;
                m_fAlpha = 0.0f;
            }
            if (m_pMarker) m_pMarker->SetAlpha(static_cast<u8>(std::clamp(m_fAlpha, 0.0f, 1.0f) * 255.0f));
            break;
    }
    m_fAngle -= kTurnStep * r;
    // Bounded: a huge frame step must not spin here.
    if (m_fAngle < 0.0f) m_fAngle = std::fmod(m_fAngle, MATH_TWO_PI) + MATH_TWO_PI;
    // Together with the line above, this keeps the angle in [0, 2π) while it steps down by 0.1 per
    // frame at ratio 1.
    if (m_fAngle >= MATH_TWO_PI) m_fAngle -= MATH_TWO_PI;

    const GameData* data = m_pContext->m_pGameData;
    if (!m_pMarker || !data || !m_pContext->m_pMath) return;
    m_pMarker->UseOwnMatrix();
    m_pMarker->SetMatrix(data->m_mLevelView);
    // The marker sits at its own position plus the view position scaled by the view factors. A
    // factor of 0 ignores the view's movement on that axis.
    m_pMarker->Translate(data->m_vViewPosition[0] * m_vViewFactor[0] + m_vMarkerPosition[0],
                         data->m_vViewPosition[1] * m_vViewFactor[1] + m_vMarkerPosition[1], 0.0f);
    m_pMarker->RotateZ(m_fAngle);
}

void CHint::RenderHint() {
    if (m_nMarkerState != HINT_MARKER_HIDDEN && m_pMarker) m_pMarker->Render();
}

void CHint::FadeOut() {
    // Only a marker that is fading in or shown starts fading out, so calling this again during
    // fade-out doesn't reset the alpha.
    if (m_nMarkerState != HINT_MARKER_FADE_IN && m_nMarkerState != HINT_MARKER_SHOWN) return;
    m_nMarkerState = HINT_MARKER_FADE_OUT;
    m_fAlpha = 1.0f;
}

void CHint::Hide() {
    m_nMarkerState = HINT_MARKER_HIDDEN;
    m_fAlpha = 0.0f;
}

void CHint::AddHints(u16 count) {
    // A stock that was never set starts from the start count, and the result is capped at the
    // maximum. For example, with not-set, start 9 and max 9, adding 2 gives 9; a stock of 3 with 2
    // added gives 5.
    const u32 from = m_nCount == HINT_COUNT_NOT_SET ? m_nStartCount : m_nCount;
    m_nCount = static_cast<u16>(std::min<u32>(from + count, m_nMaxCount));
    RefreshCountText();
}

void CHint::SetCharged() {
    // An empty stock can't be charged.
    if (m_nCount == 0) return;
    m_nFrame = HINT_DIAL_FULL;
    m_fElapsed = m_fChargeTime;
}

void CHint::ResetTimer() {
    m_fElapsed = 0.0f;
    m_nFrame = 0;
}

void CHint::SetEnabled(bool enabled) { m_bEnabled = enabled ? 1 : 0; }

void CHint::RefreshCountText() {
    if (!m_pCountText) return;
    char16_t text[16];
    // The count is formatted as decimal digits, then converted through the strings manager when
    // the font is a charset.
    FormatString(text, u"%d", static_cast<i32>(m_nCount));
    CManagedWorld* world = ManagedWorldOf(m_pContext);
    if (world && world->m_nFontType == FONT_TYPE_CHARSET && world->m_pStringsManager) {
        world->m_pStringsManager->SymbolsToText(text);
    }
    m_pCountText->SetText(text);
}

Result CHint::Save(CStream* stream) {
    HintBlock block;
    block.m_bEnabled = m_bEnabled;
    block.m_fElapsed = m_fElapsed;
    block.m_nCount = m_nCount;
    return WriteHintBlock(stream, block);
}

Result CHint::LoadState(CStream* stream, u32 /*version*/) {
    HintBlock block;
    if (Failed(ReadHintBlock(stream, &block))) return ERR_FAIL;
    m_bEnabled = block.m_bEnabled ? 1 : 0;
    // A damaged charge starts the dial empty or full, never outside it.
    m_fElapsed = block.m_fElapsed >= 0.0f ? std::min(block.m_fElapsed, m_fChargeTime) : 0.0f;
    // A saved not-set stock becomes the start count, and any stock is capped at the maximum; for
    // example, a saved 12 with a maximum of 9 loads as 9.
    const u16 count = block.m_nCount == HINT_COUNT_NOT_SET ? m_nStartCount : block.m_nCount;
    m_nCount = std::min(count, m_nMaxCount);
    RefreshCountText();
    return ERR_OK;
}
