// No Windows libraries exist here: every lookup fails, as on a system
// without the function, and the callers skip the optional step.
#include "platform/Library.h"

HMODULE LoadLibraryW(LPCWSTR) { return nullptr; }

FARPROC GetProcAddress(HMODULE, LPCSTR) { return nullptr; }

BOOL FreeLibrary(HMODULE) { return FALSE; }
