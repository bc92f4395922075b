/*
 * Adds 64-bit positions, a file's identity and modification stamp, and syncing of files and
 * folders to disk on top of stdio. FileSize measures by seeking to the end and back; FileSync
 * flushes stdio's buffer before syncing the descriptor, and PathSync opens a path just to sync it.
 * While FailSyncForTesting's errors are not 0, syncs return them instead of syncing, one error for
 * folders and one for files.
 */
#include "platform/File.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

bool FileSeek(std::FILE* file, std::int64_t offset, int origin) {
    if (!file) return false;
    // an off_t narrower than the offset would move somewhere else
    if (static_cast<std::int64_t>(static_cast<off_t>(offset)) != offset) return false;
    return fseeko(file, static_cast<off_t>(offset), origin) == 0;
}

std::int64_t FileTell(std::FILE* file) {
    if (!file) return -1;
    const off_t at = ftello(file);
    return at < 0 ? -1 : static_cast<std::int64_t>(at);
}

std::int64_t FileSize(std::FILE* file) {
    const std::int64_t at = FileTell(file);
    // The position is taken first so the file ends where it was; failing to seek back gives -1
    // though the size was read.
    if (at < 0 || !FileSeek(file, 0, SEEK_END)) return -1;
    const std::int64_t size = FileTell(file);
    if (!FileSeek(file, at, SEEK_SET)) return -1;
    return size;
}

bool FileStampOf(std::FILE* file, FileStamp* stamp) {
    *stamp = FileStamp{};
    struct stat info;
    if (!file || fstat(fileno(file), &info) != 0) return false;
    stamp->device = static_cast<std::uint64_t>(info.st_dev);
    stamp->inode = static_cast<std::uint64_t>(info.st_ino);
    stamp->size = static_cast<std::int64_t>(info.st_size);
    // For example, 2 s and 5 ns give 2000000005.
    stamp->modifiedNs = static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1'000'000'000 + info.st_mtim.tv_nsec;
    return true;
}

namespace {

std::atomic<int> g_nFileSyncFailure{0};
std::atomic<int> g_nFolderSyncFailure{0};

int SyncDescriptor(int fd) {
    struct stat info;
    if (fstat(fd, &info) != 0) return errno;
    const bool folder = S_ISDIR(info.st_mode);
    const int failure = folder ? g_nFolderSyncFailure.load() : g_nFileSyncFailure.load();
    if (failure != 0) return failure;
    if (fsync(fd) == 0) return 0;
    // file systems that keep no folder state of their own refuse to sync one
    return folder && errno == EINVAL ? 0 : errno;
}

}  // namespace

int FileSync(std::FILE* file) {
    if (!file) return EBADF;
    // Cleared so that a flush failing without setting errno reports EIO.
    errno = 0;
    if (std::fflush(file) != 0) return errno ? errno : EIO;
    return SyncDescriptor(fileno(file));
}

int PathSync(const char* path) {
    if (!path || !*path) return ENOENT;
    const int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return errno;
    const int error = SyncDescriptor(fd);
    close(fd);
    return error;
}

void FailSyncForTesting(int fileError, int folderError) {
    g_nFileSyncFailure = fileError;
    g_nFolderSyncFailure = folderError;
}
