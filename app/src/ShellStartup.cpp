// The shell's start-up arithmetic and texts.
#include <cmath>
#include <string>

#include "Shell.h"
#include "Vask3D/RegisterModules.h"
#include "VaskUtils/Format.h"
#include "VaskUtils/Parameters.h"
#include "VaskUtils/UtilsString.h"
#include "platform/Library.h"

namespace {

constexpr u16 kAudioId = 2;     // DirectSound
constexpr u16 kInputId = 0;     // none
constexpr u16 kNetworkId = 1;   // the system's
// Share of the screen's height that a window too tall for the screen is given by
// FitWindowToScreen.
constexpr f32 kScreenShare = 0.8f;
constexpr u32 kKeyUnits = 64;
// Buffer size, in UTF-16 units, for the program's own path; a path that fills it is treated as cut
// short and dropped.
constexpr DWORD kProgramPathUnits = 4096;

// A window size read as an int: outside 1..65535 it cannot be a window.
u16 CheckedWindowSize(i32 value, u16 fallback) {
    return value > 0 && value <= 0xFFFF ? static_cast<u16>(value) : fallback;
}

}  // namespace

// Shrinks only when the screen height is known (above 0) and the window is taller than it. The new
// height is that share of the screen, and the width follows the old aspect ratio. Example:
// 1024x768 on a 700-high screen gives a height of 560 and a width of 560 × 1.333 = 746.67,
// truncated to 746. The width is capped at 65535.
void FitWindowToScreen(u16& width, u16& height, int screenHeight) {
    if (screenHeight <= 0 || height <= screenHeight) return;
    const f32 ratio = static_cast<f32>(width) / static_cast<f32>(height);
    height = static_cast<u16>(static_cast<f32>(screenHeight) * kScreenShare);
    const f32 scaled = static_cast<f32>(height) * ratio;
    width = scaled >= 65535.0f ? 0xFFFF : static_cast<u16>(scaled);
}

// Turns a frame rate per second into a timer interval in whole milliseconds, e.g. 30 gives 1000/30
// = 33. A rate of 0 or below sets no timer and keeps the sleep, with a negative sleep becoming 0.
// A timer clears the sleep, and a rate above 1000 still gets 1 ms rather than 0.
FrameTiming ComputeFrameTiming(i32 rate, i32 sleep) {
    FrameTiming timing = {0, sleep > 0 ? static_cast<u32>(sleep) : 0u};
    if (rate <= 0) return timing;
    const u32 interval = static_cast<u32>(1000.0 / static_cast<f64>(rate));
    timing.m_nTimerInterval = interval ? interval : 1;
    timing.m_nSleep = 0;
    return timing;
}

// Without a game folder, the folder of the running executable is used. On failure or a cut-short
// path that folder is empty, so only the data path is written.
void FormatShellDataPath(char16_t* out, std::size_t outSize, const char16_t* gameFolder) {
    std::u16string program;
    if (!gameFolder) {
        program.resize(kProgramPathUnits);
        const DWORD n = GetModuleFileNameW(nullptr, program.data(), kProgramPathUnits);
        program.resize(n < kProgramPathUnits ? n : 0);
        // The folder keeps its separator; a path without one names no folder.
        const std::size_t slash = program.find_last_of(u"/\\");
        program.resize(slash == std::u16string::npos ? 0 : slash + 1);
        gameFolder = program.c_str();
    }
    const std::size_t n = StringLength(gameFolder);
    // An empty folder counts as ending in a separator, so no leading "/" turns the data path into
    // an absolute one.
    const bool separated = n == 0 || gameFolder[n - 1] == u'/' || gameFolder[n - 1] == u'\\';
    FormatString(out, outSize, u"%s%s%s", gameFolder, separated ? u"" : u"/", SHELL_DATA_PATH);
}

void FormatShellBoxTitle(char16_t* out, std::size_t outSize, bool error) {
    // The minor version is zero-padded to three digits, e.g. 5 prints as 005.
    FormatString(out, outSize, error ? u"Error (v%d,%03d)" : u"Warning (v%d,%03d)",
                 SHELL_VERSION_MAJOR, SHELL_VERSION_MINOR);
}

void FormatStartupErrorText(char16_t* out, std::size_t outSize, const char16_t* lastError) {
    // A null or empty error leaves the load text alone; otherwise the error follows after a blank
    // line, in parentheses.
    const bool hasError = lastError && *lastError;
    FormatString(out, outSize, u"%s%s%s%s", SHELL_LOAD_ERROR_TEXT, hasError ? u"\n\n(" : u"",
                 hasError ? lastError : u"", hasError ? u")" : u"");
}

// Defaults come from the default resolution and colour-depth records. Without a world block, full
// screen and v-sync are on and resizing is off. A width or height outside 1..65535 falls back to
// the default, but the colour depth is taken unchecked.
DisplayConfig ReadDisplayConfig(CParameters* world) {
    const ResolutionRecord& resolution = ResolutionRecords[DEFAULT_RESOLUTION_RECORD];
    const ColorDepthRecord& depth = ColorDepthRecords[DEFAULT_COLOR_DEPTH_RECORD];
    const u16 width = resolution.m_nWidth;
    const u16 height = static_cast<u16>(resolution.m_nHeight);
    const u8 bits = static_cast<u8>(depth.m_nBits);
    DisplayConfig display = {};
    display.m_nRendererId = SHELL_RENDERER_ID;
    display.m_nAudioId = kAudioId;
    display.m_nInputId = kInputId;
    display.m_nNetworkId = kNetworkId;
    display.m_nWidth = world ? CheckedWindowSize(world->GetInt(u"WORLD", u"WIDTH", width), width) : width;
    display.m_nHeight = world ? CheckedWindowSize(world->GetInt(u"WORLD", u"HEIGHT", height), height) : height;
    display.m_nColorDepth = world ? world->GetUInt8(u"WORLD", u"COLOR_DEPTH", bits) : bits;
    display.m_bFullScreen = !world || world->GetBool(u"WORLD", u"FULLSCREEN", true) ? 1 : 0;
    display.m_bVSync = !world || world->GetBool(u"WORLD", u"V_SYNC_ENABLE", true) ? 1 : 0;
    display.m_bResizable = world && world->GetBool(u"WORLD", u"RESIZABLE", false) ? 1 : 0;
    display.m_nOrientation = 1;
    return display;
}

// Keys are built from the platform's upper name, e.g. DEFAULT_WIN32_WIDTH. The values already in
// display serve as defaults, so this overrides what ReadDisplayConfig read. A null block or
// unknown platform changes nothing.
void ReadPlatformWindowSize(CParameters* game, u32 platform, DisplayConfig& display) {
    const PlatformRow* row = GetPlatformRow(platform);
    if (!game || !row) return;
    char16_t key[kKeyUnits];
    FormatString(key, u"DEFAULT_%s_WIDTH", row->m_szUpperName);
    display.m_nWidth = CheckedWindowSize(game->GetInt(u"CAMERA", key, display.m_nWidth), display.m_nWidth);
    FormatString(key, u"DEFAULT_%s_HEIGHT", row->m_szUpperName);
    display.m_nHeight =
        CheckedWindowSize(game->GetInt(u"CAMERA", key, display.m_nHeight), display.m_nHeight);
    FormatString(key, u"DEFAULT_%s_FULLSCREEN", row->m_szUpperName);
    display.m_bFullScreen = game->GetBool(u"CAMERA", key, display.m_bFullScreen != 0) ? 1 : 0;
}
