// kestrune-data construct: what it writes reads back through the game's
// reader behind the raw header the game checks; inconsistent sources are
// refused naming the source and the field, and leave no output behind.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "KestruneFormats/ConstructFile.h"
#include "KestruneFormats/ScreenTypes.h"
#include "TestSupport.h"
#include "ToolRun.h"
#include "VaskUtils/RawFile.h"
#include "VaskUtils/Stream.h"

namespace {

namespace fs = std::filesystem;

using kestrunedatatest::RunTool;

// Single quotes around a path, as every path in these command strings gets.
std::string Quoted(const fs::path& p) { return "'" + p.string() + "'"; }

// The file at path behind a version 325 "Kestrune" header.
Result ReadOutput(const fs::path& path, ConstructFile* file) {
    // Succeeds only when the header matches, the construction file parses and no byte is left
    // after it, so trailing data fails.
    std::string bytes = vasktest::ReadFileBytes(path);
    CStream_Static stream(STREAM_READ, bytes.data(), static_cast<u32>(bytes.size()));
    if (Failed(stream.Open()) || ReadRawHeader(&stream, 325, "Kestrune") != RAW_HEADER_OK) return ERR_FAIL;
    if (Failed(ReadConstructFile(&stream, file))) return ERR_FAIL;
    return stream.Remaining() == 0 ? ERR_OK : ERR_FAIL;
}

// Five levels of five kinds and two close-ups. "tiles" is levels[1], so the first level reads back
// as 1.
const char kTwoLevels[] = R"({
  "levels": [{"name": "harbour", "kind": "find-the-objects"}, {"name": "tiles", "kind": "match-three"},
             {"name": "cellar", "kind": "jigsaw"}, {"name": "range", "kind": "shoot"},
             {"name": "puzzle", "kind": "sliding"}],
  "close-ups": [{"name": "chest", "kind": "inventory"}, {"name": "desk", "kind": "simple"}],
  "build": 42, "flags": [0, 1], "bonus-atlas": [1024, 256], "more-games-atlas": [128, 64],
  "first-level": "tiles"
})";

TEST(KestruneDataConstruct, WritesWhatTheGameReads) {
    vasktest::TempDir dir;
    const fs::path source = dir.Write("two.json", kTwoLevels);
    const fs::path out = dir / "_construct.raw";
    std::string output;
    // Exit code 0 with nothing printed: a successful construct is silent.
    ASSERT_EQ(RunTool("construct " + Quoted(source) + " " + Quoted(out), &output), 0) << output;
    EXPECT_EQ(output, "");
    ConstructFile file;
    ASSERT_EQ(ReadOutput(out, &file), ERR_OK);
    EXPECT_EQ(file.m_nBuildNumber, 42u);
    // Kinds are kept in source order: find-the-objects becomes SCREEN_TYPE_LEVEL_ZUB, match-three
    // becomes SCREEN_TYPE_LEVEL_MATCH3, and so on.
    EXPECT_EQ(file.m_aLevelTypes,
              (std::vector<u32>{SCREEN_TYPE_LEVEL_ZUB, SCREEN_TYPE_LEVEL_MATCH3, SCREEN_TYPE_LEVEL_JIGSAW,
                                SCREEN_TYPE_LEVEL_SHOOT, SCREEN_TYPE_LEVEL_SLIDING}));
    EXPECT_EQ(file.m_aTooltipTypes, (std::vector<u32>{SCREEN_TYPE_TOOLTIP_INVENTORY, SCREEN_TYPE_TOOLTIP_SIMPLE}));
    EXPECT_EQ(file.m_nFirstLevel, 1u);
    EXPECT_EQ(file.m_bFlag1, 0);
    EXPECT_EQ(file.m_bFlag2, 1);
    EXPECT_EQ(file.m_aBonusAtlasSize[0], 1024u);
    EXPECT_EQ(file.m_aBonusAtlasSize[1], 256u);
    EXPECT_EQ(file.m_aMoreGamesAtlasSize[0], 128u);
    EXPECT_EQ(file.m_aMoreGamesAtlasSize[1], 64u);

    // a test variant starts elsewhere without a source of its own
    ASSERT_EQ(RunTool("construct --first-level puzzle " + Quoted(source) + " " + Quoted(out), &output), 0) << output;
    ASSERT_EQ(ReadOutput(out, &file), ERR_OK);
    EXPECT_EQ(file.m_nFirstLevel, 4u);
}

