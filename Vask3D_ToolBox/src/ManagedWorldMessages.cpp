// The managed world's answer to the game window's messages: display mode,
// cursor, aspect lock, Alt+Enter, and the mouse in virtual coordinates.
#include <algorithm>
#include <cmath>
#include <initializer_list>

#include "Vask3D/3DCamera.h"
#include "Vask3D/3DEngine.h"
#include "Vask3D_ToolBox/BrightnessManager.h"
#include "Vask3D_ToolBox/ManagedWorld.h"
#include "platform/Keys.h"
#include "platform/Window.h"

namespace {

// Each wheel notch moves by this fixed step; only the sign of the wheel delta is used.
constexpr f32 kWheelStep = 0.05f;
// Renderer flag that IsDirect3DRenderer requires together with one of the four low bits.
constexpr u32 kRendererKind = 0x01000000;

// The high bit of GetKeyState reports the key as down.
bool KeyHeld(int virtualKey) { return (GetKeyState(virtualKey) & 0x8000) != 0; }

// A factor that cannot divide (zero, negative, not a number) maps pixels one to one.
f32 UsableFactor(f32 factor) { return factor > 0.0f && std::isfinite(factor) ? factor : 1.0f; }

// One 16-bit word of a rewritten lParam; out-of-range values stick to the edge.
WORD ToWord(f32 v) {
    // The negated test also sends NaN to 0. Fractions are truncated, so 12.9 gives 12.
    if (!(v > 0.0f)) return 0;
    if (v >= 65535.0f) return 0xFFFF;
    return static_cast<WORD>(v);
}

// The Direct3D renderers give up their device when the full-screen window is left.
bool IsDirect3DRenderer(const WorldContext* ctx) {
    const ModuleDescriptor* d = ctx->m_aModules[MODULE_3D].m_pDescriptor;
    if (!d) return false;
    // A descriptor matches when its flags hold kRendererKind and at least one of the bits 0x1 to
    // 0x8.
    for (u32 bit : {0x1u, 0x2u, 0x4u, 0x8u}) {
        if ((d->m_nFlags & (kRendererKind | bit)) == (kRendererKind | bit)) return true;
    }
    return false;
}

}  // namespace

u32 CManagedWorld::CameraMode() const {
    const C3DCamera* camera = m_p3DEngine ? m_p3DEngine->m_pCamera : nullptr;
    // With no engine or camera the orientation is 1, which MapMousePosition treats as unrotated.
    return camera ? camera->m_nOrientation : 1;
}

void CManagedWorld::FitPicture(u16 clientWidth, u16 clientHeight) {
    WorldContext* ctx = m_pContext;
    // A zero size, as a minimized window reports, leaves the picture and the stored client size
    // untouched.
    if (!clientWidth || !clientHeight) return;
    u16 width = clientWidth;
    u16 height = clientHeight;
    const u16 virtualWidth = ctx->m_nVirtualWidth;
    const u16 virtualHeight = ctx->m_nVirtualHeight;
    // With no design size the picture fills the whole client area.
    if (virtualWidth && virtualHeight) {
        // The picture keeps the design's aspect at the largest scale that fits. A 1920 x 1080
        // client with a 640 x 480 design gives fit 2.25, a 1440 x 1080 picture and a left margin
        // of 240.
        const f64 fit = std::min(static_cast<f64>(clientWidth) / virtualWidth,
                                 static_cast<f64>(clientHeight) / virtualHeight);
        const auto side = [fit](u16 design, u16 room) {
            // Each side is rounded and held between 1 pixel and the room the client area has.
            return static_cast<u16>(std::clamp<long>(std::lround(design * fit), 1, room));
        };
        width = side(virtualWidth, clientWidth);
        height = side(virtualHeight, clientHeight);
    }
    ctx->m_nClientWidth = clientWidth;
    ctx->m_nClientHeight = clientHeight;
    // The margins centre the picture, and MapMousePosition subtracts them again.
    ctx->m_nPictureLeft = static_cast<u16>((clientWidth - width) / 2);
    ctx->m_nPictureTop = static_cast<u16>((clientHeight - height) / 2);
    SetViewport(width, height, 1);
}

