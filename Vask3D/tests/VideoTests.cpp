// Ogg videos decoded into a memory texture, paced by the frame ratio (these
// worlds have no audio engine), and the native kind's host events.
#include <gtest/gtest.h>
#include <ogg/ogg.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "MemoryRenderer.h"
#include "PictureFixtures.h"
#include "TestSupport.h"
#include "Vask3D/3DCamera.h"
#include "Vask3D/3DVideoNative.h"
#include "Vask3D/3DVideoOgg.h"
#include "Vask3D/3DWorld.h"
#include "Vask3D/VideoWriter.h"
#include "VaskUtils/UtilsString.h"

namespace {

// 64x64 at 10 frames a second: red for a second, then green, then blue.
VideoSpec Spec(u32 frames = 30, u32 channels = 0) {
    VideoSpec spec;
    spec.m_nFrames = frames;
    spec.m_nChannels = channels;
    return spec;
}

std::string Encoded(const VideoSpec& spec) {
    std::string bytes;
    EXPECT_TRUE(WriteDemoVideo(spec, &bytes));
    return bytes;
}

// The video's one stream again, one packet a page, its first picture packet
// emptied: a repeat of a picture that never came.
std::string WithEmptyFirstPicture(const std::string& bytes) {
    ogg_sync_state sync;
    ogg_sync_init(&sync);
    char* buffer = ogg_sync_buffer(&sync, long(bytes.size()));
    std::copy(bytes.begin(), bytes.end(), buffer);
    ogg_sync_wrote(&sync, long(bytes.size()));
    ogg_stream_state in, out;
    bool started = false;
    std::string written;
    ogg_page page;
    ogg_packet packet;
    int index = 0;
    while (ogg_sync_pageout(&sync, &page) == 1) {
        if (!started) {
            ogg_stream_init(&in, ogg_page_serialno(&page));
            ogg_stream_init(&out, ogg_page_serialno(&page));
            started = true;
        }
        ogg_stream_pagein(&in, &page);
        while (ogg_stream_packetout(&in, &packet) == 1) {
            // three header packets, then the pictures
            if (index++ == 3) packet.bytes = 0;
            ogg_stream_packetin(&out, &packet);
            ogg_page flushed;
            while (ogg_stream_flush(&out, &flushed)) {
                written.append(reinterpret_cast<const char*>(flushed.header), std::size_t(flushed.header_len));
                written.append(reinterpret_cast<const char*>(flushed.body), std::size_t(flushed.body_len));
            }
        }
    }
    if (started) {
        ogg_stream_clear(&in);
        ogg_stream_clear(&out);
    }
    ogg_sync_clear(&sync);
    return written;
}

class Video : public ::testing::Test {
protected:
    C3DVideoOgg* Open(const std::string& bytes, u32 playFlags = 0, u32 creationFlags = 0) {
        m_Bytes = bytes;
        auto* video = static_cast<C3DVideoOgg*>(w.engine->CreateVideo(creationFlags, playFlags));
        EXPECT_NE(video, nullptr);
        if (video &&
            Failed(video->MakeFromAddress(m_Bytes.data(), u32(m_Bytes.size()), u"clip.ogg")))
            return nullptr;
        return video;
    }

    // Colour of a pixel of the texture, counted from the top of the picture.
    u32 Pixel(C3DVideo* video, u32 x, u32 yFromTop) {
        auto* texture = static_cast<memrender::CMemoryTexture*>(video->m_pTexture);
        const u32 w = video->m_nWidth, h = video->m_nHeight;
        const u8* p = texture->m_Surface.data() + (std::size_t(h - 1 - yFromTop) * w + x) * 3;
        return u32(p[0]) << 16 | u32(p[1]) << 8 | p[2];
    }

    // Steps of one thirtieth of a second.
    void Play(C3DVideo* video, u32 steps) {
        w.ctx->m_fFrameRatio = 1.0;
        for (u32 i = 0; i < steps; ++i) video->Update();
    }

