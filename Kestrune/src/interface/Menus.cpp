/*
 * Builds the game's menus on CMenusManager. Init reads the layout from MENU_DIALOG, scaled by the
 * game data's screen ratios, then loads the frame and button pictures and builds the frames,
 * containers and buttons in a fixed order. Every frame, Update rebuilds an options dialog after
 * the window mode changes, and Draw handles drags, clicks and edits and steps the web score
 * sending. Release frees containers and textures but keeps the commons table, which ReadFromStream
 * reads after the manager's own stream data.
 */
#include "Kestrune/interface/Menus.h"

#include <new>

#include "Kestrune/game/GameConstants.h"
#include "Kestrune/game/GameContext.h"
#include "Kestrune/game/GameData.h"
#include "Kestrune/interface/MenusCatalogue.h"
#include "Kestrune/web/WebScoring.h"
#include "Vask3D/3DContainer.h"
#include "Vask3D/3DEngine.h"
#include "Vask3D/3DObject.h"
#include "Vask3D/3DTexture.h"
#include "Vask3D/3DWorld.h"
#include "Vask3D_ToolBox/AutoLoad.h"
#include "Vask3D_ToolBox/DialogFrame.h"
#include "Vask3D_ToolBox/Font.h"
#include "Vask3D_ToolBox/ManagedWorld.h"
#include "Vask3D_ToolBox/Screenshot.h"
#include "Vask3D_ToolBox/StringsManager.h"
#include "VaskUtils/Format.h"
#include "VaskUtils/Memory.h"
#include "VaskUtils/Parameters.h"
#include "VaskUtils/Stream.h"
#include "VaskUtils/UtilsString.h"

namespace {

constexpr char16_t kSection[] = u"MENU_DIALOG";
constexpr u32 kLineUnits = MAX_PATH_UNITS;

constexpr const char16_t* kFrameDefaults[DIALOG_FRAME_PARTS] = {
    u"dlg_up_left.png",     u"dlg_up.png",     u"dlg_up_right.png",
    u"dlg_left.png",        u"dlg_body.png",   u"dlg_right.png",
    u"dlg_bottom_left.png", u"dlg_bottom.png", u"dlg_bottom_right.png",
};

// Where each navigation button's position is read, in the order of the manager's records.
constexpr const char16_t* kNavKeys[MENU_NAV_BUTTON_COUNT][2] = {
    {u"NAV_CLOSE_BUTTON_POS_X", u"NAV_CLOSE_BUTTON_POS_Y"},
    {u"NAV_CLOSE_EX_BUTTON_POS_X", u"NAV_CLOSE_EX_BUTTON_POS_Y"},
    {u"NAV_NEXT_BUTTON_POS_X", u"NAV_NEXT_BUTTON_POS_Y"},
    {u"NAV_NEXT_EX_BUTTON_POS_X", u"NAV_NEXT_EX_BUTTON_POS_Y"},
    {u"NAV_PREV_BUTTON_POS_X", u"NAV_PREV_BUTTON_POS_Y"},
};
// Reference positions, multiplied by the X and Y screen ratios in ReadLayout; the close, close-ex
// and next buttons share one default.
constexpr f32 kNavDefaults[MENU_NAV_BUTTON_COUNT][2] = {
    {944.0f, 688.0f}, {944.0f, 688.0f}, {944.0f, 688.0f}, {838.0f, 688.0f}, {90.0f, 688.0f},
};

constexpr char16_t kCommonsChanged[] = u"The commons line count changed,\na new construction must be made";

u8 TextureSource(WorldContext* context) {
    CManagedWorld* world = ManagedWorldOf(context);
    return static_cast<u8>(world ? ResourceTextureSource(world->m_nResourceMode) : RESOURCE_SOURCE_PACKER);
}

// Element texts in the world's main font, at the place and size the builder gives.
void DrawMenuText(const f32* position, u32 colour, const f32* scale, u16 param, const char16_t* text,
                  void* drawContext) {
    GameContext::DrawParticuleText(position, colour, scale, param, text, drawContext);
}

}  // namespace

