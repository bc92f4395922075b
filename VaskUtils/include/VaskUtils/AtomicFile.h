#pragma once
// A file written beside its target and put in the target's place only when
// whole and on the disk: a failed or abandoned write leaves an older target as
// it was and no temporary behind, and a power cut after Commit leaves the new
// target. The tools and the saves write through it. Each writer has a
// temporary of its own, so that two programs may save one file at once.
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

    // Creates the temporary for writing through GetStream or GetFile; a name
    // another writer holds is never opened.
    Result Open();
    // Null before Open.
    CStream* GetStream();
    std::FILE* GetFile();
    // The temporary "NAME.tmp-PID-N.EXT" beside the target (the process
    // number, a count within the process), for writers that take a path: it
    // keeps the target's extension, which such writers go by.
    const char16_t* GetTempPath() const { return m_TempPath.c_str(); }
    const char16_t* GetPath() const { return m_Path.c_str(); }

    // Finishes the temporary, waits for its data to reach the disk, renames
    // it over the target and waits for the folder to record the new name. On
    // a failure before the rename the temporary is removed and the target
    // keeps what it held; when only the folder's sync fails, the target holds
    // the new contents but they may not survive a power cut.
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

// Removes from folder the temporaries of CAtomicFile that were last written
// before this program started by writers that no longer run (a save cut short
// by a crash); another program's save in progress keeps its own.
void RemoveStaleTemporaries(const char16_t* folder);
