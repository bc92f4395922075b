// kestrune-data on close-ups: a close-up source named in the construction
// source comes out as "_tooltip_N.raw" with its models; its part reads back
// through the format library as the source gives it (targets keyed and items
// named by a level's objects, references to its own objects and to a level's)
// and writes back to the same bytes; faulty sources are refused naming the
// field; and the demo's chest and shelf build as the hall needs them, the
// blank profile arming the chest's record.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "KestruneFormats/LevelPart.h"
#include "KestruneFormats/OverlayParts.h"
#include "KestruneFormats/ProfileFile.h"
#include "KestruneFormats/ScreenRelease.h"
#include "KestruneFormats/ToolbarBlock.h"
#include "KestruneFormats/TooltipPart.h"
#include "StreamBytes.h"
#include "TestSupport.h"
#include "ToolRun.h"
#include "VaskUtils/RawFile.h"
#include "VaskUtils/Stream.h"

namespace tooltipdatatest {

namespace fs = std::filesystem;

using kestrunedatatest::RunTool;

using kestrunedatatest::Quoted;

// A close-up's release file as the game reads it: the raw header, the screen
// part with its one table, the close-up part, the kind's part, nothing after.
struct TooltipFile {
    // This is the screen part's header and its record tables. ReadTooltipFile needs table 0 to be
    // present.
    ScreenPart screen;
    TooltipPart tooltip;
    // Only one of inventory and simple is filled, depending on the kind the caller says the file
    // holds.
    TooltipInventoryPart inventory;
    TooltipSimplePart simple;
    // These bytes are cut just after the header, before the parts are read, so WriteTooltipFile's
    // output can be compared against them.
    std::string bytes;  // after the raw header
};

// The caller must know the close-up's kind: inventory selects which kind part is read after the
// close-up part. The read fails on a foreign header, on any part error, if record table 0 is
// missing, or if bytes remain afterwards.
bool ReadTooltipFile(const fs::path& path, bool inventory, TooltipFile* file) {
    kestrunedatatest::ReleaseStream release(path);
    if (!release.Ok()) return false;
    file->bytes = release.AfterHeader();
    CStream* in = release.In();
    if (Failed(ReadScreenPart(in, true, &file->screen))) return false;
    const ScreenPartHeader& h = file->screen.m_header;
    if (Failed(ReadTooltipPart(in, h.m_nRecordCount, h.m_nObjectCount, &file->tooltip))) return false;
    // The close-up part's target count sizes the kind part, so the kind part is only readable
    // after the close-up part.
    const u32 targets = static_cast<u32>(file->tooltip.m_aTargets.size());
    const Result kind = inventory ? ReadTooltipInventoryPart(in, targets, &file->inventory)
                                  : ReadTooltipSimplePart(in, targets, &file->simple);
    return Succeeded(kind) && file->screen.m_aRecordTables[0] && in->Remaining() == 0;
}

// This rewrites the parts in read order and returns the bytes. The close-up part is written with
// TOOLTIP_RECORD_COUNT rather than the header's count. The inventory test checks that the two are
// equal.
std::string WriteTooltipFile(const TooltipFile& file, bool inventory) {
    const u32 objects = file.screen.m_header.m_nObjectCount;
    const u32 targets = static_cast<u32>(file.tooltip.m_aTargets.size());
    return vasktest::StreamBytes([&](CStream* s) {
        return Succeeded(WriteScreenPart(s, file.screen, true)) &&
               Succeeded(WriteTooltipPart(s, TOOLTIP_RECORD_COUNT, objects, file.tooltip)) &&
               Succeeded(inventory ? WriteTooltipInventoryPart(s, targets, file.inventory)
                                   : WriteTooltipSimplePart(s, targets, file.simple));
    });
}

// A data folder whose construction has the level "cellar" (objects room,
// ring, door) and the close-ups "box" (inventory) and "tray" (simple).
class TooltipFolder : public kestrunedatatest::SceneFolder {
public:
    // The construction has "cellar" as level 0. It has "box" as close-up 0, written as
    // "_tooltip_0", and "tray" as close-up 1, written as "_tooltip_1".
    TooltipFolder()
        : SceneFolder(R"({"levels": [{"name": "cellar", "kind": "find-the-objects"}],
            "close-ups": [{"name": "box", "kind": "inventory"}, {"name": "tray", "kind": "simple"}],
            "build": 1, "flags": [1, 1], "bonus-atlas": [512, 512], "more-games-atlas": [512, 512],
            "first-level": "cellar"})") {
        // The cellar's source gives room, ring and door indices 0, 1 and 2. Close-up references to
        // cellar objects resolve against these indices.
        Write("game/scenes/cellar.json", R"({"objects": [{"name": "room", "picture": "room.png"},
            {"name": "ring", "picture": "room.png", "kind": 2}, {"name": "door", "picture": "room.png", "kind": 6}],
            "level": {"records": [{}]}})");
    }
};

