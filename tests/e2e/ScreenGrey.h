#pragma once
// What the X server shows over the game's window.
#include <optional>

struct SDL_Window;

namespace e2e {

// The mean grey (0-255, the mean of red, green and blue) of the screen over
// the window's part of it, read from the root window; empty without an X
// window on the screen.
std::optional<double> ScreenMeanGrey(SDL_Window* window);

}  // namespace e2e
