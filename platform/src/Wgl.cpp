// WGL contexts over SDL2's OpenGL contexts.
#include "platform/Wgl.h"
#include "GammaRamp.h"
#include "Internal.h"

#include <SDL.h>

#include <map>
#include <memory>

#include "platform/SdlWindow.h"

struct HGLRC__ {
    SDL_GLContext context = nullptr;
    // The window it was made on, kept (hidden once destroyed) so that the
    // context can stay current and be released until a new window comes.
    SDL_Window* window = nullptr;
};

namespace {

std::map<HGLRC, std::unique_ptr<HGLRC__>>& Contexts() {
    // Never destroyed: contexts may still be deleted by exit handlers.
    static auto* contexts = new std::map<HGLRC, std::unique_ptr<HGLRC__>>;
    return *contexts;
}

HGLRC__* Known(HGLRC context) {
    auto it = Contexts().find(context);
    return it == Contexts().end() ? nullptr : it->second.get();
}

}  // namespace

HGLRC wglCreateContext(HDC dc) {
    SDL_Window* sdl = GetSDLWindowOfDC(dc);
    if (!sdl) return nullptr;
    // SDL makes a new context current; WGL leaves the current one alone.
    SDL_Window* previousWindow = SDL_GL_GetCurrentWindow();
    SDL_GLContext previousContext = SDL_GL_GetCurrentContext();
    SDL_GLContext context = SDL_GL_CreateContext(sdl);
    if (previousContext) {
        SDL_GL_MakeCurrent(previousWindow, previousContext);
    } else {
        SDL_GL_MakeCurrent(nullptr, nullptr);
    }
    if (!context) return nullptr;
    platform_detail::KeepGraphicsDriversLoaded();
    auto record = std::make_unique<HGLRC__>();
    record->context = context;
    record->window = sdl;
    ++platform_detail::GetState().sdlRefs[sdl];
    HGLRC handle = record.get();
    Contexts().emplace(handle, std::move(record));
    return handle;
}

BOOL wglMakeCurrent(HDC dc, HGLRC context) {
    if (!context) return SDL_GL_MakeCurrent(nullptr, nullptr) == 0 ? TRUE : FALSE;
    HGLRC__* record = Known(context);
    SDL_Window* sdl = GetSDLWindowOfDC(dc);
    if (!record || !sdl) return FALSE;
    return SDL_GL_MakeCurrent(sdl, record->context) == 0 ? TRUE : FALSE;
}

BOOL wglDeleteContext(HGLRC context) {
    HGLRC__* record = Known(context);
    if (!record) return FALSE;
    platform_detail::ForgetPresentationContext(record->context);
    SDL_GL_DeleteContext(record->context);  // releases it first when current
    SDL_Window* window = record->window;
    Contexts().erase(context);
    ReleaseSDLWindow(window);
    return TRUE;
}

HGLRC wglGetCurrentContext() {
    SDL_GLContext current = SDL_GL_GetCurrentContext();
    if (!current) return nullptr;
    for (auto& [handle, record] : Contexts()) {
        if (record->context == current) return handle;
    }
    return nullptr;
}

PROC wglGetProcAddress(LPCSTR name) { return name ? SDL_GL_GetProcAddress(name) : nullptr; }

BOOL wglSwapIntervalEXT(int interval) { return SDL_GL_SetSwapInterval(interval) == 0 ? TRUE : FALSE; }
