// A lost X display (its server ended) must end the program: Xlib's own
// handler calls exit(), whose handlers would talk to the dead display again
// and never return.
#include <SDL.h>
#include <X11/Xlib.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "Internal.h"

namespace platform_detail {
namespace {

int OnDisplayLost(Display*) {
    std::fputs("The connection to the display was lost.\n", stderr);
    std::_Exit(1);
}

}  // namespace

void WatchDisplayConnection() {
    const char* driver = SDL_GetCurrentVideoDriver();
    if (driver && std::strcmp(driver, "x11") == 0) XSetIOErrorHandler(&OnDisplayLost);
    // A write to the display's closed socket must come back as an error, which
    // Xlib reports to the handler above, not end the program silently.
    std::signal(SIGPIPE, SIG_IGN);
}

}  // namespace platform_detail
