// Ogg videos end to end on the OpenGL renderer: pictures decoded into a
// real texture, drawn on a screen quad and read back, with the sound mixed
// into a pulled DirectSound device on the same clock.
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "GLDrawKit.h"
#include "Vask3D/3DVideoOgg.h"
#include "Vask3D/AudioObject.h"
#include "Vask3D/VideoWriter.h"
#include "Vask3D_GL/3DTextureGL.h"
#include "VaskAudio/AudioEngineDX81.h"

namespace glkit {
namespace {

class GLVideo : public GLDrawTest {
protected:
    void SetUp() override {
        GLDrawTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        m_pAudio = new CAudioEngineDX81(ctx);
        m_pAudio->m_pfnCreateDevice = &DirectSoundCreatePulled;
        ASSERT_EQ(m_pAudio->Load(nullptr), ERR_OK);
        ctx->m_pWorld->m_pAudioEngine = m_pAudio;
        // videos without sound step by the frame ratio
        ctx->m_fFrameRatio = 1.0;
    }

    void TearDown() override {
        // The videos give their sounds back to the audio engine as the renderer unloads.
        DeleteEngine();
        if (m_pAudio) {
            ctx->m_pWorld->m_pAudioEngine = nullptr;
            m_pAudio->Unload();
            delete m_pAudio;
        }
        GLDrawTest::TearDown();
    }

    C3DVideoOgg* Open(const VideoSpec& spec, u32 playFlags = 0) {
        EXPECT_TRUE(WriteDemoVideo(spec, &m_Bytes));
        auto* video = static_cast<C3DVideoOgg*>(engine->CreateVideo(0, playFlags));
        if (!video || Failed(video->MakeFromAddress(m_Bytes.data(), u32(m_Bytes.size()), u"v.ogg")))
            return nullptr;
        m_pScreen = engine->CreateObject(OBJECT_SCREEN, RENDER_STATE_BLOCK | RENDER_TEXTURE);
        EXPECT_NE(m_pScreen, nullptr);
        if (!m_pScreen) return nullptr;
        ScreenQuad(m_pScreen, 0, 0, kWidth, kHeight, 0xFFFFFFFF);
        m_pScreen->SetTextureAll(video->m_pTexture, 0);
        return video;
    }

    // Game frames of a thirtieth of a second: the video's step, then the
    // mix of that time; the mixed left channel is kept.
    void Play(C3DVideo* video, u32 frames) {
        std::vector<std::int16_t> block(2 * kBlock);
        for (u32 i = 0; i < frames; ++i) {
            video->Update();
            DirectSoundMix(m_pAudio->m_Device.m_pDevice, block.data(), kBlock);
            for (u32 k = 0; k < kBlock; ++k) m_Left.push_back(block[2 * k]);
        }
    }

    // The loudness of the last second mixed.
    double LastSecondRms() const {
        if (m_Left.size() < DS_OUTPUT_RATE) return 0;
        double energy = 0;
        for (std::size_t i = m_Left.size() - DS_OUTPUT_RATE; i < m_Left.size(); ++i)
            energy += double(m_Left[i]) * m_Left[i];
        return std::sqrt(energy / DS_OUTPUT_RATE);
    }

    // The upper part of the picture, as the window shows it, against the
    // colour the writer gave the frame at that time. Coding and the colour
    // conversion move the channels a little.
    ::testing::AssertionResult ShowsFrameAt(const VideoSpec& spec, f64 seconds) {
        m_pScreen->Render();
        const u32 frame = u32(seconds * spec.m_nFps);
        return NearColour(PixelAt(kWidth / 2, kHeight / 4), 0xFF000000 | DemoFrameColour(spec, frame),
                          24);
    }

    static VideoSpec Spec(u32 width, u32 height, u32 seconds, u32 channels = 1) {
        VideoSpec spec;
        spec.m_nWidth = width;
        spec.m_nHeight = height;
        spec.m_nFrames = spec.m_nFps * seconds;
        spec.m_nChannels = channels;
        return spec;
    }

