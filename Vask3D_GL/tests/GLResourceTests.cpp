// OpenGL textures, frame copies, fragment shaders and stencil shadows, seen
// through the pixels they draw.
#include <cstring>
#include <string>
#include <vector>

#include "GLDrawKit.h"
#include "TestSupport.h"
#include "Vask3D/3DShader.h"
#include "Vask3D/3DStencilShadow.h"
#include "Vask3D_GL/3DObjectGL.h"
#include "Vask3D_GL/3DShaderGL.h"
#include "Vask3D_GL/3DTextureGL.h"

using namespace glkit;

namespace {

constexpr u32 kClear = 0xFF183848;
constexpr u32 kNearest = 0x1 | 0x8;
constexpr u32 kReplace = 0x100;

// Checks the pure decision functions with no drawing: a bit depth and flags become a pair of
// OpenGL formats, and flags become the min and mag filters.
TEST(GLTextureDecisions, FormatsAndFilters) {
    TextureFormatGL f{};
    // Each row gives a depth and flags, then the expected format and internal format. The internal
    // values 1 to 4 are OpenGL's legacy component counts. 0x40 makes an 8-bit texture alpha
    // instead of luminance and leaves the 24-bit row as GL_RGB.
    const struct {
        u8 bits;
        u32 flags;
        u32 format, internal;
    } formats[] = {{8, 0x40, GL_ALPHA, GL_ALPHA8}, {8, 0, GL_LUMINANCE, 1},
                   {16, 0, GL_LUMINANCE_ALPHA, 2}, {24, 0x40, GL_RGB, 3}, {32, 0, GL_RGBA, 4}};
    for (const auto& r : formats) {
        ASSERT_TRUE(TextureFormatOfDepthGL(r.bits, r.flags, &f)) << int(r.bits);
        EXPECT_EQ(f.m_nFormat, r.format) << int(r.bits);
        EXPECT_EQ(f.m_nInternalFormat, r.internal) << int(r.bits);
    }
    // Only 8, 16, 24 and 32 bits are accepted; 0, 4, 12 and 48 must all be refused.
    for (u8 bits : {0, 4, 12, 48}) EXPECT_FALSE(TextureFormatOfDepthGL(bits, 0, &f)) << int(bits);

    // In these rows 0x4 alone gives a mipmapped linear min filter. 0x1 beside it wins with
    // GL_NEAREST, and 0x2 or 0x400 beside it fall back to plain GL_LINEAR. 0x8 changes only the
    // mag filter.
    const struct {
        u32 flags, min, mag;
    } filters[] = {{0, GL_LINEAR, GL_LINEAR},
                   {0x1 | 0x4, GL_NEAREST, GL_LINEAR},
                   {0x4, GL_LINEAR_MIPMAP_LINEAR, GL_LINEAR},
                   {0x4 | 0x2, GL_LINEAR, GL_LINEAR},
                   {0x4 | 0x400, GL_LINEAR, GL_LINEAR},
                   {0x8 | 0x52, GL_LINEAR, GL_NEAREST}};
    for (const auto& r : filters) {
        // The flags are streamed in hex so a failing row can be read against the table.
        EXPECT_EQ(TextureFiltersOfFlagsGL(r.flags).m_nMin, r.min) << std::hex << r.flags;
        EXPECT_EQ(TextureFiltersOfFlagsGL(r.flags).m_nMag, r.mag) << std::hex << r.flags;
    }
}

// Adds texture and screen-quad helpers to the drawing fixture. Its engine, ctx and pixel readers
// come from GLDrawTest.
class GLResources : public GLDrawTest {
protected:
    // Uses EXPECT rather than ASSERT because gtest's ASSERT macros can only return from void
    // functions. It returns null on failure, so callers must ASSERT_NE before using the result.
    C3DTextureGL* NewTexture(u32 creation, u32 flags, u16 w, u16 h, u8 bits, const u8* pixels) {
        auto* t = static_cast<C3DTextureGL*>(engine->CreateTexture(creation, flags));
        EXPECT_NE(t, nullptr);
        if (t) {
            EXPECT_EQ(t->CreateFromRaw(w, h, bits, pixels, u"t"), ERR_OK);
        }
        return t;
    }

    // A screen object over the whole window showing the texture.
    C3DObject* TexturedScreen(C3DTexture* texture, u32 renderFlags, u32 colour = 0xFFFFFFFF,
                              const f32 uv[4][2] = nullptr) {
        // RENDER_STATE_BLOCK is always added to the caller's render flags.
        C3DObject* o = engine->CreateObject(OBJECT_SCREEN, RENDER_STATE_BLOCK | renderFlags);
        EXPECT_NE(o, nullptr);
        ScreenQuad(o, 0, 0, kWidth, kHeight, colour, uv);
        o->SetTextureAll(texture, 0);
        return o;
    }

