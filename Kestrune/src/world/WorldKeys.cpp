// The developer keys and the developer overlay: helps for the game's makers
// and testers, live only while the developer flag is set.
#include "Kestrune/interface/Menus.h"
#include "Kestrune/levels/findobjects/ScreenLayeredLevelZub.h"
#include "Kestrune/overlay/Toolbar.h"
#include "Kestrune/world/KestruneWorld.h"
#include "Kestrune/world/KeyState.h"
#include "Vask3D_ToolBox/Font.h"
#include "Vask3D_ToolBox/MusicManager.h"
#include "Vask3D_ToolBox/StringsManager.h"
#include "VaskUtils/Format.h"

namespace {

// Numpad plus and minus move the speed factor by this much per press: from 1.0, two presses of
// plus give 1.4.
constexpr f32 kSpeedStep = 0.2f;
// The play time the quote key gives the profile before the game ends.
constexpr PlayTime kDeveloperPlayTime = {1680.0f, 34, 12};
// The overlay: the level list's columns, its scale and placements.
constexpr f32 kListColumns[3] = {0.08f, 0.38f, 0.68f};
constexpr f32 kListScale = 0.77f;
constexpr u32 kListFlags = TEXT_SHADOW;
constexpr u32 kLineFlags = TEXT_SHADOW | TEXT_SCREEN_CENTER_X;

// Any non-zero value becomes 0, and 0 becomes 1.
void Toggle(u8* flag) { *flag = *flag ? 0 : 1; }

// " - JIGSAW" and the like for the mini-game kinds, else null.
const char16_t* MiniGameKindText(u32 type) {
    // Indexed by a type's distance from SCREEN_TYPE_LEVEL_JIGSAW, so the order here must follow
    // the order of the screen types from that one on.
    static constexpr const char16_t* kKinds[] = {u" - JIGSAW", u" - SHOOT",  u" - SLIDING",
                                                 u" - MATCH3", u" - PUZZLE", u" - WHEELS",
                                                 u" - PAIR",   u" - SWITCH", u" - MEMORY"};
    // The first test keeps the unsigned subtraction from wrapping. A type three past
    // SCREEN_TYPE_LEVEL_JIGSAW gives " - MATCH3", and one nine or more past it gives null.
    if (type < SCREEN_TYPE_LEVEL_JIGSAW || type - SCREEN_TYPE_LEVEL_JIGSAW >= std::size(kKinds)) return nullptr;
    return kKinds[type - SCREEN_TYPE_LEVEL_JIGSAW];
}

}  // namespace

