#pragma once
// A file written beside its target and put in the target's place only when
// whole: a failed or abandoned write leaves an older target as it was and no
// temporary behind. The tools write their outputs through it; saves will too.
#include <cstddef>
#include <cstdio>
#include <memory>
#include <string>

#include "VaskUtils/Stream.h"

class CAtomicFile {
public:
    // The target path (UTF-16, through the path helper as every open).
    explicit CAtomicFile(const char16_t* path);
    ~CAtomicFile();  // removes the temporary unless Commit succeeded
    CAtomicFile(const CAtomicFile&) = delete;
    CAtomicFile& operator=(const CAtomicFile&) = delete;

    // Creates the temporary for writing through GetStream or GetFile.
    Result Open();
    // Null before Open.
    CStream* GetStream();
    std::FILE* GetFile();
    // The temporary "NAME.tmp.EXT" beside the target, for writers that take a
    // path: it keeps the target's extension, which such writers go by.
    const char16_t* GetTempPath() const { return m_TempPath.c_str(); }
    const char16_t* GetPath() const { return m_Path.c_str(); }

    // Finishes the temporary and renames it over the target; on failure the
    // temporary is removed and the target keeps what it held.
    Result Commit();
    // Drops the temporary; the target is left alone.
    void Discard();

    // The system's error number of the last failure (0 when none is known),
    // for messages through std::strerror.
    int GetError() const { return m_nError; }

private:
    std::u16string m_Path;
    std::u16string m_TempPath;
    std::unique_ptr<CStream_File> m_pStream;
    int m_nError = 0;
    bool m_bCommitted = false;
};

// The whole of bytes as the file at path, through CAtomicFile; *error (when
// given) receives the system's error number on failure.
Result WriteWholeFile(const char16_t* path, const void* bytes, std::size_t size, int* error = nullptr);
