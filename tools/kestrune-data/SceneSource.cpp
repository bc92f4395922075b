/*
 * Turns a scene's JSON source into a Scene, the scenes' in-memory form with the release parts the
 * game reads. LoadSceneSources runs first and gathers what names resolve against: picture recipes
 * by drawn file, the sound list, level and close-up names and types from the construction source,
 * and each language's string count. LoadScene then runs one CSceneReader pass over one file. The
 * pass takes the kind from the file's stem, rejects unknown keys, resolves object, sound, string
 * and level names to numbers, and fills the parts. Every fault throws a SourceError with file,
 * field path and problem, which LoadScene turns into one message; the ForEach functions load each
 * construction screen of one type.
 */
#include "SceneSource.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <map>
#include <set>
#include <utility>

#include <nlohmann/json.hpp>

#include "ConstructSource.h"
#include "Kestrune/levels/findobjects/ScreenLayeredLevelZub.h"
#include "KestruneFormats/ActionListStream.h"
#include "KestruneFormats/ScreenTypes.h"
#include "PictureRecipe.h"
#include "SceneMasks.h"
#include "StringTable.h"
#include "ToolArgs.h"

namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;

// A source is a few kilobytes; anything far larger is not one.
constexpr std::size_t kMaxSourceBytes = 1 << 20;
// The menus' and the timer's objects are drawn without records.
constexpr u32 kLabelsRecordZero = 0;
// An action list's reference to a close-up's object has this bit.
constexpr u32 kTooltipReference = 0x8000;
// The smallest match-three board the scenes write.
constexpr u32 kMatch3MinSide = 4;

// A faulty field: where it is and what is wrong; turned into the message at
// the top.
struct SourceError {
    // Empty when the problem carries no file of its own, as with a failed read or drawing; Message
    // then shows the problem alone.
    std::string file;
    // A dotted path with list indices, such as "level.records[2].find", or empty for the file as a
    // whole.
    std::string field;
    std::string problem;
};

// Compact JSON passed through Printable, so a message shows a list as [1,2] and a text in quotes.
std::string Shown(const json& value) { return vasktool::Printable(value.dump()); }

// A JSON value and its place in its file, for the messages.
class CField {
public:
    // The value is held by reference, so the json it views must outlive the CField; the
    // temporaries built for names below live only for the one expression that uses them.
    CField(const std::string& file, const std::string& where, const json& value)
        : m_File(file), m_Where(where), m_Value(value) {}

    // Throws, so callers write no return after a failed check; [[noreturn]] lets functions such as
    // ReadValue end on a Fail.
    [[noreturn]] void Fail(const std::string& problem) const { throw SourceError{m_File, m_Where, problem}; }
    const json& Value() const { return m_Value; }
    const std::string& Where() const { return m_Where; }
    const std::string& File() const { return m_File; }

    // False for lists, numbers and null, so an optional key asked of a non-object reads as absent;
    // ExpectObject reports the wrong type.
    bool Has(const char* key) const { return m_Value.is_object() && m_Value.contains(key); }
    // A missing key fails at the key's own path, for example "level.records" for "records" under
    // "level", with a null value to show.
    CField At(const char* key) const {
        if (!Has(key)) CField(m_File, Join(key), json()).Fail("missing");
        return CField(m_File, Join(key), m_Value.at(key));
    }
    // Callers keep i below Size(); json::at throws its own exception past the end, not a
    // SourceError.
    CField At(std::size_t i) const {
        return CField(m_File, m_Where + "[" + std::to_string(i) + "]", m_Value.at(i));
    }
    // For arrays and objects the element count; callers check the type first, since a scalar also
    // has a size.
    std::size_t Size() const { return m_Value.size(); }

    // Rejects any key outside `known`, so a misspelt field fails instead of being skipped; it
    // requires none of them, since required keys are asked for through At.
    void ExpectObject(std::initializer_list<const char*> known) const {
        if (!m_Value.is_object()) Fail("expected an object, found " + Shown(m_Value));
        for (const auto& item : m_Value.items()) {
            if (std::find_if(known.begin(), known.end(), [&](const char* k) { return item.key() == k; }) ==
                known.end())
                CField(m_File, Join(item.key().c_str()), item.value()).Fail("unknown field");
        }
    }
    void ExpectArray() const {
        if (!m_Value.is_array()) Fail("expected a list, found " + Shown(m_Value));
    }

    // Integers pass too, since is_number covers them; the 1e30 bound keeps the value well inside
    // the f32 range, so the cast cannot become infinite.
    f32 Float() const {
        if (!m_Value.is_number() || !std::isfinite(m_Value.get<double>()) ||
            std::fabs(m_Value.get<double>()) > 1e30)
            Fail("expected a number, found " + Shown(m_Value));
        return static_cast<f32>(m_Value.get<double>());
    }
    // Only JSON integers: 3.0 is refused as well as -1, and with max 0xFF the value 255 passes
    // while 256 fails.
    u32 Unsigned(u32 max = 0xFFFFFFFFu) const {
        if (!m_Value.is_number_integer() || m_Value.get<long long>() < 0 ||
            static_cast<unsigned long long>(m_Value.get<long long>()) > max)
            Fail("expected a whole number from 0 to " + std::to_string(max) + ", found " + Shown(m_Value));
        return static_cast<u32>(m_Value.get<long long>());
    }
    bool Bool() const {
        if (!m_Value.is_boolean()) Fail("expected true or false, found " + Shown(m_Value));
        return m_Value.get<bool>();
    }
    std::string String() const {
        if (!m_Value.is_string()) Fail("expected a text, found " + Shown(m_Value));
        return m_Value.get<std::string>();
    }
    // A list of `lo` to `hi` numbers.
    std::vector<f32> Floats(std::size_t lo, std::size_t hi) const {
        // Bounds the count first, then reads each element through Float so a bad one reports its
        // own path, e.g. "position[1]".
        if (!m_Value.is_array() || m_Value.size() < lo || m_Value.size() > hi)
            Fail("expected a list of " + (lo == hi ? std::to_string(lo) : std::to_string(lo) + " to " + std::to_string(hi)) +
                 " numbers, found " + Shown(m_Value));
        std::vector<f32> out;
        for (std::size_t i = 0; i < m_Value.size(); ++i) out.push_back(At(i).Float());
        return out;
    }

private:
    // At the root the key stands alone ("objects"); below it the path grows with dots
    // ("objects[0].name").
    std::string Join(const char* key) const { return m_Where.empty() ? key : m_Where + "." + key; }

    std::string m_File;
    std::string m_Where;
    // A reference into the parsed document, not a copy.
    const json& m_Value;
};

