// Prints the colour of the X screen at the centre of the largest mapped window,
// at a point of it given as fractions of its size (--at FX FY), or at a given
// screen point (X Y), as RRGGBB: the end-to-end tests use it to see what a
// running program shows under Xvfb.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// The largest viewable top-level window, in root coordinates.
bool LargestWindow(Display* display, Window root, int* x, int* y, int* w, int* h) {
    Window rootReturn, parent;
    Window* children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(display, root, &rootReturn, &parent, &children, &count)) return false;
    long best = 0;
    for (unsigned int i = 0; i < count; ++i) {
        XWindowAttributes a;
        if (!XGetWindowAttributes(display, children[i], &a) || a.map_state != IsViewable) continue;
        const long area = static_cast<long>(a.width) * a.height;
        if (area > best) {
            best = area;
            *x = a.x;
            *y = a.y;
            *w = a.width;
            *h = a.height;
        }
    }
    if (children) XFree(children);
    return best > 0;
}

}  // namespace

int main(int argc, char** argv) {
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        std::fprintf(stderr, "screenprobe: no X display\n");
        return 2;
    }
    const Window root = DefaultRootWindow(display);
    int x = 0, y = 0, w = 0, h = 0;
    const bool fractions = argc == 4 && std::string(argv[1]) == "--at";
    if (argc == 3) {
        x = std::atoi(argv[1]);
        y = std::atoi(argv[2]);
    } else if (LargestWindow(display, root, &x, &y, &w, &h)) {
        const double fx = fractions ? std::atof(argv[2]) : 0.5;
        const double fy = fractions ? std::atof(argv[3]) : 0.5;
        x += static_cast<int>(w * fx);
        y += static_cast<int>(h * fy);
    } else {
        std::fprintf(stderr, "screenprobe: no window is shown\n");
        XCloseDisplay(display);
        return 1;
    }
    XImage* image = XGetImage(display, root, x, y, 1, 1, AllPlanes, ZPixmap);
    if (!image) {
        std::fprintf(stderr, "screenprobe: cannot read the screen\n");
        XCloseDisplay(display);
        return 1;
    }
    const unsigned long pixel = XGetPixel(image, 0, 0);
    XDestroyImage(image);
    XCloseDisplay(display);
    std::printf("%06lX\n", pixel & 0xFFFFFFul);
    return 0;
}
