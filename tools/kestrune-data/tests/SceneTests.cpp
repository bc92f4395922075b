// kestrune-data scenes and manifest: the demo scenes' release files read back
// through the game's format library with the objects, records and parts
// their sources give, their models through the engine's readers with one
// subset per object; the manifest's points show their colours in the built
// pictures; bad sources are refused naming the file and the field, and
// leave nothing behind.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "KestruneFormats/LevelPart.h"
#include "KestruneFormats/OverlayParts.h"
#include "KestruneFormats/ScreenRelease.h"
#include "StreamBytes.h"
#include "TestSupport.h"
#include "ToolRun.h"
#include "Vask3D/3DObjectModifier.h"
#include "Vask3D/3DObjectRaw.h"
#include "Vask3D/3DTextureRaw.h"
#include "VaskUtils/Packer.h"
#include "VaskUtils/RawFile.h"
#include "VaskUtils/Stream.h"
#include "VaskUtils/UtilsString.h"

namespace scenedatatest {

namespace fs = std::filesystem;

using kestrunedatatest::RunTool;

// Folder of the data sources, fixed when the tests are built; the demo scenes and the manifest's
// input are read from its game/scenes folder.
const std::string kData = KESTRUNE_DATA_SOURCE_DIR;

// Wraps a path in single quotes, so that each path in the command string handed to RunTool stays
// one quoted word even when it holds spaces.
std::string Quoted(const fs::path& p) { return "'" + p.string() + "'"; }

// One shared, value-initialised context, passed to every model and picture reader and to
// ReadAnimationStream in these tests.
WorldContext g_Context{};

// One decoded release file. ReadRelease fills the kind's part that the file name picks, so the
// other two parts stay default-constructed.
struct Release {
    ScreenPart part;
    MenuScenePart menu;
    std::vector<LabelRecord> labels;
    TimerPart timer;
};

// A release file as the game reads it: the raw header, the screen part, the
// kind's part, and nothing after it.
bool ReadRelease(const fs::path& path, Release* release) {
    std::string bytes = vasktest::ReadFileBytes(path);
    CStream_Static in(STREAM_READ, bytes.data(), static_cast<u32>(bytes.size()));
    const std::string name = path.filename().string();
    // The same flag is passed to ReadScreenPart and picks the labels part below. Labels scenes
    // pass true and menu and timer scenes pass false; ReadLevelRelease always passes true.
    const bool labels = name.find("labels") != std::string::npos;
    // The header must carry exactly this number and name. Any failure in the header or the screen
    // part ends the read before a kind's part is tried.
    if (Failed(in.Open()) || ReadRawHeader(&in, 325, "Kestrune") != RAW_HEADER_OK ||
        Failed(ReadScreenPart(&in, labels, &release->part)))
        return false;
    // The kind's parts take the object count from the screen part's header, so the screen part
    // must be read first.
    const u32 n = release->part.m_header.m_nObjectCount;
    // Starts false, so a file whose name holds none of menu, labels or timer is refused. If a name
    // held two of them, the second read would go on from where the first stopped, and only the
    // last result would count.
    bool ok = false;
    if (name.find("menu") != std::string::npos) ok = Succeeded(ReadMenuScenePart(&in, n, &release->menu));
    if (labels) ok = Succeeded(ReadLabelsPart(&in, n, &release->labels));
    if (name.find("timer") != std::string::npos) ok = Succeeded(ReadTimerPart(&in, &release->timer));
    // Trailing bytes fail the read. Each kind's part must end the file exactly.
    return ok && in.Remaining() == 0;
}

// The subset count of a model, read as the game reads it; -1 when it does not read.
int Subsets(const fs::path& path) {
    // A fresh reader for each call, released below once the count has been taken.
    C3DObjectRaw raw(&g_Context);
    if (Failed(raw.LoadFromFile(FromUtf8(path.string()).c_str()))) return -1;
    // The mesh count is the subset count. The tests compare it with one subset per object.
    const int meshes = static_cast<int>(raw.m_pData->m_nMeshCount);
    raw.Release();
    return meshes;
}

// The quad of a subset: its positions' and texture coordinates' extremes.
struct Quad {
    // X and y get both extremes. Texture coordinates keep only their largest values: the manifest
    // test maps a point to uvMax times its fraction across the quad, which takes the coordinates
    // to start at 0.
    f32 min[2], max[2], uvMax[2];
    // Not an extreme. Quads stores the z of the last vertex visited, which the tests read for flat
    // quads only.
    f32 z;
};

std::vector<Quad> Quads(const fs::path& path) {
    C3DObjectRaw raw(&g_Context);
    std::vector<Quad> quads;
    // A model that does not load gives an empty vector, so the size assertions in the callers fail
    // instead of indexing into nothing.
    if (Failed(raw.LoadFromFile(FromUtf8(path.string()).c_str()))) return quads;
    const RawMeshData* d = raw.m_pData;
    for (u32 m = 0; m < d->m_nMeshCount; ++m) {
        const S3DMeshRecord& r = d->m_pRecords[m];
        // Starting extremes that the first vertex replaces. A subset with no indices keeps them
        // and reports min 1e9, max -1e9.
        Quad q{{1e9f, 1e9f}, {-1e9f, -1e9f}, {0, 0}, 0};
        for (u32 i = 0; i < r.m_nIndexCount; ++i) {
            // Indices count from the subset's first vertex. For example, first vertex 4 and index
            // 2 give vertex 6, whose position is floats 18 to 20 and whose coordinates are floats
            // 12 and 13.
            const u32 v = r.m_nFirstVertex + d->m_pIndices[r.m_nStartIndex + i];
            for (int k = 0; k < 2; ++k) {
                q.min[k] = std::min(q.min[k], d->m_pPositions[3 * v + k]);
                q.max[k] = std::max(q.max[k], d->m_pPositions[3 * v + k]);
                q.uvMax[k] = std::max(q.uvMax[k], d->m_pUVs[2 * v + k]);
            }
            // Overwritten for each index, so the last vertex visited sets z.
            q.z = d->m_pPositions[3 * v + 2];
        }
        // Pushed in subset order, which the tests treat as object order when they index quads by
        // object number.
        quads.push_back(q);
    }
    raw.Release();
    return quads;
}

// Every demo scene, written into a fresh folder.
class DemoScenes : public ::testing::Test {
protected:
    // The tool runs once for all four demo scenes into one folder. Every test of the suite reads
    // that output and first asserts the stored status.
    static void SetUpTestSuite() {
        s_pDir = new vasktest::TempDir;
        std::string sources;
        for (const char* screen : {"menu_0", "menu_1", "labels_0", "timer_0"})
            sources += Quoted(fs::path(kData) / "game" / "scenes" / (std::string(screen) + ".json")) + " ";
        // The command is "scenes", the quoted sources, then the output folder. Its exit status and
        // printed text are kept for the tests' messages.
        s_nStatus = RunTool("scenes " + sources + Quoted(s_pDir->Path()), &s_Output);
    }
    static void TearDownTestSuite() { delete s_pDir; }

