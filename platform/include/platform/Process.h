#pragma once
// The running program and others, by process number.
#include <cstdint>

std::uint32_t CurrentProcessId();
// Whether a process numbered id runs on this machine (perhaps as another
// user); false for 0 and numbers the system cannot have.
bool ProcessRunning(std::uint32_t id);
