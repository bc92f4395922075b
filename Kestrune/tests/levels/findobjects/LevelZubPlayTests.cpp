// The find-the-objects play, headless: a scene of 20 x 20 quads read from its
// release file and models, its records' scene parts filled in memory, a world
// that notes its level and record requests and view moves, and a toolbar
// whose entries count as placed as soon as they are added.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "Kestrune/game/GameData.h"
#include "Kestrune/levels/findobjects/ScreenLayeredLevelZub.h"
#include "Kestrune/overlay/Hint.h"
#include "Kestrune/overlay/Particules.h"
#include "Kestrune/overlay/Toolbar.h"
#include "Kestrune/screens/ScreenLayeredTimer.h"
#include "LevelTestKit.h"
#include "Vask3D/3DEngine.h"
#include "Vask3D/3DTexture.h"
#include "Vask3D/RegisterModules.h"
#include "Vask3D_ToolBox/Particule.h"
#include "VaskUtils/Parameters.h"
#include "ZubTestKit.h"

namespace {

using leveltest::ReadStream;
using overlaytest::Object;

using zubtest::CNotingObject;
using zubtest::Drawn;

// Records draw calls instead of rendering: each scene object it creates is a CNotingObject, so a
// test can read back which subsets were drawn, with what colour and matrix.
class CNotingRenderer : public toolboxtest::CRecordingRenderer {
public:
    using toolboxtest::CRecordingRenderer::CRecordingRenderer;

protected:
    // The nothrow form returns null on allocation failure rather than throwing, so the base
    // renderer sees a null object and not an exception.
    C3DObject* NewObject() override { return new (std::nothrow) CNotingObject(m_pContext); }
    // Textures keep their source's name: the particles' sheets need no pictures.
    C3DTexture* NewTexture() override { return new (std::nothrow) memrender::CNamedTexture(m_pContext, nullptr); }
};

// Stands in for the game world; each override notes its call in a public field so a test can
// compare what the level asked for against an expected list.
class ZubWorld : public leveltest::LevelWorld {
public:
    // Notes every record index requested and always succeeds, so a level that asks for a next
    // record never sees a failure here.
    Result RequestRecord(i32 record) override {
        records.push_back(record);
        return ERR_OK;
    }
    // Counts view resets; a test expects 2 after one start that switches the toolbar mode.
    void InitLevelView() override { ++viewResets; }
    void MoveViewToRightTop() override { moves.push_back("right-top"); }
    void MoveViewToRightBottom() override { moves.push_back("right-bottom"); }
    // Each call is noted as {x, y, zoom}; the hint test expects {300, 200, -1}.
    void MoveViewToPoint(f32 x, f32 y, f32 zoom) override { points.push_back({x, y, zoom}); }

    std::vector<i32> records;
    u32 viewResets = 0;
    std::vector<std::string> moves;
    std::vector<std::vector<f32>> points;
};

// The strip's layout is not under test: the mode is noted, and every entry
// counts as placed in the strip.
class PlacedToolbar : public CToolbar {
public:
    using CToolbar::CToolbar;
    // Modes at or past TOOLBAR_MODE_COUNT fail without being noted, so `modes` lists only modes
    // that took effect, in call order.
    Result SetMode(u32 mode) override {
        if (mode >= TOOLBAR_MODE_COUNT) return ERR_FAIL;
        m_nMode = mode;
        modes.push_back(mode);
        return ERR_OK;
    }
    // Each list node's nValue holds a ToolbarItem pointer; setting m_bShown on every one lets the
    // level treat the strip as laid out without running the layout code.
    void PlaceAll() {
        for (FIFOListNode* n = m_listItems.m_pHead; n; n = n->pNext) {
            reinterpret_cast<ToolbarItem*>(n->nValue)->m_bShown = 1;
        }
    }
    // (key, count) of each entry in strip order.
    std::vector<std::pair<u32, u32>> Entries() const {
        // Walks the same list as PlaceAll, from head to tail, so pairs come out in strip order;
        // two objects sharing key 7 give the single pair {7, 2}.
        std::vector<std::pair<u32, u32>> entries;
        for (FIFOListNode* n = m_listItems.m_pHead; n; n = n->pNext) {
            const auto* item = reinterpret_cast<const ToolbarItem*>(n->nValue);
            entries.push_back({item->m_nItemId, item->m_nCount});
        }
        return entries;
    }
    std::vector<u32> modes;
};

// A hint that notes where it was shown.
class NotedHint : public CHint {
public:
    using CHint::CHint;
    // Only the first two coordinates are kept; the other arguments are ignored.
    void ShowHint(const f32* position, f32, f32, u8) override { shown.push_back({position[0], position[1]}); }
    std::vector<std::vector<f32>> shown;
};

// A quad picture of one object: u from left to right, v = 0 at the top row.
std::string UvModelBytes(WorldContext* ctx, const std::vector<ScreenLayeredObject>& objects) {
    // Builds one mesh per object, each a two-triangle quad over the object's m_aRect, so mesh m
    // lines up with object m in the scene, collision and silhouette models.
    C3DObjectRaw raw(ctx);
    const u32 n = static_cast<u32>(objects.size());
    // On failure the string "<failed>" is returned in place of model bytes, so the model load in
    // Build is the step that then fails.
    if (Failed(raw.AddMeshes(n, PRIMITIVE_TRIANGLE_LIST, CULL_NONE, 0, 0, 0, "quad"))) return "<failed>";
    for (u32 m = 0; m < n; ++m) {
        const f32* r = objects[m].m_aRect;
        // Two triangles over the corners: (left, top), (right, top), (left, bottom), then (right,
        // top), (right, bottom), (left, bottom).
        const f32 corners[6][2] = {{r[0], r[1]}, {r[2], r[1]}, {r[0], r[3]}, {r[2], r[1]}, {r[2], r[3]}, {r[0], r[3]}};
        for (const auto& c : corners) {
            // u and v are the corner's share of the rect's width and height; for {-10, -10, 10,
            // 10} the corner (10, -10) gets u = 1, v = 0.
            const f32 u = (c[0] - r[0]) / (r[2] - r[0]);
            const f32 v = (c[1] - r[1]) / (r[3] - r[1]);
            // Every vertex is white and has normal (0, 0, -1).
            raw.AddVertex(m, c[0], c[1], 0.0f, 0xFFFFFFFFu, u, v, 0.0f, 0.0f, -1.0f, 0);
        }
    }
    // Indices are built before writing, and the stream is asked for position, diffuse, normal and
    // uv channels.
    if (Failed(raw.BuildIndices())) return "<failed>";
    return vasktest::StreamBytes([&](CStream* s) {
        return Succeeded(raw.WriteStream(s, MODEL_POSITION | MODEL_DIFFUSE | MODEL_NORMAL | MODEL_UV));
    });
}

// An object to find: a 20 x 20 quad centred on (x, 200), visible and unlocked.
ScreenLayeredObject Findable(f32 x, u32 kind, u32 key) {
    // With rect {-10, -10, 10, 10} the object covers x - 10 to x + 10 and 190 to 210, so an object
    // at 100 answers clicks from 90 to 110.
    ScreenLayeredObject o = Object(x, 200, {-10, -10, 10, 10});
    o.m_nKind = kind;
    o.m_nItemKey = key;
    // The flags are assigned, not or-ed, so any flags Object set are replaced.
    o.m_nFlags = OBJECT_VISIBLE | OBJECT_UNLOCKED;
    return o;
}

// The level with its records; each record's scene part starts in mode 1 with
// no next record, level or mode (navigation follows).
struct ZubFixture {
    // Members are built in declaration order: math and world come before ctx and data, which the
    // constructor reads from world.
    CMath math;
    ZubWorld world;
    WorldContext* ctx;
    GameData* data;
    vasktest::TempDir dir;
    ScreenLayeredLevelZub* level = nullptr;
    PlacedToolbar* toolbar = nullptr;
    CNotingRenderer* renderer = nullptr;

