#include "VaskUtils/RawFile.h"

#include <cstring>

#include "VaskUtils/Bytes.h"

RawHeaderCheck ReadRawHeader(CStream* stream, u16 version, const char* magic) {
    u8 word[4];
    if (!stream || !stream->Read(word, 1, 2)) return RAW_HEADER_CUT;
    if (static_cast<u16>(word[0] | (word[1] << 8)) != version) return RAW_HEADER_VERSION;
    if (!stream->Read(word, 1, 4)) return RAW_HEADER_CUT;
    const u32 length = LoadLE32(word);
    // Exactly n bytes fit the buffer or the file is refused before reading them.
    if (length == 0 || length > RAW_MAGIC_MAX) return RAW_HEADER_MAGIC;
    char text[RAW_MAGIC_MAX];
    if (!stream->Read(text, 1, length)) return RAW_HEADER_CUT;
    if (!std::memchr(text, 0, length)) return RAW_HEADER_MAGIC;
    return std::strcmp(text, magic ? magic : "") == 0 ? RAW_HEADER_OK : RAW_HEADER_MAGIC;
}

bool WriteRawHeader(CStream* stream, u16 version, const char* magic) {
    if (!stream || !magic) return false;
    const std::size_t length = std::strlen(magic) + 1;
    if (length > RAW_MAGIC_MAX) return false;
    u8 head[6];
    head[0] = static_cast<u8>(version);
    head[1] = static_cast<u8>(version >> 8);
    StoreLE32(head + 2, static_cast<u32>(length));
    return stream->Write(head, 1, sizeof(head)) && stream->Write(magic, 1, static_cast<u32>(length));
}
