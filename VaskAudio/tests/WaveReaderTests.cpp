// The WAV reader over files and memory: each accepted layout, and damaged files.
#include <gtest/gtest.h>

#include <cstring>

#include "TestSupport.h"
#include "VaskAudio/WaveReader.h"
#include "VaskAudio/WaveWriter.h"
#include "VaskUtils/UtilsString.h"
#include "WaveFixtures.h"

using namespace wavefix;

namespace {

struct Opened {
    Result result;
    CWaveReader reader{nullptr};
};

// The reader's file calls take UTF-16 paths, so test paths are converted here.
std::u16string Wide(const std::filesystem::path& p) { return FromUtf8(p.string()); }

// Drains the data in pieces of `piece` bytes until a Read returns 0 bytes. Odd sizes such as 1234,
// 7 and 3 make the reads end where they do not line up with sample frames.
std::string ReadAll(CWaveReader& reader, u32 piece) {
    std::string out;
    std::vector<u8> buffer(piece);
    for (;;) {
        u32 n = 0;
        EXPECT_EQ(reader.Read(buffer.data(), piece, &n), ERR_OK);
        if (n == 0) return out;
        out.append(reinterpret_cast<char*>(buffer.data()), n);
    }
}

TEST(WaveReader, OpensEachAcceptedLayout) {
    // The bytes are i * 7 + 3, so a dropped, repeated or shifted byte shows in the comparison.
    const std::string data = Pattern(5000);
    struct Case {
        const char* label;
        std::string file;
        std::uint16_t tag, channels, bits;
        std::uint32_t rate;
        std::uint16_t extra;
        std::string expected;
    };
    // Each case names the fields the reader must report. `extra` is cbSize, and `expected` is
    // exactly the data chunk's body, without its pad byte or the chunks around it.
    const Case cases[] = {
        {"16-bit mono", PcmWave(data), 1, 1, 16, 44100, 0, data},
        {"16-bit stereo at 22050", PcmWave(data, 2, 22050), 1, 2, 16, 22050, 0, data},
        {"8-bit mono", PcmWave(data, 1, 11025, 8), 1, 1, 8, 11025, 0, data},
        {"PCM fmt of 18 bytes", Riff(Chunk("fmt ", FmtBody(1, 1, 44100, 16) + LE16(0)) + Chunk("data", data)),
         1, 1, 16, 44100, 0, data},
        {"LIST between fmt and data",
         Riff(Chunk("fmt ", FmtBody(1, 1, 44100, 16)) + Chunk("LIST", "INFOISFT" + LE32(5) + "vask\0") +
              Chunk("data", data)),
         1, 1, 16, 44100, 0, data},
        {"odd chunk with its pad byte before fmt",
         Riff(Chunk("junk", "abc") + Chunk("fmt ", FmtBody(1, 1, 44100, 16)) + Chunk("data", data)), 1, 1, 16,
         44100, 0, data},
        {"data before fmt", Riff(Chunk("data", data) + Chunk("fmt ", FmtBody(1, 1, 44100, 16))), 1, 1, 16,
         44100, 0, data},
        {"odd data size", PcmWave(data.substr(0, 4999), 1, 44100, 8), 1, 1, 8, 44100, 0, data.substr(0, 4999)},
        {"non-PCM with extra bytes", Riff(Chunk("fmt ", FmtBody(3, 1, 48000, 32) + LE16(2) + "xy") + Chunk("data", data)),
         3, 1, 32, 48000, 2, data},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        CWaveReader reader(nullptr);
        ASSERT_EQ(reader.OpenFromMemory(c.file.data(), u32(c.file.size()), nullptr), ERR_OK);
        ASSERT_NE(reader.m_pFormat, nullptr);
        EXPECT_EQ(reader.m_pFormat->wFormatTag, c.tag);
        EXPECT_EQ(reader.m_pFormat->nChannels, c.channels);
        EXPECT_EQ(reader.m_pFormat->wBitsPerSample, c.bits);
        EXPECT_EQ(reader.m_pFormat->nSamplesPerSec, c.rate);
        EXPECT_EQ(reader.m_pFormat->cbSize, c.extra);
        if (c.extra) {
            // The extra format bytes sit right after the WAVEFORMATEX, where cbSize says they are.
            EXPECT_EQ(std::memcmp(reader.m_pFormat + 1, "xy", 2), 0);
        }
        EXPECT_EQ(reader.m_nDataSize, c.expected.size());
        EXPECT_EQ(ReadAll(reader, 1234), c.expected);
        reader.Close();
    }
}

TEST(WaveReader, ReadsAreClampedToTheDataAndResetReplays) {
    vasktest::TempDir dir;
    const std::string data = Pattern(5000);
    // A chunk after the data must not leak into reads.
    const auto path = dir.Write("five.wav", PcmWave(data) + Chunk("LIST", "trailing chunk"));
    CWaveReader reader(nullptr);
    ASSERT_EQ(reader.Open(Wide(path).c_str()), ERR_OK);
    std::vector<u8> buffer(100000);
    u32 n = 0;
    // Asking for far more than the data holds returns exactly its 5000 bytes.
    ASSERT_EQ(reader.Read(buffer.data(), 100000, &n), ERR_OK);
    EXPECT_EQ(n, 5000u);
    EXPECT_EQ(std::memcmp(buffer.data(), data.data(), 5000), 0);
    // At the end Read still succeeds and reports 0 bytes; ReadAll relies on this to stop.
    ASSERT_EQ(reader.Read(buffer.data(), 100000, &n), ERR_OK);
    EXPECT_EQ(n, 0u);
    // ResetToData rewinds to the first data byte, and reads start over from there.
    ASSERT_EQ(reader.ResetToData(), ERR_OK);
    ASSERT_EQ(reader.Read(buffer.data(), 3, &n), ERR_OK);
    EXPECT_EQ(n, 3u);
    EXPECT_EQ(std::memcmp(buffer.data(), data.data(), 3), 0);
    // A null buffer or a null count fails rather than reading.
    EXPECT_EQ(reader.Read(nullptr, 3, &n), ERR_FAIL);
    EXPECT_EQ(reader.Read(buffer.data(), 3, nullptr), ERR_FAIL);
    reader.Close();
    // Once the reader is closed, reads fail, and so does opening from a null packer.
    EXPECT_EQ(reader.Read(buffer.data(), 3, &n), ERR_FAIL);
    EXPECT_EQ(reader.OpenFromPacker(nullptr), ERR_FAIL);
}

TEST(WaveReader, DeclaredDataSizeIsClampedToTheFile) {
    const std::string data = Pattern(1000);
    // As a cut-off download looks: both sizes promise far more than the file holds.
    const std::string file = "RIFF" + LE32(0xFFFFFFF0u) + "WAVE" + Chunk("fmt ", FmtBody(1, 1, 44100, 16)) +
                             "data" + LE32(0x7FFFFFF0u) + data;
    CWaveReader reader(nullptr);
    ASSERT_EQ(reader.OpenFromMemory(file.data(), u32(file.size()), nullptr), ERR_OK);
    EXPECT_EQ(reader.m_nDataSize, 1000u);
    EXPECT_EQ(ReadAll(reader, 4096), data);
}

TEST(WaveReader, DamagedFilesFailToOpen) {
    // The valid chunks are shared, so each case damages only one thing.
    const std::string fmt = Chunk("fmt ", FmtBody(1, 1, 44100, 16));
    const std::string data = Chunk("data", Pattern(64));
    const std::string good = Riff(fmt + data);
    struct Case {
        const char* label;
        std::string file;
    };
    // The RIFF header is 12 bytes and this fmt chunk is 24. So a cut at 30 stops 10 bytes into the
    // fmt body, and fmt.size() + 20 = 44 ends right after the 8-byte data header, with no samples.
    // A RIFF size too small to reach the data fails rather than being clamped.
    const Case cases[] = {
        {"empty", ""},
        {"not RIFF", "RIFX" + good.substr(4)},
        {"form type not WAVE", Riff(fmt + data, "AVI ")},
        {"no fmt", Riff(data)},
        {"no data", Riff(fmt)},
        {"data of size 0", Riff(fmt + Chunk("data", ""))},
        {"fmt under 16 bytes", Riff(Chunk("fmt ", FmtBody(1, 1, 44100, 16).substr(0, 14)) + data)},
        {"non-PCM fmt without its extra size", Riff(Chunk("fmt ", FmtBody(3, 1, 44100, 32)) + data)},
        {"extra size past the chunk", Riff(Chunk("fmt ", FmtBody(3, 1, 44100, 32) + LE16(40) + "ab") + data)},
        {"chunk size running past the RIFF", Riff(Chunk("junk", "x", 0xFFFFFFF0) + fmt + data)},
        {"header only", good.substr(0, 12)},
        {"cut inside fmt", good.substr(0, 30)},
        {"cut after the data header", good.substr(0, fmt.size() + 20)},
        {"RIFF size hiding the data", "RIFF" + LE32(4 + std::uint32_t(fmt.size())) + "WAVE" + fmt + data},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        CWaveReader reader(nullptr);
        // A failed open leaves no RIFF or format behind.
        EXPECT_EQ(reader.OpenFromMemory(c.file.data(), u32(c.file.size()), nullptr), ERR_FAIL);
        EXPECT_EQ(reader.m_pRiff, nullptr);
        EXPECT_EQ(reader.m_pFormat, nullptr);
    }
    CWaveReader reader(nullptr);
    // A missing file and a null path fail in the same way as damaged data.
    EXPECT_EQ(reader.Open(u"/nonexistent/vask/sound.wav"), ERR_FAIL);
    EXPECT_EQ(reader.Open(nullptr), ERR_FAIL);
}

// Every prefix of a valid file either opens with fewer samples or fails: never a crash.
TEST(WaveReader, EveryCutOfAFileIsHandled) {
    // An odd fmt body (21 bytes with cbSize 3) and an odd LIST, each with a pad byte, then 40 data
    // bytes. That makes 30 + 10 + 48 plus the 12-byte header, 100 bytes, so the cuts run from 1
    // byte to the whole file.
    const std::string file =
        Riff(Chunk("fmt ", FmtBody(3, 2, 8000, 8) + LE16(3) + "abc") + Chunk("LIST", "x") + Chunk("data", Pattern(40)));
    for (std::size_t cut = 1; cut <= file.size(); ++cut) {
        SCOPED_TRACE(cut);
        CWaveReader reader(nullptr);
        // A cut inside the data may open with what is there, and a cut elsewhere may fail. Either
        // is accepted as long as no more than 40 bytes come out.
        if (Succeeded(reader.OpenFromMemory(file.data(), u32(cut), nullptr))) {
            EXPECT_LE(ReadAll(reader, 7).size(), 40u);
        }
    }
}

TEST(WaveWriter, WrittenFilesReadBack) {
    vasktest::TempDir dir;
    const std::string data = Samples16({0, 1000, -1000, 32767, -32768});
    const auto path = Wide(dir / "odd.wav");
    const WAVEFORMATEX format = PcmFormat(1, 22050, 8);
    // Nine bytes are written, one short of the ten given, so the data chunk is odd and needs a pad
    // byte. At one 8-bit channel the block align is 1.
    ASSERT_EQ(WriteWaveFile(path.c_str(), format, data.data(), u32(data.size() - 1)), ERR_OK);
    CWaveReader reader(nullptr);
    ASSERT_EQ(reader.Open(path.c_str()), ERR_OK);
    EXPECT_EQ(reader.m_pFormat->nSamplesPerSec, 22050u);
    EXPECT_EQ(reader.m_pFormat->wBitsPerSample, 8u);
    EXPECT_EQ(reader.m_pFormat->nBlockAlign, 1u);
    EXPECT_EQ(ReadAll(reader, 3), data.substr(0, data.size() - 1));
    EXPECT_EQ(vasktest::ReadFileBytes(dir / "odd.wav").size() % 2, 0u);  // the pad byte
    // An unwritable path gives its own code, not ERR_FAIL.
    EXPECT_EQ(WriteWaveFile(u"/nonexistent/vask/x.wav", format, data.data(), 2), ERR_FILE_NOT_WRITABLE);
}

}  // namespace