CMenus::CMenus(WorldContext* context) : CMenusManager(context) {}

// The manager's destructor frees the commons table.
CMenus::~CMenus() = default;

// Each value falls back to its default when there are no parameters; only missing game data fails.
// Example: NORMAL_BUTTON_WIDTH 64 with a ratio of 1.5 gives a half width of 48. Both collection
// sizes scale by rx, and the small button scales by the font ratio.
Result CMenus::ReadLayout() {
    CParameters* params = m_pContext->m_pParamsGame;
    const GameData* data = m_pContext->m_pGameData;
    if (!data) return ERR_FAIL;
    auto get = [params](const char16_t* section, const char16_t* key, f32 def) {
        return params ? params->GetFloat(section, key, def) : def;
    };
    const f32 rx = data->m_fScreenRatioX, ry = data->m_fScreenRatioY, r = data->m_fScreenRatio;
    m_fFrameWidthRatio = get(kSection, u"DLG_WIDTH_EXTRA_BORDER_RATIO", 3.0f);
    m_fFrameHeightRatio = get(kSection, u"DLG_HEIGHT_EXTRA_FONT_RATIO", 1.8f);
    m_fNormalButtonHalfWidth = get(kSection, u"NORMAL_BUTTON_WIDTH", 64.0f) * r * 0.5f;
    m_fSmallButtonHalfWidth = get(kSection, u"SMALL_BUTTON_WIDTH", 32.0f) * data->m_fFontRatio * 0.5f;
    m_fBigHalfSize = get(kSection, u"BIG_BUTTON_WIDTH", 80.0f) * r * 0.5f;
    m_fSmallButtonBorderX = get(kSection, u"SMALL_BUTTON_BORDER_RATIO_X", 0.25f);
    m_fSmallButtonBorderY = get(kSection, u"SMALL_BUTTON_BORDER_RATIO_Y", 0.15f);
    m_fButtonSpacing = get(kSection, u"SPACING_BUTTONS", 0.04f);
    for (u32 i = 0; i < MENU_NAV_BUTTON_COUNT; ++i) {
        m_aNavButtons[i].x = get(kSection, kNavKeys[i][0], kNavDefaults[i][0]) * rx;
        m_aNavButtons[i].y = get(kSection, kNavKeys[i][1], kNavDefaults[i][1]) * ry;
        m_aNavButtons[i].z = 0.0f;
    }
    m_fSliderHalfWidth = get(kSection, u"BUTTONS_SLIDER_WIDTH", 10.0f) * rx * 0.5f;
    m_fSliderHalfHeight = get(kSection, u"BUTTONS_SLIDER_HEIGHT", 26.0f) * ry * 0.5f;
    m_fCollectionHalfWidth = get(kSection, u"COLLECTION_BUTTON_SIZE_WIDTH", 128.0f) * rx * 0.5f;
    m_fCollectionHalfHeight = get(kSection, u"COLLECTION_BUTTON_SIZE_HEIGHT", 128.0f) * rx * 0.5f;
    m_fCreditsHalfSize = get(u"LOGOS_CREDITS", u"CREDITS_BUTTON_SIZE", 200.0f) * r * 0.5f;
    return ERR_OK;
}

// Stops at the first failure with the earlier slots already filled. Init copies them out even
// then, so Release can free them.
Result CMenus::LoadDialogFrameTextures(C3DTexture** out) {
    for (u32 i = 0; i < DIALOG_FRAME_PARTS; ++i) {
        out[i] = LoadMenuTexture(kSection, DIALOG_FRAME_TEXTURE_KEYS[i], kFrameDefaults[i]);
        if (!out[i]) return ERR_FAIL;
    }
    return ERR_OK;
}

