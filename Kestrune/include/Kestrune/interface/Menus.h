#pragma once
// The game's menus over the toolbox's menus manager: which elements each
// dialog holds and what they say, what a click does, the typed texts, the
// atlas cells every button and icon draws, and the screen buttons that stand
// outside the dialogs (the menu scene's links and the mini-games' buttons).
#include "Vask3D_ToolBox/DialogFrame.h"
#include "Vask3D_ToolBox/MenusManager.h"

class C3DTexture;
class GameContext;
struct MenuElementsInput;
struct ProfileRecord;

// The game's name for the manager's element record.
using MenuElementRecord = MenuElement;

// Element ids are also the rows of the commons table.
constexpr u32 MENU_COMMONS_COUNT = 141;
// Rows of the language table; the languages dialog lists at most these.
constexpr u32 MENU_LANGUAGE_ROWS = 17;
constexpr u32 MENU_TEXTURE_COUNT = 13;
constexpr u32 MENU_BUTTON_CELLS = 64;
constexpr u32 MENU_SCREEN_BUTTON_COUNT = 29;
// The longest name, login or e-mail the player can type, with its terminator.
constexpr u32 MENU_EDIT_RULE_UNITS = 128;

// What a click leaves for the world; it lives one frame.
enum MenuCommand : i32 {
    MENU_COMMAND_NONE = -1,
    MENU_COMMAND_MORE_GAMES = 9,
    MENU_COMMAND_NEW_GAME = 13,
    MENU_COMMAND_CONTINUE = 14,
    MENU_COMMAND_BONUS = 17,
    MENU_COMMAND_CREDITS = 48,
    MENU_COMMAND_LEGALS = 49,
};

enum MenuDialog : i32 {
    DLG_MAIN = 0,
    DLG_PAUSE = 1,
    DLG_EXTRAS = 2,
    DLG_QUIT_TO_WEB = 3,
    DLG_OPTIONS = 4,
    DLG_PAUSE_OPTIONS = 5,
    DLG_PROFILES = 6,
    DLG_DELETE_PROFILE = 7,
    DLG_RESTART_PROFILE = 9,
    DLG_PROFILE_NAME = 10,
    DLG_WEB_LOGIN = 11,
    DLG_WEB_PASSWORD = 12,
    DLG_WEB_EMAIL = 13,
    DLG_WEB_PROPOSE_REGISTER = 14,
    DLG_WEB_PROPOSE_SEND = 15,
    DLG_WEB_LOGOUT = 16,
    DLG_WEB_ACCOUNT = 17,
    DLG_WEB_SENDING = 18,
    DLG_WEB_REGISTERING = 19,
    DLG_WEB_SENT = 20,
    DLG_WEB_SEND_REFUSED = 21,
    DLG_WEB_REGISTERED = 22,
    DLG_WEB_LOGGED_IN = 23,
    DLG_WEB_BAD_LOGIN = 24,
    DLG_WEB_BAD_EMAIL = 25,
    DLG_WEB_ERROR = 26,
    DLG_LANGUAGES = 36,
};

