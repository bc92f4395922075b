#include <cstdio>

#include "VaskUtils/Memory.h"
#include "VaskUtils/Parameters.h"
#include "platform/File.h"

CParameters_Packer::CParameters_Packer(const char16_t* entryName, PackerFindEntryFn lookup,
                                       PackerEntry* entry, u32 key) {
    if (!entryName || !lookup || !entry) return;
    if (Failed(lookup(entryName, entry)) || !entry->m_pFile) return;
    const u32 size = entry->m_nSize;
    if (size == 0 || size > PARAM_MAX_TEXT_SIZE || entry->m_nDataOffset < 0) return;
    // The archive file is shared: read from the entry's own offset, not from
    // wherever the file happens to stand.
    if (!FileSeek(entry->m_pFile, entry->m_nDataOffset, SEEK_SET)) return;
    u8* buffer = static_cast<u8*>(MemAlloc(size));
    if (!buffer) return;
    if (std::fread(buffer, 1, size, entry->m_pFile) != size) {
        MemFree(buffer);
        return;
    }
    AdoptText(buffer, size, key);
}

CParameters_Packer::~CParameters_Packer() { ReleaseText(); }
