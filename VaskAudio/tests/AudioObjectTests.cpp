// The DirectSound audio engine and its sounds over a device whose mix the
// tests pull themselves.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "TestSupport.h"
#include "Vask3D/3DVideo.h"
#include "Vask3D/3DWorld.h"
#include "VaskAudio/AudioEngineDX81.h"
#include "VaskAudio/AudioObjectDX81.h"
#include "VaskUtils/FIFOList.h"
#include "VaskUtils/Memory.h"
#include "VaskUtils/UtilsString.h"
#include "WaveFixtures.h"

using namespace wavefix;

namespace {

// Device factory that reports no driver and yields no device, so an engine using it fails to load.
HRESULT NoDriver(IDirectSound8** out) {
    *out = nullptr;
    return DSERR_NODRIVER;
}

class Audio : public ::testing::Test {
protected:
    // The context starts zeroed. Prefix length -1 makes loaded names the bare file name, and
    // DirectSoundCreatePulled gives a device whose mix Pull drives.
    void SetUp() override {
        m_pContext = static_cast<WorldContext*>(MemCalloc(1, sizeof(WorldContext)));
        m_pContext->m_nPathPrefixLength = -1;
        m_pEngine = new CAudioEngineDX81(m_pContext);
        m_pEngine->m_pfnCreateDevice = &DirectSoundCreatePulled;
        ASSERT_EQ(m_pEngine->Load(nullptr), ERR_OK);
    }
    // The context is freed last, after the engine that refers to it is unloaded and deleted.
    void TearDown() override {
        m_pEngine->Unload();
        delete m_pEngine;
        MemFree(m_pContext);
    }

    std::u16string File(const std::string& name, const std::string& bytes) {
        return FromUtf8(m_Dir.Write(name, bytes).string());
    }

    // Each call creates a new object and rewrites the same s.wav.
    CAudioObjectDX81* Load(const std::string& bytes, u32 creation = 0, u32 play = 0) {
        auto* object = static_cast<CAudioObjectDX81*>(m_pEngine->CreateAudioObject(creation, play));
        EXPECT_NE(object, nullptr);
        EXPECT_EQ(object->LoadFromFile(File("s.wav", bytes).c_str(), 0), ERR_OK);
        return object;
    }

    // Interleaved stereo: frame i is out[2 * i] on the left and out[2 * i + 1] on the right.
    std::vector<std::int16_t> Pull(u32 frames) {
        std::vector<std::int16_t> out(frames * 2);
        DirectSoundMix(m_pEngine->m_Device.m_pDevice, out.data(), frames);
        return out;
    }

    static LONG Attenuation(CAudioObjectDX81* object) {
        // Starts at 1, which no attenuation (0 down to -10000) can be, so an unwritten value
        // shows.
        LONG v = 1;
        EXPECT_EQ(object->m_pBuffer->GetVolume(&v), DS_OK);
        return v;
    }

    vasktest::TempDir m_Dir;
    WorldContext* m_pContext = nullptr;
    CAudioEngineDX81* m_pEngine = nullptr;
};

TEST_F(Audio, LoadPublishesTheDeviceAndQuietsTheListener) {
    EXPECT_EQ(m_pContext->m_pAudioDevice, &m_pEngine->m_Device);
    ASSERT_NE(m_pEngine->m_Device.m_pListener, nullptr);
    EXPECT_EQ(m_pEngine->m_Device.m_Listener.flRolloffFactor, 0.0f);
    EXPECT_EQ(m_pEngine->m_Device.m_Listener.flDopplerFactor, 0.0f);
    EXPECT_EQ(m_pEngine->m_Device.m_Listener.flDistanceFactor, 1.0f);

    CAudioEngineDX81 silent(m_pContext);
    silent.m_pfnCreateDevice = &NoDriver;
    EXPECT_EQ(silent.Load(nullptr), ERR_FAIL);
    EXPECT_EQ(silent.Unload(), ERR_OK);
    // Points the context back at the fixture engine's device, whatever the second engine's load
    // and unload left there.
    m_pContext->m_pAudioDevice = &m_pEngine->m_Device;
}

TEST_F(Audio, VolumeFollowsTheEasedCurveInHundredthsOfADecibel) {
    CAudioObjectDX81* s = Load(PcmWave(Samples16(std::vector<std::int16_t>(400, 20000))));
    s->SetVolume(0.5f);
    // Volume 0.5 maps to -312 hundredths of a decibel, and rounding to whole hundredths makes
    // reading it back give 0.50023.
    EXPECT_EQ(Attenuation(s), -312);
    EXPECT_NEAR(s->GetVolume(), 0.50023f, 1e-4f);
    s->Play();
    EXPECT_NEAR(Attenuation(s), -312, 1);
    const auto out = Pull(4);
    // The mixed sample is scaled by 10^(-312/2000), about 0.698, so 20000 becomes about 13964.
    EXPECT_NEAR(out[0], 20000 * std::pow(10.0, Attenuation(s) / 2000.0), 1.0);

    struct Case {
        f32 volume;
        LONG attenuation;
    };
    // Volumes above 1 clamp to no attenuation; zero, negative and NaN all silence at -10000.
    const Case cases[] = {{1.0f, 0}, {2.0f, 0}, {0.0f, -10000}, {-1.0f, -10000}, {NAN, -10000}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.volume);
        s->SetVolume(c.volume);
        EXPECT_EQ(Attenuation(s), c.attenuation);
    }
    EXPECT_EQ(s->GetVolume(), 0.0f);
    s->SetVolume(1.0f);
    EXPECT_EQ(s->GetVolume(), 1.0f);
}

