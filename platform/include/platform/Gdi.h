#pragma once
// The Windows graphics calls that the renderers and the brightness manager
// make, over SDL2: device contexts of windows, pixel formats, buffer swapping
// and gamma ramps. One thread only.
//
// A window's pixel format is chosen when the window is created (every window
// is OpenGL-capable, see Window.h) and never changes: ChoosePixelFormat and
// SetPixelFormat only check that a request can be served by it, and
// DescribePixelFormat reports what the window really has.
#include "platform/WinTypes.h"

struct HDC__;
using HDC = HDC__*;
struct HPALETTE__;
using HPALETTE = HPALETTE__*;
using BYTE = std::uint8_t;

struct PIXELFORMATDESCRIPTOR {
    WORD nSize;
    WORD nVersion;
    DWORD dwFlags;
    BYTE iPixelType;
    BYTE cColorBits;
    BYTE cRedBits;
    BYTE cRedShift;
    BYTE cGreenBits;
    BYTE cGreenShift;
    BYTE cBlueBits;
    BYTE cBlueShift;
    BYTE cAlphaBits;
    BYTE cAlphaShift;
    BYTE cAccumBits;
    BYTE cAccumRedBits;
    BYTE cAccumGreenBits;
    BYTE cAccumBlueBits;
    BYTE cAccumAlphaBits;
    BYTE cDepthBits;
    BYTE cStencilBits;
    BYTE cAuxBuffers;
    BYTE iLayerType;
    BYTE bReserved;
    DWORD dwLayerMask;
    DWORD dwVisibleMask;
    DWORD dwDamageMask;
};
static_assert(sizeof(PIXELFORMATDESCRIPTOR) == 40, "callers store 40 in nSize");

// dwFlags.
constexpr DWORD PFD_DOUBLEBUFFER = 0x00000001;
constexpr DWORD PFD_STEREO = 0x00000002;
constexpr DWORD PFD_DRAW_TO_WINDOW = 0x00000004;
constexpr DWORD PFD_DRAW_TO_BITMAP = 0x00000008;
constexpr DWORD PFD_SUPPORT_GDI = 0x00000010;
constexpr DWORD PFD_SUPPORT_OPENGL = 0x00000020;
constexpr DWORD PFD_NEED_PALETTE = 0x00000080;
constexpr DWORD PFD_DEPTH_DONTCARE = 0x20000000;
constexpr DWORD PFD_DOUBLEBUFFER_DONTCARE = 0x40000000;
constexpr DWORD PFD_STEREO_DONTCARE = 0x80000000;
// iPixelType and iLayerType.
constexpr BYTE PFD_TYPE_RGBA = 0;
constexpr BYTE PFD_TYPE_COLORINDEX = 1;
constexpr BYTE PFD_MAIN_PLANE = 0;

// The device context of a live window: the same handle for every GetDC of the
// window until as many ReleaseDC calls have come. A held device context keeps
// the window's SDL window (and so its swap and gamma) usable past
// DestroyWindow. GetDC(NULL) is the screen, which is never released and has
// no pixel format; so is GetDC(GetDesktopWindow()). Null for a dead window.
HDC GetDC(HWND window);
// 1 when the device context was released, 0 when it is not the window's.
int ReleaseDC(HWND window, HDC dc);

// 1 (the window's one format) when the request can be served: RGBA, drawing
// to a window, not stereo, not for a bitmap or GDI; sizes are wishes, not
// requirements. 0 otherwise and for the screen.
int ChoosePixelFormat(HDC dc, const PIXELFORMATDESCRIPTOR* descriptor);
// TRUE only for format 1 of a window's device context; changes nothing.
BOOL SetPixelFormat(HDC dc, int format, const PIXELFORMATDESCRIPTOR* descriptor);
// Fills the descriptor (when given, with size >= 40 bytes) with the window's
// real buffer sizes; returns the number of formats (1), or 0 on failure. Leaves
// the current OpenGL context as it found it.
int DescribePixelFormat(HDC dc, int format, UINT size, PIXELFORMATDESCRIPTOR* descriptor);

// Presents the back buffer of the window whose OpenGL context is current,
// through the gamma ramp; FALSE for another window, the screen or without a
// context.
BOOL SwapBuffers(HDC dc);

// The gamma ramp (three tables of 256 WORDs: red, green, blue) that the
// device context's game window shows; the screen needs a game window. The
// ramp is applied to every picture that SwapBuffers presents, never handed to
// the display, so the desktop's own ramp never changes; the identity ramp
// costs nothing. FALSE only for a bad device context or ramp, or without a
// game window.
BOOL GetDeviceGammaRamp(HDC dc, void* ramp);
BOOL SetDeviceGammaRamp(HDC dc, const void* ramp);

// For tests and benchmarks: true has SwapBuffers map the picture by reading it
// back, as in a context without shaders, rather than on the GPU.
void SetGammaReadBackForTesting(bool readBack);
// The way the last SwapBuffers applied the ramp: "gpu", "read-back" or "none".
const char* LastGammaPassForTesting();
// How many OpenGL contexts the ramp's pass keeps its objects in; a deleted
// context's go with it.
int GammaContextsForTesting();

// For the context layer: the SDL window behind a window's device context
// (alive while the device context is held); null for the screen or an unknown one.
struct SDL_Window;
SDL_Window* GetSDLWindowOfDC(HDC dc);
