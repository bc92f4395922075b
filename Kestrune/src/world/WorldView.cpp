// The view of the current level: the fit of the play area beside the toolbar,
// the zoom and the clamped scroll with its over-scroll, the automatic moves,
// and the matrices that every screen draws with.
#include <algorithm>
#include <cmath>

#include "Kestrune/overlay/InertiaPosition.h"
#include "Kestrune/overlay/Toolbar.h"
#include "Kestrune/screens/ScreenLayeredBase.h"
#include "Kestrune/world/KestruneWorld.h"
#include "Vask3D/Easing.h"
#include "Vask3D_ToolBox/Screenshot.h"

namespace {

// Far enough past any level that the clamp puts the view at the edge.
constexpr f32 kViewEdge = 65535.0f;
// The reset's "already at the fit zoom" tolerance: one float step at 1.0.
constexpr f32 kZoomEpsilon = 1.1920929e-7f;
// How far past its edge a held picture may be pulled, in play areas per zoom.
constexpr f32 kOverScroll = 0.25f;
// How fast the over-scroll allowance falls once released, per frame unit.
constexpr f32 kHoldFall = 0.1f;

// Scale first, then translate (row vectors, translation in 12 to 14).
void ScaleTranslate(f32* m, f32 scale, f32 x, f32 y) {
    std::fill_n(m, 16, 0.0f);
    m[0] = m[5] = m[10] = scale;
    m[15] = 1.0f;
    m[12] = x;
    m[13] = y;
}

// The toolbar's room beside the play area: its width on the left, its
// current mode's height at the bottom, each 0 when left out or without a toolbar.
void ToolbarRoom(const CToolbar* toolbar, bool ignoreHeight, bool ignoreWidth, f32* tw, f32* th) {
    *tw = toolbar && !ignoreWidth ? toolbar->m_fMenubarWidth : 0.0f;
    *th = toolbar && !ignoreHeight ? toolbar->GetStripHeight() : 0.0f;
}

// The strip's height in its taller mode, 0 when left out or without a
// toolbar: a record starts with the simple strip and a finding mode that
// lists pictures takes the taller one just after.
f32 TallestStrip(const CToolbar* toolbar, bool ignoreHeight) {
    if (!toolbar || ignoreHeight) return 0.0f;
    f32 height = 0.0f;
    for (const ToolbarModeRecord& mode : toolbar->m_aModes) height = std::max(height, mode.m_fHeight);
    return height;
}

// A mini-game's fixed view: the background fitted beside the toolbar and
// centred in the room it leaves; scale s, translation (x, y).
void MiniGameView(f32 vw, f32 vh, f32 tw, f32 th, f32 bw, f32 bh, f32 screenRatio, f32* s, f32* x, f32* y) {
    *s = std::min((vw - tw) / bw, (vh - th) / bh);
    if (screenRatio > 0.0f) *s *= 1.0f + tw / (screenRatio * bw);
    const f32 spareX = (vw - tw) - *s * bw;
    const f32 spareY = (vh - th) - *s * bh;
    *x = tw + (spareX > 0.0f ? spareX * 0.5f : 0.0f);
    *y = spareY > 0.0f ? spareY * 0.5f : 0.0f;
}

}  // namespace

f32 CKestruneWorld::GetFitRatio(f32 width, f32 height, bool ignoreToolbarHeight, bool ignoreToolbarWidth) {
    return std::max(GetFitRatioX(width, height, ignoreToolbarWidth), GetFitRatioY(width, height, ignoreToolbarHeight));
}

f32 CKestruneWorld::GetFitRatioX(f32 width, f32, bool ignoreToolbarWidth) {
    f32 tw, th;
    ToolbarRoom(m_pToolbar.get(), true, ignoreToolbarWidth, &tw, &th);
    return (static_cast<f32>(m_pContext->m_nVirtualWidth) - tw) / width;
}

f32 CKestruneWorld::GetFitRatioY(f32, f32 height, bool ignoreToolbarHeight) {
    f32 tw, th;
    ToolbarRoom(m_pToolbar.get(), ignoreToolbarHeight, true, &tw, &th);
    return (static_cast<f32>(m_pContext->m_nVirtualHeight) - th) / height;
}

