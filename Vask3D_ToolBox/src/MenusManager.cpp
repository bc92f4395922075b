/*
 * Builds menu dialogs out of 3D engine containers and handles the input that drives them. Init
 * makes the textured slider quad, and CreateContainers makes a quad object with one subset per
 * decoration plus a hidden container of navigation buttons. OpenDialog rebuilds the dialog
 * container from the elements GetDialogElements returns. SizeFrames first measures every text to
 * size the shared panel and button frames. Each element then gets a frame object, an optional
 * shadow, a label, optional slider steps and decorations, and PlaceInRow stacks it in rows of one
 * to three columns. Other methods render these containers, read the pressed navigation button,
 * turn the mouse x into a slider value and append typed characters to the single editable label.
 */
#include "Vask3D_ToolBox/MenusManager.h"

#include <algorithm>
#include <bit>

#include "Vask3D/3DObject.h"
#include "Vask3D/AudioEngine.h"
#include "Vask3D_ToolBox/AutoLoad.h"
#include "Vask3D_ToolBox/DialogFrame.h"
#include "Vask3D_ToolBox/Font.h"
#include "Vask3D_ToolBox/ManagedWorld.h"
#include "Vask3D_ToolBox/SoundsManager.h"
#include "Vask3D_ToolBox/StringsManager.h"
#include "VaskUtils/Format.h"
#include "VaskUtils/Memory.h"
#include "VaskUtils/Stream.h"
#include "VaskUtils/UtilsString.h"
#include "platform/Shell.h"
#include "platform/Window.h"
#include "ToolBoxEngine.h"

namespace {

// Object kinds and render flags shared by the slider quad made in Init and the decoration quads
// made in CreateContainers, so both are drawn the same way.
constexpr u32 kQuadKinds = OBJECT_SCREEN | OBJECT_INDEX16 | OBJECT_DYNAMIC;
constexpr u32 kQuadRender =
    RENDER_TINT | RENDER_TEXTURE | RENDER_STATE_BLOCK | RENDER_COLOR_MATERIAL | RENDER_ALPHA | RENDER_LIGHTS;

// Key indices of the navigation keys.
constexpr u32 kKeySpace = 20;
constexpr u32 kKeyReturn = 26;
constexpr u32 kKeyBack = 27;

// Container ids of the navigation buttons, in the order of m_aNavButtons. Record i is given id
// kNavIds[i], so the two orders must stay in step.
constexpr u32 kNavIds[MENU_NAV_BUTTON_COUNT] = {NAV_CLOSE, NAV_CLOSE_EX, NAV_NEXT, NAV_NEXT_EX, NAV_PREV};

// Tints of a lit and an unlit slider step. The grey one also greys elements in state 1 and
// decorations that are flagged grey.
constexpr u32 kStepLit = 0xFFFFFFFFu;
constexpr u32 kStepGrey = 0xFF7F7F7Fu;

// The code the font draws for a character: the symbol table's entry when it has one.
char16_t Symbol(CStringsManager* strings, char16_t c) {
    // Without a table, or for codes at or past m_nSymbolCount, the character passes through
    // unchanged.
    if (strings && strings->m_pSymbols && c < strings->m_nSymbolCount) return strings->m_pSymbols[c];
    return c;
}

// Wraps source into destination (MENU_EDIT_TEXT_UNITS units) at width with the
// strings manager's break rules; without a font the text is copied unwrapped.
void WrapText(CManagedWorld* world, const TextStyle& style, const char16_t* source, char16_t* destination,
              u16 width, bool keep) {
    // The strings manager may be absent while a font exists; FitText then gets null break-rule
    // strings.
    CStringsManager* strings = world ? world->m_pStringsManager : nullptr;
    if (!world || !world->m_pFont) {
        StringCopy(destination, MENU_EDIT_TEXT_UNITS, source);
        return;
    }
    // The space is passed as its symbol code because the texts hold symbol codes. keep is passed
    // through to the font.
    world->m_pFont->FitText(style.m_fCharWidth, style.m_fCharHeight, source, destination, MENU_EDIT_TEXT_UNITS,
                            width, Symbol(strings, u' '), strings ? strings->m_szNoLineEnd : nullptr,
                            strings ? strings->m_szNoLineStart : nullptr, keep);
}

// Width and height of a text at the given size; nothing without a font.
void Measure(CManagedWorld* world, const char16_t* text, const TextStyle& style, f32* size) {
    // Zeroed first so that callers read a 0 by 0 size when there is no font. The buffer has three
    // entries because the font writes a third value.
    size[0] = size[1] = size[2] = 0.0f;
    if (world && world->m_pFont) world->m_pFont->MeasureText(size, text, style.m_fCharWidth, style.m_fCharHeight);
}

// The four decorations of an element, in the order they are built.
constexpr u32 kDecorations[4] = {MENU_DECORATION_LEFT, MENU_DECORATION_RIGHT, MENU_DECORATION_INNER_LEFT,
                                 MENU_DECORATION_INNER_RIGHT};

constexpr u32 kOpaqueWhite = 0xFFFFFFFFu;
constexpr u32 kShadowColour = 0x40000000u;
constexpr u32 kInactiveColour = 0xAF7F7F7Fu;

// What the frames start from before any text is measured: the smallest
// positive normal float, so that an empty kind still builds a frame.
constexpr f32 kSmallestWidth = std::bit_cast<f32>(0x00800000u);
// Gap between an outer decoration and the frame, per unit of virtual width.
constexpr f32 kOuterGap = std::bit_cast<f32>(0x3D47E282u);
// Half the distance between the centres of two columns, per half frame width.
constexpr f32 kTwoColumnSpread = std::bit_cast<f32>(0x3F89999Au);
// A slider has 11 steps, numbered 0 to 10. Step heights grow in elevenths.
constexpr f32 kEleventh = 1.0f / 11.0f;

}  // namespace

