/*
 * Action lists go to and from a stream as one count byte followed by that many entries of 1, 2 or
 * 4 bytes, held as u32 in memory; the writer validates the entry size, count and every value
 * before emitting any byte.
 */
#include "KestruneFormats/ActionListStream.h"

namespace {

bool ValidEntrySize(u32 entrySize) { return entrySize == 1 || entrySize == 2 || entrySize == 4; }

}  // namespace

Result ReadActionList(CStream* stream, u32 entrySize, std::vector<u32>* entries) {
    // Cleared first, so any failure leaves the list empty rather than unchanged.
    entries->clear();
    u8 count = 0;
    if (!ValidEntrySize(entrySize) || !stream->ReadU8(&count)) return ERR_FAIL;
    // Entries land in a local vector that replaces the caller's only after all succeed.
    std::vector<u32> read(count);
    for (u32& value : read) {
        bool ok = false;
        if (entrySize == 1) {
            u8 v = 0;
            ok = stream->ReadU8(&v);
            value = v;
        } else if (entrySize == 2) {
            u16 v = 0;
            ok = stream->ReadU16(&v);
            value = v;
        } else {
            ok = stream->ReadU32(&value);
        }
        if (!ok) return ERR_FAIL;
    }
    *entries = std::move(read);
    return ERR_OK;
}

Result WriteActionList(CStream* stream, u32 entrySize, const std::vector<u32>& entries) {
    if (!ValidEntrySize(entrySize) || entries.size() > ACTION_LIST_MAX_ENTRIES) return ERR_FAIL;
    // a value wider than the entry would be cut silently and act on another object
    const u64 limit = u64(1) << (8 * entrySize);
    for (u32 value : entries) {
        if (value >= limit) return ERR_FAIL;
    }
    if (!stream->WriteU8(static_cast<u8>(entries.size()))) return ERR_FAIL;
    for (u32 value : entries) {
        const bool ok = entrySize == 1   ? stream->WriteU8(static_cast<u8>(value))
                        : entrySize == 2 ? stream->WriteU16(static_cast<u16>(value))
                                         : stream->WriteU32(value);
        if (!ok) return ERR_FAIL;
    }
    return ERR_OK;
}
