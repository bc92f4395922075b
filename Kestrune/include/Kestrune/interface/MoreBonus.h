#pragma once
// The bonus levels screen: one picture per mini-game level; a click plays
// that level on its own, in bonus mode.
#include <vector>

#include "Kestrune/interface/MoreBase.h"
#include "KestruneFormats/ScreenTypes.h"

struct MoreBonusEntry : MoreEntry {
    u32 m_nLevelIndex;
};

class CMoreBonus : public CMoreBase {
public:
    using CMoreBase::CMoreBase;

    Result Load(u32 language, f32 reservedHeight) override;
    MoreEntry* GetEntry(u32 index) override;
    void Update() override;
    void Draw() override;
    Result Release() override;

    void UpdateGrid(u32 button);
    // The list's 1-based level numbers, separated by single spaces, over the
    // first entries of order (count entries); ERR_FAIL with its log line for
    // an item outside the levels or naming a level that is not a mini-game.
    Result ReadParam_ItemIndex(const char16_t* text, u32* order, u32 count);
    // The same over a list of level type codes.
    static Result ReadItemIndex(const char16_t* text, const std::vector<u32>& types, u32* order, u32 count,
                                WorldContext* logContext);

    // Whether some level of the world is a mini-game level.
    static bool HasBonusLevels(WorldContext* context);
};
