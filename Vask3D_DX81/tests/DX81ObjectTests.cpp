// The Direct3D renderer's objects: vertex records, recorded states, drawing.
#include "Vask3D/3DObject.h"
#include "Vask3D/3DWorld.h"
#include "Vask3D_DX81/3DEngineDX81.h"
#include "Vask3D_DX81/3DObjectDX81.h"
#include "Vask3D_DX81/3DShaderDX81.h"
#include "Vask3D_DX81/3DStencilShadowDX81.h"
#include "Vask3D/3DShader.h"
#include "Vask3D/3DStencilShadow.h"
#include "Vask3D/3DTexture.h"
#include "VaskUtils/Packer.h"
#include <cstring>
#include <functional>
#include <vector>
#include "DX81TestKit.h"
#include "GLDrawKit.h"

namespace {

// An 8 x 8 quad of one white subset; with unlock false the object stays locked.
void Quad(C3DObject* o, CullMode cull, bool unlock = true) {
    ASSERT_EQ(o->Create(1, 4, 6), ERR_OK);
    o->Lock();
    const f32 c[4][2] = {{0, 0}, {8, 0}, {8, 8}, {0, 8}};
    for (u32 i = 0; i < 4; ++i) o->SetVertex(i, c[i][0], c[i][1], 0, 0xFFFFFFFF, 0, 0, 0, 0, -1, 0);
    const u32 indices[6] = {0, 1, 2, 0, 2, 3};
    for (u32 k = 0; k < 6; ++k) o->SetIndex(k, indices[k]);
    o->SetSubsetRecord(0, 0, 4, 0, 6, 2, PRIMITIVE_TRIANGLE_LIST, cull, -1);
    if (unlock) {
        ASSERT_EQ(o->Unlock(1), ERR_OK);
    }
}

class DX81Object : public dx81kit::DX81WindowTest {
protected:
    void SetUp() override {
        DX81WindowTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        ctx->m_pWorld = &world_;
        world_.m_p3DEngine = engine;
        ctx->m_bAlpha[0] = 1;
        Loaded();
        ASSERT_NE(Device(), nullptr);
    }

    void TearDown() override {
        if (engine) engine->Unload();
        world_.m_p3DEngine = nullptr;
        if (ctx) ctx->m_pWorld = nullptr;
        DX81WindowTest::TearDown();
    }

    DWORD State(DWORD state) {
        DWORD v = 0;
        Device()->GetRenderState(state, &v);
        return v;
    }

    DWORD Stage(DWORD stage, DWORD type) {
        DWORD v = 0;
        Device()->GetTextureStageState(stage, type, &v);
        return v;
    }

private:
    CWorld world_;
};

TEST_F(DX81Object, VertexRecordsOfEachKindAndOnlyWhileLocked) {
    const struct {
        u32 kind;
        u32 fvf, stride, id;
    } rows[] = {{OBJECT_NORMAL | OBJECT_SCREEN, 0x1D2, 40, 1}, {OBJECT_MULTITEXTURES, 0x2D2, 48, 2},
                {OBJECT_POINTSPRITE, 0x42, 16, 3}, {OBJECT_SCREEN, 0x142, 24, 4}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.kind);
        auto* o = static_cast<C3DObjectDX81*>(engine->CreateObject(row.kind, 0));
        ASSERT_NE(o, nullptr);
        EXPECT_EQ(o->m_nUsage, 0x208u);
        o->SetVertexDiffuse(0, 0x11223344);  // before Create: nothing to write
        ASSERT_EQ(o->Create(1, 2, 3), ERR_OK);
        EXPECT_EQ(o->m_nFVF, row.fvf);
        EXPECT_EQ(o->m_nStride, row.stride);
        EXPECT_EQ(o->m_nKindId, row.id);
        o->SetVertexDiffuse(0, 0x11223344);  // not locked
        ASSERT_EQ(o->Lock(), ERR_OK);
        EXPECT_EQ(o->GetVertexDiffuse(0), 0u);
        o->SetVertex(1, 1, 2, 3, 0xFF102030, 0.25f, 0.75f, 0, 0, -1, 0xFF405060);
        o->SetVertexDiffuse(2, 0xFFFFFFFF);  // past the vertices
        EXPECT_EQ(o->GetVertexDiffuse(1), 0xFF102030u);
        EXPECT_EQ(o->GetVertexDiffuse(2), 0u);
        f32 uv[2] = {9, 9}, uv1[2] = {9, 9}, n[3] = {7, 7, 7};
        o->GetVertexUV0(uv, 1);
        o->GetVertexUV1(uv1, 1);
        o->GetVertex(1, nullptr, nullptr, nullptr, n, nullptr);
        if (row.id == 2) {
            EXPECT_EQ(uv1[1], 0.75f) << "the second set takes the same (u, v)";
            o->SetVertexUV1(1, 0.5f, 0.5f);
            o->GetVertexUV0(uv, 1);
            EXPECT_EQ(uv[0], 0.25f);
        }
        if (row.id == 4) {
            EXPECT_EQ(n[0], 7.0f) << "a screen record has no normal";
        }
        if (row.id == 3) {
            EXPECT_EQ(uv[0], 0.0f);
        }
        u8 stride = 0;
        EXPECT_NE(o->GetVertices(&stride), nullptr);
        EXPECT_EQ(stride, row.stride);
        o->Unlock(0);
        EXPECT_EQ(o->GetVertexDiffuse(1), 0u);
        EXPECT_EQ(engine->DestroyObject(o), ERR_OK);
    }
}

