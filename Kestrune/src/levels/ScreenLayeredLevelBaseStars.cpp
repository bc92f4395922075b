// The level base's stars: scattered over the part of the scene in sight,
// one at a time fading in on an object, caught with a click near it for a
// hint or, in the timed mode, for seconds on the timer.
#include <algorithm>
#include <cmath>

#include "Kestrune/game/GameContext.h"
#include "Kestrune/game/GameConstants.h"
#include "Kestrune/game/GameData.h"
#include "Kestrune/levels/ScreenLayeredLevelBase.h"
#include "Kestrune/overlay/Hint.h"
#include "Kestrune/overlay/PopupText.h"
#include "Kestrune/overlay/Stars.h"
#include "Kestrune/overlay/Toolbar.h"
#include "Kestrune/screens/ScreenLayeredTimer.h"
#include "Vask3D/3DObject.h"
#include "Vask3D/Math.h"
#include "Vask3D/Random.h"
#include "Vask3D_ToolBox/Font.h"

namespace {

// 2 pi / 2^32: an angle in [0, 2 pi) from a 32-bit draw.
constexpr f32 kAngleStep = 1.4629181e-9f;
constexpr u32 kStarColour = 0xFFFFFFFFu;
constexpr u32 kMarkerColour = 0xFF0000FFu;
// Render-flag bits used only for the marker: DrawStarOnObject clears the first and sets the second
// for one render, then puts the old flags back.
constexpr u32 kMarkerRenderClear = 0x800;
constexpr u32 kMarkerRenderSet = 0x4000;

// A star counts as collected while OBJECT_TOOLTIP_UNLOCKED is set; TryCollectStar sets it and
// ShowNextStar clears it.
bool IsCollected(const StarRecord& star) { return (star.m_nFlags & OBJECT_TOOLTIP_UNLOCKED) != 0; }

}  // namespace

