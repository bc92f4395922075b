/*
 * Parses the end-to-end test scripts. Each line that is not blank and not a comment becomes a
 * Command: its first word is the verb, JoinProbeWords regroups the rest, and CheckWords checks
 * their shape. The first problem stops the parse and names its line. IsProbe and its helpers
 * decide which probe names exist, and "$PROBE[:K]" point words go through ParseProbePoint. Beside
 * the parser are the runner's helpers: a JSON manifest of named points and level objects, key
 * names mapped to SDL scancodes, comparison and growth of probe answers, RRGGBB colours, and
 * rewriting "key = value" lines in a settings text.
 */
#include "Script.h"

#include <SDL_scancode.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>

namespace e2e {

namespace {

// Words separated by blanks; "..." is one word without its quotes.
bool SplitWords(const std::string& line, std::vector<std::string>& words) {
    // Scans left to right: blanks are skipped, a quote starts a word that runs to the next quote,
    // and anything else runs to the next blank. For example, `click "a b" 3` gives click, a b and
    // 3.
    std::size_t i = 0;
    while (i < line.size()) {
        if (line[i] == ' ' || line[i] == '\t') {
            ++i;
            continue;
        }
        if (line[i] == '"') {
            const std::size_t end = line.find('"', i + 1);
            // An opening quote with no closing one is the only failure.
            if (end == std::string::npos) return false;
            // A pair of quotes with nothing between them gives an empty word. A quote inside an
            // unquoted word, as in a"b, stays part of that word, because the quote test runs only
            // at a word's start.
            words.push_back(line.substr(i + 1, end - i - 1));
            i = end + 1;
            continue;
        }
        std::size_t end = i;
        while (end < line.size() && line[end] != ' ' && line[end] != '\t') ++end;
        words.push_back(line.substr(i, end - i));
        i = end;
    }
    return true;
}

// strtod must use up the whole text. So "12", "-3.5" and "1e3" pass, while "12px" and a joined
// value such as "100 200" fail; Compare then treats such values as text.
bool IsNumber(const std::string& s, double* value = nullptr) {
    if (s.empty()) return false;
    char* end = nullptr;
    const double v = std::strtod(s.c_str(), &end);
    if (end != s.c_str() + s.size()) return false;
    // The value is written only when the whole text is a number.
    if (value) *value = v;
    return true;
}

// One coordinate: a number, or an "@NAME" word with at least one letter after the '@'.
bool IsCoordinate(const std::string& s) { return IsNumber(s) || (s.size() > 1 && s[0] == '@'); }

// A word that stands for a pair: "@NAME" or "$PROBE[:K]".
bool IsPointWord(const std::string& s) { return (s.size() > 1 && s[0] == '@') || ParseProbePoint(s).has_value(); }

// Calls Compare on two numbers only to learn whether it knows the operator, since Compare gives
// nullopt for an unknown one. "=" is added here because JoinProbeWords later rewrites it to "==".
bool IsOperator(const std::string& s) { return s == "=" || Compare("0", s, "0").has_value(); }

// Only decimal digits, no sign. Fewer than ten digits keeps std::stoul and the 32-bit fields in
// range: 999999999 is the largest index.
bool IsIndex(const std::string& s) {
    return !s.empty() && s.size() < 10 && s.find_first_not_of("0123456789") == std::string::npos;
}

// The probes of play: "toolbar-count", "toolbar-item N", "object SCREEN OBJ
// flags" and "closeup N FIELD" (FIELD state, locked, completed or held).
bool IsPlayProbe(const std::vector<std::string>& words) {
    // The word count picks the form, and each form then checks its fixed words.
    const auto n = words.size();
    if (n == 1) return words[0] == "toolbar-count";
    if (n == 2 && words[0] == "toolbar-item") return IsIndex(words[1]);
    if (n == 3 && words[0] == "closeup" && IsIndex(words[1])) {
        return words[2] == "state" || words[2] == "locked" || words[2] == "completed" || words[2] == "held";
    }
    // SCREEN and OBJ may be any words; only "object" and "flags" are checked.
    return n == 4 && words[0] == "object" && words[3] == "flags";
}

// Declared ahead because IsKeptProbe and IsProbe call each other through "growth".
bool IsProbe(const std::string& probe);

// What "keep" takes and "growth" compares with: any probe but a growth.
bool IsKeptProbe(const std::string& probe) { return probe.rfind("growth ", 0) != 0 && IsProbe(probe); }

// "middle-x Y1 Y2 RRGGBB T" (or "!RRGGBB"): the words of the probe that
// measures what is drawn across rows Y1 to Y2.
bool IsMiddleProbe(const std::vector<std::string>& words) {
    // The colour may carry a leading '!', which is stripped before the six hex digits are checked.
    if (words.size() != 5 || words[0] != "middle-x") return false;
    const std::string& colour = words[3];
    return IsNumber(words[1]) && IsNumber(words[2]) && ParseColour(colour[0] == '!' ? colour.substr(1) : colour) &&
           IsNumber(words[4]);
}

// A probe name: one word, or "popup NAME state|string|text|page", "help-seen K",
// "more-entry N", "screen-button ID", "element ID", "element-text ID",
// "profile N FIELD" (FIELD active, finished, play-time, best-time,
// finish-date, sent or level-time L), a probe of play, "middle-x ...", or "growth PROBE"
// (PROBE's answer over the one "keep PROBE" kept).
bool IsProbe(const std::string& probe) {
    // One-word probes are looked up first, so the common case needs no splitting.
    static const std::set<std::string> kProbes = {"state",      "pending",  "previous", "fade",  "dialog",
                                                  "command",    "language", "title",    "developer",
                                                  "scroll",     "legal-link", "slot",   "level", "record",
                                                  "mode",       "help-page", "answer-correct", "match3-move",
                                                  "shoot-target", "jigsaw-misplaced", "counter", "counter-least", "more-selected",
                                                  "more-page",  "play-mode", "edit-text", "web-account",
                                                  "full-screen", "hint-count", "star", "view-zoom", "view-y",
                                                  "resident", "resident-peak", "resident-own", "screen-grey"};
    if (kProbes.count(probe)) return true;
    std::vector<std::string> words;
    // Split again because JoinProbeWords may have joined a probe of several words into one word.
    SplitWords(probe, words);
    if (IsPlayProbe(words) || IsMiddleProbe(words)) return true;
    // The rest after the first blank must be a kept probe, so growth cannot nest: "growth growth
    // state" is refused.
    if (words.size() >= 2 && words[0] == "growth") return IsKeptProbe(probe.substr(probe.find(' ') + 1));
    static const std::set<std::string> kPopups = {"objectif", "waiting", "ingame", "tuto"};
    static const std::set<std::string> kProfileFields = {"active", "finished", "play-time", "best-time",
                                                         "finish-date", "sent"};
    const auto n = words.size();
    // "popup NAME FIELD": NAME is one of the four popups and FIELD one of four answers.
    if (n == 3 && words[0] == "popup") {
        return kPopups.count(words[1]) &&
               (words[2] == "state" || words[2] == "string" || words[2] == "text" || words[2] == "page");
    }
    if (n == 2 && words[0] == "help-seen") return IsIndex(words[1]);
    if (n == 2 && (words[0] == "more-entry" || words[0] == "screen-button" || words[0] == "element")) {
        return IsIndex(words[1]);
    }
    if (n == 2 && words[0] == "element-text") return IsIndex(words[1]);
    // "profile N FIELD" takes one of six fields. "profile N level-time L" adds a level index.
    if (n >= 3 && words[0] == "profile" && IsIndex(words[1])) {
        return (n == 3 && kProfileFields.count(words[2])) || (n == 4 && words[2] == "level-time" && IsIndex(words[3]));
    }
    return false;
}

// expect and wait: a probe and a value of several words each become one
// word apiece around the operator ("=" reads as "=="), so that
// "expect legal-link = 100 200" compares the text "100 200"; keep: its
// probe's words become one.
void JoinProbeWords(const std::string& verb, std::vector<std::string>& w) {
    // All the words after "keep" become one probe, joined by single blanks.
    if (verb == "keep" && w.size() > 1) {
        std::string probe = w[0];
        for (std::size_t i = 1; i < w.size(); ++i) probe += " " + w[i];
        w = {probe};
        return;
    }
    if (verb != "expect" && verb != "wait") return;
    // For wait, the trailing "max N" is set aside so that it is not joined into the value.
    const std::size_t tail = verb == "wait" && w.size() >= 2 && w[w.size() - 2] == "max" ? 2 : 0;
    std::size_t op = 1;
    while (op + tail < w.size() && !IsOperator(w[op])) ++op;
    // With no operator, nothing is joined, and CheckWords reports the wrong word count.
    if (op + tail >= w.size()) return;
    const auto join = [&](std::size_t from, std::size_t to) {
        std::string text;
        for (std::size_t i = from; i < to; ++i) text += (i > from ? " " : "") + w[i];
        return text;
    };
    // For example, "expect legal-link = 100 200" gives [legal-link, ==, "100 200"]. And "wait
    // popup ingame state == 1 max 60" gives [popup ingame state, ==, 1, max, 60]. An operator as
    // the last word before the tail gives an empty value.
    std::vector<std::string> joined = {join(0, op), w[op] == "=" ? "==" : w[op], join(op + 1, w.size() - tail)};
    for (std::size_t i = w.size() - tail; i < w.size(); ++i) joined.push_back(w[i]);
    w = std::move(joined);
}

// The shape of each verb's words; an empty text when they fit.
std::string CheckWords(const std::string& verb, const std::vector<std::string>& w) {
    // Each config line sets one option, which the first word picks.
    const auto n = w.size();
    if (verb == "config") {
        if (n == 2 && w[0] == "frame-ratio" && IsNumber(w[1])) return {};
        if (n == 2 && w[0] == "seed" && IsNumber(w[1])) return {};
        // The window size is checked only for an 'x' somewhere in the word.
        if (n == 2 && w[0] == "window" && w[1].find('x') != std::string::npos) return {};
        if (n >= 2 && w[0] == "prefetch") {
            std::set<std::string> keys;
            for (std::size_t i = 1; i < n; ++i) {
                const auto setting = ParsePrefetchSetting(w[i]);
                if (!setting) return "config prefetch takes KEY=0 or KEY=1, KEY developer, web, link or font";
                // A key given twice on one line is refused, even with the same value.
                if (!keys.insert(setting->first).second) return "config prefetch sets " + setting->first + " twice";
            }
            return {};
        }
        return "config takes frame-ratio R, seed S, window WxH or prefetch KEY=0|1...";
    }
    // The count only has to be a number; fractions pass this check.
    if (verb == "frames") return n == 1 && IsNumber(w[0]) ? "" : "frames takes a count";
    // The game's random generator starts again from a seed, so that what
    // follows draws the same in every renderer.
    if (verb == "reseed") return n == 1 && IsIndex(w[0]) ? "" : "reseed takes a seed";
    if (verb == "expect" || verb == "wait") {
        // After joining, expect has exactly PROBE OP VALUE and wait has PROBE OP VALUE max N. A
        // line that had no operator arrives unjoined and usually fails this count.
        const std::size_t want = verb == "wait" ? 5 : 3;
        if (n != want || (verb == "wait" && (w[3] != "max" || !IsNumber(w[4])))) {
            return verb == "wait" ? "wait takes PROBE OP VALUE max N" : "expect takes PROBE OP VALUE";
        }
        if (!IsProbe(w[0])) return "unknown probe \"" + w[0] + "\"";
        // Compare("0", op, "0") is empty only for an operator Compare does not know.
        if (!Compare("0", w[1], "0")) return "unknown operator \"" + w[1] + "\"";
        return {};
    }
    if (verb == "click" || verb == "click-virtual") {
        // A point word stands for both coordinates, so it stands alone.
        if ((n == 2 && IsCoordinate(w[0]) && IsCoordinate(w[1])) || (n == 1 && IsPointWord(w[0]))) return {};
        return verb + " takes X Y, @NAME or $PROBE[:K]";
    }
    if (verb == "click-element") return n == 1 && IsNumber(w[0]) ? "" : "click-element takes an id";
    // Only the count of words is checked here.
    if (verb == "click-object") return n == 2 ? "" : "click-object takes SCREEN OBJ";
    if (verb == "click-closeup") {
        return n == 2 && IsIndex(w[0]) && IsIndex(w[1]) ? "" : "click-closeup takes N OBJ";
    }
    if (verb == "drag") {
        // X1 Y1 X2 Y2 N, where @NAME stands for a pair.
        std::size_t coords = 0;
        // An @NAME adds two coordinates, a number adds one, and anything else adds 100 so the
        // total can never reach 4. For example, "drag @a 10 20 5" counts 2+1+1 = 4, with 5 as N.
        // With no words, coords is 0 and the && stops before w[n - 1] is read.
        for (std::size_t i = 0; i + 1 < n; ++i) coords += w[i][0] == '@' ? 2 : (IsNumber(w[i]) ? 1 : 100);
        return coords == 4 && IsNumber(w[n - 1]) ? "" : "drag takes X1 Y1 X2 Y2 N";
    }
    // ParseKeyStroke's error is empty when the stroke is good.
    if (verb == "key") return ParseKeyStroke(w).error;
    if (verb == "xdotool") {
        // Key names for the tool: letters, digits, '_' and '+' (a chord).
        const auto keyName = [](const std::string& word) {
            // Each char is read as unsigned char, since std::isalnum needs values that fit an
            // unsigned char.
            return !word.empty() && std::all_of(word.begin(), word.end(), [](unsigned char ch) {
                       return std::isalnum(ch) || ch == '_' || ch == '+';
                   });
        };
        return n >= 1 && std::all_of(w.begin(), w.end(), keyName) ? "" : "xdotool takes KEY... such as alt+Return";
    }
    if (verb == "type") return n == 1 ? "" : "type takes one quoted text";
    if (verb == "pixel") {
        // X Y = RRGGBB tol T, @NAME [= RRGGBB] tol T, or $PROBE[:K] = RRGGBB tol T.
        std::size_t at = 0;
        // After @NAME the "= RRGGBB" may be left out.
        if (n >= 1 && w[0][0] == '@') {
            at = 1;
        } else if (n >= 1 && ParseProbePoint(w[0])) {
            // A $PROBE point must be followed by "= RRGGBB".
            if (n < 3 || w[1] != "=" || !ParseColour(w[2])) return "pixel takes $PROBE[:K] = RRGGBB tol T";
            at = 3;
        } else if (n >= 2 && IsNumber(w[0]) && IsNumber(w[1])) {
            at = 2;
        } else {
            return "pixel takes X Y = RRGGBB tol T";
        }
        if (at + 2 <= n && w[at] == "=" && ParseColour(w[at + 1])) {
            at += 2;
        } else if (at == 2) {
            return "pixel takes X Y = RRGGBB tol T";
        }
        // The line must end exactly in "tol T", with nothing after it.
        return at + 2 == n && w[at] == "tol" && IsNumber(w[at + 1]) ? "" : "pixel takes ... tol T";
    }
    // The bars around a picture that does not fill the window.
    if (verb == "bars") {
        return n == 4 && w[0] == "=" && ParseColour(w[1]) && w[2] == "tol" && IsNumber(w[3])
                   ? ""
                   : "bars takes = RRGGBB tol T";
    }
    // A quoted name with blanks is still one word.
    if (verb == "snap") return n == 1 ? "" : "snap takes a name";
    // The probe's answer now, for a later "growth PROBE".
    if (verb == "keep") return n == 1 && IsKeptProbe(w[0]) ? "" : "keep takes a probe (no growth)";
    // The game ends itself within N frames (a quit dialog's yes, say).
    if (verb == "wait-end") return n == 2 && w[0] == "max" && IsIndex(w[1]) ? "" : "wait-end takes max N";
    // Both verbs take no words.
    if (verb == "probe-dump" || verb == "quit") return n == 0 ? "" : verb + " takes nothing";
    // A verb no branch knows.
    return "unknown command \"" + verb + "\"";
}

}  // namespace

std::optional<ProbePoint> ParseProbePoint(const std::string& word) {
    // The word must start with '$' and have something after it.
    if (word.size() < 2 || word[0] != '$') return std::nullopt;
    const std::size_t colon = word.find(':');
    // The probe is the text between the '$' and the first colon, or the whole rest when there is
    // no colon.
    ProbePoint p{word.substr(1, colon == std::string::npos ? std::string::npos : colon - 1), 0};
    // A probe of several words cannot be a point word, even when quoted into one word.
    if (p.probe.find(' ') != std::string::npos || !IsProbe(p.probe)) return std::nullopt;
    if (colon != std::string::npos) {
        const std::string k = word.substr(colon + 1);
        // K counts from 1 in the script and is kept from 0, so "$counter:2" gives index 1. ":0"
        // and a bare ":" are refused.
        if (!IsIndex(k) || std::stoul(k) == 0) return std::nullopt;
        p.index = std::stoul(k) - 1;
    }
    return p;
}

// Splits at the first '='. For example, "font=1" gives ("font", true). An unknown key or a value
// other than 0 or 1 gives nothing.
std::optional<std::pair<std::string, bool>> ParsePrefetchSetting(const std::string& word) {
    static const std::set<std::string> kKeys = {"developer", "web", "link", "font"};
    const std::size_t equals = word.find('=');
    if (equals == std::string::npos) return std::nullopt;
    const std::string key = word.substr(0, equals), value = word.substr(equals + 1);
    if (!kKeys.count(key) || (value != "0" && value != "1")) return std::nullopt;
    return std::make_pair(key, value == "1");
}

Script ParseScript(const std::string& text) {
    Script script;
    std::istringstream in(text);
    int number = 0;
    bool started = false;
    // The count takes in blank and comment lines too, so errors name the line as it stands in the
    // file.
    for (std::string line; std::getline(in, line);) {
        ++number;
        // Drops the carriage return of Windows line endings.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const std::size_t first = line.find_first_not_of(" \t");
        // Only a '#' as the first non-blank character makes a comment; a '#' later on a line is
        // kept.
        if (first == std::string::npos || line[first] == '#') continue;
        Command c;
        c.line = number;
        c.text = line.substr(first);
        if (!SplitWords(c.text, c.words) || c.words.empty()) {
            // On an error, the commands parsed so far stay in the script beside the error, so
            // callers must check the error first.
            script.error = "line " + std::to_string(number) + ": unmatched quote";
            return script;
        }
        c.verb = c.words.front();
        c.words.erase(c.words.begin());
        // Joining comes before checking, because CheckWords expects the grouped words.
        JoinProbeWords(c.verb, c.words);
        std::string problem = CheckWords(c.verb, c.words);
        // config lines may only open the script; started turns true at the first other verb.
        if (problem.empty() && c.verb == "config" && started) problem = "config comes before every other command";
        // wait-end must be the last command.
        if (problem.empty() && !script.commands.empty() && script.commands.back().verb == "wait-end") {
            problem = "nothing can follow wait-end, where the game ends";
        }
        if (!problem.empty()) {
            script.error = "line " + std::to_string(number) + ": " + problem;
            return script;
        }
        started = started || c.verb != "config";
        script.commands.push_back(std::move(c));
    }
    return script;
}

// Reads a JSON object with a "points" map and an optional "levels" map. On any fault, the error is
// set and both maps are emptied.
Manifest LoadManifest(const std::string& path) {
    Manifest manifest;
    std::ifstream in(path);
    if (!in) {
        manifest.error = "cannot read the manifest " + path;
        return manifest;
    }
    // Parses without exceptions, so bad JSON gives a discarded value instead of throwing.
    const nlohmann::json doc = nlohmann::json::parse(in, nullptr, false);
    if (doc.is_discarded() || !doc.is_object() || !doc.contains("points") || !doc["points"].is_object()) {
        manifest.error = "the manifest " + path + " has no \"points\" object";
        return manifest;
    }
    // Each point needs number x and y and a colour string of six hex digits.
    for (const auto& [name, p] : doc["points"].items()) {
        std::optional<std::uint32_t> colour;
        if (p.is_object() && p.contains("colour") && p["colour"].is_string()) {
            colour = ParseColour(p["colour"].get<std::string>());
        }
        if (!p.is_object() || !p.contains("x") || !p["x"].is_number() || !p.contains("y") || !p["y"].is_number() ||
            !colour) {
            // Points read before the bad one are dropped, so a manifest with an error holds no
            // points.
            manifest.points.clear();
            manifest.error = "the manifest's point \"" + name + "\" needs x, y and colour \"RRGGBB\"";
            return manifest;
        }
        manifest.points[name] = {p["x"].get<double>(), p["y"].get<double>(), *colour};
    }
    if (!doc.contains("levels")) return manifest;
    // Clears both maps, sets the error, and returns a copy of the manifest, so each check below
    // can return it at once.
    const auto fault = [&manifest](const std::string& what) {
        manifest.points.clear();
        manifest.levels.clear();
        manifest.error = "the manifest's level " + what;
        return manifest;
    };
    if (!doc["levels"].is_object()) return fault("list is no object");
    for (const auto& [screen, l] : doc["levels"].items()) {
        // "level" and each "index" must be JSON integers that are not negative; 3.0 or -1 is
        // refused.
        if (!l.is_object() || !l.contains("level") || !l["level"].is_number_unsigned() || !l.contains("objects") ||
            !l["objects"].is_object()) {
            return fault("\"" + screen + "\" needs level and objects");
        }
        ManifestLevel& level = manifest.levels[screen];
        level.level = l["level"].get<std::uint32_t>();
        for (const auto& [name, o] : l["objects"].items()) {
            if (!o.is_object() || !o.contains("index") || !o["index"].is_number_unsigned()) {
                return fault("\"" + screen + "\"'s object \"" + name + "\" needs an index");
            }
            level.objects[name] = o["index"].get<std::uint32_t>();
        }
    }
    return manifest;
}

// The table is built once, on the first call. Names are matched with their case, so "esc" is not
// found.
int ScancodeForKey(const std::string& name) {
    static const std::map<std::string, int> kKeys = [] {
        std::map<std::string, int> keys = {
            {"ESC", SDL_SCANCODE_ESCAPE},     {"RETURN", SDL_SCANCODE_RETURN},
            {"BACK", SDL_SCANCODE_BACKSPACE}, {"QUOTE", SDL_SCANCODE_APOSTROPHE},
            {"SPACE", SDL_SCANCODE_SPACE},    {"TAB", SDL_SCANCODE_TAB},
            {"LEFT", SDL_SCANCODE_LEFT},      {"RIGHT", SDL_SCANCODE_RIGHT},
            {"UP", SDL_SCANCODE_UP},          {"DOWN", SDL_SCANCODE_DOWN},
            {"PRIOR", SDL_SCANCODE_PAGEUP},   {"NEXT", SDL_SCANCODE_PAGEDOWN},
            {"NUMDIV", SDL_SCANCODE_KP_DIVIDE}, {"NUMMUL", SDL_SCANCODE_KP_MULTIPLY},
            {"NUMADD", SDL_SCANCODE_KP_PLUS}, {"NUMSUB", SDL_SCANCODE_KP_MINUS},
            {"NUM0", SDL_SCANCODE_KP_0},
        };
        // Relies on SDL's scancodes running in order for KP_1..KP_9, F1..F12, A..Z and 1..9. The
        // digit 0 comes after 9 there, so it is set on its own.
        for (int i = 1; i <= 9; ++i) keys["NUM" + std::to_string(i)] = SDL_SCANCODE_KP_1 + (i - 1);
        for (int i = 1; i <= 12; ++i) keys["F" + std::to_string(i)] = SDL_SCANCODE_F1 + (i - 1);
        for (char c = 'A'; c <= 'Z'; ++c) keys[std::string(1, c)] = SDL_SCANCODE_A + (c - 'A');
        keys["0"] = SDL_SCANCODE_0;
        for (char c = '1'; c <= '9'; ++c) keys[std::string(1, c)] = SDL_SCANCODE_1 + (c - '1');
        return keys;
    }();
    const auto it = kKeys.find(name);
    // 0 is SDL_SCANCODE_UNKNOWN, which ParseKeyStroke takes to mean "no such key".
    return it == kKeys.end() ? 0 : it->second;
}

// The first word is the key, and the rest are modifiers in any order, each at most once. For
// example, "RETURN alt" gives the Return scancode with alt set.
KeyStrokeParse ParseKeyStroke(const std::vector<std::string>& words) {
    static const char* const kKeyWords = "key takes NAME [ctrl] [shift] [alt] [quick]";
    KeyStrokeParse parse;
    if (words.empty()) {
        parse.error = kKeyWords;
        return parse;
    }
    parse.stroke.scancode = ScancodeForKey(words[0]);
    if (!parse.stroke.scancode) {
        parse.error = "unknown key";
        return parse;
    }
    for (std::size_t i = 1; i < words.size(); ++i) {
        // Points at the flag the word names, or null for an unknown word.
        bool* held = words[i] == "ctrl"    ? &parse.stroke.ctrl
                     : words[i] == "shift" ? &parse.stroke.shift
                     : words[i] == "alt"   ? &parse.stroke.alt
                     : words[i] == "quick" ? &parse.stroke.quick
                                           : nullptr;
        if (!held) {
            parse.error = "unknown modifier \"" + words[i] + "\", " + kKeyWords;
            return parse;
        }
        // A modifier already set means the word came twice.
        if (*held) {
            parse.error = "key holds " + words[i] + " twice";
            return parse;
        }
        *held = true;
    }
    return parse;
}

// When both sides are numbers they compare as numbers, so "1.0" == "1" holds. Otherwise they
// compare as text. An unknown operator gives nothing.
std::optional<bool> Compare(const std::string& actual, const std::string& op, const std::string& expected) {
    double a = 0.0, e = 0.0;
    if (IsNumber(actual, &a) && IsNumber(expected, &e)) {
        if (op == "==") return a == e;
        if (op == "!=") return a != e;
        if (op == "<") return a < e;
        if (op == "<=") return a <= e;
        if (op == ">") return a > e;
        if (op == ">=") return a >= e;
        return std::nullopt;
    }
    if (op == "==") return actual == expected;
    if (op == "!=") return actual != expected;
    // Ordering on text is false, not an error, so such an expect fails.
    if (op == "<" || op == "<=" || op == ">" || op == ">=") return false;
    return std::nullopt;
}

std::string Growth(const std::string& now, const std::string& kept) {
    // An unmeasured side passes straight through.
    if (now == UNMEASURED || kept == UNMEASURED) return UNMEASURED;
    double n = 0.0, k = 0.0;
    // A kept value that is not a number or is not above zero gives "none"; the negated test also
    // catches NaN.
    if (!IsNumber(now, &n) || !IsNumber(kept, &k) || !(k > 0.0)) return "none";
    char text[32];
    // Three decimals of now over kept. For example, now "150" and kept "100" give "1.500".
    std::snprintf(text, sizeof text, "%.3f", n / k);
    return text;
}

std::optional<std::uint32_t> ParseColour(const std::string& text) {
    // Exactly six hex digits, in either case; the first is the highest. "FF8000" gives 0xFF8000.
    if (text.size() != 6) return std::nullopt;
    std::uint32_t v = 0;
    for (char c : text) {
        int d = -1;
        if (c >= '0' && c <= '9') d = c - '0';
        if (c >= 'a' && c <= 'f') d = c - 'a' + 10;
        if (c >= 'A' && c <= 'F') d = c - 'A' + 10;
        if (d < 0) return std::nullopt;
        v = v << 4 | static_cast<std::uint32_t>(d);
    }
    return v;
}

// Each line whose first non-blank text is key, then optional blanks, then '=' becomes "key =
// value", losing its indentation and any comment after it. "fontsize = 3" does not match the key
// "font", because the next character must be a blank or '='. A missing key is not added.
std::string SetKey(const std::string& text, const std::string& key, const std::string& value) {
    std::istringstream in(text);
    std::string out;
    for (std::string line; std::getline(in, line);) {
        const std::size_t first = line.find_first_not_of(" \t");
        if (first != std::string::npos && line.compare(first, key.size(), key) == 0) {
            const std::size_t rest = line.find_first_not_of(" \t", first + key.size());
            if (rest != std::string::npos && line[rest] == '=') line = key + " = " + value;
        }
        // Every line ends in "\n", so a text without a final newline gains one.
        out += line + "\n";
    }
    return out;
}

}  // namespace e2e