    // Two by two texels, bottom row first: red, green, then blue, white.
    // Rows of 6 bytes: OpenGL's default 4-byte row alignment would skew them.
    const u8 kQuarters[12] = {255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 255};

    // Samples the centre of each window quadrant. With nearest filtering the upper half shows
    // texel row 1 (blue, white) and the lower half row 0 (red, green), because OpenGL's texture
    // origin is its first uploaded row while PixelAt counts y from the top.
    void ExpectQuarters(const char* when) {
        SCOPED_TRACE(when);
        EXPECT_TRUE(NearColour(PixelAt(8, 8), 0xFF0000FF)) << "top left: the last row";
        EXPECT_TRUE(NearColour(PixelAt(56, 8), 0xFFFFFFFF));
        EXPECT_TRUE(NearColour(PixelAt(8, 40), 0xFFFF0000)) << "bottom left: the first row";
        EXPECT_TRUE(NearColour(PixelAt(56, 40), 0xFF00FF00));
    }
};

TEST_F(GLResources, TexelsShowBottomRowFirstPicturesUpright) {
    // Both creation paths must upload the 6-byte rows without being skewed by the default
    // alignment.
    for (u32 creation : {0u, CREATE_ONE_LEVEL}) {
        SCOPED_TRACE(creation);
        engine->ClearAll();
        C3DTextureGL* t = NewTexture(creation, kNearest | kReplace, 2, 2, 24, kQuarters);
        ASSERT_NE(t, nullptr);
        // A successful creation must leave a real OpenGL texture name.
        EXPECT_NE(t->m_nTextureName, 0u);
        C3DObject* o = TexturedScreen(t, RENDER_TEXTURE);
        o->Render();
        ExpectQuarters("drawn");
        // Narrower than the row alignment once more, now through an update.
        const u8 swapped[12] = {0, 0, 255, 255, 255, 255, 255, 0, 0, 0, 255, 0};
        EXPECT_EQ(t->UpdateFromRaw(2, 2, 24, swapped), ERR_OK);
        // A 4 x 2 update into a 2 x 2 texture fails. The redraw below still shows the earlier good
        // update.
        EXPECT_EQ(t->UpdateFromRaw(4, 2, 24, swapped), ERR_FAIL) << "larger than the texture";
        o->Render();
        EXPECT_TRUE(NearColour(PixelAt(8, 8), 0xFFFF0000));
        EXPECT_TRUE(NearColour(PixelAt(8, 40), 0xFF0000FF));
        EXPECT_EQ(engine->DestroyObject(o), ERR_OK);
        EXPECT_EQ(engine->DestroyTexture(t, 1), ERR_OK);
    }
    // Neither the uploads nor the refused update may leave an OpenGL error queued.
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(GLResources, EightBitPicturesAndRefusedDepths) {
    const u8 grey[3] = {10, 128, 250};  // one row of 3: not a multiple of 4
    // Flags 0 give a luminance texture and 0x40 an alpha one, as in the format table.
    for (u32 flags : {0u, 0x40u}) {
        C3DTextureGL* t = NewTexture(CREATE_ONE_LEVEL, kNearest | flags, 3, 1, 8, grey);
        ASSERT_NE(t, nullptr);
        glBindTexture(GL_TEXTURE_2D, t->m_nTextureName);
        GLint alpha = -1, luminance = -1;
        glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_ALPHA_SIZE, &alpha);
        glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_LUMINANCE_SIZE, &luminance);
        // The driver's own component sizes confirm which format was really stored.
        EXPECT_EQ(alpha > 0, flags == 0x40);
        EXPECT_EQ(luminance > 0, flags == 0);
        std::vector<u8> back(16, 0);
        // Pack alignment 1 reads the 3-byte row back contiguously. The 16-byte buffer also fits a
        // padded read.
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glGetTexImage(GL_TEXTURE_2D, 0, flags ? GL_ALPHA : GL_LUMINANCE, GL_UNSIGNED_BYTE, back.data());
        // Only the three texels are compared: they must come back byte for byte.
        EXPECT_EQ(std::vector<u8>(back.begin(), back.begin() + 3), std::vector<u8>(grey, grey + 3));
        EXPECT_EQ(engine->DestroyTexture(t, 1), ERR_OK);
    }
    // This bare texture, with no flags and no pixels, is used to probe the refusal paths.
    auto* t = static_cast<C3DTextureGL*>(engine->CreateTexture(0, 0));
    ASSERT_NE(t, nullptr);
    // A 12-bit depth is refused by the format table before any upload.
    EXPECT_EQ(t->CreateFromRaw(2, 2, 12, kQuarters, u"t"), ERR_FAIL);
    EXPECT_EQ(t->m_nTextureName, 0u) << "refused before any name is made";
    EXPECT_EQ(t->UpdateFromRaw(2, 2, 12, kQuarters), ERR_FAIL);
    // Too large for any texture: the driver's error is a failure, not a success.
    std::vector<u8> wide(std::size_t(4) * 65535, 0);
    // The creation flags are written directly so the oversize upload goes through the
    // CREATE_ONE_LEVEL path used by NewTexture.
    EXPECT_EQ(t->m_nCreationFlags, 0u);
    t->m_nCreationFlags = CREATE_ONE_LEVEL;
    // The buffer is one 32-bit row of 65535 texels, 262140 bytes.
    EXPECT_NE(t->CreateFromRaw(65535, 1, 32, wide.data(), u"t"), ERR_OK);
    // A failed upload must not leave a texture name behind.
    EXPECT_EQ(t->m_nTextureName, 0u);
    // Without a name, texel lookups answer 0 and saving is refused.
    EXPECT_EQ(t->GetTexelColor(0.5f, 0.5f), 0u);
    EXPECT_EQ(t->SaveToFile(u"x"), ERR_FAIL);
    EXPECT_EQ(engine->DestroyTexture(t, 1), ERR_OK);
    // Drains the error that the oversize upload left queued, so later glGetError checks start
    // empty.
    while (glGetError() != GL_NO_ERROR) {
    }
}

