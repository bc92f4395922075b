// vask-sound: synthesises the demo data's sounds into WAV files and describes WAV files.
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "Synth.h"
#include "ToolArgs.h"
#include "VaskUtils/AtomicFile.h"
#include "VaskAudio/WaveReader.h"
#include "VaskAudio/WaveWriter.h"
#include "VaskUtils/UtilsString.h"

namespace {

using vasktool::EXIT_PROBLEM;

// The ranges listed here are the ones ParseRecipe enforces.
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

vasktool::CToolArgs g_Args("vask-sound", kUsage);

void Error(const std::string& message) { g_Args.Say(message); }

// Paths reach the file functions as UTF-16, converted by FromUtf8 from the path's string form.
std::u16string Wide(const std::filesystem::path& p) { return FromUtf8(p.string()); }

// The file must read back with the format and the samples that were written.
bool ReadsBack(const char16_t* path, const SoundRecipe& r, const std::vector<i16>& samples) {
    CWaveReader reader(nullptr);
    if (Failed(reader.Open(path))) return false;
    const WAVEFORMATEX* f = reader.m_pFormat;
    // Checks for PCM, the recipe's channels and rate, 16 bits, and a data size of two bytes per
    // sample.
    bool same = f->wFormatTag == WAVE_FORMAT_PCM && f->nChannels == r.m_nChannels &&
                f->nSamplesPerSec == r.m_nRate && f->wBitsPerSample == 16 &&
                reader.m_nDataSize == samples.size() * 2;
    std::vector<u8> back(reader.m_nDataSize);
    u32 n = 0;
    // A failed Read or a short read counts as a mismatch.
    same = same && Succeeded(reader.Read(back.data(), u32(back.size()), &n)) && n == back.size();
    for (std::size_t i = 0; same && i < samples.size(); ++i) {
        // Rebuilds each sample from a little-endian byte pair: bytes 0x00 0x80 give 0x8000, which
        // reads as -32768.
        same = i16(u16(back[2 * i] | (back[2 * i + 1] << 8))) == samples[i];
    }
    reader.Close();
    return same;
}

// Returns 0 when every sound has been written and checked. Otherwise it returns Problem's code
// after reporting the failing line; files committed before the failure stay in OUTDIR.
int Build(const std::string& listPath, const std::filesystem::path& outDir) {
    std::string text, error;
    if (!vasktool::ReadInputFile(listPath, &text, &error)) return g_Args.Problem(error);
    // the whole list is read before the first sound is written
    struct Line {
        std::string where;
        SoundRecipe recipe;
    };
    std::vector<Line> recipes;
    std::istringstream list(text);
    std::string line;
    // number counts every line, blank and comment lines included, so messages point at the real
    // line of LIST.
    for (int number = 1; std::getline(list, line); ++number) {
        // Strips the CR of a CRLF line so it does not end up in the last value.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        // Skips blank lines and lines whose first non-blank character is '#'.
        if (line.find_first_not_of(" \t") == std::string::npos || line[line.find_first_not_of(" \t")] == '#') {
            continue;
        }
        // The prefix "LIST:N: " goes in front of every message about this recipe.
        Line l{listPath + ":" + std::to_string(number) + ": ", {}};
        if (!ParseRecipe(line, &l.recipe, &error)) return g_Args.Problem(l.where + error);
        recipes.push_back(std::move(l));
    }
    std::error_code ec;
    std::filesystem::create_directories(outDir, ec);
    if (ec) return g_Args.Problem("cannot make the folder " + outDir.string() + ": " + ec.message());
    for (const Line& l : recipes) {
        const SoundRecipe& recipe = l.recipe;
        // Each sound is synthesised, written to the atomic file's temporary path, read back, and
        // committed only after that. A sound that fails the read-back is never committed, and a
        // later recipe with the same name replaces an earlier one.
        const std::vector<i16> samples = Synthesise(recipe);
        const std::filesystem::path out = outDir / recipe.m_Name;
        const WAVEFORMATEX format = PcmFormat(recipe.m_nChannels, recipe.m_nRate, 16);
        if (samples.empty()) return g_Args.Problem(l.where + "the recipe gives no sound");
        CAtomicFile file(Wide(out).c_str());
        // errno is cleared so the message reports this write's error rather than a value left by
        // earlier calls.
        errno = 0;
        if (Failed(WriteWaveFile(file.GetTempPath(), format, samples.data(), u32(samples.size() * 2))))
            return g_Args.Problem(l.where + vasktool::FileMessage("write", out.string(), errno));
        if (!ReadsBack(file.GetTempPath(), recipe, samples))
            return g_Args.Problem(l.where + out.string() + " does not read back as written");
        if (Failed(file.Commit()))
            return g_Args.Problem(l.where + vasktool::FileMessage("write", out.string(), file.GetError()));
    }
    return 0;
}

int Info(const std::string& path) {
    // a file that does not open is told from one that is no WAV file
    std::string error;
    if (!vasktool::CanOpen(path, &error)) return g_Args.Problem(error);
    CWaveReader reader(nullptr);
    if (Failed(reader.Open(FromUtf8(path).c_str()))) {
        Error(path + " is not a WAV file this system reads");
        return EXIT_PROBLEM;
    }
    const WAVEFORMATEX* f = reader.m_pFormat;
    // Prints one line of five decimal numbers; a mono 16-bit PCM file at 22050 Hz holding one
    // second gives "1 1 22050 16 44100".
    std::printf("%u %u %u %u %u\n", unsigned(f->wFormatTag), unsigned(f->nChannels),
                unsigned(f->nSamplesPerSec), unsigned(f->wBitsPerSample), unsigned(reader.m_nDataSize));
    reader.Close();
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    // A non-negative Answer ends the run with that code before any command is looked at.
    g_Args.Parse(argc, argv, 1, {});
    if (const int answer = g_Args.Answer(); answer >= 0) return answer;
    const std::vector<std::string>& args = g_Args.Positional();
    if (args.empty()) return g_Args.Usage("no command given");
    if (args[0] == "build") {
        // build needs exactly LIST and OUTDIR after the command word.
        if (args.size() != 3) return g_Args.Usage("build takes LIST and OUTDIR");
        return Build(args[1], args[2]);
    }
    if (args[0] == "info") {
        if (args.size() != 2) return g_Args.Usage("info takes one FILE.wav");
        return Info(args[1]);
    }
    return g_Args.Usage("unknown command " + vasktool::Printable(args[0]));
}