CMenusManager::CMenusManager(WorldContext* context) : CManagedObject(context) {}

// Release frees the table and nulls the pointer, so destroying the object after Release does not
// free it a second time.
CMenusManager::~CMenusManager() {
    if (m_pCommonsTable) MemFree(m_pCommonsTable);
    m_pCommonsTable = nullptr;
}

// m_fSliderHalfWidth and m_fSliderHalfHeight must be set before this call, because the four
// vertices (UVs 0..1, a two-triangle strip) are fixed here. The texture name comes from
// MENU_DIALOG/BUTTONS_SLIDER_TEXTURE_FILE_NAME, with buttons.slider.png as the default. A missing
// engine, a failed object creation or a failed texture load gives ERR_FAIL; the object stays in
// place for Release.
Result CMenusManager::Init() {
    C3DEngine* engine = ToolBoxEngine(m_pContext);
    m_pSliderObject = engine ? engine->CreateObject(kQuadKinds, kQuadRender) : nullptr;
    if (!m_pSliderObject) return ERR_FAIL;
    C3DObject* o = m_pSliderObject;
    o->Create(1, 4, 4);
    o->Lock();
    const f32 hw = m_fSliderHalfWidth;
    const f32 hh = m_fSliderHalfHeight;
    o->SetVertex(0, -hw, -hh, 0, 0xFFFFFFFFu, 0, 0, 0, 0, 0, 0);
    o->SetVertex(1, hw, -hh, 0, 0xFFFFFFFFu, 1, 0, 0, 0, 0, 0);
    o->SetVertex(2, -hw, hh, 0, 0xFFFFFFFFu, 0, 1, 0, 0, 0, 0);
    o->SetVertex(3, hw, hh, 0, 0xFFFFFFFFu, 1, 1, 0, 0, 0, 0);
    o->SetSubsetRecord(0, 0, 4, 0, 4, 2, PRIMITIVE_TRIANGLE_STRIP, CULL_CCW, -1);
    o->FillIndexRange(0, 4);
    o->Unlock(1);
    CManagedWorld* world = ManagedWorldOf(m_pContext);
    const u8 source = world ? static_cast<u8>(ResourceTextureSource(world->m_nResourceMode)) : 0;
    const Result r = AutoLoad3DObjectOneTextureFromParam(
        source, o, 1, 0x52, 0, 0, u"MENU_DIALOG", u"BUTTONS_SLIDER_TEXTURE_FILE_NAME", u"buttons.slider.png",
        m_pContext->m_pParamsGame, m_pContext);
    return r < 0 ? ERR_FAIL : ERR_OK;
}

// Must run before OpenDialog, which uses m_pButtonsObject for every decoration and shadow
// decoration.
Result CMenusManager::CreateContainers(u32 count) {
    C3DEngine* engine = ToolBoxEngine(m_pContext);
    m_pButtonsObject = engine ? engine->CreateObject(kQuadKinds, kQuadRender) : nullptr;
    if (!m_pButtonsObject) return ERR_FAIL;
    C3DObject* o = m_pButtonsObject;
    // count quads of four vertices each; the range for subset i starts at 4*i.
    o->Create(count, 4 * count, 4 * count);
    o->Lock();
    for (u32 i = 0; i < count; ++i) {
        o->SetSubsetRecord(i, 4 * i, 4, 4 * i, 4, 2, PRIMITIVE_TRIANGLE_STRIP, CULL_CCW, -1);
        o->FillIndexRange(4 * i, 4);
    }
    o->Unlock(0);
    m_pNavContainer = engine->CreateContainer(static_cast<u32>(-1), 0);
    if (!m_pNavContainer) return ERR_FAIL;
    // Every navigation button gets a square hit rectangle of 1.5 normal button half widths on each
    // side. It sits at the position already stored in its record.
    const f32 extent = 1.5f * m_fNormalButtonHalfWidth;
    const f32 rect[4] = {extent, extent, extent, extent};
    for (u32 i = 0; i < MENU_NAV_BUTTON_COUNT; ++i) {
        MenuNavRecord& r = m_aNavButtons[i];
        C3DContainer* button = engine->CreateContainerObject(kNavIds[i], 1);
        // Stored before the null check, so the record of a failing button holds null. The buttons
        // made before it stay attached to m_pNavContainer.
        r.m_pContainer = button;
        if (!button) return ERR_FAIL;
        SetNavButtonTexture(kNavIds[i], button);
        button->SetPosition(r.x, r.y, r.z);
        button->SetRect(rect);
        m_pNavContainer->AddChild(button, 1);
    }
    // Hidden until ShowNavButtons makes buttons visible.
    m_pNavContainer->SetVisible(0);
    return ERR_OK;
}