// "AARRGGBB", or "RRGGBB" for an opaque colour.
bool ParseColour(const std::string& text, u32* out) {
    // Six or eight hex digits only, checked before stoul, so stoul sees no other characters;
    // "FF0000" becomes 0xFFFF0000 with full alpha, "80FF0000" stays 0x80FF0000.
    if ((text.size() != 6 && text.size() != 8) || text.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
        return false;
    const u32 value = static_cast<u32>(std::stoul(text, nullptr, 16));
    *out = text.size() == 6 ? 0xFF000000u | value : value;
    return true;
}

// The read is capped at kMaxSourceBytes, and parsing without exceptions turns bad JSON into a
// discarded value instead of a throw.
json ReadJson(const std::string& path) {
    std::string text, error;
    // The read's own error text is the whole message, with no file or field added.
    if (!vasktool::ReadInputFile(path, &text, &error, kMaxSourceBytes)) throw SourceError{"", "", error};
    json doc = json::parse(text, nullptr, false);
    if (doc.is_discarded()) throw SourceError{path, "", "not valid JSON"};
    return doc;
}

// One pass over one source file into one Scene. It holds references to the path, the sources and
// the scene, so it lives only for the call that reads. m_Names, filled by ReadObjects, is the
// lookup every later part uses for object names.
class CSceneReader {
public:
    CSceneReader(const std::string& path, const SceneSources& sources, Scene* scene)
        : m_Path(path), m_Sources(sources), m_Scene(*scene) {}

    // Steps run in a fixed order: the stem gives the kind, the kind gives the allowed top keys,
    // and the objects (and their names) precede everything that names objects. ReadStart needs the
    // level's records and ReadArmed the close-up's action records, so each comes after the part
    // that makes them.
    void Read() {
        ReadScreenName();
        const json doc = ReadJson(m_Path);
        const CField root(m_Path, "", doc);
        switch (m_Scene.kind) {
            case SceneKind::Menu:
                root.ExpectObject({"background", "visible", "objects", "order", "layers", "fixed"});
                break;
            case SceneKind::Labels:
                root.ExpectObject({"background", "visible", "objects", "order", "records", "labels"});
                break;
            case SceneKind::Timer:
                root.ExpectObject({"background", "visible", "objects", "order", "text"});
                break;
            case SceneKind::Level:
            case SceneKind::Match3Level:
            case SceneKind::ShootLevel:
            case SceneKind::SlidingLevel:
            case SceneKind::JigsawLevel:
                root.ExpectObject({"background", "visible", "objects", "order", "level"});
                break;
            case SceneKind::FindLevel:
                root.ExpectObject({"background", "visible", "objects", "order", "level", "start"});
                break;
            case SceneKind::InventoryTooltip:
                root.ExpectObject({"background", "visible", "objects", "order", "close_up", "start"});
                break;
            case SceneKind::SimpleTooltip:
                root.ExpectObject({"background", "visible", "objects", "order", "close_up"});
                break;
        }
        ScreenPartHeader& header = m_Scene.release.part.m_header;
        // A scene without "visible" is visible.
        header.m_bVisible = root.Has("visible") ? (root.At("visible").Bool() ? 1 : 0) : 1;
        // Without "background" the sides are 1024 x 768.
        header.m_fBackgroundWidth = 1024.0f;
        header.m_fBackgroundHeight = 768.0f;
        if (root.Has("background")) {
            const CField size = root.At("background");
            const std::vector<f32> v = size.Floats(2, 2);
            // Zero and negative sides fail; the comparison is written negated so any value that is
            // not above 0 fails.
            if (!(v[0] > 0.0f) || !(v[1] > 0.0f)) size.Fail("the background's sides must be above 0");
            header.m_fBackgroundWidth = v[0];
            header.m_fBackgroundHeight = v[1];
        }
        // "objects" is required for every kind, and ReadOrder reads the object count this sets.
        ReadObjects(root.At("objects"));
        ReadOrder(root);
        if (m_Scene.kind == SceneKind::Menu) ReadMenu(root);
        if (m_Scene.kind == SceneKind::Labels) ReadLabels(root);
        if (m_Scene.kind == SceneKind::Timer) ReadTimer(root.At("text"));
        if (IsLevel(m_Scene.kind)) ReadLevel(root.At("level"));
        if (m_Scene.kind == SceneKind::FindLevel) ReadStart(root);
        if (IsTooltip(m_Scene.kind)) ReadCloseUp(root.At("close_up"));
        if (m_Scene.kind == SceneKind::InventoryTooltip) ReadArmed(root);
    }

private:
    void ReadScreenName() {
        // Both start as the file's stem, e.g. "menu_0" for menu_0.json; a named level or close-up
        // has its screen rewritten below.
        m_Scene.name = m_Scene.screen = fs::path(m_Path).stem().string();
        // The fixed names (menu_N, labels_0, timer_0, level_N) set the kind here and keep the stem
        // as the screen.
        if (SceneKindOf(m_Scene.screen, &m_Scene.kind)) return;
        const auto& names = m_Sources.levelNames;
        const auto it = std::find(names.begin(), names.end(), m_Scene.name);
        // Close-up names are tried only when the stem names no level, so a level wins over a
        // close-up of the same name.
        if (it == names.end() && ReadTooltipName()) return;
        if (it == names.end())
            throw SourceError{m_Path, "", "unknown screen " + vasktool::Printable(m_Scene.screen) +
                                              "; the scene files are menu_N, labels_0, timer_0, level_N and the "
                                              "levels and close-ups of game/construct.json by name"};
        // The position in levelNames also indexes levelTypes, the two lists loaded side by side
        // from the construction source.
        const std::size_t index = static_cast<std::size_t>(it - names.begin());
        const u32 type = m_Sources.levelTypes[index];
        if (type != SCREEN_TYPE_LEVEL_ZUB && type != SCREEN_TYPE_LEVEL_MATCH3 && type != SCREEN_TYPE_LEVEL_SHOOT &&
            type != SCREEN_TYPE_LEVEL_JIGSAW && type != SCREEN_TYPE_LEVEL_SLIDING)
            throw SourceError{m_Path, "", "level " + m_Scene.name + " is not of the kinds find-the-objects, "
                                          "match-three, shoot, jigsaw or sliding, the level kinds the scenes write"};
        // Find-the-objects, match-three and jigsaw map here; shoot and sliding both reach the last
        // arm, and sliding is set on the next line.
        m_Scene.kind = type == SCREEN_TYPE_LEVEL_ZUB      ? SceneKind::FindLevel
                       : type == SCREEN_TYPE_LEVEL_MATCH3 ? SceneKind::Match3Level
                       : type == SCREEN_TYPE_LEVEL_JIGSAW ? SceneKind::JigsawLevel
                                                          : SceneKind::ShootLevel;
        if (type == SCREEN_TYPE_LEVEL_SLIDING) m_Scene.kind = SceneKind::SlidingLevel;
        // The screen becomes the level's position in the construction, e.g. the third level is
        // "level_2"; ScreenReference and SceneLevelNumber read that number back.
        m_Scene.screen = "level_" + std::to_string(index);
    }

    // A close-up of the construction by name.
    bool ReadTooltipName() {
        // Matches the stem against the close-up names; a match sets the kind by the close-up's
        // type and the screen to "tooltip_N" by its position.
        const auto& names = m_Sources.tooltipNames;
        const auto it = std::find(names.begin(), names.end(), m_Scene.name);
        if (it == names.end()) return false;
        const std::size_t index = static_cast<std::size_t>(it - names.begin());
        // Any type other than the inventory close-up is read as a simple close-up.
        m_Scene.kind = m_Sources.tooltipTypes[index] == SCREEN_TYPE_TOOLTIP_INVENTORY ? SceneKind::InventoryTooltip
                                                                                       : SceneKind::SimpleTooltip;
        m_Scene.screen = "tooltip_" + std::to_string(index);
        return true;
    }

    // Two passes: the first checks each object's keys and records its name and index, the second
    // reads the objects in full, so a value such as "obj:NAME" can name an object that comes later
    // in the list.
    void ReadObjects(const CField& list) {
        list.ExpectArray();
        if (list.Size() == 0) list.Fail("a scene needs at least one object");
        if (list.Size() > SCREEN_MAX_OBJECTS) list.Fail("more than " + std::to_string(SCREEN_MAX_OBJECTS) + " objects");
        // names first: values may name any object of the scene
        for (std::size_t i = 0; i < list.Size(); ++i) {
            const CField object = list.At(i);
            // A find-the-objects level may not give "mask", since ReadTrailer sets every object's
            // mask index from the level's mask list; it alone may give "item_size".
            if (m_Scene.kind == SceneKind::FindLevel) {
                // the level's masks set the mask index
                object.ExpectObject({"name", "picture", "position", "reference", "quad", "rect", "parallax", "flags",
                                     "kind", "key", "header", "occluder", "occluder2", "kept", "hint_size",
                                     "tooltip", "animation", "item_size"});
            } else {
                object.ExpectObject({"name", "picture", "position", "reference", "quad", "rect", "parallax", "flags",
                                     "kind", "key", "header", "occluder", "occluder2", "kept", "mask", "hint_size",
                                     "tooltip", "animation"});
            }
            const CField name = object.At("name");
            const std::string text = name.String();
            if (text.empty()) name.Fail("an object needs a name");
            // Names are unique, and an object's index is its place in the list; ReadOrder, the
            // entry tables and every obj: reference use that index.
            if (!m_Names.emplace(text, static_cast<u32>(i)).second) name.Fail("a second object named " + text);
        }
        for (std::size_t i = 0; i < list.Size(); ++i) ReadObject(list.At(i));
        // Runs after the second pass, since it compares the records and pictures just read.
        if (m_Scene.kind == SceneKind::FindLevel) CheckSharedKeys(list);
        m_Scene.release.part.m_header.m_nObjectCount = static_cast<u32>(list.Size());
    }

    // The toolbar shows one entry for the objects of a kind that share a key,
    // with the first one's picture until the last is found: they must look
    // alike, or the entry would show an object already found.
    void CheckSharedKeys(const CField& list) const {
        // The first object seen for each (kind, key) pair: with objects 3 and 7 both of kind 1 and
        // key 5, object 7's picture is compared with object 3's.
        std::map<std::pair<u32, u32>, std::size_t> first;
        const auto& records = m_Scene.release.part.m_aObjects;
        for (std::size_t i = 0; i < records.size(); ++i) {
            const ScreenLayeredObject& r = records[i];
            // Only the kinds of objects to find, up to the bonus, have an entry.
            if (r.m_nKind > OBJECT_KIND_BONUS || !list.At(i).Has("key")) continue;
            const auto [it, added] = first.emplace(std::make_pair(r.m_nKind, r.m_nItemKey), i);
            const SceneObject& owner = m_Scene.objects[it->second];
            if (!added && m_Scene.objects[i].picture.texture != owner.picture.texture)
                list.At(i).At("picture").Fail(m_Scene.objects[i].name + " shares its key with " + owner.name +
                                              ", whose picture the toolbar shows for both: they need one picture");
        }
    }

    // Builds the object's tool-side data and its release record together, and pushes both at the
    // end so each index matches the name pass.
    void ReadObject(const CField& field) {
        SceneObject object;
        ScreenLayeredObject record;
        object.name = field.At("name").String();
        object.picture = ReadPicture(field.At("picture"));
        // Two or three numbers; with two, the third coordinate keeps the record's own value.
        const auto vec3 = [&](const char* key, f32* out) {
            const std::vector<f32> v = field.At(key).Floats(2, 3);
            for (std::size_t k = 0; k < v.size(); ++k) out[k] = v[k];
        };
        if (field.Has("position")) vec3("position", record.m_vPosition);
        // The reference copies the position before "reference" is read, so it defaults to wherever
        // "position" put the object.
        std::copy(record.m_vPosition, record.m_vPosition + 3, record.m_vReference);
        if (field.Has("reference")) vec3("reference", record.m_vReference);
        // Only the right and bottom of the quad default, to the picture's content size: a 200 x
        // 150 content ends the quad at 200, 150, and the first two corners keep SceneObject's
        // values.
        object.quad[2] = static_cast<f32>(object.picture.content[0]);
        object.quad[3] = static_cast<f32>(object.picture.content[1]);
        if (field.Has("quad")) ReadRect(field.At("quad"), object.quad);
        // The record's rect defaults to the quad, including a quad given in the source.
        std::copy(object.quad, object.quad + 4, record.m_aRect);
        if (field.Has("rect")) ReadRect(field.At("rect"), record.m_aRect);
        if (field.Has("parallax")) {
            const std::vector<f32> v = field.At("parallax").Floats(2, 2);
            record.m_fParallaxX = v[0];
            record.m_fParallaxY = v[1];
        }
        // Without "flags" an object is only visible; an empty list gives 0, a hidden object.
        record.m_nFlags = field.Has("flags") ? ReadFlags(field.At("flags")) : OBJECT_VISIBLE;
        // Absent byte fields are 0; given ones run from 0 to 255.
        const auto byte = [&](const char* key) { return field.Has(key) ? static_cast<u8>(field.At(key).Unsigned(0xFF)) : u8(0); };
        record.m_nHeader = byte("header");
        record.m_nOccluder = byte("occluder");
        record.m_nOccluder2 = byte("occluder2");
        record.m_nKept = byte("kept");
        // For find-the-objects levels ReadTrailer replaces this with the level's mask numbering.
        record.m_nMaskIndex = byte("mask");
        if (field.Has("kind")) record.m_nKind = field.At("kind").Unsigned();
        // Read through ReadValue, so a key can be a number or an obj:, snd: or str: name.
        if (field.Has("key")) record.m_nItemKey = ReadValue(field.At("key"));
        if (field.Has("hint_size")) record.m_fHintSize = field.At("hint_size").Float();
        if (field.Has("tooltip")) record.m_nLinkedTooltip = static_cast<u16>(field.At("tooltip").Unsigned(0xFFFF));
        if (field.Has("animation")) ReadAnimation(field.At("animation"), &object);
        // The item size defaults to the quad's sides: a quad [10, 20, 110, 70] gives 100 x 50.
        object.itemSize[0] = object.quad[2] - object.quad[0];
        object.itemSize[1] = object.quad[3] - object.quad[1];
        if (field.Has("item_size")) {
            const CField size = field.At("item_size");
            const std::vector<f32> v = size.Floats(2, 2);
            if (!(v[0] > 0.0f) || !(v[1] > 0.0f)) size.Fail("an item's sides must be above 0");
            object.itemSize[0] = v[0];
            object.itemSize[1] = v[1];
        }
        // Pushed together, so m_Scene.objects[i] and m_aObjects[i] describe the same object.
        m_Scene.objects.push_back(std::move(object));
        m_Scene.release.part.m_aObjects.push_back(record);
    }

    // Strictly increasing corners: [0, 0, 0, 10] fails, as left is not below right.
    static void ReadRect(const CField& field, f32* out) {
        const std::vector<f32> v = field.Floats(4, 4);
        if (!(v[0] < v[2]) || !(v[1] < v[3])) field.Fail("expected [left, top, right, bottom] with left < right and top < bottom");
        std::copy(v.begin(), v.end(), out);
    }

    // The named bits are ORed, so a repeated name changes nothing and the order does not matter.
    static u32 ReadFlags(const CField& field) {
        static const std::map<std::string, u32> kFlags = {
            {"visible", OBJECT_VISIBLE},       {"unlocked", OBJECT_UNLOCKED},
            {"tooltip_unlocked", OBJECT_TOOLTIP_UNLOCKED}, {"fading_in", OBJECT_FADING_IN},
            {"fading_out", OBJECT_FADING_OUT}, {"negative", OBJECT_NEGATIVE},
            {"interface", OBJECT_INTERFACE}};
        field.ExpectArray();
        u32 flags = 0;
        for (std::size_t i = 0; i < field.Size(); ++i) {
            const CField flag = field.At(i);
            const auto it = kFlags.find(flag.String());
            if (it == kFlags.end())
                flag.Fail("unknown flag " + Shown(flag.Value()) +
                          "; expected visible, unlocked, tooltip_unlocked, fading_in, fading_out, negative or interface");
            flags |= it->second;
        }
        return flags;
    }

    // Tracks are keyed by modifier type, and the loop walks the known track names rather than the
    // JSON, since ExpectObject has already refused others.
    void ReadAnimation(const CField& field, SceneObject* object) {
        static const std::map<std::string, u32> kTracks = {{"scale", MODIFIER_SCALE},
                                                           {"position", MODIFIER_POSITION},
                                                           {"rotation", MODIFIER_ROTATION},
                                                           {"alpha", MODIFIER_DIRECT_ALPHA},
                                                           {"color", MODIFIER_DIRECT_COLOR}};
        field.ExpectObject({"scale", "position", "rotation", "alpha", "color"});
        for (const auto& [name, type] : kTracks) {
            if (!field.Has(name.c_str())) continue;
            const CField frames = field.At(name.c_str());
            frames.ExpectArray();
            if (frames.Size() == 0) frames.Fail("a track needs at least one frame");
            // Position and rotation frames carry three values, scale, alpha and colour one.
            const bool vector = type == MODIFIER_POSITION || type == MODIFIER_ROTATION;
            for (std::size_t f = 0; f < frames.Size(); ++f) {
                const CField frame = frames.At(f);
                const std::size_t values = vector ? 3 : 1;
                // E.g. [0.5, 1, 2, 3] for a position frame, or [0.25, "80FF0000"] for a colour
                // frame.
                if (!frame.Value().is_array() || frame.Size() != 1 + values)
                    frame.Fail("expected [duration, " + std::string(vector ? "x, y, z" : type == MODIFIER_DIRECT_COLOR ? "\"AARRGGBB\"" : "value") + "]");
                ValueFrame value;
                // Index 0 is written as std::size_t(0) because a bare 0 could also convert to
                // const char*, which would make the At call ambiguous.
                value.duration = frame.At(std::size_t(0)).Float();
                // A duration must be above 0.
                if (!(value.duration > 0.0f)) frame.At(std::size_t(0)).Fail("a frame's duration must be above 0");
                if (type == MODIFIER_DIRECT_COLOR) {
                    const CField colour = frame.At(1);
                    if (!ParseColour(colour.String(), &value.colour)) colour.Fail("expected a colour \"AARRGGBB\"");
                } else {
                    for (std::size_t k = 0; k < values; ++k) value.value[k] = frame.At(1 + k).Float();
                }
                object->tracks[type].push_back(value);
            }
        }
    }

    // The picture name is the file a recipe draws, as gathered by LoadSceneSources; the recipe is
    // read and drawn on each call, and the canvas is shared by every copy of the returned picture.
    ScenePicture ReadPicture(const CField& field) const {
        const std::string name = field.String();
        const auto it = m_Sources.recipes.find(name);
        if (it == m_Sources.recipes.end())
            field.Fail("no recipe in " + (fs::path(m_Sources.dataDir) / "pictures").string() + " draws " +
                       vasktool::Printable(name));
        std::string text, error;
        PictureRecipe recipe;
        if (!vasktool::ReadInputFile(it->second, &text, &error, kMaxSourceBytes) ||
            !DrawPictureRecipe(it->second, text, &recipe, &error))
            throw SourceError{"", "", error};
        ScenePicture picture;
        picture.texture = recipe.file;
        picture.size[0] = recipe.width;
        picture.size[1] = recipe.height;
        picture.content[0] = recipe.contentWidth;
        picture.content[1] = recipe.contentHeight;
        picture.colour = recipe.colour;
        picture.canvas = std::make_shared<const vasktool::Canvas>(std::move(recipe.canvas));
        return picture;
    }

    // Looks up a name from the name pass; every obj: value, order entry and object field goes
    // through here.
    u32 ObjectIndex(const CField& field) const {
        const std::string name = field.String();
        const auto it = m_Names.find(name);
        if (it == m_Names.end()) field.Fail("unknown object " + vasktool::Printable(name));
        return it->second;
    }

    // A number, or a name resolved to one.
    u32 ReadValue(const CField& field) const {
        if (field.Value().is_number()) return field.Unsigned();
        const std::string text = field.String();
        // The name is wrapped in a temporary json so the failure names the field being read rather
        // than an empty path.
        if (text.rfind("obj:", 0) == 0) return ObjectIndex(CField(field.File(), field.Where(), json(text.substr(4))));
        if (text.rfind("snd:", 0) == 0) {
            const std::string name = text.substr(4);
            const auto& sounds = m_Sources.sounds;
            for (std::size_t i = 0; i < sounds.size(); ++i) {
                const std::string& s = sounds[i];
                // A sound matches by its whole list entry or by its stem, so "snd:door" finds
                // "door.ogg"; the first match wins, and its place in the list is the value.
                if (s == name || fs::path(s).stem().string() == name) return static_cast<u32>(i);
            }
            field.Fail("unknown sound " + vasktool::Printable(name) + " (not in data/sounds/sounds.list)");
        }
        if (text.rfind("str:", 0) == 0) {
            u32 number = 0;
            // The string number runs from 0 to 0xFFFFFFFE.
            if (!vasktool::ParseNumber(text.substr(4), 0, 0xFFFFFFFEu, &number))
                field.Fail("expected str:N with a string number, found " + vasktool::Printable(text));
            for (std::size_t l = 0; l < m_Sources.languages.size(); ++l) {
                // The number must exist in every language, or the message names the first language
                // that lacks it.
                if (number >= m_Sources.stringCounts[l])
                    field.Fail("string " + std::to_string(number) + " is missing in " + m_Sources.languages[l]);
            }
            return number;
        }
        field.Fail("expected a number, obj:NAME, snd:NAME or str:N, found " + vasktool::Printable(text));
    }

    // Without "order" the draw order is 0, 1, ... n-1; with it, one object name per object, e.g.
    // ["sky", "tree"] puts sky first.
    void ReadOrder(const CField& root) {
        const u32 n = m_Scene.release.part.m_header.m_nObjectCount;
        std::vector<u16>& order = m_Scene.release.part.m_aOrder;
        if (!root.Has("order")) {
            for (u32 i = 0; i < n; ++i) order.push_back(static_cast<u16>(i));
            return;
        }
        const CField list = root.At("order");
        list.ExpectArray();
        if (list.Size() != n) list.Fail("expected one name per object (" + std::to_string(n) + ")");
        for (std::size_t i = 0; i < list.Size(); ++i) order.push_back(static_cast<u16>(ObjectIndex(list.At(i))));
    }

    // "layers" is required for a menu and may have at most as many entries as there are objects;
    // each layer must name the object at its own position.
    void ReadMenu(const CField& root) {
        const CField layers = root.At("layers");
        layers.ExpectArray();
        if (layers.Size() > m_Scene.objects.size()) layers.Fail("more layers than objects");
        for (std::size_t i = 0; i < layers.Size(); ++i) {
            const CField layer = layers.At(i);
            layer.ExpectObject({"object", "group_a", "group_b", "zoom", "parallax"});
            MenuLayerRecord record;
            const CField object = layer.At("object");
            record.m_nObject = ObjectIndex(object);
            // the game takes some tracks by layer position, others by object
            if (record.m_nObject != i)
                object.Fail("layer " + std::to_string(i) + " must be object " + std::to_string(i) + " (" +
                            m_Scene.objects[i].name + ")");
            // Group flags are false unless given.
            record.m_bGroupA = layer.Has("group_a") && layer.At("group_a").Bool();
            record.m_bGroupB = layer.Has("group_b") && layer.At("group_b").Bool();
            if (layer.Has("zoom")) record.m_fZoomFactor = layer.At("zoom").Float();
            // A layer's parallax starts as its object's parallax and may be overridden by the
            // layer's own "parallax".
            const ScreenLayeredObject& o = m_Scene.release.part.m_aObjects[record.m_nObject];
            record.m_fParallaxX = o.m_fParallaxX;
            record.m_fParallaxY = o.m_fParallaxY;
            if (layer.Has("parallax")) {
                const std::vector<f32> v = layer.At("parallax").Floats(2, 2);
                record.m_fParallaxX = v[0];
                record.m_fParallaxY = v[1];
            }
            m_Scene.release.menu.m_aLayers.push_back(record);
        }
        // "fixed" is optional; each entry names one object.
        if (!root.Has("fixed")) return;
        const CField fixed = root.At("fixed");
        fixed.ExpectArray();
        for (std::size_t i = 0; i < fixed.Size(); ++i) {
            const CField entry = fixed.At(i);
            entry.ExpectObject({"object"});
            MenuFixedRecord record;
            record.m_nObject = ObjectIndex(entry.At("object"));
            m_Scene.release.menu.m_aFixed.push_back(record);
        }
    }

    // A record's entries by object name; objects not named get state 0 and no list.
    std::unique_ptr<ScreenEntryTable> ReadEntryTable(const CField& record) const {
        if (!record.Value().is_object()) record.Fail("expected an object of entries by object name, or null");
        auto table = std::make_unique<ScreenEntryTable>(m_Scene.objects.size());
        for (const auto& item : record.Value().items()) {
            const CField entry(record.File(), record.Where() + "." + item.key(), item.value());
            const u32 object = ObjectIndex(CField(record.File(), entry.Where(), json(item.key())));
            entry.ExpectObject({"state", "list"});
            ScreenObjectEntry& e = (*table)[object];
            if (entry.Has("state")) e.m_nState = static_cast<u8>(entry.At("state").Unsigned(0xFF));
            if (entry.Has("list")) {
                const CField list = entry.At("list");
                list.ExpectArray();
                // A list holds at most 65535 values, each read through ReadValue, so it can mix
                // numbers and obj:, snd: and str: names.
                if (list.Size() > 0xFFFF) list.Fail("more than 65535 values");
                for (std::size_t k = 0; k < list.Size(); ++k) e.m_aList.push_back(ReadValue(list.At(k)));
            }
        }
        return table;
    }

    // Each record is either null, giving no table, or an object of entries; record 0 must be an
    // object, and the list's length is the record count, null records included.
    void ReadLabels(const CField& root) {
        const CField records = root.At("records");
        records.ExpectArray();
        if (records.Size() == 0 || records.Value()[0].is_null())
            records.Fail("the labels need record 0 with its entries (the labels' companions)");
        if (records.Size() > SCREEN_MAX_RECORDS) records.Fail("more than " + std::to_string(SCREEN_MAX_RECORDS) + " records");
        const std::size_t n = m_Scene.objects.size();
        for (std::size_t r = 0; r < records.Size(); ++r) {
            const CField record = records.At(r);
            if (record.Value().is_null()) {
                // A null record keeps an empty pointer in the record table list, keeping the list
                // index equal to the record number.
                m_Scene.release.part.m_aRecordTables.emplace_back();
                continue;
            }
            m_Scene.release.part.m_aRecordTables.push_back(ReadEntryTable(record));
        }
        m_Scene.release.part.m_header.m_nRecordCount = static_cast<u32>(records.Size());

        const CField labels = root.At("labels");
        labels.ExpectArray();
        for (std::size_t i = 0; i < labels.Size(); ++i) {
            const CField label = labels.At(i);
            label.ExpectObject({"object", "kind", "margin", "band", "anchor"});
            LabelRecord record;
            record.m_nObject = ObjectIndex(label.At("object"));
            // The kind runs from 0 to LABEL_KIND_COUNT - 1.
            if (label.Has("kind")) record.m_nKind = label.At("kind").Unsigned(LABEL_KIND_COUNT - 1);
            if (label.Has("margin")) record.m_nMargin = static_cast<u16>(label.At("margin").Unsigned(0xFFFF));
            record.m_bBand = label.Has("band") && label.At("band").Bool();
            if (label.Has("anchor")) {
                const std::vector<f32> v = label.At("anchor").Floats(2, 3);
                record.m_fX = v[0];
                record.m_fY = v[1];
                // The third anchor value is taken only when given; with two, z keeps the record's
                // own value.
                if (v.size() == 3) record.m_fZ = v[2];
            }
            m_Scene.release.labels.push_back(record);
        }
        // companions are drawn through record 0's entry of the label's object
        const ScreenEntryTable& zero = *m_Scene.release.part.m_aRecordTables[kLabelsRecordZero];
        for (const ScreenObjectEntry& e : zero) {
            for (u32 v : e.m_aList) {
                if (v >= n) records.At(kLabelsRecordZero).Fail("record 0 lists " + std::to_string(v) + ", not an object");
            }
        }
    }

    // The allowed keys depend on the kind: each mini-game level allows its own part's key beside
    // start, exits and records.
    void ReadLevel(const CField& field) {
        if (m_Scene.kind == SceneKind::FindLevel)
            field.ExpectObject({"start", "exits", "records", "find"});
        else if (m_Scene.kind == SceneKind::Match3Level)
            field.ExpectObject({"start", "exits", "records", "match_three"});
        else if (m_Scene.kind == SceneKind::ShootLevel)
            field.ExpectObject({"start", "exits", "records", "shoot"});
        else if (m_Scene.kind == SceneKind::SlidingLevel)
            field.ExpectObject({"start", "exits", "records", "sliding"});
        else if (m_Scene.kind == SceneKind::JigsawLevel)
            field.ExpectObject({"start", "exits", "records", "jigsaw"});
        else
            field.ExpectObject({"start", "exits", "records"});
        LevelPart& level = m_Scene.release.level;
        if (field.Has("exits")) {
            const CField exits = field.At("exits");
            exits.ExpectArray();
            if (exits.Size() > LEVEL_MAX_EXITS) exits.Fail("more than " + std::to_string(LEVEL_MAX_EXITS) + " exits");
            for (std::size_t i = 0; i < exits.Size(); ++i) {
                const CField exit = exits.At(i);
                exit.ExpectObject({"object", "level"});
                const CField target = exit.At("level");
                // An exit's level is a name looked up in the construction, or a plain whole
                // number.
                const u32 to = target.Value().is_string() ? static_cast<u32>(Target(target, true, 0)) : target.Unsigned();
                // Exits are read before the records, as each record sizes its exit sounds by them.
                level.m_aExits.push_back({ObjectIndex(exit.At("object")), to});
            }
        }
        const CField records = field.At("records");
        records.ExpectArray();
        // A level needs between one and SCREEN_MAX_RECORDS records.
        if (records.Size() == 0) records.Fail("a level needs at least one record");
        if (records.Size() > SCREEN_MAX_RECORDS) records.Fail("more than " + std::to_string(SCREEN_MAX_RECORDS) + " records");
        for (std::size_t r = 0; r < records.Size(); ++r) {
            // A record's data and its table slot are appended in step, so record r's table is
            // m_aRecordTables[r].
            level.m_aRecords.emplace_back();
            m_Scene.release.part.m_aRecordTables.emplace_back();
            ReadLevelRecord(records.At(r), &level.m_aRecords.back(), &m_Scene.release.part.m_aRecordTables.back());
        }
        m_Scene.release.part.m_header.m_nRecordCount = static_cast<u32>(records.Size());
        // The start record must be one of the level's records: with 3 records, 0 to 2.
        if (field.Has("start")) level.m_nStartRecord = field.At("start").Unsigned(static_cast<u32>(records.Size() - 1));
        // The mini-game parts come after the records, as their targets are bounded by the record
        // count and their per-record parts are read from each record.
        if (m_Scene.kind == SceneKind::Match3Level) ReadMatch3(field);
        if (m_Scene.kind == SceneKind::ShootLevel) ReadShoot(field);
        if (m_Scene.kind == SceneKind::SlidingLevel) ReadSliding(field);
        if (m_Scene.kind == SceneKind::JigsawLevel) ReadJigsaw(field);
        // The rest of this method belongs to find-the-objects levels alone.
        if (m_Scene.kind != SceneKind::FindLevel) return;
        for (std::size_t r = 0; r < records.Size(); ++r) {
            const CField record = records.At(r);
            m_Scene.release.zub.m_aRecords.emplace_back();
            // One extra zoom per record, 0 unless the record's "find" gives one.
            m_Scene.extraZoom.push_back(0.0f);
            // the scene's play reads every record's entries
            if (!m_Scene.release.part.m_aRecordTables[r]) {
                if (record.Has("entries")) record.At("entries").Fail("a find-the-objects record needs its entries");
                m_Scene.release.part.m_aRecordTables[r] = std::make_unique<ScreenEntryTable>(m_Scene.objects.size());
            }
            const auto& table = *m_Scene.release.part.m_aRecordTables[r];
            for (std::size_t o = 0; o < table.size(); ++o) {
                for (u32 v : table[o].m_aList) {
                    // Only the low 16 bits of a chained value must name an object: with 5 objects,
                    // 0x00030002 passes since 2 is below 5.
                    if ((v & 0xFFFF) >= table.size())
                        record.At("entries").Fail(m_Scene.objects[o].name + " chains " + std::to_string(v) +
                                                  ", not an object");
                }
            }
            ZubRecordPart& part = m_Scene.release.zub.m_aRecords.back();
            // The per-object tables are sized before "find" is read, as its object lists mark them
            // by index.
            DefaultZubRecord(&part);
            if (record.Has("find")) ReadFindRecord(record.At("find"), &part, &m_Scene.extraZoom.back());
        }
        // Read even without "find", as the trailer holds every object's item size.
        ReadTrailer(field);
    }

    // The mini-game parts -------------------------------------------------

    // {"record": -1, "level": -1}: where the goal leads.
    void ReadNext(const CField& parent, u32 records, i32* record, i32* level) const {
        if (!parent.Has("next")) return;
        const CField next = parent.At("next");
        next.ExpectObject({"record", "level"});
        if (next.Has("record")) *record = Target(next.At("record"), false, records);
        if (next.Has("level")) *level = Target(next.At("level"), true, records);
    }
    // Any JSON integer within the 32-bit signed range, negatives included.
    static i32 Signed(const CField& field) {
        const json& v = field.Value();
        if (!v.is_number_integer() || v.get<long long>() < INT32_MIN || v.get<long long>() > INT32_MAX)
            field.Fail("expected a whole number, found " + Shown(v));
        return static_cast<i32>(v.get<long long>());
    }
    // [a, b] of bytes.
    static void BytePair(const CField& field, u8* a, u8* b) {
        if (!field.Value().is_array() || field.Size() != 2) field.Fail("expected a list of 2 whole numbers, found " + Shown(field.Value()));
        *a = static_cast<u8>(field.At(std::size_t(0)).Unsigned(0xFF));
        *b = static_cast<u8>(field.At(std::size_t(1)).Unsigned(0xFF));
    }
    // "counter" is required: the counter's x and y.
    static void Counter(const CField& part, f32* x, f32* y) {
        const std::vector<f32> p = part.At("counter").Floats(2, 2);
        *x = p[0];
        *y = p[1];
    }
    // Each record's own part of a mini-game level: the one under `key`, required.
    template <class Each>
    void ForEachRecordPart(const CField& level, const char* key, Each each) const {
        const CField records = level.At("records");
        for (std::size_t r = 0; r < records.Size(); ++r) each(records.At(r).At(key));
    }

    // The part names the frame and board objects and the counter place, and each record then
    // supplies its own board rules under "match_three".
    void ReadMatch3(const CField& level) {
        const CField part = level.At("match_three");
        part.ExpectObject({"frame", "board", "counter"});
        Match3Part& out = m_Scene.release.match3;
        out.m_nFrameObject = ObjectIndex(part.At("frame"));
        out.m_nBoardObject = ObjectIndex(part.At("board"));
        Counter(part, &out.m_fCounterX, &out.m_fCounterY);
        ForEachRecordPart(level, "match_three", [&](const CField& field) {
            out.m_aRecords.emplace_back();
            ReadMatch3Record(field, &out.m_aRecords.back());
        });
    }

    // "atlas", "board", "kinds" and "goal" are required; the other fields keep the record's values
    // when absent.
    void ReadMatch3Record(const CField& field, Match3RecordPart* r) const {
        field.ExpectObject({"atlas", "board", "kinds", "first_kind", "modes", "selected_colour", "texture",
                            "show_board", "hint_particle", "hint_delay", "next", "points", "goal", "help_number",
                            "popup_seconds", "release_sound", "goal_sound", "match_sound", "hint_reward"});
        const u32 records = m_Scene.release.part.m_header.m_nRecordCount;
        BytePair(field.At("atlas"), &r->m_nAtlasColumns, &r->m_nAtlasRows);
        BytePair(field.At("board"), &r->m_nColumns, &r->m_nRows);
        // the dealing and the hint's search are made for boards of four cells a line or more
        if (r->m_nColumns < kMatch3MinSide || r->m_nRows < kMatch3MinSide)
            field.At("board").Fail("a board needs at least " + std::to_string(kMatch3MinSide) + " x " +
                                   std::to_string(kMatch3MinSide) + " cells");
        r->m_nKindCount = static_cast<u8>(field.At("kinds").Unsigned(0xFF));
        if (r->m_nKindCount < MATCH3_MIN_KINDS)
            field.At("kinds").Fail("a board needs at least " + std::to_string(MATCH3_MIN_KINDS) + " kinds");
        // Only 0 is accepted for "first_kind".
        if (field.Has("first_kind") && field.At("first_kind").Unsigned(0xFF) != 0)
            field.At("first_kind").Fail("the kinds start at picture 0");
        // The product is taken in u32 so 255 x 255 does not wrap; a 4 x 2 atlas allows at most 8
        // kinds.
        if (u32(r->m_nKindCount) > u32(r->m_nAtlasColumns) * r->m_nAtlasRows)
            field.At("kinds").Fail(std::to_string(r->m_nKindCount) + " kinds, more than the atlas's " +
                                   std::to_string(u32(r->m_nAtlasColumns) * r->m_nAtlasRows) + " pictures");
        if (field.Has("modes")) {
            // The mode bits are ORed: ["rotate", "swap"] gives 1 | 4 = 5.
            static const std::map<std::string, u8> kModes = {{"rotate", 1}, {"one_cell", 2}, {"swap", 4}};
            const CField modes = field.At("modes");
            modes.ExpectArray();
            for (std::size_t k = 0; k < modes.Size(); ++k) {
                // A mode that is not a text is looked up as the empty string, which no mode has,
                // so it fails with the value shown.
                const auto it = kModes.find(modes.At(k).Value().is_string() ? modes.At(k).String() : std::string());
                if (it == kModes.end())
                    modes.At(k).Fail("unknown mode " + Shown(modes.At(k).Value()) + "; expected rotate, one_cell or swap");
                r->m_nModeFlags |= it->second;
            }
        }
        if (field.Has("selected_colour") && !ParseColour(field.At("selected_colour").String(), &r->m_nSelectedColor))
            field.At("selected_colour").Fail("expected a colour AARRGGBB or RRGGBB");
        if (field.Has("texture")) ReadName(field.At("texture"), field.At("texture").String(), r->m_szTilesTexture);
        // The board object is hidden unless "show_board" is true.
        r->m_bShowBoardObject = field.Has("show_board") && field.At("show_board").Bool() ? 1 : 0;
        if (field.Has("hint_particle")) r->m_nHintParticule = static_cast<u8>(field.At("hint_particle").Unsigned(0xFF));
        if (field.Has("hint_delay")) r->m_fHintDelay = field.At("hint_delay").Float();
        ReadNext(field, records, &r->m_nNextRecord, &r->m_nNextLevel);
        if (field.Has("points")) r->m_nPointsPerCell = field.At("points").Unsigned();
        r->m_nGoal = field.At("goal").Unsigned();
        if (field.Has("help_number")) r->m_nHelpNumber = field.At("help_number").Unsigned();
        if (field.Has("popup_seconds")) r->m_fPopupSeconds = field.At("popup_seconds").Float();
        // Each absent sound is LEVEL_SOUND_NONE.
        r->m_nReleaseSound = ReadSound(field, "release_sound");
        r->m_nGoalSound = ReadSound(field, "goal_sound");
        r->m_nMatchSound = ReadSound(field, "match_sound");
        if (field.Has("hint_reward")) r->m_nHintReward = static_cast<u16>(field.At("hint_reward").Unsigned(0xFFFF));
    }

    // The part names the frame and board objects, and each record supplies its board under
    // "jigsaw".
    void ReadJigsaw(const CField& level) {
        const CField part = level.At("jigsaw");
        part.ExpectObject({"frame", "board"});
        JigsawPart& out = m_Scene.release.jigsaw;
        out.m_nFrameObject = ObjectIndex(part.At("frame"));
        out.m_nBoardObject = ObjectIndex(part.At("board"));
        ForEachRecordPart(level, "jigsaw", [&](const CField& field) {
            out.m_aRecords.emplace_back();
            ReadJigsawRecord(field, &out.m_aRecords.back());
        });
    }

    // A list of masked indices below `count` made a mask of that length.
    static std::vector<u8> JigsawMask(const CField& parent, const char* key, u32 count) {
        // One byte per index, 0 unless listed: a count of 4 with [1, 3] gives 0, 1, 0, 1; a
        // repeated index just sets its byte again.
        std::vector<u8> mask(count, 0);
        if (!parent.Has(key)) return mask;
        const CField list = parent.At(key);
        list.ExpectArray();
        for (std::size_t k = 0; k < list.Size(); ++k) mask[list.At(k).Unsigned(count - 1)] = 1;
        return mask;
    }

    // "board" is required; a board that yields no pieces fails before any mask is sized by it.
    void ReadJigsawRecord(const CField& field, JigsawRecordPart* r) const {
        field.ExpectObject({"board", "hidden_columns", "hidden_rows", "hidden_pieces", "gap", "modes",
                            "selected_colour", "scramble_moves", "texture", "back_texture", "show_board", "next",
                            "move_sound", "solved_sound", "hint_reward"});
        const u32 records = m_Scene.release.part.m_header.m_nRecordCount;
        BytePair(field.At("board"), &r->m_nColumns, &r->m_nRows);
        const u32 pieces = JigsawPieceCount(*r);
        if (pieces == 0) field.At("board").Fail("a board needs at least one column and one row");
        r->m_aColumnMask = JigsawMask(field, "hidden_columns", r->m_nColumns);
        r->m_aRowMask = JigsawMask(field, "hidden_rows", r->m_nRows);
        // the pieces left out of the end panel by position (row x columns + column)
        r->m_aMaskB = JigsawMask(field, "hidden_pieces", pieces);
        // Mask A is all zeros; no source field sets it.
        r->m_aMaskA.assign(pieces, 0);
        // A null or absent gap keeps the record's gap; a given one must be below the piece count.
        if (field.Has("gap") && !field.At("gap").Value().is_null())
            r->m_nGapPiece = static_cast<u16>(field.At("gap").Unsigned(pieces - 1));
        if (field.Has("modes")) {
            static const std::map<std::string, u16> kModes = {
                {"drag", JIGSAW_MODE_DRAG},      {"horizontal", JIGSAW_MODE_HORIZONTAL},
                {"vertical", JIGSAW_MODE_VERTICAL}, {"line_turn", JIGSAW_MODE_LINE_TURN},
                {"swap", JIGSAW_MODE_SWAP},      {"turn", JIGSAW_MODE_TURN},
                {"flip", JIGSAW_MODE_FLIP}};
            const CField modes = field.At("modes");
            modes.ExpectArray();
            for (std::size_t k = 0; k < modes.Size(); ++k) {
                const auto it = kModes.find(modes.At(k).Value().is_string() ? modes.At(k).String() : std::string());
                if (it == kModes.end())
                    modes.At(k).Fail("unknown mode " + Shown(modes.At(k).Value()) +
                                     "; expected drag, horizontal, vertical, line_turn, swap, turn or flip");
                // The mode bits are ORed, so repeating a mode changes nothing.
                r->m_nModeFlags |= it->second;
            }
        }
        if (field.Has("selected_colour") && !ParseColour(field.At("selected_colour").String(), &r->m_nSelectedColor))
            field.At("selected_colour").Fail("expected a colour AARRGGBB or RRGGBB");
        if (field.Has("scramble_moves")) r->m_nScrambleMoves = static_cast<u8>(field.At("scramble_moves").Unsigned(0xFF));
        if (field.Has("texture")) ReadName(field.At("texture"), field.At("texture").String(), r->m_szPictureTexture);
        if (field.Has("back_texture"))
            ReadName(field.At("back_texture"), field.At("back_texture").String(), r->m_szFlippedTexture);
        r->m_bShowBoardObject = field.Has("show_board") && field.At("show_board").Bool() ? 1 : 0;
        ReadNext(field, records, &r->m_nNextRecord, &r->m_nNextLevel);
        r->m_nMoveSound = ReadSound(field, "move_sound");
        r->m_nSolvedSound = ReadSound(field, "solved_sound");
        if (field.Has("hint_reward")) r->m_nHintReward = static_cast<u16>(field.At("hint_reward").Unsigned(0xFFFF));
        // the scramble repeats its passes until the board is not solved
        if (r->m_nModeFlags != 0 && r->m_nScrambleMoves == 0)
            field.At("modes").Fail("a record with modes needs at least one scramble move a pass");
        // The modes must allow at least one move on this board, by the same checks used for moves.
        if (r->m_nModeFlags != 0 && !JigsawCanGapSlide(*r) && !JigsawCanTurnLine(*r) && !JigsawCanSwap(*r) &&
            !JigsawCanTurnOrFlipPiece(*r))
            field.At("modes").Fail("the modes allow no move on this board: drag with a gap needs horizontal or "
                                   "vertical room, line_turn needs a line of two, swap two pieces, turn and flip a "
                                   "piece that is not the gap");
    }

    // Targets are read before the records, since each record's types point at targets and its
    // "target_types" must give one type per target.
    void ReadShoot(const CField& level) {
        const CField part = level.At("shoot");
        part.ExpectObject({"targets", "counter"});
        ShootPart& out = m_Scene.release.shoot;
        const CField targets = part.At("targets");
        targets.ExpectArray();
        if (targets.Size() > SHOOT_MAX_TARGETS)
            targets.Fail("more than " + std::to_string(SHOOT_MAX_TARGETS) + " targets");
        for (std::size_t t = 0; t < targets.Size(); ++t) {
            const CField target = targets.At(t);
            target.ExpectObject({"object", "enabled"});
            ShootTargetData data;
            data.m_nObject = ObjectIndex(target.At("object"));
            // the hint size is the target's radius in the spacing of a wave
            if (!(m_Scene.release.part.m_aObjects[data.m_nObject].m_fHintSize > 0.0f))
                target.At("object").Fail("a target's object needs a hint_size above 0");
            // A target is enabled unless "enabled" is false.
            data.m_bEnabled = !target.Has("enabled") || target.At("enabled").Bool() ? 1 : 0;
            out.m_aTargets.push_back(data);
        }
        Counter(part, &out.m_fCounterX, &out.m_fCounterY);
        ForEachRecordPart(level, "shoot", [&](const CField& field) {
            out.m_aRecords.emplace_back();
            ReadShootRecord(field, &out.m_aRecords.back());
        });
    }

    // "max_wave", "goal" and "types" are required; "grid" marks the record as gridded and needs
    // both sides.
    void ReadShootRecord(const CField& field, ShootRecordPart* r) const {
        field.ExpectObject({"grid", "texture", "delay", "max_wave", "stay", "next", "goal", "solve_points",
                            "lose_score", "solve_popup_time", "release_sound", "miss_sound", "goal_sound", "types",
                            "target_types", "lose", "hint_reward"});
        const u32 records = m_Scene.release.part.m_header.m_nRecordCount;
        // The target count from the part, read before any record.
        const std::size_t targets = m_Scene.release.shoot.m_aTargets.size();
        if (field.Has("grid")) {
            const CField grid = field.At("grid");
            grid.ExpectObject({"columns", "rows", "offset_y"});
            r->m_bGrid = 1;
            r->m_nColumns = static_cast<u8>(grid.At("columns").Unsigned(0xFF));
            r->m_nRows = static_cast<u8>(grid.At("rows").Unsigned(0xFF));
            if (grid.Has("offset_y")) r->m_fGridOffsetY = grid.At("offset_y").Float();
        }
        if (field.Has("texture")) ReadName(field.At("texture"), field.At("texture").String(), r->m_szTexture);
        if (field.Has("delay")) BytePair(field.At("delay"), &r->m_nMinDelay, &r->m_nMaxDelay);
        // a wave draws below the maximum, so 1 would never show a target
        r->m_nMaxWave = static_cast<u8>(field.At("max_wave").Unsigned(0xFF));
        // 2 is the smallest accepted wave.
        if (r->m_nMaxWave < 2) field.At("max_wave").Fail("a wave of at most 1 never shows a target; expected 2 or more");
        if (field.Has("stay")) BytePair(field.At("stay"), &r->m_nMinStay, &r->m_nMaxStay);
        ReadNext(field, records, &r->m_nNextRecord, &r->m_nNextLevel);
        // The goal and the point fields are signed, so they may be negative.
        r->m_nGoal = Signed(field.At("goal"));
        if (field.Has("solve_points")) r->m_nSolvePoints = Signed(field.At("solve_points"));
        if (field.Has("lose_score")) r->m_nLoseScore = Signed(field.At("lose_score"));
        if (field.Has("solve_popup_time")) r->m_fSolvePopupTime = field.At("solve_popup_time").Float();
        r->m_nReleaseSound = ReadSound(field, "release_sound");
        r->m_nMissSound = ReadSound(field, "miss_sound");
        r->m_nGoalSound = ReadSound(field, "goal_sound");
        const CField types = field.At("types");
        types.ExpectArray();
        if (types.Size() == 0) types.Fail("a record needs at least one target type");
        if (types.Size() > 0xFF) types.Fail("more than 255 target types");
        for (std::size_t k = 0; k < types.Size(); ++k) {
            const CField type = types.At(k);
            type.ExpectObject({"escape", "hit", "effect", "hit_sound", "appear", "leave", "help", "picture"});
            ShootTargetTypeData data;
            if (type.Has("escape")) data.m_nEscapePoints = Signed(type.At("escape"));
            if (type.Has("hit")) data.m_nHitPoints = Signed(type.At("hit"));
            if (type.Has("effect")) data.m_nEffect = static_cast<u8>(type.At("effect").Unsigned(0xFF));
            data.m_nHitSound = ReadSound(type, "hit_sound");
            // the fades divide by their times
            data.m_fAppearTime = type.At("appear").Float();
            if (!(data.m_fAppearTime > 0.0f)) type.At("appear").Fail("the appear time must be above 0");
            data.m_fLeaveTime = type.At("leave").Float();
            if (!(data.m_fLeaveTime > 0.0f)) type.At("leave").Fail("the leave time must be above 0");
            ReadRecordEntry(type, "help", &data.m_help);
            if (type.Has("picture")) {
                // A type's picture is the index of one of the part's targets; a type without
                // "picture" is refused only when the level has no target at all.
                const u32 picture = type.At("picture").Unsigned(0xFF);
                if (picture >= targets)
                    type.At("picture").Fail("target " + std::to_string(picture) + " is not below the " +
                                            std::to_string(targets) + " targets");
                data.m_nPictureTarget = static_cast<u8>(picture);
            } else if (targets == 0) {
                type.Fail("a target type's picture is a target, and the level has none");
            }
            r->m_aTypes.push_back(data);
        }
        // Each target starts at type 0; "target_types" must then give one type per target, each
        // below the record's type count.
        r->m_aTargetType.assign(targets, 0);
        if (field.Has("target_types")) {
            const CField list = field.At("target_types");
            list.ExpectArray();
            if (list.Size() != targets) list.Fail("expected one type per target (" + std::to_string(targets) + ")");
            for (std::size_t t = 0; t < targets; ++t) {
                const u32 type = list.At(t).Unsigned(0xFF);
                if (type >= types.Size())
                    list.At(t).Fail("type " + std::to_string(type) + " is not below the " +
                                    std::to_string(types.Size()) + " types");
                r->m_aTargetType[t] = static_cast<u8>(type);
            }
        }
        ReadRecordEntry(field, "lose", &r->m_msgLose);
        if (field.Has("hint_reward")) r->m_nHintReward = static_cast<u16>(field.At("hint_reward").Unsigned(0xFFFF));
    }

    // The part names the board object and optionally the picture texture number; each record also
    // yields a solution.
    void ReadSliding(const CField& level) {
        const CField part = level.At("sliding");
        part.ExpectObject({"board", "picture_texture"});
        SlidingPart& out = m_Scene.release.sliding;
        out.m_nBoardObject = ObjectIndex(part.At("board"));
        if (part.Has("picture_texture")) out.m_nPictureTexture = part.At("picture_texture").Unsigned();
        ForEachRecordPart(level, "sliding", [&](const CField& field) {
            out.m_aRecords.emplace_back();
            ReadSlidingRecord(field, &out.m_aRecords.back());
            // Solutions are pushed beside the records, so solution r belongs to sliding record r.
            m_Scene.solutions.push_back(ReadSlidingSolution(field, out.m_aRecords.back()));
        });
    }

    // The record's solution, replayed on its start layout, with the colour
    // each dragged piece shows at the middle of its tile.
    SceneSolution ReadSlidingSolution(const CField& field, const SlidingRecordPart& r) const {
        // Without "solution" the result is empty.
        SceneSolution solution;
        if (!field.Has("solution")) return solution;
        const CField drags = field.At("solution");
        drags.ExpectArray();
        for (std::size_t i = 0; i < drags.Size(); ++i) {
            const CField drag = drags.At(i);
            drag.ExpectObject({"from", "to"});
            SlidingDrag d;
            const std::array<i32, 2> from = BoardCell(drag.At("from"), r.m_nColumns, r.m_nRows);
            const std::array<i32, 2> to = BoardCell(drag.At("to"), r.m_nColumns, r.m_nRows);
            d.from[0] = from[0];
            d.from[1] = from[1];
            d.to[0] = to[0];
            d.to[1] = to[1];
            solution.drags.push_back(d);
        }
        std::vector<i16> tiles;
        std::string problem;
        // Replaying the drags on the record's start layout must succeed, and it yields the tiles
        // whose colours are sampled.
        if (!ReplaySlidingSolution(r, solution.drags, &tiles, &problem)) drags.Fail(problem);
        // The colours need the tile picture, so a solution without "texture" fails.
        if (!field.Has("texture")) drags.Fail("a solution needs the tile picture (\"texture\") for its points' colours");
        const ScenePicture picture = ReadPicture(field.At("texture"));
        const vasktool::Canvas& canvas = *picture.canvas;
        for (const i16 tile : tiles) {
            const u32 c = u32(tile) % r.m_nPictureColumns, row = u32(tile) / r.m_nPictureColumns;
            // The colour is sampled at the middle of the tile's picture cell: with 4 x 2 picture
            // cells on a 256 x 128 canvas, tile 5 is column 1, row 1, sampled at (96, 96); alpha
            // is masked off.
            const u32 x = u32((c + 0.5) * canvas.width / r.m_nPictureColumns);
            const u32 y = u32((row + 0.5) * canvas.height / r.m_nPictureRows);
            solution.colours.push_back(canvas.At(x, y) & 0xFFFFFFu);
        }
        return solution;
    }

    // [columns, rows], each 1 to SLIDING_MAX_SIDE.
    static void SidePair(const CField& field, u16* columns, u16* rows) {
        if (!field.Value().is_array() || field.Size() != 2)
            field.Fail("expected a list of 2 whole numbers, found " + Shown(field.Value()));
        *columns = static_cast<u16>(field.At(std::size_t(0)).Unsigned(SLIDING_MAX_SIDE));
        *rows = static_cast<u16>(field.At(std::size_t(1)).Unsigned(SLIDING_MAX_SIDE));
        if (*columns == 0 || *rows == 0) field.Fail("the sides must be at least 1");
    }
    // [column, row] of a board of columns x rows.
    static std::array<i32, 2> BoardCell(const CField& field, u16 columns, u16 rows) {
        if (!field.Value().is_array() || field.Size() != 2)
            field.Fail("expected [column, row], found " + Shown(field.Value()));
        const i32 c = Signed(field.At(std::size_t(0))), r = Signed(field.At(std::size_t(1)));
        if (c < 0 || c >= columns || r < 0 || r >= rows)
            field.Fail("cell " + Shown(field.Value()) + " is off the " + std::to_string(columns) + " x " +
                       std::to_string(rows) + " board");
        return {c, r};
    }
    // One of the four exit names, mapped to its direction value.
    static u32 ExitDirection(const CField& field) {
        static const std::map<std::string, u32> kExits = {{"first_row", SLIDING_EXIT_FIRST_ROW},
                                                          {"last_row", SLIDING_EXIT_LAST_ROW},
                                                          {"first_column", SLIDING_EXIT_FIRST_COLUMN},
                                                          {"last_column", SLIDING_EXIT_LAST_COLUMN}};
        const auto it = kExits.find(field.Value().is_string() ? field.String() : std::string());
        if (it == kExits.end())
            field.Fail("unknown exit " + Shown(field.Value()) + "; expected first_row, last_row, first_column or last_column");
        return it->second;
    }

    // Reads the picture grid, the board, the shapes, the pieces placed on both layouts, the goals
    // and the exits, then lets SlidingRecordValid have the final say.
    void ReadSlidingRecord(const CField& field, SlidingRecordPart* r) const {
        field.ExpectObject({"picture", "picture_cells", "board", "shapes", "pieces", "goals", "exit", "help_exit",
                            "texture", "solution", "next", "move_sound", "solved_sound", "hint_reward"});
        const u32 records = m_Scene.release.part.m_header.m_nRecordCount;
        SidePair(field.At("picture"), &r->m_nPictureColumns, &r->m_nPictureRows);
        const u32 tiles = u32(r->m_nPictureColumns) * r->m_nPictureRows;
        // Each picture cell's flag is 1 unless "picture_cells" gives all of them.
        r->m_aPictureCells.assign(tiles, 1);
        if (field.Has("picture_cells")) {
            const CField flags = field.At("picture_cells");
            flags.ExpectArray();
            if (flags.Size() != tiles) flags.Fail("expected one flag per picture cell (" + std::to_string(tiles) + ")");
            for (std::size_t i = 0; i < tiles; ++i) r->m_aPictureCells[i] = static_cast<u16>(flags.At(i).Unsigned(0xFFFF));
        }
        SidePair(field.At("board"), &r->m_nColumns, &r->m_nRows);
        const CField shapes = field.At("shapes");
        shapes.ExpectArray();
        for (std::size_t s = 0; s < shapes.Size(); ++s) {
            const CField shape = shapes.At(s);
            shape.ExpectObject({"cells", "axes"});
            SlidingShape data;
            const CField cells = shape.At("cells");
            cells.ExpectArray();
            if (cells.Size() == 0) cells.Fail("a shape needs at least one cell");
            for (std::size_t i = 0; i < cells.Size(); ++i) {
                const CField cell = cells.At(i);
                if (!cell.Value().is_array() || cell.Size() != 2)
                    cell.Fail("expected [column offset, row offset], found " + Shown(cell.Value()));
                // A shape's cell offsets may be negative, relative to the piece's anchor.
                data.m_aItems.push_back({Signed(cell.At(std::size_t(0))), Signed(cell.At(std::size_t(1))), 0});
            }
            if (shape.Has("axes")) {
                static const std::map<std::string, u8> kAxes = {{"horizontal", SLIDING_AXIS_HORIZONTAL},
                                                                {"vertical", SLIDING_AXIS_VERTICAL}};
                const CField axes = shape.At("axes");
                axes.ExpectArray();
                for (std::size_t k = 0; k < axes.Size(); ++k) {
                    const auto it = kAxes.find(axes.At(k).Value().is_string() ? axes.At(k).String() : std::string());
                    if (it == kAxes.end())
                        axes.At(k).Fail("unknown axis " + Shown(axes.At(k).Value()) + "; expected horizontal or vertical");
                    // Axis bits are ORed; without "axes" the shape keeps its default axes.
                    data.m_nAxes |= it->second;
                }
            }
            r->m_aShapes.push_back(std::move(data));
        }
        if (r->m_aShapes.size() > 0xFFFF) shapes.Fail("more than 65535 shapes");
        const u32 cellCount = u32(r->m_nColumns) * r->m_nRows;
        r->m_aStartLayout.assign(cellCount, SlidingCell{});
        r->m_aHelpLayout.assign(cellCount, SlidingCell{});
        const CField pieces = field.At("pieces");
        pieces.ExpectArray();
        // At most 0x7FFF pieces, since a cell stores its piece number as i16.
        if (pieces.Size() > 0x7FFF) pieces.Fail("more than 32767 pieces");
        u32 keys = 0;
        for (std::size_t p = 0; p < pieces.Size(); ++p) {
            const CField piece = pieces.At(p);
            piece.ExpectObject({"shape", "at", "help_at", "tiles", "key"});
            const u32 s = piece.At("shape").Unsigned(0xFFFF);
            if (s >= r->m_aShapes.size())
                piece.At("shape").Fail("shape " + std::to_string(s) + " is not below the " +
                                       std::to_string(r->m_aShapes.size()) + " shapes");
            // Counted here and checked after the loop: exactly one piece must be the key.
            const bool key = piece.Has("key") && piece.At("key").Bool();
            keys += key ? 1 : 0;
            const std::array<i32, 2> at = BoardCell(piece.At("at"), r->m_nColumns, r->m_nRows);
            // help_at defaults to at, and errors in the help layout point at whichever field was
            // used.
            const CField helpField = piece.Has("help_at") ? piece.At("help_at") : piece.At("at");
            const std::array<i32, 2> helpAt = BoardCell(helpField, r->m_nColumns, r->m_nRows);
            const std::vector<SlidingShapeItem>& items = r->m_aShapes[s].m_aItems;
            std::vector<i16> tileOf(items.size());
            for (std::size_t i = 0; i < items.size(); ++i) {
                // by default each cell shows the picture cell under its start place
                const i64 c = i64(at[0]) + items[i].m_nColumn, row = i64(at[1]) + items[i].m_nRow;
                tileOf[i] = c >= 0 && c < r->m_nPictureColumns && row >= 0 && row < r->m_nPictureRows
                                ? static_cast<i16>(row * r->m_nPictureColumns + c)
                                : SLIDING_NONE;
            }
            if (piece.Has("tiles")) {
                const CField list = piece.At("tiles");
                list.ExpectArray();
                if (list.Size() != items.size())
                    list.Fail("expected one tile per cell of the shape (" + std::to_string(items.size()) + ")");
                // Given tiles replace the defaults one for one; the range check against the
                // picture follows the placing.
                for (std::size_t i = 0; i < items.size(); ++i) tileOf[i] = static_cast<i16>(list.At(i).Unsigned(0x7FFF));
            }
            // Writes each of the shape's cells at the anchor into one layout, refusing cells off
            // the board and cells already taken; each cell keeps the anchor, its tile, the shape,
            // the piece and the key flag.
            const auto place = [&](const CField& where, const std::array<i32, 2>& anchor,
                                   std::vector<SlidingCell>* layout) {
                for (std::size_t i = 0; i < items.size(); ++i) {
                    const i64 c = i64(anchor[0]) + items[i].m_nColumn, row = i64(anchor[1]) + items[i].m_nRow;
                    if (c < 0 || c >= r->m_nColumns || row < 0 || row >= r->m_nRows)
                        where.Fail("the piece's cell " + std::to_string(i) + " is off the board");
                    // Row-major: on a 5-column board, cell (3, 2) is 2 x 5 + 3 = 13.
                    SlidingCell& cell = (*layout)[u64(row * r->m_nColumns + c)];
                    if (cell.m_nTile != SLIDING_NONE)
                        where.Fail("the piece's cell " + std::to_string(i) + " lies on piece " +
                                   std::to_string(cell.m_nPiece));
                    cell = SlidingCell{static_cast<i16>(anchor[0]), static_cast<i16>(anchor[1]), tileOf[i],
                                       static_cast<u16>(s), static_cast<i16>(p),
                                       static_cast<u16>(key ? SLIDING_FLAG_KEY : 0)};
                }
            };
            place(piece.At("at"), at, &r->m_aStartLayout);
            place(helpField, helpAt, &r->m_aHelpLayout);
            for (std::size_t i = 0; i < items.size(); ++i) {
                // Every cell needs a tile among the picture's cells, which catches a default tile
                // that fell outside the picture.
                if (tileOf[i] < 0 || u32(tileOf[i]) >= tiles)
                    piece.Fail("cell " + std::to_string(i) + "'s tile is not one of the picture's " +
                               std::to_string(tiles) + " cells; give the piece its tiles");
            }
        }
        if (keys != 1) pieces.Fail("expected one key piece, found " + std::to_string(keys));
        const CField goals = field.At("goals");
        goals.ExpectArray();
        if (goals.Size() == 0) goals.Fail("a record needs at least one goal cell");
        for (std::size_t g = 0; g < goals.Size(); ++g) {
            const std::array<i32, 2> at = BoardCell(goals.At(g), r->m_nColumns, r->m_nRows);
            // A goal cell is flagged in both the start and the help layout.
            const u64 i = u64(at[1]) * r->m_nColumns + u64(at[0]);
            r->m_aStartLayout[i].m_nFlags |= SLIDING_FLAG_GOAL;
            r->m_aHelpLayout[i].m_nFlags |= SLIDING_FLAG_GOAL;
        }
        r->m_nStartExit = ExitDirection(field.At("exit"));
        // The help exit defaults to the start exit.
        r->m_nHelpExit = field.Has("help_exit") ? ExitDirection(field.At("help_exit")) : r->m_nStartExit;
        if (field.Has("texture")) ReadName(field.At("texture"), field.At("texture").String(), r->m_szPicture);
        ReadNext(field, records, &r->m_nNextRecord, &r->m_nNextLevel);
        r->m_nMoveSound = ReadSound(field, "move_sound");
        r->m_nSolvedSound = ReadSound(field, "solved_sound");
        if (field.Has("hint_reward")) r->m_nHintReward = static_cast<u16>(field.At("hint_reward").Unsigned(0xFFFF));
        // the last word: the game's reader takes the record
        if (!SlidingRecordValid(*r)) field.Fail("the record's layouts do not fit their shapes");
    }

    // The record's scene part ----------------------------------------------

    void DefaultZubRecord(ZubRecordPart* part) const {
        // One entry per object, all cleared, so the find part's object lists can mark them by
        // index.
        const std::size_t n = m_Scene.objects.size();
        part->m_aNoEffect.assign(n, 0);
        part->m_aSparkle.assign(n, 0);
        part->m_aCompanions.assign(n, ZubCompanionsData());
    }

    // Maps a mode name to its value; "again" is accepted only where `negative` is set, giving
    // ZUB_MODE_RECORD_START.
    static u32 Mode(const CField& field, bool negative) {
        static const std::map<std::string, u32> kModes = {
            {"extra", ZUB_MODE_EXTRA},           {"hidden", ZUB_MODE_HIDDEN}, {"collection", ZUB_MODE_COLLECTION},
            {"bonus", ZUB_MODE_BONUS},           {"navigation", ZUB_MODE_NAVIGATION}, {"quiz", ZUB_MODE_QUIZ}};
        const std::string name = field.Value().is_string() ? field.String() : std::string();
        if (negative && name == "again") return ZUB_MODE_RECORD_START;
        const auto it = kModes.find(name);
        if (it == kModes.end())
            field.Fail("unknown mode " + Shown(field.Value()) + "; expected extra, hidden, collection, bonus, "
                       "navigation or quiz" + (negative ? " (or again)" : ""));
        return it->second;
    }

    // A finding mode by name: its entry's index.
    static u32 FindingMode(const CField& field) {
        // Only modes whose value is below ZUB_MODE_ENTRY_COUNT index the per-mode tables; any
        // other fails.
        const u32 mode = Mode(field, false);
        if (mode >= ZUB_MODE_ENTRY_COUNT) field.Fail("expected a finding mode: extra, hidden, collection or bonus");
        return mode;
    }

    // A record or level to go to: -1 (or null) none, a number, or for a level its name.
    i32 Target(const CField& field, bool level, u32 records) const {
        const json& v = field.Value();
        if (v.is_null() || (v.is_number_integer() && v.get<long long>() == -1)) return ZUB_NO_TARGET;
        if (level && v.is_string()) {
            const auto& names = m_Sources.levelNames;
            const auto it = std::find(names.begin(), names.end(), v.get<std::string>());
            if (it == names.end()) field.Fail("unknown level " + Shown(v) + " (not in game/construct.json)");
            return static_cast<i32>(it - names.begin());
        }
        return static_cast<i32>(field.Unsigned(level ? 0x7FFFFFFFu : records - 1));
    }

    // Object names, as the indices they resolve to.
    std::vector<u32> ObjectNames(const CField& parent, const char* key) const {
        std::vector<u32> out;
        if (!parent.Has(key)) return out;
        const CField list = parent.At(key);
        list.ExpectArray();
        if (list.Size() > 0xFFFF) list.Fail("more than 65535 objects");
        for (std::size_t k = 0; k < list.Size(); ++k) out.push_back(ObjectIndex(list.At(k)));
        return out;
    }

    // An action list of this level's objects (object | level << 8), as u32 values.
    std::vector<u32> ObjectActions(const CField& parent, const char* key) const {
        std::vector<u16> list;
        ReadObjectList(parent, key, &list);
        return std::vector<u32>(list.begin(), list.end());
    }
    // Each value is read through ReadValue and must lie below `limit`, e.g. 0x100 allows 0 to 255.
    std::vector<u32> Numbers(const CField& parent, const char* key, u32 limit) const {
        std::vector<u32> out;
        ReadList(parent, key, limit, [&](const CField& f) { return ReadValue(f); }, &out);
        return out;
    }
    // A u8 table with 1 for each object named.
    void Marks(const CField& parent, const char* key, std::vector<u8>* table) const {
        for (u32 o : ObjectNames(parent, key)) (*table)[o] = 1;
    }
    // Sounds by finding mode's name.
    void KindSounds(const CField& parent, const char* key, u16* sounds) const {
        if (!parent.Has(key)) return;
        const CField table = parent.At(key);
        table.ExpectObject({"extra", "hidden", "collection", "bonus"});
        for (const auto& item : table.Value().items()) {
            const CField entry = table.At(item.key().c_str());
            sounds[FindingMode(CField(entry.File(), entry.Where(), json(item.key())))] = Sound(entry);
        }
    }

    // A find-the-objects record's part: toolbar size, random groups, the negative outcome,
    // interface objects, per-mode entries, per-object marks, companions, the any-object effects, a
    // quiz and sounds by mode.
    void ReadFindRecord(const CField& field, ZubRecordPart* part, f32* zoom) const {
        field.ExpectObject({"max_shown", "random_groups", "first_mode", "negative", "interface", "modes", "no_effect",
                            "sparkle", "companions", "any", "quiz", "found_sounds", "list_sounds", "zoom"});
        const u32 records = m_Scene.release.part.m_header.m_nRecordCount;
        if (field.Has("max_shown")) part->m_nToolbarMaxShown = field.At("max_shown").Unsigned();
        // Read before "modes", since a random mode checks the record's group count.
        if (field.Has("random_groups")) part->m_nRandomGroups = field.At("random_groups").Unsigned();
        if (field.Has("first_mode")) part->m_nFirstMode = Mode(field.At("first_mode"), false);
        if (field.Has("negative")) {
            const CField negative = field.At("negative");
            negative.ExpectObject({"objects", "record", "level", "mode", "text"});
            // Negative objects are action-list references, so obj: names gain this screen's bits.
            part->m_aNegativeObjects = ObjectActions(negative, "objects");
            if (negative.Has("record")) part->m_nNegativeRecord = Target(negative.At("record"), false, records);
            if (negative.Has("level")) part->m_nNegativeLevel = Target(negative.At("level"), true, records);
            if (negative.Has("mode")) part->m_nNegativeMode = Mode(negative.At("mode"), true);
            ReadRecordEntry(negative, "text", &part->m_msgNegative);
        }
        part->m_aInterfaceObjects = ObjectActions(field, "interface");
        if (field.Has("modes")) {
            const CField modes = field.At("modes");
            modes.ExpectObject({"extra", "hidden", "collection", "bonus"});
            for (const auto& item : modes.Value().items()) {
                const CField entry = modes.At(item.key().c_str());
                const u32 mode = FindingMode(CField(entry.File(), entry.Where(), json(item.key())));
                // Each named mode fills its own slot; modes not named keep their slot's values.
                ReadModeEntry(entry, records, part->m_nRandomGroups, &part->m_aModes[mode]);
            }
        }
        Marks(field, "no_effect", &part->m_aNoEffect);
        Marks(field, "sparkle", &part->m_aSparkle);
        if (field.Has("companions")) {
            const CField companions = field.At("companions");
            if (!companions.Value().is_object()) companions.Fail("expected an object of companions by object name");
            for (const auto& item : companions.Value().items()) {
                // Each key is an owner object's name, and its list names the companions appended
                // to that owner's entries.
                const CField list(companions.File(), companions.Where() + "." + item.key(), item.value());
                const u32 owner = ObjectIndex(CField(list.File(), list.Where(), json(item.key())));
                list.ExpectArray();
                if (list.Size() > 0xFFFF) list.Fail("more than 65535 companions");
                for (std::size_t k = 0; k < list.Size(); ++k)
                    part->m_aCompanions[owner].m_aEntries.push_back(ObjectIndex(list.At(k)));
            }
        }
        if (field.Has("any")) {
            const CField any = field.At("any");
            any.ExpectObject({"sound", "sparkle", "burst"});
            part->m_nAnySound = ReadSound(any, "sound");
            if (any.Has("sparkle")) part->m_nAnySparkleEffect = static_cast<u8>(any.At("sparkle").Unsigned(0xFF));
            if (any.Has("burst")) part->m_nAnyBurstEffect = static_cast<u8>(any.At("burst").Unsigned(0xFF));
        }
        if (field.Has("quiz")) ReadQuiz(field.At("quiz"), records, part);
        KindSounds(field, "found_sounds", part->m_aFoundSounds);
        KindSounds(field, "list_sounds", part->m_aListSounds);
        if (field.Has("zoom")) *zoom = field.At("zoom").Float();
    }

    // A finding mode's entry: effects, start and end texts, the random flag, timer, flashlight,
    // targets, the next mode, close-ups to lock or unlock and the listed objects.
    void ReadModeEntry(const CField& field, u32 records, u32 randomGroups, ZubModeData* mode) const {
        field.ExpectObject({"burst", "sparkle", "start", "end", "random", "timer", "flashlight", "byte8", "any", "next",
                            "next_mode", "lock_tooltips", "unlock_tooltips", "list"});
        const auto byte = [&](const char* key) { return field.Has(key) ? static_cast<u8>(field.At(key).Unsigned(0xFF)) : u8(0); };
        // Flags are 0 unless given as true.
        const auto flag = [&](const char* key) { return field.Has(key) && field.At(key).Bool() ? u8(1) : u8(0); };
        mode->m_nBurstEffect = byte("burst");
        mode->m_nSparkleEffect = byte("sparkle");
        ReadRecordEntry(field, "start", &mode->m_msgStart);
        ReadRecordEntry(field, "end", &mode->m_msgEnd);
        mode->m_bRandom = flag("random");
        // a random list of no groups would end the mode before it shows
        if (mode->m_bRandom && randomGroups == 0)
            field.At("random").Fail("a random mode needs the record's random_groups at 1 or more");
        // A timer runs from 0 to ZUB_NO_TIMER - 1.
        if (field.Has("timer")) mode->m_nTimerSeconds = field.At("timer").Unsigned(ZUB_NO_TIMER - 1);
        mode->m_bFlashlight = flag("flashlight");
        // The "byte8" field is stored in m_nKept.
        mode->m_nKept = byte("byte8");
        mode->m_bAnyEnabled = flag("any");
        if (field.Has("next")) {
            const CField next = field.At("next");
            next.ExpectObject({"record", "level"});
            if (next.Has("record")) mode->m_nNextRecord = Target(next.At("record"), false, records);
            if (next.Has("level")) mode->m_nNextLevel = Target(next.At("level"), true, records);
        }
        if (field.Has("next_mode")) mode->m_nNextMode = Mode(field.At("next_mode"), false);
        // Close-up numbers run from 0 to 255.
        mode->m_aLockTooltips = Numbers(field, "lock_tooltips", 0x100);
        mode->m_aUnlockTooltips = Numbers(field, "unlock_tooltips", 0x100);
        mode->m_aListObjects = ObjectNames(field, "list");
    }

    void ReadQuiz(const CField& field, u32 records, ZubRecordPart* part) const {
        field.ExpectObject({"question", "layout", "answers"});
        // "question" is required, as a number or a str: name.
        part->m_nQuizQuestion = ReadValue(field.At("question"));
        if (field.Has("layout")) part->m_nQuizLayout = field.At("layout").Unsigned();
        if (!field.Has("answers")) return;
        const CField answers = field.At("answers");
        answers.ExpectArray();
        // Answers fill slots 0 up, at most ZUB_ANSWER_COUNT of them.
        if (answers.Size() > ZUB_ANSWER_COUNT) answers.Fail("a quiz has at most 4 answers");
        for (std::size_t a = 0; a < answers.Size(); ++a) {
            const CField answer = answers.At(a);
            answer.ExpectObject({"text", "correct", "right", "wrong"});
            ZubAnswerData& out = part->m_aAnswers[a];
            if (answer.Has("text")) out.m_nText = ReadValue(answer.At("text"));
            out.m_bCorrect = answer.Has("correct") && answer.At("correct").Bool() ? 1 : 0;
            // The right outcome of an answer not marked correct may hold no lists; the wrong
            // outcome may always hold them.
            if (answer.Has("right")) ReadOutcome(answer.At("right"), records, out.m_bCorrect != 0, &out.m_right);
            if (answer.Has("wrong")) ReadOutcome(answer.At("wrong"), records, true, &out.m_wrong);
        }
    }

    // Reads an outcome's text, close-up numbers, object action lists, targets and sound; `lists`
    // decides whether the list keys are allowed.
    void ReadOutcome(const CField& field, u32 records, bool lists, ZubOutcomeData* out) const {
        if (lists)
            field.ExpectObject({"text", "close_ups", "show", "hide", "lock", "unlock", "unlock_params", "record",
                                "level", "sound"});
        else  // the file keeps no lists for the right outcome of a wrong answer
            field.ExpectObject({"text", "record", "level", "sound"});
        if (field.Has("text")) out->m_nMessage = ReadValue(field.At("text"));
        // Any number up to 0xFFFFFFFE.
        out->m_aAddinTooltips = Numbers(field, "close_ups", 0xFFFFFFFFu);
        out->m_aShowObjects = ObjectActions(field, "show");
        out->m_aHideObjects = ObjectActions(field, "hide");
        out->m_aLockObjects = ObjectActions(field, "lock");
        out->m_aUnlockObjects = ObjectActions(field, "unlock");
        // Unlock parameters run from 0 to 65535.
        out->m_aUnlockParams = Numbers(field, "unlock_params", 0x10000);
        if (field.Has("record")) out->m_nRecord = Target(field.At("record"), false, records);
        if (field.Has("level")) out->m_nLevel = Target(field.At("level"), true, records);
        out->m_nSound = ReadSound(field, "sound");
    }

    // The trailer: item sizes, the switch and swing bytes, the masks.
    void ReadTrailer(const CField& level) {
        ZubTrailer& trailer = m_Scene.release.zub.m_trailer;
        for (const SceneObject& o : m_Scene.objects) trailer.m_aItemSizes.push_back({o.itemSize[0], o.itemSize[1]});
        if (!level.Has("find")) return;
        const CField find = level.At("find");
        find.ExpectObject({"switch", "swing_done", "masks"});
        trailer.m_bToolbarSwitch = find.Has("switch") && find.At("switch").Bool() ? 1 : 0;
        trailer.m_bSwingDone = find.Has("swing_done") && find.At("swing_done").Bool() ? 1 : 0;
        const std::vector<u32> masked = ObjectNames(find, "masks");
        if (masked.empty()) return;
        // one mask more, empty, for the objects without one: a test of it is a miss
        if (masked.size() + 1 > ZUB_MAX_MASKS) find.At("masks").Fail("more than " + std::to_string(ZUB_MAX_MASKS - 1) + " masks");
        std::vector<ScreenLayeredObject>& records = m_Scene.release.part.m_aObjects;
        // Every object first gets the index of the empty mask that ends the list: with 3 masked
        // objects, the others use mask 3 and the masked ones 0, 1 and 2.
        for (ScreenLayeredObject& o : records) o.m_nMaskIndex = static_cast<u8>(masked.size());
        for (std::size_t i = 0; i < masked.size(); ++i) {
            const CField name = find.At("masks").At(i);
            const SceneObject& object = m_Scene.objects[masked[i]];
            // A masked object seen earlier in the list already holds an index below masked.size(),
            // so a second entry is caught here.
            if (records[masked[i]].m_nMaskIndex != masked.size()) name.Fail("a second mask of " + object.name);
            // the click indexes the mask by the texture's size and the quad's texture coordinates
            if (object.picture.content[0] != object.picture.size[0] || object.picture.content[1] != object.picture.size[1])
                name.Fail(object.name + "'s picture must fill its whole size to be masked");
            ZubMaskData mask;
            mask.m_aWords = PictureMask(*object.picture.canvas);
            if (mask.m_aWords.empty()) name.Fail("the mask of " + object.name + "'s picture cannot be made");
            trailer.m_aMasks.push_back(std::move(mask));
            records[masked[i]].m_nMaskIndex = static_cast<u8>(i);
        }
        // The empty mask goes last, at index masked.size().
        trailer.m_aMasks.emplace_back();
    }

    // The blank profile's values -------------------------------------------


    void ReadStart(const CField& root) {
        // One start record per level record, defaulted, so records not listed keep the defaults.
        const std::size_t records = m_Scene.release.level.m_aRecords.size();
        m_Scene.start.assign(records, SceneStartRecord());
        if (!root.Has("start")) return;
        const CField start = root.At("start");
        start.ExpectObject({"records"});
        const CField list = start.At("records");
        list.ExpectArray();
        // The list may cover fewer records than the level, but not more.
        if (list.Size() > records) list.Fail("more records than the level's " + std::to_string(records));
        for (std::size_t r = 0; r < list.Size(); ++r) {
            const CField record = list.At(r);
            record.ExpectObject({"objective", "leave_objective", "modes"});
            SceneStartRecord& out = m_Scene.start[r];
            ReadRecordEntry(record, "objective", &out.objective);
            ReadRecordEntry(record, "leave_objective", &out.leaveObjective);
            if (!record.Has("modes")) continue;
            const CField modes = record.At("modes");
            modes.ExpectObject({"extra", "hidden", "collection", "bonus"});
            // Each named mode's text goes to that mode's slot of the start record.
            for (const auto& item : modes.Value().items())
                ReadRecordEntry(modes, item.key().c_str(), &out.modes[FindingMode(CField(modes.File(), modes.Where(), json(item.key())))]);
        }
    }

    // Reads one level record's fields and, when given, its entry table into `table`; a mini-game
    // part key is allowed only on a level of that kind.
    void ReadLevelRecord(const CField& field, LevelRecordData* r, std::unique_ptr<ScreenEntryTable>* table) const {
        field.ExpectObject({"entries", "byte4", "view_lock", "bytes", "kept", "value", "byte24", "waiting_sound",
                            "waiting", "background", "music", "start", "open", "time_out", "time_out_sound", "leave",
                            "close", "ambient", "exit_sounds", "navigation_take", "find", "match_three", "shoot",
                            "jigsaw", "sliding"});
        if (field.Has("find") && m_Scene.kind != SceneKind::FindLevel)
            field.At("find").Fail("only a find-the-objects level of game/construct.json has this part");
        if (field.Has("match_three") && m_Scene.kind != SceneKind::Match3Level)
            field.At("match_three").Fail("only a match-three level of game/construct.json has this part");
        if (field.Has("shoot") && m_Scene.kind != SceneKind::ShootLevel)
            field.At("shoot").Fail("only a shoot level of game/construct.json has this part");
        if (field.Has("sliding") && m_Scene.kind != SceneKind::SlidingLevel)
            field.At("sliding").Fail("only a sliding level of game/construct.json has this part");
        if (field.Has("jigsaw") && m_Scene.kind != SceneKind::JigsawLevel)
            field.At("jigsaw").Fail("only a jigsaw level of game/construct.json has this part");
        // Absent or null entries leave the table empty.
        if (field.Has("entries") && !field.At("entries").Value().is_null()) *table = ReadEntryTable(field.At("entries"));
        const auto byte = [&](const char* key) { return field.Has(key) ? static_cast<u8>(field.At(key).Unsigned(0xFF)) : u8(0); };
        r->m_nByte4 = byte("byte4");
        if (field.Has("view_lock")) r->m_nViewLock = field.At("view_lock").Unsigned();
        if (field.Has("bytes")) {
            const CField bytes = field.At("bytes");
            // Exactly four bytes, each 0 to 255.
            if (!bytes.Value().is_array() || bytes.Size() != 4) bytes.Fail("expected the record bytes 12 to 15");
            for (std::size_t k = 0; k < 4; ++k) r->m_aBytes12[k] = static_cast<u8>(bytes.At(k).Unsigned(0xFF));
        }
        if (field.Has("kept")) r->m_nKept = field.At("kept").Unsigned();
        if (field.Has("value")) r->m_fValue = field.At("value").Float();
        r->m_nByte24 = byte("byte24");
        r->m_nWaitingSound = ReadSound(field, "waiting_sound");
        ReadRecordEntry(field, "waiting", &r->m_waiting);
        // The background name is stored in m_szText.
        if (field.Has("background")) ReadName(field.At("background"), field.At("background").String(), r->m_szText);
        // The music is stored as its "sounds/" path.
        if (field.Has("music")) ReadName(field.At("music"), MusicTrack(field.At("music")), r->m_szMusic);
        ReadRecordEntry(field, "start", &r->m_start);
        if (field.Has("open")) {
            const CField open = field.At("open");
            open.ExpectObject({"show", "hide", "lock", "unlock", "lock_tooltips", "unlock_tooltips"});
            ReadObjectList(open, "show", &r->m_aOpenShow);
            ReadObjectList(open, "hide", &r->m_aOpenHide);
            ReadObjectList(open, "lock", &r->m_aOpenLock);
            ReadObjectList(open, "unlock", &r->m_aOpenUnlock);
            ReadByteList(open, "lock_tooltips", &r->m_aOpenLockTooltips);
            ReadByteList(open, "unlock_tooltips", &r->m_aOpenUnlockTooltips);
        }
        ReadRecordEntry(field, "time_out", &r->m_timeOut);
        r->m_nTimeOutSound = ReadSound(field, "time_out_sound");
        ReadRecordEntry(field, "leave", &r->m_leave);
        if (field.Has("close")) {
            const CField close = field.At("close");
            close.ExpectObject({"lock_tooltips", "unlock_tooltips", "unlock_params", "show", "hide", "lock", "unlock"});
            ReadByteList(close, "lock_tooltips", &r->m_aCloseLockTooltips);
            ReadByteList(close, "unlock_tooltips", &r->m_aCloseUnlockTooltips);
            ReadWordList(close, "unlock_params", &r->m_aCloseUnlockParams);
            ReadObjectList(close, "show", &r->m_aCloseShow);
            ReadObjectList(close, "hide", &r->m_aCloseHide);
            ReadObjectList(close, "lock", &r->m_aCloseLock);
            ReadObjectList(close, "unlock", &r->m_aCloseUnlock);
        }
        if (field.Has("ambient")) ReadAmbientSounds(field.At("ambient"), r->m_aAmbient);
        const std::size_t exits = m_Scene.release.level.m_aExits.size();
        // One sound slot per exit of the level, each none unless "exit_sounds" gives one per exit,
        // in exit order.
        r->m_aExitSounds.assign(exits, LEVEL_SOUND_NONE);
        if (field.Has("exit_sounds")) {
            const CField sounds = field.At("exit_sounds");
            sounds.ExpectArray();
            if (sounds.Size() != exits) sounds.Fail("expected one sound per exit (" + std::to_string(exits) + ")");
            for (std::size_t k = 0; k < exits; ++k) r->m_aExitSounds[k] = Sound(sounds.At(k));
        }
        r->m_bNavigationTake = field.Has("navigation_take") && field.At("navigation_take").Bool();
    }

    // A sound by snd:NAME or number, below 0xFFFF; null for none.
    u16 Sound(const CField& field) const {
        // Null gives no sound; any other value must lie below LEVEL_SOUND_NONE, so the none value
        // itself cannot be written as a number.
        if (field.Value().is_null()) return LEVEL_SOUND_NONE;
        const u32 value = ReadValue(field);
        if (value >= LEVEL_SOUND_NONE) field.Fail("expected a sound (snd:NAME) or null");
        return static_cast<u16>(value);
    }
    u16 ReadSound(const CField& parent, const char* key) const {
        return parent.Has(key) ? Sound(parent.At(key)) : LEVEL_SOUND_NONE;
    }

    // A text VALUE, or {"text": VALUE, "flag": bool, "second": N, "done": bool}.
    void ReadRecordEntry(const CField& parent, const char* key, RecordEntry* entry) const {
        if (!parent.Has(key)) return;
        const CField field = parent.At(key);
        const json& v = field.Value();
        if (v.is_null() || (v.is_number_integer() && v.get<long long>() == -1)) return;  // none
        if (!field.Value().is_object()) {
            entry->m_nId = ReadValue(field);
            return;
        }
        field.ExpectObject({"text", "flag", "second", "done"});
        if (field.Has("text")) entry->m_nId = ReadValue(field.At("text"));
        entry->m_bFlag = field.Has("flag") && field.At("flag").Bool();
        if (field.Has("second")) entry->m_nSecond = field.At("second").Unsigned();
        entry->m_bDone = field.Has("done") && field.At("done").Bool();
    }

    // The game reads the field to its first 0, so the text and its terminator must fit.
    static void ReadName(const CField& field, const std::string& text, char* out) {
        // The text and its terminator must fit the field: with LEVEL_NAME_SIZE 32, at most 31
        // bytes and no embedded zero byte.
        if (text.size() >= LEVEL_NAME_SIZE || text.find('\0') != std::string::npos)
            field.Fail("expected a name of at most " + std::to_string(LEVEL_NAME_SIZE - 1) + " bytes");
        std::copy(text.begin(), text.end(), out);
    }

    // A track of the sound list, named as the music manager opens it.
    std::string MusicTrack(const CField& field) const {
        // Matched by whole entry or stem like a snd: name; "theme" finding "theme.ogg" gives
        // "sounds/theme.ogg".
        const std::string name = field.String();
        for (const std::string& s : m_Sources.sounds) {
            if (s == name || fs::path(s).stem().string() == name) return "sounds/" + s;
        }
        field.Fail("unknown music track " + vasktool::Printable(name) + " (not in data/sounds/sounds.list)");
    }

    // An action list of up to 255 values below `limit`; map turns each read value into its entry.
    template <class T, class Map>
    void ReadList(const CField& parent, const char* key, u32 limit, Map map, std::vector<T>* out) const {
        // An absent key adds nothing; a list longer than ACTION_LIST_MAX_ENTRIES fails before any
        // entry is read.
        if (!parent.Has(key)) return;
        const CField list = parent.At(key);
        list.ExpectArray();
        if (list.Size() > ACTION_LIST_MAX_ENTRIES) list.Fail("more than " + std::to_string(ACTION_LIST_MAX_ENTRIES) + " entries");
        for (std::size_t k = 0; k < list.Size(); ++k) {
            const u32 value = map(list.At(k));
            // The mapped value is range checked, so a name resolving past the limit fails at its
            // own entry.
            if (value >= limit) list.At(k).Fail("expected an entry below " + std::to_string(limit) + ", found " + std::to_string(value));
            out->push_back(static_cast<T>(value));
        }
    }
    void ReadByteList(const CField& parent, const char* key, std::vector<u8>* out) const {
        ReadList(parent, key, 0x100, [&](const CField& f) { return ReadValue(f); }, out);
    }
    void ReadWordList(const CField& parent, const char* key, std::vector<u16>* out) const {
        ReadList(parent, key, 0x10000, [&](const CField& f) { return ReadValue(f); }, out);
    }
    // Object references: obj:NAME names an object of this screen (object | level << 8, or
    // 0x8000 | close-up << 8 | object), {"level": ..., "object": ...} one of a level.
    void ReadObjectList(const CField& parent, const char* key, std::vector<u16>* out) const {
        // An object entry names another level's object; obj: names get this screen's bits; numbers
        // and snd: or str: values pass as they are.
        ReadList(parent, key, 0x10000, [&](const CField& f) {
            if (f.Value().is_object()) return LevelObjectReference(f);
            const u32 value = ReadValue(f);
            if (!f.Value().is_string() || f.String().rfind("obj:", 0) != 0) return value;
            // E.g. obj:lamp at index 5 on level_3 gives 5 | 3 << 8 = 0x305, on tooltip_2 0x8000 |
            // 2 << 8 | 5 = 0x8205.
            if (value > 0xFF) f.Fail("object " + std::to_string(value) + " is beyond the 256 an action list reaches");
            return value | ScreenReference();
        }, out);
    }
    // The screen bits of a reference to this screen's objects: the close-up flag and its number.
    u32 ScreenReference() const {
        const bool tooltip = IsTooltip(m_Scene.kind);
        // The number after the screen's first underscore: "level_3" gives 3.
        const u32 number = static_cast<u32>(std::stoul(m_Scene.screen.substr(m_Scene.screen.find('_') + 1)));
        if (number > 0x7F)
            throw SourceError{m_Path, "", (tooltip ? "close-up " : "level ") + std::to_string(number) +
                                              " is beyond the 128 an action list reaches"};
        return (tooltip ? kTooltipReference : 0) | number << 8;
    }

    // At most LEVEL_AMBIENT_SOUND_COUNT entries, written into the record's fixed slots from 0 up;
    // "min", "max" and "sound" are required, and the sound may be null.
    void ReadAmbientSounds(const CField& list, LevelAmbientSound* out) const {
        list.ExpectArray();
        if (list.Size() > LEVEL_AMBIENT_SOUND_COUNT) list.Fail("a record has two ambient sounds");
        for (std::size_t k = 0; k < list.Size(); ++k) {
            const CField entry = list.At(k);
            entry.ExpectObject({"min", "max", "sound", "loop"});
            LevelAmbientSound& a = out[k];
            a.m_fMinDelay = entry.At("min").Float();
            a.m_fMaxDelay = entry.At("max").Float();
            if (!(a.m_fMinDelay >= 0.0f) || !(a.m_fMinDelay <= a.m_fMaxDelay))
                entry.Fail("expected 0 <= min <= max (frames at 30 per second)");
            a.m_nSound = Sound(entry.At("sound"));
            a.m_bLoop = entry.Has("loop") && entry.At("loop").Bool();
        }
    }

    // Both the position and a text size above 0 are required.
    void ReadTimer(const CField& text) {
        text.ExpectObject({"position", "size"});
        const std::vector<f32> p = text.At("position").Floats(2, 2);
        m_Scene.release.timer.m_fTextX = p[0];
        m_Scene.release.timer.m_fTextY = p[1];
        m_Scene.release.timer.m_fTextSize = text.At("size").Float();
        if (!(m_Scene.release.timer.m_fTextSize > 0.0f)) text.At("size").Fail("the text size must be above 0");
    }

    // The close-up part ----------------------------------------------------

    void ReadCloseUp(const CField& field) {
        // An inventory close-up takes action "records", a simple one a "completion"; the other
        // keys are shared.
        const bool inventory = m_Scene.kind == SceneKind::InventoryTooltip;
        if (inventory)
            field.ExpectObject({"locked", "state", "slide_width", "sound", "entries", "targets", "records"});
        else
            field.ExpectObject({"locked", "state", "slide_width", "sound", "entries", "targets", "completion"});
        SceneRelease& release = m_Scene.release;
        TooltipPart& part = release.tooltip;
        part.m_bLocked = field.Has("locked") && field.At("locked").Bool() ? 1 : 0;
        if (field.Has("state")) part.m_nState = StoredState(field.At("state"));
        if (field.Has("slide_width")) part.m_fSlideWidth = field.At("slide_width").Float();
        part.m_nSound = ReadSound(field, "sound");
        // the one record, always with its table: the clicks read its entries
        release.part.m_header.m_nRecordCount = TOOLTIP_RECORD_COUNT;
        release.part.m_aRecordTables.clear();
        release.part.m_aRecordTables.push_back(field.Has("entries")
                                                   ? ReadEntryTable(field.At("entries"))
                                                   : std::make_unique<ScreenEntryTable>(m_Scene.objects.size()));
        // "targets" is required, with at most TOOLTIP_MAX_TARGETS entries; action records refer to
        // targets by their place in this list.
        const CField targets = field.At("targets");
        targets.ExpectArray();
        if (targets.Size() > TOOLTIP_MAX_TARGETS)
            targets.Fail("more than " + std::to_string(TOOLTIP_MAX_TARGETS) + " targets");
        for (std::size_t t = 0; t < targets.Size(); ++t) ReadTarget(targets.At(t));
        if (inventory) {
            ReadActionRecords(field);
        } else if (field.Has("completion")) {
            ReadCompletion(field.At("completion"));
        }
    }

    // Maps a state name to its stored value: open is 0, opening 2, closing 3.
    static u32 StoredState(const CField& field) {
        static const std::map<std::string, u32> kStates = {
            {"open", 0}, {"closed", TOOLTIP_STORED_CLOSED}, {"opening", 2}, {"closing", 3}};
        const auto it = field.Value().is_string() ? kStates.find(field.String()) : kStates.end();
        if (it == kStates.end())
            field.Fail("unknown state " + Shown(field.Value()) + "; expected open, closed, opening or closing");
        return it->second;
    }

    // Targets always go into the close-up part; a simple close-up adds the target's text, an
    // inventory one its accepted items, uses, texts and sounds.
    void ReadTarget(const CField& field) {
        const bool inventory = m_Scene.kind == SceneKind::InventoryTooltip;
        if (inventory)
            field.ExpectObject({"object", "keys", "accepts", "uses", "use_text", "use_sound", "wrong_text",
                                "wrong_sound", "last_use_text"});
        else
            field.ExpectObject({"object", "keys", "text"});
        TooltipTarget target;
        const CField object = field.At("object");
        // A null object keeps the target's default object.
        if (!object.Value().is_null()) target.m_nObject = static_cast<u16>(ObjectIndex(object));
        const CField keys = field.At("keys");
        if (keys.Value().is_object()) {
            // As {"level": ..., "object": ...} the keys are that level's index and the object's
            // index in its source; otherwise [KEY, KEY2] of 0 to 65535.
            const auto [level, index] = LevelObject(keys);
            target.m_nKey = static_cast<u16>(level);
            target.m_nKey2 = static_cast<u16>(index);
        } else {
            if (!keys.Value().is_array() || keys.Size() != 2)
                keys.Fail("expected [KEY, KEY2] or {\"level\": ..., \"object\": ...}");
            target.m_nKey = static_cast<u16>(keys.At(std::size_t(0)).Unsigned(0xFFFF));
            target.m_nKey2 = static_cast<u16>(keys.At(1).Unsigned(0xFFFF));
        }
        m_Scene.release.tooltip.m_aTargets.push_back(target);
        // Texts absent from the target are RECORD_ENTRY_NONE.
        const auto text = [&](const char* key) { return field.Has(key) ? ReadValue(field.At(key)) : RECORD_ENTRY_NONE; };
        if (!inventory) {
            m_Scene.release.simple.m_aTargetTexts.push_back(text("text"));
            return;
        }
        TooltipInventoryTargetData data;
        if (field.Has("accepts")) {
            const CField accepts = field.At("accepts");
            accepts.ExpectArray();
            if (accepts.Size() > TOOLTIP_MAX_ACCEPTED)
                accepts.Fail("more than " + std::to_string(TOOLTIP_MAX_ACCEPTED) + " items");
            for (std::size_t k = 0; k < accepts.Size(); ++k) {
                const CField item = accepts.At(k);
                if (!item.Value().is_object()) {
                    // Numbers are taken as given; a level object is packed as level << 16 | index,
                    // so level 2 object 7 gives 0x20007.
                    data.m_aAccepted.push_back(item.Unsigned());
                    continue;
                }
                const auto [level, index] = LevelObject(item);
                data.m_aAccepted.push_back(level << 16 | index);
            }
        }
        if (field.Has("uses")) data.m_nUses = static_cast<u16>(field.At("uses").Unsigned(0xFFFF));
        data.m_nUseText = text("use_text");
        data.m_nUseSound = ReadSound(field, "use_sound");
        data.m_nWrongText = text("wrong_text");
        data.m_nWrongSound = ReadSound(field, "wrong_sound");
        data.m_nLastUseText = text("last_use_text");
        m_Scene.release.inventory.m_aTargets.push_back(std::move(data));
    }

    // The five lists of an action record or of the simple close-up's completion.
    template <class Owner>
    void ReadCloseUpLists(const CField& field, Owner* out) const {
        std::vector<u16> list;
        ReadWordList(field, "unlock_params", &list);
        out->m_aUnlockParams.assign(list.begin(), list.end());
        out->m_aShowObjects = ObjectActions(field, "show");
        out->m_aHideObjects = ObjectActions(field, "hide");
        out->m_aLockObjects = ObjectActions(field, "lock");
        out->m_aUnlockObjects = ObjectActions(field, "unlock");
    }

    // Each action record watches targets by their index among the close-up's targets, read before
    // these records.
    void ReadActionRecords(const CField& closeUp) {
        if (!closeUp.Has("records")) return;
        const CField records = closeUp.At("records");
        records.ExpectArray();
        if (records.Size() > TOOLTIP_MAX_ACTION_RECORDS)
            records.Fail("more than " + std::to_string(TOOLTIP_MAX_ACTION_RECORDS) + " records");
        const std::size_t targets = m_Scene.release.tooltip.m_aTargets.size();
        for (std::size_t r = 0; r < records.Size(); ++r) {
            const CField record = records.At(r);
            record.ExpectObject({"watch", "text", "sound", "unlock_params", "show", "hide", "lock", "unlock"});
            TooltipActionRecordData data;
            const CField watch = record.At("watch");
            watch.ExpectArray();
            if (watch.Size() > 0xFFFF) watch.Fail("more than 65535 targets");
            for (std::size_t k = 0; k < watch.Size(); ++k) {
                const u32 target = watch.At(k).Unsigned(0xFFFF);
                if (target >= targets)
                    watch.At(k).Fail("target " + std::to_string(target) + " of " + std::to_string(targets));
                data.m_aWatched.push_back(static_cast<u16>(target));
            }
            if (record.Has("text")) data.m_nText = ReadValue(record.At("text"));
            data.m_nSound = ReadSound(record, "sound");
            ReadCloseUpLists(record, &data);
            m_Scene.release.inventory.m_aRecords.push_back(std::move(data));
        }
    }

    void ReadCompletion(const CField& field) {
        field.ExpectObject({"text", "sound", "unlock_params", "show", "hide", "lock", "unlock"});
        TooltipSimplePart& simple = m_Scene.release.simple;
        if (field.Has("text")) simple.m_nCompletionText = ReadValue(field.At("text"));
        simple.m_nCompletionSound = ReadSound(field, "sound");
        ReadCloseUpLists(field, &simple);
    }

    // The blank profile's armed value of each action record (0 when not given).
    void ReadArmed(const CField& root) {
        const std::size_t records = m_Scene.release.inventory.m_aRecords.size();
        m_Scene.armed.assign(records, 0);
        if (!root.Has("start")) return;
        const CField start = root.At("start");
        start.ExpectObject({"records"});
        const CField list = start.At("records");
        list.ExpectArray();
        if (list.Size() > records) list.Fail("more records than the close-up's " + std::to_string(records));
        for (std::size_t r = 0; r < list.Size(); ++r) {
            const CField record = list.At(r);
            record.ExpectObject({"armed"});
            if (record.Has("armed")) m_Scene.armed[r] = static_cast<u16>(record.At("armed").Unsigned(0xFFFF));
        }
    }

    // {"level": NAME or N, "object": NAME}: the level's index and the object's
    // index in that level's source.
    std::pair<u32, u32> LevelObject(const CField& field) const {
        field.ExpectObject({"level", "object"});
        const CField level = field.At("level");
        const u32 index = static_cast<u32>(Target(level, true, 0));
        const auto& names = m_Sources.levelNames;
        // A level number beyond the construction's list fails here rather than when the file is
        // opened.
        if (index >= names.size()) level.Fail("unknown level " + Shown(level.Value()) + " (not in game/construct.json)");
        const std::string path = (fs::path(m_Sources.dataDir) / "game" / "scenes" / (names[index] + ".json")).string();
        const json doc = ReadJson(path);
        // A source without an object list leaves nothing to search, so the lookup fails as an
        // unknown object.
        const json list = doc.is_object() && doc.contains("objects") ? doc.at("objects") : json();
        const CField objects(path, "objects", list);
        const std::string wanted = field.At("object").String();
        if (objects.Value().is_array()) {
            for (std::size_t k = 0; k < objects.Size(); ++k) {
                const json& o = objects.Value()[k];
                // The first object whose name equals the wanted text gives the index.
                if (o.is_object() && o.contains("name") && o["name"] == wanted) return {index, static_cast<u32>(k)};
            }
        }
        field.At("object").Fail("unknown object " + vasktool::Printable(wanted) + " of level " + names[index]);
    }

    // A level object as an action list names it: object | level << 8.
    u32 LevelObjectReference(const CField& field) const {
        // Level 4, object 9 gives 9 | 4 << 8 = 0x409; objects past 255 and levels past 127 do not
        // fit.
        const auto [level, object] = LevelObject(field);
        if (object > 0xFF) field.Fail("object " + std::to_string(object) + " is beyond the 256 an action list reaches");
        if (level > 0x7F) field.Fail("level " + std::to_string(level) + " is beyond the 128 an action list reaches");
        return object | level << 8;
    }

    // A reference to the caller's path string, so the reader must not outlive it.
    const std::string& m_Path;
    const SceneSources& m_Sources;
    Scene& m_Scene;
    // Object name to index, filled by the first pass of ReadObjects.
    std::map<std::string, u32> m_Names;
};

// "file: field: problem", "file: problem" without a field, or the problem alone without a file.
std::string Message(const SourceError& e) {
    if (e.file.empty()) return e.problem;
    std::string text = e.file;
    if (!e.field.empty()) text += ": " + e.field;
    return text + ": " + e.problem;
}

}  // namespace

