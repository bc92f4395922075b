// Message boxes through SDL, or as text on stderr when nobody can see them.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "Internal.h"
#include "platform/MessageBox.h"
#include "platform/SdlWindow.h"

namespace {

// Only the exact value "1" counts.
bool EnvIsOne(const char* name) {
    const char* value = std::getenv(name);
    return value && std::strcmp(value, "1") == 0;
}

bool SomeoneCanSee() {
    // The environment flag, no X11 or Wayland display, or video that fails to start each send the
    // text to stderr.
    if (EnvIsOne("KESTRUNE_NONINTERACTIVE")) return false;
    if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY")) return false;
    return platform_detail::EnsureVideo();
}

}  // namespace

int MessageBoxW(HWND owner, LPCWSTR text, LPCWSTR title, UINT type) {
    using platform_detail::Utf16ToUtf8;
    const std::string title8 = title ? Utf16ToUtf8(title) : "Error";
    const std::string text8 = Utf16ToUtf8(text);
    if (SomeoneCanSee()) {
        // The icon bits choose the SDL style: hand gives error, exclamation gives warning, and
        // anything else gives information.
        const UINT icon = type & 0xF0;
        const Uint32 flags = icon == MB_ICONHAND          ? SDL_MESSAGEBOX_ERROR
                             : icon == MB_ICONEXCLAMATION ? SDL_MESSAGEBOX_WARNING
                                                          : SDL_MESSAGEBOX_INFORMATION;
        // IDOK is returned whatever buttons the type asks for; if SDL fails, the text still goes
        // to stderr.
        if (SDL_ShowSimpleMessageBox(flags, title8.c_str(), text8.c_str(), GetSDLWindow(owner)) == 0) return IDOK;
    }
    std::fprintf(stderr, "%s\n%s\n", title8.c_str(), text8.c_str());
    std::fflush(stderr);
    return IDOK;
}
