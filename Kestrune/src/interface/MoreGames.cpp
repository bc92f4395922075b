// The more-games screen: other games in a paged grid, a description on a
// click, and their web pages after the player agrees to leave for them.
#include "Kestrune/interface/MoreGames.h"

#include <algorithm>

#include "Kestrune/game/GameContext.h"
#include "Kestrune/game/GameData.h"
#include "Kestrune/interface/Background.h"
#include "Kestrune/interface/Menus.h"
#include "Kestrune/overlay/PopupText.h"
#include "Vask3D/3DContainer.h"
#include "Vask3D_ToolBox/AutoLoad.h"
#include "Vask3D_ToolBox/ManagedWorld.h"
#include "Vask3D_ToolBox/StringsManager.h"
#include "Vask3D_ToolBox/StringsRaw.h"
#include "VaskUtils/Format.h"
#include "VaskUtils/Memory.h"
#include "VaskUtils/Parameters.h"
#include "VaskUtils/UtilsString.h"

namespace {

constexpr char16_t kGamesSection[] = u"MORE_GAMES";
constexpr char16_t kGamesStringsSuffix[] = u".moregames";
// The names are inside the pictures; the caption only keeps the room under them.
constexpr char16_t kBlankCaption[] = u"                  ";

CMenus* MenusOf(WorldContext* context) {
    GameContext* world = GameOf(context);
    return world ? world->m_pMenuDialog.get() : nullptr;
}

// The close button's height above the bottom, as the menus place it.
f32 CloseButtonRoom(WorldContext* context) {
    // Without menus, y is the screen height and the room is 0.
    CMenus* menus = MenusOf(context);
    const f32 y = menus ? menus->m_aNavButtons[0].y : static_cast<f32>(context->m_nVirtualHeight);
    return static_cast<f32>(context->m_nVirtualHeight) - y;
}

// True when the popup's current page is not the start of its text, which is when a previous-page
// button makes sense.
bool PastFirstPage(const CPopupText* popup) {
    return popup && popup->m_pCurrentPage && popup->m_pCurrentPage != popup->m_pText;
}

bool IsDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

// The item's leading digits minus 1 (-1 when there are none).
u32 ItemValue(const char16_t* begin, const char16_t* end) {
    u64 value = 0;
    for (const char16_t* c = begin; c < end && IsDigit(*c); ++c) {
        // Capping at 2^32 makes an oversized number give 0xFFFFFFFF instead of wrapping. "12"
        // gives 11.
        value = std::min<u64>(value * 10 + static_cast<u64>(*c - u'0'), 0x100000000ull);
    }
    return static_cast<u32>(value - 1);
}

void FormatKey(char16_t* out, u32 size, const char16_t* format, u32 n) {
    // The number goes through as i32 to match the %d in the key formats.
    FormatString(out, size, format, static_cast<i32>(n));
}

}  // namespace

CMoreGames::CMoreGames(WorldContext* context) : CMoreBase(context) {}

CMoreGames::~CMoreGames() { delete m_pDescription; }

// order starts in reverse, so 3 entries give 2, 1, 0. The comma-separated list then overwrites it
// from the front, and slots it doesn't reach keep the reversed values. With 3 entries, "3, 1"
// gives 2, 0, 0.
void CMoreGames::ReadIndexList(const char16_t* list, u32* order, u32 count) {
    for (u32 i = 0; i < count; ++i) order[i] = count - 1 - i;
    const char16_t* c = list;
    for (u32 item = 0; c && *c && item < count; ++item) {
        while (*c == u' ') ++c;
        const char16_t* begin = c;
        while (*c && *c != u',') ++c;
        order[item] = ItemValue(begin, c);
        // The comma and the space written after it go together; a list
        // ending with a comma ends there.
        if (*c == u',') {
            ++c;
            if (*c) ++c;
        }
    }
}

MoreEntry* CMoreGames::GetEntry(u32 index) {
    return index < m_nEntryCount ? &static_cast<MoreGamesEntry*>(m_pEntries)[index] : nullptr;
}

