// The DirectSound layer's mixer, pulled directly: no audio device is needed.
#include <gtest/gtest.h>
#include <time.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "platform/DirectSound.h"

namespace {

// Block align is bytes per frame (channels times bits over 8), and the byte rate is rate times
// that. For example, 2 channels of 16 bits at 44100 Hz give 4 and 176400. The last field, 0, means
// no extra format bytes.
WAVEFORMATEX Pcm(WORD channels, DWORD rate, WORD bits) {
    const WORD align = WORD(channels * bits / 8);
    return {WAVE_FORMAT_PCM, channels, rate, rate * align, align, bits, 0};
}

class Mixer : public ::testing::Test {
protected:
    // The pulled device mixes only when DirectSoundMix is called, so each test decides exactly how
    // many frames are produced.
    void SetUp() override { ASSERT_EQ(DirectSoundCreatePulled(&m_device), DS_OK); }
    void TearDown() override {
        // Buffers are released before the device that created them.
        for (IDirectSoundBuffer* b : m_buffers) b->Release();
        m_device->Release();
    }

    // A secondary buffer holding the given 16-bit samples (interleaved when stereo).
    IDirectSoundBuffer* Make16(const std::vector<std::int16_t>& samples, WORD channels = 1,
                               DWORD rate = 44100, DWORD flags = 0xE0) {
        const WAVEFORMATEX format = Pcm(channels, rate, 16);
        // The size is two bytes per sample whatever the channel count, so a stereo vector counts
        // both sides.
        DSBUFFERDESC desc{36, flags, DWORD(samples.size() * 2), 0, &format, GUID_NULL};
        IDirectSoundBuffer* buffer = nullptr;
        EXPECT_EQ(m_device->CreateSoundBuffer(&desc, &buffer, nullptr), DS_OK);
        // The failure has already been reported by EXPECT_EQ; returning null lets the caller stop.
        if (!buffer) return nullptr;
        Fill(buffer, 0, samples);
        // Only buffers created successfully are recorded, so TearDown releases each one once.
        m_buffers.push_back(buffer);
        return buffer;
    }

    static void Fill(IDirectSoundBuffer* buffer, DWORD offset, const std::vector<std::int16_t>& s) {
        void* p1 = nullptr;
        void* p2 = nullptr;
        DWORD n1 = 0;
        DWORD n2 = 0;
        // Lock may split the region in two when it runs past the end. The first n1 bytes go to p1
        // and the rest, if any, to p2.
        ASSERT_EQ(buffer->Lock(offset, DWORD(s.size() * 2), &p1, &n1, &p2, &n2, 0), DS_OK);
        std::memcpy(p1, s.data(), n1);
        if (n2) std::memcpy(p2, reinterpret_cast<const char*>(s.data()) + n1, n2);
        ASSERT_EQ(buffer->Unlock(p1, n1, p2, n2), DS_OK);
    }

    std::vector<std::int16_t> Pull(std::uint32_t frames) {
        // The output is 16-bit stereo, two samples per frame. Prefilling with 0x5555 exposes any
        // sample the mixer leaves unwritten, so silence has to be written as zeros.
        std::vector<std::int16_t> out(frames * 2, 0x5555);
        DirectSoundMix(m_device, out.data(), frames);
        return out;
    }

    // The play position is returned in bytes, not frames.
    DWORD Cursor(IDirectSoundBuffer* buffer) {
        DWORD play = 0;
        EXPECT_EQ(buffer->GetCurrentPosition(&play, nullptr), DS_OK);
        return play;
    }

