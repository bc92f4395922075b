// Device contexts, pixel formats, buffer swapping, gamma ramps and OpenGL
// contexts of the graphics layer, on real windows (Mesa under Xvfb). The
// suites are named "GL*" so that `ctest -R GL` selects them with the renderer's.
#include <SDL.h>

#include <array>
#include <cstdlib>
#include <cstring>

#include "WindowTestKit.h"
#include "platform/Gdi.h"
#include "platform/SdlWindow.h"
#include "platform/Wgl.h"

using namespace kit;

namespace {

// The few OpenGL 1.1 calls the tests draw with, through wglGetProcAddress:
// the platform layer links no OpenGL library.
struct GL {
    // Each pointer is null if wglGetProcAddress cannot resolve its name. Only ReadPixels is
    // checked for that, in AContextOutlivesItsWindowAndMovesToANewOne.
    void (*ClearColor)(float, float, float, float);
    void (*Clear)(unsigned);
    void (*ReadPixels)(int, int, int, int, unsigned, unsigned, void*);
    void (*Disable)(unsigned);

    // Every caller loads after wglMakeCurrent has succeeded. The GL loaded in
    // AContextOutlivesItsWindowAndMovesToANewOne is used again after a second context is made
    // current, so that test relies on the addresses staying usable across contexts.
    static GL Load() {
        GL gl{};
        gl.Disable = reinterpret_cast<decltype(gl.Disable)>(wglGetProcAddress("glDisable"));
        gl.ClearColor = reinterpret_cast<decltype(gl.ClearColor)>(wglGetProcAddress("glClearColor"));
        gl.Clear = reinterpret_cast<decltype(gl.Clear)>(wglGetProcAddress("glClear"));
        gl.ReadPixels = reinterpret_cast<decltype(gl.ReadPixels)>(wglGetProcAddress("glReadPixels"));
        return gl;
    }

    // Clears the current window's back buffer and reads one pixel as 0xAARRGGBB.
    std::uint32_t ClearAndRead(float r, float g, float b) const {
        // The read happens before any SwapBuffers, so it gives what was drawn, not what the
        // display shows after a gamma ramp. BGRA with the _REV packing puts blue in the low byte,
        // so clearing to (1, 0, 0) reads 0xFFFF0000.
        ClearColor(r, g, b, 1.0f);
        Clear(0x4000);  // GL_COLOR_BUFFER_BIT
        std::uint32_t pixel = 0;
        ReadPixels(2, 2, 1, 1, 0x80E1, 0x8367, &pixel);  // GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV
        return pixel;
    }
};

}  // namespace

namespace kit {
// The tests treat the result as the colour the display shows at (x, y) after SwapBuffers. It uses
// the same 0xAARRGGBB layout as ClearAndRead and NearColour.
std::uint32_t ShownPixel(SDL_Window* window, int x, int y);
}  // namespace kit

