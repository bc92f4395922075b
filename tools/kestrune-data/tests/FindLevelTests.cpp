// kestrune-data on find-the-objects levels: a level source named in the
// construction source comes out as "_level_N.raw" whose part reads back
// through the format library as the source gives it and writes back to the
// same bytes; masks come from the picture's alpha in the engine's row order;
// the silhouette has one quad per object at its item size; the external
// parameters gain the levels' keys; and the demo levels read back as built.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "KestruneFormats/LevelPart.h"
#include "KestruneFormats/ScreenRelease.h"
#include "KestruneFormats/ZubPart.h"
#include "StreamBytes.h"
#include "TestSupport.h"
#include "ToolRun.h"
#include "Vask3D/3DObjectRaw.h"
#include "VaskUtils/RawFile.h"
#include "VaskUtils/Stream.h"
#include "VaskUtils/UtilsString.h"

namespace findleveldatatest {

namespace fs = std::filesystem;

using kestrunedatatest::RunTool;

// Wraps a path in single quotes so that a command line keeps a path containing spaces as one
// argument.
std::string Quoted(const fs::path& p) { return "'" + p.string() + "'"; }

// One default-built context for the whole file. The silhouette test hands it to C3DObjectRaw,
// which loads the mesh against it.
WorldContext g_Context{};

// A level's release file as the game reads it: the raw header, the screen
// part with its tables, the level part, the scene's part, nothing after.
struct LevelFile {
    ScreenPart screen;
    LevelPart level;
    ZubPart zub;
    // Holds everything the release stream has past the raw header. The round-trip test compares
    // the format library's rewrite of the three parts with this string, byte for byte.
    std::string bytes;  // after the raw header
};

// Reads the parts in file order, each sized by the screen header: the screen part with its record
// tables, then the level and scene parts for that header's record and object counts. It then
// checks the scene trailer against the screen part and requires the stream to be fully used. It
// returns false at the first failing step, so a test can ASSERT on it; parts read before the
// failure stay filled in.
bool ReadLevelFile(const fs::path& path, LevelFile* file) {
    kestrunedatatest::ReleaseStream release(path);
    if (!release.Ok()) return false;
    file->bytes = release.AfterHeader();
    CStream* in = release.In();
    // The lambda turns a failed screen read into zero records, and the records > 0 test below then
    // stops the chain before any further read. A file whose header gives 0 records is refused the
    // same way.
    const u32 records = [&] {
        return Succeeded(ReadScreenPart(in, true, &file->screen)) ? file->screen.m_header.m_nRecordCount : 0u;
    }();
    // Read even when the screen part failed, but only passed on once records is above zero.
    const u32 objects = file->screen.m_header.m_nObjectCount;
    return records > 0 && Succeeded(ReadLevelPart(in, records, objects, &file->level)) &&
           Succeeded(ReadZubPart(in, records, objects, &file->zub)) &&
           Succeeded(CheckZubScreenPart(file->screen, file->zub.m_trailer)) && in->Remaining() == 0;
}

// A data folder with a construction source of two find-the-objects levels
// ("cellar", "attic") and pictures: an opaque 64 x 64, a 32 x 32 L (a bar 8
// wide down the left, a bar 8 high along the bottom, clear elsewhere) and one
// drawn in a quarter of its size.
class LevelFolder {
public:
    // Every test builds its own folder with an empty "out". The refusal tests rely on that
    // emptiness through OutputEmpty.
    LevelFolder() {
        for (const char* sub : {"pictures", "sounds", "strings", "game/scenes", "out"}) fs::create_directories(m_Dir / sub);
        // A 64 x 64 picture filled with one colour, so it is opaque everywhere and its quad and
        // item size are both 64 x 64.
        m_Dir.Write("pictures/room.json",
                    R"({"file": "room.png", "size": [64, 64], "colour": "336699", "draw": [{"op": "fill", "colour": "336699"}]})");
        // The rects read as x, y, width, height from the top left. The bar covers columns 0 to 7
        // of all 32 rows, and the foot covers columns 8 to 31 of rows 24 to 31. So the bottom 8
        // rows are full and every other row has only its first 8 pixels.
        m_Dir.Write("pictures/l.json", R"({"file": "l.png", "size": [32, 32], "colour": "808080", "draw": [
            {"op": "fill", "rect": [0, 0, 8, 32], "colour": "808080"},
            {"op": "fill", "rect": [8, 24, 24, 8], "colour": "808080"}]})");
        // Its content is 32 x 32 inside a 64 x 64 size. That gives the hatch a 32-high item size
        // and texture coordinates reaching only 0.5.
        m_Dir.Write("pictures/quarter.json", R"({"file": "quarter.png", "size": [64, 64], "content": [32, 32],
            "colour": "202020", "draw": [{"op": "fill", "colour": "202020"}]})");
        // Sound keys come out numbered by line, as the snd: references in the tests read back:
        // click 0, chime 1, found 2.
        m_Dir.Write("sounds/sounds.list", "click.wav = click\nchime.wav = chime\nfound.wav = chime\n");
        // Ids 0 to 3, the same in both languages, back every str:N used in the sources.
        m_Dir.Write("strings/en.txt", "[strings]\n0 = a\n1 = b\n2 = c\n3 = d\n");
        m_Dir.Write("strings/fr.txt", "[strings]\n0 = a\n1 = b\n2 = c\n3 = d\n");
        // Levels are numbered by their place here: cellar is 0 and attic is 1. This names cellar's
        // output "_level_0.raw" and lets a source give "attic" as a level by name.
        m_Dir.Write("game/construct.json", R"({"levels": [{"name": "cellar", "kind": "find-the-objects"},
            {"name": "attic", "kind": "find-the-objects"}], "close-ups": [], "build": 1, "flags": [1, 1],
            "bonus-atlas": [512, 512], "more-games-atlas": [512, 512], "first-level": "cellar"})");
    }
    // Puts a level source under game/scenes of the data folder and returns its path, which Run
    // hands to the tool.
    fs::path Write(const std::string& level, const std::string& json) const {
        return m_Dir.Write("game/scenes/" + level + ".json", json);
    }
    // Writes the source afresh, then runs the tool's scenes command on it with "out" as the
    // target. It returns the exit code and leaves the tool's text in output for failure messages.
    int Run(const std::string& level, const std::string& json, std::string* output) const {
        return RunTool("scenes " + Quoted(Write(level, json)) + " " + Quoted(m_Dir / "out"), output);
    }
    fs::path Out(const std::string& name) const { return m_Dir / "out" / name; }
    fs::path Path() const { return m_Dir.Path(); }
    // True when the run wrote nothing at all, as a refused source must leave it.
    bool OutputEmpty() const { return fs::is_empty(m_Dir / "out"); }