void ScreenLayeredLevelBase::PlaceStars() {
    GameContext* world = World();
    GameData* data = GetGameData();
    const CStars* stars = world ? world->m_pStars.get() : nullptr;
    // Nothing is placed without a world, game data, the stars overlay or any star records.
    if (!world || !data || !stars || m_aStars.empty()) return;
    const f32 w = stars->m_fHalfSize;
    const f32 r = stars->m_fCornerDistance;
    // The area starts as the background texture inset by the star's half size, so no star is cut
    // by the texture's edges.
    f32 x0 = w, x1 = data->m_fBackgroundTextureWidth - w;
    f32 y0 = w, y1 = data->m_fBackgroundTextureHeight - w;
    f32 zoom = GetZoomRatio();
    if (zoom == 0.0f) zoom = data->m_fDefaultZoomRatio;
    // Narrowed to the screen's share only when the record's parameter is set or the zoom is
    // exactly 1, and only once the background size is known.
    if ((GetRecordParam() != 0 || zoom == 1.0f) && m_fBackgroundWidth > 0.0f && m_fBackgroundHeight > 0.0f) {
        const bool ignoreHeight = GetRecordFlag15();
        const bool ignoreWidth = GetRecordFlag14();
        // What the screen shows beside the toolbar, which takes no room until it exists.
        const CToolbar* toolbar = world->m_pToolbar.get();
        const f32 tw = toolbar && !ignoreWidth ? toolbar->m_fMenubarWidth : 0.0f;
        const f32 th = toolbar && !ignoreHeight ? toolbar->GetStripHeight() : 0.0f;
        const f32 screenW = static_cast<f32>(m_pContext->m_nVirtualWidth);
        const f32 screenH = static_cast<f32>(m_pContext->m_nVirtualHeight);
        // ax and ay are the share of the background the free screen covers on each axis.
        f32 ax = (screenW - tw) / m_fBackgroundWidth;
        f32 ay = (screenH - th) / m_fBackgroundHeight;
        // Unless an axis already fits exactly, the larger ratio becomes 1 and the other is made
        // relative to it: ax 0.5 and ay 0.7 become ax about 0.714 and ay 1.
        if (ax != 1.0f && ay != 1.0f) {
            if (ax < ay) {
                ax /= ay;
                ay = 1.0f;
            } else {
                ay /= ax;
                ax = 1.0f;
            }
        }
        const f32 fit = world->GetFitRatio(m_fBackgroundWidth, m_fBackgroundHeight, ignoreHeight, ignoreWidth);
        // A zero fit ratio is read as 1 rather than divided by.
        const f32 f = fit != 0.0f ? 1.0f / fit : 1.0f;
        // The uncovered share of the screen, scaled back by the fit, comes off both sides: ax
        // 0.714, a screen 1024 wide and a fit of 0.5 give dx of about 0.286 * 1024 * 2, roughly
        // 585 each side.
        const f32 dx = (1.0f - ax) * screenW * f;
        const f32 dy = (1.0f - ay) * screenH * f;
        x0 += dx;
        x1 -= dx;
        y0 += dy;
        y1 -= dy;
    }
    // Each star wholly where the player sees it, turned by any angle: one
    // under the toolbar or past the view's reach is a reward nobody finds.
    f32 sight[4];
    if (world->GetSceneInSight(this, r, sight)) {
        // The area clipped to the part of the scene in sight, as left, top, right and bottom.
        const f32 a[4] = {std::max(x0, sight[0]), std::max(y0, sight[1]), std::min(x1, sight[2]),
                          std::min(y1, sight[3])};
        // A level whose size is not the background texture's may leave the two apart.
        const f32* area = a[0] <= a[2] && a[1] <= a[3] ? a : sight;
        x0 = area[0];
        y0 = area[1];
        x1 = area[2];
        y1 = area[3];
    }
    // The view is reset to rest, zero offset and identity matrix, so stars are placed in unmoved
    // level space.
    std::fill(std::begin(data->m_vViewPosition), std::end(data->m_vViewPosition), 0.0f);
    if (m_pContext->m_pMath) m_pContext->m_pMath->MatrixIdentity(data->m_mLevelView);
    // A value between lo and hi, scaled the same way as the ambient delays.
    auto draw = [&](f32 lo, f32 hi) {
        return static_cast<f32>(RandomNext(m_pContext)) * (hi - lo) * RANDOM_UNIT_SCALE + lo;
    };
    for (std::size_t s = 0; s < m_aStars.size(); ++s) {
        StarRecord& star = m_aStars[s];
        // An area too small for the spacing keeps the last draw.
        for (u32 attempt = 0; attempt < STAR_PLACEMENT_DRAWS; ++attempt) {
            star.m_fX = draw(x0, x1);
            star.m_fY = draw(y0, y1);
            // Spacing is checked only against stars placed before this one: each pair at least
            // twice the corner distance apart, so their reaches never overlap.
            const bool spaced = std::none_of(m_aStars.begin(), m_aStars.begin() + static_cast<std::ptrdiff_t>(s),
                                             [&](const StarRecord& o) {
                                                 return std::hypot(o.m_fX - star.m_fX, o.m_fY - star.m_fY) < 2.0f * r;
                                             });
            if (spaced) break;
        }
        star.m_fZ = 0.0f;
        // Each star starts unlocked and visible with a fade of 0, and keeps the object under its
        // point as the one a click must hit to collect it.
        star.m_nFlags = OBJECT_UNLOCKED | OBJECT_VISIBLE;
        star.m_fFade = 0.0f;
        star.m_nObject = static_cast<u32>(PickObject(star.m_fX, star.m_fY));
    }
}