// Fills `sources` from the data folder; the sound list and at least one string source are
// required, the pictures folder and the construction source are not. False with `error` on the
// first failure.
bool LoadSceneSources(const std::string& dataDir, SceneSources* sources, std::string* error) {
    sources->dataDir = dataDir;
    const fs::path data(dataDir);
    // the recipes by the file they draw; one that is not JSON draws nothing here
    std::error_code failure;
    // An error opening or stepping the pictures folder ends the loop without failing, leaving
    // fewer recipes.
    for (fs::directory_iterator it(data / "pictures", failure), end; !failure && it != end; it.increment(failure)) {
        // Non-JSON files, JSON that does not parse and recipes without a "file" text are skipped;
        // a read failure stops the load.
        if (it->path().extension() != ".json") continue;
        std::string text;
        if (!vasktool::ReadInputFile(it->path().string(), &text, error, kMaxSourceBytes)) return false;
        const json recipe = json::parse(text, nullptr, false);
        // Keyed by the drawn file; when two recipes draw the same file, emplace keeps the first
        // one met.
        if (recipe.is_object() && recipe.contains("file") && recipe["file"].is_string())
            sources->recipes.emplace(recipe["file"].get<std::string>(), it->path().string());
    }
    if (!LoadSoundNames((data / "sounds" / "sounds.list").string(), &sources->sounds, error)) return false;
    // the levels by name, when the folder has a construction source
    const fs::path construct = data / "game" / "construct.json";
    // Without a construction source, no level or close-up is named, and their scene files fail at
    // the screen name.
    if (fs::exists(construct, failure)) {
        std::string text;
        ConstructSource source;
        if (!vasktool::ReadInputFile(construct.string(), &text, error, kMaxSourceBytes) ||
            !ParseConstructSource(text, construct.string(), nullptr, &source, error))
            return false;
        sources->levelNames = source.m_aLevelNames;
        sources->levelTypes = source.m_file.m_aLevelTypes;
        sources->tooltipNames = source.m_aTooltipNames;
        sources->tooltipTypes = source.m_file.m_aTooltipTypes;
    }
    // The exists check may have set `failure`, and it must be clear before the strings folder
    // listing tests it.
    failure.clear();
    failure.clear();
    std::vector<std::string> languages;
    for (fs::directory_iterator it(data / "strings", failure), end; !failure && it != end; it.increment(failure)) {
        if (it->path().extension() == ".txt") languages.push_back(it->path().string());
    }
    if (failure || languages.empty()) {
        *error = (data / "strings").string() + ": no string sources (LANGUAGE.txt)";
        return false;
    }
    // Sorted by path, so languages[0] is the first path in order, and stringCounts stays parallel
    // to it.
    std::sort(languages.begin(), languages.end());
    for (const std::string& path : languages) {
        StringSource source;
        if (!LoadStringSource(path, &source, error)) return false;
        sources->languages.push_back(path);
        sources->stringCounts.push_back(source.m_Strings.size());
    }
    return true;
}

