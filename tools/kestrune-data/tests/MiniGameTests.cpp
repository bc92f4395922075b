// kestrune-data on match-three and shoot levels: a level source of either
// kind named in the construction source comes out as "_level_N.raw" whose
// kind's part reads back through the format library as the source gives it
// and writes back to the same bytes; sources the play cannot run are refused
// naming the field. The manifest gives both kinds' objects their points.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>

#include "KestruneFormats/LevelPart.h"
#include "KestruneFormats/Match3Part.h"
#include "KestruneFormats/ScreenRelease.h"
#include "KestruneFormats/ShootPart.h"
#include "StreamBytes.h"
#include "TestSupport.h"
#include "ToolRun.h"
#include "VaskUtils/RawFile.h"
#include "VaskUtils/Stream.h"

namespace {

namespace fs = std::filesystem;

// A mini-game level's release file as the game reads it: the raw header, the
// screen part, the level part, the kind's part, nothing after.
struct MiniGameFile {
    ScreenPart screen;
    LevelPart level;
    // Only one of match3 and shoot is read or written, chosen by the match3 flag passed to
    // ReadMiniGameFile and WriteMiniGameFile. The other keeps its default value.
    Match3Part match3;
    ShootPart shoot;
    std::string bytes;  // after the raw header
};

// Reads the parts in file order: screen, level, then the kind's part. It returns false on any of
// these: a file that does not open, any part that fails to read, or bytes left over after the
// kind's part.
bool ReadMiniGameFile(const fs::path& path, bool match3, MiniGameFile* file) {
    kestrunedatatest::ReleaseStream release(path);
    if (!release.Ok()) return false;
    // The bytes after the raw header are kept before any part is read, so the round-trip tests can
    // compare a rewrite against them.
    file->bytes = release.AfterHeader();
    CStream* in = release.In();
    if (Failed(ReadScreenPart(in, true, &file->screen))) return false;
    // The record and object counts from the screen header size both later parts. The screen part
    // must therefore be read first, and the same counts are reused when writing.
    const u32 records = file->screen.m_header.m_nRecordCount;
    const u32 objects = file->screen.m_header.m_nObjectCount;
    if (Failed(ReadLevelPart(in, records, objects, &file->level))) return false;
    const Result part = match3 ? ReadMatch3Part(in, records, objects, &file->match3)
                               : ReadShootPart(in, records, objects, &file->shoot);
    // Remaining() == 0 rejects a file with anything after the kind's part, matching the struct's
    // rule of "nothing after".
    return Succeeded(part) && in->Remaining() == 0;
}

// Writes the three parts back in the order they were read, using the counts from the stored screen
// header. The result is compared with MiniGameFile::bytes.
std::string WriteMiniGameFile(const MiniGameFile& file, bool match3) {
    const u32 records = file.screen.m_header.m_nRecordCount;
    const u32 objects = file.screen.m_header.m_nObjectCount;
    return vasktest::StreamBytes([&](CStream* s) {
        // The && chain stops at the first failed write, so the lambda returns true only when every
        // part is written.
        return Succeeded(WriteScreenPart(s, file.screen, true)) && Succeeded(WriteLevelPart(s, file.level)) &&
               Succeeded(match3 ? WriteMatch3Part(s, records, objects, file.match3)
                                : WriteShootPart(s, records, objects, file.shoot));
    });
}

// A data folder whose construction has the levels "hall" (find-the-objects),
// "tiles" (match-three) and "targets" (shoot).
class MiniGameFolder : public kestrunedatatest::SceneFolder {
public:
    // The tests expect these numbers from the list's order, counting from 0: "tiles" comes out as
    // _level_1, "targets" as _level_2, and a "next" naming "hall" gives level 0.
    MiniGameFolder()
        : SceneFolder(R"({"levels": [{"name": "hall", "kind": "find-the-objects"},
            {"name": "tiles", "kind": "match-three"}, {"name": "targets", "kind": "shoot"}],
            "close-ups": [], "build": 1, "flags": [1, 1], "bonus-atlas": [512, 512],
            "more-games-atlas": [512, 512], "first-level": "hall"})") {}
};

