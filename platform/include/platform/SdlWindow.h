#pragma once
// The SDL window behind a window handle, for the renderers' OpenGL contexts.
#include "platform/WinTypes.h"

struct SDL_Window;

// The SDL window of a live window; null for a dead or pseudo handle.
SDL_Window* GetSDLWindow(HWND window);

// Keeps the SDL window of a live window alive past DestroyWindow (it is only
// hidden then), so that a GL context made on it can still be made current
// and released. Every successful acquire needs one ReleaseSDLWindow; the last
// release of a destroyed window's SDL window destroys it.
SDL_Window* AcquireSDLWindow(HWND window);
void ReleaseSDLWindow(SDL_Window* sdlWindow);