    static fs::path Out(const std::string& name) { return *s_pDir / name; }

    static vasktest::TempDir* s_pDir;
    static int s_nStatus;
    static std::string s_Output;
};

vasktest::TempDir* DemoScenes::s_pDir = nullptr;
// Stays -1 until the suite's setup has run, so a test that runs without it fails the status check.
int DemoScenes::s_nStatus = -1;
std::string DemoScenes::s_Output;

TEST_F(DemoScenes, ReleaseFilesReadBackWithTheirObjectsAndParts) {
    ASSERT_EQ(s_nStatus, 0) << s_Output;
    // A successful build prints nothing.
    EXPECT_EQ(s_Output, "");

    Release menu;
    ASSERT_TRUE(ReadRelease(Out("_menu_0.raw"), &menu));
    ASSERT_EQ(menu.part.m_aObjects.size(), 4u);
    EXPECT_EQ(menu.part.m_header.m_nRecordCount, 0u);
    ASSERT_EQ(menu.menu.m_aLayers.size(), 3u);
    // The build refuses any other order; see the "layer i not object i" case below.
    for (u32 i = 0; i < 3; ++i) EXPECT_EQ(menu.menu.m_aLayers[i].m_nObject, i) << "layer i is object i";
    // The layer flags are 0 or 1, so a sum of 0 means that neither layer 0 nor layer 2 is in group
    // B, and only the hills are fitted.
    EXPECT_EQ(menu.menu.m_aLayers[1].m_bGroupB, 1);
    EXPECT_EQ(menu.menu.m_aLayers[0].m_bGroupB + menu.menu.m_aLayers[2].m_bGroupB, 0);
    // Layer 2 has no horizontal parallax.
    EXPECT_EQ(menu.menu.m_aLayers[2].m_fParallaxX, 0.0f);
    ASSERT_EQ(menu.menu.m_aFixed.size(), 1u);
    // Object 3 is drawn by the fixed record, after all three layers.
    EXPECT_EQ(menu.menu.m_aFixed[0].m_nObject, 3u);

    Release outro;
    ASSERT_TRUE(ReadRelease(Out("_menu_1.raw"), &outro));
    ASSERT_EQ(outro.menu.m_aLayers.size(), 2u);
    // Either scene's hills (layer 1) stand on the bottom of the screen, their
    // middle at its middle, wider than the game fits them to (1.05 screen
    // widths, about that middle): fitted, they reach past either edge by
    // their parallax, which is well above the sky's.
    for (const Release* scene : {&menu, &outro}) {
        const ScreenLayeredObject& hills = scene->part.m_aObjects[1];
        // The middle of a 1024-wide screen and the bottom of a 768-high one.
        EXPECT_EQ(hills.m_vPosition[0], 512.0f);
        EXPECT_EQ(hills.m_vPosition[1], 768.0f);
        EXPECT_EQ(hills.m_aRect[3], 0.0f);
        EXPECT_EQ(hills.m_aRect[0], -hills.m_aRect[2]);
        // 1.05 × 1024 = 1075.2, so the hills must be wider than 1075.2 units.
        EXPECT_GT(hills.m_aRect[2] - hills.m_aRect[0], 1.05f * 1024.0f);
        const f32 parallax = scene->menu.m_aLayers[1].m_fParallaxX;
        EXPECT_GE(parallax, 2.0f * scene->menu.m_aLayers[0].m_fParallaxX);
        // (1.05 − 1) × 1024 / 2 = 25.6, so the parallax may not exceed the 25.6 units by which
        // fitted hills overhang each edge.
        EXPECT_LE(parallax, (1.05f - 1.0f) * 1024.0f / 2.0f);
    }

    Release labels;
    ASSERT_TRUE(ReadRelease(Out("_labels_0.raw"), &labels));
    // A labels scene has exactly one record, and its entry table must exist.
    ASSERT_EQ(labels.part.m_header.m_nRecordCount, 1u);
    ASSERT_TRUE(labels.part.m_aRecordTables[0]);
    ASSERT_EQ(labels.labels.size(), 3u);
    const u32 kinds[3] = {1, 3, 2};
    // Kinds in source order, not sorted.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(labels.labels[i].m_nKind, kinds[i]);
    EXPECT_EQ(labels.labels[0].m_nMargin, 120);
    EXPECT_EQ(labels.labels[0].m_bBand, 1);
    // label 1's companion, listed in record 0's entry of its object
    const ScreenEntryTable& zero = *labels.part.m_aRecordTables[0];
    // The table is indexed by object number. Label 1's object lists object 3 as its companion.
    EXPECT_EQ(zero[labels.labels[1].m_nObject].m_aList, std::vector<u32>{3});
    // Label 0's object has an entry with an empty list.
    EXPECT_TRUE(zero[labels.labels[0].m_nObject].m_aList.empty());

    Release timer;
    ASSERT_TRUE(ReadRelease(Out("_timer_0.raw"), &timer));
    EXPECT_EQ(timer.part.m_aObjects.size(), 2u);
    EXPECT_EQ(timer.part.m_header.m_nRecordCount, 0u);
    // The text sits at the screen's middle in x, 512 of 1024.
    EXPECT_EQ(timer.timer.m_fTextX, 512.0f);
    EXPECT_GT(timer.timer.m_fTextSize, 0.0f);
}

TEST_F(DemoScenes, ModelsHaveOneSubsetPerObjectAndStaticObjectsZeroTracks) {
    ASSERT_EQ(s_nStatus, 0) << s_Output;
    const struct {
        const char* screen;
        int objects;
        bool collision;
    } cases[] = {{"menu_0", 4, true}, {"menu_1", 2, true}, {"labels_0", 4, false}, {"timer_0", 2, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.screen);
        const std::string base = std::string("_") + c.screen;
        // Subsets returns -1 for a missing or unreadable model, so that failure also shows here as
        // a wrong count.
        EXPECT_EQ(Subsets(Out(base + ".obj.3dx")), c.objects);
        // The collision model is written exactly when the case expects one.
        EXPECT_EQ(fs::exists(Out(base + ".col.3dx")), c.collision);
        if (c.collision) {
            EXPECT_EQ(Subsets(Out(base + ".col.3dx")), c.objects);
        }
        std::string bytes = vasktest::ReadFileBytes(Out(base + ".ani.3dx"));
        CStream_Static in(STREAM_READ, bytes.data(), static_cast<u32>(bytes.size()));
        ASSERT_EQ(in.Open(), ERR_OK);
        // One slot per object and modifier type. The reader fills slots and leaves a slot null
        // where an object has no track of that type.
        std::vector<C3DObjectModifier*> table(std::size_t(c.objects) * MODIFIER_TYPE_COUNT);
        EXPECT_EQ(ReadAnimationStream(&in, &g_Context, c.objects, table.data()), ERR_OK);
        std::size_t present = 0;
        // Each slot, null or not, goes to DestroyObjectModifier once it has been counted.
        for (C3DObjectModifier* m : table) {
            present += m != nullptr;
            DestroyObjectModifier(m);
        }
        // only the intro's title moves (its position track)
        EXPECT_EQ(present, std::string(c.screen) == "menu_0" ? 1u : 0u);
    }
    // objects that do not move: the count, then seven zero frame counts each
    std::string expected(4, '\0');
    // The first of the count's four bytes holds 2, for menu_1's two objects.
    expected[0] = 2;
    // 2 objects × 7 counts × 4 bytes give 56 zero bytes, for 60 bytes in the file.
    expected += std::string(2 * 7 * 4, '\0');
    EXPECT_EQ(vasktest::ReadFileBytes(Out("_menu_1.ani.3dx")), expected);
}

TEST_F(DemoScenes, QuadsCoverThePicturesContentAboutTheirPositions) {
    ASSERT_EQ(s_nStatus, 0) << s_Output;
    // hills: 1330 x 300 of a 2048 x 512 picture, drawn up from their bottom middle
    const std::vector<Quad> scene = Quads(Out("_menu_0.obj.3dx"));
    ASSERT_EQ(scene.size(), 4u);
    // −1330 / 2 = −665: the quad is centred on x 0.
    EXPECT_FLOAT_EQ(scene[1].min[0], -665.0f);
    // The y range −300 to 0 places the quad's bottom edge at the object's position.
    EXPECT_FLOAT_EQ(scene[1].min[1], -300.0f);
    EXPECT_FLOAT_EQ(scene[1].max[0], 665.0f);
    EXPECT_FLOAT_EQ(scene[1].max[1], 0.0f);
    // 1330 / 2048 ≈ 0.649 and 300 / 512 ≈ 0.586: the picture's content fills only that part of its
    // power-of-two texture.
    EXPECT_FLOAT_EQ(scene[1].uvMax[0], 1330.0f / 2048.0f);
    EXPECT_FLOAT_EQ(scene[1].uvMax[1], 300.0f / 512.0f);
    // the collision quad is the same rectangle about the reference position, at z 0
    const std::vector<Quad> hits = Quads(Out("_menu_0.col.3dx"));
    ASSERT_EQ(hits.size(), 4u);
    for (int k = 0; k < 2; ++k) {
        EXPECT_FLOAT_EQ(hits[1].min[k], scene[1].min[k]);
        EXPECT_FLOAT_EQ(hits[1].max[k], scene[1].max[k]);
    }
    // The z compared here is that of the last vertex visited, so the check holds for the collision
    // quad read as flat.
    EXPECT_EQ(hits[1].z, 0.0f);
}

// Each manifest point of the intro shows its colour: the last object drawn
// there (layers with the group B fitting, then the fixed record) is the named
// one, and its picture's texel under the point has the colour.
TEST_F(DemoScenes, ManifestPointsShowTheirColoursInTheBuiltPictures) {
    ASSERT_EQ(s_nStatus, 0) << s_Output;
    const fs::path manifestPath = Out("manifest.json");
    std::string output;
    // Writes manifest.json into the suite's shared output folder from menu_0's source, and fails
    // with the tool's printed text.
    ASSERT_EQ(RunTool("manifest " + Quoted(fs::path(kData) / "game/scenes/menu_0.json") + " " + Quoted(manifestPath),
                      &output),
              0)
        << output;
    std::ifstream in(manifestPath);
    const nlohmann::json manifest = nlohmann::json::parse(in);
    Release release;
    ASSERT_TRUE(ReadRelease(Out("_menu_0.raw"), &release));
    const std::vector<Quad> quads = Quads(Out("_menu_0.obj.3dx"));
    C3DObjectRaw raw(&g_Context);
    // Kept loaded for its texture names until the Release at the end.
    ASSERT_EQ(raw.LoadFromFile(FromUtf8(Out("_menu_0.obj.3dx").string()).c_str()), ERR_OK);
    // Maps each point's name to the object expected on top at that point.
    const std::map<std::string, u32> names = manifest["objects"]["menu_0"].get<std::map<std::string, u32>>();

    // the fitting at 1024 x 768: group B wider than the display, scaled about x 0 and the bottom
    f32 left = 1e9f, right = -1e9f, bottom = -1e9f;
    // Only group B layers enter the extent: left and right are their rectangles' outer edges, and
    // bottom is their lowest bottom edge.
    for (const MenuLayerRecord& l : release.menu.m_aLayers) {
        if (!l.m_bGroupB) continue;
        const f32* r = release.part.m_aObjects[l.m_nObject].m_aRect;
        left = std::min(left, r[0]), right = std::max(right, r[2]), bottom = std::max(bottom, r[3]);
    }
    // The scale applies only when group B is wider than 1075.2. For example, a group B span of
    // 1330 would give f = 1075.2 / 1330 ≈ 0.808, and a narrower group keeps 1.0.
    const f32 f = right - left > 1.05f * 1024.0f ? 1.05f * 1024.0f / (right - left) : 1.0f;
    // Draw order: the layers in record order, then the fixed records. Fixed records are never
    // fitted.
    std::vector<std::pair<u32, bool>> drawn;
    for (const MenuLayerRecord& l : release.menu.m_aLayers) drawn.emplace_back(l.m_nObject, l.m_bGroupB != 0);
    for (const MenuFixedRecord& r : release.menu.m_aFixed) drawn.emplace_back(r.m_nObject, false);

    for (const char* name : {"sky", "hills", "title"}) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(manifest["points"].contains(name));
        const nlohmann::json& p = manifest["points"][name];
        const f32 x = p["x"].get<f32>(), y = p["y"].get<f32>();
        int top = -1;
        f32 u = 0, v = 0;
        // Each object that covers the point overwrites top, so the last one drawn there wins.
        for (const auto& [object, fitted] : drawn) {
            const f32* pos = release.part.m_aObjects[object].m_vPosition;
            const Quad& q = quads[object];
            // In menu_0 only the hills are in group B and their bottom edge is 0, so the shift is
            // 0 and only the scale moves their edges.
            const f32 s = fitted ? f : 1.0f, shift = fitted ? -f * f * bottom : 0.0f;
            // The quad's edges, scaled when fitted, are placed at the object's screen position.
            // For the hills that gives x0 = −665 × f + 512.
            const f32 x0 = q.min[0] * s + pos[0], x1 = q.max[0] * s + pos[0];
            const f32 y0 = q.min[1] * s + shift + pos[1], y1 = q.max[1] * s + shift + pos[1];
            // The test is inclusive at every edge. A point outside the quad leaves top and the
            // texture coordinates as they were.
            if (x < x0 || x > x1 || y < y0 || y > y1) continue;
            top = static_cast<int>(object);
            // The point's fraction across the quad, times the largest texture coordinate, gives a
            // coordinate inside the picture's content.
            u = (x - x0) / (x1 - x0) * q.uvMax[0];
            v = (y - y0) / (y1 - y0) * q.uvMax[1];
        }
        // Still -1 here when no drawn object covers the point.
        ASSERT_EQ(top, static_cast<int>(names.at(name)));
        C3DTextureRaw picture(&g_Context);
        // Texture names are indexed by subset, and subset i belongs to object i.
        const fs::path file = vasktest::BuildPath("data/generated/pictures") / raw.m_pData->m_pTextureNames[top];
        ASSERT_EQ(picture.LoadFromFile(FromUtf8(file.string()).c_str()), ERR_OK) << file;
        ASSERT_EQ(picture.m_nBitsPerPixel, 32);
        // rows bottom first
        const u32 px = static_cast<u32>(u * picture.m_nWidth);
        // Rows are flipped: v = 0 reads row height − 1.
        const u32 py = picture.m_nHeight - 1 - static_cast<u32>(v * picture.m_nHeight);
        // 32 bits per pixel, so 4 bytes per texel; the row index counts whole rows of width
        // texels.
        const u8* texel = picture.m_pPixels + (std::size_t(py) * picture.m_nWidth + px) * 4;
        char shown[8];
        // Eight characters hold six hex digits and the terminator. The first three bytes must
        // spell the manifest's colour in that order.
        std::snprintf(shown, sizeof shown, "%02X%02X%02X", texel[0], texel[1], texel[2]);
        EXPECT_EQ(shown, p["colour"].get<std::string>());
        // The fourth byte must be fully opaque.
        EXPECT_EQ(texel[3], 255);
    }
    raw.Release();
}