// The frame is object 0 and the board object 1, which the match-three test expects as
// m_nFrameObject and m_nBoardObject.
const char kTilesObjects[] = R"("objects": [{"name": "frame", "picture": "room.png"},
    {"name": "board", "picture": "room.png", "rect": [100, 100, 400, 400]}])";

// A match-three record's part with the given fields after its board.
std::string TilesRecord(const std::string& more) {
    // The text in "more" is pasted right after "goal": 30, so it must start with a comma.
    // TilesRecord("") gives the required fields alone.
    return R"({"atlas": [2, 2], "board": [5, 5], "kinds": 4, "goal": 30)" + more + "}";
}

// Wraps one record into a whole scene source. The source holds the objects, the level's
// match_three part naming frame and board with a counter at (500, 40), and a records list with
// that single record.
std::string TilesSource(const std::string& record) {
    return std::string("{") + kTilesObjects +
           R"(, "level": {"match_three": {"frame": "frame", "board": "board", "counter": [500, 40]},
               "records": [{"match_three": )" + record + "}]}}";
}

// Room, bird and bat are objects 0, 1 and 2. Only bird and bat carry a hint_size, and the refusal
// cases use room as the target without one.
const char kTargetsObjects[] = R"("objects": [{"name": "room", "picture": "room.png"},
    {"name": "bird", "picture": "room.png", "position": [100, 200, 0], "hint_size": 40},
    {"name": "bat", "picture": "room.png", "position": [300, 200, 0], "hint_size": 40}])";

// A shoot level with the given targets and record part.
std::string TargetsSource(const std::string& targets, const std::string& record) {
    // targets is a JSON array text pasted as it stands, so callers pass either kTwoTargets or a
    // built list.
    return std::string("{") + kTargetsObjects + R"(, "level": {"shoot": {"targets": )" + targets +
           R"(, "counter": [900, 40]}, "records": [{"shoot": )" + record + "}]}}";
}

// Bird leaves "enabled" unset and bat sets it false. The shoot test reads these back as m_bEnabled
// 1 and 0, so an unset value counts as enabled.
const char kTwoTargets[] = R"([{"object": "bird"}, {"object": "bat", "enabled": false}])";

// As with TilesRecord, "more" is pasted after the types, so it must begin with a comma.
std::string TargetsRecord(const std::string& types, const std::string& more = "") {
    return R"({"max_wave": 2, "goal": 3, "types": )" + types + more + "}";
}

// One target type whose appear and leave times are both 0.5, above the 0 that the refusals reject.
// Cases use it when only some other field is meant to be wrong.
const char kOneType[] = R"([{"hit": 1, "escape": -1, "appear": 0.5, "leave": 0.5}])";

