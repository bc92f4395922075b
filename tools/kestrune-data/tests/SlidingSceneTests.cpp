// kestrune-data on sliding-block levels: a level source named "sliding" in
// the construction source comes out as "_level_N.raw" whose kind's part reads
// back through the format library with both layouts built from the pieces,
// writes back to the same bytes, and plays to a win under the game's rules;
// layouts that disagree with their shapes, no goal or not one key piece are
// refused naming the field.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "Kestrune/levels/sliding/SlidingRules.h"
#include "KestruneFormats/LevelPart.h"
#include "KestruneFormats/ScreenRelease.h"
#include "KestruneFormats/SlidingPart.h"
#include "StreamBytes.h"
#include "TestSupport.h"
#include "ToolRun.h"
#include "VaskUtils/Stream.h"

namespace {

namespace fs = std::filesystem;

// Holds one sliding level's release file as parsed: the screen, level and sliding parts in the
// order they are stored, plus the raw bytes that follow the header so a rewrite can be compared
// byte for byte.
struct SlidingFile {
    ScreenPart screen;
    LevelPart level;
    SlidingPart sliding;
    std::string bytes;  // after the raw header
};

// Returns false if the raw header is not the game's, if any part fails to read, or if bytes are
// left after the sliding part. Trailing data therefore counts as a failure, not as a partial
// success.
bool ReadSlidingFile(const fs::path& path, SlidingFile* file) {
    kestrunedatatest::ReleaseStream release(path);
    if (!release.Ok()) return false;
    // This must run before any part is read, because AfterHeader cuts the bytes at the stream's
    // current position. That position is still just past the header at this point.
    file->bytes = release.AfterHeader();
    CStream* in = release.In();
    if (Failed(ReadScreenPart(in, true, &file->screen))) return false;
    // The screen header's record and object counts size both later parts, so the screen part has
    // to be read first.
    const u32 records = file->screen.m_header.m_nRecordCount;
    const u32 objects = file->screen.m_header.m_nObjectCount;
    return Succeeded(ReadLevelPart(in, records, objects, &file->level)) &&
           Succeeded(ReadSlidingPart(in, records, objects, &file->sliding)) && in->Remaining() == 0;
}

// Builds a construction with "hall" as level 0 and "crates" as level 1. That is why the crates
// level is written as "_level_1.raw".
class SlidingFolder : public kestrunedatatest::SceneFolder {
public:
    SlidingFolder()
        : SceneFolder(R"({"levels": [{"name": "hall", "kind": "find-the-objects"},
            {"name": "crates", "kind": "sliding"}],
            "close-ups": [], "build": 1, "flags": [1, 1], "bonus-atlas": [512, 512],
            "more-games-atlas": [512, 512], "first-level": "hall"})") {}
};

// Shape 0: two cells down, sliding sideways (the key); shape 1: one cell,
// sliding either way (a crate).
const char kShapes[] = R"([{"cells": [[0, 0], [0, 1]], "axes": ["horizontal"]},
                           {"cells": [[0, 0]], "axes": ["horizontal", "vertical"]}])";

// The goals are [column, row] pairs. The default [[2, 0], [2, 1]] is the top two cells of the last
// column, which are layout indices 2 and 5 under row * 3 + column. Any extra fields in more must
// begin with a comma, since more is spliced in just before the closing brace.
std::string CratesRecord(const std::string& pieces, const std::string& goals = "[[2, 0], [2, 1]]",
                         const std::string& more = "") {
    return std::string(R"({"picture": [3, 3], "board": [3, 3], "shapes": )") + kShapes + R"(, "pieces": )" + pieces +
           R"(, "goals": )" + goals + R"(, "exit": "last_column")" + more + "}";
}

// On a 3 x 3 board the key at (0, 0), a crate at (2, 1) in its way to the
// goals, the last column's two top cells.
const char kPieces[] = R"([{"shape": 0, "at": [0, 0], "help_at": [1, 0], "key": true},
                           {"shape": 1, "at": [2, 1], "help_at": [2, 2], "tiles": [8]}])";

