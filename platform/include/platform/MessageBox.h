#pragma once
// Message boxes, with a text fallback when nobody can see them.
#include "platform/WinTypes.h"

constexpr UINT MB_OK = 0x00000000;
constexpr UINT MB_ICONHAND = 0x00000010;
constexpr UINT MB_ICONEXCLAMATION = 0x00000030;
constexpr UINT MB_SETFOREGROUND = 0x00010000;

constexpr int IDOK = 1;

// Shows the box and returns IDOK once it is closed. Without a display, or
// with KESTRUNE_NONINTERACTIVE=1, it writes the title on one line and the
// text after it to stderr and returns IDOK at once.
int MessageBoxW(HWND owner, LPCWSTR text, LPCWSTR title, UINT type);
