/*
 * Tests the layered screen base shared by the screens. It covers language-tagged file names,
 * swapping mesh texture names for localized ones through the pack lookup, and loading scene,
 * collision and animation models from loose files. It also covers picking objects on their
 * collision triangles, and the state, progress and release-data blocks. ScreenModelTest points the
 * world's data path at a temporary folder, writes models with WriteModels and loads them through
 * Screen. Saves go into growable in-memory streams and are read back through ReadStream; the flag
 * tests apply changes against a snapshot of object flags.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "Kestrune/game/GameData.h"
#include "Kestrune/screens/ScreenLayeredBase.h"
#include "KestruneFormats/ScreenRelease.h"
#include "StreamBytes.h"
#include "TestScreens.h"
#include "TestSupport.h"
#include "Vask3D/3DObjectRaw.h"
#include "Vask3D_ToolBox/StringsManager.h"
#include "VaskUtils/UtilsString.h"

namespace screenlayeredbasetest {

using screentest::ScreenWorld;
using screentest::TestScreen;

// Widens each byte to one UTF-16 unit, which is faithful only for ASCII names.
std::u16string Wide(const std::string& s) { return std::u16string(s.begin(), s.end()); }
// A null pointer reads as the empty string.
std::u16string Text(const char16_t* s) { return s ? std::u16string(s) : std::u16string(); }

// Copies what the stream has written so far.
std::string Bytes(CStream_Static& stream) {
    return std::string(reinterpret_cast<const char*>(stream.GetData()), stream.GetSize());
}

using vasktest::ReadStream;

TEST(BuildLocalizedFileNameTest, PutsTheLanguageCodeBeforeTheLastExtension) {
    // ext31 is a dot plus 30 units, 31 in all; ext32 is one unit more, past the limit.
    const std::u16string ext31 = u"." + std::u16string(30, u'x');
    const std::u16string ext32 = u"." + std::u16string(31, u'x');
    // The output size counts the terminator: "a.fr.png" is 8 units, so it needs 9 and fails with
    // 8. The language index must be below LANGUAGE_TABLE_COUNT, and 16 is still inside the table.
    const struct {
        const char* label;
        std::u16string name;
        u32 language;
        u32 outSize;
        std::u16string expected;  // empty: ERR_FAIL
    } rows[] = {
        {"one dot", u"wall.png", 0, 64, u"wall.en.png"},
        {"two dots: cut at the last", u"a.b.png", 1, 64, u"a.b.fr.png"},
        {"the last language", u"x.jpg", 16, 64, u"x.tr.jpg"},
        {"a folder before the name", u"dir/pic.png", 3, 64, u"dir/pic.de.png"},
        {"no dot", u"wall", 1, 64, u""},
        {"an extension of 31 units with its dot", u"a" + ext31, 1, 64, u"a.fr" + ext31},
        {"an extension of 32 units with its dot", u"a" + ext32, 1, 64, u""},
        {"a language outside the table", u"a.png", LANGUAGE_TABLE_COUNT, 64, u""},
        {"an output one unit too long", u"a.png", 1, 8, u""},
        {"an output that just fits", u"a.png", 1, 9, u"a.fr.png"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.label);
        // The buffer starts as "untouched" so that a failing call can be seen not to write it.
        char16_t out[64] = u"untouched";
        const Result result = BuildLocalizedFileName(r.name.c_str(), r.language, out, r.outSize);
        if (!r.expected.empty()) {
            EXPECT_EQ(result, ERR_OK);
            EXPECT_EQ(Text(out), r.expected);
        } else {
            EXPECT_EQ(result, ERR_FAIL);
            EXPECT_EQ(Text(out), u"untouched");
        }
    }
}

TEST(BuildLocalizedFileNameTest, LanguageTableRows) {
    // Spot checks of rows at fixed indices: codes, a display name, a flags word and a page mask.
    EXPECT_EQ(Text(LANGUAGE_TABLE[0].m_szCode), u"en");
    EXPECT_EQ(Text(LANGUAGE_TABLE[3].m_szName), u"Deutch");
    EXPECT_EQ(Text(LANGUAGE_TABLE[5].m_szCode), u"jp");
    EXPECT_EQ(LANGUAGE_TABLE[5].m_nFlags, 0x101u);
    EXPECT_EQ(Text(LANGUAGE_TABLE[15].m_szCode), u"br");
    EXPECT_EQ(LANGUAGE_TABLE[13].m_nPageMask, 0x80u);
}

// The pack lookup of the localization tests: answers for the names in
// s_Present and notes every name asked.
std::vector<std::u16string> s_Asked;
std::vector<std::u16string> s_Present;
// Matches whole names exactly, so a name is found only when its localized spelling is listed. The
// entry out-parameter is never written.
Result FakeFind(const char16_t* name, PackerEntry*) {
    s_Asked.push_back(name);
    for (const auto& present : s_Present)
        if (present == name) return ERR_OK;
    return ERR_FAIL;
}

TEST(ScreenLocalizeTest, LooksARunOfOneNameUpOnceAndKeepsNamesWithoutVariant) {
    ScreenWorld w;
    auto* strings = new CStringsManager(w.ctx);
    // Language 1 is the "fr" row of the table, so names are localized with ".fr".
    strings->m_nLanguage = 1;
    w.world.m_pStringsManager = strings;
    w.ctx->m_pfnPackerFindEntry = &FakeFind;
    s_Asked.clear();
    s_Present = {u"a.fr.png", u"c.fr.png"};

    const std::string longName = std::string(252, 'n') + ".png";  // 256 bytes: the localized one is 259
    const std::string tooLong = std::string(253, 'n') + ".png";   // its localized name needs 261 bytes
    s_Present.push_back(Wide(std::string(252, 'n') + ".fr.png"));
    s_Present.push_back(Wide(std::string(253, 'n') + ".fr.png"));
    // Consecutive equal names form a run that is looked up once. The a.png after b.png and the
    // empty name starts a new lookup, so a.fr.png is asked twice. The empty name and the name
    // without a dot are never asked.
    const char* names[] = {"a.png", "a.png", "b.png", "", "a.png", "nodot", longName.c_str(), tooLong.c_str()};
    C3DObjectRaw raw(w.ctx);
    ASSERT_EQ(raw.AddMeshes(std::size(names), PRIMITIVE_TRIANGLE_LIST, CULL_NONE, 0, 0, 0, ""), ERR_OK);
    for (u32 i = 0; i < std::size(names); ++i) ASSERT_EQ(raw.SetMeshTexture(i, names[i], 0, 0), ERR_OK);

    TestScreen screen(w.ctx, 0);
    EXPECT_EQ(screen.LocalizeTextureNames(&raw), ERR_OK);
    // 252 n plus ".fr.png" is 259 units and fits with its terminator in 260. 253 n gives 260
    // units, 261 with the terminator, so that name is never asked and stays as it was even though
    // s_Present lists its localized form.
    const std::string expected[] = {"a.fr.png", "a.fr.png", "b.png", "", "a.fr.png", "nodot",
                                    std::string(252, 'n') + ".fr.png", tooLong};
    for (u32 i = 0; i < std::size(names); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(std::string(raw.m_pData->m_pTextureNames[i]), expected[i]);
    }
    EXPECT_EQ(s_Asked, (std::vector<std::u16string>{u"a.fr.png", u"b.fr.png", u"a.fr.png",
                                                    Wide(std::string(252, 'n') + ".fr.png")}))
        << "a repeated name is asked once, a name without a dot or without room is not asked";

    // The world and the context point at the local manager and function, so both are cleared
    // before the manager is deleted.
    w.world.m_pStringsManager = nullptr;
    delete strings;
    w.ctx->m_pfnPackerFindEntry = nullptr;
}

// Object i of the test models: a 100 x 50 quad about the object's own
// origin, texture coordinates running 0..1 across it; the collision model
// holds the same quads.
void WriteModels(WorldContext* ctx, const vasktest::TempDir& dir, const std::string& name, u32 objects,
                 u32 aniObjects) {
    // The scene and collision files hold identical geometry.
    for (const char* suffix : {".obj.3dx", ".col.3dx"}) {
        C3DObjectRaw raw(ctx);
        ASSERT_EQ(raw.AddMeshes(objects, PRIMITIVE_TRIANGLE_LIST, CULL_NONE, 0, 0, 0, ""), ERR_OK);
        // Two triangles of six unshared vertices: top-left, top-right, bottom-right, then
        // top-left, bottom-right, bottom-left. The y of -25 is the top edge.
        const f32 corners[6][2] = {{-50, -25}, {50, -25}, {50, 25}, {-50, -25}, {50, 25}, {-50, 25}};
        for (u32 m = 0; m < objects; ++m) {
            for (const auto& c : corners) {
                // Texture coordinates are (x + 50) / 100 and (y + 25) / 50, so u and v run from 0
                // to 1 across the quad.
                ASSERT_EQ(raw.AddVertex(m, c[0], c[1], 0.0f, 0xFFFFFFFFu, (c[0] + 50) / 100, (c[1] + 25) / 50, 0, 0,
                                        1, 0),
                          ERR_OK);
            }
        }
        ASSERT_EQ(raw.BuildIndices(), ERR_OK);
        ASSERT_EQ(raw.SaveToFile(Wide((dir / (name + suffix)).string()).c_str(), MODEL_ALL), ERR_OK);
    }
    // A table of aniObjects × MODIFIER_TYPE_COUNT null entries, which writes an animation file
    // with no tracks.
    std::vector<C3DObjectModifier*> none(aniObjects * MODIFIER_TYPE_COUNT, nullptr);
    dir.Write(name + ".ani.3dx", vasktest::StreamBytes([&](CStream* s) {
                  return Succeeded(WriteAnimationStream(s, none.data(), aniObjects));
              }));
}

// A world reading loose files from a temporary folder, models and pictures alike.
class ScreenModelTest : public ::testing::Test {
protected:
    void SetUp() override {
        w.world.m_nResourceMode = 0x44;
        StringCopy(w.ctx->m_szDataPath, Wide(dir.Path().string() + "/").c_str());
        GameData* data = w.world.GetGameData();
        // Both views start as identity, so objects pick at their reference positions until a test
        // sets a matrix.
        w.math.MatrixIdentity(data->m_mLevelView);
        w.math.MatrixIdentity(data->m_mOverlayView);
    }

    // A screen of `objects` objects with its models loaded.
    std::unique_ptr<TestScreen> Screen(u32 objects, u32 type = SCREEN_TYPE_LAYERED) {
        // Models and animations are written for the same object count, so the load is expected to
        // succeed.
        WriteModels(w.ctx, dir, "scene", objects, objects);
        auto screen = std::make_unique<TestScreen>(w.ctx, 0, type);
        EXPECT_EQ(screen->Init(), ERR_OK);
        screen->SetObjects(objects);
        EXPECT_EQ(screen->LoadModels(u"scene"), ERR_OK);
        return screen;
    }

    vasktest::TempDir dir;
    ScreenWorld w;
};

TEST_F(ScreenModelTest, LoadsModelsWithOneSubsetPerObject) {
    auto screen = Screen(3);
    // Both the scene and the collision model hold one subset per object.
    EXPECT_EQ(screen->GetSubsetCount(), 3u);
    EXPECT_EQ(screen->m_pCollisionObject->m_nSubsetCount, 3u);
    EXPECT_EQ(screen->m_bModelLoaded, 1);
    EXPECT_EQ(screen->m_pSceneObject->m_nRenderFlags, 0x20C29u);
    EXPECT_EQ(screen->m_pCollisionObject->m_nRenderFlags, 0x24429u);
    // Each object gets ANIMATION_TRACK_COUNT slots, all null for a file with no tracks; a lookup
    // past the last object also returns null.
    EXPECT_EQ(screen->m_aAnimations.size(), 3u * ANIMATION_TRACK_COUNT) << "an animation file of zero tracks";
    EXPECT_EQ(screen->GetAnimation(0, MODIFIER_POSITION), nullptr);
    EXPECT_EQ(screen->GetAnimation(3, MODIFIER_POSITION), nullptr) << "beyond the objects";

    // Unloading clears the loaded flag, the animations and the subsets; Release then drops the
    // scene object.
    EXPECT_EQ(screen->UnloadReleaseModel(), ERR_OK);
    EXPECT_EQ(screen->m_bModelLoaded, 0);
    EXPECT_TRUE(screen->m_aAnimations.empty());
    EXPECT_EQ(screen->GetSubsetCount(), 0u);
    EXPECT_EQ(screen->LoadModels(u"scene"), ERR_OK) << "loads again after an unload";
    EXPECT_EQ(screen->Release(), ERR_OK);
    EXPECT_EQ(screen->m_pSceneObject, nullptr);
}

TEST_F(ScreenModelTest, ModelAndAnimationFilesThatDoNotFitTheObjects) {
    TestScreen screen(w.ctx, 0);
    ASSERT_EQ(screen.Init(), ERR_OK);
    screen.SetObjects(3);

    // A missing model file fails, and its name is recorded in the context's last error text.
    EXPECT_EQ(screen.LoadModelFile(u"missing.obj.3dx", screen.m_pSceneObject), ERR_FAIL);
    EXPECT_EQ(Text(w.ctx->m_szLastError), u"Missing file: missing.obj.3dx");

    WriteModels(w.ctx, dir, "two", 2, 3);
    EXPECT_EQ(screen.LoadModels(u"two"), ERR_FAIL) << "2 subsets for 3 objects";
    EXPECT_EQ(screen.m_bModelLoaded, 0);

    WriteModels(w.ctx, dir, "three", 3, 3);
    ASSERT_EQ(screen.UnloadReleaseModel(), ERR_OK);
    ASSERT_EQ(screen.LoadModelFile(u"three.obj.3dx", screen.m_pSceneObject), ERR_OK);
    // CheckSubsetCount compares the collision model's subsets with the object count only when that
    // model is loaded.
    EXPECT_EQ(screen.CheckSubsetCount(), ERR_OK) << "no collision model";
    ASSERT_EQ(screen.LoadModelFile(u"two.col.3dx", screen.m_pCollisionObject), ERR_OK);
    EXPECT_EQ(screen.CheckSubsetCount(), ERR_FAIL) << "2 collision subsets for 3 objects";
    std::filesystem::remove(dir / "three.ani.3dx");
    // Every failed animation load below leaves m_aAnimations empty, whether the object count
    // differs or the file is cut short.
    EXPECT_EQ(screen.LoadAnimationFile(u"three.ani.3dx"), ERR_OK) << "a missing loose animation file";
    EXPECT_TRUE(screen.m_aAnimations.empty());

    WriteModels(w.ctx, dir, "wrong", 3, 4);
    EXPECT_EQ(screen.LoadAnimationFile(u"wrong.ani.3dx"), ERR_FAIL) << "4 animated objects for 3";
    EXPECT_TRUE(screen.m_aAnimations.empty());

    WriteModels(w.ctx, dir, "cut", 3, 3);
    const std::string ani = vasktest::ReadFileBytes(dir / "cut.ani.3dx");
    dir.Write("cut.ani.3dx", ani.substr(0, ani.size() - 1));
    EXPECT_EQ(screen.LoadAnimationFile(u"cut.ani.3dx"), ERR_FAIL) << "a file cut short";
    EXPECT_TRUE(screen.m_aAnimations.empty());
}

TEST_F(ScreenModelTest, AnimationsTargetTheSceneObject) {
    WriteModels(w.ctx, dir, "anim", 2, 2);
    // Object 1 moves: a position track of two frames.
    C3DObjectModifier* table[2 * MODIFIER_TYPE_COUNT] = {};
    C3DObjectModifier* position = CreateObjectModifier(MODIFIER_POSITION, w.ctx);
    ASSERT_NE(position, nullptr);
    S3DModifierKey5 frames[2] = {{0, 1.0f, {0, 0, 0}}, {0, 1.0f, {10, 0, 0}}};
    ASSERT_EQ(position->CreateKeys(nullptr, 1, frames, 2, 0, 1.0f), ERR_OK);
    table[MODIFIER_TYPE_COUNT + MODIFIER_POSITION] = position;
    dir.Write("anim.ani.3dx", vasktest::StreamBytes([&](CStream* s) {
                  return Succeeded(WriteAnimationStream(s, table, 2));
              }));
    // Destroyed once its bytes are written; the screen's modifier comes from the file.
    DestroyObjectModifier(position);

    TestScreen screen(w.ctx, 0);
    ASSERT_EQ(screen.Init(), ERR_OK);
    screen.SetObjects(2);
    ASSERT_EQ(screen.LoadModels(u"anim"), ERR_OK);
    C3DObjectModifier* loaded = screen.GetAnimation(1, MODIFIER_POSITION);
    ASSERT_NE(loaded, nullptr);
    // A loaded modifier targets the screen's scene object, and slots without a track stay null.
    EXPECT_EQ(loaded->m_pTarget, screen.m_pSceneObject);
    EXPECT_EQ(screen.GetAnimation(0, MODIFIER_POSITION), nullptr);
    EXPECT_EQ(screen.GetAnimation(1, MODIFIER_SCALE), nullptr);
}

TEST_F(ScreenModelTest, PicksObjectsOnTheirCollisionQuads) {
    auto screen = Screen(2);
    GameData* data = w.world.GetGameData();
    // The scene shows twice as large, moved by (10, 20); the view is 40 to the right.
    w.math.MatrixIdentity(data->m_mLevelView);
    data->m_mLevelView[0] = 2.0f;
    data->m_mLevelView[5] = 2.0f;
    data->m_mLevelView[12] = 10.0f;
    data->m_mLevelView[13] = 20.0f;
    data->m_vViewPosition[0] = 40.0f;
    // Object 0's x before the matrix is 200 + 0.5 × 40 = 220. The 100 by 50 quad doubles to 200 by
    // 100 around the centre (450, 2 × 100 + 20 = 220).
    ScreenLayeredObject& scene = screen->m_aObjects[0];
    scene.m_vReference[0] = 200.0f;
    scene.m_vReference[1] = 100.0f;
    scene.m_fParallaxX = 0.5f;  // shown at 220, so on screen at 2 x 220 + 10 = 450
    ScreenLayeredObject& panel = screen->m_aObjects[1];
    panel.m_nFlags = OBJECT_INTERFACE;
    panel.m_vReference[0] = 600.0f;
    panel.m_vReference[1] = 300.0f;

    // On screen object 0 spans x 350..550 and y 170..270.
    const struct {
        const char* label;
        u32 object;
        f32 x, y;
        Result expected;
    } rows[] = {
        {"centre", 0, 450, 220, ERR_OK},
        {"just inside the right edge", 0, 549, 220, ERR_OK},
        {"just past the right edge", 0, 551, 220, ERR_FAIL},
        {"just past the bottom edge", 0, 450, 271, ERR_FAIL},
        {"where it stands without the scene matrix", 0, 220, 100, ERR_FAIL},
        {"interface object at its own place", 1, 600, 300, ERR_OK},
        {"interface object where the scene matrix would put it", 1, 1210, 620, ERR_FAIL},
        {"an object index beyond the screen", 2, 450, 220, ERR_FAIL},
    };
    // The interface object skips both the scene matrix and the view, so it picks at (600, 300),
    // while (2 × 600 + 10, 2 × 300 + 20) = (1210, 620) misses it.
    for (const auto& r : rows) {
        SCOPED_TRACE(r.label);
        EXPECT_EQ(screen->PickObjectAt(r.object, r.x, r.y, nullptr, nullptr), r.expected);
    }

    // Texture coordinates at the hit: 45 units right of the quad's left edge
    // and 5 below its top, in the object's own units.
    f32 u = -1.0f;
    f32 v = -1.0f;
    // u and v start at -1 so that a write can be seen. (360 - 450) / 2 = -45 and (180 - 220) / 2 =
    // -20 in object units, so u = (-45 + 50) / 100 = 0.05 and v = (-20 + 25) / 50 = 0.1. The
    // centre gives 0.5 and 0.5.
    ASSERT_EQ(screen->PickObjectAt(0, 360, 180, &u, &v), ERR_OK);
    EXPECT_NEAR(u, 0.05f, 1e-5f);
    EXPECT_NEAR(v, 0.1f, 1e-5f);
    ASSERT_EQ(screen->PickObjectAt(0, 450, 220, &u, &v), ERR_OK);
    EXPECT_NEAR(u, 0.5f, 1e-5f);
    EXPECT_NEAR(v, 0.5f, 1e-5f);
}

TEST_F(ScreenModelTest, CloseUpsPickWithTheirOwnMatrix) {
    // A tooltip screen picks in the collision object's own space: with the level view doubled, the
    // object still picks at its reference (200, 100), not at 2 × 200 + 10 = 410.
    auto screen = Screen(1, SCREEN_TYPE_TOOLTIP_SIMPLE);
    GameData* data = w.world.GetGameData();
    data->m_mLevelView[0] = 2.0f;
    data->m_mLevelView[5] = 2.0f;
    data->m_mLevelView[12] = 10.0f;
    screen->m_aObjects[0].m_vReference[0] = 200.0f;
    screen->m_aObjects[0].m_vReference[1] = 100.0f;
    EXPECT_EQ(screen->PickObjectAt(0, 200, 100, nullptr, nullptr), ERR_OK);
    EXPECT_EQ(screen->PickObjectAt(0, 410, 200, nullptr, nullptr), ERR_FAIL) << "not through the scene matrix";
    // The collision object's own matrix moves it.
    screen->m_pCollisionObject->m_pMatrix[12] = 300.0f;
    // A translation of 300 in x moves the pick to 200 + 300 = 500.
    EXPECT_EQ(screen->PickObjectAt(0, 500, 100, nullptr, nullptr), ERR_OK);
    EXPECT_EQ(screen->PickObjectAt(0, 200, 100, nullptr, nullptr), ERR_FAIL);
}

TEST_F(ScreenModelTest, ATriangleNamingAVertexOutsideTheMeshIsSkipped) {
    auto screen = Screen(1);
    screen->m_aObjects[0].m_vReference[0] = 100.0f;
    screen->m_aObjects[0].m_vReference[1] = 100.0f;
    // First triangle: top edge and the bottom-right corner; second: the rest.
    EXPECT_EQ(screen->PickObjectAt(0, 140, 80, nullptr, nullptr), ERR_OK);
    EXPECT_EQ(screen->PickObjectAt(0, 60, 120, nullptr, nullptr), ERR_OK);
    C3DObject* collision = screen->m_pCollisionObject;
    collision->Lock();
    // Index 1 now names vertex 5000, far past the six vertices, so only the first triangle is
    // dropped. The lock and unlock bracket the write.
    collision->SetIndex(1, 5000);
    collision->Unlock(0);
    EXPECT_EQ(screen->PickObjectAt(0, 140, 80, nullptr, nullptr), ERR_FAIL);
    EXPECT_EQ(screen->PickObjectAt(0, 60, 120, nullptr, nullptr), ERR_OK);
}

TEST_F(ScreenModelTest, StateBlocksRoundTripAndRefuseAnotherObjectCount) {
    auto screen = Screen(2);
    screen->m_aObjects[0].m_nFlags = OBJECT_VISIBLE | OBJECT_FADING_OUT;
    screen->m_aObjects[0].m_fFade = 0.25f;
    screen->m_aObjects[1].m_nFlags = OBJECT_UNLOCKED;
    CStream_Static out(STREAM_WRITE | STREAM_NO_BUFFER | STREAM_GROWABLE, nullptr, 0);
    ASSERT_EQ(out.Open(), ERR_OK);
    ASSERT_EQ(screen->SaveState(&out), ERR_OK);
    const std::string state = Bytes(out);
    // A count word, then 8 bytes per object: 4 + 2 × 8 = 20.
    EXPECT_EQ(state.size(), 4u + 2u * 8u);

    TestScreen copy(w.ctx, 0);
    copy.SetObjects(2);
    ReadStream in(state);
    // A second screen of two objects takes back each object's flags and fade.
    ASSERT_EQ(copy.LoadState(&in.stream, 1), ERR_OK);
    EXPECT_EQ(copy.m_aObjects[0].m_nFlags, OBJECT_VISIBLE | OBJECT_FADING_OUT);
    EXPECT_EQ(copy.m_aObjects[0].m_fFade, 0.25f);
    EXPECT_EQ(copy.m_aObjects[1].m_nFlags, OBJECT_UNLOCKED);

    TestScreen three(w.ctx, 0);
    three.SetObjects(3);
    three.m_aObjects[0].m_nFlags = 0x7F;
    ReadStream again(state);
    EXPECT_EQ(three.LoadState(&again.stream, 1), ERR_FAIL);
    EXPECT_EQ(three.m_aObjects[0].m_nFlags, 0x7Fu) << "nothing is taken from a block of another count";
}

TEST_F(ScreenModelTest, ProgressKeepsTheSnapshotAndRefusesAnotherSubsetCount) {
    auto screen = Screen(2);
    CStream_Static none(STREAM_WRITE | STREAM_NO_BUFFER | STREAM_GROWABLE, nullptr, 0);
    ASSERT_EQ(none.Open(), ERR_OK);
    ASSERT_EQ(screen->SaveProgress(&none), ERR_OK);
    EXPECT_EQ(Bytes(none), std::string(4, '\0')) << "no snapshot";

    screen->m_aObjects[0].m_nFlags = 3;
    screen->m_aObjects[1].m_nFlags = 5;
    screen->SnapshotObjectFlags();
    CStream_Static out(STREAM_WRITE | STREAM_NO_BUFFER | STREAM_GROWABLE, nullptr, 0);
    ASSERT_EQ(out.Open(), ERR_OK);
    ASSERT_EQ(screen->SaveProgress(&out), ERR_OK);
    const std::string progress = Bytes(out);
    // The snapshot is written as 32-bit little-endian words: count 2, then flags 3 and 5.
    EXPECT_EQ(progress, std::string("\x02\0\0\0\x03\0\0\0\x05\0\0\0", 12));

    const struct {
        const char* label;
        std::string bytes;
        Result expected;
        std::vector<u32> snapshot;
    } rows[] = {
        {"the screen's own block", progress, ERR_OK, {3, 5}},
        {"n = 0: no snapshot", std::string(4, '\0'), ERR_OK, {}},
        {"n = 3 for 2 subsets", std::string("\x03\0\0\0", 4) + std::string(12, '\1'), ERR_FAIL, {}},
        {"n = 1 for 2 subsets", std::string("\x01\0\0\0\x07\0\0\0", 8), ERR_FAIL, {}},
        {"cut short", progress.substr(0, 10), ERR_FAIL, {}},
    };
    // Each row starts from the snapshot {9, 9}. A count of 0 empties it; a count other than the
    // subset count, or a block cut short, fails.
    for (const auto& r : rows) {
        SCOPED_TRACE(r.label);
        screen->m_aSnapshot = {9, 9};
        ReadStream in(r.bytes);
        EXPECT_EQ(screen->LoadProgress(&in.stream, 1), r.expected);
        if (r.expected == ERR_OK) {
            EXPECT_EQ(screen->m_aSnapshot, r.snapshot);
        }
    }

    // A game continued from the menu reads the block before the level's model is loaded.
    TestScreen unloaded(w.ctx, 0);
    unloaded.SetObjects(2);
    // With no model the subset count is 0, and the block's count of 2 is checked against the two
    // objects instead.
    ASSERT_EQ(unloaded.GetSubsetCount(), 0u);
    ReadStream before(progress);
    EXPECT_EQ(unloaded.LoadProgress(&before.stream, 1), ERR_OK);
    EXPECT_EQ(unloaded.m_aSnapshot, (std::vector<u32>{3, 5}));
    ReadStream three(std::string("\x03\0\0\0", 4) + std::string(12, '\1'));
    EXPECT_EQ(unloaded.LoadProgress(&three.stream, 1), ERR_FAIL) << "another object count";

    ReadStream empty(std::string(4, '\0'));
    // After an empty block the snapshot is empty, so there is nothing to compare flags against.
    ASSERT_EQ(screen->LoadProgress(&empty.stream, 1), ERR_OK);
    screen->m_aObjects[0].m_nFlags = OBJECT_TOOLTIP_UNLOCKED;
    screen->m_aObjects[0].m_nKind = OBJECT_KIND_ANY;
    EXPECT_FALSE(screen->ApplyObjectFlagChanges(OBJECT_KIND_ANY, 0xFFFFFFFFu)) << "no snapshot: nothing to apply";
    EXPECT_EQ(screen->m_aObjects[0].m_nFlags, OBJECT_TOOLTIP_UNLOCKED);
}

TEST_F(ScreenModelTest, ApplyingFlagChangesUnlocksAndTogglesChangedObjectsOfTheKind) {
    auto screen = Screen(7);
    const struct {
        const char* label;
        u32 kind;
        u32 flags;
        f32 fade;
        u32 expectedFlags;
        f32 expectedFade;
    } rows[] = {
        {"visible, of the kind: fades out", 2, OBJECT_VISIBLE | OBJECT_TOOLTIP_UNLOCKED, 0.0f,
         OBJECT_VISIBLE | OBJECT_UNLOCKED | OBJECT_FADING_OUT, 1.0f},
        {"hidden, any kind: fades in", OBJECT_KIND_ANY, OBJECT_TOOLTIP_UNLOCKED, 0.5f,
         OBJECT_UNLOCKED | OBJECT_FADING_IN, 0.0f},
        {"another kind: only its running fade ends", 3, OBJECT_TOOLTIP_UNLOCKED | OBJECT_FADING_IN, 0.5f,
         OBJECT_TOOLTIP_UNLOCKED | OBJECT_VISIBLE, 0.5f},
        {"a fade out that ended keeps its flags", 3, OBJECT_FADING_OUT, 0.0f, OBJECT_FADING_OUT, 0.0f},
        {"a running fade out ends hidden, then fades in", 2,
         OBJECT_VISIBLE | OBJECT_FADING_OUT | OBJECT_TOOLTIP_UNLOCKED, 0.5f, OBJECT_UNLOCKED | OBJECT_FADING_IN, 0.0f},
        {"flags as in the snapshot", 2, 0, 0.5f, 0, 0.5f},
        {"the excepted object", 2, OBJECT_VISIBLE | OBJECT_TOOLTIP_UNLOCKED, 0.5f,
         OBJECT_VISIBLE | OBJECT_TOOLTIP_UNLOCKED, 0.5f},
    };
    screen->SnapshotObjectFlags();  // every object 0
    // Object i takes row i's kind, flags and fade. Every snapshot flag is 0, so each object with
    // nonzero flags differs from it.
    for (u32 i = 0; i < 7; ++i) {
        screen->m_aObjects[i].m_nKind = rows[i].kind;
        screen->m_aObjects[i].m_nFlags = rows[i].flags;
        screen->m_aObjects[i].m_fFade = rows[i].fade;
    }
    // Applies kind 2 with object 6 excepted. A changed object of kind 2 or OBJECT_KIND_ANY trades
    // OBJECT_TOOLTIP_UNLOCKED for OBJECT_UNLOCKED and starts a fade: visible objects fade out from
    // 1, hidden ones fade in from 0. A running fade-out first ends hidden, so object 4 fades in.
    // True is returned because something changed.
    EXPECT_TRUE(screen->ApplyObjectFlagChanges(2, 6));
    for (u32 i = 0; i < 7; ++i) {
        SCOPED_TRACE(rows[i].label);
        EXPECT_EQ(screen->m_aObjects[i].m_nFlags, rows[i].expectedFlags);
        EXPECT_EQ(screen->m_aObjects[i].m_fFade, rows[i].expectedFade);
    }
    // A new snapshot equal to the current flags leaves nothing differing, so the call returns
    // false.
    screen->SnapshotObjectFlags();
    EXPECT_FALSE(screen->ApplyObjectFlagChanges(2, 0xFFFFFFFFu)) << "nothing differs any more";
}

// A screen part as the data tool writes it.
std::string ScreenPartBytes(u32 records, u32 objects, bool withTables) {
    ScreenPart part;
    // The header's 2048 and 1536 become the background width and height, followed by the record
    // and object counts.
    part.m_header = {0, 2048.0f, 1536.0f, records, objects};
    part.m_aObjects.resize(objects);
    for (u32 i = 0; i < objects; ++i) {
        // Kinds start at 1, and the draw order runs backwards.
        part.m_aObjects[i].m_nKind = i + 1;
        part.m_aOrder.push_back(static_cast<u16>(objects - 1 - i));
    }
    if (withTables) {
        // Record 0 gets no table, so its presence word is 0; records 1 and up each get a table
        // with entry 0 set.
        part.m_aRecordTables.resize(records);
        for (u32 r = 1; r < records; ++r) {
            part.m_aRecordTables[r] = std::make_unique<ScreenEntryTable>(objects);
            (*part.m_aRecordTables[r])[0].m_nState = 1;
            (*part.m_aRecordTables[r])[0].m_aList = {7, 8};
        }
    }
    return vasktest::StreamBytes([&](CStream* s) { return Succeeded(WriteScreenPart(s, part, withTables)); });
}

TEST_F(ScreenModelTest, ReleaseDataFillsTheScreenAndItsRecords) {
    GameData* data = w.world.GetGameData();
    // The element count starts at 0, and each screen that reads adds its object count.
    data->m_nElementCount = 0;
    const std::string bytes = ScreenPartBytes(3, 2, true);
    TestScreen level(w.ctx, 0, SCREEN_TYPE_LEVEL_ZUB);
    ReadStream in(bytes);
    // A level screen is read hidden, with its header sizes, kinds, order and per-record tables.
    ASSERT_EQ(level.ReadReleaseData(&in.stream), ERR_OK);
    EXPECT_EQ(level.m_bVisible, 0);
    EXPECT_EQ(level.m_fBackgroundWidth, 2048.0f);
    EXPECT_EQ(level.m_fBackgroundHeight, 1536.0f);
    EXPECT_EQ(level.m_nRecordCount, 3u);
    EXPECT_EQ(level.m_nObjectCount, 2u);
    EXPECT_EQ(level.m_aObjects[1].m_nKind, 2u);
    EXPECT_EQ(level.m_aOrder, (std::vector<u16>{1, 0}));
    ASSERT_EQ(level.m_aRecords.size(), 3u);
    EXPECT_EQ(level.m_aRecords[0], nullptr) << "presence word 0";
    ASSERT_NE(level.m_aRecords[2], nullptr);
    EXPECT_EQ((*level.m_aRecords[2])[0].m_aList, (std::vector<u32>{7, 8}));

    // A kind without entry tables reads nothing for its records.
    TestScreen menu(w.ctx, 0, SCREEN_TYPE_MENU_SCENE, false);
    const std::string plain = ScreenPartBytes(2, 3, false);
    ReadStream menuIn(plain);
    ASSERT_EQ(menu.ReadReleaseData(&menuIn.stream), ERR_OK);
    EXPECT_EQ(menu.m_nObjectCount, 3u);
    EXPECT_EQ(data->m_nElementCount, 5u) << "both screens' objects are counted";

    TestScreen cut(w.ctx, 0, SCREEN_TYPE_LEVEL_ZUB);
    const std::string shortBytes = bytes.substr(0, bytes.size() - 1);
    ReadStream cutIn(shortBytes);
    // A stream one byte short fails the read, yet Release still succeeds on the partly filled
    // screen.
    EXPECT_EQ(cut.ReadReleaseData(&cutIn.stream), ERR_FAIL);
    EXPECT_EQ(cut.Release(), ERR_OK) << "what was read goes with the screen";
}

}  // namespace screenlayeredbasetest
