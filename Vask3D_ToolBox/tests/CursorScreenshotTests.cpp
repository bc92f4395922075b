/*
 * Tests the cursor and screenshot objects against an in-memory renderer, both on their own and
 * when loaded through a probe world. CCursorEngine makes each object a CPlacingObject, whose draws
 * record the subset and the translation of the matrix in use. CursorFixture gives the cursor a
 * fake archive lookup and a 1024 by 768 virtual screen. ScreenshotFixture picks a renderer
 * descriptor row, sets the real and virtual sizes, and paints a back buffer that Capture copies
 * into the screenshot texture. Each object is driven by LoadParams first, then Draw, Update or
 * Capture, then Release.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "FrameCopyEngine.h"
#include "MemoryRenderer.h"
#include "StripQuads.h"
#include "ToolBoxTestKit.h"
#include "Vask3D/3DCamera.h"
#include "Vask3D/RegisterModules.h"
#include "Vask3D_ToolBox/Cursor.h"
#include "Vask3D_ToolBox/Screenshot.h"
#include "VaskUtils/Parameters.h"
#include "VaskUtils/UtilsString.h"

using namespace memrender;
using toolboxtest::CProbeWorld;
using toolboxtest::Msg;
using toolboxtest::Point;

namespace {

// Where each draw placed the object: subset and translation of the matrix in use.
struct Placed {
    // Matrix elements 12 and 13 hold the translation, read at the moment of each draw.
    i32 subset;
    f32 x, y;
    // The defaulted comparison lets a whole list of draws be checked in one expectation.
    bool operator==(const Placed&) const = default;
};

class CPlacingObject : public CMemoryObject {
public:
    using CMemoryObject::CMemoryObject;
    void RenderEx(u32 subset) override {
        // The base call runs first, so m_Drawn is still recorded alongside the placement.
        CMemoryObject::RenderEx(subset);
        m_Placed.push_back({static_cast<i32>(subset), m_pMatrix[12], m_pMatrix[13]});
    }
    std::vector<Placed> m_Placed;
};

class CCursorEngine : public CNamedTextureEngine {
public:
    using CNamedTextureEngine::CNamedTextureEngine;

protected:
    // The object is created with nothrow, so a failed allocation yields null rather than throwing.
    C3DObject* NewObject() override { return new (std::nothrow) CPlacingObject(m_pContext); }
};

// The archive lookup finds every name but those that begin with "missing".
Result FakePackerFind(const char16_t* name, PackerEntry* entry) {
    // rfind from position 0 can only match at the start, which makes this a prefix test.
    if (std::u16string(name).rfind(u"missing", 0) == 0) return ERR_FAIL;
    StringCopy(entry->m_szName, name);
    return ERR_OK;
}

struct CursorFixture {
    CursorFixture() {
        // The virtual size fixes where the corner goes, with its far vertex landing at (1024,
        // 768).
        mw.ctx->m_pfnPackerFindEntry = &FakePackerFind;
        mw.ctx->m_nVirtualWidth = 1024;
        mw.ctx->m_nVirtualHeight = 768;
    }
    ~CursorFixture() { cursor.Release(); }
    CPlacingObject* Object() { return static_cast<CPlacingObject*>(cursor.m_pObject); }
    std::u16string TextureName(u32 subset) {
        C3DTexture* t = cursor.m_pObject->GetTexture(subset, 0);
        // A subset without a texture, or with an unnamed one, reads as the empty string.
        return t && t->m_pszName ? t->m_pszName : u"";
    }
    f32 X(u32 vertex) { return Object()->m_Vertices[vertex].position[0]; }
    f32 Y(u32 vertex) { return Object()->m_Vertices[vertex].position[1]; }

    MemoryWorld<CCursorEngine> mw;
    CCursor cursor{mw.ctx};
};

// A probe world whose renderer is installed by hand; its Unload deletes it.
template <class Engine>
struct ProbeWithEngine {
    // ctx is declared after world, so it is initialised only once world exists; reordering these
    // members would read an unbuilt world.
    ProbeWithEngine() : ctx(world.m_pContext) {
        // The math object is attached before the engine is built on this context.
        ctx->m_pMath = &math;
        engine = new Engine(ctx);
        world.m_p3DEngine = engine;
    }
    CMath math;
    CProbeWorld world;
    WorldContext* ctx;
    Engine* engine;
};

}  // namespace

TEST(Cursor, PartsByFlagsInAWindowAndInFullScreen) {
    struct Case {
        u32 flags;
        u8 fullScreen;
        std::vector<i32> drawn;
    };
    // Bit 1 loads the pointer as subset 0 and bit 2 the corner as subset 1. In a window the corner
    // draws before the pointer, while full screen drops the corner.
    const Case cases[] = {
        {1, 0, {0}}, {2, 0, {1}}, {3, 0, {1, 0}}, {1, 1, {0}}, {2, 1, {}}, {3, 1, {0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("flags " + std::to_string(c.flags) + " full screen " + std::to_string(c.fullScreen));
        CursorFixture f;
        ASSERT_EQ(f.cursor.LoadParams(c.flags), ERR_OK);
        C3DObject* o = f.cursor.m_pObject;
        EXPECT_EQ(o->m_nKindFlags, 0x8010u);
        EXPECT_EQ(o->m_nRenderFlags, 0xC29u);
        // There are two quads, one per part, whichever parts are enabled.
        ExpectStripQuads(o, 2);
        EXPECT_EQ(f.TextureName(0), (c.flags & 1) ? u"mouse.png" : u"");
        EXPECT_EQ(f.TextureName(1), (c.flags & 2) ? u"corner.png" : u"");
        f.mw.ctx->m_bFullScreen = c.fullScreen;
        f.cursor.Draw();
        EXPECT_EQ(f.Object()->m_Drawn, c.drawn);
    }
}

TEST(Cursor, DefaultSizesAndACornerThatStaysWhereItWasLoaded) {
    CursorFixture f;
    ASSERT_EQ(f.cursor.LoadParams(3), ERR_OK);
    // Vertex 3 is the pointer's far corner at the default 16 by 32. Vertices 4 and 7 span the
    // 16-unit corner quad from 1024 - 16 = 1008, 768 - 16 = 752 to the screen's edge.
    EXPECT_EQ(f.X(3), 16.0f);
    EXPECT_EQ(f.Y(3), 32.0f);
    EXPECT_EQ(f.Object()->m_Vertices[3].uv0[0], 1.0f);
    EXPECT_EQ(f.X(4), 1008.0f);
    EXPECT_EQ(f.Y(4), 752.0f);
    EXPECT_EQ(f.X(7), 1024.0f);
    EXPECT_EQ(f.Y(7), 768.0f);
    // The corner was placed at load, so drawing after the virtual width changes leaves it at 1024.
    f.mw.ctx->m_nVirtualWidth = 800;
    f.cursor.Draw();
    EXPECT_EQ(f.X(7), 1024.0f);
}

TEST(Cursor, SizesAndNamesFromTheGameParameters) {
    const std::string text =
        "[EXTRA_PLATFORM]\nMOUSE_CURSOR_SIZE_WIDTH = 24\nMOUSE_CURSOR_SIZE_HEIGHT = 40\n"
        "WINDOW_CORNER_SIZE_WIDTH = 8\nWINDOW_CORNER_SIZE_HEIGHT = 12\n"
        "MOUSE_CURSOR_TEXTURE_FILE_NAME = hand.png\nWINDOW_CORNER_TEXTURE_FILE_NAME = grip.png\n";
    CParameters_Static game(text.data(), static_cast<u32>(text.size()));
    CursorFixture f;
    f.mw.ctx->m_pParamsGame = &game;
    ASSERT_EQ(f.cursor.LoadParams(3), ERR_OK);
    // The parameters give a 24 by 40 pointer and an 8 by 12 corner, placed at 1024 - 8 = 1016 and
    // 768 - 12 = 756.
    EXPECT_EQ(f.X(3), 24.0f);
    EXPECT_EQ(f.Y(3), 40.0f);
    EXPECT_EQ(f.X(4), 1016.0f);
    EXPECT_EQ(f.Y(4), 756.0f);
    EXPECT_EQ(f.TextureName(0), u"hand.png");
    EXPECT_EQ(f.TextureName(1), u"grip.png");
    // The cursor is released and the parameters unhooked before game goes out of scope, because
    // the context holds a pointer to game.
    f.cursor.Release();
    f.mw.ctx->m_pParamsGame = nullptr;
}

TEST(Cursor, ThePointerDrawsAtTheMouseAndLeavesNoMatrixBehind) {
    CursorFixture f;
    ASSERT_EQ(f.cursor.LoadParams(3), ERR_OK);
    f.mw.ctx->m_vMousePos[0] = 300.0f;
    f.mw.ctx->m_vMousePos[1] = 200.0f;
    f.cursor.Draw();
    // The corner draws at the identity translation and then the pointer at the mouse position.
    // Afterwards the matrix pointer is back on the object's own local matrix.
    EXPECT_EQ(f.Object()->m_Placed, (std::vector<Placed>{{1, 0, 0}, {0, 300, 200}}));
    EXPECT_EQ(f.Object()->m_pMatrix, f.Object()->m_matLocal);
}

TEST(Cursor, AMissingTextureFailsAndDrawsOnlyWhatLoaded) {
    CursorFixture f;
    f.mw.engine->m_FailingSources.insert(u"corner.png");
    // A missing corner fails the load, but the pointer, which did load, is still drawn.
    EXPECT_EQ(f.cursor.LoadParams(3), ERR_FAIL);
    EXPECT_EQ(std::u16string(f.mw.ctx->m_szLastError), u"Missing file: corner.png");
    f.cursor.Draw();
    EXPECT_EQ(f.Object()->m_Drawn, std::vector<i32>{0});

    CursorFixture g;
    g.mw.engine->m_FailingSources.insert(u"mouse.png");
    EXPECT_EQ(g.cursor.LoadParams(1), ERR_FAIL);
    EXPECT_EQ(std::u16string(g.mw.ctx->m_szLastError), u"Missing file: mouse.png");
    g.cursor.Draw();
    EXPECT_TRUE(g.Object()->m_Drawn.empty());
    // Release clears the object, and a Draw after it does nothing.
    EXPECT_EQ(g.cursor.Release(), ERR_OK);
    EXPECT_EQ(g.cursor.m_pObject, nullptr);
    g.cursor.Draw();
}

TEST(Cursor, TheManagedWorldMapsTheMouseAndDrawsTheCursor) {
    ProbeWithEngine<CCursorEngine> probe;
    CProbeWorld& world = probe.world;
    WorldContext* ctx = probe.ctx;
    ctx->m_pfnPackerFindEntry = &FakePackerFind;
    ctx->m_nVirtualWidth = 1024;
    ctx->m_nVirtualHeight = 768;
    // 0.78125 is 800 / 1024, so the mouse at (400, 300) maps to 400 / 0.78125 = 512 and 300 /
    // 0.78125 = 384, which is where the pointer is drawn.
    ctx->m_vScale[0] = ctx->m_vScale[1] = 0.78125f;
    ASSERT_EQ(world.LoadCursor(1), ERR_OK);
    ASSERT_NE(world.m_pCursor, nullptr);
    world.OnMessage(Msg(WM_MOUSEMOVE, 0, Point(400, 300)));
    world.Update();
    world.Draw();
    auto* object = static_cast<CPlacingObject*>(world.m_pCursor->m_pObject);
    EXPECT_EQ(object->m_Placed, (std::vector<Placed>{{0, 512, 384}}));
    // A second load replaces the cursor.
    ASSERT_EQ(world.LoadCursor(2), ERR_OK);
    EXPECT_EQ(world.m_pCursor->m_nFlags, 2u);
    // A failed allocation leaves the world without a cursor, the previous one included, and a
    // later load works again.
    toolboxtest::FailNextNothrowAllocation();
    EXPECT_EQ(world.LoadCursor(1), ERR_OUTOFMEMORY);
    EXPECT_EQ(world.m_pCursor, nullptr);
    ASSERT_EQ(world.LoadCursor(1), ERR_OK);
    EXPECT_EQ(world.Unload(), ERR_OK);
    EXPECT_EQ(world.m_pCursor, nullptr);
}

namespace {

struct ScreenshotFixture {
    explicit ScreenshotFixture(u32 rendererRow = 4, u16 realWidth = 800, u16 realHeight = 600) {
        WorldContext* ctx = mw.ctx;
        // The row picks a renderer descriptor; the cases below use row 4 for OpenGL and row 2 for
        // Direct3D 8.1.
        ctx->m_aModules[MODULE_3D].m_pDescriptor = &RendererDescriptors[rendererRow];
        ctx->m_nRealWidth = realWidth;
        ctx->m_nRealHeight = realHeight;
        ctx->m_nVirtualWidth = 1024;
        ctx->m_nVirtualHeight = 768;
        mw.engine->m_pCamera = new C3DCamera(ctx);
        Paint(realWidth, realHeight);
    }
    ~ScreenshotFixture() { shot.Release(); }
    void Paint(u16 w, u16 h) {
        BackBuffer& f = mw.engine->frame;
        f.width = w;
        f.height = h;
        f.rgb.assign(std::size_t(w) * h * 3, 0x40);
        // Every byte is 0x40 except the first byte of each bottom-row pixel, so the row order of
        // the copy can be checked.
        for (u16 x = 0; x < w; ++x) f.rgb[(std::size_t(h - 1) * w + x) * 3] = 0xEE;  // bottom row red
    }
    CMemoryObject* Object() { return static_cast<CMemoryObject*>(shot.m_pObject); }
    CMemoryTexture* Texture() { return static_cast<CMemoryTexture*>(shot.m_pTexture); }
    const f32* UV(u32 v) { return Object()->m_Vertices[v].uv0; }

    MemoryWorld<CFrameCopyEngine> mw;
    CScreenshot shot{mw.ctx};
};

}  // namespace

TEST(Screenshot, TextureSizeAndCoordinatesPerRenderer) {
    struct Case {
        const char* label;
        u32 row;
        u16 tw, th;
        f32 uMax, vMin;
    };
    // For 800 by 600 under OpenGL the texture is 1024 square, so uMax = 800 / 1024 = 0.78125 and
    // vMin = 1 - 600 / 1024 = 0.4140625. Direct3D 8.1 takes the window size and the full 0 to 1
    // range.
    const Case cases[] = {
        {"OpenGL needs power-of-two sides", 4, 1024, 1024, 0.78125f, 0.4140625f},
        {"Direct3D 8.1 takes the window size", 2, 800, 600, 1.0f, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        ScreenshotFixture f(c.row);
        ASSERT_EQ(f.shot.LoadParams(0x42422), ERR_OK);
        EXPECT_EQ(f.shot.m_nResourceMode, 0x42422u);
        EXPECT_EQ(f.shot.m_fFadeSpeed, 0.075f);
        EXPECT_EQ(f.shot.m_fFade, 0.0f);
        EXPECT_EQ(f.Texture()->m_nWidth, c.tw);
        EXPECT_EQ(f.Texture()->m_nHeight, c.th);
        EXPECT_EQ(f.Texture()->m_nBitsPerPixel, 24);
        EXPECT_EQ(f.Texture()->m_nTextureFlags, 0x52u);
        C3DObject* o = f.shot.m_pObject;
        EXPECT_EQ(o->m_nKindFlags, 0x28010u);
        EXPECT_EQ(o->m_nRenderFlags, 0x20C29u);
        // The object holds four quads, and subset 3 carries the captured texture.
        ExpectStripQuads(o, 4);
        EXPECT_EQ(o->GetTexture(3, 0), f.shot.m_pTexture);
        EXPECT_EQ(f.UV(0)[1], c.vMin);
        EXPECT_EQ(f.UV(1)[0], c.uMax);
        EXPECT_EQ(f.UV(3)[1], 1.0f);
        EXPECT_EQ(f.UV(4)[0], c.uMax);  // the second orientation runs backwards
        EXPECT_EQ(f.UV(7)[1], c.vMin);
        // The quads are centred on the origin at half the 1024 by 768 virtual screen each way, and
        // the matrix moves them to the screen's centre, (512, 384).
        EXPECT_EQ(f.Object()->m_Vertices[0].position[0], -512.0f);
        EXPECT_EQ(f.Object()->m_Vertices[0].position[1], -384.0f);
        EXPECT_EQ(f.Object()->m_Vertices[13].position[0], 384.0f);  // turned quad: (H, -W)
        EXPECT_EQ(f.Object()->m_Vertices[13].position[1], -512.0f);
        EXPECT_EQ(o->m_pMatrix[12], 512.0f);
        EXPECT_EQ(o->m_pMatrix[13], 384.0f);
    }
}

TEST(Screenshot, SidewaysWorldsTakeTheExchangedSizes) {
    ScreenshotFixture f;
    f.mw.ctx->m_nOrientation = 3;
    ASSERT_EQ(f.shot.LoadParams(0), ERR_OK);
    // uMax' = 600 / 1024, vMin' = 1 - 800 / 1024.
    EXPECT_EQ(f.UV(0)[0], 0.0f);
    EXPECT_EQ(f.UV(0)[1], 1.0f);
    EXPECT_EQ(f.UV(1)[1], 0.21875f);
    EXPECT_EQ(f.UV(2)[0], 0.5859375f);
    EXPECT_EQ(f.Object()->m_Vertices[9].position[0], 384.0f);  // turned from the third quad on
}

TEST(Screenshot, CaptureFadesOutOverTheNextFrames) {
    ScreenshotFixture f;
    ASSERT_EQ(f.shot.LoadParams(0), ERR_OK);
    f.shot.Draw();
    EXPECT_TRUE(f.Object()->m_Drawn.empty());  // nothing until a capture

    f.shot.Capture(0, 0, 0, 0);
    EXPECT_EQ(f.mw.engine->frame.copies, 1);
    EXPECT_EQ(f.shot.m_fFade, 1.0f);
    // The frame's bottom row is the texture's first row (v = 1 at the bottom).
    EXPECT_EQ(f.Texture()->m_Surface[0], 0xEE);
    EXPECT_EQ(f.Texture()->m_Surface[3 * 1024], 0x40);

    f.mw.ctx->m_fFrameRatio = 2.0;
    f.shot.Update();
    // Each Update lowers the fade by m_fFadeSpeed times the frame ratio: 1 - 0.075 * 2 = 0.85.
    EXPECT_FLOAT_EQ(f.shot.m_fFade, 0.85f);
    f.shot.m_fFade = 0.5f;
    f.shot.Draw();
    // The alpha is the fade scaled to 255 and truncated, so 0.5 gives 127.
    EXPECT_EQ(f.Object()->m_nColor >> 24, 127u);
    EXPECT_EQ(f.Object()->m_Drawn, std::vector<i32>{0});
    f.mw.engine->m_pCamera->m_nOrientation = 4;
    // SetAlpha draws subset 3 when the camera's orientation is 4 and adds nothing when it is 5.
    f.shot.SetAlpha(200);
    EXPECT_EQ(f.Object()->m_Drawn, (std::vector<i32>{0, 3}));
    f.mw.engine->m_pCamera->m_nOrientation = 5;
    f.shot.SetAlpha(200);
    EXPECT_EQ(f.Object()->m_Drawn.size(), 2u);

    f.mw.ctx->m_fFrameRatio = 30.0;
    // 0.85 - 0.075 * 30 would be negative, so the fade stops at 0 and stays there, and a draw at 0
    // adds nothing.
    f.shot.Update();
    EXPECT_EQ(f.shot.m_fFade, 0.0f);
    f.shot.Update();
    EXPECT_EQ(f.shot.m_fFade, 0.0f);
    f.shot.Draw();
    EXPECT_EQ(f.Object()->m_Drawn.size(), 2u);
}

TEST(Screenshot, CaptureAfterAResizeRebuildsFirst) {
    ScreenshotFixture f;
    ASSERT_EQ(f.shot.LoadParams(0), ERR_OK);
    f.mw.ctx->m_nRealWidth = 640;
    f.mw.ctx->m_nRealHeight = 480;
    f.Paint(640, 480);
    // Capture notices the new 640 by 480 size and rebuilds first: the texture becomes 1024 by 512,
    // uMax = 640 / 1024 = 0.625 and vMin = 1 - 480 / 512 = 0.0625.
    f.shot.Capture(0, 0, 0, 0);
    EXPECT_EQ(f.shot.m_nWidth, 640);
    EXPECT_EQ(f.shot.m_nHeight, 480);
    EXPECT_EQ(f.Texture()->m_nWidth, 1024);
    EXPECT_EQ(f.Texture()->m_nHeight, 512);
    EXPECT_EQ(f.UV(1)[0], 0.625f);
    EXPECT_EQ(f.UV(0)[1], 0.0625f);
    EXPECT_EQ(f.mw.engine->frame.copies, 1);
    EXPECT_EQ(f.shot.m_fFade, 1.0f);
}

TEST(Screenshot, AFailedCopyDoesNotRestartTheFade) {
    ScreenshotFixture f;
    ASSERT_EQ(f.shot.LoadParams(0), ERR_OK);
    // The fake engine's copy fails, so the fade stays at 0 and nothing is drawn.
    f.mw.engine->frame.failCopy = true;
    f.shot.Capture(0, 0, 0, 0);
    EXPECT_EQ(f.shot.m_fFade, 0.0f);
    f.shot.Draw();
    EXPECT_TRUE(f.Object()->m_Drawn.empty());
}

TEST(Screenshot, TheManagedWorldLoadsAndReleasesIt) {
    ProbeWithEngine<CFrameCopyEngine> probe;
    CProbeWorld& world = probe.world;
    WorldContext* ctx = probe.ctx;
    ctx->m_nRealWidth = 320;
    ctx->m_nRealHeight = 200;
    ctx->m_nVirtualWidth = 320;
    ctx->m_nVirtualHeight = 200;
    // The world hands its resource mode to the screenshot it loads.
    world.m_nResourceMode = 0x42422;
    ASSERT_EQ(world.LoadScreenshot(), ERR_OK);
    ASSERT_NE(world.m_pScreenshot, nullptr);
    EXPECT_EQ(world.m_pScreenshot->m_nResourceMode, 0x42422u);
    EXPECT_EQ(world.LoadBrightnessManager(), ERR_OK);
    // Unload releases both objects and clears their pointers.
    EXPECT_EQ(world.Unload(), ERR_OK);
    EXPECT_EQ(world.m_pScreenshot, nullptr);
    EXPECT_EQ(world.m_pBrightnessManager, nullptr);

    // Without a renderer the screenshot cannot load, and stays for the next run.
    CProbeWorld bare;
    EXPECT_EQ(bare.LoadScreenshot(), ERR_FAIL);
    EXPECT_NE(bare.m_pScreenshot, nullptr);
    // An allocation failure drops the screenshot kept from the failed load and records
    // ERR_OUTOFMEMORY in the context.
    toolboxtest::FailNextNothrowAllocation();
    EXPECT_EQ(bare.LoadScreenshot(), ERR_OUTOFMEMORY);
    EXPECT_EQ(bare.m_pContext->m_nLastError, ERR_OUTOFMEMORY);
    EXPECT_EQ(bare.m_pScreenshot, nullptr);
}
