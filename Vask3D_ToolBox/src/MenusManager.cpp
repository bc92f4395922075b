#include "Vask3D_ToolBox/MenusManager.h"

#include "Vask3D/3DObject.h"
#include "Vask3D/AudioEngine.h"
#include "Vask3D/AudioObject.h"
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

constexpr u32 kQuadKinds = OBJECT_SCREEN | OBJECT_INDEX16 | OBJECT_DYNAMIC;
constexpr u32 kQuadRender =
    RENDER_TINT | RENDER_TEXTURE | RENDER_STATE_BLOCK | RENDER_COLOR_MATERIAL | RENDER_ALPHA | RENDER_LIGHTS;

// Key indices of the navigation keys.
constexpr u32 kKeySpace = 20;
constexpr u32 kKeyReturn = 26;
constexpr u32 kKeyBack = 27;

constexpr u32 kNavIds[MENU_NAV_BUTTON_COUNT] = {NAV_CLOSE, NAV_CLOSE_EX, NAV_NEXT, NAV_NEXT_EX, NAV_PREV};

constexpr u32 kStepLit = 0xFFFFFFFFu;
constexpr u32 kStepGrey = 0xFF7F7F7Fu;

// The code the font draws for a character: the symbol table's entry when it has one.
char16_t Symbol(CStringsManager* strings, char16_t c) {
    if (strings && strings->m_pSymbols && c < strings->m_nSymbolCount) return strings->m_pSymbols[c];
    return c;
}

}  // namespace

CMenusManager::CMenusManager(WorldContext* context) : CManagedObject(context) {}

CMenusManager::~CMenusManager() {
    if (m_pCommonsTable) MemFree(m_pCommonsTable);
    m_pCommonsTable = nullptr;
}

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

Result CMenusManager::CreateContainers(u32 count) {
    C3DEngine* engine = ToolBoxEngine(m_pContext);
    m_pButtonsObject = engine ? engine->CreateObject(kQuadKinds, kQuadRender) : nullptr;
    if (!m_pButtonsObject) return ERR_FAIL;
    C3DObject* o = m_pButtonsObject;
    o->Create(count, 4 * count, 4 * count);
    o->Lock();
    for (u32 i = 0; i < count; ++i) {
        o->SetSubsetRecord(i, 4 * i, 4, 4 * i, 4, 2, PRIMITIVE_TRIANGLE_STRIP, CULL_CCW, -1);
        o->FillIndexRange(4 * i, 4);
    }
    o->Unlock(0);
    m_pNavContainer = engine->CreateContainer(static_cast<u32>(-1), 0);
    if (!m_pNavContainer) return ERR_FAIL;
    const f32 extent = 1.5f * m_fNormalButtonHalfWidth;
    const f32 rect[4] = {extent, extent, extent, extent};
    for (u32 i = 0; i < MENU_NAV_BUTTON_COUNT; ++i) {
        MenuNavRecord& r = m_aNavButtons[i];
        C3DContainer* button = engine->CreateContainerObject(kNavIds[i], 1);
        r.m_pContainer = button;
        if (!button) return ERR_FAIL;
        SetNavButtonTexture(kNavIds[i], button);
        button->SetPosition(r.x, r.y, r.z);
        button->SetRect(rect);
        m_pNavContainer->AddChild(button, 1);
    }
    m_pNavContainer->SetVisible(0);
    return ERR_OK;
}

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
    m_pEditContainer = nullptr;
    m_pNavContainer = nullptr;
    for (MenuNavRecord& r : m_aNavButtons) r.m_pContainer = nullptr;
    if (m_pCommonsTable) MemFree(m_pCommonsTable);
    m_pCommonsTable = nullptr;
    return ERR_OK;
}

void CMenusManager::Update() {
    m_nCommand = -1;
    if (m_pDialogContainer) m_pDialogContainer->UpdateTransform();
}

void CMenusManager::Draw() {
    if (m_pDialogContainer) m_pDialogContainer->Render(0);
}

void CMenusManager::HideNavButtons() {
    if (m_pNavContainer) m_pNavContainer->SetVisible(0);
}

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

void CMenusManager::OpenDialog(i32 dialog, u32 /*parameter*/) {
    m_nDialog = dialog;
    m_nCommand = -1;
}

void CMenusManager::LoadClickSound() {
    CManagedWorld* world = ManagedWorldOf(m_pContext);
    if (!world || !WorldAudioEngine(m_pContext) || m_nClickSound == 0xFFFF) return;
    if (!world->m_pSoundsManager || world->m_pSoundsManager->AddSound(m_nClickSound, 0) < 0) {
        m_nClickSound = 0xFFFF;
    }
}