private:
    vasktest::TempDir m_Dir;
};

// Objects are numbered in order: room 0, pipe 1, jar 2, lid 3, hatch 4. Every obj: reference and
// bare object name below resolves to one of these numbers. The first record sets nearly every find
// field; the second sets only a mode chain.
const char kCellar[] = R"({
  "objects": [
    {"name": "room", "picture": "room.png", "kind": 4},
    {"name": "pipe", "picture": "l.png", "position": [100, 100], "kind": 1, "key": "str:1", "item_size": [48, 40]},
    {"name": "jar", "picture": "room.png", "position": [300, 100], "kind": 1, "key": "str:2"},
    {"name": "lid", "picture": "room.png", "position": [300, 60], "kind": 4},
    {"name": "hatch", "picture": "quarter.png", "position": [500, 100], "kind": 8}
  ],
  "level": {
    "find": {"switch": true, "swing_done": true, "masks": ["pipe"]},
    "records": [
      {"entries": {"hatch": {"list": ["obj:jar"]}},
       "find": {
         "max_shown": 1, "random_groups": 2, "first_mode": "hidden",
         "negative": {"objects": ["obj:jar"], "record": 1, "level": "attic", "mode": "again",
                      "text": {"text": "str:3", "flag": true}},
         "interface": ["obj:lid"],
         "modes": {"hidden": {"burst": 3, "sparkle": 4, "start": "str:1", "end": "str:2", "random": true,
                              "timer": 45, "flashlight": true, "byte8": 9, "any": true,
                              "next": {"record": 1, "level": -1}, "next_mode": "extra",
                              "lock_tooltips": [2], "list": ["pipe", "jar"]},
                   "extra": {"next_mode": "hidden"}},
         "no_effect": ["jar"], "sparkle": ["pipe", "jar"],
         "companions": {"jar": ["lid"], "pipe": ["lid", "jar"]},
         "any": {"sound": "snd:chime", "sparkle": 5, "burst": 6},
         "quiz": {"question": "str:0", "layout": 1, "answers": [
           {"text": "str:1", "correct": true, "right": {"text": "str:2", "show": ["obj:lid"], "close_ups": [70000],
                                                         "record": 1, "sound": "snd:found"},
            "wrong": {"hide": ["obj:jar"], "level": 1}},
           {"text": "str:2", "right": {"text": "str:3"}}]},
         "found_sounds": {"hidden": "snd:found"}, "list_sounds": {"hidden": "snd:click", "bonus": "snd:chime"},
         "zoom": 0.25}},
      {"find": {"first_mode": "collection", "modes": {"collection": {"next_mode": "navigation"}}}}
    ]
  },
  "start": {"records": [{"objective": "str:3", "leave_objective": -1, "modes": {"hidden": {"text": "str:2"}}}]}
})";

