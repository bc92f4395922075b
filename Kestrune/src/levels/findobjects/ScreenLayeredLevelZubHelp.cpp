// The find-the-objects scene's help: which tutorial the player still has to
// see, the pages that do not apply to this scene, each page's text in the
// "tuto" popup and the illustration drawn with it.
#include <algorithm>

#include "Kestrune/game/GameContext.h"
#include "Kestrune/interface/Background.h"
#include "Kestrune/interface/Menus.h"
#include "Kestrune/levels/findobjects/ScreenLayeredLevelZub.h"
#include "Kestrune/overlay/Flashlight.h"
#include "Kestrune/overlay/Hint.h"
#include "Kestrune/overlay/PopupText.h"
#include "Kestrune/overlay/Toolbar.h"
#include "Kestrune/screens/ScreenLayeredTimer.h"
#include "Vask3D_ToolBox/Font.h"
#include "Vask3D_ToolBox/StringsManager.h"
#include "VaskUtils/UtilsString.h"

namespace {

// Sentinel for no tutorial entry and for no string id.
constexpr u32 kNoString = 0xFFFFFFFFu;
// The tutorial table's entries that the pages name.
constexpr u32 kTutoToolbarLabel = 4;
// Indices into the tutorial table, chosen for pages 1 and 3 and for the toolbar label on page 2.
constexpr u32 kTutoFirstVisit = 2;
constexpr u32 kTutoWholeHelp = 3;
constexpr u32 kTutoSwitchTouch = 7;
constexpr u32 kTutoSwitch = 6;
// Platforms whose toolbar switch is worked by touch.
constexpr u32 kTouchPlatforms[] = {3, 4, 6};
// Pages 1 to 14: their tutorial entry (page 1 and 3 are chosen at run time).
constexpr u32 kPageEntries[ZUB_HELP_LAST_PAGE + 1] = {kNoString, kTutoFirstVisit, 5, kTutoSwitch, 0, 8, 10, 11,
                                                      12,        13,              14, 15, 16,         17, 18};
// The heights of the five button rows of page 6, as fractions of the screen.
constexpr f32 kButtonRows[5] = {0.16f, 0.32f, 0.48f, 0.64f, 0.8f};
// The page whose timer illustration shows this many seconds.
constexpr u32 kTimerPageSeconds = 99;

// With no data, or with a profile index out of range, this gives nullptr. Callers treat that as
// "nothing seen".
const u8* HelpSeen(const GameData* data) {
    return data && data->m_nCurrentProfile < PROFILE_COUNT ? data->m_aProfiles[data->m_nCurrentProfile].m_abHelpSeen
                                                           : nullptr;
}

// The code the world's font draws for character c.
char16_t FontCode(const GameContext* world, char16_t c) {
    // The character is converted as a one-unit string, so the separator searched for uses the same
    // coding the charset font draws.
    char16_t s[2] = {c, 0};
    if (world && world->m_nFontType == FONT_TYPE_CHARSET && world->m_pStringsManager) {
        world->m_pStringsManager->SymbolsToText(s);
    }
    return s[0];
}

// Text of the popup from start up to (not including) stop or its end, into out.
const char16_t* CopyUpTo(const char16_t* start, char16_t stop, char16_t* out, u32 size) {
    // At most size-1 units are copied, and the output is always terminated. The result points just
    // past the stop when copying halted on it, and is nullptr otherwise. For example, "ab#cd" with
    // '#' gives "ab" and a pointer to "cd". A stop of 0 always gives nullptr.
    u32 n = 0;
    while (start[n] && start[n] != stop && n + 1 < size) {
        out[n] = start[n];
        ++n;
    }
    out[n] = 0;
    return start[n] == stop && stop ? start + n + 1 : nullptr;
}

// Uses the game text style's colour and size. Nothing is drawn without a font, and the output
// array is not read.
void DrawText(GameContext* world, const char16_t* text, f32 x, f32 y, u32 flags) {
    if (!world->m_pFont) return;
    const TextStyle& style = world->m_GameTextStyle;
    f32 out[3];
    world->m_pFont->BuildText(out, text, x, y, 0.0f, flags, style.m_nColor, style.m_fCharWidth, style.m_fCharHeight,
                              nullptr, nullptr, 0);
}

}  // namespace