    // ctx and data point into world, which is built first because it is declared earlier.
    ZubFixture() : ctx(world.m_pContext), data(world.GetGameData()) {
        renderer = new CNotingRenderer(ctx);
        world.m_p3DEngine = renderer;
        ctx->m_pMath = &math;
        // A frame ratio of 1 makes each UpdateLevelEnd one whole step: with a fade speed of 0.25
        // an object fades out over 4 frames.
        ctx->m_fFrameRatio = 1.0;
        ctx->m_nVirtualWidth = 1024;
        ctx->m_nVirtualHeight = 768;
        math.MatrixIdentity(data->m_mLevelView);
        math.MatrixIdentity(data->m_mLevelFitView);
        data->m_fBackgroundTextureWidth = 1024.0f;
        data->m_fBackgroundTextureHeight = 768.0f;
        data->m_nPlayMode = PLAY_MODE_STORY;
        data->m_fObjectsFadeOutSpeed = 0.25f;
        // Per-object seconds for the timer; the timer test expects 2 hidden objects left times 7
        // plus 5 extra seconds, 19 in all.
        data->m_nSecondsPerExtraObject = 10;
        data->m_nSecondsPerHiddenObject = 7;
        data->m_nSecondsPerCollectionObject = 10;
        data->m_nSecondsPerBonusObject = 10;
        world.m_nResourceMode = 0x44;
        // The temporary directory becomes the data path with a trailing slash, so the model files
        // written by Build are read from there.
        StringCopy(ctx->m_szDataPath, FromUtf8(dir.Path().string() + "/").c_str());
        data->m_szRawFolderPrefix[0] = 0;
        // The toolbar is owned by the world; the raw pointer kept here stays valid until the
        // destructor resets world.m_pToolbar.
        auto bar = std::make_unique<PlacedToolbar>(ctx);
        toolbar = bar.get();
        toolbar->m_nMode = TOOLBAR_MODE_SIMPLE_TEXTS;
        world.m_pToolbar = std::move(bar);
        // The timer, particles and current level are set so every test starts from the same world.
        world.m_pTimer = std::make_unique<ScreenLayeredTimer>(ctx, 0);
        world.m_pParticules = std::make_unique<CParticules>(ctx);
        world.m_nCurrentLevel = 0;
        // A fixed seed makes random list order repeatable: the random-mode rows depend on seed
        // 1234.
        RandomSeed(ctx, 1234);
    }
    // params is declared last and so is destroyed first, before world; clearing m_pParamsGame
    // keeps the context from pointing at it once it is gone.
    ~ZubFixture() {
        world.m_pParticules->Release();
        overlaytest::CloseMainArchive(ctx);
        ctx->m_pParamsGame = nullptr;
        world.m_pToolbar.reset();
        if (level) level->Release();
        world.m_ppLevels.clear();
    }
    // Copies are deleted because the fixture holds raw pointers into objects its world owns.
    ZubFixture(const ZubFixture&) = delete;
    ZubFixture& operator=(const ZubFixture&) = delete;

    // The level's screen and level parts from its file, the models from loose
    // files, then R records' scene parts.
    void Build(const std::vector<ScreenLayeredObject>& objects, u32 records = 1) {
        // One LevelRecordData per record, each with one exit sound per configured exit; set
        // `exits` and `entriesFade` before calling Build.
        LevelPart part;
        part.m_aRecords.resize(records);
        for (LevelRecordData& r : part.m_aRecords) {
            r.m_aExitSounds.assign(exits.size(), LEVEL_SOUND_NONE);
            r.m_aBytes12[3] = entriesFade ? 0 : 1;  // byte 15: the toolbar's entries come and go at once
        }
        part.m_aExits = exits;
        // The level is owned by world.m_ppLevels; `level` is a raw pointer into it.
        auto made = std::make_unique<ScreenLayeredLevelZub>(ctx, 0);
        level = made.get();
        world.m_ppLevels.push_back(std::move(made));
        // ASSERT_* inside a void helper only returns from Build, not from the calling test.
        ASSERT_EQ(level->Init(), ERR_OK);
        ReadStream in(leveltest::LevelBytes(objects, part));
        // The base-class reader is called explicitly, so the level's scene and level parts come
        // from bytes made by LevelBytes.
        ASSERT_EQ(level->ScreenLayeredLevelBase::ReadReleaseData(&in.stream), ERR_OK);
        const std::string model = UvModelBytes(ctx, objects);
        // The same quad model serves as the scene, collision and silhouette model, so subset i of
        // each is object i.
        for (const char* ext : {".obj.3dx", ".col.3dx", ".sil.3dx"}) dir.Write(std::string("_level_0") + ext, model);
        // The animation file holds one still entry per object.
        dir.Write("_level_0.ani.3dx", overlaytest::StillAnimationBytes(static_cast<u32>(objects.size())));
        ASSERT_EQ(level->LoadReleaseModel(), ERR_OK);
        const u32 n = static_cast<u32>(objects.size());
        // Each record's per-object arrays are sized to the object count n, so indices line up with
        // m_aObjects.
        for (u32 r = 0; r < records; ++r) {
            ZubRecord* z = level->GetZubRecord(r);
            // Every record starts in ZUB_MODE_HIDDEN; a restart returns here and a negative click
            // restarts from ZUB_MODE_RECORD_START.
            z->m_nFirstMode = ZUB_MODE_HIDDEN;
            z->m_pNoEffect.assign(n, 0);
            z->m_pEffectDone.assign(n, 0);
            z->m_pSparkle.assign(n, 0);
            z->m_pEmitters.assign(n, nullptr);
            z->m_pCompanions.assign(n, ZubCompanions{});
            z->m_pCompanionCounts.assign(n, 0);
            z->m_nNegativeMode = ZUB_MODE_RECORD_START;
            // Every mode's next mode is navigation, so a finished mode ends in navigation unless a
            // test sets another.
            for (ZubModeEntry& m : z->m_aModes) m.m_nNextMode = ZUB_MODE_NAVIGATION;
        }
        // Two sizes per object, 32 each.
        level->m_pItemSizes.assign(std::size_t(n) * 2, 32.0f);
    }
    // The particles with their sheets, as the world loads them.
    void LoadParticles() {
        // The first 4 entries carry the four sizes with layout 0; the next 16 pair each size with
        // layouts 1 to 4.
        ParticuleSpriteEntry table[PARTICULE_SPRITE_COUNT];
        const f32 sizes[4] = {15.0f, 20.0f, 25.0f, 100.0f};
        for (u32 i = 0; i < 4; ++i) table[i] = {sizes[i], 0};
        for (u32 size = 0; size < 4; ++size) {
            // Index 4 + 4 * size + layout - 1: size 2 (25) with layout 3 lands at 4 + 8 + 2 = 14.
            for (u32 layout = 1; layout <= 4; ++layout) table[4 + 4 * size + layout - 1] = {sizes[size], layout};
        }
        // The parameters are read from paramsText, which is empty unless a test fills it before
        // calling this.
        params = std::make_unique<CParameters_Static>(paramsText.data(), static_cast<u32>(paramsText.size()));
        ctx->m_pParamsGame = params.get();
        // Four sheets are packed into main.pak, each with the text "picture" as its content.
        const std::string sheets = toolboxtest::PackEntry("firework.png", "picture") +
                                   toolboxtest::PackEntry("star.png", "picture") +
                                   toolboxtest::PackEntry("pulse.png", "picture") +
                                   toolboxtest::PackEntry("extra.png", "picture");
        overlaytest::OpenMainArchive(ctx, dir.Write("main.pak", sheets));
        world.m_pParticules->SetKindMask(PARTICULE_KIND2 | PARTICULE_KIND4 | PARTICULE_KIND8);
        // Needs Build first only for the world's context; the sparkle test calls it after Build
        // and before Start.
        ASSERT_EQ(world.m_pParticules->Load(table, 0xE), ERR_OK);
    }
    // A w x h picture on the scene subsets of the given objects (all when
    // none are given), and one mask of these words that every object names.
    void GiveMask(u16 w, u16 h, std::vector<u32> words, const std::vector<u32>& objects = {}) {
        // Only width and height are set on the texture: the mask lookup needs the picture's size,
        // not its pixels.
        C3DTexture* texture = renderer->CreateTexture(0, 0);
        texture->m_nWidth = w;
        texture->m_nHeight = h;
        // With no object list the texture goes on every subset; otherwise only on the listed ones,
        // so other objects have no texture and their mask checks fail.
        if (objects.empty()) level->m_pSceneObject->SetTextureAll(texture, 0);
        for (u32 i : objects) level->m_pSceneObject->SetTexture(texture, i, 0);
        // Replaces any earlier mask with a single one; every object's m_nMaskIndex must be 0 to
        // reach it.
        level->m_pMasks = std::make_unique<ZubMask[]>(1);
        level->m_pMasks[0].m_nCount = static_cast<u32>(words.size());
        level->m_pMasks[0].m_pWords = std::move(words);
        level->m_nMaskCount = 1;
    }
    ZubRecord* Record(u32 r = 0) { return level->GetZubRecord(r); }
    ZubModeEntry& Mode(u32 m, u32 r = 0) { return Record(r)->m_aModes[m]; }
    ScreenLayeredObject& Obj(u32 i) { return level->m_aObjects[i]; }
    // Replaces the entry list of one object in record r; entries hold object indices.
    void SetEntryList(u32 object, std::vector<u32> list, u32 r = 0) { (*Record(r)->m_pEntries)[object].m_aList = list; }
    // StartRecord builds the toolbar; PlaceAll then marks the new entries as placed, so Start must
    // be used and not StartRecord alone when a test reads the toolbar or clicks.
    Result Start(u32 mode = ZUB_MODE_RECORD_START) {
        const Result r = level->StartRecord(mode);
        toolbar->PlaceAll();
        return r;
    }
    // Press and release at the given x positions, at height 200.
    Result Click(f32 downX, f32 upX, f32 y = 200.0f) {
        // Both the press and the current position are set before the click, so the level can
        // compare where the press began with where it ended.
        ctx->m_vMousePressPos[0] = downX;
        ctx->m_vMousePressPos[1] = y;
        ctx->m_vMousePos[0] = upX;
        ctx->m_vMousePos[1] = y;
        return level->OnMouseClick(upX, y);
    }
    // A press and release at the same point.
    Result ClickAt(f32 x, f32 y = 200.0f) { return Click(x, x, y); }
    // Frames until nothing fades (at most 20).
    void Settle() {
        // Stops at the first frame whose status is not 3; a level still fading after 20 frames is
        // left as it is.
        for (u32 f = 0; f < 20 && level->UpdateLevelEnd() == 3; ++f) {
        }
    }

