#pragma once
// Every file the engine opens goes through this helper: a UTF-16 path with
// Windows separators becomes a UTF-8 path with "/".
#include <cstdio>
#include <string>

std::string NativePath(const char16_t* path);
// fopen over NativePath; null for a null or empty path.
std::FILE* OpenFile(const char16_t* path, const char* mode);
