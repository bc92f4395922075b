// SDL scancodes to virtual keys (US layout), and the key state.
#include <array>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "Internal.h"
#include "platform/Keys.h"

namespace platform_detail {
namespace {

// Applied after the ranges in BuildTable, so these entries win; several scan codes share one
// virtual key, e.g. both Ctrl keys give VK_CONTROL.
constexpr std::pair<SDL_Scancode, int> kKeyPairs[] = {
    {SDL_SCANCODE_RETURN, VK_RETURN},
    {SDL_SCANCODE_KP_ENTER, VK_RETURN},
    {SDL_SCANCODE_ESCAPE, VK_ESCAPE},
    {SDL_SCANCODE_BACKSPACE, VK_BACK},
    {SDL_SCANCODE_TAB, VK_TAB},
    {SDL_SCANCODE_SPACE, VK_SPACE},
    {SDL_SCANCODE_MINUS, VK_OEM_MINUS},
    {SDL_SCANCODE_EQUALS, VK_OEM_PLUS},
    {SDL_SCANCODE_LEFTBRACKET, VK_OEM_4},
    {SDL_SCANCODE_RIGHTBRACKET, VK_OEM_6},
    {SDL_SCANCODE_BACKSLASH, VK_OEM_5},
    {SDL_SCANCODE_NONUSHASH, VK_OEM_5},  // the same key position as the US backslash
    {SDL_SCANCODE_SEMICOLON, VK_OEM_1},
    {SDL_SCANCODE_APOSTROPHE, VK_OEM_7},
    {SDL_SCANCODE_GRAVE, VK_OEM_3},
    {SDL_SCANCODE_COMMA, VK_OEM_COMMA},
    {SDL_SCANCODE_PERIOD, VK_OEM_PERIOD},
    {SDL_SCANCODE_SLASH, VK_OEM_2},
    {SDL_SCANCODE_NONUSBACKSLASH, VK_OEM_102},
    {SDL_SCANCODE_CAPSLOCK, VK_CAPITAL},
    {SDL_SCANCODE_PRINTSCREEN, VK_SNAPSHOT},
    {SDL_SCANCODE_SCROLLLOCK, VK_SCROLL},
    {SDL_SCANCODE_PAUSE, VK_PAUSE},
    {SDL_SCANCODE_INSERT, VK_INSERT},
    {SDL_SCANCODE_HOME, VK_HOME},
    {SDL_SCANCODE_PAGEUP, VK_PRIOR},
    {SDL_SCANCODE_DELETE, VK_DELETE},
    {SDL_SCANCODE_END, VK_END},
    {SDL_SCANCODE_PAGEDOWN, VK_NEXT},
    {SDL_SCANCODE_RIGHT, VK_RIGHT},
    {SDL_SCANCODE_LEFT, VK_LEFT},
    {SDL_SCANCODE_DOWN, VK_DOWN},
    {SDL_SCANCODE_UP, VK_UP},
    {SDL_SCANCODE_NUMLOCKCLEAR, VK_NUMLOCK},
    {SDL_SCANCODE_KP_DIVIDE, VK_DIVIDE},
    {SDL_SCANCODE_KP_MULTIPLY, VK_MULTIPLY},
    {SDL_SCANCODE_KP_MINUS, VK_SUBTRACT},
    {SDL_SCANCODE_KP_PLUS, VK_ADD},
    {SDL_SCANCODE_KP_PERIOD, VK_DECIMAL},
    {SDL_SCANCODE_KP_0, VK_NUMPAD0},
    {SDL_SCANCODE_APPLICATION, VK_APPS},
    {SDL_SCANCODE_LCTRL, VK_CONTROL},
    {SDL_SCANCODE_RCTRL, VK_CONTROL},
    {SDL_SCANCODE_LSHIFT, VK_SHIFT},
    {SDL_SCANCODE_RSHIFT, VK_SHIFT},
    {SDL_SCANCODE_LALT, VK_MENU},
    {SDL_SCANCODE_RALT, VK_MENU},
    {SDL_SCANCODE_LGUI, VK_LWIN},
    {SDL_SCANCODE_RGUI, VK_RWIN},
};

std::array<std::uint8_t, SDL_NUM_SCANCODES> BuildTable() {
    // Zero means the scan code has no virtual key.
    std::array<std::uint8_t, SDL_NUM_SCANCODES> t{};
    // Letters and digits use their ASCII codes as virtual keys, e.g. SDL_SCANCODE_C gives 'C'; SDL
    // orders the digits 1 to 9 then 0, hence the separate 0.
    for (int i = 0; i < 26; ++i) t[SDL_SCANCODE_A + i] = static_cast<std::uint8_t>('A' + i);
    for (int i = 0; i < 9; ++i) t[SDL_SCANCODE_1 + i] = static_cast<std::uint8_t>('1' + i);
    t[SDL_SCANCODE_0] = '0';
    for (int i = 0; i < 12; ++i) t[SDL_SCANCODE_F1 + i] = static_cast<std::uint8_t>(VK_F1 + i);
    // Keypad digits as with Num Lock on, whatever its state.
    for (int i = 0; i < 9; ++i) t[SDL_SCANCODE_KP_1 + i] = static_cast<std::uint8_t>(VK_NUMPAD1 + i);
    for (const auto& [scancode, vk] : kKeyPairs) t[scancode] = static_cast<std::uint8_t>(vk);
    return t;
}

const std::array<std::uint8_t, SDL_NUM_SCANCODES> kTable = BuildTable();

// Key state as the key messages so far left it, by scan code: the two keys
// of a pair (both Shifts, both Enters) go down and up each on its own, and
// their virtual key is down while either is. Bit 0 of toggles flips as a
// virtual key goes down.
std::array<bool, SDL_NUM_SCANCODES> g_down{};
// Indexed by virtual key, not scan code.
std::array<bool, 256> g_toggled{};

// Modifiers come from SDL's modifier state, which covers either side of the key; other keys need
// some held scan code whose table entry is vk.
bool HeldBySdl(int vk) {
    const SDL_Keymod mod = SDL_GetModState();
    switch (vk) {
        case VK_SHIFT:
            return (mod & KMOD_SHIFT) != 0;
        case VK_CONTROL:
            return (mod & KMOD_CTRL) != 0;
        case VK_MENU:
            return (mod & KMOD_ALT) != 0;
        default:
            break;
    }
    int count = 0;
    const Uint8* keys = SDL_GetKeyboardState(&count);
    for (int sc = 0; sc < count && sc < SDL_NUM_SCANCODES; ++sc) {
        if (keys[sc] && kTable[sc] == vk) return true;
    }
    return false;
}

// Either record counts, so a key held while its messages were missed still reads as down.
bool IsDown(int vk) { return VirtualKeyNotedDown(vk) || HeldBySdl(vk); }

}  // namespace

int VirtualKeyFromScancode(int scancode) {
    if (scancode < 0 || scancode >= SDL_NUM_SCANCODES) return 0;
    return kTable[scancode];
}

void NoteKey(SDL_Scancode key, bool down) {
    const int vk = VirtualKeyFromScancode(key);
    if (!vk) return;
    // Checked before g_down changes: the toggle flips only as the virtual key goes from up to
    // down, so pressing right Shift while left Shift is held does not flip it.
    if (down && !VirtualKeyNotedDown(vk)) g_toggled[vk] = !g_toggled[vk];
    g_down[key] = down;
}

// Zero is SDL_SCANCODE_UNKNOWN and never counts as down.
bool NotedDown(SDL_Scancode key) { return key > 0 && key < SDL_NUM_SCANCODES && g_down[key]; }

bool VirtualKeyNotedDown(int vk) {
    if (vk <= 0 || vk > 255) return false;
    // A linear scan of every scan code on each call.
    for (int sc = 0; sc < SDL_NUM_SCANCODES; ++sc) {
        if (g_down[sc] && kTable[sc] == vk) return true;
    }
    return false;
}

WPARAM ModifierFlags() {
    return (IsDown(VK_SHIFT) ? MK_SHIFT : 0) | (IsDown(VK_CONTROL) ? MK_CONTROL : 0);
}

}  // namespace platform_detail

SHORT GetKeyState(int virtualKey) {
    using namespace platform_detail;
    // Bit 15 (0x8000) means down and bit 0 means toggled, e.g. Caps Lock on but not held gives
    // 0x0001.
    if (virtualKey <= 0 || virtualKey > 255) return 0;
    bool down = IsDown(virtualKey);
    if (virtualKey == VK_SHIFT) {
        // An environment variable set exactly to "1" makes Shift read as held.
        const char* force = std::getenv("KESTRUNE_FORCE_SHIFT");
        if (force && std::strcmp(force, "1") == 0) down = true;
    }
    bool toggled = g_toggled[virtualKey];
    // The lock keys also take SDL's lock state, which covers a lock turned on before any key
    // message arrived.
    if (virtualKey == VK_CAPITAL) toggled = toggled || (SDL_GetModState() & KMOD_CAPS) != 0;
    if (virtualKey == VK_NUMLOCK) toggled = toggled || (SDL_GetModState() & KMOD_NUM) != 0;
    return static_cast<SHORT>((down ? 0x8000 : 0) | (toggled ? 1 : 0));
}
