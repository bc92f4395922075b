// The OpenGL renderer on real windows (Mesa under Xvfb): the context's life
// through window changes, the frame, the render-state operations and the
// camera.
#include <cstring>
#include <string>

#include "GLTestKit.h"
#include "PresentStateKit.h"
#include "Vask3D/3DShader.h"
#include "Vask3D/3DTexture.h"
#include "Vask3D_GL/3DCameraGL.h"
#include "Vask3D_GL/3DObjectGL.h"
#include "Vask3D_GL/3DObjectIndexGL.h"
#include "Vask3D_GL/3DShaderGL.h"
#include "Vask3D_GL/3DStencilShadowGL.h"
#include "Vask3D_GL/3DTextureGL.h"
#include "Vask3D_GL/GLTables.h"
#include "VaskUtils/UtilsString.h"

using namespace glkit;

namespace {

// Each test gets the kit's window fixture; engine, ctx, math, Loaded, NewWindow and the pixel and
// state readers below come from the kit.
class GLEngine : public GLWindowTest {};

// Builds the string from the context's error buffer, up to its first zero character.
std::u16string LastErrorText(const WorldContext* ctx) { return std::u16string(ctx->m_szLastError); }

TEST_F(GLEngine, LoadBringsUpTheContextAndPublishesTheDevice) {
    // The device block is published when the engine is built, before any Load.
    EXPECT_EQ(ctx->m_pRendererDevice, &engine->m_Device) << "published by the constructor";
    const HWND w = Loaded();
    const RenderDeviceGL& dev = engine->m_Device;
    EXPECT_EQ(dev.m_hWnd, w);
    ASSERT_NE(dev.m_hDC, nullptr);
    ASSERT_NE(dev.m_hGLRC, nullptr);
    EXPECT_EQ(wglGetCurrentContext(), dev.m_hGLRC);
    EXPECT_EQ(dev.m_hPalette, nullptr);
    ASSERT_NE(engine->m_pCamera, nullptr);
    EXPECT_NE(dynamic_cast<C3DCameraGL*>(engine->m_pCamera), nullptr);

    const char* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
    ASSERT_NE(version, nullptr);
    // The device's version flags are checked against the driver's own version string, parsed the
    // same way, so the engine's detection and the driver agree.
    const GLVersionFlags flags = ParseGLVersion(version);
    EXPECT_EQ(dev.m_bGL20, flags.m_bGL20) << version;
    EXPECT_EQ(dev.m_bGL14, flags.m_bGL14) << version;
    EXPECT_EQ(dev.m_bGL20, 1) << "Mesa's compatibility context is newer than 2.0: " << version;
    EXPECT_EQ(engine->CheckShaderSupport(), dev.m_bGL20 ? ERR_OK : ERR_FAIL);
    EXPECT_EQ(engine->CheckStencilSupport(), ERR_OK);
    const char* extensions = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
    ASSERT_NE(extensions, nullptr);
    // Searching with the trailing space demands the whole extension name followed by a separator,
    // so a longer name with the same start does not match.
    EXPECT_EQ(dev.m_bMultiTexture, std::strstr(extensions, "GL_ARB_multitexture ") ? 1 : 0);

    const GLint maxSize = GetInt(GL_MAX_TEXTURE_SIZE);
    EXPECT_GT(maxSize, 0);
    EXPECT_EQ(ctx->m_nMaxTextureWidth, static_cast<u32>(maxSize));
    EXPECT_EQ(ctx->m_nMaxTextureHeight, static_cast<u32>(maxSize));

    // The default states.
    EXPECT_EQ(GetInt(GL_FOG_MODE), GL_LINEAR);
    EXPECT_EQ(GetInt(GL_FOG_HINT), GL_NICEST);
    EXPECT_EQ(GetInt(GL_SHADE_MODEL), GL_SMOOTH);
    EXPECT_EQ(GetInt(GL_PERSPECTIVE_CORRECTION_HINT), GL_NICEST);
    EXPECT_TRUE(glIsEnabled(GL_POINT_SMOOTH));
    GLint replace = -1;
    // The point-sprite environment's coordinate replacement is read back to show that Load turned
    // it on.
    glGetTexEnviv(GL_POINT_SPRITE, GL_COORD_REPLACE, &replace);
    EXPECT_EQ(replace, GL_TRUE);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(GLEngine, LoadWithoutAUsableWindowFails) {
    // The window is destroyed at once, so its handle names no live window for the second row.
    const HWND dead = NewWindow();
    ASSERT_TRUE(DestroyWindow(dead));
    // Load returns ERR_FAIL in both rows and leaves the reason in m_nLastError: ERR_INVALIDARG for
    // a null window, ERR_NODEVICE for a destroyed one.
    const struct {
        HWND window;
        Result lastError;
    } rows[] = {{nullptr, ERR_INVALIDARG}, {dead, ERR_NODEVICE}};
    for (const auto& r : rows) {
        // A fresh engine per row, so the previous row's failure leaves nothing behind.
        DeleteEngine();
        engine = NewEngine();
        // Zeroed first, so the expected code proves that this Load wrote it.
        ctx->m_nLastError = 0;
        EXPECT_EQ(engine->Load(r.window), ERR_FAIL);
        EXPECT_EQ(ctx->m_nLastError, r.lastError);
        EXPECT_EQ(engine->m_Device.m_hGLRC, nullptr);
        EXPECT_EQ(engine->m_Device.m_hDC, nullptr);
        EXPECT_EQ(engine->Unload(), ERR_OK) << "Unload after a failed Load";
    }
}

// The steps that bring the context up, one failing at a time.
struct FailingStep {
    // Each hook fails one step of bringing the context up: no context is created, making it
    // current fails, or the entry points report a nonzero failure.
    static HGLRC NoContext(HDC) { return nullptr; }
    // Only making a real context current fails; releasing with a null context still succeeds, so
    // Unload's cleanup runs as usual.
    static BOOL NotCurrent(HDC, HGLRC context) { return context ? FALSE : TRUE; }
    static u32 NoEntryPoints() { return 1; }
};

// Restores the hooks when the test ends, even when an ASSERT leaves early.
class HooksGuard {
public:
    HooksGuard() : m_Saved(g_EngineGLHooks) {}
    ~HooksGuard() { g_EngineGLHooks = m_Saved; }

private:
    EngineGLHooks m_Saved;
};

TEST_F(GLEngine, NoContextNamesTheSelectedRendererInTheError) {
    HooksGuard guard;
    const EngineGLHooks real = g_EngineGLHooks;
    const struct {
        const char* step;
        EngineGLHooks hooks;
    } steps[] = {
        {"create", {&FailingStep::NoContext, real.pfnMakeCurrent, real.pfnInitEntryPoints}},
        {"make current", {real.pfnCreateContext, &FailingStep::NotCurrent, real.pfnInitEntryPoints}},
        {"entry points", {real.pfnCreateContext, real.pfnMakeCurrent, &FailingStep::NoEntryPoints}},
    };
    // The message names the renderer selected in the module's descriptor; with no descriptor, it
    // falls back to the OpenGL wording.
    const struct {
        const ModuleDescriptor* descriptor;
        const char16_t* text;
    } names[] = {
        {&RendererDescriptors[4], u"No compatible OpenGL was found"},
        {&RendererDescriptors[2], u"No compatible DirectX 8.1 was found"},
        {nullptr, u"No compatible OpenGL was found"},
    };
    for (const auto& step : steps) {
        for (const auto& name : names) {
            DeleteEngine();
            engine = NewEngine();
            // Three failing steps times three descriptors gives nine loads, each on a fresh engine
            // and window.
            ctx->m_aModules[MODULE_3D].m_pDescriptor = name.descriptor;
            ctx->m_nLastError = 0;
            ctx->m_szLastError[0] = 0;
            const HWND w = NewWindow();
            // The failing hooks are in place only around Load, so Unload and the checks after it
            // use the real ones.
            g_EngineGLHooks = step.hooks;
            EXPECT_EQ(engine->Load(w), ERR_NODEVICE) << step.step;
            g_EngineGLHooks = real;
            EXPECT_EQ(ctx->m_nLastError, ERR_NODEVICE) << step.step;
            EXPECT_EQ(LastErrorText(ctx), std::u16string(name.text)) << step.step;
            // No camera is made when the context never comes up.
            EXPECT_EQ(engine->m_pCamera, nullptr) << step.step;
            EXPECT_EQ(engine->Unload(), ERR_OK) << step.step;
            EXPECT_EQ(wglGetCurrentContext(), nullptr) << step.step;
            EXPECT_EQ(engine->m_Device.m_hGLRC, nullptr) << step.step;
        }
    }
}

TEST_F(GLEngine, BeginSceneClearsToTheClearColourAndSetsTheFrame) {
    Loaded();
    // Dirty depth and stencil first: the frame must clear them to 1.0 and 0.
    glClearDepth(0.25);
    // Depth 0.25 and stencil 7 are written first, so the reads below prove that BeginScene cleared
    // them rather than finding defaults.
    glClearStencil(7);
    glClear(GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    math.MatrixTranslateXYZ(ctx->m_matView, 1.0f, 2.0f, 3.0f);
    math.MatrixPerspectiveLH(ctx->m_matProjection, 0.8f, 4.0f / 3.0f, 1.0f, 100.0f);
    ctx->m_Fog.m_nColor = 0xFF336699;

    ASSERT_EQ(engine->BeginScene(), ERR_OK);
    // Two corners and the centre are checked, so a clear limited to part of the window would be
    // caught.
    for (const auto& [x, y] : {std::pair{0, 0}, std::pair{kWidth / 2, kHeight / 2},
                               std::pair{kWidth - 1, kHeight - 1}}) {
        EXPECT_EQ(ReadPixel(x, y), 0xFF183848u) << x << "," << y;
        EXPECT_FLOAT_EQ(ReadDepth(x, y), 1.0f) << x << "," << y;
        EXPECT_EQ(ReadStencil(x, y), 0u) << x << "," << y;
    }
    EXPECT_EQ(GetFloats(GL_MODELVIEW_MATRIX, 16), Matrix(ctx->m_matView));
    EXPECT_EQ(GetFloats(GL_PROJECTION_MATRIX, 16), Matrix(ctx->m_matProjection));
    const std::vector<f32> fog = GetFloats(GL_FOG_COLOR, 4);
    // The fog colour is ARGB: red 0x33 is 51/255 = 0.2, and blue 0x99 is 153/255 = 0.6.
    EXPECT_NEAR(fog[0], 0x33 / 255.0f, 1e-6);
    EXPECT_NEAR(fog[2], 0x99 / 255.0f, 1e-6);
    EXPECT_TRUE(glIsEnabled(GL_LIGHT0)) << "light 0 is enabled in the context";
    EXPECT_FALSE(glIsEnabled(GL_LIGHT1)) << "light 1 is not";
    EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
    EXPECT_EQ(GetInt(GL_DEPTH_FUNC), GL_LEQUAL);
    EXPECT_EQ(engine->EndScene(), ERR_OK);

    // Every frame reads the colour again.
    ctx->m_nClearColor = 0xFF405060;
    // A second frame with a new colour shows the clear colour is read for each frame, not kept
    // from the first.
    ASSERT_EQ(engine->BeginScene(), ERR_OK);
    EXPECT_EQ(ReadPixel(5, 5), 0xFF405060u);
    EXPECT_EQ(engine->EndScene(), ERR_OK);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// The managed world recreates its window: the old one is destroyed (with or
// without CloseDisplay first) and the renderer goes on with a new one.
TEST_F(GLEngine, TheContextMovesToEachNewWindow) {
    // Both orders are covered: closing the display before destroying the window, or destroying the
    // window while the context is still current on it.
    for (const bool closeFirst : {true, false}) {
        SCOPED_TRACE(closeFirst ? "CloseDisplay first" : "no CloseDisplay");
        DeleteEngine();
        engine = NewEngine();
        HWND current = Loaded();
        const HGLRC context = engine->m_Device.m_hGLRC;
        ASSERT_NE(context, nullptr);
        // A different colour each round, so each readback proves the new window was cleared rather
        // than still showing the last frame.
        const u32 colours[] = {0xFF405060, 0xFF102030, 0xFFA0B0C0};
        for (const u32 colour : colours) {
            const HDC oldDC = engine->m_Device.m_hDC;
            if (closeFirst) {
                ASSERT_EQ(engine->CloseDisplay(1), ERR_OK);
                EXPECT_EQ(wglGetCurrentContext(), nullptr);
                // Once the device context has been given back, the helper is expected to find no
                // window for it.
                EXPECT_EQ(GetSDLWindowOfDC(oldDC), nullptr) << "the device context is given back";
            }
            ASSERT_TRUE(DestroyWindow(current));
            if (!closeFirst) {
                EXPECT_EQ(wglGetCurrentContext(), context) << "the context outlives its window";
            }
            current = NewWindow();
            ASSERT_EQ(engine->SetDisplayMode(current, kWidth, kHeight, 0, 32, 1), ERR_OK);
            if (!closeFirst) {
                EXPECT_EQ(GetSDLWindowOfDC(oldDC), nullptr) << "the old device context is given back";
            }
            EXPECT_EQ(engine->m_Device.m_hWnd, current);
            // The same context handle follows the window; it is not deleted and made again.
            EXPECT_EQ(engine->m_Device.m_hGLRC, context) << "the same context";
            EXPECT_EQ(wglGetCurrentContext(), context);
            EXPECT_EQ(ctx->m_hWnd, current);

            ctx->m_nClearColor = colour;
            ASSERT_EQ(engine->BeginScene(), ERR_OK);
            EXPECT_EQ(ReadPixel(kWidth / 2, kHeight / 2), colour);
            EXPECT_EQ(engine->EndScene(), ERR_OK);
        }
        EXPECT_EQ(engine->Unload(), ERR_OK);
        EXPECT_EQ(wglGetCurrentContext(), nullptr);
    }
}

TEST_F(GLEngine, CloseDisplayReleasesTheWindowAndSetDisplayModeTakesItBack) {
    const HWND w = Loaded();
    ASSERT_EQ(engine->CloseDisplay(0), ERR_OK);
    EXPECT_EQ(engine->m_Device.m_hDC, nullptr);
    EXPECT_EQ(wglGetCurrentContext(), nullptr);
    // With no device context there is nothing to draw into, so the frame is refused.
    EXPECT_NE(engine->BeginScene(), ERR_OK) << "no frame without a window";
    EXPECT_EQ(engine->CloseDisplay(0), ERR_OK) << "twice is harmless";

    ASSERT_EQ(engine->SetDisplayMode(w, 40, 30, 0, 32, 1), ERR_OK);
    EXPECT_NE(engine->m_Device.m_hDC, nullptr);
    EXPECT_EQ(wglGetCurrentContext(), engine->m_Device.m_hGLRC);
    EXPECT_EQ(ctx->m_nVirtualWidth, 40);
    EXPECT_EQ(ctx->m_nVirtualHeight, 30);
    const std::vector<f32> viewport = GetFloats(GL_VIEWPORT, 4);
    // The viewport covers the new 40 by 30 design size.
    EXPECT_EQ(viewport, (std::vector<f32>{0, 0, 40, 30})) << "through the camera";
    ASSERT_EQ(engine->BeginScene(), ERR_OK);
    EXPECT_EQ(ReadPixel(10, 10), 0xFF183848u);
    EXPECT_EQ(engine->EndScene(), ERR_OK);
}

// Full screen keeps the desktop's own mode, whatever the design size; only a
// request the display refuses (here a colour depth it has not) stays in a window.
TEST_F(GLEngine, SetDisplayModeTakesTheDesktopOrContinuesInAWindowWhenRefused) {
    const HWND w = Loaded();
    const struct {
        const char* label;
        u16 width, height;
        u8 colorDepth;
        u8 fullScreen;
    } rows[] = {{"the test window's size", kWidth, kHeight, 32, 1},
                {"a design larger than the display", 20000, 20000, 32, 1},
                {"a colour depth the display has not", kWidth, kHeight, 12, 0}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.label);
        // Every row passes the same flags and only the expected m_bFullScreen differs. A 20000 by
        // 20000 design still goes full screen at the desktop's mode, while a 12-bit colour depth
        // stays in a window.
        ASSERT_EQ(engine->SetDisplayMode(w, r.width, r.height, 1, r.colorDepth, 1), ERR_OK);
        EXPECT_EQ(ctx->m_bFullScreen, r.fullScreen);
        // Back to a window before the next row.
        ASSERT_EQ(engine->CloseDisplay(1), ERR_OK);
    }
    EXPECT_EQ(engine->SetDisplayMode(nullptr, kWidth, kHeight, 0, 32, 1), ERR_INVALIDARG);
    EXPECT_EQ(ctx->m_nLastError, ERR_INVALIDARG);
}

TEST_F(GLEngine, UnloadReleasesEverythingAndTheEngineCanLoadAgain) {
    const HWND w = Loaded();
    const HGLRC context = engine->m_Device.m_hGLRC;
    ASSERT_EQ(engine->Unload(), ERR_OK);
    const HDC dc = GetDC(w);
    // Making the old handle current fails, which shows that Unload deleted the context rather than
    // only releasing it.
    EXPECT_FALSE(wglMakeCurrent(dc, context)) << "the context was deleted";
    ReleaseDC(w, dc);
    EXPECT_EQ(engine->m_Device.m_hGLRC, nullptr);
    EXPECT_EQ(engine->m_Device.m_hDC, nullptr);
    EXPECT_EQ(engine->m_pCamera, nullptr);
    EXPECT_EQ(wglGetCurrentContext(), nullptr);
    // A second Unload finds nothing to release and still reports success.
    EXPECT_EQ(engine->Unload(), ERR_OK) << "twice is harmless";

    Loaded();
    ASSERT_EQ(engine->BeginScene(), ERR_OK);
    EXPECT_EQ(ReadPixel(1, 1), 0xFF183848u);
    EXPECT_EQ(engine->EndScene(), ERR_OK);

    // Deleting without Unload releases the device too.
    delete engine;
    engine = nullptr;
    EXPECT_EQ(wglGetCurrentContext(), nullptr);
    EXPECT_EQ(ctx->m_pRendererDevice, nullptr) << "no dangling device block";
}

// A camera whose Release fails, to see that Unload goes on.
class CFailingReleaseCamera : public C3DCameraGL {
public:
    using C3DCameraGL::C3DCameraGL;
    // Always fails, so Unload meets an error at its camera step.
    Result Release() override { return ERR_OUTOFMEMORY; }
};

TEST_F(GLEngine, UnloadRunsEveryStepAndReportsTheFirstFailure) {
    const HWND w = Loaded();
    const HDC dc = engine->m_Device.m_hDC;
    const HGLRC context = engine->m_Device.m_hGLRC;
    // The engine's own camera is deleted here and replaced, so Unload releases only the failing
    // one.
    delete engine->m_pCamera;
    engine->m_pCamera = new CFailingReleaseCamera(ctx);
    // The first failure is the result, yet the checks below show that the device context, the
    // context and the camera were all released anyway.
    EXPECT_EQ(engine->Unload(), ERR_OUTOFMEMORY);
    EXPECT_EQ(engine->m_pCamera, nullptr);
    EXPECT_EQ(engine->m_Device.m_hDC, nullptr);
    EXPECT_EQ(GetSDLWindowOfDC(dc), nullptr) << "the device context was given back";
    EXPECT_EQ(engine->m_Device.m_hGLRC, nullptr);
    EXPECT_EQ(wglGetCurrentContext(), nullptr);
    const HDC again = GetDC(w);
    EXPECT_FALSE(wglMakeCurrent(again, context)) << "the context was deleted";
    ReleaseDC(w, again);
}

TEST_F(GLEngine, BlendFactorsChangeOneSideOfTheCurrentPair) {
    Loaded();
    const RenderDeviceGL& dev = engine->m_Device;
    EXPECT_EQ(GetInt(GL_BLEND_SRC), GL_ONE);
    EXPECT_EQ(GetInt(GL_BLEND_DST), GL_ZERO);
    // The pair starts at OpenGL's GL_ONE, GL_ZERO, and each row changes one factor and keeps the
    // other. Setting SRC_ALPHA as the source gives GL_SRC_ALPHA, GL_ZERO; INV_SRC_ALPHA as the
    // destination then gives GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA. A value outside the mapping
    // returns ERR_INVALIDARG and leaves the pair as it was.
    const struct {
        bool source;
        u32 mode;
        Result result;
        GLenum src, dst;
    } steps[] = {
        {true, BLEND_SRC_ALPHA, ERR_OK, GL_SRC_ALPHA, GL_ZERO},
        {false, BLEND_INV_SRC_ALPHA, ERR_OK, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA},
        {true, BLEND_ONE, ERR_OK, GL_ONE, GL_ONE_MINUS_SRC_ALPHA},
        {false, BLEND_DEST_COLOR, ERR_OK, GL_ONE, GL_DST_COLOR},
        {true, BLEND_DEFAULT, ERR_OK, GL_ONE_MINUS_SRC_ALPHA, GL_DST_COLOR},
        {false, BLEND_ZERO_ALT, ERR_OK, GL_ONE_MINUS_SRC_ALPHA, GL_ZERO},
        {true, 12, ERR_INVALIDARG, GL_ONE_MINUS_SRC_ALPHA, GL_ZERO},
        {false, 0xFFFFFFFFu, ERR_INVALIDARG, GL_ONE_MINUS_SRC_ALPHA, GL_ZERO},
        {false, BLEND_INV_DEST_ALPHA, ERR_OK, GL_ONE_MINUS_SRC_ALPHA, GL_ONE_MINUS_DST_ALPHA},
    };
    for (const auto& s : steps) {
        const BlendMode mode = static_cast<BlendMode>(s.mode);
        EXPECT_EQ(s.source ? engine->SetSrcBlend(mode) : engine->SetDestBlend(mode), s.result)
            << (s.source ? "src " : "dst ") << s.mode;
        EXPECT_EQ(GetInt(GL_BLEND_SRC), static_cast<GLint>(s.src)) << s.mode;
        EXPECT_EQ(GetInt(GL_BLEND_DST), static_cast<GLint>(s.dst)) << s.mode;
        // The device's copy of the pair must follow the driver's on every row, rejected rows
        // included.
        EXPECT_EQ(dev.m_nSrcBlend, s.src) << s.mode;
        EXPECT_EQ(dev.m_nDestBlend, s.dst) << s.mode;
    }
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(GLEngine, AlphaAndDepthComparisons) {
    Loaded();
    // The reference is a byte scaled by 1/255, so 255 gives 1.0 and 51 gives 0.2. An unknown
    // function returns ERR_INVALIDARG and keeps the previous function and reference.
    const struct {
        u32 func;
        u8 reference;
        Result result;
        GLenum gl;
        f32 ref;
    } alpha[] = {
        {CMP_GREATER_EQUAL, 255, ERR_OK, GL_GEQUAL, 1.0f},
        {CMP_LESS, 0, ERR_OK, GL_LESS, 0.0f},
        {CMP_ALWAYS, 51, ERR_OK, GL_ALWAYS, 0.2f},
        {8, 128, ERR_INVALIDARG, GL_ALWAYS, 0.2f},  // unchanged
    };
    for (const auto& a : alpha) {
        EXPECT_EQ(engine->SetAlphaFunc(static_cast<CompareFunc>(a.func), a.reference), a.result);
        EXPECT_EQ(GetInt(GL_ALPHA_TEST_FUNC), static_cast<GLint>(a.gl)) << a.func;
        EXPECT_FLOAT_EQ(GetFloats(GL_ALPHA_TEST_REF, 1)[0], a.ref) << int{a.reference};
    }
    const struct {
        u32 func;
        Result result;
        GLenum gl;
    } depth[] = {
        {CMP_NEVER, ERR_OK, GL_NEVER},          {CMP_NOT_EQUAL, ERR_OK, GL_NOTEQUAL},
        {CMP_GREATER, ERR_OK, GL_GREATER},      {CMP_LESS_EQUAL, ERR_OK, GL_LEQUAL},
        {0xFFFFFFFFu, ERR_INVALIDARG, GL_LEQUAL},
    };
    // An invalid value keeps GL_LEQUAL from the row before.
    for (const auto& d : depth) {
        EXPECT_EQ(engine->SetDepthFunc(static_cast<CompareFunc>(d.func)), d.result);
        EXPECT_EQ(GetInt(GL_DEPTH_FUNC), static_cast<GLint>(d.gl)) << d.func;
    }
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(GLEngine, ColorMaskTakesRedGreenBlueAlpha) {
    Loaded();
    // Each channel is tried alone, then with nonzero values other than 1; 7 and 255 both turn a
    // channel on.
    const u8 rows[][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}, {7, 0, 255, 1}};
    for (const auto& r : rows) {
        EXPECT_EQ(engine->SetColorMask(r[0], r[1], r[2], r[3]), ERR_OK);
        // Filled with 9, so the values checked must have been written by the read.
        GLboolean mask[4] = {9, 9, 9, 9};
        glGetBooleanv(GL_COLOR_WRITEMASK, mask);
        for (int i = 0; i < 4; ++i) EXPECT_EQ(mask[i], r[i] ? GL_TRUE : GL_FALSE) << i;
    }
}

TEST_F(GLEngine, ClearTouchesOnlyTheChosenBuffers) {
    Loaded();
    // bits runs through all eight combinations: bit 0 is colour, bit 1 depth and bit 2 stencil. So
    // 5 clears colour and stencil and leaves depth at 0.25.
    for (int bits = 0; bits < 8; ++bits) {
        const bool colour = bits & 1, depth = bits & 2, stencil = bits & 4;
        // Every buffer is filled with a first set of values, then the clear values change. Each
        // buffer shows the second set only if Clear touched it.
        glClearColor(1.0f, 0.0f, 0.0f, 1.0f);
        glClearDepth(0.25);
        glClearStencil(5);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
        glClearColor(0.0f, 0.0f, 1.0f, 1.0f);
        glClearDepth(0.75);
        glClearStencil(9);
        EXPECT_EQ(engine->Clear(colour, depth, stencil), ERR_OK);
        EXPECT_EQ(ReadPixel(3, 3), colour ? 0xFF0000FFu : 0xFFFF0000u) << bits;
        EXPECT_NEAR(ReadDepth(3, 3), depth ? 0.75f : 0.25f, 1e-4) << bits;
        EXPECT_EQ(ReadStencil(3, 3), stencil ? 9u : 5u) << bits;
    }
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR)) << "an empty mask is no error";
}

TEST_F(GLEngine, LightsFollowTheirRecords) {
    Loaded();
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();  // positions are stored as given
    // For type 0 the direction is the normalised position, handed to OpenGL with w = 0; (3, 0, 4)
    // has length 5, so it becomes (0.6, 0, 0.8). Type 1 passes the position itself with w = 1.
    const struct {
        u32 index;
        i32 type;
        f32 position[3];
        f32 direction[3];
        f32 glPosition[4];
    } rows[] = {
        {0, 0, {0, 0, 0}, {0, 0, 0}, {0, 0, 0, 0}},  // a zero direction stays zero
        {0, 0, {3, 0, 4}, {0.6f, 0, 0.8f}, {0.6f, 0, 0.8f, 0}},
        {1, 0, {0, -2, 0}, {0, -1, 0}, {0, -1, 0, 0}},
        {1, 1, {1, 2, 3}, {0, 0, 0}, {1, 2, 3, 1}},
    };
    for (const auto& r : rows) {
        LightRecord& light = ctx->m_aLights[r.index];
        // The direction starts at 9, 9, 9, so the check below shows SetLight rewrote it.
        light = LightRecord{1, 1, r.type, {r.position[0], r.position[1], r.position[2]},
                            {9, 9, 9}, 0.5f, 0.25f, 0.125f, 7, 7, 7};
        ASSERT_EQ(engine->SetLight(r.index), ERR_OK);
        const GLenum id = GL_LIGHT0 + r.index;
        EXPECT_TRUE(glIsEnabled(id));
        for (int i = 0; i < 3; ++i) EXPECT_FLOAT_EQ(light.m_vDirection[i], r.direction[i]) << i;
        GLfloat position[4] = {-1, -1, -1, -1};
        glGetLightfv(id, GL_POSITION, position);
        for (int i = 0; i < 4; ++i) EXPECT_NEAR(position[i], r.glPosition[i], 1e-6) << i;
        GLfloat diffuse[4], ambient[4], material[4];
        glGetLightfv(id, GL_DIFFUSE, diffuse);
        glGetLightfv(id, GL_AMBIENT, ambient);
        glGetMaterialfv(GL_FRONT, GL_SPECULAR, material);
        // The record's levels 0.5, 0.25 and 0.125 are expected as diffuse, specular and ambient,
        // each grey with alpha 1.
        EXPECT_EQ(std::vector<f32>(diffuse, diffuse + 4), (std::vector<f32>{0.5f, 0.5f, 0.5f, 1}));
        EXPECT_EQ(std::vector<f32>(ambient, ambient + 4), (std::vector<f32>{0.125f, 0.125f, 0.125f, 1}));
        EXPECT_EQ(std::vector<f32>(material, material + 4), (std::vector<f32>{0.25f, 0.25f, 0.25f, 1}))
            << "the light's levels, not the record's material";
        GLfloat shininess = 0;
        glGetMaterialfv(GL_BACK, GL_SHININESS, &shininess);
        EXPECT_EQ(shininess, 25.0f);

        // Turning the record off must disable the light on the next SetLight.
        light.m_bEnabled = 0;
        ASSERT_EQ(engine->SetLight(r.index), ERR_OK);
        EXPECT_FALSE(glIsEnabled(id));
    }
    // Index 2 is past the lights that SetLight accepts.
    EXPECT_EQ(engine->SetLight(2), ERR_INVALIDARG);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(GLEngine, FogAndPointSpriteSettings) {
    Loaded();
    // 0x80FF0000 is alpha 0x80 and red 0xFF, so red is 1.0 and alpha is 128/255.
    ctx->m_Fog = FogRecord{1, 1, 0x80FF0000, 10.0f, 20.0f, 0.5f, 1, 0};
    ASSERT_EQ(engine->FogingInit(), ERR_OK);
    const std::vector<f32> colour = GetFloats(GL_FOG_COLOR, 4);
    EXPECT_NEAR(colour[0], 1.0f, 1e-6);
    EXPECT_NEAR(colour[1], 0.0f, 1e-6);
    EXPECT_NEAR(colour[3], 128 / 255.0f, 1e-6);
    EXPECT_EQ(GetFloats(GL_FOG_START, 1)[0], 10.0f);
    EXPECT_EQ(GetFloats(GL_FOG_END, 1)[0], 20.0f);
    EXPECT_EQ(GetFloats(GL_FOG_DENSITY, 1)[0], 0.5f);

    // The point-size checks below need OpenGL 1.4.
    ASSERT_EQ(engine->m_Device.m_bGL14, 1);
    ctx->m_fPointSpriteMinSize = 2.0f;
    ctx->m_fPointSpriteMaxSize = 50.0f;
    ctx->m_aPointSpriteAttenuation[0] = 1.0f;
    ctx->m_aPointSpriteAttenuation[1] = 0.5f;
    ctx->m_aPointSpriteAttenuation[2] = 0.25f;
    ASSERT_EQ(engine->PointSpriteInit(), ERR_OK);
    EXPECT_EQ(GetFloats(GL_POINT_SIZE_MIN, 1)[0], 2.0f);
    EXPECT_EQ(GetFloats(GL_POINT_SIZE_MAX, 1)[0], 50.0f);
    EXPECT_EQ(GetFloats(GL_POINT_DISTANCE_ATTENUATION, 3), (std::vector<f32>{1.0f, 0.5f, 0.25f}));

    // Without OpenGL 1.4 nothing is set, and nothing fails.
    engine->m_Device.m_bGL14 = 0;
    // With the flag cleared by hand, the values from the first call must stay in the driver.
    ctx->m_fPointSpriteMinSize = 3.0f;
    ctx->m_fPointSpriteMaxSize = 30.0f;
    EXPECT_EQ(engine->PointSpriteInit(), ERR_OK);
    EXPECT_EQ(GetFloats(GL_POINT_SIZE_MIN, 1)[0], 2.0f);
    EXPECT_EQ(GetFloats(GL_POINT_SIZE_MAX, 1)[0], 50.0f);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(GLEngine, FactoriesMakeTheOpenGLKinds) {
    Loaded();
    // Any write to the last error during the successful creations below would change this value.
    ctx->m_nLastError = 0x1234;
    const struct {
        u32 kind;
        const char* name;
        bool (*is)(C3DObject*);
    } kinds[] = {
        {OBJECT_NORMAL | OBJECT_SCREEN, "normal",
         [](C3DObject* o) { return dynamic_cast<C3DObjectNormalGL*>(o) != nullptr; }},
        {OBJECT_MULTITEXTURES, "multi",
         [](C3DObject* o) { return dynamic_cast<C3DObjectMultiTexturesGL*>(o) != nullptr; }},
        {OBJECT_POINTSPRITE | OBJECT_SCREEN, "sprite",
         [](C3DObject* o) { return dynamic_cast<C3DObjectPointSpriteGL*>(o) != nullptr; }},
        {OBJECT_SCREEN, "screen",
         [](C3DObject* o) { return dynamic_cast<C3DObjectScreenGL*>(o) != nullptr; }}};
    for (const auto& k : kinds) {
        C3DObject* object = engine->CreateObject(k.kind, 0);
        ASSERT_NE(object, nullptr) << k.name;
        EXPECT_TRUE(k.is(object)) << k.name << ": the lowest kind bit decides";
        EXPECT_EQ(engine->DestroyObject(object), ERR_OK);
    }
    EXPECT_EQ(ctx->m_nLastError, 0x1234);
    // Index kind 1 makes 16-bit indices and 2 makes 32-bit ones; 3 gives null without recording an
    // error.
    EXPECT_EQ(engine->CreateObjectIndex(6, 3), nullptr);
    EXPECT_EQ(ctx->m_nLastError, 0x1234) << "an unknown index kind records nothing";
    C3DObjectIndex* index = engine->CreateObjectIndex(6, 1);
    EXPECT_NE(dynamic_cast<C3DObjectIndex16GL*>(index), nullptr);
    EXPECT_EQ(engine->DestroyObjectIndex(index), ERR_OK);
    index = engine->CreateObjectIndex(6, 2);
    EXPECT_NE(dynamic_cast<C3DObjectIndex32GL*>(index), nullptr);
    EXPECT_EQ(engine->DestroyObjectIndex(index), ERR_OK);
    C3DTexture* texture = engine->CreateTexture(CREATE_SHARED, 0);
    EXPECT_NE(dynamic_cast<C3DTextureGL*>(texture), nullptr);
    EXPECT_EQ(engine->DestroyTexture(texture, 1), ERR_OK);
    C3DShader* shader = engine->CreateShader(1, 0);
    EXPECT_NE(dynamic_cast<C3DShaderGL*>(shader), nullptr);
    EXPECT_EQ(engine->DestroyShader(shader), ERR_OK);
    C3DStencilShadow* shadow = engine->CreateStencilShadow(1, 0x80000000);
    EXPECT_NE(dynamic_cast<C3DStencilShadowGL*>(shadow), nullptr);
    EXPECT_EQ(engine->DestroyStencilShadow(shadow), ERR_OK);
    EXPECT_EQ(ctx->m_nLastError, 0x1234);

    // OBJECT_DYNAMIC alone matches no kind the factory makes, so it gives null and records
    // ERR_OBJECT_CREATE.
    EXPECT_EQ(engine->CreateObject(OBJECT_DYNAMIC, 0), nullptr);
    EXPECT_EQ(ctx->m_nLastError, ERR_OBJECT_CREATE) << "an object of no known kind";
}

// Resources that count how many of them are alive.
int g_nLiveResources = 0;
// The constructor and destructor move the count, so zero means every instance was deleted.
struct CountedShader : C3DShader {
    explicit CountedShader(WorldContext* context) : C3DShader(context) { ++g_nLiveResources; }
    ~CountedShader() override { --g_nLiveResources; }
};
struct CountedTexture : C3DTexture {
    explicit CountedTexture(WorldContext* context) : C3DTexture(context) { ++g_nLiveResources; }
    ~CountedTexture() override { --g_nLiveResources; }
};

TEST_F(GLEngine, DestroyDeletesWhatTheListsGaveUp) {
    Loaded();
    g_nLiveResources = 0;
    auto* shader = new CountedShader(ctx);
    ASSERT_EQ(engine->RegisterShader(shader, 0, 0), ERR_OK);
    // A null shader is refused.
    EXPECT_EQ(engine->DestroyShader(nullptr), ERR_FAIL);
    EXPECT_EQ(engine->DestroyShader(shader), ERR_OK);
    EXPECT_EQ(g_nLiveResources, 0) << "a removed shader is released and deleted";

    auto* texture = new CountedTexture(ctx);
    ASSERT_EQ(engine->RegisterTexture(texture, CREATE_SHARED, 0), ERR_OK);
    // With a second reference, the first DestroyTexture only drops one and reports
    // TEXTURE_STILL_SHARED.
    ASSERT_EQ(engine->AddTextureReference(texture), texture);
    EXPECT_EQ(engine->DestroyTexture(texture, 1), TEXTURE_STILL_SHARED);
    EXPECT_EQ(g_nLiveResources, 1) << "a texture that is still shared stays";
    EXPECT_EQ(engine->DestroyTexture(texture, 1), ERR_OK);
    EXPECT_EQ(g_nLiveResources, 0);
}

class GLCamera : public GLWindowTest {};

TEST_F(GLCamera, HandsMatricesViewportAndScissorToOpenGL) {
    Loaded();
    C3DCamera* camera = engine->m_pCamera;
    ASSERT_NE(camera, nullptr);
    math.MatrixPerspectiveLH(ctx->m_matProjection, 0.7f, 1.5f, 2.0f, 50.0f);
    math.MatrixOrtho(ctx->m_matOrtho, 0.0f, 1024.0f, 768.0f, 0.0f, -1000.0f, 1000.0f);

    camera->ApplyPerspective();
    EXPECT_EQ(GetFloats(GL_PROJECTION_MATRIX, 16), Matrix(ctx->m_matProjection));
    camera->ApplyOrtho();
    EXPECT_EQ(GetFloats(GL_PROJECTION_MATRIX, 16), Matrix(ctx->m_matOrtho));
    // ApplyOrtho leaves the projection matrix mode current.
    EXPECT_EQ(GetInt(GL_MATRIX_MODE), GL_PROJECTION);

    EXPECT_EQ(camera->SetViewport(1, 2, 30, 20), ERR_OK);
    EXPECT_EQ(GetFloats(GL_VIEWPORT, 4), (std::vector<f32>{1, 2, 30, 20}));

    // Design coordinates on an 800 x 600 design shown in a 400 x 300 window.
    ctx->m_nVirtualHeight = 600;
    ctx->m_nRealHeight = 300;
    ctx->m_vScale[0] = ctx->m_vScale[1] = 0.5f;
    // Box y counts from the window bottom: y' = 300 − (y + h) × 0.5. Row one gives 300 − 25 = 275,
    // with width 100 × 0.5 = 50 and height 25. The last row gives 300 − 305 = −5, a box reaching
    // below the window, passed on unclamped.
    const struct {
        u16 x, y, w, h;
        GLint box[4];
    } rows[] = {{0, 0, 100, 50, {0, 275, 50, 25}}, {10, 20, 30, 40, {5, 270, 15, 20}},
                {0, 590, 10, 20, {0, -5, 5, 10}}};
    for (const auto& r : rows) {
        EXPECT_EQ(camera->SetScissor(r.x, r.y, r.w, r.h), ERR_OK);
        GLint box[4] = {};
        glGetIntegerv(GL_SCISSOR_BOX, box);
        for (int i = 0; i < 4; ++i) EXPECT_EQ(box[i], r.box[i]) << r.y << " " << i;
        EXPECT_TRUE(glIsEnabled(GL_SCISSOR_TEST));
    }
    EXPECT_EQ(camera->DisableScissor(), ERR_OK);
    EXPECT_FALSE(glIsEnabled(GL_SCISSOR_TEST));
    // Returns OK here.
    EXPECT_EQ(camera->ApplyGammaCorrection(), ERR_OK);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// An 800 x 600 design shown 400 x 300 in a 440 x 345 window: 20 pixels of bar
// on the left, 22 above and 23 below; OpenGL counts rows from the bottom bar.
TEST_F(GLCamera, ViewportScissorAndCopySitInThePictureBetweenBars) {
    Loaded();
    C3DCamera* camera = engine->m_pCamera;
    ASSERT_NE(camera, nullptr);
    ctx->m_nVirtualWidth = 800;
    ctx->m_nVirtualHeight = 600;
    ctx->m_nRealWidth = 400;
    ctx->m_nRealHeight = 300;
    ctx->m_nClientWidth = 440;
    ctx->m_nClientHeight = 345;
    ctx->m_nPictureLeft = 20;
    ctx->m_nPictureTop = 22;
    ctx->m_vScale[0] = ctx->m_vScale[1] = 0.5f;
    EXPECT_EQ(camera->SetViewport(0, 0, 400, 300), ERR_OK);
    // x is the left bar, 20; y is the bottom bar, 345 − 22 − 300 = 23.
    EXPECT_EQ(GetFloats(GL_VIEWPORT, 4), (std::vector<f32>{20, 23, 400, 300}));
    EXPECT_EQ(camera->SetScissor(0, 0, 100, 50), ERR_OK);
    GLint box[4] = {};
    glGetIntegerv(GL_SCISSOR_BOX, box);
    // x = 20 + 0 and y = 23 + 300 − 50 × 0.5 = 298; the size is 100 × 0.5 by 50 × 0.5.
    EXPECT_EQ(std::vector<GLint>(box, box + 4), (std::vector<GLint>{20, 298, 50, 25})) << "the design's top-left";
    EXPECT_EQ(camera->DisableScissor(), ERR_OK);
}

// The brightness is applied inside the renderer's present, in the context
// whose states the renderer keeps a copy of: none may change under it.
TEST_F(GLEngine, TheBrightnessPassLeavesTheContextAsTheRendererLeftIt) {
    Loaded();
    ASSERT_EQ(engine->BeginScene(), ERR_OK);
    // Pending switches, depth mask and blend are flushed first, so the context matches the shadow
    // before the pass is checked.
    engine->m_Device.m_State.Settle();
    // The first lambda applies a gamma ramp to the device context and the second presents the
    // frame; the kit's check runs them and compares the context's states.
    ExpectTheRampPassLeavesTheStateAsFound(
        [&](const WORD* ramp) { EXPECT_TRUE(SetDeviceGammaRamp(engine->m_Device.m_hDC, ramp)); },
        [&] { return engine->EndScene() == ERR_OK; });
}

}  // namespace