// Frames are released and then deleted. Engine objects are destroyed only while an engine exists,
// but every pointer is nulled either way.
Result CMenusManager::Release() {
    for (CDialogFrame** frame : {&m_pPanelFrame, &m_pButtonFrame}) {
        if (!*frame) continue;
        (*frame)->Release();
        delete *frame;
        *frame = nullptr;
    }
    if (C3DEngine* engine = ToolBoxEngine(m_pContext)) {
        if (m_pButtonsObject) engine->DestroyObject(m_pButtonsObject);
        if (m_pSliderObject) engine->DestroyObject(m_pSliderObject);
        if (m_pDialogContainer) engine->DestroyContainer(m_pDialogContainer);
        if (m_pNavContainer) engine->DestroyContainer(m_pNavContainer);
    }
    m_pButtonsObject = nullptr;
    m_pSliderObject = nullptr;
    m_pDialogContainer = nullptr;
    // The edit label and the navigation records are only nulled, not destroyed separately: they
    // are children of the containers destroyed above.
    m_pEditContainer = nullptr;
    m_pNavContainer = nullptr;
    for (MenuNavRecord& r : m_aNavButtons) r.m_pContainer = nullptr;
    if (m_pCommonsTable) MemFree(m_pCommonsTable);
    m_pCommonsTable = nullptr;
    return ERR_OK;
}

void CMenusManager::Update() {
    // The command is cleared every frame, so a command set between two Updates lasts until the
    // next one.
    m_nCommand = -1;
    if (m_pDialogContainer) m_pDialogContainer->UpdateTransform();
}

void CMenusManager::Draw() {
    if (m_pDialogContainer) m_pDialogContainer->Render(0);
}

void CMenusManager::HideNavButtons() {
    if (m_pNavContainer) m_pNavContainer->SetVisible(0);
}

// Only makes buttons visible and never hides any, so HideNavButtons must come first to clear a
// previous set. For example, prev=1, close=1 shows NAV_PREV and NAV_CLOSE, while next=1, close=1
// shows NAV_NEXT and NAV_CLOSE_EX.
void CMenusManager::ShowNavButtons(u8 prev, u8 next, u8 close, u8 closeEx) {
    if (!m_pNavContainer) return;
    auto show = [this](u32 id) {
        if (C3DContainer* c = m_pNavContainer->FindById(id)) c->SetVisible(1);
    };
    if (prev) show(NAV_PREV);
    if (next) show(NAV_NEXT);
    if (close || closeEx) show(next || closeEx ? NAV_CLOSE_EX : NAV_CLOSE);
}

void CMenusManager::UpdateButtons() {
    if (m_pNavContainer) m_pNavContainer->UpdateTransform();
}

void CMenusManager::DrawButtons() {
    if (m_pNavContainer) m_pNavContainer->Render(0);
}

// Gives a decoration's offset from the element's centre. Outer decorations sit a gap m beyond
// either frame edge at centre height. Inner ones sit g inside the edge at (k-1)*halfH. For
// example, with halfW 100, g 10, k 0.5 and halfH 20, inner left lands at (-90, -10). The default
// case covers INNER_RIGHT and any other bit.
void CMenusManager::DecorationPlace(u32 bit, f32 halfW, f32 halfH, f32* out) const {
    const f32 m = kOuterGap * static_cast<f32>(m_pContext->m_nVirtualWidth);
    const f32 g = m_fSmallButtonBorderX * m_fFrameBorder;
    const f32 k = m_fSmallButtonBorderY;
    out[2] = 0.0f;
    switch (bit) {
        case MENU_DECORATION_LEFT:
            out[0] = -(m + halfW);
            out[1] = 0.0f;
            break;
        case MENU_DECORATION_RIGHT:
            out[0] = m + halfW;
            out[1] = 0.0f;
            break;
        case MENU_DECORATION_INNER_LEFT:
            out[0] = g - halfW;
            out[1] = (k - 1.0f) * halfH;
            break;
        default:
            out[0] = halfW - g;
            out[1] = (k - 1.0f) * halfH;
            break;
    }
}

// What the steps of OpenDialog share: the engine and text styles, the text
// buffers, the column the elements hang in and where the next row goes.
struct CMenusManager::DialogBuild {
    C3DEngine* engine = nullptr;
    CManagedWorld* world = nullptr;
    CStringsManager* strings = nullptr;
    const TextStyle* menu = nullptr;
    const TextStyle* game = nullptr;
    f32 fw = 0.0f, fh = 0.0f;  // menu character size
    f32 hw = 0.0f, hh = 0.0f;  // slider step half size
    f32 vw = 0.0f, vh = 0.0f;  // virtual screen
    char16_t lineSeparator = u'|';
    // Scratch buffers reused for each element; their contents do not carry from one element to the
    // next.
    char16_t text[MENU_EDIT_TEXT_UNITS] = {};
    char16_t wrapped[MENU_EDIT_TEXT_UNITS] = {};
    // The widest slider label, set by SizeFrames. AddSliderSteps uses it to shift the steps past
    // the text.
    f32 widestSlider = 0.0f;
    // All element frames hang in this container. OpenDialog moves it vertically at the end to
    // centre the rows.
    C3DContainer* column = nullptr;
    // Row placement: the current row's y, the previous frame's height, the column in the row.
    f32 y = 0.0f;
    f32 previousHeight = 0.0f;
    // The index of the current column within the row, from 0 to nColumns-1.
    u8 c = 0;
};