namespace {

// The three channels of 256 entries lie end to end, as a WORD[3][256] ramp does in memory. i % 256
// restarts each channel, and ×257 stretches 0..255 over 0..65535. For example, entry 1 is 257,
// entry 255 is 65535 and entry 256 is 0 again.
std::array<WORD, 768> IdentityRamp() {
    std::array<WORD, 768> ramp{};
    for (int i = 0; i < 768; ++i) ramp[i] = static_cast<WORD>((i % 256) * 257);
    return ramp;
}

// A 0xAARRGGBB pixel within one level of red, green and blue, and opaque.
bool NearColour(std::uint32_t pixel, int r, int g, int b) {
    // One level of slack covers rounding from float colours; 0.5 × 255 = 127.5 can land on 127 or
    // 128.
    auto close = [](int have, int want) { return have >= want - 1 && have <= want + 1; };
    return close(int(pixel >> 16 & 0xFF), r) && close(int(pixel >> 8 & 0xFF), g) && close(int(pixel & 0xFF), b) &&
           (pixel >> 24) == 0xFF;
}

// What the renderer asks for as written for Windows: more than any window here has.
PIXELFORMATDESCRIPTOR LiteralRequest() {
    // Depth 32 and accumulation 64 are more than the described format has (24-bit colour, depth of
    // at least 24). ChoosePixelFormat is still expected to answer 1.
    PIXELFORMATDESCRIPTOR pfd{};
    pfd.nSize = sizeof(pfd);
    pfd.nVersion = 1;
    // PFD_STEREO_DONTCARE is included so the "stereo" row below can swap it for PFD_STEREO.
    pfd.dwFlags = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | PFD_DOUBLEBUFFER | PFD_STEREO_DONTCARE;
    pfd.iPixelType = PFD_TYPE_RGBA;
    pfd.cColorBits = 32;
    pfd.cAccumBits = 64;
    pfd.cDepthBits = 32;
    pfd.cStencilBits = 8;
    return pfd;
}

// These empty subclasses of WindowTest give each group its own suite name, so the groups can be
// selected by name.
class GLGdi : public WindowTest {};
// Tests that read what the display shows.
class OnScreen : public WindowTest {};
class GLWgl : public WindowTest {};

TEST_F(GLGdi, DeviceContextsBelongToTheirWindow) {
    const HWND a = Create();
    const HWND b = Create();
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    const HDC dcA = GetDC(a);
    ASSERT_NE(dcA, nullptr);
    // A second GetDC on the same window gives the same handle but is a second hold. That is why
    // ReleaseDC(a, dcA) succeeds twice below.
    EXPECT_EQ(GetDC(a), dcA) << "one handle per window";
    const HDC dcB = GetDC(b);
    ASSERT_NE(dcB, nullptr);
    EXPECT_NE(dcB, dcA);
    const HDC screen = GetDC(nullptr);
    ASSERT_NE(screen, nullptr);
    EXPECT_NE(screen, dcA);
    // A null window and the desktop window both give the one screen handle. That handle maps to no
    // SDL window.
    EXPECT_EQ(GetDC(GetDesktopWindow()), screen);
    EXPECT_EQ(GetSDLWindowOfDC(dcA), GetSDLWindow(a));
    EXPECT_EQ(GetSDLWindowOfDC(screen), nullptr);

    // ReleaseDC returns 1 when it releases a hold and 0 when this window does not hold the handle.
    // For dcA the holds run 2 → 1 → 0, and then the call is refused.
    EXPECT_EQ(ReleaseDC(b, dcA), 0) << "not b's";
    EXPECT_EQ(ReleaseDC(a, dcA), 1);
    EXPECT_EQ(ReleaseDC(a, dcA), 1) << "taken twice, released twice";
    EXPECT_EQ(ReleaseDC(a, dcA), 0) << "no longer held";
    // Once the last hold is gone, the handle no longer leads to an SDL window.
    EXPECT_EQ(GetSDLWindowOfDC(dcA), nullptr);
    // The screen handle is released only through a null window; a real window's release of it is
    // refused.
    EXPECT_EQ(ReleaseDC(nullptr, screen), 1);
    EXPECT_EQ(ReleaseDC(a, screen), 0);

    // A held device context keeps its window's SDL window past DestroyWindow.
    SDL_Window* sdlB = GetSDLWindow(b);
    // dcB is still held here, so the SDL window found through it must outlive DestroyWindow. A new
    // GetDC on b is refused.
    ASSERT_TRUE(DestroyWindow(b));
    EXPECT_EQ(GetDC(b), nullptr) << "a dead window gives no new holder";
    EXPECT_EQ(GetSDLWindowOfDC(dcB), sdlB);
    EXPECT_EQ(ReleaseDC(b, dcB), 1);
    // The screen handle stays the same throughout, even after every hold on it was released.
    EXPECT_EQ(GetDC(nullptr), screen);
}

TEST_F(GLGdi, ThePixelFormatIsTheWindowsOwn) {
    const HWND w = Create();
    const HDC dc = GetDC(w);
    ASSERT_NE(dc, nullptr);

    PIXELFORMATDESCRIPTOR request = LiteralRequest();
    // One pixel format per window: a window-capable RGBA OpenGL request gets 1, whatever sizes it
    // asks for.
    EXPECT_EQ(ChoosePixelFormat(dc, &request), 1) << "sizes are wishes";
    EXPECT_TRUE(SetPixelFormat(dc, 1, &request));
    // Format 2 does not exist, so setting it fails even though format 1 was set just before.
    EXPECT_FALSE(SetPixelFormat(dc, 2, &request));
    const struct {
        const char* what;
        BYTE type;
        DWORD flags;
    } refused[] = {
        {"colour index", PFD_TYPE_COLORINDEX, request.dwFlags},
        {"bitmap", PFD_TYPE_RGBA, request.dwFlags | PFD_DRAW_TO_BITMAP},
        {"GDI", PFD_TYPE_RGBA, request.dwFlags | PFD_SUPPORT_GDI},
        {"stereo", PFD_TYPE_RGBA, (request.dwFlags & ~PFD_STEREO_DONTCARE) | PFD_STEREO},
    };
    // Each row changes one thing from the accepted request, and each must give 0. The row's name
    // goes into the failure message.
    for (const auto& r : refused) {
        PIXELFORMATDESCRIPTOR p = request;
        p.iPixelType = r.type;
        p.dwFlags = r.flags;
        EXPECT_EQ(ChoosePixelFormat(dc, &p), 0) << r.what;
    }
    EXPECT_EQ(ChoosePixelFormat(dc, nullptr), 0);
    // The screen handle has no window behind it, so it has no pixel format to choose.
    EXPECT_EQ(ChoosePixelFormat(GetDC(nullptr), &request), 0) << "the screen has no pixel format";

    PIXELFORMATDESCRIPTOR real;
    // Filling with a non-zero pattern means a field that DescribePixelFormat leaves unwritten
    // shows up as a wrong value, not as a lucky zero.
    std::memset(&real, 0xCD, sizeof(real));
    ASSERT_EQ(DescribePixelFormat(dc, 1, sizeof(real), &real), 1);
    EXPECT_EQ(real.nSize, sizeof(PIXELFORMATDESCRIPTOR));
    EXPECT_EQ(real.iPixelType, PFD_TYPE_RGBA);
    EXPECT_EQ(real.cRedBits, 8);
    EXPECT_EQ(real.cGreenBits, 8);
    EXPECT_EQ(real.cBlueBits, 8);
    // cColorBits counts only red, green and blue at 8 bits each, 24 in all, with no alpha in the
    // total.
    EXPECT_EQ(real.cColorBits, 24);
    EXPECT_GE(real.cDepthBits, 24);
    EXPECT_EQ(real.cStencilBits, 8);
    EXPECT_TRUE(real.dwFlags & PFD_DOUBLEBUFFER);
    EXPECT_TRUE(real.dwFlags & PFD_SUPPORT_OPENGL);
    EXPECT_TRUE(real.dwFlags & PFD_DRAW_TO_WINDOW);
    EXPECT_FALSE(real.dwFlags & PFD_NEED_PALETTE);
    EXPECT_EQ(wglGetCurrentContext(), nullptr) << "describing leaves no context current";

    // With no descriptor to fill, the call only returns the number of formats, here 1.
    EXPECT_EQ(DescribePixelFormat(dc, 1, 0, nullptr), 1) << "the number of formats";
    EXPECT_EQ(DescribePixelFormat(dc, 2, sizeof(real), &real), 0);
    // A buffer size of 20 is less than the struct's size, so the call is refused with 0.
    EXPECT_EQ(DescribePixelFormat(dc, 1, 20, &real), 0) << "too small";
    EXPECT_EQ(DescribePixelFormat(GetDC(nullptr), 1, sizeof(real), &real), 0);
    EXPECT_EQ(ReleaseDC(w, dc), 1);
}

TEST_F(GLGdi, DescribingAnotherWindowKeepsTheCurrentContext) {
    const HWND drawn = Create();
    const HWND other = Create();
    const HDC dcDrawn = GetDC(drawn);
    const HDC dcOther = GetDC(other);
    const HGLRC context = wglCreateContext(dcDrawn);
    ASSERT_NE(context, nullptr);
    ASSERT_TRUE(wglMakeCurrent(dcDrawn, context));

    PIXELFORMATDESCRIPTOR real{};
    // Describing a format reached through another window must not move the current GL window to
    // that window. The checks that follow confirm that drawing still lands on drawn.
    ASSERT_EQ(DescribePixelFormat(dcOther, 1, sizeof(real), &real), 1);
    EXPECT_GE(real.cDepthBits, 24);
    EXPECT_EQ(wglGetCurrentContext(), context);
    EXPECT_EQ(SDL_GL_GetCurrentWindow(), GetSDLWindow(drawn));
    // Clearing to (0, 1, 0) reads back 0xFF00FF00 from drawn's back buffer.
    EXPECT_EQ(GL::Load().ClearAndRead(0.0f, 1.0f, 0.0f), 0xFF00FF00u) << "still drawing on its window";

    // The context is deleted while it is still current; ContextCallsRefuseWhatTheyCannotServe
    // checks that this is allowed.
    EXPECT_TRUE(wglDeleteContext(context));
    EXPECT_EQ(ReleaseDC(drawn, dcDrawn), 1);
    EXPECT_EQ(ReleaseDC(other, dcOther), 1);
}

TEST_F(GLGdi, GammaRampsGoThroughTheGameWindow) {
    WORD ramp[3][256];
    // With no window created yet, the screen handle has nothing to read a ramp from, so the call
    // fails.
    EXPECT_FALSE(GetDeviceGammaRamp(GetDC(nullptr), ramp)) << "no game window yet";
    const HWND w = Create();
    const HDC dc = GetDC(w);
    EXPECT_FALSE(GetDeviceGammaRamp(dc, nullptr));
    EXPECT_FALSE(SetDeviceGammaRamp(dc, nullptr));
    // A pointer that GetDC never handed out, here the ramp array's own address, is refused as a
    // device context.
    EXPECT_FALSE(GetDeviceGammaRamp(reinterpret_cast<HDC>(ramp), ramp)) << "not a device context";

    ASSERT_TRUE(GetDeviceGammaRamp(dc, ramp));
    EXPECT_EQ(std::memcmp(ramp, IdentityRamp().data(), sizeof(ramp)), 0) << "the identity until one is set";
    // The display's help is not needed: a ramp is always taken, and sticks.
    WORD darker[3][256];
    for (int c = 0; c < 3; ++c) {
        // i × 128 maps level 255 to 32640, about half of 65535.
        for (int i = 0; i < 256; ++i) darker[c][i] = static_cast<WORD>(i * 128);
    }
    ASSERT_TRUE(SetDeviceGammaRamp(dc, darker));
    ASSERT_TRUE(GetDeviceGammaRamp(dc, ramp));
    EXPECT_EQ(std::memcmp(darker, ramp, sizeof(ramp)), 0);
    WORD screenRamp[3][256];
    // The screen handle reads back the ramp that was set through the window's handle.
    ASSERT_TRUE(GetDeviceGammaRamp(GetDC(nullptr), screenRamp)) << "the screen is the game window";
    EXPECT_EQ(std::memcmp(screenRamp, darker, sizeof(ramp)), 0);
    ASSERT_TRUE(SetDeviceGammaRamp(dc, IdentityRamp().data()));
    ASSERT_TRUE(GetDeviceGammaRamp(dc, ramp));
    EXPECT_EQ(std::memcmp(ramp, IdentityRamp().data(), sizeof(ramp)), 0);
    EXPECT_EQ(ReleaseDC(w, dc), 1);
}

TEST_F(OnScreen, ARefusedRampShowsInThePresentedPicture) {
    // The window is visible so that presenting puts pixels on the display for ShownPixel to read.
    const HWND w = Create(kWindowedFixed | WS_VISIBLE);
    const HDC dc = GetDC(w);
    const HGLRC context = wglCreateContext(dc);
    ASSERT_NE(context, nullptr);
    ASSERT_TRUE(wglMakeCurrent(dc, context));
    const GL gl = GL::Load();
    // The colour that the window shows after the picture was presented, as 0xAARRGGBB.
    auto present = [&](float r, float g, float b) {
        // The back-buffer value is thrown away; only the pixel shown after SwapBuffers is
        // returned.
        gl.ClearAndRead(r, g, b);
        EXPECT_TRUE(SwapBuffers(dc));
        return ShownPixel(GetSDLWindow(w), 10, 10);
    };
    // (0.5, 1.0, 0.0) is drawn as (128, 255, 0) and shown unchanged while no ramp is set.
    EXPECT_PRED4(NearColour, present(0.5f, 1.0f, 0.0f), 128, 255, 0) << "no ramp yet";

    WORD ramp[3][256];
    // The default brightness: every level within one of its own is left as drawn.
    for (int i = 0; i < 256; ++i) ramp[0][i] = ramp[1][i] = ramp[2][i] = static_cast<WORD>(i * 255);
    const HDC screen = GetDC(nullptr);
    ASSERT_TRUE(SetDeviceGammaRamp(screen, ramp));
    // Alpha is masked off, so only colour is compared. For example, level 128 maps to 128 × 255 =
    // 32640, and 32640 / 257 ≈ 127.0 stays within one level of 128.
    EXPECT_EQ(present(0.5f, 1.0f, 0.0f) & 0xFFFFFF, gl.ClearAndRead(0.5f, 1.0f, 0.0f) & 0xFFFFFF);

    // A curve of its own on each channel, by either way of mapping.
    for (int i = 0; i < 256; ++i) {
        ramp[0][i] = static_cast<WORD>(i * 128);                 // half
        ramp[1][i] = static_cast<WORD>(65535 - i * 257);         // inverted
        ramp[2][i] = static_cast<WORD>(i < 128 ? i * 512 : 65535);  // doubled, saturating
    }
    ASSERT_TRUE(SetDeviceGammaRamp(screen, ramp));
    // Both pass modes run with the same ramp. SCOPED_TRACE marks each failure with the mode it
    // came from.
    for (const bool readBack : {false, true}) {
        SCOPED_TRACE(readBack ? "read-back" : "gpu");
        // True picks the read-back pass, false the GPU pass. LastGammaPassForTesting names the
        // pass that the last SwapBuffers used.
        SetGammaReadBackForTesting(readBack);
        // Drawn (128, 255, 64) becomes (64, 0, 128). Red: 128 × 128 = 16384, about 64. Green:
        // 65535 − 255 × 257 = 0. Blue: 64 × 512 = 32768, about 128.
        EXPECT_PRED4(NearColour, present(0.5f, 1.0f, 0.25f), 64, 0, 128);
        EXPECT_STREQ(LastGammaPassForTesting(), readBack ? "read-back" : "gpu");
        // Drawn (255, 0, 255) becomes (128, 255, 255). Red: 32640 → 127, within one of 128. Green:
        // 65535. Blue: entry 255 is at or above 128, so it saturates at 65535.
        EXPECT_PRED4(NearColour, present(1.0f, 0.0f, 1.0f), 128, 255, 255) << "every picture";
    }
    // The loop ends on read-back, so the GPU pass is chosen again before the identity checks that
    // follow.
    SetGammaReadBackForTesting(false);

    ASSERT_TRUE(SetDeviceGammaRamp(screen, IdentityRamp().data()));
    EXPECT_PRED4(NearColour, present(0.5f, 1.0f, 0.0f), 128, 255, 0) << "the identity ends it";
    // The context is made not current before it is deleted.
    EXPECT_TRUE(wglMakeCurrent(nullptr, nullptr));
    EXPECT_TRUE(wglDeleteContext(context));
    EXPECT_EQ(ReleaseDC(w, dc), 1);
}

// The GPU pass keeps a program and two textures in each context. They end
// with it, and a context made after it (often at the same address) builds
// its own rather than naming objects it never had.
TEST_F(OnScreen, ADeletedContextTakesItsRampObjectsAlong) {
    const HWND w = Create(kWindowedFixed | WS_VISIBLE);
    const HDC dc = GetDC(w);
    const HDC screen = GetDC(nullptr);
    WORD half[3][256];
    for (int c = 0; c < 3; ++c) {
        for (int i = 0; i < 256; ++i) half[c][i] = static_cast<WORD>(i * 128);
    }
    ASSERT_TRUE(SetDeviceGammaRamp(screen, half));
    // Contexts that already hold pass objects before this test are counted, so the checks below
    // are relative to that number rather than to zero.
    const int kept = GammaContextsForTesting();
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        const HGLRC context = wglCreateContext(dc);
        ASSERT_NE(context, nullptr);
        ASSERT_TRUE(wglMakeCurrent(dc, context));
        // Drawn (128, 255, 64) under the half ramp should show (64, 128, 32). 16384 → 64, 32640 →
        // 127, within one of 128, and 8192 → about 32.
        GL::Load().ClearAndRead(0.5f, 1.0f, 0.25f);
        EXPECT_TRUE(SwapBuffers(dc));
        EXPECT_STREQ(LastGammaPassForTesting(), "gpu");
        EXPECT_PRED4(NearColour, ShownPixel(GetSDLWindow(w), 10, 10), 64, 128, 32);
        // Presenting through the GPU pass registers the new context once.
        EXPECT_EQ(GammaContextsForTesting(), kept + 1);
        EXPECT_TRUE(wglMakeCurrent(nullptr, nullptr));
        EXPECT_TRUE(wglDeleteContext(context));
        // Deleting the context drops the count back, so each of the three rounds starts from kept
        // and has to build the pass objects again.
        EXPECT_EQ(GammaContextsForTesting(), kept);
    }
    ASSERT_TRUE(SetDeviceGammaRamp(screen, IdentityRamp().data()));
    EXPECT_EQ(ReleaseDC(w, dc), 1);
}