// Builds cellar and reads it back, checking each source field against its stored number. It then
// rewrites the parsed parts through the format library and expects the original bytes.
TEST(KestruneDataFindLevels, TheSourceReachesTheFileAndWritesBackToTheSameBytes) {
    const LevelFolder folder;
    std::string output;
    ASSERT_EQ(folder.Run("cellar", kCellar, &output), 0) << output;
    LevelFile file;
    ASSERT_TRUE(ReadLevelFile(folder.Out("_level_0.raw"), &file)) << "the level's place in the construction names it";
    ASSERT_EQ(file.zub.m_aRecords.size(), 2u);
    const ZubRecordPart& r = file.zub.m_aRecords[0];
    EXPECT_EQ(r.m_nToolbarMaxShown, 1u);
    EXPECT_EQ(r.m_nRandomGroups, 2u);
    EXPECT_EQ(r.m_nFirstMode, ZUB_MODE_HIDDEN);
    // obj:jar resolves to object 2 of this level.
    EXPECT_EQ(r.m_aNegativeObjects, std::vector<u32>{2}) << "jar of level 0";
    EXPECT_EQ(r.m_nNegativeRecord, 1);
    // "attic" is second in the construction, so it is stored as level 1.
    EXPECT_EQ(r.m_nNegativeLevel, 1) << "attic by name";
    // The negative mode "again" is stored as the record-start mode.
    EXPECT_EQ(r.m_nNegativeMode, ZUB_MODE_RECORD_START);
    EXPECT_EQ(r.m_msgNegative.m_nId, 3u);
    EXPECT_EQ(r.m_msgNegative.m_bFlag, 1);
    EXPECT_EQ(r.m_aInterfaceObjects, std::vector<u32>{3});
    const ZubModeData& hidden = r.m_aModes[ZUB_MODE_HIDDEN];
    EXPECT_EQ(hidden.m_nBurstEffect, 3);
    EXPECT_EQ(hidden.m_nSparkleEffect, 4);
    EXPECT_EQ(hidden.m_msgStart.m_nId, 1u);
    EXPECT_EQ(hidden.m_msgEnd.m_nId, 2u);
    EXPECT_EQ(hidden.m_bRandom, 1);
    EXPECT_EQ(hidden.m_nTimerSeconds, 45u);
    EXPECT_EQ(hidden.m_bFlashlight, 1);
    // The source's byte8 value is kept as given in this field.
    EXPECT_EQ(hidden.m_nKept, 9);
    EXPECT_EQ(hidden.m_bAnyEnabled, 1);
    EXPECT_EQ(hidden.m_nNextRecord, 1);
    // A next level of -1 in the source becomes the no-target value.
    EXPECT_EQ(hidden.m_nNextLevel, ZUB_NO_TARGET);
    EXPECT_EQ(hidden.m_nNextMode, ZUB_MODE_EXTRA);
    EXPECT_EQ(hidden.m_aLockTooltips, std::vector<u32>{2});
    EXPECT_EQ(hidden.m_aListObjects, (std::vector<u32>{1, 2})) << "list objects by name, in order";
    EXPECT_EQ(r.m_aModes[ZUB_MODE_EXTRA].m_nTimerSeconds, ZUB_NO_TIMER) << "no timer unless given";
    EXPECT_TRUE(r.m_aModes[ZUB_MODE_BONUS].m_aListObjects.empty());
    // One flag per object, five in all, set only at index 2 for the jar.
    EXPECT_EQ(r.m_aNoEffect, (std::vector<u8>{0, 0, 1, 0, 0}));
    EXPECT_EQ(r.m_aSparkle, (std::vector<u8>{0, 1, 1, 0, 0}));
    EXPECT_EQ(r.m_aCompanions[2].m_aEntries, std::vector<u32>{3});
    // The pipe's companions keep the source order lid, jar, stored as 3 then 2. Owners are indexed
    // by object, so the room at 0 has none.
    EXPECT_EQ(r.m_aCompanions[1].m_aEntries, (std::vector<u32>{3, 2}));
    EXPECT_TRUE(r.m_aCompanions[0].m_aEntries.empty());
    // chime is the second sound line, so its number is 1.
    EXPECT_EQ(r.m_nAnySound, 1);
    EXPECT_EQ(r.m_nAnySparkleEffect, 5);
    EXPECT_EQ(r.m_nAnyBurstEffect, 6);
    EXPECT_EQ(r.m_nQuizQuestion, 0u);
    // Layout 1 in the source is the one-column quiz.
    EXPECT_EQ(r.m_nQuizLayout, ZUB_QUIZ_ONE_COLUMN);
    const ZubAnswerData& right = r.m_aAnswers[0];
    EXPECT_EQ(right.m_bCorrect, 1);
    EXPECT_EQ(right.m_right.m_aShowObjects, std::vector<u32>{3});
    // A close-up number is stored as given, with no lookup.
    EXPECT_EQ(right.m_right.m_aAddinTooltips, std::vector<u32>{70000});
    EXPECT_EQ(right.m_right.m_nRecord, 1);
    // snd:found is the third sound line, so its number is 2.
    EXPECT_EQ(right.m_right.m_nSound, 2);
    EXPECT_EQ(right.m_wrong.m_aHideObjects, std::vector<u32>{2});
    EXPECT_EQ(right.m_wrong.m_nLevel, 1);
    EXPECT_EQ(r.m_aAnswers[1].m_bCorrect, 0);
    EXPECT_EQ(r.m_aAnswers[1].m_right.m_nMessage, 3u) << "a wrong answer's right outcome keeps its text";
    // The quiz keeps slots past the two answers given; an unused slot has no text.
    EXPECT_EQ(r.m_aAnswers[2].m_nText, RECORD_ENTRY_NONE);
    EXPECT_EQ(r.m_aFoundSounds[ZUB_MODE_HIDDEN], 2);
    // A mode not named in found_sounds gets no sound.
    EXPECT_EQ(r.m_aFoundSounds[ZUB_MODE_EXTRA], LEVEL_SOUND_NONE);
    EXPECT_EQ(r.m_aListSounds[ZUB_MODE_HIDDEN], 0);
    EXPECT_EQ(r.m_aListSounds[ZUB_MODE_BONUS], 1);
    EXPECT_EQ(file.zub.m_aRecords[1].m_nFirstMode, ZUB_MODE_COLLECTION);
    EXPECT_EQ(file.zub.m_aRecords[1].m_nNegativeMode, ZUB_MODE_RECORD_START) << "start again by default";

    // every record has its entry table, given or not
    ASSERT_TRUE(file.screen.m_aRecordTables[0] && file.screen.m_aRecordTables[1]);
    // Entry 4 is the hatch; its list names obj:jar, stored as object 2.
    EXPECT_EQ((*file.screen.m_aRecordTables[0])[4].m_aList, std::vector<u32>{2}) << "the hatch chains the jar";

    // the trailer: item sizes (given, else the quad's), the switch, the swing, the mask and the empty one after it
    const ZubTrailer& t = file.zub.m_trailer;
    ASSERT_EQ(t.m_aItemSizes.size(), 5u);
    // The pipe's item size comes from the source, not from its 32 x 32 picture.
    EXPECT_EQ(t.m_aItemSizes[1].m_fWidth, 48.0f);
    EXPECT_EQ(t.m_aItemSizes[1].m_fHeight, 40.0f);
    // The jar gives no item size, so the 64 width of its room picture is used.
    EXPECT_EQ(t.m_aItemSizes[2].m_fWidth, 64.0f);
    EXPECT_EQ(t.m_aItemSizes[4].m_fHeight, 32.0f) << "the content's height";
    EXPECT_EQ(t.m_bToolbarSwitch, 1);
    EXPECT_EQ(t.m_bSwingDone, 1);
    ASSERT_EQ(t.m_aMasks.size(), 2u);
    // One bit per pixel of the 32 x 32 L at 32 bits a word gives 32 words.
    EXPECT_EQ(t.m_aMasks[0].m_aWords.size(), 32u * 32u / 32u);
    EXPECT_TRUE(t.m_aMasks[1].m_aWords.empty()) << "a test of the empty mask is a miss";
    // Only the pipe is listed in masks, so every other object points at the empty mask at index 1.
    for (u32 i = 0; i < 5; ++i) EXPECT_EQ(file.screen.m_aObjects[i].m_nMaskIndex, i == 1 ? 0 : 1) << i;

    // the format library writes what it read as the same bytes
    const std::string written = vasktest::StreamBytes([&](CStream* s) {
        // The record and object counts passed to the scene writer are cellar's 2 and 5, given as
        // literals.
        return Succeeded(WriteScreenPart(s, file.screen, true)) && Succeeded(WriteLevelPart(s, file.level)) &&
               Succeeded(WriteZubPart(s, 2, 5, file.zub));
    });
    EXPECT_EQ(written, file.bytes);
}

