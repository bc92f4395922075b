/*
 * Reads and writes a header made of a u16 version, a u32 length, and that many bytes of magic text
 * including its terminating NUL. The length is capped at RAW_MAGIC_MAX.
 */
#include "VaskUtils/RawFile.h"

#include <cstring>


RawHeaderCheck ReadRawHeader(CStream* stream, u16 version, const char* magic) {
    u16 found = 0;
    u32 length = 0;
    if (!stream || !stream->ReadU16(&found)) return RAW_HEADER_CUT;
    if (found != version) return RAW_HEADER_VERSION;
    if (!stream->ReadU32(&length)) return RAW_HEADER_CUT;
    // Exactly n bytes fit the buffer or the file is refused before reading them.
    if (length == 0 || length > RAW_MAGIC_MAX) return RAW_HEADER_MAGIC;
    char text[RAW_MAGIC_MAX];
    if (!stream->ReadBytes(text, length)) return RAW_HEADER_CUT;
    // The text must hold a NUL within its length, so that strcmp stops inside the buffer.
    if (!std::memchr(text, 0, length)) return RAW_HEADER_MAGIC;
    return std::strcmp(text, magic ? magic : "") == 0 ? RAW_HEADER_OK : RAW_HEADER_MAGIC;
}

bool WriteRawHeader(CStream* stream, u16 version, const char* magic) {
    if (!stream || !magic) return false;
    const std::size_t length = std::strlen(magic) + 1;
    // The length counts the NUL, so the magic may be at most RAW_MAGIC_MAX - 1 characters.
    if (length > RAW_MAGIC_MAX) return false;
    return stream->WriteU16(version) && stream->WriteU32(static_cast<u32>(length)) &&
           stream->WriteBytes(magic, static_cast<u32>(length));
}