// The state a renderer leaves set when it presents, which the ramp's pass
// must neither follow nor change.
struct RendererState {
    // These calls go beyond OpenGL 1.1 (buffers, active texture unit) and are fetched by name, as
    // GL's are.
    void (*Enable)(unsigned);
    unsigned char (*IsEnabled)(unsigned);
    void (*Scissor)(int, int, int, int);
    void (*Viewport)(int, int, int, int);
    void (*GetIntegerv)(unsigned, int*);
    void (*GenTextures)(int, unsigned*);
    void (*DeleteTextures)(int, const unsigned*);
    void (*BindTexture)(unsigned, unsigned);
    void (*ActiveTexture)(unsigned);
    void (*GenBuffers)(int, unsigned*);
    void (*DeleteBuffers)(int, const unsigned*);
    void (*BindBuffer)(unsigned, unsigned);
    void (*PixelStorei)(unsigned, int);

    // Named enum values passed straight to the calls above, for the state this test sets and then
    // checks.
    static constexpr unsigned kScissorTest = 0x0C11, kBlend = 0x0BE2, kViewport = 0x0BA2, kTexture2D = 0x0DE1,
                              kTextureBinding2D = 0x8069, kActiveTexture = 0x84E0, kTexture0 = 0x84C0,
                              kUnpackBuffer = 0x88EC, kUnpackBufferBinding = 0x88EF, kUnpackAlignment = 0x0CF5,
                              kCurrentProgram = 0x8B8D;