TEST_F(Audio, PanAndPitch) {
    CAudioObjectDX81* s = Load(PcmWave(Samples16(std::vector<std::int16_t>(400, 1000)), 1, 11025));
    LONG pan = 0;
    s->SetPan(0.3f);
    s->m_pBuffer->GetPan(&pan);
    // Pan is scaled by 10000 and clamped, so 5.0 gives full right.
    EXPECT_EQ(pan, 3000);
    EXPECT_NEAR(s->GetPan(), 0.3f, 1e-6f);
    s->SetPan(5.0f);
    s->m_pBuffer->GetPan(&pan);
    EXPECT_EQ(pan, 10000);
    s->Play();
    auto out = Pull(2);
    EXPECT_EQ(out[0], 0);  // hard right
    EXPECT_EQ(out[1], 1000);

    // Pitch 1.0 is 44100 Hz here: 11025 reads as 0.25, and 0.5 sets 22050.
    EXPECT_NEAR(s->GetPitch(), 0.25f, 1e-6f);  // the file's own 11025 Hz
    s->SetPitch(0.5f);
    DWORD frequency = 0;
    s->m_pBuffer->GetFrequency(&frequency);
    EXPECT_EQ(frequency, 22050u);
    EXPECT_EQ(s->GetPitch(), 0.5f);
    s->SetPitch(-3.0f);  // refused: the rate stays
    EXPECT_EQ(s->GetPitch(), 0.5f);
    s->SetPitch(0.0f);  // the file's own rate
    EXPECT_NEAR(s->GetPitch(), 0.25f, 1e-6f);
    s->SetPitch(0.5f);
    EXPECT_EQ(s->GetPitch(), 0.5f);
}

TEST_F(Audio, LoopingPauseAndTheEndOfAOneShotSound) {
    const std::string data = Samples16({1, 2, 3, 4, 5, 6, 7, 8});
    CAudioObjectDX81* s = Load(PcmWave(data));
    EXPECT_FALSE(s->IsLooping());
    s->Play();
    EXPECT_TRUE(s->IsPlaying());
    Pull(3);
    // Looping switched on mid-play takes effect without a restart.
    s->SetLooping(1);
    EXPECT_TRUE(s->IsLooping());
    auto out = Pull(7);  // continues at the fourth sample and wraps
    const std::int16_t looped[] = {4, 5, 6, 7, 8, 1, 2};
    for (int i = 0; i < 7; ++i) EXPECT_EQ(out[2 * i], looped[i]) << i;

    s->Pause();
    EXPECT_FALSE(s->IsPlaying());
    s->Play();  // from the beginning again
    EXPECT_EQ(Pull(1)[0], 1);

    s->SetLooping(0);
    // Pull(1) played the first sample, so frames 0 to 6 hold 2 to 8. Frame 7 is silence once the
    // one-shot sound ends.
    out = Pull(10);
    EXPECT_EQ(out[2 * 6], 8);
    EXPECT_EQ(out[2 * 7], 0);
    EXPECT_FALSE(s->IsPlaying());

    // The AUDIO_PLAY_LOOP play flag loops without SetLooping: 100 frames outlast the 8 samples.
    CAudioObjectDX81* looping = Load(PcmWave(data), 0, AUDIO_PLAY_LOOP);
    looping->Play();
    Pull(100);
    EXPECT_TRUE(looping->IsPlaying());
    looping->Stop();
    EXPECT_FALSE(looping->IsPlaying());
    // Stop also rewinds to the start.
    EXPECT_EQ(looping->GetPositionMs(), 0u);
}