// m_nLanguage is kept for ReloadText. Enable flags and URLs come from the screen's own file. Atlas
// row, line and app name come from the game parameters.
Result CMoreGames::Load(u32 language, f32 reservedHeight) {
    GameContext* world = GameOf(m_pContext);
    GameData* data = m_pContext->m_pGameData;
    CParameters* params = m_pContext->m_pParamsGame;
    // The screen's own file says which games show; without it there is nothing to offer.
    CParameters* more = data ? data->m_pMoreGamesParams : nullptr;
    if (!world || !data || !params || !more) return ERR_FAIL;
    m_nLanguage = language;
    if (Failed(LoadStrings(language, kGamesStringsSuffix, true))) return ERR_FAIL;

    const i32 columns = params->GetInt(kGamesSection, u"MORE_GAMES_ROW_COUNT", 0);
    const i32 rows = params->GetInt(kGamesSection, u"MORE_GAMES_LINE_COUNT", 0);
    const i32 count = params->GetInt(kGamesSection, u"MORE_GAMES_COUNT", 0);
    if (columns <= 0 || rows <= 0 || count <= 0) return ERR_FAIL;
    m_nEntryCount = static_cast<u32>(count);
    if (Failed(AllocEntries(m_nEntryCount, sizeof(MoreGamesEntry)))) return ERR_FAIL;

    // The buffer is freed on both paths below, whether the order table is made or not.
    auto* list = new (std::nothrow) char16_t[MORE_LIST_UNITS];
    if (!list) return ERR_FAIL;
    more->GetString(kGamesSection, u"MORE_GAMES_INDEX_LIST", u"", list, MORE_LIST_UNITS);
    if (list[0]) {
        std::size_t bytes = 0;
        m_pOrder = CheckedMul(m_nEntryCount, sizeof(u32), &bytes) ? static_cast<u32*>(MemAlloc(bytes)) : nullptr;
        if (!m_pOrder) {
            delete[] list;
            return ERR_FAIL;
        }
        ReadIndexList(list, m_pOrder, m_nEntryCount);
    }
    delete[] list;

    f32 captionSize[2] = {};
    u32 shown = 0;
    char16_t key[64];
    for (u32 i = 0; i < m_nEntryCount; ++i) {
        auto* e = static_cast<MoreGamesEntry*>(GetEntry(i));
        // n is the 1-based game number used in every key, so order value 2 reads
        // MORE_GAMES_3_ENABLE. Without an index list, slot i reads game i + 1.
        const u32 n = (m_pOrder ? m_pOrder[i] : i) + 1;
        FormatKey(key, 64, u"MORE_GAMES_%d_ENABLE", n);
        e->m_bEnabled = more->GetBool(kGamesSection, key, false) ? 1 : 0;
        if (!e->m_bEnabled) continue;
        FormatKey(key, 64, u"MORE_GAMES_%d_ROW", n);
        // Negative atlas positions are clamped to 0.
        e->m_nRow = static_cast<u32>(std::max(params->GetInt(kGamesSection, key, 0), 0));
        FormatKey(key, 64, u"MORE_GAMES_%d_LINE", n);
        e->m_nLine = static_cast<u32>(std::max(params->GetInt(kGamesSection, key, 0), 0));
        FormatKey(key, 64, u"MORE_GAMES_%d_APP_NAME", n);
        params->GetString(kGamesSection, key, u"", e->m_szAppName, MORE_APP_NAME_UNITS);
        StringCopy(e->m_szCaption, MORE_CAPTION_UNITS, kBlankCaption);
        // With a charset font the blanks go through the symbol mapping before measuring, so the
        // measure uses what the font will draw.
        if (world->m_nFontType == FONT_TYPE_CHARSET && world->m_pStringsManager) {
            world->m_pStringsManager->SymbolsToText(e->m_szCaption);
        }
        MeasureCaption(e->m_szCaption, captionSize);
        FormatKey(key, 64, u"MORE_GAMES_%d_URL", n);
        more->GetString(kGamesSection, key, u"", e->m_szUrl, MORE_URL_UNITS);
        // A game never offers itself.
        if (StringEqual(e->m_szAppName, world->m_szAppName) == 0) {
            // The caption was already measured, so this entry still widens captionSize, but it is
            // not counted in shown.
            e->m_bEnabled = 0;
        } else {
            ++shown;
        }
    }

    m_pDescription = new (std::nothrow) CPopupText(m_pContext, u"moregames");
    const TextStyle style = {data->m_fMoreGamesFontWidth, data->m_fMoreGamesFontHeight, data->m_nMoreGamesFontColor};
    if (!m_pDescription || Failed(m_pDescription->Create(style))) return ERR_FAIL;
    // The popup is created before the base Load, so a popup failure stops Load before any engine
    // object is made.
    if (Failed(CMoreBase::Load(language, reservedHeight))) return ERR_FAIL;

    if (Failed(LoadAtlas(kGamesSection, u"MORE_GAMES_TEXTURE_FILE_NAME_%s", u"more_games.png"))) return ERR_FAIL;
    // shown, not m_nEntryCount, sets the page count, because BuildGrid skips the disabled entries.
    return BuildGrid(shown, static_cast<u32>(columns), static_cast<u32>(rows), captionSize, reservedHeight,
                     data->m_aMoreGamesAtlasSize);
}

void CMoreGames::Update() {
    CMenus* menus = MenusOf(m_pContext);
    const u32 screenButton = menus ? menus->GetClickedScreenButton() : SCREEN_BUTTON_NONE;
    const u32 button = menus ? menus->GetPressedButton(0) : MENU_NO_BUTTON;
    // m_nSelected is -1 while the grid shows; otherwise it is the index of the entry whose
    // description is open.
    if (m_nSelected == -1) {
        UpdateGrid(button, screenButton);
    } else {
        UpdateDescription(button, screenButton);
    }
}