    template <class F>
    static void Load(F& f, const char* name) {
        // F is deduced from the member being filled, so one cast serves every function-pointer
        // type here.
        f = reinterpret_cast<F>(wglGetProcAddress(name));
    }
    static RendererState Load() {
        RendererState s{};
        Load(s.Enable, "glEnable");
        Load(s.IsEnabled, "glIsEnabled");
        Load(s.Scissor, "glScissor");
        Load(s.Viewport, "glViewport");
        Load(s.GetIntegerv, "glGetIntegerv");
        Load(s.GenTextures, "glGenTextures");
        Load(s.DeleteTextures, "glDeleteTextures");
        Load(s.BindTexture, "glBindTexture");
        Load(s.ActiveTexture, "glActiveTexture");
        Load(s.GenBuffers, "glGenBuffers");
        Load(s.DeleteBuffers, "glDeleteBuffers");
        Load(s.BindBuffer, "glBindBuffer");
        Load(s.PixelStorei, "glPixelStorei");
        return s;
    }
    int Get(unsigned name) const {
        // The array holds four ints because some queries, such as the viewport, write four values;
        // only the first is returned.
        int v[4] = {};
        GetIntegerv(name, v);
        return v[0];
    }
    // The texture bound to GL_TEXTURE_2D on a unit; the active unit is put back.
    int Bound(int unit) const {
        // Querying another unit changes the active unit, which is GL state. Putting it back keeps
        // the test's own choice of unit 1 in place for the later check.
        const int active = Get(kActiveTexture);
        ActiveTexture(kTexture0 + unit);
        const int bound = Get(kTextureBinding2D);
        ActiveTexture(active);
        return bound;
    }
};

