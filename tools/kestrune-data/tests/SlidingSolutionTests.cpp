// A sliding level's solution in its source: drags the game's board rules
// replay on the start layout to a win, or the source is refused naming the
// drag; the manifest gives each drag's ends as points of the board object
// with the dragged piece's colour; check --data replays the demo's solution
// on the built level and names a solution the built level no longer allows.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include <nlohmann/json.hpp>

#include "TestSupport.h"
#include "ToolRun.h"

namespace slidingsolutiondatatest {

namespace fs = std::filesystem;

using kestrunedatatest::Quoted;
using kestrunedatatest::RunTool;

class CratesFolder : public kestrunedatatest::SceneFolder {
public:
    CratesFolder()
        : SceneFolder(R"({"levels": [{"name": "hall", "kind": "find-the-objects"},
            {"name": "crates", "kind": "sliding"}],
            "close-ups": [], "build": 1, "flags": [1, 1], "bonus-atlas": [512, 512],
            "more-games-atlas": [512, 512], "first-level": "hall"})") {
        // a picture of 3 x 3 tiles: red, but the last (the crate's) green
        Write("pictures/crates.json", R"({"file": "crates.png", "size": [128, 128], "colour": "AA0000", "draw": [
            {"op": "fill", "colour": "AA0000"}, {"op": "fill", "rect": [86, 86, 42, 42], "colour": "00AA00"}]})");
    }
};

