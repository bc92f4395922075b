/*
 * Draws a speech bubble: a dialog frame built from corner, edge and body pictures, plus an arrow
 * quad hanging from the frame's bottom edge. Both are faded by one shared alpha. Init reads sizes
 * scaled by the screen ratio, loads the frame and arrow pictures, and ties the arrow to the
 * frame's matrix. Layout rebuilds both geometries for a given text size and picks the arrow
 * picture. SetPosition moves the frame, RenderWithAlpha draws both, and Release returns the engine
 * objects and frees the frame.
 */
#include "Kestrune/overlay/BubbleText.h"

#include <algorithm>
#include <new>

#include "Kestrune/game/GameConstants.h"
#include "Kestrune/game/GameData.h"
#include "Vask3D/3DEngine.h"
#include "Vask3D/3DObject.h"
#include "Vask3D/3DTexture.h"
#include "Vask3D/3DWorld.h"
#include "Vask3D_ToolBox/AutoLoad.h"
#include "Vask3D_ToolBox/DialogFrame.h"
#include "Vask3D_ToolBox/ManagedWorld.h"
#include "Vask3D_ToolBox/StringsManager.h"
#include "VaskUtils/Format.h"
#include "VaskUtils/Parameters.h"

namespace {

constexpr char16_t kBubbleSection[] = u"BUBBLE_TEXT";
constexpr char16_t kArrowDefault[] = u"bubble_arrow.png";
// The frame's pictures are held as an object holds the textures it loads for itself.
constexpr u32 kFrameCreation = CREATE_PINNED | CREATE_SHARED;
constexpr u32 kArrowKinds = OBJECT_DYNAMIC | OBJECT_INDEX16 | OBJECT_SCREEN;
constexpr u32 kArrowRender = RENDER_TINT | RENDER_TEXTURE | RENDER_STATE_BLOCK | RENDER_ALPHA | RENDER_LIGHTS;

constexpr const char16_t* kFrameDefaults[DIALOG_FRAME_PARTS] = {
    u"bubble_up_left.png",     u"bubble_up.png",     u"bubble_up_right.png",
    u"bubble_left.png",        u"bubble_body.png",   u"bubble_right.png",
    u"bubble_bottom_left.png", u"bubble_bottom.png", u"bubble_bottom_right.png",
};

}  // namespace

CBubbleText::CBubbleText(WorldContext* context) : CManagedObject(context) {}

// The frame object goes back to the engine with Release; only the frame itself is freed here.
CBubbleText::~CBubbleText() { delete m_pFrame; }

Result CBubbleText::Init() {
    C3DEngine* engine = World3DEngine(m_pContext);
    const GameData* data = m_pContext->m_pGameData;
    if (!engine || !data) return ERR_FAIL;
    CParameters* params = m_pContext->m_pParamsGame;
    // Every size here is a parameter in pixels, defaulting to 50, multiplied by the screen ratio;
    // for example, 50 at ratio 1.5 gives 75.
    auto size = [&](const char16_t* key) {
        return (params ? params->GetFloat(kBubbleSection, key, 50.0f) : 50.0f) * data->m_fScreenRatio;
    };
    m_fBorder = (params ? params->GetFloat(kBubbleSection, u"BUUBLE_BORDER", 32.0f) : 32.0f) * data->m_fScreenRatio;
    m_fArrowWidth = size(u"BUBBLE_ARROW_WIDTH");
    m_fArrowHeight = size(u"BUBBLE_ARROW_HEIGHT");
    m_fMinWidth = size(u"BUBBLE_MIN_WIDTH");
    m_fMinHeight = size(u"BUBBLE_MIN_HEIGHT");

    CManagedWorld* world = ManagedWorldOf(m_pContext);
    const u8 source =
        static_cast<u8>(world ? ResourceTextureSource(world->m_nResourceMode) : RESOURCE_SOURCE_PACKER);
    C3DTexture* frame[DIALOG_FRAME_PARTS] = {};
    // Every part must load before the frame is made, because Create receives the whole array at
    // once.
    for (u32 i = 0; i < DIALOG_FRAME_PARTS; ++i) {
        frame[i] = AutoLoadTextureFromParamEx(source, kFrameCreation, PICTURE_TEXTURE_FLAGS, kBubbleSection,
                                              DIALOG_FRAME_TEXTURE_KEYS[i], kFrameDefaults[i], params, m_pContext);
        if (!frame[i]) return ERR_FAIL;
    }
    m_pFrame = new (std::nothrow) CDialogFrame(m_pContext);
    if (!m_pFrame || Failed(m_pFrame->Create(frame))) return ERR_FAIL;

    m_pArrow = engine->CreateObject(kArrowKinds, kArrowRender);
    // The arrow is a 4-vertex strip of 2 triangles. Its vertex positions and texture coordinates
    // are only written later, by Layout.
    if (!m_pArrow || Failed(m_pArrow->Create(1, 4, 4))) return ERR_FAIL;
    m_pArrow->Lock();
    m_pArrow->SetSubsetRecord(0, 0, 4, 0, 4, 2, PRIMITIVE_TRIANGLE_STRIP, CULL_NONE, -1);
    m_pArrow->FillIndexRange(0, 4);
    m_pArrow->Unlock(1);

    // A count below one would leave picture 0, which the arrow always falls back to, missing.
    const i32 count = params ? params->GetInt(kBubbleSection, u"BUBBLE_ARROW_TEXTURE_COUNT", 1) : 1;
    const u32 wanted = count < 1 ? 1u : static_cast<u32>(count);
    // Each texture is stored in the vector as soon as it is created, so Release destroys it even
    // if loading it fails. The count grows only after a load succeeds, so Layout never picks a
    // texture that failed to load.
    m_apArrowTextures.clear();
    m_nArrowTextureCount = 0;
    for (u32 n = 0; n < wanted; ++n) {
        char16_t key[64];
        // Picture 0 has its own key, while picture n uses a numbered key; for example, n = 2 reads
        // BUBBLE_ARROW_2_TEXTURE_FILE_NAME. Every key falls back to the same default file.
        if (n == 0) {
            FormatString(key, u"BUBBLE_ARROW_DEFAULT_TEXTURE_FILE_NAME");
        } else {
            FormatString(key, u"BUBBLE_ARROW_%d_TEXTURE_FILE_NAME", n);
        }
        C3DTexture* texture = engine->CreateTexture(1, PICTURE_TEXTURE_FLAGS);
        if (!texture) return ERR_FAIL;
        m_apArrowTextures.push_back(texture);
        if (Failed(AutoLoadTextureFromParam(source, texture, kBubbleSection, key, kArrowDefault, params, m_pContext))) {
            return ERR_FAIL;
        }
        m_nArrowTextureCount = n + 1;
    }
    m_pArrow->SetTexture(m_apArrowTextures[0], 0, 0);
    // The arrow draws through a pointer to the frame's matrix, so moving the frame moves the arrow
    // with it.
    m_pArrow->SetMatrixPointer(m_pFrame->m_pMatrix);
    return ERR_OK;
}

