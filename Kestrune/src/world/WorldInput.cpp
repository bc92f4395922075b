// The world's mouse routing: in play the toolbar, the hint, the close-ups,
// the level and the view's drag in a fixed order, the credits' and legal
// texts' drags, the wheel and pinch zoom, the tilt, and the misclick penalty.
#include <algorithm>
#include <cmath>

#include "Kestrune/interface/Background.h"
#include "Kestrune/game/GameConstants.h"
#include "Kestrune/interface/Menus.h"
#include "Kestrune/levels/findobjects/ScreenLayeredLevelZub.h"
#include "Kestrune/overlay/Hint.h"
#include "Kestrune/overlay/InertiaPosition.h"
#include "Kestrune/overlay/Toolbar.h"
#include "Kestrune/overlay/TouchScreen.h"
#include "Kestrune/world/KestruneWorld.h"
#include "Vask3D/3DCamera.h"
#include "Vask3D/3DEngine.h"
#include "Vask3D/Math.h"
#include "Vask3D_ToolBox/Screenshot.h"

namespace {
// A release at most this far from its press, in virtual pixels, is a click;
// farther it ends a drag. The click test, the drag's end and the misclick
// rule all read this one answer, so no release is neither.
constexpr f32 kClickDistance = 3.0f;
// A drag with the toolbar's switch open moves the view position by this many
// screens per screen of mouse travel.
constexpr f32 kSwitchDragFactor = 5.0f;
// How much a pixel of finger spread zooms.
constexpr f32 kPinchZoomPerPixel = 0.005f;
// The tilt's reach around the reference, and its gain.
constexpr f32 kTiltReach = 0.2f;
constexpr f32 kTiltGain = 5.0f;
constexpr f32 kTiltSideReach = 0.5f;
constexpr f32 kTiltSideGain = 2.0f;
constexpr f32 kTiltBias = 0.1f;
// The device orientation whose tilt axes are not mirrored.
constexpr u32 kTiltUpright = 4;
// The notification that opens the current dialog again.
constexpr u32 kNotifyReopenDialog = 11;

// The credits and the legal texts scroll under the pointer with the second
// inertia, so that their drag leaves the view's alone.
bool IsTextDragState(GameState state) {
    return state == GameState::GAME_STATE_CREDITS || state == GameState::GAME_STATE_LEGALS;
}

void SetVec3(f32* v, f32 x, f32 y, f32 z) {
    v[0] = x;
    v[1] = y;
    v[2] = z;
}

bool IsTooltipOpen(const ScreenLayeredBase* tooltip) {
    const u32 state = tooltip ? tooltip->GetTooltipState() : TOOLTIP_STATE_NONE;
    return state == TOOLTIP_STATE_OPEN || state == TOOLTIP_STATE_OPENING;
}
}  // namespace

void CKestruneWorld::OnMouseDown(f32 x, f32 y, u32) {
    SetVec3(m_vMouseLast, x, y, 0.0f);
    SetVec3(m_vMousePress, x, y, 0.0f);
    // A new gesture: nothing of the last one waits for the frame.
    m_nDragMove = DRAG_MOVE_NONE;
    m_bViewDragging = 0;
    const bool playing = m_nGameState == GameState::GAME_STATE_PLAYING;
    if (playing) StopViewAutoMove();
    // A press during an intro logo ends it; the press itself goes on.
    const u32 state = static_cast<u32>(m_nGameState);
    if (m_nPendingGameState == GameState::GAME_STATE_NONE && state >= 1 && state <= 4 && m_pBackground) {
        m_pBackground->SkipLogo(state);
    }
    if (playing) {
        ScreenLayeredBase* level = GetCurrentLevel();
        const bool toolbarHidden = level && level->GetRecordFlag15();
        if (!toolbarHidden && m_pToolbar && Succeeded(m_pToolbar->OnMouseDown(x, y))) return;
        m_bPointerDown = 1;
        m_fTouchHold = 1.0f;
        if (m_pTouchScreen) m_pTouchScreen->SetTouch(x, y, 0);
        if (level && level->GetRecordFlag12()) {
            level->OnMouseDown(x, y);
        } else if (m_pInertiaPos) {
            m_pInertiaPos->BeginDrag(x, y);
            m_bViewDragging = 1;
        }
    } else if (IsTextDragState(m_nGameState) && m_pInertiaCredits) {
        m_pInertiaCredits->BeginDrag(x, y);
    }
}

