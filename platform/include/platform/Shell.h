#pragma once
// Opening an address in the user's web browser. Only http and https
// addresses are handed on, to xdg-open, as its one argument.
#include <string>

#include "platform/Window.h"  // SW_SHOW

constexpr ULONG SEE_MASK_NOCLOSEPROCESS = 0x00000040;
constexpr ULONG SEE_MASK_FLAG_NO_UI = 0x00000400;

struct SHELLEXECUTEINFOW {
    DWORD cbSize;
    ULONG fMask;
    HWND hwnd;
    LPCWSTR lpVerb;
    LPCWSTR lpFile;
    LPCWSTR lpParameters;
    LPCWSTR lpDirectory;
    int nShow;
    HINSTANCE hInstApp;
    HANDLE hProcess;  // always null here: the started program is reaped by the layer
};

// FALSE for another verb than "open", for an address that is not http or
// https, and when the program cannot be started.
BOOL ShellExecuteExW(SHELLEXECUTEINFOW* info);

// Starts program with one argument, detached; false when it cannot start.
// The default one says on stderr, in one line, that the page cannot be
// opened, and why, when the program cannot be started or ends with a status
// other than 0.
// Tests replace it so that no browser opens.
using ShellLauncherFn = bool (*)(const std::string& program, const std::string& argument);
// Installs a launcher (null restores the default) and returns the one before.
ShellLauncherFn SetShellLauncher(ShellLauncherFn launcher);
