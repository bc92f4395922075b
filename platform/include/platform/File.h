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

// Which file an open stream reads and how it stood when asked: equal stamps
// of one stream mean the same file, unchanged in length and time of writing.
struct FileStamp {
    std::uint64_t device = 0, inode = 0;
    std::int64_t size = -1, modifiedNs = 0;
    bool operator==(const FileStamp&) const = default;
};
// False (and a stamp of nothing) when the system cannot tell.
bool FileStampOf(std::FILE* file, FileStamp* stamp);

// Writes the stream's buffer and waits until the system has the file's data
// on the disk. 0, or the system's error number.
int FileSync(std::FILE* file);
// The same for a file or a folder named by its path (UTF-8): for a folder,
// the names made, renamed or removed in it (a file system that keeps nothing
// of its own for a folder has nothing to sync).
int PathSync(const char* path);
// Tests: while fileError (folderError) is not 0, FileSync and PathSync on a
// file (a folder) sync nothing and fail with it.
void FailSyncForTesting(int fileError, int folderError);
