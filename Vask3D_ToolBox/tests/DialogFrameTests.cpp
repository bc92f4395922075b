/*
 * Checks the nine-part dialog frame on the memory renderer. Create turns a list of part textures
 * into one object with a subset per part, and BuildGeometry fills that object's vertices for a
 * given size, border, colour and tiling mode. Render then hands the frame's colour and matrix to
 * the object. Each test builds a fresh fixture whose textures all report 32 by 16, then reads the
 * parts back from the vertex list, with part q at vertices 4q to 4q+3.
 */
#include <gtest/gtest.h>

#include <array>

#include "MemoryRenderer.h"
#include "StripQuads.h"
#include "Vask3D/3DObjectIndex.h"
#include "Vask3D_ToolBox/DialogFrame.h"

using memrender::CMemoryObject;
using memrender::MemoryWorld;

namespace {

struct FrameFixture {
    FrameFixture() {
        for (u32 q = 0; q < DIALOG_FRAME_PARTS; ++q) {
            textures[q] = mw.engine->CreateTexture(0, 0);
            textures[q]->m_nWidth = 32;
            textures[q]->m_nHeight = 16;
        }
    }
    // The destructor releases the frame, so a test may end with the frame still created.
    ~FrameFixture() { frame.Release(); }
    CMemoryObject* Object() { return static_cast<CMemoryObject*>(frame.m_pFrameObject); }
    // x0, y0, x1, y1 of a part, from its first and last vertex.
    std::array<f32, 4> Rect(u32 q) {
        // Vertex 4q is the part's upper-left corner and 4q+3 its lower-right, as the expected
        // rectangles below show.
        const auto& v = Object()->m_Vertices;
        return {v[4 * q].position[0], v[4 * q].position[1], v[4 * q + 3].position[0],
                v[4 * q + 3].position[1]};
    }

    MemoryWorld<> mw;
    CDialogFrame frame{mw.ctx};
    C3DTexture* textures[DIALOG_FRAME_PARTS] = {};
};

using Rect = std::array<f32, 4>;

}  // namespace

TEST(DialogFrame, CreateBuildsNineStripSubsetsWithTheirTextures) {
    FrameFixture f;
    ASSERT_EQ(f.frame.Create(f.textures), ERR_OK);
    C3DObject* o = f.frame.m_pFrameObject;
    EXPECT_EQ(o->m_nKindFlags, 0x28010u);
    EXPECT_EQ(o->m_nRenderFlags, 0x20C29u);
    ExpectStripQuads(o, 9);
    for (u32 q = 0; q < 9; ++q) {
        // Part q's subset carries textures[q], in the order the list was given.
        EXPECT_EQ(o->GetTexture(q, 0), f.textures[q]);
    }
}