// A small data folder: two pictures (one of a side that is not a power of
// two), two sounds, two languages of three strings each.
class SceneSourceFolder {
public:
    // The French file is the only varying input. The refusal cases pass a two-string French file
    // to make string 2 missing in one language and the two languages' lengths differ.
    explicit SceneSourceFolder(const std::string& french = "[strings]\n0 = a\n1 = b\n2 = c\n") {
        fs::create_directories(m_Dir / "pictures");
        fs::create_directories(m_Dir / "sounds");
        fs::create_directories(m_Dir / "strings");
        fs::create_directories(m_Dir / "game/scenes");
        fs::create_directories(m_Dir / "out");
        // "a.png" has a 64 × 64 recipe. "bad.png" is 100 wide, which the build refuses as not a
        // power of two.
        m_Dir.Write("pictures/a.json", Recipe("a.png", 64));
        m_Dir.Write("pictures/bad.json", Recipe("bad.png", 100));
        // Line order gives the sound numbers: click is 0, chime 1 and loop 2. The names on the
        // right are what scenes write after "snd:" or as a music track.
        m_Dir.Write("sounds/sounds.list", "# sounds\nclick.wav = click\nchime.wav = chime\nloop.wav = music\n");
        m_Dir.Write("strings/en.txt", "[strings]\n0 = a\n1 = b\n2 = c\n");
        m_Dir.Write("strings/fr.txt", french);
    }
    // The file name, without ".json", is the screen the tool builds, so each case chooses its kind
    // through the name it passes here.
    int Run(const std::string& screen, const std::string& json, std::string* output) const {
        const fs::path scene = m_Dir.Write("game/scenes/" + screen + ".json", json);
        return RunTool("scenes " + Quoted(scene) + " " + Quoted(m_Dir / "out"), output);
    }
    // A refused build must leave the output folder with no files at all.
    bool OutputEmpty() const { return fs::is_empty(m_Dir / "out"); }
    fs::path Out(const std::string& name) const { return m_Dir / "out" / name; }

private:
    static std::string Recipe(const std::string& file, int width) {
        // Size [width, 64] and a single fill of the picture's colour.
        return R"({"file": ")" + file + R"(", "size": [)" + std::to_string(width) +
               R"(, 64], "colour": "336699", "draw": [{"op": "fill", "colour": "336699"}]})";
    }
    vasktest::TempDir m_Dir;
};