// The scene is reset first, so a failed load leaves defaults plus whatever the reader had filled
// before the throw.
bool LoadScene(const std::string& path, const SceneSources& sources, Scene* scene, std::string* error) {
    *scene = Scene();
    try {
        CSceneReader(path, sources, scene).Read();
        // a number that one language lacks would show another text there; a
        // scene's own numbers are named first, by their field
        for (std::size_t l = 1; l < sources.languages.size(); ++l) {
            // Checked after the scene is read, so a str:N a language lacks is reported at its own
            // field first.
            if (sources.stringCounts[l] != sources.stringCounts[0])
                throw SourceError{sources.languages[l], "",
                                  std::to_string(sources.stringCounts[l]) + " strings, but " + sources.languages[0] +
                                      " holds " + std::to_string(sources.stringCounts[0])};
        }
    } catch (const SourceError& e) {
        *error = Message(e);
        return false;
    }
    return true;
}

// The number after the screen's first underscore: "level_12" gives 12, "tooltip_3" gives 3.
u32 SceneLevelNumber(const Scene& scene) {
    return static_cast<u32>(std::stoul(scene.screen.substr(scene.screen.find('_') + 1)));
}

namespace {

// The scenes of the construction's screens of one type, by their names.
bool ForEachSceneOfType(const SceneSources& sources, const std::vector<std::string>& names,
                        const std::vector<u32>& types, u32 type, const std::function<bool(u32, const Scene&)>& each,
                        std::string* error) {
    // names and types are parallel lists; each matching screen's source is game/scenes/NAME.json.
    // The walk stops at the first failed load, with `error` set, or when `each` returns false;
    // `each` gets the screen's construction index.
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (types[i] != type) continue;
        const fs::path path = fs::path(sources.dataDir) / "game" / "scenes" / (names[i] + ".json");
        Scene scene;
        if (!LoadScene(path.string(), sources, &scene, error) || !each(static_cast<u32>(i), scene)) return false;
    }
    return true;
}

}  // namespace

// Visits every find-the-objects level of the construction.
bool ForEachFindLevelScene(const SceneSources& sources, const std::function<bool(u32, const Scene&)>& each,
                           std::string* error) {
    return ForEachSceneOfType(sources, sources.levelNames, sources.levelTypes, SCREEN_TYPE_LEVEL_ZUB, each, error);
}

// Visits every sliding-block level of the construction.
bool ForEachSlidingLevelScene(const SceneSources& sources, const std::function<bool(u32, const Scene&)>& each,
                              std::string* error) {
    return ForEachSceneOfType(sources, sources.levelNames, sources.levelTypes, SCREEN_TYPE_LEVEL_SLIDING, each, error);
}

// Visits every inventory close-up of the construction.
bool ForEachInventoryTooltipScene(const SceneSources& sources, const std::function<bool(u32, const Scene&)>& each,
                                  std::string* error) {
    return ForEachSceneOfType(sources, sources.tooltipNames, sources.tooltipTypes, SCREEN_TYPE_TOOLTIP_INVENTORY,
                              each, error);
}
