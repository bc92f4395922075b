/*
 * Runs an on-screen countdown made of a frame model and an mm:ss text. A timer is shown, hidden,
 * fading in or fading out. UpdateTimer, called once per frame, moves the fade progress, turns it
 * into alpha with an ease-out sine, and counts frames down while the timer is shown or fading in.
 * Start, AddTime and Stop change the count and the state, SaveState and LoadState keep progress,
 * state and frames left, and the draw methods render the frame subsets and the text at the current
 * alpha.
 */
#include "Kestrune/screens/ScreenLayeredTimer.h"

#include <algorithm>
#include <cmath>

#include "Kestrune/game/GameConstants.h"
#include "Kestrune/game/GameData.h"
#include "Kestrune/screens/ScreenModels.h"
#include "Vask3D/3DObject.h"
#include "Vask3D/Easing.h"
#include "Vask3D/Math.h"
#include "Vask3D_ToolBox/Font.h"
#include "Vask3D_ToolBox/ManagedWorld.h"
#include "Vask3D_ToolBox/StringsManager.h"
#include "VaskUtils/Format.h"

namespace {

constexpr f32 kFadeInStep = 0.01f;
constexpr f32 kFadeOutStep = 0.1f;
constexpr u32 kCentredOnPoint = 3;
constexpr u32 kTimeTextUnits = 16;

}  // namespace

ScreenLayeredTimer::ScreenLayeredTimer(WorldContext* context, u32 index) : ScreenLayeredBase(context, index) {
    m_nType = SCREEN_TYPE_TIMER;
}

Result ScreenLayeredTimer::Init() { return Failed(ScreenLayeredBase::Init()) ? ERR_FAIL : ERR_OK; }

Result ScreenLayeredTimer::Release() { return Failed(ScreenLayeredBase::Release()) ? ERR_FAIL : ERR_OK; }

// The text anchor's z is always set to 0; only x and y come from the stream.
Result ScreenLayeredTimer::ReadReleaseData(CStream* stream) {
    if (Failed(ScreenLayeredBase::ReadReleaseData(stream))) return ERR_FAIL;
    TimerPart part;
    if (Failed(ReadTimerPart(stream, &part))) return ERR_FAIL;
    m_vText[0] = part.m_fTextX;
    m_vText[1] = part.m_fTextY;
    m_vText[2] = 0.0f;
    m_fUnused = part.m_fUnused;
    m_fTextSize = part.m_fTextSize;
    return ERR_OK;
}

Result ScreenLayeredTimer::LoadReleaseModel() {
    if (Failed(LoadScreenModels(this, u"timer", SCREEN_MODELS_SCENE))) return ERR_FAIL;
    if (Failed(CheckSubsetCount())) return ERR_FAIL;
    return Failed(ScreenLayeredBase::LoadReleaseModel()) ? ERR_FAIL : ERR_OK;
}

Result ScreenLayeredTimer::SaveState(CStream* stream) {
    if (Failed(ScreenLayeredBase::SaveState(stream))) return ERR_FAIL;
    return WriteTimerState(stream, TimerState{m_fProgress, m_nState, m_fFramesLeft});
}

Result ScreenLayeredTimer::LoadState(CStream* stream, u32 version) {
    if (Failed(ScreenLayeredBase::LoadState(stream, version))) return ERR_FAIL;
    TimerState state;
    if (Failed(ReadTimerState(stream, &state))) return ERR_FAIL;
    // The reader clamps; a profile from elsewhere is not trusted twice over.
    m_fProgress = std::isfinite(state.m_fProgress) ? std::clamp(state.m_fProgress, 0.0f, 1.0f) : 0.0f;
    m_nState = std::min<u32>(state.m_nState, TIMER_FADING_OUT);
    m_fFramesLeft = std::isfinite(state.m_fFramesLeft) ? std::max(state.m_fFramesLeft, 0.0f) : 0.0f;
    return ERR_OK;
}

// A fade-in takes about 100 frames at ratio 1 and a fade-out about 10. With 2 frames left at ratio
// 1, updates leave 1, then 0 (which returns 0), then -1, which is reset to 0 and returns
// TIMER_EXPIRED. From then on, every update while counting reports expiry again, until a Stop or
// AddTime.
u32 ScreenLayeredTimer::UpdateTimer() {
    const f32 ratio = static_cast<f32>(m_pContext->m_fFrameRatio);
    switch (m_nState) {
    case TIMER_SHOWN:
        m_fAlpha = 1.0f;
        break;
    case TIMER_HIDDEN:
        m_fAlpha = 0.0f;
        break;
    case TIMER_FADING_IN:
        m_fProgress += kFadeInStep * ratio;
        if (m_fProgress > 1.0f) {
            m_fProgress = 1.0f;
            m_nState = TIMER_SHOWN;
        }
        m_fAlpha = EaseOutSine(m_fProgress);
        break;
    case TIMER_FADING_OUT:
        m_fProgress -= kFadeOutStep * ratio;
        if (m_fProgress < 0.0f) {
            m_fProgress = 0.0f;
            m_nState = TIMER_HIDDEN;
        }
        m_fAlpha = EaseOutSine(m_fProgress);
        break;
    default:
        break;
    }
    // Hidden and fading-out timers keep their count unchanged.
    if (m_nState != TIMER_SHOWN && m_nState != TIMER_FADING_IN) return 0;
    m_fFramesLeft -= ratio;
    if (!(m_fFramesLeft < 0.0f)) return 0;
    m_fFramesLeft = 0.0f;
    return TIMER_EXPIRED;
}

