// Runs every script of scripts/ through kestrune-script, each as a test of
// its own: under an X server of its own, with a temporary save folder and a
// temporary game folder whose data folder links the built data. Header lines
// of a script tell the driver how to run it:
//   # renderers d3d8 memory     run once under each (default d3d8)
//   # windows 800x600 1280x960  ... and once in each window size (default
//                               the script's own)
//   # env NAME=VALUE            set for the program
//   # remove PATH               leave this file out of the game's data folder
//   # manifest FILE             the manifest for @NAME points (beside the script)
//   # fails-to-start TEXT       the shell's error box, naming TEXT, ends the run
//   # fails TEXT                a command fails, with TEXT on stderr
//   # ends-itself               the game ends the run before the script's end
//   # saves-language CODE       the options file after the run holds this
//                               language (en, fr), not the locale's
//   # saves-music V tol T       ... and a music volume within T of V
//   # saves-name S NAME         ... and slot S's profile name NAME
//   # after NAME                scripts/NAME.script runs first, with all its
//                               checks, and leaves its save folder to this one
//   # saves-profile S level L   slot S's profile file after the run reads
//                               back whole, its record active, at level L
//   # saves-finished S          slot S's profile file after the run reads
//                               back a finished story's: unsent, with a
//                               best time, a finish date and a time above
//                               0 for every level
//   # same-toolbar S            (with after) slot S's profile that the first
//                               run left is kept; the one this run writes
//                               holds the same toolbar entries and mode
//   # finished-profile S        (with after) slot S's profile that the first
//                               run left is made a finished story's, through
//                               the format library, and must come out of
//                               this run byte for byte as it went in
// A run's probe log is compared with scripts/NAME.log (NAME.RENDERER.log for
// another renderer than d3d8, NAME[.RENDERER].WxH.log in a window size of the
// header's) when that file exists, and a run that ends
// normally leaves the options file in its save folder, with the language of
// the run's locale. A failing run keeps its folder (probe log, snapshots,
// output) under runs/.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "ChildProcess.h"
#include "KestruneFormats/LevelPart.h"
#include "KestruneFormats/OptionsFile.h"
#include "KestruneFormats/ProfileFile.h"
#include "KestruneFormats/ToolbarBlock.h"
#include "TestSupport.h"
#include "VaskUtils/Stream.h"
#include "VaskUtils/UtilsString.h"

namespace fs = std::filesystem;

