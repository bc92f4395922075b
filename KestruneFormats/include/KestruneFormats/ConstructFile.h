#pragma once
// The construction file "%s_construct.raw" (after the raw header): build
// number, the level and close-up type lists, the first story level, two help
// switches and the sizes of two picture atlases; and the tutorial table
// "%s_menu_tuto.raw" (51 string numbers).
#include <vector>

#include "VaskUtils/Stream.h"
#include "VaskUtils/Types.h"

// Action-list references hold a close-up index in 7 bits and a level index in 8.
constexpr u32 CONSTRUCT_MAX_LEVELS = 128;
constexpr u32 CONSTRUCT_MAX_TOOLTIPS = 128;
constexpr u32 TUTO_TABLE_COUNT = 51;

struct ConstructFile {
    u32 m_nBuildNumber = 0;
    u32 m_nFirstLevel = 0;
    std::vector<u32> m_aLevelTypes;
    std::vector<u32> m_aTooltipTypes;
    u8 m_bFlag1 = 1;
    u8 m_bFlag2 = 1;
    u32 m_aBonusAtlasSize[2] = {};
    u32 m_aMoreGamesAtlasSize[2] = {};
};

// ERR_FAIL on a short read, a count above its cap (checked before anything
// is allocated) or, when there are levels, a first story level that is not
// one of them. Type codes are the caller's to judge.
Result ReadConstructFile(CStream* stream, ConstructFile* file);
Result WriteConstructFile(CStream* stream, const ConstructFile& file);

Result ReadTutoTable(CStream* stream, u32 (&ids)[TUTO_TABLE_COUNT]);
Result WriteTutoTable(CStream* stream, const u32 (&ids)[TUTO_TABLE_COUNT]);