void CKestruneWorld::GetPlayAreaSize(f32* out, bool ignoreToolbarHeight, bool ignoreToolbarWidth) {
    const GameData* data = GetGameData();
    const f32 bw = data->m_fBackgroundTextureWidth;
    const f32 bh = data->m_fBackgroundTextureHeight;
    if (!(bw > 0.0f) || !(bh > 0.0f)) {
        out[0] = out[1] = 0.0f;
        return;
    }
    f32 tw, th;
    ToolbarRoom(m_pToolbar.get(), ignoreToolbarHeight, ignoreToolbarWidth, &tw, &th);
    f32 s = std::min((static_cast<f32>(m_pContext->m_nVirtualWidth) - tw) / bw,
                     (static_cast<f32>(m_pContext->m_nVirtualHeight) - th) / bh);
    if (data->m_fScreenRatio > 0.0f) s *= 1.0f + tw / (data->m_fScreenRatio * bw);
    out[0] = s * bw;
    out[1] = s * bh;
}

bool CKestruneWorld::GetSceneInSight(ScreenLayeredBase* level, f32 margin, f32* area) {
    if (!level || !(level->m_fBackgroundWidth > 0.0f) || !(level->m_fBackgroundHeight > 0.0f)) return false;
    const GameData* data = GetGameData();
    const f32 vw = static_cast<f32>(m_pContext->m_nVirtualWidth);
    const f32 vh = static_cast<f32>(m_pContext->m_nVirtualHeight);
    const f32 size[2] = {level->m_fBackgroundWidth, level->m_fBackgroundHeight};
    const bool ignoreHeight = level->GetRecordFlag15();
    f32 tw, th;
    ToolbarRoom(m_pToolbar.get(), ignoreHeight, level->GetRecordFlag14(), &tw, &th);
    const f32 from[2] = {tw, 0.0f};
    const f32 to[2] = {vw, vh - std::max(th, TallestStrip(m_pToolbar.get(), ignoreHeight))};
    // The level lies on the screen at scale s, moved by anything from lo to hi.
    f32 s = 0.0f, lo[2], hi[2], now[2];
    if (IsMiniGameType(level->m_nType)) {
        const f32 bw = data->m_fBackgroundTextureWidth;
        const f32 bh = data->m_fBackgroundTextureHeight;
        if (!(bw > 0.0f) || !(bh > 0.0f)) return false;
        MiniGameView(vw, vh, tw, th, bw, bh, data->m_fScreenRatio, &s, &now[0], &now[1]);
        for (u32 a = 0; a < 2; ++a) lo[a] = hi[a] = now[a];
    } else {
        const bool current = level == GetCurrentLevel() && m_fViewZoom > 0.0f;
        s = current ? m_fViewZoom : std::max((vw - tw) / size[0], (vh - th) / size[1]);
        // The view step's clamp at this zoom; its over-scroll lasts only while the picture is held.
        for (u32 a = 0; a < 2; ++a) {
            const f32 edge = to[a] - size[a] * s;
            lo[a] = std::min(edge, from[a]);
            hi[a] = std::max(edge, from[a]);
            now[a] = current ? std::clamp(m_vViewTarget[a], lo[a], hi[a]) : from[a];
        }
    }
    if (!(s > 0.0f)) return false;
    const auto shown = [&](const f32* low, const f32* high) {
        for (u32 a = 0; a < 2; ++a) {
            area[a] = std::max((from[a] - low[a]) / s, 0.0f) + margin;
            area[a + 2] = std::min((to[a] - high[a]) / s, size[a]) - margin;
        }
        return area[0] <= area[2] && area[1] <= area[3];
    };
    return shown(lo, hi) || shown(now, now);
}

void CKestruneWorld::SetViewPosition(f32 x, f32 y, f32 z) {
    f32* view = GetGameData()->m_vViewPosition;
    view[0] = std::clamp(x, -1.0f, 1.0f);
    view[1] = std::clamp(y, -1.0f, 1.0f);
    view[2] = z;
}

