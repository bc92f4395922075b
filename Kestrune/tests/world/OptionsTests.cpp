// The game's per-user files without a load: where the save folder lies,
// what the developer file switches and what the options file gives the world.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "Kestrune/world/KestruneWorld.h"
#include "KestruneFormats/OptionsFile.h"
#include "KestruneFormats/PrefetchFile.h"
#include "KestruneFormats/SaveFile.h"
#include "StreamBytes.h"
#include "TestSupport.h"
#include "VaskUtils/UtilsString.h"

namespace {

using vasktest::ScopedEnv;

namespace fs = std::filesystem;


// Converts a filesystem path to the UTF-16 string the world's path setters take, passing the
// path's narrow string through FromUtf8.
std::u16string Wide(const fs::path& p) { return FromUtf8(p.string()); }

TEST(KestruneSaveFolderTest, TheRootComesFromTheEnvironmentAndTheFolderIsMade) {
    vasktest::TempDir dir;
    const std::string root = dir.Path().string();
    // Each row's expected suffix is appended to the temporary root at the check below. For
    // example, the XDG row yields root + "/xdg/Kestrune Kestrune/Kestrune.v2.5.options.sav". The
    // last two rows give the same path and run in order, so the second finds the folder the first
    // made.
    const struct {
        const char* label;
        std::optional<std::string> appData, xdg, home;
        const char16_t* subFolder;
        std::string expected;  // the options file's path below the temporary folder
    } cases[] = {
        {"APPDATA wins", root + "/appdata", root + "/xdg", root + "/home", u"",
         "/appdata/Kestrune Kestrune/Kestrune.v2.5.options.sav"},
        {"then XDG_DATA_HOME", std::nullopt, root + "/xdg", root + "/home", u"",
         "/xdg/Kestrune Kestrune/Kestrune.v2.5.options.sav"},
        {"an empty APPDATA counts as none", std::string(), root + "/xdg", root + "/home", u"",
         "/xdg/Kestrune Kestrune/Kestrune.v2.5.options.sav"},
        {"neither: HOME/.local/share", std::nullopt, std::nullopt, root + "/home", u"",
         "/home/.local/share/Kestrune Kestrune/Kestrune.v2.5.options.sav"},
        {"a sub-folder replaces the game name in the folder", std::nullopt, root + "/xdg", std::nullopt, u"Beta",
         "/xdg/Kestrune Beta/Kestrune.v2.5.options.sav"},
        {"nested folders are made", std::nullopt, root + "/a/b/c", std::nullopt, u"",
         "/a/b/c/Kestrune Kestrune/Kestrune.v2.5.options.sav"},
        {"an existing folder is fine", std::nullopt, root + "/a/b/c", std::nullopt, u"",
         "/a/b/c/Kestrune Kestrune/Kestrune.v2.5.options.sav"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // The row's values, or none for std::nullopt, are set for this iteration only, so no row
        // inherits another's roots.
        ScopedEnv appData("APPDATA", c.appData);
        ScopedEnv xdg("XDG_DATA_HOME", c.xdg);
        ScopedEnv home("HOME", c.home);
        CKestruneWorld world;
        world.SetupPaths(u"Kestrune", u"Data/", 0, 0);
        std::u16string path;
        // With true the folder is made, as the next check shows. The app name passed is the one
        // SetupPaths stored.
        ASSERT_EQ(world.GetSavePath(u"options.sav", true, &path, world.m_szAppName, c.subFolder), ERR_OK);
        EXPECT_EQ(ToUtf8(path), root + c.expected);
        EXPECT_TRUE(fs::is_directory(fs::path(ToUtf8(path)).parent_path()));
    }
    {
        SCOPED_TRACE("no root at all");
        ScopedEnv appData("APPDATA", std::nullopt);
        ScopedEnv xdg("XDG_DATA_HOME", std::nullopt);
        ScopedEnv home("HOME", std::nullopt);
        CKestruneWorld world;
        std::u16string path;
        // With no APPDATA, XDG_DATA_HOME or HOME there is no root, so the lookup fails even when
        // it is not asked to make the folder.
        EXPECT_EQ(world.GetSavePath(u"options.sav", false, &path, u"Kestrune", u""), ERR_FAIL);
    }
    {
        SCOPED_TRACE("a file in the way");
        // XDG_DATA_HOME names a plain file, so making the folder below it must fail, while a
        // lookup that makes nothing still returns the path.
        ScopedEnv xdg("XDG_DATA_HOME", dir.Write("plain-file", "x").string());
        CKestruneWorld world;
        std::u16string path;
        EXPECT_EQ(world.GetSavePath(u"options.sav", true, &path, u"Kestrune", u""), ERR_FAIL);
        EXPECT_EQ(world.GetSavePath(u"options.sav", false, &path, u"Kestrune", u""), ERR_OK) << "nothing made";
    }
}

// The "missing" row gives the defaults: developer and web off, prefetch6 and charset font on. A
// version-3 file or a three-byte file leaves the defaults, yet the load still returns ERR_OK.
TEST(KestrunePrefetchTest, TheDeveloperFileSwitchesTheFlags) {
    const struct {
        const char* label;
        std::optional<std::string> file;
        Result result;
        u8 developer, web, prefetch6, charsetFont;
    } cases[] = {
        {"missing", std::nullopt, ERR_FAIL, 0, 0, 1, 1},
        {"version 2", std::string("\x02\x01\x01\x00\x00\x00", 6), ERR_OK, 1, 1, 0, 0},
        {"version 2, links and charset font on", std::string("\x02\x00\x00\x01\x00\x01", 6), ERR_OK, 0, 0, 1, 1},
        {"version 3", std::string("\x03\x01\x01\x00\x00\x00", 6), ERR_OK, 0, 0, 1, 1},
        {"short", std::string("\x02\x01\x01", 3), ERR_OK, 0, 0, 1, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        vasktest::TempDir dir;
        if (c.file) dir.Write("prefetch.params", *c.file);
        CKestruneWorld world;
        // Appending an empty element gives the data path a trailing separator, in the same form as
        // "Data/".
        world.SetupPaths(u"Kestrune", Wide(dir.Path() / "").c_str(), 0, 0);
        EXPECT_EQ(world.LoadPrefetchParams(), c.result);
        const u8* flags = world.GetGameData()->m_abFlags;
        EXPECT_EQ(flags[GAME_DATA_DEVELOPER], c.developer);
        EXPECT_EQ(flags[GAME_DATA_WEB_ENABLED], c.web);
        EXPECT_EQ(flags[GAME_DATA_PREFETCH6], c.prefetch6);
        EXPECT_EQ(world.m_bForceCharsetFont, c.charsetFont);
        EXPECT_EQ(flags[GAME_DATA_DEBUG_OVERLAY], c.developer) << "the overlay follows the developer";
    }
}

// The options file as the game saves it, written where LoadOptions looks.
void WriteOptionsFile(const OptionsFile& options, const std::string& bytesCut = {}) {
    // The path matches the save-folder layout with XDG_DATA_HOME as the root and the default game
    // folder name.
    const fs::path folder = fs::path(std::getenv("XDG_DATA_HOME")) / "Kestrune Kestrune";
    fs::create_directories(folder);
    // Captures the bytes WriteOptions writes. The lambda reports whether the write succeeded.
    std::string bytes = vasktest::StreamBytes([&](CStream* s) { return !Failed(WriteOptions(s, options)); });
    // bytesCut is a decimal byte count. For example, "17" keeps the first 17 bytes, and an empty
    // string keeps the whole file.
    if (!bytesCut.empty()) bytes = bytes.substr(0, std::stoul(bytesCut));
    std::ofstream(folder / "Kestrune.v2.5.options.sav", std::ios::binary) << bytes;
}

TEST(KestruneOptionsTest, LoadOptionsHandsTheFileToTheWorld) {
    OptionsFile stored;
    stored.m_bFullScreen = 1;
    stored.m_nLanguage = 17;
    stored.m_nProfileSlot = 2;
    stored.m_fMusicVolume = 0.25f;
    stored.m_fSoundVolume = 0.5f;
    stored.m_nBrightness = 40;
    StringCopy(stored.m_aProfileNames[1], u"Ada");
    stored.m_bWebRegistered = 1;
    StringCopy(stored.m_szWebLogin, u"abc");
    StringCopy(stored.m_szWebEmail, u"a@example.invalid");
    const struct {
        const char* label;
        u8 hosted;
        std::string cut;
        Result result;
        u8 fullScreen;
        u16 brightness;
    } cases[] = {
        {"the whole file", 0, "", ERR_OK, 1, 40},
        {"a hosted game keeps the host's window mode", 1, "", ERR_OK, 0, 40},
        {"a file cut after the sound volume keeps the default brightness", 0, "17", ERR_FAIL, 1, 0xFFFF},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        WriteOptionsFile(stored, c.cut);
        CKestruneWorld world;
        // Set before the load, so LoadOptions sees a hosted world. The hosted row also sets the
        // paths first.
        world.m_bHosted = c.hosted;
        if (c.hosted) world.SetupPaths(u"Kestrune", u"Data/", 0, 0);
        // In the cut row the load returns ERR_FAIL, yet the fields read before the cut are
        // applied. Brightness, which lies past the cut, keeps 0xFFFF.
        EXPECT_EQ(world.LoadOptions(u"Kestrune", u"Data/", 0, 0), c.result);
        const GameData* data = world.GetGameData();
        EXPECT_EQ(world.m_pContext->m_bFullScreen, c.fullScreen);
        EXPECT_EQ(world.m_nLanguage, 17u) << "none chosen stays none";
        EXPECT_EQ(data->m_nCurrentProfile, 2);
        EXPECT_EQ(world.m_fMusicVolume, 0.25f);
        EXPECT_EQ(world.m_fSoundVolume, 0.5f);
        EXPECT_EQ(world.m_nBrightness, c.brightness);
        // After a failed load, the profile names and web fields are not part of the expectation.
        if (Failed(c.result)) continue;
        EXPECT_EQ(std::u16string(data->m_aProfileNames[1]), u"Ada");
        EXPECT_EQ(data->m_bWebRegistered, 1);
        EXPECT_EQ(std::u16string(data->m_szWebLogin), u"abc");
        EXPECT_EQ(std::u16string(data->m_szWebEmail), u"a@example.invalid");
    }
}

TEST(KestruneOptionsTest, AFullNameFromTheFileStaysWithinTheProfileName) {
    OptionsFile stored;
    // The 32-unit name is written as it stands. Only the copy into the world's game data is
    // bounded, to PROFILE_NAME_UNITS - 1 units plus the terminator.
    StringCopy(stored.m_aProfileNames[0], std::u16string(32, u'n').c_str());
    WriteOptionsFile(stored);
    CKestruneWorld world;
    EXPECT_EQ(world.LoadOptions(u"Kestrune", u"Data/", 0, 0), ERR_OK);
    EXPECT_EQ(std::u16string(world.GetGameData()->m_aProfileNames[0]), std::u16string(PROFILE_NAME_UNITS - 1, u'n'));
}

TEST(KestruneOptionsTest, ASaveCutShortIsIgnoredAndCleaned) {
    OptionsFile stored;
    stored.m_nLanguage = 17;
    WriteOptionsFile(stored);
    const fs::path folder = fs::path(std::getenv("XDG_DATA_HOME")) / "Kestrune Kestrune";
    // temporaries a killed copy of the game left beside the options and a profile
    OptionsFile unfinished;
    unfinished.m_nLanguage = 3;
    // Both temporaries hold options with language 3, so reading either instead of the saved file
    // would show in the language check.
    const fs::path left[] = {folder / "Kestrune.v2.5.options.tmp-4294967295-1.sav",
                             folder / "Kestrune.v2.5.profile_full_0.tmp-4294967295-2.sav"};
    for (const fs::path& p : left) {
        std::ofstream(p, std::ios::binary)
            << vasktest::StreamBytes([&](CStream* s) { return !Failed(WriteOptions(s, unfinished)); });
        // Each temporary's write time is set an hour back before the load.
        fs::last_write_time(p, fs::file_time_type::clock::now() - std::chrono::hours(1));
    }
    CKestruneWorld world;
    EXPECT_EQ(world.LoadOptions(u"Kestrune", u"Data/", 0, 0), ERR_OK);
    EXPECT_EQ(world.m_nLanguage, 17u) << "the saved options, not the temporary";
    for (const fs::path& p : left) EXPECT_FALSE(fs::exists(p)) << p;
    EXPECT_TRUE(fs::exists(folder / "Kestrune.v2.5.options.sav"));
}

}  // namespace