namespace {

constexpr int kRunDeadlineMs = 150000;
const std::string kErrorBox = "Error (v2,556)\nAn error occurred while loading.\n\nThe application will now exit.";
// Runs are in English unless a script's header sets LANG.
const std::string kDefaultLang = "en_US.UTF-8";
const fs::path kOptionsFile = fs::path("Kestrune Kestrune") / "Kestrune.v2.5.options.sav";

// The game's player slots.
constexpr std::uint32_t kSlotCount = 3;

fs::path ProfileFileOf(const fs::path& saveRoot, std::uint32_t slot) {
    return saveRoot / "Kestrune Kestrune" / ("Kestrune.v2.5.profile_full_" + std::to_string(slot) + ".sav");
}

// The harness's last log line when the game ended before the script did.
const std::string kEndedItself = "the run ended before the script\n";

// The demo data's languages as the options file stores them: by their index.
std::optional<std::uint32_t> LanguageOfCode(const std::string& code) {
    if (code == "en") return 0;
    if (code == "fr") return 1;
    return std::nullopt;
}

// The demo data's languages by the locale that chooses them.
std::uint32_t LanguageOfLocale(const std::string& lang) { return lang.rfind("fr", 0) == 0 ? 1 : 0; }

struct MusicVolume {
    float volume = 0.0f;
    float tolerance = 0.0f;
};

struct ProfileName {
    std::uint32_t slot = 0;
    std::string name;
};

// The options file a run saved reads back whole, with the expected language
// and, when one is given, the music volume and a profile's name.
void CheckSavedOptions(const fs::path& file, std::uint32_t language, const std::optional<MusicVolume>& music,
                       const std::optional<ProfileName>& name) {
    ASSERT_TRUE(fs::exists(file)) << file;
    EXPECT_EQ(fs::file_size(file), OPTIONS_FILE_SIZE);
    CStream_File stream(STREAM_READ, FromUtf8(file.string()).c_str());
    ASSERT_FALSE(Failed(stream.Open())) << file;
    OptionsFile options;
    EXPECT_EQ(ReadOptions(&stream, &options), ERR_OK);
    stream.Close();
    EXPECT_EQ(options.m_nLanguage, language);
    if (music) {
        EXPECT_NEAR(options.m_fMusicVolume, music->volume, music->tolerance);
    }
    if (name) {
        EXPECT_EQ(ToUtf8(options.m_aProfileNames[name->slot]), name->name) << "slot " << name->slot;
    }
}

// The parts of a profile file up to the toolbar's block, read through the
// format library with the counts its own header gives.
struct SavedProfile {
    ProfileRecordPart record;
    ProfileWorldPart world;
    HintBlock hint;
    ToolbarProfileBlock toolbar;
};

std::optional<SavedProfile> ReadSavedProfile(const fs::path& file) {
    CStream_File stream(STREAM_READ, FromUtf8(file.string()).c_str());
    if (Failed(stream.Open())) return std::nullopt;
    ProfileCounts counts;
    u16 version = 0;
    SavedProfile p;
    const bool read = stream.ReadU16(&version) && stream.ReadU32(&counts.m_nLevelCount) &&
                      stream.ReadU32(&counts.m_nTooltipCount) && stream.ReadU32(&counts.m_nElementCount) &&
                      stream.ReadU32(&counts.m_nParamCount) && stream.Seek(0, STREAM_SEEK_SET) &&
                      CheckProfileHeader(&stream, counts) == ProfileHeaderFault::NONE &&
                      Succeeded(ReadProfileRecordPart(&stream, counts.m_nLevelCount, &p.record)) &&
                      Succeeded(ReadProfileWorldPart(&stream, counts.m_nLevelCount, &p.world)) &&
                      Succeeded(ReadHintBlock(&stream, &p.hint)) &&
                      Succeeded(ReadToolbarProfileBlock(&stream, &p.toolbar));
    stream.Close();
    if (!read) return std::nullopt;
    return p;
}

// The toolbar's entries as a player sees them: "mode M: id/screen/subset xcount ...".
std::string ToolbarEntries(const ToolbarProfileBlock& toolbar) {
    std::string text = "mode " + std::to_string(toolbar.m_nMode) + ":";
    for (const ToolbarRecord& r : toolbar.m_aRecords) {
        text += " " + std::to_string(r.m_nItemId) + "/" + std::to_string(r.m_nScreen) + "/" +
                std::to_string(r.m_nSubset) + " x" + std::to_string(r.m_nCount);
    }
    return text;
}

// A record part made a finished story's: active, finished and unsent, with a
// best time, a finish date and a time for each of levelCount levels.
void FinishRecord(ProfileRecordPart* record, u32 levelCount) {
    record->m_bActive = 1;
    record->m_bFinished = 1;
    record->m_bScoreSent = 0;
    record->m_tPlayTime = {450.0f, 42, 0};
    record->m_tBestTime = {450.0f, 42, 0};
    record->m_nFinishYear = 2026;
    record->m_nFinishMonth = 3;
    record->m_nFinishDay = 14;
    record->m_nFinishHour = 15;
    record->m_nFinishMinute = 9;
    record->m_nFinishSecond = 26;
    record->m_bFinishDateSet = 1;
    record->m_aLevelTimes.assign(levelCount, ProfileTime{90.0f, 7, 0});
}

// Rewrites a profile file as a finished story's (FinishRecord); the blocks
// after the record part are kept as they were. The file's new bytes, or
// nothing when it cannot be read or written whole.
std::optional<std::string> MakeFinishedProfile(const fs::path& file) {
    const std::string old = vasktest::ReadFileBytes(file);
    ProfileCounts counts;
    ProfileRecordPart record;
    u32 rest = 0;
    {
        CStream_File stream(STREAM_READ, FromUtf8(file.string()).c_str());
        if (Failed(stream.Open())) return std::nullopt;
        u16 version = 0;
        const bool read = stream.ReadU16(&version) && stream.ReadU32(&counts.m_nLevelCount) &&
                          stream.ReadU32(&counts.m_nTooltipCount) && stream.ReadU32(&counts.m_nElementCount) &&
                          stream.ReadU32(&counts.m_nParamCount) && stream.Seek(0, STREAM_SEEK_SET) &&
                          CheckProfileHeader(&stream, counts) == ProfileHeaderFault::NONE &&
                          Succeeded(ReadProfileRecordPart(&stream, counts.m_nLevelCount, &record));
        rest = stream.Tell();
        stream.Close();
        if (!read || rest > old.size()) return std::nullopt;
    }
    FinishRecord(&record, counts.m_nLevelCount);
    {
        CStream_File stream(STREAM_WRITE, FromUtf8(file.string()).c_str());
        if (Failed(stream.Open())) return std::nullopt;
        const bool written = WriteProfileHeader(&stream, counts) &&
                             Succeeded(WriteProfileRecordPart(&stream, record, counts.m_nLevelCount)) &&
                             stream.Write(old.data() + rest, 1, static_cast<u32>(old.size() - rest));
        stream.Close();
        if (!written) return std::nullopt;
    }
    return vasktest::ReadFileBytes(file);
}

struct SavesProfile {
    std::uint32_t slot = 0;
    std::int32_t level = 0;
};

// The hours of a stored time that mark "no time".
constexpr u8 kNoTimeHours = 0xFF;

bool IsTimeAboveZero(const ProfileTime& t) {
    return t.m_nHours != kNoTimeHours && (t.m_fFrames > 0.0f || t.m_nMinutes > 0 || t.m_nHours > 0);
}

// What keeps a profile's record from being a finished story's, one fault a
// line; empty when it is one.
std::string FinishedStoryFaults(const ProfileRecordPart& r) {
    std::string faults;
    if (r.m_bFinished != 1) faults += "not finished\n";
    if (r.m_bScoreSent != 0) faults += "its score sent\n";
    if (!IsTimeAboveZero(r.m_tBestTime)) faults += "no best time\n";
    const bool date = r.m_nFinishYear > 0 && r.m_nFinishMonth >= 1 && r.m_nFinishMonth <= 12 &&
                      r.m_nFinishDay >= 1 && r.m_nFinishDay <= 31 && r.m_nFinishHour < 24 &&
                      r.m_nFinishMinute < 60 && r.m_nFinishSecond < 61;
    if (r.m_bFinishDateSet != 1 || !date) faults += "no finish date\n";
    if (r.m_aLevelTimes.empty()) faults += "no level times\n";
    for (std::size_t i = 0; i < r.m_aLevelTimes.size(); ++i) {
        if (!IsTimeAboveZero(r.m_aLevelTimes[i])) faults += "no time for level " + std::to_string(i) + "\n";
    }
    return faults;
}

void CheckFinishedStory(const fs::path& file, const std::string& where) {
    const std::optional<SavedProfile> saved = ReadSavedProfile(file);
    ASSERT_TRUE(saved) << file << " is no readable profile" << where;
    EXPECT_EQ(FinishedStoryFaults(saved->record), "") << file << where;
}

struct ScriptCase {
    std::string script;  // NAME of scripts/NAME.script
    std::string renderer;
    std::string window;  // "WxH", empty: the script's own
};

struct Header {
    std::vector<std::string> renderers;
    std::vector<std::string> windows;
    vasktest::Env env;
    std::vector<std::string> removed;
    std::string manifest;
    std::string failsToStart;
    bool hasFailsToStart = false;
    std::string fails;
    bool endsItself = false;
    std::optional<std::uint32_t> savesLanguage;
    std::optional<MusicVolume> savesMusic;
    std::optional<ProfileName> savesName;
    std::string after;
    std::optional<SavesProfile> savesProfile;
    std::optional<std::uint32_t> savesFinished;
    std::optional<std::uint32_t> sameToolbar;
    std::optional<std::uint32_t> finishedProfile;
    std::string error;  // the first header line the driver cannot use
};

Header ReadHeaderText(const std::string& text) {
    Header h;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("# ", 0) != 0) continue;
        std::istringstream words(line.substr(2));
        std::string key, rest;
        words >> key;
        std::getline(words >> std::ws, rest);
        if (key == "renderers") {
            std::istringstream r(rest);
            for (std::string name; r >> name;) h.renderers.push_back(name);
        } else if (key == "windows") {
            std::istringstream r(rest);
            for (std::string size; r >> size;) {
                unsigned w = 0, hgt = 0;
                char x = 0, extra = 0;
                if (std::sscanf(size.c_str(), "%u%c%u%c", &w, &x, &hgt, &extra) == 3 && x == 'x' && w && hgt) {
                    h.windows.push_back(size);
                } else if (h.error.empty()) {
                    h.error = "windows takes sizes WxH";
                }
            }
        } else if (key == "env" && rest.find('=') != std::string::npos) {
            h.env[rest.substr(0, rest.find('='))] = rest.substr(rest.find('=') + 1);
        } else if (key == "remove") {
            h.removed.push_back(rest);
        } else if (key == "manifest") {
            h.manifest = rest;
        } else if (key == "fails") {
            h.fails = rest;
        } else if (key == "fails-to-start") {
            h.failsToStart = rest;
            h.hasFailsToStart = true;
        } else if (key == "ends-itself") {
            h.endsItself = true;
        } else if (key == "saves-language") {
            h.savesLanguage = LanguageOfCode(rest);
            if (!h.savesLanguage && h.error.empty()) h.error = "no language \"" + rest + "\"";
        } else if (key == "saves-music") {
            std::istringstream r(rest);
            MusicVolume music;
            std::string tol, extra;
            if (r >> music.volume >> tol >> music.tolerance && tol == "tol" && !(r >> extra)) {
                h.savesMusic = music;
            } else if (h.error.empty()) {
                h.error = "saves-music takes V tol T";
            }
        } else if (key == "saves-name") {
            std::istringstream r(rest);
            ProfileName name;
            std::string extra;
            if (r >> name.slot >> name.name && !(r >> extra) && name.slot < kSlotCount) {
                h.savesName = name;
            } else if (h.error.empty()) {
                h.error = "saves-name takes S NAME";
            }
        } else if (key == "after") {
            h.after = rest;
        } else if (key == "saves-profile") {
            std::istringstream r(rest);
            SavesProfile saves;
            std::string word, extra;
            if (r >> saves.slot >> word >> saves.level && word == "level" && !(r >> extra) && saves.slot < kSlotCount) {
                h.savesProfile = saves;
            } else if (h.error.empty()) {
                h.error = "saves-profile takes S level L";
            }
        } else if (key == "saves-finished") {
            std::istringstream r(rest);
            std::uint32_t slot = 0;
            std::string extra;
            if (r >> slot && !(r >> extra) && slot < kSlotCount) {
                h.savesFinished = slot;
            } else if (h.error.empty()) {
                h.error = "saves-finished takes a slot";
            }
        } else if (key == "same-toolbar" || key == "finished-profile") {
            std::istringstream r(rest);
            std::uint32_t slot = 0;
            std::string extra;
            if (r >> slot && !(r >> extra) && slot < kSlotCount) {
                (key == "same-toolbar" ? h.sameToolbar : h.finishedProfile) = slot;
            } else if (h.error.empty()) {
                h.error = key + " takes a slot";
            }
        }
    }
    if (h.sameToolbar && h.after.empty() && h.error.empty()) h.error = "same-toolbar needs an earlier run";
    if (h.finishedProfile && h.after.empty() && h.error.empty()) h.error = "finished-profile needs an earlier run";
    if (h.renderers.empty()) h.renderers.push_back("d3d8");
    if (h.windows.empty()) h.windows.push_back("");
    return h;
}

