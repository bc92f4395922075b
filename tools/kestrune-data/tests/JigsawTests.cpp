// kestrune-data on jigsaw levels: a level source of the kind named in the
// construction source comes out as "_level_N.raw" whose jigsaw part reads
// back through the format library as the source gives it and writes back to
// the same bytes; records whose scramble could never leave the board unsolved
// are refused naming the field. The manifest keeps points off the board.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>

#include "KestruneFormats/JigsawPart.h"
#include "KestruneFormats/LevelPart.h"
#include "KestruneFormats/ScreenRelease.h"
#include "StreamBytes.h"
#include "TestSupport.h"
#include "ToolRun.h"

namespace {

namespace fs = std::filesystem;

// A data folder whose construction has the levels "hall" (find-the-objects)
// and "portrait" (jigsaw).
class JigsawFolder : public kestrunedatatest::SceneFolder {
public:
    // The portrait is second in the construction, so it is level 1 and its output is
    // "_level_1.raw".
    JigsawFolder()
        : SceneFolder(R"({"levels": [{"name": "hall", "kind": "find-the-objects"},
            {"name": "portrait", "kind": "jigsaw"}],
            "close-ups": [], "build": 1, "flags": [1, 1], "bonus-atlas": [512, 512],
            "more-games-atlas": [512, 512], "first-level": "hall"})") {}
};

// frame is object 0 and board is object 1. The manifest test reads the board's rect as the span
// 100 to 400 in x and in y.
const char kObjects[] = R"("objects": [{"name": "frame", "picture": "room.png", "quad": [0, 0, 1024, 768]},
    {"name": "board", "picture": "room.png", "position": [100, 100], "quad": [0, 0, 300, 300],
     "rect": [100, 100, 400, 400]}])";

// Wraps one record's jigsaw JSON in a portrait source whose level names the frame and board
// objects.
std::string PortraitSource(const std::string& record) {
    return std::string("{") + kObjects + R"(, "level": {"jigsaw": {"frame": "frame", "board": "board"},
        "records": [{"jigsaw": )" + record + "}]}}";
}

// Builds a 3 x 2 record with every field set and reads the three parts in order. It checks each
// stored number, then rewrites the parts and expects the same bytes.
TEST(KestruneDataJigsaw, AJigsawLevelReachesTheFileAndWritesBackToTheSameBytes) {
    const JigsawFolder folder;
    std::string output;
    const std::string record = R"({"board": [3, 2], "hidden_columns": [2], "hidden_rows": [1],
        "hidden_pieces": [0, 4], "gap": 5, "modes": ["drag", "horizontal", "vertical", "flip"],
        "scramble_moves": 7, "selected_colour": "80FF0000", "texture": "portrait.png",
        "back_texture": "back.png", "show_board": true, "next": {"level": "hall"},
        "move_sound": "snd:click", "solved_sound": "snd:chime", "hint_reward": 2})";
    ASSERT_EQ(folder.Run("portrait", PortraitSource(record), &output), 0) << output;
    kestrunedatatest::ReleaseStream release(folder.Out("_level_1.raw"));
    ASSERT_TRUE(release.Ok());
    const std::string bytes = release.AfterHeader();
    CStream* in = release.In();
    ScreenPart screen;
    LevelPart level;
    JigsawPart part;
    ASSERT_EQ(ReadScreenPart(in, true, &screen), ERR_OK);
    const u32 records = screen.m_header.m_nRecordCount;
    const u32 objects = screen.m_header.m_nObjectCount;
    ASSERT_EQ(ReadLevelPart(in, records, objects, &level), ERR_OK);
    ASSERT_EQ(ReadJigsawPart(in, records, objects, &part), ERR_OK);
    EXPECT_EQ(in->Remaining(), 0u);

    EXPECT_EQ(part.m_nFrameObject, 0u);
    EXPECT_EQ(part.m_nBoardObject, 1u);
    ASSERT_EQ(part.m_aRecords.size(), 1u);
    const JigsawRecordPart& r = part.m_aRecords[0];
    EXPECT_EQ(r.m_nColumns, 3);
    EXPECT_EQ(r.m_nRows, 2);
    // hidden_columns [2] sets the third of three column flags, and hidden_rows [1] sets the second
    // of two.
    EXPECT_EQ(r.m_aColumnMask, (std::vector<u8>{0, 0, 1}));
    EXPECT_EQ(r.m_aRowMask, (std::vector<u8>{0, 1}));
    EXPECT_EQ(r.m_aMaskA, (std::vector<u8>(6, 0)));
    // The 3 x 2 board has 6 pieces; hidden_pieces 0 and 4 set those two entries, while MaskA stays
    // all zero.
    EXPECT_EQ(r.m_aMaskB, (std::vector<u8>{1, 0, 0, 0, 1, 0}));
    // A gap of 5 is the last of the six pieces.
    EXPECT_EQ(r.m_nGapPiece, 5);
    EXPECT_EQ(r.m_nModeFlags, JIGSAW_MODE_DRAG | JIGSAW_MODE_HORIZONTAL | JIGSAW_MODE_VERTICAL | JIGSAW_MODE_FLIP);
    EXPECT_EQ(r.m_nScrambleMoves, 7);
    // The colour string is stored as one hexadecimal number, 0x80FF0000.
    EXPECT_EQ(r.m_nSelectedColor, 0x80FF0000u);
    EXPECT_STREQ(r.m_szPictureTexture, "portrait.png");
    EXPECT_STREQ(r.m_szFlippedTexture, "back.png");
    EXPECT_EQ(r.m_bShowBoardObject, 1);
    EXPECT_EQ(r.m_nNextRecord, JIGSAW_NO_TARGET);
    // The next level "hall" resolves to 0. No record is given, so the record has no target.
    EXPECT_EQ(r.m_nNextLevel, 0);
    // snd:click and snd:chime come out as 0 and 1.
    EXPECT_EQ(r.m_nMoveSound, 0);
    EXPECT_EQ(r.m_nSolvedSound, 1);
    EXPECT_EQ(r.m_nHintReward, 2);

    // The writer is given the counts read from the header, so the rewrite matches whatever sizes
    // the file declared.
    const std::string written = vasktest::StreamBytes([&](CStream* s) {
        return Succeeded(WriteScreenPart(s, screen, true)) && Succeeded(WriteLevelPart(s, level)) &&
               Succeeded(WriteJigsawPart(s, records, objects, part));
    });
    EXPECT_EQ(written, bytes);
}

