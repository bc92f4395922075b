// The credits and the legal texts, the two reading screens of the main menu:
// the credits roll up in a loop under three studio logos, the legal texts
// are scrolled by hand and their links open a web page.
#include <algorithm>
#include <cmath>

#include "Kestrune/interface/Background.h"
#include "Kestrune/interface/Menus.h"
#include "Kestrune/overlay/InertiaPosition.h"
#include "Kestrune/world/KestruneWorld.h"
#include "Vask3D_ToolBox/Font.h"
#include "Vask3D_ToolBox/StringsManager.h"
#include "VaskUtils/Parameters.h"

namespace {

constexpr char16_t kLogosSection[] = u"LOGOS_CREDITS";
constexpr u32 kUrlUnits = GAME_DATA_PATH_UNITS;
// The web page each credits logo opens, by its id.
constexpr struct {
    u32 id;
    const char16_t* key;
} kLogoUrls[] = {
    {MENU_TEXTURE_CREDITS_EDITOR, u"LOGO_EDITOR_URL"},
    {MENU_TEXTURE_CREDITS_GRAPH, u"LOGO_GRAPH_URL"},
    {MENU_TEXTURE_CREDITS_DEV, u"LOGO_DEV_URL"},
};
// How much of the drag inertia's throw reaches the scroll.
constexpr f32 kInertiaShare = 0.25f;
// The credits rise by this many pixels per frame unit.
constexpr f32 kCreditsSpeed = 2.0f;

bool IsCloseButton(u32 button) { return button == NAV_CLOSE || button == NAV_CLOSE_EX; }

u32 CurrentLanguage(const CKestruneWorld& world) {
    return world.m_pStringsManager ? world.m_pStringsManager->m_nLanguage : 0;
}

// The credits' logos and text go; the scroll and height stay for the next
// opening.
void FreeCredits(CKestruneWorld& world) {
    if (world.m_pMenuDialog) world.m_pMenuDialog->UnloadCredits();
    world.m_pCreditsBuffer.reset();
}

// The navigation of both reading screens: the close button alone.
void ShowCloseButton(CMenus* menus) {
    if (!menus) return;
    menus->HideNavButtons();
    menus->ShowNavButtons(0, 0, 1, 0);
    menus->UpdateButtons();
}

// The menu buttons drawn, then the one pressed this frame.
u32 DrawMenuButtons(CMenus* menus) {
    if (!menus) return MENU_NO_BUTTON;
    menus->DrawButtons();
    return menus->GetPressedButton(0);
}

// The inertia's vertical throw of this frame, as far as it moves the text.
f32 InertiaScroll(CInertiaPosition* inertia) {
    if (!inertia) return 0.0f;
    f32 d[3] = {};
    inertia->Step(d);
    return d[1] * kInertiaShare;
}

// One loop of the credits is 2 x block long: a scroll that leaves [-block,
// block] comes back at the other end, so the text rolls for ever.
f32 WrapCreditsScroll(f32 scroll, f32 block) {
    if (!std::isfinite(scroll)) return 0.0f;
    if (!(block > 0.0f) || !std::isfinite(block)) return scroll;
    const f32 loop = 2.0f * block;
    if (scroll < -block) scroll += loop * std::ceil((-block - scroll) / loop);
    if (scroll > block) scroll -= loop * std::ceil((scroll - block) / loop);
    return scroll;
}

// The legal texts scroll between their end at three quarters of the screen
// and their top; a text shorter than that keeps both bounds in order.
f32 ClampLegalsScroll(f32 scroll, f32 textHeight, f32 screenHeight) {
    const f32 end = -(textHeight - 0.75f * screenHeight);
    const f32 lo = std::min(end, 0.0f), hi = std::max(end, 0.0f);
    if (!std::isfinite(scroll)) return hi;
    return std::clamp(scroll, lo, hi);
}

}  // namespace

void CKestruneWorld::DrawCreditsOpen() {
    if (m_pBackground) m_pBackground->DrawLoadingScreen();
    if (!FadeDone()) return;
    SetGameState(GameState::GAME_STATE_CREDITS, true);
    if (Failed(LoadCreditsText(CurrentLanguage(*this))) && Failed(LoadCreditsText(0))) {
        SetGameState(GameState::GAME_STATE_MAIN_MENU, true);
        return;
    }
    // Without its logos the credits screen is not shown at all.
    if (!m_pMenuDialog || Failed(m_pMenuDialog->LoadCredits())) {
        FreeCredits(*this);
        SetGameState(GameState::GAME_STATE_MAIN_MENU, true);
    }
}

void CKestruneWorld::UpdateCredits() {
    CMenus* menus = m_pMenuDialog.get();
    const GameData* data = GetGameData();
    const u32 logo = menus ? menus->GetClickedCreditsLogo() : MENU_COMMONS_COUNT;
    if (data->m_abFlags[GAME_DATA_PREFETCH6]) {
        for (const auto& entry : kLogoUrls) {
            if (entry.id != logo) continue;
            char16_t url[kUrlUnits] = {};
            if (m_pContext->m_pParamsGame) {
                m_pContext->m_pParamsGame->GetString(kLogosSection, entry.key, u"", url, kUrlUnits);
            }
            RequestOpenUrl(url);
            // The address waits over the main menu: the credits are left.
            if (m_nPendingGameState == GameState::GAME_STATE_MAIN_MENU) FreeCredits(*this);
        }
    }
    const f32 screen = static_cast<f32>(m_pContext->m_nVirtualHeight);
    m_fCreditsScroll -= kCreditsSpeed * static_cast<f32>(m_pContext->m_fFrameRatio);
    m_fCreditsScroll = WrapCreditsScroll(m_fCreditsScroll, 0.5f * screen + m_fCreditsHeight);
    // Until the text has risen, it cannot be dragged back below the screen.
    if (m_bCreditsDragged && m_fCreditsScroll > screen) {
        m_fCreditsScroll = screen;
        if (m_pInertiaCredits) m_pInertiaCredits->Stop();
    }
    // The credits scroll up and down: the throw's vertical part moves them.
    m_fCreditsScroll += InertiaScroll(m_pInertiaCredits.get());
    ShowCloseButton(menus);
}