// Each object's draw sets its states again; the layer passes on to OpenGL only
// what changed, so a second draw of the same object is the draw call alone.
TEST_F(DX81Object, RenderingAnObjectAgainCallsOpenGLOnlyToDraw) {
    C3DTexture* texture = engine->CreateTexture(0, 0x52);
    ASSERT_NE(texture, nullptr);
    const std::vector<u8> pixels(4 * 4 * 4, 0xC0);
    ASSERT_EQ(texture->CreateFromRaw(4, 4, 32, pixels.data(), nullptr), ERR_OK);
    const f32 moved[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 12, 6, 0, 1};
    const struct Row {
        const char* label;
        u32 kind;
        u32 flags;
        bool textured;
    } rows[] = {{"plain screen quad", OBJECT_SCREEN, RENDER_STATE_BLOCK, false},
                {"textured, blended screen quad", OBJECT_SCREEN, RENDER_STATE_BLOCK | RENDER_ALPHA | RENDER_TEXTURE, true},
                {"depth-tested world quad", OBJECT_NORMAL, RENDER_STATE_BLOCK | RENDER_DEPTH_TEST | RENDER_DEPTH_WRITE,
                 false}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.label);
        C3DObject* o = engine->CreateObject(r.kind, r.flags);
        ASSERT_NE(o, nullptr);
        Quad(o, CULL_CCW);
        if (r.textured) o->SetTextureAll(texture, 0);
        o->SetMatrix(moved);
        const unsigned long start = D3D8GLCallCount();
        o->Render();
        const unsigned long first = D3D8GLCallCount() - start;
        o->Render();
        EXPECT_GT(first, 1u);
        EXPECT_EQ(D3D8GLCallCount() - start - first, 1u) << "the second draw sets state";
        EXPECT_EQ(engine->DestroyObject(o), ERR_OK);
    }
    engine->DestroyTexture(texture, 1);
}

TEST_F(DX81Object, TheContextsWireframeFlagFillsEveryDrawWithLines) {
    auto* o = static_cast<C3DObjectDX81*>(engine->CreateObject(OBJECT_SCREEN, 0));
    ASSERT_NE(o, nullptr);
    Quad(o, CULL_NONE);
    const struct {
        u8 wireframe;
        DWORD fill;
    } rows[] = {{1, D3DFILL_WIREFRAME}, {0, D3DFILL_SOLID}, {1, D3DFILL_WIREFRAME}};
    for (const auto& r : rows) {
        ctx->m_bWireframe = r.wireframe;
        o->Render();
        EXPECT_EQ(State(D3DRS_FILLMODE), r.fill) << "wireframe " << int(r.wireframe);
    }
    ctx->m_bWireframe = 0;
    EXPECT_EQ(engine->DestroyObject(o), ERR_OK);
}

TEST_F(DX81Object, SpriteFlagsRecordTheTintedStageAndTheDrawSetsTheRest) {
    auto* o = static_cast<C3DObjectDX81*>(engine->CreateObject(OBJECT_SCREEN, 0x20C29));
    ASSERT_NE(o, nullptr);
    Quad(o, CULL_NONE);
    EXPECT_NE(o->m_hStateBlock, 0u);
    EXPECT_EQ(State(D3DRS_LIGHTING), TRUE) << "recording leaves the device alone";
    Device()->ApplyStateBlock(o->m_hStateBlock);
    EXPECT_EQ(State(D3DRS_LIGHTING), FALSE);
    EXPECT_EQ(Stage(0, D3DTSS_COLORARG1), D3DTA_TFACTOR);
    EXPECT_EQ(Stage(0, D3DTSS_COLORARG2), D3DTA_TEXTURE);
    EXPECT_EQ(Stage(0, D3DTSS_ALPHAARG2), D3DTA_TEXTURE);
    EXPECT_EQ(State(D3DRS_DIFFUSEMATERIALSOURCE), D3DMCS_COLOR1);
    EXPECT_EQ(Stage(1, D3DTSS_TEXCOORDINDEX), 0u);

    o->Render();
    EXPECT_EQ(State(D3DRS_ZENABLE), FALSE);
    EXPECT_EQ(State(D3DRS_ALPHABLENDENABLE), TRUE);
    EXPECT_EQ(State(D3DRS_CULLMODE), D3DCULL_NONE);

    // A reset: the block goes and comes back.
    EXPECT_EQ(o->InvalidateDeviceObjects(1), ERR_OK);
    EXPECT_EQ(o->InvalidateDeviceObjects(1), ERR_OK);
    EXPECT_EQ(o->m_hStateBlock, 0u);
    EXPECT_EQ(o->RestoreDeviceObjects(1), ERR_OK);
    EXPECT_NE(o->m_hStateBlock, 0u);
    EXPECT_EQ(engine->DestroyObject(o), ERR_OK);
}