// The frame of one element, its half sizes and the container that shows it.
struct CMenusManager::DialogElement {
    const MenuElement* e = nullptr;
    CDialogFrame* frame = nullptr;
    f32 halfW = 0.0f, halfH = 0.0f;
    // nAltId, unless it is -1; then nId.
    u32 id = 0;
    C3DContainerObject* object = nullptr;
};

// Rebuilds the dialog from scratch on every call. The dialog number, the command and the edit
// label are reset before any check, so they hold even when the build stops early because frames or
// the engine are missing. SizeFrames must run before BuildElement, which reads the sizes of the
// frames it built.
void CMenusManager::OpenDialog(i32 dialog, u32 parameter) {
    m_nDialog = dialog;
    m_nCommand = -1;
    m_pEditContainer = nullptr;
    if (!m_pPanelFrame || !m_pButtonFrame) return;
    DialogBuild b;
    b.engine = ToolBoxEngine(m_pContext);
    if (!b.engine) return;
    u32 count = 0;
    const MenuElement* elements = GetDialogElements(&count);
    // With no element list the count is 0. The frames are then sized from kSmallestWidth and the
    // column stays empty.
    if (!elements) count = 0;
    StartDialogBuild(b);

    SizeFrames(b, elements, count);
    if (!StartDialogContainer(b)) return;
    for (u32 i = 0; i < count; ++i) {
        DialogElement element;
        if (!BuildElement(b, elements[i], element)) {
            // A container the engine cannot make leaves an empty dialog rather than half of one.
            b.engine->DestroyContainerChildren(m_pDialogContainer);
            m_pEditContainer = nullptr;
            return;
        }
        PlaceInRow(b, element, elements, count, i);
    }

    // Parameter 1 puts the last row at vh minus twice the spacing. Otherwise the midpoint of the
    // first row (y 0) and the last row lands at GetButtonScale()*vh. For example, vh 480, scale
    // 0.5 and last y 200 give a column at 140, so the rows span 140..340 around 240.
    if (parameter == 1) {
        b.column->SetPosition(0.0f, (b.vh - b.y) - 2.0f * b.vh * m_fButtonSpacing, 0.0f);
    } else {
        b.column->SetPosition(0.0f, GetButtonScale() * b.vh - b.y / 2.0f, 0.0f);
    }
    SetNavButtons(m_pDialogContainer);
    m_pDialogContainer->UpdateTransform();
}

void CMenusManager::StartDialogBuild(DialogBuild& b) const {
    // Without a world, every size read from this style is zero.
    static const TextStyle kNoStyle = {0.0f, 0.0f, 0xFFFFFFFFu};
    b.world = ManagedWorldOf(m_pContext);
    b.strings = b.world ? b.world->m_pStringsManager : nullptr;
    b.menu = b.world ? &b.world->m_MenuTextStyle : &kNoStyle;
    b.game = b.world ? &b.world->m_GameTextStyle : &kNoStyle;
    b.fw = b.menu->m_fCharWidth;
    b.fh = b.menu->m_fCharHeight;
    b.hw = m_fSliderHalfWidth;
    b.hh = m_fSliderHalfHeight;
    b.vw = static_cast<f32>(m_pContext->m_nVirtualWidth);
    b.vh = static_cast<f32>(m_pContext->m_nVirtualHeight);
    // Mapped through the symbol table because the element texts hold symbol codes.
    b.lineSeparator = Symbol(b.strings, u'|');
}

// SizeFrames reads with mode 1 and AddLabel with mode 0. AddLabel treats a result of 0 or more as
// marking an editable text.
i32 CMenusManager::ReadElementText(DialogBuild& b, const MenuElement& e, u32 mode) {
    // Terminated whatever the derived class wrote.
    b.text[0] = 0;
    const i32 r = GetElementText(&e, b.text, MENU_EDIT_TEXT_UNITS, mode);
    b.text[MENU_EDIT_TEXT_UNITS - 1] = 0;
    return r;
}

// Element kinds drive the sizing. Kind 1 widens the button frame. Kind 3 is wrapped to
// GetElementWidth and is at least its line count times the character height tall. Kind 4 marks a
// slider. Kind 2 makes both frames take the larger of the two widths. Every other kind widens the
// panel frame.
void CMenusManager::SizeFrames(DialogBuild& b, const MenuElement* elements, u32 count) {
    // Every button of a dialog takes the widest button text, every panel the
    // widest (and tallest) of the other texts.
    f32 widestButton = kSmallestWidth, widest = kSmallestWidth, tallest = kSmallestWidth;
    bool hasSlider = false, hasWide = false;
    for (u32 i = 0; i < count; ++i) {
        const MenuElement& e = elements[i];
        ReadElementText(b, e, 1);
        ReplaceChar(b.text, b.lineSeparator, u'\n');
        f32 size[3];
        if (e.nKind == 3) {
            b.wrapped[0] = 0;
            WrapText(b.world, *b.menu, b.text, b.wrapped, GetElementWidth(&e), false);
            Measure(b.world, b.wrapped, *b.menu, size);
            const f32 least = static_cast<f32>(GetElementLineCount(&e)) * b.fh;
            if (size[1] <= least) size[1] = least;
        } else {
            Measure(b.world, b.text, *b.menu, size);
        }
        if (e.nKind == 4) {
            b.widestSlider = std::max(b.widestSlider, size[0]);
            hasSlider = true;
        } else if (e.nKind == 2) {
            hasWide = true;
        }
        if (e.nKind == 1) {
            widestButton = std::max(widestButton, size[0]);
        } else {
            widest = std::max(widest, size[0]);
            tallest = std::max(tallest, size[1]);
        }
    }
    if (hasSlider) {
        // Makes room for the steps beside the label. For example, hw 4 and a widest text of 100
        // give 47*4+100 = 288.
        widest = b.hw * 44.0f + b.hw * 3.0f + widest;
        // With a slider, the panel height comes only from the step and character heights, not from
        // the measured texts.
        tallest = std::max(3.0f * b.hh, b.fh);
    }
    const f32 panelWidth = hasWide ? std::max(widest, widestButton) : widest;
    const f32 buttonWidth = hasWide ? std::max(widest, widestButton) : widestButton;
    f32 outRect[4];
    // The panel frame gets extra height of half the character height times the ratio. The button
    // frame is only the character height times the ratio tall.
    m_pPanelFrame->BuildGeometry(outRect, panelWidth + b.fw * m_fFrameWidthRatio,
                                 tallest + 0.5f * b.fh * m_fFrameHeightRatio, m_fFrameBorder, kOpaqueWhite, 0);
    m_pButtonFrame->BuildGeometry(outRect, buttonWidth + b.fw * m_fFrameWidthRatio, b.fh * m_fFrameHeightRatio,
                                  m_fFrameBorder, kOpaqueWhite, 0);
}

