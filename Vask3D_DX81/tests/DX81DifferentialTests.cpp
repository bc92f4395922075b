// The same scenes drawn by the OpenGL renderer and the Direct3D renderer,
// read back and compared pixel by pixel.
#include <cstring>
#include <array>
#include <functional>
#include <vector>

#include "GLDrawKit.h"
#include "Vask3D/3DShader.h"
#include "Vask3D/3DStencilShadow.h"
#include "Vask3D/3DTexture.h"
#include "Vask3D_DX81/3DEngineDX81.h"
#include "Vask3D_GL/3DTextureGL.h"
#include "VaskUtils/Memory.h"

namespace {

using glkit::kHeight;
using glkit::kWidth;

constexpr int kStep = 4;  // sample every fourth pixel each way

class Differential : public glkit::GLDrawTest {
protected:
    void SetUp() override {
        GLDrawTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        // The identity screen-view matrix is set on the OpenGL context before it is copied, so the
        // Direct3D context below starts with the same matrix.
        math.MatrixIdentity(ctx->m_matScreenView);
        // The Direct3D context begins as a byte copy of the OpenGL one, so lights and matrices
        // match. Only the device pointer, the world and the 3D module's descriptor are then
        // replaced, so the two engines never share a device or a world.
        dxCtx = static_cast<WorldContext*>(MemCalloc(1, sizeof(WorldContext)));
        ASSERT_NE(dxCtx, nullptr);
        std::memcpy(static_cast<void*>(dxCtx), ctx, sizeof(WorldContext));
        dxCtx->m_pRendererDevice = nullptr;
        dxCtx->m_pWorld = &dxWorld_;
        dxCtx->m_aModules[MODULE_3D].m_pDescriptor = &RendererDescriptors[2];
        dx = static_cast<C3DEngineDX81*>(CreateEngineDX81(dxCtx));
        ASSERT_NE(dx, nullptr);
        dxWorld_.m_p3DEngine = dx;
        // If an assertion here aborts SetUp, TearDown still runs, which is why it tests dx before
        // unloading.
        ASSERT_EQ(dx->Load(NewWindow()), ERR_OK);
    }

    void TearDown() override {
        // Unload runs before delete, so the engine releases its device while the object is still
        // whole.
        if (dx) {
            dx->Unload();
            delete dx;
        }
        dx = nullptr;
        // The world outlives the engine inside the fixture, so its pointer is cleared to keep it
        // from pointing at the deleted engine.
        dxWorld_.m_p3DEngine = nullptr;
        MemFree(dxCtx);
        GLDrawTest::TearDown();
    }

    // Samples are taken in rows, y outer and x inner, starting at 1. ExpectSame relies on this
    // order to turn an index back into coordinates.
    std::vector<u32> Grid() {
        std::vector<u32> pixels;
        for (int y = 1; y < kHeight; y += kStep)
            for (int x = 1; x < kWidth; x += kStep) pixels.push_back(glkit::ReadPixel(x, y));
        return pixels;
    }

    // Draws the scene with each renderer on a cleared frame and compares.
    void ExpectSame(const std::function<void(C3DEngine*, WorldContext*)>& scene) {
        // The OpenGL context is made current before clearing, because the Direct3D engine also
        // draws through a context.
        wglMakeCurrent(engine->m_Device.m_hDC, engine->m_Device.m_hGLRC);
        engine->ClearAll();
        scene(engine, ctx);
        // It is made current again after the scene, because the scene may have switched contexts
        // and the read must come from the OpenGL frame.
        wglMakeCurrent(engine->m_Device.m_hDC, engine->m_Device.m_hGLRC);
        const std::vector<u32> gl = Grid();
        // BeginScene starts the Direct3D frame that the same scene callback then draws into, using
        // dxCtx, so any light or state the scene sets goes to that engine's own context.
        ASSERT_EQ(dx->BeginScene(), ERR_OK);
        scene(dx, dxCtx);
        dx->m_Device.m_pDevice->Clear(0, nullptr, 0, 0, 1.0f, 0);  // makes the device's context current
        const std::vector<u32> d3d = Grid();
        ASSERT_EQ(gl.size(), d3d.size());
        // Each sample may differ by up to 8 per channel. Only the first five misses are reported
        // individually, so a badly broken scene does not flood the log.
        int differing = 0;
        for (std::size_t i = 0; i < gl.size(); ++i) {
            if (!glkit::NearColour(d3d[i], gl[i], 8)) {
                if (++differing <= 5) {
                    // (kWidth + 2) / 4 is the number of samples per row. For a width of 64 that is
                    // 16, so index 17 is column 1, row 1, which is pixel 5,5.
                    ADD_FAILURE() << "pixel " << (i % ((kWidth + kStep - 2) / kStep)) * kStep + 1 << ","
                                  << (i / ((kWidth + kStep - 2) / kStep)) * kStep + 1 << ": "
                                  << glkit::NearColour(d3d[i], gl[i], 8).message();
                }
            }
        }
        // Edges of triangles may round to the other side in one renderer.
        EXPECT_LE(differing, static_cast<int>(gl.size() / 50)) << differing << " of " << gl.size();
    }