Result CBubbleText::Release() {
    C3DEngine* engine = World3DEngine(m_pContext);
    if (engine) {
        if (m_pArrow) engine->DestroyObject(m_pArrow);
        for (C3DTexture* texture : m_apArrowTextures) engine->DestroyTexture(texture, 1);
    }
    m_pArrow = nullptr;
    m_apArrowTextures.clear();
    m_nArrowTextureCount = 0;
    if (m_pFrame) {
        m_pFrame->Release();
        delete m_pFrame;
        m_pFrame = nullptr;
    }
    return ERR_OK;
}

void CBubbleText::SetPosition(const f32* position) {
    if (!m_pFrame || !position) return;
    m_pFrame->Identity();
    // The position is an offset from the centre of the virtual screen: on a 1024x768 screen, (0,
    // 0) puts the frame at (512, 384) and (-100, 50) puts it at (412, 434).
    m_pFrame->SetPosition(static_cast<f32>(m_pContext->m_nVirtualWidth) / 2.0f + position[0],
                          static_cast<f32>(m_pContext->m_nVirtualHeight) / 2.0f + position[1], 0.0f);
    // Points the arrow at the frame's matrix again, so both keep drawing with the same transform
    // after the frame has been moved.
    if (m_pArrow) m_pArrow->SetMatrixPointer(m_pFrame->m_pMatrix);
}

// The arrow is drawn before the frame, so where the two overlap the frame is drawn on top.
void CBubbleText::RenderWithAlpha(u8 alpha) {
    if (m_pArrow) {
        m_pArrow->SetAlpha(alpha);
        m_pArrow->Render();
    }
    if (m_pFrame) {
        m_pFrame->SetAlpha(alpha);
        m_pFrame->Render();
    }
}

void CBubbleText::Layout(f32 width, f32 height, bool arrowLeft, u32 picture) {
    if (!m_pFrame || !m_pArrow) return;
    const f32 b = m_fBorder;
    // The frame grows by one and a half borders around the text and never drops below the minimum.
    // For example, text 100 wide with a border of 32 gives 148, which is raised to the minimum
    // width if that is larger.
    const f32 w = std::max(width + 1.5f * b, m_fMinWidth);
    const f32 h = std::max(height + 1.5f * b, m_fMinHeight);
    f32 rect[4] = {};
    m_pFrame->BuildGeometry(rect, w, h, b, COLOUR_WHITE, 0);

    // The arrow hangs under the bottom edge from the middle, towards the speaker;
    // the right-hand one is the left-hand picture mirrored.
    const f32 m = (rect[0] + rect[2]) / 2.0f;
    // rect[3] from BuildGeometry is used as the frame's bottom edge; the quad runs down from it by
    // the arrow height.
    const f32 top = rect[3];
    const f32 bottom = rect[3] + m_fArrowHeight;
    // With arrowLeft set the quad spans [m - width, m], otherwise [m, m + width]. u0 and u1 swap
    // between the two cases, so the same picture is flipped horizontally.
    const f32 x0 = arrowLeft ? m - m_fArrowWidth : m;
    const f32 x1 = arrowLeft ? m : m + m_fArrowWidth;
    const f32 u0 = arrowLeft ? 0.0f : 1.0f;
    const f32 u1 = 1.0f - u0;
    m_pArrow->Lock();
    m_pArrow->SetVertex(0, x0, top, 0.0f, COLOUR_WHITE, u0, 0.0f, 0.0f, 0.0f, 0.0f, 0);
    m_pArrow->SetVertex(1, x1, top, 0.0f, COLOUR_WHITE, u1, 0.0f, 0.0f, 0.0f, 0.0f, 0);
    m_pArrow->SetVertex(2, x0, bottom, 0.0f, COLOUR_WHITE, u0, 1.0f, 0.0f, 0.0f, 0.0f, 0);
    m_pArrow->SetVertex(3, x1, bottom, 0.0f, COLOUR_WHITE, u1, 1.0f, 0.0f, 0.0f, 0.0f, 0);
    m_pArrow->Unlock(1);

    // An out-of-range picture index shows picture 0; for example, picture 3 with two pictures
    // loaded uses picture 0. The size check keeps an empty vector from being read.
    const u32 shown = picture < m_nArrowTextureCount ? picture : 0;
    if (shown < m_apArrowTextures.size()) m_pArrow->SetTexture(m_apArrowTextures[shown], 0, 0);
}