// Each case is a record the tool must refuse with exit 1, naming portrait.json and the field and
// writing nothing. Trace for the gap case: a 3 x 3 board has pieces 0 to 8, so gap 9 is out of
// range, and only the field prefix is matched. A board of 0 columns, or one piece with swap,
// leaves no move to scramble with.
TEST(KestruneDataJigsaw, RecordsWithoutAPossibleMoveAreRefusedNamingTheField) {
    const struct {
        const char* label;
        std::string record;
        const char* shown;
    } cases[] = {
        {"modes and no scramble move", R"({"board": [3, 3], "modes": ["swap"]})",
         "jigsaw.modes: a record with modes needs at least one scramble move a pass"},
        {"a gap outside the board", R"({"board": [3, 3], "gap": 9, "modes": ["swap"], "scramble_moves": 2})",
         "jigsaw.gap: "},
        {"drag with a gap and no direction",
         R"({"board": [3, 3], "gap": 8, "modes": ["drag"], "scramble_moves": 2})",
         "jigsaw.modes: the modes allow no move on this board"},
        {"drag without a gap", R"({"board": [3, 3], "modes": ["drag", "horizontal"], "scramble_moves": 2})",
         "jigsaw.modes: the modes allow no move on this board"},
        {"column turns on a single row",
         R"({"board": [3, 1], "modes": ["line_turn", "vertical"], "scramble_moves": 2})",
         "jigsaw.modes: the modes allow no move on this board"},
        {"swap on one piece", R"({"board": [1, 1], "modes": ["swap"], "scramble_moves": 2})",
         "jigsaw.modes: the modes allow no move on this board"},
        {"an empty board", R"({"board": [0, 3]})", "jigsaw.board: a board needs at least one column and one row"},
        {"a hidden column past the board", R"({"board": [3, 3], "hidden_columns": [3]})", "jigsaw.hidden_columns[0]: "},
        {"an unknown mode", R"({"board": [3, 3], "modes": ["rotate"], "scramble_moves": 2})",
         "jigsaw.modes[0]: unknown mode \"rotate\""},
    };
    // A fresh folder for each case, so the emptiness check sees only this run.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const JigsawFolder folder;
        std::string output;
        EXPECT_EQ(folder.Run("portrait", PortraitSource(c.record), &output), 1) << output;
        EXPECT_NE(output.find("portrait.json: "), std::string::npos) << output;
        EXPECT_NE(output.find(c.shown), std::string::npos) << output;
        EXPECT_TRUE(folder.OutputEmpty());
    }
}

// The pieces cover the board: the board object keeps no point and the
// frame's lies outside the board rectangle.
TEST(KestruneDataJigsaw, TheManifestKeepsPointsOffTheBoard) {
    const JigsawFolder folder;
    const fs::path portrait =
        folder.Write("game/scenes/portrait.json", PortraitSource(R"({"board": [3, 3], "modes": ["swap"],
            "scramble_moves": 2})"));
    const fs::path out = folder.Out("manifest.json");
    // The manifest goes to out/manifest.json, so two parents up is the data folder itself.
    const fs::path data = out.parent_path().parent_path();
    std::string output;
    // Runs the manifest command on the portrait source alone, with that folder as its data.
    ASSERT_EQ(kestrunedatatest::RunTool("manifest " + kestrunedatatest::Quoted(portrait) + " " +
                                            kestrunedatatest::Quoted(out) + " --data " +
                                            kestrunedatatest::Quoted(data),
                                        &output),
              0)
        << output;
    std::ifstream in(out);
    const nlohmann::json manifest = nlohmann::json::parse(in);
    // The manifest gives the portrait the same level number, 1, as its raw file.
    EXPECT_EQ(manifest["levels"]["portrait"]["level"], 1);
    EXPECT_FALSE(manifest["points"].contains("portrait.board"));
    const nlohmann::json& frame = manifest["points"]["portrait.frame"];
    ASSERT_TRUE(frame.contains("x")) << manifest;
    const int x = frame["x"], y = frame["y"];
    // Passes when at least one coordinate falls outside 100 to 400, that is, outside the board's
    // rect.
    EXPECT_TRUE(x < 100 || x > 400 || y < 100 || y > 400) << x << " " << y;
}

}  // namespace
