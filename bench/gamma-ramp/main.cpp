// gamma-ramp: what the brightness costs a frame. A window of the game's size
// (1024 x 768) is cleared and presented through SwapBuffers under the identity
// ramp (the default brightness, which takes no pass), and under the darkest
// brightness's ramp applied on the GPU and by reading the picture back; it
// prints the time per frame of each and each pass's cost over the identity's
// frame; the last line is "ratio: R", the GPU pass's cost over the read-back's.
//
//   gamma-ramp [FRAMES]
//
// Each way presents FRAMES frames (60 by default) in each of 10 rounds, the
// ways taking turns; a way's time is that of its best round.
//
// (`cmake --build build --target bench-gamma-ramp` runs it; it needs a display,
// e.g. under xvfb-run.)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/Gdi.h"
#include "platform/Window.h"
#include "platform/Wgl.h"

namespace {

constexpr int kWidth = 1024, kHeight = 768;
constexpr int kRounds = 10;
constexpr unsigned kColorBufferBit = 0x4000;

struct Way {
    const char* name;
    bool identity;
    bool readBack;
    const char* pass;  // the pass SwapBuffers must have taken
    double best = 1e30;
};

}  // namespace

int main(int argc, char** argv) {
    const int frames = argc > 1 ? std::max(1, std::atoi(argv[1])) : 60;
    if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY")) {
        std::fprintf(stderr, "gamma-ramp: needs a display (run it under xvfb-run)\n");
        return 1;
    }
    WNDCLASSW wc{};
    wc.lpfnWndProc = DefWindowProcW;
    wc.lpszClassName = u"kestrune-bench-gamma-ramp";
    if (!RegisterClassW(&wc)) return 1;
    // Windowed, fixed, shown.
    const HWND window = CreateWindowExW(0, wc.lpszClassName, wc.lpszClassName, 0x16CA0000, 0, 0, kWidth, kHeight,
                                        nullptr, nullptr, nullptr, nullptr);
    const HDC dc = window ? GetDC(window) : nullptr;
    const HGLRC context = dc ? wglCreateContext(dc) : nullptr;
    if (!context || !wglMakeCurrent(dc, context)) {
        std::fprintf(stderr, "gamma-ramp: no window with an OpenGL context\n");
        return 1;
    }
    auto clearColor = reinterpret_cast<void (*)(float, float, float, float)>(wglGetProcAddress("glClearColor"));
    auto clear = reinterpret_cast<void (*)(unsigned)>(wglGetProcAddress("glClear"));

    WORD identity[3][256], darkest[3][256];
    for (int c = 0; c < 3; ++c) {
        for (int i = 0; i < 256; ++i) {
            identity[c][i] = static_cast<WORD>(i * 257);
            darkest[c][i] = static_cast<WORD>(i * 128);  // the brightness slider's lowest step
        }
    }
    Way ways[] = {{"identity ramp (no pass)", true, false, "none"},
                  {"GPU pass", false, false, "gpu"},
                  {"read-back pass", false, true, "read-back"}};
    int status = 0;
    for (int round = 0; round < kRounds && status == 0; ++round) {
        for (Way& way : ways) {
            SetGammaReadBackForTesting(way.readBack);
            SetDeviceGammaRamp(dc, way.identity ? identity : darkest);
            // One frame first: the pass's textures are made and sized outside the timing.
            clear(kColorBufferBit);
            SwapBuffers(dc);
            const auto start = std::chrono::steady_clock::now();
            for (int f = 0; f < frames; ++f) {
                const float v = static_cast<float>(f % 16) / 16.0f;
                clearColor(v, 0.5f, 1.0f - v, 1.0f);
                clear(kColorBufferBit);
                SwapBuffers(dc);
            }
            const std::chrono::duration<double, std::milli> ms = std::chrono::steady_clock::now() - start;
            way.best = std::min(way.best, ms.count() / frames);
            if (std::strcmp(LastGammaPassForTesting(), way.pass) != 0) {
                std::fprintf(stderr, "gamma-ramp: %s took the pass \"%s\"\n", way.name, LastGammaPassForTesting());
                status = 1;
                break;
            }
        }
    }
    SetGammaReadBackForTesting(false);
    SetDeviceGammaRamp(dc, identity);
    wglMakeCurrent(nullptr, nullptr);
    wglDeleteContext(context);
    ReleaseDC(window, dc);
    DestroyWindow(window);
    if (status != 0) return status;

    std::printf("%d x %d, %d frames a round, best of %d rounds\n", kWidth, kHeight, frames, kRounds);
    for (const Way& way : ways) std::printf("  %s: %.3f ms per frame\n", way.name, way.best);
    const double gpu = ways[1].best - ways[0].best, readBack = ways[2].best - ways[0].best;
    std::printf("  GPU pass: %.3f ms per frame over the identity's\n", gpu);
    std::printf("  read-back pass: %.3f ms per frame over the identity's\n", readBack);
    std::printf("ratio: %.3f\n", readBack > 0.0 ? gpu / readBack : 0.0);
    return 0;
}