// Replaces the count rather than adding to it. The state changes to fading in only from hidden or
// fading out, so a shown timer just restarts its count.
void ScreenLayeredTimer::Start(u32 seconds) {
    m_fFramesLeft = static_cast<f32>(seconds) * GAME_FRAMES_PER_SECOND;
    if (m_nState == TIMER_HIDDEN || m_nState == TIMER_FADING_OUT) m_nState = TIMER_FADING_IN;
}

void ScreenLayeredTimer::AddTime(u32 seconds) { m_fFramesLeft += static_cast<f32>(seconds) * GAME_FRAMES_PER_SECOND; }

void ScreenLayeredTimer::Stop() {
    if (m_nState == TIMER_SHOWN || m_nState == TIMER_FADING_IN) m_nState = TIMER_FADING_OUT;
}

// Truncates, so 59.9 seconds reads 59. A negative count gives 0, and a value too large for u32
// saturates.
u32 ScreenLayeredTimer::GetSecondsLeft() const {
    const f32 seconds = m_fFramesLeft / GAME_FRAMES_PER_SECOND;
    return seconds >= 4294967295.0f ? 0xFFFFFFFFu : static_cast<u32>(std::max(seconds, 0.0f));
}

// Alpha is clamped to 0..1, then truncated to 0..255.
void ScreenLayeredTimer::DrawFrame() { DrawFrameWithAlpha(static_cast<u32>(std::clamp(m_fAlpha, 0.0f, 1.0f) * 255.0f)); }

void ScreenLayeredTimer::DrawFrameWithAlpha(u32 alpha) {
    C3DObject* scene = m_pSceneObject;
    if (!scene || !m_bModelLoaded) return;
    // Only subsets present in both the object list and the model are drawn.
    const u32 count = std::min<u32>(static_cast<u32>(m_aObjects.size()), scene->m_nSubsetCount);
    for (u32 i = 0; i < count; ++i) {
        scene->UseOwnMatrix();
        scene->SetMatrix(GetGameData()->m_mOverlayView);
        const f32* p = m_aObjects[i].m_vPosition;
        scene->Translate(p[0], p[1], p[2]);
        scene->SetAlpha(static_cast<u8>(std::min<u32>(alpha, 255)));
        scene->RenderEx(i);
    }
}

void ScreenLayeredTimer::DrawTime() {
    DrawTimeText(GetSecondsLeft(), static_cast<u8>(std::clamp(m_fAlpha, 0.0f, 1.0f) * 255.0f));
}

// Only the low 16 bits of seconds are used, and minutes are not capped at 59: 3725 formats as
// "62:05", and the largest value, 65535, as "1092:15", which fits the 16 units.
void ScreenLayeredTimer::FormatTime(u32 seconds, char16_t* out, u32 outSize) {
    const u32 s = seconds & 0xFFFFu;
    FormatString(out, outSize, u"%02d:%02d", static_cast<i32>(s / 60), static_cast<i32>(s % 60));
}

void ScreenLayeredTimer::DrawTimeText(u32 seconds, u8 alpha) {
    CManagedWorld* world = ManagedWorldOf(m_pContext);
    if (!world || !world->m_pFont || !m_pContext->m_pMath) return;
    const GameData* data = GetGameData();
    CVector3 anchor;
    // The anchor is raised by one eighth of the text size before the overlay view transform.
    m_pContext->m_pMath->Vec3TransformXYZ(&anchor, m_vText[0], m_vText[1] + m_fTextSize / 8.0f, m_vText[2],
                                          data->m_mOverlayView);
    char16_t text[kTimeTextUnits];
    FormatTime(seconds, text, kTimeTextUnits);
    if (world->m_nFontType == 2 && world->m_pStringsManager) world->m_pStringsManager->SymbolsToText(text);
    // Keeps the style's RGB and puts alpha, never below 1, in the top byte.
    const u32 colour = (world->m_GameTextStyle.m_nColor & 0x00FFFFFFu) | static_cast<u32>(std::max<u8>(alpha, 1)) << 24;
    // The stored timer sizes already carry the font ratio.
    f32 end[3];
    world->m_pFont->BuildText(end, text, anchor.x, anchor.y, anchor.z, kCentredOnPoint, colour, data->m_fTimerFontWidth,
                              data->m_fTimerFontHeight, nullptr, nullptr, 0);
}

// Draws with the caller's seconds and alpha instead of the timer's own state.
void ScreenLayeredTimer::DrawWith(u32 seconds, u8 alpha) {
    DrawFrameWithAlpha(alpha);
    DrawTimeText(seconds, alpha);
}
