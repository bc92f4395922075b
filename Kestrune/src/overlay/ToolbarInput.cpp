// The toolbar's input: the menubar's buttons, the strip's drag and the switch.
#include <new>

#include "Kestrune/game/GameContext.h"
#include "Kestrune/game/GameData.h"
#include "Kestrune/interface/Menus.h"
#include "Kestrune/overlay/InertiaPosition.h"
#include "Kestrune/overlay/Particules.h"
#include "Kestrune/overlay/Toolbar.h"
#include "Vask3D/3DContainer.h"
#include "Vask3D/3DEngine.h"
#include "Vask3D/3DObject.h"
#include "Vask3D/3DWorld.h"
#include "VaskUtils/Parameters.h"

namespace {

// The switch's burst: texture 1, sprite 4, fade profile 3, one second.
constexpr u32 kBurstTexture = 1;
constexpr u32 kBurstSprite = 4;
constexpr u32 kBurstFade = 3;
constexpr f32 kBurstLife = 1.0f;

// Where one toolbar button sits, in virtual units before screen scaling. It holds the parameter
// keys to look up and the defaults used when a key or the parameter set is absent.
struct ButtonPlace {
    const char16_t* m_szKeyX;
    const char16_t* m_szKeyY;
    f32 m_fX;
    f32 m_fY;
};

// Indexed by button id. Ids 0 and 1 share their keys and spot, and so do ids 2 and 3.
// UpdateButtonStates shows only one button of each pair.
constexpr ButtonPlace kPlaces[TOOLBAR_BUTTON_COUNT] = {
    {u"OBJCTIF_BUTTON_POS_X", u"OBJCTIF_BUTTON_POS_Y", 30.0f, 467.0f},
    {u"OBJCTIF_BUTTON_POS_X", u"OBJCTIF_BUTTON_POS_Y", 30.0f, 467.0f},
    {u"ZOOM_BUTTON_POS_X", u"ZOOM_BUTTON_POS_Y", 30.0f, 554.0f},
    {u"ZOOM_BUTTON_POS_X", u"ZOOM_BUTTON_POS_Y", 30.0f, 554.0f},
    {u"PAUSE_BUTTON_POS_X", u"PAUSE_BUTTON_POS_Y", 30.0f, 645.0f},
};

}  // namespace

// The menubar drawable goes in as the first child. Then each button id gets a child that draws
// subset id of m_pButtons. Any failed creation or attach returns ERR_FAIL.
Result CToolbar::BuildButtonContainer(f32 buttonWidth) {
    C3DEngine* engine = m_pContext->m_pWorld ? m_pContext->m_pWorld->m_p3DEngine : nullptr;
    const GameData* data = m_pContext->m_pGameData;
    if (!engine || !data) return ERR_FAIL;
    CParameters* params = m_pContext->m_pParamsGame;
    m_pButtonContainer = engine->CreateContainer(static_cast<u32>(TOOLBAR_BUTTON_MENUBAR), 0);
    if (!m_pButtonContainer) return ERR_FAIL;
    // Creates a child, gives it its drawable and subset, and attaches it. A child that fails to
    // attach is destroyed, so it is not left unowned.
    auto add = [&](i32 id, C3DDrawable* object, i32 subset) -> C3DContainerObject* {
        auto* child = static_cast<C3DContainerObject*>(engine->CreateContainerObject(static_cast<u32>(id), 0));
        if (!child) return nullptr;
        child->SetObject(object);
        child->SetSubset(subset);
        if (Failed(m_pButtonContainer->AddChild(child, 1))) {
            engine->DestroyContainer(child);
            return nullptr;
        }
        return child;
    };
    if (!add(TOOLBAR_BUTTON_MENUBAR, m_pMenubar, -1)) return ERR_FAIL;
    const f32 half = buttonWidth / 2.0f;
    // Half the width on the first and third values and 1.1 times that on the other two. For
    // example, a width of 80 gives {40, 44, 40, 44}.
    const f32 rect[4] = {half, 1.1f * half, half, 1.1f * half};
    for (u32 id = 0; id < TOOLBAR_BUTTON_COUNT; ++id) {
        const ButtonPlace& place = kPlaces[id];
        const f32 x = (params ? params->GetFloat(TOOLBAR_MENUBAR_SECTION, place.m_szKeyX, place.m_fX) : place.m_fX);
        const f32 y = (params ? params->GetFloat(TOOLBAR_MENUBAR_SECTION, place.m_szKeyY, place.m_fY) : place.m_fY);
        C3DContainerObject* child = add(static_cast<i32>(id), m_pButtons, static_cast<i32>(id));
        if (!child) return ERR_FAIL;
        // Virtual positions are scaled by the screen ratios. For example, x 30 with ratio 1.5
        // lands at 45.
        child->SetPosition(x * data->m_fScreenRatio, y * data->m_fScreenRatioY, 0.0f);
        child->SetRect(rect);
    }
    // Visibility is set at once, so neither pair starts with both of its buttons shown.
    UpdateButtonStates();
    return ERR_OK;
}

// Only ids 0 to 3 are toggled, so the pause button stays as built. Objective set shows id 0,
// otherwise id 1; zoomed out shows id 3, otherwise id 2.
void CToolbar::UpdateButtonStates() {
    GameContext* world = GetWorld();
    if (!m_pButtonContainer || !world) return;
    const bool objective = world->m_nObjectiveIndex != -1;
    const bool zoomedOut = world->IsZoomedOut();
    const u8 shown[4] = {objective, !objective, !zoomedOut, zoomedOut};
    for (u32 id = 0; id < 4; ++id) {
        if (C3DContainer* child = m_pButtonContainer->FindById(id)) child->SetVisible(shown[id]);
    }
}

