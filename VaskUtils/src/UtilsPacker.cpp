#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "VaskUtils/Bytes.h"
#include "VaskUtils/Packer.h"
#include "VaskUtils/Path.h"
#include "VaskUtils/Stream.h"
#include "VaskUtils/UtilsString.h"
#include "platform/File.h"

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

bool PackerWalkBegin(PackerWalk* walk, std::FILE* file, u32 baseOffset) {
    if (!walk || !file) return false;
    *walk = {file, -1, baseOffset, -1, PACKER_DAMAGE_NONE};
    // Data sizes are checked against the file's end, so that a damaged size
    // ends the walk instead of sending a reader past the file.
    walk->m_nFileSize = FileSize(file);
    return walk->m_nFileSize >= 0 && walk->m_nNext <= walk->m_nFileSize;
}

namespace {

PackerStep Damaged(PackerWalk* walk, PackerDamage damage) {
    walk->m_nDamage = damage;
    walk->m_nNext = walk->m_nFileSize;  // nothing after damage is read
    walk->m_nRemaining = 0;
    return PACKER_STEP_DAMAGED;
}

}  // namespace

PackerStep PackerWalkNext(PackerWalk* walk, PackerWalkEntry* entry) {
    if (walk->m_nRemaining == 0 || walk->m_nNext >= walk->m_nFileSize) return PACKER_STEP_END;
    *entry = {};
    entry->m_nOffset = walk->m_nNext;
    std::FILE* file = walk->m_pFile;
    u8 header[8];
    if (!FileSeek(file, walk->m_nNext, SEEK_SET) ||
        std::fread(header, 1, sizeof(header), file) != sizeof(header))
        return Damaged(walk, PACKER_DAMAGE_HEADER_CUT);
    entry->m_nSize = LoadLE32(header);
    entry->m_nNameLength = LoadLE32(header + 4);
    if (entry->m_nNameLength > PACKER_MAX_NAME) return Damaged(walk, PACKER_DAMAGE_NAME_LENGTH);
    if (std::fread(entry->m_szName, 1, entry->m_nNameLength, file) != entry->m_nNameLength)
        return Damaged(walk, PACKER_DAMAGE_NAME_CUT);
    u8 key[4];
    KeyBytes(VASK_SCRAMBLE_KEY, key);
    XorBuffer(entry->m_szName, entry->m_nNameLength, key, 4);
    entry->m_nDataOffset = walk->m_nNext + 8 + entry->m_nNameLength;

    if (PackerParseCountName(entry->m_szName, entry->m_nNameLength, &entry->m_nCount)) {
        // no data follows a count entry, whatever its size field says
        entry->m_bCount = true;
        entry->m_nSize = 0;
        walk->m_nRemaining = entry->m_nCount;
        walk->m_nNext = entry->m_nDataOffset;
        return PACKER_STEP_ENTRY;
    }
    if (entry->m_nSize > walk->m_nFileSize - entry->m_nDataOffset)
        return Damaged(walk, PACKER_DAMAGE_DATA_PAST_END);
    walk->m_nNext = entry->m_nDataOffset + entry->m_nSize;
    if (walk->m_nRemaining > 0) --walk->m_nRemaining;
    return PACKER_STEP_ENTRY;
}

bool PackerWriteEntryHead(CStream* out, const char* name, u32 nameLength, u32 dataSize) {
    if (!out || (nameLength && !name) || nameLength > PACKER_MAX_NAME) return false;
    char scrambled[PACKER_MAX_NAME];
    if (nameLength) std::memcpy(scrambled, name, nameLength);
    u8 key[4];
    KeyBytes(VASK_SCRAMBLE_KEY, key);
    XorBuffer(scrambled, nameLength, key, 4);
    return out->WriteU32(dataSize) && out->WriteU32(nameLength) && out->WriteBytes(scrambled, nameLength);
}