// Reuses an existing root, which drops its old children (including the old column and edit label).
// A failed column leaves the root empty and returns false.
bool CMenusManager::StartDialogContainer(DialogBuild& b) {
    if (!m_pDialogContainer) {
        m_pDialogContainer = b.engine->CreateContainer(static_cast<u32>(-1), 0);
        if (!m_pDialogContainer) return false;
    } else {
        b.engine->DestroyContainerChildren(m_pDialogContainer);
    }
    b.column = b.engine->CreateContainer(static_cast<u32>(-1), 0);
    if (!b.column) {
        b.engine->DestroyContainerChildren(m_pDialogContainer);
        m_pEditContainer = nullptr;
        return false;
    }
    m_pDialogContainer->AddChild(b.column, 1);
    return true;
}

// Returns null when the engine cannot make the container; every caller turns that into a failed
// build.
C3DContainerObject* CMenusManager::MakeObject(DialogBuild& b, u32 id, C3DDrawable* object) {
    auto* c = static_cast<C3DContainerObject*>(b.engine->CreateContainerObject(id, 0));
    if (c) c->SetObject(object);
    return c;
}

// Centres the frame horizontally at vw/2; PlaceInRow later moves it. The shadow is added before
// the label, steps and decorations, so it comes first among the frame's children. Elements in
// state 2 get no hit rectangle and the inactive tint, and state 1 is greyed.
bool CMenusManager::BuildElement(DialogBuild& b, const MenuElement& e, DialogElement& element) {
    element.e = &e;
    element.frame = e.nKind == 1 ? m_pButtonFrame : m_pPanelFrame;
    element.halfW = element.frame->m_fWidth * 0.5f;
    element.halfH = element.frame->m_fHeight * 0.5f;
    element.id = e.nAltId == -1 ? e.nId : static_cast<u32>(e.nAltId);
    element.object = MakeObject(b, element.id, element.frame);
    if (!element.object) return false;
    if (e.nState != 2) {
        const f32 rect[4] = {element.halfW, element.halfH, element.halfW, element.halfH};
        element.object->SetRect(rect);
    }
    element.object->SetPosition(b.vw / 2.0f, 0.0f, 0.0f);
    b.column->AddChild(element.object, 1);

    if (e.nOffsetKey != 0 && !AddShadow(b, element)) return false;
    if (!AddLabel(b, element)) return false;
    if (e.nKind == 4 && !AddSliderSteps(b, element)) return false;
    if (!AddDecorations(b, element)) return false;
    if (e.nState == 1) element.object->SetColor(kStepGrey, 1, kOpaqueWhite);
    if (e.nState == 2) element.object->SetColor(kInactiveColour, 1, kOpaqueWhite);
    return true;
}

// Returns null on failure so the caller can stop the build. Shadow decorations pass id -1 and the
// shadow tint.
C3DContainerObject* CMenusManager::AddDecoration(DialogBuild& b, const DialogElement& element, u32 decorationId,
                                                 u32 bit, const f32* offset, u32 colour) {
    // A decoration quad at its place beside the frame, moved by offset and
    // tinted (white leaves it as made).
    f32 place[3];
    DecorationPlace(bit, element.halfW, element.halfH, place);
    C3DContainerObject* d = MakeObject(b, decorationId, m_pButtonsObject);
    if (!d) return d;
    d->SetPosition(place[0] + offset[0], place[1] + offset[1], place[2] + offset[2]);
    d->SetColor(colour, 1, kOpaqueWhite);
    SetElementTexture(bit, element.e, d);
    element.object->AddChild(d, 1);
    return d;
}