// A text drawn each frame unlocks its object with a record every time: the
// block stays while what it is recorded from stays, and is made again after
// any change to it.
TEST_F(DX81Object, AnUnlockWithARecordKeepsTheBlockUntilWhatItRecordsChanges) {
    auto* o = static_cast<C3DObjectDX81*>(engine->CreateObject(OBJECT_SCREEN, RENDER_STATE_BLOCK | RENDER_FOG));
    ASSERT_NE(o, nullptr);
    Quad(o, CULL_NONE);
    const struct Row {
        const char* label;
        std::function<void()> change;
        bool newBlock;
        DWORD state, value;  // a state the block then applies
    } rows[] = {
        {"nothing", [] {}, false, D3DRS_TEXTUREFACTOR, 0xFFFFFFFFu},
        {"the colour", [&] { o->SetColor(0x80112233u); }, true, D3DRS_TEXTUREFACTOR, 0x80112233u},
        {"the same colour again", [&] { o->SetColor(0x80112233u); }, false, D3DRS_TEXTUREFACTOR, 0x80112233u},
        {"the render flags", [&] { o->m_nRenderFlags |= RENDER_ALPHA_TEST; }, true, D3DRS_ALPHATESTENABLE, TRUE},
        {"the context's fog", [&] { ctx->m_Fog.m_bEnabled = 0; }, true, D3DRS_FOGENABLE, FALSE},
        {"the context's lighting", [&] { ctx->m_bLighting[0] = !ctx->m_bLighting[0]; }, true, D3DRS_LIGHTING, FALSE},
        {"the first light", [&] { ctx->m_aLights[0].m_bEnabled = 0; }, true, D3DRS_LIGHTING, FALSE},
        {"nothing after changes", [] {}, false, D3DRS_FOGENABLE, FALSE},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.label);
        const u32 before = o->m_hStateBlock;
        r.change();
        ASSERT_EQ(o->Lock(), ERR_OK);
        ASSERT_EQ(o->Unlock(1), ERR_OK);
        ASSERT_NE(o->m_hStateBlock, 0u);
        EXPECT_EQ(o->m_hStateBlock != before, r.newBlock);
        Device()->ApplyStateBlock(o->m_hStateBlock);
        EXPECT_EQ(State(r.state), r.value);
    }
    EXPECT_EQ(engine->DestroyObject(o), ERR_OK);
}

TEST_F(DX81Object, AlphaTestWithoutAlphaIsTurnedOffAtTheDraw) {
    auto* o = static_cast<C3DObjectDX81*>(engine->CreateObject(OBJECT_SCREEN, RENDER_STATE_BLOCK | RENDER_ALPHA_TEST));
    ASSERT_NE(o, nullptr);
    Quad(o, CULL_CW);
    o->Render();
    EXPECT_EQ(State(D3DRS_ALPHATESTENABLE), FALSE);
    EXPECT_EQ(State(D3DRS_ALPHAFUNC), D3DCMP_GREATEREQUAL);
    EXPECT_EQ(State(D3DRS_CULLMODE), D3DCULL_CW);
    // RenderSubset keeps the cull mode the previous draw set.
    Device()->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    o->RenderSubset(0);
    EXPECT_EQ(State(D3DRS_CULLMODE), D3DCULL_NONE);
    o->DrawPrimitives(0, 0, 2, static_cast<PrimitiveType>(PRIMITIVE_POINT_LIST_ANY),
                      static_cast<CullMode>(CULL_CCW_ANY));
    EXPECT_EQ(State(D3DRS_CULLMODE), D3DCULL_CCW);
    EXPECT_EQ(engine->DestroyObject(o), ERR_OK);
}

TEST_F(DX81Object, RecordsNamingMissingRecordsAreSkipped) {
    C3DObject* o = engine->CreateObject(OBJECT_SCREEN, RENDER_STATE_BLOCK);
    ASSERT_NE(o, nullptr);
    Quad(o, CULL_NONE, false);
    o->SetSubsetRecord(0, 0, 4, 0, 6, 2, PRIMITIVE_TRIANGLE_LIST, CULL_NONE, 7);  // id 7 of 1 record
    ASSERT_EQ(o->Unlock(1), ERR_OK);
    o->Render();
    o->RenderAllSubsets();
    o->DrawSubset(0);
    o->DrawPrimitives(5, 0, 2, PRIMITIVE_TRIANGLE_LIST, CULL_NONE);
    EXPECT_EQ(engine->DestroyObject(o), ERR_OK);
}