TEST(KestruneDataScenes, BadSourcesAreRefusedNamingTheFileAndField) {
    // Two objects, sky (0) and hills (1), shared by most cases.
    const std::string objects = R"("objects": [{"name": "sky", "picture": "a.png"}, {"name": "hills", "picture": "a.png"}])";
    const struct {
        const char* label;
        const char* screen;
        std::string json;
        const char* shown;
        // When set, the folder's French file holds only strings 0 and 1.
        bool frenchShort;
    } cases[] = {
        {"unknown object", "menu_0", "{" + objects + R"(, "layers": [{"object": "sky"}, {"object": "hils"}]})",
         "menu_0.json: layers[1].object: unknown object hils", false},
        {"unknown sound name", "labels_0",
         "{" + objects + R"(, "records": [{"sky": {"list": ["snd:chime", "snd:boom"]}}], "labels": []})",
         "labels_0.json: records[0].sky.list[1]: unknown sound boom", false},
        {"string number missing in one language", "menu_0",
         R"({"objects": [{"name": "sky", "picture": "a.png", "key": "str:2"}], "layers": []})",
         "menu_0.json: objects[0].key: string 2 is missing in", true},
        {"languages of different lengths", "menu_0",
         R"({"objects": [{"name": "sky", "picture": "a.png", "key": "str:1"}], "layers": []})",
         "fr.txt: 2 strings, but", true},
        {"picture side not a power of two", "menu_0",
         R"({"objects": [{"name": "sky", "picture": "bad.png"}], "layers": []})", "bad.json: size[0]: 100 is not a power of two",
         false},
        {"picture without a recipe", "menu_0",
         R"({"objects": [{"name": "sky", "picture": "none.png"}], "layers": []})", "objects[0].picture: no recipe in", false},
        {"menu layer naming a missing object", "menu_1", "{" + objects + R"(, "layers": [{"object": "moon"}]})",
         "menu_1.json: layers[0].object: unknown object moon", false},
        {"layer i not object i", "menu_0", "{" + objects + R"(, "layers": [{"object": "hills"}]})",
         "layers[0].object: layer 0 must be object 0 (sky)", false},
        {"fixed record naming a missing object", "menu_0", "{" + objects + R"(, "layers": [], "fixed": [{"object": "sun"}]})",
         "fixed[0].object: unknown object sun", false},
        {"labels without record 0", "labels_0", "{" + objects + R"(, "records": [null], "labels": []})",
         "labels_0.json: records: the labels need record 0", false},
        {"record 0 listing a companion that is no object", "labels_0",
         "{" + objects + R"(, "records": [{"sky": {"list": [5]}}], "labels": []})", "records[0]: record 0 lists 5, not an object",
         false},
        {"label kind above 4", "labels_0", "{" + objects + R"(, "records": [{}], "labels": [{"object": "sky", "kind": 5}]})",
         "labels[0].kind: expected a whole number from 0 to 4", false},
        {"records in the timer", "timer_0", "{" + objects + R"(, "records": [{}], "text": {"position": [0, 0], "size": 8}})",
         "timer_0.json: records: unknown field", false},
        {"misspelt field", "menu_0", R"({"objects": [{"name": "sky", "picture": "a.png", "paralax": [1, 0]}], "layers": []})",
         "menu_0.json: objects[0].paralax: unknown field", false},
        {"unknown screen", "hall_0", R"({"objects": []})", "hall_0.json: unknown screen hall_0", false},
        {"a level without records", "level_1", "{" + objects + R"(, "level": {"records": []}})",
         "level_1.json: level.records: a level needs at least one record", false},
        {"music that is no track", "level_1", "{" + objects + R"(, "level": {"records": [{"music": "boom"}]}})",
         "level.records[0].music: unknown music track boom", false},
        {"exit sounds fewer than the exits", "level_1",
         "{" + objects + R"(, "level": {"exits": [{"object": "sky", "level": 0}], "records": [{"exit_sounds": []}]}})",
         "level.records[0].exit_sounds: expected one sound per exit (1)", false},
        {"a list entry beyond its width", "level_1",
         "{" + objects + R"(, "level": {"records": [{"open": {"lock_tooltips": [256]}}]}})",
         "level.records[0].open.lock_tooltips[0]: expected an entry below 256", false},
        {"start record beyond the records", "level_1", "{" + objects + R"(, "level": {"start": 1, "records": [{}]}})",
         "level.start: expected a whole number from 0 to 0", false},
        {"two objects of one name", "menu_0", R"({"objects": [{"name": "sky", "picture": "a.png"}, {"name": "sky", "picture": "a.png"}], "layers": []})",
         "objects[1].name: a second object named sky", false},
        {"not JSON", "menu_0", "{\"objects\": [", "menu_0.json: not valid JSON", false},
    };
    // Each case gets a fresh folder, so no output from an earlier case can hide a refusal's
    // missing files.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const SceneSourceFolder folder(c.frenchShort ? "[strings]\n0 = a\n1 = b\n" : "[strings]\n0 = a\n1 = b\n2 = c\n");
        std::string output;
        // A refusal exits with 1, its message holds the expected text, and the output folder stays
        // empty.
        EXPECT_EQ(folder.Run(c.screen, c.json, &output), 1) << output;
        EXPECT_NE(output.find(c.shown), std::string::npos) << output;
        EXPECT_TRUE(folder.OutputEmpty());
    }
}