// The panel frame is made first. A failed allocation or Create returns at once, so the button
// frame is not made after a panel failure.
Result CMenus::CreateFrames(C3DTexture* const textures[]) {
    for (CDialogFrame** frame : {&m_pPanelFrame, &m_pButtonFrame}) {
        *frame = new (std::nothrow) CDialogFrame(m_pContext);
        if (!*frame || Failed((*frame)->Create(textures))) return ERR_FAIL;
    }
    return ERR_OK;
}

C3DTexture* CMenus::LoadMenuTexture(const char16_t* section, const char16_t* key, const char16_t* def) {
    return AutoLoadTextureFromParamEx(TextureSource(m_pContext), 1, PICTURE_TEXTURE_FLAGS, section, key, def,
                                      m_pContext->m_pParamsGame, m_pContext);
}

Result CMenus::LoadButtonTextures() {
    const u8 source = TextureSource(m_pContext);
    CParameters* params = m_pContext->m_pParamsGame;
    const GameData* data = m_pContext->m_pGameData;
    // The slot receives the result even when it is null, so Release sees exactly what was loaded.
    auto load = [&](u32 slot, const char16_t* section, const char16_t* key, const char16_t* def) {
        m_apTextures[slot] = LoadMenuTexture(section, key, def);
        return m_apTextures[slot] ? ERR_OK : ERR_FAIL;
    };
    if (Failed(load(MENU_TEXTURE_NAV, kSection, u"BUTTONS_NAV_TEXTURE_FILE_NAME", u"buttons.nav.png"))) {
        return ERR_FAIL;
    }
    // The collection button is optional: without its picture buttons 21 and 22 do not exist.
    char16_t name[kLineUnits] = {};
    if (params) params->GetString(kSection, u"COLLECTION_BUTTON_TEXTURE_FILE_NAME", u"", name, kLineUnits);
    // The collection load's own result is ignored, since the button is optional.
    if (name[0] && FindDataFile(source, name, m_pContext) == ERR_OK) {
        load(MENU_TEXTURE_COLLECTION, kSection, u"COLLECTION_BUTTON_TEXTURE_FILE_NAME", u"");
    }
    if (Failed(load(MENU_TEXTURE_PROFILES, kSection, u"BUTTONS_PROFILES_TEXTURE_FILE_NAME",
                    u"buttons.profiles.png")) ||
        Failed(load(MENU_TEXTURE_MODES, kSection, u"BUTTONS_MODES_TEXTURE_FILE_NAME", u"buttons.modes.png")) ||
        Failed(load(MENU_TEXTURE_LANGS, kSection, u"BUTTONS_LANGS_TEXTURE_FILE_NAME", u"buttons.langs.png"))) {
        return ERR_FAIL;
    }

    // The platform logo's pixel size is part of its file name.
    CManagedWorld* world = ManagedWorldOf(m_pContext);
    // Falls back to the Win32 row when there is no world or no row for the platform.
    const PlatformRow* row = GetPlatformRow(world ? world->m_nPlatform : PLATFORM_WIN32);
    char16_t key[64];
    FormatString(key, 64, u"PLATFORM_TEXTURE_FILE_NAME_%s", (row ? row : &PlatformTable[PLATFORM_WIN32])->m_szUpperName);
    if (Failed(load(MENU_TEXTURE_PLATFORM_LOGO, u"MORE_GAMES", key, u"logo_platform.png"))) return ERR_FAIL;
    StringCopy(name, u"logo_platform.png");
    if (params) params->GetString(u"MORE_GAMES", key, u"logo_platform.png", name, kLineUnits);
    i32 size[2];
    // The name is read again to take its size. Example: "logo_platform.256x128.png" gives {256,
    // 128} and half sizes of 128 and 64 times the ratio; odd sizes round down, so 129 gives 64.
    ParseTextureSizeSuffix(size, name, ".%dx%d");
    for (u32 i = 0; i < 2; ++i) m_afLogoHalfSize[i] = static_cast<f32>(size[i] / 2) * data->m_fScreenRatio;

    // The social picture is required only when Facebook or Twitter is enabled.
    if ((data->m_bFacebookEnabled || data->m_bTwitterEnabled) &&
        Failed(load(MENU_TEXTURE_SOCIAL, kSection, u"BUTTONS_SOCIAL_TEXTURE_FILE_NAME", u"buttons.social.png"))) {
        return ERR_FAIL;
    }
    // The mini-game levels give the games texture its picture.
    C3DEngine* engine = World3DEngine(m_pContext);
    // Created empty; LoadGamesButtonsTexture loads the picture when it is needed.
    m_apTextures[MENU_TEXTURE_GAMES] = engine ? engine->CreateTexture(1, PICTURE_TEXTURE_FLAGS) : nullptr;
    return m_apTextures[MENU_TEXTURE_GAMES] ? ERR_OK : ERR_FAIL;
}

