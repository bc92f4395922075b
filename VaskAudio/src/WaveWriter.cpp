/*
 * Serialises a format and sample bytes into an in-memory RIFF WAVE image with little-endian
 * fields, then writes that image to a file. An empty image signals failure, since any valid one
 * holds at least the headers.
 */
#include "VaskAudio/WaveWriter.h"

#include <cstdio>
#include <cstring>

#include "VaskAudio/RiffReader.h"
#include "VaskUtils/Path.h"

namespace {

void Put16(std::vector<u8>& out, u16 v) {
    out.push_back(u8(v));
    out.push_back(u8(v >> 8));
}

// Low half first, so values land little-endian.
void Put32(std::vector<u8>& out, u32 v) {
    Put16(out, u16(v));
    Put16(out, u16(v >> 16));
}

}  // namespace

WAVEFORMATEX PcmFormat(u16 channels, u32 samplesPerSec, u16 bitsPerSample) {
    // Two 16-bit channels at 44100 Hz give align 4 and 176400 bytes per second.
    const u16 align = u16(channels * bitsPerSample / 8);
    return {WAVE_FORMAT_PCM, channels, samplesPerSec, samplesPerSec * align, align, bitsPerSample, 0};
}

std::vector<u8> BuildWaveFile(const WAVEFORMATEX& format, const void* samples, u32 size) {
    const bool pcm = format.wFormatTag == WAVE_FORMAT_PCM;
    // PCM omits the cbSize field; other tags write 18 bytes plus cbSize extra bytes.
    const u32 fmtSize = pcm ? 16u : 18u + format.cbSize;
    // Counts the form type, fmt header, body and pad, data header, and samples and pad: 100 PCM
    // bytes give 4+8+16+8+100 = 136, a 144-byte file.
    const u64 riffSize = 4 + 8 + u64(fmtSize) + (fmtSize & 1u) + 8 + u64(size) + (size & 1u);
    if (riffSize > 0xFFFFFFFFu || (size && !samples)) return {};
    std::vector<u8> out;
    out.reserve(std::size_t(riffSize) + 8);
    Put32(out, RIFF_ID_RIFF);
    Put32(out, u32(riffSize));
    Put32(out, RIFF_ID_WAVE);
    Put32(out, RIFF_ID_FMT);
    Put32(out, fmtSize);
    Put16(out, format.wFormatTag);
    Put16(out, format.nChannels);
    Put32(out, format.nSamplesPerSec);
    Put32(out, format.nAvgBytesPerSec);
    Put16(out, format.nBlockAlign);
    Put16(out, format.wBitsPerSample);
    if (!pcm) {
        Put16(out, format.cbSize);
        const u8* extra = reinterpret_cast<const u8*>(&format + 1);
        out.insert(out.end(), extra, extra + format.cbSize);
        // Only a non-PCM body can be odd, since PCM's is 16.
        if (fmtSize & 1u) out.push_back(0);
    }
    Put32(out, RIFF_ID_DATA);
    // The data size excludes the pad byte written below, which only the RIFF size counts.
    Put32(out, size);
    const u8* bytes = static_cast<const u8*>(samples);
    if (size) out.insert(out.end(), bytes, bytes + size);
    if (size & 1u) out.push_back(0);
    return out;
}

Result WriteWaveFile(const char16_t* path, const WAVEFORMATEX& format, const void* samples,
                     u32 size) {
    const std::vector<u8> bytes = BuildWaveFile(format, samples, size);
    if (bytes.empty()) return ERR_FAIL;
    std::FILE* file = OpenFile(path, "wb");
    if (!file) return ERR_FILE_NOT_WRITABLE;
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    // The file is closed even after a short write, and a failing close also reports not writable.
    const bool closed = std::fclose(file) == 0;
    return written && closed ? ERR_OK : ERR_FILE_NOT_WRITABLE;
}
