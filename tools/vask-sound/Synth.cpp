/*
 * Turns a parsed recipe into 16-bit samples. ParseRecipe reads one "NAME = KIND key=value..." line
 * into a SoundRecipe and keeps the defaults for any key the line leaves out. Synthesise runs the
 * generator for the kind to get a mono signal in doubles, then converts it to clamped 16-bit
 * samples: one per frame for mono, or an interleaved left/right pair for stereo. The generators
 * share no state; each derives every frame from its index and the recipe, and the click's noise
 * restarts from the same seed, so a recipe gives the same samples on each call.
 */
#include "Synth.h"

#include <cmath>
#include <sstream>

namespace {

constexpr f64 kPi = 3.14159265358979323846;
constexpr u32 kMaxRate = 48000;
constexpr u32 kMaxMs = 10000;

// Scales -1..1 to 16 bits and clamps to ±32767, so -32768 is never produced; 0.5 gives
// round(16383.5) = 16384 and 1.2 gives 32767.
i16 ToSample(f64 v) {
    const f64 s = std::round(v * 32767.0);
    return i16(s > 32767.0 ? 32767.0 : (s < -32767.0 ? -32767.0 : s));
}

bool ParseNumber(const std::string& text, u32 low, u32 high, u32* out) {
    // At most 9 digits keeps the value below 1,000,000,000, so stoul cannot throw and the result
    // fits u32; signs, spaces and empty text are refused.
    if (text.empty() || text.size() > 9 || text.find_first_not_of("0123456789") != std::string::npos) {
        return false;
    }
    const u32 v = u32(std::stoul(text));
    if (v < low || v > high) return false;
    *out = v;
    return true;
}

// A decaying sine burst with a little noise for the attack.
std::vector<f64> Click(const SoundRecipe& r) {
    // Length in frames: 22050 Hz for 100 ms gives 2205. The product stays under 2^32 because
    // ParseRecipe caps rate at 48000 and ms at 10000.
    const u32 frames = r.m_nRate * r.m_nMs / 1000;
    std::vector<f64> out(frames);
    // A fixed seed, so the noise starts the same way on every call.
    u32 noise = 0x12345678u;
    for (u32 i = 0; i < frames; ++i) {
        const f64 t = f64(i) / r.m_nRate;
        noise = noise * 1664525u + 1013904223u;
        // The top 24 bits of the linear congruential state, mapped to -1..1.
        const f64 n = (f64(noise >> 8) / f64(1u << 24)) * 2.0 - 1.0;
        const f64 envelope = std::exp(-t * 200.0);
        // The noise is multiplied by the envelope a second time, so it fades faster than the tone;
        // at 10 ms the envelope is already about 0.135.
        out[i] = 0.8 * envelope * (0.7 * std::sin(2.0 * kPi * r.m_fFrequency * t) + 0.3 * n * envelope);
    }
    return out;
}

// Three bell-like partials with a soft attack and a long decay.
std::vector<f64> Chime(const SoundRecipe& r) {
    const u32 frames = r.m_nRate * r.m_nMs / 1000;
    std::vector<f64> out(frames);
    // Pairs of {frequency ratio, amplitude}; each partial decays at 4 times its ratio per second,
    // so the 5.4 partial dies out long before the fundamental.
    const f64 partials[][2] = {{1.0, 0.6}, {2.76, 0.25}, {5.4, 0.12}};
    for (u32 i = 0; i < frames; ++i) {
        const f64 t = f64(i) / r.m_nRate;
        // A linear rise over the first 5 ms, about 110 frames at 22050 Hz.
        const f64 attack = t < 0.005 ? t / 0.005 : 1.0;
        f64 v = 0.0;
        for (const auto& p : partials) {
            v += p[1] * std::exp(-t * 4.0 * p[0]) * std::sin(2.0 * kPi * r.m_fFrequency * p[0] * t);
        }
        // the last milliseconds fade to silence so that the sound ends without a click
        const f64 tail = f64(frames - i) / (r.m_nRate * 0.02);
        // The tail gain reaches 1 at 20 ms before the end (441 frames at 22050 Hz) and is 1/441 on
        // the last frame.
        out[i] = v * attack * (tail < 1.0 ? tail : 1.0);
    }
    return out;
}

// One note per beat; each note starts and ends at silence, so the loop has no seam.
std::vector<f64> Music(const SoundRecipe& r) {
    // Frames per beat: 22050 Hz at 120 bpm gives 11025, half a second. Integer division drops any
    // fraction, so every note gets the same length.
    const u32 beat = r.m_nRate * 60 / r.m_nBpm;
    std::vector<f64> out(std::size_t(beat) * r.m_aNotes.size());
    for (std::size_t n = 0; n < r.m_aNotes.size(); ++n) {
        // MIDI note number to Hz, with note 69 at 440; note 60 gives about 261.6 Hz.
        const f64 hz = 440.0 * std::pow(2.0, (r.m_aNotes[n] - 69) / 12.0);
        // The bass takes the first note of each group of four (notes 0-3 use note 0, notes 4-7 use
        // note 4) and plays it one octave lower, as 81 is 69 + 12.
        const f64 bass = 440.0 * std::pow(2.0, (r.m_aNotes[n - n % 4] - 81) / 12.0);
        for (u32 i = 0; i < beat; ++i) {
            const f64 t = f64(i) / r.m_nRate;
            const f64 x = f64(i) / beat;
            // sin(pi x) is 0 at x = 0 and x = 1, the points where notes meet; exp(-2x) makes each
            // note fade after its peak.
            const f64 envelope = std::sin(kPi * x) * std::exp(-x * 2.0);
            // The tone, its octave at a lower level, and the bass; the amplitudes sum to 0.7, so
            // the mix stays inside -1..1.
            out[n * beat + i] = envelope * (0.35 * std::sin(2.0 * kPi * hz * t) +
                                            0.1 * std::sin(4.0 * kPi * hz * t) +
                                            0.25 * std::sin(2.0 * kPi * bass * t));
        }
    }
    return out;
}

}  // namespace

