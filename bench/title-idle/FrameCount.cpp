// title-idle-frames: counts the frames the largest window of the X display
// presents, seen from the X server: every picture a program puts into its
// window (a software OpenGL's buffer swap is one) damages the window, and the
// DAMAGE extension reports each such drawing. On SIGUSR1 and at its end it
// prints "frames N S", the drawings counted over the S seconds since it began
// watching, as the reference program does for its own frames.
//
//   title-idle-frames
//
// The display is DISPLAY's.
#include <poll.h>

#include <chrono>
#include <csignal>
#include <cstdio>

#include <X11/Xlib.h>
#include <X11/extensions/Xdamage.h>

namespace {

volatile std::sig_atomic_t g_bEnd = 0;
volatile std::sig_atomic_t g_bReport = 0;
long long g_nFrames = 0;

void OnTerminate(int) { g_bEnd = 1; }
void OnReport(int) { g_bReport = 1; }

// The largest viewable top-level window; None when no window is shown.
Window LargestWindow(Display* display) {
    Window rootReturn, parent, best = None;
    Window* children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(display, DefaultRootWindow(display), &rootReturn, &parent, &children, &count)) return None;
    long bestArea = 0;
    for (unsigned int i = 0; i < count; ++i) {
        XWindowAttributes a;
        if (!XGetWindowAttributes(display, children[i], &a) || a.map_state != IsViewable) continue;
        const long area = static_cast<long>(a.width) * a.height;
        if (area > bestArea) {
            bestArea = area;
            best = children[i];
        }
    }
    if (children) XFree(children);
    return best;
}

}  // namespace

int main() {
    Display* dpy = XOpenDisplay(nullptr);
    if (!dpy) {
        std::fprintf(stderr, "title-idle-frames: no X display\n");
        return 2;
    }
    int eventBase = 0, errorBase = 0, major = 0, minor = 0;
    if (!XDamageQueryExtension(dpy, &eventBase, &errorBase) || !XDamageQueryVersion(dpy, &major, &minor)) {
        std::fprintf(stderr, "title-idle-frames: the X server has no DAMAGE extension\n");
        return 1;
    }
    const Window window = LargestWindow(dpy);
    if (window == None) {
        std::fprintf(stderr, "title-idle-frames: no window is shown\n");
        return 1;
    }
    XDamageCreate(dpy, window, XDamageReportRawRectangles);
    XSync(dpy, False);
    // A drawing reports each rectangle of what it damaged, all but the last
    // marked as followed by more: a drawing counts once.
    const auto readEvents = [&] {
        while (XPending(dpy) > 0) {
            XEvent event;
            XNextEvent(dpy, &event);
            if (event.type == eventBase + XDamageNotify && !reinterpret_cast<XDamageNotifyEvent&>(event).more) {
                ++g_nFrames;
            }
        }
    };

    std::signal(SIGTERM, &OnTerminate);
    std::signal(SIGINT, &OnTerminate);
    std::signal(SIGUSR1, &OnReport);
    const auto first = std::chrono::steady_clock::now();
    const auto report = [&] {
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - first).count();
        std::printf("frames %lld %.3f\n", g_nFrames, seconds);
        std::fflush(stdout);
    };
    pollfd connection = {ConnectionNumber(dpy), POLLIN, 0};
    while (!g_bEnd) {
        // a signal cuts the wait short; the timeout covers one that came just before it
        poll(&connection, 1, 100);
        if (connection.revents & (POLLERR | POLLHUP)) break;
        readEvents();
        if (g_bReport) {
            g_bReport = 0;
            readEvents();
            report();
        }
    }
    report();
    XCloseDisplay(dpy);
    return 0;
}