// Places "room" as object 0 and "board" as object 1. The level's sliding section names "board", so
// the built part's board object index comes out as 1.
std::string CratesSource(const std::string& record) {
    return R"({"objects": [{"name": "room", "picture": "room.png"},
        {"name": "board", "picture": "room.png", "rect": [100, 100, 400, 400]}],
        "level": {"sliding": {"board": "board", "picture_texture": 1}, "records": [{"sliding": )" +
           record + "}]}}";
}

TEST(KestruneDataSliding, ASlidingLevelReachesTheFileAndPlaysToAWin) {
    const SlidingFolder folder;
    std::string output;
    // The last picture cell maps to 0. "next" names hall, which is level 0. "snd:click" is the
    // first entry in sounds.list, so it maps to sound 0.
    const std::string record = CratesRecord(kPieces, "[[2, 0], [2, 1]]",
                                            R"(, "help_exit": "first_row", "texture": "crates.png",
        "picture_cells": [1, 1, 1, 1, 1, 1, 1, 1, 0], "next": {"level": "hall"}, "move_sound": "snd:click",
        "hint_reward": 2)");
    ASSERT_EQ(folder.Run("crates", CratesSource(record), &output), 0) << output;
    SlidingFile file;
    ASSERT_TRUE(ReadSlidingFile(folder.Out("_level_1.raw"), &file)) << "the level's place names it";
    const SlidingPart& s = file.sliding;
    EXPECT_EQ(s.m_nBoardObject, 1u);
    EXPECT_EQ(s.m_nPictureTexture, 1u);
    ASSERT_EQ(s.m_aRecords.size(), 1u);
    const SlidingRecordPart& r = s.m_aRecords[0];
    // The picture_cells list passes through unchanged. The final 0 is the value the source gave
    // for the bottom-right cell.
    EXPECT_EQ(r.m_aPictureCells, (std::vector<u16>{1, 1, 1, 1, 1, 1, 1, 1, 0}));
    ASSERT_EQ(r.m_aShapes.size(), 2u);
    EXPECT_EQ(r.m_aShapes[0].m_nAxes, SLIDING_AXIS_HORIZONTAL);
    EXPECT_EQ(r.m_aShapes[1].m_nAxes, SLIDING_AXIS_HORIZONTAL | SLIDING_AXIS_VERTICAL);
    // the key's tiles are the picture cells under its start; the crate's are given
    const SlidingCell& top = r.m_aStartLayout[0];
    EXPECT_EQ(top.m_nTile, 0);
    EXPECT_EQ(top.m_nPiece, 0);
    EXPECT_EQ(top.m_nFlags, SLIDING_FLAG_KEY);
    // Index 3 is column 0, row 1, which is the key's second cell. Its tile is 3, the picture cell
    // there, yet its m_nRow is expected to be 0.
    EXPECT_EQ(r.m_aStartLayout[3].m_nTile, 3);
    EXPECT_EQ(r.m_aStartLayout[3].m_nRow, 0);
    // Index 5 is (2, 1). It holds the crate's given tile 8 and is also a goal. The flags equal
    // SLIDING_FLAG_GOAL alone because the crate is not the key.
    EXPECT_EQ(r.m_aStartLayout[5].m_nTile, 8);
    EXPECT_EQ(r.m_aStartLayout[5].m_nFlags, SLIDING_FLAG_GOAL);
    // Index 2 is (2, 0), a goal cell with no piece on it, so its tile is SLIDING_NONE.
    EXPECT_EQ(r.m_aStartLayout[2].m_nTile, SLIDING_NONE);
    EXPECT_EQ(r.m_aStartLayout[2].m_nFlags, SLIDING_FLAG_GOAL);
    // In the help layout, index 1 is (1, 0), where the key's help_at puts it. Index 8 is (2, 2),
    // the crate's help_at.
    EXPECT_EQ(r.m_aHelpLayout[1].m_nColumn, 1);
    EXPECT_EQ(r.m_aHelpLayout[8].m_nPiece, 1);
    EXPECT_EQ(r.m_nStartExit, SLIDING_EXIT_LAST_COLUMN);
    EXPECT_EQ(r.m_nHelpExit, SLIDING_EXIT_FIRST_ROW);
    EXPECT_STREQ(r.m_szPicture, "crates.png");
    // No "next" record was given, so the record target is SLIDING_NO_TARGET. No solved sound was
    // given either, so it stays LEVEL_SOUND_NONE.
    EXPECT_EQ(r.m_nNextLevel, 0);
    EXPECT_EQ(r.m_nNextRecord, SLIDING_NO_TARGET);
    EXPECT_EQ(r.m_nMoveSound, 0);
    EXPECT_EQ(r.m_nSolvedSound, LEVEL_SOUND_NONE);
    EXPECT_EQ(r.m_nHintReward, 2);
    const u32 records = file.screen.m_header.m_nRecordCount;
    const u32 objects = file.screen.m_header.m_nObjectCount;
    // The parts are written back in the order they were read, using the same header counts. The
    // result must match the file's post-header bytes exactly.
    EXPECT_EQ(vasktest::StreamBytes([&](CStream* st) {
                  return Succeeded(WriteScreenPart(st, file.screen, true)) &&
                         Succeeded(WriteLevelPart(st, file.level)) &&
                         Succeeded(WriteSlidingPart(st, records, objects, file.sliding));
              }),
              file.bytes);

    // the crate down out of the way, then the key two cells right
    std::vector<SlidingCell> board = r.m_aStartLayout;
    // The key sits in column 0, rows 0 and 1. Its lower cell would hit the crate at (2, 1), so it
    // can move at most one column right.
    EXPECT_EQ(SlideRange(board, r, 0).m_nMaxColumns, 1);
    // The crate at layout index 5 moves 0 columns and 1 row, from (2, 1) to (2, 2). This clears
    // the key's path.
    ASSERT_TRUE(MovePiece(&board, r, 5, 0, 1));
    // Solving is judged against the start layout's goal flags. The key does not yet cover (2, 0)
    // and (2, 1).
    EXPECT_FALSE(IsSlidingSolved(board, r.m_aStartLayout));
    // The range is asked through index 3, the key's lower cell, which shows that any cell of a
    // piece selects the whole piece. With the crate gone, the key can move two columns.
    EXPECT_EQ(SlideRange(board, r, 3).m_nMaxColumns, 2);
    // Two columns right puts the key on (2, 0) and (2, 1), exactly the two goal cells.
    ASSERT_TRUE(MovePiece(&board, r, 3, 2, 0));
    EXPECT_TRUE(IsSlidingSolved(board, r.m_aStartLayout));
}

// Each case is a source the tool must refuse. It must exit with 1, name the field after
// "crates.json: ", and leave the output folder empty, so a refused source writes nothing.
TEST(KestruneDataSliding, BadSourcesAreRefusedNamingTheField) {
    const struct {
        // The label is shown through SCOPED_TRACE, so a failing case can be identified in the test
        // output.
        const char* label;
        std::string record;
        // This is a substring that must appear in the tool's output. It is not the whole message.
        const char* shown;
    } cases[] = {
        {"no key piece", CratesRecord(R"([{"shape": 1, "at": [0, 0]}])"), "sliding.pieces: expected one key piece, found 0"},
        {"two key pieces", CratesRecord(R"([{"shape": 1, "at": [0, 0], "key": true}, {"shape": 1, "at": [1, 0], "key": true}])"),
         "sliding.pieces: expected one key piece, found 2"},
        {"no goal", CratesRecord(kPieces, "[]"), "sliding.goals: a record needs at least one goal cell"},
        {"a goal off the board", CratesRecord(kPieces, "[[3, 0]]"), "sliding.goals[0]: cell [3,0] is off the 3 x 3 board"},
        {"a piece reaching off the board", CratesRecord(R"([{"shape": 0, "at": [0, 2], "key": true}])"),
         "sliding.pieces[0].at: the piece's cell 1 is off the board"},
        {"pieces on each other in the help layout",
         CratesRecord(R"([{"shape": 0, "at": [0, 0], "key": true}, {"shape": 1, "at": [2, 0], "help_at": [0, 1]}])"),
         "sliding.pieces[1].help_at: the piece's cell 0 lies on piece 0"},
        {"a shape past the shapes", CratesRecord(R"([{"shape": 2, "at": [0, 0], "key": true}])"),
         "sliding.pieces[0].shape: shape 2 is not below the 2 shapes"},
        {"tiles of another count", CratesRecord(R"([{"shape": 0, "at": [0, 0], "key": true, "tiles": [1]}])"),
         "sliding.pieces[0].tiles: expected one tile per cell of the shape (2)"},
        {"a tile past the picture", CratesRecord(R"([{"shape": 0, "at": [0, 0], "key": true, "tiles": [1, 9]}])"),
         "sliding.pieces[0]: cell 1's tile is not one of the picture's 9 cells"},
        {"a board of no columns", R"({"picture": [3, 3], "board": [0, 3]})", "sliding.board: the sides must be at least 1"},
        {"an unknown exit", CratesRecord(kPieces, "[[2, 0]]", R"(, "help_exit": "up")"),
         "sliding.help_exit: unknown exit \"up\""},
        {"a shape of no cells",
         R"({"picture": [3, 3], "board": [3, 3], "shapes": [{"cells": []}], "pieces": [], "goals": [], "exit": "first_row"})",
         "sliding.shapes[0].cells: a shape needs at least one cell"},
    };
    // Each case gets a fresh folder, so files from an earlier case cannot satisfy OutputEmpty.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const SlidingFolder folder;
        std::string output;
        EXPECT_EQ(folder.Run("crates", CratesSource(c.record), &output), 1) << output;
        EXPECT_NE(output.find("crates.json: "), std::string::npos) << output;
        EXPECT_NE(output.find(c.shown), std::string::npos) << output;
        EXPECT_TRUE(folder.OutputEmpty());
    }
}

}  // namespace