    IDirectSound8* m_device = nullptr;
    std::vector<IDirectSoundBuffer*> m_buffers;
};

TEST_F(Mixer, VolumeInHundredthsOfADecibelScalesBothSides) {
    struct Case {
        LONG volume;
        double gain;
    };
    // The gain is 10 to the power volume/2000. For example, -600 gives about 0.501, so 20000 mixes
    // to about 10024, and -2000 gives 0.1. -10000 is full silence rather than 10^-5.
    const Case cases[] = {{0, 1.0}, {-600, std::pow(10.0, -0.3)}, {-2000, 0.1},
                          {-9999, std::pow(10.0, -9999 / 2000.0)}, {-10000, 0.0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.volume);
        IDirectSoundBuffer* b = Make16(std::vector<std::int16_t>(64, 20000));
        ASSERT_EQ(b->SetVolume(c.volume), DS_OK);
        ASSERT_EQ(b->Play(0, 0, 0), DS_OK);
        const auto out = Pull(8);
        // The source is mono and both output sides carry it, which is why every sample of out is
        // checked.
        for (std::int16_t s : out) EXPECT_NEAR(s, 20000 * c.gain, 1.0);
        b->Stop();
    }
    // front() is the first buffer, whose volume stayed 0. Values above 0 or below -10000 are
    // refused and leave it unchanged.
    IDirectSoundBuffer* b = m_buffers.front();
    EXPECT_EQ(b->SetVolume(1), DSERR_INVALIDPARAM);
    EXPECT_EQ(b->SetVolume(-10001), DSERR_INVALIDPARAM);
    LONG volume = 1;
    EXPECT_EQ(b->GetVolume(&volume), DS_OK);
    EXPECT_EQ(volume, 0);
}

TEST_F(Mixer, PanAttenuatesTheOtherSide) {
    struct Case {
        LONG pan;
        double left;
        double right;
    };
    // A positive pan lowers the left side on the same decibel curve as volume, and a negative pan
    // lowers the right. 2000 scales the other side to 0.1, and ±10000 silences it.
    const Case cases[] = {{0, 1, 1},
                          {2000, 0.1, 1},
                          {-2000, 1, 0.1},
                          {10000, 0, 1},
                          {-10000, 1, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pan);
        IDirectSoundBuffer* b = Make16(std::vector<std::int16_t>(64, 10000));
        ASSERT_EQ(b->SetPan(c.pan), DS_OK);
        b->Play(0, 0, 0);
        const auto out = Pull(4);
        EXPECT_NEAR(out[0], 10000 * c.left, 1.0);
        EXPECT_NEAR(out[1], 10000 * c.right, 1.0);
        b->Stop();
    }
    // As with volume, a pan outside ±10000 is refused.
    EXPECT_EQ(m_buffers.front()->SetPan(10001), DSERR_INVALIDPARAM);
}

TEST_F(Mixer, StereoBuffersKeepTheirChannels) {
    IDirectSoundBuffer* b = Make16({1000, -2000, 1000, -2000, 1000, -2000}, 2);
    b->Play(0, 0, 0);
    const auto out = Pull(2);
    // Two stereo frames copy left and right across unchanged, in their interleaved order.
    EXPECT_EQ(out, (std::vector<std::int16_t>{1000, -2000, 1000, -2000}));
}

TEST_F(Mixer, FrequencyResamplesAndZeroMeansTheFormatRate) {
    // A ramp at half the output rate: every second output frame lies halfway between two.
    IDirectSoundBuffer* b = Make16({0, 1000, 2000, 3000, 4000, 5000, 6000, 7000}, 1, 22050);
    DWORD frequency = 0;
    ASSERT_EQ(b->GetFrequency(&frequency), DS_OK);
    EXPECT_EQ(frequency, 22050u);
    b->Play(0, 0, 0);
    // At 22050 Hz into a 44100 Hz output, each output frame moves half a source frame and
    // interpolates linearly: 0, 500, 1000, and so on. Six output frames use three source frames.
    auto out = Pull(6);
    const std::int16_t half[] = {0, 500, 1000, 1500, 2000, 2500};
    // out[2 * i] is the left side of output frame i.
    for (int i = 0; i < 6; ++i) EXPECT_EQ(out[2 * i], half[i]) << i;
    EXPECT_EQ(Cursor(b), 6u);  // three frames of two bytes

    // Twice the output rate skips every second sample.
    ASSERT_EQ(b->SetCurrentPosition(0), DS_OK);
    // At 88200 Hz each output frame steps two source frames, so the three frames read samples 0, 2
    // and 4.
    ASSERT_EQ(b->SetFrequency(88200), DS_OK);
    out = Pull(3);
    EXPECT_EQ(out[0], 0);
    EXPECT_EQ(out[2], 2000);
    EXPECT_EQ(out[4], 4000);

    // DSBFREQUENCY_ORIGINAL brings back the format's own rate, 22050.
    ASSERT_EQ(b->SetFrequency(DSBFREQUENCY_ORIGINAL), DS_OK);
    ASSERT_EQ(b->GetFrequency(&frequency), DS_OK);
    EXPECT_EQ(frequency, 22050u);
    // 99 and 200001 both fall outside the accepted range.
    EXPECT_EQ(b->SetFrequency(99), DSERR_INVALIDPARAM);
    EXPECT_EQ(b->SetFrequency(200001), DSERR_INVALIDPARAM);
}

TEST_F(Mixer, OneShotStopsAtItsEndAndLoopingWraps) {
    IDirectSoundBuffer* once = Make16({100, 200, 300, 400});
    once->Play(0, 0, 0);
    // A one-shot buffer ends after its fourth frame, so the two remaining output frames are zeros.
    auto out = Pull(6);
    const std::int16_t expectOnce[] = {100, 200, 300, 400, 0, 0};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(out[2 * i], expectOnce[i]) << i;
    DWORD status = 1;
    ASSERT_EQ(once->GetStatus(&status), DS_OK);
    // Status 0 means neither playing nor looping.
    EXPECT_EQ(status, 0u);
    EXPECT_EQ(Cursor(once), 0u);  // the cursor wraps to the start when the end is reached

    IDirectSoundBuffer* loop = Make16({100, 200, 300, 400});
    loop->Play(0, 0, DSBPLAY_LOOPING);
    // Six frames from a four-frame loop wrap once and leave the cursor at frame 2, byte 4.
    out = Pull(6);
    const std::int16_t expectLoop[] = {100, 200, 300, 400, 100, 200};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(out[2 * i], expectLoop[i]) << i;
    ASSERT_EQ(loop->GetStatus(&status), DS_OK);
    EXPECT_EQ(status, DSBSTATUS_PLAYING | DSBSTATUS_LOOPING);
    EXPECT_EQ(Cursor(loop), 4u);

    // Turning looping off while playing keeps the position; the sound then ends.
    loop->Play(0, 0, 0);
    EXPECT_EQ(Cursor(loop), 4u);
    // From byte 4, frames 300 and 400 play, then the one-shot end gives silence.
    out = Pull(3);
    EXPECT_EQ(out[0], 300);
    EXPECT_EQ(out[2], 400);
    EXPECT_EQ(out[4], 0);
}

TEST_F(Mixer, StopKeepsThePositionAndPlayContinues) {
    IDirectSoundBuffer* b = Make16({1, 2, 3, 4, 5, 6});
    b->Play(0, 0, 0);
    // Two frames advance the cursor by four bytes.
    Pull(2);
    b->Stop();
    // A stopped buffer adds nothing; the pull still writes silence and the cursor stays where it
    // was.
    EXPECT_EQ(Pull(1)[0], 0);
    EXPECT_EQ(Cursor(b), 4u);
    b->Play(0, 0, 0);
    EXPECT_EQ(Pull(1)[0], 3);
    // The buffer holds 12 bytes, so 12 is one past the last valid position.
    EXPECT_EQ(b->SetCurrentPosition(12), DSERR_INVALIDPARAM);
}

TEST_F(Mixer, TwoSoundsAddAndClip) {
    IDirectSoundBuffer* a = Make16({20000, 20000, -20000, 1000});
    IDirectSoundBuffer* b = Make16({20000, -5000, -20000, 2000});
    a->Play(0, 0, 0);
    b->Play(0, 0, 0);
    // Samples are summed and then clamped to 16 bits. 20000+20000 = 40000 clips to 32767,
    // 20000-5000 = 15000, -40000 clips to -32768, and 1000+2000 = 3000.
    const auto out = Pull(4);
    EXPECT_EQ(out[0], 32767);
    EXPECT_EQ(out[2], 15000);
    EXPECT_EQ(out[4], -32768);
    EXPECT_EQ(out[6], 3000);
}

TEST_F(Mixer, EightBitSamplesAreCentredOn128) {
    const WAVEFORMATEX format = Pcm(1, 44100, 8);
    DSBUFFERDESC desc{36, 0xE0, 4, 0, &format, GUID_NULL};
    IDirectSoundBuffer* b = nullptr;
    ASSERT_EQ(m_device->CreateSoundBuffer(&desc, &b, nullptr), DS_OK);
    m_buffers.push_back(b);
    b->Play(0, 0, 0);
    // A new 8-bit buffer mixes to zeros, so its bytes must start at the midpoint 128, not at 0.
    EXPECT_EQ(Pull(4), std::vector<std::int16_t>(8, 0));  // made silent
    void* p1 = nullptr;
    DWORD n1 = 0;
    ASSERT_EQ(b->Lock(0, 4, &p1, &n1, nullptr, nullptr, 0), DS_OK);
    const std::uint8_t bytes[] = {0x80, 0xFF, 0x00, 0x90};
    std::memcpy(p1, bytes, 4);
    ASSERT_EQ(b->Unlock(p1, n1, nullptr, 0), DS_OK);
    b->SetCurrentPosition(0);
    b->Play(0, 0, 0);
    // 8-bit samples are unsigned: the value minus 128, times 256. So 0x80 gives 0, 0xFF gives
    // 127*256, 0x00 gives -128*256, and 0x90 (144) gives 16*256.
    const auto out = Pull(4);
    EXPECT_EQ(out[0], 0);
    EXPECT_EQ(out[2], 127 * 256);
    EXPECT_EQ(out[4], -128 * 256);
    EXPECT_EQ(out[6], 16 * 256);
}

TEST_F(Mixer, LockRegionsWrapAtTheEnd) {
    IDirectSoundBuffer* b = Make16(std::vector<std::int16_t>(8, 0));
    void* p1 = nullptr;
    void* p2 = nullptr;
    DWORD n1 = 0;
    DWORD n2 = 0;
    // The buffer is 16 bytes, so 8 bytes from offset 12 split into bytes 12..15 and bytes 0..3.
    ASSERT_EQ(b->Lock(12, 8, &p1, &n1, &p2, &n2, 0), DS_OK);
    EXPECT_EQ(n1, 4u);
    EXPECT_EQ(n2, 4u);
    ASSERT_NE(p2, nullptr);
    const std::int16_t tail[] = {6, 7};
    const std::int16_t head[] = {8, 9};
    std::memcpy(p1, tail, 4);
    std::memcpy(p2, head, 4);
    ASSERT_EQ(b->Unlock(p1, n1, p2, n2), DS_OK);
    b->Play(0, 0, 0);
    const auto out = Pull(8);
    // Samples 6 and 7 come from the first part, and samples 0 and 1 from the wrapped part.
    const std::int16_t expect[] = {8, 9, 0, 0, 0, 0, 6, 7};
    for (int i = 0; i < 8; ++i) EXPECT_EQ(out[2 * i], expect[i]) << i;

    // A region that does not wrap has no second part.
    ASSERT_EQ(b->Lock(0, 16, &p1, &n1, &p2, &n2, 0), DS_OK);
    EXPECT_EQ(n1, 16u);
    EXPECT_EQ(n2, 0u);
    EXPECT_EQ(p2, nullptr);
    // A buffer that is already locked refuses a second Lock until the Unlock below.
    EXPECT_EQ(b->Lock(0, 2, &p1, &n1, &p2, &n2, 0), DSERR_INVALIDCALL);  // already locked
    ASSERT_EQ(b->Unlock(p1, n1, nullptr, 0), DS_OK);

    struct Bad {
        const char* label;
        DWORD offset;
        DWORD bytes;
    };
    // Zero bytes, more than the 16-byte buffer, and an offset equal to the size are all refused.
    const Bad bad[] = {{"nothing", 0, 0}, {"more than the buffer", 0, 17}, {"offset at the end", 16, 2}};
    for (const Bad& c : bad) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(b->Lock(c.offset, c.bytes, &p1, &n1, &p2, &n2, 0), DSERR_INVALIDPARAM);
    }
}

