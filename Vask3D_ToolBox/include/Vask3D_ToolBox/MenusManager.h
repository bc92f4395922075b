#pragma once
// The toolbox side of a game's menus: the containers a dialog is built in,
// its two frames, the navigation buttons, the edit field and the click sound.
// What a dialog holds and what its buttons do comes from the game's derived
// class through the pure operations.
#include "Vask3D/3DContainer.h"
#include "Vask3D_ToolBox/ManagedObject.h"

class C3DObject;
class CDialogFrame;
class CStream;

constexpr u32 MENU_EDIT_TEXT_UNITS = 260;
constexpr u32 MENU_NAV_BUTTON_COUNT = 5;

enum MenuNavButton : u32 {
    NAV_PREV = 995,
    NAV_NEXT_EX = 996,
    NAV_NEXT = 997,
    NAV_CLOSE_EX = 998,
    NAV_CLOSE = 999,
};

// The decorations an element can carry (MenuElement::nLayoutFlags). Each bit
// shifted left by 4 gives that decoration a hit rectangle, by 8 draws it grey.
constexpr u32 MENU_DECORATION_LEFT = 0x10000;
constexpr u32 MENU_DECORATION_RIGHT = 0x20000;
constexpr u32 MENU_DECORATION_INNER_LEFT = 0x40000;
constexpr u32 MENU_DECORATION_INNER_RIGHT = 0x80000;

// GetPressedButton's answer when nothing was chosen this frame.
constexpr u32 MENU_NO_BUTTON = 5;

struct MenuNavRecord {
    f32 x, y, z;
    C3DContainer* m_pContainer;
};

struct MenuElement {
    u32 nId;
    i32 nAltId;  // -1: the container takes nId
    u32 nKind;   // 0 panel, 1 button, 2 wide panel, 3 wrapped text, 4 slider
    u32 nState;  // 0 normal, 1 disabled, 2 inactive
    u32 nOffsetKey;
    u32 nColumns;
    u32 nLayoutFlags;
    f32 fOffsetY;
};

class CMenusManager : public CManagedObject {
public:
    explicit CMenusManager(WorldContext* context);
    ~CMenusManager() override;
    CMenusManager(const CMenusManager&) = delete;
    CMenusManager& operator=(const CMenusManager&) = delete;

    Result Init() override;
    Result Release() override;
    void Update() override;
    void Draw() override;
    virtual void HideNavButtons();
    virtual void ShowNavButtons(u8 prev, u8 next, u8 close, u8 closeEx);
    virtual void UpdateButtons();
    virtual void DrawButtons();
    // Builds the dialog's container tree from the derived class's elements:
    // both frames sized to the widest texts, one container per element with
    // its text, slider steps and decorations, in rows of up to three columns.
    // parameter 1 anchors the rows to the bottom of the screen, anything else
    // centres them on GetButtonScale. Without both frames only the dialog
    // number is recorded.
    virtual void OpenDialog(i32 dialog, u32 parameter);
    virtual void PlayClickSound();
    virtual void LoadClickSound();
    virtual Result LoadFromStream(CStream* stream);
    virtual void OnClose() = 0;
    virtual void OnValidate() = 0;
    virtual void OnPrevious() = 0;
    virtual MenuElement* GetDialogElements(u32* count) = 0;
    virtual void SetNavButtons(C3DContainer* dialog) = 0;
    virtual i32 GetElementText(const MenuElement* element, char16_t* out, u32 size, u32 mode) = 0;
    virtual u16 GetElementWidth(const MenuElement* element);
    virtual u16 GetElementLineCount(const MenuElement* element);
    virtual Result CreateContainers(u32 count);
    virtual void SetTextDrawFunction(ContainerDrawTextFn function);
    virtual f32 GetButtonScale() = 0;
    virtual f32* GetElementOffset(f32* out, u32 key) = 0;
    virtual f32 GetElementValue(const MenuElement* element) = 0;
    virtual void SetElementTexture(u32 bit, const MenuElement* element, C3DContainer* decoration) = 0;
    virtual void SetNavButtonTexture(u32 id, C3DContainer* button) = 0;
    virtual f32 GetFactor(u32 unused);
    // out holds capacity units with the terminator; the copies are cut to fit.
    virtual void GetWidestChar(char16_t* out, u32 capacity, u32 count, const char16_t* characters,
                               f32 maxWidth);