    memrender::MemoryWorld<> w;
    std::string m_Bytes;
};

// Theora is lossy: each channel within 40 of the colour drawn.
bool Near(u32 colour, u32 drawn) {
    for (int shift : {16, 8, 0}) {
        const int a = (colour >> shift) & 0xFF, b = (drawn >> shift) & 0xFF;
        if (std::abs(a - b) > 40) return false;
    }
    return true;
}

TEST_F(Video, FramesFollowThePlayingTime) {
    C3DVideoOgg* video = Open(Encoded(Spec()));
    ASSERT_NE(video, nullptr);
    EXPECT_TRUE(video->IsLoaded());
    EXPECT_EQ(video->m_nWidth, 64u);
    EXPECT_EQ(video->m_nBitsPerPixel, 24u);
    EXPECT_EQ(std::u16string(video->m_pszName), u"clip.ogg");
    // the load shows the first frame: red above, the bar at the left of the
    // bottom quarter, stored bottom row first like every raw picture
    EXPECT_PRED2(Near, Pixel(video, 32, 4), 0xFF0000u);
    EXPECT_PRED2(Near, Pixel(video, 2, 60), 0xFFFFFFu);
    EXPECT_PRED2(Near, Pixel(video, 40, 60), 0xFF0000u);

    Play(video, 44);  // 1.5 s
    EXPECT_PRED2(Near, Pixel(video, 32, 4), 0x00FF00u);
    Play(video, 30);  // 2.5 s
    EXPECT_PRED2(Near, Pixel(video, 32, 4), 0x0000FFu);
    EXPECT_FALSE(video->IsStopped());
}

TEST_F(Video, TheEndStopsAndShowsTheLastFrame) {
    // long enough that the file ends in a block shorter than one read
    C3DVideoOgg* video = Open(Encoded(Spec(60)));
    ASSERT_NE(video, nullptr);
    ASSERT_GT(m_Bytes.size() % VIDEO_READ_BLOCK, 0u);
    Play(video, 178);
    EXPECT_FALSE(video->IsStopped());
    Play(video, 10);
    EXPECT_TRUE(video->IsStopped());
    // the last second is blue; it comes from the last, partial block
    EXPECT_PRED2(Near, Pixel(video, 32, 4), 0x0000FFu);
    // a stopped video stays where it ended
    Play(video, 5);
    EXPECT_TRUE(video->IsStopped());
}

TEST_F(Video, LoopingStartsAgainWithFreshTiming) {
    C3DVideoOgg* video = Open(Encoded(Spec()), VIDEO_LOOP);
    ASSERT_NE(video, nullptr);
    for (int pass = 0; pass < 3; ++pass) {
        SCOPED_TRACE(pass);
        // each pass: 90 steps of 3 s, checked at 0.5 s, 1.5 s and 2.5 s
        Play(video, 15);
        EXPECT_PRED2(Near, Pixel(video, 32, 4), 0xFF0000u);
        Play(video, 30);
        EXPECT_PRED2(Near, Pixel(video, 32, 4), 0x00FF00u);
        Play(video, 30);
        EXPECT_PRED2(Near, Pixel(video, 32, 4), 0x0000FFu);
        Play(video, 16);
        EXPECT_FALSE(video->IsStopped());
    }
}

TEST_F(Video, LateStepsSkipFrames) {
    C3DVideoOgg* video = Open(Encoded(Spec()));
    ASSERT_NE(video, nullptr);
    auto* texture = static_cast<memrender::CMemoryTexture*>(video->m_pTexture);
    const u32 uploads = texture->m_nUpdates;
    // one step of 2.2 seconds lands in the third second with one upload
    w.ctx->m_fFrameRatio = 66.0;
    video->Update();
    EXPECT_EQ(texture->m_nUpdates, uploads + 1);
    EXPECT_PRED2(Near, Pixel(video, 32, 4), 0x0000FFu);
}

TEST_F(Video, SoundWithoutAnAudioEngineIsLeftOut) {
    C3DVideoOgg* video = Open(Encoded(Spec(30, 2)));
    ASSERT_NE(video, nullptr);
    EXPECT_EQ(video->m_pSound, nullptr);
    Play(video, 44);
    EXPECT_PRED2(Near, Pixel(video, 32, 4), 0x00FF00u);
}

TEST_F(Video, DamagedAndUnfitFilesFail) {
    VideoSpec soundOnly = Spec(10, 1);
    soundOnly.m_bVideo = false;
    const std::string good = Encoded(Spec(10));
    std::string scrambled = good;
    for (std::size_t i = 200; i < scrambled.size(); i += 7) scrambled[i] = char(scrambled[i] ^ 0x5A);
    struct Case {
        const char* label;
        std::string bytes;
    };
    const Case cases[] = {
        {"empty", std::string()},
        {"not Ogg", std::string(5000, 'x')},
        {"sound alone", Encoded(soundOnly)},
        {"headers cut off", good.substr(0, 100)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(Open(c.bytes), nullptr);
    }
    // damage after the headers plays what it can and ends
    if (C3DVideoOgg* video = Open(scrambled)) {
        Play(video, 200);
        EXPECT_TRUE(video->IsStopped());
    }
    // every cut of the file loads and ends, or fails cleanly
    for (std::size_t n = 0; n < good.size(); n += 97) {
        if (C3DVideoOgg* video = Open(good.substr(0, n))) {
            Play(video, 40);
            EXPECT_TRUE(video->IsStopped()) << n;
        }
    }
}

// Before its first picture the decoder has nothing to show: the picture
// stays black rather than show whatever the decoder's frame memory held.
// The pictures after it, changes to a key picture that never came, show on
// the decoder's grey.
TEST_F(Video, AnEmptyFirstPictureShowsNothingUntilAPictureComes) {
    C3DVideoOgg* video = Open(WithEmptyFirstPicture(Encoded(Spec())));
    ASSERT_NE(video, nullptr);
    EXPECT_EQ(Pixel(video, 32, 4), 0u);
    Play(video, 15);
    EXPECT_NE(Pixel(video, 32, 4), 0u);
    EXPECT_FALSE(video->IsStopped());
}

TEST_F(Video, PowerOfTwoSidesWhenTheContextDemandsThem) {
    const struct {
        const char* label;
        u32 width, height;
        bool accepted;
    } cases[] = {
        {"48 wide", 48, 64, false},
        // the padded frame is 64 high, the picture is not
        {"60 high", 64, 60, false},
        {"both sides powers of two", 32, 64, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        VideoSpec spec = Spec(5);
        spec.m_nWidth = c.width;
        spec.m_nHeight = c.height;
        const std::string bytes = Encoded(spec);
        w.ctx->m_bTexturePowerOfTwo = 1;
        w.ctx->m_nLastError = ERR_OK;
        C3DVideoOgg* demanding = Open(bytes, 0, VIDEO_POW2);
        EXPECT_EQ(demanding != nullptr, c.accepted);
        EXPECT_EQ(w.ctx->m_nLastError, c.accepted ? ERR_OK : ERR_NOT_POW2_VIDEO);
        C3DVideoOgg* plain = Open(bytes);
        ASSERT_NE(plain, nullptr);
        EXPECT_EQ(plain->m_nWidth, c.width);
        EXPECT_EQ(plain->m_nHeight, c.height);
    }
}

// Pictures whose sides are no multiple of 16 sit in a padded frame, off its
// top left corner; only the picture may reach the texture.
TEST_F(Video, OnlyThePictureRegionIsShown) {
    const struct {
        const char* label;
        u32 width, height;
    } cases[] = {
        {"odd sides", 161, 97},
        {"even sides", 100, 60},
        {"multiples of 16", 64, 48},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        VideoSpec spec = Spec(5);
        spec.m_nWidth = c.width;
        spec.m_nHeight = c.height;
        C3DVideoOgg* video = Open(Encoded(spec));
        ASSERT_NE(video, nullptr);
        ASSERT_EQ(video->m_nWidth, c.width);
        ASSERT_EQ(video->m_nHeight, c.height);
        auto* texture = static_cast<memrender::CMemoryTexture*>(video->m_pTexture);
        EXPECT_EQ(texture->m_nWidth, c.width);
        EXPECT_EQ(texture->m_Surface.size(), std::size_t(c.width) * c.height * 3);
        // the first frame: red, the white bar at the left of the bottom quarter
        const u32 w = c.width, h = c.height, barTop = h * 3 / 4, barRight = w / 8;
        for (u32 x = 0; x < w; ++x) {
            EXPECT_PRED2(Near, Pixel(video, x, 0), 0xFF0000u) << "top row, x " << x;
            const u32 bottom = x < barRight ? 0xFFFFFFu : 0xFF0000u;
            if (x + 2 < barRight || x > barRight + 1) {
                EXPECT_PRED2(Near, Pixel(video, x, h - 1), bottom) << "bottom row, x " << x;
            }
        }
        for (u32 y = 0; y < h; ++y) {
            EXPECT_PRED2(Near, Pixel(video, w - 1, y), 0xFF0000u) << "right column, y " << y;
            const u32 left = y >= barTop ? 0xFFFFFFu : 0xFF0000u;
            if (y + 2 < barTop || y > barTop + 1) {
                EXPECT_PRED2(Near, Pixel(video, 0, y), left) << "left column, y " << y;
            }
        }
    }
}

TEST_F(Video, FilesAndReleasedVideos) {
    vasktest::TempDir dir;
    const auto path = dir.Write("clip.ogg", Encoded(Spec(5)));
    const std::u16string wide = FromUtf8(path.string());
    w.ctx->m_nPathPrefixLength = -1;
    C3DVideo* video = w.engine->CreateVideo(0, 0);
    ASSERT_NE(video, nullptr);
    ASSERT_EQ(video->LoadFromFile(wide.c_str()), ERR_OK);
    EXPECT_EQ(std::u16string(video->m_pszName), u"clip.ogg");
    const std::u16string missing = FromUtf8((dir / "none.ogg").string());
    EXPECT_EQ(video->LoadFromFile(missing.c_str()), ERR_FAIL);
    EXPECT_FALSE(video->IsLoaded());
    EXPECT_EQ(video->m_pTexture, nullptr);
    EXPECT_EQ(w.engine->DestroyVideo(video), ERR_OK);
}

// The demo archive's video plays from its entry: sized, coloured, to its end.
TEST_F(Video, DemoVideoPlaysFromTheMainArchive) {
    const auto pak = vasktest::BuildPath("game/Data_full_Win32/Kestrune_full_Win32.pak");
    picturetest::Archive archive(vasktest::ReadFileBytes(pak));
    PackerEntry* entry = archive.Find(u"videos/demo.ogg");
    ASSERT_NE(entry, nullptr) << pak;
    C3DVideo* video = w.engine->CreateVideo(VIDEO_POW2, 0);
    ASSERT_NE(video, nullptr);
    w.ctx->m_bTexturePowerOfTwo = 1;
    ASSERT_EQ(video->LoadFromPacker(entry), ERR_OK);
    EXPECT_EQ(std::u16string(video->m_pszName), u"videos/demo.ogg");
    EXPECT_EQ(video->m_nWidth, 256u);
    EXPECT_EQ(video->m_nHeight, 128u);
    EXPECT_PRED2(Near, Pixel(video, 128, 8), 0xFF0000u);
    Play(video, 44);
    EXPECT_PRED2(Near, Pixel(video, 128, 8), 0x00FF00u);
    Play(video, 60);
    EXPECT_TRUE(video->IsStopped());
}

TEST_F(Video, ToolWritesPlayableVideosAndRefusesBadArguments) {
    vasktest::TempDir dir;
    const std::string tool = vasktest::BuildPath("tools/vask-video/vask-video").string();
    const std::string out = (dir / "clip.ogg").string();
    std::string output;
    const struct {
        const char* args;
        int status;
    } cases[] = {
        {"", 2},
        {" --size", 2},
        {" --fps x", 2},
        {" --colour 3", 2},
        {" --size 0x50", 1},
        {" --size 50x30 --fps 5 --seconds 1 --channels 1", 0},
    };
    for (const auto& c : cases) {
        const std::string command = tool + (c.args[0] ? " '" + out + "'" + c.args : "");
        EXPECT_EQ(vasktest::RunCommand(command, &output), c.status) << c.args << ": " << output;
    }
    C3DVideoOgg* video = Open(vasktest::ReadFileBytes(out));
    ASSERT_NE(video, nullptr);
    EXPECT_EQ(video->m_nWidth, 50u);
    EXPECT_EQ(video->m_nHeight, 30u);
}

TEST(VideoSamples, AreRoundedAndClamped) {
    const struct {
        f32 in;
        i16 out;
    } cases[] = {{0.0f, 0}, {0.5f, 16384}, {-0.5f, -16383}, {1.02f, 32767}, {-1.5f, -32768}};
    for (const auto& c : cases) EXPECT_EQ(VideoSampleToPcm(c.in), c.out) << c.in;
}

// A world whose host records the events it is sent.
class HostWorld : public CWorld {
public:
    u32 SendHostEvent(u32 event, uintptr_t value) override {
        m_Events.push_back({event, value});
        if (event == HOST_EVENT_VIDEO_PLAY && m_nPlayFrames && --m_nPlayFrames == 0)
            *reinterpret_cast<u8*>(value) = 0;  // the host's video has ended
        return ERR_OK;
    }
    std::vector<std::pair<u32, uintptr_t>> m_Events;
    u32 m_nPlayFrames = 0;
};

TEST(NativeVideo, AsksTheHostToOpenPlayAndStop) {
    HostWorld world;
    world.m_pContext->m_nPathPrefixLength = -1;
    world.m_nPlayFrames = 3;
    C3DVideoNative video(world.m_pContext);
    ASSERT_EQ(video.LoadFromFile(u"videos/intro.ogg"), ERR_OK);
    EXPECT_EQ(std::u16string(video.m_pszName), u"intro.ogg");
    // the host ends its video after three frames: no stop is needed
    for (int i = 0; i < 5; ++i) video.Update();
    ASSERT_EQ(world.m_Events.size(), 4u);
    EXPECT_EQ(world.m_Events[0].first, HOST_EVENT_VIDEO_OPEN);
    EXPECT_EQ(world.m_Events[0].second, reinterpret_cast<uintptr_t>(video.m_pszName));
    for (int i = 1; i <= 3; ++i) {
        EXPECT_EQ(world.m_Events[i].first, HOST_EVENT_VIDEO_PLAY);
        EXPECT_EQ(world.m_Events[i].second, reinterpret_cast<uintptr_t>(&video.m_bPlaying));
    }
    EXPECT_TRUE(video.IsStopped());

    // stopped by the game: one stop
    C3DVideoNative stopped(world.m_pContext);
    stopped.Update();
    stopped.Stop();
    world.m_Events.clear();
    for (int i = 0; i < 3; ++i) stopped.Update();
    ASSERT_EQ(world.m_Events.size(), 1u);
    EXPECT_EQ(world.m_Events[0].first, HOST_EVENT_VIDEO_STOP);
    EXPECT_EQ(world.m_Events[0].second, 0u);

    // released while the host plays: one stop
    C3DVideoNative playing(world.m_pContext);
    playing.Update();
    world.m_Events.clear();
    EXPECT_EQ(playing.Release(), ERR_OK);
    ASSERT_EQ(world.m_Events.size(), 1u);
    EXPECT_EQ(world.m_Events[0].first, HOST_EVENT_VIDEO_STOP);
    EXPECT_TRUE(playing.IsStopped());
    EXPECT_EQ(playing.MakeFromAddress("x", 1, u"x.ogg"), ERR_FAIL);
}

}  // namespace
