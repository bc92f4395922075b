// The game window: its rectangle, creation, showing, centring and destruction.
#include <algorithm>

#include "Vask3D_ToolBox/ManagedWorld.h"
#include "platform/Library.h"
#include "platform/Window.h"

namespace {

constexpr u32 kTitleUnits = 256;
constexpr WORD kDevModeSize = 212;
constexpr DWORD kDefaultColorDepth = 32;

// Asks for real pixels on systems that scale windows; skipped where the call is missing.
void RequestDpiAwareness() {
    HMODULE user32 = LoadLibraryW(u"user32.dll");
    if (!user32) return;
    if (FARPROC proc = GetProcAddress(user32, "SetProcessDPIAware")) {
        reinterpret_cast<BOOL (*)()>(reinterpret_cast<void (*)()>(proc))();
    }
    FreeLibrary(user32);
}

}  // namespace

void CManagedWorld::ComputeWindowRect(RECT* rect, u16& width, u16& height, u8 fullScreen,
                                      u8 resizable, u8 hasMenu) {
    if (!rect) return;
    // Full screen is the desktop at its own size: no display mode to refuse.
    if (fullScreen) {
        const int screenWidth = GetSystemMetrics(SM_CXSCREEN);
        const int screenHeight = GetSystemMetrics(SM_CYSCREEN);
        if (screenWidth > 0 && screenHeight > 0) {
            width = static_cast<u16>(std::min(screenWidth, 0xFFFF));
            height = static_cast<u16>(std::min(screenHeight, 0xFFFF));
        }
    }
    SetRect(rect, 0, 0, width, height);
    AdjustWindowRect(rect, MainWindowStyle(fullScreen, resizable), hasMenu ? TRUE : FALSE);
}

Result CManagedWorld::CreateMainWindow(u16& width, u16& height, u8 fullScreen, u8 resizable,
                                       const char16_t* className, const char16_t* appName,
                                       WindowInfo* info, u8 hasMenu) {
    WorldContext* ctx = m_pContext;
    RequestDpiAwareness();
    m_pWindowInfo = info;
    if (!info) {
        ctx->m_nLastError = ERR_INVALIDARG;
        return ERR_INVALIDARG;
    }
    RECT rect = {};
    ComputeWindowRect(&rect, width, height, fullScreen, resizable, hasMenu);
    if (fullScreen) EnterDesktopFullScreen();
    char16_t title[kTitleUnits];
    GetWindowTitle(className, appName, title, kTitleUnits);
    const HWND window = CreateWindowExW(0, className, title, MainWindowStyle(fullScreen, resizable),
                                        rect.left, rect.top, rect.right - rect.left,
                                        rect.bottom - rect.top, GetDesktopWindow(), nullptr,
                                        info->m_hInstance, nullptr);
    info->m_hWnd = window;
    if (!window) {
        ctx->m_nLastError = ERR_NODEVICE;
        return ERR_NODEVICE;
    }
    SetPropW(window, WORLD_PROPERTY, static_cast<HANDLE>(this));
    // The window's first size report went out before the world was attached, and
    // later reports of an unchanged size (a window made in a full-screen mode) never come.
    RECT client = {};
    if (GetClientRect(window, &client) && !IsIconic(window)) {
        SendMessageW(window, WM_SIZE, SIZE_RESTORED,
                     MAKELPARAM(static_cast<WORD>(client.right), static_cast<WORD>(client.bottom)));
    }
    return ERR_OK;
}

void CManagedWorld::EnterDesktopFullScreen() {
    // No size asked for: the display keeps its mode, the window covers it.
    DEVMODEW mode = {};
    mode.dmSize = kDevModeSize;
    mode.dmFields = DM_BITSPERPEL;
    mode.dmBitsPerPel = m_pContext->m_nColorDepth ? m_pContext->m_nColorDepth : kDefaultColorDepth;
    ChangeDisplaySettingsW(&mode, CDS_FULLSCREEN);
}

Result CManagedWorld::ShowMainWindow() {
    if (!m_pWindowInfo || !m_pWindowInfo->m_hWnd) return ERR_OK;
    const HWND window = m_pWindowInfo->m_hWnd;
    ShowWindow(window, SW_SHOW);
    UpdateWindow(window);
    SetFocus(window);
    return ERR_OK;
}

Result CManagedWorld::CenterMainWindow() {
    if (m_pContext->m_bFullScreen || !m_pWindowInfo || !m_pWindowInfo->m_hWnd) return ERR_OK;
    const HWND window = m_pWindowInfo->m_hWnd;
    RECT rect = {};
    if (!GetWindowRect(window, &rect)) return ERR_OK;
    const u16 width = static_cast<u16>(rect.right - rect.left);
    const u16 height = static_cast<u16>(rect.bottom - rect.top);
    const u16 screenWidth = static_cast<u16>(GetSystemMetrics(SM_CXSCREEN));
    const u16 screenHeight = static_cast<u16>(GetSystemMetrics(SM_CYSCREEN));
    // A window larger than the screen stays where it is.
    if (width > screenWidth || height > screenHeight) return ERR_OK;
    const int left = rect.left + ((screenWidth - width) >> 1);
    const int top = rect.top + ((screenHeight - height) >> 1);
    SetWindowPos(window, HWND_NOTOPMOST, left, top, width, height, SWP_NOREDRAW);
    return ERR_OK;
}

Result CManagedWorld::DestroyMainWindow() {
    if (!m_pWindowInfo || !m_pWindowInfo->m_hWnd) return ERR_OK;
    const HWND window = m_pWindowInfo->m_hWnd;
    RemovePropW(window, WORLD_PROPERTY);
    DestroyWindow(window);
    m_pWindowInfo->m_hWnd = nullptr;
    return ERR_OK;
}
