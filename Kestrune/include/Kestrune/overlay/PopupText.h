#pragma once
// A popup text box ("objectif", "waiting", "ingame", "tuto", and one per
// more-games screen): a long text in pages ("#" between pages, "|" a line
// break, a page header "\L=n,A=m,S=x\" binding a speaking label and the
// bubble's arrow), each page word-wrapped to the screen and shown whole, or
// in the speech bubble beside its label, fading in and typing itself out.
// The owner drives it: SetText or SetTextFormat, BuildPage, then every frame
// Update with the navigation button pressed, DrawBackdrop and Draw.
#include <initializer_list>

#include "Vask3D_ToolBox/ManagedObject.h"
#include "Vask3D_ToolBox/ManagedWorld.h"

class C3DContainerText;
class CStringsRaw;

// The text, page and revealed buffers, in UTF-16 units with the terminator.
constexpr u32 POPUP_TEXT_UNITS = 4096;

enum PopupState : u32 {
    POPUP_STATE_FADE_IN = 0,   // the label and its bubble fade in; no text
    POPUP_STATE_TYPING = 1,    // the page types itself out
    POPUP_STATE_SHOWN = 2,     // the whole page is shown
    POPUP_STATE_FADE_OUT = 3,  // the previous label fades out; nothing drawn
};

class CPopupText : public CManagedObject {
public:
    CPopupText(WorldContext* context, const char16_t* name);
    ~CPopupText() override;
    CPopupText(const CPopupText&) = delete;
    CPopupText& operator=(const CPopupText&) = delete;

    // Keeps the font size, allocates the three buffers and makes the text
    // container that draws the revealed buffer.
    virtual Result Create(const TextStyle& style);
    Result Release() override;

    // Copies text (cut at POPUP_TEXT_UNITS - 1 units), turns line breaks into
    // line feeds and starts again at the first page; BuildPage shows it.
    void SetText(i32 stringId, const char16_t* text);
    // As SetText with a text made from format and the integers. With the
    // charset font every "%" placeholder takes the next integer, written in
    // decimal; a placeholder without an argument left writes nothing.
    void SetTextFormat(i32 stringId, const char16_t* format, std::initializer_list<i32> arguments);
    // Labels and string id to -1, the pages forgotten, the buffers zeroed; the state stays.
    Result Clear();
    // Lays out the page at the next page start and chooses the state. True
    // when there was no page to build or nothing was on screen before.
    bool BuildPage(bool animate);
    // Once per frame: places the text and the bubble, advances the state and
    // handles the button. 5 handled (or nothing pressed), 997 past the last
    // page, 999 closed (both clear the popup), 995 previous on the first page;
    // any other id comes back unchanged.
    u32 Update(u32 button, f32 y, u32 unused);
    using CManagedObject::Update;
    // False when already on the first page (which is then rebuilt).
    bool PreviousPage();
    void DrawBackdrop(bool screenshot, bool black, bool background);
    // The bubble and the text; the owner calls it after DrawBackdrop.
    void Draw() override;
    // Takes its text again from table, or from the current language's table
    // when null, and rebuilds its page.
    virtual void HotReloadText(const CStringsRaw* table);

    // No current page, no next page and nothing laid out.
    bool IsIdle() const;

    const char16_t* m_szName;
    const char16_t* m_pCurrentPage = nullptr;  // into m_pText; null before the first page
    const char16_t* m_pNextPage = nullptr;     // into m_pText; null on the last page
    i32 m_nLabel = -1;
    i32 m_nFadeOutLabel = -1;
    char16_t* m_pText = nullptr;
    char16_t* m_pPage = nullptr;
    char16_t* m_pRevealed = nullptr;
    u32 m_nPageLength = 0;
    u32 m_nRevealedCount = 0;
    i32 m_nStringId = -1;
    f32 m_afFontSize[2] = {};
    C3DContainerText* m_pTextContainer = nullptr;
    PopupState m_nState = POPUP_STATE_SHOWN;
    f32 m_fTime = 0.0f;
    f32 m_afTextOffset[3] = {};
};