// Alpha textures blend over what is there, and the alpha test drops texels
// below its reference.
TEST_F(GLResources, AlphaBlendingAndAlphaTest) {
    // RGBA texels: both are red, and alpha is 0xC0 (about 0.75) on the left and 0x40 (about 0.25)
    // on the right.
    const u8 texels[8] = {255, 0, 0, 0xC0, 255, 0, 0, 0x40};  // left 3/4 opaque, right 1/4
    // 0x40 marks the texture as carrying alpha, so RENDER_ALPHA blends it.
    C3DTextureGL* t = NewTexture(CREATE_ONE_LEVEL, kNearest | kReplace | 0x40, 2, 1, 32, texels);
    ASSERT_NE(t, nullptr);
    C3DObject* o = TexturedScreen(t, RENDER_TEXTURE | RENDER_ALPHA);
    // Only alpha above 0x80 passes. The left texel (0xC0) is drawn and the right one (0x40) is
    // dropped.
    EXPECT_EQ(engine->SetAlphaFunc(CMP_GREATER, 0x80), ERR_OK);
    o->Render();
    // Blends each colour byte as over times a plus under times (1 - a), rounded to nearest, with
    // alpha forced opaque. For example, over 0xFF and under 0x00 at a = 0.5 gives 127.5 + 0.5,
    // stored as 128.
    auto mix = [](u32 over, u32 under, f32 a) {
        u32 out = 0xFF000000;
        for (int s = 0; s < 24; s += 8) {
            const f32 c = ((over >> s) & 0xFF) * a + ((under >> s) & 0xFF) * (1 - a);
            out |= static_cast<u32>(c + 0.5f) << s;
        }
        return out;
    };
    // OR-ing in 0xFF000000 ignores the framebuffer's alpha byte, which blending may have changed.
    EXPECT_TRUE(NearColour(PixelAt(10, 20) | 0xFF000000, mix(0xFFFF0000, kClear, 0xC0 / 255.0f)));
    EXPECT_TRUE(NearColour(PixelAt(50, 20) | 0xFF000000, kClear)) << "under the alpha reference";

    // Without the world's alpha switch the texture is drawn opaque.
    ctx->m_bAlpha[0] = 0;
    // CMP_ALWAYS lets the right texel through again. Blending is off now, so it shows pure red.
    EXPECT_EQ(engine->SetAlphaFunc(CMP_ALWAYS, 0), ERR_OK);
    o->Render();
    EXPECT_TRUE(NearColour(PixelAt(50, 20) | 0xFF000000, 0xFFFF0000));
}

// The multitexture path with the extension's entry point missing falls
// back to unit 0 instead of calling through a null pointer.
TEST_F(GLResources, MultitextureWithoutEntryPointsStillDraws) {
    C3DTextureGL* t = NewTexture(CREATE_ONE_LEVEL, kNearest | kReplace, 2, 2, 24, kQuarters);
    ASSERT_NE(t, nullptr);
    // The entry point is null only while the object is created. It is restored before drawing so
    // later code can still use it.
    const auto saved = glMultiTexCoord2fARB;
    glMultiTexCoord2fARB = nullptr;
    C3DObject* o = TexturedScreen(t, RENDER_MULTITEXTURE);
    glMultiTexCoord2fARB = saved;
    o->Render();
    ExpectQuarters("multitexture fallback");
}

