/*
 * Exercises three overlay screens built on the layered screen base: the menu scene, the countdown
 * timer and the labels screen. Each screen is fed release data through ReadFrom, first a screen
 * part and then the part of its own kind. Its scene object is then created by hand and marked
 * loaded, so the draw methods run without model files. Draws are recorded on the scene object, and
 * the tests compare each draw's subset, the origin and x scale of its matrix, and its colour.
 * Timer tests drive the state machine directly and round-trip its saved block; label tests run
 * inside a game world that has menus.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "Kestrune/interface/Menus.h"
#include "Kestrune/screens/ScreenLayeredLabels.h"
#include "Kestrune/screens/ScreenLayeredMenu.h"
#include "Kestrune/screens/ScreenLayeredTimer.h"
#include "Kestrune/world/KestruneWorld.h"
#include "ScreenTestKit.h"
#include "VaskUtils/Parameters.h"
#include "VaskUtils/UtilsString.h"

using namespace overlaytest;

namespace {

// The string is taken by value, so the stream reads from a buffer that lives for the whole call. A
// stream that fails to open gives ERR_FAIL before the screen sees any bytes.
Result ReadFrom(ScreenLayeredBase& screen, std::string bytes) {
    CStream_Static stream(STREAM_READ, bytes.data(), static_cast<u32>(bytes.size()));
    if (Failed(stream.Open())) return ERR_FAIL;
    return screen.ReadReleaseData(&stream);
}

// A menu scene over the objects and records, its scene model one subset per
// object, as if its models had loaded.
std::unique_ptr<CScreenLayeredMenu> MakeMenu(ScreenWorld& w, const std::vector<ScreenLayeredObject>& objects,
                                             const MenuScenePart& records) {
    // A failed Init or read is only reported by the expectations; the menu is still returned, so
    // every caller releases it either way.
    auto menu = std::make_unique<CScreenLayeredMenu>(w.ctx, 0);
    EXPECT_EQ(menu->Init(), ERR_OK);
    const std::string body =
        PartBytes(Part(objects), false) +
        vasktest::StreamBytes([&](CStream* s) { return Succeeded(WriteMenuScenePart(s, records)); });
    EXPECT_EQ(ReadFrom(*menu, body), ERR_OK);
    const u32 n = static_cast<u32>(objects.size());
    // Create takes subsets, vertices and indices, as the Create(2, 8, 12) in BuildSharedQuads
    // shows. Each object therefore gets one subset of three vertices and three indices. With no
    // objects, nothing is created.
    if (n) menu->m_pSceneObject->Create(n, 3 * n, 3 * n);
    // Setting the loaded flag lets the draw methods run on the hand-made scene object without
    // loading model files.
    menu->m_bModelLoaded = 1;
    return menu;
}

// Fills the record in its field order: object index, the two group bytes, a value-initialised
// member, then the zoom factor and the two parallax factors. Both groups default to 0.
MenuLayerRecord Layer(u32 object, f32 zoomFactor, f32 parallaxX, f32 parallaxY, u8 groupA = 0, u8 groupB = 0) {
    return {object, groupA, groupB, {}, zoomFactor, parallaxX, parallaxY};
}

TEST(MenuSceneTest, ZoomAndOffsetMoveEachLayerByItsOwnFactors) {
    ScreenWorld w;
    MenuScenePart records;
    // Layer i is not object i, so that each layer's own object is what moves.
    records.m_aLayers = {Layer(2, 0.0f, 0.0f, 0.0f), Layer(0, 1.0f, 0.0f, 0.0f), Layer(1, 0.5f, 1.0f, 2.0f)};
    // Layer 0 draws object 2 at (500, 600), layer 1 draws object 0 at (100, 200) and layer 2 draws
    // object 1 at (300, 400).
    auto menu = MakeMenu(w, {Object(100, 200), Object(300, 400), Object(500, 600)}, records);
    // Only the second case uses this offset; the first passes a null offset, and the loop
    // substitutes the zero vector.
    const f32 offset[3] = {0.5f, -0.25f, 0.0f};
    const struct {
        const char* label;
        f32 zoom;
        const f32* offset;
        std::vector<std::vector<f32>> origins;  // per draw
        std::vector<f32> scales;                // x scale per draw
    } cases[] = {
        {"zoom 0 at rest: every layer at its base", 0.0f, nullptr,
         {{500, 600, 0}, {100, 200, 0}, {300, 400, 0}}, {1, 1, 1}},
        // Scale s applies to the position divided by s: the base stays, the offset moves.
        {"zoom 1 and an offset", 1.0f, offset, {{500, 600, 0}, {100, 200, 0}, {300 + 0.5f * 1.5f, 400 - 0.5f * 1.5f, 0}},
         {1, 2, 1.5f}},
    };
    // Worked case: layer 2 at zoom 1 has scale 1 + 1 × 0.5 = 1.5. Its offset times parallax is
    // (0.5 × 1, -0.25 × 2) = (0.5, -0.5), and scaled by 1.5 that gives the expected (300.75,
    // 399.25). Layers with parallax 0 keep their base whatever the zoom.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const f32 rest[3] = {};
        // Draws accumulate on the scene object, so each case clears them to see only its own
        // three.
        DrawsOf(menu->m_pSceneObject).clear();
        EXPECT_EQ(menu->DrawLayers(c.offset ? c.offset : rest, c.zoom, false, false), ERR_OK);
        const auto& draws = DrawsOf(menu->m_pSceneObject);
        ASSERT_EQ(draws.size(), 3u);
        // Draws come in layer order, so draw i shows the object named by layer i.
        const i32 subsets[] = {2, 0, 1};
        for (u32 i = 0; i < 3; ++i) {
            EXPECT_EQ(draws[i].subset, subsets[i]);
            for (u32 a = 0; a < 3; ++a) EXPECT_NEAR(Origin(draws[i])[a], c.origins[i][a], 1e-3f) << i << " " << a;
            EXPECT_FLOAT_EQ(draws[i].matrix[0], c.scales[i]);
            // Every draw here carries the full colour word 0xFFFFFFFF.
            EXPECT_EQ(draws[i].colour, 0xFFFFFFFFu);
        }
    }
    menu->Release();
}

TEST(MenuSceneTest, TransitionsRunZoomInFrom0To1AndZoomOutFrom2To1) {
    ScreenWorld w;
    MenuScenePart records;
    // The second layer's group A byte is 1, and the single draw checked below shows that the
    // transitions leave it out.
    records.m_aLayers = {Layer(0, 1.0f, 0.0f, 0.0f), Layer(1, 1.0f, 0.0f, 0.0f, 1, 0)};
    auto menu = MakeMenu(w, {Object(0, 0), Object(0, 0)}, records);
    const struct {
        const char* label;
        f32 t;
        // A pointer to member lets one loop run both DrawZoomIn and DrawZoomOut.
        void (CScreenLayeredMenu::*draw)();
        f32 scale;  // 1 + zoom
    } cases[] = {
        {"zoom in at 0", 0.0f, &CScreenLayeredMenu::DrawZoomIn, 1.0f},
        {"zoom in at 1", 1.0f, &CScreenLayeredMenu::DrawZoomIn, 2.0f},
        {"zoom out at 0", 0.0f, &CScreenLayeredMenu::DrawZoomOut, 3.0f},
        {"zoom out at 1", 1.0f, &CScreenLayeredMenu::DrawZoomOut, 2.0f},
    };
    // With zoom factor 1 the x scale is 1 + zoom. Zoom in takes zoom from 0 to 1 as t goes from 0
    // to 1 (scale 1 to 2); zoom out takes it from 2 down to 1 (scale 3 to 2).
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // The zoom draws read the transition position from this field.
        menu->m_fProgress = c.t;
        DrawsOf(menu->m_pSceneObject).clear();
        (menu.get()->*c.draw)();
        const auto& draws = DrawsOf(menu->m_pSceneObject);
        ASSERT_EQ(draws.size(), 1u) << "group A is left out";
        EXPECT_EQ(draws[0].subset, 0);
        EXPECT_FLOAT_EQ(draws[0].matrix[0], c.scale);
    }
    // The steps report once past 1.0 and start again.
    menu->ResetTransition();
    u32 frames = 0;
    while (!menu->StepTransitionFast()) ++frames;
    EXPECT_EQ(frames, 2u) << "0.5, 1.0, then past it";
    EXPECT_EQ(menu->m_fProgress, 0.0f);
    menu->Release();
}

TEST(MenuSceneTest, PanEndsOnTheVectorThatTheStateSets) {
    ScreenWorld w;
    MenuScenePart records;
    // Zoom factor 0 keeps the scale at 1, and parallax 1 on both axes makes the pan move the layer
    // one for one.
    records.m_aLayers = {Layer(0, 0.0f, 1.0f, 1.0f)};
    auto menu = MakeMenu(w, {Object(100, 100)}, records);
    menu->m_fProgress = 1.0f;
    menu->DrawPan();
    EXPECT_EQ(Origin(DrawsOf(menu->m_pSceneObject).back()), (std::vector<f32>{100, 100, 0})) << "no pan set: at rest";
    const f32 pan[3] = {0.5f, -1.0f, 0.0f};
    // At progress 1 the pan is complete, so the origin is the base plus the whole vector: (100 +
    // 0.5, 100 - 1).
    menu->SetPanVector(pan);
    menu->DrawPan();
    EXPECT_EQ(Origin(DrawsOf(menu->m_pSceneObject).back()), (std::vector<f32>{100.5f, 99.0f, 0}));
    menu->Release();
}

TEST(MenuSceneTest, ADivisorOf0SkipsTheLayerAndFixedRecordsStandAtTheirBase) {
    ScreenWorld w;
    MenuScenePart records;
    // At zoom 1 the first layer's divisor 1 + 1 × (-1) is exactly 0. Adding 1e-9f to -1.0f stays
    // within f32 rounding of -1, so the second divisor is 0 or next to it.
    records.m_aLayers = {Layer(0, -1.0f, 0.0f, 0.0f), Layer(1, -1.0f + 1e-9f, 0.0f, 0.0f)};
    // A fixed record names only an object, which is drawn at that object's base whatever the zoom.
    MenuFixedRecord fixed;
    fixed.m_nObject = 2;
    records.m_aFixed = {fixed};
    auto menu = MakeMenu(w, {Object(10, 10), Object(20, 20), Object(300, 400)}, records);
    const f32 rest[3] = {};
    EXPECT_EQ(menu->DrawLayers(rest, 1.0f, false, false), ERR_OK);
    const auto& draws = DrawsOf(menu->m_pSceneObject);
    ASSERT_EQ(draws.size(), 1u) << "both layers divide by (next to) 0";
    EXPECT_EQ(draws[0].subset, 2);
    EXPECT_EQ(Origin(draws[0]), (std::vector<f32>{300, 400, 0})) << "translated by its base position only";
    menu->Release();
}

TEST(MenuSceneTest, NoRecordsReadAndDrawNothing) {
    ScreenWorld w;
    // An empty MenuScenePart writes no layer and no fixed records; reading it succeeds, and
    // DrawAtViewPosition then issues no draws.
    auto menu = MakeMenu(w, {Object(0, 0)}, MenuScenePart{});
    EXPECT_TRUE(menu->m_aLayers.empty());
    EXPECT_TRUE(menu->m_aFixed.empty());
    menu->DrawAtViewPosition(false, false);
    EXPECT_TRUE(DrawsOf(menu->m_pSceneObject).empty());
    menu->Release();
}

TEST(MenuSceneTest, ARecordNamingAMissingObjectIsRefused) {
    ScreenWorld w;
    CScreenLayeredMenu menu(w.ctx, 0);
    ASSERT_EQ(menu.Init(), ERR_OK);
    MenuScenePart records;
    // Layer 1 names object 1, but the screen part holds only object 0, so the read checks the
    // index against the object count and fails.
    records.m_aLayers = {Layer(1, 0.0f, 0.0f, 0.0f)};
    const std::string body = PartBytes(Part({Object(0, 0)}), false) +
                             vasktest::StreamBytes([&](CStream* s) { return Succeeded(WriteMenuScenePart(s, records)); });
    EXPECT_EQ(ReadFrom(menu, body), ERR_FAIL);
    menu.Release();
}

// One subset of two triangles over four vertices (two shared), the quad of
// the rectangle, and a plain quad after it.
void BuildSharedQuads(C3DObject* scene, const f32* rect) {
    // Creates two subsets, eight vertices and twelve indices. Subset 0 spans vertices 0 to 3 and
    // indices 0 to 5; subset 1 spans vertices 4 to 7 and indices 6 to 11; each holds two
    // triangles.
    scene->Create(2, 8, 12);
    // The vertex and index writes sit inside the scoped lock, which unlocks when the function
    // returns.
    memrender::ScopedLock lock(scene);
    scene->SetSubsetRecord(0, 0, 4, 0, 6, 2, PRIMITIVE_TRIANGLE_LIST, CULL_NONE, -1);
    scene->SetSubsetRecord(1, 4, 4, 6, 6, 2, PRIMITIVE_TRIANGLE_LIST, CULL_NONE, -1);
    const u32 indices[6] = {0, 1, 2, 1, 3, 2};
    // Both subsets carry the same six indices, (0, 1, 2) and (1, 3, 2), the two triangles of a
    // quad that share corners 1 and 2.
    for (u32 k = 0; k < 12; ++k) scene->SetIndex(k, indices[k % 6]);
    // The corners run (left, top), (right, top), (left, bottom), (right, bottom), with rect[1] as
    // the top. Both subsets get the same four corners.
    const f32 corners[4][2] = {{rect[0], rect[1]}, {rect[2], rect[1]}, {rect[0], rect[3]}, {rect[2], rect[3]}};
    for (u32 v = 0; v < 8; ++v) {
        scene->SetVertex(v, corners[v % 4][0], corners[v % 4][1], 0.0f, 0xFFFFFFFFu, 0, 0, 0, 0, 0, 0);
    }
}

TEST(MenuSceneTest, WideGroupBLayersAreFittedOnceAndMovedByTheirBottom) {
    // Wide group B layers are fitted to 1.05 display widths, 1.05 × 1024 = 1075.2. In these cases
    // the factor f is 1075.2 / width for the wide layer, 1 at exactly that width, and 0 marks an
    // untouched layer. For width 2048, f = 0.525: x scales by 0.525 and y becomes (y - 0.525 × 20)
    // × 0.525, so the bottom at 20 lands at 4.9875.
    const f32 exact = 1.05f * 1024.0f;
    const struct {
        const char* label;
        f32 right;
        f32 f;
    } cases[] = {
        {"twice the display: shrunk to 1.05 widths", 2048.0f, 1.05f * 1024.0f / 2048.0f},
        {"exactly 1.05 widths: kept size, still moved", exact, 1.0f},
        {"the display's width: untouched", 1024.0f, 0.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        ScreenWorld w;
        // y grows downwards: the bottom is the fourth value, the largest y.
        const std::vector<f32> rect = {0.0f, -100.0f, c.right, 20.0f};
        MenuScenePart records;
        // Layer 0 sets group B on object 0 (subset 0, vertices 0 to 3). Layer 1 is plain, and its
        // vertices 4 to 7 must keep their corners.
        records.m_aLayers = {Layer(0, 0.0f, 0.0f, 0.0f, 0, 1), Layer(1, 0.0f, 0.0f, 0.0f)};
        auto menu = MakeMenu(w, {Object(0, 768, rect), Object(0, 0, rect)}, records);
        // Rebuilds the scene object that MakeMenu created, so the fit works on known vertex
        // positions.
        BuildSharedQuads(menu->m_pSceneObject, rect.data());
        // An access outside Lock and Unlock fails the test.
        menu->ComputeScales();
        menu->FitWideLayers();
        // The cast to the memory renderer's object exposes its vertex array for direct reads.
        const auto& vertices = static_cast<memrender::CMemoryObject*>(menu->m_pSceneObject)->m_Vertices;
        const f32 corners[4][2] = {{0, -100}, {c.right, -100}, {0, 20}, {c.right, 20}};
        for (u32 v = 0; v < 4; ++v) {
            // A factor of 0 means untouched. Otherwise x scales by f, and y is first moved up by f
            // times the bottom (20) and then scaled.
            const f32 x = c.f ? corners[v][0] * c.f : corners[v][0];
            const f32 y = c.f ? (corners[v][1] - c.f * 20.0f) * c.f : corners[v][1];
            EXPECT_FLOAT_EQ(vertices[v].position[0], x) << v;
            EXPECT_FLOAT_EQ(vertices[v].position[1], y) << v;
            EXPECT_FLOAT_EQ(vertices[4 + v].position[0], corners[v][0]) << "not group B";
            EXPECT_FLOAT_EQ(vertices[4 + v].position[1], corners[v][1]);
        }
        menu->Release();
    }
}

TEST(TimerTest, StartFadesInAndTheCountdownRunsOnlyWhileShown) {
    ScreenWorld w;
    ScreenLayeredTimer timer(w.ctx, 0);
    // Start(90) sets 90 × 30 = 2700 frames, so one second of time is 30 frame units.
    timer.Start(90);
    EXPECT_EQ(timer.m_fFramesLeft, 2700.0f);
    EXPECT_EQ(timer.m_nState, u32(TIMER_FADING_IN));
    // The fade-in takes more than 100 frame units; after 99 updates it is still fading in, and
    // each update has returned 0.
    for (u32 i = 0; i < 99; ++i) EXPECT_EQ(timer.UpdateTimer(), 0u);
    EXPECT_EQ(timer.m_nState, u32(TIMER_FADING_IN));
    timer.UpdateTimer();
    timer.UpdateTimer();
    EXPECT_EQ(timer.m_nState, u32(TIMER_SHOWN)) << "shown after more than 100 frame units";
    EXPECT_EQ(timer.m_fAlpha, 1.0f);
    // 101 updates, the fade-in ones included, took the count from 2700 to 2599.
    EXPECT_EQ(timer.m_fFramesLeft, 2700.0f - 101.0f);
    // AddTime(10) adds 10 × 30 = 300 frames and leaves the state as it was.
    timer.AddTime(10);
    EXPECT_EQ(timer.m_fFramesLeft, 2599.0f + 300.0f);
    EXPECT_EQ(timer.m_nState, u32(TIMER_SHOWN));

    // With half a frame left, the next update reports TIMER_EXPIRED and clamps the count at 0
    // instead of going negative.
    timer.m_fFramesLeft = 0.5f;
    EXPECT_EQ(timer.UpdateTimer(), TIMER_EXPIRED);
    EXPECT_EQ(timer.m_fFramesLeft, 0.0f);
    char16_t text[16];
    ScreenLayeredTimer::FormatTime(timer.GetSecondsLeft(), text, 16);
    EXPECT_EQ(std::u16string(text), u"00:00");
    EXPECT_EQ(timer.UpdateTimer(), TIMER_EXPIRED) << "it keeps reporting while shown";

    // Stop moves the timer to fading out; a second Stop keeps both the state and the fade
    // progress.
    timer.Stop();
    EXPECT_EQ(timer.m_nState, u32(TIMER_FADING_OUT));
    timer.m_fProgress = 0.5f;
    timer.Stop();
    EXPECT_EQ(timer.m_nState, u32(TIMER_FADING_OUT)) << "a second Stop changes nothing";
    EXPECT_EQ(timer.m_fProgress, 0.5f);
    // While fading out, the update returns 0 and leaves the frame count alone.
    timer.m_fFramesLeft = 60.0f;
    EXPECT_EQ(timer.UpdateTimer(), 0u);
    EXPECT_EQ(timer.m_fFramesLeft, 60.0f) << "no countdown while fading out";
    // Restarting during a fade-out derives the fade-in progress from the fade-out's current
    // progress instead of resetting it to 0.
    timer.Start(5);
    EXPECT_EQ(timer.m_nState, u32(TIMER_FADING_IN));
    EXPECT_FLOAT_EQ(timer.m_fProgress, 0.4f) << "fades in again from where it was";
}

TEST(TimerTest, TimeTextIsMinutesAndSecondsOfTheLow16Bits) {
    const struct {
        u32 seconds;
        const char16_t* text;
    } cases[] = {{0, u"00:00"}, {3599, u"59:59"}, {3600, u"60:00"}, {65536 + 61, u"01:01"}};
    for (const auto& c : cases) {
        char16_t text[16];
        ScreenLayeredTimer::FormatTime(c.seconds, text, 16);
        EXPECT_EQ(std::u16string(text), c.text) << c.seconds;
    }
}

TEST(TimerTest, StateRoundTripsAndLoadsBackInRange) {
    ScreenWorld w;
    ScreenLayeredTimer saved(w.ctx, 0);
    saved.m_fProgress = 0.25f;
    saved.m_nState = TIMER_FADING_IN;
    saved.m_fFramesLeft = 123.5f;
    std::string bytes = vasktest::StreamBytes([&](CStream* s) { return Succeeded(saved.SaveState(s)); });
    ScreenLayeredTimer loaded(w.ctx, 0);
    {
        CStream_Static stream(STREAM_READ, bytes.data(), static_cast<u32>(bytes.size()));
        ASSERT_EQ(stream.Open(), ERR_OK);
        ASSERT_EQ(loaded.LoadState(&stream, 0), ERR_OK);
    }
    EXPECT_EQ(loaded.m_fProgress, 0.25f);
    EXPECT_EQ(loaded.m_nState, u32(TIMER_FADING_IN));
    EXPECT_EQ(loaded.m_fFramesLeft, 123.5f);

    // The timer's own block is its last 12 bytes: progress f32, state u32 and frames f32. base
    // keeps everything before it, so each case swaps only that block.
    const std::string base = bytes.substr(0, bytes.size() - 12);
    auto block = [&](f32 progress, u32 state, f32 frames) {
        return base + vasktest::StreamBytes([&](CStream* s) {
                   return Succeeded(WriteTimerState(s, TimerState{progress, state, frames}));
               });
    };
    // Loading brings values into range. A state above 3 is clamped to 3, and negative, NaN or
    // infinite frame counts become 0. A stream one byte short fails.
    const struct {
        const char* label;
        std::string bytes;
        Result result;
        u32 state;
        f32 frames;
    } cases[] = {
        {"a state above 3", block(0.5f, 9, 10.0f), ERR_OK, 3, 10.0f},
        {"negative frames", block(0.5f, 0, -4.0f), ERR_OK, 0, 0.0f},
        {"frames not a number", block(0.5f, 1, std::numeric_limits<f32>::quiet_NaN()), ERR_OK, 1, 0.0f},
        {"infinite frames", block(0.5f, 1, std::numeric_limits<f32>::infinity()), ERR_OK, 1, 0.0f},
        {"cut short", bytes.substr(0, bytes.size() - 1), ERR_FAIL, 0, 0.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        ScreenLayeredTimer t(w.ctx, 0);
        // Copied into a non-const string so that data() gives the stream a writable buffer.
        std::string b = c.bytes;
        CStream_Static stream(STREAM_READ, b.data(), static_cast<u32>(b.size()));
        ASSERT_EQ(stream.Open(), ERR_OK);
        EXPECT_EQ(t.LoadState(&stream, 0), c.result);
        // Only successful loads have their values checked.
        if (c.result != ERR_OK) continue;
        EXPECT_EQ(t.m_nState, c.state);
        EXPECT_EQ(t.m_fFramesLeft, c.frames);
    }
}

TEST(TimerTest, ReleaseDataWithRecordsIsRefused) {
    ScreenWorld w;
    const struct {
        const char* label;
        u32 records;
        Result result;
    } cases[] = {{"no records", 0, ERR_OK}, {"one record", 1, ERR_FAIL}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        ScreenLayeredTimer timer(w.ctx, 0);
        ASSERT_EQ(timer.Init(), ERR_OK);
        ScreenPart part = Part({Object(1, 2)}, c.records, false);
        const std::string body =
            PartBytes(part, false) +
            vasktest::StreamBytes([&](CStream* s) { return Succeeded(WriteTimerPart(s, TimerPart{5, 6, 0, 16})); });
        EXPECT_EQ(ReadFrom(timer, body), c.result);
        if (c.result == ERR_OK) {
            EXPECT_EQ(timer.m_vText[0], 5.0f);
            EXPECT_EQ(timer.m_fTextSize, 16.0f);
        }
        timer.Release();
    }
}

// Labels in a game world whose menus keep their close button where their
// layout puts it without a key (y 688).
class LabelsTest : public ::testing::Test {
protected:
    // The game parameters hold only a MENU_DIALOG section and the overlay view is identity. The
    // menus' nav button 0 at y 688 is where the band height is measured from.
    void SetUp() override {
        ctx->m_pParamsGame = &params;
        renderer.math.MatrixIdentity(world.GetGameData()->m_mOverlayView);
        world.m_pMenuDialog = std::make_unique<CMenus>(ctx);
        world.m_pMenuDialog->m_aNavButtons[0].y = 688.0f;
    }
    // The labels are released before the menus and parameters they were built against are removed.
    void TearDown() override {
        if (labels) labels->Release();
        world.m_pMenuDialog.reset();
        ctx->m_pParamsGame = nullptr;
    }
    // Objects 0 to 5 at x = 100 i, y = 500; labels of the given kinds on objects 0 to 4.
    Result Make(const std::vector<LabelRecord>& records, u32 recordCount = 1, bool present = true) {
        labels = std::make_unique<ScreenLayeredLabels>(ctx, 0);
        if (Failed(labels->Init())) return ERR_FAIL;
        std::vector<ScreenLayeredObject> objects;
        for (u32 i = 0; i < 6; ++i) objects.push_back(Object(100.0f * i, 500.0f));
        ScreenPart part = Part(objects, recordCount, present);
        // With a table present, entry 0 of record 0 lists object 5, which is then drawn as the
        // companion of label 0.
        if (recordCount && present) (*part.m_aRecordTables[0])[0].m_aList = {5};
        const std::string body = PartBytes(part, true) + vasktest::StreamBytes([&](CStream* s) {
                                     return Succeeded(WriteLabelsPart(s, records));
                                 });
        const Result r = ReadFrom(*labels, body);
        // The scene object is created and the group matrices computed whatever the read returned;
        // the read's result is returned last.
        labels->m_pSceneObject->Create(6, 18, 18);
        labels->m_bModelLoaded = 1;
        labels->ComputeGroupMatrices();
        return r;
    }
    std::vector<Draw> DrawOnce(i32 label, f32 t) {
        // Clearing first leaves only this label's draws in the result.
        DrawsOf(labels->m_pSceneObject).clear();
        labels->DrawLabel(label, t);
        return DrawsOf(labels->m_pSceneObject);
    }

    // Members are initialised in declaration order: renderer and ctx use world, and params uses
    // text, so each follows what it reads.
    CKestruneWorld world;
    RecordingGameRenderer renderer{world};
    WorldContext* ctx = world.m_pContext;
    std::string text = "[MENU_DIALOG]\n";
    CParameters_Static params{text.data(), static_cast<u32>(text.size())};
    std::unique_ptr<ScreenLayeredLabels> labels;
};

TEST_F(LabelsTest, SpeakersSlideInFromTheirSideAndTheOthersStandStill) {
    // Each record puts a label of kind k on object k, with 120 as its third value. Kinds 1 and 3
    // slide; kinds 0, 2 and 4 do not.
    ASSERT_EQ(Make({{0, 0, 120, 0, 0, 0, 0}, {1, 0, 120, 0, 0, 0, 1}, {2, 0, 120, 0, 0, 0, 2},
                    {3, 0, 120, 0, 0, 0, 3}, {4, 0, 120, 0, 0, 0, 4}}),
               ERR_OK);
    const struct {
        i32 label;
        f32 t;
        f32 x;
    } cases[] = {
        {1, 0.0f, 100 - 120}, {1, 0.5f, 100 - 60}, {1, 1.0f, 100},   // from the left
        {3, 0.0f, 300 + 120}, {3, 0.5f, 300 + 60}, {3, 1.0f, 300},   // mirrored
        {0, 0.0f, 0},         {2, 0.0f, 200},      {4, 0.5f, 400},   // static
    };
    // Kind 1 starts 120 to the left of its object and closes the gap linearly, so at t = 0.5 it is
    // at 100 - 120 × 0.5 = 40. Kind 3 mirrors this from the right.
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "label " << c.label << " at " << c.t);
        const auto draws = DrawOnce(c.label, c.t);
        ASSERT_FALSE(draws.empty());
        EXPECT_EQ(draws[0].subset, c.label);
        EXPECT_FLOAT_EQ(Origin(draws[0])[0], c.x);
        EXPECT_FLOAT_EQ(Origin(draws[0])[1], 500.0f);
    }
}

TEST_F(LabelsTest, TheBandRaisesTheLabelAndShowsBelowIt) {
    // Label 0's record has 1 as its second value and label 1's has 0; both hold 600 as the fifth
    // value, which GetLabelPosition returns as y. The band height 768 - 688 = 80 raises only label
    // 0, to 520.
    ASSERT_EQ(Make({{0, 1, 0, 50, 600, 0, 0}, {1, 0, 0, 50, 600, 0, 0}}), ERR_OK);
    EXPECT_EQ(labels->m_fBandHeight, 80.0f) << "768 - 688";
    f32 position[3];
    ASSERT_EQ(labels->GetLabelPosition(position, 0), ERR_OK);
    EXPECT_EQ(position[1], 600.0f - 80.0f);
    ASSERT_EQ(labels->GetLabelPosition(position, 1), ERR_OK);
    EXPECT_EQ(position[1], 600.0f);
    const auto draws = DrawOnce(0, 1.0f);
    ASSERT_GE(draws.size(), 1u);
    // Drawn at t = 1, label 0 stands 2 × 80 = 160 above its object's y of 500.
    EXPECT_FLOAT_EQ(Origin(draws[0])[1], 500.0f - 160.0f);
    ASSERT_EQ(DrawsOf(labels->m_pBand).size(), 2u) << "with the label and with its companion";
    // Reading a vertex needs the band locked.
    memrender::ScopedLock lock(labels->m_pBand);
    f32 top[3];
    labels->m_pBand->GetVertexPosition(top, 0);
    EXPECT_EQ(top[1], 768.0f - 160.0f) << "twice the band height high";
}

TEST_F(LabelsTest, TheBandReachesUpToWhereTheMenusPutTheirCloseButton) {
    // The band is 768 minus the close button's y, floored at 0: 600 gives 168 and 800 gives 0.
    // Without menus the band is 0.
    const struct {
        const char* label;
        bool menus;
        f32 closeY;
        f32 band;
    } cases[] = {
        {"the menus' own place", true, 688.0f, 80.0f},
        {"a button placed higher", true, 600.0f, 168.0f},
        {"a button below the screen", true, 800.0f, 0.0f},
        {"no menus: no band", false, 0.0f, 0.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // Each case builds its labels again, releasing the previous ones first.
        if (labels) labels->Release();
        if (c.menus) {
            if (!world.m_pMenuDialog) world.m_pMenuDialog = std::make_unique<CMenus>(ctx);
            world.m_pMenuDialog->m_aNavButtons[0].y = c.closeY;
        } else {
            world.m_pMenuDialog.reset();
        }
        ASSERT_EQ(Make({{0, 1, 0, 50, 600, 0, 0}}), ERR_OK);
        EXPECT_EQ(labels->m_fBandHeight, c.band);
    }
}

TEST_F(LabelsTest, CompanionsComeFromRecord0OnlyWhenItHasATable) {
    // The companion list comes from record 0's table; with no records, or with no table, only the
    // label itself is drawn.
    const std::vector<LabelRecord> one = {{0, 0, 0, 0, 0, 0, 0}};
    const struct {
        const char* label;
        u32 records;
        bool present;
        std::vector<i32> subsets;
    } cases[] = {
        {"record 0 lists object 5", 1, true, {0, 5}},
        {"no records", 0, false, {0}},
        {"record 0 without table", 1, false, {0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        if (labels) labels->Release();
        ASSERT_EQ(Make(one, c.records, c.present), ERR_OK);
        std::vector<i32> subsets;
        for (const Draw& d : DrawOnce(0, 1.0f)) subsets.push_back(d.subset);
        EXPECT_EQ(subsets, c.subsets);
    }
}

TEST_F(LabelsTest, NoLabelBeyondTheCountAndBadRecordsAreRefused) {
    // An empty record list gives a label count of 0, so both label 0 and label -1 draw nothing.
    ASSERT_EQ(Make({}), ERR_OK);
    EXPECT_TRUE(DrawOnce(0, 1.0f).empty()) << "a count of 0 draws nothing";
    EXPECT_TRUE(DrawOnce(-1, 1.0f).empty());
    // Filled with 7 so that a failed lookup can be seen to leave the output as it was.
    f32 position[3] = {7, 7, 7};
    EXPECT_EQ(labels->GetLabelPosition(position, 0), ERR_FAIL) << "no label";
    EXPECT_EQ(position[0], 7.0f);
    labels->Release();
    // The seventh value is the kind, and 5 is out of range. In the next record the first value is
    // the object, and 6 is past objects 0 to 5.
    EXPECT_EQ(Make({{0, 0, 0, 0, 0, 0, 5}}), ERR_FAIL) << "kind above 4";
    labels->Release();
    EXPECT_EQ(Make({{6, 0, 0, 0, 0, 0, 1}}), ERR_FAIL) << "object beyond the screen's";
}

}  // namespace