Result CMenus::Init() {
    GameData* data = m_pContext->m_pGameData;
    if (Failed(ReadLayout())) return ERR_FAIL;

    C3DTexture* frame[DIALOG_FRAME_PARTS] = {};
    // The reduce shift applies only to the frame pictures and is then set to 0, not to whatever it
    // was before.
    m_pContext->m_nTextureReduceShift = data->m_nTextureReduceShift;
    const Result frames = LoadDialogFrameTextures(frame);
    m_pContext->m_nTextureReduceShift = 0;
    // The pointers are copied even after a failure, so the textures already loaded can be freed by
    // Release.
    for (u32 i = 0; i < DIALOG_FRAME_PARTS; ++i) m_apFrameTextures[i] = frame[i];
    if (Failed(frames)) return ERR_FAIL;

    m_fFrameBorder = GetFactor(0) * data->m_fScreenRatio;
    if (Failed(CreateFrames(frame))) return ERR_FAIL;
    if (Failed(CMenusManager::Init())) return ERR_FAIL;
    SetTextDrawFunction(&DrawMenuText);
    if (Failed(LoadButtonTextures())) return ERR_FAIL;

    if (Failed(CreateContainers(MENU_BUTTON_CELLS))) return ERR_FAIL;
    // The buttons object is unlocked even when BuildButtons fails, before the error is returned.
    m_pButtonsObject->Lock();
    const Result built = BuildButtons(m_fCollectionHalfWidth, m_fCollectionHalfHeight, m_fNormalButtonHalfWidth,
                                      m_fNormalButtonHalfWidth, m_afLogoHalfSize);
    m_pButtonsObject->Unlock(1);
    if (Failed(built)) return ERR_FAIL;
    return BuildScreenButtons();
}

Result CMenus::Release() {
    C3DEngine* engine = World3DEngine(m_pContext);
    if (engine) {
        // Containers are destroyed only when an engine exists; the pointers are cleared either
        // way.
        for (C3DContainer** container : {&m_pScreenButtons, &m_pCredits}) {
            if (*container) engine->DestroyContainer(*container);
        }
    }
    m_pScreenButtons = nullptr;
    m_pCredits = nullptr;
    // The commons table belongs to the construction file, read once; it outlives a Release.
    void* commons = m_pCommonsTable;
    // The manager's Release sees a null table and leaves it alone; the table is put back
    // afterwards.
    m_pCommonsTable = nullptr;
    CMenusManager::Release();
    m_pCommonsTable = commons;
    for (C3DTexture** textures : {m_apTextures, m_apFrameTextures}) {
        // m_apTextures takes MENU_TEXTURE_COUNT slots and the frame array takes
        // DIALOG_FRAME_PARTS.
        const u32 count = textures == m_apTextures ? MENU_TEXTURE_COUNT : DIALOG_FRAME_PARTS;
        for (u32 i = 0; i < count; ++i) {
            if (textures[i] && engine) engine->DestroyTexture(textures[i], 0);
            textures[i] = nullptr;
        }
    }
    return ERR_OK;
}