    // Creation failures use EXPECT and return null, because ASSERT cannot be used in a function
    // that returns a value. Callers ASSERT on the result themselves.
    static C3DTexture* Texture(C3DEngine* e, u32 flags, u8 depth, u16 w, u16 h, const std::vector<u8>& pixels) {
        C3DTexture* t = e->CreateTexture(0, flags);
        EXPECT_NE(t, nullptr);
        if (!t) return nullptr;
        t->m_nTextureFlags = flags;
        EXPECT_EQ(t->CreateFromRaw(w, h, depth, pixels.data(), nullptr), ERR_OK);
        return t;
    }

    // Both are owned by the fixture: SetUp creates them and TearDown frees them.
    C3DEngineDX81* dx = nullptr;
    WorldContext* dxCtx = nullptr;

private:
    // dxCtx->m_pWorld points at this world, and its engine pointer is set to dx.
    CWorld dxWorld_;
};

TEST_F(Differential, UntexturedScreenAndWorldQuads) {
    ExpectSame([](C3DEngine* e, WorldContext*) {
        // Two screen quads with different flag sets and positions are drawn first. A depth-tested
        // world quad at depth 2 is then drawn over the same frame.
        for (u32 flags : {0xC21u, 0x421u}) {
            C3DObject* o = e->CreateObject(OBJECT_SCREEN, flags);
            ASSERT_NE(o, nullptr);
            ScreenQuad(o, flags == 0xC21u ? 4 : 30, 6, flags == 0xC21u ? 28 : 60, 40, 0xFF20C040);
            o->Render();
        }
        C3DObject* w = e->CreateObject(OBJECT_NORMAL, RENDER_STATE_BLOCK | RENDER_DEPTH_TEST | RENDER_DEPTH_WRITE);
        ASSERT_NE(w, nullptr);
        WorldQuad(w, -1, -1, 0.2f, 0.5f, 2, 0xFFC02040);
        w->Render();
    });
}

TEST_F(Differential, TintedTexturesWithAlphaAndBlending) {
    // 4 x 4, 32 bits, rows bottom first: opaque red and half-transparent blue halves.
    std::vector<u8> pixels;
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) {
            const bool left = x < 2;
            // The left two columns hold 255,0,0,255 and the right two hold 0,0,255,128, so the
            // sprite shows an opaque half and a blended half.
            const u8 p[4] = {static_cast<u8>(left ? 255 : 0), 0, static_cast<u8>(left ? 0 : 255),
                             static_cast<u8>(left ? 255 : 128)};
            pixels.insert(pixels.end(), p, p + 4);
        }
    ExpectSame([&](C3DEngine* e, WorldContext*) {
        // The texture is made inside the scene, so each engine builds its own from the same bytes.
        C3DTexture* t = Texture(e, 0x52, 32, 4, 4, pixels);
        ASSERT_NE(t, nullptr);
        C3DObject* sprite = e->CreateObject(OBJECT_SCREEN, 0x20C29);
        ASSERT_NE(sprite, nullptr);
        ScreenQuad(sprite, 8, 8, 56, 40, 0xFFFFFFFF);
        sprite->SetTexture(t, 0, 0);
        sprite->SetColor(0xFFFFFFFF);
        sprite->Render();
        C3DObject* plain = e->CreateObject(OBJECT_SCREEN, 0xC29);
        ASSERT_NE(plain, nullptr);
        // A yellow vertex colour with alpha 0x80 overlaps the sprite between y 30 and 40. Blending
        // of a plain quad over a textured one is compared there.
        ScreenQuad(plain, 0, 30, 64, 48, 0x80FFFF00);
        plain->Render();
    });
}