TEST_F(Mixer, BufferCreationChecksSizeFormatAndControls) {
    struct Case {
        const char* label;
        WAVEFORMATEX format;
        DWORD flags;
        DWORD bytes;
        HRESULT expected;
    };
    // Four bytes pass and three are refused. One or two channels, 8 or 16 bits, the PCM tag, a
    // matching block align and a non-zero rate are required. The flags labelled 3D accept only
    // mono.
    const Case cases[] = {
        {"mono 16-bit", Pcm(1, 44100, 16), 0xE0, 4, DS_OK},
        {"stereo 8-bit at 8000 Hz", Pcm(2, 8000, 8), 0xE0, 100, DS_OK},
        {"3D in mono", Pcm(1, 22050, 16), 0xB0, 100, DS_OK},
        {"3D in stereo", Pcm(2, 22050, 16), 0xB0, 100, DSERR_INVALIDPARAM},
        {"below the smallest size", Pcm(1, 44100, 16), 0xE0, 3, DSERR_INVALIDPARAM},
        {"above the largest size", Pcm(1, 44100, 16), 0xE0, DSBSIZE_MAX + 1, DSERR_INVALIDPARAM},
        {"three channels", Pcm(3, 44100, 16), 0xE0, 96, DSERR_BADFORMAT},
        {"24 bits", Pcm(1, 44100, 24), 0xE0, 96, DSERR_BADFORMAT},
        {"not PCM", {3, 1, 44100, 176400, 4, 32, 0}, 0xE0, 96, DSERR_BADFORMAT},
        {"wrong block align", {1, 2, 44100, 176400, 2, 16, 0}, 0xE0, 96, DSERR_BADFORMAT},
        {"rate 0", Pcm(1, 0, 16), 0xE0, 96, DSERR_BADFORMAT},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        DSBUFFERDESC desc{36, c.flags, c.bytes, 0, &c.format, GUID_NULL};
        IDirectSoundBuffer* b = nullptr;
        EXPECT_EQ(m_device->CreateSoundBuffer(&desc, &b, nullptr), c.expected);
        // A failing call must leave the output pointer null.
        EXPECT_EQ(b != nullptr, c.expected == DS_OK);
        if (b) b->Release();
    }
    // A 3D buffer has no pan control; it answers for its 3D parameters.
    const WAVEFORMATEX mono = Pcm(1, 22050, 16);
    DSBUFFERDESC desc{36, 0xB0, 100, 0, &mono, DS3DALG_HRTF_FULL};
    IDirectSoundBuffer* b = nullptr;
    ASSERT_EQ(m_device->CreateSoundBuffer(&desc, &b, nullptr), DS_OK);
    // This buffer refuses pan with DSERR_CONTROLUNAVAIL rather than ignoring it.
    EXPECT_EQ(b->SetPan(0), DSERR_CONTROLUNAVAIL);
    IDirectSound3DBuffer* b3d = nullptr;
    ASSERT_EQ(b->QueryInterface(IID_IDirectSound3DBuffer, reinterpret_cast<void**>(&b3d)), DS_OK);
    DS3DBUFFER params{};
    params.dwSize = 64;
    ASSERT_EQ(b3d->GetAllParameters(&params), DS_OK);
    // GetAllParameters leaves the caller's dwSize as it was.
    EXPECT_EQ(params.dwSize, 64u);
    params.dwMode = DS3DMODE_HEADRELATIVE;
    params.vPosition = {1, 2, 3};
    ASSERT_EQ(b3d->SetAllParameters(&params, DS3D_IMMEDIATE), DS_OK);
    DS3DBUFFER back{};
    ASSERT_EQ(b3d->GetAllParameters(&back), DS_OK);
    // Parameters set with DS3D_IMMEDIATE read back at once.
    EXPECT_EQ(back.dwMode, DS3DMODE_HEADRELATIVE);
    EXPECT_EQ(back.vPosition.z, 3.0f);
    b3d->Release();
    b->Release();
}