// Objects drawn on the design screen in pixels (top-left origin), each test
// in one frame of the engine.
class DX81Uploads : public DX81Object {
protected:
    void SetUp() override {
        DX81Object::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        for (f32& v : ctx->m_matOrtho) v = 0.0f;
        ctx->m_matOrtho[0] = 2.0f / dx81kit::kWidth;
        ctx->m_matOrtho[5] = -2.0f / dx81kit::kHeight;
        ctx->m_matOrtho[10] = -0.001f;
        ctx->m_matOrtho[12] = -1.0f;
        ctx->m_matOrtho[13] = 1.0f;
        ctx->m_matOrtho[15] = 1.0f;
        ctx->m_nClearColor = 0xFF000000;
        ASSERT_EQ(engine->BeginScene(), ERR_OK);
    }

    void NextFrame() {
        ASSERT_EQ(engine->EndScene(), ERR_OK);
        ASSERT_EQ(engine->BeginScene(), ERR_OK);
    }

    // Vertices [first, first + 4) as a quad over the rectangle, as two triangles of indices from k.
    static void PutQuad(C3DObject* o, u32 first, f32 x0, f32 y0, f32 x1, f32 y1, u32 colour) {
        const f32 c[4][2] = {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
        for (u32 i = 0; i < 4; ++i) o->SetVertex(first + i, c[i][0], c[i][1], 0, colour, 0, 0, 0, 0, 0, 0);
    }

    // Strip k of n side by side over the window: vertices [4k, 4k + 4).
    static void PutStrip(C3DObject* o, u32 k, u32 n, u32 colour) {
        const f32 w = dx81kit::kWidth, h = dx81kit::kHeight;
        PutQuad(o, 4 * k, w * k / n, 0, w * (k + 1) / n, h, colour);
    }

    // The colour of strip k of n, in its second triangle (three quarters down, halfway across).
    static u32 StripColour(u32 k, u32 n) {
        return glkit::PixelAt(static_cast<int>(dx81kit::kWidth * (2 * k + 1) / (2 * n)), dx81kit::kHeight * 3 / 4) &
               0xFFFFFF;
    }

    // The colours of the n strips, left to right.
    static std::vector<u32> StripColours(u32 n) {
        std::vector<u32> colours;
        for (u32 k = 0; k < n; ++k) colours.push_back(StripColour(k, n));
        return colours;
    }

    // An object of n white strips, drawn once: subset k draws strip k through
    // indices [k x indexStep, + 6) counted from its first vertex 4k.
    C3DObject* Strips(u32 n, u32 vertexCount, u32 indexCount, u32 indexStep = 6, u32 kind = OBJECT_SCREEN) {
        C3DObject* o = engine->CreateObject(kind, RENDER_STATE_BLOCK);
        EXPECT_NE(o, nullptr);
        if (!o) return o;
        EXPECT_EQ(o->Create(n, vertexCount, indexCount), ERR_OK);
        o->Lock();
        const u32 quad[6] = {0, 1, 2, 0, 2, 3};
        for (u32 k = 0; k < n; ++k) {
            PutStrip(o, k, n, 0xFFFFFFFF);
            for (u32 j = 0; j < 6; ++j) o->SetIndex(k * indexStep + j, quad[j]);
            o->SetSubsetRecord(k, 4 * k, 4, k * indexStep, 6, 2, PRIMITIVE_TRIANGLE_LIST, CULL_NONE, -1);
        }
        EXPECT_EQ(o->Unlock(1), ERR_OK);
        o->Render();
        return o;
    }

    void ClearTarget() { Device()->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0); }
};

