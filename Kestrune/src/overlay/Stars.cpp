/*
 * Builds, frees and sounds a small screen-space star sprite. Init reads the star's width from the
 * external parameters, falling back to 32, and derives its half size and half diagonal. It then
 * builds a one-quad dynamic screen object and loads its texture, and Init's result is that load's
 * result. Release destroys the quad through the engine. ReadSoundIndex stores a sound index taken
 * from a stream, and PlaySound passes whatever index was last stored to the world's sounds
 * manager.
 */
#include "Kestrune/overlay/Stars.h"

#include <cmath>

#include "Kestrune/game/GameConstants.h"
#include "Vask3D/3DEngine.h"
#include "Vask3D/3DObject.h"
#include "Vask3D/3DWorld.h"
#include "Vask3D_ToolBox/AutoLoad.h"
#include "Vask3D_ToolBox/ManagedWorld.h"
#include "Vask3D_ToolBox/SoundsManager.h"
#include "Vask3D_ToolBox/StringsManager.h"
#include "VaskUtils/Parameters.h"

namespace {

constexpr u32 kStarKinds = OBJECT_SCREEN | OBJECT_INDEX16 | OBJECT_DYNAMIC;  // 0x28010
constexpr u32 kStarRender = RENDER_TINT | RENDER_TEXTURE | RENDER_STATE_BLOCK | RENDER_COLOR_MATERIAL | RENDER_ALPHA |
                            RENDER_LIGHTS;  // 0x20C29
constexpr f32 kDefaultWidth = 32.0f;

}  // namespace

Result CStars::Init() {
    C3DEngine* engine = World3DEngine(m_pContext);
    if (!engine) return ERR_FAIL;
    CManagedWorld* world = ManagedWorldOf(m_pContext);
    // The width sits beside the hint's keys in the external file so that it
    // can be tuned with them; it is a size in display pixels, not scaled.
    CParameters* external = world ? world->m_pExternalParam : nullptr;
    const f32 width = external ? external->GetFloat(u"HINT", u"STARS_WIDTH", kDefaultWidth) : kDefaultWidth;
    // Worked numbers: the default width 32 gives a half size of 16 and a corner distance of 16 ×
    // √2 ≈ 22.63, the distance from the centre to any corner of the square.
    m_fHalfSize = width * 0.5f;
    m_fCornerDistance = m_fHalfSize * std::sqrt(2.0f);

    m_pSprite = engine->CreateObject(kStarKinds, kStarRender);
    if (!m_pSprite || Failed(m_pSprite->Create(1, 4, 4))) return ERR_FAIL;
    // The star is the lower-left quarter of its picture.
    const f32 h = m_fHalfSize;
    // Each row is x, y, u, v. The order (-h,-h), (h,-h), (-h,h), (h,h) is what the triangle strip
    // below needs to cover the square with two triangles.
    const f32 corners[4][4] = {{-h, -h, 0.0f, 0.5f}, {h, -h, 0.5f, 0.5f}, {-h, h, 0.0f, 1.0f}, {h, h, 0.5f, 1.0f}};
    m_pSprite->Lock();
    // One subset covers the four vertices and four indices as a two-triangle strip with no
    // culling, so the star shows from either side.
    m_pSprite->SetSubsetRecord(0, 0, 4, 0, 4, 2, PRIMITIVE_TRIANGLE_STRIP, CULL_NONE, -1);
    m_pSprite->FillIndexRange(0, 4);
    for (u32 k = 0; k < 4; ++k) {
        m_pSprite->SetVertex(k, corners[k][0], corners[k][1], 0.0f, COLOUR_WHITE, corners[k][2], corners[k][3], 0.0f,
                             0.0f, 0.0f, 0);
    }
    m_pSprite->Unlock(1);
    m_pSprite->Identity();

    // Without a managed world, textures come from the packer source.
    const u8 source =
        static_cast<u8>(world ? ResourceTextureSource(world->m_nResourceMode) : RESOURCE_SOURCE_PACKER);
    // The picture's name comes from the game parameters' STARS section, with stars.png as the
    // default.
    return AutoLoad3DObjectTextureFromParam(source, m_pSprite, CREATE_SHARED, PICTURE_TEXTURE_FLAGS, 0, u"STARS",
                                            u"STARS_TEXTURE_FILE_NAME", u"stars.png", m_pContext->m_pParamsGame,
                                            m_pContext);
}

Result CStars::Release() {
    if (m_pSprite) {
        if (C3DEngine* engine = World3DEngine(m_pContext)) engine->DestroyObject(m_pSprite);
        // The pointer is cleared even when the engine is already gone, so a second Release finds
        // nothing to destroy.
        m_pSprite = nullptr;
    }
    return ERR_OK;
}

Result CStars::ReadSoundIndex(CStream* stream) {
    u16 sound = 0;
    if (Failed(::ReadSoundIndex(stream, &sound))) return ERR_FAIL;
    // m_nSound changes only on a successful read; on failure it keeps its earlier value.
    m_nSound = sound;
    return ERR_OK;
}

void CStars::PlaySound() {
    CManagedWorld* world = ManagedWorldOf(m_pContext);
    // Nothing plays when there is no managed world or no sounds manager.
    if (world && world->m_pSoundsManager) world->m_pSoundsManager->PlayListed(static_cast<u16>(m_nSound));
}
