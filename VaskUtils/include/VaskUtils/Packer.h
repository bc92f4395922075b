#pragma once
// Pack archives: a chain of entries {u32 data size, u32 name length (0-259),
// scrambled name bytes, data} starting at a base offset inside a file.
#include <cstdio>

#include "VaskUtils/Types.h"

class CStream;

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

// A walk over an archive's chain of entries: the one reading of the format,
// shared by the lookup and the tools.
enum PackerStep { PACKER_STEP_ENTRY, PACKER_STEP_END, PACKER_STEP_DAMAGED };

enum PackerDamage {
    PACKER_DAMAGE_NONE,
    PACKER_DAMAGE_HEADER_CUT,    // the file ends inside an entry's two words
    PACKER_DAMAGE_NAME_LENGTH,   // a name length over 259
    PACKER_DAMAGE_NAME_CUT,      // the file ends inside a name
    PACKER_DAMAGE_DATA_PAST_END  // a data size that runs past the end of the file
};

struct PackerWalkEntry {
    i64 m_nOffset;                       // of the entry's two words
    u32 m_nSize;                         // data size; 0 for a count entry
    u32 m_nNameLength;
    char m_szName[PACKER_MAX_NAME + 1];  // unscrambled and terminated
    i64 m_nDataOffset;                   // just after the name
    bool m_bCount;                       // a count entry "*=N"; N in m_nCount
    i32 m_nCount;
};

struct PackerWalk {
    std::FILE* m_pFile;
    i64 m_nFileSize;
    i64 m_nNext;       // offset of the next entry
    i64 m_nRemaining;  // entries left by the last count entry; negative: no limit
    PackerDamage m_nDamage;
};

// Starts at the base offset; false when the file cannot be measured or the
// base offset lies past its end.
bool PackerWalkBegin(PackerWalk* walk, std::FILE* file, u32 baseOffset);
// The next entry, count entries included. The walk ends at the end of the
// file or when a count runs out; damage (m_nDamage says which) ends it too,
// with the entry filled as far as it could be read.
PackerStep PackerWalkNext(PackerWalk* walk, PackerWalkEntry* entry);

// The writer of an entry's head: the data size, the name length and the
// scrambled name; the caller writes the data after it. False for a name over
// PACKER_MAX_NAME bytes or a failed write.
bool PackerWriteEntryHead(CStream* out, const char* name, u32 nameLength, u32 dataSize);

// True when the unscrambled entry name is a count entry ("*=" and a decimal
// number, optional sign); the number is stored in count (saturated to i32).
bool PackerParseCountName(const char* name, u32 length, i32* count);
