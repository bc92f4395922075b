/*
 * Builds and draws a screen-space object with two textured quads. Subset 0 is the mouse pointer,
 * drawn at the mouse position. Subset 1 is a marker in the bottom-right corner of the virtual
 * screen, drawn only when windowed. Sizes and texture names come from the EXTRA_PLATFORM section
 * of the game parameters, with defaults when a key or the parameters are missing. LoadParams must
 * run before Draw; m_nFlags records the parts asked for, m_nLoaded those whose texture loaded, and
 * Draw needs both.
 */
#include "Vask3D_ToolBox/Cursor.h"

#include "Vask3D/3DObject.h"
#include "Vask3D/Math.h"
#include "VaskUtils/Format.h"
#include "VaskUtils/Log.h"
#include "VaskUtils/Parameters.h"
#include "VaskUtils/UtilsString.h"
#include "ToolBoxEngine.h"

namespace {

constexpr u32 kCursorKinds = OBJECT_SCREEN | OBJECT_INDEX16;
constexpr u32 kCursorRender =
    RENDER_TEXTURE | RENDER_STATE_BLOCK | RENDER_COLOR_MATERIAL | RENDER_ALPHA | RENDER_LIGHTS;
constexpr char16_t kSection[] = u"EXTRA_PLATFORM";
constexpr u32 kTextureFlags = 0x52;

f32 GetSize(CParameters* params, const char16_t* key, f32 def) {
    return params ? params->GetFloat(kSection, key, def) : def;
}

// One part's texture, always from the main pack archive, whatever the
// managed world's texture source says.
Result LoadPartTexture(WorldContext* ctx, C3DObject* object, u32 subset, const char16_t* key,
                       const char16_t* def) {
    char16_t name[MAX_PATH_UNITS];
    StringCopy(name, def);
    if (ctx->m_pParamsGame) ctx->m_pParamsGame->GetString(kSection, key, def, name, MAX_PATH_UNITS);
    // The entry starts as a copy of the main packer's entry and is handed to the find call with
    // the name.
    PackerEntry entry = ctx->m_MainPacker;
    const bool found = ctx->m_pfnPackerFindEntry && !Failed(ctx->m_pfnPackerFindEntry(name, &entry));
    if (found && !Failed(object->LoadOneTextureFromPacker(1, kTextureFlags, &entry, subset, 0))) {
        return ERR_OK;
    }
    // A failed find and a failed texture load both end here: the name is logged and becomes the
    // context's last error text.
    LogWrite(ctx->m_szLogPath, 1,
             u"# AutoLoad3DObjectOneTextureFromParam::LoadOneTextureFromPacker failed! (\"%s\")\n", name);
    FormatString(ctx->m_szLastError, u"Missing file: %s", name);
    return ERR_FAIL;
}

// Vertices go top-left, top-right, bottom-left, bottom-right with texture corners 0 to 1, the
// order a two-triangle strip needs.
void SetQuad(C3DObject* object, u32 first, f32 x0, f32 y0, f32 x1, f32 y1) {
    object->SetVertex(first + 0, x0, y0, 0, 0xFFFFFFFFu, 0, 0, 0, 0, 0, 0);
    object->SetVertex(first + 1, x1, y0, 0, 0xFFFFFFFFu, 1, 0, 0, 0, 0, 0);
    object->SetVertex(first + 2, x0, y1, 0, 0xFFFFFFFFu, 0, 1, 0, 0, 0, 0);
    object->SetVertex(first + 3, x1, y1, 0, 0xFFFFFFFFu, 1, 1, 0, 0, 0, 0);
}

}  // namespace

Result CCursor::Release() {
    if (C3DEngine* engine = ToolBoxEngine(m_pContext); engine && m_pObject) {
        engine->DestroyObject(m_pObject);
    }
    // Cleared even without an engine, so Draw never uses an old object.
    m_pObject = nullptr;
    m_nLoaded = 0;
    return ERR_OK;
}

