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
// Gives the free memory the program holds back to the system, once: for a
// change of scene, after which what the last one freed is not soon needed.
void ReturnFreedMemory();

// The program's resident memory in bytes, now and at its peak, as the system
// counts it; 0 where the system does not tell.
std::uint64_t ResidentMemory();
std::uint64_t PeakResidentMemory();
// The part of the resident memory that is the program's own (its heap, stacks
// and mappings of no file), without the libraries' code and data files.
std::uint64_t OwnResidentMemory();
