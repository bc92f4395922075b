// Runs every script of scripts/ through kestrune-script, each as a test of
// its own: under an X server of its own, with a temporary save folder and a
// temporary game folder whose data folder links the built data. A sanitizer
// build plays each script once (SanitizerRun). Header lines of a script tell
// the driver how to run it:
//   # renderers d3d8 memory     run once under each (default d3d8)
//   # windows 800x600 1280x960  ... and once in each window size (default
//                               the script's own)
//   # screens 1280x1024 1920x1080
//                               ... and once on an X screen of each size
//                               (default 1280x1024)
//   # full-screen               the game starts full screen
//   # env NAME=VALUE            set for the program
//   # remove PATH               leave this file out of the game's data folder
//   # manifest FILE             the manifest for @NAME points (beside the script)
//   # fails-to-start TEXT       the shell's error box, naming TEXT, ends the run
//   # fails TEXT                a command fails, with TEXT on stderr
//   # saves-language CODE       the options file after the run holds this
//                               language (en, fr), not the locale's
//   # saves-music V tol T       ... and a music volume within T of V
//   # saves-name S NAME         ... and slot S's profile name NAME
//   # after NAME                scripts/NAME.script runs first, with all its
//                               checks, and leaves its save folder to this one
//                               (under ctest, NAME's own run of the same
//                               renderer, window and screen, where the same
//                               ctest run has one, runs first and its save
//                               folder is kept)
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
//   # scoring-service           the game's scoring service listens on a port
//                               of the run's, named in an external archive in
//                               the data folder (the built main archive's
//                               external parameters and string tables); after
//                               the run it has accepted a signed score
//   # sends-profile S           (with after) slot S's profile that the first
//                               run left is made a finished story's, unsent;
//                               after this run it reads back finished and sent
//   # compare-renderers A B tol T
//                               instead of its own runs, the script runs
//                               under A, then under B (d3d8 or gl), each with
//                               all its checks, and every snapshot of the
//                               first run must match the second's of the
//                               same name pixel by pixel, each channel
//                               within T
//   # compare-ignore SNAP X Y W H
//                               ... but for the rectangle of W x H window
//                               pixels from X, Y (top left) of snapshot SNAP
//                               (* for every snapshot): what the renderers
//                               draw differently by design
// A run's probe log is compared with scripts/NAME.log (NAME.RENDERER.log for
// another renderer than d3d8, NAME[.RENDERER].WxH.log in a window size of the
// header's, NAME[.RENDERER][.WxH].screen-WxH.log on a screen of the header's)
// when that file exists, and a run that ends
// normally leaves the options file in its save folder, with the language of
// the run's locale. A failing run keeps its folder (probe log, snapshots,
// output) under runs/.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "ChildProcess.h"
#include "HttpTestServer.h"
#include "KestruneFormats/LevelPart.h"
#include "KestruneFormats/OptionsFile.h"
#include "KestruneFormats/ProfileFile.h"
#include "KestruneFormats/ToolbarBlock.h"
#include "Script.h"
#include "ScoringService.h"
#include "TestSupport.h"
#include "Vask3D/3DTextureRaw.h"
#include "VaskUtils/Stream.h"
#include "VaskUtils/UtilsString.h"

namespace fs = std::filesystem;

