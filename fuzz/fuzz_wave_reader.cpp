// The WAV reader over arbitrary bytes: opening, the PCM a format stands for,
// clamped reads and replays.
#include <cstdint>
#include <vector>

#include "VaskAudio/WaveReader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > 1u << 20) return 0;
    CWaveReader reader(nullptr);
    if (Failed(reader.OpenFromMemory(data, u32(size), nullptr))) {
        if (reader.m_pFormat || reader.m_pRiff) __builtin_trap();  // a failed open keeps nothing
        return 0;
    }
    if (!reader.m_pFormat || reader.m_nDataSize == 0 || reader.m_nDataSize > size) __builtin_trap();
    // what the sound object plays: PCM, or nothing
    WAVEFORMATEX pcm;
    if (PcmFormatOf(*reader.m_pFormat, &pcm) && (pcm.wFormatTag != WAVE_FORMAT_PCM || pcm.cbSize))
        __builtin_trap();
    std::vector<u8> buffer(257);
    for (int pass = 0; pass < 2; ++pass) {
        u32 total = 0;
        for (;;) {
            u32 n = 0;
            if (Failed(reader.Read(buffer.data(), u32(buffer.size()), &n))) break;
            if (n == 0) break;
            total += n;
        }
        if (total > reader.m_nDataSize) __builtin_trap();
        if (Failed(reader.ResetToData())) __builtin_trap();
    }
    reader.Close();
    return 0;
}