TEST_F(Audio, ThreeDimensionalSoundsNeedMono) {
    auto* stereo = m_pEngine->CreateAudioObject(AUDIO_CREATE_3D, 0);
    // A 3D sound refuses stereo and keeps no buffer.
    EXPECT_EQ(stereo->LoadFromFile(File("st.wav", PcmWave(Pattern(400), 2)).c_str(), 0), ERR_FAIL);
    EXPECT_FALSE(stereo->IsCreated());

    auto* mono = static_cast<CAudioObjectDX81*>(m_pEngine->CreateAudioObject(AUDIO_CREATE_3D, 0));
    ASSERT_EQ(mono->LoadFromFile(File("mono.wav", PcmWave(Pattern(400))).c_str(), 0), ERR_OK);
    ASSERT_NE(mono->m_p3DBuffer, nullptr);
    // Mono 3D sounds get a head-relative 3D buffer and ignore pan.
    EXPECT_EQ(mono->m_ds3d.dwMode, DS3DMODE_HEADRELATIVE);
    mono->SetPan(0.5f);
    EXPECT_EQ(mono->GetPan(), 0.0f);
    mono->SetPosition3D(1, 2, 3);
    mono->SetVelocity3D(4, 5, 6);
    DS3DBUFFER params{};
    mono->m_p3DBuffer->GetAllParameters(&params);
    EXPECT_EQ(params.vPosition.y, 2.0f);
    EXPECT_EQ(params.vVelocity.z, 6.0f);

    auto* plain = static_cast<CAudioObjectDX81*>(m_pEngine->CreateAudioObject(0, 0));
    ASSERT_EQ(plain->LoadFromFile(File("plain.wav", PcmWave(Pattern(400))).c_str(), 0), ERR_OK);
    plain->SetPosition3D(-0.25f, 0, 0);  // a plain sound pans by x
    EXPECT_NEAR(plain->GetPan(), -0.25f, 1e-6f);
}

TEST_F(Audio, StreamRingWrapsAndRefusesOverruns) {
    auto* s = static_cast<CAudioObjectDX81*>(m_pEngine->CreateAudioObject(0, 0));
    // Two channels at 44100 Hz give 176400 bytes per second and a 4-second ring of 705600 bytes.
    // The name keeps what follows the last backslash.
    ASSERT_EQ(s->MakeFromRaw(2, 44100, 0, nullptr, u"movies\\intro.ogv"), ERR_OK);
    EXPECT_EQ(StringEqual(s->m_pszName, u"intro.ogv"), 0);
    EXPECT_EQ(s->GetBufferSeconds(), 4u);
    WAVEFORMATEX format{};
    s->m_pBuffer->GetFormat(&format, sizeof(format), nullptr);
    // The ring holds 16-bit samples: 2 channels * 2 bytes * 44100.
    EXPECT_EQ(format.nAvgBytesPerSec, 176400u);

    std::vector<u8> second(176400);
    for (std::size_t i = 0; i < second.size(); ++i) second[i] = u8(i % 251 + 1);
    s->m_nWritePos = 600000;
    // 176400 bytes written from 600000 fill 105600 to the end and wrap 70800 to the start, which
    // becomes the write position.
    ASSERT_EQ(s->UpdateAudioFromRaw(2, 44100, 44100, second.data()), ERR_OK);
    EXPECT_EQ(s->m_nWritePos, 70800u);
    void* p1 = nullptr;
    void* p2 = nullptr;
    DWORD n1 = 0;
    DWORD n2 = 0;
    ASSERT_EQ(s->m_pBuffer->Lock(600000, 176400, &p1, &n1, &p2, &n2, 0), DS_OK);
    EXPECT_EQ(n1, 105600u);
    EXPECT_EQ(n2, 70800u);
    EXPECT_EQ(std::memcmp(p1, second.data(), n1), 0);
    EXPECT_EQ(std::memcmp(p2, second.data() + n1, n2), 0);
    s->m_pBuffer->Unlock(p1, n1, p2, n2);

    // Exactly to the end wraps the write position to the start.
    s->m_nWritePos = 705600 - 176400;
    ASSERT_EQ(s->UpdateAudioFromRaw(2, 44100, 44100, second.data()), ERR_OK);
    EXPECT_EQ(s->m_nWritePos, 0u);

    struct Bad {
        const char* label;
        u16 channels;
        u32 rate;
        u32 frames;
    };
    // 44100 * 4 + 1 frames need 705604 bytes, 4 more than the ring, hence big's size. Every
    // refusal leaves the write position at 0.
    const Bad bad[] = {{"more than the ring", 2, 44100, 44100 * 4 + 1},
                       {"another channel count", 1, 44100, 10},
                       {"another rate", 2, 48000, 10}};
    std::vector<u8> big(705600 + 4);
    for (const Bad& c : bad) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(s->UpdateAudioFromRaw(c.channels, c.rate, c.frames, big.data()), ERR_FAIL);
        EXPECT_EQ(s->m_nWritePos, 0u);
    }
    auto* empty = m_pEngine->CreateAudioObject(0, 0);
    // An object with no buffer refuses raw audio.
    EXPECT_EQ(empty->UpdateAudioFromRaw(2, 44100, 1, big.data()), ERR_FAIL);
}

