#include "Vask3D/3DEngine.h"

#include <cmath>

#include "Vask3D/3DCamera.h"

namespace {

// A size times a scale factor, in whole pixels that fit the 16-bit viewport.
u16 ScaledSize(u16 size, f32 scale) {
    const f32 scaled = std::floor(static_cast<f32>(size) * scale);
    if (!(scaled > 0.0f)) return 0;
    if (scaled >= 65535.0f) return 0xFFFF;
    return static_cast<u16>(scaled);
}

}  // namespace

C3DEngine::C3DEngine(WorldContext* context)
    : m_pContext(context),
      m_plistObjects(new C3DRefList),
      m_plistObjectsIndex(new CFIFOList),
      m_plistTextures(new C3DRefList),
      m_plistVideos(new C3DRefList),
      m_plistShaders(new C3DRefList) {}

C3DEngine::~C3DEngine() {
    delete m_plistObjects;
    delete m_plistObjectsIndex;
    delete m_plistTextures;
    delete m_plistVideos;
    delete m_plistShaders;
}

Result C3DEngine::Load(HWND) { return ERR_OK; }

// Emptying the lists needs the resource kinds; they arrive later.
Result C3DEngine::Unload() { return ERR_OK; }

Result C3DEngine::SetDisplayMode(HWND window, u16 width, u16 height, u8 fullScreen, u8 colorDepth,
                                 u32) {
    m_pContext->m_nVirtualWidth = width;
    m_pContext->m_nVirtualHeight = height;
    m_pContext->m_bFullScreen = fullScreen;
    m_pContext->m_nColorDepth = colorDepth;
    m_pContext->m_hWnd = window;
    // The objects' and index tables' restore pass joins once those kinds exist.
    if (m_pCamera) {
        m_pCamera->SetViewport(0, 0, ScaledSize(width, m_pContext->m_vScale[0]),
                               ScaledSize(height, m_pContext->m_vScale[1]));
    }
    return ERR_OK;
}

// The objects' and index tables' device-loss pass joins once those kinds exist.
Result C3DEngine::CloseDisplay(u32) { return ERR_OK; }

Result C3DEngine::LightingInit(u32 count) {
    const u32 n = count == LIGHTING_ALL ? 2u : count;
    for (u32 i = 0; i < n; ++i) SetLight(i);
    return ERR_OK;
}

Result C3DEngine::BeginScene() { return ERR_OK; }
Result C3DEngine::EndScene() { return ERR_OK; }
Result C3DEngine::ClearAll() { return ERR_OK; }
Result C3DEngine::Clear(bool, bool, bool) { return ERR_OK; }

Result C3DEngine::DestroyObject(C3DObject* object) {
    if (!object) return ERR_FAIL;
    return m_plistObjects->Remove(reinterpret_cast<uintptr_t>(object));
}

// Needs the index table's kind; the resource kinds arrive later.
Result C3DEngine::DestroyObjectIndex(C3DObjectIndex*) { return ERR_FAIL; }

// Needs the texture's flags; the resource kinds arrive later.
C3DTexture* C3DEngine::AddTextureReference(C3DTexture*) { return nullptr; }

// Needs the texture's use count; the resource kinds arrive later.
Result C3DEngine::DestroyTexture(C3DTexture*, u8) { return ERR_FAIL; }

// The video kinds arrive later.
C3DVideo* C3DEngine::CreateVideo(u32, u32) { return nullptr; }
Result C3DEngine::DestroyVideo(C3DVideo*) { return ERR_FAIL; }

Result C3DEngine::DestroyShader(C3DShader* shader) {
    if (!shader) return ERR_FAIL;
    return m_plistShaders->Remove(reinterpret_cast<uintptr_t>(shader));
}

Result C3DEngine::DestroyStencilShadow(C3DStencilShadow* shadow) {
    if (!shadow) return ERR_FAIL;
    return m_listStencilShadow.Remove(reinterpret_cast<uintptr_t>(shadow));
}

// The container kinds arrive later.
C3DContainer* C3DEngine::CreateContainer(u32, u8) { return nullptr; }
C3DContainer* C3DEngine::CreateContainerObject(u32, u8) { return nullptr; }
C3DContainer* C3DEngine::CreateContainerText(u32, u8) { return nullptr; }
Result C3DEngine::DestroyContainer(C3DContainer*) { return ERR_FAIL; }
Result C3DEngine::DestroyContainerChildren(C3DContainer*) { return ERR_FAIL; }

Result C3DEngine::Reserved38() { return ERR_FAIL; }
i32 C3DEngine::Reserved39(u32) { return -1; }
void C3DEngine::Reserved40(u32, u32) {}
i32 C3DEngine::Reserved41(u32) { return -1; }
void C3DEngine::Reserved42(u32, u32) {}
