// The text form of raw bodies, line by line, and vask-raw writing a file from
// it that its own check and the engine's header reader take.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "RawText.h"
#include "TestSupport.h"
#include "VaskUtils/RawFile.h"
#include "VaskUtils/Stream.h"

namespace {

// Builds the expected bytes from ints; values above 127, such as 0xFF, are narrowed to a char
// holding that byte.
std::string Bytes(std::initializer_list<int> values) {
    std::string s;
    for (int v : values) s.push_back(static_cast<char>(v));
    return s;
}

// Covers each type's extremes, "010" read as decimal ten, "+7", tabs and trailing comments, CRLF
// and blank lines, and an empty text that gives no bytes.
TEST(RawText, GoodLinesGiveLittleEndianValues) {
    const struct {
        const char* text;
        std::string bytes;
    } cases[] = {
        {"u8 255", Bytes({0xFF})},
        {"u16 0", Bytes({0, 0})},
        {"u16 0x1234", Bytes({0x34, 0x12})},
        {"u16 010", Bytes({10, 0})},
        {"u32 4294967295", Bytes({0xFF, 0xFF, 0xFF, 0xFF})},
        {"i8 -128", Bytes({0x80})},
        {"i16 -1", Bytes({0xFF, 0xFF})},
        {"i32 -2147483648", Bytes({0, 0, 0, 0x80})},
        {"i32 +7", Bytes({7, 0, 0, 0})},
        {"f32 16", Bytes({0, 0, 0x80, 0x41})},
        {"f32 -2.5e0", Bytes({0, 0, 0x20, 0xC0})},
        {"\tf32\t1.0   # the border", Bytes({0, 0, 0x80, 0x3F})},
        {"# only a comment\n\n   \nu8 1\r\nu8 2\r\n", Bytes({1, 2})},
        {"", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // body starts non-empty so the cases show that CompileRawText clears it, including for an
        // empty text.
        std::string body = "stale", error;
        ASSERT_TRUE(CompileRawText(c.text, &body, &error)) << error;
        EXPECT_EQ(body, c.bytes);
    }
}

TEST(RawText, BadLinesNameTheirLineAndLeaveNoBody) {
    const struct {
        const char* text;
        const char* error;
    } cases[] = {
        {"u8 1\nu64 3", "2: unknown type u64"},
        {"U8 1", "1: unknown type U8"},
        {"u16", "1: u16 needs a value"},
        {"u16 65536", "1: out of range for u16: 65536"},
        {"u8 -1", "1: out of range for u8: -1"},
        {"i8 128", "1: out of range for i8: 128"},
        {"i16 -32769", "1: out of range for i16: -32769"},
        {"u32 0x100000000", "1: out of range for u32: 0x100000000"},
        {"u32 99999999999999999999999", "1: out of range for u32"},
        {"u16 1 2", "1: unexpected text after the value: 2"},
        {"u16 12abc", "1: not an integer: 12abc"},
        {"u16 1.5", "1: not an integer: 1.5"},
        {"u16 --1", "1: not an integer: --1"},
        {"u16 0x", "1: not an integer: 0x"},
        {"u16 0x-1", "1: not an integer: 0x-1"},
        {"f32 fast", "1: not a number: fast"},
        {"f32 inf", "1: out of range for f32: inf"},
        {"f32 nan", "1: out of range for f32: nan"},
        {"f32 1e39", "1: out of range for f32: 1e39"},
        {"\n\n# three\nf32 1.0f", "4: not a number: 1.0f"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        std::string body, error;
        EXPECT_FALSE(CompileRawText(c.text, &body, &error));
        // rfind at position 0 tests that the error starts with the expected text, so the u32
        // overflow case checks only its prefix.
        EXPECT_EQ(error.rfind(c.error, 0), 0u) << error;
        EXPECT_TRUE(body.empty());
    }
}

std::string Quote(const std::filesystem::path& p) { return "'" + p.string() + "'"; }

// Runs the built vask-raw through a shell with the arguments appended, returns its exit status and
// captures its output.
int RawTool(const std::string& args, std::string* output) {
    return vasktest::RunCommand(Quote(vasktest::BuildPath("tools/vask-raw/vask-raw")) + " " + args, output);
}

TEST(RawTextTool, WritesTheTextBodyBehindTheHeader) {
    vasktest::TempDir dir;
    const auto text = dir.Write("body.txt", "# border, then the click\nf32 16\nu16 0\n");
    const auto out = dir / "_menu_dialog.raw";
    std::string output;
    ASSERT_EQ(RawTool("write " + Quote(out) + " --version 325 --magic Kestrune --text " + Quote(text), &output), 0)
        << output;
    EXPECT_EQ(RawTool("check " + Quote(out) + " --version 325 --magic Kestrune", &output), 0) << output;
    // A six-byte body: four bytes for the f32 and two for the u16.
    EXPECT_EQ(output, "version 325, magic Kestrune, body 6 bytes\n");

    std::string bytes = vasktest::ReadFileBytes(out);
    // Reads the written file through the engine's own stream and header reader, which leave the
    // position at the start of the body.
    CStream_Static stream(STREAM_READ, bytes.data(), static_cast<u32>(bytes.size()));
    ASSERT_EQ(stream.Open(), ERR_OK);
    ASSERT_EQ(ReadRawHeader(&stream, 325, "Kestrune"), RAW_HEADER_OK);
    f32 border = 0;
    u16 click = 0xFFFF;
    EXPECT_TRUE(stream.Read(&border, 4, 1) && stream.Read(&click, 2, 1));
    EXPECT_EQ(border, 16.0f);
    EXPECT_EQ(click, 0u);
    u8 more;
    // The final read must fail, so nothing follows the two values.
    EXPECT_FALSE(stream.Read(&more, 1, 1)) << "nothing behind the body";
}

TEST(RawTextTool, BadTextLeavesNoFile) {
    vasktest::TempDir dir;
    const auto out = dir / "x.raw";
    const auto bad = dir.Write("bad.txt", "f32 16\nu16 70000\n");
    const auto good = dir.Write("good.txt", "u8 1\n");
    const struct {
        const char* label;
        std::string args;
        int status;
        std::string message;
    } cases[] = {
        {"bad line", "--text " + Quote(bad), 1, bad.string() + ":2: out of range for u16: 70000"},
        {"missing text", "--text " + Quote(dir / "none.txt"), 1,
         "cannot open " + (dir / "none.txt").string() + ": No such file or directory"},
        {"body and text", "--text " + Quote(good) + " " + Quote(good), 2, "not both"},
        {"no text name", "--text", 2, "--text needs a value"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        std::string output;
        // Each case either fails with status 1 (bad text, missing file) or status 2 (usage error),
        // and none of them may create the output file.
        EXPECT_EQ(RawTool("write " + Quote(out) + " --version 325 --magic K " + c.args, &output), c.status);
        EXPECT_NE(output.find(c.message), std::string::npos) << output;
        EXPECT_FALSE(std::filesystem::exists(out));
    }
    std::string output;
    // check accepts no --text and returns the usage status 2.
    EXPECT_EQ(RawTool("check " + Quote(out) + " --version 325 --magic K --text " + Quote(good), &output), 2);
}

}  // namespace
