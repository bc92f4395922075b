#pragma once
// Allocation wrappers. Call sites pass their source file and line (filled in
// automatically); the wrappers keep no record of them.
#include "VaskUtils/Types.h"

void* MemAlloc(std::size_t size, const char* file = __builtin_FILE(), int line = __builtin_LINE());
void* MemCalloc(std::size_t count, std::size_t size, const char* file = __builtin_FILE(),
                int line = __builtin_LINE());
void* MemRealloc(void* p, std::size_t size, const char* file = __builtin_FILE(),
                 int line = __builtin_LINE());
void MemFree(void* p, const char* file = __builtin_FILE(), int line = __builtin_LINE());

// Overflow-checked size arithmetic for counts read from files.
inline bool CheckedMul(std::size_t a, std::size_t b, std::size_t* out) {
    return !__builtin_mul_overflow(a, b, out);
}
inline bool CheckedAdd(std::size_t a, std::size_t b, std::size_t* out) {
    return !__builtin_add_overflow(a, b, out);
}
