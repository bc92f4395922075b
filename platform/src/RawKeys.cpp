// What the X display itself said of the key that SDL reports. SDL takes a
// release that a press of the same key follows within 2 ms for autorepeat:
// it drops the release and calls the press a repeat, though keys pressed that
// fast (a tool's burst of Alt+Enter) are real presses; where the display
// reports its autorepeat without releases, as SDL asks it to, the display's
// release goes out in the dropped one's place. And SDL forgets the keys held
// (Alt among them) when its keyboard focus moves to a new window, releasing
// them at once and dropping their real releases, where the display's
// modifiers and releases come in their place. A key let go while another
// program has the input focus sends its release there: the display's keymap
// tells, as the focus moves, which keys it no longer holds.
#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/XKBlib.h>
#include <X11/Xlib.h>

#include <array>
#include <bitset>
#include <vector>

#include "Internal.h"

namespace platform_detail {
namespace {

std::bitset<256> g_rawDown;                      // by X key code, as the display reported them
std::array<SDL_Scancode, 256> g_rawScancodes{};  // by X key code, as SDL reported their presses
std::array<Uint32, 256> g_rawWindows{};          // by X key code, the SDL window of their presses
RawKey g_rawKey;                                 // the last raw event's, when it was a key's

Uint16 ModifiersOf(unsigned state) {
    return static_cast<Uint16>(((state & Mod1Mask) ? KMOD_LALT : 0) | ((state & ControlMask) ? KMOD_LCTRL : 0));
}

// The keys held take the display's keymap; those that it let go of meanwhile
// (in another program's window) are released, where SDL gave their presses.
std::vector<RawRelease> MatchKeymap(Display* display) {
    char keys[32] = {};
    XQueryKeymap(display, keys);
    std::vector<RawRelease> released;
    for (unsigned code = 0; code < g_rawDown.size(); ++code) {
        const bool held = (keys[code / 8] >> (code % 8)) & 1;
        if (g_rawDown[code] && !held && g_rawScancodes[code] != SDL_SCANCODE_UNKNOWN) {
            released.push_back({g_rawScancodes[code], g_rawWindows[code], 0});
        }
        g_rawDown[code] = held;
    }
    XkbStateRec state{};
    if (!released.empty() && XkbGetState(display, XkbUseCoreKbd, &state) == Success) {
        for (RawRelease& r : released) r.mod = ModifiersOf(state.mods);
    }
    return released;
}

}  // namespace

void WatchRawKeys() { SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE); }

std::vector<RawRelease> NoteRawEvent(const SDL_SysWMmsg* msg) {
    // SDL reports a key event right after its raw event, or never.
    g_rawKey = RawKey{};
    if (!msg || msg->subsystem != SDL_SYSWM_X11) return {};
    const XEvent& e = msg->msg.x11.event;
    if (e.type == FocusIn || e.type == FocusOut) return MatchKeymap(e.xany.display);
    if (e.type != KeyPress && e.type != KeyRelease) return {};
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
    g_rawKey.mod = ModifiersOf(e.xkey.state);
    if (press || !wasDown || !releasesOnlyWhenLetGo) return {};
    g_rawKey.releasePosted = g_rawScancodes[code] != SDL_SCANCODE_UNKNOWN;
    if (!g_rawKey.releasePosted) return {};
    return {{g_rawScancodes[code], g_rawWindows[code], g_rawKey.mod}};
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
