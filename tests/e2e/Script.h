#pragma once
// The end-to-end scripts: one command a line, parsed before the run, the
// points of the demo manifest that "@NAME" names and the probes' points that
// "$PROBE[:K]" names.
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace e2e {

struct Point {
    double x = 0.0;
    double y = 0.0;
    std::string name;  // "@NAME" when it came from the manifest, "$PROBE[:K]" from a probe
};

// "$PROBE" or "$PROBE:K": the K-th point (from 1, 1 when not given) of the
// "X1 Y1 X2 Y2 ..." a one-word probe answers when the command runs, such as
// "$match3-move:2", so that a script clicks what the game shows wherever
// the window's size puts it.
struct ProbePoint {
    std::string probe;
    std::size_t index = 0;  // from 0
};
std::optional<ProbePoint> ParseProbePoint(const std::string& word);

struct ManifestPoint {
    double x = 0.0;
    double y = 0.0;
    std::uint32_t colour = 0;  // 0xRRGGBB
};

// A find-the-objects level of the manifest: its index among the levels and
// its objects' indices by name.
struct ManifestLevel {
    std::uint32_t level = 0;
    std::map<std::string, std::uint32_t> objects;
};

// The manifest: {"points": {"NAME": {"x": X, "y": Y, "colour": "RRGGBB"}, ...},
// "levels": {"SCREEN": {"level": N, "objects": {"NAME": {"index": I, ...}}}}},
// the levels optional. A point "SCREEN.NAME" of a level's object is in the
// level's units, which the harness places where the level draws it; the
// others are virtual. Empty with an error text when the file is missing or
// malformed.
struct Manifest {
    std::map<std::string, ManifestPoint> points;
    std::map<std::string, ManifestLevel> levels;
    std::string error;
};
Manifest LoadManifest(const std::string& path);

struct Command {
    int line = 0;
    std::string verb;  // "frames", "wait", "click", ...
    std::vector<std::string> words;  // the words after the verb, quotes removed
    std::string text;                // the line as written, for the log
};

struct Script {
    std::vector<Command> commands;
    std::string error;  // "line N: ..." for the first bad line
};

// Parses every line; blank lines and lines starting with '#' are skipped.
Script ParseScript(const std::string& text);

// An SDL scan code for a key name (F1-F12, ESC, RETURN, BACK, QUOTE, NUM0-NUM9,
// NUMDIV, NUMMUL, NUMADD, NUMSUB, letters, digits, ...); 0 for an unknown name.
int ScancodeForKey(const std::string& name);

// The words of "key NAME [ctrl] [shift] [alt] [quick]": the key's scan code
// and the modifiers held around it; quick: the modifiers go down and up in
// the key's own frame, as a chord that a tool sends at once.
struct KeyStroke {
    int scancode = 0;
    bool ctrl = false;
    bool shift = false;
    bool alt = false;
    bool quick = false;
};
// The stroke, or an error text for an unknown key or word, or one named twice.
struct KeyStrokeParse {
    KeyStroke stroke;
    std::string error;
};
KeyStrokeParse ParseKeyStroke(const std::vector<std::string>& words);

// "==", "!=", "<", "<=", ">", ">=": numbers compare as numbers, anything else as text
// (only "==" and "!="). Empty optional for an unknown operator.
std::optional<bool> Compare(const std::string& actual, const std::string& op, const std::string& expected);

// A word of "config prefetch": "KEY=0" or "KEY=1", KEY one of developer, web,
// link (the links open their pages) and font (the charset font); empty
// optional for anything else.
std::optional<std::pair<std::string, bool>> ParsePrefetchSetting(const std::string& word);

// What a probe answers where this build cannot measure what it asks (the
// resident memory under the sanitizers): a check of it is skipped.
inline constexpr const char* UNMEASURED = "unmeasured";

// "growth PROBE": the probe's answer now over the kept one, "%.3f"; UNMEASURED
// when either is, "none" unless both are numbers and the kept one is above 0.
std::string Growth(const std::string& now, const std::string& kept);

// "RRGGBB" to 0xRRGGBB; empty optional when the text is not six hex digits.
std::optional<std::uint32_t> ParseColour(const std::string& text);

// The parameter text with "KEY = value" for every line that sets KEY (in any section).
std::string SetKey(const std::string& text, const std::string& key, const std::string& value);

}  // namespace e2e