// A point (u, v) of a picture W x H tested as the scene's click does: row
// H - trunc(H v) - 1, bit row W + trunc(W u).
bool MaskHit(const std::vector<u32>& words, u32 w, u32 h, f32 u, f32 v) {
    // The v coordinate runs from the top while mask rows run from the bottom, hence the flip.
    // Worked example on 32 x 32 with u 0.1 and v 0.02: row is 32 - 0 - 1 = 31, and bit is 31 x 32
    // + 3 = 995, which is bit 3 of word 31 and is set by the L's bar.
    const u32 row = h - static_cast<u32>(h * v) - 1;
    const u32 bit = row * w + static_cast<u32>(w * u);
    // A bit past the end is a miss rather than a read out of range. This covers the empty mask,
    // which has no words at all.
    return bit / 32 < words.size() && ((words[bit / 32] >> (bit % 32)) & 1) != 0;
}

// Checks the pipe mask's words against the L row by row, then tests five clicks through MaskHit.
TEST(KestruneDataFindLevels, AMaskKeepsThePicturesRowsInTheEnginesOrder) {
    const LevelFolder folder;
    std::string output;
    ASSERT_EQ(folder.Run("cellar", kCellar, &output), 0) << output;
    LevelFile file;
    ASSERT_TRUE(ReadLevelFile(folder.Out("_level_0.raw"), &file));
    const std::vector<u32>& words = file.zub.m_trailer.m_aMasks.at(0).m_aWords;
    ASSERT_EQ(words.size(), 32u);
    // one word per row of 32 pixels; the engine keeps the bottom row first
    EXPECT_EQ(words[0], 0xFFFFFFFFu) << "row 0: the picture's bottom row, the L's foot";
    EXPECT_EQ(words[7], 0xFFFFFFFFu) << "the foot is 8 rows high";
    EXPECT_EQ(words[8], 0x000000FFu) << "above the foot only the bar, low bit first";
    EXPECT_EQ(words[31], 0x000000FFu) << "the last row: the picture's top";
    // Traces: v 0.98 gives row 0, the full foot. v 0.5 gives row 15, where u 0.9 lands on bit 28,
    // outside the 8-bit bar. v 0 with u 0 lands on row 31, bit 0.
    const struct {
        const char* label;
        f32 u, v;
        bool hit;
    } points[] = {
        {"top left, in the bar", 0.1f, 0.02f, true},   {"top right, clear", 0.9f, 0.02f, false},
        {"bottom right, in the foot", 0.9f, 0.98f, true}, {"middle right, clear", 0.9f, 0.5f, false},
        {"v = 0, u = 0", 0.0f, 0.0f, true},
    };
    for (const auto& p : points) {
        SCOPED_TRACE(p.label);
        EXPECT_EQ(MaskHit(words, 32, 32, p.u, p.v), p.hit);
    }
}

