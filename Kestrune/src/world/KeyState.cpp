/*
 * Reports whether a key is held, from a settable key-state source or else GetKeyState.
 */
#include "Kestrune/world/KeyState.h"

namespace {
KeyStateFn g_pfnKeyState = nullptr;
}

void SetGameKeyStateSource(KeyStateFn source) { g_pfnKeyState = source; }

bool IsGameKeyDown(int virtualKey) {
    const SHORT state = g_pfnKeyState ? g_pfnKeyState(virtualKey) : GetKeyState(virtualKey);
    // The high bit means the key is down.
    return (static_cast<unsigned short>(state) & 0x8000u) != 0;
}
