// Device contexts, pixel formats, buffer swapping and gamma ramps over SDL2's
// OpenGL windows.
#include "platform/Gdi.h"

#include <map>
#include <memory>

#include "GammaRamp.h"
#include "Internal.h"
#include "platform/SdlWindow.h"

struct HDC__ {
    HWND window = nullptr;  // null: the screen
    SDL_Window* sdl = nullptr;
    int refs = 0;
    bool formatKnown = false;
    PIXELFORMATDESCRIPTOR format{};
};

namespace {

struct GdiState {
    HDC__ screen;
    std::map<HWND, std::unique_ptr<HDC__>> windowDCs;  // held device contexts by window
};

GdiState& Gdi() {
    // Never destroyed: device contexts may still be released by exit handlers.
    static GdiState* state = new GdiState;
    return *state;
}

// A held device context of a window; null for the screen and unknown handles.
HDC__* WindowDC(HDC dc) {
    if (!dc) return nullptr;
    for (auto& [window, record] : Gdi().windowDCs) {
        if (record.get() == dc) return record.get();
    }
    return nullptr;
}

bool IsScreen(HDC dc) { return dc && dc == &Gdi().screen; }

// The window whose ramp the screen's device context stands for.
SDL_Window* ScreenGammaWindow() {
    if (SDL_Window* focused = GetSDLWindow(GetFocus())) return focused;
    const auto& windows = platform_detail::GetState().windows;
    return windows.empty() ? nullptr : windows.begin()->second->sdl;
}

SDL_Window* GammaWindow(HDC dc) {
    if (IsScreen(dc)) return ScreenGammaWindow();
    HDC__* record = WindowDC(dc);
    return record ? record->sdl : nullptr;
}

BYTE Bits(SDL_GLattr attribute) {
    int value = 0;
    if (SDL_GL_GetAttribute(attribute, &value) != 0 || value < 0) return 0;
    return static_cast<BYTE>(value > 255 ? 255 : value);
}

// The sizes can only be read from a context on the window: the current one
// when it is there, else a short-lived one, after which the caller's current
// context comes back.
bool QueryFormat(SDL_Window* sdl, PIXELFORMATDESCRIPTOR* out) {
    SDL_Window* previousWindow = SDL_GL_GetCurrentWindow();
    SDL_GLContext previousContext = SDL_GL_GetCurrentContext();
    SDL_GLContext probe = nullptr;
    if (!previousContext || previousWindow != sdl) {
        probe = SDL_GL_CreateContext(sdl);
        if (!probe) {
            SDL_GL_MakeCurrent(previousWindow, previousContext);
            return false;
        }
    }

    PIXELFORMATDESCRIPTOR f{};
    f.nSize = sizeof(PIXELFORMATDESCRIPTOR);
    f.nVersion = 1;
    f.iPixelType = PFD_TYPE_RGBA;
    f.cRedBits = Bits(SDL_GL_RED_SIZE);
    f.cGreenBits = Bits(SDL_GL_GREEN_SIZE);
    f.cBlueBits = Bits(SDL_GL_BLUE_SIZE);
    f.cAlphaBits = Bits(SDL_GL_ALPHA_SIZE);
    // The order in memory is not visible through SDL; report the usual BGRA layout.
    f.cBlueShift = 0;
    f.cGreenShift = f.cBlueBits;
    f.cRedShift = static_cast<BYTE>(f.cBlueBits + f.cGreenBits);
    f.cAlphaShift = f.cAlphaBits ? static_cast<BYTE>(f.cRedShift + f.cRedBits) : 0;
    f.cColorBits = static_cast<BYTE>(f.cRedBits + f.cGreenBits + f.cBlueBits);
    f.cAccumRedBits = Bits(SDL_GL_ACCUM_RED_SIZE);
    f.cAccumGreenBits = Bits(SDL_GL_ACCUM_GREEN_SIZE);
    f.cAccumBlueBits = Bits(SDL_GL_ACCUM_BLUE_SIZE);
    f.cAccumAlphaBits = Bits(SDL_GL_ACCUM_ALPHA_SIZE);
    f.cAccumBits = static_cast<BYTE>(f.cAccumRedBits + f.cAccumGreenBits + f.cAccumBlueBits +
                                     f.cAccumAlphaBits);
    f.cDepthBits = Bits(SDL_GL_DEPTH_SIZE);
    f.cStencilBits = Bits(SDL_GL_STENCIL_SIZE);
    f.iLayerType = PFD_MAIN_PLANE;
    f.dwFlags = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL;
    if (Bits(SDL_GL_DOUBLEBUFFER)) f.dwFlags |= PFD_DOUBLEBUFFER;

    if (probe) {
        if (previousContext) {
            SDL_GL_MakeCurrent(previousWindow, previousContext);
        } else {
            SDL_GL_MakeCurrent(nullptr, nullptr);
        }
        SDL_GL_DeleteContext(probe);
    }
    *out = f;
    return true;
}

}  // namespace