void CMoreGames::UpdateGrid(u32 button, u32 screenButton) {
    GameContext* world = GameOf(m_pContext);
    CMenus* menus = MenusOf(m_pContext);
    if (menus) {
        menus->HideScreenButtons();
        menus->ShowScreenButtons(SCREEN_SHOW_COLLECTION);
        menus->UpdateScreenButtons();
    }
    UpdateGridButtons();
    if (C3DContainer* clicked = FindClickedEntry()) {
        // Only ids below the entry count are entries. Page containers and unnamed children fail
        // the test and fall through.
        const u32 i = clicked->GetId();
        if (i < m_nEntryCount) {
            if (menus) menus->PlayClickSound();
            m_nSelected = static_cast<i32>(i);
            // k is the game number less one. Its description is string 2k + 1, so game 3 reads
            // string 5.
            const u32 k = m_pOrder ? m_pOrder[i] : i;
            if (m_pDescription && m_pStrings) {
                m_pDescription->SetText(static_cast<i32>(2 * k + 1), m_pStrings->Get(2 * k + 1));
                m_pDescription->BuildPage(true);
            }
            // Runs one description update at once, so the buttons switch to the description layout
            // on the frame of the click.
            UpdateDescription(5, SCREEN_BUTTON_NONE);
            return;
        }
    }
    // A page turn uses up the frame. Otherwise the collection button opens the main web site, but
    // only when that game data flag is set.
    if (TurnPage(button)) return;
    const GameData* data = m_pContext->m_pGameData;
    if (world && data && data->m_abFlags[GAME_DATA_PREFETCH6] && screenButton == SCREEN_BUTTON_COLLECTION) {
        if (menus) menus->PlayClickSound();
        world->RequestOpenUrl(data->m_szMainWebSiteUrl);
    }
}

// The platform logo button shows only when the selected game has a URL. Previous shows once the
// popup is past its first page, and next always shows.
void CMoreGames::UpdateDescription(u32 button, u32 screenButton) {
    GameContext* world = GameOf(m_pContext);
    CMenus* menus = MenusOf(m_pContext);
    const auto* entry = static_cast<const MoreGamesEntry*>(GetEntry(static_cast<u32>(m_nSelected)));
    const bool link = entry && entry->m_szUrl[0];
    if (menus) {
        menus->HideScreenButtons();
        if (link) menus->ShowScreenButtons(SCREEN_SHOW_PLATFORM_LOGO);
        menus->UpdateScreenButtons();
        menus->HideNavButtons();
        menus->ShowNavButtons(PastFirstPage(m_pDescription) ? 1 : 0, 1, 0, 0);
        menus->UpdateButtons();
    }
    // The close button's room is passed negated. A NAV_NEXT result closes the description and
    // returns to the grid.
    const u32 result = m_pDescription ? m_pDescription->Update(button, -CloseButtonRoom(m_pContext), 0) : 997;
    if (result == NAV_NEXT) {
        m_nSelected = -1;
        return;
    }
    if (screenButton == SCREEN_BUTTON_PLATFORM_LOGO && link && world) {
        if (menus) menus->PlayClickSound();
        world->RequestOpenUrl(entry->m_szUrl);
    }
}

// Only one of the grid or the description is drawn, decided by m_nSelected the same way Update
// decides.
void CMoreGames::Draw() {
    GameContext* world = GameOf(m_pContext);
    CMenus* menus = MenusOf(m_pContext);
    if (world && world->m_pBackground) world->m_pBackground->DrawFade(255);
    if (m_nSelected == -1) {
        if (m_pRootContainer) m_pRootContainer->Render(0);
    } else if (m_pDescription) {
        m_pDescription->DrawBackdrop(false, false, false);
        m_pDescription->Draw();
    }
    if (menus) {
        menus->DrawButtons();
        menus->DrawScreenButtons();
    }
}

// The popup is deleted even when its own Release fails. The failure is still reported afterwards.
Result CMoreGames::Release() {
    if (Failed(CMoreBase::Release())) return ERR_FAIL;
    if (m_pDescription) {
        const Result r = m_pDescription->Release();
        delete m_pDescription;
        m_pDescription = nullptr;
        if (Failed(r)) return ERR_FAIL;
    }
    return ERR_OK;
}

void CMoreGames::ReloadText() {
    if (!m_pDescription) return;
    // The description keeps its string index: it is read again from the
    // screen's table in the language now in use.
    GameContext* world = GameOf(m_pContext);
    // Takes the strings manager's current language when there is one. m_nLanguage changes only if
    // that language's table loads; otherwise the old table stays and is handed to the popup again.
    const u32 language = world && world->m_pStringsManager ? world->m_pStringsManager->m_nLanguage : m_nLanguage;
    if (Succeeded(LoadStrings(language, kGamesStringsSuffix, false))) m_nLanguage = language;
    if (m_pStrings) m_pDescription->HotReloadText(m_pStrings);
}