TEST_F(Mixer, PrimaryBufferTakesTheFormatAndGivesTheListener) {
    // A primary buffer is described with neither a size nor a format.
    DSBUFFERDESC desc{36, DSBCAPS_PRIMARYBUFFER | DSBCAPS_CTRL3D, 0, 0, nullptr, GUID_NULL};
    IDirectSoundBuffer* primary = nullptr;
    ASSERT_EQ(m_device->CreateSoundBuffer(&desc, &primary, nullptr), DS_OK);
    const WAVEFORMATEX format = Pcm(2, 44100, 16);
    EXPECT_EQ(primary->SetFormat(&format), DS_OK);
    const WAVEFORMATEX bad = Pcm(5, 44100, 16);
    // SetFormat refuses five channels, just as buffer creation refuses three.
    EXPECT_EQ(primary->SetFormat(&bad), DSERR_BADFORMAT);
    IDirectSound3DListener* listener = nullptr;
    ASSERT_EQ(primary->QueryInterface(IID_IDirectSound3DListener,
                                      reinterpret_cast<void**>(&listener)),
              DS_OK);
    DS3DLISTENER params{};
    params.dwSize = 64;
    ASSERT_EQ(listener->GetAllParameters(&params), DS_OK);
    // The listener starts with a rolloff of 1 and its front along +z.
    EXPECT_EQ(params.flRolloffFactor, 1.0f);
    EXPECT_EQ(params.vOrientFront.z, 1.0f);
    params.flRolloffFactor = 0;
    ASSERT_EQ(listener->SetAllParameters(&params, DS3D_IMMEDIATE), DS_OK);
    listener->Release();
    void* none = nullptr;
    // The primary buffer gives a listener but not the per-buffer 3D interface.
    EXPECT_EQ(primary->QueryInterface(IID_IDirectSound3DBuffer, &none), DSERR_NOINTERFACE);
    primary->Release();
}