// Gives the window the focus and waits until SDL reports it.
bool Focus(HWND window) {
    SetFocus(window);
    // The loop makes up to 300 tries 10 ms apart, a wait of about three seconds, before giving up.
    for (int i = 0; i < 300; ++i) {
        MSG msg;
        // Pending messages are taken and dropped so that focus events reach SDL before its flags
        // are read.
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        }
        if (SDL_GetWindowFlags(GetSDLWindow(window)) & SDL_WINDOW_INPUT_FOCUS) return true;
        SDL_Delay(10);
    }
    return false;
}

// A focused window's ramp was once handed to the display, which on Xvfb (and
// under a compositor) keeps it where nothing shows it: what the X server shows
// must carry the ramp whatever the focus, by either way of applying it, and
// the renderer's state must come through.
TEST_F(OnScreen, TheRampShowsOnTheScreenOfAFocusedWindow) {
    const HWND w = Create(kWindowedFixed | WS_VISIBLE);
    ASSERT_TRUE(Focus(w)) << "the window never got the focus";
    const HDC dc = GetDC(w);
    const HGLRC context = wglCreateContext(dc);
    ASSERT_NE(context, nullptr);
    ASSERT_TRUE(wglMakeCurrent(dc, context));
    const GL gl = GL::Load();
    const RendererState state = RendererState::Load();
    // These nonzero names stand in for a renderer's own objects. A pass that left 0 or its own
    // objects bound would fail the binding checks.
    unsigned textures[2] = {}, buffer = 0;
    state.GenTextures(2, textures);
    state.GenBuffers(1, &buffer);
    auto present = [&](float r, float g, float b) {
        gl.ClearAndRead(r, g, b);
        EXPECT_TRUE(SwapBuffers(dc));
        return ShownPixel(GetSDLWindow(w), 200, 150);
    };
    // This is NearColour without the alpha check.
    auto near = [](std::uint32_t pixel, int r, int g, int b) {
        auto close = [](int have, int want) { return have >= want - 1 && have <= want + 1; };
        return close(int(pixel >> 16 & 0xFF), r) && close(int(pixel >> 8 & 0xFF), g) && close(int(pixel & 0xFF), b);
    };
    WORD half[3][256];
    for (int c = 0; c < 3; ++c) {
        for (int i = 0; i < 256; ++i) half[c][i] = static_cast<WORD>(i * 128);
    }
    const HDC screen = GetDC(nullptr);
    const struct {
        bool readBack;
        const char* pass;
    } passes[] = {{false, "gpu"}, {true, "read-back"}};
    for (const auto& p : passes) {
        SCOPED_TRACE(p.pass);
        SetGammaReadBackForTesting(p.readBack);
        // Each mode starts from the identity, so the first present checks the path that applies no
        // ramp.
        ASSERT_TRUE(SetDeviceGammaRamp(screen, IdentityRamp().data()));
        EXPECT_PRED4(near, present(0.5f, 1.0f, 0.25f), 128, 255, 64) << "the identity leaves the picture";
        EXPECT_STREQ(LastGammaPassForTesting(), "none") << "the identity costs no pass";

        ASSERT_TRUE(SetDeviceGammaRamp(screen, half));
        // Drawn (128, 255, 64) under the half ramp gives (64, 128, 32).
        EXPECT_PRED4(near, present(0.5f, 1.0f, 0.25f), 64, 128, 32) << "the screen shows the ramp";
        EXPECT_STREQ(LastGammaPassForTesting(), p.pass);
        // Drawn (255, 0, 255) gives 32640 → 127 for red and blue, within one of 128, and 0 for
        // green.
        EXPECT_PRED4(near, present(1.0f, 0.0f, 1.0f), 128, 0, 128) << "every picture";

        // What the renderer left set after drawing: a one-pixel scissor and
        // viewport, blending, textures on the units the pass uses, an unpack buffer.
        gl.ClearAndRead(0.5f, 1.0f, 0.25f);
        state.Enable(RendererState::kScissorTest);
        // A one-pixel scissor would clip the pass to one pixel if the pass followed it; the later
        // check at (200, 150) would then fail.
        state.Scissor(0, 0, 1, 1);
        state.Enable(RendererState::kBlend);
        state.Viewport(1, 2, 3, 4);
        // Unit 1 gets textures[1] and unit 0 gets textures[0], and unit 1 is left active; the
        // pass's own use of units must not disturb any of that.
        state.ActiveTexture(RendererState::kTexture0 + 1);
        state.BindTexture(RendererState::kTexture2D, textures[1]);
        state.ActiveTexture(RendererState::kTexture0);
        state.BindTexture(RendererState::kTexture2D, textures[0]);
        state.ActiveTexture(RendererState::kTexture0 + 1);
        state.BindBuffer(RendererState::kUnpackBuffer, buffer);
        state.PixelStorei(RendererState::kUnpackAlignment, 1);
        // Only the swap runs between setting this state and checking it, so any change to it comes
        // from the gamma pass.
        EXPECT_TRUE(SwapBuffers(dc));
        EXPECT_TRUE(state.IsEnabled(RendererState::kScissorTest));
        EXPECT_TRUE(state.IsEnabled(RendererState::kBlend));
        int viewport[4] = {};
        state.GetIntegerv(RendererState::kViewport, viewport);
        EXPECT_EQ(viewport[0], 1);
        EXPECT_EQ(viewport[1], 2);
        EXPECT_EQ(viewport[2], 3);
        EXPECT_EQ(viewport[3], 4);
        EXPECT_EQ(state.Get(RendererState::kActiveTexture), int(RendererState::kTexture0 + 1));
        EXPECT_EQ(state.Bound(0), int(textures[0]));
        EXPECT_EQ(state.Bound(1), int(textures[1]));
        EXPECT_EQ(state.Get(RendererState::kUnpackBufferBinding), int(buffer));
        EXPECT_EQ(state.Get(RendererState::kUnpackAlignment), 1);
        // Program 0 means the pass left its own program unbound.
        EXPECT_EQ(state.Get(RendererState::kCurrentProgram), 0);
        // ... and the whole window was mapped all the same.
        EXPECT_PRED4(near, ShownPixel(GetSDLWindow(w), 200, 150), 64, 128, 32) << "drawn past the scissor";
        // The renderer state is undone so the next mode's presents start from no scissor, no blend
        // and a 320×240 viewport.
        state.ActiveTexture(RendererState::kTexture0);
        state.BindTexture(RendererState::kTexture2D, 0);
        state.ActiveTexture(RendererState::kTexture0 + 1);
        state.BindTexture(RendererState::kTexture2D, 0);
        state.ActiveTexture(RendererState::kTexture0);
        state.BindBuffer(RendererState::kUnpackBuffer, 0);
        state.PixelStorei(RendererState::kUnpackAlignment, 4);
        gl.Disable(RendererState::kScissorTest);
        gl.Disable(RendererState::kBlend);
        state.Viewport(0, 0, 320, 240);
    }
    // The GPU pass is chosen again, since the loop ends on read-back.
    SetGammaReadBackForTesting(false);
    ASSERT_TRUE(SetDeviceGammaRamp(screen, IdentityRamp().data()));
    EXPECT_PRED4(near, present(0.5f, 1.0f, 0.25f), 128, 255, 64) << "the identity ends it";
    // The test's own objects are deleted while their context is still current.
    state.DeleteTextures(2, textures);
    state.DeleteBuffers(1, &buffer);
    EXPECT_TRUE(wglMakeCurrent(nullptr, nullptr));
    EXPECT_TRUE(wglDeleteContext(context));
    EXPECT_EQ(ReleaseDC(w, dc), 1);
}

