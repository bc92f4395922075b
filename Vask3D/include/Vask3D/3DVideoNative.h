#pragma once
// Videos the host plays itself: the kind only passes the file name and the
// play and stop requests to the host through the world's host events.
#include "Vask3D/3DVideo.h"

// Host events of a native video; the values are pointer-sized.
constexpr u32 HOST_EVENT_VIDEO_OPEN = 26;  // value: the name
constexpr u32 HOST_EVENT_VIDEO_PLAY = 27;  // value: the playing byte, which the host clears at the end
constexpr u32 HOST_EVENT_VIDEO_STOP = 28;  // value: 0

class C3DVideoNative : public C3DVideo {
public:
    using C3DVideo::C3DVideo;

    Result Release() override;
    void Update() override;
    Result LoadFromFile(const char16_t* path) override;

    u8 m_bHostPlaying = 0;  // the host has been asked to play

private:
    void Send(u32 event, uintptr_t value);
};