TEST(DialogFrame, PartsAtSeveralSizes) {
    struct Case {
        const char* label;
        f32 width, height, border;
        Rect out, upperLeft, body, lowerRight;
    };
    // With border b the corners are b square at the outer edges and the body fills what lies
    // between. For 100 by 60 with border 16, the body runs from -50+16 = -34 to 34 and from -30+16
    // = -14 to 14. When two borders exceed the height (32 > 20), the outside grows to -16..16 and
    // the body shrinks to nothing. A border of 7.6 rounds to 8, so the corner ends at -100+8 =
    // -92.
    const Case cases[] = {
        {"100x60 border 16", 100, 60, 16, {-50, -30, 50, 30}, {-50, -30, -34, -14}, {-34, -14, 34, 14},
         {34, 14, 50, 30}},
        {"odd width puts the extra pixel left", 101, 60, 16, {-51, -30, 50, 30}, {-51, -30, -35, -14},
         {-35, -14, 34, 14}, {34, 14, 50, 30}},
        {"height 20 collapses the middle row", 100, 20, 16, {-50, -16, 50, 16}, {-50, -16, -34, 0},
         {0, 0, 0, 0}, {34, 0, 50, 16}},
        {"height 32 meets exactly", 100, 32, 16, {-50, -16, 50, 16}, {-50, -16, -34, 0}, {0, 0, 0, 0},
         {34, 0, 50, 16}},
        {"border snaps to whole pixels", 200, 100, 7.6f, {-100, -50, 100, 50}, {-100, -50, -92, -42},
         {-92, -42, 92, 42}, {92, 42, 100, 50}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        FrameFixture f;
        ASSERT_EQ(f.frame.Create(f.textures), ERR_OK);
        f32 out[4] = {};
        // The last argument 0 stretches each texture once, which the uv check at the end of the
        // loop relies on.
        f.frame.BuildGeometry(out, c.width, c.height, c.border, 0xFF102030u, 0);
        EXPECT_EQ(Rect({out[0], out[1], out[2], out[3]}), c.out);
        EXPECT_EQ(f.Rect(0), c.upperLeft);
        EXPECT_EQ(f.Rect(4), c.body);
        EXPECT_EQ(f.Rect(8), c.lowerRight);
        EXPECT_EQ(f.frame.m_fWidth, c.width);
        EXPECT_EQ(f.frame.m_fHeight, c.height);
        for (const auto& v : f.Object()->m_Vertices) {
            EXPECT_EQ(v.diffuse, 0xFF102030u);
            EXPECT_TRUE(v.uv0[0] == 0.0f || v.uv0[0] == 1.0f);
        }
    }
}

TEST(DialogFrame, TileRepeatsTheUpperEdgeTexture) {
    FrameFixture f;
    ASSERT_EQ(f.frame.Create(f.textures), ERR_OK);
    // The body is the frame minus two borders, 100 - 2*16 = 68 wide and 60 - 2*16 = 28 high; edges
    // repeat only along their own length, and corners keep 1.
    f.frame.BuildGeometry(nullptr, 100, 60, 16, 0xFFFFFFFFu, 1);
    const auto& v = f.Object()->m_Vertices;
    // 68 / 32 across, 28 / 16 down (both snap to 2).
    EXPECT_EQ(v[4 * 1 + 3].uv0[0], 2.0f);  // upper edge
    EXPECT_EQ(v[4 * 1 + 3].uv0[1], 1.0f);
    EXPECT_EQ(v[4 * 4 + 3].uv0[0], 2.0f);  // body
    EXPECT_EQ(v[4 * 4 + 3].uv0[1], 2.0f);
    EXPECT_EQ(v[4 * 3 + 3].uv0[0], 1.0f);  // left edge
    EXPECT_EQ(v[4 * 3 + 3].uv0[1], 2.0f);
    EXPECT_EQ(v[4 * 0 + 3].uv0[0], 1.0f);  // corner
}

TEST(DialogFrame, TileWithAnEmptyTextureStretchesOnce) {
    FrameFixture f;
    // The tile counts come from part 1's texture size, so with that size zeroed the body's uvs
    // stay at 1 in both directions.
    f.textures[1]->m_nWidth = 0;
    f.textures[1]->m_nHeight = 0;
    ASSERT_EQ(f.frame.Create(f.textures), ERR_OK);
    f.frame.BuildGeometry(nullptr, 100, 60, 16, 0xFFFFFFFFu, 1);
    const auto& v = f.Object()->m_Vertices;
    EXPECT_EQ(v[4 * 4 + 3].uv0[0], 1.0f);
    EXPECT_EQ(v[4 * 4 + 3].uv0[1], 1.0f);
}

TEST(DialogFrame, ColourAndMatrixGoToTheObjectOnRender) {
    FrameFixture f;
    ASSERT_EQ(f.frame.Create(f.textures), ERR_OK);
    // SetAlpha changes only the top byte of the colour, which starts as opaque white, and the
    // Reset below keeps it.
    f.frame.SetAlpha(0x80);
    EXPECT_EQ(f.frame.m_nColor, 0x80FFFFFFu);
    f.frame.SetPosition(10, 20, 0);
    EXPECT_EQ(f.frame.Reset(), ERR_OK);
    EXPECT_EQ(f.frame.m_nColor, 0x80FFFFFFu);
    // Render copies the colour and the matrix pointer into the object and records one draw, listed
    // as -1.
    f.frame.Render();
    EXPECT_EQ(f.Object()->m_nColor, 0x80FFFFFFu);
    EXPECT_EQ(f.Object()->m_pMatrix, f.frame.m_pMatrix);
    EXPECT_EQ(f.Object()->m_Drawn, std::vector<i32>{-1});
    f.frame.SetColor(0x11223344u);
    EXPECT_EQ(f.frame.m_nColor, 0x11223344u);
}

TEST(DialogFrame, UseBeforeCreateOrAfterReleaseIsHarmless) {
    FrameFixture f;
    f32 out[4] = {1, 2, 3, 4};
    // Before Create there is no object: BuildGeometry leaves the output as it was, and Render and
    // Release return without effect.
    f.frame.BuildGeometry(out, 100, 60, 16, 0xFFFFFFFFu, 1);
    f.frame.Render();
    EXPECT_EQ(out[0], 1.0f);
    EXPECT_EQ(f.frame.Release(), ERR_OK);
    ASSERT_EQ(f.frame.Create(f.textures), ERR_OK);
    EXPECT_EQ(f.frame.Release(), ERR_OK);
    EXPECT_EQ(f.frame.m_pFrameObject, nullptr);
    f.frame.Render();
}

TEST(DialogFrame, CreateFailsWithoutAnEngine) {
    // A value-initialised context has no engine, so Create fails without making an object, even
    // when given no texture list.
    WorldContext bare{};
    CDialogFrame orphan(&bare);
    EXPECT_EQ(orphan.Create(nullptr), ERR_FAIL);
    EXPECT_EQ(orphan.m_pFrameObject, nullptr);
}
