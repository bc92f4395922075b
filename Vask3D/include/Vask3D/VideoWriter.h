#pragma once
// Ogg videos for the demo data and the tests: generated frames (a solid
// colour that changes every second, red, green, blue, with a white bar that
// moves along the bottom quarter) coded with Theora, and a sine tone coded
// with Vorbis. Pictures of any size are coded in frames padded to multiples
// of 16, the picture off the frame's corner and the padding magenta, so that
// a reader showing anything but the picture region shows it wrongly.
#include <string>

#include "VaskUtils/Types.h"

struct VideoSpec {
    u32 m_nWidth = 64;  // the picture
    u32 m_nHeight = 64;
    u32 m_nFps = 10;
    u32 m_nFrames = 20;
    bool m_bVideo = true;    // false: a file with the sound alone
    u32 m_nChannels = 1;     // 0: no sound
    u32 m_nToneFrames = 0;   // pictures the tone lasts; 0: all of them
    u32 m_nRate = 22050;
    f32 m_fToneHz = 440.0f;
};

// The colour of the picture's upper part in a frame (0xRRGGBB).
u32 DemoFrameColour(const VideoSpec& spec, u32 frame);

// Why the encoders refuse these settings, as a rule to show the user; empty
// when they take them.
std::string VideoSpecProblem(const VideoSpec& spec);

// The whole file; false when an encoder refuses these settings.
bool WriteDemoVideo(const VideoSpec& spec, std::string* out);