// A text as the game's font makes it: 1024 characters of 6 vertices drawn
// through indices that count up, each line written over the first characters
// and drawn before the next. A line sends its own vertices, not the whole
// buffer, in the frame that drew the text; in a new one the text's buffer
// object takes the lines written since it last took bytes (those of the
// frame before, drawn from the layer's ring); a shorter line draws its own
// characters.
TEST_F(DX81Uploads, ATextLineSendsOnlyItsOwnVertices) {
    constexpr u32 kChars = 1024, kStride = 24;
    C3DObject* text = engine->CreateObject(OBJECT_SCREEN | OBJECT_INDEX16 | OBJECT_DYNAMIC, RENDER_STATE_BLOCK);
    ASSERT_NE(text, nullptr);
    ASSERT_EQ(text->Create(1, kChars * 6, kChars * 6), ERR_OK);
    text->Lock();
    text->FillIndexRange(0, kChars * 6);
    ASSERT_EQ(text->Unlock(0), ERR_OK);
    const auto writeLine = [&](u32 chars, f32 y, u32 colour) {
        text->Lock();
        for (u32 c = 0; c < chars; ++c) {
            const f32 x0 = 6.0f * c, x1 = x0 + 5, y1 = y + 8;
            const f32 corners[6][2] = {{x0, y}, {x1, y}, {x0, y1}, {x0, y1}, {x1, y}, {x1, y1}};
            for (u32 k = 0; k < 6; ++k) text->SetVertex(c * 6 + k, corners[k][0], corners[k][1], 0, colour, 0, 0, 0, 0, 0, 0);
        }
        text->SetSubsetRecord(0, 0, chars * 6, 0, chars * 6, chars * 2, PRIMITIVE_TRIANGLE_LIST, CULL_NONE, -1);
        ASSERT_EQ(text->Unlock(1), ERR_OK);
        text->Render();
    };
    writeLine(8, 0, 0xFFFFFFFF);  // the first draw sends every byte
    const struct Line {
        const char* label;
        bool newFrame;
        u32 chars;
        f32 y;
        u32 colour;
        u32 sentChars;  // the characters whose vertices are sent
    } lines[] = {{"a line in the frame that drew the text", false, 8, 12, 0xFFFF0000, 8},
                 {"a shorter line after it", false, 3, 24, 0xFF00FF00, 3},
                 {"a longer line in a new frame", true, 6, 36, 0xFF0000FF, 8}};
    for (const Line& l : lines) {
        SCOPED_TRACE(l.label);
        if (l.newFrame) NextFrame();
        const unsigned long long before = D3D8BufferBytesSent();
        writeLine(l.chars, l.y, l.colour);
        EXPECT_EQ(D3D8BufferBytesSent() - before, l.sentChars * 6 * kStride);
        const int y = static_cast<int>(l.y) + 4;
        EXPECT_EQ(glkit::PixelAt(static_cast<int>(6 * l.chars) - 3, y) & 0xFFFFFF, l.colour & 0xFFFFFF);
        EXPECT_EQ(glkit::PixelAt(static_cast<int>(6 * l.chars) + 3, y) & 0xFFFFFF, 0u) << "past the line";
    }
    EXPECT_EQ(engine->DestroyObject(text), ERR_OK);
}

// Two quads of one record, the left and the right half of the screen, drawn,
// then the left one recoloured: the vertices written are sent (in the frame
// that drew a large buffer, with the rest of what the draw reads, which a new
// store lacks), and the right quad is still drawn as it was.
TEST_F(DX81Uploads, APartRewrittenAfterAWholeWriteKeepsTheRestDrawn) {
    constexpr u32 kStride = 24;
    const struct Row {
        const char* label;
        u32 vertices;    // 8 share a buffer object with others; more have their own
        bool newFrame;   // the rewrite comes in a new frame
        u32 sent;        // bytes of vertices sent for the draw after the rewrite
    } rows[] = {{"small, in a new frame", 8, true, 4 * kStride},
                {"large, in a new frame", 3072, true, 4 * kStride},
                {"large, in the frame that drew it", 3072, false, 8 * kStride}};
    const f32 w = dx81kit::kWidth, h = dx81kit::kHeight, half = w / 2;
    for (const Row& r : rows) {
        SCOPED_TRACE(r.label);
        C3DObject* o = engine->CreateObject(OBJECT_SCREEN, RENDER_STATE_BLOCK);
        ASSERT_NE(o, nullptr);
        ASSERT_EQ(o->Create(1, r.vertices, 12), ERR_OK);
        o->Lock();
        PutQuad(o, 0, 0, 0, half, h, 0xFFFF0000);
        PutQuad(o, 4, half, 0, w, h, 0xFFFF0000);
        const u32 indices[12] = {0, 1, 2, 0, 2, 3, 4, 5, 6, 4, 6, 7};
        for (u32 k = 0; k < 12; ++k) o->SetIndex(k, indices[k]);
        o->SetSubsetRecord(0, 0, 8, 0, 12, 4, PRIMITIVE_TRIANGLE_LIST, CULL_NONE, -1);
        ASSERT_EQ(o->Unlock(1), ERR_OK);
        o->Render();
        if (r.newFrame) NextFrame();
        const unsigned long long before = D3D8BufferBytesSent();
        o->Lock();
        for (u32 i = 0; i < 4; ++i) o->SetVertexDiffuse(i, 0xFF00FF00);
        ASSERT_EQ(o->Unlock(1), ERR_OK);
        o->Render();
        EXPECT_EQ(D3D8BufferBytesSent() - before, r.sent);
        EXPECT_EQ(glkit::PixelAt(dx81kit::kWidth / 4, dx81kit::kHeight / 2) & 0xFFFFFF, 0x00FF00u);
        EXPECT_EQ(glkit::PixelAt(dx81kit::kWidth * 3 / 4, dx81kit::kHeight / 2) & 0xFFFFFF, 0xFF0000u);
        EXPECT_EQ(engine->DestroyObject(o), ERR_OK);
        NextFrame();
    }
}

