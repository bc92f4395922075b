// The index lists of the more-games and the bonus screens over arbitrary
// text, as their parameters hand it over (at most 4,095 units and a 0):
// the more-games order is written only inside its entries, and a bonus list
// that reads leaves every entry on a mini-game level.
//
// Input: the games count (byte 0, 1 to 64), the level count (byte 1, 0 to
// 15), one byte per level picking its kind (a find-the-objects level or one
// of the four mini-games), then the list, one byte a unit.
//
// Seeds: the demo's lists, from data/pack/Kestrune.MoreGames.Win32.ini and
// data/params/game.ini, over the demo's five games and six levels.
#include <algorithm>
#include <memory>
#include <vector>

#include "Kestrune/interface/MoreBase.h"
#include "Kestrune/interface/MoreBonus.h"
#include "Kestrune/interface/MoreGames.h"
#include "KestruneFormats/ScreenTypes.h"

namespace {

constexpr u32 kLevelKinds[] = {SCREEN_TYPE_LEVEL_ZUB, SCREEN_TYPE_LEVEL_MATCH3, SCREEN_TYPE_LEVEL_SHOOT,
                               SCREEN_TYPE_LEVEL_JIGSAW, SCREEN_TYPE_LEVEL_SLIDING};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const u8* data, std::size_t size) {
    if (size < 2 || size > MORE_LIST_UNITS + 64) return 0;
    const u32 games = 1 + data[0] % 64;
    const u32 levels = data[1] % 16;
    if (size < 2 + levels) return 0;
    std::vector<u32> types;
    for (u32 i = 0; i < levels; ++i) types.push_back(kLevelKinds[data[2 + i] % std::size(kLevelKinds)]);
    const u8* text = data + 2 + levels;
    const std::size_t units = std::min<std::size_t>(size - 2 - levels, MORE_LIST_UNITS - 1);
    // Exactly as long as the text and its 0, so that a read past the end is caught.
    auto list = std::make_unique<char16_t[]>(units + 1);
    std::copy(text, text + units, list.get());
    list[units] = 0;

    auto order = std::make_unique<u32[]>(games);
    CMoreGames::ReadIndexList(list.get(), order.get(), games);

    // As the bonus screen starts it: one entry per mini-game level, in level order.
    std::vector<u32> bonus;
    for (u32 i = 0; i < levels; ++i) {
        if (IsMiniGameType(types[i])) bonus.push_back(i);
    }
    auto entries = std::make_unique<u32[]>(bonus.size());
    std::copy(bonus.begin(), bonus.end(), entries.get());
    const u32 count = static_cast<u32>(bonus.size());
    if (Succeeded(CMoreBonus::ReadItemIndex(list.get(), types, entries.get(), count, nullptr))) {
        for (u32 j = 0; j < count; ++j) {
            if (entries[j] >= levels || !IsMiniGameType(types[entries[j]])) __builtin_trap();
        }
    }
    return 0;
}