TEST_F(GLResources, WireframeBindsNoTexture) {
    C3DTextureGL* t = NewTexture(CREATE_ONE_LEVEL, kNearest | kReplace, 2, 2, 24, kQuarters);
    ASSERT_NE(t, nullptr);
    // The vertex colour is green, which makes the wireframe edges distinguishable from the
    // texture.
    C3DObject* o = TexturedScreen(t, RENDER_MULTITEXTURE | RENDER_WIREFRAME, 0xFF00FF00);
    o->Render();
    // Even with a texture assigned, a wireframe draw leaves 2D texturing disabled.
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));
    EXPECT_TRUE(NearColour(PixelAt(20, 20), kClear)) << "inside stays empty";
    // Restores fill mode, which the wireframe draw left as lines, so later draws are filled.
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
}

// Each stage's wrap, environment and blending follow the texture's flags.
TEST_F(GLResources, ApplySetsTheStageFromTheFlags) {
    // In these rows 0x1000 repeats S and 0x2000 repeats T, otherwise both clamp. 0x100 gives
    // GL_REPLACE, even with 0x200. 0x200 alone combines with interpolation. 0x80 turns the
    // destination blend to GL_ONE. A combine of -1 means that value is not checked.
    const struct {
        u32 flags;
        GLint wrapS, wrapT, envMode, combine;
        GLint destBlend;
    } rows[] = {
        {0x1000, GL_REPEAT, GL_CLAMP_TO_EDGE, GL_COMBINE_ARB, GL_MODULATE, GL_ONE_MINUS_SRC_ALPHA},
        {0x2000 | 0x80, GL_CLAMP_TO_EDGE, GL_REPEAT, GL_COMBINE_ARB, GL_MODULATE, GL_ONE},
        {0x100, GL_CLAMP_TO_EDGE, GL_CLAMP_TO_EDGE, GL_REPLACE, -1, GL_ONE_MINUS_SRC_ALPHA},
        {0x200 | 0x100, GL_CLAMP_TO_EDGE, GL_CLAMP_TO_EDGE, GL_REPLACE, -1, GL_ONE_MINUS_SRC_ALPHA},
        {0x200, GL_CLAMP_TO_EDGE, GL_CLAMP_TO_EDGE, GL_COMBINE_ARB, GL_INTERPOLATE_ARB,
         GL_ONE_MINUS_SRC_ALPHA}};
    for (const auto& r : rows) {
        SCOPED_TRACE(::testing::Message() << std::hex << r.flags);
        C3DTextureGL* t = NewTexture(CREATE_ONE_LEVEL, r.flags, 2, 2, 24, kQuarters);
        ASSERT_NE(t, nullptr);
        // Applying to stage 1 must leave unit 1 active, enabled and bound to this texture.
        t->Apply(RENDER_ALPHA, 1);
        EXPECT_EQ(GetInt(GL_ACTIVE_TEXTURE), GL_TEXTURE1);
        EXPECT_TRUE(glIsEnabled(GL_TEXTURE_2D));
        EXPECT_EQ(GetInt(GL_TEXTURE_BINDING_2D), static_cast<GLint>(t->m_nTextureName));
        GLint v = 0;
        glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, &v);
        EXPECT_EQ(v, r.wrapS);
        glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, &v);
        EXPECT_EQ(v, r.wrapT);
        glGetTexEnviv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, &v);
        EXPECT_EQ(v, r.envMode);
        if (r.combine >= 0) {
            glGetTexEnviv(GL_TEXTURE_ENV, GL_COMBINE_RGB_ARB, &v);
            EXPECT_EQ(v, r.combine);
        }
        EXPECT_EQ(GetInt(GL_BLEND_DST), r.destBlend);
        // RENDER_ALPHA alone does not enable blending; none of these textures carry the 0x40 flag.
        EXPECT_FALSE(glIsEnabled(GL_BLEND)) << "not an alpha texture";
        engine->ForgetState();  // the test sets state itself
        // Unit 1 is disabled and unit 0 made active again, so every row starts from the same
        // state.
        glDisable(GL_TEXTURE_2D);
        glActiveTextureARB(GL_TEXTURE0);
        EXPECT_EQ(engine->DestroyTexture(t, 1), ERR_OK);
    }
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// The projected texture's set-up leaves the object's transform alone.
TEST_F(GLResources, ProjectedTexturesKeepTheModelView) {
    // 0x400 selects the projected-texture set-up. The view volume is filled in the context before
    // Apply.
    C3DTextureGL* t = NewTexture(CREATE_ONE_LEVEL, 0x400, 2, 2, 24, kQuarters);
    ASSERT_NE(t, nullptr);
    ctx->m_fFieldOfView = 60.0f;
    ctx->m_fViewNear = 1.0f;
    ctx->m_fViewFar = 100.0f;
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    // A non-identity modelview makes any reset or leftover change to it visible.
    glTranslatef(1, 2, 3);
    const std::vector<f32> before = GetFloats(GL_MODELVIEW_MATRIX, 16);
    t->Apply(0, 0);
    EXPECT_EQ(GetFloats(GL_MODELVIEW_MATRIX, 16), before);
    EXPECT_TRUE(glIsEnabled(GL_TEXTURE_GEN_Q));
    // Applying a second time on the state the first Apply left must also raise no error.
    t->Apply(0, 0);
    // Turns off generated coordinates so later draws use the vertices' own texture coordinates.
    glDisable(GL_TEXTURE_GEN_S);
    glDisable(GL_TEXTURE_GEN_T);
    glDisable(GL_TEXTURE_GEN_R);
    glDisable(GL_TEXTURE_GEN_Q);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// A copy of the frame, drawn back over the window, shows the frame upright:
// its top row at the top.
TEST_F(GLResources, FrameCopyKeepsTheFrameUpright) {
    C3DObject* top = engine->CreateObject(OBJECT_SCREEN, RENDER_STATE_BLOCK);
    ASSERT_NE(top, nullptr);
    // Only the upper half of the window is red; the lower half keeps the clear colour.
    ScreenQuad(top, 0, 0, kWidth, kHeight / 2, 0xFFFF0000);
    top->Render();
    auto* copy = static_cast<C3DTextureGL*>(engine->CreateTexture(CREATE_ONE_LEVEL, kNearest | kReplace));
    ASSERT_NE(copy, nullptr);
    const u8 black[3] = {0, 0, 0};
    // The texture starts at 1 x 1; the frame copy must enlarge it.
    ASSERT_EQ(copy->CreateFromRaw(1, 1, 24, black, u"copy"), ERR_OK);
    ASSERT_EQ(copy->CopyFromBackBuffer(0, 1, 0, 0), ERR_OK);
    glBindTexture(GL_TEXTURE_2D, copy->m_nTextureName);
    GLint w = 0, h = 0;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &w);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &h);
    // 64 and 48 each round up to the next power of two, 64, giving a square texture.
    EXPECT_EQ(w, 64);
    EXPECT_EQ(h, 64) << "48 rounded up";

    engine->ClearAll();
    // The copied frame fills texture rows 0 to 47; stored v is 1 - v.
    const f32 visible = static_cast<f32>(kHeight) / 64.0f;
    const f32 uv[4][2] = {{0, 1 - visible}, {1, 1 - visible}, {1, 1}, {0, 1}};
    C3DObject* back = TexturedScreen(copy, RENDER_TEXTURE, 0xFFFFFFFF, uv);
    back->Render();
    // Row 4 lies in the red upper half and row 44 in the cleared lower half.
    EXPECT_TRUE(NearColour(PixelAt(20, 4), 0xFFFF0000)) << "the top stays on top";
    EXPECT_TRUE(NearColour(PixelAt(20, 44), kClear));

    // Portrait: the screen's sides are exchanged before rounding.
    ctx->m_nRealWidth = 800;
    ctx->m_nRealHeight = 600;
    // With the sides exchanged, 600 and 800 both round up to 1024.
    ctx->m_nOrientation = 3;
    ASSERT_EQ(copy->CopyFromBackBuffer(0, 1, 1, 0), ERR_OK);
    glBindTexture(GL_TEXTURE_2D, copy->m_nTextureName);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &w);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &h);
    EXPECT_EQ(w, 1024);
    EXPECT_EQ(h, 1024);
    // Drains errors the changed context sizes may have left queued.
    while (glGetError() != GL_NO_ERROR) {
    }
}

