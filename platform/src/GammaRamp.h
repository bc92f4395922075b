#pragma once
// The gamma ramp applied at presentation where the display refuses one.
#include <SDL.h>

namespace platform_detail {

constexpr int GAMMA_TABLE_SIZE = 3 * 256;  // red, green, blue

// Copies the ramp in force; false while it is the identity.
bool GetPresentationRamp(Uint16* table);
// The identity ramp (or null) ends the mapping.
void SetPresentationRamp(const Uint16* table);
// Maps the back buffer of the window, whose OpenGL context is current, through
// the ramp; nothing while the ramp keeps every level within one of its own.
void ApplyPresentationRamp(SDL_Window* window);

}  // namespace platform_detail
