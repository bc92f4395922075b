// vask-video: writes the generated demo video with its tone (see kUsage).
#include <cstdint>
#include <cstdio>
#include <string>

#include "ToolArgs.h"
#include "Vask3D/VideoWriter.h"
#include "VaskUtils/AtomicFile.h"
#include "VaskUtils/UtilsString.h"

namespace {

const char kUsage[] =
    "usage: vask-video OUT.ogg [--size WxH] [--fps N] [--seconds N] [--channels N]\n"
    "\n"
    "Writes a Theora video of coloured frames with a moving bar and, with\n"
    "channels, a Vorbis tone. Defaults: --size 256x128, --fps 15 (1 to 1000),\n"
    "--seconds 3 (1 to 3600), --channels 1 (0 for no sound, at most 255).\n";

vasktool::CToolArgs g_Args("vask-video", kUsage);

// "WxH" with two numbers; which sizes it takes is the writer's rule, which
// VideoSpecProblem states.
bool ParseSize(const std::string& text, u32* width, u32* height) {
    // Splits at the first 'x', so "256x128" gives "256" and "128". Both sides accept any u32 here;
    // VideoSpecProblem decides which sizes the writer takes.
    const std::size_t x = text.find('x');
    return x != std::string::npos && vasktool::ParseNumber(text.substr(0, x), 0, UINT32_MAX, width) &&
           vasktool::ParseNumber(text.substr(x + 1), 0, UINT32_MAX, height);
}

}  // namespace

int main(int argc, char** argv) {
    // Every option takes a value.
    g_Args.Parse(argc, argv, 1, {{"--size", true}, {"--fps", true}, {"--seconds", true}, {"--channels", true}});
    if (const int answer = g_Args.Answer(); answer >= 0) return answer;
    const std::vector<std::string>& files = g_Args.Positional();
    if (files.empty()) return g_Args.Usage("missing OUT.ogg");
    // Exactly one positional argument is taken: the output file.
    if (files.size() > 1) return g_Args.Usage("unexpected argument " + vasktool::Printable(files[1]));
    const std::string& out = files[0];

    // The defaults are 256x128 at 15 fps for 3 seconds. The channel count is set here only when
    // --channels is given; otherwise it keeps VideoSpec's own value.
    VideoSpec spec;
    spec.m_nWidth = 256;
    spec.m_nHeight = 128;
    spec.m_nFps = 15;
    u32 seconds = 3;
    if (g_Args.Has("--size") && !ParseSize(g_Args.Value("--size"), &spec.m_nWidth, &spec.m_nHeight))
        return g_Args.Usage("--size takes WIDTHxHEIGHT, two numbers from 1 to 4096 (such as 256x128), not '" +
                            vasktool::Printable(g_Args.Value("--size")) + "'");
    if (g_Args.Has("--fps") && !vasktool::ParseNumber(g_Args.Value("--fps"), 1, 1000, &spec.m_nFps))
        return g_Args.Usage("--fps takes 1 to 1000, not '" + vasktool::Printable(g_Args.Value("--fps")) + "'");
    if (g_Args.Has("--seconds") && !vasktool::ParseNumber(g_Args.Value("--seconds"), 1, 3600, &seconds))
        return g_Args.Usage("--seconds takes 1 to 3600, not '" + vasktool::Printable(g_Args.Value("--seconds")) +
                            "'");
    if (g_Args.Has("--channels") && !vasktool::ParseNumber(g_Args.Value("--channels"), 0, 255, &spec.m_nChannels))
        return g_Args.Usage("--channels takes 0 to 255, not '" + vasktool::Printable(g_Args.Value("--channels")) +
                            "'");
    // 3600 seconds at 1000 fps gives 3,600,000 frames, well within u32; the defaults give 45.
    spec.m_nFrames = seconds * spec.m_nFps;

    // An empty rule means the writer accepts the spec. A non-empty rule skips encoding and is
    // appended to the message.
    const std::string rule = VideoSpecProblem(spec);
    std::string bytes;
    // The whole video is encoded into memory before the output file is touched, so a refused spec
    // or a failed encode leaves OUT.ogg as it was.
    if (!rule.empty() || !WriteDemoVideo(spec, &bytes)) {
        return g_Args.Problem("cannot encode a " + std::to_string(spec.m_nWidth) + "x" +
                              std::to_string(spec.m_nHeight) + " video at " + std::to_string(spec.m_nFps) +
                              " fps" + (rule.empty() ? std::string() : ": " + rule));
    }
    int error = 0;
    // WriteWholeFile fills error, and FileProblem turns it into the message.
    if (Failed(WriteWholeFile(FromUtf8(out).c_str(), bytes.data(), bytes.size(), &error)))
        return g_Args.FileProblem("write", out, error);
    return 0;
}