// The element ids the dialogs show (the others keep their templates and
// commons rows unused).
enum MenuElementId : u32 {
    MENU_ELEMENT_PLAY = 0,
    MENU_ELEMENT_EXTRAS = 2,
    MENU_ELEMENT_WEB_SCORES = 4,
    MENU_ELEMENT_OPTIONS = 8,
    MENU_ELEMENT_MORE_GAMES = 9,
    MENU_ELEMENT_QUIT = 10,
    MENU_ELEMENT_SLOT_EMPTY = 11,
    MENU_ELEMENT_SLOT_USED = 12,
    MENU_ELEMENT_BONUS = 17,
    MENU_ELEMENT_MAIN_MENU = 18,
    MENU_ELEMENT_RESUME = 19,
    MENU_ELEMENT_HELP = 20,
    MENU_ELEMENT_WEB_ACCOUNT = 21,
    MENU_ELEMENT_WEB_SITE = 22,
    MENU_ELEMENT_SEND_SCORES = 23,
    MENU_ELEMENT_PLEASE_WAIT = 24,
    MENU_ELEMENT_WEB_SENT = 25,
    MENU_ELEMENT_WEB_REGISTERED = 26,
    MENU_ELEMENT_WEB_LOGGED_IN = 27,
    MENU_ELEMENT_WEB_BAD_LOGIN = 28,
    MENU_ELEMENT_WEB_BAD_EMAIL = 29,
    MENU_ELEMENT_WEB_SEND_REFUSED = 30,
    MENU_ELEMENT_WEB_ERROR = 31,
    MENU_ELEMENT_LOGIN_PROMPT = 32,
    MENU_ELEMENT_PASSWORD_PROMPT = 33,
    MENU_ELEMENT_EMAIL_PROMPT = 34,
    MENU_ELEMENT_EDIT_LINE = 39,
    MENU_ELEMENT_MUSIC = 40,
    MENU_ELEMENT_SOUNDS = 43,
    MENU_ELEMENT_BRIGHTNESS = 46,
    MENU_ELEMENT_LANGUAGES = 47,
    MENU_ELEMENT_CREDITS = 48,
    MENU_ELEMENT_LEGALS = 49,
    MENU_ELEMENT_FULL_SCREEN = 50,  // shown while the window fills the screen
    MENU_ELEMENT_WINDOWED = 51,     // shown while it does not
    MENU_ELEMENT_SLOT_0 = 52,       // 52-54: the slots' links and default names
    MENU_ELEMENT_NAME_PROMPT = 56,
    MENU_ELEMENT_QUIT_QUESTION = 57,
    MENU_ELEMENT_QUIT_TO_WEB_QUESTION = 58,  // the same, naming the page that waits to open
    MENU_ELEMENT_DELETE_QUESTION = 63,
    MENU_ELEMENT_RESTART_QUESTION = 64,
    MENU_ELEMENT_REGISTER_QUESTION = 65,
    MENU_ELEMENT_SEND_QUESTION = 66,
    MENU_ELEMENT_LOGOUT_QUESTION = 67,
    MENU_ELEMENT_YES = 69,
    MENU_ELEMENT_NO = 70,
    MENU_ELEMENT_WEB_YES = 71,
    MENU_ELEMENT_WEB_NO = 72,
    MENU_ELEMENT_LANGUAGE_0 = 73,  // 73 + language index
};

// Screen buttons outside the dialogs; 0-20 are the mini-games' buttons.
enum ScreenButtonId : u32 {
    SCREEN_BUTTON_GAME_LAST = 20,
    SCREEN_BUTTON_WEB_SITE = 21,
    SCREEN_BUTTON_COLLECTION = 22,
    SCREEN_BUTTON_STOP = 24,
    SCREEN_BUTTON_PLATFORM_LOGO = 25,
    SCREEN_BUTTON_FACEBOOK = 27,
    SCREEN_BUTTON_TWITTER = 28,
    SCREEN_BUTTON_NONE = 30,
};

// ShowScreenButtons' flag bits.
constexpr u8 SCREEN_SHOW_WEB_SITE = 0x01;
constexpr u8 SCREEN_SHOW_COLLECTION = 0x02;
constexpr u8 SCREEN_SHOW_STOP = 0x08;
constexpr u8 SCREEN_SHOW_PLATFORM_LOGO = 0x10;
constexpr u8 SCREEN_SHOW_FACEBOOK = 0x40;
constexpr u8 SCREEN_SHOW_TWITTER = 0x80;

// The texture slots, in order.
enum MenuTexture : u32 {
    MENU_TEXTURE_NAV = 0,
    MENU_TEXTURE_COLLECTION = 1,
    MENU_TEXTURE_SPARE = 2,
    MENU_TEXTURE_PROFILES = 3,
    MENU_TEXTURE_MODES = 4,
    MENU_TEXTURE_LANGS = 5,
    MENU_TEXTURE_CREDITS_EDITOR = 6,
    MENU_TEXTURE_CREDITS_GRAPH = 7,
    MENU_TEXTURE_CREDITS_DEV = 8,
    MENU_TEXTURE_PLATFORM_LOGO = 9,
    MENU_TEXTURE_GAMES = 10,
    MENU_TEXTURE_SOCIAL = 11,
    MENU_TEXTURE_SPARE_2 = 12,
};