// The close-up's own objects are lid 0, tab 1 and hole 2. A reference to them is stored as 0x8000
// plus close-up index times 256 plus the object, so box's lid is 0x8000 and its hole is 0x8002. A
// level object is stored as its level shifted left 16 bits plus the object. A bare number, like
// 65540, passes through as the id.
const char kBox[] = R"({
  "objects": [
    {"name": "lid", "picture": "room.png", "position": [-200, 100]},
    {"name": "tab", "picture": "room.png", "position": [0, 120], "kind": 4, "flags": ["visible", "unlocked"]},
    {"name": "hole", "picture": "room.png", "position": [-120, 140], "kind": 2, "flags": ["visible", "unlocked"]}
  ],
  "close_up": {
    "locked": true, "state": "closing", "slide_width": 200, "sound": "snd:chime",
    "entries": {"hole": {"state": 2, "list": [1]}},
    "targets": [
      {"object": "hole", "keys": [65535, 7], "accepts": [{"level": "cellar", "object": "ring"}, 65540], "uses": 2,
       "use_text": "str:1", "use_sound": "snd:click", "wrong_text": "str:2", "wrong_sound": "snd:chime",
       "last_use_text": "str:3"},
      {"object": null, "keys": {"level": 0, "object": "door"}}],
    "records": [
      {"watch": [0, 1], "text": "str:0", "sound": "snd:chime", "unlock_params": [513],
       "show": [{"level": "cellar", "object": "door"}, "obj:lid"], "hide": ["obj:hole"], "lock": [3],
       "unlock": []},
      {"watch": []}]
  },
  "start": {"records": [{"armed": 1}]}
})";

// The tray's ring target is keyed by the cellar's ring (level 0, object 1). The second target has
// literal keys and no text. The completion shows the tray's own board.
const char kTray[] = R"({
  "objects": [
    {"name": "board", "picture": "room.png", "position": [-200, 100]},
    {"name": "ring", "picture": "room.png", "position": [-150, 120]}
  ],
  "close_up": {
    "targets": [{"object": "ring", "keys": {"level": "cellar", "object": "ring"}, "text": "str:2"},
                {"object": null, "keys": [1, 2]}],
    "completion": {"text": "str:3", "sound": "snd:click", "show": ["obj:board"], "unlock_params": [256]}
  }
})";