void CMenus::Update() {
    // The window mode changes outside the dialog too (Alt+Enter): an options
    // dialog built for the other mode is built again, offering the right one.
    const bool options = m_nDialog == DLG_OPTIONS || m_nDialog == DLG_PAUSE_OPTIONS;
    // The options dialog is reopened with the same id when the stored full-screen state, as 0 or
    // 1, differs from the context's.
    if (options && m_pDialogContainer && m_bElementsFullScreen != (m_pContext->m_bFullScreen ? 1 : 0)) {
        OpenDialog(m_nDialog, 0);
    }
    CMenusManager::Update();
}

// The base draws first. A held button drags sliders and a released one clicks, never both in one
// frame. An edit accepted by SetEditText is validated. The click sound plays once if any of these
// hit.
void CMenus::Draw() {
    CMenusManager::Draw();
    const WorldContext* ctx = m_pContext;
    bool hit = false;
    if (ctx->m_aButtonDown[0]) {
        hit = DragSliders();
    } else if (ctx->m_aButtonReleased[0]) {
        hit = OnClick();
    }
    u8 maxLength = 0;
    const char16_t* allowed = nullptr;
    if (m_pEditContainer && GetEditRule(&maxLength, &allowed) && SetEditText(maxLength, allowed) >= 0) {
        OnValidate();
        hit = true;
    }
    StepWebScoring();
    if (hit) PlayClickSound();
}

// A small state machine run each frame. It pauses while a screenshot fades or the client is busy.
// Steps 1 and 4 advance one per idle frame; step 2 sends the user and moves to 3. Step 5 sends the
// next score and moves to 6, or opens the account dialog when the queue is empty. Any other step
// is left as it is. Example: StartScoreSending sets 4, the next idle frame gives 5, and the one
// after sends a score with step 6.
void CMenus::StepWebScoring() {
    if (m_nWebStep == 0) return;
    GameContext* world = GameOf(m_pContext);
    if (!world) return;
    if (world->m_pScreenshot && world->m_pScreenshot->m_fFade != 0.0f) return;
    // A network engine without a client (the web switched off) has nothing to send with.
    CWebScoring* web = world->m_pNetworkEngine ? world->m_pWebScoring.get() : nullptr;
    if (!web) {
        m_nWebStep = 0;
        OpenDialog(DLG_WEB_ERROR, 0);
        return;
    }
    if (web->m_nState != WEBSCORING_IDLE) return;
    switch (m_nWebStep) {
    case 1:
    case 4:
        ++m_nWebStep;
        break;
    case 2:
        // The step is set first: the reply is handled before the call returns.
        m_nWebStep = 3;
        if (Failed(web->SendSetUser())) {
            m_nWebStep = 0;
            OpenDialog(DLG_WEB_ERROR, 0);
        }
        break;
    case 5:
        m_nWebStep = 6;
        if (web->m_Queue.IsEmpty()) {
            web->Cancel();
            OpenDialog(DLG_WEB_ACCOUNT, 0);
        } else if (Failed(web->SendNextScore())) {
            m_nWebStep = 0;
            OpenDialog(DLG_WEB_ERROR, 0);
        }
        break;
    default:
        break;
    }
}

// Without a web client, the step is still set to 4; the next StepWebScoring then opens the web
// error dialog.
void CMenus::StartScoreSending() {
    GameContext* world = GameOf(m_pContext);
    CWebScoring* web = world && world->m_pNetworkEngine ? world->m_pWebScoring.get() : nullptr;
    if (web) {
        web->Cancel();
        if (Failed(web->QueueScores())) {
            m_nWebStep = 0;
            OpenDialog(DLG_WEB_ERROR, 0);
            return;
        }
    }
    m_nWebStep = 4;
    OpenDialog(DLG_WEB_SENDING, 0);
}

