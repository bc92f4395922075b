#pragma once
// Shared by the picture readers: a file reader takes exactly the bytes that
// belong to the picture, so that a damaged archive entry never reads into the
// next one, and then decodes them as a block.
#include <cstdio>

#include "VaskUtils/Memory.h"
#include "VaskUtils/Types.h"

// Largest picture file the readers take into memory.
constexpr u32 IMAGE_MAX_FILE_BYTES = 512u << 20;

// A MemAlloc'ed copy of the next `size` bytes of the file; null when the file
// holds fewer, the size is 0 or too large, or memory runs out.
u8* ReadImageBlock(std::FILE* file, u32 size);

// Reads the picture's bytes and runs a memory reader over them.
template <class DecodeBlock>
Result DecodeImageBlock(std::FILE* file, u32 size, DecodeBlock decode) {
    u8* block = ReadImageBlock(file, size);
    if (!block) return ERR_FAIL;
    const Result r = decode(block, size);
    MemFree(block);
    return r;
}