TEST(KestruneDataTooltips, AnInventoryCloseUpReachesTheFileAndWritesBackToTheSameBytes) {
    const TooltipFolder folder;
    std::string output;
    ASSERT_EQ(folder.Run("box", kBox, &output), 0) << output;
    // The close-up's models are written beside the raw file. The silhouette model, by contrast,
    // must not be written.
    for (const char* suffix : {".obj.3dx", ".ani.3dx", ".col.3dx"})
        EXPECT_TRUE(fs::exists(folder.Out(std::string("_tooltip_0") + suffix))) << suffix;
    EXPECT_FALSE(fs::exists(folder.Out("_tooltip_0.sil.3dx")));
    TooltipFile file;
    ASSERT_TRUE(ReadTooltipFile(folder.Out("_tooltip_0.raw"), true, &file)) << "the close-up's place names it";
    ASSERT_EQ(file.screen.m_header.m_nRecordCount, TOOLTIP_RECORD_COUNT);
    // The "entries" key "hole" is placed at index 2 of the record table, which is the hole's
    // object index.
    EXPECT_EQ((*file.screen.m_aRecordTables[0])[2].m_nState, 2);
    EXPECT_EQ((*file.screen.m_aRecordTables[0])[2].m_aList, std::vector<u32>{1});

    const TooltipPart& t = file.tooltip;
    EXPECT_EQ(t.m_bLocked, 1);
    // The state "closing" is stored as 3. "snd:chime" is the second line of sounds.list, so it is
    // sound 1.
    EXPECT_EQ(t.m_nState, 3u);
    EXPECT_EQ(t.m_fSlideWidth, 200.0f);
    EXPECT_EQ(t.m_nSound, 1);
    ASSERT_EQ(t.m_aTargets.size(), 2u);
    // Target 0 is the hole (object 2), and its literal keys are kept as given, including 65535.
    EXPECT_EQ(t.m_aTargets[0].m_nObject, 2);
    EXPECT_EQ(t.m_aTargets[0].m_nKey, 0xFFFF);
    EXPECT_EQ(t.m_aTargets[0].m_nKey2, 7);
    // A null object becomes TOOLTIP_NO_OBJECT. The keys object {"level": 0, "object": "door"}
    // resolves to level 0 and the cellar's door, object 2.
    EXPECT_EQ(t.m_aTargets[1].m_nObject, TOOLTIP_NO_OBJECT);
    EXPECT_EQ(t.m_aTargets[1].m_nKey, 0) << "the level of the keys";
    EXPECT_EQ(t.m_aTargets[1].m_nKey2, 2) << "its object";

    ASSERT_EQ(file.inventory.m_aTargets.size(), 2u);
    const TooltipInventoryTargetData& hole = file.inventory.m_aTargets[0];
    EXPECT_EQ(hole.m_aAccepted, (std::vector<u32>{0x00000001, 65540})) << "level << 16 | object, or the id";
    EXPECT_EQ(hole.m_nUses, 2);
    EXPECT_EQ(hole.m_nUseText, 1u);
    // "snd:click" is the first line of sounds.list, so it becomes 0. Texts written as "str:N"
    // become N.
    EXPECT_EQ(hole.m_nUseSound, 0);
    EXPECT_EQ(hole.m_nWrongText, 2u);
    EXPECT_EQ(hole.m_nWrongSound, 1);
    EXPECT_EQ(hole.m_nLastUseText, 3u);
    // The second target gives only object and keys, so its inventory data has the defaults: no
    // items accepted, zero uses, and no text or sound.
    const TooltipInventoryTargetData& plain = file.inventory.m_aTargets[1];
    EXPECT_TRUE(plain.m_aAccepted.empty());
    EXPECT_EQ(plain.m_nUses, 0);
    EXPECT_EQ(plain.m_nUseText, RECORD_ENTRY_NONE);
    EXPECT_EQ(plain.m_nWrongSound, LEVEL_SOUND_NONE);

    ASSERT_EQ(file.inventory.m_aRecords.size(), 2u);
    const TooltipActionRecordData& r = file.inventory.m_aRecords[0];
    // The watch list holds target indices 0 and 1, stored as u16.
    EXPECT_EQ(r.m_aWatched, (std::vector<u16>{0, 1}));
    EXPECT_EQ(r.m_nText, 0u);
    EXPECT_EQ(r.m_nSound, 1);
    EXPECT_EQ(r.m_aUnlockParams, std::vector<u32>{513});
    EXPECT_EQ(r.m_aShowObjects, (std::vector<u32>{0x0002, 0x8000})) << "the cellar's door, the close-up's lid";
    // The hole is close-up 0's object 2: 0x8000 + 2 = 0x8002.
    EXPECT_EQ(r.m_aHideObjects, std::vector<u32>{0x8002});
    // The bare number 3 in "lock" is stored unchanged. The empty "unlock" list stays empty.
    EXPECT_EQ(r.m_aLockObjects, std::vector<u32>{3});
    EXPECT_TRUE(r.m_aUnlockObjects.empty());
    // The second record gives only "watch", so its text and sound are the none values.
    EXPECT_EQ(file.inventory.m_aRecords[1].m_nText, RECORD_ENTRY_NONE);
    EXPECT_EQ(file.inventory.m_aRecords[1].m_nSound, LEVEL_SOUND_NONE);

    EXPECT_EQ(WriteTooltipFile(file, true), file.bytes);
}

