#pragma once
// Writes RIFF WAVE files as the WAV reader reads them: "fmt " (16 bytes for
// PCM, else 18 plus the format's extra bytes, which follow the record) and
// "data" with its pad byte.
#include <vector>

#include "VaskUtils/Types.h"
#include "platform/DirectSound.h"

// Empty when the sizes do not fit the format.
std::vector<u8> BuildWaveFile(const WAVEFORMATEX& format, const void* samples, u32 size);
Result WriteWaveFile(const char16_t* path, const WAVEFORMATEX& format, const void* samples,
                     u32 size);
// The record of a PCM format with the block align and byte rate it implies.
WAVEFORMATEX PcmFormat(u16 channels, u32 samplesPerSec, u16 bitsPerSample);
