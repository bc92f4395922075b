#pragma once
// The toolbar of the find-the-objects levels: the menubar with its five
// buttons along the left edge, the strip of entries along the bottom (a fill
// quad, the entries and a nine-part frame) and the switch in the lower right
// corner that opens and closes it. The world makes one and drives it by
// explicit calls: update, the draw operations in its draw order, and the
// input operations from its mouse routing. Positions are virtual units.
#include "Vask3D_ToolBox/ManagedObject.h"
#include "VaskUtils/FIFOList.h"

class C3DContainer;
class C3DObject;
class CDialogFrame;
class CInertiaPosition;
class GameContext;
class CStream;

enum ToolbarItemState : u32 {
    TOOLBAR_ITEM_APPEARING = 0,
    TOOLBAR_ITEM_SHOWN = 1,
    TOOLBAR_ITEM_FLASHING = 2,
    TOOLBAR_ITEM_LEAVING = 3,
    TOOLBAR_ITEM_WOBBLING = 4,
};

enum ToolbarMode : u32 {
    TOOLBAR_MODE_SIMPLE_TEXTS = 0,
    TOOLBAR_MODE_IMAGES_AND_TEXTS = 1,
};
constexpr u32 TOOLBAR_MODE_COUNT = 2;

// The parameters section of the menubar and its buttons.
constexpr char16_t TOOLBAR_MENUBAR_SECTION[] = u"MENUBAR";

// The ids of the button container's children.
enum ToolbarButtonId : i32 {
    TOOLBAR_BUTTON_MENUBAR = -1,
    TOOLBAR_BUTTON_OBJECTIVE = 0,
    TOOLBAR_BUTTON_OBJECTIVE_INACTIVE = 1,
    TOOLBAR_BUTTON_ZOOM = 2,
    TOOLBAR_BUTTON_ZOOM_INACTIVE = 3,
    TOOLBAR_BUTTON_PAUSE = 4,
};
constexpr u32 TOOLBAR_BUTTON_COUNT = 5;

// One entry of the strip: count units of one object, named by its string id.
// Made with new and freed with delete by the toolbar that lists it.
struct ToolbarItem {
    u32 m_nCount;
    u8 m_bShown;  // given a place in the strip at least once
    u32 m_nItemId;
    u16 m_nScreen;  // level whose silhouette holds the picture
    u16 m_nSubset;  // the picture's subset of that silhouette
    f32 m_fTextWidth;
    f32 m_fTextHeight;
    f32 m_fPictureWidth;  // reference size, times the screen ratio on screen
    f32 m_fPictureHeight;
    u32 m_nState;  // ToolbarItemState
    f32 m_fAnimation;
    f32 m_fOffset;
    f32 m_fSlide;
};

struct ToolbarModeRecord {
    f32 m_fHeight;
    u32 m_nBarColor;
    u32 m_nTextColor;
};

class CToolbar : public CManagedObject {
public:
    explicit CToolbar(WorldContext* context);
    // Frees the drag tracker and the records still listed.
    ~CToolbar() override;
    CToolbar(const CToolbar&) = delete;
    CToolbar& operator=(const CToolbar&) = delete;

    // Reads the "TOOLBAR", "MENUBAR" and "SWITCH" keys, loads the textures and
    // builds the menubar, fill quad, frame, buttons, switch and drag tracker.
    // ERR_FAIL at the first piece that cannot be made, or when the menubar or
    // switch front name lacks its ".WxH" size; what was built goes with Release.
    Result Init() override;
    // Destroys every piece, frees the records; the record count becomes 0.
    Result Release() override;
    // The entry pass, the scroll of the first entry and the open ratio.
    void Update() override;

    // 0 text mode, 1 images mode; lays the strip out again. ERR_FAIL (nothing
    // changed) for any other mode.
    virtual Result SetMode(u32 mode);
    // The strip's height in the current mode.
    f32 GetStripHeight() const;
    // The switch counts while the world's second state flag is clear and the level shows it.
    bool HasSwitch() const;

    // Drawing, in the world's draw order.
    virtual void DrawBar();
    virtual void DrawFrame();
    virtual void DrawButtons();
    virtual void DrawHandle();
    // The help pages' pieces: the switch clipped to its size, centred at height y.
    virtual void DrawHandleAt(f32 y, bool on);
    virtual void DrawButtonFrame0(const f32* position);
    virtual void DrawButtonFrame1(const f32* position);
    virtual void DrawButtonFrame2(const f32* position);
    virtual void DrawButtonFrame3(const f32* position);
    virtual void DrawButtonFrame4(const f32* position);
    // A language string centred across the screen above the strip.
    virtual void DrawLabel(u32 stringId);