bool CKestruneWorld::IsZoomedOut() const {
    ScreenLayeredBase* level = GetCurrentLevel();
    if (!level || level->GetRecordParam() != 0) return true;
    f32 limit = level->GetZoomRatio();
    if (limit == 0.0f) limit = GetGameData()->m_fDefaultZoomRatio;
    return limit == 1.0f;
}

void CKestruneWorld::RequestViewReset() {
    const u32 state = static_cast<u32>(m_nGameState);
    if (state > static_cast<u32>(GameState::GAME_STATE_MAIN_MENU) && m_nPendingGameState == GameState::GAME_STATE_NONE &&
        m_nGameState != GameState::GAME_STATE_ABUSE) {
        m_bViewResetRequest = 1;
    }
}

void CKestruneWorld::UpdateViewMove(f32* position, bool normalized, f32* zoom, f32 step, bool reset, f32* hold,
                                    bool pointerDown) {
    ScreenLayeredBase* level = GetCurrentLevel();
    if (!level) return;
    const f32 lw = level->m_fBackgroundWidth;
    const f32 lh = level->m_fBackgroundHeight;
    // The release data refuses such sizes; a level without it has no view.
    if (!(lw > 0.0f) || !(lh > 0.0f)) return;
    const WorldContext* ctx = m_pContext;
    const GameData* data = GetGameData();
    const f32 vw = static_cast<f32>(ctx->m_nVirtualWidth);
    const f32 vh = static_cast<f32>(ctx->m_nVirtualHeight);
    f32 tw, th;
    ToolbarRoom(m_pToolbar.get(), level->GetRecordFlag15(), level->GetRecordFlag14(), &tw, &th);
    const f32 fit = std::max((vw - tw) / lw, (vh - th) / lh);
    f32 limit = level->GetZoomRatio();
    if (limit == 0.0f) limit = data->m_fDefaultZoomRatio;

    // The bounds follow the zoom the step starts with.
    if (*zoom == -1.0f) *zoom = fit;
    const f32 z0 = *zoom;
    f32 xMin = vw - lw * z0;
    f32 xMax = tw;
    f32 yMin = (vh - th) - lh * z0;
    f32 yMax = 0.0f;
    if (normalized) {
        position[0] = (xMin - tw) * position[0] + tw;
        position[1] = yMin * position[1];
    }

    const u32 param = level->GetRecordParam();
    const bool autoMove = m_bViewAutoMove != 0;
    if (param == 2) {
        *zoom = limit;
    } else if (param != 0 || (level->IsFinishing() && !autoMove)) {
        *zoom = fit;
    } else {
        const f32 old = *zoom;
        f32 z = old;
        if (!reset) {
            z += step;
        } else if (std::fabs(z - fit) <= kZoomEpsilon) {
            z = limit;
        } else {
            // One notch down towards the fit; with shift 0 that is the fit itself.
            const u32 notches = static_cast<u32>(data->m_nTextureReduceShift) + 1;
            const f32 notch = (limit - fit) / static_cast<f32>(notches);
            f32 next = fit;
            for (u32 i = 0; i < notches; ++i) {
                const f32 candidate = limit - static_cast<f32>(i) * notch;
                if (candidate < z) {
                    next = candidate;
                    break;
                }
            }
            z = next;
        }
        // Up to the limit, but never below the fit when the two cross.
        z = std::max(std::min(z, limit), fit);
        *zoom = z;
        if (z != old) {
            // The point under the mouse, or the screen centre on reset, stays in place.
            const f32 anchor[3] = {reset ? vw * 0.5f : ctx->m_vMousePos[0], reset ? vh * 0.5f : ctx->m_vMousePos[1],
                                   0.0f};
            for (u32 a = 0; a < 3; ++a) {
                const f32 d = anchor[a] - position[a];
                position[a] += (d / z - d / old) * z;
            }
        }
    }

    if (!pointerDown && hold && *hold > 0.0f) {
        *hold = std::max(0.0f, *hold - kHoldFall * static_cast<f32>(ctx->m_fFrameRatio));
    }
    if (!level->GetRecordFlag13() && hold && *hold > 0.0f && *zoom > fit) {
        const f32 e = EaseInSine(*hold);
        const f32 ex = (vw - tw) * kOverScroll * e * *zoom;
        const f32 ey = (vh - th) * kOverScroll * e * *zoom;
        xMax += ex;
        yMax += ey;
        xMin -= ex;
        yMin -= ey;
    }

    if (!level->IsSubModeEnabled() && (level->GetRecordFlag12() || (level->IsFinishing() && !autoMove))) {
        position[0] = level->GetScreenFlag46() ? xMin : xMax;
        position[1] = level->GetScreenFlag47() ? yMin : yMax;
    } else {
        // A level smaller than the play area has xMin above xMax: it moves freely between them.
        position[0] = std::clamp(position[0], std::min(xMin, xMax), std::max(xMin, xMax));
        position[1] = std::clamp(position[1], std::min(yMin, yMax), std::max(yMin, yMax));
    }
}