void CKestruneWorld::DrawCredits() {
    CMenus* menus = m_pMenuDialog.get();
    if (menus) menus->DrawCredits();
    const u32 button = DrawMenuButtons(menus);
    const GameData* data = GetGameData();
    const f32 screen = static_cast<f32>(m_pContext->m_nVirtualHeight);
    const f32 scroll = m_fCreditsScroll, height = m_fCreditsHeight;
    if (m_pFont && m_pCreditsBuffer) {
        const f32 x = 0.15f * static_cast<f32>(m_pContext->m_nVirtualWidth);
        const f32 block = 0.5f * screen + height;
        auto draw = [&](f32 y) {
            f32 out[3];
            m_pFont->BuildText(out, m_pCreditsBuffer.get(), x, y, 0.0f, 0, data->m_nLegalsFontColor,
                               data->m_fLegalsFontWidth, data->m_fLegalsFontHeight, nullptr, nullptr, 0);
        };
        draw(scroll);
        // The copies before and after make the loop seamless.
        if (scroll > 0.0f && !m_bCreditsDragged) draw(scroll - block);
        if (scroll + height < screen) draw(scroll + block);
    }
    if (scroll < 0.0f || scroll + height < screen) m_bCreditsDragged = 0;
    if (FadeDone() && IsCloseButton(button)) {
        menus->PlayClickSound();
        FreeCredits(*this);
        SetGameState(GameState::GAME_STATE_MAIN_MENU, true);
    }
}

void CKestruneWorld::DrawLegalsOpen() {
    if (m_pBackground) m_pBackground->DrawLoadingScreen();
    if (!FadeDone()) return;
    SetGameState(GameState::GAME_STATE_LEGALS, true);
    Result result = ERR_FAIL;
    LongStep([&] {
        result = Load_Legals(CurrentLanguage(*this));
        if (Failed(result)) result = Load_Legals(0);
    });
    // Entries read before a failure go with the rest.
    if (Failed(result)) {
        UnloadLegals();
        SetGameState(GameState::GAME_STATE_MAIN_MENU, true);
    }
}

void CKestruneWorld::UpdateLegals() {
    m_fCreditsScroll += InertiaScroll(m_pInertiaCredits.get());
    m_fCreditsScroll =
        ClampLegalsScroll(m_fCreditsScroll, m_fCreditsHeight, static_cast<f32>(m_pContext->m_nVirtualHeight));
    ShowCloseButton(m_pMenuDialog.get());
}

void CKestruneWorld::DrawLegals() {
    CMenus* menus = m_pMenuDialog.get();
    const u32 button = DrawMenuButtons(menus);
    GameData* data = GetGameData();
    WorldContext* ctx = m_pContext;
    const f32 screen = static_cast<f32>(ctx->m_nVirtualHeight);
    const f32 x = 0.1f * static_cast<f32>(ctx->m_nVirtualWidth);
    f32 y = m_fCreditsScroll;
    // Links open their pages only while the prefetch file lets the web be opened.
    const bool web = data->m_abFlags[GAME_DATA_PREFETCH6] != 0;
    const LegalEntry* clicked = nullptr;
    for (FIFOListNode* node = m_listLegals.m_pHead; node; node = node->pNext) {
        const auto* entry = reinterpret_cast<const LegalEntry*>(node->nValue);
        if (!entry) continue;
        if (m_pFont && y + entry->m_fHeight > 0.0f && y < screen) {
            f32 out[3] = {};
            const u32 colour = entry->m_bLink ? data->m_nLegalsLinkColor : data->m_nLegalsFontColor;
            m_pFont->BuildText(out, entry->m_szText, x, y, 0.0f, 0, colour, data->m_fLegalsFontWidth,
                               data->m_fLegalsFontHeight, entry->m_bLink ? ctx->m_vMousePos : nullptr, nullptr, 0);
            if (web && entry->m_bLink && out[2] != 0.0f && ctx->m_aButtonReleased[0] && !clicked) clicked = entry;
        }
        y += entry->m_fHeight;
    }
    if (clicked) {
        // Copied first: leaving the screen frees the entry.
        char16_t url[WHOLE_TEXT_UNITS];
        std::copy(std::begin(clicked->m_szLink), std::end(clicked->m_szLink), url);
        url[WHOLE_TEXT_UNITS - 1] = 0;
        RequestOpenUrl(url);
        if (m_nPendingGameState == GameState::GAME_STATE_MAIN_MENU) UnloadLegals();
        return;
    }
    if (FadeDone() && IsCloseButton(button)) {
        menus->PlayClickSound();
        UnloadLegals();
        SetGameState(GameState::GAME_STATE_MAIN_MENU, true);
    }
}