// Loads the level's silhouette mesh and checks three of its five subsets. Each must be one quad
// centred on the origin at the object's item size, with texture coordinates reaching the picture's
// content and the picture named as the texture.
TEST(KestruneDataFindLevels, TheSilhouetteHasOneQuadPerObjectAtItsItemSize) {
    const LevelFolder folder;
    std::string output;
    ASSERT_EQ(folder.Run("cellar", kCellar, &output), 0) << output;
    C3DObjectRaw raw(&g_Context);
    ASSERT_EQ(raw.LoadFromFile(FromUtf8(folder.Out("_level_0.sil.3dx").string()).c_str()), ERR_OK);
    const RawMeshData* d = raw.m_pData;
    ASSERT_EQ(d->m_nMeshCount, 5u) << "subset i is object i";
    const struct {
        u32 subset;
        f32 w, h, uv[2];
        const char* texture;
    } cases[] = {{0, 64, 64, {1, 1}, "room.png"}, {1, 48, 40, {1, 1}, "l.png"}, {4, 32, 32, {0.5f, 0.5f}, "quarter.png"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.subset);
        const S3DMeshRecord& r = d->m_pRecords[c.subset];
        ASSERT_EQ(r.m_nIndexCount, 6u) << "one quad";
        // The bounds start far outside any position, so the first vertex sets them. uv starts at 0
        // and keeps the largest coordinate, which is the quad's far corner.
        f32 lo[2] = {1e9f, 1e9f}, hi[2] = {-1e9f, -1e9f}, uv[2] = {0, 0};
        for (u32 i = 0; i < r.m_nIndexCount; ++i) {
            // Indices count from the subset's first vertex, so that vertex is added to reach the
            // shared arrays.
            const u32 v = r.m_nFirstVertex + d->m_pIndices[r.m_nStartIndex + i];
            for (int k = 0; k < 2; ++k) {
                // Positions hold 3 floats a vertex and UVs 2; only x and y are checked.
                lo[k] = std::min(lo[k], d->m_pPositions[3 * v + k]);
                hi[k] = std::max(hi[k], d->m_pPositions[3 * v + k]);
                uv[k] = std::max(uv[k], d->m_pUVs[2 * v + k]);
            }
        }
        // A centred quad spans half its size each way; for the pipe, 48 wide runs from -24 to 24.
        EXPECT_FLOAT_EQ(lo[0], -c.w / 2);
        EXPECT_FLOAT_EQ(hi[0], c.w / 2);
        EXPECT_FLOAT_EQ(lo[1], -c.h / 2);
        EXPECT_FLOAT_EQ(hi[1], c.h / 2);
        EXPECT_FLOAT_EQ(uv[0], c.uv[0]);
        EXPECT_FLOAT_EQ(uv[1], c.uv[1]);
        EXPECT_STREQ(d->m_pTextureNames[c.subset], c.texture);
    }
    // Reached only when every ASSERT above passed, since a failing one returns first.
    raw.Release();
}

