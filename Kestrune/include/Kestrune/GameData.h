#pragma once
// The game's data block inside the world context (WorldContext::m_pGameData),
// owned by the game world: one zeroed allocation.
#include <type_traits>

#include "VaskUtils/Types.h"

constexpr u32 RAW_FOLDER_PREFIX_UNITS = 64;

struct GameData {
    u8 m_bDeveloper;  // developer keys and files
    // Put before the name of every raw data file: "_raw.full.Win32/".
    char16_t RAW_FOLDER_PREFIX[RAW_FOLDER_PREFIX_UNITS];
    // The design size ("CAMERA"/"DEFAULT_WIDTH", "DEFAULT_HEIGHT").
    f32 m_fDefaultWidth;
    f32 m_fDefaultHeight;
    // Window / design size while the window is not larger than the design; else 1.0.
    f32 m_fScaleRatioX;
    f32 m_fScaleRatioY;
};

static_assert(std::is_trivially_copyable_v<GameData> && std::is_trivially_destructible_v<GameData>,
              "the game data block must stay valid as one zeroed allocation");