TEST(KestruneDataTooltips, ASimpleCloseUpReachesTheFileAndWritesBackToTheSameBytes) {
    const TooltipFolder folder;
    std::string output;
    ASSERT_EQ(folder.Run("tray", kTray, &output), 0) << output;
    TooltipFile file;
    // "tray" is close-up 1 in the construction, so its file is "_tooltip_1.raw". It is read as a
    // simple close-up.
    ASSERT_TRUE(ReadTooltipFile(folder.Out("_tooltip_1.raw"), false, &file)) << "the close-up's place names it";
    const TooltipPart& t = file.tooltip;
    EXPECT_EQ(t.m_bLocked, 0);
    EXPECT_EQ(t.m_nState, TOOLTIP_STORED_CLOSED) << "closed unless given";
    // No slide width and no sound were given, so these are 0 and LEVEL_SOUND_NONE.
    EXPECT_EQ(t.m_fSlideWidth, 0.0f);
    EXPECT_EQ(t.m_nSound, LEVEL_SOUND_NONE);
    ASSERT_EQ(t.m_aTargets.size(), 2u);
    // The ring is the tray's object 1. It is keyed by level 0 and the cellar's ring, object 1.
    EXPECT_EQ(t.m_aTargets[0].m_nObject, 1);
    EXPECT_EQ(t.m_aTargets[0].m_nKey, 0);
    EXPECT_EQ(t.m_aTargets[0].m_nKey2, 1) << "the cellar's ring";
    // There is one text per target, in target order. The second target has no text, so its entry
    // is RECORD_ENTRY_NONE.
    EXPECT_EQ(file.simple.m_aTargetTexts, (std::vector<u32>{2, RECORD_ENTRY_NONE}));
    EXPECT_EQ(file.simple.m_nCompletionText, 3u);
    // "snd:click" is sound 0.
    EXPECT_EQ(file.simple.m_nCompletionSound, 0);
    EXPECT_EQ(file.simple.m_aShowObjects, std::vector<u32>{0x8100}) << "close-up 1's board";
    EXPECT_EQ(file.simple.m_aUnlockParams, std::vector<u32>{256});
    ASSERT_TRUE(file.screen.m_aRecordTables[0]) << "the record's table, given or not";
    // The table has two entries, equal to the tray's object count of 2.
    EXPECT_EQ(file.screen.m_aRecordTables[0]->size(), 2u);
    EXPECT_EQ(WriteTooltipFile(file, false), file.bytes);
}

