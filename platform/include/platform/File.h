#pragma once
// 64-bit positions in a C file stream: archives and the files inside them may
// lie beyond what a long reaches on some systems.
#include <cstdint>
#include <cstdio>

// origin: SEEK_SET, SEEK_CUR or SEEK_END. False when the file cannot move there.
bool FileSeek(std::FILE* file, std::int64_t offset, int origin);
// The position, or -1 when it cannot be told.
std::int64_t FileTell(std::FILE* file);
// The length in bytes, or -1 when it cannot be measured; the position is kept.
std::int64_t FileSize(std::FILE* file);