// The manager's data comes first, then a count that must equal MENU_COMMONS_COUNT, otherwise
// m_szLastError explains the change. The old table is freed and replaced only after the new one
// has been read in full; a failed read keeps the old table.
Result CMenus::ReadFromStream(CStream* stream) {
    const Result manager = LoadFromStream(stream);
    if (Failed(manager)) return manager;
    u32 count = 0;
    if (!stream->ReadU32(&count) || count != MENU_COMMONS_COUNT) {
        StringCopy(m_pContext->m_szLastError, kCommonsChanged);
        return ERR_FAIL;
    }
    auto* table = static_cast<u32*>(MemCalloc(MENU_COMMONS_COUNT, sizeof(u32)));
    if (!table) return ERR_FAIL;
    if (!stream->ReadU32s(table, MENU_COMMONS_COUNT)) {
        MemFree(table);
        return ERR_FAIL;
    }
    if (m_pCommonsTable) MemFree(m_pCommonsTable);
    m_pCommonsTable = table;
    return ERR_OK;
}

// All navigation buttons are hidden first. The chosen ones are then attached as children of the
// dialog, and a missing container or dialog leaves them all hidden.
void CMenus::SetNavButtons(C3DContainer* dialog) {
    HideNavButtons();
    if (!m_pNavContainer || !dialog) return;
    bool prev = false, next = false, close = false, closeEx = false;
    switch (m_nDialog) {
    case DLG_EXTRAS:
    case DLG_OPTIONS:
    case DLG_PAUSE_OPTIONS:
    case DLG_PROFILES:
    case DLG_WEB_PROPOSE_SEND:
    case DLG_WEB_ACCOUNT:
    case DLG_WEB_SENDING:
    case DLG_WEB_REGISTERING:
    case DLG_WEB_SENT:
    case DLG_LANGUAGES:
        close = true;
        break;
    case DLG_PROFILE_NAME:
    case DLG_WEB_LOGIN:
        closeEx = next = true;
        break;
    case DLG_WEB_PASSWORD:
    case DLG_WEB_EMAIL:
        prev = closeEx = next = true;
        break;
    case DLG_WEB_SEND_REFUSED:
        next = true;
        break;
    default:
        // 22-30 close like the other web answers.
        close = m_nDialog >= DLG_WEB_REGISTERED && m_nDialog <= 30;
        break;
    }
    const struct {
        u32 id;
        bool shown;
    } buttons[] = {{NAV_PREV, prev}, {NAV_NEXT, next}, {NAV_CLOSE, close}, {NAV_CLOSE_EX, closeEx}};
    for (const auto& b : buttons) {
        C3DContainer* button = m_pNavContainer->FindById(b.id);
        if (button && b.shown) dialog->AddChild(button, 1);
    }
}

u16 CMenus::GetElementLineCount(const MenuElement* element) {
    // Entry-line elements take two lines; a null element goes to the manager.
    return element && IsEntryLineElement(element->nId) ? 2 : CMenusManager::GetElementLineCount(element);
}

f32 CMenus::GetButtonScale() { return m_nDialog == DLG_MAIN ? 0.6f : 0.5f; }

// Key 1 gives (0,8,0), key 2 gives (-8,8,0), key 3 gives (8,8,0), and any other key gives zero.
f32* CMenus::GetElementOffset(f32* out, u32 key) {
    out[0] = key == 2 ? -8.0f : key == 3 ? 8.0f : 0.0f;
    out[1] = key >= 1 && key <= 3 ? 8.0f : 0.0f;
    out[2] = 0.0f;
    return out;
}

// A texture that is already created returns OK without loading again.
Result CMenus::LoadGamesButtonsTexture() {
    C3DTexture* games = m_apTextures[MENU_TEXTURE_GAMES];
    if (!games) return ERR_FAIL;
    if (games->IsCreated()) return ERR_OK;
    return AutoLoadTextureFromParam(TextureSource(m_pContext), games, kSection, u"BUTTONS_GAMES_TEXTURE_FILE_NAME",
                                    u"buttons.games.png", m_pContext->m_pParamsGame, m_pContext) < 0
               ? ERR_FAIL
               : ERR_OK;
}

void CMenus::UnloadGamesButtonsTexture() {
    // The texture object stays in its slot, so LoadGamesButtonsTexture can load into it again.
    if (m_apTextures[MENU_TEXTURE_GAMES]) m_apTextures[MENU_TEXTURE_GAMES]->Release();
}
