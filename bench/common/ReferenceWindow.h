#pragma once
// What the benchmarks' reference programs share: a window of the game's size
// with an OpenGL context over SDL2, and the picture kind told by the file name.
#include <SDL.h>

#include <cctype>
#include <cstdio>
#include <string>

namespace benchref {

// True when the name ends with tail, told apart without case (tail in lower case).
inline bool EndsWith(const std::string& s, const char* tail) {
    const std::string t(tail);
    if (s.size() < t.size()) return false;
    for (std::size_t i = 0; i < t.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(s[s.size() - t.size() + i])) != t[i]) return false;
    return true;
}

// SDL started, a shown window of the given size and its current OpenGL
// context; null after printing why, under the program's name.
inline SDL_Window* OpenWindow(const char* program, int width, int height, SDL_GLContext* context) {
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        std::fprintf(stderr, "%s: %s\n", program, SDL_GetError());
        return nullptr;
    }
    SDL_Window* window = SDL_CreateWindow(program, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height,
                                          SDL_WINDOW_OPENGL | SDL_WINDOW_SHOWN);
    *context = window ? SDL_GL_CreateContext(window) : nullptr;
    if (!*context) {
        std::fprintf(stderr, "%s: %s\n", program, SDL_GetError());
        return nullptr;
    }
    return window;
}

}  // namespace benchref
