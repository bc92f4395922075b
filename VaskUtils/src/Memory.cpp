/*
 * Wraps the C allocator and raises zero sizes to one byte, so a success returns a usable pointer;
 * the name and line arguments go unused.
 */
#include "VaskUtils/Memory.h"

#include <cstdlib>

void* MemAlloc(std::size_t size, const char*, int) {
    return std::malloc(size ? size : 1);
}

void* MemCalloc(std::size_t count, std::size_t size, const char*, int) {
    if (count == 0 || size == 0) return std::calloc(1, 1);
    return std::calloc(count, size);
}

void* MemRealloc(void* p, std::size_t size, const char*, int) {
    return std::realloc(p, size ? size : 1);
}

void MemFree(void* p, const char*, int) {
    std::free(p);
}
