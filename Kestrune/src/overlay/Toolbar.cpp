/*
 * Builds and drives the in-game toolbar overlay. It has five parts: a menubar quad at the low-x
 * side, a dialog frame around a coloured fill quad forming the strip, five button picture quads, a
 * two-quad sliding switch at the high-x side, and an inertia drag that scrolls the first item.
 * Init reads colours, sizes and speeds from the game parameters, builds every object and loads its
 * textures, then ends with SetMode, which sizes and places the frame and fill for the mode's
 * height. Each frame, Update advances the items, the scroll, the marquee and the switch's open
 * ratio, and the Draw methods render the parts from the state those calls leave. Release destroys
 * the engine objects and frees the frame, drag and items.
 */
#include "Kestrune/overlay/Toolbar.h"

#include <algorithm>
#include <new>

#include "Kestrune/game/GameConstants.h"
#include "Kestrune/game/GameContext.h"
#include "Kestrune/game/GameData.h"
#include "Kestrune/overlay/InertiaPosition.h"
#include "Vask3D/3DCamera.h"
#include "Vask3D/3DContainer.h"
#include "Vask3D/3DEngine.h"
#include "Vask3D/3DObject.h"
#include "Vask3D/3DWorld.h"
#include "Vask3D_ToolBox/AutoLoad.h"
#include "Vask3D_ToolBox/DialogFrame.h"
#include "Vask3D_ToolBox/Font.h"
#include "Vask3D_ToolBox/ManagedWorld.h"
#include "Vask3D_ToolBox/StringsManager.h"
#include "VaskUtils/Format.h"
#include "VaskUtils/Parameters.h"

namespace {

constexpr char16_t kToolbar[] = u"TOOLBAR";
constexpr char16_t kSwitch[] = u"SWITCH";
constexpr u32 kScreenKinds = OBJECT_INDEX16 | OBJECT_SCREEN;
constexpr u32 kToolbarRender =
    RENDER_TEXTURE | RENDER_STATE_BLOCK | RENDER_COLOR_MATERIAL | RENDER_ALPHA | RENDER_LIGHTS;
constexpr u32 kFillRender = RENDER_TEXTURE | RENDER_STATE_BLOCK | RENDER_COLOR_MATERIAL | RENDER_LIGHTS;
// The frame's pictures are held as an object holds the textures it loads for itself.
constexpr u32 kFrameCreation = CREATE_PINNED | CREATE_SHARED;

// The loop in Init pairs entry i with DIALOG_FRAME_TEXTURE_KEYS[i], so this order must match that
// table: top, middle and bottom rows, each left, centre, right.
constexpr const char16_t* kFrameDefaults[DIALOG_FRAME_PARTS] = {
    u"toolbar_up_left.png",     u"toolbar_up.png",     u"toolbar_up_right.png",
    u"toolbar_left.png",        u"toolbar_body.png",   u"toolbar_right.png",
    u"toolbar_bottom_left.png", u"toolbar_bottom.png", u"toolbar_bottom_right.png",
};

// Reads prefix_R, prefix_G and prefix_B from the TOOLBAR section and keeps the low 8 bits of each,
// with alpha always 0xFF. For example, defaults 255, 0, 0 give 0xFFFF0000, and a stored 300
// becomes 300 & 0xFF = 44.
u32 Argb(CParameters* params, const char16_t* prefix, i32 r, i32 g, i32 b) {
    auto channel = [&](const char16_t* suffix, i32 def) {
        char16_t key[96];
        FormatString(key, u"%s%s", prefix, suffix);
        return static_cast<u32>((params ? params->GetInt(kToolbar, key, def) : def) & 0xFF);
    };
    return 0xFF000000u | channel(u"_R", r) << 16 | channel(u"_G", g) << 8 | channel(u"_B", b);
}

// Returns the default when there are no parameters at all.
f32 FloatParam(CParameters* params, const char16_t* section, const char16_t* key, f32 def) {
    return params ? params->GetFloat(section, key, def) : def;
}

// A screen object of `quads` subsets of one quad each, with its indices; the
// vertices are left to the caller, between Lock and Unlock.
C3DObject* MakeQuads(C3DEngine* engine, u32 render, u32 quads) {
    // Each quad gets one subset, four vertices and four indices, so `quads` = 5 gives 20 of each.
    C3DObject* object = engine->CreateObject(kScreenKinds, render);
    if (!object) return nullptr;
    if (Failed(object->Create(quads, 4 * quads, 4 * quads))) {
        // On failure the half-built object is destroyed here, so callers only ever see null or a
        // fully created object.
        engine->DestroyObject(object);
        return nullptr;
    }
    // With its own matrix, each object is moved by SetPosition rather than by rewriting its
    // vertices.
    object->UseOwnMatrix();
    return object;
}

void SetQuadSubset(C3DObject* object, u32 quad) {
    // Quad k owns vertices and indices 4k to 4k+3; quad 2, for example, uses 8 to 11. This lets
    // RenderEx(k) draw that quad alone.
    object->SetSubsetRecord(quad, 4 * quad, 4, 4 * quad, 4, 2, PRIMITIVE_TRIANGLE_STRIP, CULL_NONE, -1);
    object->FillIndexRange(4 * quad, 4);
}

// A quad of w x h centred on the origin showing the texture rectangle (u0, v0)-(u1, v1).
void SetCentredQuad(C3DObject* object, u32 quad, f32 w, f32 h, f32 u0, f32 v0, f32 u1, f32 v1) {
    const f32 x = w / 2.0f, y = h / 2.0f;
    const u32 first = 4 * quad;
    // Vertex order matches the strip layout used by SetQuadSubset: low-x/low-y, high-x/low-y,
    // low-x/high-y, high-x/high-y.
    object->SetVertex(first + 0, -x, -y, 0.0f, COLOUR_WHITE, u0, v0, 0.0f, 0.0f, 0.0f, 0);
    object->SetVertex(first + 1, x, -y, 0.0f, COLOUR_WHITE, u1, v0, 0.0f, 0.0f, 0.0f, 0);
    object->SetVertex(first + 2, -x, y, 0.0f, COLOUR_WHITE, u0, v1, 0.0f, 0.0f, 0.0f, 0);
    object->SetVertex(first + 3, x, y, 0.0f, COLOUR_WHITE, u1, v1, 0.0f, 0.0f, 0.0f, 0);
    SetQuadSubset(object, quad);
}

}  // namespace