// The whole help is chosen until its first-visit page has been seen. After that, the first unseen
// topic among switch, flashlight and inventory whose page applies is chosen. If none is left, the
// whole help is chosen again.
u32 ScreenLayeredLevelZub::GetHelpKind() {
    const u8* seen = HelpSeen(GetGameData());
    if (!seen || !seen[ZUB_HELP_WHOLE]) return ZUB_HELP_WHOLE;
    if (!seen[ZUB_HELP_SWITCH] && !IsHelpPageSkipped(3)) return ZUB_HELP_SWITCH;
    if (!seen[ZUB_HELP_FLASHLIGHT] && !IsHelpPageSkipped(5)) return ZUB_HELP_FLASHLIGHT;
    if (!seen[ZUB_HELP_INVENTORY] && !IsHelpPageSkipped(8)) return ZUB_HELP_INVENTORY;
    return ZUB_HELP_WHOLE;
}

// Each topic maps to a single page or a short range. The switch covers pages 3 to 4, while the
// flashlight and the inventory each cover one page.
u32 ScreenLayeredLevelZub::GetFirstHelpPage() {
    switch (GetHelpKind()) {
        case ZUB_HELP_SWITCH: return 3;
        case ZUB_HELP_SWITCH_ONLY: return 4;
        case ZUB_HELP_FLASHLIGHT: return 5;
        case ZUB_HELP_INVENTORY: return 8;
        default: return ZUB_HELP_FIRST_PAGE;
    }
}

u32 ScreenLayeredLevelZub::GetLastHelpPage() {
    switch (GetHelpKind()) {
        case ZUB_HELP_SWITCH:
        case ZUB_HELP_SWITCH_ONLY: return 4;
        case ZUB_HELP_FLASHLIGHT: return 5;
        case ZUB_HELP_INVENTORY: return 8;
        default: return ZUB_HELP_LAST_PAGE;
    }
}

bool ScreenLayeredLevelZub::IsHelpPageSkipped(u32 page) {
    const GameData* data = GetGameData();
    const u8* seen = HelpSeen(data);
    // Before the first visit's page has been seen, no page of the whole help applies.
    if (!seen || !seen[ZUB_HELP_WHOLE]) return true;
    const GameContext* world = World();
    const u32 mode = m_nLevelState;
    const ZubModeEntry* entry = CurrentModeEntry();
    switch (page) {
        case 3: return !m_bToolbarSwitch;
        case 4: return (world && world->m_bStateFlag2) || !m_bToolbarSwitch;
        case 5: return !IsZubFindingMode(mode) || !entry || !entry->m_bFlashlight;
        case 7: return !data->m_bConstructFlag1;
        case 8: return !data->m_bConstructFlag2 || !IsZubFindingMode(mode) || !m_pLinkedTooltip;
        // Page 9 is always skipped.
        case 9: return true;
        case 13: return mode == ZUB_MODE_NAVIGATION;
        default: return false;
    }
}

u32 ScreenLayeredLevelZub::GetHelpPageEntry(u32 page) {
    const GameContext* world = World();
    if (page == 1) {
        const u8* seen = HelpSeen(GetGameData());
        // Page 1 shows the whole-help entry once the first visit has been seen, and the
        // first-visit entry before that.
        return seen && seen[ZUB_HELP_WHOLE] ? kTutoWholeHelp : kTutoFirstVisit;
    }
    // std::count is used here as a membership test of the platform against the touch list.
    if (page == 3 && world && std::count(std::begin(kTouchPlatforms), std::end(kTouchPlatforms), world->m_nPlatform)) {
        return kTutoSwitchTouch;
    }
    return page < std::size(kPageEntries) ? kPageEntries[page] : kNoString;
}

void ScreenLayeredLevelZub::ShowHelpPage() {
    GameContext* world = World();
    const GameData* data = GetGameData();
    CPopupText* popup = HelpPopup();
    if (!world || !data || !popup) return;
    u32 id = kNoString;
    char16_t missing[LEVEL_MISSING_TEXT_UNITS];
    // The current page's entry gives both the string id and the text handed to the popup, which
    // then builds its page.
    const char16_t* text = TutorialText(GetHelpPageEntry(data->m_nHelpPage), &id, missing);
    popup->SetText(static_cast<i32>(id), text);
    popup->BuildPage(true);
}

