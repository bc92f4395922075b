// The bonus levels screen: the mini-game levels in a paged grid; a click
// plays one of them on its own.
#include "Kestrune/interface/MoreBonus.h"

#include <algorithm>

#include "Kestrune/game/GameContext.h"
#include "Kestrune/game/GameData.h"
#include "Kestrune/interface/Background.h"
#include "Kestrune/interface/Menus.h"
#include "Kestrune/screens/ScreenLayeredBase.h"
#include "Vask3D/3DContainer.h"
#include "Vask3D_ToolBox/AutoLoad.h"
#include "Vask3D_ToolBox/ManagedWorld.h"
#include "Vask3D_ToolBox/StringsManager.h"
#include "Vask3D_ToolBox/StringsRaw.h"
#include "VaskUtils/Format.h"
#include "VaskUtils/Log.h"
#include "VaskUtils/Parameters.h"
#include "VaskUtils/UtilsString.h"

namespace {

constexpr char16_t kBonusSection[] = u"MORE_BONUS";
constexpr char16_t kBonusStringsSuffix[] = u".morebonus";
// Size of the buffer that holds one list item for the log messages, including its terminator.
constexpr u32 kItemUnits = 64;
constexpr char16_t kInvalidIndex[] =
    u"# CMoreBonus::ReadParam_ItemIndex error: invalid index (\"%s\") in \"MORE_BONUS_INDEX_LIST\"!!!\n";
constexpr char16_t kNotMiniGame[] =
    u"# CMoreBonus::ReadParam_ItemIndex error: invalid index (\"%s\") in \"MORE_BONUS_INDEX_LIST\" this "
    u"referenced index level is not a mini game!!!\n";

// The type code of each of the world's levels.
std::vector<u32> LevelTypes(const GameContext* world) {
    // Reads only as many levels as both the level count and the pointer table cover. A null level
    // is given type 0.
    std::vector<u32> types;
    if (!world) return types;
    const std::size_t count = std::min<std::size_t>(world->m_nLevelCount, world->m_ppLevels.size());
    for (std::size_t i = 0; i < count; ++i) {
        const ScreenLayeredBase* level = world->m_ppLevels[i].get();
        types.push_back(level ? level->m_nType : 0);
    }
    return types;
}

}  // namespace

// True as soon as any level's type is a mini-game type.
bool CMoreBonus::HasBonusLevels(WorldContext* context) {
    const std::vector<u32> types = LevelTypes(GameOf(context));
    return std::any_of(types.begin(), types.end(), [](u32 type) { return IsMiniGameType(type); });
}

// Reads a space-separated list of 1-based level numbers as 0-based indexes, so "3 5" gives 2 and
// 4. Text that is null or empty leaves order as it was. Any item that is out of range or names a
// level that isn't a mini-game fails the whole list. Items past count are still checked but not
// stored.
Result CMoreBonus::ReadItemIndex(const char16_t* text, const std::vector<u32>& types, u32* order, u32 count,
                                 WorldContext* logContext) {
    if (!text || !text[0]) return ERR_OK;
    const char16_t* logPath = logContext ? logContext->m_szLogPath : nullptr;
    const char16_t* c = text;
    for (u32 j = 0;; ++j) {
        const char16_t* begin = c;
        while (*c && *c != u' ') ++c;
        char16_t item[kItemUnits] = {};
        // The logged copy is cut to 63 units, so a long item cannot overrun the buffer.
        std::copy_n(begin, std::min<std::size_t>(static_cast<std::size_t>(c - begin), kItemUnits - 1), item);
        u64 number = 0;
        for (const char16_t* d = begin; d < c && *d >= u'0' && *d <= u'9'; ++d) {
            // Capping at 2^32 keeps the minus 1 below from wrapping back into range. An item
            // without leading digits, including the empty item between two spaces, gives 0, which
            // wraps to the largest u32 and fails the range test.
            number = std::min<u64>(number * 10 + static_cast<u64>(*d - u'0'), 0x100000000ull);
        }
        const u32 value = static_cast<u32>(number - 1);
        if (value >= types.size()) {
            LogWrite(logPath, LOG_OFF, kInvalidIndex, item);
            return ERR_FAIL;
        }
        if (!IsMiniGameType(types[value])) {
            LogWrite(logPath, LOG_OFF, kNotMiniGame, item);
            return ERR_FAIL;
        }
        // The order holds one entry per mini-game level; later items have no place.
        if (j < count) order[j] = value;
        if (!*c) return ERR_OK;
        ++c;
    }
}

Result CMoreBonus::ReadParam_ItemIndex(const char16_t* text, u32* order, u32 count) {
    return ReadItemIndex(text, LevelTypes(GameOf(m_pContext)), order, count, m_pContext);
}

// Null past the entry count, which is how clicks on page containers are turned away.
MoreEntry* CMoreBonus::GetEntry(u32 index) {
    return index < m_nEntryCount ? &static_cast<MoreBonusEntry*>(m_pEntries)[index] : nullptr;
}