// The frame thread writes and changes buffers while another thread mixes:
// run under ThreadSanitizer this shows the shared state is locked.
TEST_F(Mixer, FrameThreadAndMixerThreadShareBuffersSafely) {
    // 4096 samples make 8192 bytes, looping, so the mixer thread keeps reading it throughout.
    IDirectSoundBuffer* ring = Make16(std::vector<std::int16_t>(4096, 0));
    ring->Play(0, 0, DSBPLAY_LOOPING);
    std::thread mixer([this] {
        std::vector<std::int16_t> out(512);
        // 200 pulls of 256 stereo frames each fill exactly the 512 samples of out.
        for (int i = 0; i < 200; ++i) DirectSoundMix(m_device, out.data(), 256);
    });
    for (int i = 0; i < 200; ++i) {
        // Offsets advance by 600 bytes modulo 8192, so some fills run past the end and use both
        // parts of the lock.
        Fill(ring, DWORD((i * 600) % 8192), std::vector<std::int16_t>(300, std::int16_t(i)));
        // The volume steps from 0 down to -990.
        ring->SetVolume(-(i % 100) * 10);
        DWORD play = 0;
        ring->GetCurrentPosition(&play, nullptr);
        // The play cursor must stay inside the 8192-byte buffer even while the mixer advances it.
        EXPECT_LT(play, 8192u);
        IDirectSoundBuffer* shortLived = Make16({1, 2, 3, 4});
        shortLived->Play(0, 0, 0);
        // Removed from m_buffers before its own Release, so TearDown does not release it a second
        // time.
        m_buffers.pop_back();
        shortLived->Release();
    }
    mixer.join();
}