void CKestruneWorld::UpdateViewMatrices() {
    const WorldContext* ctx = m_pContext;
    GameData* data = GetGameData();
    const f32 vw = static_cast<f32>(ctx->m_nVirtualWidth);
    const f32 vh = static_cast<f32>(ctx->m_nVirtualHeight);
    const f32 bw = data->m_fBackgroundTextureWidth;
    const f32 bh = data->m_fBackgroundTextureHeight;
    ScreenLayeredBase* level = GetCurrentLevel();
    const bool levelShown = m_nGameState >= GameState::GAME_STATE_POPUP_INGAME && level &&
                            level->m_fBackgroundWidth > 0.0f && level->m_fBackgroundHeight > 0.0f;
    if (!(bw > 0.0f) || !(bh > 0.0f)) return;
    if (!levelShown) {
        const f32 c = std::max(vw / bw, vh / bh);
        ScaleTranslate(data->m_mLevelView, c, 0.0f, 0.0f);
        ScaleTranslate(data->m_mOverlayView, c, 0.0f, 0.0f);
        ScaleTranslate(data->m_mLevelFitView, c, 0.0f, 0.0f);
        return;
    }
    const f32 lw = level->m_fBackgroundWidth;
    const f32 lh = level->m_fBackgroundHeight;
    const bool ignoreHeight = level->GetRecordFlag15();
    f32 tw, th;
    ToolbarRoom(m_pToolbar.get(), ignoreHeight, level->GetRecordFlag14(), &tw, &th);
    const f32 fit = std::max((vw - tw) / lw, (vh - th) / lh);

    if (IsMiniGameType(level->m_nType)) {
        // The toolbar shows only in play: the end panel and the help draw the
        // game alone, over the whole screen, with no room kept where it was.
        const bool toolbarShown = m_nGameState != GameState::GAME_STATE_LEVEL_END_PANEL &&
                                  m_nGameState != GameState::GAME_STATE_HELP;
        f32 s, x, y;
        MiniGameView(vw, vh, toolbarShown ? tw : 0.0f, toolbarShown ? th : 0.0f, bw, bh, data->m_fScreenRatio, &s, &x,
                     &y);
        ScaleTranslate(data->m_mLevelView, s, x, y);
    } else {
        ScaleTranslate(data->m_mLevelView, m_fViewZoom, m_vViewTarget[0], m_vViewTarget[1]);
    }
    // A level over the whole height on a screen of the reference size needs no shift.
    const bool unshifted = ignoreHeight && (vw / bw == 1.0f || vh / bh == 1.0f);
    ScaleTranslate(data->m_mOverlayView, fit, unshifted ? 0.0f : tw, 0.0f);
    ScaleTranslate(data->m_mLevelFitView, fit, tw + ((vw - tw) - lw * fit) * 0.5f, ((vh - th) - lh * fit) * 0.5f);
}

