// vask-sound: the demo sounds it makes play through the engine; bad recipes are refused.
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "TestSupport.h"
#include "VaskAudio/AudioEngineDX81.h"
#include "VaskAudio/AudioObjectDX81.h"
#include "VaskUtils/Memory.h"
#include "VaskUtils/UtilsString.h"

namespace {

// Single quotes keep a path that has spaces as one word on the command line that RunCommand runs.
std::string Quote(const std::filesystem::path& p) { return "'" + p.string() + "'"; }
std::string Tool() { return Quote(vasktest::BuildPath("tools/vask-sound/vask-sound")); }

TEST(SoundTool, DemoSoundsPlayThroughTheEngine) {
    vasktest::TempDir dir;
    std::string output;
    // Every recipe in VASK_SOUND_LIST is built into the temporary directory first. The tool's
    // output is printed only when it exits with a nonzero code.
    ASSERT_EQ(vasktest::RunCommand(Tool() + " build " + Quote(VASK_SOUND_LIST) + " " + Quote(dir.Path()), &output), 0)
        << output;

    // The context starts all zero from MemCalloc and must outlive the engine. That is why it is
    // freed only after the inner block has destroyed the engine.
    WorldContext* ctx = static_cast<WorldContext*>(MemCalloc(1, sizeof(WorldContext)));
    ctx->m_nPathPrefixLength = -1;
    {
        CAudioEngineDX81 engine(ctx);
        // With the pulled device nothing plays on its own: sound is mixed only when the test calls
        // DirectSoundMix.
        engine.m_pfnCreateDevice = &DirectSoundCreatePulled;
        ASSERT_EQ(engine.Load(nullptr), ERR_OK);
        struct Case {
            const char* name;
            u32 playFlags;
            u32 ms;  // length of the sound
        };
        const Case cases[] = {{"click.wav", 0, 40}, {"chime.wav", 0, 900}, {"music_loop.wav", AUDIO_PLAY_LOOP, 4000}};
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            auto* s = static_cast<CAudioObjectDX81*>(engine.CreateAudioObject(0, c.playFlags));
            ASSERT_EQ(s->LoadFromFile(FromUtf8((dir / c.name).string()).c_str(), 0), ERR_OK);
            s->Play();
            // Interleaved stereo at 44.1 frames a millisecond, plus 441 frames (10 ms) of slack.
            // For example, click's 40 ms gives 1764 frames, which is 3528 samples, and 4410
            // samples in all.
            std::vector<std::int16_t> out(std::size_t(c.ms) * 441 / 10 * 2 + 882);
            // The count is in frames, which is half the number of samples.
            DirectSoundMix(engine.m_Device.m_pDevice, out.data(), u32(out.size() / 2));
            int peak = 0;
            // Both channels count. The int cast lets -32768 become 32768 without overflowing.
            for (std::int16_t v : out) peak = std::max(peak, std::abs(int(v)));
            EXPECT_GT(peak, 3000);  // audible
            EXPECT_LT(peak, 32767);  // and not clipped
            // One-shot sounds have ended ten milliseconds after their length; the music goes round.
            EXPECT_EQ(s->IsPlaying(), c.playFlags != 0);
            if (c.playFlags) {
                // The loop's end meets its start quietly: no click at the seam.
                const std::size_t seam = std::size_t(c.ms) * 441 / 10 * 2;
                EXPECT_LT(std::abs(out[seam - 2] - out[seam]), 400);
                EXPECT_LT(std::abs(out[seam]), 400);
            }
            engine.DestroyAudioObject(s);
        }
        engine.Unload();
    }
    MemFree(ctx);
}

TEST(SoundTool, RefusesBadRecipesAndReportsFormats) {
    vasktest::TempDir dir;
    struct Case {
        const char* label;
        const char* line;
    };
    const Case cases[] = {
        {"no kind", "a.wav ="},
        {"unknown kind", "a.wav = noise"},
        {"unknown key", "a.wav = click volume=3"},
        {"rate too high", "a.wav = click rate=96000"},
        {"three channels", "a.wav = chime channels=3"},
        {"music without notes", "a.wav = music bpm=100"},
        {"note out of range", "a.wav = music notes=60,200"},
        {"no equals sign", "a.wav click"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const auto list = dir.Write("bad.list", std::string("# comment\n\n") + c.line + "\n");
        std::string output;
        EXPECT_EQ(vasktest::RunCommand(Tool() + " build " + Quote(list) + " " + Quote(dir / "out"), &output), 1);
        EXPECT_NE(output.find("bad.list:3: "), std::string::npos) << output;
    }
    const auto list = dir.Write("ok.list", "beep.wav = click rate=8000 ms=10 freq=1000\r\n");
    std::string output;
    ASSERT_EQ(vasktest::RunCommand(Tool() + " build " + Quote(list) + " " + Quote(dir / "out"), &output), 0) << output;
    ASSERT_EQ(vasktest::RunCommand(Tool() + " info " + Quote(dir / "out" / "beep.wav"), &output), 0);
    EXPECT_EQ(output, "1 1 8000 16 160\n");
    EXPECT_EQ(vasktest::RunCommand(Tool() + " info " + Quote(list), &output), 1);
    EXPECT_EQ(vasktest::RunCommand(Tool() + " frobnicate", &output), 2);
}

}  // namespace