TEST(KestruneDataScenes, ResolvedNamesReachTheReleaseFile) {
    const SceneSourceFolder folder;
    std::string output;
    ASSERT_EQ(folder.Run("labels_0", R"({
      "objects": [{"name": "left", "picture": "a.png", "key": "str:2"}, {"name": "pet", "picture": "a.png", "key": 7}],
      "records": [{"left": {"list": ["obj:pet"]}},
                  {"left": {"state": 1, "list": ["obj:pet", "snd:chime", "snd:click.wav", "str:1", 9]}}, null],
      "labels": [{"object": "left", "kind": 1, "margin": 120, "band": true}]})",
                         &output),
              0)
        << output;
    Release release;
    ASSERT_TRUE(ReadRelease(folder.Out("_labels_0.raw"), &release));
    ASSERT_EQ(release.part.m_aObjects.size(), 2u);
    // "str:2" resolves to 2, while the plain number 7 is kept as it is.
    EXPECT_EQ(release.part.m_aObjects[0].m_nItemKey, 2u);
    EXPECT_EQ(release.part.m_aObjects[1].m_nItemKey, 7u);
    ASSERT_EQ(release.part.m_aRecordTables.size(), 3u);
    ASSERT_TRUE(release.part.m_aRecordTables[0] && release.part.m_aRecordTables[1]);
    // A null record keeps a null table, while its neighbours keep their tables.
    EXPECT_FALSE(release.part.m_aRecordTables[2]) << "a null record keeps no entry table";
    // Record 0's entry for object 0 (left) lists pet, object 1.
    EXPECT_EQ((*release.part.m_aRecordTables[0])[0].m_aList, std::vector<u32>{1}) << "the label's companion";
    const ScreenObjectEntry& left = (*release.part.m_aRecordTables[1])[0];
    EXPECT_EQ(left.m_nState, 1);
    // the object's index, the sounds' lines in the list (0 the click), the string, the number
    EXPECT_EQ(left.m_aList, (std::vector<u32>{1, 1, 0, 1, 9}));
    // Pet has no entry in record 1, and its list reads back empty.
    EXPECT_TRUE((*release.part.m_aRecordTables[1])[1].m_aList.empty());
}

