/*
 * Reads and writes the prefetch record, a version byte followed by flag bytes read and written as
 * one block. Four flag bytes map to fields and one is skipped.
 */
#include "KestruneFormats/PrefetchFile.h"

Result ReadPrefetch(CStream* stream, PrefetchFile* prefetch) {
    u8 version = 0;
    if (!stream->ReadU8(&version) || version != PREFETCH_VERSION) return ERR_FAIL;
    u8 flags[PREFETCH_FILE_SIZE - 1] = {};
    // The version byte is not in flags, so flags[i] is file byte i + 1.
    if (!stream->ReadBytes(flags, sizeof(flags))) return ERR_FAIL;
    prefetch->m_bDeveloper = flags[0];
    prefetch->m_bWebEnabled = flags[1];
    prefetch->m_bPrefetch6 = flags[2];
    // flags[3] is not used
    prefetch->m_bForceCharsetFont = flags[4];
    return ERR_OK;
}

Result WritePrefetch(CStream* stream, const PrefetchFile& prefetch) {
    // The skipped flag position is written as 0.
    const u8 bytes[PREFETCH_FILE_SIZE] = {PREFETCH_VERSION,      prefetch.m_bDeveloper,
                                          prefetch.m_bWebEnabled, prefetch.m_bPrefetch6,
                                          0,                     prefetch.m_bForceCharsetFont};
    return stream->WriteBytes(bytes, sizeof(bytes)) ? ERR_OK : ERR_FAIL;
}
