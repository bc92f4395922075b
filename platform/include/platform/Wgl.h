#pragma once
// The WGL context calls of the OpenGL renderer, over SDL2's OpenGL contexts.
// One thread only.
#include "platform/Gdi.h"

struct HGLRC__;
using HGLRC = HGLRC__*;
// An entry point as wglGetProcAddress returns it; cast it to the function's type.
using PROC = void*;

// A new context for the window behind the device context; null on failure or
// for the screen. The current context stays as it was. The context keeps
// its window's drawable alive past DestroyWindow until it is deleted.
HGLRC wglCreateContext(HDC dc);
// Makes the context current on the device context's window, which may be
// another window than the one it was made on (windows share one pixel
// format). A null context releases the current one, whatever the device context.
BOOL wglMakeCurrent(HDC dc, HGLRC context);
// Releases the context first when it is current. FALSE for an unknown context.
BOOL wglDeleteContext(HGLRC context);
HGLRC wglGetCurrentContext();
// Any OpenGL entry point, core or extension; null when unknown.
PROC wglGetProcAddress(LPCSTR name);
// Frames wait for that many vertical blanks on the current context (0: none).
// FALSE where the driver has no swap control.
BOOL wglSwapIntervalEXT(int interval);