TEST_F(GLWgl, AContextOutlivesItsWindowAndMovesToANewOne) {
    const HWND first = Create();
    const HDC dcFirst = GetDC(first);
    ASSERT_NE(dcFirst, nullptr);
    const HGLRC context = wglCreateContext(dcFirst);
    ASSERT_NE(context, nullptr);
    // Creating a context does not make it current; wglMakeCurrent has to follow.
    EXPECT_EQ(wglGetCurrentContext(), nullptr) << "creating makes nothing current";
    ASSERT_TRUE(wglMakeCurrent(dcFirst, context));
    EXPECT_EQ(wglGetCurrentContext(), context);
    const GL gl = GL::Load();
    ASSERT_NE(gl.ReadPixels, nullptr);
    // Clearing to (1, 0, 0) reads back 0xFFFF0000.
    EXPECT_EQ(gl.ClearAndRead(1.0f, 0.0f, 0.0f), 0xFFFF0000u);
    EXPECT_TRUE(SwapBuffers(dcFirst));

    // As the renderer does: give up the device context and let the window
    // go; the context keeps the window's drawable.
    EXPECT_EQ(ReleaseDC(first, dcFirst), 1);
    ASSERT_TRUE(DestroyWindow(first));
    // The context stays current after its window is destroyed, and clearing to blue still reads
    // 0xFF0000FF.
    EXPECT_EQ(wglGetCurrentContext(), context) << "still current on the hidden window";
    EXPECT_EQ(gl.ClearAndRead(0.0f, 0.0f, 1.0f), 0xFF0000FFu);

    const HWND second = Create();
    const HDC dcSecond = GetDC(second);
    ASSERT_NE(dcSecond, nullptr);
    // The same context is made current on a window it was not created on; SDL's current window
    // must follow it.
    ASSERT_TRUE(wglMakeCurrent(dcSecond, context)) << "the old context on the new window";
    EXPECT_EQ(SDL_GL_GetCurrentWindow(), GetSDLWindow(second));
    EXPECT_EQ(gl.ClearAndRead(0.0f, 1.0f, 1.0f), 0xFF00FFFFu);
    EXPECT_TRUE(SwapBuffers(dcSecond));

    EXPECT_TRUE(wglMakeCurrent(nullptr, nullptr));
    EXPECT_EQ(wglGetCurrentContext(), nullptr);
    // SwapBuffers fails with no context current, even on a valid device context.
    EXPECT_FALSE(SwapBuffers(dcSecond)) << "no context current";
    EXPECT_FALSE(wglSwapIntervalEXT(1)) << "no context to set it on";
    EXPECT_TRUE(wglDeleteContext(context));
    // A second delete of the same handle is refused.
    EXPECT_FALSE(wglDeleteContext(context)) << "deleted already";
    EXPECT_EQ(ReleaseDC(second, dcSecond), 1);
    // The second window still works after its old context went.
    const HDC dc = GetDC(second);
    // A fresh context on second works after the old one was deleted. It is drawn with the GL entry
    // points loaded under the first context.
    const HGLRC next = wglCreateContext(dc);
    ASSERT_NE(next, nullptr);
    ASSERT_TRUE(wglMakeCurrent(dc, next));
    EXPECT_EQ(gl.ClearAndRead(1.0f, 1.0f, 0.0f), 0xFFFFFF00u);
    // Here the context is deleted while it is still current, without a wglMakeCurrent(nullptr,
    // nullptr) first.
    EXPECT_TRUE(wglDeleteContext(next));
    EXPECT_EQ(ReleaseDC(second, dc), 1);
}

