/*
 * Opens DirectSound for the audio engine and keeps its device block in the world context, where
 * the sound objects find the device. Load opens the device through m_pfnCreateDevice, takes
 * priority level, sets the primary buffer to 44.1 kHz 16-bit stereo and gets the listener from a
 * 3D primary buffer, in that order. Unload releases the listener, then the device. Sound objects
 * come from NewAudioObject, get their flags before Init and join the engine's list;
 * DestroyAudioObject frees only objects it finds in that list.
 */
#include "VaskAudio/AudioEngineDX81.h"

#include <cstring>
#include <new>

#include "VaskAudio/AudioObjectDX81.h"
#include "VaskUtils/FIFOList.h"

namespace {

// A null device GUID asks DirectSound for the default playback device.
HRESULT OpenDefaultDevice(IDirectSound8** out) { return DirectSoundCreate8(nullptr, out, nullptr); }

// Passed as dwSize in both primary-buffer descriptions below.
constexpr DWORD kDescriptionSize = 36;

}  // namespace

CAudioEngineDX81::CAudioEngineDX81(WorldContext* context)
    : CAudioEngine(context), m_Device{}, m_pfnCreateDevice(&OpenDefaultDevice) {
    // Published at once, so objects made later reach m_Device.m_pDevice through the context once
    // Load has opened it.
    if (m_pContext) m_pContext->m_pAudioDevice = &m_Device;
}

CAudioEngineDX81::~CAudioEngineDX81() {
    // Cleared only while the context still points at this block, so a block published afterwards
    // by another engine is kept.
    if (m_pContext && m_pContext->m_pAudioDevice == &m_Device) m_pContext->m_pAudioDevice = nullptr;
}

Result CAudioEngineDX81::Load(HWND window) {
    if (Failed(CAudioEngine::Load(window))) return ERR_FAIL;
    // The pointer is nulled on failure so Unload never releases whatever the creator left in it.
    if (m_pfnCreateDevice(&m_Device.m_pDevice) != DS_OK || !m_Device.m_pDevice) {
        m_Device.m_pDevice = nullptr;
        return ERR_FAIL;
    }
    // Priority level is what lets SetPrimaryBufferFormat change the primary buffer's format.
    if (m_Device.m_pDevice->SetCooperativeLevel(window, DSSCL_PRIORITY) != DS_OK) return ERR_FAIL;
    if (Failed(SetPrimaryBufferFormat(2, 44100, 16)) || Failed(CreateListener())) return ERR_FAIL;
    m_Device.m_nApplyMode = DS3D_IMMEDIATE;
    // dwSize must be set before GetAllParameters fills the record.
    m_Device.m_Listener.dwSize = sizeof(DS3DLISTENER);
    if (m_Device.m_pListener->GetAllParameters(&m_Device.m_Listener) != DS_OK) return ERR_FAIL;
    // With no rolloff and no Doppler, distance does not lower a 3D sound's volume and velocity
    // does not shift its pitch.
    m_Device.m_Listener.flRolloffFactor = 0.0f;
    m_Device.m_Listener.flDopplerFactor = 0.0f;
    if (m_Device.m_pListener->SetAllParameters(&m_Device.m_Listener, m_Device.m_nApplyMode) !=
        DS_OK) {
        return ERR_FAIL;
    }
    return ERR_OK;
}

Result CAudioEngineDX81::SetPrimaryBufferFormat(u16 channels, u32 samplesPerSec,
                                                u16 bitsPerSample) {
    if (!m_Device.m_pDevice) return ERR_FAIL;
    DSBUFFERDESC desc{kDescriptionSize, DSBCAPS_PRIMARYBUFFER, 0, 0, nullptr, GUID_NULL};
    IDirectSoundBuffer* primary = nullptr;
    if (m_Device.m_pDevice->CreateSoundBuffer(&desc, &primary, nullptr) != DS_OK || !primary) {
        return ERR_FAIL;
    }
    WAVEFORMATEX format{};
    format.wFormatTag = WAVE_FORMAT_PCM;
    format.nChannels = channels;
    format.nSamplesPerSec = samplesPerSec;
    format.wBitsPerSample = bitsPerSample;
    // For 16-bit stereo: block align 16 / 8 * 2 = 4 bytes, byte rate 4 * 44100 = 176400.
    format.nBlockAlign = u16(bitsPerSample / 8 * channels);
    format.nAvgBytesPerSec = format.nBlockAlign * samplesPerSec;
    const HRESULT hr = primary->SetFormat(&format);
    primary->Release();
    return hr == DS_OK ? ERR_OK : ERR_FAIL;
}

Result CAudioEngineDX81::CreateListener() {
    if (!m_Device.m_pDevice) return ERR_FAIL;
    DSBUFFERDESC desc{kDescriptionSize, DSBCAPS_PRIMARYBUFFER | DSBCAPS_CTRL3D, 0, 0, nullptr,
                      GUID_NULL};
    IDirectSoundBuffer* primary = nullptr;
    if (m_Device.m_pDevice->CreateSoundBuffer(&desc, &primary, nullptr) != DS_OK || !primary) {
        return ERR_FAIL;
    }
    void* listener = nullptr;
    const HRESULT hr = primary->QueryInterface(IID_IDirectSound3DListener, &listener);
    // QueryInterface gives the listener its own reference, so the primary buffer's reference can
    // be dropped at once.
    primary->Release();
    if (hr != DS_OK || !listener) return ERR_FAIL;
    m_Device.m_pListener = static_cast<IDirectSound3DListener*>(listener);
    return ERR_OK;
}

Result CAudioEngineDX81::Unload() {
    CAudioEngine::Unload();
    if (m_Device.m_pListener) {
        m_Device.m_pListener->Release();
        m_Device.m_pListener = nullptr;
    }
    if (m_Device.m_pDevice) {
        m_Device.m_pDevice->Release();
        m_Device.m_pDevice = nullptr;
    }
    return ERR_OK;
}

CAudioObject* CAudioEngineDX81::NewAudioObject() {
    return new (std::nothrow) CAudioObjectDX81(m_pContext);
}

CAudioObject* CAudioEngineDX81::CreateAudioObject(u32 creationFlags, u32 playFlags) {
    CAudioObject* object = NewAudioObject();
    if (!object) return nullptr;
    // Set before Init so Init already sees them; the list entry's flag is creationFlags masked by
    // AUDIO_CREATE_LIST_FLAG.
    object->m_nCreationFlags = creationFlags;
    object->m_nPlayFlags = playFlags;
    // Not yet in the list, so DestroyAudioObject would leave it alone: free it here.
    if (Failed(object->Init()) ||
        Failed(m_plistObjects->AddTail(reinterpret_cast<uintptr_t>(object),
                                       u8(creationFlags & AUDIO_CREATE_LIST_FLAG)))) {
        object->Release();
        delete object;
        return nullptr;
    }
    return object;
}

Result CAudioEngineDX81::DestroyAudioObject(CAudioObject* object) {
    if (!object) return ERR_FAIL;
    // An object that is not in the list is left alone and still counts as ERR_OK.
    if (!m_plistObjects->Find(reinterpret_cast<uintptr_t>(object))) return ERR_OK;
    m_plistObjects->RemoveCurrent(1);
    const Result result = object->Release();
    delete object;
    return result;
}

// Null when the allocation fails.
CModule* CreateAudioEngineDX81(WorldContext* context) {
    return new (std::nothrow) CAudioEngineDX81(context);
}
