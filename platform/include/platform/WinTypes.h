#pragma once
// The basic types of the Windows user interface as the engine spells them.
#include <cstdint>

#include "platform/Handles.h"  // HWND, WPARAM, LPARAM, LRESULT

using BOOL = int;
#ifndef TRUE
#define TRUE 1
#endif
#ifndef FALSE
#define FALSE 0
#endif

using WORD = std::uint16_t;
using SHORT = std::int16_t;
using UINT = unsigned int;
using DWORD = std::uint32_t;
using LONG = std::int32_t;  // 32 bits as on Windows, whatever long is here
using ULONG = std::uint32_t;
using HRESULT = std::int32_t;
using ATOM = std::uint16_t;
using UINT_PTR = std::uintptr_t;
using LPVOID = void*;
using LPCSTR = const char*;
using LPCWSTR = const char16_t*;

// Opaque handles: distinct types so that they do not mix by accident.
using HANDLE = void*;
using HGDIOBJ = void*;
struct HINSTANCE__;
using HINSTANCE = HINSTANCE__*;
using HMODULE = HINSTANCE;
struct HICON__;
using HICON = HICON__*;
using HCURSOR = HICON;
struct HBRUSH__;
using HBRUSH = HBRUSH__*;
struct HMENU__;
using HMENU = HMENU__*;

struct POINT {
    LONG x;
    LONG y;
};

struct RECT {
    LONG left;
    LONG top;
    LONG right;
    LONG bottom;
};

constexpr WORD LOWORD(std::uintptr_t value) { return static_cast<WORD>(value & 0xFFFF); }
constexpr WORD HIWORD(std::uintptr_t value) { return static_cast<WORD>((value >> 16) & 0xFFFF); }
constexpr LPARAM MAKELPARAM(WORD low, WORD high) {
    return static_cast<LPARAM>(static_cast<DWORD>(low) | (static_cast<DWORD>(high) << 16));
}

// A point or direction of the DirectSound and Direct3D calls.
struct D3DVECTOR {
    float x;
    float y;
    float z;
};