// A level's release file as the game reads it: the raw header, the screen
// part with its record tables, the level part, and nothing after it (the test
// scene declares no kind of its own).
bool ReadLevelRelease(const fs::path& path, ScreenPart* screen, LevelPart* level) {
    std::string bytes = vasktest::ReadFileBytes(path);
    CStream_Static in(STREAM_READ, bytes.data(), static_cast<u32>(bytes.size()));
    // The level part reads the record and object counts from the screen part's header, so the
    // screen part must come first. Any leftover byte fails the read.
    return Succeeded(in.Open()) && ReadRawHeader(&in, 325, "Kestrune") == RAW_HEADER_OK &&
           Succeeded(ReadScreenPart(&in, true, screen)) &&
           Succeeded(ReadLevelPart(&in, screen->m_header.m_nRecordCount, screen->m_header.m_nObjectCount, level)) &&
           in.Remaining() == 0;
}

TEST(KestruneDataScenes, ALevelSceneWritesItsLevelPartAfterTheScreenPart) {
    const SceneSourceFolder folder;
    std::string output;
    ASSERT_EQ(folder.Run("level_2", R"({
      "objects": [{"name": "room", "picture": "a.png"}, {"name": "door", "picture": "a.png", "kind": 6},
                  {"name": "key", "picture": "a.png"}],
      "level": {"start": 1, "exits": [{"object": "door", "level": 3}],
        "records": [
          {"entries": {"key": {"state": 1, "list": ["obj:room"]}},
           "byte4": 1, "view_lock": 1, "bytes": [0, 1, 0, 1], "value": 0.5, "waiting_sound": "snd:chime",
           "waiting": "str:1", "background": "room_dark.png", "music": "loop",
           "start": {"text": "str:2", "flag": true}, "leave": {"text": 0, "done": true},
           "open": {"show": ["obj:key"], "hide": ["obj:door", 7], "lock_tooltips": [1]},
           "close": {"unlock_params": [513], "unlock": ["obj:door"]},
           "ambient": [{"min": 30, "max": 90, "sound": "snd:click", "loop": true}],
           "exit_sounds": ["snd:chime"], "navigation_take": true},
          {"exit_sounds": [null]}]}})",
                         &output),
              0)
        << output;
    // Built here although the scene asks for no collision model.
    EXPECT_TRUE(fs::exists(folder.Out("_level_2.col.3dx"))) << "a level picks through its collision model";
    ScreenPart screen;
    LevelPart level;
    ASSERT_TRUE(ReadLevelRelease(folder.Out("_level_2.raw"), &screen, &level));
    ASSERT_EQ(screen.m_header.m_nRecordCount, 2u);
    ASSERT_TRUE(screen.m_aRecordTables[0]);
    // The second record has no entries and keeps no table.
    EXPECT_FALSE(screen.m_aRecordTables[1]);
    // Key is object 2, and its entry lists room, object 0.
    EXPECT_EQ((*screen.m_aRecordTables[0])[2].m_aList, std::vector<u32>{0});

    EXPECT_EQ(level.m_nStartRecord, 1u);
    ASSERT_EQ(level.m_aExits.size(), 1u);
    // Door resolves to object 1 and leads to level 3.
    EXPECT_EQ(level.m_aExits[0].m_nObject, 1u);
    EXPECT_EQ(level.m_aExits[0].m_nLevel, 3u);
    ASSERT_EQ(level.m_aRecords.size(), 2u);
    const LevelRecordData& r = level.m_aRecords[0];
    EXPECT_EQ(r.m_nByte4, 1);
    EXPECT_EQ(r.m_nViewLock, 1u);
    EXPECT_EQ(r.m_aBytes12[3], 1);
    EXPECT_EQ(r.m_fValue, 0.5f);
    EXPECT_EQ(r.m_nWaitingSound, 1) << "chime is the sound list's second line";
    EXPECT_EQ(r.m_waiting.m_nId, 1u);
    EXPECT_STREQ(r.m_szText, "room_dark.png");
    // The track name "loop" resolves through the sound list to the file's path under sounds.
    EXPECT_STREQ(r.m_szMusic, "sounds/loop.wav");
    EXPECT_EQ(r.m_start.m_nId, 2u);
    EXPECT_EQ(r.m_start.m_bFlag, 1);
    EXPECT_EQ(r.m_leave.m_bDone, 1);
    // Fields the source leaves out read back as the format's none markers.
    EXPECT_EQ(r.m_timeOut.m_nId, RECORD_ENTRY_NONE);
    EXPECT_EQ(r.m_nTimeOutSound, LEVEL_SOUND_NONE);
    // this level's objects as object | level << 8
    EXPECT_EQ(r.m_aOpenShow, std::vector<u16>{0x0202});
    EXPECT_EQ(r.m_aOpenHide, (std::vector<u16>{0x0201, 7}));
    EXPECT_EQ(r.m_aOpenLockTooltips, std::vector<u8>{1});
    // 513 passes through unchanged because the field holds 16 bits.
    EXPECT_EQ(r.m_aCloseUnlockParams, std::vector<u16>{513});
    EXPECT_EQ(r.m_aCloseUnlock, std::vector<u16>{0x0201});
    EXPECT_EQ(r.m_aAmbient[0].m_fMaxDelay, 90.0f);
    EXPECT_EQ(r.m_aAmbient[0].m_nSound, 0);
    EXPECT_EQ(r.m_aAmbient[0].m_bLoop, 1);
    // The second ambient slot, not given in the source, holds the none marker.
    EXPECT_EQ(r.m_aAmbient[1].m_nSound, LEVEL_SOUND_NONE);
    EXPECT_EQ(r.m_aExitSounds, std::vector<u16>{1});
    EXPECT_EQ(r.m_bNavigationTake, 1);
    // A null exit sound becomes the none marker, so the list still holds one sound for the one
    // exit.
    EXPECT_EQ(level.m_aRecords[1].m_aExitSounds, std::vector<u16>{LEVEL_SOUND_NONE});
    // No music gives an empty string.
    EXPECT_EQ(level.m_aRecords[1].m_szMusic[0], '\0');

    // written back by the format library, the level part is the same bytes
    const std::string bytes = vasktest::ReadFileBytes(folder.Out("_level_2.raw"));
    // Writes the parts just read back through the format library, for comparison with the file's
    // end.
    const std::string written = vasktest::StreamBytes([&](CStream* s) {
        return Succeeded(WriteScreenPart(s, screen, true)) && Succeeded(WriteLevelPart(s, level));
    });
    ASSERT_GE(bytes.size(), written.size());
    // The written bytes must equal the file's tail. Only the raw header comes before them.
    EXPECT_EQ(bytes.substr(bytes.size() - written.size()), written);
}