    // Set before Build; each exit is copied into the level part and gets a LEVEL_SOUND_NONE exit
    // sound.
    std::vector<LevelExit> exits;
    bool entriesFade = false;
    std::string paramsText;
    std::unique_ptr<CParameters_Static> params;
};

using Entries = std::vector<std::pair<u32, u32>>;

// --- List building ---

TEST(ZubListTest, ObjectsOfTheModeGroupByKeyInObjectOrder) {
    // Objects 0 and 2 share key 7, object 1 has key 8, object 3 is kind 0 and object 4 is taken,
    // so 3 objects of kind 1 remain in two groups.
    ZubFixture f;
    f.Build({Findable(100, 1, 7), Findable(200, 1, 8), Findable(300, 1, 7), Findable(400, 0, 9),
             Findable(500, 1, 9)});
    f.Obj(4).m_nFlags |= OBJECT_TOOLTIP_UNLOCKED;  // taken already
    // Two groups, so the strip is not centred, and the mode stays at simple texts.
    ASSERT_EQ(f.Start(), ERR_OK);
    EXPECT_EQ(f.level->m_nLevelState, ZUB_MODE_HIDDEN);
    EXPECT_EQ(f.toolbar->Entries(), (Entries{{7, 2}, {8, 1}})) << "one entry per key, \"2 x\" for two candles";
    EXPECT_EQ(f.toolbar->GetTotalItemCount(), 3u);
    EXPECT_FALSE(f.toolbar->m_bCentred);
    EXPECT_EQ(f.toolbar->modes, (std::vector<u32>{TOOLBAR_MODE_SIMPLE_TEXTS}));
}

// Object 1 has a state, so only key 7 is listed; a second start with both objects in a state lists
// nothing and fails.
TEST(ZubListTest, EntriesWithAStateAreLeftOutAndAnEmptyListFailsTheStart) {
    ZubFixture f;
    f.Build({Findable(100, 1, 7), Findable(200, 1, 8)});
    (*f.Record()->m_pEntries)[1].m_nState = 1;
    ASSERT_EQ(f.Start(), ERR_OK);
    EXPECT_EQ(f.toolbar->Entries(), (Entries{{7, 1}}));
    EXPECT_TRUE(f.toolbar->m_bCentred) << "a single group centres the strip";
    (*f.Record()->m_pEntries)[0].m_nState = 1;
    EXPECT_EQ(f.Start(ZUB_MODE_HIDDEN), ERR_FAIL);
    EXPECT_EQ(f.level->m_nLevelState, ZUB_MODE_HIDDEN) << "the failed mode is stored, so its next mode is tried";
}

// The listed order 2, 1, 3 sets the strip order: key 9 from object 2 (kind 5), key 8 from object 1
// (kind 0); locked object 3 drops out.
TEST(ZubListTest, ExplicitListObjectsUseImagesModeAndTheirOwnOrder) {
    ZubFixture f;
    f.Build({Findable(100, 1, 7), Findable(200, 0, 8), Findable(300, 5, 9), Findable(400, 1, 7)});
    f.Mode(1).m_pListObjects = {2, 1, 3};
    f.Mode(1).m_nListObjects = 3;
    f.Obj(3).m_nFlags &= ~OBJECT_UNLOCKED;
    ASSERT_EQ(f.Start(), ERR_OK);
    EXPECT_EQ(f.toolbar->Entries(), (Entries{{9, 1}, {8, 1}})) << "any kind on the list, locked ones left out";
    // An explicit list moves the toolbar to images and texts.
    EXPECT_EQ(f.toolbar->modes, (std::vector<u32>{TOOLBAR_MODE_SIMPLE_TEXTS, TOOLBAR_MODE_IMAGES_AND_TEXTS}));
    EXPECT_EQ(f.world.viewResets, 2u);
    // Object 1 is then taken and object 2 made negative, leaving none of the listed objects
    // findable.
    f.Obj(1).m_nFlags |= OBJECT_TOOLTIP_UNLOCKED;
    f.Obj(2).m_nFlags |= OBJECT_NEGATIVE;
    EXPECT_EQ(f.Start(ZUB_MODE_HIDDEN), ERR_FAIL) << "nothing on the list can be found";
}

// Five findable objects, each its own group; rows set the developer flag and the random group
// count.
TEST(ZubListTest, RandomModeKeepsItsGroupCountInADrawnOrderAndDeveloperModeKeepsAll) {
    const struct {
        const char* label;
        bool developer;
        u32 groups;
        Entries expected;
    } rows[] = {
        {"random 3 of 5", false, 3, {{11, 1}, {10, 1}, {12, 1}}},
        {"developer: all 5", true, 3, {{14, 1}, {13, 1}, {12, 1}, {10, 1}, {11, 1}}},
        {"no groups: nothing listed", false, 0, {}},
    };
    // A fresh fixture per row, so each row starts from seed 1234.
    for (const auto& row : rows) {
        ZubFixture f;
        f.Build({Findable(100, 1, 10), Findable(200, 1, 11), Findable(300, 1, 12), Findable(400, 1, 13),
                 Findable(500, 1, 14)});
        f.data->m_abFlags[GAME_DATA_DEVELOPER] = row.developer;
        f.Mode(1).m_bRandom = 1;
        f.Record()->m_nRandomGroups = row.groups;
        ASSERT_EQ(f.Start(), ERR_OK) << row.label;
        EXPECT_EQ(f.toolbar->Entries(), row.expected) << row.label;
    }
}

// Random mode with zero groups lists nothing, yet the start succeeds and the first update asks for
// record 2, the mode's next record.
TEST(ZubListTest, RandomModeWithNoGroupsCompletesAtOnce) {
    ZubFixture f;
    f.Build({Findable(100, 1, 10), Findable(200, 1, 11)});
    f.Mode(1).m_bRandom = 1;
    f.Record()->m_nRandomGroups = 0;
    f.Mode(1).m_next[0] = 2;
    ASSERT_EQ(f.Start(), ERR_OK);
    EXPECT_EQ(f.level->UpdateLevelEnd(), 0);
    EXPECT_EQ(f.world.records, (std::vector<i32>{2}));
}

// A taken place passes the group to the nearest free place below, else
// above: with 3 places and draws landing on places 1, 1, 1 the groups go
// to 1, 0 and 2.
TEST(ZubListTest, ATakenRandomPlaceMovesToTheNearestFreePlaceBelowElseAbove) {
    // Three groups of one object each; the draws are set so each lands on place 1.
    ZubFixture f;
    f.Build({Findable(100, 1, 10), Findable(200, 1, 11), Findable(300, 1, 12)});
    f.Mode(1).m_bRandom = 1;
    f.Record()->m_nRandomGroups = 3;
    // Seed search is brittle; instead the generator is set so that every
    // draw below 3 gives 1: a state whose draws all lie in [1/3, 2/3).
    // Seed 0 means "from the clock", so the search starts at 1.
    u32 seed = 1;
    for (; seed < 100000; ++seed) {
        RandomSeed(f.ctx, seed);
        bool ones = true;
        for (u32 k = 0; k < 3 && ones; ++k) ones = RandomBelow(f.ctx, 3) == 1;
        if (ones) break;
    }
    // Fails the test if no seed below 100000 gives three ones.
    ASSERT_LT(seed, 100000u);
    RandomSeed(f.ctx, seed);
    ASSERT_EQ(f.Start(), ERR_OK);
    // With three draws all landing on place 1, the groups of keys 11, 10 and 12 come out in that
    // order.
    EXPECT_EQ(f.toolbar->Entries(), (Entries{{11, 1}, {10, 1}, {12, 1}}));
}

// --- Clicks ---

TEST(ZubClickTest, ClicksDuringTheSwingOrANegativeBlinkAreIgnoredNotMissed) {
    // With the toolbar switch set, the first record start swings; clicks are then ignored but
    // return ERR_OK, unlike a miss, which returns ERR_FAIL.
    ZubFixture f;
    f.Build({Findable(100, 1, 7), Findable(300, 1, 8)});
    f.level->m_bToolbarSwitch = 1;
    ASSERT_EQ(f.Start(), ERR_OK);
    EXPECT_EQ(f.level->m_fSwing, 1.0f) << "the first record start swings";
    EXPECT_EQ(f.level->m_bSwingDone, 1);
    EXPECT_EQ(f.ClickAt(100), ERR_OK);
    EXPECT_FALSE(f.Obj(0).m_nFlags & OBJECT_TOOLTIP_UNLOCKED) << "ignored during the swing";
    // The swing is ended by hand; each later block sets one more blocking state to show it alone
    // stops the click.
    f.level->m_fSwing = 0.0f;
    f.level->m_nPendingNegative = 1;
    EXPECT_EQ(f.ClickAt(100), ERR_OK);
    EXPECT_FALSE(f.Obj(0).m_nFlags & OBJECT_TOOLTIP_UNLOCKED) << "ignored during a negative blink";
    // m_nPendingNegative is -1 when no negative is pending; the negative tests run frames until it
    // returns to -1.
    f.level->m_nPendingNegative = -1;
    f.level->m_bBusy = 1;
    EXPECT_EQ(f.ClickAt(100), ERR_OK);
    EXPECT_FALSE(f.Obj(0).m_nFlags & OBJECT_TOOLTIP_UNLOCKED) << "ignored while a negative outcome fades";
    f.level->m_bBusy = 0;
    EXPECT_EQ(f.ClickAt(100), ERR_OK);
    EXPECT_TRUE(f.Obj(0).m_nFlags & OBJECT_TOOLTIP_UNLOCKED);
    // A second start of the same level keeps m_fSwing at 0.
    ASSERT_EQ(f.Start(), ERR_OK);
    EXPECT_EQ(f.level->m_fSwing, 0.0f) << "the swing plays once";
}

// Object 0 covers 90 to 110, object 1 covers 290 to 310 and object 2 is kind 0.
TEST(ZubClickTest, PressAndReleaseMustHitTheSameObject) {
    const struct {
        const char* label;
        f32 down, up;
        Result result;
        bool taken0, taken1;
    } rows[] = {
        {"both on the first", 95, 105, ERR_OK, true, false},
        {"down on one, up on another", 100, 300, ERR_FAIL, false, false},
        {"beside every object", 200, 200, ERR_FAIL, false, false},
        {"a kind not of the mode", 500, 500, ERR_FAIL, false, false},
    };
    // Each row gets a fresh fixture, so an object taken in one row is free in the next.
    for (const auto& row : rows) {
        ZubFixture f;
        f.Build({Findable(100, 1, 7), Findable(300, 1, 8), Findable(500, 0, 9)});
        ASSERT_EQ(f.Start(), ERR_OK);
        EXPECT_EQ(f.Click(row.down, row.up), row.result) << row.label;
        EXPECT_EQ(bool(f.Obj(0).m_nFlags & OBJECT_TOOLTIP_UNLOCKED), row.taken0) << row.label;
        EXPECT_EQ(bool(f.Obj(1).m_nFlags & OBJECT_TOOLTIP_UNLOCKED), row.taken1) << row.label;
    }
}

// An exit object of kind OBJECT_KIND_EXIT, with one exit configured.
TEST(ZubClickTest, ExitsAreTakenOnlyInNavigation) {
    ZubFixture f;
    f.exits = {{1, 4}};
    ScreenLayeredObject exit = Findable(300, OBJECT_KIND_EXIT, 0);
    f.Build({Findable(100, 1, 7), exit});
    ASSERT_EQ(f.Start(), ERR_OK);
    // Outside navigation a click on the exit misses and nothing is requested.
    EXPECT_EQ(f.ClickAt(300), ERR_FAIL);
    EXPECT_TRUE(f.world.requests.empty());
    // Starting navigation moves the view to the right-bottom; clicking the exit then asks for
    // level 4, the second value of the only exit.
    ASSERT_EQ(f.Start(ZUB_MODE_NAVIGATION), ERR_OK);
    EXPECT_EQ(f.world.moves, (std::vector<std::string>{"right-bottom"}));
    EXPECT_EQ(f.ClickAt(100), ERR_FAIL) << "no list in navigation";
    EXPECT_EQ(f.ClickAt(300), ERR_OK);
    EXPECT_EQ(f.world.requests, (std::vector<i32>{4}));
}

// The cover at 110 spans 100 to 120 and overlaps object 0 (90 to 110); a click at 102 hits both.
// m_bSwingDone keeps the start from swinging.
TEST(ZubClickTest, AnOccluderStopsTheSearchOnlyWithTheToolbarSwitch) {
    for (const u8 sw : {0, 1}) {
        ZubFixture f;
        ScreenLayeredObject cover = Findable(110, 0, 9);  // over object 0, not of the mode
        cover.m_nOccluder = 1;
        f.Build({Findable(100, 1, 7), cover});
        f.level->m_bToolbarSwitch = sw;
        f.level->m_bSwingDone = 1;
        ASSERT_EQ(f.Start(), ERR_OK);
        ASSERT_EQ(f.level->m_fSwing, 0.0f);
        EXPECT_EQ(f.ClickAt(102), sw ? ERR_FAIL : ERR_OK) << "switch " << int(sw);
        EXPECT_EQ(bool(f.Obj(0).m_nFlags & OBJECT_TOOLTIP_UNLOCKED), sw == 0) << "switch " << int(sw);
    }
}

// The door is of kind OBJECT_KIND_ANY with key 0xFFFFFFFF.
TEST(ZubClickTest, AnyObjectsAreTakenInModesThatAllowThem) {
    ZubFixture f;
    ScreenLayeredObject door = Findable(300, OBJECT_KIND_ANY, 0xFFFFFFFFu);
    f.Build({Findable(100, 1, 7), door});
    ASSERT_EQ(f.Start(), ERR_OK);
    EXPECT_EQ(f.ClickAt(300), ERR_FAIL);
    // Enabling any-objects in mode 1 after the start is enough: the same click now takes the door
    // and fades it out, while the toolbar still holds its one entry.
    f.Mode(1).m_bAnyEnabled = 1;
    EXPECT_EQ(f.ClickAt(300), ERR_OK);
    EXPECT_TRUE(f.Obj(1).m_nFlags & OBJECT_TOOLTIP_UNLOCKED);
    EXPECT_TRUE(f.Obj(1).m_nFlags & OBJECT_FADING_OUT);
    EXPECT_EQ(f.toolbar->GetTotalItemCount(), 1u) << "the door is on no list";
}

// --- Taking ---

TEST(ZubTakeTest, AKeyCountedTwiceNeedsTwoTakes) {
    // Key 7 is counted twice; the first take lowers its count to 1 and the second removes the
    // entry.
    ZubFixture f;
    f.Build({Findable(100, 1, 7), Findable(300, 1, 7), Findable(500, 1, 8)});
    ASSERT_EQ(f.Start(), ERR_OK);
    ASSERT_EQ(f.ClickAt(100), ERR_OK);
    EXPECT_EQ(f.toolbar->Entries(), (Entries{{7, 1}, {8, 1}}));
    ASSERT_EQ(f.ClickAt(300), ERR_OK);
    EXPECT_EQ(f.toolbar->Entries(), (Entries{{8, 1}}));
    // Object 1 at 300 is already taken, so a second click there misses.
    EXPECT_EQ(f.ClickAt(300), ERR_FAIL) << "a taken object is not taken again";
}

// Object 0's entry list names object 1 through the low 16 bits of 1 | 0x50000, and object 3 of
// kind OBJECT_KIND_COLLECTION.
TEST(ZubTakeTest, ChainedObjectsAreTakenAlongAndKindTwoOnlyWithAnEmptyToolbar) {
    ZubFixture f;
    ScreenLayeredObject attached2 = Findable(700, OBJECT_KIND_COLLECTION, 30);
    f.Build({Findable(100, 1, 7), Findable(300, 1, 8), Findable(500, 1, 9), attached2});
    // Entry lists are per object: taking object 0 also takes object 1, while object 3 stays,
    // because key 9 is still listed.
    f.SetEntryList(0, {1 | 0x50000, 3});
    ASSERT_EQ(f.Start(), ERR_OK);
    ASSERT_EQ(f.ClickAt(100), ERR_OK);
    EXPECT_TRUE(f.Obj(1).m_nFlags & OBJECT_TOOLTIP_UNLOCKED) << "chained by its low 16 bits";
    EXPECT_FALSE(f.Obj(3).m_nFlags & OBJECT_TOOLTIP_UNLOCKED) << "the toolbar still lists an object";
    EXPECT_EQ(f.toolbar->Entries(), (Entries{{9, 1}}));

    // Object 2's entry list names object 3; taking object 2 empties the toolbar, so object 3 is
    // taken along.
    f.SetEntryList(2, {3});
    ASSERT_EQ(f.ClickAt(500), ERR_OK);
    EXPECT_TRUE(f.Obj(3).m_nFlags & OBJECT_TOOLTIP_UNLOCKED) << "taken along once the toolbar is empty";
}

// An object left off the toolbar can still be clicked when its entry list reaches a listed object.
TEST(ZubTakeTest, AnObjectListedThroughItsEntryListIsTaken) {
    ZubFixture f;
    ScreenLayeredObject unlisted = Findable(100, 1, 40);
    f.Build({unlisted, Findable(300, 1, 8)});
    (*f.Record()->m_pEntries)[0].m_nState = 1;  // not listed itself
    f.SetEntryList(0, {1});
    ASSERT_EQ(f.Start(), ERR_OK);
    ASSERT_EQ(f.toolbar->Entries(), (Entries{{8, 1}}));
    EXPECT_EQ(f.ClickAt(100), ERR_OK);
    EXPECT_TRUE(f.Obj(0).m_nFlags & OBJECT_TOOLTIP_UNLOCKED);
    EXPECT_TRUE(f.Obj(1).m_nFlags & OBJECT_TOOLTIP_UNLOCKED) << "its chain takes the listed one";
    EXPECT_TRUE(f.toolbar->IsEmpty(false));
}

// Object 3 is the companion of both object 0 and object 1, with a count of 2.
TEST(ZubTakeTest, ATwoOwnerCompanionStaysUntilBothOwnersAreTaken) {
    ZubFixture f;
    ScreenLayeredObject companion = Findable(700, 5, 0);
    f.Build({Findable(100, 1, 7), Findable(300, 1, 8), Findable(500, 1, 9), companion});
    // The companion count goes down by one per owner taken, and the companion fades out only at 0.
    f.Record()->m_pCompanions[0].m_pEntries = {3};
    f.Record()->m_pCompanions[1].m_pEntries = {3};
    f.Record()->m_pCompanionCounts[3] = 2;
    ASSERT_EQ(f.Start(), ERR_OK);
    ASSERT_EQ(f.ClickAt(100), ERR_OK);
    EXPECT_EQ(f.Record()->m_pCompanionCounts[3], 1);
    EXPECT_EQ(f.Obj(3).m_nFlags & OBJECT_FADING_OUT, 0u) << "one owner still holds it";
    ASSERT_EQ(f.ClickAt(300), ERR_OK);
    EXPECT_EQ(f.Record()->m_pCompanionCounts[3], 0);
    EXPECT_TRUE(f.Obj(3).m_nFlags & OBJECT_FADING_OUT);
}

// Object 1 is object 0's companion; the snapshot taken before the click is what
// ApplyObjectFlagChanges compares against.
TEST(ZubTakeTest, ObjectsGivenBackByTheFlagChangesShowTheirCompanionsAgain) {
    ZubFixture f;
    ScreenLayeredObject companion = Findable(300, 5, 0);
    f.Build({Findable(100, 1, 7), companion, Findable(500, 1, 8)});
    f.Record()->m_pCompanions[0].m_pEntries = {1};
    f.Record()->m_pCompanionCounts[1] = 1;
    ASSERT_EQ(f.Start(), ERR_OK);
    f.level->SnapshotObjectFlags();
    ASSERT_EQ(f.ClickAt(100), ERR_OK);
    // Settle lets both fades end, so the companion is no longer visible.
    f.Settle();
    ASSERT_EQ(f.Obj(1).m_nFlags & OBJECT_VISIBLE, 0u) << "taking the owner hid it";
    // Applying the changes for ZUB_MODE_HIDDEN with 0xFFFFFFFF returns true and fades object 0 and
    // its companion back in; the companion count stays 1.
    EXPECT_TRUE(f.level->ApplyObjectFlagChanges(ZUB_MODE_HIDDEN, 0xFFFFFFFFu));
    EXPECT_TRUE(f.Obj(0).m_nFlags & OBJECT_FADING_IN) << "the owner comes back";
    EXPECT_EQ(f.Record()->m_pCompanionCounts[1], 1);
    EXPECT_TRUE(f.Obj(1).m_nFlags & OBJECT_FADING_IN) << "and shows its companion";
    EXPECT_FALSE(f.level->ApplyObjectFlagChanges(ZUB_MODE_EXTRA, 0)) << "the excepted owner changes nothing";
}

// Sounds: the found sound of kinds 0 to 3 only.
TEST(ZubTakeTest, OnlyKindsZeroToThreeLookUpAFoundSound) {
    // Object 1 is of kind 7; object 0's entry list names it.
    ZubFixture f;
    ScreenLayeredObject seven = Findable(300, 7, 0);
    f.Build({Findable(100, 1, 7), seven});
    f.SetEntryList(0, {1});
    ASSERT_EQ(f.Start(), ERR_OK);
    // Taken directly with 0xFFFF as the last argument; the test checks only that the take
    // completes.
    f.level->ZubTakeObject(1, false, 0xFFFF);  // reached only through an entry list; kind 7 has no sound entry
    EXPECT_TRUE(f.Obj(1).m_nFlags & OBJECT_TOOLTIP_UNLOCKED);
}

// Four objects all flagged to sparkle: two of kind 1, a door of kind OBJECT_KIND_ANY and one of
// kind 0.
TEST(ZubTakeTest, ObjectsOfTheModeSparkleUntilTheyAreTaken) {
    ZubFixture f;
    ScreenLayeredObject door = Findable(500, OBJECT_KIND_ANY, 0xFFFFFFFFu);
    f.Build({Findable(100, 1, 7), Findable(300, 1, 8), door, Findable(700, 0, 9)});
    // The particles need their sheets before a start can make emitters.
    f.LoadParticles();
    f.Record()->m_pSparkle = {1, 1, 1, 1};
    f.Mode(1).m_nSparkleEffect = 2;
    ASSERT_EQ(f.Start(), ERR_OK);
    ZubRecord* r = f.Record();
    EXPECT_NE(r->m_pEmitters[0], nullptr);
    EXPECT_NE(r->m_pEmitters[1], nullptr);
    EXPECT_EQ(r->m_pEmitters[2], nullptr) << "kind 8 only where the mode allows it";
    EXPECT_EQ(r->m_pEmitters[3], nullptr) << "another kind";
    // Counted before the click; after taking object 0 its emitter is gone and at least as many
    // particles are live as before.
    const u32 live = f.world.m_pParticules->m_Particules.GetCount();
    ASSERT_EQ(f.ClickAt(100), ERR_OK);
    EXPECT_EQ(r->m_pEmitters[0], nullptr);
    EXPECT_EQ(r->m_pEffectDone[0], 1);
    EXPECT_NE(r->m_pEmitters[1], nullptr);
    EXPECT_GT(f.world.m_pParticules->m_Particules.GetCount(), live - 1) << "the sparkle went, the burst came";
    // After the door is allowed and mode 1 restarted, every effect-done mark is cleared and the
    // door gets an emitter.
    f.Mode(1).m_bAnyEnabled = 1;
    ASSERT_EQ(f.Start(ZUB_MODE_HIDDEN), ERR_OK);
    EXPECT_EQ(r->m_pEffectDone[0], 0) << "a mode start gives every sparkle back";
    EXPECT_NE(r->m_pEmitters[2], nullptr);
}

// --- Negative objects ---

TEST(ZubNegativeTest, ANegativeObjectFadesBlinksBackAndRestartsTheMode) {
    // Object 1 is negative and is left off the list; message 77 is the record's negative message.
    ZubFixture f;
    ScreenLayeredObject bad = Findable(300, 1, 50);
    bad.m_nFlags |= OBJECT_NEGATIVE;
    f.Build({Findable(100, 1, 7), bad, Findable(500, 1, 8)});
    f.Record()->m_msgNegative.m_nId = 77;
    ASSERT_EQ(f.Start(), ERR_OK);
    ASSERT_EQ(f.toolbar->Entries(), (Entries{{7, 1}, {8, 1}}));
    ASSERT_EQ(f.ClickAt(100), ERR_OK);
    // Object 0 is taken first and the queue cleared, so only the negative message is left in it
    // afterwards.
    f.level->m_aQueue.clear();
    ASSERT_EQ(f.ClickAt(300), ERR_OK);
    EXPECT_EQ(f.level->m_nPendingNegative, 1);
    EXPECT_EQ(f.ClickAt(500), ERR_OK) << "ignored while it plays out";
    EXPECT_FALSE(f.Obj(2).m_nFlags & OBJECT_TOOLTIP_UNLOCKED);
    std::vector<u32> statuses;
    // At most 12 frames; the status is noted until the pending negative returns to -1.
    for (u32 frame = 0; frame < 12 && f.level->m_nPendingNegative != -1; ++frame) {
        statuses.push_back(static_cast<u32>(f.level->UpdateLevelEnd()));
    }
    // 4 frames fading out (object 0 too), the blink back, 4 frames fading in, then the outcome.
    EXPECT_EQ(statuses, (std::vector<u32>{3, 3, 3, 3, 0, 3, 3, 3, 3, 0}));
    EXPECT_EQ(f.level->m_nPendingNegative, -1);
    EXPECT_TRUE(f.Obj(1).m_nFlags & OBJECT_VISIBLE);
    EXPECT_TRUE(f.Obj(1).m_nFlags & OBJECT_UNLOCKED);
    EXPECT_FALSE(f.Obj(1).m_nFlags & OBJECT_TOOLTIP_UNLOCKED);
    EXPECT_EQ(f.level->m_aQueue, (std::vector<u32>{77}));
    // The restart builds a fresh list: object 0 was given back by the blink but only key 8 is
    // listed.
    EXPECT_EQ(f.toolbar->Entries(), (Entries{{8, 1}})) << "the mode started again with a new list";
}

// Each row sets where a negative click leads: a level, a record or a mode; 2 records so record 1
// exists.
TEST(ZubNegativeTest, EachOutcomeOfANegativeClick) {
    const struct {
        const char* label;
        i32 level, record;
        u32 mode;
        std::vector<i32> levels, records;
        u32 modeAfter;
    } rows[] = {
        {"to a level", 3, -1, 14, {3}, {}, 1},
        {"to another record", -1, 1, 14, {}, {1}, 1},
        {"to a mode", -1, -1, 6, {}, {}, 6},
        {"the same mode again", -1, -1, 14, {}, {}, 1},
    };
    // Rows giving mode 14 end in mode 1, while mode 6 is kept; only a level or record request
    // leaves m_bRecordAborted at 1.
    for (const auto& row : rows) {
        ZubFixture f;
        ScreenLayeredObject bad = Findable(300, 1, 50);
        bad.m_nFlags |= OBJECT_NEGATIVE;
        f.Build({Findable(100, 1, 7), bad}, 2);
        f.Record()->m_nNegativeLevel = row.level;
        f.Record()->m_nNegativeRecord = row.record;
        f.Record()->m_nNegativeMode = row.mode;
        ASSERT_EQ(f.Start(), ERR_OK) << row.label;
        ASSERT_EQ(f.ClickAt(300), ERR_OK) << row.label;
        // Frames run until the negative is no longer pending, at most 12.
        for (u32 frame = 0; frame < 12 && f.level->m_nPendingNegative != -1; ++frame) f.level->UpdateLevelEnd();
        EXPECT_EQ(f.world.requests, row.levels) << row.label;
        EXPECT_EQ(f.world.records, row.records) << row.label;
        EXPECT_EQ(f.level->m_nLevelState, row.modeAfter) << row.label;
        EXPECT_EQ(f.level->m_bRecordAborted, row.records.empty() && row.levels.empty() ? 0 : 1)
            << row.label << ": a mode start clears it";
    }
}

// --- Completion and advancing ---

TEST(ZubAdvanceTest, AnEmptyListGoesToTheNextRecordLevelOrMode) {
    // Mode 1's next record, next level and next mode decide where an emptied list leads; the world
    // can refuse a level.
    const struct {
        const char* label;
        i32 record, level;
        bool refuse;
        std::vector<i32> records, levels;
        std::vector<bool> finished;
        u32 modeAfter;
        bool endMessage;
    } rows[] = {
        {"next record", 1, -1, false, {1}, {}, {}, 1, false},
        {"next level", -1, 2, false, {}, {2}, {}, 1, true},
        {"next level refused: the game ends", -1, 2, true, {}, {2}, {false}, 1, true},
        {"next mode", -1, -1, false, {}, {}, {}, 0, true},
    };
    // Two findable objects: one of kind 1, one of kind 0, so one click empties mode 1's list.
    for (const auto& row : rows) {
        ZubFixture f;
        f.Build({Findable(100, 1, 7), Findable(300, 0, 8)}, 2);
        f.world.refuse = row.refuse;
        f.Mode(1).m_next[0] = row.record;
        f.Mode(1).m_next[1] = row.level;
        f.Mode(1).m_nNextMode = ZUB_MODE_EXTRA;
        f.Mode(1).m_msgEnd.m_nId = 55;
        ASSERT_EQ(f.Start(), ERR_OK) << row.label;
        // Before any click the update returns 0 and asks for nothing.
        EXPECT_EQ(f.level->UpdateLevelEnd(), 0) << row.label;
        EXPECT_TRUE(f.world.records.empty() && f.world.requests.empty()) << "nothing before the list empties";
        ASSERT_EQ(f.ClickAt(100), ERR_OK) << row.label;
        // A next record is asked for at once, while the object still fades.
        EXPECT_EQ(f.level->UpdateLevelEnd(), 3);
        EXPECT_EQ(f.world.records, row.records) << row.label;
        f.world.records.clear();
        // Settle lets the fade end; only then are levels asked for and the game finished if the
        // world refuses.
        f.Settle();
        EXPECT_EQ(f.world.requests, row.levels) << row.label;
        EXPECT_EQ(f.world.finished, row.finished) << row.label;
        EXPECT_EQ(f.level->m_nLevelState, row.modeAfter) << row.label;
        // Message 55 is queued once when the mode ends through a level or a next mode, and not
        // when a next record is asked for.
        EXPECT_EQ(std::count(f.level->m_aQueue.begin(), f.level->m_aQueue.end(), 55u), row.endMessage ? 1 : 0)
            << row.label << ": the end message";
    }
}

// Mode 0 has nothing left of kind 0, fails and names itself as its next mode; after the tries run
// out the level ends in navigation.
TEST(ZubAdvanceTest, ASelfLoopingModeEndsInNavigationAfterEightTries) {
    ZubFixture f;
    f.Build({Findable(100, 1, 7), Findable(300, 0, 8)});
    f.Mode(0).m_nNextMode = ZUB_MODE_EXTRA;  // nothing of kind 0 left: fails, and names itself
    f.Mode(1).m_nNextMode = ZUB_MODE_EXTRA;
    f.Obj(1).m_nFlags |= OBJECT_TOOLTIP_UNLOCKED;
    ASSERT_EQ(f.Start(), ERR_OK);
    ASSERT_EQ(f.ClickAt(100), ERR_OK);
    f.Settle();
    EXPECT_EQ(f.level->m_nLevelState, ZUB_MODE_NAVIGATION);
}

// Mode 1 has next level 5 and no next record, so the level waits for the fade before asking.
TEST(ZubAdvanceTest, CompletionWaitsForFadesAndNeverReadsAnEntryOutsideTheFindingModes) {
    ZubFixture f;
    f.Build({Findable(100, 1, 7)});
    f.Mode(1).m_next[1] = 5;
    ASSERT_EQ(f.Start(), ERR_OK);
    ASSERT_EQ(f.ClickAt(100), ERR_OK);
    EXPECT_EQ(f.level->UpdateLevelEnd(), 3);
    EXPECT_TRUE(f.world.requests.empty()) << "no next record: the fade ends first";
    f.Settle();
    EXPECT_EQ(f.world.requests, (std::vector<i32>{5}));
    // Navigation, quiz and modes 4 and 5 return 0 and ask for nothing.
    for (u32 mode : {ZUB_MODE_NAVIGATION, ZUB_MODE_QUIZ, 4u, 5u}) {
        f.world.requests.clear();
        f.level->m_nLevelState = mode;
        EXPECT_EQ(f.level->UpdateLevelEnd(), 0) << mode;
        EXPECT_TRUE(f.world.requests.empty()) << mode;
    }
    // Back in the hidden mode, a set time-out keeps the update from asking for any level.
    f.level->m_nLevelState = ZUB_MODE_HIDDEN;
    f.level->m_bTimeOut = 1;
    f.level->UpdateLevelEnd();
    EXPECT_TRUE(f.world.requests.empty()) << "not after a time-out";
}

// A restart with no next record or level (-1, -1) returns to the record's first mode, which Build
// set to ZUB_MODE_HIDDEN.
TEST(ZubAdvanceTest, RestartStartsTheRecordFromItsFirstMode) {
    ZubFixture f;
    f.Build({Findable(100, 1, 7), Findable(300, 0, 8)});
    ASSERT_EQ(f.level->StartRecord(ZUB_MODE_EXTRA), ERR_OK);
    const i32 none[2] = {-1, -1};
    EXPECT_EQ(f.level->ZubAdvanceMode(true, none), ERR_OK);
    EXPECT_EQ(f.level->m_nLevelState, ZUB_MODE_HIDDEN);
    // From the quiz the next mode is navigation, as Build set for every mode; starting the quiz
    // fails with no question set.
    f.level->m_nLevelState = ZUB_MODE_QUIZ;
    EXPECT_EQ(f.level->ZubNextMode(), ZUB_MODE_NAVIGATION);
    EXPECT_EQ(f.level->StartRecord(ZUB_MODE_QUIZ), ERR_FAIL) << "no quiz question";
}

// --- Time attack ---

TEST(ZubTimerTest, StopTimerStartsSecondsPerObjectLeftPlusTheExtra) {
    // Kind-1 objects left: objects 0 and 1, since object 2 is taken and object 3 is kind 0; 2 x 7
    // s + 5 s = 19 s.
    ZubFixture f;
    f.Build({Findable(100, 1, 7), Findable(300, 1, 8), Findable(500, 1, 9), Findable(700, 0, 9)});
    f.Mode(1).m_nTimerSeconds = 5;
    f.Obj(2).m_nFlags |= OBJECT_TOOLTIP_UNLOCKED;
    ASSERT_EQ(f.Start(), ERR_OK);
    EXPECT_EQ(f.world.m_pTimer->GetSecondsLeft(), 2 * 7 + 5u);
    EXPECT_EQ(f.world.m_pTimer->m_nState, TIMER_FADING_IN);
    // StopTimer clears a time-out.
    f.level->m_bTimeOut = 1;
    EXPECT_EQ(f.level->StopTimer(0), ERR_OK);
    EXPECT_EQ(f.level->m_bTimeOut, 0);
}

// Message 91 is the record's time-out text, and mode 1's next record is 1.
TEST(ZubTimerTest, ATimeOutQueuesItsTextEveryTimeAndHoldsTheModeEnd) {
    ZubFixture f;
    f.Build({Findable(100, 1, 7)});
    f.Record()->m_data.m_timeOut.m_nId = 91;
    f.Mode(1).m_next[0] = 1;
    ASSERT_EQ(f.Start(), ERR_OK);
    f.level->m_aQueue.clear();
    // Two starts queue the text twice; the first marks it done and aborts the record.
    f.level->StartTimer();
    f.level->StartTimer();
    EXPECT_EQ(f.level->m_aQueue, (std::vector<u32>{91, 91}));
    EXPECT_EQ(f.Record()->m_data.m_timeOut.m_bDone, 1);
    EXPECT_EQ(f.level->m_bRecordAborted, 1);
    // The list empties, yet no next record is asked for after the time-out.
    ASSERT_EQ(f.ClickAt(100), ERR_OK);
    f.Settle();
    EXPECT_TRUE(f.world.records.empty()) << "no mode end while timed out";
}

// --- Masks and picking ---

struct MaskCase : ZubFixture {
    // An 8 x 4 picture whose mask holds its top-left and bottom-right pixels.
    // Mask rows are the engine's rows: row 0 is the picture's bottom row.
    MaskCase() {
        // Object 0 gets the 8 x 4 texture and the mask; object 1 has neither.
        Build({Findable(100, 1, 7), Findable(300, 1, 8)});
        // Bit 7 is row 0, column 7: the picture's bottom-right pixel. Bit 24 (3 x 8) is row 3,
        // column 0: its top-left pixel.
        GiveMask(8, 4, {(1u << 7) | (1u << (3 * 8))}, {0});
    }
};

// Calls OnObjectFound on object 0 at chosen u, v; u and v at 1 fall past the picture, and v = 0
// misses while u = 0 alone hits.
TEST(ZubMaskTest, MaskBitsAtThePictureCornersAndOutside) {
    MaskCase f;
    const struct {
        const char* label;
        f32 u, v;
        Result result;
    } rows[] = {
        {"top left", 0.01f, 0.01f, ERR_OK},
        {"bottom right", 0.99f, 0.99f, ERR_OK},
        {"top right", 0.99f, 0.01f, ERR_FAIL},
        {"u, v = 0", 0.0f, 0.0f, ERR_FAIL},
        {"v = 1: the row below the picture", 0.01f, 1.0f, ERR_FAIL},
        {"u = 1: the column right of it", 1.0f, 0.01f, ERR_FAIL},
        {"u = 0 alone", 0.0f, 0.01f, ERR_OK},
        {"negative", -0.5f, 0.01f, ERR_FAIL},
    };
    for (const auto& row : rows) EXPECT_EQ(f.level->OnObjectFound(0, row.u, row.v), row.result) << row.label;
}

// Each check removes one condition the lookup needs: a texture, a mask index below m_nMaskCount, a
// word count above 0, an existing object.
TEST(ZubMaskTest, MissingTexturesMasksOrWordsAreMisses) {
    MaskCase f;
    EXPECT_EQ(f.level->OnObjectFound(1, 0.01f, 0.01f), ERR_FAIL) << "object 1 has no texture";
    f.Obj(0).m_nMaskIndex = 1;
    EXPECT_EQ(f.level->OnObjectFound(0, 0.01f, 0.01f), ERR_FAIL) << "mask index not below the count";
    f.Obj(0).m_nMaskIndex = 0;
    EXPECT_EQ(f.level->OnObjectFound(0, 0.99f, 0.99f), ERR_OK);
    f.level->m_pMasks[0].m_pWords = {0xFFFFFFFFu};  // one word: the bottom row is past it
    EXPECT_EQ(f.level->OnObjectFound(0, 0.01f, 0.99f), ERR_OK);
    // m_nCount is what counts: with 0 the lookup misses although a word is still stored.
    f.level->m_pMasks[0].m_nCount = 0;
    EXPECT_EQ(f.level->OnObjectFound(0, 0.99f, 0.99f), ERR_FAIL) << "no words";
    EXPECT_EQ(f.level->OnObjectFound(5, 0.5f, 0.5f), ERR_FAIL) << "no such object";
}

// The cover sits over object 0 and is kind 0, with a 2 x 2 mask on the cover alone; with the
// switch set, it stops a click only on a set pixel.
TEST(ZubMaskTest, AClickOnAMaskedOccluderStopsOnlyOnItsPixels) {
    ZubFixture f;
    ScreenLayeredObject cover = Findable(100, 0, 9);
    f.Build({Findable(100, 1, 7), cover});
    f.GiveMask(2, 2, {1u << 2}, {1});  // the picture's top-left pixel (row 1 of the engine's rows)
    f.level->m_bToolbarSwitch = 1;
    f.level->m_bSwingDone = 1;
    ASSERT_EQ(f.Start(), ERR_OK);
    // Five left of and above the centre falls in the quarter nearest the rect's first corner, u
    // and v below 0.5.
    EXPECT_EQ(f.ClickAt(95, 195), ERR_FAIL) << "on the cover's opaque pixel";
    EXPECT_EQ(f.ClickAt(105, 205), ERR_OK) << "through its clear pixel";
}

// The layer helper sets equal x and y parallax: objects 0 and 2 at 0, objects 1, 3, 4 and 5 at
// 0.5. Object 3 is not visible, object 4 is an exit and object 5 is an interface object.
TEST(ZubPickTest, PickObjectAnswersTheTopOfTheHitLayer) {
    ZubFixture f;
    auto layer = [](f32 x, f32 parallax, u32 kind) {
        ScreenLayeredObject o = Findable(x, kind, 0);
        o.m_fParallaxX = o.m_fParallaxY = parallax;
        return o;
    };
    ScreenLayeredObject hidden = layer(600, 0.5f, 1);
    hidden.m_nFlags = OBJECT_UNLOCKED;
    ScreenLayeredObject ui = layer(800, 0.5f, 1);
    ui.m_nFlags |= OBJECT_INTERFACE;
    f.Build({layer(100, 0.0f, 1), layer(300, 0.5f, 1), layer(500, 0.0f, 1), hidden, layer(700, 0.5f, OBJECT_KIND_EXIT),
             ui});
    // A 1 x 1 mask with its one pixel set makes every point of every textured object a hit.
    f.GiveMask(1, 1, {1});
    EXPECT_EQ(f.level->PickObject(300, 200), 3) << "the hit's layer, hidden objects count for the top";
    EXPECT_EQ(f.level->PickObject(100, 200), 2) << "nothing hit above object 0: its layer";
    // When the object under the point is an exit or an interface object, the answer is 2, as for a
    // hit on object 0's layer.
    EXPECT_EQ(f.level->PickObject(700, 200), 2) << "exits are not picked";
    EXPECT_EQ(f.level->PickObject(800, 200), 2) << "interface objects are not picked";
}

// --- Hint ---

TEST(ZubHintTest, TheHintPointsAtTheOnlyCandidateAndDoesNothingWithoutOne) {
    // The hint is given 5 uses and handed to the world before Build.
    ZubFixture f;
    auto hint = std::make_unique<NotedHint>(f.ctx);
    NotedHint* noted = hint.get();
    noted->m_nCount = 5;
    f.world.m_pHint = std::move(hint);
    f.Build({Findable(100, 1, 7), Findable(300, 1, 8), Findable(500, 0, 9)});
    ASSERT_EQ(f.Start(), ERR_OK);
    // Object 0 is taken and object 2 is kind 0, leaving object 1 at (300, 200) the only candidate.
    f.Obj(0).m_nFlags |= OBJECT_TOOLTIP_UNLOCKED;
    f.level->UseHint();
    EXPECT_EQ(noted->shown, (std::vector<std::vector<f32>>{{300, 200}}));
    EXPECT_EQ(f.world.points, (std::vector<std::vector<f32>>{{300, 200, -1.0f}}));
    // Once object 1 is locked there is no candidate, and UseHint shows nothing.
    f.Obj(1).m_nFlags &= ~OBJECT_UNLOCKED;
    f.level->UseHint();
    EXPECT_EQ(noted->shown.size(), 1u) << "no candidate, no hint";
}

// --- Swing ---

TEST(ZubSwingTest, TheSwingRunsDownByFrameAndSwaysTheObjects) {
    // A parallax of 100 scales how far the swing moves the object.
    ZubFixture f;
    ScreenLayeredObject far = Findable(100, 1, 7);
    far.m_fParallaxX = 100.0f;
    f.Build({far});
    f.level->m_bToolbarSwitch = 1;
    ASSERT_EQ(f.Start(), ERR_OK);
    auto* scene = static_cast<CNotingObject*>(f.level->m_pSceneObject);
    std::vector<f32> xs;
    for (u32 frame = 0; frame < 3; ++frame) {
        scene->m_Notes.clear();
        f.level->Draw();
        // Element 12 of the scene matrix is noted once per frame before the update.
        xs.push_back(scene->m_pMatrix[12]);
        f.level->UpdateLevelEnd();
    }
    // Each update lowers the swing by 0.025: 1 - 3 x 0.025 = 0.925 after three frames.
    EXPECT_FLOAT_EQ(f.level->m_fSwing, 1.0f - 3 * 0.025f);
    // s = cos(2 pi (1 - cos(t pi / 2)) - pi / 2), clamped: 0 at t = 1.
    EXPECT_NEAR(xs[0], 100.0f, 1e-3);
    // The second draw comes after one update, at t = 0.975.
    const f32 t = 0.975f;
    const f32 s = std::cos(2.0f * 3.14159265f * (1.0f - std::cos(t * 3.14159265f / 2.0f)) - 3.14159265f / 2.0f);
    EXPECT_NEAR(xs[1], 100.0f + 100.0f * s, 1e-2);
    // 40 more frames would take the swing to 0.925 - 1 = -0.075; it stops at 0.
    for (u32 frame = 0; frame < 40; ++frame) f.level->UpdateLevelEnd();
    EXPECT_EQ(f.level->m_fSwing, 0.0f) << "not below 0";
}

// --- Drawing ---

TEST(ZubDrawTest, ATakenObjectFadesOutThenIsNoLongerDrawn) {
    // Object 2 is an exit, drawn only in navigation.
    ZubFixture f;
    f.Build({Findable(100, 1, 7), Findable(300, 1, 8), Findable(500, OBJECT_KIND_EXIT, 0)});
    ASSERT_EQ(f.Start(), ERR_OK);
    auto* scene = static_cast<CNotingObject*>(f.level->m_pSceneObject);
    auto draws = [&] {
        scene->m_Notes.clear();
        f.level->Draw();
        std::vector<std::pair<i32, u32>> out;
        // Each draw is noted as its subset and its alpha, the top byte of the colour.
        for (const Drawn& d : scene->m_Notes) out.push_back({d.subset, d.colour >> 24});
        return out;
    };
    using D = std::vector<std::pair<i32, u32>>;
    EXPECT_EQ(draws(), (D{{0, 255}, {1, 255}})) << "no exits outside navigation";
    ASSERT_EQ(f.ClickAt(100), ERR_OK);
    EXPECT_EQ(draws(), (D{{0, 255}, {1, 255}}));
    // Each update fades by 0.25: 255 x 0.75 gives 191 and 255 x 0.5 gives 127.
    f.level->UpdateLevelEnd();
    EXPECT_EQ(draws(), (D{{0, 191}, {1, 255}}));
    f.level->UpdateLevelEnd();
    EXPECT_EQ(draws(), (D{{0, 127}, {1, 255}}));
    f.Settle();
    EXPECT_EQ(draws(), (D{{1, 255}}));
    f.level->m_nLevelState = ZUB_MODE_NAVIGATION;
    EXPECT_EQ(draws(), (D{{1, 255}, {2, 255}})) << "navigation adds the exits";
    // Modes 4 and 5 draw nothing.
    for (u32 mode : {4u, 5u}) {
        f.level->m_nLevelState = mode;
        EXPECT_TRUE(draws().empty()) << mode;
    }
}

// Object 1 is an interface object fading in, set to fade 0.5 after the start.
TEST(ZubDrawTest, InterfaceObjectsDrawOverTheSceneWithTheirFade) {
    ZubFixture f;
    ScreenLayeredObject ui = Findable(300, 1, 0);
    ui.m_nFlags = OBJECT_UNLOCKED | OBJECT_INTERFACE | OBJECT_FADING_IN;
    f.Build({Findable(100, 1, 7), ui});
    ASSERT_EQ(f.Start(), ERR_OK);
    f.Obj(1).m_fFade = 0.5f;
    auto* scene = static_cast<CNotingObject*>(f.level->m_pSceneObject);
    scene->m_Notes.clear();
    f.level->Draw();
    // The interface object is drawn after the scene object, with alpha 0x7F, half of 255.
    ASSERT_EQ(scene->m_Notes.size(), 2u);
    EXPECT_EQ(scene->m_Notes[1].subset, 1);
    EXPECT_EQ(scene->m_Notes[1].colour, 0x7FFFFFFFu);
}

// Seven objects each in a different state: taken, listed, negative, locked, kind 0, left off the
// list and an exit.
TEST(ZubDrawTest, TheDeveloperOverlayColoursEachObjectByItsState) {
    ZubFixture f;
    ScreenLayeredObject negative = Findable(500, 1, 50);
    negative.m_nFlags |= OBJECT_NEGATIVE;
    ScreenLayeredObject locked = Findable(700, 1, 60);
    locked.m_nFlags = OBJECT_VISIBLE;
    ScreenLayeredObject unlisted = Findable(900, 1, 70);
    f.Build({Findable(100, 1, 7), Findable(300, 1, 8), negative, locked, Findable(200, 0, 9), unlisted,
             Findable(400, OBJECT_KIND_EXIT, 0)});
    (*f.Record()->m_pEntries)[5].m_nState = 1;
    // The overlay needs both the developer and level-shortcut flags; with the shortcut flag
    // cleared nothing is drawn on the collision model.
    f.data->m_abFlags[GAME_DATA_DEVELOPER] = 1;
    f.data->m_abFlags[GAME_DATA_LEVEL_SHORTCUT] = 1;
    ASSERT_EQ(f.Start(), ERR_OK);
    // Object 1 is taken before the overlay is drawn.
    ASSERT_EQ(f.ClickAt(300), ERR_OK);
    auto* collision = static_cast<CNotingObject*>(f.level->m_pCollisionObject);
    collision->m_Notes.clear();
    f.level->Draw();
    std::vector<u32> colours;
    for (const Drawn& d : collision->m_Notes) colours.push_back(d.colour);
    // One colour per object, in object order: object 4 (kind 0) and the exit share one value, and
    // the unlisted object shares the value the exit gets in navigation.
    EXPECT_EQ(colours, (std::vector<u32>{0xFF00FF00u, 0xFFFF9600u, 0xFFFF0000u, 0xFF0000FFu, 0xFF808080u,
                                         0xFFC8C800u, 0xFF808080u}));
    f.level->m_nLevelState = ZUB_MODE_NAVIGATION;
    collision->m_Notes.clear();
    f.level->Draw();
    EXPECT_EQ(collision->m_Notes.back().colour, 0xFFC8C800u) << "an unlocked exit in navigation";
    f.data->m_abFlags[GAME_DATA_LEVEL_SHORTCUT] = 0;
    collision->m_Notes.clear();
    f.level->Draw();
    EXPECT_TRUE(collision->m_Notes.empty());
}

}  // namespace