// Alt+Enter: the display closes and reopens on a new window; the textures
// and display lists made before still draw.
TEST_F(GLResources, TexturesAndListsSurviveANewWindow) {
    // The texture and object are made on the first window, before the display closes.
    C3DTextureGL* t = NewTexture(CREATE_ONE_LEVEL, kNearest | kReplace, 2, 2, 24, kQuarters);
    ASSERT_NE(t, nullptr);
    C3DObject* o = TexturedScreen(t, RENDER_TEXTURE);
    ASSERT_EQ(engine->CloseDisplay(1), ERR_OK);
    DestroyWindow(window);
    const HWND next = NewWindow();
    // The new display on the new window must keep using the earlier texture names and lists.
    ASSERT_EQ(engine->SetDisplayMode(next, kWidth, kHeight, 0, 32, 1), ERR_OK);
    ASSERT_EQ(engine->BeginScene(), ERR_OK);
    o->Render();
    ExpectQuarters("on the new window");
}

constexpr char kGreen[] = "void main() { gl_FragColor = vec4(0.0, 1.0, 0.0, 1.0); }";
constexpr char kUniform[] =
    "uniform vec4 Colour;\nuniform float Scale;\n"
    "void main() { gl_FragColor = Colour * Scale; }";

TEST_F(GLResources, FragmentShadersReplaceTheColour) {
    // Drivers without shader support skip the test instead of failing it.
    if (engine->CheckShaderSupport() != ERR_OK) GTEST_SKIP() << "no shaders on this driver";
    C3DShader* shader = engine->CreateShader(0, 0);
    ASSERT_NE(shader, nullptr);
    // The length leaves out the terminating null.
    ASSERT_EQ(shader->MakeFromAddress(reinterpret_cast<const u8*>(kGreen), sizeof(kGreen) - 1,
                                      u"dir\\green.fs"),
              ERR_OK);
    // Only the part after the last backslash is kept as the shader's name.
    EXPECT_EQ(std::u16string(shader->m_pszName), u"green.fs");
    C3DObject* o = engine->CreateObject(OBJECT_SCREEN, RENDER_STATE_BLOCK);
    ASSERT_NE(o, nullptr);
    ScreenQuad(o, 0, 0, kWidth, kHeight, 0xFFFF0000);
    shader->Begin(nullptr, nullptr, nullptr);
    o->Render();
    shader->End();
    EXPECT_TRUE(NearColour(PixelAt(20, 20), 0xFF00FF00));
    // Drawn again outside Begin/End, the quad must show its own red vertex colour.
    o->Render();
    EXPECT_TRUE(NearColour(PixelAt(20, 20), 0xFFFF0000)) << "after End the vertex colour again";

    // Uniforms, from a file this time; a name the program lacks fails.
    vasktest::TempDir dir;
    const std::string path = dir.Write("colour.fs", kUniform).string();
    // Copies the path byte by byte, which matches only for ASCII paths.
    const std::u16string wide(path.begin(), path.end());
    ASSERT_EQ(shader->LoadFromFile(wide.c_str()), ERR_OK);
    shader->Begin(nullptr, nullptr, nullptr);
    // Colour times Scale is (0, 0, 1, 1), so the quad must turn blue.
    EXPECT_EQ(shader->SetFloat4("Colour", 0.0f, 0.0f, 1.0f, 1.0f), ERR_OK);
    EXPECT_EQ(shader->SetFloat("Scale", 1.0f), ERR_OK);
    // An unknown uniform name fails for every value width tried here.
    EXPECT_EQ(shader->SetFloat("Missing", 1.0f), ERR_FAIL);
    EXPECT_EQ(shader->SetFloat2("Missing", 1.0f, 2.0f), ERR_FAIL);
    o->Render();
    shader->End();
    EXPECT_TRUE(NearColour(PixelAt(20, 20), 0xFF0000FF));

    EXPECT_EQ(shader->LoadFromFile(u"/nonexistent/x.fs"), ERR_FILE_NOT_FOUND);
    // The context also records the file error as its last error.
    EXPECT_EQ(ctx->m_nLastError, ERR_FILE_NOT_FOUND);
    // A text that does not compile is refused, and nothing is kept in force.
    const char broken[] = "void main() { gl_FragColor = nothing; }";
    EXPECT_EQ(shader->MakeFromAddress(reinterpret_cast<const u8*>(broken), sizeof(broken) - 1, u"b"),
              ERR_FAIL);
    // After a failed compile no program is kept.
    EXPECT_EQ(static_cast<C3DShaderGL*>(shader)->m_hProgram, 0u);
    // Begin with no program in force leaves the vertex colour, red, on screen.
    shader->Begin(nullptr, nullptr, nullptr);
    o->Render();
    shader->End();
    EXPECT_TRUE(NearColour(PixelAt(20, 20), 0xFFFF0000));
    // Saving shaders is refused.
    EXPECT_EQ(shader->SaveToFile(u"x"), ERR_FAIL);
    EXPECT_EQ(engine->DestroyShader(shader), ERR_OK);
}

