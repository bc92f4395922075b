#pragma once
// The running program and others, by process number.
#include <cstdint>

std::uint32_t CurrentProcessId();
// Whether a process numbered id runs on this machine (perhaps as another
// user); false for 0 and numbers the system cannot have.
bool ProcessRunning(std::uint32_t id);

// Blocks the program frees stay with it for its next allocations rather than
// going back to the system: a fresh page costs a fault on first touch, and a
// game's start frees and allocates picture-sized blocks by the dozen.
void KeepFreedMemory();