HDC GetDC(HWND window) {
    if (!window || window == GetDesktopWindow()) return &Gdi().screen;
    GdiState& s = Gdi();
    auto it = s.windowDCs.find(window);
    if (it == s.windowDCs.end()) {
        // Only a live window gets a device context; the acquire keeps its SDL
        // window while the device context is held, even past DestroyWindow.
        SDL_Window* sdl = AcquireSDLWindow(window);
        if (!sdl) return nullptr;
        auto record = std::make_unique<HDC__>();
        record->window = window;
        record->sdl = sdl;
        it = s.windowDCs.emplace(window, std::move(record)).first;
    } else if (!GetSDLWindow(window)) {
        return nullptr;  // destroyed: no new holders
    }
    ++it->second->refs;
    return it->second.get();
}

int ReleaseDC(HWND window, HDC dc) {
    if (IsScreen(dc)) return (!window || window == GetDesktopWindow()) ? 1 : 0;
    HDC__* record = WindowDC(dc);
    if (!record || record->window != window) return 0;
    if (--record->refs > 0) return 1;
    SDL_Window* sdl = record->sdl;
    Gdi().windowDCs.erase(window);
    ReleaseSDLWindow(sdl);
    return 1;
}

int ChoosePixelFormat(HDC dc, const PIXELFORMATDESCRIPTOR* descriptor) {
    if (!WindowDC(dc) || !descriptor) return 0;
    if (descriptor->iPixelType != PFD_TYPE_RGBA) return 0;
    const DWORD flags = descriptor->dwFlags;
    if (flags & (PFD_DRAW_TO_BITMAP | PFD_SUPPORT_GDI)) return 0;
    if ((flags & PFD_STEREO) && !(flags & PFD_STEREO_DONTCARE)) return 0;
    return 1;
}

BOOL SetPixelFormat(HDC dc, int format, const PIXELFORMATDESCRIPTOR*) {
    return (WindowDC(dc) && format == 1) ? TRUE : FALSE;
}

int DescribePixelFormat(HDC dc, int format, UINT size, PIXELFORMATDESCRIPTOR* descriptor) {
    HDC__* record = WindowDC(dc);
    if (!record || format != 1) return 0;
    if (!descriptor) return 1;
    if (size < sizeof(PIXELFORMATDESCRIPTOR)) return 0;
    // The format is fixed at the window's creation: one reading serves the
    // device context's whole life.
    if (!record->formatKnown) {
        if (!QueryFormat(record->sdl, &record->format)) return 0;
        record->formatKnown = true;
    }
    *descriptor = record->format;
    return 1;
}

BOOL SwapBuffers(HDC dc) {
    HDC__* record = WindowDC(dc);
    if (!record || !SDL_GL_GetCurrentContext() || SDL_GL_GetCurrentWindow() != record->sdl) {
        return FALSE;
    }
    platform_detail::ApplyPresentationRamp(record->sdl);
    SDL_GL_SwapWindow(record->sdl);
    return TRUE;
}

// The ramp is the game's own, applied to what SwapBuffers presents: no display
// can be trusted to show a ramp a client sets (Xvfb keeps it where nothing
// shows it, compositors ignore it), and the desktop's ramp stays untouched.
BOOL GetDeviceGammaRamp(HDC dc, void* ramp) {
    if (!GammaWindow(dc) || !ramp) return FALSE;
    Uint16* table = static_cast<Uint16*>(ramp);
    if (platform_detail::GetPresentationRamp(table)) return TRUE;
    for (int c = 0; c < 3; ++c) {
        for (int i = 0; i < 256; ++i) table[c * 256 + i] = static_cast<Uint16>(i * 257);
    }
    return TRUE;
}

BOOL SetDeviceGammaRamp(HDC dc, const void* ramp) {
    if (!GammaWindow(dc) || !ramp) return FALSE;
    platform_detail::SetPresentationRamp(static_cast<const Uint16*>(ramp));
    return TRUE;
}

void SetGammaReadBackForTesting(bool readBack) {
    platform_detail::SetRampPassForTesting(readBack ? platform_detail::RampPass::ReadBack
                                                    : platform_detail::RampPass::Automatic);
}

const char* LastGammaPassForTesting() { return platform_detail::LastRampPassForTesting(); }

int GammaContextsForTesting() { return platform_detail::RampContextsForTesting(); }

SDL_Window* GetSDLWindowOfDC(HDC dc) {
    HDC__* record = WindowDC(dc);
    return record ? record->sdl : nullptr;
}