// Writes both levels' sources, runs the external command over a base ini and compares the whole
// result text.
TEST(KestruneDataFindLevels, TheExternalParametersGainEachRecordsKeys) {
    const LevelFolder folder;
    // Cellar brings kCellar's timed hidden mode. The attic source below has one object and two
    // records: a navigation record, then a hidden, bonus, hidden chain with a 30-second timer.
    folder.Write("cellar", kCellar);
    // the attic: a navigation record (no keys), then one whose modes run hidden, bonus, hidden again
    folder.Write("attic", R"({"objects": [{"name": "room", "picture": "room.png"}], "level": {"records": [
        {"find": {"first_mode": "navigation"}},
        {"find": {"first_mode": "hidden", "modes": {"hidden": {"timer": 30, "next_mode": "bonus"},
                                                    "bonus": {"next_mode": "hidden"}}}}]}})");
    const fs::path base = folder.Path() / "base.ini";
    // The base has two sections, each led by a comment, with a blank line between them. Both must
    // survive unchanged around the added keys.
    std::ofstream(base) << "; base\n[TIME_ATTACK]\nENABLE_TIME_ATTACK = 1\n\n; hints\n[HINT]\nHINT_MAX_COUNT = 3\n";
    const fs::path out = folder.Path() / "out.ini";
    std::string output;
    ASSERT_EQ(RunTool("external " + Quoted(base) + " " + Quoted(out) + " --data " + Quoted(folder.Path()), &output), 0)
        << output;
    // Time lines go at the end of TIME_ATTACK, before its blank line. There is one per mode a
    // record's chain reaches, named by 1-based level and record, and -1 means no timer. Cellar
    // record 1 runs hidden (45) then extra; record 2 runs collection; the attic's navigation
    // record adds nothing. A new ZOOM_RATIO section is appended after the last section, giving 0
    // wherever no zoom is set.
    EXPECT_EQ(vasktest::ReadFileBytes(out),
              "; base\n[TIME_ATTACK]\nENABLE_TIME_ATTACK = 1\n"
              "LEVEL_1_PARAM_1_EXTRA_SECONDS_ON_HO = 45\n"
              "LEVEL_1_PARAM_1_EXTRA_SECONDS_ON_XO = -1\n"
              "LEVEL_1_PARAM_2_EXTRA_SECONDS_ON_CO = -1\n"
              "LEVEL_2_PARAM_2_EXTRA_SECONDS_ON_HO = 30\n"
              "LEVEL_2_PARAM_2_EXTRA_SECONDS_ON_BO = -1\n"
              "\n; hints\n[HINT]\nHINT_MAX_COUNT = 3\n"
              "\n; The levels' keys, written by kestrune-data external.\n[ZOOM_RATIO]\n"
              "LEVEL_1_PARAM_1_EXTRA_ZOOM = 0.25\n"
              "LEVEL_1_PARAM_2_EXTRA_ZOOM = 0\n"
              "LEVEL_2_PARAM_2_EXTRA_ZOOM = 0\n");
    // The vask-params tool's check command must then accept the result, exiting with 0.
    const std::string params = "'" + vasktest::BuildPath("tools/vask-params/vask-params").string() + "' check ";
    EXPECT_EQ(vasktest::RunCommand(params + Quoted(out) + " 2>&1", &output), 0) << output;
}