Header ReadHeader(const fs::path& script) { return ReadHeaderText(vasktest::ReadFileBytes(script)); }

std::vector<ScriptCase> AllRuns() {
    std::vector<ScriptCase> runs;
    std::istringstream names(KESTRUNE_SCRIPT_NAMES);
    for (std::string name; names >> name;) {
        const fs::path script = fs::path(KESTRUNE_SCRIPTS_DIR) / (name + ".script");
        const Header header = ReadHeader(script);
        for (const std::string& r : header.renderers) {
            for (const std::string& w : header.windows) runs.push_back({name, r, w});
        }
    }
    return runs;
}

// The built data folder's entries as links, but for the removed ones; a
// removed file inside a linked folder makes that folder a copy of links too.
void LinkData(const fs::path& from, const fs::path& to, const std::vector<std::string>& removed,
              const std::string& prefix = {}) {
    fs::create_directories(to);
    for (const auto& entry : fs::directory_iterator(from)) {
        const std::string name = prefix + entry.path().filename().string();
        bool inside = false, gone = false;
        for (const std::string& r : removed) {
            gone = gone || r == name;
            inside = inside || r.rfind(name + "/", 0) == 0;
        }
        if (gone) continue;
        if (inside) {
            LinkData(entry.path(), to / entry.path().filename(), removed, name + "/");
        } else {
            fs::create_symlink(entry.path(), to / entry.path().filename());
        }
    }
}