TEST(KestruneDataMiniGames, AMatchThreeLevelReachesTheFileAndWritesBackToTheSameBytes) {
    const MiniGameFolder folder;
    std::string output;
    const std::string record = TilesRecord(R"(, "modes": ["swap", "one_cell"], "selected_colour": "80FF0000",
        "texture": "tiles.png", "show_board": true, "hint_particle": 3, "hint_delay": 90,
        "next": {"level": "targets"}, "points": 10, "help_number": 5, "popup_seconds": 1.5,
        "release_sound": "snd:click", "goal_sound": "snd:chime", "hint_reward": 2)");
    // The level name "tiles" picks which construction level the source belongs to. The files it
    // produces are then named by that level's place in the list, here 1.
    ASSERT_EQ(folder.Run("tiles", TilesSource(record), &output), 0) << output;
    for (const char* suffix : {".obj.3dx", ".ani.3dx", ".col.3dx"})
        EXPECT_TRUE(fs::exists(folder.Out(std::string("_level_1") + suffix))) << suffix;
    // This match-three level produces .obj, .ani and .col files but no .sil file.
    EXPECT_FALSE(fs::exists(folder.Out("_level_1.sil.3dx")));
    MiniGameFile file;
    ASSERT_TRUE(ReadMiniGameFile(folder.Out("_level_1.raw"), true, &file)) << "the level's place names it";

    const Match3Part& m = file.match3;
    EXPECT_EQ(m.m_nFrameObject, 0u);
    EXPECT_EQ(m.m_nBoardObject, 1u);
    EXPECT_EQ(m.m_fCounterX, 500.0f);
    EXPECT_EQ(m.m_fCounterY, 40.0f);
    ASSERT_EQ(m.m_aRecords.size(), 1u);
    const Match3RecordPart& r = m.m_aRecords[0];
    EXPECT_EQ(r.m_nAtlasColumns, 2);
    EXPECT_EQ(r.m_nAtlasRows, 2);
    EXPECT_EQ(r.m_nColumns, 5);
    EXPECT_EQ(r.m_nRows, 5);
    EXPECT_EQ(r.m_nKindCount, 4);
    EXPECT_EQ(r.m_nFirstKind, 0);
    // The modes "swap" and "one_cell" together give 6. The test fixes this sum, not each mode's
    // own flag.
    EXPECT_EQ(r.m_nModeFlags, 6);
    // The eight-digit text "80FF0000" comes out as the same value read as one hex number.
    EXPECT_EQ(r.m_nSelectedColor, 0x80FF0000u);
    EXPECT_STREQ(r.m_szTilesTexture, "tiles.png");
    EXPECT_EQ(r.m_bShowBoardObject, 1);
    EXPECT_EQ(r.m_nHintParticule, 3);
    EXPECT_EQ(r.m_fHintDelay, 90.0f);
    // A "next" naming only a level leaves the next record at MATCH3_NO_TARGET, and sets the next
    // level to the place of "targets", which is 2.
    EXPECT_EQ(r.m_nNextRecord, MATCH3_NO_TARGET);
    EXPECT_EQ(r.m_nNextLevel, 2);
    EXPECT_EQ(r.m_nPointsPerCell, 10u);
    EXPECT_EQ(r.m_nGoal, 30u);
    EXPECT_EQ(r.m_nHelpNumber, 5u);
    EXPECT_EQ(r.m_fPopupSeconds, 1.5f);
    // Here snd:click is sound 0 and snd:chime sound 1. The shoot test gets the same numbers
    // although its source names chime first, so the order in the source does not set them.
    EXPECT_EQ(r.m_nReleaseSound, 0);
    EXPECT_EQ(r.m_nGoalSound, 1);
    // A sound the record does not name, here the match sound, reads back as LEVEL_SOUND_NONE.
    EXPECT_EQ(r.m_nMatchSound, LEVEL_SOUND_NONE);
    EXPECT_EQ(r.m_nHintReward, 2);
    // The rewrite must equal the file byte for byte, so any field the writer drops or changes
    // makes this fail.
    EXPECT_EQ(WriteMiniGameFile(file, true), file.bytes);
}

