#pragma once
// Dynamic libraries: the engine only probes for optional Windows functions,
// none of which exist here, so nothing ever loads.
#include "platform/WinTypes.h"

using FARPROC = std::intptr_t (*)();

HMODULE LoadLibraryW(LPCWSTR fileName);           // always null
FARPROC GetProcAddress(HMODULE module, LPCSTR name);  // always null
BOOL FreeLibrary(HMODULE module);                  // FALSE: there is nothing to free