// Cells of the button quads that have a name.
enum MenuCell : u32 {
    MENU_CELL_WHOLE = 0,
    MENU_CELL_QUARTER_0 = 1,  // 1-4: the 2 x 2 grid
    MENU_CELL_GRID4_0 = 5,    // 5-20: the 4 x 4 grid at the normal size
    MENU_CELL_LANGUAGE_0 = 21,
    MENU_CELL_BIG_0 = 41,  // 41-56: the 4 x 4 grid at the big size
    MENU_CELL_SMALL_57 = 57,
    MENU_CELL_SMALL_58 = 58,
    MENU_CELL_SMALL_59 = 59,
    MENU_CELL_COLLECTION = 60,
    MENU_CELL_SPARE = 61,
    MENU_CELL_CREDITS = 62,
    MENU_CELL_PLATFORM_LOGO = 63,
};

class CMenus : public CMenusManager {
public:
    explicit CMenus(WorldContext* context);
    ~CMenus() override;

    // --- Setup, frame and screen buttons (Menus.cpp, MenusButtons.cpp) ---
    Result Init() override;
    Result Release() override;
    void Update() override;
    // The dialog, then clicks or slider drags, typing, and the click sound.
    void Draw() override;
    // The manager's frame border and click sound, then the commons table.
    Result ReadFromStream(CStream* stream);
    void SetNavButtons(C3DContainer* dialog) override;
    u16 GetElementLineCount(const MenuElement* element) override;
    f32 GetButtonScale() override;
    f32* GetElementOffset(f32* out, u32 key) override;
    void SetElementTexture(u32 bit, const MenuElement* element, C3DContainer* decoration) override;
    void SetNavButtonTexture(u32 id, C3DContainer* button) override;
    // Writes the 64 quads; the caller holds the object locked.
    Result BuildButtons(f32 collectionHalfW, f32 collectionHalfH, f32 spareHalfW, f32 spareHalfH,
                        const f32* logoHalfSize);
    Result LoadDialogFrameTextures(C3DTexture** out);

    void HideScreenButtons();
    void ShowScreenButtons(u8 flags);
    void ShowScreenButtonList(const u32* ids, u32 count);
    void UpdateScreenButtons();
    void DrawScreenButtons();
    // In the frame the mouse button is released, the screen button under both
    // the press and the current position; else SCREEN_BUTTON_NONE.
    u32 GetClickedScreenButton();
    Result LoadGamesButtonsTexture();
    void UnloadGamesButtonsTexture();

    // The commons table (MENU_COMMONS_COUNT rows) or null before it was read.
    const u32* GetCommons() const { return static_cast<const u32*>(m_pCommonsTable); }

    // --- The dialog catalogue, texts and typing (MenusElements.cpp, MenusText.cpp) ---
    MenuElement* GetDialogElements(u32* count) override;
    i32 GetElementText(const MenuElement* element, char16_t* out, u32 size, u32 mode) override;
    u16 GetElementWidth(const MenuElement* element) override;
    // The longest text and the characters the open dialog takes; false when it takes none.
    bool GetEditRule(u8* maxLength, const char16_t** allowed) const;
    void OnProfileNameEntered(char16_t* text);
    void OnLoginEntered(char16_t* text);
    void OnPasswordEntered(char16_t* text);
    void OnEmailEntered(char16_t* text);
    void FormatPlayTime(ProfileRecord* record);

    // --- Clicks, sliders and the navigation buttons (MenusClicks.cpp) ---
    // Both return whether an element was hit.
    bool OnClick();
    bool DragSliders();
    void OnClose() override;
    void OnValidate() override;
    void OnPrevious() override;
    f32 GetElementValue(const MenuElement* element) override;
    // What a click on an element does, by the id it reports (an icon's with
    // its icon bit); false when that id has no action.
    bool OnElementClicked(u32 id);
    // The value at which each slider (music, sounds, brightness) last
    // clicked; -1 until it first moves.
    f32 m_afSliderClickValues[3] = {-1.0f, -1.0f, -1.0f};

    // --- The credits' logos and version line (MenusCredits.cpp) ---
    // Once: the three logos (texture slots 6 to 8) and the container with the
    // version line. A logo that does not load fails before the container
    // exists and leaves nothing loaded.
    Result LoadCredits();
    void UnloadCredits();
    // In the frame the mouse button is released, the logo (6, 7, 8) under both
    // the press and the current position; else 141. Logos take
    // clicks only with GAME_DATA_PREFETCH6.
    u32 GetClickedCreditsLogo();
    void DrawCredits();
    // "v 2,556 [build] (0xLANGID) renderer", cut to size units.
    void FormatVersionLine(char16_t* out, u32 size) const;