// On a 3 x 3 board of 100-unit cells from (100, 100): the key, two cells down
// from (0, 0), slides sideways to the goals in the last column once the crate
// at (2, 1), which slides either way, is out of its way.
std::string CratesSource(const std::string& solution, const std::string& texture = R"("texture": "crates.png", )") {
    return R"({"objects": [{"name": "room", "picture": "room.png"},
        {"name": "board", "picture": "room.png", "position": [100, 100], "quad": [0, 0, 300, 300]}],
        "level": {"sliding": {"board": "board"}, "records": [{"sliding": {
          "picture": [3, 3], "board": [3, 3],
          "shapes": [{"cells": [[0, 0], [0, 1]], "axes": ["horizontal"]},
                     {"cells": [[0, 0]], "axes": ["horizontal", "vertical"]}],
          "pieces": [{"shape": 0, "at": [0, 0], "key": true}, {"shape": 1, "at": [2, 1], "tiles": [8]}],
          "goals": [[2, 0], [2, 1]], "exit": "last_column", )" +
           texture + R"("solution": )" + solution + "}}]}}";
}

const char kSolution[] = R"([{"from": [2, 1], "to": [2, 2]}, {"from": [0, 0], "to": [2, 0]}])";

TEST(KestruneDataSlidingSolution, SolutionsTheRulesRefuseAreNamed) {
    const struct {
        const char* label;
        std::string source;
        const char* shown;
    } cases[] = {
        {"no drags", CratesSource("[]"), "sliding.solution: no drags"},
        {"a drag off the board", CratesSource(R"([{"from": [2, 1], "to": [3, 1]}])"),
         "sliding.solution[0].to: cell [3,1] is off the 3 x 3 board"},
        {"a drag across rows and columns", CratesSource(R"([{"from": [2, 1], "to": [1, 2]}])"),
         "drag 1 from (2, 1) to (1, 2): not two cells of one row or one column"},
        {"a drag of no cells", CratesSource(R"([{"from": [2, 1], "to": [2, 1]}])"),
         "drag 1 from (2, 1) to (2, 1): not two cells of one row or one column"},
        {"a drag from an empty cell", CratesSource(R"([{"from": [1, 1], "to": [1, 2]}])"),
         "drag 1 from (1, 1) to (1, 2): no piece to drag"},
        {"a drag along an axis the shape does not allow", CratesSource(R"([{"from": [0, 0], "to": [0, 1]}])"),
         "drag 1 from (0, 0) to (0, 1): the piece does not slide that way"},
        {"a drag past a piece in the way", CratesSource(R"([{"from": [0, 0], "to": [2, 0]}])"),
         "drag 1 from (0, 0) to (2, 0): the piece slides 1 cells of 2"},
        {"a board left unsolved", CratesSource(R"([{"from": [2, 1], "to": [2, 2]}])"),
         "sliding.solution: the board is not solved after the last of 1 drags"},
        {"a drag after the win",
         CratesSource(R"([{"from": [2, 1], "to": [2, 2]}, {"from": [0, 0], "to": [2, 0]},
                          {"from": [2, 2], "to": [1, 2]}])"),
         "drag 3 from (2, 2) to (1, 2): the board is solved before it"},
        {"no tile picture to colour the points", CratesSource(kSolution, ""),
         "sliding.solution: a solution needs the tile picture"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const CratesFolder folder;
        std::string output;
        EXPECT_EQ(folder.Run("crates", c.source, &output), 1) << output;
        EXPECT_NE(output.find("crates.json: "), std::string::npos) << output;
        EXPECT_NE(output.find(c.shown), std::string::npos) << output;
        EXPECT_TRUE(folder.OutputEmpty());
    }
}

TEST(KestruneDataSlidingSolution, TheManifestGivesTheDragsAsPointsOfTheBoard) {
    const CratesFolder folder;
    std::string output;
    ASSERT_EQ(folder.Run("crates", CratesSource(kSolution), &output), 0) << output;
    const fs::path crates = folder.Write("game/scenes/crates.json", CratesSource(kSolution));
    const fs::path out = folder.Out("manifest.json");
    ASSERT_EQ(RunTool("manifest " + Quoted(crates) + " " + Quoted(out) + " --data " +
                          Quoted(out.parent_path().parent_path()),
                      &output),
              0)
        << output;
    std::ifstream in(out);
    const nlohmann::json manifest = nlohmann::json::parse(in);
    EXPECT_EQ(manifest["levels"]["crates"]["drags"],
              nlohmann::json::parse(R"([{"from": "crates.board.drag-1-from", "to": "crates.board.drag-1-to"},
                                        {"from": "crates.board.drag-2-from", "to": "crates.board.drag-2-to"}])"));
    const struct {
        const char* name;
        int x, y;
        const char* colour;
    } points[] = {
        {"crates.board.drag-1-from", 350, 250, "00AA00"},  // the crate
        {"crates.board.drag-1-to", 350, 350, "00AA00"},
        {"crates.board.drag-2-from", 150, 150, "AA0000"},  // the key's top cell
        {"crates.board.drag-2-to", 350, 150, "AA0000"},
    };
    for (const auto& p : points) {
        SCOPED_TRACE(p.name);
        const nlohmann::json& point = manifest["points"][p.name];
        EXPECT_EQ(point["x"], p.x);
        EXPECT_EQ(point["y"], p.y);
        EXPECT_EQ(point["colour"], p.colour);
    }
}

// The demo's data folder copied, its crates' source changed and still
// solved by its own solution: the built crates, unchanged, refuse it.
TEST(KestruneDataSlidingSolution, CheckReplaysTheSourcesSolutionOnTheBuiltLevel) {
    std::string output;
    EXPECT_EQ(RunTool("check " + Quoted(vasktest::BuildPath("game")) + " --data '" KESTRUNE_DATA_SOURCE_DIR "'", &output),
              0)
        << output;
    EXPECT_EQ(output, "ok\n");

    vasktest::TempDir dir;
    const fs::path data = dir / "data";
    fs::copy(KESTRUNE_DATA_SOURCE_DIR, data, fs::copy_options::recursive);
    const fs::path crates = data / "game" / "scenes" / "crates.json";
    nlohmann::json source = nlohmann::json::parse(std::ifstream(crates));
    nlohmann::json& record = source["level"]["records"][0]["sliding"];
    // The solution's first drag moves the lying crate aside: a source that
    // starts with it there is solved by the rest.
    ASSERT_TRUE(record["pieces"][3].contains("help_at")) << "the lying crate, moved aside in the help layout";
    record["pieces"][3]["at"] = record["pieces"][3]["help_at"];
    record["solution"].erase(0);
    std::ofstream(crates) << source.dump();
    EXPECT_EQ(RunTool("check " + Quoted(vasktest::BuildPath("game")) + " --data " + Quoted(data), &output), 1)
        << output;
    EXPECT_NE(output.find("crates: record 0: the solution fails on the built level: drag 1"), std::string::npos)
        << output;
}

}  // namespace slidingsolutiondatatest
