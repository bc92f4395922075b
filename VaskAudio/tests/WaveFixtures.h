#pragma once
// Small WAV files built chunk by chunk, so that each test shows its layout.
#include <cstdint>
#include <string>
#include <vector>

namespace wavefix {

inline std::string LE16(std::uint16_t v) { return std::string{char(v), char(v >> 8)}; }
inline std::string LE32(std::uint32_t v) { return LE16(std::uint16_t(v)) + LE16(std::uint16_t(v >> 16)); }

// A chunk with its pad byte when the body is odd; `declared` overrides the size field.
inline std::string Chunk(const std::string& id, const std::string& body, std::int64_t declared = -1) {
    std::string out = id + LE32(declared < 0 ? std::uint32_t(body.size()) : std::uint32_t(declared)) + body;
    if (body.size() & 1) out += '\0';
    return out;
}

inline std::string Riff(const std::string& chunks, const std::string& form = "WAVE") {
    return "RIFF" + LE32(std::uint32_t(4 + chunks.size())) + form + chunks;
}

inline std::string FmtBody(std::uint16_t tag, std::uint16_t channels, std::uint32_t rate,
                           std::uint16_t bits) {
    const std::uint16_t align = std::uint16_t(channels * bits / 8);
    return LE16(tag) + LE16(channels) + LE32(rate) + LE32(rate * align) + LE16(align) + LE16(bits);
}

inline std::string Samples16(const std::vector<std::int16_t>& s) {
    std::string out;
    for (std::int16_t v : s) out += LE16(std::uint16_t(v));
    return out;
}

inline std::string Pattern(std::size_t n) {
    std::string out(n, '\0');
    for (std::size_t i = 0; i < n; ++i) out[i] = char(i * 7 + 3);
    return out;
}

// Sub-format GUIDs as an extensible record stores them.
inline const std::string kPcmSubFormat("\x01\x00\x00\x00\x00\x00\x10\x00\x80\x00\x00\xAA\x00\x38\x9B\x71", 16);
inline const std::string kFloatSubFormat("\x03\x00\x00\x00\x00\x00\x10\x00\x80\x00\x00\xAA\x00\x38\x9B\x71", 16);

// The extensible "fmt " body: the plain fields under tag 0xFFFE, 22 extra
// bytes (valid bits, channel mask, sub-format).
inline std::string ExtensibleBody(std::uint16_t channels, std::uint32_t rate, std::uint16_t bits,
                                  const std::string& subFormat) {
    return FmtBody(0xFFFE, channels, rate, bits) + LE16(22) + LE16(bits) + LE32(channels == 2 ? 3 : 4) +
           subFormat;
}

// A plain PCM file around the given sample bytes.
inline std::string PcmWave(const std::string& data, std::uint16_t channels = 1,
                           std::uint32_t rate = 44100, std::uint16_t bits = 16) {
    return Riff(Chunk("fmt ", FmtBody(1, channels, rate, bits)) + Chunk("data", data));
}

}  // namespace wavefix
