#include <sys/types.h>

#include <cstdio>
#include <cstring>

#include "VaskUtils/Bytes.h"
#include "VaskUtils/Packer.h"
#include "VaskUtils/Stream.h"
#include "VaskUtils/UtilsString.h"

// What "%d" accepts after "*=": white space, an optional sign and at least
// one digit; the rest of the name is ignored.
bool PackerParseCountName(const char* name, u32 length, i32* count) {
    if (!name || length < 3 || name[0] != '*' || name[1] != '=') return false;
    u32 i = 2;
    while (i < length && (name[i] == ' ' || (name[i] >= '\t' && name[i] <= '\r'))) ++i;
    if (i >= length) return false;
    bool negative = false;
    if (name[i] == '+' || name[i] == '-') {
        negative = name[i] == '-';
        ++i;
    }
    if (i >= length || name[i] < '0' || name[i] > '9') return false;
    i64 value = 0;
    for (; i < length && name[i] >= '0' && name[i] <= '9'; ++i) {
        value = value * 10 + (name[i] - '0');
        if (value > 0x80000000LL) value = 0x80000000LL;
    }
    if (negative) value = -value;
    if (value > 0x7FFFFFFFLL) value = 0x7FFFFFFFLL;
    if (count) *count = static_cast<i32>(value);
    return true;
}

Result PackerFindEntry(const char16_t* name, PackerEntry* entry) {
    if (!name || !name[0] || !entry || !entry->m_pFile) return ERR_FAIL;
    std::FILE* file = entry->m_pFile;

    // Archive names are 8-bit: a longer name, or a unit that would lose bits
    // when narrowed, can match nothing.
    const std::size_t wantedLength = StringLength(name);
    if (wantedLength > PACKER_MAX_NAME) return ERR_FAIL;
    for (std::size_t i = 0; i < wantedLength; ++i)
        if (name[i] > 0xFF) return ERR_FAIL;
    char wanted[PACKER_MAX_NAME + 1];
    WideToNarrow(name, wanted, sizeof(wanted));

    // Data sizes are checked against the file's end so that a damaged size
    // fails the lookup instead of sending a reader past the file.
    if (fseeko(file, 0, SEEK_END) != 0) return ERR_FAIL;
    const off_t fileSize = ftello(file);
    if (fileSize < 0 || fseeko(file, static_cast<off_t>(entry->m_nBaseOffset), SEEK_SET) != 0)
        return ERR_FAIL;

    u8 key[4];
    KeyBytes(VASK_SCRAMBLE_KEY, key);
    i64 remaining = -1;  // negative: no count entry, read to the end of the file
    char entryName[PACKER_MAX_NAME];
    for (;;) {
        u8 header[8];
        if (std::fread(header, 1, sizeof(header), file) != sizeof(header)) return ERR_FAIL;
        const u32 dataSize = LoadLE32(header);
        const u32 nameLength = LoadLE32(header + 4);
        if (nameLength > PACKER_MAX_NAME) return ERR_FAIL;
        if (nameLength && std::fread(entryName, 1, nameLength, file) != nameLength) return ERR_FAIL;
        XorBuffer(entryName, nameLength, key, 4);
        const off_t dataOffset = ftello(file);
        if (dataOffset < 0) return ERR_FAIL;

        i32 count = 0;
        if (PackerParseCountName(entryName, nameLength, &count)) {
            // no data follows a count entry
            if (count == 0) return ERR_FAIL;
            remaining = count;
            continue;
        }

        if (dataSize > fileSize - dataOffset) return ERR_FAIL;
        if (nameLength == wantedLength && std::memcmp(entryName, wanted, wantedLength) == 0) {
            entry->m_nSize = dataSize;
            StringCopy(entry->m_szName, name);
            entry->m_nDataOffset = dataOffset;
            return ERR_OK;
        }
        if (fseeko(file, dataOffset + static_cast<off_t>(dataSize), SEEK_SET) != 0) return ERR_FAIL;
        if (remaining > 0 && --remaining == 0) return ERR_FAIL;
    }
}

CStream_Packer::CStream_Packer(u8 flags, PackerEntry* entry) : CStream(flags), m_pEntry(entry) {
    if (entry) {
        m_nSize = entry->m_nSize;
        m_nDataOffset = entry->m_nDataOffset;
    }
}

Result CStream_Packer::Open() {
    if ((m_nFlags & STREAM_WRITE) || !m_pEntry || !m_pEntry->m_pFile) return ERR_FAIL;
    return ERR_OK;
}

Result CStream_Packer::Close() {
    m_pEntry = nullptr;
    m_nPosition = 0;
    return ERR_OK;
}

bool CStream_Packer::Read(void* buffer, u32 elementSize, u32 count) {
    u32 n = 0;
    if (!m_pEntry || !m_pEntry->m_pFile || !ByteCount(elementSize, count, &n)) return false;
    const u32 available = m_nPosition < m_nSize ? m_nSize - m_nPosition : 0;
    const u32 toRead = n < available ? n : available;
    bool complete = toRead == n;
    if (toRead) {
        // the shared file may have been moved by another lookup since the last read
        if (!buffer || fseeko(m_pEntry->m_pFile, m_nDataOffset + static_cast<off_t>(m_nPosition), SEEK_SET) != 0)
            return false;
        if (std::fread(buffer, 1, toRead, m_pEntry->m_pFile) != toRead) complete = false;
    }
    // like a file at its end, a read past the entry moves the position past it too
    const u64 position = u64(m_nPosition) + n;
    m_nPosition = position > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<u32>(position);
    if (!complete) return false;
    return CStream::Read(buffer, elementSize, count);
}

bool CStream_Packer::Seek(i32 offset, u32 origin) {
    if (!m_pEntry || !m_pEntry->m_pFile) return false;
    i64 base;
    switch (origin) {
        case STREAM_SEEK_SET: base = 0; break;
        case STREAM_SEEK_CUR: base = m_nPosition; break;
        case STREAM_SEEK_END: base = m_nSize; break;
        default: return false;
    }
    const i64 target = base + offset;
    if (target < 0 || target > i64(0xFFFFFFFF)) return false;
    if (fseeko(m_pEntry->m_pFile, m_nDataOffset + static_cast<off_t>(target), SEEK_SET) != 0) return false;
    m_nPosition = static_cast<u32>(target);
    return true;
}

u32 CStream_Packer::Tell() { return m_nPosition; }

bool CStream_Packer::Rewind() { return Seek(0, STREAM_SEEK_SET); }

bool CStream_Packer::IsEOF() { return m_nPosition > m_nSize; }