TEST_F(Audio, ElapsedTimeCountsAcrossTheWrapOfTheRing) {
    auto* s = static_cast<CAudioObjectDX81*>(m_pEngine->CreateAudioObject(0, 0));
    ASSERT_EQ(s->MakeFromRaw(2, 44100, 0, nullptr, nullptr), ERR_OK);
    EXPECT_EQ(s->m_pszName, nullptr);
    // Positions are bytes at 176400 per second. Each expected reading is the forward distance from
    // the previous position around the 4000 ms ring: 0 to 3900 gives 3900, 3900 to 100 gives 200,
    // 100 to 0 gives 3900, and 4410 pulled frames give 100.
    s->SetPlayPosition(176400 * 39 / 10);  // 3900 ms
    EXPECT_EQ(s->GetElapsedMs(), 3900u);
    s->SetPlayPosition(17640);  // 100 ms
    EXPECT_EQ(s->GetElapsedMs(), 200u);
    s->Play();  // from the start
    EXPECT_EQ(s->GetElapsedMs(), 3900u);
    Pull(4410);
    EXPECT_EQ(s->GetElapsedMs(), 100u);
}

TEST_F(Audio, DamagedOrHugeFilesAreErrorsWithoutBuffers) {
    struct Case {
        const char* label;
        std::string file;
        Result expected;
        u32 bytes;
    };
    const std::string fmt = Chunk("fmt ", FmtBody(1, 1, 44100, 16));
    // One 16-bit sample is too short for a buffer, and float tag 3 and 24-bit samples are refused.
    // The last file declares huge RIFF and data sizes but holds 64 data bytes, which is what the
    // clamped data chunk reports.
    const Case cases[] = {
        {"missing", "", ERR_FAIL, 0},
        {"not a WAV", "hello, world", ERR_FAIL, 0},
        {"one sample, under the smallest buffer", PcmWave(Samples16({7})), ERR_FAIL, 0},
        {"not PCM", Riff(Chunk("fmt ", FmtBody(3, 1, 44100, 32) + LE16(0)) + Chunk("data", Pattern(64))), ERR_FAIL, 0},
        {"24 bits", PcmWave(Pattern(96), 1, 44100, 24), ERR_FAIL, 0},
        {"declared 2 GB, holding 64 bytes", "RIFF" + LE32(0xFFFFFFF0u) + "WAVE" + fmt + "data" + LE32(0x7FFFFFFFu) + Pattern(64), ERR_OK, 64},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        auto* s = static_cast<CAudioObjectDX81*>(m_pEngine->CreateAudioObject(0, 0));
        const std::u16string path = c.file.empty() ? u"/nonexistent/x.wav" : File("d.wav", c.file);
        EXPECT_EQ(s->LoadFromFile(path.c_str(), 0), c.expected);
        EXPECT_EQ(s->IsCreated(), c.expected == ERR_OK);
        if (s->IsCreated()) {
            WAVEFORMATEX format{};
            s->m_pBuffer->GetFormat(&format, sizeof(format), nullptr);
            void* p = nullptr;
            DWORD n = 0;
            // The buffer holds exactly the clamped data size, so locking one byte more is invalid.
            EXPECT_EQ(s->m_pBuffer->Lock(0, c.bytes, &p, &n, nullptr, nullptr, 0), DS_OK);
            s->m_pBuffer->Unlock(p, n, nullptr, 0);
            EXPECT_EQ(s->m_pBuffer->Lock(0, c.bytes + 1, &p, &n, nullptr, nullptr, 0), DSERR_INVALIDPARAM);
        }
        if (!s->IsCreated()) {
            // Everything else is a no-op without a buffer.
            s->Play();
            EXPECT_FALSE(s->IsPlaying());
            EXPECT_EQ(s->GetPositionMs(), 0u);
        }
    }
}