// Runs scripts/NAME.script with the save folder saveRoot, keeping its files
// in runDir; chain holds the scripts that run it "after" theirs.
void RunScript(const std::string& name, const std::string& renderer, const std::string& window,
               const fs::path& saveRoot, const fs::path& runDir, std::vector<std::string> chain) {
    const fs::path script = fs::path(KESTRUNE_SCRIPTS_DIR) / (name + ".script");
    const Header header = ReadHeader(script);
    ASSERT_TRUE(header.error.empty()) << script << ": " << header.error;
    ASSERT_EQ(std::find(chain.begin(), chain.end(), name), chain.end()) << name << " comes after itself";
    chain.push_back(name);
    fs::remove_all(runDir);
    fs::create_directories(runDir);
    if (!header.after.empty()) {
        SCOPED_TRACE("run first: " + header.after);
        RunScript(header.after, renderer, window, saveRoot, runDir / header.after, chain);
        if (::testing::Test::HasFailure()) return;
    }
    std::optional<SavedProfile> before;
    if (header.sameToolbar) {
        before = ReadSavedProfile(ProfileFileOf(saveRoot, *header.sameToolbar));
        ASSERT_TRUE(before) << "the first run left no readable profile in slot " << *header.sameToolbar;
    }
    std::optional<std::string> finished;
    if (header.finishedProfile) {
        finished = MakeFinishedProfile(ProfileFileOf(saveRoot, *header.finishedProfile));
        ASSERT_TRUE(finished) << "the first run left no profile to finish in slot " << *header.finishedProfile;
    }

    vasktest::TempDir temp;
    LinkData(KESTRUNE_BUILT_DATA_DIR, temp / "game" / "Data_full_Win32", header.removed);
    // a screen that holds the largest window of the scripts, which the shell would shrink otherwise
    vasktest::OwnXServer x(temp.Path(), "1280x1024x24");
    ASSERT_TRUE(x.Ready()) << "Xvfb did not start";

    vasktest::Env env = header.env;
    // the language follows the locale: the same one for every run, whatever the test's own
    if (!env.count("LANG")) env["LANG"] = kDefaultLang;
    env["LC_ALL"] = vasktest::kUnset;
    env["LC_MESSAGES"] = vasktest::kUnset;
    env["DISPLAY"] = x.Name();
    env["XDG_DATA_HOME"] = saveRoot.string();
    env["APPDATA"] = vasktest::kUnset;
    env["KESTRUNE_NONINTERACTIVE"] = "1";
    std::string instance = "kestrune-e2e";
    for (auto it = chain.begin(); it != chain.end(); ++it) instance += "-" + *it;
    env["KESTRUNE_INSTANCE_NAME"] = instance + "-" + renderer + (window.empty() ? "" : "-" + window);
    env["SDL_AUDIODRIVER"] = "dummy";
    env["LIBGL_ALWAYS_SOFTWARE"] = "1";
    const fs::path log = runDir / "probe.log";
    std::vector<std::string> args = {script.string(), "--renderer", renderer, "--game",
                                     (temp / "game").string(), "--log", log.string(), "--snaps",
                                     (runDir / "snaps").string()};
    if (!window.empty()) {
        args.push_back("--window");
        args.push_back(window);
    }
    if (!header.manifest.empty()) {
        args.push_back("--manifest");
        args.push_back((fs::path(KESTRUNE_SCRIPTS_DIR) / header.manifest).string());
    }
    vasktest::Child child(KESTRUNE_SCRIPT_EXE, args, temp.Path(), env, runDir / "output");
    const int code = child.Wait(kRunDeadlineMs);
    const std::string probeLog = fs::exists(log) ? vasktest::ReadFileBytes(log) : "";
    const std::string where = "\nrun folder (probe log, snapshots, output): " + runDir.string() +
                              "\nprobe log:\n" + probeLog + "\nstderr:\n" + child.Stderr();

    if (header.hasFailsToStart) {
        EXPECT_EQ(code, 2) << where;
        EXPECT_NE(child.Stderr().find(kErrorBox), std::string::npos) << where;
        EXPECT_NE(child.Stderr().find(header.failsToStart), std::string::npos) << where;
    } else if (!header.fails.empty()) {
        EXPECT_EQ(code, 1) << where;
        EXPECT_NE(child.Stderr().find(header.fails), std::string::npos) << where;
    } else {
        if (header.endsItself) {
            // The harness reports the early end as a failure; here it is the expected one.
            const bool endedItself = code == 1 && child.Stderr().find("kestrune-script:") == std::string::npos &&
                                     probeLog.size() >= kEndedItself.size() &&
                                     probeLog.compare(probeLog.size() - kEndedItself.size(), kEndedItself.size(),
                                                      kEndedItself) == 0;
            ASSERT_TRUE(endedItself) << "the game did not end the run itself" << where;
        } else {
            ASSERT_EQ(code, 0) << (code == 1000 ? "the run passed its deadline" : "the run failed") << where;
        }
        const std::string stored = name + (renderer == "d3d8" ? "" : "." + renderer) +
                                   (window.empty() ? "" : "." + window) + ".log";
        const fs::path storedLog = fs::path(KESTRUNE_SCRIPTS_DIR) / stored;
        if (fs::exists(storedLog)) {
            EXPECT_EQ(probeLog, vasktest::ReadFileBytes(storedLog)) << where;
        }
        CheckSavedOptions(saveRoot / kOptionsFile, header.savesLanguage.value_or(LanguageOfLocale(env["LANG"])),
                          header.savesMusic, header.savesName);
        if (header.savesProfile) {
            const std::optional<SavedProfile> saved = ReadSavedProfile(ProfileFileOf(saveRoot, header.savesProfile->slot));
            ASSERT_TRUE(saved) << "slot " << header.savesProfile->slot << " holds no readable profile" << where;
            EXPECT_EQ(saved->record.m_bActive, 1) << where;
            EXPECT_EQ(saved->world.m_nCurrentLevel, header.savesProfile->level) << where;
        }
        if (header.savesFinished) CheckFinishedStory(ProfileFileOf(saveRoot, *header.savesFinished), where);
        if (header.sameToolbar) {
            const std::optional<SavedProfile> after = ReadSavedProfile(ProfileFileOf(saveRoot, *header.sameToolbar));
            ASSERT_TRUE(after) << "slot " << *header.sameToolbar << " holds no readable profile" << where;
            EXPECT_FALSE(before->toolbar.m_aRecords.empty()) << "the first run saved an empty toolbar";
            EXPECT_EQ(ToolbarEntries(after->toolbar), ToolbarEntries(before->toolbar)) << where;
        }
        if (finished) {
            EXPECT_EQ(vasktest::ReadFileBytes(ProfileFileOf(saveRoot, *header.finishedProfile)), *finished)
                << "the finished profile changed" << where;
        }
    }
    if (!::testing::Test::HasFailure()) fs::remove_all(runDir);
}