    // Queues the unsent scores again and starts sending them: web step 4 and
    // the waiting dialog (18); a score that cannot be queued ends in dialog 26.
    void StartScoreSending();
    // One step of the web scoring sequence, while the screenshot fade rests.
    void StepWebScoring();

    C3DTexture* m_apTextures[MENU_TEXTURE_COUNT] = {};
    C3DContainer* m_pScreenButtons = nullptr;
    f32 m_fBigHalfSize = 0.0f;
    C3DContainer* m_pCredits = nullptr;
    u32 m_nWebStep = 0;
    f32 m_fCreditsHalfSize = 0.0f;
    // The sizes the cells were built with.
    f32 m_fCollectionHalfWidth = 0.0f;
    f32 m_fCollectionHalfHeight = 0.0f;
    f32 m_afLogoHalfSize[2] = {};
    C3DTexture* m_apFrameTextures[DIALOG_FRAME_PARTS] = {};

private:
    Result ReadLayout();
    Result CreateFrames(C3DTexture* const textures[]);
    Result LoadButtonTextures();
    Result BuildScreenButtons();
    // A button of a cell of the button quads under parent; hit: it gets a
    // hit rectangle of its half sizes.
    Result AddScreenButton(C3DContainer* parent, u32 id, u32 texture, u32 cell, f32 x, f32 y, f32 halfW, f32 halfH,
                           bool hit);
    void ShowScreenButton(u32 id);
    // In the frame the mouse button is released, the id of the child of
    // buttons under both the press and the current position; else none.
    u32 GetClickedButton(C3DContainer* buttons, u32 none) const;
    // A picture named by a key into a new texture; null when it does not load.
    C3DTexture* LoadMenuTexture(const char16_t* section, const char16_t* key, const char16_t* def);

    // OnElementClicked's handlers, one per dialog or group of elements: each
    // answers false for an id that is not its own.
    bool OnLanguageClicked(u32 language);
    bool OnIconClicked(u32 element, u32 icon);
    bool OnSlotClicked(u32 slot);
    bool OnMenuButtonClicked(u32 id);
    bool OnOptionsClicked(u32 id);
    bool OnWebAccountClicked(u32 id);
    bool OnTypingClicked(u32 id);
    bool OnQuestionClicked(u32 id);
    // The "yes" of the open question.
    void OnYesClicked();
    bool OnNavigationClicked(u32 id);

    // --- Catalogue and typing helpers (MenusElements.cpp, MenusText.cpp) ---
public:
    // Runs a validator on a copy of the edit text: what it cleans stays as
    // typed in a field that stays open, and a dialog it opens may refill it.
    void ValidateEditText(void (CMenus::*validator)(char16_t* text));
    // What the dialog catalogue reads of the world for the open dialog.
    MenuElementsInput ReadElementsInput() const;
    // Element id's text in the current language; "MISSING STRING !!!" when
    // its commons row or its line is missing.
    const char16_t* GetCommonsText(u32 id) const;

private:
    GameContext* GetWorld() const;
    // Typed and stored texts to the codes the font draws and back (charset font only).
    void ToFontCodes(char16_t* text) const;
    void FromFontCodes(char16_t* text) const;
    char16_t GetLineBreakSymbol() const;
    // A slot's stored name in font codes, or its default name when none is stored.
    void GetSlotName(u32 slot, char16_t* out, u32 size) const;
    i32 GetEditLineText(char16_t* out, u32 size, u32 mode);
    // An entered text in characters, without control characters (and trimmed).
    void ReadEnteredText(char16_t* text, bool trim) const;
    void SaveEnteredOptions();
    enum class AccountField { Login, Password, Email };
    // Stores a non-empty entered text that accept (when given) takes into the
    // account field, then opens next; false when the text is refused.
    bool StoreAccountText(char16_t* text, AccountField field, i32 next, bool (*accept)(const char16_t*));

    // The open dialog's elements, rebuilt at every opening.
    MenuElement m_aElements[MENU_LANGUAGE_ROWS] = {};
    // The window mode the open dialog's elements were built for: Alt+Enter
    // changes it under an open options dialog, whose entry must follow.
    u8 m_bElementsFullScreen = 0;
};
