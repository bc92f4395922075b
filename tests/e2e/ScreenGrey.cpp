// What the X server shows over a window, read from the root window: what the
// player sees, after whatever the display or the presentation did to the
// game's picture (kept apart from the harness: Xlib's macros clash with the
// game's names).
#include "ScreenGrey.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>

namespace e2e {

std::optional<double> ScreenMeanGrey(SDL_Window* window) {
    SDL_SysWMinfo wm;
    SDL_VERSION(&wm.version);
    if (!window || !SDL_GetWindowWMInfo(window, &wm) || wm.subsystem != SDL_SYSWM_X11) return std::nullopt;
    Display* display = wm.info.x11.display;
    XSync(display, False);
    XWindowAttributes a;
    if (!XGetWindowAttributes(display, wm.info.x11.window, &a)) return std::nullopt;
    const Window root = DefaultRootWindow(display);
    int x = 0, y = 0;
    Window child;
    if (!XTranslateCoordinates(display, wm.info.x11.window, root, 0, 0, &x, &y, &child)) return std::nullopt;
    // The part of the window on the screen.
    const int left = std::max(x, 0), top = std::max(y, 0);
    const int right = std::min(x + a.width, DisplayWidth(display, DefaultScreen(display)));
    const int bottom = std::min(y + a.height, DisplayHeight(display, DefaultScreen(display)));
    if (right <= left || bottom <= top) return std::nullopt;
    XImage* image = XGetImage(display, root, left, top, static_cast<unsigned>(right - left),
                              static_cast<unsigned>(bottom - top), AllPlanes, ZPixmap);
    if (!image) return std::nullopt;
    double sum = 0.0;
    for (int py = 0; py < bottom - top; ++py) {
        for (int px = 0; px < right - left; ++px) {
            const unsigned long pixel = XGetPixel(image, px, py);
            sum += static_cast<double>(((pixel >> 16) & 0xFF) + ((pixel >> 8) & 0xFF) + (pixel & 0xFF)) / 3.0;
        }
    }
    XDestroyImage(image);
    return sum / (static_cast<double>(right - left) * (bottom - top));
}

}  // namespace e2e
