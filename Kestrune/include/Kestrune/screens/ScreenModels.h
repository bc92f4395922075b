#pragma once
// The model files of the overlay and menu screens: "%s_<kind>_%d.obj.3dx",
// ".ani.3dx" and, for screens that are picked, ".col.3dx", loaded with the
// game's texture reduction unless the screen asks for its pictures' own sizes.
#include "Kestrune/screens/ScreenLayeredBase.h"

constexpr u32 SCREEN_MODELS_SCENE = 0x1;      // ".obj.3dx" and ".ani.3dx"
constexpr u32 SCREEN_MODELS_COLLISION = 0x2;  // ".col.3dx"
constexpr u32 SCREEN_MODELS_ALL = SCREEN_MODELS_SCENE | SCREEN_MODELS_COLLISION;
// Without the reduction: the levels, whose masks are indexed by the size of
// each object's picture as its file holds it.
constexpr u32 SCREEN_MODELS_FULL_SIZE = 0x4;

// ERR_FAIL at the first file that does not load; the reduction is put back on every path.
Result LoadScreenModels(ScreenLayeredBase* screen, const char16_t* kind, u32 which);
