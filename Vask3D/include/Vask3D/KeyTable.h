/*
 * Builds the key table at compile time: a constexpr function fills an array indexed by virtual-key
 * code, and the result is kept as one inline constant shared by every translation unit.
 */
#pragma once
// The engine's key index (the index of the context's key tables) for each
// virtual-key code below 256; keys that are not listed map to index 0.
#include <array>

#include "VaskUtils/Types.h"
#include "platform/Keys.h"

constexpr u32 VIRTUAL_KEY_COUNT = 256;

constexpr std::array<u8, VIRTUAL_KEY_COUNT> MakeKeyIndexTable() {
    // The braces zero every entry, which is what sends unlisted codes to index 0.
    std::array<u8, VIRTUAL_KEY_COUNT> t{};
    t[VK_ESCAPE] = 1;
    // Function keys take consecutive indices, so F1 gives 2 and F12 gives 13.
    for (int i = 0; i < 12; ++i) t[VK_F1 + i] = static_cast<u8>(2 + i);
    t[VK_TAB] = 14;
    t[VK_CAPITAL] = 15;
    t[VK_SHIFT] = 16;
    t[VK_CONTROL] = 17;
    t[VK_LWIN] = 18;
    t[VK_SPACE] = 20;
    t[VK_RWIN] = 22;
    t[VK_APPS] = 23;
    t[VK_RETURN] = 26;
    t[VK_BACK] = 27;
    t[VK_INSERT] = 28;
    t[VK_DELETE] = 29;
    t[VK_HOME] = 30;
    t[VK_END] = 31;
    t[VK_PRIOR] = 32;
    t[VK_NEXT] = 33;
    t[VK_UP] = 34;
    t[VK_RIGHT] = 35;
    t[VK_DOWN] = 36;
    t[VK_LEFT] = 37;
    t[VK_NUMLOCK] = 38;
    t[VK_DIVIDE] = 39;
    t[VK_MULTIPLY] = 40;
    t[VK_SUBTRACT] = 41;
    t[VK_ADD] = 42;
    t[VK_DECIMAL] = 44;
    // Top-row digits follow their character codes: '0' gives 45 and '9' gives 54.
    for (int i = 0; i < 10; ++i) t['0' + i] = static_cast<u8>(45 + i);
    for (int i = 0; i < 10; ++i) t[VK_NUMPAD0 + i] = static_cast<u8>(55 + i);
    t[VK_OEM_102] = 66;
    t[VK_OEM_6] = 67;
    t[VK_OEM_1] = 68;
    t[VK_OEM_3] = 69;
    t[VK_OEM_5] = 70;
    t[VK_OEM_COMMA] = 71;
    t[VK_OEM_PERIOD] = 72;
    t[VK_OEM_2] = 73;
    t[VK_OEM_8] = 74;
    // Letters use their uppercase codes: 'A' gives 75 and 'Z' gives 100.
    for (int i = 0; i < 26; ++i) t['A' + i] = static_cast<u8>(75 + i);
    return t;
}

inline constexpr std::array<u8, VIRTUAL_KEY_COUNT> VirtualKeyToKeyIndex = MakeKeyIndexTable();
