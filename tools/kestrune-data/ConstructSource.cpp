/*
 * Turns the construction JSON source into a ConstructFile plus each screen's name in file order.
 * Parse walks the top object with small helpers, and each helper throws CProblem naming the
 * offending field path. ParseConstructSource turns either a JSON syntax error or the first
 * CProblem into a single message and resets *out, so a failed parse leaves an empty result.
 * Unknown keys are errors at the top level and in each screen entry.
 */
#include "ConstructSource.h"

#include <algorithm>
#include <iterator>
#include <nlohmann/json.hpp>
#include <set>

#include "KestruneFormats/ScreenTypes.h"

namespace {

using nlohmann::json;

// Maps one kind name in the source to its screen type. The tables are searched in order.
struct KindName {
    const char* name;
    u32 type;
};

// These are the kinds accepted in "levels". Their order is also the order the names appear in an
// unknown-kind message.
constexpr KindName kLevelKinds[] = {
    {"find-the-objects", SCREEN_TYPE_LEVEL_ZUB}, {"jigsaw", SCREEN_TYPE_LEVEL_JIGSAW},
    {"shoot", SCREEN_TYPE_LEVEL_SHOOT},          {"sliding", SCREEN_TYPE_LEVEL_SLIDING},
    {"match-three", SCREEN_TYPE_LEVEL_MATCH3},
};
// These are the kinds accepted in "close-ups".
constexpr KindName kTooltipKinds[] = {
    {"simple", SCREEN_TYPE_TOOLTIP_SIMPLE},
    {"inventory", SCREEN_TYPE_TOOLTIP_INVENTORY},
};

// The first problem found, with the field it is in.
class CProblem : public std::exception {
public:
    // The message is "FIELD: TEXT". ParseConstructSource adds the source name in front, giving
    // "SOURCE: FIELD: TEXT".
    CProblem(std::string field, std::string text) : m_Text(std::move(field) + ": " + std::move(text)) {}
    const char* what() const noexcept override { return m_Text.c_str(); }

private:
    std::string m_Text;
};

std::string Quoted(const std::string& s) { return "\"" + s + "\""; }

// Any key outside fields throws with its path. At the top level `where` is empty, so an unknown
// "colour" reads "colour: unknown field", while inside the third level it reads
// "levels[2].colour".
void OnlyFields(const json& object, const std::string& where, std::initializer_list<const char*> fields) {
    for (const auto& item : object.items()) {
        if (std::none_of(fields.begin(), fields.end(), [&](const char* f) { return item.key() == f; })) {
            throw CProblem(where.empty() ? item.key() : where + "." + item.key(), "unknown field");
        }
    }
}

// A missing key is reported under the bare key name, without a path.
const json& Field(const json& object, const char* name) {
    const auto it = object.find(name);
    if (it == object.end()) throw CProblem(name, "missing");
    return *it;
}

// The range is checked as i64, so hi = 0xFFFFFFFF fits and negative values fail instead of
// wrapping. For example, a build of -1 is refused and 4294967295 passes. Floats and strings fail
// is_number_integer.
u32 Number(const json& value, const std::string& field, u32 lo, u32 hi) {
    if (!value.is_number_integer() || value.get<i64>() < i64(lo) || value.get<i64>() > i64(hi)) {
        throw CProblem(field, "not a whole number from " + std::to_string(lo) + " to " + std::to_string(hi));
    }
    return static_cast<u32>(value.get<i64>());
}

// A pair [a, b] of whole numbers from lo to hi.
void Pair(const json& source, const char* name, u32 lo, u32 hi, u32 (&out)[2]) {
    const json& value = Field(source, name);
    if (!value.is_array() || value.size() != 2) throw CProblem(name, "not a pair [a, b]");
    // Element problems are named like "flags[1]".
    for (u32 i = 0; i < 2; ++i) out[i] = Number(value[i], std::string(name) + "[" + std::to_string(i) + "]", lo, hi);
}

// The accepted names are collected while searching so the error can list them. A non-string value
// never matches and is shown through dump(), as in "unknown kind 3 (simple, inventory)".
template <std::size_t N>
u32 KindType(const json& value, const std::string& field, const KindName (&kinds)[N]) {
    std::string names;
    for (const KindName& k : kinds) {
        if (value.is_string() && value.get<std::string>() == k.name) return k.type;
        names += std::string(names.empty() ? "" : ", ") + k.name;
    }
    const std::string shown = value.is_string() ? Quoted(value.get<std::string>()) : value.dump();
    throw CProblem(field, "unknown kind " + shown + " (" + names + ")");
}

// One screen list: [{"name": ..., "kind": ...}, ...] in file order. Names are
// unique over both lists (`taken`), as other sources name screens by them.
template <std::size_t N>
void ScreenList(const json& source, const char* list, u32 cap, const KindName (&kinds)[N],
                std::set<std::string>* taken, std::vector<std::string>* names, std::vector<u32>* types) {
    // An absent list is allowed and leaves no screens of that kind.
    const auto it = source.find(list);
    if (it == source.end()) return;
    if (!it->is_array()) throw CProblem(list, "not a list of screens");
    // The length cap is checked before any element is looked at.
    if (it->size() > cap) {
        throw CProblem(list, std::to_string(it->size()) + " screens, at most " + std::to_string(cap));
    }
    for (std::size_t i = 0; i < it->size(); ++i) {
        const std::string where = std::string(list) + "[" + std::to_string(i) + "]";
        const json& screen = (*it)[i];
        if (!screen.is_object()) throw CProblem(where, "not a screen {\"name\": ..., \"kind\": ...}");
        OnlyFields(screen, where, {"name", "kind"});
        const auto name = screen.find("name");
        if (name == screen.end() || !name->is_string() || name->get<std::string>().empty()) {
            throw CProblem(where + ".name", "not a name");
        }
        // `taken` is shared by both calls, so a level and a close-up cannot share a name. The
        // duplicate is reported at its second occurrence.
        if (!taken->insert(name->get<std::string>()).second) {
            throw CProblem(where + ".name", Quoted(name->get<std::string>()) + " names another screen too");
        }
        const auto kind = screen.find("kind");
        if (kind == screen.end()) throw CProblem(where + ".kind", "missing");
        // The name is pushed before KindType may throw, but *out is reset on every CProblem, so
        // uneven lists never reach the caller.
        names->push_back(name->get<std::string>());
        types->push_back(KindType(*kind, where + ".kind", kinds));
    }
}

void Parse(const json& source, const std::string* firstLevel, ConstructSource* out) {
    if (!source.is_object()) throw CProblem("(top)", "not an object");
    // These are the only top-level keys allowed. "levels", "close-ups" and "first-level" are
    // optional; the rest are required below.
    OnlyFields(source, "", {"levels", "close-ups", "build", "flags", "bonus-atlas", "more-games-atlas", "first-level"});
    ConstructFile& file = out->m_file;
    std::set<std::string> taken;
    // Levels are read before close-ups, so a name used in both lists is reported on the close-up.
    ScreenList(source, "levels", CONSTRUCT_MAX_LEVELS, kLevelKinds, &taken, &out->m_aLevelNames, &file.m_aLevelTypes);
    ScreenList(source, "close-ups", CONSTRUCT_MAX_TOOLTIPS, kTooltipKinds, &taken, &out->m_aTooltipNames,
               &file.m_aTooltipTypes);
    // "build" is required and may be any u32.
    file.m_nBuildNumber = Number(Field(source, "build"), "build", 0, 0xFFFFFFFF);
    u32 flags[2] = {};
    // Each flag must be 0 or 1 and is stored as a u8.
    Pair(source, "flags", 0, 1, flags);
    file.m_bFlag1 = static_cast<u8>(flags[0]);
    file.m_bFlag2 = static_cast<u8>(flags[1]);
    // Each atlas dimension must be from 1 to 65536.
    Pair(source, "bonus-atlas", 1, 65536, file.m_aBonusAtlasSize);
    Pair(source, "more-games-atlas", 1, 65536, file.m_aMoreGamesAtlasSize);

    // The first level comes from the argument if given, otherwise from the source's "first-level".
    // It is an error to leave it out when levels exist. With no levels and neither source,
    // m_nFirstLevel keeps the default from ConstructSource{}.
    std::string first;
    const auto given = source.find("first-level");
    if (firstLevel) {
        first = *firstLevel;
    } else if (given != source.end()) {
        if (!given->is_string()) throw CProblem("first-level", "not a name");
        first = given->get<std::string>();
    } else if (!out->m_aLevelNames.empty()) {
        throw CProblem("first-level", "missing (the source has levels)");
    } else {
        return;  // no level to start with
    }
    const auto& levels = out->m_aLevelNames;
    // The stored index is the name's place in the levels list. For example, levels ["intro",
    // "garden"] with first "garden" gives 1. Close-up names are not searched.
    const auto found = std::find(levels.begin(), levels.end(), first);
    if (found == levels.end()) throw CProblem("first-level", Quoted(first) + " is not a level");
    file.m_nFirstLevel = static_cast<u32>(std::distance(levels.begin(), found));
}

}  // namespace

bool ParseConstructSource(const std::string& text, const std::string& sourceName, const std::string* firstLevel,
                          ConstructSource* out, std::string* error) {
    *out = ConstructSource{};
    json source;
    try {
        // The syntax error message carries the JSON library's own text after "not JSON: ".
        source = json::parse(text);
    } catch (const json::parse_error& e) {
        *error = sourceName + ": not JSON: " + e.what();
        return false;
    }
    try {
        Parse(source, firstLevel, out);
    } catch (const CProblem& p) {
        *error = sourceName + ": " + p.what();
        *out = ConstructSource{};
        return false;
    }
    return true;
}
