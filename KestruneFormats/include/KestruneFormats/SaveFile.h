#pragma once
// The player's files are written beside their target and put in its place
// only when every field was written: a failed save leaves the old file whole.
#include <filesystem>
#include <functional>
#include <string>

#include "VaskUtils/Stream.h"

// ERR_FAIL when the temporary cannot be made, write fails or the rename
// fails; the target then keeps what it held. *error (when given) receives the
// system's error number of the failure, 0 when write refused without one.
Result SaveFile(const char16_t* path, const std::function<Result(CStream*)>& write, int* error = nullptr);

// Makes the folder and those above it: 0 once it is a folder, else the
// system's error number of why not (ENOTDIR where a file stands in its way).
int MakeFolders(const std::filesystem::path& folder);

// SaveFile into the file's folder, made first when missing. A save that fails
// says so in one line on standard error, naming what (e.g. "options"), the
// file and the reason; the caller goes on, and its next save tries again.
Result SavePlayerFile(const char* what, const char16_t* path, const std::function<Result(CStream*)>& write);

// The bytes write gives a file, written into memory, for telling whether a
// save would write what an earlier one did; empty when write refuses.
std::string SaveBytes(const std::function<Result(CStream*)>& write);
