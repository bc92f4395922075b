#pragma once
// The demo data's sounds, synthesised: a short click, a chime and a music
// loop that repeats without a seam. Samples are 16-bit, interleaved.
#include <map>
#include <string>
#include <vector>

#include "VaskUtils/Types.h"

struct SoundRecipe {
    std::string m_Name;  // the output file name
    std::string m_Kind;  // "click", "chime" or "music"
    u32 m_nRate = 22050;
    u16 m_nChannels = 1;
    u32 m_nMs = 100;            // click and chime length
    f64 m_fFrequency = 1000.0;  // click and chime pitch in Hz
    u32 m_nBpm = 120;           // music: beats per minute, one note per beat
    std::vector<i32> m_aNotes;  // music: MIDI note numbers, one per beat
};

// Parses "NAME = KIND key=value ..."; false with a message on a bad line.
bool ParseRecipe(const std::string& line, SoundRecipe* out, std::string* error);
// The samples, or an empty vector when the recipe cannot be made.
std::vector<i16> Synthesise(const SoundRecipe& recipe);