// A box between a floor and the light: the floor pixels inside its volume
// darken by the shadow colour's alpha, the others stay.
class GLShadow : public GLResources {
protected:
    // Builds the floor and box and draws them with depth. It then creates a shadow for the box and
    // draws it. With build false the shadow's lists stay as SetCaster left them.
    void DrawScene(u32 shadowColour, bool build = true) {
        engine->ClearAll();
        ctx->m_aLights[0].m_vPosition[0] = 0.5f;  // towards the light: right and to the camera
        ctx->m_aLights[0].m_vPosition[1] = 0.0f;
        ctx->m_aLights[0].m_vPosition[2] = -1.0f;
        const u32 depth = RENDER_STATE_BLOCK | RENDER_DEPTH_TEST | RENDER_DEPTH_WRITE;
        floor = engine->CreateObject(OBJECT_NORMAL, depth);
        ASSERT_NE(floor, nullptr);
        // The floor lies at depth 8, behind the box.
        WorldQuad(floor, -20, -20, 20, 20, 8, 0xFFC0C0C0);
        box = engine->CreateObject(OBJECT_NORMAL, depth);
        ASSERT_NE(box, nullptr);
        FillCube(box, 0.5f, 0xFF2060A0);
        // Moves the box to depth 5, so its faces span 4.5 to 5.5, between the camera and the
        // floor.
        box->m_matLocal[14] = 5.0f;
        floor->Render();
        box->Render();
        shadow = engine->CreateStencilShadow(1, shadowColour);
        ASSERT_NE(shadow, nullptr);
        shadow->SetCaster(0, box, box->m_matLocal, nullptr, nullptr);
        // Build must fill the volume before Render; without it the tests fill the lists
        // themselves.
        if (build) shadow->Build(0);
        shadow->Render(0);
    }

