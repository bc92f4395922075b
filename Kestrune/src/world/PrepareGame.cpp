// The construction step of the world's load: the screens named by the
// construction file, the labels and the timer, and the tutorial table.
#include <new>
#include <vector>

#include "Kestrune/closeups/ScreenLayeredTooltipInventory.h"
#include "Kestrune/closeups/ScreenLayeredTooltipSimple.h"
#include "Kestrune/game/GameLog.h"
#include "Kestrune/levels/findobjects/ScreenLayeredLevelZub.h"
#include "Kestrune/levels/jigsaw/ScreenLayeredLevelJigsaw.h"
#include "Kestrune/levels/match3/ScreenLayeredLevelMatch3.h"
#include "Kestrune/levels/shoot/ScreenLayeredLevelShoot.h"
#include "Kestrune/levels/sliding/ScreenLayeredLevelSliding.h"
#include "Kestrune/screens/ScreenLayeredBase.h"
#include "Kestrune/screens/ScreenLayeredLabels.h"
#include "Kestrune/screens/ScreenLayeredTimer.h"
#include "Kestrune/world/KestruneWorld.h"
#include "KestruneFormats/ConstructFile.h"
#include "KestruneFormats/ScreenTypes.h"
#include "Vask3D/Random.h"
#include "VaskUtils/Format.h"
#include "VaskUtils/UtilsString.h"

namespace {

// The %s takes the name of the raw file that could not be found.
constexpr char16_t kMissing[] = u"# CKestruneWorld::OnPrepareGame failed! \"%s\" is missing !!!\n";
constexpr char16_t kReadFailed[] = u"# CKestruneWorld::OnPrepareGame failed! ReadReleaseData !!!\n";
constexpr char16_t kModelFailed[] = u"# CKestruneWorld::OnPrepareGame failed! LoadReleaseModel !!!\n";

// The screen classes the construction file may name; a class not built in
// this program has no maker.
struct ScreenKind {
    // Matched together with m_bLevel, so the same type value in the wrong list is not found.
    u32 m_nType;
    bool m_bLevel;
    const char16_t* m_szClass;
    // Receives the context and the screen's index in its list.
    ScreenLayeredBase* (*m_pfnMake)(WorldContext* context, u32 index);
};

// FindScreenKind returns the first entry matching both the type and the list.
constexpr ScreenKind kScreenKinds[] = {
    {SCREEN_TYPE_LEVEL_ZUB, true, u"ScreenLayeredLevelZub", &ScreenLayeredLevelZub::Make},
    {SCREEN_TYPE_LEVEL_JIGSAW, true, u"ScreenLayeredLevelJigsaw", &ScreenLayeredLevelJigsaw::Make},
    {SCREEN_TYPE_LEVEL_SHOOT, true, u"ScreenLayeredLevelShoot", &ScreenLayeredLevelShoot::Make},
    {SCREEN_TYPE_LEVEL_SLIDING, true, u"ScreenLayeredLevelSliding", &ScreenLayeredLevelSliding::Make},
    {SCREEN_TYPE_LEVEL_MATCH3, true, u"ScreenLayeredLevelMatch3", &ScreenLayeredLevelMatch3::Make},
    {SCREEN_TYPE_TOOLTIP_SIMPLE, false, u"ScreenLayeredTooltipSimple", &ScreenLayeredTooltipSimple::Make},
    {SCREEN_TYPE_TOOLTIP_INVENTORY, false, u"ScreenLayeredTooltipInventory", &ScreenLayeredTooltipInventory::Make},
};

// Returns nullptr for an unknown type, and for a type listed only for the other list.
const ScreenKind* FindScreenKind(u32 type, bool level) {
    for (const ScreenKind& kind : kScreenKinds) {
        if (kind.m_nType == type && kind.m_bLevel == level) return &kind;
    }
    return nullptr;
}

// Every level a level's release data sends the play to (-1: none): its
// exits' targets, then its kind's.
void ListNamedLevels(const ScreenLayeredLevelBase& level, std::vector<i64>* named) {
    // Exit targets come first. The rest comes from the records, whose count is read from the base
    // class's m_apRecords.
    for (const LevelExit& exit : level.m_aExits) named->push_back(exit.m_nLevel);
    const u32 records = static_cast<u32>(level.m_apRecords.size());
    // Only the first matching cast is used. A level of none of these classes contributes its exits
    // alone.
    if (const auto* zub = dynamic_cast<const ScreenLayeredLevelZub*>(&level)) {
        for (u32 r = 0; r < records; ++r) {
            const ZubRecord& record = *zub->GetZubRecord(r);
            named->push_back(record.m_nNegativeLevel);
            // Only the second entry of each mode's m_next is collected.
            for (const ZubModeEntry& mode : record.m_aModes) named->push_back(mode.m_next[1]);
            for (const ZubAnswer& answer : record.m_aAnswers) {
                named->push_back(answer.m_right.m_nLevel);
                named->push_back(answer.m_wrong.m_nLevel);
            }
        }
    } else if (const auto* match3 = dynamic_cast<const ScreenLayeredLevelMatch3*>(&level)) {
        for (u32 r = 0; r < records; ++r) named->push_back(match3->GetMatch3Record(r)->m_part.m_nNextLevel);
    } else if (const auto* jigsaw = dynamic_cast<const ScreenLayeredLevelJigsaw*>(&level)) {
        for (u32 r = 0; r < records; ++r) named->push_back(jigsaw->GetJigsawRecord(r)->m_part.m_nNextLevel);
    } else if (const auto* sliding = dynamic_cast<const ScreenLayeredLevelSliding*>(&level)) {
        for (u32 r = 0; r < records; ++r) named->push_back(sliding->GetSlidingRecord(r)->m_part.m_nNextLevel);
    } else if (const auto* shoot = dynamic_cast<const ScreenLayeredLevelShoot*>(&level)) {
        for (u32 r = 0; r < records; ++r) named->push_back(shoot->GetShootRecord(r)->m_nNextLevel);
    }
}

// The level count itself is the data's way to end the story (the world
// refuses it and the level ends the game); a level past it is damage, and
// its file is refused as a damaged one.
Result CheckNamedLevels(CKestruneWorld& world) {
    // One vector is reused across levels and cleared for each one.
    std::vector<i64> named;
    for (u32 i = 0; i < world.m_nLevelCount; ++i) {
        // A null slot, or one that is not a level, contributes no targets.
        const auto* level = dynamic_cast<const ScreenLayeredLevelBase*>(world.m_ppLevels[i].get());
        named.clear();
        if (level) ListNamedLevels(*level, &named);
        for (i64 target : named) {
            // The accepted range runs from -1 to m_nLevelCount inclusive. With 5 levels, targets
            // from -1 to 5 pass, while 6 or -2 fail.
            if (target >= -1 && target <= i64(world.m_nLevelCount)) continue;
            WorldContext* ctx = world.m_pContext;
            GameLog(ctx, kReadFailed);
            char16_t name[MAX_PATH_UNITS];
            // Names the file of level i, which holds the bad target. For example, prefix "p" and i
            // = 3 give "p_level_3.raw".
            FormatString(name, u"%s_level_%d.raw", world.GetGameData()->m_szRawFolderPrefix, i);
            FormatString(ctx->m_szLastError, u"Damaged file: %s", name);
            // The first bad target ends the check.
            return ERR_FAIL;
        }
    }
    return ERR_OK;
}

}  // namespace