// Every key is ignored unless the developer flag is set in the game data. Ctrl is read once, for
// the numpad language keys and the profile reload.
void CKestruneWorld::OnDeveloperKey(u32 virtualKey) {
    GameData* data = GetGameData();
    if (!data->m_abFlags[GAME_DATA_DEVELOPER]) return;
    const bool ctrl = IsGameKeyDown(VK_CONTROL);
    const bool story = data->m_nPlayMode == PLAY_MODE_STORY;
    switch (static_cast<int>(virtualKey)) {
    case VK_ESCAPE:
        switch (m_nGameState) {
        case GameState::GAME_STATE_LOGO_1:
        case GameState::GAME_STATE_LOGO_2:
        case GameState::GAME_STATE_LOGO_3:
        case GameState::GAME_STATE_LOGO_4:
            // Each logo state steps to the state numbered one after it, so repeated Escape walks
            // through the logos.
            SetGameState(static_cast<GameState>(static_cast<u32>(m_nGameState) + 1), true);
            break;
        case GameState::GAME_STATE_MAIN_MENU:
            if (m_pMenuDialog) m_pMenuDialog->OnClose();
            break;
        case GameState::GAME_STATE_POPUP_INGAME:
        case GameState::GAME_STATE_POPUP_OBJECTIVE:
            // Escape is left alone on the in-game and objective popups.
            break;
        default:
            ReturnToMainMenu();
            // With Ctrl the change happened already: there is nothing left to commit.
            if (m_nPendingGameState != GameState::GAME_STATE_NONE) CommitPendingState();
            break;
        }
        break;
    case VK_PRIOR:
        if (m_pToolbar) m_pToolbar->SetMode(1);
        break;
    case VK_NEXT:
        if (m_pToolbar) m_pToolbar->SetMode(0);
        break;
    case VK_LEFT:
        SetOrientation(4);
        break;
    case VK_UP:
        // SetOrientation changes the camera only for a new orientation. It then drops the tilt
        // reference, so the next accelerometer reading is taken as the new one.
        SetOrientation(1);
        break;
    case VK_RIGHT:
        SetOrientation(3);
        break;
    case VK_DOWN:
        SetOrientation(2);
        break;
    case 'P':
        // The toolbar's entry swing plays again.
        if (auto* zub = dynamic_cast<ScreenLayeredLevelZub*>(GetCurrentLevel());
            zub && zub->m_bToolbarSwitch && zub->m_fSwing == 0.0f) {
            // Only a scene with the toolbar's switch and no swing under way starts one, so holding
            // P never restarts a swing midway.
            zub->m_fSwing = 1.0f;
        }
        break;
    case VK_NUMPAD0:
        // Ctrl+Numpad0 applies the language already requested, if there is one.
        if (ctrl && m_nRequestedLanguage != LANGUAGE_NONE) ChangeLanguage(m_nRequestedLanguage);
        break;
    case VK_NUMPAD1:
    case VK_NUMPAD2:
    case VK_NUMPAD3:
    case VK_NUMPAD4:
    case VK_NUMPAD5:
    case VK_NUMPAD6:
    case VK_NUMPAD7:
    case VK_NUMPAD8:
    case VK_NUMPAD9: {
        // Numpad1 maps to language 0 and Numpad9 to language 8. A language the strings manager
        // does not list as available is ignored.
        const u32 language = virtualKey - VK_NUMPAD1;
        if (ctrl && m_pStringsManager && m_pStringsManager->m_aAvailable[language]) ChangeLanguage(language);
        break;
    }
    case VK_MULTIPLY:
        // Numpad multiply restores normal speed, and divide sets it to zero.
        m_fSpeedFactor = 1.0f;
        break;
    case VK_ADD:
        m_fSpeedFactor += kSpeedStep;
        break;
    case VK_SUBTRACT:
        m_fSpeedFactor -= kSpeedStep;
        break;
    case VK_DIVIDE:
        m_fSpeedFactor = 0.0f;
        break;
    case VK_F1:
        Toggle(&m_pContext->m_bWireframe);
        break;
    case VK_F2:
        Toggle(&data->m_abFlags[GAME_DATA_LEVEL_SHORTCUT]);
        break;
    case VK_F3:
        Toggle(&data->m_abFlags[GAME_DATA_LEVEL_LIST]);
        break;
    case VK_F4:
        SkipPuzzle();
        break;
    case VK_F5:
        ShowHelp(9);
        break;
    case VK_F6:
        Toggle(&data->m_abFlags[GAME_DATA_DEBUG_OVERLAY]);
        break;
    case VK_F7:
        OpenInGameMenu();
        break;
    case VK_F8:
        // Any non-zero volume goes to silence, and silence goes to full volume.
        if (m_pMusicManager) SetMusicVolume(m_pMusicManager->m_fVolume == 0.0f ? 1.0f : 0.0f, true);
        break;
    case VK_F9:
    case VK_F11: {
        // Both keys act only in story mode.
        if (!story) break;
        const u32 slot = data->m_nCurrentProfile;
        // F9 alone saves the slot first and then reads it back. Ctrl+F9 and F11 read back the last
        // saved file without writing.
        if (virtualKey == VK_F9 && !ctrl) SaveProfile(slot);
        // A profile that does not load leaves the level as it is; a half
        // loaded one has already stopped every later save over the slot.
        if (Failed(OnLoadProfile(slot, true))) break;
        // The level restarts from the profile once nothing else is on screen.
        if (Succeeded(RequestLevel(m_nCurrentLevel))) SetGameState(GameState::GAME_STATE_NONE, false);
        break;
    }
    case VK_OEM_7:
        // Story mode only: the current profile's play time is replaced with kDeveloperPlayTime
        // before FinishGame, so the finish reads that time.
        if (!story) break;
        if (ProfileRecord* profile = GetCurrentProfile()) {
            profile->m_tPlayTime = kDeveloperPlayTime;
            FinishGame(false);
        }
        break;
    default:
        break;
    }
}