CToolbar::CToolbar(WorldContext* context) : CManagedObject(context) {}

CToolbar::~CToolbar() {
    // Release sets m_pDrag to null after deleting it, so this delete does nothing when Release has
    // already run.
    delete m_pDrag;
    // Items are stored as integers and cast back for deletion; iteration ends at the first zero
    // value.
    for (uintptr_t value = m_listItems.GetFirst(); value; value = m_listItems.GetNext()) {
        delete reinterpret_cast<ToolbarItem*>(value);
    }
}

GameContext* CToolbar::GetWorld() const { return GameOf(m_pContext); }

Result CToolbar::ReadSizedName(const char16_t* section, const char16_t* key, const char16_t* def, i32* size) {
    CParameters* params = m_pContext->m_pParamsGame;
    // The name lands in the context's shared scratch buffer, so it is only valid until the next
    // user of that buffer.
    char16_t* name = m_pContext->m_szScratchPath;
    if (!params || Failed(params->GetString(section, key, def, name, MAX_PATH_UNITS))) {
        // When there are no parameters or the read fails, the default name is used as is.
        FormatString(name, MAX_PATH_UNITS, u"%s", def);
    }
    // For example, "menubar.256x64.png" gives size {256, 64}; the check below needs both values
    // above zero.
    ParseTextureSizeSuffix(size, name, ".%dx%d");
    if (size[0] > 0 && size[1] > 0) return ERR_OK;
    // The shell's box shows the last error: it names the key and the name to mend.
    FormatString(m_pContext->m_szLastError,
                 u"%s = \"%s\" has no size: name it as name.WidthxHeight.ext", key, name);
    return ERR_FAIL;
}