void ScreenLayeredLevelBase::ShowNextStar() {
    const u32 count = GetStarCount();
    if (count == 0) return;
    u32 next = 0;
    // With a single star, star 0 becomes active unless it already is.
    if (count == 1) {
        if (m_nActiveStar == 0) return;
    } else {
        // Each draw differs from the active star with odds of at least one half.
        do {
            next = RandomBelow(m_pContext, count);
        } while (next == m_nActiveStar);
    }
    m_nActiveStar = static_cast<u16>(next);
    StarRecord& star = m_aStars[next];
    // Clears the visible, fading-out and collected flags so a star shown again starts fresh, then
    // fades it in from 0.
    star.m_nFlags = (star.m_nFlags & ~(OBJECT_VISIBLE | OBJECT_FADING_OUT | OBJECT_TOOLTIP_UNLOCKED)) |
                    OBJECT_UNLOCKED | OBJECT_FADING_IN;
    star.m_fFade = 0.0f;
    // A random turn for the sprite, applied only when DrawStar draws it.
    m_fStarAngle = static_cast<f32>(RandomNext(m_pContext)) * kAngleStep;
    // A float product may round up to 2 pi itself.
    if (!(m_fStarAngle < 2.0f * 3.14159265f)) m_fStarAngle = 0.0f;
}

void ScreenLayeredLevelBase::UpdateStarFades() {
    const GameData* data = GetGameData();
    // Fades freeze while paused or while no star is active.
    if (!data || IsPaused() || m_nActiveStar == LEVEL_NO_ACTIVE_STAR) return;
    const f32 ratio = static_cast<f32>(m_pContext->m_fFrameRatio);
    for (StarRecord& star : m_aStars) {
        // Fading out comes first: a collected star drops from 1 by m_fObjectsFadeOutSpeed per
        // frame ratio and loses its visible and fading flags once below 0.
        if ((star.m_nFlags & OBJECT_FADING_OUT) && star.m_fFade > 0.0f) {
            star.m_fFade -= ratio * data->m_fObjectsFadeOutSpeed;
            if (star.m_fFade < 0.0f) {
                star.m_fFade = 0.0f;
                star.m_nFlags &= ~(OBJECT_VISIBLE | OBJECT_FADING_IN | OBJECT_FADING_OUT);
            }
        } else if ((star.m_nFlags & OBJECT_FADING_IN) && star.m_fFade < 1.0f) {
            // Fading in rises by m_fStarsFadeInSpeed per frame ratio; at 0.05 and a ratio of 1 it
            // passes 1 after about 20 frames and the star is marked visible.
            star.m_fFade += ratio * data->m_fStarsFadeInSpeed;
            if (star.m_fFade > 1.0f) {
                star.m_fFade = 1.0f;
                star.m_nFlags = (star.m_nFlags | OBJECT_VISIBLE) & ~(OBJECT_FADING_IN | OBJECT_FADING_OUT);
            }
        }
    }
}

Result ScreenLayeredLevelBase::TryCollectStar(f32 x, f32 y, i32 object) {
    GameContext* world = World();
    const GameData* data = GetGameData();
    CMath* math = m_pContext->m_pMath;
    // Fails when the click hit no object, while paused, or when no star is active.
    if (!world || !data || !math || object < 0 || IsPaused() || m_nActiveStar >= m_aStars.size()) return ERR_FAIL;
    StarRecord& star = m_aStars[m_nActiveStar];
    const u32 index = static_cast<u32>(object);
    // The click must land on the very object the active star sits on, and the star must be
    // unlocked and not yet collected.
    if (star.m_nObject != index || index >= m_nObjectCount || !(star.m_nFlags & OBJECT_UNLOCKED) ||
        IsCollected(star)) {
        return ERR_FAIL;
    }
    const ScreenLayeredObject& o = m_aObjects[index];
    CVector3 shown;
    // The star's point, shifted by its object's parallax, goes through the level view so it can be
    // compared with the click point.
    math->Vec3TransformXYZ(&shown, star.m_fX + data->m_vViewPosition[0] * o.m_fParallaxX,
                           star.m_fY + data->m_vViewPosition[1] * o.m_fParallaxY, star.m_fZ, data->m_mLevelView);
    const CStars* stars = world->m_pStars.get();
    const f32 reach = stars ? stars->m_fCornerDistance : 0.0f;
    // A click farther than the stars' corner distance from the shown star misses; with no stars
    // overlay the reach is 0.
    if (!(std::hypot(shown.x - x, shown.y - y) <= reach)) return ERR_FAIL;
    // Once collected the star fades out from full and cannot be taken again until ShowNextStar
    // shows it.
    star.m_nFlags = (star.m_nFlags | OBJECT_FADING_OUT | OBJECT_TOOLTIP_UNLOCKED) & ~OBJECT_FADING_IN;
    star.m_fFade = 1.0f;
    if (world->m_pStars) world->m_pStars->PlaySound();
    const ScreenLayeredTimer* timer = world->m_pTimer.get();
    CHint* hint = world->m_pHint.get();
    // While the timer is shown or fading in, each star adds m_nAddSecondsPerStar seconds and the
    // next star appears at once.
    if (timer && (timer->m_nState == TIMER_SHOWN || timer->m_nState == TIMER_FADING_IN)) {
        world->m_pTimer->AddTime(data->m_nAddSecondsPerStar);
        ShowNextStar();
    } else if (hint) {
        // Otherwise the star is worth one hint, and a new star appears only while the hint count
        // stays at or below m_nMinStar.
        hint->AddHints(1);
        if (hint->m_nCount <= hint->m_nMinStar) ShowNextStar();
    }
    // ERR_OK even when neither timer nor hint took the reward.
    return ERR_OK;
}

