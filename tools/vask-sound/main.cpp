// vask-sound: synthesises the demo data's sounds into WAV files and describes WAV files.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "Synth.h"
#include "VaskAudio/WaveReader.h"
#include "VaskAudio/WaveWriter.h"
#include "VaskUtils/UtilsString.h"

namespace {

constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;

const char kUsage[] =
    "usage:\n"
    "  vask-sound build LIST OUTDIR\n"
    "  vask-sound info FILE.wav\n"
    "\n"
    "build  writes one 16-bit PCM WAV file per line of LIST into OUTDIR and reads\n"
    "       each back. Lines: NAME = KIND key=value... (blank lines and lines\n"
    "       starting with # are skipped). KIND is click, chime or music; keys:\n"
    "         rate=8000..48000  channels=1|2  ms=1..10000  freq=20..20000 (click, chime)\n"
    "         bpm=30..300  notes=N,N,... (music: MIDI notes 24..108, one per beat)\n"
    "info   prints \"TAG CHANNELS RATE BITS DATABYTES\" of a WAV file.\n";

void Error(const std::string& message) { std::fprintf(stderr, "vask-sound: %s\n", message.c_str()); }

std::u16string Wide(const std::filesystem::path& p) { return FromUtf8(p.string()); }

// The file must read back with the format and the samples that were written.
bool ReadsBack(const std::filesystem::path& path, const SoundRecipe& r, const std::vector<i16>& samples) {
    CWaveReader reader(nullptr);
    if (Failed(reader.Open(Wide(path).c_str()))) return false;
    const WAVEFORMATEX* f = reader.m_pFormat;
    bool same = f->wFormatTag == WAVE_FORMAT_PCM && f->nChannels == r.m_nChannels &&
                f->nSamplesPerSec == r.m_nRate && f->wBitsPerSample == 16 &&
                reader.m_nDataSize == samples.size() * 2;
    std::vector<u8> back(reader.m_nDataSize);
    u32 n = 0;
    same = same && Succeeded(reader.Read(back.data(), u32(back.size()), &n)) && n == back.size();
    for (std::size_t i = 0; same && i < samples.size(); ++i) {
        same = i16(u16(back[2 * i] | (back[2 * i + 1] << 8))) == samples[i];
    }
    reader.Close();
    return same;
}

int Build(const std::string& listPath, const std::filesystem::path& outDir) {
    std::ifstream list(listPath);
    if (!list) {
        Error("cannot open " + listPath);
        return kExitFailure;
    }
    std::error_code ec;
    std::filesystem::create_directories(outDir, ec);
    std::string line;
    for (int number = 1; std::getline(list, line); ++number) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.find_first_not_of(" \t") == std::string::npos || line[line.find_first_not_of(" \t")] == '#') {
            continue;
        }
        const std::string where = listPath + ":" + std::to_string(number) + ": ";
        SoundRecipe recipe;
        std::string error;
        if (!ParseRecipe(line, &recipe, &error)) {
            Error(where + error);
            return kExitFailure;
        }
        const std::vector<i16> samples = Synthesise(recipe);
        const std::filesystem::path out = outDir / recipe.m_Name;
        const WAVEFORMATEX format = PcmFormat(recipe.m_nChannels, recipe.m_nRate, 16);
        if (samples.empty() ||
            Failed(WriteWaveFile(Wide(out).c_str(), format, samples.data(), u32(samples.size() * 2)))) {
            Error(where + "cannot write " + out.string());
            return kExitFailure;
        }
        if (!ReadsBack(out, recipe, samples)) {
            Error(where + out.string() + " does not read back as written");
            return kExitFailure;
        }
    }
    return 0;
}

int Info(const std::string& path) {
    CWaveReader reader(nullptr);
    if (Failed(reader.Open(FromUtf8(path).c_str()))) {
        Error(path + " is not a WAV file this system reads");
        return kExitFailure;
    }
    const WAVEFORMATEX* f = reader.m_pFormat;
    std::printf("%u %u %u %u %u\n", unsigned(f->wFormatTag), unsigned(f->nChannels),
                unsigned(f->nSamplesPerSec), unsigned(f->wBitsPerSample), unsigned(reader.m_nDataSize));
    reader.Close();
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (args.size() == 3 && args[0] == "build") return Build(args[1], args[2]);
    if (args.size() == 2 && args[0] == "info") return Info(args[1]);
    Error(args.empty() ? "no command" : "bad arguments");
    std::fputs(kUsage, stderr);
    return kExitUsage;
}
