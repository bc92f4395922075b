/*
 * Darkens the scene except around a light that follows the pointer; the light fades in on a click
 * and fades out after a set time without input. Two screen objects share one placement: a light
 * made of a black ring strip plus a textured quad, and a black patch whose alpha is the inverse of
 * the light level. Move, reached through SetTarget and SetTargetEx, rejects points in the toolbar
 * zones, drives the fade states and pans the view. Update steps the level and timer, then places
 * both objects with the level view matrix. Reset returns the light to off at the background
 * centre.
 */
#include "Kestrune/overlay/Flashlight.h"

#include <algorithm>
#include <cmath>

#include "Kestrune/game/GameConstants.h"
#include "Kestrune/game/GameContext.h"
#include "Kestrune/game/GameData.h"
#include "Kestrune/overlay/Toolbar.h"
#include "Kestrune/screens/ScreenLayeredBase.h"
#include "Vask3D/3DEngine.h"
#include "Vask3D/3DObject.h"
#include "Vask3D/3DWorld.h"
#include "Vask3D/Math.h"
#include "Vask3D_ToolBox/AutoLoad.h"
#include "Vask3D_ToolBox/ManagedWorld.h"
#include "Vask3D_ToolBox/StringsManager.h"
#include "VaskUtils/Parameters.h"

namespace {

constexpr char16_t kFlashlightSection[] = u"FLASHLIGHT";
constexpr u32 kLightKinds = OBJECT_INDEX16 | OBJECT_SCREEN;
constexpr u32 kLightRender = RENDER_LIGHTS | RENDER_ALPHA | RENDER_COLOR_MATERIAL | RENDER_STATE_BLOCK | RENDER_TEXTURE;
// The patch's alpha changes every frame.
constexpr u32 kPatchKinds = OBJECT_DYNAMIC | OBJECT_INDEX16 | OBJECT_SCREEN;
constexpr u32 kPatchRender = RENDER_LIGHTS | RENDER_ALPHA | RENDER_COLOR_MATERIAL | RENDER_STATE_BLOCK | RENDER_TINT;
constexpr u32 kBlack = 0xFF000000u;
// These are per-frame level steps, scaled by the frame ratio. At ratio 1 the light turns on in
// about 10 frames and off in about 100.
constexpr f32 kTurnOnStep = 0.1f;
constexpr f32 kTurnOffStep = 0.01f;
// The ring reaches this many background sizes out, the patch a little over one.
constexpr f32 kRingReach = 2.5f;
constexpr f32 kPatchReach = 1.1f;
constexpr u32 kRingVertices = 10;
constexpr u32 kLightVertices = 14;

// Writes a screen vertex at z 0, setting only its position, colour and texture coordinates.
void SetPlainVertex(C3DObject* object, u32 i, f32 x, f32 y, u32 colour, f32 u = 0.0f, f32 v = 0.0f) {
    object->SetVertex(i, x, y, 0.0f, colour, u, v, 0.0f, 0.0f, 0.0f, 0);
}

// Returns nullptr on any failure. If only Create failed, the object is first given back to the
// engine, so callers never hold a half-made object.
C3DObject* NewObject(C3DEngine* engine, u32 kinds, u32 render, u32 subsets, u32 vertices) {
    C3DObject* object = engine->CreateObject(kinds, render);
    if (!object) return nullptr;
    if (Failed(object->Create(subsets, vertices, vertices))) {
        engine->DestroyObject(object);
        return nullptr;
    }
    return object;
}

// The ring (a closed strip between the light's rectangle a x b and the far
// rectangle bigA x bigB) and the light's own quad.
void BuildLight(C3DObject* object, f32 a, f32 b, f32 bigA, f32 bigB) {
    // Vertices alternate inner and outer corners, corner by corner around the origin. They end on
    // the first pair again, so the 10-vertex strip makes 8 triangles that close the ring.
    const f32 ring[kRingVertices][2] = {{-a, -b}, {-bigA, -bigB}, {a, -b},  {bigA, -bigB}, {a, b},
                                        {bigA, bigB}, {-a, b},   {-bigA, bigB}, {-a, -b}, {-bigA, -bigB}};
    object->Lock();
    for (u32 i = 0; i < kRingVertices; ++i) SetPlainVertex(object, i, ring[i][0], ring[i][1], kBlack);
    // Vertices 10 to 13 are the light quad in strip order, with corners matching the ring's inner
    // rectangle. They are white, so the texture shows unchanged.
    SetPlainVertex(object, 10, -a, -b, COLOUR_WHITE, 0.0f, 0.0f);
    SetPlainVertex(object, 11, a, -b, COLOUR_WHITE, 1.0f, 0.0f);
    SetPlainVertex(object, 12, -a, b, COLOUR_WHITE, 0.0f, 1.0f);
    SetPlainVertex(object, 13, a, b, COLOUR_WHITE, 1.0f, 1.0f);
    // Each subset has its own vertex and index range: the ring uses 0 to 9 and the light uses 10
    // to 13. This separation lets the texture be loaded onto the light subset alone.
    object->SetSubsetRecord(FLASHLIGHT_RING_SUBSET, 0, kRingVertices, 0, kRingVertices, kRingVertices - 2,
                            PRIMITIVE_TRIANGLE_STRIP, CULL_NONE, -1);
    object->FillIndexRange(0, kRingVertices);
    object->SetSubsetRecord(FLASHLIGHT_LIGHT_SUBSET, kRingVertices, 4, kRingVertices, 4, 2, PRIMITIVE_TRIANGLE_STRIP,
                            CULL_NONE, -1);
    object->FillIndexRange(kRingVertices, 4);
    object->Unlock(1);
}

void BuildPatch(C3DObject* object, f32 halfWidth, f32 halfHeight) {
    object->Lock();
    SetPlainVertex(object, 0, -halfWidth, -halfHeight, kBlack);
    SetPlainVertex(object, 1, halfWidth, -halfHeight, kBlack);
    SetPlainVertex(object, 2, -halfWidth, halfHeight, kBlack);
    SetPlainVertex(object, 3, halfWidth, halfHeight, kBlack);
    object->SetSubsetRecord(0, 0, 4, 0, 4, 2, PRIMITIVE_TRIANGLE_STRIP, CULL_NONE, -1);
    object->FillIndexRange(0, 4);
    object->Unlock(1);
}

// The patch alpha is the inverse of the level. Level 1 gives 0, so the patch is invisible; level 0
// gives 255; level 0.5 gives 127 after truncation.
u8 PatchAlpha(f32 level) { return static_cast<u8>(std::clamp((1.0f - level) * 255.0f, 0.0f, 255.0f)); }

}  // namespace