TEST_F(Audio, ExtensibleRecordsPlayOnlyThePcmTheyWrap) {
    std::vector<std::int16_t> frames;
    // 2000 stereo frames of +8000 on the left and -8000 on the right.
    for (int i = 0; i < 2000; ++i) frames.insert(frames.end(), {8000, -8000});
    const std::string stereo = Samples16(frames);
    const std::string pcm96k = ExtensibleBody(2, 96000, 16, kPcmSubFormat);
    struct Case {
        const char* label;
        std::string fmt, data;
        Result expected;
        std::int16_t left, right;
    };
    // 8-bit 0xC0 is 64 above the 0x80 centre, so it mixes as 64 * 256 on both sides. Cutting the
    // fmt body to 30 bytes leaves 12 of the 22 extra bytes cbSize claims. Extra sizes 10 and 0
    // fall under the 22 the sub-format needs.
    const Case cases[] = {
        {"PCM, 16-bit stereo at 96 kHz", pcm96k, stereo, ERR_OK, 8000, -8000},
        {"PCM, 8-bit mono", ExtensibleBody(1, 22050, 8, kPcmSubFormat), std::string(500, '\xC0'), ERR_OK,
         64 * 256, 64 * 256},
        {"float", ExtensibleBody(2, 96000, 32, kFloatSubFormat), stereo, ERR_FAIL, 0, 0},
        {"PCM at 24 bits", ExtensibleBody(2, 96000, 24, kPcmSubFormat), stereo, ERR_FAIL, 0, 0},
        {"fmt chunk cut inside the sub-format", pcm96k.substr(0, 30), stereo, ERR_FAIL, 0, 0},
        {"extra size 10, too small for the sub-format",
         FmtBody(0xFFFE, 2, 96000, 16) + LE16(10) + pcm96k.substr(18, 10), stereo, ERR_FAIL, 0, 0},
        {"extra size 0", FmtBody(0xFFFE, 2, 96000, 16) + LE16(0), stereo, ERR_FAIL, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        auto* s = static_cast<CAudioObjectDX81*>(m_pEngine->CreateAudioObject(0, 0));
        const std::string file = Riff(Chunk("fmt ", c.fmt) + Chunk("data", c.data));
        // Each case loads a fresh object from the same x.wav.
        ASSERT_EQ(s->LoadFromFile(File("x.wav", file).c_str(), 0), c.expected);
        if (c.expected != ERR_OK) {
            EXPECT_FALSE(s->IsCreated());
            continue;
        }
        s->Play();
        // Eight frames must carry the case's left and right values within 1.
        const auto out = Pull(8);
        for (int i = 0; i < 8; ++i) {
            EXPECT_NEAR(out[2 * i], c.left, 1) << i;
            EXPECT_NEAR(out[2 * i + 1], c.right, 1) << i;
        }
        s->Stop();
    }
}

TEST_F(Audio, EightBitFilesPlayCentred) {
    // Centre 0x80 plays as 0, while 0xC0 and 0x40 play as 64 steps either side scaled by 256.
    // Frame 4 is past the four samples and silent.
    CAudioObjectDX81* s = Load(PcmWave(std::string("\x80\xC0\x40\x80", 4), 1, 44100, 8));
    s->Play();
    const auto out = Pull(5);
    EXPECT_EQ(out[0], 0);
    EXPECT_EQ(out[2], 64 * 256);
    EXPECT_EQ(out[4], -64 * 256);
    EXPECT_EQ(out[8], 0);
}

TEST_F(Audio, LoadedNamesFollowThePathPrefix) {
    struct Case {
        i32 prefix;
        u8 keepPath;
        const char16_t* expected;
    };
    const std::u16string path = File("named.wav", PcmWave(Pattern(64)));
    // Drops the 9 characters of named.wav, keeping the trailing separator.
    const std::u16string folder = path.substr(0, path.size() - 9);
    // With prefix -1, keepPath picks the bare name or the whole path. A prefix of the folder's
    // length strips the folder, and a prefix longer than the path leaves an empty name.
    const Case cases[] = {{-1, 0, u"named.wav"}, {-1, 1, path.c_str()}, {i32(folder.size()), 0, u"named.wav"},
                          {100000, 1, u""}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.prefix);
        m_pContext->m_nPathPrefixLength = c.prefix;
        auto* s = m_pEngine->CreateAudioObject(0, 0);
        ASSERT_EQ(s->LoadFromFile(path.c_str(), c.keepPath), ERR_OK);
        EXPECT_EQ(StringEqual(s->m_pszName, c.expected), 0);
    }
    m_pContext->m_nPathPrefixLength = -1;
    PackerEntry entry;
    StringCopy(entry.m_szName, u"sfx/click.wav");
    auto* s = m_pEngine->CreateAudioObject(0, 0);
    // A packer load keeps the entry's name but creates no buffer.
    EXPECT_EQ(s->LoadFromPacker(&entry), ERR_OK);
    EXPECT_EQ(StringEqual(s->m_pszName, u"sfx/click.wav"), 0);
    EXPECT_FALSE(s->IsCreated());
    EXPECT_EQ(s->MakeFromAddress(nullptr, 0, u"a\\b.wav"), ERR_OK);
    // MakeFromAddress names the object after the last backslash, even with no data.
    EXPECT_EQ(StringEqual(s->m_pszName, u"b.wav"), 0);
    EXPECT_EQ(s->Reserved26(), ERR_FAIL);
}