void ScreenLayeredLevelBase::UseHint() {
    GameContext* world = World();
    const CHint* hint = world ? world->m_pHint.get() : nullptr;
    // Asks for a new star when hints are at or below the minimum, help is allowed and the game is
    // not paused.
    if (hint && IsHelpAllowed() && hint->m_nCount <= hint->m_nMinStar && !IsPaused()) ShowNextStar();
}

bool ScreenLayeredLevelBase::PlaceStarSprite(i32 object, bool sway, f32 t, bool rotate) {
    GameContext* world = World();
    const GameData* data = GetGameData();
    C3DObject* sprite = world && world->m_pStars ? world->m_pStars->m_pSprite : nullptr;
    if (!sprite || !data || object < 0 || static_cast<u32>(object) >= m_nObjectCount || IsPaused() ||
        m_nActiveStar >= m_aStars.size()) {
        return false;
    }
    const StarRecord& star = m_aStars[m_nActiveStar];
    if (star.m_nObject != static_cast<u32>(object)) return false;
    // A copy of the object keeps its parallax factors while the star's point replaces its
    // position, so the star sways and shifts with the object it sits on.
    ScreenLayeredObject at = m_aObjects[static_cast<u32>(object)];
    at.m_vPosition[0] = star.m_fX;
    at.m_vPosition[1] = star.m_fY;
    at.m_vPosition[2] = star.m_fZ;
    f32 position[3];
    ExitPosition(at, sway, t, position);
    sprite->UseOwnMatrix();
    // The sprite starts from the level view matrix, is moved to the point, and is turned by
    // m_fStarAngle only when rotate is set.
    sprite->SetMatrix(data->m_mLevelView);
    sprite->Translate(position[0], position[1], position[2]);
    if (rotate) sprite->RotateZ(m_fStarAngle);
    return true;
}

void ScreenLayeredLevelBase::DrawStar(i32 object, bool sway, f32 t) {
    if (!PlaceStarSprite(object, sway, t, true)) return;
    // PlaceStarSprite has already checked the sprite and the active star, so both are read here
    // without checks.
    C3DObject* sprite = World()->m_pStars->m_pSprite;
    const StarRecord& star = m_aStars[m_nActiveStar];
    sprite->SetColor(kStarColour);
    // While fading either way, the fade, clamped to 0..1 and scaled to 0..255, sets the alpha; a
    // star fully in renders as it is, and a faded-out one is not drawn.
    if (star.m_nFlags & (OBJECT_FADING_IN | OBJECT_FADING_OUT)) {
        sprite->SetAlpha(static_cast<u8>(std::clamp(star.m_fFade, 0.0f, 1.0f) * 255.0f));
        sprite->Render();
    } else if (star.m_nFlags & OBJECT_VISIBLE) {
        sprite->Render();
    }
}