TEST(KestruneDataTooltips, BadSourcesAreRefusedNamingTheField) {
    const std::string objects = R"("objects": [{"name": "lid", "picture": "room.png"}])";
    // This wraps a close_up body into a source whose only object is "lid". Rest is added after
    // close_up and must begin with a comma.
    const auto box = [&](const std::string& closeUp, const std::string& rest = "") {
        return "{" + objects + R"(, "close_up": {)" + closeUp + "}" + rest + "}";
    };
    const struct {
        const char* label;
        // The name picks the scene file and therefore its kind from the construction. "box" is an
        // inventory close-up, "tray" a simple one, and "cellar" a level.
        const char* name;
        std::string json;
        const char* shown;
    } cases[] = {
        {"no targets", "box", box(R"("state": "closed")"), "close_up.targets: missing"},
        {"a state the machine does not know", "box", box(R"("state": "ajar", "targets": [])"),
         "close_up.state: unknown state \"ajar\""},
        {"a target object that is none", "box", box(R"("targets": [{"object": "lit", "keys": [0, 0]}])"),
         "targets[0].object: unknown object lit"},
        {"keys of one value", "box", box(R"("targets": [{"object": null, "keys": [0]}])"),
         "targets[0].keys: expected [KEY, KEY2]"},
        {"an item of no object", "box",
         box(R"("targets": [{"object": null, "keys": [0, 0], "accepts": [{"level": "cellar", "object": "rung"}]}])"),
         "accepts[0].object: unknown object rung of level cellar"},
        {"an item of no level", "box",
         box(R"("targets": [{"object": null, "keys": [0, 0], "accepts": [{"level": "attic", "object": "ring"}]}])"),
         "accepts[0].level: unknown level \"attic\""},
        {"a watched target past the targets", "box",
         box(R"("targets": [{"object": null, "keys": [0, 0]}], "records": [{"watch": [1]}])"),
         "records[0].watch[0]: target 1 of 1"},
        {"a reference to no object of the level", "box",
         box(R"("targets": [], "records": [{"watch": [], "show": [{"level": "cellar", "object": "window"}]}])"),
         "show[0].object: unknown object window of level cellar"},
        {"a simple target's text in an inventory", "box", box(R"("targets": [{"object": null, "keys": [0, 0], "text": 1}])"),
         "targets[0].text: unknown field"},
        {"a completion in an inventory", "box", box(R"("targets": [], "completion": {})"),
         "close_up.completion: unknown field"},
        {"records in a simple close-up", "tray", box(R"("targets": [], "records": [])"), "close_up.records: unknown field"},
        {"start values in a simple close-up", "tray", box(R"("targets": [])", R"(, "start": {})"), "start: unknown field"},
        {"start values for records the close-up lacks", "box",
         box(R"("targets": [])", R"(, "start": {"records": [{"armed": 1}]})"),
         "start.records: more records than the close-up's 0"},
        {"a close-up part in a level", "cellar",
         "{" + objects + R"(, "level": {"records": [{}]}, "close_up": {}})", "close_up: unknown field"},
    };
    // Each case gets a fresh folder, so output from an earlier case cannot hide a file written by
    // this one.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const TooltipFolder folder;
        std::string output;
        EXPECT_EQ(folder.Run(c.name, c.json, &output), 1) << output;
        // The error must be prefixed by the failing scene's own file name, for example "tray.json:
        // ".
        EXPECT_NE(output.find(std::string(c.name) + ".json: "), std::string::npos) << output;
        EXPECT_NE(output.find(c.shown), std::string::npos) << output;
        EXPECT_TRUE(folder.OutputEmpty());
    }
}