void CToolbar::DrawButtons() {
    if (!m_pButtonContainer) return;
    // The transform is refreshed before rendering, so position changes made since the last frame
    // take effect.
    m_pButtonContainer->UpdateTransform();
    m_pButtonContainer->Render(0);
}

Result CToolbar::OnClick() {
    GameContext* world = GetWorld();
    if (!m_pButtonContainer || !world) return ERR_FAIL;
    // A click counts only when press and release land on the same button. Dragging off a button
    // cancels it.
    C3DContainer* pressed = m_pButtonContainer->FindAt(m_pContext->m_vMousePressPos);
    C3DContainer* released = m_pButtonContainer->FindAt(m_pContext->m_vMousePos);
    if (!pressed || pressed != released) return ERR_FAIL;
    const GameData* data = m_pContext->m_pGameData;
    // In developer mode both zoom buttons skip the puzzle. Otherwise only the active zoom button
    // acts, and the inactive objective and zoom buttons just consume the click.
    const bool developer = data && data->m_abFlags[GAME_DATA_DEVELOPER];
    switch (pressed->GetId()) {
    case TOOLBAR_BUTTON_OBJECTIVE:
        world->ShowObjective();
        return ERR_OK;
    case TOOLBAR_BUTTON_OBJECTIVE_INACTIVE:
        return ERR_OK;
    case TOOLBAR_BUTTON_ZOOM:
        if (developer) {
            world->SkipPuzzle();
        } else {
            world->RequestViewReset();
        }
        return ERR_OK;
    case TOOLBAR_BUTTON_ZOOM_INACTIVE:
        if (developer) world->SkipPuzzle();
        return ERR_OK;
    case TOOLBAR_BUTTON_PAUSE:
        world->OpenInGameMenu();
        return ERR_OK;
    default:
        return ERR_FAIL;
    }
}

// On the strip means right of the menubar column and no higher than the strip's height above the
// bottom edge.
bool CToolbar::IsOnStrip(f32 x, f32 y) const {
    return x >= m_fMenubarWidth && y >= static_cast<f32>(m_pContext->m_nVirtualHeight) - GetStripHeight();
}

// The switch takes every x right of its left edge, which is its centre minus its half width.
bool CToolbar::IsOnSwitch(f32 x) const { return HasSwitch() && x > m_vSwitchPos[0] - m_fSwitchHalfWidth; }

Result CToolbar::TestPoint(f32 x, f32 y) {
    return x < m_fMenubarWidth || y > static_cast<f32>(m_pContext->m_nVirtualHeight) - GetStripHeight() ? ERR_OK
                                                                                                       : ERR_FAIL;
}

Result CToolbar::OnMouseDown(f32 x, f32 y) {
    if (!IsOnStrip(x, y)) return ERR_FAIL;
    // The flag is set even for a press on the switch. Later moves and the release are then still
    // handled after the pointer leaves the strip.
    m_bDragging = 1;
    // A press on the switch does not drag.
    if (IsOnSwitch(x)) return ERR_OK;
    if (m_pDrag) m_pDrag->BeginDrag(x, y);
    return ERR_OK;
}

Result CToolbar::OnMouseMove(f32 x, f32 y, const f32* delta) {
    if (!m_bDragging && !IsOnStrip(x, y)) return ERR_FAIL;
    if (IsOnSwitch(x)) return ERR_OK;
    if (m_pDrag) m_pDrag->Drag(x, y);
    // Only the horizontal part of the motion scrolls the strip.
    if (delta) m_fScroll += delta[0];
    return ERR_OK;
}

Result CToolbar::OnMouseUp(f32 x, f32 y) {
    if (!m_bDragging && !IsOnStrip(x, y)) return ERR_FAIL;
    m_bDragging = 0;
    // The toggle needs both the press and the release on the switch. It also stops any inertia in
    // motion.
    if (IsOnSwitch(x) && IsOnSwitch(m_pContext->m_vMousePressPos[0])) {
        m_bOpen = !m_bOpen;
        if (GameContext* world = GetWorld()) {
            if (world->m_pMenuDialog) world->m_pMenuDialog->PlayClickSound();
            if (world->m_pInertiaPos) world->m_pInertiaPos->Stop();
        }
        return ERR_OK;
    }
    // Ending a drag restarts the marquee. A scroll hold of 1 lets DrawItems keep its wider scroll
    // clamp for a while after release.
    m_fMarqueeTime = 0.0f;
    m_nMarqueeState = 0;
    if (m_pDrag) m_pDrag->EndDrag(x, y);
    m_fScrollHold = 1.0f;
    return ERR_OK;
}

// keepRatio leaves the open ratio where it is, so it can animate towards the new state. effect
// bursts particles at the switch.
void CToolbar::SetClosed(bool closed, bool keepRatio, bool effect) {
    m_bOpen = !closed;
    if (!keepRatio) m_fOpenRatio = m_bOpen ? 1.0f : 0.0f;
    if (!effect) return;
    GameContext* world = GetWorld();
    if (world && world->m_pParticules) {
        world->m_pParticules->ExplodeUp(m_vSwitchPos, kBurstTexture, kBurstSprite, kBurstFade, kBurstLife,
                                        static_cast<u32>(-1), nullptr);
    }
}
