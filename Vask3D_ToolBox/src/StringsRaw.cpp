/*
 * Keeps a table of UTF-16 strings as one character block, holding each string followed by its
 * terminator, plus an array of ascending start offsets. It also reads and writes the table in a
 * stream format: a one-byte character width, a u32 character count, a one-byte offset width of 1,
 * 2 or 4, and a u32 string count, followed by the characters and then the offsets.
 * ReadStringsRawHeader must run before ReadStringsRawBody, which checks the counts against the
 * remaining stream before allocating anything and rejects offsets that fall outside the block or
 * go backwards. CStringsRaw owns both blocks through Adopt and Clear, and Insert, Replace and
 * Remove shift characters and offsets so that each string ends where the next one begins.
 */
#include "Vask3D_ToolBox/StringsRaw.h"

#include <cstring>

#include "VaskUtils/Bytes.h"
#include "VaskUtils/Memory.h"
#include "VaskUtils/UtilsString.h"

namespace {

// Get returns this for an index out of range, and Insert and Replace use it in place of a null
// text.
constexpr char16_t kEmpty[] = u"";

// Only the character width the writer emits is accepted, and offsets may be 1, 2 or 4 bytes wide.
bool ValidWidths(const StringsRawHeader& h) {
    return h.m_nCharWidth == STRINGS_RAW_CHAR_WIDTH &&
           (h.m_nIndexWidth == 1 || h.m_nIndexWidth == 2 || h.m_nIndexWidth == 4);
}

// Reads the K characters into a new block; a block of strings must end with a terminator.
Result ReadChars(CStream* stream, u32 count, bool strings, char16_t** out) {
    *out = nullptr;
    // An empty block yields a null pointer with success, so an empty table owns no allocation.
    if (count == 0) return ERR_OK;
    auto* chars = static_cast<char16_t*>(MemAlloc(std::size_t(count) * 2));
    if (!chars) return ERR_FAIL;
    // In string mode the last unit must be 0, so the final string cannot run past the block's end.
    // On any failure the block is freed and *out stays null.
    if (!stream->ReadChar16s(chars, count) || (strings && chars[count - 1] != 0)) {
        MemFree(chars);
        return ERR_FAIL;
    }
    *out = chars;
    return ERR_OK;
}

}  // namespace

// Fields are read in the order WriteStringsRaw writes them, into a local copy, so *header is left
// unchanged when the stream ends early.
bool ReadStringsRawHeader(CStream* stream, StringsRawHeader* header) {
    StringsRawHeader h;
    if (!stream || !stream->ReadU8(&h.m_nCharWidth) || !stream->ReadU32(&h.m_nCharCount) ||
        !stream->ReadU8(&h.m_nIndexWidth) || !stream->ReadU32(&h.m_nCount)) {
        return false;
    }
    *header = h;
    return true;
}

Result WriteStringsRaw(CStream* stream, const char16_t* chars, u32 charCount, const u32* offsets, u32 count,
                       u8 indexWidth) {
    // Offsets are checked before anything is written, so a bad offset leaves the stream untouched.
    if (!stream || (charCount && !chars) || (count && !offsets)) return ERR_INVALIDARG;
    if (indexWidth != 1 && indexWidth != 2 && indexWidth != 4) return ERR_INVALIDARG;
    // The bound is taken in 64 bits so that width 4 gives 2^32 without overflow and accepts every
    // u32. Width 1 gives 256, so an offset of 300 is refused.
    const u64 limit = u64(1) << (8 * indexWidth);
    for (u32 i = 0; i < count; ++i) {
        if (offsets[i] >= limit) return ERR_INVALIDARG;
    }
    bool ok = stream->WriteU8(STRINGS_RAW_CHAR_WIDTH) && stream->WriteU32(charCount) && stream->WriteU8(indexWidth) &&
              stream->WriteU32(count) && stream->WriteChar16s(chars, charCount);
    for (u32 i = 0; ok && i < count; ++i) {
        ok = indexWidth == 1   ? stream->WriteU8(static_cast<u8>(offsets[i]))
             : indexWidth == 2 ? stream->WriteU16(static_cast<u16>(offsets[i]))
                               : stream->WriteU32(offsets[i]);
    }
    return ok ? ERR_OK : ERR_FAIL;
}