Result CToolbar::Init() {
    C3DEngine* engine = World3DEngine(m_pContext);
    const GameData* data = m_pContext ? m_pContext->m_pGameData : nullptr;
    // Every ratio below comes from the game data, so Init cannot go on without it or without the
    // engine.
    if (!engine || !data) return ERR_FAIL;
    CManagedWorld* world = ManagedWorldOf(m_pContext);
    CParameters* params = m_pContext->m_pParamsGame;
    const u8 source =
        static_cast<u8>(world ? ResourceTextureSource(world->m_nResourceMode) : RESOURCE_SOURCE_PACKER);
    const f32 ratio = data->m_fScreenRatio;
    const f32 ratioX = data->m_fScreenRatioX;
    const f32 ratioY = data->m_fScreenRatioY;
    const f32 fontRatio = data->m_fFontRatio;
    const f32 width = m_pContext->m_nVirtualWidth;
    const f32 height = m_pContext->m_nVirtualHeight;

    // The four speeds fall back to 0.1 when their keys are absent.
    m_nFadeColor = Argb(params, u"TOOLBAR_TEXT_FADE_COLOR", 255, 0, 0);
    m_fFadeInSpeed = FloatParam(params, kToolbar, u"TOOLBAR_FADE_IN_SPEED", 0.1f);
    m_fRenderSpeed = FloatParam(params, kToolbar, u"TOOLBAR_RENDER_SPEED", 0.1f);
    m_fHighlightSpeed = FloatParam(params, kToolbar, u"TOOLBAR_HIGHLIGHT_SPEED", 0.1f);
    m_fFadeOutSpeed = FloatParam(params, kToolbar, u"TOOLBAR_FADE_OUT_SPEED", 0.1f);
    // Strip heights scale with the font ratio, while the border scales with the screen ratio. For
    // example, 45 × a font ratio of 1.5 gives 67.5.
    m_aModes[0].m_fHeight = FloatParam(params, kToolbar, u"TOOLBAR_HEIGHT_SIMPLE_TEXTS_SIZE", 45.0f) * fontRatio;
    // The two mode records each hold a height, a fill colour and a text colour; SetMode,
    // GetStripHeight and DrawLabel choose one by m_nMode.
    m_aModes[0].m_nBarColor = Argb(params, u"TOOLBAR_HEIGHT_SIMPLE_TEXTS_COLOR", 0, 0, 0);
    m_aModes[0].m_nTextColor = Argb(params, u"TOOLBAR_HEIGHT_SIMPLE_TEXTS_TEXT_COLOR", 0, 0, 0);
    m_aModes[1].m_fHeight = FloatParam(params, kToolbar, u"TOOLBAR_HEIGHT_IMAGES_AND_TEXTS_SIZE", 90.0f) * fontRatio;
    m_aModes[1].m_nBarColor = Argb(params, u"TOOLBAR_HEIGHT_IMAGES_AND_TEXTS_COLOR", 255, 255, 255);
    m_aModes[1].m_nTextColor = Argb(params, u"TOOLBAR_HEIGHT_IMAGES_AND_TEXTS_TEXT_COLOR", 255, 255, 255);
    m_fBorderHeight = FloatParam(params, kToolbar, u"TOOLBAR_BORDER_HEIGHT_REF", 22.0f) * ratio;

    // The menubar keeps its texture's own width and is pushed left so that
    // only its right part, the menubar width, is on screen.
    m_pMenubar = MakeQuads(engine, kToolbarRender, 1);
    if (!m_pMenubar) return ERR_FAIL;
    if (Failed(AutoLoad3DObjectTextureFromParam(source, m_pMenubar, CREATE_SHARED, PICTURE_TEXTURE_FLAGS, 0,
                                                TOOLBAR_MENUBAR_SECTION, u"MENUBAR_TEXTURE_FILE_NAME", u"menubar.png",
                                                params, m_pContext))) {
        return ERR_FAIL;
    }
    i32 menubarSize[2];
    // The pixel size comes from the suffix of the same key's file name that was just loaded, so
    // that name must carry .WidthxHeight.
    if (Failed(ReadSizedName(TOOLBAR_MENUBAR_SECTION, u"MENUBAR_TEXTURE_FILE_NAME", u"menubar.png", menubarSize)))
        return ERR_FAIL;
    const f32 w = static_cast<f32>(menubarSize[0]);
    // The quad spans y from 0 to height / ratioY, with texture v running 0 to 1 over that span.
    const f32 v = height / ratioY;
    // Example: a 256-pixel texture at ratio 0.5 gives m_fMenubarWidth 128, so the quad spans x
    // from -128 to 128 and only its high-x half is on screen.
    m_fMenubarWidth = w * ratio;
    m_pMenubar->Lock();
    m_pMenubar->SetVertex(0, m_fMenubarWidth - w, 0.0f, 0.0f, COLOUR_WHITE, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0);
    m_pMenubar->SetVertex(1, m_fMenubarWidth, 0.0f, 0.0f, COLOUR_WHITE, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0);
    m_pMenubar->SetVertex(2, m_fMenubarWidth - w, v, 0.0f, COLOUR_WHITE, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 0);
    m_pMenubar->SetVertex(3, m_fMenubarWidth, v, 0.0f, COLOUR_WHITE, 1.0f, 1.0f, 0.0f, 0.0f, 0.0f, 0);
    SetQuadSubset(m_pMenubar, 0);
    m_pMenubar->Unlock(1);

    // SetMode places the fill quad's vertices.
    m_pBar = MakeQuads(engine, kFillRender, 1);
    if (!m_pBar) return ERR_FAIL;
    m_pBar->Lock();
    // A zero-size quad is placed now so its subset and indices exist; SetMode later rewrites only
    // the four vertices.
    SetCentredQuad(m_pBar, 0, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f);
    m_pBar->Unlock(1);

    C3DTexture* frame[DIALOG_FRAME_PARTS] = {};
    for (u32 i = 0; i < DIALOG_FRAME_PARTS; ++i) {
        frame[i] = AutoLoadTextureFromParamEx(source, kFrameCreation, PICTURE_TEXTURE_FLAGS, kToolbar,
                                              DIALOG_FRAME_TEXTURE_KEYS[i], kFrameDefaults[i], params, m_pContext);
        // Any part that fails to load ends Init, and the frame is never created.
        if (!frame[i]) return ERR_FAIL;
    }
    m_pFrame = new (std::nothrow) CDialogFrame(m_pContext);
    if (!m_pFrame || Failed(m_pFrame->Create(frame))) return ERR_FAIL;

    // Button frames show quarters: 0 upper left, 1 lower left, 2 upper right,
    // 3 and 4 lower right (4 of the second texture).
    const f32 buttonWidth = FloatParam(params, TOOLBAR_MENUBAR_SECTION, u"BUTTON_WIDTH", 64.0f) * ratio;
    m_pButtons = MakeQuads(engine, kToolbarRender, TOOLBAR_BUTTON_COUNT);
    if (!m_pButtons) return ERR_FAIL;
    constexpr f32 kCells[TOOLBAR_BUTTON_COUNT][2] = {{0.0f, 0.0f}, {0.0f, 0.5f}, {0.5f, 0.0f}, {0.5f, 0.5f}, {0.5f, 0.5f}};
    m_pButtons->Lock();
    for (u32 i = 0; i < TOOLBAR_BUTTON_COUNT; ++i) {
        // Each quad shows a half-by-half cell whose origin is given in kCells. Cell 3, for
        // example, shows u 0.5 to 1 and v 0.5 to 1.
        SetCentredQuad(m_pButtons, i, buttonWidth, buttonWidth, kCells[i][0], kCells[i][1], kCells[i][0] + 0.5f,
                       kCells[i][1] + 0.5f);
    }
    m_pButtons->Unlock(1);
    // The first texture is loaded for the whole object, and the second is loaded only into slot
    // TOOLBAR_BUTTON_PAUSE.
    if (Failed(AutoLoad3DObjectTextureFromParam(source, m_pButtons, CREATE_SHARED, PICTURE_TEXTURE_FLAGS, 0,
                                                TOOLBAR_MENUBAR_SECTION, u"BUTTONS_MENU_TEXTURE_1_FILE_NAME",
                                                u"buttons.ingame.png", params, m_pContext)) ||
        Failed(AutoLoad3DObjectOneTextureFromParam(
            source, m_pButtons, CREATE_SHARED, PICTURE_TEXTURE_FLAGS, TOOLBAR_BUTTON_PAUSE, 0, TOOLBAR_MENUBAR_SECTION,
            u"BUTTONS_MENU_TEXTURE_2_FILE_NAME", u"buttons.modes.png", params, m_pContext))) {
        return ERR_FAIL;
    }

    i32 frontSize[2];
    if (Failed(ReadSizedName(kSwitch, u"SWITCH_TEXTURE_FRONT_FILE_NAME", u"switch_front.png", frontSize))) {
        return ERR_FAIL;
    }
    const f32 backWidth = FloatParam(params, kSwitch, u"SWITCH_BACK_WIDTH", 94.0f);
    const f32 backOffset = FloatParam(params, kSwitch, u"SWITCH_BACK_OFFSET", 41.0f);
    const f32 frontWidth = FloatParam(params, kSwitch, u"SWITCH_FRONT_WIDTH", 110.0f) * ratio;
    // The drawn height scales with the font ratio, but m_fSwitchHalfHeight, which DrawHandleAt
    // uses for its clip, takes half of the unscaled height.
    const f32 frontHeight = static_cast<f32>(frontSize[1]) * fontRatio;
    m_fSwitchHalfWidth = frontWidth / 2.0f;
    m_fSwitchHalfHeight = static_cast<f32>(frontSize[1]) / 2.0f;
    // The back's travel each side of centre; the defaults 94 and 41 at ratio 1 give (94 − 41) / 2
    // = 26.5.
    m_fSwitchTravel = (backWidth - backOffset) * ratio / 2.0f;
    // The switch's centre sits half its width in from x = width and half its height in from y =
    // height.
    m_vSwitchPos[0] = width - m_fSwitchHalfWidth;
    m_vSwitchPos[1] = height - frontHeight / 2.0f;
    m_vSwitchPos[2] = 0.0f;
    m_pSwitch = MakeQuads(engine, kToolbarRender, 2);
    if (!m_pSwitch) return ERR_FAIL;
    m_pSwitch->Lock();
    // Both quads are the same size and show their whole texture. Quad 0 gets the back picture and
    // quad 1 the front, so DrawHandle can slide the back under a fixed front.
    for (u32 part = 0; part < 2; ++part) SetCentredQuad(m_pSwitch, part, frontWidth, frontHeight, 0, 0, 1, 1);
    m_pSwitch->Unlock(1);
    if (Failed(AutoLoad3DObjectOneTextureFromParam(source, m_pSwitch, CREATE_SHARED, PICTURE_TEXTURE_FLAGS, 0, 0,
                                                   kSwitch, u"SWITCH_TEXTURE_BACK_FILE_NAME", u"switch_back.png",
                                                   params, m_pContext)) ||
        Failed(AutoLoad3DObjectOneTextureFromParam(source, m_pSwitch, CREATE_SHARED, PICTURE_TEXTURE_FLAGS, 1, 0,
                                                   kSwitch, u"SWITCH_TEXTURE_FRONT_FILE_NAME", u"switch_front.png",
                                                   params, m_pContext))) {
        return ERR_FAIL;
    }

    m_pDrag = new (std::nothrow) CInertiaPosition(m_pContext, u"toolbar");
    if (!m_pDrag || Failed(m_pDrag->Init())) return ERR_FAIL;

    if (Failed(BuildButtonContainer(buttonWidth))) return ERR_FAIL;

    m_fStartX = FloatParam(params, kToolbar, u"TOOLBAR_TEXT_SIZE_START_X", 1.0f) * ratioX;
    m_fSeparatorX = FloatParam(params, kToolbar, u"TOOLBAR_TEXT_SIZE_SEPARATOR_X", 1.0f) * ratioX;
    // Room for text between the menubar and the screen's far edge, less a start margin on each
    // side. For example, 1024 − 128 − 2 × 1 = 894.
    m_fFullWidth = width - m_fMenubarWidth - 2.0f * m_fStartX;
    // Init's result is SetMode's, which also places the frame and fill that were left unplaced
    // above.
    return SetMode(TOOLBAR_MODE_SIMPLE_TEXTS);
}

