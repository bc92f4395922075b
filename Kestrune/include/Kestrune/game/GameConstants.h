#pragma once
// Values shared by the game's screens, levels and overlays.
#include "VaskUtils/Types.h"

// The game's animations and timers count frames at this rate.
constexpr f32 GAME_FRAMES_PER_SECOND = 30.0f;

// Vertex colour that leaves a texture's texels as they are.
constexpr u32 COLOUR_WHITE = 0xFFFFFFFFu;

// Creation flags of the game's own pictures: alpha, no mipmaps.
constexpr u32 PICTURE_TEXTURE_FLAGS = 0x52;

// A unit quad centred on the origin, corners top left, top right, bottom left,
// bottom right.
constexpr f32 QUAD_CORNER_X[4] = {-0.5f, 0.5f, -0.5f, 0.5f};
constexpr f32 QUAD_CORNER_Y[4] = {-0.5f, -0.5f, 0.5f, 0.5f};

// Shown in place of a string the strings file lacks.
constexpr char16_t MISSING_STRING_TEXT[] = u"MISSING STRING !!!";

// 2^-32: scales a random 32-bit draw into [0, 1).
constexpr f32 RANDOM_UNIT_SCALE = 2.3283064e-10f;