CFlashlight::CFlashlight(WorldContext* context) : CManagedObject(context) {}

// The objects go back to the engine with Release.
CFlashlight::~CFlashlight() = default;

Result CFlashlight::Init() {
    C3DEngine* engine = World3DEngine(m_pContext);
    const GameData* data = m_pContext ? m_pContext->m_pGameData : nullptr;
    if (!engine || !data) return ERR_FAIL;
    CParameters* params = m_pContext->m_pParamsGame;
    const i32 width = params ? params->GetInt(kFlashlightSection, u"FLASHLIGHT_SIZE_WIDTH", 128) : 128;
    const i32 height = params ? params->GetInt(kFlashlightSection, u"FLASHLIGHT_SIZE_HEIGHT", 128) : 128;
    f32 seconds = params ? params->GetFloat(kFlashlightSection, u"FLASHLIGHT_SECONDS_SHOWED", 3.0f) : 3.0f;
    // The timer divides by the time shown: none at all is one frame's time.
    if (!(seconds > 0.0f)) seconds = 1.0f / GAME_FRAMES_PER_SECOND;
    // With this rate, the timer runs from 1 down to 0 in (seconds × GAME_FRAMES_PER_SECOND) frames
    // at frame ratio 1.
    m_fTimerRate = 1.0f / (seconds * GAME_FRAMES_PER_SECOND);
    // While the light is fully on, a move farther than a quarter of the larger light side restarts
    // the fade; for a 128x128 light that distance is 32.
    m_fRestartDistance = 0.25f * static_cast<f32>(std::max(static_cast<u16>(width), static_cast<u16>(height)));

    const f32 a = static_cast<f32>(width) / 2.0f;
    const f32 b = static_cast<f32>(height) / 2.0f;
    const f32 backWidth = data->m_fBackgroundTextureWidth;
    const f32 backHeight = data->m_fBackgroundTextureHeight;
    m_pLight = NewObject(engine, kLightKinds, kLightRender, 2, kLightVertices);
    if (!m_pLight) return ERR_FAIL;
    // The ring's half-sizes are the background half-sizes times 2.5; for example, an 800-wide
    // background puts the ring's outer edge 1000 from the light's centre on each side.
    BuildLight(m_pLight, a, b, kRingReach * backWidth / 2.0f, kRingReach * backHeight / 2.0f);
    CManagedWorld* world = ManagedWorldOf(m_pContext);
    const u8 source =
        static_cast<u8>(world ? ResourceTextureSource(world->m_nResourceMode) : RESOURCE_SOURCE_PACKER);
    // The texture goes onto the light subset only, so the ring stays untextured black.
    if (Failed(AutoLoad3DObjectOneTextureFromParam(
            source, m_pLight, CREATE_SHARED, PICTURE_TEXTURE_FLAGS, static_cast<i32>(FLASHLIGHT_LIGHT_SUBSET), 0,
            kFlashlightSection, u"FLASHLIGHT_TEXTURE_FILE_NAME", u"flashlight.png", params, m_pContext))) {
        return ERR_FAIL;
    }
    m_pPatch = NewObject(engine, kPatchKinds, kPatchRender, 1, 4);
    if (!m_pPatch) return ERR_FAIL;
    BuildPatch(m_pPatch, kPatchReach * backWidth / 2.0f, kPatchReach * backHeight / 2.0f);
    m_pPatch->SetColor(kBlack);
    // The light starts at the background centre, the same place Reset uses.
    m_vPosition[0] = backWidth / 2.0f;
    m_vPosition[1] = backHeight / 2.0f;
    m_vPosition[2] = 0.0f;
    return ERR_OK;
}

