#pragma once
// The player's files are written beside their target and put in its place
// only when every field was written: a failed save leaves the old file whole.
#include <functional>

#include "VaskUtils/Stream.h"

// ERR_FAIL when the temporary cannot be made, write fails or the rename
// fails; the target then keeps what it held.
Result SaveFile(const char16_t* path, const std::function<Result(CStream*)>& write);