Result CToolbar::Release() {
    C3DEngine* engine = World3DEngine(m_pContext);
    // Without an engine the objects are not destroyed, but their pointers are still cleared below.
    if (engine) {
        for (C3DObject* object : {m_pBar, m_pMenubar, m_pButtons, m_pSwitch}) {
            if (object) engine->DestroyObject(object);
        }
        if (m_pButtonContainer) engine->DestroyContainer(m_pButtonContainer);
    }
    m_pBar = m_pMenubar = m_pButtons = m_pSwitch = nullptr;
    m_pButtonContainer = nullptr;
    if (m_pFrame) {
        m_pFrame->Release();
        delete m_pFrame;
        m_pFrame = nullptr;
    }
    if (m_pDrag) {
        m_pDrag->Release();
        delete m_pDrag;
        m_pDrag = nullptr;
    }
    // The item count is reset together with the list, so the two stay in step.
    RemoveAllItems();
    m_nItemCount = 0;
    return ERR_OK;
}

// Gives 0 for a mode index outside the records.
f32 CToolbar::GetStripHeight() const { return m_nMode < TOOLBAR_MODE_COUNT ? m_aModes[m_nMode].m_fHeight : 0.0f; }

bool CToolbar::HasSwitch() const {
    const GameContext* world = GetWorld();
    return world && !world->m_bStateFlag2 && world->GetLevelToolbarFlag();
}