namespace {

// A sanitizer build runs the game several times slower.
constexpr int kRunDeadlineMs = 240000 * KESTRUNE_E2E_SLOWDOWN;
const std::string kErrorBox = "Error (v2,556)\nAn error occurred while loading.\n\nThe application will now exit.";
// Runs are in English unless a script's header sets LANG.
const std::string kDefaultLang = "en_US.UTF-8";
const fs::path kOptionsFile = fs::path("Kestrune Kestrune") / "Kestrune.v2.5.options.sav";

// The game's player slots.
constexpr std::uint32_t kSlotCount = 3;

fs::path ProfileFileOf(const fs::path& saveRoot, std::uint32_t slot) {
    return saveRoot / "Kestrune Kestrune" / ("Kestrune.v2.5.profile_full_" + std::to_string(slot) + ".sav");
}

// The summary line of the first sanitizer report in a run's output, empty
// without one. A report ends the program with status 1, which a script that
// expects the game to fail would take for the expected end.
std::string SanitizerSummary(const std::string& output) {
    for (std::size_t at = output.find("SUMMARY: "); at != std::string::npos; at = output.find("SUMMARY: ", at + 1)) {
        const std::string line = output.substr(at, output.find('\n', at) - at);
        if (line.find("Sanitizer: ") != std::string::npos) return line;
    }
    return "";
}

// The statuses a sanitizer ends a run with, which no script expects (the
// runs' ASAN_OPTIONS and UBSAN_OPTIONS; scripts/test.sh gives its tests the
// same). A sanitizer can end the process without a report (a CHECK of its
// own, LeakSanitizer's tracer failing), by default with status 1. The leak
// checker takes AddressSanitizer's status where LSAN_OPTIONS gives none.
constexpr int kAddressSanitizerStatus = 90;
constexpr int kUndefinedBehaviorSanitizerStatus = 92;

// The environment's sanitizer settings with the exit status added (the last
// of a setting counts).
std::string WithExitStatus(const char* variable, int status) {
    const char* given = std::getenv(variable);
    return (given && *given ? std::string(given) + ":" : std::string()) + "exitcode=" + std::to_string(status);
}

void SetSanitizerStatuses(vasktest::Env& env) {
    env["ASAN_OPTIONS"] = WithExitStatus("ASAN_OPTIONS", kAddressSanitizerStatus);
    env["UBSAN_OPTIONS"] = WithExitStatus("UBSAN_OPTIONS", kUndefinedBehaviorSanitizerStatus);
}

// What says that a sanitizer ended a run, by its report or its status; empty
// when none did.
std::string SanitizerEnd(int code, const std::string& output) {
    const std::string summary = SanitizerSummary(output);
    if (!summary.empty()) return summary;
    if (code == kAddressSanitizerStatus)
        return "AddressSanitizer (or its LeakSanitizer) ended the run with status " + std::to_string(code);
    if (code == kUndefinedBehaviorSanitizerStatus)
        return "UndefinedBehaviorSanitizer ended the run with status " + std::to_string(code);
    return "";
}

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

// The game's scoring service for a run, on a port of the run's.
struct ScoringRun {
    webtest::ScoringService service;
    std::unique_ptr<vasktest::HttpTestServer> server;
};

const std::string kMainArchive = "Kestrune_full_Win32.pak";
const std::string kExternalArchive = "Kestrune_external_Win32.pak";
const std::string kExternalParams = "Kestrune.External.ini";
const std::string kStringsFolder = "strings/";

// vask-pak with these arguments in the folder work: its standard output, or
// nothing when it fails (its output files stay in work).
std::optional<std::string> RunPak(const std::vector<std::string>& args, const fs::path& work, const std::string& label) {
    vasktest::Child pak(VASK_PAK_EXE, args, work, {}, work / ("vask-pak-" + label));
    if (pak.Wait() != 0) return std::nullopt;
    return pak.Stdout();
}

// Writes the external archive of a scoring run into the data folder: the
// external parameters as the built main archive holds them (with the levels'
// time-attack keys), the service's address in WEB_SCORING_SERVER_URL, and
// every entry of the main archive's strings folder, since nothing falls back
// to the main archive's string tables while an external one is open. An
// error text, empty on success.
std::string PackExternalArchive(const fs::path& work, const fs::path& dataDir, const std::string& address) {
    const std::string main = (fs::path(KESTRUNE_BUILT_DATA_DIR) / kMainArchive).string();
    fs::create_directories(work / "strings");
    const fs::path built = work / "built.ini";
    if (!RunPak({"extract", main, kExternalParams, built.string()}, work, "ini")) {
        return "cannot extract " + kExternalParams + " from " + main;
    }
    const std::string params = e2e::SetKey(vasktest::ReadFileBytes(built), "WEB_SCORING_SERVER_URL", address);
    if (params.find("WEB_SCORING_SERVER_URL = " + address) == std::string::npos) {
        return "the built " + kExternalParams + " names no WEB_SCORING_SERVER_URL";
    }
    const fs::path ini = work / kExternalParams;
    {
        std::ofstream out(ini, std::ios::binary);
        out << params;
        if (!out) return "cannot write " + ini.string();
    }
    const std::optional<std::string> listing = RunPak({"list", main}, work, "list");
    if (!listing) return "cannot list " + main;
    std::vector<std::string> create = {"create", (dataDir / kExternalArchive).string(),
                                       kExternalParams + "=" + ini.string()};
    std::istringstream lines(*listing);
    std::size_t tables = 0;
    for (std::string line; std::getline(lines, line);) {
        const std::string name = line.substr(0, line.rfind(' '));
        if (name.rfind(kStringsFolder, 0) != 0) continue;
        const fs::path file = work / "strings" / name.substr(kStringsFolder.size());
        if (!RunPak({"extract", main, name, file.string()}, work, "entry")) return "cannot extract " + name;
        create.push_back(name + "=" + file.string());
        ++tables;
    }
    if (tables == 0) return main + " holds no string tables";
    if (!RunPak(create, work, "create")) return "cannot create " + kExternalArchive;
    return {};
}

// Starts the service and points the run's data folder at it. An error text, empty on success.
std::string StartScoringService(ScoringRun& run, const fs::path& work, const fs::path& dataDir) {
    run.server = std::make_unique<vasktest::HttpTestServer>(run.service.Handler());
    if (!run.server->Listening()) return "the scoring service does not listen";
    const std::string address = run.server->Url("/score");
    run.service.SetAddress(FromUtf8(address));
    return PackExternalArchive(work, dataDir, address);
}

// The requests the service saw, one a line, for a failure's message.
std::string SeenRequests(const webtest::ScoringService& service) {
    std::string text = "\nrequests to the scoring service:";
    for (const webtest::ScoringService::Seen& seen : service.Requests()) {
        text += "\n  " + ToUtf8(seen.query) + " -> \"" + seen.answer + "\"" + (seen.crcChecked ? " (crc checked)" : "");
    }
    return text;
}

// A score the service accepted ("1") after checking its signature.
bool AcceptedSignedScore(const webtest::ScoringService& service) {
    for (const webtest::ScoringService::Seen& seen : service.Requests()) {
        if (seen.query.rfind(u"action=set_score&", 0) == 0 && seen.crcChecked && seen.answer == "1") return true;
    }
    return false;
}

struct SavesProfile {
    std::uint32_t slot = 0;
    std::int32_t level = 0;
};

// A rectangle of window pixels from its top left corner.
struct PixelRect {
    int x = 0;
    int y = 0;
    int w = 0;
    int h = 0;
    bool Contains(int px, int py) const { return px >= x && px - x < w && py >= y && py - y < h; }
};

struct IgnoredRect {
    std::string snap;  // "*": every snapshot
    PixelRect rect;
};

struct RendererComparison {
    std::string first;
    std::string second;
    int tolerance = 0;
    std::vector<IgnoredRect> ignored;
};

// A snapshot's pixels: rows from the top, three bytes (red, green, blue) a pixel.
struct Snapshot {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgb;
};

// What differs between two snapshots outside the ignored rectangles: empty
// when they have the same size and every channel of every other pixel is
// within the tolerance, else the count of pixels beyond it and the first
// few with both colours. marks (when given) gets a picture of the same size,
// white where a pixel differs, grey where it is ignored.
std::string CompareSnapshots(const Snapshot& a, const Snapshot& b, int tolerance,
                             const std::vector<PixelRect>& ignored, Snapshot* marks = nullptr) {
    if (a.width != b.width || a.height != b.height) {
        return "the sizes differ: " + std::to_string(a.width) + "x" + std::to_string(a.height) + " against " +
               std::to_string(b.width) + "x" + std::to_string(b.height);
    }
    const std::size_t bytes = static_cast<std::size_t>(a.width) * a.height * 3;
    if (a.rgb.size() != bytes || b.rgb.size() != bytes) return "a snapshot holds fewer pixels than its size";
    if (marks) *marks = {a.width, a.height, std::vector<std::uint8_t>(bytes, 0)};
    std::size_t differing = 0;
    std::string first;
    for (int y = 0; y < a.height; ++y) {
        for (int x = 0; x < a.width; ++x) {
            const std::size_t i = (static_cast<std::size_t>(y) * a.width + x) * 3;
            if (std::any_of(ignored.begin(), ignored.end(), [&](const PixelRect& r) { return r.Contains(x, y); })) {
                if (marks) std::fill_n(marks->rgb.begin() + i, 3, 0x60);
                continue;
            }
            bool near = true;
            for (int k = 0; k < 3; ++k) near = near && std::abs(int(a.rgb[i + k]) - int(b.rgb[i + k])) <= tolerance;
            if (near) continue;
            if (marks) std::fill_n(marks->rgb.begin() + i, 3, 0xFF);
            if (++differing <= 5) {
                char text[64];
                std::snprintf(text, sizeof text, " %d,%d %02X%02X%02X/%02X%02X%02X", x, y, a.rgb[i], a.rgb[i + 1],
                              a.rgb[i + 2], b.rgb[i], b.rgb[i + 1], b.rgb[i + 2]);
                first += text;
            }
        }
    }
    if (differing == 0) return {};
    return std::to_string(differing) + " pixels differ by more than " + std::to_string(tolerance) + ":" + first +
           (differing > 5 ? " ..." : "");
}

// The context the engine's picture coder needs: no renderer limits, no log.
std::unique_ptr<WorldContext> PictureContext() {
    auto context = std::make_unique<WorldContext>();
    context->m_nPathPrefixLength = -1;
    return context;
}

// A snapshot the harness wrote, read through the engine's decoder.
std::optional<Snapshot> ReadSnapshot(const fs::path& file) {
    const std::unique_ptr<WorldContext> context = PictureContext();
    C3DTextureRaw picture(context.get());
    if (Failed(picture.LoadFromFile(FromUtf8(file.string()).c_str())) || picture.m_nBitsPerPixel != 24) {
        return std::nullopt;
    }
    Snapshot snap{picture.m_nWidth, picture.m_nHeight, {}};
    const std::size_t row = static_cast<std::size_t>(snap.width) * 3;
    snap.rgb.resize(row * snap.height);
    // the decoder keeps the bottom row first
    for (int y = 0; y < snap.height; ++y) {
        std::copy_n(picture.m_pPixels + row * (snap.height - 1 - y), row, snap.rgb.begin() + row * y);
    }
    return snap;
}

bool WriteSnapshot(const fs::path& file, const Snapshot& snap) {
    const std::unique_ptr<WorldContext> context = PictureContext();
    C3DTextureRaw writer(context.get());
    return Succeeded(writer.SavePng(static_cast<u16>(snap.width), static_cast<u16>(snap.height), 24, snap.rgb.data(),
                                    FromUtf8(file.string()).c_str(), 1));
}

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

// The X screen of a run when the script names none: it holds the largest
// window of the scripts, which the shell would shrink otherwise.
const std::string kDefaultScreen = "1280x1024";

struct ScriptCase {
    std::string script;  // NAME of scripts/NAME.script
    std::string renderer;
    std::string window;  // "WxH", empty: the script's own
    std::string screen;  // "WxH", empty: the default screen
};

struct Header {
    std::vector<std::string> renderers;
    std::vector<std::string> windows;
    std::vector<std::string> screens;
    bool fullScreen = false;
    vasktest::Env env;
    std::vector<std::string> removed;
    std::string manifest;
    std::string failsToStart;
    bool hasFailsToStart = false;
    std::string fails;
    std::optional<std::uint32_t> savesLanguage;
    std::optional<MusicVolume> savesMusic;
    std::optional<ProfileName> savesName;
    std::string after;
    std::optional<SavesProfile> savesProfile;
    std::optional<std::uint32_t> savesFinished;
    std::optional<std::uint32_t> sameToolbar;
    std::optional<std::uint32_t> finishedProfile;
    bool scoringService = false;
    std::optional<std::uint32_t> sendsProfile;
    std::optional<RendererComparison> compare;
    std::string error;  // the first header line the driver cannot use
};

// A line of sizes: "# KEY WxH ...".
void ReadSizes(const std::string& key, const std::string& rest, std::vector<std::string>& sizes,
               std::string& error) {
    std::istringstream r(rest);
    for (std::string size; r >> size;) {
        unsigned w = 0, hgt = 0;
        char x = 0, extra = 0;
        if (std::sscanf(size.c_str(), "%u%c%u%c", &w, &x, &hgt, &extra) == 3 && x == 'x' && w && hgt) {
            sizes.push_back(size);
        } else if (error.empty()) {
            error = key + " takes sizes WxH";
        }
    }
}

// "# scoring-service", alone on its line.
void ReadScoringService(const std::string& rest, Header& h) {
    if (rest.empty()) {
        h.scoringService = true;
    } else if (h.error.empty()) {
        h.error = "scoring-service takes nothing";
    }
}

// A line that names one slot: "# KEY S".
void ReadSlotLine(const std::string& key, const std::string& rest, std::optional<std::uint32_t>& slot,
                  std::string& error) {
    std::istringstream r(rest);
    std::uint32_t s = 0;
    std::string extra;
    if (r >> s && !(r >> extra) && s < kSlotCount) {
        slot = s;
    } else if (error.empty()) {
        error = key + " takes a slot";
    }
}

// A "compare-renderers" or "compare-ignore" line into the header.
void ReadComparisonLine(const std::string& key, const std::string& rest, Header& h) {
    std::istringstream r(rest);
    std::string extra;
    RendererComparison& c = h.compare ? *h.compare : h.compare.emplace();
    if (key == "compare-renderers") {
        std::string first, second, tol;
        int tolerance = -1;
        const auto pixels = [](const std::string& name) { return name == "d3d8" || name == "gl"; };
        if (r >> first >> second >> tol >> tolerance && tol == "tol" && !(r >> extra) && pixels(first) &&
            pixels(second) && first != second && tolerance >= 0 && tolerance <= 255 && c.first.empty()) {
            c.first = first;
            c.second = second;
            c.tolerance = tolerance;
        } else if (h.error.empty()) {
            h.error = "compare-renderers takes two renderers of d3d8 and gl and tol T (0-255), once";
        }
        return;
    }
    IgnoredRect ignored;
    if (r >> ignored.snap >> ignored.rect.x >> ignored.rect.y >> ignored.rect.w >> ignored.rect.h && !(r >> extra) &&
        ignored.rect.x >= 0 && ignored.rect.y >= 0 && ignored.rect.w > 0 && ignored.rect.h > 0) {
        c.ignored.push_back(ignored);
    } else if (h.error.empty()) {
        h.error = "compare-ignore takes SNAP X Y W H";
    }
}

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
            ReadSizes(key, rest, h.windows, h.error);
        } else if (key == "screens") {
            ReadSizes(key, rest, h.screens, h.error);
        } else if (key == "full-screen") {
            if (rest.empty()) {
                h.fullScreen = true;
            } else if (h.error.empty()) {
                h.error = "full-screen takes nothing";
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
        } else if (key == "compare-renderers" || key == "compare-ignore") {
            ReadComparisonLine(key, rest, h);
        } else if (key == "saves-finished") {
            ReadSlotLine(key, rest, h.savesFinished, h.error);
        } else if (key == "same-toolbar") {
            ReadSlotLine(key, rest, h.sameToolbar, h.error);
        } else if (key == "finished-profile") {
            ReadSlotLine(key, rest, h.finishedProfile, h.error);
        } else if (key == "scoring-service") {
            ReadScoringService(rest, h);
        } else if (key == "sends-profile") {
            ReadSlotLine(key, rest, h.sendsProfile, h.error);
        }
    }
    if (h.sendsProfile && h.after.empty() && h.error.empty()) h.error = "sends-profile needs an earlier run";
    if (h.sameToolbar && h.after.empty() && h.error.empty()) h.error = "same-toolbar needs an earlier run";
    if (h.finishedProfile && h.after.empty() && h.error.empty()) h.error = "finished-profile needs an earlier run";
    if (h.compare && h.compare->first.empty() && h.error.empty()) h.error = "compare-ignore needs compare-renderers";
    if (h.compare && !h.renderers.empty() && h.error.empty()) h.error = "compare-renderers chooses the renderers";
    if (h.renderers.empty()) h.renderers.push_back("d3d8");
    if (h.windows.empty()) h.windows.push_back("");
    if (h.screens.empty()) h.screens.push_back("");
    return h;
}