// A copy of the frame in the shadow tint, shifted by the offset GetElementOffset gives for
// nOffsetKey (zero when it gives none). Each enabled decoration gets a shadow shifted by the same
// kind of offset.
bool CMenusManager::AddShadow(DialogBuild& b, const DialogElement& element) {
    const MenuElement& e = *element.e;
    f32 offset[3] = {};
    const f32* off = GetElementOffset(offset, e.nOffsetKey);
    if (!off) off = offset;
    C3DContainerObject* copy = MakeObject(b, static_cast<u32>(-1), element.frame);
    if (!copy) return false;
    copy->SetColor(kShadowColour, 1, kOpaqueWhite);
    copy->SetPosition(off[0], off[1], off[2]);
    element.object->AddChild(copy, 1);
    for (u32 bit : kDecorations) {
        if (!(e.nLayoutFlags & bit)) continue;
        off = GetElementOffset(offset, e.nOffsetKey);
        if (!AddDecoration(b, element, static_cast<u32>(-1), bit, off ? off : offset, kShadowColour)) return false;
    }
    return true;
}

// An editable text is kept in m_szEditText and shown with the cursor symbol appended, and the
// label becomes m_pEditContainer. If several elements are editable, the last one wins. Kind 3 text
// is wrapped with the game style.
bool CMenusManager::AddLabel(DialogBuild& b, const DialogElement& element) {
    const MenuElement& e = *element.e;
    auto* label = static_cast<C3DContainerText*>(b.engine->CreateContainerText(static_cast<u32>(-1), 0));
    if (!label) return false;
    label->SetDrawFunction(m_pfnDrawText);
    label->SetDrawContext(b.world);
    label->SetScale(b.fw, b.fh);
    label->SetParam1(3);  // centred on both axes
    const i32 edit = ReadElementText(b, e, 0);
    if (edit >= 0) {
        StringCopy(m_szEditText, MENU_EDIT_TEXT_UNITS, b.text);
        FormatString(b.text, MENU_EDIT_TEXT_UNITS, u"%s%c", m_szEditText, Symbol(b.strings, u'_'));
        m_pEditContainer = label;
    }
    if (e.nKind == 3) {
        const u16 width = GetElementWidth(&e);
        // The wrap width is kept in Param2, so that RefreshEdit wraps typed text the same way.
        if (m_pEditContainer) m_pEditContainer->SetParam2(width);
        b.wrapped[0] = 0;
        WrapText(b.world, *b.game, b.text, b.wrapped, width, false);
        StringCopy(b.text, MENU_EDIT_TEXT_UNITS, b.wrapped);
    }
    // Separators are turned into line breaks only after wrapping.
    ReplaceChar(b.text, b.lineSeparator, u'\n');
    label->SetText(b.text);
    element.object->AddChild(label, 1);
    // A slider's text stands left of its steps.
    if (e.nKind == 4) label->SetPosition(-22.0f * b.hw, 0.0f, 0.0f);
    return true;
}

bool CMenusManager::AddSliderSteps(DialogBuild& b, const DialogElement& element) {
    const MenuElement& e = *element.e;
    const f32 value = GetElementValue(&e);
    const f32 hw = b.hw, hh = b.hh;
    for (u32 step = 0; step <= 10; ++step) {
        C3DContainerObject* quad = MakeObject(b, 1000 * (e.nId + 1) + step, m_pSliderObject);
        if (!quad) return false;
        quad->SetSubset(0);
        element.object->AddChild(quad, 1);
        const f32 s = static_cast<f32>(step);
        const f32 f = s * kEleventh * 0.75f + 0.25f;
        quad->Identity();
        quad->SetPosition(6.0f * hw + 4.0f * s * hw - 22.0f * hw + b.widestSlider / 2.0f, (0.85f - f) * hh, 0.0f);
        quad->ScaleXYZ(1.0f, f, 1.0f);
        // A value of -1 leaves every step grey. Otherwise step 0 is always lit and step s is lit
        // when (s-1)*0.1 < value. For example, 0.35 lights steps 0 to 4.
        const bool lit = value != -1.0f && (step == 0 || (s - 1.0f) * 0.1f < value);
        quad->SetColor(lit ? kStepLit : kStepGrey, 1, kOpaqueWhite);
    }
    return true;
}

// For each decoration bit: bit<<4 gives it a hit rectangle (except in state 2), and bit<<8 greys
// it. Its id is the element id OR the bit, so each decoration can be told apart from its frame.
bool CMenusManager::AddDecorations(DialogBuild& b, const DialogElement& element) {
    const MenuElement& e = *element.e;
    for (u32 bit : kDecorations) {
        if (!(e.nLayoutFlags & bit)) continue;
        static constexpr f32 kNoOffset[3] = {};
        C3DContainerObject* d = AddDecoration(b, element, element.id | bit, bit, kNoOffset, kOpaqueWhite);
        if (!d) return false;
        if (e.nState != 2 && (e.nLayoutFlags & (bit << 4))) {
            const bool outer = bit == MENU_DECORATION_LEFT || bit == MENU_DECORATION_RIGHT;
            // Outer decorations get a normal button's half width; inner ones get two small button
            // half widths.
            const f32 extent = outer ? m_fNormalButtonHalfWidth : 2.0f * m_fSmallButtonHalfWidth;
            const f32 rect[4] = {extent, extent, extent, extent};
            d->SetRect(rect);
        }
        if (e.nLayoutFlags & (bit << 8)) d->SetColor(kStepGrey, 1, kOpaqueWhite);
    }
    return true;
}

