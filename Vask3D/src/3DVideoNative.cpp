/*
 * Plays video through the host: each call becomes a world host event when a world is present.
 * LoadFromFile keeps the resource name and sends it with an open event. Update sends a play event
 * on every call while playing, then one stop event after playing ends, with m_bHostPlaying
 * remembering what the host was last told.
 */
#include "Vask3D/3DVideoNative.h"

#include "Vask3D/3DTexture.h"
#include "Vask3D/3DWorld.h"
#include "VaskUtils/Memory.h"
#include "VaskUtils/UtilsString.h"

void C3DVideoNative::Send(u32 event, uintptr_t value) {
    if (m_pContext->m_pWorld) m_pContext->m_pWorld->SendHostEvent(event, value);
}

Result C3DVideoNative::LoadFromFile(const char16_t* path) {
    if (!path) return ERR_FAIL;
    // The duplicate is owned here, replaces the previous name and is freed by the base destructor.
    char16_t* name = StringDuplicate(ResourceName(m_pContext, path));
    if (!name) {
        m_pContext->m_nLastError = ERR_OUTOFMEMORY;
        return ERR_OUTOFMEMORY;
    }
    MemFree(m_pszName);
    m_pszName = name;
    // The host receives a pointer to the kept text, which stays valid until the next load or until
    // destruction.
    Send(HOST_EVENT_VIDEO_OPEN, reinterpret_cast<uintptr_t>(m_pszName));
    return ERR_OK;
}

void C3DVideoNative::Update() {
    if (m_bPlaying) {
        Send(HOST_EVENT_VIDEO_PLAY, reinterpret_cast<uintptr_t>(&m_bPlaying));
        // the host clears the byte when the video has ended
        m_bHostPlaying = m_bPlaying;
    } else if (m_bHostPlaying) {
        Send(HOST_EVENT_VIDEO_STOP, 0);
        m_bHostPlaying = 0;
    }
}

Result C3DVideoNative::Release() {
    if (Failed(C3DVideo::Release())) return ERR_FAIL;
    // Release sends the stop event only when the host was told to play and the video is still
    // marked as playing.
    if (m_bPlaying && m_bHostPlaying) {
        Send(HOST_EVENT_VIDEO_STOP, 0);
        m_bPlaying = 0;
        m_bHostPlaying = 0;
    }
    return ERR_OK;
}