// Builds the overlay's lines without drawing them. The list is empty unless the developer and
// debug overlay flags are both set during play.
std::vector<DeveloperOverlayLine> CKestruneWorld::GetDeveloperOverlay() const {
    std::vector<DeveloperOverlayLine> lines;
    const GameData* data = GetGameData();
    if (!data->m_abFlags[GAME_DATA_DEVELOPER] || !data->m_abFlags[GAME_DATA_DEBUG_OVERLAY] ||
        m_nGameState != GameState::GAME_STATE_PLAYING) {
        return lines;
    }
    // The kind after a level's numbers: a mini-game's name, else the scene's
    // mark ("Zub*" with the toolbar's switch).
    auto kindText = [](const ScreenLayeredBase& level) -> std::u16string {
        if (const char16_t* kind = MiniGameKindText(level.m_nType)) return kind;
        const auto* zub = dynamic_cast<const ScreenLayeredLevelZub*>(&level);
        return zub && zub->m_bToolbarSwitch ? u" - Zub*" : u" - Zub";
    };

    // With the level list flag on, the list replaces the single line for the current level.
    if (data->m_abFlags[GAME_DATA_LEVEL_LIST]) {
        const u32 count = static_cast<u32>(m_ppLevels.size());
        const f32 width = m_pContext->m_nVirtualWidth;
        const f32 step = m_GameTextStyle.m_fCharHeight * kListScale;
        f32 y[3] = {};
        for (u32 i = 0; i < count; ++i) {
            const auto* level = dynamic_cast<const ScreenLayeredLevelBase*>(m_ppLevels[i].get());
            if (!level) continue;
            // Levels are split into thirds by index. With ten levels, 0 to 3 go to the first
            // column, 4 to 6 to the second and 7 to 9 to the third. Entries skipped as non-levels
            // still take their place in this split.
            const u32 column = 3 * i < count ? 0 : 3 * i < 2 * count ? 1 : 2;
            const bool current = static_cast<i32>(i) == m_nCurrentLevel;
            DeveloperOverlayLine line;
            // The current level gets a leading star. Level and record numbers are shown counting
            // from one.
            line.m_szText = FormatToString(current ? u"* lvl %d - param %d/%d" : u"lvl %d - param %d/%d", i + 1,
                                           level->m_nCurrentRecord + 1, level->m_nRecordCount) +
                            kindText(*level);
            line.m_fX = width * kListColumns[column];
            line.m_fY = y[column];
            line.m_fScale = kListScale;
            line.m_nFlags = kListFlags;
            // Each column keeps its own running height, starting at the top.
            y[column] += step;
            lines.push_back(std::move(line));
        }
        return lines;
    }

    const auto* level = dynamic_cast<const ScreenLayeredLevelBase*>(GetCurrentLevel());
    // No line is shown while the level has no current record.
    if (!level || level->m_nCurrentRecord == static_cast<u32>(-1)) return lines;
    DeveloperOverlayLine line;
    // The single line is centred horizontally and keeps DeveloperOverlayLine's own defaults for
    // position and scale.
    line.m_nFlags = kLineFlags;
    if (const auto* zub = dynamic_cast<const ScreenLayeredLevelZub*>(level)) {
        line.m_szText = FormatToString(u"lvl %d - param %d - %s", m_nCurrentLevel + 1, zub->m_nCurrentRecord + 1,
                                       ZubModeCode(zub->m_nLevelState));
    } else {
        line.m_szText = FormatToString(u"lvl %d - param %d", m_nCurrentLevel + 1, level->m_nCurrentRecord + 1);
        if (const char16_t* kind = MiniGameKindText(level->m_nType)) line.m_szText += kind;
    }
    lines.push_back(std::move(line));
    return lines;
}

void CKestruneWorld::DrawDeveloperOverlay() {
    if (!m_pFont) return;
    const TextStyle& style = m_GameTextStyle;
    for (DeveloperOverlayLine& line : GetDeveloperOverlay()) {
        // With a charset font the text is converted in place. This edits only the returned copy,
        // which is why the loop takes lines by non-const reference.
        if (m_nFontType == FONT_TYPE_CHARSET && m_pStringsManager) m_pStringsManager->SymbolsToText(line.m_szText.data());
        f32 out[3];
        // The line's scale multiplies the style's character width and height.
        m_pFont->BuildText(out, line.m_szText.c_str(), line.m_fX, line.m_fY, 0.0f, line.m_nFlags, style.m_nColor,
                           style.m_fCharWidth * line.m_fScale, style.m_fCharHeight * line.m_fScale, nullptr, nullptr,
                           0);
    }
}
