#pragma once
// The more-games screen: other games in a paged grid of pictures, a
// description on a click, and the game's web page after a confirmation.
#include "Kestrune/interface/MoreBase.h"

class CPopupText;

constexpr u32 MORE_APP_NAME_UNITS = 32;
constexpr u32 MORE_URL_UNITS = 260;

struct MoreGamesEntry : MoreEntry {
    char16_t m_szAppName[MORE_APP_NAME_UNITS];
    char16_t m_szUrl[MORE_URL_UNITS];
};

class CMoreGames : public CMoreBase {
public:
    explicit CMoreGames(WorldContext* context);
    ~CMoreGames() override;

    Result Load(u32 language, f32 reservedHeight) override;
    MoreEntry* GetEntry(u32 index) override;
    void Update() override;
    void Draw() override;
    Result Release() override;
    // Takes the description's text again from the current language.
    virtual void ReloadText();

    void UpdateGrid(u32 button, u32 screenButton);
    void UpdateDescription(u32 button, u32 screenButton);

    // The display order from a list of 1-based numbers ("1, 3, 2"): the
    // reverse order first, then the items over its first entries. The
    // character after each comma is skipped; items past count are ignored.
    static void ReadIndexList(const char16_t* list, u32* order, u32 count);

    i32 m_nSelected = -1;
    CPopupText* m_pDescription = nullptr;
    u32 m_nLanguage = 0;
};