void CKestruneWorld::OnMouseMove(f32 x, f32 y, u32) {
    if (!m_pContext->m_aButtonDown[0]) return;
    const f32 d[3] = {x - m_vMouseLast[0], y - m_vMouseLast[1], -m_vMouseLast[2]};
    SetVec3(m_vMouseLast, x, y, 0.0f);
    ScreenLayeredBase* level = GetCurrentLevel();
    if (m_nGameState == GameState::GAME_STATE_PLAYING) {
        const bool toolbarDragged = m_pToolbar && m_pToolbar->m_bDragging;
        if (m_nPendingGameState == GameState::GAME_STATE_NONE && !toolbarDragged) {
            if (!m_bStateFlag2 && GetLevelToolbarFlag() && m_pToolbar && m_pToolbar->IsOpen()) {
                const f32* view = GetGameData()->m_vViewPosition;
                SetViewPosition(view[0] + d[0] / static_cast<f32>(m_pContext->m_nVirtualWidth) * kSwitchDragFactor,
                                view[1] + d[1] / static_cast<f32>(m_pContext->m_nVirtualHeight) * kSwitchDragFactor,
                                view[2]);
            } else {
                const f32 sign = level && level->GetRecordFlag13() ? -1.0f : 1.0f;
                for (u32 a = 0; a < 3; ++a) m_vViewTarget[a] += sign * d[a];
            }
        }
        const bool toolbarHidden = level && level->GetRecordFlag15();
        if (!toolbarHidden && m_pToolbar && Succeeded(m_pToolbar->OnMouseMove(x, y, d))) return;
        if (m_pTouchScreen) m_pTouchScreen->SetTouch(x, y, 0);
        if (level && level->GetRecordFlag12()) {
            level->OnMouseMove(x, y, 0.0f);
        } else if (m_bViewDragging) {
            // Only the frame's last position is kept: the inertia's tuning
            // counts one move per frame, whatever the mouse's rate.
            m_nDragMove = DRAG_MOVE_VIEW;
            m_afDragMove[0] = x;
            m_afDragMove[1] = y;
        }
    } else if (IsTextDragState(m_nGameState)) {
        m_fCreditsScroll += d[1];
        m_nDragMove = DRAG_MOVE_CREDITS;
        m_afDragMove[0] = x;
        m_afDragMove[1] = y;
    }
}

void CKestruneWorld::FlushDragMove() {
    const u8 target = m_nDragMove;
    m_nDragMove = DRAG_MOVE_NONE;
    CInertiaPosition* inertia = target == DRAG_MOVE_VIEW      ? m_pInertiaPos.get()
                                : target == DRAG_MOVE_CREDITS ? m_pInertiaCredits.get()
                                                              : nullptr;
    if (inertia) inertia->Drag(m_afDragMove[0], m_afDragMove[1]);
}

void CKestruneWorld::OnMouseCancel() {
    SetVec3(m_vMouseLast, 0.0f, 0.0f, 0.0f);
    m_fPinchDistance = 0.0f;
    m_bPointerDown = 0;
    m_nDragMove = DRAG_MOVE_NONE;
    m_bViewDragging = 0;
}

Result CKestruneWorld::ClickTooltips(f32 x, f32 y) {
    for (const std::unique_ptr<ScreenLayeredBase>& tooltip : m_ppTooltips) {
        if (tooltip && Succeeded(tooltip->OnMouseClickClosed(x, y))) return ERR_OK;
    }
    for (const std::unique_ptr<ScreenLayeredBase>& tooltip : m_ppTooltips) {
        if (tooltip && Succeeded(tooltip->OnMouseClick(x, y))) return ERR_OK;
    }
    return ERR_FAIL;
}

