#pragma once
// Dynamic libraries and the program's own file: the engine only probes for
// optional Windows functions, none of which exist here, so nothing ever loads.
#include "platform/WinTypes.h"

using FARPROC = std::intptr_t (*)();

HMODULE LoadLibraryW(LPCWSTR fileName);           // always null
FARPROC GetProcAddress(HMODULE module, LPCSTR name);  // always null
BOOL FreeLibrary(HMODULE module);                  // FALSE: there is nothing to free

// The full path of the running program (module null; no other module is
// known: 0), with "/" as the system gives it. A path that does not fit is cut
// to size - 1 units and the result is size; 0 when it cannot be found.
DWORD GetModuleFileNameW(HMODULE module, char16_t* fileName, DWORD size);