Result ReadStringsRawChars(CStream* stream, const StringsRawHeader& header, char16_t** chars) {
    *chars = nullptr;
    // Unlike the body reader, this accepts characters without a final terminator and ignores the
    // offset width.
    if (!stream || header.m_nCharWidth != STRINGS_RAW_CHAR_WIDTH) return ERR_FAIL;
    if (!stream->Fits(header.m_nCharCount, 2)) return ERR_FAIL;
    return ReadChars(stream, header.m_nCharCount, false, chars);
}

Result ReadStringsRawBody(CStream* stream, const StringsRawHeader& header, char16_t** chars,
                          u32** offsets) {
    *chars = nullptr;
    *offsets = nullptr;
    if (!stream || !ValidWidths(header)) return ERR_FAIL;
    const u32 k = header.m_nCharCount;
    const u32 n = header.m_nCount;
    const u32 w = header.m_nIndexWidth;
    // Counts come from the file: no allocation beyond what it can hold.
    if (u64(k) * 2 + u64(n) * w > stream->Remaining()) return ERR_FAIL;
    char16_t* text = nullptr;
    if (Failed(ReadChars(stream, k, true, &text))) return ERR_FAIL;
    u32* starts = nullptr;
    if (n) {
        auto* raw = static_cast<u8*>(MemAlloc(std::size_t(n) * w));
        starts = static_cast<u32*>(MemAlloc(std::size_t(n) * sizeof(u32)));
        bool ok = raw && starts && stream->ReadBytes(raw, n * w);
        for (u32 i = 0; ok && i < n; ++i) {
            const u8* p = raw + std::size_t(i) * w;
            // Each offset is decoded from the raw bytes at its width, little-endian for widths 2
            // and 4.
            const u32 v = w == 1 ? p[0] : w == 2 ? LoadLE16(p) : LoadLE32(p);
            // Every string starts inside the block and after the one before, so
            // lengths are never negative and every string meets its terminator.
            ok = v < k && (i == 0 || v >= starts[i - 1]);
            if (ok) starts[i] = v;
        }
        // raw is freed on both paths. On a bad offset the character block is freed too, so the
        // caller gets null pointers and owns nothing.
        MemFree(raw);
        if (!ok) {
            MemFree(starts);
            MemFree(text);
            return ERR_FAIL;
        }
    }
    *chars = text;
    *offsets = starts;
    return ERR_OK;
}

CStringsRaw::CStringsRaw(WorldContext* context) : m_pContext(context) {}

CStringsRaw::~CStringsRaw() { Clear(); }

// Takes ownership of both blocks and frees the old ones first; Clear later releases them with
// MemFree, so they must come from MemAlloc.
void CStringsRaw::Adopt(char16_t* chars, u32 charCount, u32* offsets, u32 count) {
    Clear();
    m_pChars = chars;
    m_nCharCount = charCount;
    m_pOffsets = offsets;
    m_nCount = count;
}

Result CStringsRaw::LoadFromStream(CStream* stream) {
    StringsRawHeader header;
    if (!ReadStringsRawHeader(stream, &header)) return ERR_FAIL;
    char16_t* chars = nullptr;
    u32* offsets = nullptr;
    // Adopt runs only after the whole body has been read, so a failed load keeps the current
    // table.
    if (Failed(ReadStringsRawBody(stream, header, &chars, &offsets))) return ERR_FAIL;
    Adopt(chars, header.m_nCharCount, offsets, header.m_nCount);
    return ERR_OK;
}

Result CStringsRaw::Clear() {
    MemFree(m_pChars);
    MemFree(m_pOffsets);
    m_pChars = nullptr;
    m_pOffsets = nullptr;
    m_nCharCount = 0;
    m_nCount = 0;
    return ERR_OK;
}

// The pointer points into the block and stays valid only until the next Insert, Replace, Remove or
// Clear, any of which may move or free it.
const char16_t* CStringsRaw::Get(u32 i) { return i < m_nCount ? m_pChars + m_pOffsets[i] : kEmpty; }