// The parameter is unnamed and not used.
Result CKestruneWorld::OnPrepareGame(u32) {
    WorldContext* ctx = m_pContext;
    GameData* data = GetGameData();
    // Seeded from the time, so the random values differ from one run to the next.
    RandomSeed(ctx, static_cast<u32>(RandomSeedFromTime()));

    ConstructFile construct;
    // Index 0 fills the pattern's %d slot, if it has one, and kMissing is the message for a
    // missing file. The lambda handles a file that exists but does not parse.
    const Result read = ReadRawFile(
        u"%s_construct.raw",
        [&](CStream* stream) {
            if (Succeeded(ReadConstructFile(stream, &construct))) return ERR_OK;
            GameLog(ctx, u"# CKestruneWorld::OnPrepareGame failed! construction file damaged !!!\n");
            // The damaged construction file reports RAW_TEXT_MISSING as the player-facing error.
            StringCopy(ctx->m_szLastError, RAW_TEXT_MISSING);
            return ERR_FAIL;
        },
        0, kMissing);
    if (Failed(read)) return ERR_FAIL;
    data->m_nBuildNumber = construct.m_nBuildNumber;
    m_nFirstLevel = construct.m_nFirstLevel;
    data->m_bConstructFlag1 = construct.m_bFlag1;
    data->m_bConstructFlag2 = construct.m_bFlag2;
    // Each atlas size has two entries.
    for (u32 i = 0; i < 2; ++i) {
        data->m_aBonusAtlasSize[i] = construct.m_aBonusAtlasSize[i];
        data->m_aMoreGamesAtlasSize[i] = construct.m_aMoreGamesAtlasSize[i];
    }

    // The order matters. CheckNamedLevels reads m_nLevelCount and m_ppLevels, so the levels must
    // be built first. The || stops at the first failure, and the screens built before it stay in
    // place.
    if (Failed(PrepareScreens(construct.m_aLevelTypes, true)) || Failed(CheckNamedLevels(*this)) ||
        Failed(PrepareScreens(construct.m_aTooltipTypes, false)) ||
        Failed(PrepareOverlay(m_pLabels, u"%s_labels_%d.raw")) || Failed(PrepareOverlay(m_pTimer, u"%s_timer_%d.raw"))) {
        return ERR_FAIL;
    }
    // The tutorial table is read last, and its result becomes OnPrepareGame's result.
    return ReadRawFile(
        u"%s_menu_tuto.raw", [data](CStream* stream) { return ReadTutoTable(stream, data->m_aTutoStringIds); }, 0,
        kMissing);
}