void CManagedWorld::MapMousePosition(LPARAM lParam, f32* x, f32* y) const {
    const WorldContext* ctx = m_pContext;
    const auto bits = static_cast<std::uintptr_t>(lParam);
    // The position is taken relative to the picture's top-left corner, then divided by the scale
    // and floored to whole virtual pixels.
    const f32 inX = static_cast<f32>(LOWORD(bits)) - static_cast<f32>(ctx->m_nPictureLeft);
    const f32 inY = static_cast<f32>(HIWORD(bits)) - static_cast<f32>(ctx->m_nPictureTop);
    const f32 px = std::floor(inX / UsableFactor(ctx->m_vScale[0]));
    const f32 py = std::floor(inY / UsableFactor(ctx->m_vScale[1]));
    const f32 vw = static_cast<f32>(ctx->m_nVirtualWidth);
    const f32 vh = static_cast<f32>(ctx->m_nVirtualHeight);
    // The camera orientation rotates virtual space. Mode 2 mirrors both axes; modes 3 and 4 swap
    // the axes and mirror one of them; anything else keeps the position.
    switch (CameraMode()) {
        case 2:
            *x = vw - px;
            *y = vh - py;
            break;
        case 3:
            *x = py;
            *y = vw - px;
            break;
        case 4:
            *x = vh - py;
            *y = px;
            break;
        default:
            *x = px;
            *y = py;
            break;
    }
}