// The entry count is the number of mini-game levels, so a game without any fails in AllocEntries.
// The default order lists those levels in level order, and the index list can overwrite its first
// items.
Result CMoreBonus::Load(u32 language, f32 reservedHeight) {
    GameContext* world = GameOf(m_pContext);
    GameData* data = m_pContext->m_pGameData;
    CParameters* params = m_pContext->m_pParamsGame;
    if (!world || !data || !params) return ERR_FAIL;
    if (Failed(LoadStrings(language, kBonusStringsSuffix, false))) return ERR_FAIL;
    const i32 columns = params->GetInt(kBonusSection, u"MORE_BONUS_ROW_COUNT", 0);
    const i32 rows = params->GetInt(kBonusSection, u"MORE_BONUS_LINE_COUNT", 0);
    if (columns <= 0 || rows <= 0) return ERR_FAIL;

    const std::vector<u32> types = LevelTypes(world);
    std::vector<u32> order;
    for (u32 i = 0; i < types.size(); ++i) {
        if (IsMiniGameType(types[i])) order.push_back(i);
    }
    m_nEntryCount = static_cast<u32>(order.size());
    // Filled with zeros, so whatever GetString writes up to MORE_LIST_UNITS units stays
    // terminated.
    std::u16string list(MORE_LIST_UNITS, u'\0');
    params->GetString(kBonusSection, u"MORE_BONUS_INDEX_LIST", u"", list.data(), MORE_LIST_UNITS);
    if (Failed(ReadItemIndex(list.c_str(), types, order.data(), m_nEntryCount, m_pContext))) return ERR_FAIL;
    if (Failed(AllocEntries(m_nEntryCount, sizeof(MoreBonusEntry)))) return ERR_FAIL;

    f32 captionSize[2] = {};
    // The column count from MORE_BONUS_ROW_COUNT decides where each picture sits in the atlas.
    const u32 r = static_cast<u32>(columns);
    for (u32 k = 0; k < m_nEntryCount; ++k) {
        auto* e = static_cast<MoreBonusEntry*>(GetEntry(k));
        // The atlas holds the pictures in display order, whatever the list says.
        e->m_nRow = k % r;
        e->m_nLine = k / r;
        e->m_nLevelIndex = order[k];
        e->m_bEnabled = 1;
        // Room is kept for the line feed appended after the measure.
        StringCopy(e->m_szCaption, MORE_CAPTION_UNITS - 1, m_pStrings ? m_pStrings->Get(k) : u"");
        // Measured before the line feed is appended, so the trailing newline adds nothing to
        // captionSize.
        MeasureCaption(e->m_szCaption, captionSize);
        if (e->m_szCaption[0]) StringAppend(e->m_szCaption, MORE_CAPTION_UNITS, u"\n");
    }

    // Comes after the entry count is known, because the base sizes the atlas object by it.
    if (Failed(CMoreBase::Load(language, reservedHeight))) return ERR_FAIL;
    if (Failed(LoadAtlas(kBonusSection, u"MORE_BONUS_TEXTURE_FILE_NAME_%s", u"more_bonus.png"))) return ERR_FAIL;
    // Every entry is enabled, so the count shown equals the entry count.
    return BuildGrid(m_nEntryCount, r, static_cast<u32>(rows), captionSize, reservedHeight, data->m_aBonusAtlasSize);
}

void CMoreBonus::Update() {
    GameContext* world = GameOf(m_pContext);
    CMenus* menus = world ? world->m_pMenuDialog.get() : nullptr;
    UpdateGrid(menus ? menus->GetPressedButton(0) : MENU_NO_BUTTON);
}

void CMoreBonus::UpdateGrid(u32 button) {
    GameContext* world = GameOf(m_pContext);
    CMenus* menus = world ? world->m_pMenuDialog.get() : nullptr;
    UpdateGridButtons();
    // A click on an entry starts that level and skips page turning for the frame. Other containers
    // fail the GetEntry range check and fall through to TurnPage.
    if (C3DContainer* clicked = FindClickedEntry()) {
        if (const auto* entry = static_cast<const MoreBonusEntry*>(GetEntry(clicked->GetId()))) {
            if (menus) menus->PlayClickSound();
            if (world) world->StartBonusLevel(entry->m_nLevelIndex);
            return;
        }
    }
    TurnPage(button);
}

// The order of the draws is the background fade, then the grid, then the menu buttons over it.
void CMoreBonus::Draw() {
    GameContext* world = GameOf(m_pContext);
    if (world && world->m_pBackground) world->m_pBackground->DrawFade(255);
    if (m_pRootContainer) m_pRootContainer->Render(0);
    if (world && world->m_pMenuDialog) world->m_pMenuDialog->DrawButtons();
}

// The screen has no state of its own to release beyond the base's.
Result CMoreBonus::Release() { return Failed(CMoreBase::Release()) ? ERR_FAIL : ERR_OK; }
