/*
 * Base video object that holds the picture size, a play flag, a name and the sound object and
 * texture it created. Its three loaders always fail and Update does nothing, so playing needs a
 * type that overrides them. IsLoaded reads loading from the size fields alone, and Release hands
 * the sound and texture back to their engines.
 */
#include "Vask3D/3DVideo.h"

#include "Vask3D/3DEngine.h"
#include "Vask3D/3DWorld.h"
#include "Vask3D/AudioEngine.h"
#include "VaskUtils/Memory.h"

C3DVideo::C3DVideo(WorldContext* context) : m_pContext(context) {}

C3DVideo::~C3DVideo() { MemFree(m_pszName); }

Result C3DVideo::Init() { return ERR_OK; }

// Sizes are cleared first, so IsLoaded turns false even when no engine is present; both pointers
// are dropped even when no engine can destroy them.
Result C3DVideo::Release() {
    m_nWidth = 0;
    m_nHeight = 0;
    m_nBitsPerPixel = 0;
    if (m_pSound) {
        if (CAudioEngine* audio = WorldAudioEngine(m_pContext)) audio->DestroyAudioObject(m_pSound);
        m_pSound = nullptr;
    }
    if (m_pTexture) {
        C3DEngine* engine = m_pContext->m_pWorld ? m_pContext->m_pWorld->m_p3DEngine : nullptr;
        if (engine) engine->DestroyTexture(m_pTexture, 1);
        m_pTexture = nullptr;
    }
    return ERR_OK;
}

void C3DVideo::Update() {}
void C3DVideo::Reserved4() {}

Result C3DVideo::MakeFromAddress(const void*, u32, const char16_t*) { return ERR_FAIL; }
Result C3DVideo::LoadFromPacker(PackerEntry*) { return ERR_FAIL; }
Result C3DVideo::LoadFromFile(const char16_t*) { return ERR_FAIL; }

// A video counts as loaded while any of the three size fields is nonzero.
bool C3DVideo::IsLoaded() { return m_nBitsPerPixel != 0 || m_nWidth != 0 || m_nHeight != 0; }
bool C3DVideo::IsStopped() { return m_bPlaying == 0; }
void C3DVideo::Stop() { m_bPlaying = 0; }