void ScreenLayeredLevelBase::DrawStarOnObject(i32 object, bool sway, f32 t) {
    // No marker once the active star has been collected.
    if (m_nActiveStar < m_aStars.size() && IsCollected(m_aStars[m_nActiveStar])) return;
    if (!PlaceStarSprite(object, sway, t, false)) return;
    C3DObject* sprite = World()->m_pStars->m_pSprite;
    // The render flags are saved and restored around the marker so the next DrawStar render sees
    // them unchanged.
    const u32 flags = sprite->m_nRenderFlags;
    sprite->m_nRenderFlags = (flags & ~kMarkerRenderClear) | kMarkerRenderSet;
    sprite->SetColor(kMarkerColour);
    sprite->Render();
    sprite->m_nRenderFlags = flags;
}

void ScreenLayeredLevelBase::DrawEndPanelStar(f32 y) {
    // Centres the star on half the virtual screen's width.
    DrawEndPanelStar(static_cast<f32>(m_pContext->m_nVirtualWidth) / 2.0f, y);
}

void ScreenLayeredLevelBase::DrawEndPanelStar(f32 x, f32 y) {
    GameContext* world = World();
    const GameData* data = GetGameData();
    C3DObject* sprite = world && world->m_pStars ? world->m_pStars->m_pSprite : nullptr;
    if (!sprite || !data) return;
    sprite->UseOwnMatrix();
    sprite->Identity();
    // Moved first: a move made after the scale would be scaled with it.
    sprite->Translate(x, y, 0.0f);
    // Three times the screen ratio in size.
    sprite->ScaleUniform(3.0f * data->m_fScreenRatio);
    sprite->SetColor(kStarColour);
    sprite->Render();
}

void ScreenLayeredLevelBase::DrawEndPanelTexts() {
    const f32 width = static_cast<f32>(m_pContext->m_nVirtualWidth);
    const f32 height = static_cast<f32>(m_pContext->m_nVirtualHeight);
    // Title at 15 % of the height, star at 40 %, rest at 50 %: on a screen 768 high about 115, 307
    // and 384, all centred on half the width.
    const CPopupText* popup = HelpPopup();
    // The popup keeps its line-break symbols as line feeds.
    DrawEndPanelTexts(popup ? popup->m_pText : nullptr, width / 2.0f, 0.15f * height, 0.4f * height, 0.5f * height);
}

void ScreenLayeredLevelBase::DrawEndPanelTexts(const char16_t* text, f32 x, f32 titleY, f32 starY, f32 restY) {
    // A negative star height leaves the star out.
    if (starY >= 0.0f) DrawEndPanelStar(x, starY);
    GameContext* world = World();
    if (!world || !world->m_pFont || !text) return;
    char16_t title[POPUP_TEXT_UNITS];
    u32 length = 0;
    // The title is the text up to its first line feed, cut at POPUP_TEXT_UNITS - 1 units to leave
    // room for the terminator.
    while (length + 1 < POPUP_TEXT_UNITS && text[length] && text[length] != u'\n') {
        title[length] = text[length];
        ++length;
    }
    title[length] = 0;
    const TextStyle& style = world->m_GameTextStyle;
    const u32 flags = TEXT_CENTER_X | TEXT_CENTER_Y;
    f32 out[3];
    world->m_pFont->BuildText(out, title, x, titleY, 0.0f, flags, style.m_nColor, style.m_fCharWidth,
                              style.m_fCharHeight, nullptr, nullptr, 0);
    // The rest is drawn only when the copy stopped at a line feed: a text with none, or a first
    // line cut short by the buffer, shows the title alone.
    if (text[length] != u'\n') return;
    world->m_pFont->BuildText(out, text + length + 1, x, restY, 0.0f, flags, style.m_nColor,
                              style.m_fCharWidth, style.m_fCharHeight, nullptr, nullptr, 0);
}
