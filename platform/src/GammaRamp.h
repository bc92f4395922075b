#pragma once
// The game's gamma ramp, applied to each picture as it is presented.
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
// The context is going: what the mapping kept in it goes with it.
void ForgetPresentationContext(SDL_GLContext context);

// How the mapping is done: on the GPU where the context can, else by reading
// the picture back. Tests and benchmarks force the read-back to measure or
// check it; the game never does.
enum class RampPass { Automatic, ReadBack };
void SetRampPassForTesting(RampPass pass);
// The pass the last mapping took: "gpu", "read-back" or "none".
const char* LastRampPassForTesting();
// How many contexts the mapping keeps objects and findings for.
int RampContextsForTesting();

}  // namespace platform_detail