Result CFlashlight::Release() {
    if (C3DEngine* engine = World3DEngine(m_pContext)) {
        if (m_pLight) engine->DestroyObject(m_pLight);
        if (m_pPatch) engine->DestroyObject(m_pPatch);
    }
    m_pLight = nullptr;
    m_pPatch = nullptr;
    return ERR_OK;
}

// The light takes the level view matrix and is then moved to the position. The patch copies the
// light's matrix, so both follow one placement. The position must hold three floats. Without game
// data or math, nothing is moved.
void CFlashlight::PlaceAt(const f32* position, u8 patchAlpha) {
    const GameData* data = m_pContext->m_pGameData;
    if (!m_pLight || !data || !m_pContext->m_pMath) return;
    m_pLight->UseOwnMatrix();
    m_pLight->SetMatrix(data->m_mLevelView);
    m_pLight->SetPosition(position[0], position[1], position[2]);
    if (!m_pPatch) return;
    m_pPatch->UseOwnMatrix();
    m_pPatch->SetMatrix(m_pLight->m_pMatrix);
    m_pPatch->SetAlpha(patchAlpha);
}

void CFlashlight::Update() {
    const f32 r = static_cast<f32>(m_pContext->m_fFrameRatio);
    // While turning on, the level rises to 1 and the state becomes ON; while turning off, it falls
    // to 0 and the state becomes OFF. The ON and OFF states pin the level at 1 and 0.
    switch (m_nState) {
        case FLASHLIGHT_TURNING_ON:
            m_fLevel += kTurnOnStep * r;
            if (m_fLevel > 1.0f) {
                m_nState = FLASHLIGHT_ON;
                m_fLevel = 1.0f;
            }
            break;
        case FLASHLIGHT_ON:
            m_fLevel = 1.0f;
            break;
        case FLASHLIGHT_TURNING_OFF:
            m_fLevel -= kTurnOffStep * r;
            if (m_fLevel < 0.0f) {
                m_nState = FLASHLIGHT_OFF;
                m_fLevel = 0.0f;
            }
            break;
        default:
            m_fLevel = 0.0f;
            break;
    }
    // A held button keeps the light as it is.
    if (!m_pContext->m_aButtonDown[0] && m_fTimer != 0.0f) {
        // The timer only runs while non-zero, so a stopped timer stays at 0 until Move sets it
        // back to 1. For example, at rate 1/180 and ratio 2 it loses 1/90 per frame.
        m_fTimer -= r * m_fTimerRate;
        // A timer that lands exactly on 0 has run out too, or the light would stay on.
        if (m_fTimer <= 0.0f) {
            m_fTimer = 0.0f;
            // When the timer expires, either on-state becomes turning off. From TURNING_ON the
            // level falls from wherever it had reached, while from ON it falls from full.
            if (m_nState == FLASHLIGHT_TURNING_ON) {
                m_nState = FLASHLIGHT_TURNING_OFF;
            } else if (m_nState == FLASHLIGHT_ON) {
                m_nState = FLASHLIGHT_TURNING_OFF;
                m_fLevel = 1.0f;
            }
        }
    }
    PlaceAt(m_vPosition, PatchAlpha(m_fLevel));
}

