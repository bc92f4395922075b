/*
 * Builds the external parameters file from a hand-written base and the find-the-objects levels.
 * For each level, each zub record's chain of modes becomes TIME_ATTACK keys, and a record that
 * starts in a valid mode also gets a ZOOM_RATIO key. AppendExternalKeys then inserts the keys into
 * the base section by section. WriteExternalParams reads the base, loads the scene sources,
 * gathers keys level by level through ForEachFindLevelScene and writes the whole text in one call.
 */
#include "ExternalParams.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <set>

#include "KestruneFormats/ScreenTypes.h"
#include "ToolArgs.h"
#include "VaskUtils/AtomicFile.h"
#include "VaskUtils/UtilsString.h"

namespace {

namespace fs = std::filesystem;

// Size cap of 1 MiB, passed to ReadInputFile for the base file.
constexpr std::size_t kMaxBaseBytes = 1 << 20;
// Key suffix for each mode index. The walk stops before using any index at or above
// ZUB_MODE_ENTRY_COUNT, so the lookup stays in range.
constexpr const char* kModeCodes[ZUB_MODE_ENTRY_COUNT] = {"XO", "HO", "CO", "BO"};

// Strips spaces, tabs and carriage returns from both ends, so CRLF files compare like LF ones. A
// line of only blanks gives empty, e.g. "  [A] \r" gives "[A]".
std::string Trimmed(const std::string& line) {
    const std::size_t a = line.find_first_not_of(" \t\r");
    if (a == std::string::npos) return {};
    return line.substr(a, line.find_last_not_of(" \t\r") + 1 - a);
}

// "[NAME]" of a header line, else empty.
std::string SectionOf(const std::string& line) {
    const std::string t = Trimmed(line);
    // Rejects "[]" and a line with no ']'. Text after the first ']' is ignored, so "[A] ;x" still
    // names section A.
    if (t.size() < 3 || t.front() != '[' || t.find(']') == std::string::npos) return {};
    return t.substr(1, t.find(']') - 1);
}

}  // namespace

std::vector<ExternalKey> LevelExternalKeys(const Scene& scene, u32 levelNumber) {
    std::vector<ExternalKey> keys;
    const std::vector<ZubRecordPart>& records = scene.release.zub.m_aRecords;
    for (std::size_t r = 0; r < records.size(); ++r) {
        // For level 3, record index 1 this is "LEVEL_3_PARAM_2_", because records count from 1.
        const std::string prefix = "LEVEL_" + std::to_string(levelNumber) + "_PARAM_" + std::to_string(r + 1) + "_";
        const ZubRecordPart& record = records[r];
        // the game's walk, which stops at a mode it has walked
        std::set<u32> walked;
        // Follows m_nNextMode from m_nFirstMode and stops at an out-of-range mode or at a mode
        // already in walked. For example, first 1, next 0, then back to 1 gives keys for HO and XO
        // only, so a cycle cannot loop forever.
        for (u32 mode = record.m_nFirstMode; mode < ZUB_MODE_ENTRY_COUNT && walked.insert(mode).second;
             mode = record.m_aModes[mode].m_nNextMode) {
            const u32 seconds = record.m_aModes[mode].m_nTimerSeconds;
            // A mode without a timer (ZUB_NO_TIMER) is written as -1.
            keys.push_back({"TIME_ATTACK", prefix + "EXTRA_SECONDS_ON_" + kModeCodes[mode],
                            seconds == ZUB_NO_TIMER ? "-1" : std::to_string(seconds)});
        }
        // The zoom key is written only when the record starts in a valid mode. A record past the
        // end of scene.extraZoom writes 0. %.6g prints 0.25 as "0.25" and 2 as "2".
        if (record.m_nFirstMode < ZUB_MODE_ENTRY_COUNT) {
            char zoom[32];
            std::snprintf(zoom, sizeof zoom, "%.6g", r < scene.extraZoom.size() ? scene.extraZoom[r] : 0.0f);
            keys.push_back({"ZOOM_RATIO", prefix + "EXTRA_ZOOM", zoom});
        }
    }
    return keys;
}

std::string AppendExternalKeys(const std::string& base, const std::vector<ExternalKey>& keys) {
    std::vector<std::string> lines;
    // Splits on '\n' without keeping the separators. A trailing newline adds no empty line, so
    // "a\nb\n" and "a\nb" both give ["a","b"], and the output always ends in a newline.
    for (std::size_t at = 0; at < base.size();) {
        const std::size_t end = base.find('\n', at);
        lines.push_back(base.substr(at, end == std::string::npos ? std::string::npos : end - at));
        at = end == std::string::npos ? base.size() : end + 1;
    }
    // Sections are handled in the order they first appear in keys, and keys keep their order
    // within a section.
    std::vector<std::string> sections;
    for (const ExternalKey& k : keys) {
        if (std::find(sections.begin(), sections.end(), k.section) == sections.end()) sections.push_back(k.section);
    }
    for (const std::string& section : sections) {
        std::vector<std::string> added;
        for (const ExternalKey& k : keys) {
            if (k.section == section) added.push_back(k.key + " = " + k.value);
        }
        // If a header appears more than once, the last one wins.
        std::size_t header = lines.size();
        for (std::size_t i = 0; i < lines.size(); ++i) {
            if (SectionOf(lines[i]) == section) header = i;
        }
        // A section missing from the base is appended with a blank line and a comment line before
        // its header.
        if (header == lines.size()) {
            lines.push_back("");
            lines.push_back("; The levels' keys, written by kestrune-data external.");
            lines.push_back("[" + section + "]");
            lines.insert(lines.end(), added.begin(), added.end());
            continue;
        }
        // after the section's last key, before the blank and comment lines of the next
        std::size_t last = header;
        for (std::size_t i = header + 1; i < lines.size() && SectionOf(lines[i]).empty(); ++i) {
            const std::string t = Trimmed(lines[i]);
            if (!t.empty() && t[0] != ';' && t[0] != '#') last = i;
        }
        lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(last + 1), added.begin(), added.end());
    }
    std::string out;
    for (const std::string& line : lines) out += line + "\n";
    return out;
}

bool WriteExternalParams(const std::string& dataDir, const std::string& basePath, const std::string& outPath,
                         std::string* error) {
    std::string base;
    if (!vasktool::ReadInputFile(basePath, &base, error, kMaxBaseBytes)) return false;
    SceneSources sources;
    if (!LoadSceneSources(dataDir, &sources, error)) return false;
    std::vector<ExternalKey> keys;
    // ForEachFindLevelScene passes the level from 0, and the keys number it from 1. Returning true
    // lets the walk go on.
    const auto collect = [&keys](u32 level, const Scene& scene) {
        const std::vector<ExternalKey> own = LevelExternalKeys(scene, level + 1);
        keys.insert(keys.end(), own.begin(), own.end());
        return true;
    };
    if (!ForEachFindLevelScene(sources, collect, error)) return false;
    const std::string text = AppendExternalKeys(base, keys);
    // Receives the errno value for the message; zero adds no reason text.
    int failure = 0;
    if (Failed(WriteWholeFile(FromUtf8(outPath).c_str(), text.data(), text.size(), &failure))) {
        *error = "cannot write " + outPath + (failure ? std::string(": ") + std::strerror(failure) : std::string());
        return false;
    }
    return true;
}