void CKestruneWorld::OnMouseUp(f32 x, f32 y, u32) {
    ScreenLayeredBase* level = GetCurrentLevel();
    const f32 fromPress[2] = {m_vMousePress[0] - x, m_vMousePress[1] - y};
    const bool click = CMath().Vec2Length(fromPress) <= kClickDistance;
    SetVec3(m_vMouseLast, 0.0f, 0.0f, 0.0f);
    m_fPinchDistance = 0.0f;
    m_bPointerDown = 0;
    const bool playing = m_nGameState == GameState::GAME_STATE_PLAYING;
    const bool taken = playing && m_nPendingGameState == GameState::GAME_STATE_NONE && RoutePlayRelease(x, y, click);
    if (!taken && !click && playing && level) {
        if (level->GetRecordFlag12()) {
            level->OnMouseUp(x, y);
        } else if (m_bViewDragging && m_pInertiaPos) {
            // The move still waiting for the frame is the drag's last one.
            if (m_nDragMove == DRAG_MOVE_VIEW) FlushDragMove();
            m_pInertiaPos->EndDrag(x, y);
        }
    } else if (IsTextDragState(m_nGameState) && m_pInertiaCredits) {
        if (m_nDragMove == DRAG_MOVE_CREDITS) FlushDragMove();
        m_pInertiaCredits->EndDrag(x, y);
    }
    m_nDragMove = DRAG_MOVE_NONE;
    m_bViewDragging = 0;
}

bool CKestruneWorld::RoutePlayRelease(f32 x, f32 y, bool click) {
    ScreenLayeredBase* level = GetCurrentLevel();
    auto* zub = dynamic_cast<ScreenLayeredLevelZub*>(level);
    auto* levelBase = dynamic_cast<ScreenLayeredLevelBase*>(level);
    const bool toolbarHidden = level && level->GetRecordFlag15();
    if (!toolbarHidden && m_pToolbar && Succeeded(m_pToolbar->OnMouseUp(x, y))) return false;
    // A release in the scene opens the toolbar that its switch closed.
    if (zub && !m_bStateFlag2 && GetLevelToolbarFlag() && m_pToolbar && !m_pToolbar->IsOpen()) {
        m_pToolbar->SetClosed(false, true, true);
    }
    if (m_pHint) m_pHint->FadeOut();
    const bool interfaceHidden = level && level->GetRecordFlag14();
    if (!interfaceHidden && m_pToolbar && Succeeded(m_pToolbar->OnClick())) {
        if (m_pMenuDialog) m_pMenuDialog->PlayClickSound();
        return true;
    }
    if (!(level && level->IsPausedOrFlag14()) && m_pHint && Succeeded(m_pHint->TryUseHint())) {
        if (levelBase) levelBase->UseHint();
        return true;
    }
    if (!interfaceHidden && Succeeded(ClickTooltips(x, y))) return true;
    if (!toolbarHidden && m_pToolbar && Succeeded(m_pToolbar->TestPoint(x, y))) return true;
    // A level whose view cannot move takes every release as a click.
    const bool ready = level && !(levelBase && levelBase->IsWaiting());
    if (!level || !(ready || click)) return false;
    if (zub) {
        const bool hit = !IsTooltipOpen(zub->m_pLinkedTooltip) && Succeeded(zub->OnMouseClick(x, y));
        CountClick(hit, zub->m_nLevelState, zub->GetRecordFlag4());
    } else {
        level->OnMouseClick(x, y);
    }
    return true;
}

void CKestruneWorld::CountClick(bool hit, u32 levelMode, bool forgiving) {
    const GameData* data = GetGameData();
    const f32 window = data->m_fAbusingUnderSeconds * GAME_FRAMES_PER_SECOND;
    if (hit || levelMode == ZUB_MODE_QUIZ || forgiving) {
        m_nMisclickCount = 1;
        m_fMisclickWindow = window;
    } else if (levelMode == ZUB_MODE_NAVIGATION || m_fMisclickWindow >= window) {
        m_nMisclickCount = 1;
        m_fMisclickWindow = 0.0f;
    } else {
        ++m_nMisclickCount;
        if (m_nMisclickCount >= data->m_nAbuseOverClick) {
            m_fAbuseTimeLeft = data->m_fAbuseSecondsShowed * GAME_FRAMES_PER_SECOND;
            SetGameState(GameState::GAME_STATE_ABUSE, true);
        }
    }
}