TEST(KestruneDataMiniGames, AShootLevelReachesTheFileAndWritesBackToTheSameBytes) {
    const MiniGameFolder folder;
    std::string output;
    // The second type gives only appear and leave. The test checks only the first type's fields,
    // and the grid, delay, stay and the list of one type per target.
    const std::string record = TargetsRecord(
        R"([{"hit": 1, "escape": -1, "effect": 2, "hit_sound": "snd:chime", "appear": 0.5, "leave": 0.75,
             "help": "str:1", "picture": 1}, {"appear": 1, "leave": 1}])",
        R"(, "grid": {"columns": 3, "rows": 2, "offset_y": 12.5}, "texture": "targets.png", "delay": [1, 3],
            "stay": [2, 4], "next": {"level": "hall"}, "solve_points": 3, "lose_score": -2,
            "solve_popup_time": 2, "miss_sound": "snd:click", "target_types": [1, 0], "lose": {"text": "str:3"},
            "hint_reward": 1)");
    ASSERT_EQ(folder.Run("targets", TargetsSource(kTwoTargets, record), &output), 0) << output;
    MiniGameFile file;
    // The shoot level is "targets", at place 2 in the construction, so its file is _level_2.raw.
    ASSERT_TRUE(ReadMiniGameFile(folder.Out("_level_2.raw"), false, &file)) << "the level's place names it";

    const ShootPart& s = file.shoot;
    ASSERT_EQ(s.m_aTargets.size(), 2u);
    // The targets name bird and bat, which are objects 1 and 2 because room is object 0.
    EXPECT_EQ(s.m_aTargets[0].m_nObject, 1u);
    EXPECT_EQ(s.m_aTargets[0].m_bEnabled, 1);
    EXPECT_EQ(s.m_aTargets[1].m_nObject, 2u);
    EXPECT_EQ(s.m_aTargets[1].m_bEnabled, 0);
    EXPECT_EQ(s.m_fCounterX, 900.0f);
    EXPECT_EQ(s.m_fCounterY, 40.0f);
    ASSERT_EQ(s.m_aRecords.size(), 1u);
    const ShootRecordPart& r = s.m_aRecords[0];
    // A "grid" field present gives m_bGrid 1, and its columns, rows and offset_y fill the grid
    // fields.
    EXPECT_EQ(r.m_bGrid, 1);
    EXPECT_EQ(r.m_nColumns, 3);
    EXPECT_EQ(r.m_nRows, 2);
    EXPECT_EQ(r.m_fGridOffsetY, 12.5f);
    EXPECT_STREQ(r.m_szTexture, "targets.png");
    // "delay": [1, 3] gives the minimum and maximum delay, and "stay": [2, 4] gives the minimum
    // and maximum stay in the same way.
    EXPECT_EQ(r.m_nMinDelay, 1);
    EXPECT_EQ(r.m_nMaxDelay, 3);
    EXPECT_EQ(r.m_nMaxWave, 2);
    EXPECT_EQ(r.m_nMinStay, 2);
    EXPECT_EQ(r.m_nMaxStay, 4);
    EXPECT_EQ(r.m_nNextRecord, SHOOT_NO_RECORD);
    // The next level is "hall", the first in the construction, so it is 0, and the next record
    // stays SHOOT_NO_RECORD.
    EXPECT_EQ(r.m_nNextLevel, 0);
    EXPECT_EQ(r.m_nGoal, 3);
    EXPECT_EQ(r.m_nSolvePoints, 3);
    EXPECT_EQ(r.m_nLoseScore, -2);
    EXPECT_EQ(r.m_fSolvePopupTime, 2.0f);
    EXPECT_EQ(r.m_nReleaseSound, LEVEL_SOUND_NONE);
    EXPECT_EQ(r.m_nMissSound, 0);
    ASSERT_EQ(r.m_aTypes.size(), 2u);
    const ShootTargetTypeData& t = r.m_aTypes[0];
    EXPECT_EQ(t.m_nEscapePoints, -1);
    EXPECT_EQ(t.m_nHitPoints, 1);
    EXPECT_EQ(t.m_nEffect, 2);
    EXPECT_EQ(t.m_nHitSound, 1);
    EXPECT_EQ(t.m_fAppearTime, 0.5f);
    EXPECT_EQ(t.m_fLeaveTime, 0.75f);
    // Text references "str:N" come out as id N: the help "str:1" gives 1, and the lose text
    // "str:3" gives 3.
    EXPECT_EQ(t.m_help.m_nId, 1u);
    EXPECT_EQ(t.m_nPictureTarget, 1);
    // "target_types" holds one type index for each target, in target order: the bird takes type 1
    // and the bat type 0.
    EXPECT_EQ(r.m_aTargetType, (std::vector<u8>{1, 0}));
    EXPECT_EQ(r.m_msgLose.m_nId, 3u);
    EXPECT_EQ(r.m_nHintReward, 1);
    EXPECT_EQ(WriteMiniGameFile(file, false), file.bytes);
}