TEST_F(Differential, CullModesOfClockwiseQuads) {
    ExpectSame([](C3DEngine* e, WorldContext*) {
        const CullMode culls[] = {CULL_NONE, CULL_CCW, CULL_CW};
        for (int i = 0; i < 3; ++i) {
            C3DObject* o = e->CreateObject(OBJECT_SCREEN, RENDER_STATE_BLOCK);
            ASSERT_NE(o, nullptr);
            // The columns start at x 2, 22 and 42, each 16 wide, so the three cull modes never
            // overlap.
            const f32 x0 = 2.0f + 20.0f * i, x1 = x0 + 16.0f;
            ScreenQuad(o, x0, 4, x1, 20, 0xFFFFFFFF, nullptr, culls[i]);
            o->Render();
            C3DObject* r = e->CreateObject(OBJECT_SCREEN, RENDER_STATE_BLOCK);
            ASSERT_NE(r, nullptr);
            // The lower quad lists its corners from y 44 up to y 28. Each cull mode is therefore
            // also tried with a corner order that starts from the lower edge.
            const f32 c[4][3] = {{x0, 44, 0}, {x1, 44, 0}, {x1, 28, 0}, {x0, 28, 0}};
            FillQuad(r, c, 0xFF8080FF, nullptr, culls[i]);
            r->Render();
        }
    });
}

TEST_F(Differential, DepthKeepsTheNearerQuad) {
    ExpectSame([](C3DEngine* e, WorldContext*) {
        const u32 flags = RENDER_STATE_BLOCK | RENDER_DEPTH_TEST | RENDER_DEPTH_WRITE;
        C3DObject* nearQuad = e->CreateObject(OBJECT_NORMAL, flags);
        // The two quads use different object types but the same depth flags. The near quad, at
        // depth 2, is drawn first, so only the depth test can keep the larger far quad, at depth
        // 3, from covering it.
        C3DObject* farQuad = e->CreateObject(OBJECT_MULTITEXTURES, flags);
        ASSERT_NE(nearQuad, nullptr);
        ASSERT_NE(farQuad, nullptr);
        WorldQuad(nearQuad, -1, -1, 0.5f, 0.5f, 2, 0xFF2060E0);
        WorldQuad(farQuad, -0.5f, -0.5f, 1, 1, 3, 0xFFE06020);
        nearQuad->Render();
        farQuad->Render();
    });
}

TEST_F(Differential, IndexedMeshOfSeveralSubsets) {
    ExpectSame([](C3DEngine* e, WorldContext*) {
        C3DObject* o = e->CreateObject(OBJECT_SCREEN, RENDER_STATE_BLOCK);
        ASSERT_NE(o, nullptr);
        // Two subsets, eight vertices and twelve indices: one quad of four vertices and six
        // indices each.
        ASSERT_EQ(o->Create(2, 8, 12), ERR_OK);
        o->Lock();
        const f32 xs[2] = {4, 36};
        for (u32 s = 0; s < 2; ++s) {
            const u32 colour = s ? 0xFF40F0F0 : 0xFFF0F040;
            const f32 x0 = xs[s], x1 = x0 + 24;
            const f32 c[4][2] = {{x0, 8}, {x1, 8}, {x1, 40}, {x0, 40}};
            for (u32 k = 0; k < 4; ++k) o->SetVertex(s * 4 + k, c[k][0], c[k][1], 0, colour, 0, 0, 0, 0, -1, 0);
            const u32 idx[6] = {0, 1, 2, 0, 2, 3};
            // Both subsets store the indices 0 to 3. The subset record gives the second one its
            // vertices from s * 4, so the indices count from the subset's first vertex.
            for (u32 k = 0; k < 6; ++k) o->SetIndex(s * 6 + k, idx[k]);
            o->SetSubsetRecord(s, s * 4, 4, s * 6, 6, 2, PRIMITIVE_TRIANGLE_LIST, CULL_NONE, -1);
        }
        ASSERT_EQ(o->Unlock(1), ERR_OK);
        o->Render();
    });
}

// Direct3D colours point sprites with the object colour (the texture factor),
// OpenGL with the vertex colour: the scene gives both the same colour.
TEST_F(Differential, PointSprites) {
    ExpectSame([](C3DEngine* e, WorldContext*) {
        C3DObject* o = e->CreateObject(OBJECT_POINTSPRITE, RENDER_STATE_BLOCK);
        ASSERT_NE(o, nullptr);
        ASSERT_EQ(o->Create(1, 1, 1), ERR_OK);
        o->Lock();
        // A single point at depth 2 is drawn 6 wide. The vertex colour and the object colour are
        // equal, so both renderers should give the same result.
        o->SetVertex(0, 0, 0, 2, 0xFFE03010, 0, 0, 0, 0, 0, 0);
        o->SetIndex(0, 0);
        o->SetSubsetRecord(0, 0, 1, 0, 1, 1, PRIMITIVE_POINT_LIST, CULL_NONE, -1);
        ASSERT_EQ(o->Unlock(1), ERR_OK);
        o->m_fPointSize = 6.0f;
        o->SetColor(0xFFE03010);
        o->Render();
    });
}