// Each case is a bad source for cellar. The test expects exit 1, a message naming cellar.json and
// the field path, and nothing written.
TEST(KestruneDataFindLevels, BadSourcesAreRefusedNamingTheField) {
    // Here pipe is object 1. The hatch uses quarter.png, whose content does not fill its size, and
    // the masked-picture case relies on that.
    const std::string objects = R"("objects": [{"name": "room", "picture": "room.png"},
        {"name": "pipe", "picture": "l.png", "kind": 1}, {"name": "hatch", "picture": "quarter.png"}])";
    // find is placed in the level object before records and must bring its own trailing comma;
    // record fills the single record's braces. For example, level("", "") gives {objects, "level":
    // {"records": [{}]}}.
    const auto level = [&](const std::string& find, const std::string& record = "") {
        return "{" + objects + R"(, "level": {)" + find + R"("records": [{)" + record + "}]}}";
    };
    const struct {
        const char* label;
        std::string json;
        const char* shown;
    } cases[] = {
        {"a random mode of no groups",
         level("", R"("find": {"first_mode": "hidden", "modes": {"hidden": {"random": true}}})"),
         "modes.hidden.random: a random mode needs the record's random_groups at 1 or more"},
        {"a list object that is none", level("", R"("find": {"modes": {"hidden": {"list": ["pipe", "pip"]}}})"),
         "modes.hidden.list[1]: unknown object pip"},
        {"a companion that is none", level("", R"("find": {"companions": {"pipe": ["hatchet"]}})"),
         "companions.pipe[0]: unknown object hatchet"},
        {"a companion owner that is none", level("", R"("find": {"companions": {"pipes": []}})"),
         "companions.pipes: unknown object pipes"},
        {"a mask of no object", level(R"("find": {"masks": ["room", "attic"]}, )"), "level.find.masks[1]: unknown object attic"},
        {"a first mode outside the set", level("", R"("find": {"first_mode": "closeup"})"),
         "records[0].find.first_mode: unknown mode \"closeup\""},
        {"a mode number", level("", R"("find": {"first_mode": 4})"), "find.first_mode: unknown mode 4"},
        {"a next mode outside the set", level("", R"("find": {"modes": {"extra": {"next_mode": "again"}}})"),
         "modes.extra.next_mode: unknown mode \"again\""},
        {"a mode entry that is no finding mode", level("", R"("find": {"modes": {"navigation": {}}})"),
         "find.modes.navigation: unknown field"},
        {"a negative mode outside the set", level("", R"("find": {"negative": {"mode": "bonus2"}})"),
         "negative.mode: unknown mode \"bonus2\""},
        {"a masked picture not filling its size", level(R"("find": {"masks": ["hatch"]}, )"),
         "level.find.masks[0]: hatch's picture must fill its whole size to be masked"},
        {"a record without its entry table", level("", R"("entries": null)"),
         "records[0].entries: a find-the-objects record needs its entries"},
        {"a chained entry that is no object", level("", R"("entries": {"hatch": {"list": [7]}})"),
         "records[0].entries: hatch chains 7, not an object"},
        {"a mask index set by hand", "{" + std::string(R"("objects": [{"name": "room", "picture": "room.png", "mask": 0}],
          "level": {"records": [{}]}})"), "objects[0].mask: unknown field"},
        {"a next level that is none", level("", R"("find": {"modes": {"hidden": {"next": {"level": "loft"}}}})"),
         "next.level: unknown level \"loft\""},
        {"a next record past the records", level("", R"("find": {"modes": {"hidden": {"next": {"record": 1}}}})"),
         "next.record: expected a whole number from 0 to 0"},
        {"five answers", level("", R"("find": {"quiz": {"question": 0, "answers": [{}, {}, {}, {}, {}]}})"),
         "quiz.answers: a quiz has at most 4 answers"},
        {"lists on the right outcome of a wrong answer",
         level("", R"("find": {"quiz": {"question": 0, "answers": [{"right": {"show": ["obj:room"]}}]}})"),
         "answers[0].right.show: unknown field"},
        {"two pictures for one key",
         "{" + std::string(R"("objects": [{"name": "room", "picture": "room.png"},
          {"name": "pipe", "picture": "l.png", "kind": 1, "key": "str:1"},
          {"name": "jar", "picture": "l.png", "kind": 1, "key": "str:2"},
          {"name": "cork", "picture": "room.png", "kind": 2, "key": "str:1"},
          {"name": "bolt", "picture": "quarter.png", "kind": 1, "key": "str:1"}],
          "level": {"records": [{}]}})"),
         "objects[4].picture: bolt shares its key with pipe, whose picture the toolbar shows for both"},
        {"start values for records the level lacks",
         "{" + objects + R"(, "level": {"records": [{}]}, "start": {"records": [{}, {}]}})",
         "start.records: more records than the level's 1"},
    };
    // A fresh folder for each case, so the emptiness check sees only this run.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const LevelFolder folder;
        std::string output;
        EXPECT_EQ(folder.Run("cellar", c.json, &output), 1) << output;
        EXPECT_NE(output.find("cellar.json: "), std::string::npos) << output;
        // The message is matched as a substring. A case may therefore give only the tail of the
        // field path, or just a path ending in a colon.
        EXPECT_NE(output.find(c.shown), std::string::npos) << output;
        EXPECT_TRUE(folder.OutputEmpty());
    }
}

// The file name level_0 is neither cellar nor attic, so this source is no find-the-objects level
// of the construction. Its find part must be refused with exit 1.
TEST(KestruneDataFindLevels, APlainLevelKeepsNoSceneParts) {
    const LevelFolder folder;
    std::string output;
    EXPECT_EQ(folder.Run("level_0", R"({"objects": [{"name": "room", "picture": "room.png"}],
        "level": {"records": [{"find": {}}]}})", &output), 1);
    EXPECT_NE(output.find("level.records[0].find: only a find-the-objects level of game/construct.json has this part"),
              std::string::npos)
        << output;
}