// Each refused source must do three things: exit 1, name its file as "NAME.json: " followed by the
// field path and reason, and leave the output folder empty.
TEST(KestruneDataMiniGames, BadSourcesAreRefusedNamingTheField) {
    // 256 targets, each the bird
    std::string many = "[";
    // 256 entries are one more than the 255 targets the tool accepts. Each entry repeats the bird
    // so that no other check fails first.
    for (int i = 0; i < 256; ++i) many += std::string(i ? ", " : "") + R"({"object": "bird"})";
    many += "]";
    // json is a std::string because most cases are built by joining the source helpers with their
    // faulty fields.
    const struct {
        const char* label;
        const char* name;
        std::string json;
        const char* shown;
    } cases[] = {
        {"a first kind other than 0", "tiles", TilesSource(TilesRecord(R"(, "first_kind": 1)")),
         "match_three.first_kind: the kinds start at picture 0"},
        {"two kinds", "tiles", TilesSource(R"({"atlas": [2, 2], "board": [5, 5], "kinds": 2, "goal": 30})"),
         "match_three.kinds: a board needs at least 3 kinds"},
        {"a board of 3 columns", "tiles", TilesSource(R"({"atlas": [2, 2], "board": [3, 5], "kinds": 4, "goal": 30})"),
         "match_three.board: a board needs at least 4 x 4 cells"},
        {"a board of 3 rows", "tiles", TilesSource(R"({"atlas": [2, 2], "board": [4, 3], "kinds": 4, "goal": 30})"),
         "match_three.board: a board needs at least 4 x 4 cells"},
        {"kinds beyond the atlas", "tiles", TilesSource(R"({"atlas": [2, 2], "board": [5, 5], "kinds": 5, "goal": 30})"),
         "match_three.kinds: 5 kinds, more than the atlas's 4 pictures"},
        {"an unknown move mode", "tiles", TilesSource(TilesRecord(R"(, "modes": ["slide"])")),
         "match_three.modes[0]: unknown mode \"slide\""},
        {"a record without its part", "tiles",
         std::string("{") + kTilesObjects +
             R"(, "level": {"match_three": {"frame": "frame", "board": "board", "counter": [0, 0]}, "records": [{}]}})",
         "records[0].match_three: missing"},
        {"a board object that is none", "tiles",
         std::string("{") + kTilesObjects +
             R"(, "level": {"match_three": {"frame": "frame", "board": "bored", "counter": [0, 0]},
                 "records": [{"match_three": )" + TilesRecord("") + "}]}}",
         "match_three.board: unknown object bored"},
        {"a shoot part in a match-three level", "tiles",
         std::string("{") + kTilesObjects + R"(, "level": {"shoot": {}, "records": [{}]}})", "level.shoot: unknown field"},
        {"a maximum wave of 1", "targets", TargetsSource(kTwoTargets, R"({"max_wave": 1, "goal": 3, "types": )" +
                                                                          std::string(kOneType) + "}"),
         "shoot.max_wave: a wave of at most 1 never shows a target"},
        {"a type index past the types", "targets",
         TargetsSource(kTwoTargets, TargetsRecord(kOneType, R"(, "target_types": [0, 1])")),
         "shoot.target_types[1]: type 1 is not below the 1 types"},
        {"a type list of another length", "targets",
         TargetsSource(kTwoTargets, TargetsRecord(kOneType, R"(, "target_types": [0])")),
         "shoot.target_types: expected one type per target (2)"},
        {"an appear time of 0", "targets",
         TargetsSource(kTwoTargets, TargetsRecord(R"([{"appear": 0, "leave": 1}])")),
         "shoot.types[0].appear: the appear time must be above 0"},
        {"a leave time below 0", "targets",
         TargetsSource(kTwoTargets, TargetsRecord(R"([{"appear": 1, "leave": -1}])")),
         "shoot.types[0].leave: the leave time must be above 0"},
        {"a picture target past the targets", "targets",
         TargetsSource(kTwoTargets, TargetsRecord(R"([{"appear": 1, "leave": 1, "picture": 2}])")),
         "shoot.types[0].picture: target 2 is not below the 2 targets"},
        {"no target type", "targets", TargetsSource(kTwoTargets, TargetsRecord("[]")),
         "shoot.types: a record needs at least one target type"},
        {"a target without a hint size", "targets", TargetsSource(R"([{"object": "room"}])", TargetsRecord(kOneType)),
         "shoot.targets[0].object: a target's object needs a hint_size above 0"},
        {"256 targets", "targets", TargetsSource(many, TargetsRecord(kOneType)),
         "shoot.targets: more than 255 targets"},
        {"a match-three part in a shoot level", "targets",
         std::string("{") + kTargetsObjects + R"(, "level": {"shoot": {"targets": [], "counter": [0, 0]},
             "records": [{"shoot": )" + TargetsRecord(R"([{"appear": 1, "leave": 1, "picture": 0}])") +
             R"(, "match_three": {}}]}})",
         "records[0].match_three: only a match-three level of game/construct.json has this part"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // A new folder for each case keeps one case's output or refusal from showing in the next
        // case's OutputEmpty check.
        const MiniGameFolder folder;
        std::string output;
        EXPECT_EQ(folder.Run(c.name, c.json, &output), 1) << output;
        // The message must name the scene file by the level's name, for example "tiles.json: ",
        // before the field path.
        EXPECT_NE(output.find(std::string(c.name) + ".json: "), std::string::npos) << output;
        EXPECT_NE(output.find(c.shown), std::string::npos) << output;
        // A refused source writes no partial output: not the .raw file, and none of the model
        // files a good source produces.
        EXPECT_TRUE(folder.OutputEmpty());
    }
}