Result CToolbar::SetMode(u32 mode) {
    // The mode indexes the mode records; the profile hands it over unchecked.
    if (mode >= TOOLBAR_MODE_COUNT) return ERR_FAIL;
    m_nMode = mode;
    // When the switch shows, its full width is taken from the strip's room.
    const f32 switchPlace = HasSwitch() ? 2.0f * m_fSwitchHalfWidth : 0.0f;
    // m_fAvailableWidth is updated even when the early return below skips the geometry, so
    // Update's scroll limits follow the mode.
    m_fAvailableWidth = m_fFullWidth - switchPlace;
    if (!m_pFrame || !m_pBar) return ERR_OK;
    const f32 width = m_pContext->m_nVirtualWidth;
    const f32 height = m_pContext->m_nVirtualHeight;
    const ToolbarModeRecord& record = m_aModes[mode];
    f32 rect[4] = {};
    // The frame spans from the menubar's edge to the switch's edge. BuildGeometry returns in rect
    // the half extents that the fill quad reuses.
    m_pFrame->BuildGeometry(rect, width - m_fMenubarWidth - switchPlace, record.m_fHeight, m_fBorderHeight,
                            COLOUR_WHITE, 0);
    // This is the midpoint of that span. For example, width 1024, menubar 128 and switch 110 give
    // a frame width of 786 and x = (1024 + 128 − 110) / 2 = 521, which is 128 + 786 / 2.
    const f32 x = (width + m_fMenubarWidth - switchPlace) / 2.0f;
    // The strip's centre sits half its height from y = height, so one edge lies on the screen's
    // edge.
    const f32 y = height - record.m_fHeight / 2.0f;
    m_pFrame->SetPosition(x, y, 0.0f);
    const f32 l = rect[0], t = rect[1];
    m_pBar->Lock();
    // The fill is a flat quad in the mode's bar colour; all its texture coordinates are 0.
    m_pBar->SetVertex(0, -l, -t, 0.0f, record.m_nBarColor, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0);
    m_pBar->SetVertex(1, l, -t, 0.0f, record.m_nBarColor, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0);
    m_pBar->SetVertex(2, -l, t, 0.0f, record.m_nBarColor, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0);
    m_pBar->SetVertex(3, l, t, 0.0f, record.m_nBarColor, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0);
    m_pBar->Unlock(1);
    m_pBar->SetPosition(x, y, 0.0f);
    return ERR_OK;
}