Result CKestruneWorld::PrepareScreens(const std::vector<u32>& types, bool levels) {
    WorldContext* ctx = m_pContext;
    // One body serves both lists: the flag picks the list, its count and the word used in
    // messages.
    std::vector<std::unique_ptr<ScreenLayeredBase>>& screens = levels ? m_ppLevels : m_ppTooltips;
    const char16_t* what = levels ? u"Level" : u"Close-up";
    // Clearing first drops any screens from an earlier preparation. The count is set to the full
    // size before building, so after a failure the later slots stay null; CheckNamedLevels copes
    // with that.
    screens.clear();
    screens.resize(types.size());
    (levels ? m_nLevelCount : m_nTooltipCount) = static_cast<u32>(types.size());
    for (u32 i = 0; i < types.size(); ++i) {
        // An unknown type and a known but unbuilt class get separate messages, each naming the
        // list, the index and the type in hexadecimal.
        const ScreenKind* kind = FindScreenKind(types[i], levels);
        if (!kind) {
            GameLog(ctx, u"# CKestruneWorld::OnPrepareGame failed! %s %d: unknown screen type 0x%04X !!!\n", what, i,
                    types[i]);
            FormatString(ctx->m_szLastError, u"%s %d: unknown screen type 0x%04X", what, i, types[i]);
            return ERR_FAIL;
        }
        if (!kind->m_pfnMake) {
            GameLog(ctx, u"# CKestruneWorld::OnPrepareGame failed! %s %d: %s (0x%04X) is not built !!!\n", what, i,
                    kind->m_szClass, types[i]);
            FormatString(ctx->m_szLastError, u"%s %d: %s (0x%04X) is not available in this build", what, i,
                         kind->m_szClass, types[i]);
            return ERR_FAIL;
        }
        // The list takes ownership of what the maker returns.
        screens[i].reset(kind->m_pfnMake(ctx, i));
        ScreenLayeredBase* screen = screens[i].get();
        // A null screen or a failed Init fails with no log line.
        if (!screen || Failed(screen->Init())) return ERR_FAIL;
        bool readFailed = false;
        // The index fills the pattern, for example "p_tooltip_2.raw" for close-up 2.
        if (Failed(ReadScreenRelease(screen, levels ? u"%s_level_%d.raw" : u"%s_tooltip_%d.raw", i, &readFailed))) {
            // A missing file was already logged by ReadRawFile with kMissing. A level whose data
            // fails to read is not logged here.
            if (readFailed && !levels) GameLog(ctx, kReadFailed);
            return ERR_FAIL;
        }
        // A level loads its models when it is entered; close-ups stay loaded.
        if (!levels && Failed(screen->LoadReleaseModel())) {
            GameLog(ctx, kModelFailed);
            return ERR_FAIL;
        }
    }
    return ERR_OK;
}

// readFailed tells a file that exists but whose data fails (true) from a missing file (false).
Result CKestruneWorld::ReadScreenRelease(ScreenLayeredBase* screen, const char16_t* pattern, u32 index,
                                         bool* readFailed) {
    *readFailed = false;
    return ReadRawFile(
        pattern,
        [&](CStream* stream) {
            *readFailed = Failed(screen->ReadReleaseData(stream));
            return *readFailed ? ERR_FAIL : ERR_OK;
        },
        index, kMissing);
}

// Used for the labels and the timer, each built with index 0.
template <class Screen>
Result CKestruneWorld::PrepareOverlay(std::unique_ptr<Screen>& screen, const char16_t* pattern) {
    WorldContext* ctx = m_pContext;
    // nothrow makes a failed allocation give null, which the next line catches.
    screen.reset(new (std::nothrow) Screen(ctx, 0));
    if (!screen || Failed(screen->Init())) return ERR_FAIL;
    bool readFailed = false;
    // With index 0 the labels read, for example, "p_labels_0.raw".
    if (Failed(ReadScreenRelease(screen.get(), pattern, 0, &readFailed))) {
        if (readFailed) GameLog(ctx, kReadFailed);
        return ERR_FAIL;
    }
    if (Failed(screen->LoadReleaseModel())) {
        GameLog(ctx, kModelFailed);
        // A model load that named no file of its own names the screen's.
        if (!ctx->m_szLastError[0]) {
            char16_t name[MAX_PATH_UNITS];
            // The same name the screen was read from, for example "p_timer_0.raw".
            FormatString(name, pattern, GetGameData()->m_szRawFolderPrefix, 0);
            FormatString(ctx->m_szLastError, u"The models of %s do not load", name);
        }
        return ERR_FAIL;
    }
    return ERR_OK;
}
