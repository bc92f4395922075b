#pragma once
// Screen type codes, shared by the construction file, the release files and
// the game's screens. Bit 0x2000 marks a close-up, 0x4000 a level, and on a
// level 0x8000 a mini-game.
#include "VaskUtils/Types.h"

constexpr u32 SCREEN_TYPE_LAYERED = 0x8000;
constexpr u32 SCREEN_TYPE_MENU_SCENE = 0x8001;
constexpr u32 SCREEN_TYPE_TIMER = 0x8002;
constexpr u32 SCREEN_TYPE_LABELS = 0x8003;
constexpr u32 SCREEN_TYPE_LEVEL = 0x4000;
constexpr u32 SCREEN_TYPE_LEVEL_ZUB = 0x4001;
constexpr u32 SCREEN_TYPE_LEVEL_JIGSAW = 0xC002;
constexpr u32 SCREEN_TYPE_LEVEL_SHOOT = 0xC003;
constexpr u32 SCREEN_TYPE_LEVEL_SLIDING = 0xC004;
constexpr u32 SCREEN_TYPE_LEVEL_MATCH3 = 0xC005;
constexpr u32 SCREEN_TYPE_TOOLTIP = 0x2000;
constexpr u32 SCREEN_TYPE_TOOLTIP_SIMPLE = 0x2001;
constexpr u32 SCREEN_TYPE_TOOLTIP_INVENTORY = 0x2002;

constexpr bool IsTooltipType(u32 type) { return (type & 0x2000) != 0; }
constexpr bool IsLevelType(u32 type) { return (type & 0x4000) != 0; }
constexpr bool IsMiniGameType(u32 type) { return IsLevelType(type) && (type & 0x8000) != 0; }
// The codes the construction file may name for a level or a close-up.
constexpr bool IsConstructLevelType(u32 type) {
    return type == SCREEN_TYPE_LEVEL_ZUB || (type >= SCREEN_TYPE_LEVEL_JIGSAW && type <= SCREEN_TYPE_LEVEL_MATCH3);
}
constexpr bool IsConstructTooltipType(u32 type) {
    return type == SCREEN_TYPE_TOOLTIP_SIMPLE || type == SCREEN_TYPE_TOOLTIP_INVENTORY;
}
