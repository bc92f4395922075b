#pragma once
// The audio module's contract: the world installs one engine of the audio
// kind, which creates, owns and destroys the sound objects. The DirectSound
// engine implements it in VaskAudio.
#include "Vask3D/Module.h"
#include "Vask3D/WorldContext.h"

class C3DRefList;
class CAudioObject;

class CAudioEngine : public CModule {
public:
    explicit CAudioEngine(WorldContext* context);
    // Deletes the list; Unload has already taken the objects out.
    ~CAudioEngine() override;
    CAudioEngine(const CAudioEngine&) = delete;
    CAudioEngine& operator=(const CAudioEngine&) = delete;

    Result Load(HWND window) override;
    // Releases and deletes every object in the list.
    Result Unload() override;
    // A new empty object, or null when it cannot be made or initialised.
    virtual CAudioObject* CreateAudioObject(u32 creationFlags, u32 playFlags) = 0;
    // ERR_FAIL for null; 0 for an object this engine does not hold (left
    // alone); otherwise the object is taken out, released and deleted, and
    // Release's result is returned.
    virtual Result DestroyAudioObject(CAudioObject* object) = 0;

    WorldContext* m_pContext;
    C3DRefList* m_plistObjects;  // entry flag: creation flag bit 0
};

// The audio engine the context's world installed, or null without one.
// Module entries of the audio kind create CAudioEngine objects.
CAudioEngine* WorldAudioEngine(WorldContext* context);
