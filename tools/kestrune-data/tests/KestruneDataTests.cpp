// kestrune-data check: ok on the built game folder; a missing file, or a New
// Game that cannot start, named with exit 1; exit 2 with the reason on wrong
// usage.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "TestSupport.h"
#include "ToolRun.h"

namespace {

namespace fs = std::filesystem;

using kestrunedatatest::RunTool;

TEST(KestruneDataCheck, TheBuiltGameFolderLoads) {
    std::string output;
    // The tool must print exactly "ok\n" on the built folder, so any extra line fails this test,
    // even a warning printed on success.
    EXPECT_EQ(RunTool("check '" + vasktest::BuildPath("game").string() + "'", &output), 0) << output;
    EXPECT_EQ(output, "ok\n");
}

// Each case builds a fresh game folder and copies in only the built Data_full_Win32. It then
// deletes one file and expects three things: exit 1, the deleted file's path in the output, and no
// "ok" line.
TEST(KestruneDataCheck, AMissingFileIsNamed) {
    const struct {
        const char* label;
        const char* removed;  // under Data_full_Win32/
        const char* named;
    } cases[] = {
        {"the music", "sounds/music_loop.wav", "sounds/music_loop.wav"},
        {"the main archive", "Kestrune_full_Win32.pak", "Kestrune_full_Win32.pak"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // A new TempDir for each case means the file removed in one case is back again in the
        // next.
        vasktest::TempDir dir;
        const fs::path game = dir / "game";
        fs::create_directories(game);
        fs::copy(vasktest::BuildPath("game/Data_full_Win32"), game / "Data_full_Win32", fs::copy_options::recursive);
        // c.removed is relative to Data_full_Win32. For example, "sounds/music_loop.wav" deletes
        // game/Data_full_Win32/sounds/music_loop.wav.
        fs::remove(game / "Data_full_Win32" / c.removed);
        std::string output;
        EXPECT_EQ(RunTool("check '" + game.string() + "'", &output), 1) << output;
        EXPECT_NE(output.find(c.named), std::string::npos) << output;
        // A refusal must not also report success. A run that names the file and then prints "ok"
        // fails here.
        EXPECT_EQ(output.find("ok\n"), std::string::npos) << output;
    }
}

// Every file stays the built one except the main archive, so the only thing left to fail is the
// New Game start.
TEST(KestruneDataCheck, ANewGameThatCannotStartIsNamed) {
    // The stage-one archive is the game's without its blank profile.
    vasktest::TempDir dir;
    const fs::path game = dir / "game";
    fs::create_directories(game);
    fs::copy(vasktest::BuildPath("game/Data_full_Win32"), game / "Data_full_Win32", fs::copy_options::recursive);
    // overwrite_existing is needed because the recursive copy above has already placed a
    // Kestrune_full_Win32.pak at this target, and copy_file would otherwise fail.
    fs::copy_file(vasktest::BuildPath("data/generated/stage-one/Data_full_Win32/Kestrune_full_Win32.pak"),
                  game / "Data_full_Win32" / "Kestrune_full_Win32.pak", fs::copy_options::overwrite_existing);
    std::string output;
    EXPECT_EQ(RunTool("check '" + game.string() + "'", &output), 1) << output;
    EXPECT_NE(output.find("New Game: the blank profile does not load"), std::string::npos) << output;
}

// Help exits 0 and every other row exits 2. Only the status-2 rows must also show a "usage:" line,
// so a help text that drops that word is caught only through its own shown text.
TEST(KestruneDataCheck, UsageErrorsExitWithTwo) {
    const struct {
        const char* label;
        const char* args;
        int status;
        const char* shown;
    } cases[] = {
        {"help", "--help", 0, "usage: kestrune-data check GAME_DIR"},
        {"short help", "-h", 0, "usage: kestrune-data check GAME_DIR"},
        {"nothing", "", 2, "no command given"},
        {"unknown command", "chek x", 2, "unknown command chek"},
        {"no folder", "check", 2, "check needs GAME_DIR"},
        {"one argument too many", "check a b", 2, "unexpected argument b"},
        {"blank profile without data", "blank-profile game out.raw", 2, "blank-profile needs --data DIR"},
        {"blank profile without output", "blank-profile game --data d", 2, "blank-profile takes GAME_DIR and OUT.raw"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        std::string output;
        // The expected status comes from the table, so a row's exit code and its message are
        // checked in the same run.
        EXPECT_EQ(RunTool(c.args, &output), c.status);
        EXPECT_NE(output.find(c.shown), std::string::npos) << output;
        if (c.status == 2) {
            EXPECT_NE(output.find("usage:"), std::string::npos) << output;
        }
    }
}

}  // namespace