TEST(KestruneDataScenes, ALevelWithoutExitsWritesNoExitSounds) {
    const SceneSourceFolder folder;
    std::string output;
    // One empty record and no exits: the smallest level the build accepts.
    ASSERT_EQ(folder.Run("level_0", R"({"objects": [{"name": "room", "picture": "a.png"}], "level": {"records": [{}]}})",
                         &output),
              0)
        << output;
    ScreenPart screen;
    LevelPart level;
    ASSERT_TRUE(ReadLevelRelease(folder.Out("_level_0.raw"), &screen, &level));
    ASSERT_EQ(level.m_aRecords.size(), 1u);
    EXPECT_TRUE(level.m_aExits.empty());
    EXPECT_TRUE(level.m_aRecords[0].m_aExitSounds.empty());
    // the screen part, start record, exit count, then one record of fixed bytes and 13 empty lists
    std::string bytes = vasktest::ReadFileBytes(folder.Out("_level_0.raw"));
    const std::string screenBytes =
        vasktest::StreamBytes([&](CStream* s) { return Succeeded(WriteScreenPart(s, screen, true)); });
    CStream_Static in(STREAM_READ, bytes.data(), static_cast<u32>(bytes.size()));
    ASSERT_TRUE(Succeeded(in.Open()) && ReadRawHeader(&in, 325, "Kestrune") == RAW_HEADER_OK);
    // After the header, the file holds the screen part, 8 bytes for the start record and exit
    // count, and one record of the minimum size for 0 exits.
    EXPECT_EQ(in.Remaining(), screenBytes.size() + 8 + LevelRecordMinSize(0));
}

