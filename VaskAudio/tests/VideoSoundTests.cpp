// An Ogg video's sound streamed into the DirectSound mixer, pulled by the
// test, with the pictures kept on the sound's clock.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "MemoryRenderer.h"
#include "Vask3D/3DCamera.h"
#include "Vask3D/3DVideoOgg.h"
#include "Vask3D/AudioObject.h"
#include "Vask3D/VideoWriter.h"
#include "VaskAudio/AudioEngineDX81.h"

namespace {

class VideoSound : public ::testing::Test {
protected:
    void SetUp() override {
        m_pAudio = new CAudioEngineDX81(w.ctx);
        m_pAudio->m_pfnCreateDevice = &DirectSoundCreatePulled;
        w.world.m_pAudioEngine = m_pAudio;  // the world unloads and deletes it
        ASSERT_EQ(m_pAudio->Load(nullptr), ERR_OK);
        // videos without sound step by the frame ratio
        w.ctx->m_fFrameRatio = 1.0;
    }

    C3DVideoOgg* Open(const VideoSpec& spec, u32 playFlags = 0) {
        EXPECT_TRUE(WriteDemoVideo(spec, &m_Bytes));
        auto* video = static_cast<C3DVideoOgg*>(w.engine->CreateVideo(0, playFlags));
        if (!video || Failed(video->MakeFromAddress(m_Bytes.data(), u32(m_Bytes.size()), u"v.ogg")))
            return nullptr;
        return video;
    }

    // One frame of the game: the video's step, then a thirtieth of a second
    // of the mix.
    std::vector<std::int16_t> Frames(C3DVideo* video, u32 count) {
        std::vector<std::int16_t> mixed;
        std::vector<std::int16_t> block(2 * kBlock);
        for (u32 i = 0; i < count; ++i) {
            video->Update();
            DirectSoundMix(m_pAudio->m_Device.m_pDevice, block.data(), kBlock);
            mixed.insert(mixed.end(), block.begin(), block.end());
        }
        return mixed;
    }

    u32 TopColour(C3DVideo* video) {
        auto* texture = static_cast<memrender::CMemoryTexture*>(video->m_pTexture);
        const u8* p = texture->m_Surface.data() +
                      (std::size_t(video->m_nHeight - 4) * video->m_nWidth + 32) * 3;
        // the strongest channel: 0 red, 1 green, 2 blue
        return p[0] > p[1] && p[0] > p[2] ? 0 : p[1] > p[2] ? 1 : 2;
    }

