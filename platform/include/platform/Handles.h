#pragma once
// Opaque handles and message parameter types of the window layer.
#include <cstdint>

struct HWND__;
using HWND = HWND__*;
using WPARAM = std::uintptr_t;
using LPARAM = std::intptr_t;
using LRESULT = std::intptr_t;