// A Lock inside a Lock, with writes before, inside and after the inner one:
// every write is drawn, the outer Unlock sends them once, and later draws send
// only what later locks write (from the last strip down, here).
TEST_F(DX81Uploads, LocksInsideLocksKeepEveryWriteAndSendItOnce) {
    constexpr u32 kStride = 24;
    C3DObject* o = Strips(3, 12, 18);
    ASSERT_NE(o, nullptr);
    NextFrame();
    unsigned long long before = D3D8BufferBytesSent();
    o->Lock();
    PutStrip(o, 0, 3, 0xFFFF0000);
    o->Lock();
    PutStrip(o, 1, 3, 0xFF00FF00);
    ASSERT_EQ(o->Unlock(0), ERR_OK);
    PutStrip(o, 2, 3, 0xFF0000FF);
    ASSERT_EQ(o->Unlock(1), ERR_OK);
    o->Render();
    EXPECT_EQ(D3D8BufferBytesSent() - before, 12 * kStride);
    EXPECT_EQ(StripColours(3), (std::vector<u32>{0xFF0000, 0x00FF00, 0x0000FF}));
    before = D3D8BufferBytesSent();
    o->Render();
    NextFrame();
    o->Render();
    EXPECT_EQ(D3D8BufferBytesSent() - before, 0u) << "drawn again unchanged";
    NextFrame();
    before = D3D8BufferBytesSent();
    o->Lock();
    PutStrip(o, 2, 3, 0xFFFFFFFF);
    PutStrip(o, 1, 3, 0xFFFFFF00);
    ASSERT_EQ(o->Unlock(1), ERR_OK);
    o->Render();
    EXPECT_EQ(D3D8BufferBytesSent() - before, 8 * kStride) << "a later lock of two strips";
    EXPECT_EQ(StripColours(3), (std::vector<u32>{0xFF0000, 0xFFFF00, 0xFFFFFF}));
    EXPECT_EQ(engine->DestroyObject(o), ERR_OK);
}

// The span of elements written grows to take in each element written, in any
// order: up, down, again, inside, and by a whole count.
TEST(DX81WrittenSpan, TakesInEveryElementWrittenInAnyOrder) {
    const struct Row {
        const char* label;
        std::vector<u32> written;  // elements; kAll: every one of 12
        u32 begin, end;
    } rows[] = {{"nothing", {}, WrittenSpanDX81::kNone, WrittenSpanDX81::kNone},
                {"one element", {7}, 7, 8},
                {"element 0", {0}, 0, 1},
                {"upwards", {2, 3, 4}, 2, 5},
                {"the same element again", {5, 5, 5}, 5, 6},
                {"one below the first", {5, 4}, 4, 6},
                {"downwards", {7, 6, 5, 4}, 4, 8},
                {"far below, then inside", {9, 2, 5}, 2, 10},
                {"above after below", {5, 4, 9}, 4, 10},
                {"every element, then one", {~0u, 3}, 0, 12}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.label);
        WrittenSpanDX81 span;
        for (u32 i : r.written) {
            if (i == ~0u) {
                span.AddAll(12);
            } else {
                span.Add(i);
            }
        }
        EXPECT_EQ(span.m_nBegin, r.begin);
        EXPECT_EQ(span.m_nEnd, r.end);
    }
}

// Vertices written in any order under one lock all reach the draw, once: a
// strip recoloured vertex by vertex, starting inside it or from its end.
TEST_F(DX81Uploads, VerticesWrittenInAnyOrderReachTheDraw) {
    constexpr u32 kStride = 24;
    const struct Row {
        const char* label;
        std::vector<u32> order;  // the right strip's vertices, 4 to 7
    } rows[] = {{"up", {4, 5, 6, 7}}, {"the second, then the first", {5, 4, 6, 7}}, {"down", {7, 6, 5, 4}}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.label);
        C3DObject* o = Strips(2, 8, 12);
        ASSERT_NE(o, nullptr);
        NextFrame();
        const unsigned long long before = D3D8BufferBytesSent();
        o->Lock();
        for (u32 i : r.order) o->SetVertexDiffuse(i, 0xFF00FF00);
        ASSERT_EQ(o->Unlock(1), ERR_OK);
        o->Render();
        EXPECT_EQ(D3D8BufferBytesSent() - before, 4 * kStride);
        EXPECT_EQ(StripColours(2), (std::vector<u32>{0xFFFFFF, 0x00FF00}));
        // Both triangles of the strip, each drawn from vertex 4 on.
        EXPECT_EQ(glkit::PixelAt(dx81kit::kWidth * 3 / 4, dx81kit::kHeight / 4) & 0xFFFFFF, 0x00FF00u);
        EXPECT_EQ(engine->DestroyObject(o), ERR_OK);
        NextFrame();
    }
}

