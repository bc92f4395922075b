#pragma once
// Pack archives: a chain of entries {u32 data size, u32 name length (0-259),
// scrambled name bytes, data} starting at a base offset inside a file.
#include <cstdio>

#include "VaskUtils/Types.h"

constexpr u32 PACKER_MAX_NAME = 259;

struct PackerEntry {
    std::FILE* m_pFile = nullptr;            // the open archive, shared by every user of the record
    u32 m_nBaseOffset = 0;                   // offset of the first entry in the file
    char16_t m_szPath[MAX_PATH_UNITS] = {};  // the archive's path
    u32 m_nSize = 0;                         // data size of the entry found last
    char16_t m_szName[262] = {};             // name of the entry found last
    i64 m_nDataOffset = 0;                   // absolute file offset of that entry's data
};

// The lookup callback kept in the world context.
using PackerFindEntryFn = Result (*)(const char16_t* name, PackerEntry* entry);

// Finds the entry whose name equals `name` (case-sensitive); on success the
// record holds its size, name and data offset, and the file stands at its data.
Result PackerFindEntry(const char16_t* name, PackerEntry* entry);

// True when the unscrambled entry name is a count entry ("*=" and a decimal
// number, optional sign); the number is stored in count (saturated to i32).
bool PackerParseCountName(const char* name, u32 length, i32* count);
