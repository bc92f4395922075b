// title-idle-frames: counts the frames the largest window of the X display
// presents, seen from the X server: every picture a program puts into its
// window (a software OpenGL's buffer swap is one) damages the window, and the
// DAMAGE extension reports each such drawing. On SIGUSR1 and at its end it
// prints "frames N S", the drawings counted over the S seconds since it began
// watching, as the reference program does for its own frames.
//
//   title-idle-frames
//
// The display is DISPLAY's. Xlib knows no DAMAGE requests without the
// extension's library, which the project does not need otherwise; the three
// requests used are sent as its protocol headers describe them.
#include <poll.h>

#include <chrono>
#include <csignal>
#include <cstdio>

// Xlibint.h defines min and max as macros: after the standard headers.
#include <X11/Xlib.h>
#include <X11/Xlibint.h>
#include <X11/extensions/damageproto.h>
#include <X11/extensions/damagewire.h>

namespace {

volatile std::sig_atomic_t g_bEnd = 0;
volatile std::sig_atomic_t g_bReport = 0;
long long g_nFrames = 0;

void OnTerminate(int) { g_bEnd = 1; }
void OnReport(int) { g_bReport = 1; }

// A drawing reports each rectangle of what it damaged, all but the last
// marked as followed by more: a drawing counts once. The event is then dropped.
Bool OnDamage(Display*, XEvent*, xEvent* wire) {
    if (!(reinterpret_cast<const xDamageNotifyEvent*>(wire)->level & DamageNotifyMore)) ++g_nFrames;
    return False;
}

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

// The server answers DAMAGE requests only after the client told it the
// version it speaks.
bool QueryVersion(Display* dpy, int opcode) {
    LockDisplay(dpy);
    xDamageQueryVersionReq* req;
    GetReq(DamageQueryVersion, req);
    req->reqType = static_cast<CARD8>(opcode);
    req->damageReqType = X_DamageQueryVersion;
    req->majorVersion = DAMAGE_MAJOR;
    req->minorVersion = DAMAGE_MINOR;
    xDamageQueryVersionReply reply;
    const bool answered = _XReply(dpy, reinterpret_cast<xReply*>(&reply), 0, xTrue) != 0;
    UnlockDisplay(dpy);
    SyncHandle();
    return answered && reply.majorVersion >= 1;
}

void CreateDamage(Display* dpy, int opcode, Window window) {
    LockDisplay(dpy);
    xDamageCreateReq* req;
    GetReq(DamageCreate, req);
    req->reqType = static_cast<CARD8>(opcode);
    req->damageReqType = X_DamageCreate;
    req->damage = static_cast<CARD32>(XAllocID(dpy));
    req->drawable = static_cast<CARD32>(window);
    req->level = XDamageReportRawRectangles;
    UnlockDisplay(dpy);
    SyncHandle();
}

}  // namespace

int main() {
    Display* dpy = XOpenDisplay(nullptr);
    if (!dpy) {
        std::fprintf(stderr, "title-idle-frames: no X display\n");
        return 2;
    }
    int opcode = 0, eventBase = 0, errorBase = 0;
    if (!XQueryExtension(dpy, DAMAGE_NAME, &opcode, &eventBase, &errorBase) || !QueryVersion(dpy, opcode)) {
        std::fprintf(stderr, "title-idle-frames: the X server has no DAMAGE extension\n");
        return 1;
    }
    const Window window = LargestWindow(dpy);
    if (window == None) {
        std::fprintf(stderr, "title-idle-frames: no window is shown\n");
        return 1;
    }
    XESetWireToEvent(dpy, eventBase + XDamageNotify, &OnDamage);
    CreateDamage(dpy, opcode, window);
    XSync(dpy, False);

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
        XPending(dpy);  // reads what came, through OnDamage
        if (g_bReport) {
            g_bReport = 0;
            XPending(dpy);
            report();
        }
    }
    report();
    XCloseDisplay(dpy);
    return 0;
}
