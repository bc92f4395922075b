// vask-strings: tables it writes read back by index through the strings
// manager; bad sources are refused.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "TestSupport.h"
#include "ToolBoxTestKit.h"
#include "Vask3D_ToolBox/StringsManager.h"
#include "VaskUtils/UtilsString.h"

using namespace toolboxtest;

namespace {

std::string Quote(const std::filesystem::path& p) { return "'" + p.string() + "'"; }
std::string Tool() { return Quote(VASK_STRINGS_TOOL); }

// The commons section gets 40 entries, so its table needs two-byte offsets; the checks at the end
// show the own table then uses the same width.
TEST(StringsTool, WritesBothTablesWithOneWidth) {
    vasktest::TempDir dir;
    // Per the expected table below, entry 1 loses its outer spaces and has its \n escape decoded,
    // the two UTF-8 bytes of entry 0 become one UTF-16 unit, and "2 =" gives an empty string.
    std::string source = "# test\n[strings]\n0 = Caf\xC3\xA9\n1 =   two\\nlines  \n2 =\n[commons]\n";
    // Enough commons characters for two-byte offsets, while the own table needs one byte.
    for (int i = 0; i < 40; ++i) source += std::to_string(i) + " = commons text " + std::to_string(i) + "\n";
    const auto src = dir.Write("xx.txt", source);
    std::string output;
    // The table command takes the source, then the own table's path, then the commons table's
    // path; exit code 0 means both were written.
    ASSERT_EQ(vasktest::RunCommand(Tool() + " table " + Quote(src) + " " + Quote(dir / "own.raw") + " " +
                                       Quote(dir / "commons.raw"),
                                   &output),
              0)
        << output;
    EXPECT_EQ(ReadTable(dir / "own.raw"), (std::vector<std::u16string>{u"Caf\u00E9", u"two\nlines", u""}));
    const auto commons = ReadTable(dir / "commons.raw");
    ASSERT_EQ(commons.size(), 40u);
    EXPECT_EQ(commons[39], u"commons text 39");
    // Byte 5 of each table holds the offset width; the own table alone would need only one byte.
    EXPECT_EQ(vasktest::ReadFileBytes(dir / "own.raw")[5], 2) << "the language table takes the commons' width";
    EXPECT_EQ(vasktest::ReadFileBytes(dir / "commons.raw")[5], 2);
}

// Each refused source must exit with 1, print a message tagged "vask-strings:" and leave no own
// table behind.
TEST(StringsTool, RefusesBadSources) {
    const struct {
        const char* label;
        std::string source;
    } cases[] = {
        {"an index gap", "[strings]\n0 = a\n2 = b\n"},
        {"a repeated index", "[strings]\n0 = a\n0 = b\n"},
        {"no section", "0 = a\n"},
        {"unknown section", "[other]\n"},
        {"no equals sign", "[strings]\n0 a\n"},
        {"unknown escape", "[strings]\n0 = a\\q\n"},
        {"not UTF-8", "[strings]\n0 = \xC3\n"},
        {"beyond 16 bits", "[strings]\n0 = \xF0\x9F\x98\x80\n"},
        {"no own strings", "[commons]\n0 = a\n"},
    };
    vasktest::TempDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // Every case rewrites the same source file, so no case sees an earlier one's text.
        const auto src = dir.Write("bad.txt", c.source);
        std::string output;
        EXPECT_EQ(vasktest::RunCommand(Tool() + " table " + Quote(src) + " " + Quote(dir / "a.raw") + " " +
                                           Quote(dir / "b.raw"),
                                       &output),
                  1);
        EXPECT_NE(output.find("vask-strings:"), std::string::npos) << output;
        EXPECT_FALSE(std::filesystem::exists(dir / "a.raw"));
    }
    std::string output;
    // Missing arguments exit with 2, apart from the 1 of a refused source.
    EXPECT_EQ(vasktest::RunCommand(Tool() + " table", &output), 2) << "usage";
}

// Blank and # lines are skipped, spaces around = are optional, and only the file name before = is
// kept, prefixed with "sounds/".
TEST(StringsTool, SoundListNamesTheSoundsBehindTheFolder) {
    vasktest::TempDir dir;
    const auto list = dir.Write("sounds.list", "# sounds\n\nclick.wav = click ms=40\nchime.wav=chime\n");
    std::string output;
    ASSERT_EQ(vasktest::RunCommand(Tool() + " sounds " + Quote(list) + " " + Quote(dir / "list.raw"), &output), 0)
        << output;
    EXPECT_EQ(ReadTable(dir / "list.raw"), (std::vector<std::u16string>{u"sounds/click.wav", u"sounds/chime.wav"}));
    EXPECT_EQ(vasktest::ReadFileBytes(dir / "list.raw")[5], 2) << "a sound list has two-byte offsets";
    // Dump prints one "index: text" line per entry.
    ASSERT_EQ(vasktest::RunCommand(Tool() + " dump " + Quote(dir / "list.raw"), &output), 0);
    EXPECT_EQ(output, "0: sounds/click.wav\n1: sounds/chime.wav\n");
    // A line with no file name before = is refused.
    const auto bad = dir.Write("bad.list", "= click\n");
    EXPECT_EQ(vasktest::RunCommand(Tool() + " sounds " + Quote(bad) + " " + Quote(dir / "x.raw"), &output), 1);
}

}  // namespace