    static constexpr u32 kBlock = DS_OUTPUT_RATE / 30;
    memrender::MemoryWorld<> w;
    CAudioEngineDX81* m_pAudio = nullptr;
    std::string m_Bytes;
};

VideoSpec ToneSpec(u32 channels, u32 seconds = 4) {
    VideoSpec spec;
    spec.m_nFrames = 10 * seconds;
    spec.m_nChannels = channels;
    return spec;
}

TEST_F(VideoSound, TheToneReachesTheMixAndPacesThePictures) {
    C3DVideoOgg* video = Open(ToneSpec(1));
    ASSERT_NE(video, nullptr);
    ASSERT_NE(video->m_pSound, nullptr);
    const std::vector<std::int16_t> mixed = Frames(video, 45);
    EXPECT_TRUE(video->m_pSound->IsPlaying());
    // 0.5 s to 1.5 s of the left channel: a 440 Hz tone at half scale
    double energy = 0;
    u32 crossings = 0;
    const std::size_t from = DS_OUTPUT_RATE / 2, to = DS_OUTPUT_RATE * 3 / 2;
    for (std::size_t i = from; i < to; ++i) {
        const double s = mixed[2 * i];
        energy += s * s;
        if ((mixed[2 * i - 2] < 0) != (s < 0)) ++crossings;
    }
    EXPECT_GT(std::sqrt(energy / double(to - from)), 8000.0);
    EXPECT_NEAR(crossings, 880, 40);
    // 1.5 s into the sound: the second, green second of pictures
    EXPECT_EQ(TopColour(video), 1u);
}

TEST_F(VideoSound, TheEndStopsTheSound) {
    C3DVideoOgg* video = Open(ToneSpec(2, 2));
    ASSERT_NE(video, nullptr);
    ASSERT_NE(video->m_pSound, nullptr);
    Frames(video, 30);
    EXPECT_TRUE(video->m_pSound->IsPlaying());
    // the file is read to its end by now, but its last second still plays
    Frames(video, 25);
    EXPECT_FALSE(video->IsStopped());
    EXPECT_TRUE(video->m_pSound->IsPlaying());
    Frames(video, 35);
    EXPECT_TRUE(video->IsStopped());
    EXPECT_FALSE(video->m_pSound->IsPlaying());
}

TEST_F(VideoSound, PicturesThatOutlastTheSoundGoOnInSilence) {
    // six seconds of pictures, one of sound: longer than the sound's ring
    VideoSpec spec = ToneSpec(1, 6);
    spec.m_nToneFrames = 10;
    C3DVideoOgg* video = Open(spec);
    ASSERT_NE(video, nullptr);
    ASSERT_NE(video->m_pSound, nullptr);
    const std::vector<std::int16_t> mixed = Frames(video, 170);
    double energy = 0;
    for (std::size_t i = DS_OUTPUT_RATE / 5; i < DS_OUTPUT_RATE * 4 / 5; ++i)
        energy += double(mixed[2 * i]) * mixed[2 * i];
    EXPECT_GT(std::sqrt(energy / (DS_OUTPUT_RATE * 3 / 5)), 8000.0);
    // from the tone's end to the pictures' last second, nothing but silence
    std::size_t loud = 0;
    for (std::size_t i = 2 * (DS_OUTPUT_RATE * 13 / 10); i < mixed.size(); ++i)
        if (mixed[i] != 0) ++loud;
    EXPECT_EQ(loud, 0u);
    // the pictures keep their pace: 5.6 s in, the sixth second, blue
    EXPECT_FALSE(video->IsStopped());
    EXPECT_EQ(TopColour(video), 2u);
    Frames(video, 20);
    EXPECT_TRUE(video->IsStopped());
}

TEST_F(VideoSound, LoopingPicturesThatOutlastTheSoundStartItAgainOnTime) {
    VideoSpec spec = ToneSpec(1, 3);
    spec.m_nToneFrames = 10;
    C3DVideoOgg* video = Open(spec, VIDEO_LOOP);
    ASSERT_NE(video, nullptr);
    const std::vector<std::int16_t> mixed = Frames(video, 210);
    // each pass of three seconds: the tone in its first second, then silence
    auto rms = [&](double from, double to) {
        double energy = 0;
        const std::size_t a = std::size_t(from * DS_OUTPUT_RATE), b = std::size_t(to * DS_OUTPUT_RATE);
        for (std::size_t i = a; i < b; ++i) energy += double(mixed[2 * i]) * mixed[2 * i];
        return std::sqrt(energy / double(b - a));
    };
    for (double pass : {0.0, 3.0}) {
        SCOPED_TRACE(pass);
        EXPECT_GT(rms(pass + 0.2, pass + 0.8), 8000.0);
        EXPECT_EQ(rms(pass + 1.3, pass + 2.9), 0.0);
    }
    EXPECT_FALSE(video->IsStopped());
}

TEST_F(VideoSound, LoopingKeepsTheSoundGoing) {
    C3DVideoOgg* video = Open(ToneSpec(1, 2), VIDEO_LOOP);
    ASSERT_NE(video, nullptr);
    const std::vector<std::int16_t> mixed = Frames(video, 150);
    EXPECT_FALSE(video->IsStopped());
    EXPECT_TRUE(video->m_pSound->IsPlaying());
    // the last second of five still carries the tone
    double energy = 0;
    for (std::size_t i = DS_OUTPUT_RATE * 4; i < DS_OUTPUT_RATE * 5; ++i)
        energy += double(mixed[2 * i]) * mixed[2 * i];
    EXPECT_GT(std::sqrt(energy / DS_OUTPUT_RATE), 8000.0);
}

TEST_F(VideoSound, SixChannelsPlayWithoutSound) {
    C3DVideoOgg* video = Open(ToneSpec(6, 2));
    ASSERT_NE(video, nullptr);
    EXPECT_EQ(video->m_pSound, nullptr);
    Frames(video, 45);
    EXPECT_EQ(TopColour(video), 1u);
}

}  // namespace