// A box of eight corners whose twelve triangles turn clockwise seen from
// outside (the engine's front faces).
void Box(C3DObject* o, f32 h, u32 colour) {
    ASSERT_EQ(o->Create(1, 8, 36), ERR_OK);
    o->Lock();
    // Bit number axis of the corner's number chooses +h or -h. For example, corner 5, binary 101,
    // is at (h, -h, h).
    auto at = [h](u32 i, int axis) { return ((i >> axis) & 1) ? h : -h; };
    for (u32 i = 0; i < 8; ++i) o->SetVertex(i, at(i, 0), at(i, 1), at(i, 2), colour, 0, 0, 0, 0, 0, 0);
    // Each row is one face's ring of corners. It is split into the fan triangles (0, 1, 2) and (0,
    // 2, 3).
    static constexpr u32 kRings[6][4] = {{0, 1, 3, 2}, {4, 6, 7, 5}, {0, 4, 5, 1},
                                         {2, 3, 7, 6}, {0, 2, 6, 4}, {1, 5, 7, 3}};
    u32 k = 0;
    for (const auto& ring : kRings) {
        const std::array<std::array<u32, 3>, 2> triangles = {{{ring[0], ring[1], ring[2]}, {ring[0], ring[2], ring[3]}}};
        for (const std::array<u32, 3>& t : triangles) {
            // Which way the triangle's normal points decides its order.
            f32 a[3], b[3], c[3];
            for (int axis = 0; axis < 3; ++axis) {
                a[axis] = at(t[0], axis);
                b[axis] = at(t[1], axis);
                c[axis] = at(t[2], axis);
            }
            // n is the cross product (b - a) x (c - a).
            const f32 n[3] = {(b[1] - a[1]) * (c[2] - a[2]) - (b[2] - a[2]) * (c[1] - a[1]),
                              (b[2] - a[2]) * (c[0] - a[0]) - (b[0] - a[0]) * (c[2] - a[2]),
                              (b[0] - a[0]) * (c[1] - a[1]) - (b[1] - a[1]) * (c[0] - a[0])};
            // The box is centred on the origin, so a positive dot product of n with the sum of the
            // corners means n points outward. When it does not, the last two indices are swapped.
            const bool outward = n[0] * (a[0] + b[0] + c[0]) + n[1] * (a[1] + b[1] + c[1]) + n[2] * (a[2] + b[2] + c[2]) > 0;
            o->SetIndex(k++, t[0]);
            o->SetIndex(k++, outward ? t[1] : t[2]);
            o->SetIndex(k++, outward ? t[2] : t[1]);
        }
    }
    // The subset holds 8 vertices, 36 indices and 12 triangles, culled with CULL_CCW, so only the
    // outward-ordered faces are drawn.
    o->SetSubsetRecord(0, 0, 8, 0, 36, 12, PRIMITIVE_TRIANGLE_LIST, CULL_CCW, -1);
    ASSERT_EQ(o->Unlock(1), ERR_OK);
}

