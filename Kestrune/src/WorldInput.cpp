// The world's mouse routing: the pointer's tracking in every state and the
// credits' and legal texts' drags.
#include "Kestrune/KestruneWorld.h"
#include "Kestrune/Background.h"
#include "Kestrune/InertiaPosition.h"
#include "Vask3D/Math.h"

namespace {
// A release at most this far from its press, in virtual pixels, is a click;
// farther it ends a drag.
constexpr f32 kClickDistance = 3.0f;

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
}  // namespace

void CKestruneWorld::OnMouseDown(f32 x, f32 y, u32) {
    SetVec3(m_vMouseLast, x, y, 0.0f);
    SetVec3(m_vMousePress, x, y, 0.0f);
    // A press during an intro logo ends it; the press itself goes on.
    const u32 state = static_cast<u32>(m_nGameState);
    if (m_nPendingGameState == GameState::GAME_STATE_NONE && state >= 1 && state <= 4 && m_pBackground) {
        m_pBackground->SkipLogo(state);
    }
    // Play hands the press to the toolbar, the touch feedback, the level and
    // the view's inertia; that comes with play.
    if (IsTextDragState(m_nGameState) && m_pInertiaCredits) {
        m_bCreditsMovePending = 0;
        m_pInertiaCredits->BeginDrag(x, y);
    }
}

void CKestruneWorld::OnMouseMove(f32 x, f32 y, u32) {
    if (!m_pContext->m_aButtonDown[0]) return;
    const f32 dy = y - m_vMouseLast[1];
    SetVec3(m_vMouseLast, x, y, 0.0f);
    // Play moves the view, the toolbar and the level here; that comes with play.
    if (IsTextDragState(m_nGameState)) {
        m_fCreditsScroll += dy;
        // Only the frame's last position is kept: the inertia's tuning counts
        // one move per frame, whatever the mouse's rate.
        m_bCreditsMovePending = 1;
        m_afCreditsMove[0] = x;
        m_afCreditsMove[1] = y;
    }
}

void CKestruneWorld::FlushCreditsMove() {
    if (!m_bCreditsMovePending) return;
    m_bCreditsMovePending = 0;
    if (m_pInertiaCredits) m_pInertiaCredits->Drag(m_afCreditsMove[0], m_afCreditsMove[1]);
}

void CKestruneWorld::OnMouseCancel() {
    SetVec3(m_vMouseLast, 0.0f, 0.0f, 0.0f);
    m_fPinchDistance = 0.0f;
    m_bPointerDown = 0;
    m_bCreditsMovePending = 0;
}

void CKestruneWorld::OnMouseUp(f32 x, f32 y, u32) {
    const f32 fromPress[2] = {m_vMousePress[0] - x, m_vMousePress[1] - y};
    const bool click = CMath().Vec2Length(fromPress) <= kClickDistance;
    SetVec3(m_vMouseLast, 0.0f, 0.0f, 0.0f);
    m_fPinchDistance = 0.0f;
    m_bPointerDown = 0;
    // In play a click goes to the toolbar, the hint, the close-ups and the
    // level, and a drag's end to the level or the view's inertia; that
    // routing comes with play.
    if (!click && m_nGameState == GameState::GAME_STATE_PLAYING) return;
    if (IsTextDragState(m_nGameState) && m_pInertiaCredits) {
        // The move still waiting for the frame is the drag's last one.
        FlushCreditsMove();
        m_pInertiaCredits->EndDrag(x, y);
    }
}

void CKestruneWorld::OnPinch(f32, f32, f32, f32) {}

void CKestruneWorld::OnMouseWheel(f32) {}
