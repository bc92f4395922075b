#pragma once
// One string table: a block of UCS-2 characters, each string followed by a 0,
// and the start offset of every string. Its file (little-endian):
//   u8 character width (2), u32 character count K, u8 index width W (1, 2
//   or 4), u32 string count N, K characters, N offsets of W bytes counted in
//   characters.
// The same layout holds the sound list and the charset font's symbol table.
#include "Vask3D/WorldContext.h"
#include "VaskUtils/Stream.h"

constexpr u32 STRINGS_RAW_HEADER_BYTES = 10;
constexpr u8 STRINGS_RAW_CHAR_WIDTH = 2;

struct StringsRawHeader {
    u8 m_nCharWidth;
    u32 m_nCharCount;
    u8 m_nIndexWidth;
    u32 m_nCount;
};

// The header's ten bytes; false on a short read.
bool ReadStringsRawHeader(CStream* stream, StringsRawHeader* header);

// The characters and offsets the header announces, MemAlloc'ed (null for a
// count of 0). Refused (ERR_FAIL, nothing allocated): a character width other
// than 2, an index width other than 1, 2 or 4, more bytes announced than the
// stream holds, a short read, an offset at or past the character count or
// below the one before it, a last character that is not 0.
Result ReadStringsRawBody(CStream* stream, const StringsRawHeader& header, char16_t** chars,
                          u32** offsets);

// The writer of the same layout: K characters (a table of strings ends each
// with its 0) and N offsets of `indexWidth` bytes. ERR_INVALIDARG for another
// width or an offset the width cannot hold; ERR_FAIL for a failed write.
Result WriteStringsRaw(CStream* stream, const char16_t* chars, u32 charCount, const u32* offsets, u32 count,
                       u8 indexWidth);

// The characters alone (the symbol table, which needs no terminator), checked
// against the stream's end.
Result ReadStringsRawChars(CStream* stream, const StringsRawHeader& header, char16_t** chars);

class CStringsRaw : public CRootObject {
public:
    explicit CStringsRaw(WorldContext* context);
    // Frees what Clear would.
    ~CStringsRaw() override;
    CStringsRaw(const CStringsRaw&) = delete;
    CStringsRaw& operator=(const CStringsRaw&) = delete;

    // Replaces the table with the stream's; ERR_FAIL leaves it unchanged.
    virtual Result LoadFromStream(CStream* stream);
    virtual Result Clear();
    // String i, or an empty string past the count.
    virtual const char16_t* Get(u32 i);
    // Characters of string i with its terminator; 0xFFFFFFFF past the count.
    virtual u32 GetLength(u32 i);
    // Inserts a copy as string `index` (-1 or the count appends); the index
    // used, or -1 when the index is past the count or the table cannot grow.
    virtual i32 Insert(const char16_t* text, i32 index);
    virtual Result Replace(const char16_t* text, u32 index);
    // ERR_FAIL past the count.
    virtual Result Remove(u32 index);

    // Takes the arrays (MemAlloc'ed) in place of the table's own.
    void Adopt(char16_t* chars, u32 charCount, u32* offsets, u32 count);

    WorldContext* m_pContext;
    char16_t* m_pChars = nullptr;
    u32 m_nCharCount = 0;  // terminators included
    u32* m_pOffsets = nullptr;
    u32 m_nCount = 0;
};