// The cells of a match-three level cover its board: the board object keeps
// no point and the frame's lies outside the board rectangle; a shoot level's
// objects keep theirs, under the level's number.
TEST(KestruneDataMiniGames, TheManifestKeepsPointsOffTheBoard) {
    const MiniGameFolder folder;
    // This tiles source replaces the plain one with quads. The frame covers 1024 by 768, and the
    // board sits at [100, 100] with a 300 by 300 quad inside its rect.
    const fs::path tiles = folder.Write("game/scenes/tiles.json", R"({"objects": [
        {"name": "frame", "picture": "room.png", "quad": [0, 0, 1024, 768]},
        {"name": "board", "picture": "room.png", "position": [100, 100], "quad": [0, 0, 300, 300],
         "rect": [100, 100, 400, 400]}],
        "level": {"match_three": {"frame": "frame", "board": "board", "counter": [500, 40]},
                  "records": [{"match_three": )" + TilesRecord("") + "}]}}");
    const fs::path targets = folder.Write("game/scenes/targets.json", TargetsSource(kTwoTargets, TargetsRecord(kOneType)));
    const fs::path out = folder.Out("manifest.json");
    // The folder two levels above the manifest's path is passed as --data, so the tool finds the
    // written scenes' data from there.
    const fs::path data = out.parent_path().parent_path();
    std::string output;
    ASSERT_EQ(kestrunedatatest::RunTool("manifest " + kestrunedatatest::Quoted(tiles) + " " +
                                            kestrunedatatest::Quoted(targets) + " " + kestrunedatatest::Quoted(out) +
                                            " --data " + kestrunedatatest::Quoted(data),
                                        &output),
              0)
        << output;
    std::ifstream in(out);
    const nlohmann::json manifest = nlohmann::json::parse(in);
    const nlohmann::json& board = manifest["levels"]["tiles"]["objects"]["board"];
    // Each level's number in the manifest is its place in the construction list, as in the .raw
    // file names.
    EXPECT_EQ(manifest["levels"]["tiles"]["level"], 1);
    EXPECT_FALSE(board.contains("x")) << board;
    // The board keeps no point in the level's objects or in the flat "points" map, because the
    // cells cover it.
    EXPECT_FALSE(manifest["points"].contains("tiles.board"));
    const nlohmann::json& frame = manifest["points"]["tiles.frame"];
    ASSERT_TRUE(frame.contains("x")) << manifest;
    const int x = frame["x"], y = frame["y"];
    // The test reads the board rect as spanning 100 to 400 on both axes. A frame point on the
    // edge, such as x = 100 with y = 200, counts as inside and fails.
    EXPECT_TRUE(x < 100 || x > 400 || y < 100 || y > 400) << x << " " << y;
    EXPECT_EQ(manifest["levels"]["targets"]["level"], 2);
    // Both targets get points, including bat, which is disabled in kTwoTargets.
    for (const char* name : {"targets.bird", "targets.bat"}) EXPECT_TRUE(manifest["points"].contains(name)) << name;
}

}  // namespace