void CKestruneWorld::UpdateAbuse() {
    m_fAbuseTimeLeft -= static_cast<f32>(m_pContext->m_fFrameRatio);
    if (m_fAbuseTimeLeft < 0.0f) {
        m_nMisclickCount = 1;
        m_fAbuseTimeLeft = 0.0f;
        m_fMisclickWindow = GetGameData()->m_fAbusingUnderSeconds * GAME_FRAMES_PER_SECOND;
        SetGameState(GameState::GAME_STATE_PLAYING, true);
    }
    AccumulatePlayTime(GetGameData()->m_nCurrentProfile);
}

void CKestruneWorld::DrawAbuse() {
    if (m_pScreenshot) m_pScreenshot->SetAlpha(255);
    if (m_pBackground) m_pBackground->DrawAbuse();
}

void CKestruneWorld::OnPinch(f32 x1, f32 y1, f32 x2, f32 y2) {
    m_pContext->m_vMousePos[0] = (x1 + x2) * 0.5f;
    m_pContext->m_vMousePos[1] = (y1 + y2) * 0.5f;
    const f32 spread[2] = {x2 - x1, y2 - y1};
    const f32 d = CMath().Vec2Length(spread);
    if (m_fPinchDistance != 0.0f) OnMouseWheel((d - m_fPinchDistance) * kPinchZoomPerPixel);
    m_fPinchDistance = d;
    if (m_pTouchScreen) {
        m_pTouchScreen->SetTouch(x1, y1, 0);
        m_pTouchScreen->SetTouch(x2, y2, 1);
    }
}

void CKestruneWorld::OnMouseWheel(f32 step) {
    if (m_nGameState == GameState::GAME_STATE_PLAYING) StopViewAutoMove();
    if (IsZoomedOut()) return;
    if (static_cast<u32>(m_nGameState) > static_cast<u32>(GameState::GAME_STATE_MAIN_MENU) &&
        m_nPendingGameState == GameState::GAME_STATE_NONE && m_nGameState != GameState::GAME_STATE_ABUSE) {
        m_fZoomRequest = step;
    }
}

void CKestruneWorld::SetOrientation(u32 orientation) {
    if (orientation != 1 && orientation != 2) return;
    C3DCamera* camera = m_p3DEngine ? m_p3DEngine->m_pCamera : nullptr;
    if (!camera || camera->m_nOrientation == orientation) return;
    camera->SetOrientation(orientation);
    m_bTiltReferenceSet = 0;
}

void CKestruneWorld::OnAccelerometer(f32 x, f32 y, f32) {
    const f32 a = std::clamp(x, m_vTiltReference[0] - kTiltReach, m_vTiltReference[0] + kTiltReach);
    const f32 u = (a - m_vTiltReference[0]) * kTiltGain;
    const f32 v = std::clamp(y, -kTiltSideReach, kTiltSideReach) * kTiltSideGain;
    m_vTiltLast[0] = x;
    m_vTiltLast[1] = y;
    if (!m_bTiltReferenceSet) {
        m_bTiltReferenceSet = 1;
        m_vTiltReference[0] = x;
        m_vTiltReference[1] = y;
        return;
    }
    if (m_pContext->m_nOrientation == kTiltUpright) {
        SetViewPosition(v, u + kTiltBias, 0.0f);
    } else {
        SetViewPosition(-v, -(u + kTiltBias), 0.0f);
    }
}

Result CKestruneWorld::OnNotify(u32 code, u32) {
    if (code == kNotifyReopenDialog && m_pMenuDialog && m_pMenuDialog->m_nDialog >= 0) {
        m_pMenuDialog->OpenDialog(m_pMenuDialog->m_nDialog, 0);
    }
    return ERR_OK;
}