TEST_F(GLWgl, ContextCallsRefuseWhatTheyCannotServe) {
    const HWND a = Create();
    const HWND b = Create();
    const HDC dcA = GetDC(a);
    const HDC dcB = GetDC(b);
    const HDC screen = GetDC(nullptr);
    EXPECT_EQ(wglCreateContext(nullptr), nullptr);
    // Neither a null handle nor the screen handle has a window to create a context for.
    EXPECT_EQ(wglCreateContext(screen), nullptr);

    const HGLRC context = wglCreateContext(dcA);
    ASSERT_NE(context, nullptr);
    EXPECT_FALSE(wglMakeCurrent(nullptr, context)) << "a context needs a window";
    EXPECT_FALSE(wglMakeCurrent(screen, context));
    // A device context passed as a context is refused, not taken as one.
    EXPECT_FALSE(wglMakeCurrent(dcA, reinterpret_cast<HGLRC>(dcA))) << "not a context";
    // The refused calls leave nothing current.
    EXPECT_EQ(wglGetCurrentContext(), nullptr);

    ASSERT_TRUE(wglMakeCurrent(dcA, context));
    // SwapBuffers succeeds only for the window the current context is on, here a.
    EXPECT_FALSE(SwapBuffers(dcB)) << "b is not the current window";
    EXPECT_FALSE(SwapBuffers(screen));
    EXPECT_FALSE(SwapBuffers(nullptr));
    EXPECT_TRUE(SwapBuffers(dcA));
    EXPECT_NE(wglGetProcAddress("glClear"), nullptr);
    EXPECT_EQ(wglGetProcAddress(nullptr), nullptr);

    // Deleting the current context clears the current context on both the WGL side and the SDL
    // side.
    EXPECT_TRUE(wglDeleteContext(context)) << "deleting the current context";
    EXPECT_EQ(wglGetCurrentContext(), nullptr);
    EXPECT_EQ(SDL_GL_GetCurrentContext(), nullptr);
    EXPECT_EQ(ReleaseDC(a, dcA), 1);
    EXPECT_EQ(ReleaseDC(b, dcB), 1);
}

}  // namespace