void CMenusManager::PlaceInRow(DialogBuild& b, const DialogElement& element, const MenuElement* elements,
                               u32 count, u32 i) {
    const MenuElement& e = *element.e;
    f32 x = 0.0f;
    // Two columns sit at minus and plus halfW*kTwoColumnSpread. Three columns sit at -2.5, 0 and
    // +2.5 halfW. Any other count resets the column to 0.
    if (e.nColumns == 2) {
        x = (b.c == 0 ? -1.0f : 1.0f) * element.halfW * kTwoColumnSpread;
    } else if (e.nColumns == 3) {
        x = static_cast<f32>(static_cast<i32>(b.c) - 1) * element.halfW * 2.5f;
    } else {
        b.c = 0;
    }
    // A new row starts whenever the column is back at 0. It moves down by half of each frame
    // height plus the spacing: heights 40 and 60 with vh 480 and spacing 0.05 give 50+24 = 74.
    if (i > 0 && b.c == 0) {
        b.y = (element.frame->m_fHeight + b.previousHeight) * 0.5f + b.y + b.vh * m_fButtonSpacing;
    }
    element.object->Translate(x, b.y + e.fOffsetY, 0.0f);
    b.previousHeight = element.frame->m_fHeight;
    if (e.nColumns != 0) {
        b.c = static_cast<u8>((b.c + 1) % e.nColumns);
        // A change in column count on the next element ends the current row early.
        if (i + 1 < count && elements[i + 1].nColumns != e.nColumns) b.c = 0;
    }
}

void CMenusManager::LoadClickSound() {
    CManagedWorld* world = ManagedWorldOf(m_pContext);
    // 0xFFFF means no click sound. A failed AddSound sets that value.
    if (!world || !WorldAudioEngine(m_pContext) || m_nClickSound == 0xFFFF) return;
    if (!world->m_pSoundsManager || world->m_pSoundsManager->AddSound(m_nClickSound, 0) < 0) {
        m_nClickSound = 0xFFFF;
    }
}

void CMenusManager::PlayClickSound() {
    CManagedWorld* world = ManagedWorldOf(m_pContext);
    if (world && world->m_pSoundsManager) world->m_pSoundsManager->PlayListed(m_nClickSound);
}

// Reads the frame border and then the click sound id, in that order. A failed second read keeps
// the border already read.
Result CMenusManager::LoadFromStream(CStream* stream) {
    if (!stream || !stream->ReadF32(&m_fFrameBorder)) return ERR_FAIL;
    if (!stream->ReadU16(&m_nClickSound)) return ERR_FAIL;
    return ERR_OK;
}

// The same width for every element: the virtual width minus the popup text border.
u16 CMenusManager::GetElementWidth(const MenuElement* /*element*/) {
    CManagedWorld* world = ManagedWorldOf(m_pContext);
    const u16 border = world ? world->m_nPopupTextBorder : 0;
    return static_cast<u16>(m_pContext->m_nVirtualWidth - border);
}

u16 CMenusManager::GetElementLineCount(const MenuElement* /*element*/) { return 1; }

void CMenusManager::SetTextDrawFunction(ContainerDrawTextFn function) { m_pfnDrawText = function; }

f32 CMenusManager::GetFactor(u32 /*unused*/) { return m_fFrameBorder; }

// Picks the widest single character (the first one on ties) and writes count copies of it, cut
// down to fit maxWidth and then capacity-1. For example, width 12, count 10 and maxWidth 100 give
// 8 copies. A maxWidth of 0 means no limit. The scratch path buffer is overwritten.
void CMenusManager::GetWidestChar(char16_t* out, u32 capacity, u32 count, const char16_t* characters,
                                  f32 maxWidth) {
    if (!out || capacity == 0) return;
    out[0] = 0;
    CManagedWorld* world = ManagedWorldOf(m_pContext);
    const u32 length = static_cast<u32>(StringLength(characters));
    if (!world || !world->m_pFont || length == 0) return;
    char16_t* work = m_pContext->m_szScratchPath;
    const TextStyle& style = world->m_GameTextStyle;
    f32 widest = -1.0f;
    u32 w = 0;
    for (u32 i = 0; i < length; ++i) {
        FormatString(work, MAX_PATH_UNITS, u"%c", characters[i]);
        f32 size[3] = {};  // width, height and the 0 the font writes after them
        world->m_pFont->MeasureText(size, work, style.m_fCharWidth, style.m_fCharHeight);
        if (widest < size[0]) {
            widest = size[0];
            w = i;
        }
    }
    u32 n = count;
    if (maxWidth != 0.0f && widest > 0.0f && static_cast<f32>(count) * widest > maxWidth) {
        n = static_cast<u32>(maxWidth / widest);
    }
    if (n > capacity - 1) n = capacity - 1;
    for (u32 i = 0; i < n; ++i) out[i] = characters[w];
    out[n] = 0;
}

// The back key takes priority over space/return, which takes priority over the mouse. A click
// counts only if the press and the release hit the same navigation container, so dragging off a
// button cancels it.
u32 CMenusManager::GetPressedButton(u32 /*unused*/) {
    const WorldContext* ctx = m_pContext;
    if (ctx->m_aKeyPressed[kKeyBack]) return NAV_PREV;
    if (ctx->m_aKeyPressed[kKeySpace] || ctx->m_aKeyPressed[kKeyReturn]) return NAV_NEXT;
    if (ctx->m_aButtonReleased[0] && m_pNavContainer) {
        C3DContainer* a = m_pNavContainer->FindAt(ctx->m_vMousePressPos);
        C3DContainer* b = m_pNavContainer->FindAt(ctx->m_vMousePos);
        if (b && b == a) return b->GetId();
    }
    return MENU_NO_BUTTON;
}