class ScriptRun : public ::testing::TestWithParam<ScriptCase> {};

TEST_P(ScriptRun, MatchesItsExpectations) {
    const ScriptCase& run = GetParam();
    vasktest::TempDir saves;
    RunScript(run.script, run.renderer, run.window, saves.Path(),
              fs::path(KESTRUNE_E2E_RUNS_DIR) /
                  (run.script + "." + run.renderer + (run.window.empty() ? "" : "." + run.window)),
              {});
}

TEST(ScriptHeader, ReadsTheLinesThatCheckTheSavedOptions) {
    struct Row {
        const char* label;
        const char* text;
        std::optional<std::uint32_t> language;
        std::optional<float> music;  // the tolerance is 0.05 in every row that has one
        const char* after;
        bool endsItself;
        const char* error;
        int profileLevel = -2;  // -2: no saves-profile
        int sameToolbar = -1;   // -1: none
        const char* name = "";  // "S NAME" of saves-name, empty: none
        const char* windows = "";  // the window sizes, each followed by a blank
        int finished = -1;         // -1: no finished-profile
    };
    const Row rows[] = {
        {"none", "frames 1\n", std::nullopt, std::nullopt, "", false, ""},
        {"French by its index", "# saves-language fr\n", 1u, std::nullopt, "", false, ""},
        {"English by its index", "# saves-language en\n", 0u, std::nullopt, "", false, ""},
        {"unknown language", "# saves-language xx\n", std::nullopt, std::nullopt, "", false, "no language \"xx\""},
        {"music", "# saves-music 0.50 tol 0.05\n", std::nullopt, 0.5f, "", false, ""},
        {"music without tol", "# saves-music 0.50 0.05\n", std::nullopt, std::nullopt, "", false,
         "saves-music takes V tol T"},
        {"music with more", "# saves-music 0.5 tol 0.05 x\n", std::nullopt, std::nullopt, "", false,
         "saves-music takes V tol T"},
        {"chained", "# after menus\n# ends-itself\n", std::nullopt, std::nullopt, "menus", true, ""},
        {"profile", "# saves-profile 0 level 1\n", std::nullopt, std::nullopt, "", false, "", 1},
        {"profile without level", "# saves-profile 0 1\n", std::nullopt, std::nullopt, "", false,
         "saves-profile takes S level L"},
        {"profile of a slot past the last", "# saves-profile 3 level 0\n", std::nullopt, std::nullopt, "", false,
         "saves-profile takes S level L"},
        {"same toolbar", "# after newgame\n# same-toolbar 0\n", std::nullopt, std::nullopt, "newgame", false, "",
         -2, 0},
        {"same toolbar alone", "# same-toolbar 0\n", std::nullopt, std::nullopt, "", false,
         "same-toolbar needs an earlier run", -2, 0},
        {"same toolbar of a slot past the last", "# after newgame\n# same-toolbar 5\n", std::nullopt, std::nullopt,
         "newgame", false, "same-toolbar takes a slot"},
        {"finished profile", "# after newgame\n# finished-profile 0\n", std::nullopt, std::nullopt, "newgame", false,
         "", -2, -1, "", "", 0},
        {"finished profile alone", "# finished-profile 0\n", std::nullopt, std::nullopt, "", false,
         "finished-profile needs an earlier run", -2, -1, "", "", 0},
        {"finished profile of a slot past the last", "# after newgame\n# finished-profile 3\n", std::nullopt,
         std::nullopt, "newgame", false, "finished-profile takes a slot"},
        {"name", "# saves-name 0 Ada\n", std::nullopt, std::nullopt, "", false, "", -2, -1, "0 Ada"},
        {"name without slot", "# saves-name Ada\n", std::nullopt, std::nullopt, "", false, "saves-name takes S NAME"},
        {"name of a slot past the last", "# saves-name 3 Ada\n", std::nullopt, std::nullopt, "", false,
         "saves-name takes S NAME"},
        {"window sizes", "# windows 800x600 1280x960\n", std::nullopt, std::nullopt, "", false, "", -2, -1, "",
         "800x600 1280x960 "},
        {"a window size without its height", "# windows 800x\n", std::nullopt, std::nullopt, "", false,
         "windows takes sizes WxH"},
        {"a window size with more", "# windows 800x600x24\n", std::nullopt, std::nullopt, "", false,
         "windows takes sizes WxH"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        const Header h = ReadHeaderText(row.text);
        EXPECT_EQ(h.savesLanguage, row.language);
        EXPECT_EQ(h.savesMusic.has_value(), row.music.has_value());
        if (h.savesMusic && row.music) {
            EXPECT_FLOAT_EQ(h.savesMusic->volume, *row.music);
            EXPECT_FLOAT_EQ(h.savesMusic->tolerance, 0.05f);
        }
        EXPECT_EQ(h.after, row.after);
        EXPECT_EQ(h.endsItself, row.endsItself);
        EXPECT_EQ(h.error, row.error);
        EXPECT_EQ(h.savesProfile ? h.savesProfile->level : -2, row.profileLevel);
        EXPECT_EQ(h.sameToolbar ? static_cast<int>(*h.sameToolbar) : -1, row.sameToolbar);
        EXPECT_EQ(h.savesName ? std::to_string(h.savesName->slot) + " " + h.savesName->name : "", row.name);
        std::string windows;
        for (const std::string& w : h.windows) windows += w.empty() ? "" : w + " ";
        EXPECT_EQ(windows, row.windows);
        EXPECT_EQ(h.finishedProfile ? static_cast<int>(*h.finishedProfile) : -1, row.finished);
    }
}

TEST(ScriptHeader, ReadsTheFinishedStoryCheck) {
    struct Row {
        const char* label;
        const char* text;
        int slot;  // -1: none
        const char* error;
    };
    const Row rows[] = {
        {"none", "frames 1\n", -1, ""},
        {"first slot", "# saves-finished 0\n", 0, ""},
        {"last slot", "# saves-finished 2\n", 2, ""},
        {"a slot past the last", "# saves-finished 3\n", -1, "saves-finished takes a slot"},
        {"without a slot", "# saves-finished\n", -1, "saves-finished takes a slot"},
        {"with more", "# saves-finished 0 level 5\n", -1, "saves-finished takes a slot"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        const Header h = ReadHeaderText(row.text);
        EXPECT_EQ(h.savesFinished ? static_cast<int>(*h.savesFinished) : -1, row.slot);
        EXPECT_EQ(h.error, row.error);
    }
}

TEST(FinishedStory, NamesWhatAProfileLacks) {
    // as the finished-profile directive writes one
    ProfileRecordPart finished;
    FinishRecord(&finished, 6);
    struct Row {
        const char* label;
        void (*change)(ProfileRecordPart&);
        const char* faults;
    };
    const Row rows[] = {
        {"a finished story", [](ProfileRecordPart&) {}, ""},
        {"a best time of minutes only", [](ProfileRecordPart& r) { r.m_tBestTime = {0.0f, 3, 0}; }, ""},
        {"the year's last second", [](ProfileRecordPart& r) {
             r.m_nFinishMonth = 12, r.m_nFinishDay = 31, r.m_nFinishHour = 23, r.m_nFinishMinute = 59,
             r.m_nFinishSecond = 59;
         }, ""},
        {"a level time of hours only", [](ProfileRecordPart& r) { r.m_aLevelTimes[5] = {0.0f, 0, 1}; }, ""},
        {"unfinished", [](ProfileRecordPart& r) { r.m_bFinished = 0; }, "not finished\n"},
        {"sent", [](ProfileRecordPart& r) { r.m_bScoreSent = 1; }, "its score sent\n"},
        {"best time none", [](ProfileRecordPart& r) { r.m_tBestTime = {3.4e38f, 0xFF, kNoTimeHours}; },
         "no best time\n"},
        {"best time zero", [](ProfileRecordPart& r) { r.m_tBestTime = {}; }, "no best time\n"},
        {"no date", [](ProfileRecordPart& r) { r.m_bFinishDateSet = 0; }, "no finish date\n"},
        {"a date of month 0", [](ProfileRecordPart& r) { r.m_nFinishMonth = 0; }, "no finish date\n"},
        {"a date at hour 24", [](ProfileRecordPart& r) { r.m_nFinishHour = 24; }, "no finish date\n"},
        {"no levels", [](ProfileRecordPart& r) { r.m_aLevelTimes.clear(); }, "no level times\n"},
        {"a level at zero", [](ProfileRecordPart& r) { r.m_aLevelTimes[3] = {}; }, "no time for level 3\n"},
        {"a level without time", [](ProfileRecordPart& r) { r.m_aLevelTimes[0] = {1.0f, 0, kNoTimeHours}; },
         "no time for level 0\n"},
        {"a new game's", [](ProfileRecordPart& r) { r = ProfileRecordPart{}; r.m_aLevelTimes.resize(2); },
         "not finished\nno best time\nno finish date\nno time for level 0\nno time for level 1\n"},
    };
    for (const Row& row : rows) {
        ProfileRecordPart r = finished;
        row.change(r);
        EXPECT_EQ(FinishedStoryFaults(r), row.faults) << row.label;
    }
}

// Shown instead of the bytes of the parameter.
void PrintTo(const ScriptCase& run, std::ostream* out) {
    *out << run.script << " under " << run.renderer << (run.window.empty() ? "" : " in " + run.window);
}

std::string RunName(const ::testing::TestParamInfo<ScriptCase>& info) {
    std::string name = info.param.script + "_" + info.param.renderer +
                       (info.param.window.empty() ? "" : "_" + info.param.window);
    for (char& c : name) {
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    }
    return name;
}

INSTANTIATE_TEST_SUITE_P(Scripts, ScriptRun, ::testing::ValuesIn(AllRuns()), RunName);

}  // namespace