// The OpenGL renderer darkens by the shadow colour's alpha, the Direct3D one
// by its colour: a grey whose alpha is its level darkens both alike.
TEST_F(Differential, StencilShadowOfABoxOnAFloor) {
    // The light is set through each renderer's own context, because the scene runs once with ctx
    // and once with dxCtx.
    ExpectSame([](C3DEngine* e, WorldContext* c) {
        c->m_aLights[0].m_vPosition[0] = 0.5f;
        c->m_aLights[0].m_vPosition[1] = 0.0f;
        c->m_aLights[0].m_vPosition[2] = -1.0f;
        const u32 depth = RENDER_STATE_BLOCK | RENDER_DEPTH_TEST | RENDER_DEPTH_WRITE;
        C3DObject* floor = e->CreateObject(OBJECT_NORMAL, depth);
        C3DObject* box = e->CreateObject(OBJECT_NORMAL, depth);
        ASSERT_NE(floor, nullptr);
        ASSERT_NE(box, nullptr);
        WorldQuad(floor, -20, -20, 20, 20, 8, 0xFFC0C0C0);
        Box(box, 0.5f, 0xFF2060A0);
        // Element 14 of the local matrix is its z translation. It places the box at depth 5,
        // between the light and the floor at depth 8.
        box->m_matLocal[14] = 5.0f;
        floor->Render();
        box->Render();
        // With a darkening of 0x80, the floor's 0xC0 grey becomes about 0xC0 * 128 / 255 = 0x60,
        // the shade expected below.
        C3DStencilShadow* shadow = e->CreateStencilShadow(1, 0x80808080);
        ASSERT_NE(shadow, nullptr);
        shadow->SetCaster(0, box, box->m_matLocal, nullptr, nullptr);
        shadow->Build(0);
        // A caster with no side vertices would build no shadow volume, and the shadow check would
        // then only pass by chance.
        ASSERT_GT(shadow->m_pCasters[0].m_nSideVertexCount, 0u);
        shadow->Render(0);
    });
    // The Direct3D picture is still the one read: the shadow is there.
    int x, y;
    Project(-1.5f, 0.0f, 8.0f, &x, &y);
    EXPECT_TRUE(glkit::NearColour(glkit::PixelAt(x, y), 0xFF606060, 8)) << x << "," << y;
    Project(3.0f, 0.0f, 8.0f, &x, &y);
    // A point away from the box must keep the floor's own grey, so the darkening has not spread
    // over the whole frame.
    EXPECT_TRUE(glkit::NearColour(glkit::PixelAt(x, y), 0xFFC0C0C0)) << "lit floor";
}

TEST_F(Differential, PixelShaderReplacesTheColour) {
    // The same colour rule as a GLSL fragment shader and as ps.1.1.
    static const char kGlsl[] = "void main() { gl_FragColor = vec4(gl_Color.r, 1.0, gl_Color.b, 1.0); }";
    // The shader sets r1 = 1 - v0, then multiplies it by c0 to get (0, 1 - g, 0). Adding v0 gives
    // (r, 1, b), which matches the GLSL rule. For 0xFF2060A0 both give 0xFF20FFA0.
    static const char kPs[] =
        "ps.1.1\n"
        "def c0, 0.0, 1.0, 0.0, 1.0\n"
        "mov r1, 1-v0\n"
        "mul r0.rgb, r1, c0\n"
        "mov r0.a, c0\n"
        "add_sat r0.rgb, r0, v0\n";
    // Only the OpenGL engine is asked about shader support.
    if (engine->CheckShaderSupport() != ERR_OK) GTEST_SKIP() << "no shaders on this driver";
    ExpectSame([&](C3DEngine* e, WorldContext*) {
        C3DShader* shader = e->CreateShader(0, 0);
        ASSERT_NE(shader, nullptr);
        const bool d3d = e == dx;
        const char* text = d3d ? kPs : kGlsl;
        // The terminating null character is left out of the size passed to the shader.
        const u32 size = static_cast<u32>(d3d ? sizeof kPs - 1 : sizeof kGlsl - 1);
        ASSERT_EQ(shader->MakeFromAddress(reinterpret_cast<const u8*>(text), size, u"colour"), ERR_OK);
        C3DObject* o = e->CreateObject(OBJECT_SCREEN, RENDER_STATE_BLOCK);
        ASSERT_NE(o, nullptr);
        ScreenQuad(o, 4, 4, 40, 30, 0xFF2060A0);
        if (d3d) {
            // Direct3D objects clear the pixel shader before they draw, so the quad goes to the device.
            o->Render();
            // The vertices are already transformed, with a reciprocal w of 1. Their strip order,
            // top-left, top-right, bottom-left, bottom-right, covers the same rectangle as the
            // object's quad.
            struct Vertex {
                float x, y, z, rhw;
                DWORD colour;
            } v[4] = {{4, 4, 0, 1, 0xFF2060A0}, {40, 4, 0, 1, 0xFF2060A0}, {4, 30, 0, 1, 0xFF2060A0},
                      {40, 30, 0, 1, 0xFF2060A0}};
            IDirect3DDevice8* device = dx->m_Device.m_pDevice;
            shader->Begin(nullptr, nullptr, nullptr);
            // In Direct3D 8, passing a vertex format code to SetVertexShader selects
            // fixed-function processing for the vertices from DrawPrimitiveUP.
            device->SetVertexShader(D3DFVF_XYZRHW | D3DFVF_DIFFUSE);
            ASSERT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, v, sizeof(Vertex)), D3D_OK);
            shader->End();
        } else {
            shader->Begin(nullptr, nullptr, nullptr);
            o->Render();
            shader->End();
        }
        // The second quad overlaps the first and is drawn after End. It shows whether ending the
        // shader restores plain vertex colour in both renderers.
        ScreenQuad(o, 30, 20, 60, 44, 0xFF2060A0);  // after End the vertex colour again
        o->Render();
    });
}

