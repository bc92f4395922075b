#pragma once
// The application shell: single instance, parameter objects, the game world,
// module registration and selection, the game window, the message loop that
// drives the frames, and the shut-down. `kestrune` runs it over the embedded
// parameter blocks; test programs run it with their own blocks and modules.
#include <string>

#include "Vask3D_ToolBox/ManagedWorld.h"
#include "platform/WinTypes.h"

class CModule;
class CParameters;

inline constexpr char16_t SHELL_CLASS_NAME[] = u"Kestrune";  // also the game name
inline constexpr char16_t SHELL_DATA_PATH[] = u"Data_full_Win32\\";
constexpr int SHELL_VERSION_MAJOR = 2;
constexpr int SHELL_VERSION_MINOR = 556;
constexpr UINT SHELL_WARNING_BOX = 0x10030;  // MB_ICONEXCLAMATION | MB_SETFOREGROUND
constexpr UINT SHELL_ERROR_BOX = 0x10010;    // MB_ICONHAND | MB_SETFOREGROUND
constexpr int SHELL_FAILURE = -1;
// The renderer the shell selects: the Direct3D 8.1 renderer. The OpenGL one
// (id 4) stays registered and can be selected instead.
constexpr u16 SHELL_RENDERER_ID = 2;
constexpr UINT_PTR SHELL_FRAME_TIMER_ID = 0;
constexpr u32 WORLD_EVENT_TITLE = 21;  // the game reloaded its strings; value: the window
constexpr u32 APP_ICON_RESOURCE = 131;

inline constexpr char16_t SHELL_DATA_PATH_TEXT[] =
    u"The Data path is unreachable.\n\nThe application will now exit.";
inline constexpr char SHELL_ALREADY_RUNNING_TEXT[] =
    "Kestrune is already running on this display: its window was brought to the front.\n";
inline constexpr char16_t SHELL_LOAD_ERROR_TEXT[] =
    u"An error occurred while loading.\n\nThe application will now exit.";

// A parameter block compiled into the program (or supplied by a test).
struct ParamBlock {
    const void* m_pData;
    u32 m_nSize;
};

// The new game world, or null when memory runs out.
CManagedWorld* CreateWorld();
// The keyed parameter object over a block, or null when memory runs out.
CParameters* CreateShellParameters(const ParamBlock& block);
// Registers the modules that exist on this platform.
void RegisterShellModules(CWorld* world);
Result RegisterModule_DX81Renderer(CWorld* world);
Result RegisterModule_GLRenderer(CWorld* world);
Result RegisterModule_DX81Audio(CWorld* world);
CModule* CreateModule_DX81Renderer(WorldContext* context);
CModule* CreateModule_GLRenderer(WorldContext* context);
Result RegisterModule_OSNetwork(CWorld* world);
CModule* CreateModule_OSNetwork(WorldContext* context);

using ShellRegisterModulesFn = void (*)(CWorld* world);
using ShellCreateWorldFn = CManagedWorld* (*)();
using ShellCreateParamsFn = CParameters* (*)(const ParamBlock& block);

struct ShellConfig {
    ParamBlock m_WorldBlock = {};  // "WORLD" and the engine sections
    ParamBlock m_GameBlock = {};   // "PATH", the "CAMERA" window keys and the game's sections
    ShellRegisterModulesFn m_pfnRegisterModules = &RegisterShellModules;
    ShellCreateWorldFn m_pfnCreateWorld = &CreateWorld;
    ShellCreateParamsFn m_pfnCreateParams = &CreateShellParameters;
    // The folder that holds the data folder and the log. Null: the program's
    // own folder, whatever the working folder, as a shortcut starts a game in
    // its folder; empty: the working folder.
    const char16_t* m_szGameFolder = nullptr;
};

// The whole run: 0 after a normal run, -1 when a second instance defers to
// the first or when start-up fails (after its message box).
int RunShell(const char16_t* commandLine, const ShellConfig& config);

// argv[1..] joined with single spaces, as UTF-16.
std::u16string JoinCommandLine(int argc, const char* const* argv);

// What the program's own options ask for, before any window or data: "--help"
// (or "-h") the usage, any other argument starting with '-' a usage error.
// Other words are the shell's command line (a non-empty one starts another copy).
enum class ShellCommand { Run, PrintUsage, UsageError };
ShellCommand ReadShellCommand(int argc, const char* const* argv, std::string* badOption);
constexpr int SHELL_USAGE_ERROR = 2;
// What the program is, the environment it reads and where saves go.
extern const char SHELL_USAGE_TEXT[];

// The window procedure of the game window class.
LRESULT WndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// Runs the frame of a WM_TIMER; false when a frame is already running (the
// tick is dropped). A failing frame posts the quit message.
bool RunTimerFrame(CWorld* world, HWND window);
// The world event callback: event 21 refreshes the window title. Always 0.
u32 OnWorldEvent(u32 event, uintptr_t value);
// Deletes a module object; nothing for null.
void DestroyModule(CModule* module);

// ---- start-up arithmetic and texts ----

// A window taller than the screen becomes 0.8 of the screen's height with
// the same aspect. An unknown screen height (0 or less) changes nothing.
void FitWindowToScreen(u16& width, u16& height, int screenHeight);

// How frames are paced: a timer interval (0: frames from the idle loop) and
// the sleep after each idle frame.
struct FrameTiming {
    u32 m_nTimerInterval;  // milliseconds, 0 for none
    u32 m_nSleep;          // milliseconds
};
// rate "FRAME_TIMER" (frames per second; 0 or negative: no timer; the
// interval is at least 1 ms), sleep "SLEEP_TIMER" (negative: 0; none with a timer).
FrameTiming ComputeFrameTiming(i32 rate, i32 sleep);

// "Data_full_Win32\" in the game folder (a separator is put between when the
// folder ends in none); a null folder is the program's own, an empty one or
// an unknown program folder the working folder. Truncated to outSize units.
void FormatShellDataPath(char16_t* out, std::size_t outSize, const char16_t* gameFolder);
// "Warning (v2,556)" or "Error (v2,556)", truncated to outSize units.
void FormatShellBoxTitle(char16_t* out, std::size_t outSize, bool error);
// The start-up error text with the last error in brackets when there is one,
// truncated to outSize units.
void FormatStartupErrorText(char16_t* out, std::size_t outSize, const char16_t* lastError);

// Renderer 2, audio 2, input 0, network 1, then "WORLD"'s display keys; a
// size outside 1..65535 keeps the default record's.
DisplayConfig ReadDisplayConfig(CParameters* worldParams);
// The window size and full-screen flag of the platform ("DEFAULT_%s_WIDTH"...
// in "CAMERA"); a size outside 1..65535 or an unknown platform keeps the
// values already in the record.
void ReadPlatformWindowSize(CParameters* gameParams, u32 platform, DisplayConfig& display);