Header ReadHeader(const fs::path& script) { return ReadHeaderText(vasktest::ReadFileBytes(script)); }

// A script's one run under the sanitizers: headless under the memory
// renderer where its header names it, else under its first renderer (the
// first of a comparison), in its first window and on its first screen.
ScriptCase SanitizerRun(const std::string& name, const Header& header) {
    const bool memory = std::find(header.renderers.begin(), header.renderers.end(), "memory") != header.renderers.end();
    const std::string renderer = memory ? "memory" : header.compare ? header.compare->first : header.renderers.front();
    return {name, renderer, header.windows.front(), header.screens.front()};
}

// Every run of every script; a sanitizer build, whose runs take several times
// as long, plays each script once.
std::vector<ScriptCase> AllRuns() {
    std::vector<ScriptCase> runs;
    std::istringstream names(KESTRUNE_SCRIPT_NAMES);
    for (std::string name; names >> name;) {
        const fs::path script = fs::path(KESTRUNE_SCRIPTS_DIR) / (name + ".script");
        const Header header = ReadHeader(script);
        if (KESTRUNE_E2E_ONCE) {
            runs.push_back(SanitizerRun(name, header));
            continue;
        }
        if (header.compare) continue;  // RendererComparison runs it
        for (const std::string& r : header.renderers) {
            for (const std::string& w : header.windows) {
                for (const std::string& screen : header.screens) runs.push_back({name, r, w, screen});
            }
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

// The harness's environment for a run on x with the save folder saveRoot, as
// the instance named, over the header's env.
vasktest::Env RunEnv(vasktest::Env env, const vasktest::OwnXServer& x, const fs::path& saveRoot,
                     const std::string& instance) {
    // the language follows the locale: the same one for every run, whatever the test's own
    if (!env.count("LANG")) env["LANG"] = kDefaultLang;
    env["LC_ALL"] = vasktest::kUnset;
    env["LC_MESSAGES"] = vasktest::kUnset;
    env["DISPLAY"] = x.Name();
    env["XDG_DATA_HOME"] = saveRoot.string();
    env["APPDATA"] = vasktest::kUnset;
    env["KESTRUNE_NONINTERACTIVE"] = "1";
    env["KESTRUNE_INSTANCE_NAME"] = instance;
    env["SDL_AUDIODRIVER"] = "dummy";
    env["LIBGL_ALWAYS_SOFTWARE"] = "1";
    // one rasteriser thread, which works while the game's thread waits for the
    // frame: a run keeps the one core its test reserves busy, no more
    env["LP_NUM_THREADS"] = "1";
    SetSanitizerStatuses(env);
    return env;
}

// A run's name among the runs' folders: the script, then its renderer,
// window and screen where they are given.
std::string RunKey(const std::string& name, const std::string& renderer, const std::string& window,
                   const std::string& screen) {
    return name + "." + renderer + (window.empty() ? "" : "." + window) + (screen.empty() ? "" : ".screen-" + screen);
}

// Where the save folders of runs that others continue are kept, empty where
// none are (ctest's fixtures name it for the runs they link).
fs::path KeptSavesDir() {
    const char* dir = std::getenv("KESTRUNE_E2E_SAVES");
    return dir && *dir ? fs::path(dir) : fs::path();
}

bool IsNumber(const std::string& s) {
    return !s.empty() && std::all_of(s.begin(), s.end(), [](unsigned char c) { return std::isdigit(c); });
}

// A process as its /proc stat text gives it: its id, name, parent and start
// time (clock ticks after the boot).
struct ProcessStat {
    std::string pid;
    std::string name;
    std::string parent;
    std::string start;
};

// Nothing where the text is cut short or corrupt. The name may hold blanks
// and brackets: the fields that count follow its last ')'.
std::optional<ProcessStat> ReadProcessStat(const std::string& stat) {
    const std::size_t open = stat.find('(');
    const std::size_t close = stat.rfind(')');
    if (open == std::string::npos || close == std::string::npos || close < open) return std::nullopt;
    ProcessStat p;
    std::istringstream(stat.substr(0, open)) >> p.pid;
    p.name = stat.substr(open + 1, close - open - 1);
    std::istringstream in(stat.substr(close + 1));
    std::vector<std::string> fields;  // from the state on: the parent is the 2nd, the start time the 20th
    for (std::string field; in >> field;) fields.push_back(field);
    // a field after the start time, so that a cut through it shows
    if (fields.size() < 21) return std::nullopt;
    p.parent = fields[1];
    p.start = fields[19];
    if (!IsNumber(p.pid) || !IsNumber(p.parent) || !IsNumber(p.start)) return std::nullopt;
    return p;
}

// What names the ctest run of this test, which no other run shares: the
// boot, ctest's id and its start time (ctest starts each test itself). A
// program run otherwise (alone, or by another test) is a run of its own.
// Empty where proc cannot tell.
std::string RunStamp(const fs::path& proc = "/proc") {
    std::string boot;
    std::istringstream(vasktest::ReadFileBytes(proc / "sys" / "kernel" / "random" / "boot_id")) >> boot;
    const std::optional<ProcessStat> self = ReadProcessStat(vasktest::ReadFileBytes(proc / "self" / "stat"));
    if (boot.empty() || !self) return {};
    const std::optional<ProcessStat> parent = ReadProcessStat(vasktest::ReadFileBytes(proc / self->parent / "stat"));
    if (!parent) return {};
    const ProcessStat& run = parent->name == "ctest" ? *parent : *self;
    return boot + " " + run.pid + " " + run.start;
}

// Beside a kept save folder: the stamp of the run that kept it.
fs::path StampOf(const fs::path& kept) { return fs::path(kept) += ".stamp"; }

// A kept save folder continues only runs of the ctest run that kept it: one
// kept by an earlier ctest run may come from a script that fails now, or
// that this ctest run left out.
bool KeptInThisRun(const fs::path& kept, const std::string& stamp) {
    return !stamp.empty() && fs::is_directory(kept) && vasktest::ReadFileBytes(StampOf(kept)) == stamp;
}

// What a run kept before goes before it plays again, so that it keeps
// nothing if it fails.
void ForgetKept(const fs::path& kept) {
    fs::remove(StampOf(kept));
    fs::remove_all(kept);
}

void KeepSaves(const fs::path& saves, const fs::path& kept, const std::string& stamp) {
    fs::create_directories(kept);
    fs::copy(saves, kept, fs::copy_options::recursive);
    // last: a folder that a crash cut short carries none
    std::ofstream(StampOf(kept), std::ios::binary) << stamp;
}

// Runs scripts/NAME.script with the save folder saveRoot, keeping its files
// in runDir; chain holds the scripts that run it "after" theirs. A run that
// passes moves its snapshots' folder to keepSnaps when one is given.
void RunScript(const std::string& name, const std::string& renderer, const std::string& window,
               const std::string& screen, const fs::path& saveRoot, const fs::path& runDir, std::vector<std::string> chain,
               const fs::path& keepSnaps = {}) {
    const fs::path script = fs::path(KESTRUNE_SCRIPTS_DIR) / (name + ".script");
    const Header header = ReadHeader(script);
    ASSERT_TRUE(header.error.empty()) << script << ": " << header.error;
    ASSERT_EQ(std::find(chain.begin(), chain.end(), name), chain.end()) << name << " comes after itself";
    chain.push_back(name);
    fs::remove_all(runDir);
    fs::create_directories(runDir);
    if (!header.after.empty()) {
        // The earlier script's own run of this renderer, window and screen,
        // with all its checks, left its saves where ctest ran it first.
        const fs::path kept = KeptSavesDir().empty()
                                  ? fs::path()
                                  : KeptSavesDir() / RunKey(header.after, renderer, window, screen);
        if (!kept.empty() && KeptInThisRun(kept, RunStamp())) {
            fs::copy(kept, saveRoot, fs::copy_options::recursive | fs::copy_options::overwrite_existing);
        } else {
            SCOPED_TRACE("run first: " + header.after);
            RunScript(header.after, renderer, window, screen, saveRoot, runDir / header.after, chain);
            if (::testing::Test::HasFailure()) return;
        }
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

    if (header.sendsProfile) {
        ASSERT_TRUE(MakeFinishedProfile(ProfileFileOf(saveRoot, *header.sendsProfile)))
            << "the first run left no profile to finish in slot " << *header.sendsProfile;
    }

    vasktest::TempDir temp;
    LinkData(KESTRUNE_BUILT_DATA_DIR, temp / "game" / "Data_full_Win32", header.removed);
    ScoringRun scoring;
    if (header.scoringService) {
        const std::string error = StartScoringService(scoring, temp / "external", temp / "game" / "Data_full_Win32");
        ASSERT_TRUE(error.empty()) << error;
    }
    vasktest::OwnXServer x(temp.Path(), (screen.empty() ? kDefaultScreen : screen) + "x24");
    ASSERT_TRUE(x.Ready()) << "Xvfb did not start";

    std::string instance = "kestrune-e2e";
    for (auto it = chain.begin(); it != chain.end(); ++it) instance += "-" + *it;
    instance += "-" + renderer + (window.empty() ? "" : "-" + window) + (screen.empty() ? "" : "-" + screen);
    vasktest::Env env = RunEnv(header.env, x, saveRoot, instance);
    const fs::path log = runDir / "probe.log";
    std::vector<std::string> args = {script.string(), "--renderer", renderer, "--game",
                                     (temp / "game").string(), "--log", log.string(), "--snaps",
                                     (runDir / "snaps").string()};
    if (!window.empty()) {
        args.push_back("--window");
        args.push_back(window);
    }
    if (header.fullScreen) args.push_back("--full-screen");
    if (!header.manifest.empty()) {
        args.push_back("--manifest");
        args.push_back((fs::path(KESTRUNE_SCRIPTS_DIR) / header.manifest).string());
    }
    vasktest::Child child(KESTRUNE_SCRIPT_EXE, args, temp.Path(), env, runDir / "output");
    const int code = child.Wait(kRunDeadlineMs);
    const std::string probeLog = fs::exists(log) ? vasktest::ReadFileBytes(log) : "";
    const std::string where = "\nrun folder (probe log, snapshots, output): " + runDir.string() +
                              "\nprobe log:\n" + probeLog + "\nstderr:\n" + child.Stderr();

    ASSERT_EQ(SanitizerEnd(code, child.Stderr()), "") << where;
    if (header.hasFailsToStart) {
        EXPECT_EQ(code, 2) << where;
        EXPECT_NE(child.Stderr().find(kErrorBox), std::string::npos) << where;
        EXPECT_NE(child.Stderr().find(header.failsToStart), std::string::npos) << where;
    } else if (!header.fails.empty()) {
        EXPECT_EQ(code, 1) << where;
        EXPECT_NE(child.Stderr().find(header.fails), std::string::npos) << where;
    } else {
        ASSERT_EQ(code, 0) << (code == 1000 ? "the run passed its deadline" : "the run failed") << where;
        const std::string stored = name + (renderer == "d3d8" ? "" : "." + renderer) +
                                   (window.empty() ? "" : "." + window) +
                                   (screen.empty() ? "" : ".screen-" + screen) + ".log";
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
        if (header.scoringService) {
            EXPECT_TRUE(AcceptedSignedScore(scoring.service))
                << "the service accepted no signed score" << SeenRequests(scoring.service) << where;
        }
        if (header.sendsProfile) {
            const std::optional<SavedProfile> sent = ReadSavedProfile(ProfileFileOf(saveRoot, *header.sendsProfile));
            ASSERT_TRUE(sent) << "slot " << *header.sendsProfile << " holds no readable profile" << where;
            EXPECT_EQ(sent->record.m_bFinished, 1) << where;
            EXPECT_EQ(sent->record.m_bScoreSent, 1) << "the profile is not marked sent" << where;
        }
    }
    if (!::testing::Test::HasFailure() && !keepSnaps.empty() && fs::exists(runDir / "snaps")) {
        fs::rename(runDir / "snaps", keepSnaps);
    }
    if (!::testing::Test::HasFailure()) fs::remove_all(runDir);
}

class ScriptRun : public ::testing::TestWithParam<ScriptCase> {};

// The game ending the run itself (the quit dialog's yes): the run passes where
// the script's last command, wait-end, waits for that end, and fails, naming
// the line, where the game does not end or ends before the script gets there.
TEST(ScriptEnd, PassesOnlyWhereTheScriptWaitsForTheGamesEnd) {
    const std::string quits = "config frame-ratio 1\nframes 4\nclick-virtual 512 384\nwait state == 10 max 400\n"
                              "wait fade == 0 max 60\nclick-element 10\nwait dialog == 3 max 10\nclick-element 69\n";
    const struct {
        const char* label;
        std::string script;
        int code;
        const char* lastLine;  // the probe log's, after its frame
        const char* error;     // on stderr, empty: nothing of the harness's
    } rows[] = {
        {"it ends at wait-end", quits + "wait-end max 30\n", 0, "the game ended", ""},
        {"it does not end", "config frame-ratio 1\nframes 4\nwait-end max 5\n", 1,
         "FAIL line 3 (wait-end max 5): the game did not end within 5 frames",
         "kestrune-script: line 3 (wait-end max 5): the game did not end within 5 frames"},
        {"it ends before the script's end", quits + "frames 30\nquit\n", 1, "the run ended before the script",
         "kestrune-script: line 9 (frames 30): the game ended before the script did"},
        {"it ends before wait-end", quits + "frames 30\nwait-end max 30\n", 1, "the run ended before the script",
         "kestrune-script: line 9 (frames 30): the game ended before the script did"},
    };
    vasktest::TempDir temp;
    LinkData(KESTRUNE_BUILT_DATA_DIR, temp / "game" / "Data_full_Win32", {});
    vasktest::OwnXServer x(temp.Path(), kDefaultScreen + "x24");
    ASSERT_TRUE(x.Ready()) << "Xvfb did not start";
    int run = 0;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.label);
        const std::string name = "end-" + std::to_string(++run);
        const fs::path script = temp.Write(name + ".script", row.script), log = temp / (name + ".log");
        vasktest::Child child(KESTRUNE_SCRIPT_EXE,
                              {script.string(), "--renderer", "memory", "--game", (temp / "game").string(), "--log",
                               log.string()},
                              temp.Path(), RunEnv({}, x, temp / name, "kestrune-e2e-" + name), temp / (name + ".out"));
        const int code = child.Wait(kRunDeadlineMs);
        const std::string probeLog = fs::exists(log) ? vasktest::ReadFileBytes(log) : "";
        const std::string where = "\nprobe log:\n" + probeLog + "\nstderr:\n" + child.Stderr();
        ASSERT_EQ(SanitizerEnd(code, child.Stderr()), "") << where;
        EXPECT_EQ(code, row.code) << where;
        const std::size_t last = probeLog.rfind('\n', probeLog.size() - 2);
        const std::string lastLine = probeLog.substr(last == std::string::npos ? 0 : last + 1);
        EXPECT_EQ(lastLine.substr(lastLine.find(' ', 6) + 1), std::string(row.lastLine) + "\n") << where;
        if (*row.error) {
            EXPECT_NE(child.Stderr().find(row.error), std::string::npos) << where;
        } else {
            EXPECT_EQ(child.Stderr().find("kestrune-script:"), std::string::npos) << where;
        }
    }
}

TEST_P(ScriptRun, MatchesItsExpectations) {
    const ScriptCase& run = GetParam();
    const std::string key = RunKey(run.script, run.renderer, run.window, run.screen);
    // Only a run that passes leaves its saves for the runs that continue them,
    // stamped with its ctest run.
    const fs::path kept = KeptSavesDir().empty() ? fs::path() : KeptSavesDir() / key;
    if (!kept.empty()) ForgetKept(kept);
    vasktest::TempDir saves;
    RunScript(run.script, run.renderer, run.window, run.screen, saves.Path(), fs::path(KESTRUNE_E2E_RUNS_DIR) / key, {});
    if (!kept.empty() && !::testing::Test::HasFailure()) KeepSaves(saves.Path(), kept, RunStamp());
}

// A process's /proc stat text, with the fields between its parent and its
// start time as a shell's.
std::string StatText(const std::string& pid, const std::string& name, const std::string& parent,
                     const std::string& start) {
    return pid + " (" + name + ") S " + parent + " 1 1 0 -1 4194560 100 0 0 0 5 2 0 0 20 0 1 0 " + start +
           " 2000000 300 18446744073709551615\n";
}

TEST(RunStamp, NamesTheCtestRunOrElseTheProcessItself) {
    const std::string ctest = StatText("200", "ctest", "1", "5000");
    const std::string test = StatText("300", "KestruneScript_t", "200", "9000");
    std::string unnamed = test;
    unnamed.erase(unnamed.find(')'), 1).erase(unnamed.find('('), 1);
    const struct {
        const char* label;
        std::string boot;  // empty: no boot id
        std::string self;
        std::string parent;  // 200's; empty: none
        const char* stamp;
    } rows[] = {
        {"a test of ctest's", "b1", test, ctest, "b1 200 5000"},
        {"another test of the same ctest", "b1", StatText("301", "KestruneScript_t", "200", "9100"), ctest,
         "b1 200 5000"},
        {"a ctest started later under the same id", "b1", test, StatText("200", "ctest", "1", "6000"),
         "b1 200 6000"},
        {"the same ctest after a restart", "b2", test, ctest, "b2 200 5000"},
        {"the driver run alone", "b1", test, StatText("200", "bash", "1", "5000"), "b1 300 9000"},
        {"the driver run by another test", "b1", test, StatText("200", "KestruneScript_t", "1", "5000"),
         "b1 300 9000"},
        {"a name of blanks and brackets", "b1", StatText("300", "a) (b", "200", "9000"), ctest, "b1 200 5000"},
        {"no boot id", "", test, ctest, ""},
        {"no parent", "b1", test, "", ""},
        {"a name without its brackets", "b1", unnamed, ctest, ""},
        {"the parent's cut short", "b1", test, ctest.substr(0, 40), ""},
        {"the parent's cut in its start time", "b1", test, ctest.substr(0, ctest.find(" 5000") + 3), ""},
        {"a start time of letters", "b1", test, StatText("200", "ctest", "1", "50x0"), ""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.label);
        vasktest::TempDir proc;
        if (!row.boot.empty()) proc.Write("sys/kernel/random/boot_id", row.boot + "\n");
        proc.Write("self/stat", row.self);
        if (!row.parent.empty()) proc.Write("200/stat", row.parent);
        EXPECT_EQ(RunStamp(proc.Path()), row.stamp);
    }
}

TEST(KeptSaves, ContinueOnlyRunsOfTheCtestRunThatKeptThem) {
    const struct {
        const char* label;
        void (*history)(const fs::path& saves, const fs::path& kept);
        bool taken;
        const char* stamp = "b1 200 5000";  // this ctest run's
    } rows[] = {
        {"kept in this run", [](const fs::path& saves, const fs::path& kept) { KeepSaves(saves, kept, "b1 200 5000"); },
         true},
        {"kept by an earlier ctest run",
         [](const fs::path& saves, const fs::path& kept) { KeepSaves(saves, kept, "b1 200 4000"); }, false},
        {"kept before a restart",
         [](const fs::path& saves, const fs::path& kept) { KeepSaves(saves, kept, "b0 200 5000"); }, false},
        {"kept in this run, then played again and failed",
         [](const fs::path& saves, const fs::path& kept) {
             KeepSaves(saves, kept, "b1 200 5000");
             ForgetKept(kept);
         },
         false},
        {"kept by an earlier ctest run, played again in this one and passed",
         [](const fs::path& saves, const fs::path& kept) {
             KeepSaves(saves, kept, "b1 200 4000");
             ForgetKept(kept);
             KeepSaves(saves, kept, "b1 200 5000");
         },
         true},
        {"kept where no run could be named, taken where none can",
         [](const fs::path& saves, const fs::path& kept) { KeepSaves(saves, kept, ""); }, false, ""},
        {"a folder without its stamp", [](const fs::path&, const fs::path& kept) { fs::create_directories(kept); },
         false},
        {"a stamp without its folder",
         [](const fs::path&, const fs::path& kept) { std::ofstream(StampOf(kept)) << "b1 200 5000"; }, false},
        {"this run's stamp cut short",
         [](const fs::path& saves, const fs::path& kept) {
             KeepSaves(saves, kept, "b1 200 5000");
             std::ofstream(StampOf(kept)) << "b1 200 50";
         },
         false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.label);
        vasktest::TempDir temp;
        const fs::path saves = temp.Write("saves/Kestrune Kestrune/options.sav", "options").parent_path().parent_path();
        row.history(saves, temp / "kept" / "menus.d3d8");
        EXPECT_EQ(KeptInThisRun(temp / "kept" / "menus.d3d8", row.stamp), row.taken);
    }
}

// Runs a "compare-renderers" script under both its renderers and compares
// their snapshots; a failure keeps both runs' snapshots and, for each
// snapshot that differs, NAME.marks.png of the differing pixels.
void CompareRenderers(const std::string& name, const fs::path& runDir) {
    const fs::path script = fs::path(KESTRUNE_SCRIPTS_DIR) / (name + ".script");
    const Header header = ReadHeader(script);
    ASSERT_TRUE(header.error.empty()) << script << ": " << header.error;
    ASSERT_TRUE(header.compare) << script << " compares no renderers";
    const RendererComparison& c = *header.compare;
    fs::remove_all(runDir);
    fs::create_directories(runDir);
    for (const std::string& renderer : {c.first, c.second}) {
        SCOPED_TRACE("under " + renderer);
        vasktest::TempDir saves;
        RunScript(name, renderer, "", "", saves.Path(), runDir / ("run." + renderer), {}, runDir / renderer);
        if (::testing::Test::HasFailure()) return;
    }
    const auto countSnaps = [&](const std::string& renderer) {
        const fs::path dir = runDir / renderer;
        return fs::exists(dir) ? std::distance(fs::directory_iterator(dir), fs::directory_iterator()) : 0;
    };
    ASSERT_GT(countSnaps(c.first), 0) << "the script takes no snapshot";
    ASSERT_EQ(countSnaps(c.first), countSnaps(c.second)) << "the runs took other snapshots; see " << runDir;
    for (const auto& entry : fs::directory_iterator(runDir / c.first)) {
        const std::string snap = entry.path().stem().string();
        SCOPED_TRACE("snapshot " + snap);
        const std::optional<Snapshot> first = ReadSnapshot(entry.path());
        const std::optional<Snapshot> second = ReadSnapshot(runDir / c.second / entry.path().filename());
        ASSERT_TRUE(first && second) << "a snapshot is missing or unreadable under " << runDir;
        std::vector<PixelRect> ignored;
        for (const IgnoredRect& r : c.ignored) {
            if (r.snap == "*" || r.snap == snap) ignored.push_back(r.rect);
        }
        Snapshot marks;
        const std::string difference = CompareSnapshots(*first, *second, c.tolerance, ignored, &marks);
        EXPECT_EQ(difference, "") << c.first << " against " << c.second << "; snapshots under " << runDir;
        if (!difference.empty()) WriteSnapshot(runDir / (snap + ".marks.png"), marks);
    }
    if (!::testing::Test::HasFailure()) fs::remove_all(runDir);
}

std::vector<std::string> ComparedScripts() {
    std::vector<std::string> names;
    if (KESTRUNE_E2E_ONCE) return names;  // each plays once among the ScriptRun runs
    std::istringstream all(KESTRUNE_SCRIPT_NAMES);
    for (std::string name; all >> name;) {
        if (ReadHeader(fs::path(KESTRUNE_SCRIPTS_DIR) / (name + ".script")).compare) names.push_back(name);
    }
    return names;
}

class RendererComparisonRun : public ::testing::TestWithParam<std::string> {};

TEST_P(RendererComparisonRun, SnapshotsAgree) {
    CompareRenderers(GetParam(), fs::path(KESTRUNE_E2E_RUNS_DIR) / (GetParam() + ".compare"));
}

TEST(SnapshotComparison, FindsPixelsBeyondTheToleranceOutsideTheIgnoredRectangles) {
    // 3 x 2 pictures: the second differs from the first at (1, 0) by 6 in
    // green and at (2, 1) by 40 in blue.
    const Snapshot base{3, 2, {10, 20, 30, 40, 50, 60, 70, 80, 90, 1, 2, 3, 4, 5, 6, 7, 8, 9}};
    Snapshot changed = base;
    changed.rgb[4] += 6;
    changed.rgb[17] += 40;
    const struct {
        const char* label;
        Snapshot second;
        int tolerance;
        std::vector<PixelRect> ignored;
        const char* difference;
        const char* marks;  // a letter a pixel, rows from the top: '.' same, 'x' differs, 'i' ignored
    } rows[] = {
        {"the same", base, 0, {}, "", "... ..."},
        {"within the tolerance", changed, 40, {}, "", "... ..."},
        {"one beyond it", changed, 8, {}, "1 pixels differ by more than 8: 2,1 070809/070831", "... ..x"},
        {"both beyond it", changed, 5, {},
         "2 pixels differ by more than 5: 1,0 28323C/28383C 2,1 070809/070831", ".x. ..x"},
        {"the far one ignored", changed, 5, {{2, 1, 1, 1}},
         "1 pixels differ by more than 5: 1,0 28323C/28383C", ".x. ..i"},
        {"both ignored by one rectangle", changed, 0, {{1, 0, 2, 2}}, "", ".ii .ii"},
        {"a rectangle past the edge", changed, 0, {{1, 0, 50, 1}, {2, 1, 9, 9}}, "", ".ii ..i"},
        {"another width", Snapshot{2, 3, std::vector<std::uint8_t>(18, 0)}, 255, {},
         "the sizes differ: 3x2 against 2x3", ""},
        {"pixels missing", Snapshot{3, 2, std::vector<std::uint8_t>(17, 0)}, 255, {},
         "a snapshot holds fewer pixels than its size", ""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.label);
        Snapshot marks;
        EXPECT_EQ(CompareSnapshots(base, row.second, row.tolerance, row.ignored, &marks), row.difference);
        std::string seen;
        for (int y = 0; y < marks.height; ++y) {
            if (y > 0) seen += " ";
            for (int x = 0; x < marks.width; ++x) {
                const std::uint8_t m = marks.rgb[(static_cast<std::size_t>(y) * marks.width + x) * 3];
                seen += m == 0 ? '.' : m == 0xFF ? 'x' : 'i';
            }
        }
        EXPECT_EQ(seen, row.marks);
    }
}

TEST(ScriptHeader, ReadsTheRendererComparison) {
    const struct {
        const char* label;
        const char* text;
        const char* comparison;  // "A B T: SNAP X Y W H; ...", empty: none
        const char* error;
    } rows[] = {
        {"none", "frames 1\n", "", ""},
        {"two renderers", "# compare-renderers d3d8 gl tol 6\n", "d3d8 gl 6:", ""},
        {"ignored rectangles, before or after",
         "# compare-ignore menu 0 0 10 20\n# compare-renderers gl d3d8 tol 0\n# compare-ignore * 5 6 7 8\n",
         "gl d3d8 0: menu 0 0 10 20; * 5 6 7 8;", ""},
        {"one renderer", "# compare-renderers d3d8 tol 6\n", "",
         "compare-renderers takes two renderers of d3d8 and gl and tol T (0-255), once"},
        {"the same renderer twice", "# compare-renderers gl gl tol 6\n", "",
         "compare-renderers takes two renderers of d3d8 and gl and tol T (0-255), once"},
        {"a renderer without pixels", "# compare-renderers d3d8 memory tol 6\n", "",
         "compare-renderers takes two renderers of d3d8 and gl and tol T (0-255), once"},
        {"a tolerance past a byte", "# compare-renderers d3d8 gl tol 256\n", "",
         "compare-renderers takes two renderers of d3d8 and gl and tol T (0-255), once"},
        {"twice", "# compare-renderers d3d8 gl tol 6\n# compare-renderers gl d3d8 tol 6\n", "",
         "compare-renderers takes two renderers of d3d8 and gl and tol T (0-255), once"},
        {"ignored without a comparison", "# compare-ignore menu 0 0 10 20\n", "",
         "compare-ignore needs compare-renderers"},
        {"an empty rectangle", "# compare-renderers d3d8 gl tol 6\n# compare-ignore menu 0 0 0 20\n", "",
         "compare-ignore takes SNAP X Y W H"},
        {"a rectangle without its height", "# compare-renderers d3d8 gl tol 6\n# compare-ignore menu 0 0 10\n", "",
         "compare-ignore takes SNAP X Y W H"},
        {"with renderers of its own", "# renderers d3d8 gl\n# compare-renderers d3d8 gl tol 6\n", "",
         "compare-renderers chooses the renderers"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.label);
        const Header h = ReadHeaderText(row.text);
        EXPECT_EQ(h.error, row.error);
        if (!h.error.empty()) continue;
        std::string comparison;
        if (h.compare) {
            comparison = h.compare->first + " " + h.compare->second + " " + std::to_string(h.compare->tolerance) + ":";
            for (const IgnoredRect& r : h.compare->ignored) {
                comparison += " " + r.snap + " " + std::to_string(r.rect.x) + " " + std::to_string(r.rect.y) + " " +
                              std::to_string(r.rect.w) + " " + std::to_string(r.rect.h) + ";";
            }
        }
        EXPECT_EQ(comparison, row.comparison);
    }
}

TEST(ScriptHeader, ReadsTheLinesThatCheckTheSavedOptions) {
    struct Row {
        const char* label;
        const char* text;
        std::optional<std::uint32_t> language;
        std::optional<float> music;  // the tolerance is 0.05 in every row that has one
        const char* after;
        const char* error;
        int profileLevel = -2;  // -2: no saves-profile
        int sameToolbar = -1;   // -1: none
        const char* name = "";  // "S NAME" of saves-name, empty: none
        const char* windows = "";  // the window sizes, each followed by a blank
        int finished = -1;         // -1: no finished-profile
    };
    const Row rows[] = {
        {"none", "frames 1\n", std::nullopt, std::nullopt, "", ""},
        {"French by its index", "# saves-language fr\n", 1u, std::nullopt, "", ""},
        {"English by its index", "# saves-language en\n", 0u, std::nullopt, "", ""},
        {"unknown language", "# saves-language xx\n", std::nullopt, std::nullopt, "", "no language \"xx\""},
        {"music", "# saves-music 0.50 tol 0.05\n", std::nullopt, 0.5f, "", ""},
        {"music without tol", "# saves-music 0.50 0.05\n", std::nullopt, std::nullopt, "",
         "saves-music takes V tol T"},
        {"music with more", "# saves-music 0.5 tol 0.05 x\n", std::nullopt, std::nullopt, "",
         "saves-music takes V tol T"},
        {"chained", "# after menus\n", std::nullopt, std::nullopt, "menus", ""},
        {"profile", "# saves-profile 0 level 1\n", std::nullopt, std::nullopt, "", "", 1},
        {"profile without level", "# saves-profile 0 1\n", std::nullopt, std::nullopt, "",
         "saves-profile takes S level L"},
        {"profile of a slot past the last", "# saves-profile 3 level 0\n", std::nullopt, std::nullopt, "",
         "saves-profile takes S level L"},
        {"same toolbar", "# after newgame\n# same-toolbar 0\n", std::nullopt, std::nullopt, "newgame", "",
         -2, 0},
        {"same toolbar alone", "# same-toolbar 0\n", std::nullopt, std::nullopt, "",
         "same-toolbar needs an earlier run", -2, 0},
        {"same toolbar of a slot past the last", "# after newgame\n# same-toolbar 5\n", std::nullopt, std::nullopt,
         "newgame", "same-toolbar takes a slot"},
        {"finished profile", "# after newgame\n# finished-profile 0\n", std::nullopt, std::nullopt, "newgame",
         "", -2, -1, "", "", 0},
        {"finished profile alone", "# finished-profile 0\n", std::nullopt, std::nullopt, "",
         "finished-profile needs an earlier run", -2, -1, "", "", 0},
        {"finished profile of a slot past the last", "# after newgame\n# finished-profile 3\n", std::nullopt,
         std::nullopt, "newgame", "finished-profile takes a slot"},
        {"name", "# saves-name 0 Ada\n", std::nullopt, std::nullopt, "", "", -2, -1, "0 Ada"},
        {"name without slot", "# saves-name Ada\n", std::nullopt, std::nullopt, "", "saves-name takes S NAME"},
        {"name of a slot past the last", "# saves-name 3 Ada\n", std::nullopt, std::nullopt, "",
         "saves-name takes S NAME"},
        {"window sizes", "# windows 800x600 1280x960\n", std::nullopt, std::nullopt, "", "", -2, -1, "",
         "800x600 1280x960 "},
        {"a window size without its height", "# windows 800x\n", std::nullopt, std::nullopt, "",
         "windows takes sizes WxH"},
        {"a window size with more", "# windows 800x600x24\n", std::nullopt, std::nullopt, "",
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

TEST(ScriptHeader, ReadsTheScreensAndTheFullScreenStart) {
    struct Row {
        const char* label;
        const char* text;
        const char* screens;  // each followed by a blank; empty: the default screen only
        bool fullScreen;
        const char* error;
    };
    const Row rows[] = {
        {"neither", "# renderers d3d8\n", "", false, ""},
        {"two screens, full screen", "# screens 1280x1024 1920x1080\n# full-screen\n", "1280x1024 1920x1080 ", true,
         ""},
        {"a screen without its height", "# screens 1280x\n", "", false, "screens takes sizes WxH"},
        {"full screen with more", "# full-screen 1\n", "", false, "full-screen takes nothing"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        const Header h = ReadHeaderText(row.text);
        std::string screens;
        for (const std::string& screen : h.screens) screens += screen.empty() ? "" : screen + " ";
        EXPECT_EQ(screens, row.screens);
        EXPECT_EQ(h.fullScreen, row.fullScreen);
        EXPECT_EQ(h.error, row.error);
    }
}

TEST(SanitizerSummary, FindsTheReportOfEachSanitizer) {
    const struct {
        const char* label;
        const char* output;
        const char* summary;
    } rows[] = {
        {"none", "game: cannot open Data_full_Win32/music.ogg\nkestrune-script: line 4: failed\n", ""},
        {"an address error",
         "==1==ERROR: AddressSanitizer: heap-use-after-free on address 0x1\n    #0 0x2 in Free a.cpp:3\n"
         "SUMMARY: AddressSanitizer: heap-use-after-free a.cpp:3 in Free\n==1==ABORTING\n",
         "SUMMARY: AddressSanitizer: heap-use-after-free a.cpp:3 in Free"},
        {"undefined behaviour at the end",
         "a.cpp:7:9: runtime error: signed integer overflow\n"
         "SUMMARY: UndefinedBehaviorSanitizer: undefined-behavior a.cpp:7:9",
         "SUMMARY: UndefinedBehaviorSanitizer: undefined-behavior a.cpp:7:9"},
        {"a leak after another summary",
         "SUMMARY: 3 levels\nSUMMARY: AddressSanitizer: 24 byte(s) leaked in 1 allocation(s).\n",
         "SUMMARY: AddressSanitizer: 24 byte(s) leaked in 1 allocation(s)."},
    };
    for (const auto& row : rows) EXPECT_EQ(SanitizerSummary(row.output), row.summary) << row.label;
}

TEST(SanitizerEnd, NamesTheSanitizerByItsReportOrItsStatus) {
    const struct {
        const char* label;
        int code;
        const char* output;
        const char* end;  // the start of what SanitizerEnd says
    } rows[] = {
        {"a pass", 0, "", ""},
        {"an expected failure", 1, "kestrune-script: line 4: failed\n", ""},
        {"an expected error box", 2, "Error (v2,556)\n", ""},
        {"the deadline", 1000, "", ""},
        {"a report with status 1", 1, "SUMMARY: AddressSanitizer: heap-use-after-free a.cpp:3 in Free\n",
         "SUMMARY: AddressSanitizer: heap-use-after-free"},
        {"an address or leak checker's end without a report", kAddressSanitizerStatus,
         "==1==AddressSanitizer CHECK failed: a.cpp:1\n", "AddressSanitizer (or its LeakSanitizer)"},
        {"undefined behaviour's end without a report", kUndefinedBehaviorSanitizerStatus, "",
         "UndefinedBehaviorSanitizer"},
    };
    for (const auto& row : rows) {
        const std::string end = SanitizerEnd(row.code, row.output);
        EXPECT_EQ(end.substr(0, std::string(row.end).size()), row.end) << row.label;
        EXPECT_EQ(end.empty(), std::string(row.end).empty()) << row.label;
    }
}

// Run by the test below in a child: a failure (status 1, what a "fails"
// script expects) and a block lost at the exit.
int* volatile g_LostBlock = nullptr;
TEST(SanitizerEnd, DISABLED_FailsAndLeaks) {
    g_LostBlock = new int[4];
    g_LostBlock = nullptr;
    ADD_FAILURE() << "the expected failure";
}

// Run by the test below in a child: undefined behaviour, which ends the run.
volatile int g_nLargest = 0x7FFFFFFF;
volatile int g_nSum = 0;
TEST(SanitizerEnd, DISABLED_OverflowsASignedSum) { g_nSum = g_nLargest + 1; }

// Run by the test below in a child: a write past a block's end, which ends the run.
TEST(SanitizerEnd, DISABLED_OverflowsAHeapBlock) {
    char* volatile block = new char[4];
    block[4] = 1;
    delete[] block;
}

#ifdef VASK_ADDRESS_SANITIZER
// Every program of the sanitizer build ends with the sanitizers' statuses of
// itself, where nothing sets ASAN_OPTIONS, LSAN_OPTIONS or UBSAN_OPTIONS
// (ctest, a tool test's child), while the environment's settings still come
// first: each sanitizer's own, whatever another's say.
TEST(SanitizerEnd, ProgramsEndWithTheStatusesThatNameTheSanitizerUnasked) {
    constexpr int kAborted = -SIGABRT;  // vasktest::Child's status of a signal's death
    const struct {
        const char* label;
        const char* child;
        const char* asan;  // the environment's settings, or null
        const char* lsan;
        const char* ubsan;
        int status;
        const char* report;  // a part of the sanitizer's report
    } rows[] = {
        {"a leak", "FailsAndLeaks", nullptr, nullptr, nullptr, kAddressSanitizerStatus, "ERROR: LeakSanitizer"},
        {"undefined behaviour", "OverflowsASignedSum", nullptr, nullptr, nullptr, kUndefinedBehaviorSanitizerStatus,
         "runtime error: signed integer overflow"},
        {"an overflow", "OverflowsAHeapBlock", nullptr, nullptr, nullptr, kAddressSanitizerStatus,
         "ERROR: AddressSanitizer: heap-buffer-overflow"},
        {"a leak, the environment's status", "FailsAndLeaks", "exitcode=7", nullptr, nullptr, 7,
         "ERROR: LeakSanitizer"},
        {"undefined behaviour, the environment's status", "OverflowsASignedSum", nullptr, nullptr, "exitcode=8", 8,
         "runtime error: signed integer overflow"},
        // the status among other settings, before them, quoted
        {"an overflow, the environment's status first", "OverflowsAHeapBlock", "exitcode=7:verbosity=0", nullptr,
         nullptr, 7, "ERROR: AddressSanitizer: heap-buffer-overflow"},
        {"undefined behaviour, the environment's status first", "OverflowsASignedSum", nullptr, nullptr,
         "exitcode=8:verbosity=0", 8, "runtime error: signed integer overflow"},
        {"a leak, the environment's quoted status", "FailsAndLeaks", "exitcode=\"7\":verbosity=0", nullptr, nullptr,
         7, "ERROR: LeakSanitizer"},
        {"undefined behaviour, the environment's quoted status", "OverflowsASignedSum", nullptr, nullptr,
         "print_stacktrace=1,exitcode='8'", 8, "runtime error: signed integer overflow"},
        // the leak checker's settings are for leaks only, and another
        // sanitizer's 0 lets no leak pass
        {"a leak, the leak checker's status", "FailsAndLeaks", nullptr, "exitcode=6", nullptr, 6,
         "ERROR: LeakSanitizer"},
        {"an overflow, the leak checker's status 0", "OverflowsAHeapBlock", nullptr, "exitcode=0", nullptr,
         kAddressSanitizerStatus, "ERROR: AddressSanitizer: heap-buffer-overflow"},
        {"a leak, undefined behaviour's status 0", "FailsAndLeaks", nullptr, nullptr, "exitcode=0",
         kAddressSanitizerStatus, "ERROR: LeakSanitizer"},
        // a leak checker told to leave the status alone leaves the failure's
        {"a failure and a leak, the leak checker's status 0", "FailsAndLeaks", nullptr, "exitcode=0", "exitcode=92",
         1, "ERROR: LeakSanitizer"},
        // aborts, even where the sanitizer takes aborts for crashes of its own
        {"an overflow, abort on error", "OverflowsAHeapBlock", "abort_on_error=1", nullptr, nullptr, kAborted,
         "ERROR: AddressSanitizer: heap-buffer-overflow"},
        {"an overflow, abort on error with aborts handled", "OverflowsAHeapBlock", "abort_on_error=1:handle_abort=2",
         nullptr, nullptr, kAborted, "ERROR: AddressSanitizer: heap-buffer-overflow"},
        {"undefined behaviour, abort on error", "OverflowsASignedSum", nullptr, nullptr, "abort_on_error=1", kAborted,
         "runtime error: signed integer overflow"},
        {"a leak, the leak checker's abort on error", "FailsAndLeaks", nullptr, "abort_on_error=1", nullptr, kAborted,
         "ERROR: LeakSanitizer"},
    };
    // The children run side by side: most of each one's time is its report's symbols.
    vasktest::TempDir temp;
    std::vector<std::unique_ptr<vasktest::Child>> children;
    for (const auto& row : rows) {
        vasktest::Env env;
        env["ASAN_OPTIONS"] = row.asan ? row.asan : vasktest::kUnset;
        env["LSAN_OPTIONS"] = row.lsan ? row.lsan : vasktest::kUnset;
        env["UBSAN_OPTIONS"] = row.ubsan ? row.ubsan : vasktest::kUnset;
        children.push_back(std::make_unique<vasktest::Child>(
            "/proc/self/exe",
            std::vector<std::string>{std::string("--gtest_filter=SanitizerEnd.DISABLED_") + row.child,
                                     "--gtest_also_run_disabled_tests"},
            temp.Path(), env, temp / ("output" + std::to_string(children.size()))));
    }
    for (std::size_t i = 0; i < children.size(); ++i) {
        SCOPED_TRACE(rows[i].label);
        const int code = children[i]->Wait();
        const std::string output = children[i]->Stderr();
        EXPECT_EQ(code, rows[i].status) << "stderr:\n" << output;
        EXPECT_NE(output.find(rows[i].report), std::string::npos) << "the report, as before";
        EXPECT_EQ(output.find("DEADLYSIGNAL"), std::string::npos) << "a second report, of the abort";
    }
}

// LeakSanitizer that cannot read its suppressions file ends the process
// after the program's own end, without a report: with the runs' settings the
// status names it, where the default status 1 passed for the expected end.
TEST(SanitizerEnd, FailsARunThatExpectsStatusOneWhenALeakCheckerDies) {
    vasktest::TempDir temp;
    vasktest::Env env;
    SetSanitizerStatuses(env);
    env["LSAN_OPTIONS"] = "suppressions=\"" + (temp / "missing.supp").string() + "\"";
    vasktest::Child child("/proc/self/exe",
                          {"--gtest_filter=SanitizerEnd.DISABLED_FailsAndLeaks", "--gtest_also_run_disabled_tests"},
                          temp.Path(), env, temp / "output");
    const int code = child.Wait();
    const std::string where = "\nstatus " + std::to_string(code) + ", stderr:\n" + child.Stderr();
    ASSERT_NE(child.Stderr().find("failed to read suppressions file"), std::string::npos) << where;
    EXPECT_EQ(SanitizerSummary(child.Stderr()), "") << where;
    EXPECT_EQ(SanitizerEnd(code, child.Stderr()).rfind("AddressSanitizer (or its LeakSanitizer)", 0), 0u) << where;
}
#endif

TEST(ScriptHeader, ChoosesTheOneRunUnderTheSanitizers) {
    const struct {
        const char* label;
        const char* text;
        const char* run;  // "RENDERER WINDOW SCREEN", "-" for the default
    } rows[] = {
        {"no header", "", "d3d8 - -"},
        {"memory among others", "# renderers d3d8 gl memory\n", "memory - -"},
        {"its first renderer", "# renderers gl d3d8\n", "gl - -"},
        {"a comparison's first", "# compare-renderers gl d3d8 tol 8\n", "gl - -"},
        {"the first window and screen", "# windows 800x600 1280x960\n# screens 1280x1024 1920x1080\n",
         "d3d8 800x600 1280x1024"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.label);
        const ScriptCase run = SanitizerRun("name", ReadHeaderText(row.text));
        const auto shown = [](const std::string& s) { return s.empty() ? std::string("-") : s; };
        EXPECT_EQ(run.script, "name");
        EXPECT_EQ(run.renderer + " " + shown(run.window) + " " + shown(run.screen), row.run);
    }
}

TEST(ScriptHeader, ReadsTheScoringServiceLines) {
    struct Row {
        const char* label;
        const char* text;
        bool service;
        int sends;  // -1: no sends-profile
        const char* error;
    };
    const Row rows[] = {
        {"service", "# scoring-service\n", true, -1, ""},
        {"service with more", "# scoring-service 8089\n", false, -1, "scoring-service takes nothing"},
        {"sends", "# after newgame\n# sends-profile 0\n", false, 0, ""},
        {"sends before its earlier run", "# sends-profile 2\n# after newgame\n", false, 2, ""},
        {"sends alone", "# sends-profile 0\n", false, 0, "sends-profile needs an earlier run"},
        {"sends of a slot past the last", "# after newgame\n# sends-profile 3\n", false, -1,
         "sends-profile takes a slot"},
        {"sends without a slot", "# after newgame\n# sends-profile\n", false, -1, "sends-profile takes a slot"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        const Header h = ReadHeaderText(row.text);
        EXPECT_EQ(h.scoringService, row.service);
        EXPECT_EQ(h.sendsProfile ? static_cast<int>(*h.sendsProfile) : -1, row.sends);
        EXPECT_EQ(h.error, row.error);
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

// A run's name among the tests: its script, renderer, window and screen.
std::string RunTestName(const ScriptCase& run) {
    std::string name = run.script + "_" + run.renderer + (run.window.empty() ? "" : "_" + run.window) +
                       (run.screen.empty() ? "" : "_screen_" + run.screen);
    for (char& c : name) {
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    }
    return name;
}

std::string RunName(const ::testing::TestParamInfo<ScriptCase>& info) { return RunTestName(info.param); }

INSTANTIATE_TEST_SUITE_P(Scripts, ScriptRun, ::testing::ValuesIn(AllRuns()), RunName);
// A sanitizer build compares no renderers.
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(RendererComparisonRun);
INSTANTIATE_TEST_SUITE_P(Scripts, RendererComparisonRun, ::testing::ValuesIn(ComparedScripts()),
                         [](const ::testing::TestParamInfo<std::string>& info) {
                             std::string name = info.param;
                             for (char& c : name) {
                                 if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                             }
                             return name;
                         });

// What ctest holds of a test: the fixtures it sets up and requires, and the
// folder of kept saves it learns.
struct CtestTest {
    std::vector<std::string> setup;
    std::vector<std::string> required;
    std::string saves;
};

std::vector<std::string> StringsOf(const nlohmann::json& value) {
    std::vector<std::string> strings;
    if (value.is_string()) strings.push_back(value.get<std::string>());
    if (value.is_array()) {
        for (const nlohmann::json& v : value) {
            if (v.is_string()) strings.push_back(v.get<std::string>());
        }
    }
    return strings;
}

std::string Joined(const std::vector<std::string>& strings) {
    std::string text;
    for (const std::string& s : strings) text += (text.empty() ? "" : " ") + s;
    return text;
}

// ctest's tests of this folder (ctest --show-only=json-v1) by their gtest filter.
std::map<std::string, CtestTest> CtestTestsByFilter(const nlohmann::json& listing) {
    std::map<std::string, CtestTest> tests;
    const std::string filter = "--gtest_filter=", keep = "KESTRUNE_E2E_SAVES=set:";
    for (const nlohmann::json& test : listing.value("tests", nlohmann::json::array())) {
        std::string name;
        for (const std::string& arg : StringsOf(test.value("command", nlohmann::json()))) {
            if (arg.rfind(filter, 0) == 0) name = arg.substr(filter.size());
        }
        CtestTest& t = tests[name];
        for (const nlohmann::json& property : test.value("properties", nlohmann::json::array())) {
            const std::string key = property.value("name", "");
            const std::vector<std::string> values = StringsOf(property.value("value", nlohmann::json()));
            if (key == "FIXTURES_SETUP") t.setup = values;
            if (key == "FIXTURES_REQUIRED") t.required = values;
            for (const std::string& v : values) {
                if (key == "ENVIRONMENT_MODIFICATION" && v.rfind(keep, 0) == 0) t.saves = v.substr(keep.size());
            }
        }
    }
    return tests;
}

// Each run of a script that continues another's saves requires the one
// fixture that the other's run of its renderer, window and screen sets up,
// and both learn the same folder of kept saves; where the other has no such
// run, it requires none (and the other plays first).
TEST(ScriptLinks, EachContinuingRunRequiresTheEarlierScriptsRunOfItsOwnRendererWindowAndScreen) {
    vasktest::TempDir temp;
    vasktest::Child ctest(KESTRUNE_CTEST_EXE, {"--show-only=json-v1"}, KESTRUNE_E2E_BINARY_DIR, {}, temp / "ctest");
    ASSERT_EQ(ctest.Wait(), 0) << ctest.Stderr();
    const nlohmann::json listing = nlohmann::json::parse(ctest.Stdout(), nullptr, false);
    ASSERT_TRUE(listing.is_object()) << ctest.Stdout();
    const std::map<std::string, CtestTest> tests = CtestTestsByFilter(listing);
    const auto filterOf = [](const ScriptCase& run) {
        return "Scripts/ScriptRun.MatchesItsExpectations/" + RunTestName(run);
    };
    const std::vector<ScriptCase> runs = AllRuns();
    int links = 0;
    for (const ScriptCase& run : runs) {
        const std::string after = ReadHeader(fs::path(KESTRUNE_SCRIPTS_DIR) / (run.script + ".script")).after;
        if (after.empty()) continue;
        SCOPED_TRACE(filterOf(run));
        const auto test = tests.find(filterOf(run));
        ASSERT_NE(test, tests.end()) << "ctest has no such test";
        const auto earlier = std::find_if(runs.begin(), runs.end(), [&](const ScriptCase& r) {
            return r.script == after && r.renderer == run.renderer && r.window == run.window && r.screen == run.screen;
        });
        if (earlier == runs.end()) {
            EXPECT_EQ(Joined(test->second.required), "") << after << " has no run of its own";
            continue;
        }
        const auto first = tests.find(filterOf(*earlier));
        ASSERT_NE(first, tests.end()) << "ctest has no test " << filterOf(*earlier);
        ASSERT_EQ(test->second.required.size(), 1u) << "fixtures required: " << Joined(test->second.required);
        const std::string& fixture = test->second.required.front();
        for (const auto& [name, t] : tests) {
            const bool sets = std::find(t.setup.begin(), t.setup.end(), fixture) != t.setup.end();
            EXPECT_EQ(sets, name == first->first) << name << (sets ? " sets up " : " does not set up ") << fixture;
        }
        EXPECT_NE(test->second.saves, "");
        EXPECT_EQ(first->second.saves, test->second.saves);
        ++links;
    }
    EXPECT_GT(links, 0) << "no run continues another's";
}

}  // namespace