    // Eight shared corners and twelve triangles, each wound clockwise as
    // seen from outside (the engine's front faces).
    static void FillCube(C3DObject* o, f32 h, u32 colour) {
        // 8 vertices and 36 indices: 12 triangles of 3.
        ASSERT_EQ(o->Create(1, 8, 36), ERR_OK);
        o->Lock();
        // Bit 0 picks x, bit 1 y and bit 2 z. For example, corner 5 (binary 101) is (h, -h, h).
        for (u32 i = 0; i < 8; ++i)
            o->SetVertex(i, (i & 1) ? h : -h, (i & 2) ? h : -h, (i & 4) ? h : -h, colour, 0, 0, 0, 0,
                         0, 0);
        // Per face: the corner bit that is fixed, its value, and the corners in a ring.
        static constexpr u32 kFaces[6][4] = {{0, 1, 3, 2}, {4, 6, 7, 5}, {0, 4, 5, 1},
                                             {2, 3, 7, 6}, {0, 2, 6, 4}, {1, 5, 7, 3}};
        u32 k = 0;
        // Positions are read back from the object, so the winding test uses exactly what was
        // stored.
        auto corner = [&](u32 i) {
            f32 p[3];
            o->GetVertexPosition(p, i);
            return std::vector<f32>(p, p + 3);
        };
        for (const auto& f : kFaces) {
            const u32 triangles[2][3] = {{f[0], f[1], f[2]}, {f[0], f[2], f[3]}};
            for (const auto& t : triangles) {
                const auto a = corner(t[0]), b = corner(t[1]), c = corner(t[2]);
                const f32 e0[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
                const f32 e1[3] = {c[0] - a[0], c[1] - a[1], c[2] - a[2]};
                // The cross product of the two edges is the triangle's normal.
                const f32 n[3] = {e0[1] * e1[2] - e0[2] * e1[1], e0[2] * e1[0] - e0[0] * e1[2],
                                  e0[0] * e1[1] - e0[1] * e1[0]};
                // a + b + c is three times the triangle's centre. Because the cube is centred at
                // the origin, a positive dot product means the normal points outward. An outward
                // triangle keeps its order and any other is reversed, so all twelve end up with
                // the same winding as seen from outside.
                const bool outward = n[0] * (a[0] + b[0] + c[0]) + n[1] * (a[1] + b[1] + c[1]) +
                                         n[2] * (a[2] + b[2] + c[2]) > 0;
                o->SetIndex(k++, t[0]);
                o->SetIndex(k++, outward ? t[1] : t[2]);
                o->SetIndex(k++, outward ? t[2] : t[1]);
            }
        }
        // One subset covers all 8 vertices and 36 indices as 12 triangles.
        o->SetSubsetRecord(0, 0, 8, 0, 36, 12, PRIMITIVE_TRIANGLE_LIST, CULL_CCW, -1);
        ASSERT_EQ(o->Unlock(1), ERR_OK);
    }

    // Set by DrawScene; each test destroys them.
    C3DObject* floor = nullptr;
    C3DObject* box = nullptr;
    C3DStencilShadow* shadow = nullptr;
};

TEST_F(GLShadow, ShadowDarkensTheFloorBehindTheBox) {
    const struct {
        u32 colour;
        u32 shadowed;
    } rows[] = {{0x00000000, 0xFF000000}, {0x80000000, 0xFF606060}, {0xFF000000, 0xFFC0C0C0}};
    for (const auto& r : rows) {
        SCOPED_TRACE(::testing::Message() << std::hex << r.colour);
        DrawScene(r.colour);
        // Side vertices show that Build produced a volume.
        ASSERT_GT(shadow->m_pCasters[0].m_nSideVertexCount, 0u);
        int x, y;
        Project(-1.5f, 0.0f, 8.0f, &x, &y);  // the box's corner pushed away from the light
        // A tolerance of 8 allows for rounding in the darkened value.
        EXPECT_TRUE(NearColour(PixelAt(x, y), r.shadowed, 8)) << x << "," << y;
        Project(3.0f, 0.0f, 8.0f, &x, &y);
        EXPECT_TRUE(NearColour(PixelAt(x, y), 0xFFC0C0C0)) << "lit floor";
        Project(0.0f, 0.0f, 4.5f, &x, &y);
        // A point on the box's front face must not show the floor colour.
        EXPECT_FALSE(NearColour(PixelAt(x, y), 0xFFC0C0C0, 30)) << "the box itself";
        EXPECT_EQ(engine->DestroyStencilShadow(shadow), ERR_OK);
        EXPECT_EQ(engine->DestroyObject(box), ERR_OK);
        EXPECT_EQ(engine->DestroyObject(floor), ERR_OK);
    }
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(GLShadow, AnEmptyFirstListLeavesTheStencilAlone) {
    DrawScene(0x00000000, false);
    // 5 is a marker value: any stencil write by the shadow would change it.
    glClearStencil(5);
    glClear(GL_STENCIL_BUFFER_BIT);
    // Triangles in the second list only.
    S3DShadowCaster& caster = shadow->m_pCasters[0];
    ASSERT_NE(caster.m_pCapVertices, nullptr);
    // One triangle at depth 6, between the box and the floor, covering the middle of the view.
    const f32 tri[9] = {-5, -5, 6, 5, -5, 6, 0, 5, 6};
    std::memcpy(caster.m_pCapVertices, tri, sizeof(tri));
    // Only the second (cap) list has triangles; the side list is empty.
    caster.m_nCapVertexCount = 3;
    caster.m_nSideVertexCount = 0;
    shadow->Render(0);
    // The stencil must still read 5, so nothing was drawn into it.
    EXPECT_EQ(ReadStencil(kWidth / 2, kHeight / 2), 5u);
    int x, y;
    Project(-1.5f, 0.0f, 8.0f, &x, &y);
    EXPECT_TRUE(NearColour(PixelAt(x, y), 0xFFC0C0C0));
    // Restores the stencil clear value for later clears.
    glClearStencil(0);
}

}  // namespace

namespace {

// Archive entries are read at their offset for their size; sizes that are
// too large or run past the file are refused before or by the read.
TEST_F(GLResources, ShadersFromArchiveEntries) {
    if (engine->CheckShaderSupport() != ERR_OK) GTEST_SKIP() << "no shaders on this driver";
    vasktest::TempDir dir;
    // Ten bytes of filler come before the shader text, matching the entry's data offset of 10.
    const std::string path = dir.Write("pack", std::string("0123456789") + kGreen).string();
    std::FILE* file = std::fopen(path.c_str(), "rb");
    ASSERT_NE(file, nullptr);
    C3DShader* shader = engine->CreateShader(0, 0);
    ASSERT_NE(shader, nullptr);
    // Rows: the exact size loads. 50 bytes too many runs past the file end. One over
    // SHADER_SOURCE_LIMIT is refused as too large. 0xFFFFFFFF is the largest u32 size. 0 is an
    // empty entry.
    const struct {
        u32 size;
        Result result;
    } rows[] = {{sizeof(kGreen) - 1, ERR_OK},
                {sizeof(kGreen) + 50, ERR_FAIL},
                {SHADER_SOURCE_LIMIT + 1, ERR_FAIL},
                {0xFFFFFFFFu, ERR_FAIL},
                {0, ERR_FAIL}};
    for (const auto& r : rows) {
        PackerEntry entry;
        entry.m_pFile = file;
        entry.m_nDataOffset = 10;
        entry.m_nSize = r.size;
        // Copies the name together with its terminating null.
        std::memcpy(entry.m_szName, u"green.fs", sizeof(u"green.fs"));
        // The same shader object is reused for every row, so each failure must leave it able to
        // load again.
        EXPECT_EQ(shader->LoadFromPacker(&entry), r.result) << r.size;
    }
    std::fclose(file);
    EXPECT_EQ(engine->DestroyShader(shader), ERR_OK);
}

}  // namespace
