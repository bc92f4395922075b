// What the X display itself said of the key that SDL reports. SDL takes a
// release that a press of the same key follows within 2 ms for autorepeat:
// it drops the release and calls the press a repeat, though keys pressed that
// fast (a tool's burst of Alt+Enter) are real presses; where the display
// reports its autorepeat without releases, as SDL asks it to, a press of a key
// that the display saw released is a new press. And SDL forgets the keys held
// (Alt among them) when its keyboard focus moves to a new window, which the
// display's own modifier state never does.
#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/XKBlib.h>
#include <X11/Xlib.h>

#include <bitset>

#include "Internal.h"

namespace platform_detail {
namespace {

std::bitset<256> g_rawDown;  // by X key code, as the display reported them
RawKey g_rawKey;             // the last raw event's, when it was a key's

}  // namespace

void WatchRawKeys() { SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE); }

void NoteRawEvent(const SDL_SysWMmsg* msg) {
    // SDL reports a key event right after its raw event, or never.
    g_rawKey = RawKey{};
    if (!msg || msg->subsystem != SDL_SYSWM_X11) return;
    const XEvent& e = msg->msg.x11.event;
    if (e.type != KeyPress && e.type != KeyRelease) return;
    static const bool releasesOnlyWhenLetGo = [&] {
        Bool detectable = False;
        return XkbGetDetectableAutoRepeat(e.xkey.display, &detectable) && detectable;
    }();
    const unsigned code = e.xkey.keycode & 0xFF;
    g_rawKey.known = true;
    g_rawKey.newPress = releasesOnlyWhenLetGo && e.type == KeyPress && !g_rawDown[code];
    g_rawKey.mod = static_cast<Uint16>(((e.xkey.state & Mod1Mask) ? KMOD_LALT : 0) |
                                       ((e.xkey.state & ControlMask) ? KMOD_LCTRL : 0));
    g_rawDown[code] = e.type == KeyPress;
}

RawKey TakeRawKey() {
    const RawKey raw = g_rawKey;
    g_rawKey = RawKey{};
    return raw;
}

}  // namespace platform_detail
