/*
 * Tests the raw file header through WriteRawHeader and ReadRawHeader on memory streams, and
 * through the vask-raw command-line tool. The header is a little-endian u16 version, then a u32
 * length, then a zero-terminated magic text, all in front of the body. Each reader case goes
 * through Check, which always expects version 325 and magic "Kestrune", so every byte string
 * differs from a good header in one part only. The tool tests run the built tool with a shell
 * command line and compare its exit status and printed text.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "StreamBytes.h"
#include "TestSupport.h"
#include "VaskUtils/RawFile.h"

namespace {

// Low byte first, so 325 (0x0145) becomes the bytes 0x45, 0x01, the order in which the header
// stores its version.
std::string LE16(u16 v) { return std::string{char(v & 0xFF), char(v >> 8)}; }
using vasktest::LE32;
// Appends the terminator that the header counts in its length: Z("Kestrune") is 9 bytes, matching
// the LE32(9) used with it.
std::string Z(const char* text) { return std::string(text) + '\0'; }

// Reads only the header, from a read-only memory stream over a copy of the bytes. When position is
// given, it receives where the stream stands after the read, which shows whether the reader
// stopped at the body.
RawHeaderCheck Check(std::string bytes, u32* position = nullptr) {
    CStream_Static stream(STREAM_READ, bytes.data(), static_cast<u32>(bytes.size()));
    EXPECT_EQ(stream.Open(), ERR_OK);
    const RawHeaderCheck result = ReadRawHeader(&stream, 325, "Kestrune");
    if (position) *position = stream.Tell();
    stream.Close();
    return result;
}

}  // namespace

TEST(RawFile, WrittenHeaderReadsBackAndStandsOnTheBody) {
    // A growable stream without a buffer owns its memory. The bytes are copied out before Close
    // because Close releases that memory.
    CStream_Static out(STREAM_WRITE | STREAM_NO_BUFFER | STREAM_GROWABLE, nullptr, 0);
    ASSERT_EQ(out.Open(), ERR_OK);
    ASSERT_TRUE(WriteRawHeader(&out, 325, "Kestrune"));
    ASSERT_TRUE(out.Write("body", 1, 4));
    const std::string bytes(reinterpret_cast<const char*>(out.GetData()), out.GetSize());
    out.Close();
    EXPECT_EQ(bytes, LE16(325) + LE32(9) + Z("Kestrune") + "body");

    u32 position = 0;
    EXPECT_EQ(Check(bytes, &position), RAW_HEADER_OK);
    // 15 = 2 bytes of version + 4 of length + 9 of magic, so the reader leaves the stream on the
    // first byte of the body.
    EXPECT_EQ(position, 15u);
}

TEST(RawFile, WriterRefusesAMagicTextTheReaderCouldNotHold) {
    CStream_Static out(STREAM_WRITE | STREAM_NO_BUFFER | STREAM_GROWABLE, nullptr, 0);
    ASSERT_EQ(out.Open(), ERR_OK);
    // The length counts the terminator, so a text of RAW_MAGIC_MAX characters needs one byte more
    // than the reader takes; one character fewer fits.
    EXPECT_FALSE(WriteRawHeader(&out, 1, std::string(RAW_MAGIC_MAX, 'a').c_str()));
    EXPECT_TRUE(WriteRawHeader(&out, 1, std::string(RAW_MAGIC_MAX - 1, 'a').c_str()));
    // Only the accepted header is in the stream: the refused call wrote nothing, and 2 + 4 +
    // (RAW_MAGIC_MAX - 1) + 1 gives this size.
    EXPECT_EQ(out.GetSize(), 6u + RAW_MAGIC_MAX);
    out.Close();
}

TEST(RawFile, DamagedAndForeignHeaders) {
    struct Case {
        const char* label;
        std::string bytes;
        RawHeaderCheck expected;
    };
    const std::string magic = LE32(9) + Z("Kestrune");
    // A length of 0xFFFFFFFF counts as a bad magic rather than a cut file, so the length is judged
    // before the reader takes that many bytes; 260 passes and 261 does not. The terminator must
    // lie inside the counted length, and the name is compared only up to it, so zero padding after
    // it is accepted.
    const Case cases[] = {
        {"empty", "", RAW_HEADER_CUT},
        {"one byte of the version", "\x45", RAW_HEADER_CUT},
        {"version 324", LE16(324) + magic, RAW_HEADER_VERSION},
        {"version only", LE16(325), RAW_HEADER_CUT},
        {"length cut", LE16(325) + "\x09\x00", RAW_HEADER_CUT},
        {"magic cut", LE16(325) + LE32(9) + "Kestr", RAW_HEADER_CUT},
        {"n = 0", LE16(325) + LE32(0) + Z("Kestrune"), RAW_HEADER_MAGIC},
        {"n = 261", LE16(325) + LE32(261) + std::string(261, '\0'), RAW_HEADER_MAGIC},
        {"n = 0xFFFFFFFF", LE16(325) + LE32(0xFFFFFFFFu) + Z("Kestrune"), RAW_HEADER_MAGIC},
        {"name without its terminator", LE16(325) + LE32(8) + "Kestrune" + '\0', RAW_HEADER_MAGIC},
        {"another name", LE16(325) + LE32(9) + Z("Kestrunf"), RAW_HEADER_MAGIC},
        {"a longer name", LE16(325) + LE32(10) + Z("Kestrunes"), RAW_HEADER_MAGIC},
        {"a shorter name", LE16(325) + LE32(8) + Z("Kestrun"), RAW_HEADER_MAGIC},
        {"padding after the terminator", LE16(325) + LE32(11) + Z("Kestrune") + '\0' + '\0',
         RAW_HEADER_OK},
        {"n = 260 with the name first", LE16(325) + LE32(260) + Z("Kestrune") + std::string(251, 'x'),
         RAW_HEADER_OK},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(Check(c.bytes), c.expected);
    }
}

// ---- the vask-raw tool ------------------------------------------------------

namespace {

// Single quotes keep each path and argument as one shell word.
std::string Quoted(const std::string& s) { return "'" + s + "'"; }

// Returns the tool's exit status and fills output with what the tool printed.
int RawTool(const std::string& args, std::string* output) {
    return vasktest::RunCommand(Quoted(vasktest::BuildPath("tools/vask-raw/vask-raw").string()) + " " + args,
                                output);
}

}  // namespace

TEST(RawTool, WritesTheHeaderAndTheBodyAndChecksThem) {
    vasktest::TempDir dir;
    // The body starts with a zero byte and a one, so a copy that stopped at a zero or treated the
    // body as text would not match. The explicit length keeps the embedded zero.
    const auto body = dir.Write("body.bin", std::string("\0\1body", 6));
    const auto out = dir / "a_construct.raw";
    std::string output;
    ASSERT_EQ(RawTool("write " + Quoted(out.string()) + " --version 325 --magic Kestrune " + Quoted(body.string()),
                      &output),
              0)
        << output;
    EXPECT_EQ(vasktest::ReadFileBytes(out), LE16(325) + LE32(9) + Z("Kestrune") + std::string("\0\1body", 6));
    EXPECT_EQ(Check(vasktest::ReadFileBytes(out)), RAW_HEADER_OK) << "the engine's reader takes it";

    // check exits 0 and reports the body size when both values match. It exits 1, with a message
    // naming the file and both values, when the version or the magic differs.
    EXPECT_EQ(RawTool("check " + Quoted(out.string()) + " --version 325 --magic Kestrune", &output), 0);
    EXPECT_EQ(output, "version 325, magic Kestrune, body 6 bytes\n");
    EXPECT_EQ(RawTool("check " + Quoted(out.string()) + " --version 324 --magic Kestrune", &output), 1);
    EXPECT_NE(output.find("a_construct.raw: version 325 found, 324 expected"), std::string::npos) << output;
    EXPECT_EQ(RawTool("check " + Quoted(out.string()) + " --version 325 --magic Kestrun", &output), 1);
    EXPECT_NE(output.find("a_construct.raw: magic text 'Kestrune' found, 'Kestrun' expected"), std::string::npos)
        << output;

    const auto empty = dir / "empty.raw";
    // Without a body file, write produces the header alone: the magic "K" plus its terminator
    // gives the length 2.
    ASSERT_EQ(RawTool("write " + Quoted(empty.string()) + " --version 0 --magic K", &output), 0) << output;
    EXPECT_EQ(vasktest::ReadFileBytes(empty), LE16(0) + LE32(2) + Z("K")) << "no body";
}

TEST(RawTool, RefusesWhatTheFormatCannotHold) {
    vasktest::TempDir dir;
    const std::string out = Quoted((dir / "x.raw").string());
    struct Case {
        const char* label;
        std::string args;
        int status;
    };
    // Usage errors exit with 2 and file failures with 1. In every case the message starts with the
    // tool's name and no x.raw is created.
    const Case cases[] = {
        {"no command", "", 2},
        {"unknown command", "list " + out, 2},
        {"no version", "write " + out + " --magic K", 2},
        {"version too large", "write " + out + " --version 65536 --magic K", 2},
        {"version not a number", "write " + out + " --version 3x --magic K", 2},
        {"empty magic", "write " + out + " --version 1 --magic ''", 2},
        {"magic of 260 bytes", "write " + out + " --version 1 --magic " + std::string(260, 'a'), 2},
        {"missing body", "write " + out + " --version 1 --magic K " + Quoted((dir / "none").string()), 1},
        {"unwritable output", "write " + Quoted((dir / "no" / "x.raw").string()) + " --version 1 --magic K", 1},
        {"missing file to check", "check " + out + " --version 1 --magic K", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        std::string output;
        EXPECT_EQ(RawTool(c.args, &output), c.status) << output;
        EXPECT_EQ(output.rfind("vask-raw: ", 0), 0u) << output;
        EXPECT_FALSE(std::filesystem::exists(dir / "x.raw")) << "nothing is left behind";
    }
    std::string output;
    // A 259-byte magic plus its terminator is the largest the format takes, next to the 260-byte
    // case refused above.
    EXPECT_EQ(RawTool("write " + out + " --version 1 --magic " + std::string(259, 'a'), &output), 0) << output;
}