Result CManagedWorld::OnMessage(const WorldMessage& message) {
    WorldContext* ctx = m_pContext;
    const HWND window = message.m_hWnd;
    const WPARAM wParam = message.m_wParam;

    // The mouse message with its position rewritten in virtual coordinates.
    auto mapped = [this, &message](f32* x, f32* y) {
        MapMousePosition(message.m_lParam, x, y);
        WorldMessage m = message;
        m.m_lParam = MAKELPARAM(ToWord(*x), ToWord(*y));
        return m;
    };

    switch (message.m_nMessage) {
        case WM_DESTROY:
            // A window destroyed by RecreateWindow must not end the program.
            if (!ctx->m_bRecreatingWindow) PostQuitMessage(0);
            break;
        case WM_SIZE: {
            const auto bits = static_cast<std::uintptr_t>(message.m_lParam);
            // Each size change refits the picture to the new client area.
            FitPicture(LOWORD(bits), HIWORD(bits));
            break;
        }
        case WM_ACTIVATE:
            // In windowed mode, and during the activations that RecreateWindow causes, the display
            // is not switched.
            if (!ctx->m_bFullScreen || ctx->m_bRecreatingWindow) break;
            // A click activation (WA_CLICKACTIVE) activates too.
            if (LOWORD(wParam) != WA_INACTIVE) return OnActivateFullScreen(window);
            return OnDeactivateFullScreen(window);
        case WM_SETFOCUS:
            if (m_pBrightnessManager) m_pBrightnessManager->SetBrightness(BRIGHTNESS_KEEP);
            break;
        case WM_KILLFOCUS:
            // The ramp darkens only the game's own picture, never the desktop's:
            // the player's brightness stays while the window is in the background.
            break;
        case WM_CANCELMODE:
            if (ctx->m_bFullScreen) ShowWindow(window, SW_MINIMIZE);
            break;
        case WM_SETCURSOR:
            // In full screen the cursor is confined to the window rectangle; in a window it moves
            // freely. The activation and recreation paths post this message to refresh the clip.
            if (ctx->m_bFullScreen) {
                RECT rect = {};
                GetWindowRect(window, &rect);
                ClipCursor(&rect);
            } else {
                ClipCursor(nullptr);
            }
            ShowCursor(TRUE);
            break;
        case WM_KEYDOWN:
        case WM_RBUTTONDOWN:
            // Keys and the right button reach the base handler with the raw lParam, unmapped.
            if (!m_bIgnoreInput) CWorld::OnMessage(message);
            break;
        case WM_SYSKEYDOWN:
            // The latch makes a held Alt+Enter toggle once. Autorepeat finds it set until
            // WM_SYSKEYUP clears it.
            if (wParam == VK_RETURN && (message.m_lParam & 1)) {
                if (!s_bAltEnterLatch &&
                    Failed(RecreateWindow(m_szGameName, m_szAppName, ctx->m_bFullScreen ? 0 : 1, 0))) {
                    PostQuitMessage(0);
                }
                s_bAltEnterLatch = 1;
            }
            break;
        case WM_SYSKEYUP:
            s_bAltEnterLatch = 0;
            break;
        case WM_MOUSEMOVE: {
            if (m_bIgnoreInput) break;
            f32 x = 0.0f, y = 0.0f;
            const WorldMessage m = mapped(&x, &y);
            // Only positions strictly inside the design area are passed on. Positions at 0 or at
            // the full width or height are dropped.
            if (x > 0.0f && x < static_cast<f32>(ctx->m_nVirtualWidth) && y > 0.0f &&
                y < static_cast<f32>(ctx->m_nVirtualHeight)) {
                CWorld::OnMessage(m);
                OnMouseMove(x, y, 0);
            }
            break;
        }
        case WM_LBUTTONDOWN: {
            if (m_bIgnoreInput) break;
            f32 x = 0.0f, y = 0.0f;
            // Unlike moves, button presses and releases are passed on at any mapped position.
            CWorld::OnMessage(mapped(&x, &y));
            OnMouseDown(x, y, 0);
            break;
        }
        case WM_LBUTTONUP: {
            if (m_bIgnoreInput) break;
            f32 x = 0.0f, y = 0.0f;
            CWorld::OnMessage(mapped(&x, &y));
            OnMouseUp(x, y, 0);
            break;
        }
        case WM_MOUSEWHEEL:
            if (m_bIgnoreInput) break;
            // The wheel message reaches the base handler unmapped.
            CWorld::OnMessage(message);
            OnMouseWheel(GET_WHEEL_DELTA_WPARAM(wParam) > 0 ? kWheelStep : -kWheelStep);
            break;
        case WM_SIZING:
            OnSizing(wParam, message.m_lParam);
            break;
        default:
            CWorld::OnMessage(message);
            break;
    }
    return ERR_OK;
}

Result CManagedWorld::OnActivateFullScreen(HWND window) {
    WorldContext* ctx = m_pContext;
    // The desktop keeps its resolution. Because the world is in full screen here,
    // ComputeWindowRect replaces the design size with the screen size.
    EnterDesktopFullScreen();
    ShowWindow(window, SW_RESTORE);
    RECT rect = {};
    u16 width = ctx->m_nVirtualWidth;
    u16 height = ctx->m_nVirtualHeight;
    ComputeWindowRect(&rect, width, height, ctx->m_bFullScreen, ctx->m_bResizable, 0);
    SetWindowPos(window, HWND_TOP, rect.left, rect.top, rect.right, rect.bottom, 0);
    PostMessageW(window, WM_SETCURSOR, 0, 0);
    return ERR_OK;
}

Result CManagedWorld::OnDeactivateFullScreen(HWND window) {
    // Only Direct3D renderers close their display here, and a failed close leaves the window as it
    // is.
    if (m_p3DEngine && IsDirect3DRenderer(m_pContext) && Failed(m_p3DEngine->CloseDisplay(1))) {
        return ERR_FAIL;
    }
    // A null mode restores the registry display settings before the window is minimized.
    ChangeDisplaySettingsW(nullptr, 0);
    ShowWindow(window, SW_MINIMIZE);
    PostMessageW(window, WM_SETCURSOR, 0, 0);
    return ERR_OK;
}