// Reads the demo source under KESTRUNE_DATA_SOURCE_DIR, so editing game/construct.json can change
// what these checks expect.
TEST(KestruneDataConstruct, TheDemoSourceListsTheHallTheMiniGamesTheStudyAndTheirCloseUps) {
    vasktest::TempDir dir;
    const fs::path out = dir / "_construct.raw";
    std::string output;
    ASSERT_EQ(RunTool("construct '" KESTRUNE_DATA_SOURCE_DIR "game/construct.json' " + Quoted(out), &output), 0)
        << output;
    ConstructFile file;
    ASSERT_EQ(ReadOutput(out, &file), ERR_OK);
    EXPECT_EQ(file.m_aLevelTypes, (std::vector<u32>{SCREEN_TYPE_LEVEL_ZUB, SCREEN_TYPE_LEVEL_MATCH3,
                                                    SCREEN_TYPE_LEVEL_SHOOT, SCREEN_TYPE_LEVEL_JIGSAW,
                                                    SCREEN_TYPE_LEVEL_SLIDING, SCREEN_TYPE_LEVEL_ZUB}))
        << "the hall, the tiles, the targets, the portrait, the crates, the study";
    EXPECT_EQ(file.m_nFirstLevel, 0u) << "the hall";
    EXPECT_EQ(file.m_aTooltipTypes, (std::vector<u32>{SCREEN_TYPE_TOOLTIP_INVENTORY, SCREEN_TYPE_TOOLTIP_SIMPLE}))
        << "the chest and the shelf";
    EXPECT_EQ(file.m_nBuildNumber, 1u);
    EXPECT_EQ(file.m_bFlag1, 1);
    EXPECT_EQ(file.m_bFlag2, 1);
    EXPECT_EQ(file.m_aBonusAtlasSize[0], 512u);
    EXPECT_EQ(file.m_aMoreGamesAtlasSize[1], 800u);
}

// The loop runs while i <= CONSTRUCT_MAX_LEVELS, one level past the limit. With a limit of 128, as
// the expected message reads, that makes 129 levels named l0 to l128.
std::string TooManyLevels() {
    std::string levels;
    for (u32 i = 0; i <= CONSTRUCT_MAX_LEVELS; ++i) {
        levels += std::string(i ? ", " : "") + R"({"name": "l)" + std::to_string(i) + R"(", "kind": "jigsaw"})";
    }
    return R"({"levels": [)" + levels +
           R"(], "build": 1, "flags": [1, 1], "bonus-atlas": [8, 8], "more-games-atlas": [8, 8], "first-level": "l0"})";
}