// The demo's find-the-objects levels as the data build wrote and packed them
// (the mini-games between them are levels 1 to 4).
TEST(KestruneDataFindLevels, TheDemoLevelsReadBackAsTheHallAndTheStudy) {
    // Reads the data build's generated files rather than a test folder, so this test needs that
    // build's output. The hall is level 0 and the study is level 5.
    const fs::path raw = vasktest::BuildPath("data/generated/raw");
    LevelFile hall, study;
    ASSERT_TRUE(ReadLevelFile(raw / "_level_0.raw", &hall));
    ASSERT_TRUE(ReadLevelFile(raw / "_level_5.raw", &study));

    EXPECT_EQ(hall.screen.m_header.m_nRecordCount, 3u);
    EXPECT_EQ(hall.screen.m_header.m_nObjectCount, 16u);
    const ZubRecordPart& r0 = hall.zub.m_aRecords[0];
    EXPECT_EQ(r0.m_nFirstMode, ZUB_MODE_HIDDEN);
    const std::vector<u32>& listed = r0.m_aModes[ZUB_MODE_HIDDEN].m_aListObjects;
    ASSERT_EQ(listed.size(), 4u);
    std::vector<u32> keys;
    // Counts distinct item keys among the four listed objects; two of the four share one key,
    // leaving three.
    for (u32 o : listed) {
        const u32 key = hall.screen.m_aObjects[o].m_nItemKey;
        if (std::find(keys.begin(), keys.end(), key) == keys.end()) keys.push_back(key);
    }
    EXPECT_EQ(keys.size(), 3u) << "two candles share a key";
    EXPECT_EQ(hall.zub.m_aRecords[1].m_nFirstMode, ZUB_MODE_COLLECTION);
    EXPECT_EQ(hall.zub.m_aRecords[2].m_nFirstMode, ZUB_MODE_NAVIGATION);
    // The hall has exactly one exit, and it leads to level 1.
    ASSERT_EQ(hall.level.m_aExits.size(), 1u);
    EXPECT_EQ(hall.level.m_aExits[0].m_nLevel, 1u) << "the hall's exit leads to the tiles";
    EXPECT_STREQ(hall.level.m_aRecords[2].m_szMusic, "sounds/music_hall.wav");
    EXPECT_NE(hall.level.m_aRecords[2].m_aAmbient[0].m_nSound, LEVEL_SOUND_NONE);
    EXPECT_EQ(hall.zub.m_trailer.m_bToolbarSwitch, 1);
    EXPECT_EQ(hall.zub.m_trailer.m_aMasks.size(), 2u) << "the pipe's L and the empty mask";

    EXPECT_EQ(study.screen.m_header.m_nRecordCount, 2u);
    EXPECT_EQ(study.screen.m_header.m_nObjectCount, 12u);
    // record 0: a three-answer quiz whose one correct answer leads to record 1,
    // the wrong ones each with a message
    const ZubRecordPart& quiz = study.zub.m_aRecords[0];
    EXPECT_EQ(quiz.m_nFirstMode, ZUB_MODE_QUIZ);
    EXPECT_NE(quiz.m_nQuizQuestion, ZUB_QUIZ_NONE);
    u32 answers = 0, correct = 0;
    // Walks every answer slot, skipping the unused ones, which have no text.
    for (const ZubAnswerData& a : quiz.m_aAnswers) {
        if (a.m_nText == RECORD_ENTRY_NONE) continue;
        ++answers;
        if (a.m_bCorrect) {
            ++correct;
            EXPECT_EQ(a.m_right.m_nRecord, 1);
            EXPECT_EQ(a.m_right.m_nLevel, ZUB_NO_TARGET);
        } else {
            EXPECT_NE(a.m_wrong.m_nMessage, RECORD_ENTRY_NONE);
            EXPECT_EQ(a.m_wrong.m_nRecord, ZUB_NO_TARGET);
            EXPECT_EQ(a.m_wrong.m_nLevel, ZUB_NO_TARGET);
        }
    }
    EXPECT_EQ(answers, 3u);
    EXPECT_EQ(correct, 1u);
    // record 1: the search by the lamp's light
    const ZubModeData& mode = study.zub.m_aRecords[1].m_aModes[ZUB_MODE_HIDDEN];
    EXPECT_EQ(study.zub.m_aRecords[1].m_nFirstMode, ZUB_MODE_HIDDEN);
    EXPECT_EQ(mode.m_bFlashlight, 1);
    EXPECT_EQ(mode.m_bRandom, 1);
    EXPECT_EQ(study.zub.m_aRecords[1].m_nRandomGroups, 2u);
    EXPECT_NE(mode.m_nTimerSeconds, ZUB_NO_TIMER);
    EXPECT_EQ(mode.m_nNextRecord, ZUB_NO_TARGET);
    // The levels are numbered 0 to 5, so a next level of 6 is one past the last.
    EXPECT_EQ(mode.m_nNextLevel, 6) << "the level count: the game's end";

    // the packed external parameters carry the study's time attack
    const std::string external = vasktest::ReadFileBytes(vasktest::BuildPath("data/generated/pack/Kestrune.External.ini"));
    // Ini keys are 1-based: the study's record 1 at level 5 appears as LEVEL_6_PARAM_2, with the
    // same seconds the file holds.
    EXPECT_NE(external.find("LEVEL_6_PARAM_2_EXTRA_SECONDS_ON_HO = " + std::to_string(mode.m_nTimerSeconds) + "\n"),
              std::string::npos);
    // The hall's record 1 starts in collection, which has no timer, so its line carries -1.
    EXPECT_NE(external.find("LEVEL_1_PARAM_2_EXTRA_SECONDS_ON_CO = -1\n"), std::string::npos);
}

}  // namespace findleveldatatest
