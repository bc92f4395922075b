/*
 * Reads and writes the construct header and the tutorial id table on a CStream. The header holds,
 * in order, a build number, a capped level count, the first story level, that many level type
 * codes, a capped tooltip type list, two byte flags and two pairs of u32 atlas sizes. Each reader
 * fills a local copy and moves it into the output only after every field and check succeeds, so a
 * failed read leaves the caller's data unchanged. Each writer refuses the same counts and
 * first-level values that the reader refuses.
 */
#include "KestruneFormats/ConstructFile.h"

#include <algorithm>

namespace {

// u32 count, capped before the list is allocated, then count type codes.
bool ReadTypeList(CStream* stream, u32 cap, std::vector<u32>* types) {
    u32 count = 0;
    // The cap is checked before the vector is built, so a corrupt count fails without allocating a
    // huge list.
    if (!stream->ReadU32(&count) || count > cap) return false;
    std::vector<u32> read(count);
    if (count && !stream->ReadU32s(read.data(), count)) return false;
    *types = std::move(read);
    return true;
}

bool WriteTypeList(CStream* stream, u32 cap, const std::vector<u32>& types) {
    // A list over the cap is refused, so nothing is written that ReadTypeList would reject.
    if (types.size() > cap) return false;
    const u32 count = static_cast<u32>(types.size());
    return stream->WriteU32(count) && (count == 0 || stream->WriteU32s(types.data(), count));
}

// The first story level names a level when there is one.
bool ValidFirstLevel(const ConstructFile& file) {
    // Example: with three level types, a first level of 0 to 2 passes and 3 fails; with no level
    // types, any value passes.
    return file.m_aLevelTypes.empty() || file.m_nFirstLevel < file.m_aLevelTypes.size();
}

}  // namespace

Result ReadConstructFile(CStream* stream, ConstructFile* file) {
    ConstructFile read;
    u32 levelCount = 0;
    if (!stream->ReadU32(&read.m_nBuildNumber) || !stream->ReadU32(&levelCount)) return ERR_FAIL;
    if (levelCount > CONSTRUCT_MAX_LEVELS || !stream->ReadU32(&read.m_nFirstLevel)) return ERR_FAIL;
    read.m_aLevelTypes.resize(levelCount);
    if (levelCount && !stream->ReadU32s(read.m_aLevelTypes.data(), levelCount)) return ERR_FAIL;
    if (!ReadTypeList(stream, CONSTRUCT_MAX_TOOLTIPS, &read.m_aTooltipTypes)) return ERR_FAIL;
    if (!stream->ReadU8(&read.m_bFlag1) || !stream->ReadU8(&read.m_bFlag2) ||
        !stream->ReadU32s(read.m_aBonusAtlasSize, 2) || !stream->ReadU32s(read.m_aMoreGamesAtlasSize, 2)) {
        return ERR_FAIL;
    }
    if (!ValidFirstLevel(read)) return ERR_FAIL;
    *file = std::move(read);
    return ERR_OK;
}

Result WriteConstructFile(CStream* stream, const ConstructFile& file) {
    const u32 levelCount = static_cast<u32>(file.m_aLevelTypes.size());
    if (levelCount > CONSTRUCT_MAX_LEVELS || !ValidFirstLevel(file)) return ERR_FAIL;
    const bool ok = stream->WriteU32(file.m_nBuildNumber) && stream->WriteU32(levelCount) &&
                    stream->WriteU32(file.m_nFirstLevel) &&
                    (levelCount == 0 || stream->WriteU32s(file.m_aLevelTypes.data(), levelCount)) &&
                    WriteTypeList(stream, CONSTRUCT_MAX_TOOLTIPS, file.m_aTooltipTypes) &&
                    stream->WriteU8(file.m_bFlag1) && stream->WriteU8(file.m_bFlag2) &&
                    stream->WriteU32s(file.m_aBonusAtlasSize, 2) && stream->WriteU32s(file.m_aMoreGamesAtlasSize, 2);
    return ok ? ERR_OK : ERR_FAIL;
}

Result ReadTutoTable(CStream* stream, u32 (&ids)[TUTO_TABLE_COUNT]) {
    // A short read fails before the copy, so ids keeps its old contents.
    u32 read[TUTO_TABLE_COUNT] = {};
    if (!stream->ReadU32s(read, TUTO_TABLE_COUNT)) return ERR_FAIL;
    std::copy(read, read + TUTO_TABLE_COUNT, ids);
    return ERR_OK;
}

Result WriteTutoTable(CStream* stream, const u32 (&ids)[TUTO_TABLE_COUNT]) {
    return stream->WriteU32s(ids, TUTO_TABLE_COUNT) ? ERR_OK : ERR_FAIL;
}