// Fills a local recipe and copies it to *out only when the whole line is accepted, so *out is
// untouched on failure; every false return also sets *error.
bool ParseRecipe(const std::string& line, SoundRecipe* out, std::string* error) {
    const std::size_t eq = line.find('=');
    if (eq == std::string::npos) {
        *error = "expected NAME = KIND key=value...";
        return false;
    }
    // The name is the first word before '='; the kind is the first word after it, and the
    // remaining words are read as key=value items.
    std::istringstream name(line.substr(0, eq));
    std::istringstream rest(line.substr(eq + 1));
    SoundRecipe r;
    if (!(name >> r.m_Name) || !(rest >> r.m_Kind)) {
        *error = "expected NAME = KIND key=value...";
        return false;
    }
    if (r.m_Kind != "click" && r.m_Kind != "chime" && r.m_Kind != "music") {
        *error = "unknown kind \"" + r.m_Kind + "\" (click, chime or music)";
        return false;
    }
    std::string item;
    while (rest >> item) {
        const std::size_t at = item.find('=');
        const std::string key = item.substr(0, at);
        // A word with no '=' gets an empty value, which ParseNumber refuses, so "rate" on its own
        // is reported as a bad value rather than an unknown key.
        const std::string value = at == std::string::npos ? "" : item.substr(at + 1);
        u32 number = 0;
        bool ok = true;
        if (key == "rate") {
            ok = ParseNumber(value, 8000, kMaxRate, &r.m_nRate);
        } else if (key == "channels") {
            // When parsing fails, number stays 0, but the line is then refused before the recipe
            // is used.
            ok = ParseNumber(value, 1, 2, &number);
            r.m_nChannels = u16(number);
        } else if (key == "ms") {
            ok = ParseNumber(value, 1, kMaxMs, &r.m_nMs);
        } else if (key == "freq") {
            ok = ParseNumber(value, 20, 20000, &number);
            // Only whole hertz are taken; "440.5" is refused.
            r.m_fFrequency = number;
        } else if (key == "bpm") {
            ok = ParseNumber(value, 30, 300, &r.m_nBpm);
        } else if (key == "notes") {
            std::istringstream notes(value);
            std::string note;
            // Notes are separated by commas, and parsing stops at the first bad note. A repeated
            // notes= key adds to the earlier notes, and the 64-note limit counts both together.
            while (ok && std::getline(notes, note, ',')) {
                ok = ParseNumber(note, 24, 108, &number);
                r.m_aNotes.push_back(i32(number));
            }
            ok = ok && !r.m_aNotes.empty() && r.m_aNotes.size() <= 64;
        } else {
            *error = "unknown key \"" + key + "\"";
            return false;
        }
        if (!ok) {
            *error = "bad value for \"" + key + "\": \"" + value + "\"";
            return false;
        }
    }
    // Every key is optional, so this check needs the whole line: music has no default notes.
    if (r.m_Kind == "music" && r.m_aNotes.empty()) {
        *error = "music needs notes=N,N,...";
        return false;
    }
    *out = r;
    return true;
}

std::vector<i16> Synthesise(const SoundRecipe& r) {
    // Any kind other than click and chime falls through to Music; ParseRecipe admits only the
    // three kinds.
    const std::vector<f64> mono = r.m_Kind == "click"   ? Click(r)
                                  : r.m_Kind == "chime" ? Chime(r)
                                                        : Music(r);
    std::vector<i16> out;
    out.reserve(mono.size() * r.m_nChannels);
    for (std::size_t i = 0; i < mono.size(); ++i) {
        if (r.m_nChannels == 1) {
            out.push_back(ToSample(mono[i]));
            continue;
        }
        // a slow sway between the sides: whole cycles over the sound, so loops stay seamless
        const f64 sway = 0.5 + 0.3 * std::sin(2.0 * kPi * f64(i) / f64(mono.size()));
        // Left gain is (1 - sway) * 1.4 and right gain is sway * 1.4. At the start both are 0.7; a
        // quarter of the way in, sway is 0.8, giving 0.28 left and 1.12 right. ToSample clamps
        // anything above 1.
        out.push_back(ToSample(mono[i] * (1.0 - sway) * 2.0 * 0.7));
        out.push_back(ToSample(mono[i] * sway * 2.0 * 0.7));
    }
    return out;
}