TEST(DirectSoundDevice, OpensTheOutputOrReportsNoDriver) {
    IDirectSound8* device = nullptr;
    // Where no audio output exists, creation may fail; then DSERR_NODRIVER with a null device is
    // the only accepted outcome.
    const HRESULT hr = DirectSoundCreate8(nullptr, &device, nullptr);
    // When SDL's dummy audio driver is requested, opening must succeed.
    if (std::getenv("SDL_AUDIODRIVER") && std::string(std::getenv("SDL_AUDIODRIVER")) == "dummy") {
        ASSERT_EQ(hr, DS_OK);
    }
    if (hr != DS_OK) {
        EXPECT_EQ(hr, DSERR_NODRIVER);
        EXPECT_EQ(device, nullptr);
        return;
    }
    EXPECT_EQ(device->SetCooperativeLevel(nullptr, DSSCL_PRIORITY), DS_OK);
    const WAVEFORMATEX format = Pcm(1, 44100, 16);
    DSBUFFERDESC desc{36, 0xE0, 4410, 0, &format, GUID_NULL};
    IDirectSoundBuffer* b = nullptr;
    ASSERT_EQ(device->CreateSoundBuffer(&desc, &b, nullptr), DS_OK);
    ASSERT_EQ(b->Play(0, 0, 0), DS_OK);
    // The output thread consumes the tenth of a second and stops the sound.
    DWORD status = DSBSTATUS_PLAYING;
    // Polls every 10 ms for at most 300 rounds, about three seconds, until the output thread ends
    // the one-shot sound.
    for (int i = 0; i < 300 && (status & DSBSTATUS_PLAYING); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        b->GetStatus(&status);
    }
    EXPECT_EQ(status & DSBSTATUS_PLAYING, 0u);
    device->Release();
    b->Release();  // after its device: the mixer state lives on until the last buffer
}

