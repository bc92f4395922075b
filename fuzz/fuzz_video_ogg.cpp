// Ogg videos from arbitrary bytes: the demultiplexer, the header search, the
// decode loop, the sound feeding and looping, in a world with a pulled mixer.
#include <cstring>

#include "MemoryRenderer.h"
#include "Vask3D/3DCamera.h"
#include "Vask3D/3DVideoOgg.h"
#include "VaskAudio/AudioEngineDX81.h"

namespace {

// What one input may ask for, read from the streams' first headers wherever
// they lie (the demultiplexer finds a page past any damage). Frames up to
// 2,048 pixels a side have the decoder and the picture allocate and convert
// megabytes each frame and a high frame rate decodes many frames a step:
// milliseconds an input that reach no other code. Sides and rates past what
// the reader takes stay, so that its refusals are reached. Every sample rate
// is taken: 44.1 and 48 kHz are those of real videos.
constexpr u32 kMaxMacroblocks = 16;  // 64 x 64 pixels
constexpr u32 kMaxFramesPerSecond = 30;
// Steps of 200 ms on the frame ratio's clock and of 10 ms on the mixer's:
// a looping video opens its decoders again at each pass, and the headers'
// tables are the dearest part of an input, so fewer, longer steps cover the
// same 1.2 s. The seeds reach their ends and a loop within the steps: the
// silent one lasts 1.1 s at 20 frames a second
// (steps skip frames, and the colour changes at 1 s), the stereo one 100 ms;
// the mono one's header gives 500 Hz for 8 kHz of samples, so that its first
// second fills the sound's buffer. Two more last 100 ms at 44.1 kHz (mono)
// and 48 kHz (stereo).
constexpr int kSteps = 6;
constexpr f64 kFrameRatio = 6.0;
constexpr u32 kFramesPerStep = 441;

u32 BigEndian(const u8* p, int bytes) {
    u32 v = 0;
    for (int i = 0; i < bytes; ++i) v = v << 8 | p[i];
    return v;
}

// Whether `asks` holds for a header of at least `length` bytes that starts
// with the byte `kind` and the codec's name. The name is searched for in the
// C library: a loop over every byte here, counted by the coverage, took a
// third of an input's time.
template <typename Asks>
bool AnyHeaderAsks(const u8* data, std::size_t size, u8 kind, const char* name, std::size_t length, Asks asks) {
    for (std::size_t at = 1; at < size;) {
        const void* found = memmem(data + at, size - at, name, 6);
        if (!found) return false;
        const std::size_t i = static_cast<const u8*>(found) - data - 1;
        at = i + 7;
        if (data[i] == kind && i + length <= size && asks(data + i)) return true;
    }
    return false;
}

bool AsksTooMuch(const u8* data, std::size_t size) {
    // Theora: macroblock columns and rows at 10, the frame rate at 22 over 26
    return AnyHeaderAsks(data, size, 0x80, "theora", 30,
                         [](const u8* h) {
                             const u32 columns = BigEndian(h + 10, 2), rows = BigEndian(h + 12, 2);
                             const u64 numerator = BigEndian(h + 22, 4), denominator = BigEndian(h + 26, 4);
                             const bool taken = columns * 16 <= VIDEO_MAX_SIDE && rows * 16 <= VIDEO_MAX_SIDE;
                             return (taken && columns * rows > kMaxMacroblocks) ||
                                    numerator > kMaxFramesPerSecond * denominator;
                         });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const u8* data, std::size_t size) {
    if (size > (1u << 16) || AsksTooMuch(data, size)) return 0;
    static memrender::MemoryWorld<>* w = [] {
        auto* world = new memrender::MemoryWorld<>();
        auto* audio = new CAudioEngineDX81(world->ctx);
        audio->m_pfnCreateDevice = &DirectSoundCreatePulled;
        if (Failed(audio->Load(nullptr))) __builtin_trap();
        world->world.m_pAudioEngine = audio;
        return world;
    }();
    auto* audio = static_cast<CAudioEngineDX81*>(w->world.m_pAudioEngine);
    // the first byte picks looping, so both ends of a video are reached
    const u32 play = size && (data[0] & 1) ? VIDEO_LOOP : 0;
    C3DVideo* video = w->engine->CreateVideo(0, play);
    if (!video) return 0;
    if (Succeeded(video->MakeFromAddress(data, static_cast<u32>(size), u"f.ogg"))) {
        w->ctx->m_fFrameRatio = kFrameRatio;
        std::int16_t mixed[2 * kFramesPerStep];
        for (int i = 0; i < kSteps && !video->IsStopped(); ++i) {
            video->Update();
            DirectSoundMix(audio->m_Device.m_pDevice, mixed, kFramesPerStep);
        }
    }
    w->engine->DestroyVideo(video);
    return 0;
}
