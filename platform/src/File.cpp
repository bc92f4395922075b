#include "platform/File.h"

#include <sys/types.h>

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
    if (at < 0 || !FileSeek(file, 0, SEEK_END)) return -1;
    const std::int64_t size = FileTell(file);
    if (!FileSeek(file, at, SEEK_SET)) return -1;
    return size;
}