// The output thread waits for the device between its pulls: silent or with
// a looping sound, the sound output costs a small part of a core.
TEST(DirectSoundDevice, OutputThreadRestsBetweenPulls) {
    IDirectSound8* device = nullptr;
    if (DirectSoundCreate8(nullptr, &device, nullptr) != DS_OK) {
        GTEST_SKIP() << "no sound output here";
    }
    const WAVEFORMATEX format = Pcm(2, 22050, 16);
    // 22050 * 4 bytes is one second of 16-bit stereo at 22050 Hz.
    DSBUFFERDESC desc{36, 0xE0, 22050 * 4, 0, &format, GUID_NULL};
    IDirectSoundBuffer* loop = nullptr;
    ASSERT_EQ(device->CreateSoundBuffer(&desc, &loop, nullptr), DS_OK);
    for (const bool playing : {false, true}) {
        SCOPED_TRACE(playing ? "a looping sound" : "nothing playing");
        if (playing) {
            ASSERT_EQ(loop->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
        }
        timespec t0{}, t1{};
        // Process CPU time covers every thread. The main thread sleeps, so what is counted is
        // mostly the output thread's work.
        clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t0);
        const auto wall0 = std::chrono::steady_clock::now();
        std::this_thread::sleep_for(std::chrono::milliseconds(400));
        clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t1);
        const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wall0).count();
        const double cpu = double(t1.tv_sec - t0.tv_sec) + double(t1.tv_nsec - t0.tv_nsec) / 1e9;
        // Over 400 ms of wall time, the process may use less than a quarter of it, with nothing
        // playing and with the loop alike.
        EXPECT_LT(cpu, 0.25 * wall) << "the output thread spins";
    }
    device->Release();
    loop->Release();  // after its device, as above
}

}  // namespace