void CToolbar::Update() {
    // Items are advanced first, so the widths read below are this frame's widths.
    UpdateItems();
    const f32 r = static_cast<f32>(m_pContext->m_fFrameRatio);
    const auto* first = reinterpret_cast<const ToolbarItem*>(m_listItems.m_pHead ? m_listItems.m_pHead->nValue : 0);
    if (first) {
        const GameData* data = m_pContext->m_pGameData;
        // Only the first item's width decides the scroll. Picture widths are scaled by the screen
        // ratio, while text widths are used as stored.
        const f32 w = m_nMode == TOOLBAR_MODE_IMAGES_AND_TEXTS
                          ? first->m_fPictureWidth * (data ? data->m_fScreenRatio : 1.0f)
                          : first->m_fTextWidth;
        // The lowest scroll that still shows the item's end. For example, available 800 and width
        // 1000 give −200.
        const f32 low = m_fAvailableWidth - w;
        const bool tooLong = w > m_fAvailableWidth;
        // While the hold is positive, the scroll is eased back into [low, 0] by a growing
        // fraction, and drag inertia is stopped. For example, hold 1 and r 1 give hold 0.9, so a
        // scroll of −300 with low −200 becomes −300 + 100 × 0.1 = −290.
        if (m_fScrollHold > 0.0f && !m_bDragging && tooLong) {
            m_fScrollHold = std::max(0.0f, m_fScrollHold - 0.1f * r);
            if (m_fScroll < low) {
                m_fScroll += (low - m_fScroll) * (1.0f - m_fScrollHold);
                if (m_pDrag) m_pDrag->Stop();
            } else if (m_fScroll > 0.0f) {
                m_fScroll -= m_fScroll * (1.0f - m_fScrollHold);
                if (m_pDrag) m_pDrag->Stop();
            }
        }
        if (m_pDrag) {
            f32 step[3] = {};
            m_pDrag->Step(step);
            // Only the drag's x step is used, damped to three quarters.
            m_fScroll += 0.75f * step[0];
        }
        // The marquee runs only for an item too long for the strip and only while no drag is under
        // way.
        if (!m_bDragging && tooLong) UpdateMarquee(r, low);
    }
    if (HasSwitch()) {
        // The open ratio moves 0.5 × r per frame and is clamped to [−1, 1]; at r 1 a full swing
        // from −1 to 1 takes four frames.
        m_fOpenRatio = m_bOpen ? std::min(1.0f, m_fOpenRatio + 0.5f * r) : std::max(-1.0f, m_fOpenRatio - 0.5f * r);
    }
}