// The length includes the terminator, because it runs to the next start or to the block's end:
// "ab\0c\0" with offsets {0,3} gives 3 and 2. An index out of range gives 0xFFFFFFFF.
u32 CStringsRaw::GetLength(u32 i) {
    if (i >= m_nCount) return 0xFFFFFFFFu;
    const u32 end = i + 1 < m_nCount ? m_pOffsets[i + 1] : m_nCharCount;
    return end - m_pOffsets[i];
}

i32 CStringsRaw::Insert(const char16_t* text, i32 index) {
    if (!text) text = kEmpty;
    // A text inside the table would move with the block's reallocation.
    if (m_pChars && text >= m_pChars && text < m_pChars + m_nCharCount) {
        char16_t* copy = StringDuplicate(text);
        if (!copy) return -1;
        const i32 result = Insert(copy, index);
        MemFree(copy);
        return result;
    }
    // An empty table appends whatever the index.
    if (m_nCount && (index < -1 || (index >= 0 && static_cast<u32>(index) > m_nCount))) return -1;
    // An index of -1, or one equal to the count, appends at the end.
    const u32 at = (index < 0 || m_nCount == 0) ? m_nCount : static_cast<u32>(index);
    const std::size_t n = StringLength(text) + 1;
    std::size_t chars = 0;
    std::size_t count = 0;
    // Both new sizes must fit their u32 fields, and the count stays within i32, so a successful
    // call never returns a negative index.
    if (!CheckedAdd(m_nCharCount, n, &chars) || chars > 0xFFFFFFFFu ||
        !CheckedAdd(m_nCount, 1, &count) || count > 0x7FFFFFFFu) {
        return -1;
    }
    auto* grownChars = static_cast<char16_t*>(MemRealloc(m_pChars, chars * 2));
    if (!grownChars) return -1;
    m_pChars = grownChars;
    auto* grownOffsets = static_cast<u32*>(MemRealloc(m_pOffsets, count * sizeof(u32)));
    if (!grownOffsets) return -1;  // the larger character block is harmless
    m_pOffsets = grownOffsets;
    // Inserting "xy" at 1 into "ab\0c\0" with offsets {0,3}: n is 3 and start is 3, so "c\0" moves
    // to 6, giving "ab\0xy\0c\0" with offsets {0,3,6}.
    const u32 start = at < m_nCount ? m_pOffsets[at] : m_nCharCount;
    std::memmove(m_pChars + start + n, m_pChars + start, (m_nCharCount - start) * 2);
    std::memcpy(m_pChars + start, text, n * 2);
    // The loop walks down from the end so each offset is read before it is overwritten, and every
    // later start grows by n.
    for (u32 i = m_nCount; i > at; --i) m_pOffsets[i] = m_pOffsets[i - 1] + static_cast<u32>(n);
    m_pOffsets[at] = start;
    m_nCharCount = static_cast<u32>(chars);
    m_nCount = static_cast<u32>(count);
    return static_cast<i32>(at);
}

Result CStringsRaw::Replace(const char16_t* text, u32 index) {
    if (index >= m_nCount) return ERR_FAIL;
    // When StringEqual gives 0, the table is left as it is.
    if (StringEqual(text ? text : kEmpty, Get(index)) == 0) return ERR_OK;
    // The copy outlives the removal when the text points into the table.
    char16_t* copy = StringDuplicate(text ? text : kEmpty);
    if (!copy) return ERR_FAIL;
    Result result = Remove(index);
    // Removing and then inserting at the same index puts the new text where the old one was, so
    // later strings keep their indices.
    if (Succeeded(result) && Insert(copy, static_cast<i32>(index)) < 0) result = ERR_FAIL;
    MemFree(copy);
    return result;
}

Result CStringsRaw::Remove(u32 index) {
    // An empty table accepts any index as a no-op, while a non-empty one rejects out-of-range
    // indices.
    if (index >= m_nCount) return m_nCount == 0 ? ERR_OK : ERR_FAIL;
    const u32 length = GetLength(index);
    const u32 start = m_pOffsets[index];
    // The later characters close the gap without a reallocation, and every later start drops by
    // the removed length, terminator included.
    std::memmove(m_pChars + start, m_pChars + start + length, (m_nCharCount - start - length) * 2);
    for (u32 i = index; i + 1 < m_nCount; ++i) m_pOffsets[i] = m_pOffsets[i + 1] - length;
    m_nCharCount -= length;
    --m_nCount;
    return ERR_OK;
}