// The demo's chest and shelf, built from data/ as a construction that lists
// them builds them: the chest's lock takes the hall's key once and its record
// shows the hall's arch; the shelf's target is the hall's gem.
TEST(KestruneDataTooltips, TheDemoCloseUpsBuildAsTheHallNeedsThem) {
    // Only pictures, sounds, strings and scenes are copied from the data source. The construction
    // is written fresh, with hall as level 0, chest as close-up 0 and shelf as close-up 1.
    const fs::path data = KESTRUNE_DATA_SOURCE_DIR;
    vasktest::TempDir dir;
    for (const char* sub : {"pictures", "sounds", "strings"})
        fs::copy(data / sub, dir / sub, fs::copy_options::recursive);
    fs::create_directories(dir / "game");
    fs::copy(data / "game" / "scenes", dir / "game" / "scenes", fs::copy_options::recursive);
    fs::create_directories(dir / "out");
    dir.Write("game/construct.json", R"({"levels": [{"name": "hall", "kind": "find-the-objects"},
        {"name": "study", "kind": "find-the-objects"}],
        "close-ups": [{"name": "chest", "kind": "inventory"}, {"name": "shelf", "kind": "simple"}],
        "build": 1, "flags": [1, 1], "bonus-atlas": [512, 512], "more-games-atlas": [512, 512], "first-level": "hall"})");
    std::string output;
    // Both scene files go to one scenes run, which writes "_tooltip_0.raw" for the chest and
    // "_tooltip_1.raw" for the shelf.
    ASSERT_EQ(RunTool("scenes " + Quoted(dir / "game/scenes/chest.json") + " " + Quoted(dir / "game/scenes/shelf.json") +
                          " " + Quoted(dir / "out"),
                      &output),
              0)
        << output;

    TooltipFile chest, shelf;
    ASSERT_TRUE(ReadTooltipFile(dir / "out/_tooltip_0.raw", true, &chest));
    ASSERT_TRUE(ReadTooltipFile(dir / "out/_tooltip_1.raw", false, &shelf));
    // These are the hall's object indices as this test expects them. Because the hall is level 0,
    // a hall object's reference equals its index.
    constexpr u32 kHallKey = 10, kHallGem = 11, kHallArch = 12;
    const std::vector<ScreenLayeredObject>& chestObjects = chest.screen.m_aObjects;
    ASSERT_EQ(chest.tooltip.m_aTargets.size(), 1u);
    const TooltipTarget& lock = chest.tooltip.m_aTargets[0];
    ASSERT_LT(lock.m_nObject, chestObjects.size());
    // Kind 2 is the kind the test sources give to target objects, such as kBox's hole.
    EXPECT_EQ(chestObjects[lock.m_nObject].m_nKind, 2u) << "a target";
    EXPECT_NE(lock.m_nKey, 0) << "the lock's keys name no level object, so the key's take cannot toggle it";
    bool tab = false;
    // The chest passes if any of its objects is kind 4 with OBJECT_UNLOCKED set, like kBox's tab.
    for (const ScreenLayeredObject& o : chestObjects) tab = tab || (o.m_nKind == 4 && (o.m_nFlags & OBJECT_UNLOCKED));
    EXPECT_TRUE(tab) << "a click zone closes the chest";
    const TooltipInventoryTargetData& use = chest.inventory.m_aTargets[0];
    // The hall key is level 0, so its item reference is (0 << 16) + kHallKey, which is just
    // kHallKey.
    EXPECT_EQ(use.m_aAccepted, std::vector<u32>{kHallKey});
    EXPECT_EQ(use.m_nUses, 1);
    EXPECT_NE(use.m_nUseText, RECORD_ENTRY_NONE);
    EXPECT_NE(use.m_nLastUseText, RECORD_ENTRY_NONE);
    ASSERT_EQ(chest.inventory.m_aRecords.size(), 1u);
    const TooltipActionRecordData& fired = chest.inventory.m_aRecords[0];
    // The one record watches target 0, the lock.
    EXPECT_EQ(fired.m_aWatched, std::vector<u16>{0});
    EXPECT_NE(fired.m_nText, RECORD_ENTRY_NONE);
    EXPECT_EQ(fired.m_aShowObjects, std::vector<u32>{kHallArch}) << "the hall's exit";
    EXPECT_TRUE(fired.m_aUnlockParams.empty()) << "the hall's record moves on by itself";

    ASSERT_EQ(shelf.tooltip.m_aTargets.size(), 1u);
    EXPECT_EQ(shelf.tooltip.m_aTargets[0].m_nKey, 0);
    // The shelf's target is keyed by level 0 and the hall's gem.
    EXPECT_EQ(shelf.tooltip.m_aTargets[0].m_nKey2, kHallGem);
    EXPECT_NE(shelf.simple.m_aTargetTexts[0], RECORD_ENTRY_NONE);
    EXPECT_NE(shelf.simple.m_nCompletionText, RECORD_ENTRY_NONE);
    EXPECT_NE(shelf.simple.m_nCompletionSound, LEVEL_SOUND_NONE);
}

// A screen's state block for the objects it names, then nothing of it is left.
bool ReadAnyScreenState(CStream* in, u32* objects) {
    // This peeks at the object count and seeks back, so ReadScreenState reads the whole block
    // including its count. A count above SCREEN_MAX_OBJECTS is refused before any vector is sized
    // from it.
    const u32 at = in->Tell();
    if (!in->ReadU32(objects) || *objects > SCREEN_MAX_OBJECTS || !in->Seek(static_cast<i32>(at), STREAM_SEEK_SET))
        return false;
    // This scratch array receives the block's object states. Only the stream position and the
    // count matter to the callers.
    std::vector<ScreenLayeredObject> flags(*objects);
    return Succeeded(ReadScreenState(in, flags.data(), *objects));
}