// A draw while the object is still locked draws the vertices and indices
// written so far, through each way of drawing.
TEST_F(DX81Uploads, ADrawWhileLockedDrawsWhatIsWrittenSoFar) {
    const struct Row {
        const char* label;
        std::function<void(C3DObject*)> writeAndDraw;
        std::vector<u32> colours;  // the strips' colours then
    } rows[] = {
        {"Render after a vertex write",
         [](C3DObject* o) {
             PutStrip(o, 0, 2, 0xFFFF0000);
             o->Render();
         },
         {0xFF0000, 0xFFFFFF}},
        {"DrawSubset after a vertex write that follows the stream's set-up",
         [](C3DObject* o) {
             PutStrip(o, 0, 2, 0xFFFF0000);
             o->RenderSubsetTextured(1);
             PutStrip(o, 1, 2, 0xFF00FF00);
             o->DrawSubset(1);
         },
         {0x000000, 0x00FF00}},
        {"Render after an index write",
         [](C3DObject* o) {
             for (u32 k = 0; k < 6; ++k) o->SetIndex(k, 0);  // the left strip's triangles shrink to a point
             o->Render();
         },
         {0x000000, 0xFFFFFF}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.label);
        C3DObject* o = Strips(2, 8, 12);
        ASSERT_NE(o, nullptr);
        NextFrame();
        o->Lock();
        r.writeAndDraw(o);
        EXPECT_EQ(StripColours(2), r.colours);
        ASSERT_EQ(o->Unlock(1), ERR_OK);
        EXPECT_EQ(engine->DestroyObject(o), ERR_OK);
        NextFrame();
    }
}

// A buffer large enough for a buffer object of its own: its first strip
// rewritten in the frame that drew it, its last one in the next frame. The
// middle strip, written only before all that, is still drawn.
TEST_F(DX81Uploads, AStripBetweenTwoRewrittenOnesIsStillDrawn) {
    C3DObject* o = Strips(3, 3072, 18);
    ASSERT_NE(o, nullptr);
    o->Lock();
    PutStrip(o, 0, 3, 0xFFFF0000);
    ASSERT_EQ(o->Unlock(1), ERR_OK);
    o->RenderEx(0);
    NextFrame();
    o->Lock();
    PutStrip(o, 2, 3, 0xFF0000FF);
    ASSERT_EQ(o->Unlock(1), ERR_OK);
    o->RenderEx(2);
    NextFrame();
    o->Render();
    EXPECT_EQ(StripColours(3), (std::vector<u32>{0xFF0000, 0xFFFFFF, 0x0000FF}));
    EXPECT_EQ(engine->DestroyObject(o), ERR_OK);
}

// An index table large enough for a buffer object of its own, its first
// subset's indices rewritten (in the frame that drew it, or a later one): they
// are drawn, and so is the other subset, whose indices lie at the table's end.
TEST_F(DX81Uploads, IndicesRewrittenInPartDrawAndKeepTheOtherSubsetDrawn) {
    const struct Row {
        const char* label;
        u32 kind;
        u32 indices;  // past 64 KB
        bool newFrame;
    } rows[] = {{"16-bit, in the frame that drew them", OBJECT_SCREEN | OBJECT_INDEX16, 40000, false},
                {"32-bit, in the frame that drew them", OBJECT_SCREEN | OBJECT_INDEX32, 20000, false},
                {"32-bit, in a later frame", OBJECT_SCREEN | OBJECT_INDEX32, 20000, true}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.label);
        C3DObject* o = Strips(2, 12, r.indices, r.indices - 6, r.kind);
        ASSERT_NE(o, nullptr);
        if (r.newFrame) NextFrame();
        o->Lock();
        PutQuad(o, 8, 0, 0, dx81kit::kWidth / 2, dx81kit::kHeight, 0xFF00FF00);
        const u32 green[6] = {8, 9, 10, 8, 10, 11};
        for (u32 k = 0; k < 6; ++k) o->SetIndex(k, green[k]);
        o->SetSubsetRecord(0, 0, 12, 0, 6, 2, PRIMITIVE_TRIANGLE_LIST, CULL_NONE, -1);
        ASSERT_EQ(o->Unlock(1), ERR_OK);
        ClearTarget();
        o->Render();
        EXPECT_EQ(StripColours(2), (std::vector<u32>{0x00FF00, 0xFFFFFF}));
        EXPECT_EQ(engine->DestroyObject(o), ERR_OK);
        NextFrame();
    }
}

