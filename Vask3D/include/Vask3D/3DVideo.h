#pragma once
// The engine's video object: decodes into a texture that objects can show
// (and a streaming sound) or hands the file to the host. The engine creates,
// registers and owns every video (C3DEngine::CreateVideo, DestroyVideo).
#include "Vask3D/WorldContext.h"

class C3DTexture;
class CAudioObject;

// Creation flag bits of a video.
constexpr u32 VIDEO_NATIVE = 0x1;     // the host plays the file
constexpr u32 VIDEO_POW2 = 0x2;       // sides must be powers of two when the context demands it
constexpr u32 VIDEO_LIST_FLAG = 0x4;  // handed to the engine's video list as the entry flag
// Play flag bits.
constexpr u32 VIDEO_LOOP = 0x1;

class C3DVideo : public CRootObject {
public:
    // Playing from construction.
    explicit C3DVideo(WorldContext* context);
    // Frees the name.
    ~C3DVideo() override;
    C3DVideo(const C3DVideo&) = delete;
    C3DVideo& operator=(const C3DVideo&) = delete;

    // Called by the engine's registration after it stored both flag words.
    virtual Result Init();
    // Clears the picture size, gives the sound back to the audio engine and
    // the texture back to the renderer (DestroyTexture with force).
    virtual Result Release();
    // Once per frame.
    virtual void Update();
    virtual void Reserved4();
    // The three sources; the base kind reads none.
    virtual Result MakeFromAddress(const void* data, u32 size, const char16_t* name);
    virtual Result LoadFromPacker(PackerEntry* entry);
    virtual Result LoadFromFile(const char16_t* path);
    virtual bool IsLoaded();
    virtual bool IsStopped();
    virtual void Stop();

    WorldContext* m_pContext;
    C3DTexture* m_pTexture = nullptr;  // the frame texture, the engine's
    CAudioObject* m_pSound = nullptr;
    u32 m_nCreationFlags = 0;
    u32 m_nPlayFlags = 0;
    u8 m_nBitsPerPixel = 0;
    u16 m_nWidth = 0;
    u16 m_nHeight = 0;
    char16_t* m_pszName = nullptr;  // owned
    u8 m_bPlaying = 1;
};