// Lights steps 1 to v and greys the rest. Step 0 is left as it is.
void CMenusManager::ShowSteps(C3DContainer* slider, i32 v) {
    const u32 base = 1000 * slider->GetId() + 1000;
    for (i32 i = 1; i <= 10; ++i) {
        if (C3DContainer* step = slider->FindById(base + static_cast<u32>(i))) {
            step->SetColor(i <= v ? kStepLit : kStepGrey, 0, 0);
        }
    }
}

// Spreads the steps' bounds by one step width on each side and maps the mouse x onto 11 slots. For
// example, left 0, right 110 and mouse 47 give t 4.7, v 4, steps 1 to 4 lit and 0.4. Slot 11 gives
// 1.1, which is clamped to 1.0.
f32 CMenusManager::GetSliderValue(C3DContainer* slider) {
    if (!slider) return 0.0f;
    f32 bounds[4] = {};
    slider->GetChildrenBounds(bounds, CONTAINER_KIND_OBJECT);
    const f32 left = bounds[0] - 2.0f * m_fSliderHalfWidth;
    const f32 right = bounds[2] + 2.0f * m_fSliderHalfWidth;
    // A slider without steps has inverted or empty bounds: nothing to read.
    if (!(right > left)) {
        ShowSteps(slider, 0);
        return 0.0f;
    }
    const f32 t = (m_pContext->m_vMousePos[0] - left) / (right - left) * 11.0f;
    const i32 v = t <= 0.0f ? 0 : t >= 11.0f ? 11 : static_cast<i32>(t);
    ShowSteps(slider, v);
    if (v <= 0) return 0.0f;
    const f32 value = static_cast<f32>(v) * 0.1f;
    return value > 1.0f ? 1.0f : value;
}

f32 CMenusManager::ShowSliderValue(C3DContainer* slider, f32 value) {
    // NaN and negative values become 0, because the comparison fails for them.
    if (!(value > 0.0f)) value = 0.0f;
    if (value > 1.0f) value = 1.0f;
    if (slider) ShowSteps(slider, static_cast<i32>(value * 10.0f));
    return value;
}

// m_pEditContainer must be set. The text is copied to scratch first so that WrapText's source and
// destination never share a buffer.
void CMenusManager::RefreshEdit(bool keep) {
    CManagedWorld* world = ManagedWorldOf(m_pContext);
    CStringsManager* strings = world ? world->m_pStringsManager : nullptr;
    char16_t* work = m_pContext->m_szScratchPath;
    const u16 width = m_pEditContainer->GetParam2();
    if (width != 0 && world && world->m_pFont) {
        StringCopy(work, MAX_PATH_UNITS, m_szEditText);
        WrapText(world, world->m_MenuTextStyle, work, m_szEditText, width, keep);
    }
    FormatString(work, MAX_PATH_UNITS, u"%s%c", m_szEditText, Symbol(strings, u'_'));
    m_pEditContainer->SetText(work);
    m_pEditContainer->NotifyGroup();
}

Result CMenusManager::SetEditText(u8 maxLength, const char16_t* allowed) {
    const char16_t c = m_pContext->m_nLastChar;
    if (c == 0 || !m_pEditContainer || !allowed) return ERR_FAIL;
    const u32 n = static_cast<u32>(StringLength(m_szEditText));
    // Backspace (8) or delete (127) removes the last unit.
    if (c == 8 || c == 127) {
        if (n == 0) return ERR_FAIL;
        m_szEditText[n - 1] = 0;
        // What remains stays whole: a space now last is the player's, not a wrap's.
        RefreshEdit(true);
        return ERR_FAIL;
    }
    // Enter returns ERR_OK, the only path that does. Every other path returns ERR_FAIL, whether or
    // not the text changed.
    if (c == 10 || c == 13) return ERR_OK;
    // Adds a character only while under maxLength, with room in the buffer and the character in
    // allowed.
    if (n >= maxLength || n + 1 >= MENU_EDIT_TEXT_UNITS || allowed[0] == 0) return ERR_FAIL;
    bool found = false;
    for (const char16_t* p = allowed; *p; ++p) found = found || *p == c;
    if (!found) return ERR_FAIL;
    char16_t* work = m_pContext->m_szScratchPath;
    FormatString(work, MAX_PATH_UNITS, u"%c", c);
    CManagedWorld* world = ManagedWorldOf(m_pContext);
    // With font type 2, the typed character goes through SymbolsToText before it is appended.
    if (world && world->m_nFontType == 2 && world->m_pStringsManager) {
        world->m_pStringsManager->SymbolsToText(work);
    }
    StringAppend(m_szEditText, work);
    RefreshEdit(true);
    return ERR_FAIL;
}

// Asks the shell to open url without error UI. quit then posts a quit message to end the message
// loop.
void OpenUrl(const char16_t* url, u8 quit) {
    SHELLEXECUTEINFOW info = {};
    info.cbSize = 60;
    info.fMask = SEE_MASK_NOCLOSEPROCESS | SEE_MASK_FLAG_NO_UI;
    info.lpVerb = u"open";
    info.lpFile = url;
    info.nShow = SW_SHOW;
    ShellExecuteExW(&info);
    if (quit) PostQuitMessage(0);
}

u32 QueryPlatformState() { return 1; }