// A world quad given only a new specular colour, or only a new normal, in a
// later frame: the draw shows it.
TEST_F(DX81Uploads, ASpecularColourOrANormalWrittenAloneReachesTheDraw) {
    std::memcpy(ctx->m_matProjection, ctx->m_matOrtho, sizeof ctx->m_matProjection);
    math.MatrixIdentity(ctx->m_matView);
    ctx->m_bSpecular[0] = 1;
    ctx->m_bLighting[0] = 1;
    ctx->m_aLights[1].m_bEnabled = 0;
    ctx->m_nAmbientColor = 0;
    D3DLIGHT8 light{};
    light.Type = D3DLIGHT_DIRECTIONAL;
    light.Diffuse = {1, 1, 1, 1};
    light.Direction = {0, 0, 1};  // lights the faces whose normal is (0, 0, -1)
    const struct Row {
        const char* label;
        u32 flags;
        u32 specular;
        f32 nz;
        std::function<void(C3DObject*, u32)> write;
        u32 before, after;
    } rows[] = {
        {"specular", RENDER_STATE_BLOCK | RENDER_SPECULAR, 0xFFFF0000, -1,
         [](C3DObject* o, u32 i) { o->SetVertexSpecular(i, 0xFF00FF00); }, 0xFF0000, 0x00FF00},
        {"normal", RENDER_STATE_BLOCK | RENDER_LIGHTING | RENDER_LIGHTS | RENDER_COLOR_MATERIAL, 0, -1,
         [](C3DObject* o, u32 i) { o->SetVertexNormal(i, 0, 0, 1); }, 0xFFFFFF, 0x000000},
    };
    const f32 w = dx81kit::kWidth, h = dx81kit::kHeight;
    for (const Row& r : rows) {
        SCOPED_TRACE(r.label);
        C3DObject* o = engine->CreateObject(OBJECT_NORMAL, r.flags);
        ASSERT_NE(o, nullptr);
        ASSERT_EQ(o->Create(1, 4, 6), ERR_OK);
        o->Lock();
        const f32 c[4][2] = {{0, 0}, {w, 0}, {w, h}, {0, h}};
        const u32 diffuse = r.specular ? 0xFF000000 : 0xFFFFFFFF;
        for (u32 i = 0; i < 4; ++i) o->SetVertex(i, c[i][0], c[i][1], 0, diffuse, 0, 0, 0, 0, r.nz, r.specular);
        const u32 quad[6] = {0, 1, 2, 0, 2, 3};
        for (u32 k = 0; k < 6; ++k) o->SetIndex(k, quad[k]);
        o->SetSubsetRecord(0, 0, 4, 0, 6, 2, PRIMITIVE_TRIANGLE_LIST, CULL_NONE, -1);
        ASSERT_EQ(o->Unlock(1), ERR_OK);
        Device()->SetLight(0, &light);
        o->Render();
        EXPECT_EQ(StripColour(0, 1), r.before);
        NextFrame();
        o->Lock();
        for (u32 i = 0; i < 4; ++i) r.write(o, i);
        ASSERT_EQ(o->Unlock(1), ERR_OK);
        Device()->SetLight(0, &light);
        o->Render();
        EXPECT_EQ(StripColour(0, 1), r.after);
        EXPECT_EQ(engine->DestroyObject(o), ERR_OK);
        NextFrame();
    }
}

}  // namespace

namespace {

class DX81Resources : public DX81Object {};

TEST_F(DX81Resources, ShadersAssembleValidTextAndStayEmptyOnBadText) {
    C3DShader* shader = engine->CreateShader(0, 0);
    ASSERT_NE(shader, nullptr);
    const char source[] = "ps.1.1\ntex t0\nmov r0, t0\n";
    EXPECT_EQ(shader->MakeFromAddress(reinterpret_cast<const u8*>(source), sizeof source - 1, u"fade"), ERR_OK);
    EXPECT_NE(static_cast<C3DShaderDX81*>(shader)->m_hPixelShader, 0u);
    const char broken[] = "ps.1.1\nmov r9, t0\n";
    EXPECT_EQ(shader->MakeFromAddress(reinterpret_cast<const u8*>(broken), sizeof broken - 1, u"b"), ERR_FAIL);
    EXPECT_EQ(static_cast<C3DShaderDX81*>(shader)->m_hPixelShader, 0u);
    EXPECT_EQ(shader->LoadFromFile(u"/nonexistent/shader.psh"), ERR_FAIL);
    PackerEntry unread;
    EXPECT_EQ(shader->LoadFromPacker(&unread), ERR_FAIL);
    EXPECT_EQ(static_cast<C3DShaderDX81*>(shader)->m_hPixelShader, 0u);
    shader->Begin(nullptr, nullptr, nullptr);
    shader->End();
    EXPECT_EQ(shader->SetFloat("x", 1.0f), ERR_FAIL);
    EXPECT_EQ(engine->CheckShaderSupport(), ERR_FAIL);
    EXPECT_EQ(engine->DestroyShader(shader), ERR_OK);
}

TEST_F(DX81Resources, ShadowQuadsCoverTheRealWindowAndEmptyCastersDrawNothing) {
    ctx->m_nVirtualWidth = 32;  // a design half the window's size
    ctx->m_nVirtualHeight = 24;
    auto* shadow = static_cast<C3DStencilShadowDX81*>(engine->CreateStencilShadow(1, 0xFF808080));
    ASSERT_NE(shadow, nullptr);
    BYTE* data = nullptr;
    ASSERT_EQ(shadow->m_pQuadBuffer->Lock(0, 0, &data, 0), D3D_OK);
    f32 corner[2];
    std::memcpy(corner, data + 2 * 20, sizeof corner);
    shadow->m_pQuadBuffer->Unlock();
    EXPECT_EQ(corner[0], static_cast<f32>(dx81kit::kWidth));
    EXPECT_EQ(corner[1], static_cast<f32>(dx81kit::kHeight));
    Device()->SetRenderState(D3DRS_STENCILENABLE, FALSE);
    shadow->Render(0);  // no caster set
    shadow->Render(5);
    EXPECT_EQ(State(D3DRS_STENCILENABLE), FALSE);
    EXPECT_EQ(engine->DestroyStencilShadow(shadow), ERR_OK);
}

}  // namespace
