#pragma once
// Ctrl and Shift as the game reads them: the platform's key state, unless a
// test set its own source.
#include "platform/Keys.h"

using KeyStateFn = SHORT (*)(int virtualKey);

// Null returns to the platform's GetKeyState.
void SetGameKeyStateSource(KeyStateFn source);

// True while the key is down (bit 15 of its state).
bool IsGameKeyDown(int virtualKey);