    // Input, from the world's mouse routing; ERR_FAIL means "not the toolbar's".
    virtual void UpdateButtonStates();
    virtual Result OnClick();
    virtual Result TestPoint(f32 x, f32 y);
    virtual Result OnMouseDown(f32 x, f32 y);
    virtual Result OnMouseMove(f32 x, f32 y, const f32* delta);
    virtual Result OnMouseUp(f32 x, f32 y);
    virtual bool IsOpen() const;
    // Opens or closes; unless keepRatio the ratio jumps to 1 (open) or 0
    // (closed); with effect the switch bursts particles.
    virtual void SetClosed(bool closed, bool keepRatio, bool effect);

    // The list (ToolbarItems.cpp).
    void AddItem(u32 itemId, u16 screen, u16 subset, const f32* size, bool fadeIn);
    // True when the list is now empty or its last record is leaving.
    bool RemoveItem(u32 itemId, u32 unused1, u32 unused2, bool animate);
    void HighlightItem(u32 itemId, u32 unused1, u32 unused2);
    bool GetItemFlag(u32 itemId, u32 unused1, u32 unused2);
    u32 GetTotalItemCount();
    bool IsEmpty(bool ignoreLeaving);
    void RemoveAllItems();
    void LayoutItem(ToolbarItem* item, bool slide);
    // Lays every item out again, as after a change of language.
    virtual void LayoutAllItems();
    void ResetScroll();
    // The entry pass of Update: places, animates, counts and queues the entries.
    void UpdateItems();
    void DrawItems();
    Result SaveToProfile(CStream* stream);
    Result LoadFromProfile(CStream* stream, u32 version);

    // The world this toolbar belongs to, or null outside a game world.
    GameContext* GetWorld() const;
    // The point lies on the strip: right of the menubar and not above the strip's top.
    bool IsOnStrip(f32 x, f32 y) const;
    // The point lies in the switch's column while the switch is present.
    bool IsOnSwitch(f32 x) const;

    u32 m_nFadeColor = 0xFFFF0000u;
    f32 m_fFadeInSpeed = 0.1f;
    f32 m_fRenderSpeed = 0.1f;
    f32 m_fHighlightSpeed = 0.1f;
    f32 m_fFadeOutSpeed = 0.1f;
    f32 m_fEntrySpeedFactor = 1.0f;
    C3DObject* m_pBar = nullptr;
    CDialogFrame* m_pFrame = nullptr;
    ToolbarModeRecord m_aModes[TOOLBAR_MODE_COUNT] = {};
    u32 m_nMode = 2;  // none until Init
    f32 m_fBorderHeight = 0.0f;
    C3DObject* m_pMenubar = nullptr;
    f32 m_fMenubarWidth = 0.0f;
    C3DObject* m_pButtons = nullptr;
    C3DObject* m_pSwitch = nullptr;
    f32 m_vSwitchPos[3] = {};
    f32 m_fSwitchHalfWidth = 0.0f;
    f32 m_fSwitchHalfHeight = 0.0f;
    f32 m_fSwitchTravel = 0.0f;
    f32 m_fOpenRatio = 1.0f;
    u8 m_bOpen = 1;
    // ToolbarItem pointers, owned.
    CFIFOList m_listItems;
    u32 m_nItemCount = 0;
    f32 m_fStartX = 0.0f;
    f32 m_fSeparatorX = 0.0f;
    f32 m_fAvailableWidth = 0.0f;
    f32 m_fFullWidth = 0.0f;
    u8 m_bAnimateLastRemoval = 1;
    u32 m_nMaxShown = 0;
    u8 m_bCentred = 0;
    u32 m_nStayingCount = 0;
    u8 m_bDragging = 0;
    f32 m_fScroll = 0.0f;
    CInertiaPosition* m_pDrag = nullptr;
    f32 m_fMarqueeTime = 0.0f;
    u32 m_nMarqueeState = 0;
    f32 m_fScrollHold = 0.0f;
    C3DContainer* m_pButtonContainer = nullptr;

private:
    // A texture name whose ".WxH" part gives its size (read into the
    // context's scratch text); ERR_FAIL, with the key and the name in the
    // context's last error text, when the part is missing.
    Result ReadSizedName(const char16_t* section, const char16_t* key, const char16_t* def, i32* size);
    Result BuildButtonContainer(f32 buttonWidth);
    void UpdateMarquee(f32 frameRatio, f32 low);
    void DrawButtonFrame(u32 frame, const f32* position);
};