TEST_F(Audio, DestroyTakesOnlyItsOwnObjects) {
    EXPECT_EQ(m_pEngine->DestroyAudioObject(nullptr), ERR_FAIL);
    CAudioObjectDX81 foreign(m_pContext);
    // An object not in the list is reported OK, with nothing removed.
    EXPECT_EQ(m_pEngine->DestroyAudioObject(&foreign), ERR_OK);
    CAudioObject* first = m_pEngine->CreateAudioObject(AUDIO_CREATE_LIST_FLAG, 0);
    CAudioObject* second = m_pEngine->CreateAudioObject(0, 0);
    ASSERT_EQ(m_pEngine->m_plistObjects->GetCount(), 2u);
    auto* node = static_cast<RefListNode*>(m_pEngine->m_plistObjects->m_pHead);
    // AUDIO_CREATE_LIST_FLAG shows as flag 1 on its node, and nodes keep creation order.
    EXPECT_EQ(node->nFlag, 1u);
    EXPECT_EQ(static_cast<RefListNode*>(node->pNext)->nFlag, 0u);
    EXPECT_EQ(m_pEngine->DestroyAudioObject(first), ERR_OK);
    EXPECT_EQ(m_pEngine->m_plistObjects->GetCount(), 1u);
    EXPECT_EQ(m_pEngine->m_plistObjects->GetFirst(), reinterpret_cast<uintptr_t>(second));
}

// Objects whose Init fails are freed at once (the sanitizer build sees a leak otherwise).
class FailingObject : public CAudioObjectDX81 {
public:
    using CAudioObjectDX81::CAudioObjectDX81;
    // Sets a name before failing, so the half-made object holds something that must be freed.
    Result Init() override {
        SetName(u"half made");
        return ERR_FAIL;
    }
};

class FailingEngine : public CAudioEngineDX81 {
public:
    using CAudioEngineDX81::CAudioEngineDX81;

protected:
    // Makes CreateAudioObject build objects whose Init fails.
    CAudioObject* NewAudioObject() override { return new FailingObject(m_pContext); }
};

TEST_F(Audio, ObjectsFailingInitAreFreed) {
    FailingEngine engine(m_pContext);
    // The failed object is neither returned nor listed.
    EXPECT_EQ(engine.CreateAudioObject(0, 0), nullptr);
    EXPECT_TRUE(engine.m_plistObjects->IsEmpty());
    // Restores the context's device pointer, as in the first test.
    m_pContext->m_pAudioDevice = &m_pEngine->m_Device;
}