void CKestruneWorld::MoveViewToPoint(f32 x, f32 y, f32 zoom) {
    ScreenLayeredBase* level = GetCurrentLevel();
    if (!level || !(level->m_fBackgroundWidth > 0.0f) || !(level->m_fBackgroundHeight > 0.0f)) return;
    m_fViewAutoMoveZoom = zoom;
    m_vViewAutoMoveTarget[0] = x / level->m_fBackgroundWidth;
    m_vViewAutoMoveTarget[1] = y / level->m_fBackgroundHeight;
    m_vViewAutoMoveTarget[2] = 0.0f;
    UpdateViewMove(m_vViewAutoMoveTarget, true, &m_fViewAutoMoveZoom, 0.0f, false, nullptr, false);
    const bool elsewhere = m_vViewAutoMoveTarget[0] != m_vViewTarget[0] ||
                           m_vViewAutoMoveTarget[1] != m_vViewTarget[1] ||
                           m_vViewAutoMoveTarget[2] != m_vViewTarget[2] || m_fViewAutoMoveZoom != m_fViewZoom;
    if (level->GetRecordParam() == 0 && elsewhere) m_bViewAutoMove = 1;
    m_fViewAutoMoveTime = 0.0f;
}

void CKestruneWorld::MoveViewToRightTop() { MoveViewToPoint(kViewEdge, -kViewEdge, -1.0f); }

void CKestruneWorld::MoveViewToRightBottom() { MoveViewToPoint(kViewEdge, kViewEdge, -1.0f); }

void CKestruneWorld::MoveViewTo(const f32* target) {
    for (u32 a = 0; a < 3; ++a) m_vViewTarget[a] = target[a];
    // The jump clamps with the bounds of the fit zoom; the view's own zoom stays.
    m_fViewAutoMoveZoom = -1.0f;
    UpdateViewMove(m_vViewTarget, true, &m_fViewAutoMoveZoom, 0.0f, false, nullptr, false);
}

void CKestruneWorld::InitLevelView() {
    if (m_bViewAutoMove) return;
    ScreenLayeredBase* level = GetCurrentLevel();
    m_vViewTarget[0] = kViewEdge;
    // Past the bottom edge the clamp shows the level's top, past the top its bottom.
    m_vViewTarget[1] = level && level->GetRecordFlag24() ? kViewEdge : -kViewEdge;
    m_fViewZoom = -1.0f;
    m_fZoomRequest = 0.0f;
    UpdateViewMove(m_vViewTarget, false, &m_fViewZoom, m_fZoomRequest, m_bViewResetRequest != 0, &m_fTouchHold,
                   m_bPointerDown != 0);
    m_fZoomRequest = 0.0f;
    m_bViewResetRequest = 0;
    UpdateViewMatrices();
}

void CKestruneWorld::StepViewInertia() {
    if (m_bStateFlag2 || !m_pInertiaPos) return;
    // The toolbar's own drag owns the pointer while the switch has it open.
    if (GetLevelToolbarFlag() && m_pToolbar && m_pToolbar->IsOpen()) return;
    f32 d[3];
    m_pInertiaPos->Step(d);
    if (d[0] == 0.0f || d[1] == 0.0f) return;
    ScreenLayeredBase* level = GetCurrentLevel();
    const f32 sign = level && level->GetRecordFlag13() ? -1.0f : 1.0f;
    for (u32 a = 0; a < 3; ++a) m_vViewTarget[a] += sign * d[a];
}

void CKestruneWorld::StepPlayView() {
    if (m_bViewAutoMove && m_nLevelStatus == 0 && m_nTooltipStatus == 0 && FadeDone()) {
        f32 t = m_fViewAutoMoveTime + static_cast<f32>(m_pContext->m_fFrameRatio) * m_fAutoCenterSpeed;
        if (t > 1.0f) {
            t = 1.0f;
            m_bViewAutoMove = 0;
        }
        m_fViewAutoMoveTime = t;
        const f32 e = EaseOutSine(t);
        for (u32 a = 0; a < 3; ++a) m_vViewTarget[a] += (m_vViewAutoMoveTarget[a] - m_vViewTarget[a]) * e;
        m_fViewZoom += (m_fViewAutoMoveZoom - m_fViewZoom) * e;
    }
    UpdateViewMove(m_vViewTarget, false, &m_fViewZoom, m_fZoomRequest, m_bViewResetRequest != 0, &m_fTouchHold,
                   m_bPointerDown != 0);
    m_fZoomRequest = 0.0f;
    m_bViewResetRequest = 0;
}
