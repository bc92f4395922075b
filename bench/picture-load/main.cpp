// picture-load: decodes every PNG and JPEG picture of an archive through
// C3DTextureRaw::LoadFromPacker, and by calling libpng and libjpeg directly on
// the same entry bytes, and prints both times; the last line is
// "ratio: R", the engine's time over the direct decode's.
//
//   picture-load ARCHIVE [ROUNDS]
//
// (`cmake --build build --target bench-picture-load` draws the pictures and runs it.)
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "../common/DirectDecode.h"
#include "Vask3D/3DTextureRaw.h"
#include "VaskUtils/Packer.h"
#include "VaskUtils/Path.h"
#include "VaskUtils/UtilsString.h"

namespace {

using Clock = std::chrono::steady_clock;

bool EndsWith(const std::string& s, const char* tail) {
    const std::string t(tail);
    return s.size() >= t.size() && s.compare(s.size() - t.size(), t.size(), t) == 0;
}

// The direct decodes' pixel bytes; 0 when a picture does not decode.
std::size_t DirectPng(const std::vector<u8>& bytes) {
    benchdecode::Picture picture;
    return benchdecode::DecodePng(bytes.data(), bytes.size(), &picture) ? picture.pixels.size() : 0;
}

std::size_t DirectJpeg(const std::vector<u8>& bytes) {
    benchdecode::Picture picture;
    return benchdecode::DecodeJpeg(bytes.data(), bytes.size(), &picture) ? picture.pixels.size() : 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fputs("usage: picture-load ARCHIVE [ROUNDS]\n", stderr);
        return 2;
    }
    const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
    auto context = std::make_unique<WorldContext>();
    context->m_nPathPrefixLength = -1;
    PackerEntry record;
    StringCopy(record.m_szPath, FromUtf8(argv[1]).c_str());
    record.m_pFile = OpenFile(record.m_szPath, "rb");
    PackerWalk walk;
    if (!record.m_pFile || !PackerWalkBegin(&walk, record.m_pFile, 0)) {
        std::fprintf(stderr, "picture-load: cannot read %s\n", argv[1]);
        return 1;
    }
    std::vector<std::u16string> names;
    PackerWalkEntry e;
    while (PackerWalkNext(&walk, &e) == PACKER_STEP_ENTRY)
        if (!e.m_bCount && (EndsWith(e.m_szName, ".png") || EndsWith(e.m_szName, ".jpg")))
            names.push_back(FromUtf8(e.m_szName));
    if (names.empty()) {
        std::fprintf(stderr, "picture-load: no PNG or JPEG pictures in %s\n", argv[1]);
        return 1;
    }

    // Both paths look the entry up and read its bytes from the archive.
    auto engineRound = [&]() -> std::size_t {
        std::size_t total = 0;
        for (const std::u16string& name : names) {
            if (Failed(PackerFindEntry(name.c_str(), &record))) return 0;
            C3DTextureRaw image(context.get());
            if (Failed(image.LoadFromPacker(&record))) return 0;
            total += std::size_t(image.m_nWidth) * image.m_nHeight * (image.m_nBitsPerPixel / 8);
        }
        return total;
    };
    auto directRound = [&]() -> std::size_t {
        std::size_t total = 0;
        std::vector<u8> bytes;
        for (const std::u16string& name : names) {
            if (Failed(PackerFindEntry(name.c_str(), &record))) return 0;
            bytes.resize(record.m_nSize);
            if (std::fread(bytes.data(), 1, bytes.size(), record.m_pFile) != bytes.size()) return 0;
            total += GetFileExtension(name.c_str())[1] == u'p' ? DirectPng(bytes) : DirectJpeg(bytes);
        }
        return total;
    };
    // Best of the rounds, after one warm-up each, alternating the two paths.
    double best[2] = {1e30, 1e30};
    std::size_t bytes[2] = {engineRound(), directRound()};
    for (int r = 0; r < rounds; ++r) {
        for (int path = 0; path < 2; ++path) {
            const auto start = Clock::now();
            bytes[path] = path == 0 ? engineRound() : directRound();
            const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
            best[path] = std::min(best[path], ms);
        }
    }
    std::fclose(record.m_pFile);
    if (bytes[0] == 0 || bytes[0] != bytes[1]) {
        std::fprintf(stderr, "picture-load: the two paths decoded different pictures\n");
        return 1;
    }
    std::printf("pictures: %zu (%.1f MB of pixels)\n", names.size(), double(bytes[0]) / (1 << 20));
    std::printf("engine: %.1f ms\n", best[0]);
    std::printf("direct: %.1f ms\n", best[1]);
    std::printf("ratio: %.2f\n", best[0] / best[1]);
    return 0;
}