    static constexpr u32 kBlock = DS_OUTPUT_RATE / 30;
    CAudioEngineDX81* m_pAudio = nullptr;
    C3DObject* m_pScreen = nullptr;
    std::string m_Bytes;
    std::vector<std::int16_t> m_Left;
};

TEST_F(GLVideo, FramesShowUprightAtTheirTimeWithTheSoundMixed) {
    // square and power-of-two, a picture of neither, and one of odd sides
    // coded in a padded frame
    for (const auto& size : {std::pair<u32, u32>{64, 64}, {80, 48}, {161, 97}}) {
        SCOPED_TRACE(size.first);
        const VideoSpec spec = Spec(size.first, size.second, 3);
        C3DVideoOgg* video = Open(spec);
        ASSERT_NE(video, nullptr);
        ASSERT_NE(video->m_pSound, nullptr);
        auto* texture = static_cast<C3DTextureGL*>(video->m_pTexture);
        EXPECT_NE(texture->m_nTextureName, 0u);
        EXPECT_EQ(texture->m_nWidth, size.first);
        EXPECT_EQ(texture->m_nHeight, size.second);

        Play(video, 15);
        EXPECT_TRUE(ShowsFrameAt(spec, 0.5)) << "red";
        Play(video, 30);
        EXPECT_TRUE(ShowsFrameAt(spec, 1.5)) << "green";
        EXPECT_TRUE(video->m_pSound->IsPlaying());
        EXPECT_GT(LastSecondRms(), 8000.0) << "the tone at half scale";
        Play(video, 30);
        EXPECT_TRUE(ShowsFrameAt(spec, 2.5)) << "blue";

        m_Left.clear();
        EXPECT_EQ(engine->DestroyObject(m_pScreen), ERR_OK);
        EXPECT_EQ(engine->DestroyVideo(video), ERR_OK);
    }
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(GLVideo, LoopingStartsThePicturesAndTheSoundAgain) {
    const VideoSpec spec = Spec(64, 64, 2);
    C3DVideoOgg* video = Open(spec, VIDEO_LOOP);
    ASSERT_NE(video, nullptr);
    Play(video, 45);
    EXPECT_TRUE(ShowsFrameAt(spec, 1.5)) << "green, the last second";
    // 2.5 s: half a second into the second round
    Play(video, 30);
    EXPECT_FALSE(video->IsStopped());
    EXPECT_TRUE(ShowsFrameAt(spec, 0.5)) << "red again";
    Play(video, 30);
    EXPECT_TRUE(ShowsFrameAt(spec, 1.5)) << "green again";
    EXPECT_TRUE(video->m_pSound->IsPlaying());
    EXPECT_GT(LastSecondRms(), 8000.0);
}

TEST_F(GLVideo, TheEndKeepsTheLastPictureAndSilencesTheSound) {
    // 2.5 s: the file is read to its end well before its last half second plays
    VideoSpec spec = Spec(64, 64, 2);
    spec.m_nFrames = 25;
    C3DVideoOgg* video = Open(spec);
    ASSERT_NE(video, nullptr);
    Play(video, 69);
    EXPECT_FALSE(video->IsStopped()) << "2.3 s";
    EXPECT_TRUE(video->m_pSound->IsPlaying());
    EXPECT_TRUE(ShowsFrameAt(spec, 2.3)) << "blue";
    EXPECT_GT(LastSecondRms(), 8000.0);
    Play(video, 9);
    EXPECT_TRUE(video->IsStopped()) << "2.6 s";
    EXPECT_FALSE(video->m_pSound->IsPlaying());
    EXPECT_TRUE(ShowsFrameAt(spec, 2.4)) << "the last picture stays";
    m_Left.clear();
    Play(video, 30);
    EXPECT_EQ(LastSecondRms(), 0.0);
}

}  // namespace
}  // namespace glkit