void CToolbar::UpdateMarquee(f32 r, f32 low) {
    // The states run 0 → 1 → 2 → 3 → 0. Any other value leaves the marquee still.
    switch (m_nMarqueeState) {
    case 0:  // wait at the start
    case 2:  // wait at the end
        // At r 1 the wait lasts about 100 frames, since time gains 0.01 per frame until it passes
        // 1.
        m_fMarqueeTime += 0.01f * r;
        if (m_fMarqueeTime > 1.0f) {
            ++m_nMarqueeState;
            m_fMarqueeTime = 0.0f;
        }
        break;
    case 1:  // scroll the text's end into view
        // Moves 2 × r per frame toward low and is clamped there, so the item's end stops exactly
        // at the strip's edge.
        m_fScroll -= 2.0f * r;
        if (m_fScroll < low) {
            m_fScroll = low;
            m_nMarqueeState = 2;
            m_fMarqueeTime = 0.0f;
        }
        break;
    case 3:  // return to the start
        m_fMarqueeTime += 0.01f * r;
        // The scroll is multiplied each frame by a shrinking factor, then snapped to 0 once the
        // time passes 1.
        m_fScroll = (1.0f - m_fMarqueeTime) * m_fScroll;
        if (m_fMarqueeTime > 1.0f) {
            m_fScroll = 0.0f;
            m_nMarqueeState = 0;
            m_fMarqueeTime = 0.0f;
        }
        break;
    default:
        break;
    }
}

void CToolbar::DrawBar() {
    if (m_pBar) m_pBar->Render();
}

void CToolbar::DrawFrame() {
    if (m_pFrame) m_pFrame->Render();
}

void CToolbar::DrawHandle() {
    if (!m_pSwitch) return;
    // The back moves open ratio × travel from the switch's centre; for example, ratio 1 with
    // travel 26.5 puts it at +26.5.
    m_pSwitch->SetPosition(m_vSwitchPos[0] + m_fOpenRatio * m_fSwitchTravel, m_vSwitchPos[1], 0.0f);
    m_pSwitch->RenderEx(0);
    // The front is drawn at the centre, with z taken from m_vSwitchPos.
    m_pSwitch->SetPosition(m_vSwitchPos[0], m_vSwitchPos[1], m_vSwitchPos[2]);
    m_pSwitch->RenderEx(1);
}

