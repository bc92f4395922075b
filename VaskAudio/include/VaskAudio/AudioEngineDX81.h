#pragma once
// The audio engine over DirectSound 8 (audio id 2, "DX81").
#include "Vask3D/AudioEngine.h"
#include "platform/DirectSound.h"

// The device block, published in WorldContext::m_pAudioDevice.
struct AudioDeviceDX81 {
    IDirectSound8* m_pDevice;
    u32 m_nApplyMode;  // DS3D_IMMEDIATE
    IDirectSound3DListener* m_pListener;
    DS3DLISTENER m_Listener;
};

class CAudioEngineDX81 : public CAudioEngine {
public:
    explicit CAudioEngineDX81(WorldContext* context);
    // Takes the device block out of the context when it is still published.
    ~CAudioEngineDX81() override;

    // ERR_FAIL when no device opens or it refuses the output format or listener.
    Result Load(HWND window) override;
    Result Unload() override;
    CAudioObject* CreateAudioObject(u32 creationFlags, u32 playFlags) override;
    Result DestroyAudioObject(CAudioObject* object) override;

    Result SetPrimaryBufferFormat(u16 channels, u32 samplesPerSec, u16 bitsPerSample);
    Result CreateListener();

    AudioDeviceDX81 m_Device;
    // How Load opens the device; tests pass DirectSoundCreatePulled.
    HRESULT (*m_pfnCreateDevice)(IDirectSound8** out);

protected:
    // A new object of the engine's kind, or null.
    virtual CAudioObject* NewAudioObject();
};

// The module factory of the registry entry.
CModule* CreateAudioEngineDX81(WorldContext* context);