// The blank profile the data build wrote with the game's own writer: the
// chest's and the shelf's states follow the timer's; the chest's record is
// armed, its lock has its one use, nothing is held, both are closed.
TEST(KestruneDataTooltips, TheBlankProfileArmsTheChestsRecord) {
    // The test reads the data build's own output rather than a temporary folder, so it needs that
    // build to have run.
    const fs::path raw = vasktest::BuildPath("data/generated/raw");
    TooltipFile chest, shelf;
    ASSERT_TRUE(ReadTooltipFile(raw / "_tooltip_0.raw", true, &chest));
    ASSERT_TRUE(ReadTooltipFile(raw / "_tooltip_1.raw", false, &shelf));
    const std::string bytes = vasktest::ReadFileBytes(raw / "_profile.full.raw");
    CStream_Static in(STREAM_READ, const_cast<char*>(bytes.data()), static_cast<u32>(bytes.size()));
    // This is the same header check that ReleaseStream applies to scene files.
    ASSERT_TRUE(Succeeded(in.Open()) && ReadRawHeader(&in, 325, "Kestrune") == RAW_HEADER_OK);
    u16 version = 0;
    ProfileCounts counts;
    // A u16 version is followed by four u32 counts, in the order the fields are read here.
    ASSERT_TRUE(in.ReadU16(&version) && in.ReadU32(&counts.m_nLevelCount) && in.ReadU32(&counts.m_nTooltipCount) &&
                in.ReadU32(&counts.m_nElementCount) && in.ReadU32(&counts.m_nParamCount));
    EXPECT_EQ(version, PROFILE_VERSION);
    ASSERT_EQ(counts.m_nTooltipCount, 2u);
    ProfileRecordPart record;
    ProfileWorldPart world;
    HintBlock hint;
    ToolbarProfileBlock toolbar;
    TimerState timer;
    u32 objects = 0;
    // These blocks come in this fixed order before any screen state. The record and world parts
    // are both sized by the level count.
    ASSERT_EQ(ReadProfileRecordPart(&in, counts.m_nLevelCount, &record), ERR_OK);
    ASSERT_EQ(ReadProfileWorldPart(&in, counts.m_nLevelCount, &world), ERR_OK);
    ASSERT_EQ(ReadHintBlock(&in, &hint), ERR_OK);
    ASSERT_EQ(ReadToolbarProfileBlock(&in, &toolbar), ERR_OK);
    // The first screen state block in the profile is followed by the timer's state, and both are
    // consumed here.
    ASSERT_TRUE(ReadAnyScreenState(&in, &objects) && Succeeded(ReadTimerState(&in, &timer))) << "the timer's state";

    // The chest's screen state comes next. Its object count must match the built chest's header.
    ASSERT_TRUE(ReadAnyScreenState(&in, &objects));
    EXPECT_EQ(objects, chest.screen.m_header.m_nObjectCount);
    TooltipState state;
    TooltipInventoryState inventory;
    ASSERT_EQ(ReadTooltipState(&in, &state), ERR_OK);
    ASSERT_EQ(ReadTooltipInventoryState(&in, 1, 1, &inventory), ERR_OK);
    EXPECT_EQ(state.m_nState, TOOLTIP_STORED_CLOSED);
    EXPECT_EQ(state.m_fProgress, 0.0f);
    EXPECT_EQ(state.m_bLocked, 0);
    EXPECT_TRUE(state.m_aQueue.empty());
    EXPECT_EQ(inventory.m_nHeldItem, TOOLTIP_NO_ITEM);
    // The uses left start at the lock's uses taken from the built chest file, not at a fixed
    // number.
    EXPECT_EQ(inventory.m_aUsesLeft, std::vector<u16>{chest.inventory.m_aTargets[0].m_nUses});
    EXPECT_EQ(inventory.m_aArmed, std::vector<u16>{1}) << "the record fires once the lock is used up";

    // The shelf's screen state follows the chest's inventory state, and its object count must
    // match the built shelf.
    ASSERT_TRUE(ReadAnyScreenState(&in, &objects));
    EXPECT_EQ(objects, shelf.screen.m_header.m_nObjectCount);
    TooltipSimpleState simple;
    ASSERT_EQ(ReadTooltipState(&in, &state), ERR_OK);
    ASSERT_EQ(ReadTooltipSimpleState(&in, &simple), ERR_OK);
    EXPECT_EQ(state.m_bCompleted, 0);
    EXPECT_EQ(state.m_nState, TOOLTIP_STORED_CLOSED);
}

}  // namespace tooltipdatatest