void CToolbar::DrawHandleAt(f32 y, bool on) {
    if (!m_pSwitch) return;
    C3DEngine* engine = World3DEngine(m_pContext);
    C3DCamera* camera = engine ? engine->m_pCamera : nullptr;
    // Unlike DrawHandle, the switch here is centred on the screen's x at the given y.
    const f32 centre = static_cast<f32>(m_pContext->m_nVirtualWidth) / 2.0f;
    // Whole pixels, none below the screen's edge.
    auto pixels = [](f32 value) { return static_cast<u16>(std::clamp(value, 0.0f, 65535.0f)); };
    // Under a renderer without scissor the switch shows unclipped.
    if (camera) {
        // The clip is the front's rectangle, so the sliding back never shows outside it. For
        // example, a centre of 512 and a half width of 55 give a clip starting at x 457 and 110
        // wide.
        camera->SetScissor(pixels(centre - m_fSwitchHalfWidth), pixels(y - m_fSwitchHalfHeight),
                           pixels(2.0f * m_fSwitchHalfWidth), pixels(2.0f * m_fSwitchHalfHeight));
    }
    // With no open ratio here, `on` picks one end of the travel.
    m_pSwitch->SetPosition(on ? centre + m_fSwitchTravel : centre - m_fSwitchTravel, y, 0.0f);
    m_pSwitch->RenderEx(0);
    m_pSwitch->SetPosition(centre, y, 0.0f);
    m_pSwitch->RenderEx(1);
    // The scissor is turned off so later drawing is not clipped.
    if (camera) camera->DisableScissor();
}

void CToolbar::DrawButtonFrame(u32 frame, const f32* position) {
    if (!m_pButtons || !position) return;
    m_pButtons->SetPosition(position[0], position[1], position[2]);
    // `frame` picks the subset, so only that one quad's picture is drawn.
    m_pButtons->RenderEx(frame);
}

void CToolbar::DrawButtonFrame0(const f32* position) { DrawButtonFrame(0, position); }
void CToolbar::DrawButtonFrame1(const f32* position) { DrawButtonFrame(1, position); }
void CToolbar::DrawButtonFrame2(const f32* position) { DrawButtonFrame(2, position); }
void CToolbar::DrawButtonFrame3(const f32* position) { DrawButtonFrame(3, position); }
void CToolbar::DrawButtonFrame4(const f32* position) { DrawButtonFrame(4, position); }

void CToolbar::DrawLabel(u32 stringId) {
    const GameContext* world = GetWorld();
    const GameData* data = m_pContext->m_pGameData;
    if (!world || !world->m_pFont || !data || m_nMode >= TOOLBAR_MODE_COUNT) return;
    const CStringsManager* strings = world->m_pStringsManager;
    // Ids past the table's count, or a missing table, show MISSING_STRING_TEXT.
    const char16_t* text = strings && strings->m_pTable && stringId < strings->m_pTable->m_nCount
                               ? strings->m_pTable->Get(stringId)
                               : MISSING_STRING_TEXT;
    // The text is centred in the strip. For example, height 768, font height 30 and strip 45 give
    // 768 − 15 − 22.5 = 730.5.
    const f32 y = static_cast<f32>(m_pContext->m_nVirtualHeight) - data->m_fToolbarFontHeight / 2.0f -
                  m_aModes[m_nMode].m_fHeight / 2.0f;
    f32 out[3];
    // The text is centred on the screen's x in the mode's text colour; the returned extents in
    // `out` are not used.
    world->m_pFont->BuildText(out, text, 0.0f, y, 0.0f, TEXT_SCREEN_CENTER_X, m_aModes[m_nMode].m_nTextColor,
                              data->m_fToolbarFontWidth, data->m_fToolbarFontHeight, nullptr, nullptr, 0);
}

bool CToolbar::IsOpen() const { return m_bOpen != 0; }