// A buffer that stays lost for a while, or for good.
class LostBuffer : public IDirectSoundBuffer {
public:
    explicit LostBuffer(int failures, HRESULT error) : m_nFailures(failures), m_Error(error) {}
    ~LostBuffer() override = default;
    // Returns 0 without deleting, as the test's buffers live on the stack.
    ULONG Release() override { return 0; }
    HRESULT QueryInterface(const GUID&, void**) override { return DSERR_NOINTERFACE; }
    HRESULT GetCurrentPosition(DWORD*, DWORD*) override { return DS_OK; }
    HRESULT GetFormat(WAVEFORMATEX*, DWORD, DWORD*) override { return DS_OK; }
    HRESULT GetVolume(LONG*) override { return DS_OK; }
    HRESULT GetPan(LONG*) override { return DS_OK; }
    HRESULT GetFrequency(DWORD*) override { return DS_OK; }
    // Reports lost until a Restore succeeds, which zeroes m_nFailures.
    HRESULT GetStatus(DWORD* status) override {
        *status = m_nFailures != 0 ? DSBSTATUS_BUFFERLOST : 0;
        return DS_OK;
    }
    HRESULT Lock(DWORD, DWORD, void**, DWORD*, void**, DWORD*, DWORD) override { return DSERR_INVALIDCALL; }
    HRESULT Unlock(void*, DWORD, void*, DWORD) override { return DS_OK; }
    HRESULT Play(DWORD, DWORD, DWORD) override { return DS_OK; }
    HRESULT SetCurrentPosition(DWORD) override { return DS_OK; }
    HRESULT SetFormat(const WAVEFORMATEX*) override { return DS_OK; }
    HRESULT SetVolume(LONG) override { return DS_OK; }
    HRESULT SetPan(LONG) override { return DS_OK; }
    HRESULT SetFrequency(DWORD) override { return DS_OK; }
    HRESULT Stop() override { return DS_OK; }
    HRESULT Restore() override {
        ++m_nCalls;
        // A negative count never recovers. Otherwise the first m_nFailures calls fail and the next
        // succeeds, so 3 failures mean 4 calls.
        if (m_nFailures < 0 || --m_nFailures >= 0) return m_Error;
        m_nFailures = 0;
        return DS_OK;
    }
    int m_nFailures;
    HRESULT m_Error;
    int m_nCalls = 0;
};

TEST_F(Audio, RestoringALostBufferGivesUp) {
    CAudioObjectDX81 object(m_pContext);
    LostBuffer soon(3, DSERR_BUFFERLOST);
    EXPECT_EQ(object.RestoreBuffer(&soon), ERR_OK);
    EXPECT_EQ(soon.m_nCalls, 4);
    // A buffer that never restores is given up on after 50 calls. One that always reports
    // DSERR_BUFFERLOST fails too, as does a null buffer.
    LostBuffer never(-1, DSERR_GENERIC);
    EXPECT_EQ(object.RestoreBuffer(&never), ERR_FAIL);
    EXPECT_EQ(never.m_nCalls, 50);
    LostBuffer neverLost(-1, DSERR_BUFFERLOST);
    EXPECT_EQ(object.RestoreBuffer(&neverLost), ERR_FAIL);
    EXPECT_EQ(object.RestoreBuffer(nullptr), ERR_FAIL);
}

TEST(AudioWorld, VideoReleaseGivesItsSoundBack) {
    CWorld world;
    auto* engine = new CAudioEngineDX81(world.m_pContext);
    engine->m_pfnCreateDevice = &DirectSoundCreatePulled;
    world.m_pAudioEngine = engine;  // the world unloads and deletes it
    ASSERT_EQ(engine->Load(nullptr), ERR_OK);
    EXPECT_EQ(WorldAudioEngine(world.m_pContext), engine);
    C3DVideo video(world.m_pContext);
    video.m_pSound = engine->CreateAudioObject(0, 0);
    ASSERT_EQ(video.m_pSound->MakeFromRaw(1, 22050, 0, nullptr, u"v.ogv"), ERR_OK);
    // Releasing the video hands its sound back to the engine, emptying the engine's list and
    // clearing m_pSound.
    EXPECT_EQ(video.Release(), ERR_OK);
    EXPECT_EQ(video.m_pSound, nullptr);
    EXPECT_TRUE(engine->m_plistObjects->IsEmpty());
}

}  // namespace
