#pragma once
// The optional developer file "prefetch.params" of the data folder: a
// version byte, then the developer, web and link flags, an unused byte and
// the charset font flag.
#include "VaskUtils/Stream.h"
#include "VaskUtils/Types.h"

constexpr u8 PREFETCH_VERSION = 2;
constexpr u32 PREFETCH_FILE_SIZE = 6;
constexpr char16_t PREFETCH_FILE_NAME[] = u"prefetch.params";

struct PrefetchFile {
    u8 m_bDeveloper = 0;
    u8 m_bWebEnabled = 0;
    u8 m_bPrefetch6 = 1;       // the links open their pages
    u8 m_bForceCharsetFont = 1;
};

// ERR_OK with every flag stored when the version is right and all six bytes
// are there; otherwise ERR_FAIL and prefetch is left as it was.
Result ReadPrefetch(CStream* stream, PrefetchFile* prefetch);
Result WritePrefetch(CStream* stream, const PrefetchFile& prefetch);
