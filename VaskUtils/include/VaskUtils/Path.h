#pragma once
// Every file the engine opens goes through this helper: a UTF-16 path with
// Windows separators becomes a UTF-8 path with "/".
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

struct PackerEntry;

std::string NativePath(const char16_t* path);
// fopen over NativePath; null for a null or empty path.
std::FILE* OpenFile(const char16_t* path, const char* mode);

enum class FileReadResult { Ok, CannotOpen, TooLarge, CannotRead };

// The whole of a file, through OpenFile; a file over maxSize bytes is refused
// (out then holds what was read so far).
FileReadResult ReadWholeFile(const char16_t* path, std::string* out, std::size_t maxSize = SIZE_MAX);

// Benchmarks and tests watch what is read: the observer hears every path that
// OpenFile opens for reading (archive null) and every entry that
// PackerFindEntry finds (its name, and the archive's record). Null: nobody.
using ReadObserverFn = void (*)(const char16_t* name, const PackerEntry* archive);
void SetReadObserverForTesting(ReadObserverFn observer);
void NotifyReadObserver(const char16_t* name, const PackerEntry* archive);
