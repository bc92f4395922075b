// vask-video OUT.ogg [--size WxH] [--fps N] [--seconds N] [--channels N]:
// writes the generated demo video with its tone.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>

#include "Vask3D/VideoWriter.h"

namespace {

int Usage() {
    std::fprintf(stderr,
                 "usage: vask-video OUT.ogg [--size WxH] [--fps N] [--seconds N] [--channels N]\n");
    return 2;
}

bool Number(const char* text, u32* out) {
    char* end = nullptr;
    const unsigned long v = std::strtoul(text, &end, 10);
    if (end == text || *end || v > 100000) return false;
    *out = u32(v);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return Usage();
    VideoSpec spec;
    spec.m_nWidth = 256;
    spec.m_nHeight = 128;
    spec.m_nFps = 15;
    u32 seconds = 3;
    for (int i = 2; i < argc; ++i) {
        const bool hasValue = i + 1 < argc;
        if (!hasValue) return Usage();
        const char* v = argv[++i];
        bool ok = true;
        if (!std::strcmp(argv[i - 1], "--size")) {
            ok = std::sscanf(v, "%ux%u", &spec.m_nWidth, &spec.m_nHeight) == 2;
        } else if (!std::strcmp(argv[i - 1], "--fps")) {
            ok = Number(v, &spec.m_nFps);
        } else if (!std::strcmp(argv[i - 1], "--seconds")) {
            ok = Number(v, &seconds);
        } else if (!std::strcmp(argv[i - 1], "--channels")) {
            ok = Number(v, &spec.m_nChannels);
        } else {
            ok = false;
        }
        if (!ok) return Usage();
    }
    spec.m_nFrames = seconds * spec.m_nFps;
    std::string bytes;
    if (!WriteDemoVideo(spec, &bytes)) {
        std::fprintf(stderr, "vask-video: cannot encode a %ux%u video at %u fps\n", spec.m_nWidth,
                     spec.m_nHeight, spec.m_nFps);
        return 1;
    }
    std::ofstream file(argv[1], std::ios::binary);
    if (!file.write(bytes.data(), std::streamsize(bytes.size())) || !file.flush()) {
        std::fprintf(stderr, "vask-video: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