namespace {

// Where each name of an archive first stands, from one walk over it: a game
// looks up hundreds of names, and each walk reads every entry's head, a seek
// and a read apiece. An index serves only the file it was made from, as long
// as that file keeps its length and time of writing.
struct PackerIndex {
    FileStamp stamp;
    u32 baseOffset = 0;
    std::unordered_map<std::string, PackerWalkEntry> entries;
};

constexpr std::size_t kKeptIndexes = 4;
std::mutex g_IndexLock;
std::vector<std::unique_ptr<PackerIndex>> g_Indexes;  // the last used last

std::unique_ptr<PackerIndex> BuildIndex(std::FILE* file, u32 baseOffset, const FileStamp& stamp) {
    PackerWalk walk;
    if (!PackerWalkBegin(&walk, file, baseOffset)) return nullptr;
    auto index = std::make_unique<PackerIndex>();
    index->stamp = stamp;
    index->baseOffset = baseOffset;
    PackerWalkEntry found;
    while (PackerWalkNext(&walk, &found) == PACKER_STEP_ENTRY) {
        if (!found.m_bCount) index->entries.try_emplace(std::string(found.m_szName, found.m_nNameLength), found);
    }
    return index;
}

// The first entry named `wanted` in the archive, by its index; false when the
// file cannot be stamped and the caller must walk. A hit is read back from
// the file before it is trusted, which leaves the file at the entry's data.
bool FindIndexed(std::FILE* file, u32 baseOffset, const char* wanted, PackerWalkEntry* out, bool* found) {
    FileStamp stamp;
    if (!FileStampOf(file, &stamp)) return false;
    const std::lock_guard<std::mutex> hold(g_IndexLock);
    auto it = g_Indexes.begin();
    while (it != g_Indexes.end() && !((*it)->stamp == stamp && (*it)->baseOffset == baseOffset)) ++it;
    std::unique_ptr<PackerIndex> index;
    if (it != g_Indexes.end()) {
        index = std::move(*it);
        g_Indexes.erase(it);
    } else if (!(index = BuildIndex(file, baseOffset, stamp))) {
        return false;
    }
    const auto hit = index->entries.find(wanted);
    *found = false;
    if (hit != index->entries.end()) {
        PackerWalk walk{file, stamp.size, hit->second.m_nOffset, -1, PACKER_DAMAGE_NONE};
        PackerWalkEntry head;
        *found = PackerWalkNext(&walk, &head) == PACKER_STEP_ENTRY && !head.m_bCount &&
                 head.m_nSize == hit->second.m_nSize && head.m_nNameLength == hit->second.m_nNameLength &&
                 std::memcmp(head.m_szName, wanted, head.m_nNameLength) == 0;
        if (!*found) return false;  // not the file it was made from after all: walk
        *out = hit->second;
    }
    g_Indexes.push_back(std::move(index));
    if (g_Indexes.size() > kKeptIndexes) g_Indexes.erase(g_Indexes.begin());
    return true;
}

}  // namespace

Result PackerFindEntry(const char16_t* name, PackerEntry* entry) {
    if (!name || !name[0] || !entry || !entry->m_pFile) return ERR_FAIL;

    // Archive names are 8-bit: a longer name, or a unit that would lose bits
    // when narrowed, can match nothing.
    const std::size_t wantedLength = StringLength(name);
    if (wantedLength > PACKER_MAX_NAME) return ERR_FAIL;
    for (std::size_t i = 0; i < wantedLength; ++i)
        if (name[i] > 0xFF) return ERR_FAIL;
    char wanted[PACKER_MAX_NAME + 1];
    WideToNarrow(name, wanted, sizeof(wanted));

    PackerWalkEntry found;
    bool known = false;
    if (!FindIndexed(entry->m_pFile, entry->m_nBaseOffset, wanted, &found, &known)) {
        PackerWalk walk;
        if (!PackerWalkBegin(&walk, entry->m_pFile, entry->m_nBaseOffset)) return ERR_FAIL;
        while (!known && PackerWalkNext(&walk, &found) == PACKER_STEP_ENTRY) {
            known = !found.m_bCount && found.m_nNameLength == wantedLength &&
                    std::memcmp(found.m_szName, wanted, wantedLength) == 0;
        }
    }
    if (!known || !FileSeek(entry->m_pFile, found.m_nDataOffset, SEEK_SET)) return ERR_FAIL;
    entry->m_nSize = found.m_nSize;
    StringCopy(entry->m_szName, name);
    entry->m_nDataOffset = found.m_nDataOffset;
    NotifyReadObserver(name, entry);
    return ERR_OK;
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
        if (!buffer || !FileSeek(m_pEntry->m_pFile, m_nDataOffset + m_nPosition, SEEK_SET))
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
    if (!FileSeek(m_pEntry->m_pFile, m_nDataOffset + target, SEEK_SET)) return false;
    m_nPosition = static_cast<u32>(target);
    return true;
}

u32 CStream_Packer::Tell() { return m_nPosition; }

bool CStream_Packer::Rewind() { return Seek(0, STREAM_SEEK_SET); }

bool CStream_Packer::IsEOF() { return m_nPosition > m_nSize; }