// The built game folder, its main archive's entries read once, so that each
// case writes the archive again without one of them.
class GameArchive {
public:
    // Each archive works on a copy of the built game folder inside the given temporary folder, so
    // the build's own archive is never rewritten.
    explicit GameArchive(const vasktest::TempDir& dir) : m_Game(dir / "game") {
        fs::create_directories(m_Game);
        fs::copy(vasktest::BuildPath("game/Data_full_Win32"), m_Game / "Data_full_Win32", fs::copy_options::recursive);
        const std::string bytes = vasktest::ReadFileBytes(Pak());
        std::FILE* file = std::fopen(Pak().c_str(), "rb");
        // If the archive does not open, m_bReady stays false and Without returns an empty path,
        // which the test asserts against.
        if (!file) return;
        PackerWalk walk;
        PackerWalkEntry entry;
        bool whole = PackerWalkBegin(&walk, file, 0);
        PackerStep step = PACKER_STEP_END;
        // Count entries are skipped. Each kept entry keeps its name and a copy of its bytes, cut
        // from the file read above at the entry's offset and size.
        while (whole && (step = PackerWalkNext(&walk, &entry)) == PACKER_STEP_ENTRY)
            if (!entry.m_bCount)
                m_Entries.emplace_back(entry.m_szName, bytes.substr(static_cast<size_t>(entry.m_nDataOffset), entry.m_nSize));
        std::fclose(file);
        // Ready only when the walk began, reached its end cleanly and found at least one entry.
        m_bReady = whole && step == PACKER_STEP_END && !m_Entries.empty();
    }

    // The game folder whose archive holds every entry but this one.
    fs::path Without(const std::string& removed) const {
        if (!m_bReady) return {};
        const std::string pak = vasktest::StreamBytes([&](CStream* s) {
            // The count entry comes first, named "*=" and the number of entries kept, with no
            // data. For example, 40 entries give "*=39".
            const std::string count = "*=" + std::to_string(m_Entries.size() - 1);
            bool ok = PackerWriteEntryHead(s, count.c_str(), static_cast<u32>(count.size()), 0);
            for (const auto& [name, data] : m_Entries)
                if (name != removed)
                    ok = ok && PackerWriteEntryHead(s, name.c_str(), static_cast<u32>(name.size()),
                                                    static_cast<u32>(data.size())) &&
                         s->WriteBytes(data.data(), static_cast<u32>(data.size()));
            return ok;
        });
        // Overwrites the copied archive in place. Each call replaces the previous call's archive,
        // so only one entry is missing at a time.
        std::ofstream(Pak(), std::ios::binary | std::ios::trunc) << pak;
        return m_Game;
    }

private:
    fs::path Pak() const { return m_Game / "Data_full_Win32" / "Kestrune_full_Win32.pak"; }

    fs::path m_Game;
    std::vector<std::pair<std::string, std::string>> m_Entries;
    bool m_bReady = false;
};

TEST(KestruneDataCheck, ARemovedSceneFileIsNamed) {
    vasktest::TempDir dir;
    const GameArchive archive(dir);
    for (const char* removed : {"_raw.full.Win32/_menu_1.raw", "_raw.full.Win32/_labels_0.obj.3dx",
                                "_raw.full.Win32/_menu_0.col.3dx", "_raw.full.Win32/_timer_0.ani.3dx",
                                // a level's models load when it is entered; the check reads them at once,
                                // the mini-games' (the tiles 1, the targets 2, the portrait 3, the crates 4) too
                                "_raw.full.Win32/_level_5.sil.3dx", "_raw.full.Win32/_level_0.col.3dx",
                                "_raw.full.Win32/_level_3.obj.3dx", "_raw.full.Win32/_level_4.raw",
                                "_raw.full.Win32/_level_1.obj.3dx", "_raw.full.Win32/_level_2.ani.3dx",
                                "_raw.full.Win32/_level_2.raw"}) {
        SCOPED_TRACE(removed);
        const fs::path game = archive.Without(removed);
        ASSERT_FALSE(game.empty());
        std::string output;
        // The check exits with 1 and names the missing entry in its output.
        EXPECT_EQ(RunTool("check " + Quoted(game), &output), 1) << output;
        EXPECT_NE(output.find(removed), std::string::npos) << output;
    }
}

TEST(KestruneDataCheck, ADamagedLoadFileIsNamed) {
    // The first entry of a name is the one found: a cut file in front of the
    // built archive stands for the damaged one.
    vasktest::TempDir dir;
    const fs::path game = dir / "game";
    fs::create_directories(game);
    fs::copy(vasktest::BuildPath("game/Data_full_Win32"), game / "Data_full_Win32", fs::copy_options::recursive);
    // The archive that is rewritten for each case, restored below from the built bytes.
    const fs::path pak = game / "Data_full_Win32" / "Kestrune_full_Win32.pak";
    const std::string built = vasktest::ReadFileBytes(pak);
    for (const char* damaged : {"_raw.full.Win32/_construct.raw", "_raw.full.Win32/_menu_0.raw",
                                "_raw.full.Win32/_menu_1.raw", "_raw.full.Win32/_menu_hint.raw",
                                "_raw.full.Win32/_menu_stars.raw", "_raw.full.Win32/_menu_tuto.raw"}) {
        SCOPED_TRACE(damaged);
        const std::string cut = vasktest::StreamBytes([&](CStream* s) {
            const u8 body = 1;
            // A valid header followed by a single byte, too short to be the file it stands for.
            return WriteRawHeader(s, 325, "Kestrune") && s->WriteBytes(&body, 1);
        });
        const std::string entry = vasktest::StreamBytes([&](CStream* s) {
            const u32 length = static_cast<u32>(std::strlen(damaged));
            // The entry head carries the name and the cut file's size, and the cut bytes follow
            // it.
            return PackerWriteEntryHead(s, damaged, length, static_cast<u32>(cut.size())) &&
                   s->WriteBytes(cut.data(), static_cast<u32>(cut.size()));
        });
        // The cut entry is written ahead of the whole built archive, so only the named file is
        // damaged in each case.
        std::ofstream(pak, std::ios::binary | std::ios::trunc) << entry << built;
        std::string output;
        EXPECT_EQ(RunTool("check " + Quoted(game), &output), 1) << output;
        // The check names the file after the "Damaged file: " prefix.
        EXPECT_NE(output.find(std::string("Damaged file: ") + damaged), std::string::npos) << output;
    }
}

}  // namespace scenedatatest