Result CCursor::LoadParams(u32 flags) {
    WorldContext* ctx = m_pContext;
    m_nFlags = flags;
    C3DEngine* engine = ToolBoxEngine(ctx);
    // Any earlier object is destroyed first, so a reload replaces it; m_nFlags is already set even
    // if creation fails below.
    Release();
    if (!engine) return ERR_FAIL;
    m_pObject = engine->CreateObject(kCursorKinds, kCursorRender);
    if (!m_pObject) return ERR_FAIL;
    C3DObject* object = m_pObject;
    object->Create(2, 8, 8);
    object->Lock();
    // A part that is not built stays a white point at the origin.
    for (u32 i = 0; i < 8; ++i) object->SetVertex(i, 0, 0, 0, 0xFFFFFFFFu, 0, 0, 0, 0, 0, 0);

    Result result = ERR_OK;
    CParameters* params = ctx->m_pParamsGame;
    if (flags & CURSOR_POINTER) {
        const f32 w = GetSize(params, u"MOUSE_CURSOR_SIZE_WIDTH", 16.0f);
        const f32 h = GetSize(params, u"MOUSE_CURSOR_SIZE_HEIGHT", 32.0f);
        // The quad's top-left is its origin, so Draw's translation puts that corner on the mouse;
        // the default quad is 16 by 32.
        SetQuad(object, 0, 0, 0, w, h);
        if (Failed(LoadPartTexture(ctx, object, 0, u"MOUSE_CURSOR_TEXTURE_FILE_NAME", u"mouse.png")))
            result = ERR_FAIL;
        else
            m_nLoaded |= CURSOR_POINTER;
    }
    // The corner is only tried when the pointer did not fail.
    if ((flags & CURSOR_CORNER) && !Failed(result)) {
        const f32 cw = GetSize(params, u"WINDOW_CORNER_SIZE_WIDTH", 16.0f);
        const f32 ch = GetSize(params, u"WINDOW_CORNER_SIZE_HEIGHT", 16.0f);
        // Where the virtual corner is now; a later change of the virtual size does not move it.
        const f32 W = ctx->m_nVirtualWidth;
        const f32 H = ctx->m_nVirtualHeight;
        // With a 640 by 480 virtual screen and a 16 by 16 corner, the quad spans 624,464 to
        // 640,480.
        SetQuad(object, 4, W - cw, H - ch, W, H);
        if (Failed(LoadPartTexture(ctx, object, 1, u"WINDOW_CORNER_TEXTURE_FILE_NAME", u"corner.png")))
            result = ERR_FAIL;
        else
            m_nLoaded |= CURSOR_CORNER;
    }
    // The records are written also after a failure, so that what loaded draws.
    for (u32 i = 0; i < 2; ++i) {
        object->SetSubsetRecord(i, 4 * i, 4, 4 * i, 4, 2, PRIMITIVE_TRIANGLE_STRIP, CULL_CCW, -1);
        object->FillIndexRange(4 * i, 4);
    }
    object->Unlock(1);
    return result;
}

void CCursor::Draw() {
    C3DObject* object = m_pObject;
    if (!object) return;
    WorldContext* ctx = m_pContext;
    object->UseOwnMatrix();
    // Both masks must carry the bit: asked for in the last LoadParams, and its texture loaded.
    if ((m_nFlags & m_nLoaded & CURSOR_CORNER) && !ctx->m_bFullScreen) object->RenderEx(1);
    if ((m_nFlags & m_nLoaded & CURSOR_POINTER) && ctx->m_pMath) {
        ctx->m_pMath->MatrixIdentity(m_matPointer);
        ctx->m_pMath->MatrixSetTranslationXYZ(m_matPointer, ctx->m_vMousePos[0], ctx->m_vMousePos[1], 0.0f);
        object->SetMatrixPointer(m_matPointer);
        object->RenderEx(0);
        // The object must not keep pointing into the cursor after the draw.
        object->UseOwnMatrix();
    }
}