    u32 GetPressedButton(u32 unused);
    f32 GetSliderValue(C3DContainer* slider);
    f32 ShowSliderValue(C3DContainer* slider, f32 value);
    Result SetEditText(u8 maxLength, const char16_t* allowed);

    f32 m_fFrameBorder = 0.0f;
    CDialogFrame* m_pButtonFrame = nullptr;
    CDialogFrame* m_pPanelFrame = nullptr;
    f32 m_fFrameWidthRatio = 0.0f;
    f32 m_fFrameHeightRatio = 0.0f;
    f32 m_fSliderHalfWidth = 1.0f;
    f32 m_fSliderHalfHeight = 1.0f;
    f32 m_fNormalButtonHalfWidth = 1.0f;
    f32 m_fSmallButtonHalfWidth = 1.0f;
    f32 m_fSmallButtonBorderX = 0.0f;
    f32 m_fSmallButtonBorderY = 0.0f;
    f32 m_fButtonSpacing = 0.0f;
    i32 m_nDialog = -1;
    void* m_pCommonsTable = nullptr;
    i32 m_nCommand = -1;
    C3DObject* m_pButtonsObject = nullptr;
    C3DObject* m_pSliderObject = nullptr;
    C3DContainer* m_pDialogContainer = nullptr;
    C3DContainerText* m_pEditContainer = nullptr;
    char16_t m_szEditText[MENU_EDIT_TEXT_UNITS] = {};
    MenuNavRecord m_aNavButtons[MENU_NAV_BUTTON_COUNT] = {};
    C3DContainer* m_pNavContainer = nullptr;
    ContainerDrawTextFn m_pfnDrawText = nullptr;
    u16 m_nClickSound = 0xFFFF;

private:
    // The steps of OpenDialog and what they share.
    struct DialogBuild;
    struct DialogElement;
    void StartDialogBuild(DialogBuild& b) const;
    i32 ReadElementText(DialogBuild& b, const MenuElement& e, u32 mode);
    // Measures every element's text and sizes both frames to fit.
    void SizeFrames(DialogBuild& b, const MenuElement* elements, u32 count);
    // An empty dialog container holding the column of elements.
    bool StartDialogContainer(DialogBuild& b);
    C3DContainerObject* MakeObject(DialogBuild& b, u32 id, C3DDrawable* object);
    // One element's container with its shadow, text, slider steps and
    // decorations; false when the engine cannot make one of them.
    bool BuildElement(DialogBuild& b, const MenuElement& e, DialogElement& element);
    C3DContainerObject* AddDecoration(DialogBuild& b, const DialogElement& element, u32 decorationId, u32 bit,
                                      const f32* offset, u32 colour);
    bool AddShadow(DialogBuild& b, const DialogElement& element);
    bool AddLabel(DialogBuild& b, const DialogElement& element);
    bool AddSliderSteps(DialogBuild& b, const DialogElement& element);
    bool AddDecorations(DialogBuild& b, const DialogElement& element);
    // Moves element i to its column and row: rows of up to three columns, one below the other.
    void PlaceInRow(DialogBuild& b, const DialogElement& element, const MenuElement* elements, u32 count, u32 i);
    // Where decoration bit sits on an element whose frame has these half sizes.
    void DecorationPlace(u32 bit, f32 halfW, f32 halfH, f32* out) const;
    void ShowSteps(C3DContainer* slider, i32 v);
    void RefreshEdit(bool keep);
};

// Opens an http or https address in the user's browser; quit then asks the
// message loop to end.
void OpenUrl(const char16_t* url, u8 quit);
u32 QueryPlatformState();
