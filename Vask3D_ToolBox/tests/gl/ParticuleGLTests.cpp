// Sprite particles as OpenGL draws them through their emitter's shared
// object: at their position (or their parent's), tinted, faded and grown.
#include "ToolBoxGLKit.h"
#include "Vask3D_ToolBox/Particule.h"
#include "Vask3D_ToolBox/ParticuleEmitter.h"

using namespace toolboxgl;

namespace {

constexpr u32 kSprite = 0xFF40C0FFu;

// The emitter's shared object holds one image: a 64 x 64 virtual quad
// centred on the particle, which the window shows as 32 x 32 pixels.
class ParticuleGL : public ToolBoxGLTest {
protected:
    void SetUp() override {
        ToolBoxGLTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        C3DObject* o = engine->CreateObject(
            OBJECT_SCREEN | OBJECT_INDEX16 | OBJECT_DYNAMIC,
            RENDER_TINT | RENDER_TEXTURE | RENDER_STATE_BLOCK | RENDER_COLOR_MATERIAL | RENDER_ALPHA | RENDER_LIGHTS);
        ASSERT_NE(o, nullptr);
        emitter.m_pObject = o;
        ASSERT_EQ(o->Create(1, 4, 4), ERR_OK);
        o->Lock();
        const f32 corners[4][2] = {{-32, -32}, {32, -32}, {-32, 32}, {32, 32}};
        for (u32 i = 0; i < 4; ++i) {
            o->SetVertex(i, corners[i][0], corners[i][1], 0, 0xFFFFFFFFu, i & 1 ? 1.0f : 0.0f, i & 2 ? 1.0f : 0.0f,
                         0, 0, 0, 0);
        }
        o->SetSubsetRecord(0, 0, 4, 0, 4, 2, PRIMITIVE_TRIANGLE_STRIP, CULL_CCW, -1);
        o->FillIndexRange(0, 4);
        o->Unlock(1);
        emitter.m_apTextures[0] = Solid(0xFFFFFFFFu);
        emitter.m_apTextures[1] = Solid(kSprite);
    }
    void TearDown() override {
        if (emitter.m_pObject) engine->DestroyObject(emitter.m_pObject);
        ToolBoxGLTest::TearDown();
    }

    // The pixels inside and around a square of the window.
    static std::vector<Spot> Square(int x0, int y0, int x1, int y1, u32 colour) {
        const int cx = (x0 + x1) / 2, cy = (y0 + y1) / 2;
        return {
            {"top left", x0, y0, colour},       {"bottom right", x1, y1, colour},
            {"middle", cx, cy, colour},         {"left of it", x0 - 1, cy, kClear},
            {"right of it", x1 + 1, cy, kClear}, {"above it", cx, y0 - 1, kClear},
            {"below it", cx, y1 + 1, kClear},
        };
    }

    CParticuleEmitter emitter{ctx};
};

// A looping sprite fades in by profile 3 (cube (2 t) up to half its loop)
// and takes its colour from its texture times its own colour.
TEST_F(ParticuleGL, LoopingSpriteFadesInAtItsPositionTintedByItsColour) {
    CParticuleKind4 p(ctx, &emitter);
    const f32 at[3] = {100, 80, 0};
    ASSERT_EQ(p.Init(at, 0, 0, 3, 1.0f, 0, 0xFFFF8040u, nullptr), ERR_OK);
    EXPECT_FALSE(p.Update(0.25f));  // the loop starts again: t = 0
    EXPECT_FALSE(p.Update(0.25f));  // t = 0.25: alpha 0.125
    p.Draw();
    // Virtual 68 .. 132 across, 48 .. 112 down.
    ExpectSpots(Square(34, 24, 65, 55, Mix(0xFFFF8040u, kClear, 31)));

    EXPECT_FALSE(p.Update(0.25f));  // t = 0.5: fully faded in
    ASSERT_EQ(engine->ClearAll(), ERR_OK);
    p.Draw();
    ExpectSpots(Square(34, 24, 65, 55, 0xFFFF8040u));
    p.Release();
}

// A growing sprite placed on its parent's matrix: half its size two thirds
// into its life (1 - cos (t pi / 2)), still centred on its place.
TEST_F(ParticuleGL, GrowingSpriteSitsOnItsParentMatrixAndScalesAboutItsCentre) {
    f32 parent[16];
    math.MatrixIdentity(parent);
    math.MatrixSetTranslationXYZ(parent, 200, 120, 0);
    CParticuleKind1 p(ctx, &emitter);
    const f32 offset[3] = {20, 0, 0};
    ASSERT_EQ(p.Init(offset, 1, 0, 1, 1.0f, 0xFFFFFFFFu, parent), ERR_OK);
    p.m_fAngle = 0.0f;  // the random start angle would turn the square
    EXPECT_FALSE(p.Update(2.0f / 3.0f));
    EXPECT_NEAR(p.m_fScale, 0.5f, 1e-5f);
    p.Draw();
    // 32 x 32 virtual pixels around (220, 120).
    ExpectSpots(Square(102, 52, 117, 67, kSprite));
    p.Release();
}

}  // namespace