TEST_F(Differential, FrameCopiesHoldTheSamePicture) {
    // Four unlike corners, so that a flip either way shows.
    const auto scene = [](C3DEngine* e) {
        const struct {
            f32 x0, y0, x1, y1;
            u32 colour;
        } quads[] = {{0, 0, kWidth / 2.0f, kHeight / 2.0f, 0xFFFF0000},
                     {kWidth / 2.0f, 0, kWidth, kHeight / 2.0f, 0xFF00FF00},
                     {0, kHeight / 2.0f, kWidth / 2.0f, kHeight, 0xFF0000FF},
                     {40, 40, 60, 46, 0xFFFFFF00}};
        for (const auto& q : quads) {
            C3DObject* o = e->CreateObject(OBJECT_SCREEN, RENDER_STATE_BLOCK);
            ASSERT_NE(o, nullptr);
            ScreenQuad(o, q.x0, q.y0, q.x1, q.y1, q.colour);
            o->Render();
        }
    };

    // OpenGL: the copy is rounded up to powers of two, its rows bottom first.
    wglMakeCurrent(engine->m_Device.m_hDC, engine->m_Device.m_hGLRC);
    engine->ClearAll();
    scene(engine);
    // A 1 x 1 black texture is only a target: the copy gives it the frame's contents and a size of
    // at least the frame.
    const std::vector<u8> black(3, 0);
    C3DTexture* glCopy = Texture(engine, 0x52, 24, 1, 1, black);
    ASSERT_NE(glCopy, nullptr);
    ASSERT_EQ(glCopy->CopyFromBackBuffer(0, 1, 0, 0), ERR_OK);
    glBindTexture(GL_TEXTURE_2D, static_cast<C3DTextureGL*>(glCopy)->m_nTextureName);
    GLint w = 0, h = 0;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &w);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &h);
    ASSERT_GE(w, kWidth);
    ASSERT_GE(h, kHeight);
    std::vector<u32> glTexels(std::size_t(w) * std::size_t(h));
    // With GL_BGRA and GL_UNSIGNED_INT_8_8_8_8_REV, each u32 reads as 0xAARRGGBB.
    glGetTexImage(GL_TEXTURE_2D, 0, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, glTexels.data());

    // Direct3D: the copy is the frame's size, top row first.
    ASSERT_EQ(dx->BeginScene(), ERR_OK);
    scene(dx);
    // The Direct3D target is created at the frame's size from zeroed 24-bit data.
    C3DTexture* dxCopy = Texture(dx, 0x52, 24, kWidth, kHeight, std::vector<u8>(std::size_t(kWidth) * kHeight * 3));
    ASSERT_NE(dxCopy, nullptr);
    ASSERT_EQ(dxCopy->CopyFromBackBuffer(0, 1, 0, 0), ERR_OK);

    int differing = 0;
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            // The OpenGL rows are stored bottom first, so y from the top reads row kHeight - 1 -
            // y. Alpha is forced to opaque because the copies are 24-bit.
            const u32 fromGl = glTexels[std::size_t(kHeight - 1 - y) * std::size_t(w) + std::size_t(x)] | 0xFF000000;
            // Sampling at texel centres, (x + 0.5) / kWidth, picks exactly texel x without
            // blending neighbours.
            const u32 fromDx = dxCopy->GetTexelColor((x + 0.5f) / kWidth, (y + 0.5f) / kHeight) | 0xFF000000;
            if (!glkit::NearColour(fromDx, fromGl, 8) && ++differing <= 5) {
                ADD_FAILURE() << "pixel " << x << "," << y << ": " << glkit::NearColour(fromDx, fromGl, 8).message();
            }
        }
    }
    // Unlike ExpectSame, no tolerance for edge samples is allowed here: every pixel must match.
    EXPECT_EQ(differing, 0);
    // This check does not force alpha, so the Direct3D copy must also report the top-left red as
    // opaque.
    EXPECT_EQ(dxCopy->GetTexelColor(0.1f, 0.1f), 0xFFFF0000u) << "the top-left corner is red in both";
}

}  // namespace