// Each page draws its illustration and then, by breaking out of the switch, the help popup. Pages
// 4, 6 and 13 return early and draw their own text in place of the popup.
void ScreenLayeredLevelZub::DrawHelpPage() {
    GameContext* world = World();
    const GameData* data = GetGameData();
    CPopupText* popup = HelpPopup();
    if (!world || !data) return;
    const f32 w = static_cast<f32>(m_pContext->m_nVirtualWidth);
    const f32 h = static_cast<f32>(m_pContext->m_nVirtualHeight);
    CToolbar* toolbar = world->m_pToolbar.get();
    CHint* hint = world->m_pHint.get();
    // Without a popup or its text, an empty string is used, so the splitting below has nothing to
    // copy.
    const char16_t* text = popup && popup->m_pText ? popup->m_pText : u"";
    switch (data->m_nHelpPage) {
        case 2:
            if (toolbar) {
                toolbar->DrawBar();
                toolbar->DrawLabel(data->m_aTutoStringIds[kTutoToolbarLabel]);
                toolbar->DrawFrame();
            }
            break;
        case 4: {
            // The two halves of the text around the switch in each of its positions.
            const char16_t separator = FontCode(world, u'#');
            char16_t part[POPUP_TEXT_UNITS];
            // part holds the text before the first separator. rest points after it, or is nullptr
            // when there is no separator.
            const char16_t* rest = CopyUpTo(text, separator, part, POPUP_TEXT_UNITS);
            // Everything is laid out by screen height: the first handle at 0.15, the first text at
            // 0.25, the second handle at 0.5 and the second text at 0.6. At a height of 600 these
            // are 90, 150, 300 and 360.
            if (toolbar) toolbar->DrawHandleAt(0.15f * h, true);
            DrawText(world, part, 0.0f, 0.25f * h, TEXT_SCREEN_CENTER_X);
            if (toolbar) toolbar->DrawHandleAt(0.5f * h, false);
            if (rest) {
                // Only the text up to a second separator is drawn, and anything after it is
                // dropped.
                CopyUpTo(rest, separator, part, POPUP_TEXT_UNITS);
                DrawText(world, part, 0.0f, 0.6f * h, TEXT_SCREEN_CENTER_X);
            }
            return;
        }
        case 5: {
            ZubDrawObjects();
            const f32 at[3] = {0.5f * w, 0.25f * h, 0.0f};
            if (world->m_pFlashlight) world->m_pFlashlight->RenderAt(at);
            break;
        }
        case 6: {
            if (toolbar) toolbar->DrawButtons();
            if (hint) hint->RenderTimer(0.0f);
            // Without a menu dialog, the spacing is 0, so the text sits at the plain offset.
            const f32 spacing = world->m_pMenuDialog ? world->m_pMenuDialog->m_fButtonSpacing : 0.0f;
            // The member-function table lets the loop draw frame k beside row k.
            void (CToolbar::*frames[5])(const f32*) = {&CToolbar::DrawButtonFrame0, &CToolbar::DrawButtonFrame1,
                                                       &CToolbar::DrawButtonFrame2, &CToolbar::DrawButtonFrame3,
                                                       &CToolbar::DrawButtonFrame4};
            const char16_t* line = text;
            char16_t part[POPUP_TEXT_UNITS];
            for (u32 k = 0; k < 5; ++k) {
                const f32 at[3] = {0.25f * w, kButtonRows[k] * h, 0.0f};
                if (toolbar) (toolbar->*frames[k])(at);
                if (!line) continue;
                // Each newline-separated line goes beside one button. Once the lines run out, the
                // frames are still drawn. The text sits two spacings right of the frame and a
                // quarter character height, minus one spacing, lower.
                line = CopyUpTo(line, u'\n', part, POPUP_TEXT_UNITS);
                DrawText(world, part, at[0] + 2.0f * spacing,
                         at[1] + world->m_GameTextStyle.m_fCharHeight / 4.0f - spacing, 0);
            }
            return;
        }
        case 7:
            world->DrawTooltipsAtRest(SCREEN_TYPE_TOOLTIP_SIMPLE);
            break;
        case 8:
            world->DrawTooltipsAtRest(SCREEN_TYPE_TOOLTIP_INVENTORY);
            break;
        case 9:
            if (world->m_pTimer) world->m_pTimer->DrawWith(kTimerPageSeconds, 255);
            break;
        case 10:
            ZubDrawObjects();
            if (world->m_pBackground) world->m_pBackground->DrawAbuse();
            break;
        case 11:
            if (hint) {
                hint->RenderTimerStates(0.2f * h);
                hint->RenderTimer(0.0f);
            }
            break;
        case 12:
            if (hint) hint->RenderTimer(0.2f * h);
            break;
        case 13:
            DrawEndPanelTexts();
            return;
        default:
            break;
    }
    // The popup is drawn last, over the page's illustration.
    DrawHelpPopup();
}