void CManagedWorld::OnSizing(WPARAM edge, LPARAM rectParam) const {
    auto* rect = reinterpret_cast<RECT*>(rectParam);
    const WorldContext* ctx = m_pContext;
    // Holding Ctrl or Shift drags freely, without keeping the ratio.
    if (!rect || KeyHeld(VK_CONTROL) || KeyHeld(VK_SHIFT)) return;
    if (!ctx->m_nVirtualWidth || !ctx->m_nVirtualHeight) return;  // no ratio to keep
    // The ratio is height over width. A 640 x 480 design gives 0.75, so dragging the right edge to
    // 800 wide sets the height to 600.
    const f32 ratio = static_cast<f32>(ctx->m_nVirtualHeight) / static_cast<f32>(ctx->m_nVirtualWidth);
    const f32 width = static_cast<f32>(static_cast<u16>(rect->right - rect->left));
    const f32 height = static_cast<f32>(static_cast<u16>(rect->bottom - rect->top));
    // A design size such as 65534 x 1 stretches a drag far past any window: the edge sticks at 65535.
    const LONG byWidth = ToWord(width * ratio);
    switch (edge) {
        // Side and bottom-corner drags keep the top and move the bottom. Top and bottom edges move
        // the right side, and top corners move the top.
        case WMSZ_LEFT:
        case WMSZ_RIGHT:
        case WMSZ_BOTTOMLEFT:
        case WMSZ_BOTTOMRIGHT:
            rect->bottom = rect->top + byWidth;
            break;
        case WMSZ_TOP:
        case WMSZ_BOTTOM:
            // Top or bottom drags set the width from the height: 600 high with ratio 0.75 gives
            // 800 wide.
            rect->right = rect->left + ToWord(height / ratio);
            break;
        case WMSZ_TOPLEFT:
        case WMSZ_TOPRIGHT:
            rect->top = rect->bottom - byWidth;
            break;
        default:
            break;
    }
}

Result CManagedWorld::RecreateWindow(const char16_t* className, const char16_t* title,
                                     u8 fullScreen, u8 hasMenu) {
    WorldContext* ctx = m_pContext;
    ctx->m_bRecreatingWindow = 1;  // the coming WM_DESTROY must not quit
    // Left set after a failure, the flag would keep WM_DESTROY from quitting
    // and WM_ACTIVATE from acting for the rest of the program.
    struct ClearOnExit {
        WorldContext* context;
        ~ClearOnExit() { context->m_bRecreatingWindow = 0; }
    } clearOnExit{ctx};
    // changed tells the renderer whether the mode switches between full screen and window.
    const u8 changed = ctx->m_bFullScreen != fullScreen ? 1 : 0;
    // The display is closed before the window it draws into is destroyed.
    if (!m_p3DEngine || Failed(m_p3DEngine->CloseDisplay(changed))) return ERR_FAIL;
    DestroyMainWindow();
    if (changed && !fullScreen) ChangeDisplaySettingsW(nullptr, 0);  // the renderer may have left it
    u16 width = ctx->m_nVirtualWidth;
    u16 height = ctx->m_nVirtualHeight;
    if (Failed(CreateMainWindow(width, height, fullScreen, ctx->m_bResizable, className, title,
                                m_pWindowInfo, hasMenu))) {
        return ERR_FAIL;
    }
    const HWND window = m_pWindowInfo->m_hWnd;
    // The renderer is attached to the new window with the design size and colour depth.
    if (Failed(m_p3DEngine->SetDisplayMode(window, ctx->m_nVirtualWidth, ctx->m_nVirtualHeight,
                                           fullScreen, ctx->m_nColorDepth, changed))) {
        return ERR_FAIL;
    }
    CenterMainWindow();
    ShowMainWindow();
    // The guard clears the flag again on every return, including the failure paths above.
    ctx->m_bRecreatingWindow = 0;
    // Posting the cursor message makes the new window set its cursor clip.
    PostMessageW(window, WM_SETCURSOR, 0, 0);
    return ERR_OK;
}