void CMenusManager::PlayClickSound() {
    CManagedWorld* world = ManagedWorldOf(m_pContext);
    if (!world || !WorldAudioEngine(m_pContext) || m_nClickSound == 0xFFFF) return;
    CSoundsManager* sounds = world->m_pSoundsManager;
    // An empty list has no first entry to fall back on.
    if (!sounds || !sounds->m_pEntries || sounds->m_nCount == 0) return;
    const u16 index = m_nClickSound < sounds->m_nCount ? m_nClickSound : 0;
    CAudioObject* object = sounds->m_pEntries[index].m_pObject;
    if (object && sounds->m_fVolume != 0.0f) object->Play();
}

Result CMenusManager::LoadFromStream(CStream* stream) {
    if (!stream || !stream->Read(&m_fFrameBorder, 4, 1)) return ERR_FAIL;
    if (!stream->Read(&m_nClickSound, 2, 1)) return ERR_FAIL;
    return ERR_OK;
}

u16 CMenusManager::GetElementWidth(const MenuElement* /*element*/) {
    CManagedWorld* world = ManagedWorldOf(m_pContext);
    const u16 border = world ? world->m_nPopupTextBorder : 0;
    return static_cast<u16>(m_pContext->m_nVirtualWidth - border);
}

u16 CMenusManager::GetElementLineCount(const MenuElement* /*element*/) { return 1; }

void CMenusManager::SetTextDrawFunction(ContainerDrawTextFn function) { m_pfnDrawText = function; }

f32 CMenusManager::GetFactor(u32 /*unused*/) { return m_fFrameBorder; }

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
        f32 size[2] = {};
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

void CMenusManager::ShowSteps(C3DContainer* slider, i32 v) {
    const u32 base = 1000 * slider->GetId() + 1000;
    for (i32 i = 1; i <= 10; ++i) {
        if (C3DContainer* step = slider->FindById(base + static_cast<u32>(i))) {
            step->SetColor(i <= v ? kStepLit : kStepGrey, 0, 0);
        }
    }
}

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
    if (!(value > 0.0f)) value = 0.0f;
    if (value > 1.0f) value = 1.0f;
    if (slider) ShowSteps(slider, static_cast<i32>(value * 10.0f));
    return value;
}

void CMenusManager::RefreshEdit(bool keep) {
    CManagedWorld* world = ManagedWorldOf(m_pContext);
    CStringsManager* strings = world ? world->m_pStringsManager : nullptr;
    char16_t* work = m_pContext->m_szScratchPath;
    const u16 width = m_pEditContainer->GetParam2();
    if (width != 0 && world && world->m_pFont) {
        StringCopy(work, MAX_PATH_UNITS, m_szEditText);
        const TextStyle& style = world->m_MenuTextStyle;
        world->m_pFont->FitText(style.m_fCharWidth, style.m_fCharHeight, work, m_szEditText,
                                MENU_EDIT_TEXT_UNITS, width, Symbol(strings, u' '),
                                strings ? strings->m_szNoLineEnd : nullptr,
                                strings ? strings->m_szNoLineStart : nullptr, keep);
    }
    FormatString(work, MAX_PATH_UNITS, u"%s%c", m_szEditText, Symbol(strings, u'_'));
    m_pEditContainer->SetText(work);
    m_pEditContainer->NotifyGroup();
}

Result CMenusManager::SetEditText(u8 maxLength, const char16_t* allowed) {
    const char16_t c = m_pContext->m_nLastChar;
    if (c == 0 || !m_pEditContainer || !allowed) return ERR_FAIL;
    const u32 n = static_cast<u32>(StringLength(m_szEditText));
    if (c == 8 || c == 127) {
        if (n == 0) return ERR_FAIL;
        m_szEditText[n - 1] = 0;
        RefreshEdit(false);
        return ERR_FAIL;
    }
    if (c == 10 || c == 13) return ERR_OK;
    if (n >= maxLength || n + 1 >= MENU_EDIT_TEXT_UNITS || allowed[0] == 0) return ERR_FAIL;
    bool found = false;
    for (const char16_t* p = allowed; *p; ++p) found = found || *p == c;
    if (!found) return ERR_FAIL;
    char16_t* work = m_pContext->m_szScratchPath;
    FormatString(work, MAX_PATH_UNITS, u"%c", c);
    CManagedWorld* world = ManagedWorldOf(m_pContext);
    if (world && world->m_nFontType == 2 && world->m_pStringsManager) {
        world->m_pStringsManager->SymbolsToText(work);
    }
    StringAppend(m_szEditText, work);
    RefreshEdit(true);
    return ERR_FAIL;
}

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
