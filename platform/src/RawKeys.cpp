// What the X display itself said of the key that SDL reports. SDL takes a
// release that a press of the same key follows within 2 ms for autorepeat:
// it drops the release and calls the press a repeat, though keys pressed that
// fast (a tool's burst of Alt+Enter) are real presses; where the display
// reports its autorepeat without releases, as SDL asks it to, a press of a key
// that the display saw released is a new press. And SDL forgets the keys held
// (Alt among them) when its keyboard focus moves to a new window, releasing
// them at once and dropping their real releases, where the display's
// modifiers and releases come in their place.
#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/XKBlib.h>
#include <X11/Xlib.h>

#include <array>
#include <bitset>

#include "Internal.h"

namespace platform_detail {
namespace {

std::bitset<256> g_rawDown;                      // by X key code, as the display reported them
std::array<SDL_Scancode, 256> g_rawScancodes{};  // by X key code, as SDL reported their presses
std::array<Uint32, 256> g_rawWindows{};          // by X key code, the SDL window of their presses
RawKey g_rawKey;                                 // the last raw event's, when it was a key's

}  // namespace

void WatchRawKeys() { SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE); }

SDL_Scancode NoteRawEvent(const SDL_SysWMmsg* msg) {
    // SDL reports a key event right after its raw event, or never.
    g_rawKey = RawKey{};
    if (!msg || msg->subsystem != SDL_SYSWM_X11) return SDL_SCANCODE_UNKNOWN;
    const XEvent& e = msg->msg.x11.event;
    if (e.type != KeyPress && e.type != KeyRelease) return SDL_SCANCODE_UNKNOWN;
    static const bool releasesOnlyWhenLetGo = [&] {
        Bool detectable = False;
        return XkbGetDetectableAutoRepeat(e.xkey.display, &detectable) && detectable;
    }();
    const unsigned code = e.xkey.keycode & 0xFF;
    const bool press = e.type == KeyPress;
    const bool wasDown = g_rawDown[code];
    g_rawDown[code] = press;
    g_rawKey.known = true;
    g_rawKey.code = code;
    g_rawKey.newPress = releasesOnlyWhenLetGo && press && !wasDown;
    g_rawKey.mod = static_cast<Uint16>(((e.xkey.state & Mod1Mask) ? KMOD_LALT : 0) |
                                       ((e.xkey.state & ControlMask) ? KMOD_LCTRL : 0));
    if (press || !wasDown || !releasesOnlyWhenLetGo) return SDL_SCANCODE_UNKNOWN;
    g_rawKey.releasePosted = g_rawScancodes[code] != SDL_SCANCODE_UNKNOWN;
    g_rawKey.windowId = g_rawWindows[code];
    return g_rawScancodes[code];
}

const RawKey& PeekRawKey() { return g_rawKey; }

RawKey TakeRawKey() {
    const RawKey raw = g_rawKey;
    g_rawKey = RawKey{};
    return raw;
}

void LearnRawKey(const RawKey& raw, const SDL_KeyboardEvent& press) {
    g_rawScancodes[raw.code & 0xFF] = press.keysym.scancode;
    g_rawWindows[raw.code & 0xFF] = press.windowID;
}

bool RawKeyHeld(SDL_Scancode scancode) {
    if (scancode == SDL_SCANCODE_UNKNOWN) return false;
    for (unsigned code = 0; code < g_rawScancodes.size(); ++code) {
        if (g_rawScancodes[code] == scancode && g_rawDown[code]) return true;
    }
    return false;
}

}  // namespace platform_detail