// Each case must exit with 1 and print "kestrune-data: SOURCE: " followed by the field's message.
// It must leave neither the output nor any temporary file.
TEST(KestruneDataConstruct, InconsistentSourcesAreRefusedNamingSourceAndField) {
    const std::string tail = R"("build": 1, "flags": [1, 1], "bonus-atlas": [8, 8], "more-games-atlas": [8, 8])";
    // options goes before the paths and is used only by the override case, which shows that an
    // override is checked like the source's own field.
    const struct {
        const char* label;
        std::string source;
        const char* options;
        const char* shown;
    } cases[] = {
        {"unknown level kind", R"({"levels": [{"name": "a", "kind": "puzzle"}], "first-level": "a", )" + tail + "}", "",
         R"(levels[0].kind: unknown kind "puzzle")"},
        {"a level kind for a close-up", R"({"close-ups": [{"name": "a", "kind": "jigsaw"}], )" + tail + "}", "",
         R"(close-ups[0].kind: unknown kind "jigsaw")"},
        {"first level names a close-up",
         R"({"levels": [{"name": "a", "kind": "jigsaw"}], "close-ups": [{"name": "b", "kind": "simple"}],
             "first-level": "b", )" +
             tail + "}",
         "", R"(first-level: "b" is not a level)"},
        {"first level without levels", R"({"first-level": "a", )" + tail + "}", "",
         R"(first-level: "a" is not a level)"},
        {"override names no level",
         R"({"levels": [{"name": "a", "kind": "jigsaw"}], "first-level": "a", )" + tail + "}", "--first-level zz",
         R"(first-level: "zz" is not a level)"},
        {"levels without a first level", R"({"levels": [{"name": "a", "kind": "jigsaw"}], )" + tail + "}", "",
         "first-level: missing"},
        {"a name twice",
         R"({"levels": [{"name": "a", "kind": "jigsaw"}], "close-ups": [{"name": "a", "kind": "simple"}],
             "first-level": "a", )" +
             tail + "}",
         "", R"(close-ups[0].name: "a" names another screen too)"},
        {"129 levels", TooManyLevels(), "", "levels: 129 screens, at most 128"},
        {"malformed JSON", R"({"build": 1,)", "", "not JSON"},
        {"no build", R"({"flags": [1, 1], "bonus-atlas": [8, 8], "more-games-atlas": [8, 8]})", "", "build: missing"},
        {"flag 2", R"({"build": 1, "flags": [1, 2], "bonus-atlas": [8, 8], "more-games-atlas": [8, 8]})", "",
         "flags[1]: not a whole number from 0 to 1"},
        {"an atlas of one side", R"({"build": 1, "flags": [1, 1], "bonus-atlas": [8], "more-games-atlas": [8, 8]})", "",
         "bonus-atlas: not a pair"},
        {"a misspelt field", R"({"firstlevel": "a", )" + tail + "}", "", "firstlevel: unknown field"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        vasktest::TempDir dir;
        const fs::path source = dir.Write("bad.json", c.source);
        const fs::path out = dir / "_construct.raw";
        std::string output;
        EXPECT_EQ(RunTool(std::string("construct ") + c.options + " " + Quoted(source) + " " + Quoted(out), &output),
                  1);
        // The message names the source path, not the output.
        EXPECT_NE(output.find("kestrune-data: " + source.string() + ": "), std::string::npos) << output;
        EXPECT_NE(output.find(c.shown), std::string::npos) << output;
        EXPECT_FALSE(fs::exists(out));
        // One entry, the source itself, so the failed run left nothing else in the folder.
        EXPECT_EQ(std::distance(fs::directory_iterator(dir.Path()), fs::directory_iterator()), 1)
            << "no temporary left";
    }
}

// A refused source and a missing source both leave an existing output untouched.
TEST(KestruneDataConstruct, AFailedRunLeavesTheOldFile) {
    vasktest::TempDir dir;
    const fs::path out = dir.Write("_construct.raw", "old");
    const fs::path source = dir.Write("bad.json", R"({"levels": [{"name": "a", "kind": "x"}]})");
    std::string output;
    EXPECT_EQ(RunTool("construct " + Quoted(source) + " " + Quoted(out), &output), 1);
    EXPECT_EQ(vasktest::ReadFileBytes(out), "old");

    EXPECT_EQ(RunTool("construct " + Quoted(dir / "missing.json") + " " + Quoted(out), &output), 1);
    // A missing source is reported as "cannot open" with its path.
    EXPECT_NE(output.find("cannot open " + (dir / "missing.json").string()), std::string::npos) << output;
    EXPECT_EQ(vasktest::ReadFileBytes(out), "old");
}

// Argument mistakes exit with 2 and print the usage text, whereas bad sources exit with 1.
TEST(KestruneDataConstruct, UsageErrorsExitWithTwo) {
    // A trailing --first-level with no value is a usage error naming the option. The same option
    // given to check is refused before check looks at its folder.
    const struct {
        const char* label;
        const char* args;
        const char* shown;
    } cases[] = {
        {"no output", "construct a.json", "construct needs SOURCE.json and OUT.raw"},
        {"one argument too many", "construct a.json b.raw c", "unexpected argument c"},
        {"first level without a name", "construct a.json b.raw --first-level", "--first-level"},
        {"first level given to check", "check x --first-level a", "--first-level is an option of construct"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        std::string output;
        EXPECT_EQ(RunTool(c.args, &output), 2);
        EXPECT_NE(output.find(c.shown), std::string::npos) << output;
        EXPECT_NE(output.find("usage:"), std::string::npos) << output;
    }
}

}  // namespace