void CFlashlight::Draw() {
    if (m_pLight) m_pLight->Render();
    if (m_pPatch) m_pPatch->Render();
}

// SetTarget moves the light and may switch it on, while SetTargetEx only moves it. Both refill the
// timer.
Result CFlashlight::SetTarget(f32 x, f32 y) { return Move(x, y, true); }

Result CFlashlight::SetTargetEx(f32 x, f32 y, u32) { return Move(x, y, false); }

// Release events are never consumed here.
Result CFlashlight::OnRelease(f32, f32, u32) { return ERR_FAIL; }

Result CFlashlight::Move(f32 x, f32 y, bool switchOn) {
    auto* world = GameOf(m_pContext);
    ScreenLayeredBase* level = world ? world->GetCurrentLevel() : nullptr;
    // The toolbar's menubar at the left and its strip at the bottom are dead zones.
    const CToolbar* toolbar = world ? world->m_pToolbar.get() : nullptr;
    const f32 toolbarSide = toolbar ? toolbar->m_fMenubarWidth : 0.0f;
    const f32 toolbarHeight = toolbar ? toolbar->GetStripHeight() : 0.0f;
    // When GetRecordFlag14 is set the left dead zone is dropped, and when GetRecordFlag15 is set
    // the bottom one is dropped.
    const f32 left = level && level->GetRecordFlag14() ? 0.0f : toolbarSide;
    const f32 bottom = level && level->GetRecordFlag15() ? 0.0f : toolbarHeight;
    const f32 displayWidth = static_cast<f32>(m_pContext->m_nVirtualWidth);
    const f32 displayHeight = static_cast<f32>(m_pContext->m_nVirtualHeight);
    // Points in the dead zones are refused before any state changes; for example, with a 100-wide
    // menubar, x = 50 fails.
    if (x < left || y > displayHeight - bottom) return ERR_FAIL;

    // Any accepted point refills the timer, including moves that don't switch the light on.
    m_fTimer = 1.0f;
    if (switchOn) {
        const f32 dx = x - m_vPosition[0];
        const f32 dy = y - m_vPosition[1];
        switch (m_nState) {
            case FLASHLIGHT_ON:
                // Only a far jump while fully on restarts the fade from 0; shorter moves just
                // slide the light.
                if (std::sqrt(dx * dx + dy * dy) > m_fRestartDistance) {
                    m_nState = FLASHLIGHT_TURNING_ON;
                    m_fLevel = 0.0f;
                }
                break;
            case FLASHLIGHT_TURNING_OFF:
                // The level rises again from where it is.
                m_nState = FLASHLIGHT_TURNING_ON;
                break;
            case FLASHLIGHT_OFF:
                m_nState = FLASHLIGHT_TURNING_ON;
                m_fLevel = 0.0f;
                break;
            default:
                // A light already turning on keeps rising where it is.
                break;
        }
    }
    m_vPosition[0] = x;
    m_vPosition[1] = y;
    m_vPosition[2] = 0.0f;

    // Beside dead zones as large as the display there is nowhere to pan to.
    const f32 spanX = displayWidth - left;
    const f32 spanY = displayHeight - bottom;
    if (world && level && level->IsSubModeEnabled() && spanX > 0.0f && spanY > 0.0f) {
        // The view target is the pointer's fraction of the area outside the dead zones. For
        // example, with left 100, a display width of 1100 and x = 600, the x target is 0.5.
        const f32 target[3] = {(x - left) / spanX, y / spanY, 0.0f};
        world->MoveViewTo(target);
    }
    // Not consumed: the level sees the pointer too.
    return ERR_FAIL;
}

void CFlashlight::RenderAt(const f32* position) {
    // Draws the light at a given place with the patch fully transparent. This overwrites the patch
    // alpha that Update set.
    PlaceAt(position, 0);
    Draw();
}

void CFlashlight::Reset() {
    const GameData* data = m_pContext->m_pGameData;
    m_vPosition[0] = data ? data->m_fBackgroundTextureWidth / 2.0f : 0.0f;
    m_vPosition[1] = data ? data->m_fBackgroundTextureHeight / 2.0f : 0.0f;
    m_vPosition[2] = 0.0f;
    // Reset stops the timer and puts the light fully off, so only a new SetTarget brings it back.
    m_nState = FLASHLIGHT_OFF;
    m_fLevel = 0.0f;
    m_fTimer = 0.0f;
}
