// The demo's mini-game levels as the game reads them from the main archive:
// the hall's exit into "tiles", the match-three board whose rectangle and
// atlas range come from its board object, the shoot level's targets and
// waves, and the pictures both name.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "DemoArchive.h"
#include "KestruneFormats/LevelPart.h"
#include "KestruneFormats/Match3Part.h"
#include "KestruneFormats/ScreenRelease.h"
#include "KestruneFormats/ShootPart.h"
#include "Vask3D/3DObjectRaw.h"
#include "Vask3D/3DTextureRaw.h"
#include "Vask3D_ToolBox/StringsManager.h"
#include "VaskUtils/Packer.h"
#include "VaskUtils/Stream.h"
#include "VaskUtils/UtilsString.h"

namespace {

// The levels' places in the construction.
constexpr u32 kHall = 0, kTiles = 1, kTargets = 2, kStudy = 3;

class MiniGameData : public DemoArchive {
protected:
    std::u16string RawName(u32 level, const char* suffix) {
        return FromUtf8("_raw.full.Win32/_level_" + std::to_string(level) + suffix);
    }
    // The release file's screen and level parts; the stream stands after them.
    ResourceStream OpenLevel(u32 level, ScreenPart* screen, LevelPart* part) {
        ResourceStream stream(world.OpenRawStream(RawName(level, ".raw").c_str(), 325, appNameA, 0));
        if (!stream || Failed(ReadScreenPart(stream.get(), true, screen)) ||
            Failed(ReadLevelPart(stream.get(), screen->m_header.m_nRecordCount, screen->m_header.m_nObjectCount, part)))
            return nullptr;
        return stream;
    }
    // The release file's screen part and its kind's part after the level
    // part, read by read, with nothing after them.
    template <class Part>
    ::testing::AssertionResult ReadLevelKind(u32 level, Result (*read)(CStream*, u32, u32, Part*), ScreenPart* screen,
                                             Part* part) {
        LevelPart common;
        ResourceStream stream = OpenLevel(level, screen, &common);
        if (!stream) return ::testing::AssertionFailure() << "level " << level << " does not open";
        if (Failed(read(stream.get(), screen->m_header.m_nRecordCount, screen->m_header.m_nObjectCount, part)))
            return ::testing::AssertionFailure() << "level " << level << ": its kind's part does not read";
        if (stream->Remaining() != 0) return ::testing::AssertionFailure() << "level " << level << ": bytes after";
        return ::testing::AssertionSuccess();
    }
    // A picture of the archive, decoded as the game decodes it.
    ::testing::AssertionResult LoadPicture(const char* name, C3DTextureRaw* picture) {
        if (Failed(PackerFindEntry(FromUtf8(name).c_str(), &ctx->m_MainPacker)))
            return ::testing::AssertionFailure() << name << " is not in the archive";
        if (Failed(picture->LoadFromPacker(&ctx->m_MainPacker)))
            return ::testing::AssertionFailure() << name << " does not decode";
        return ::testing::AssertionSuccess();
    }
};

// Rows are stored bottom first; x and y count from the picture's top left.
u32 Pixel(const C3DTextureRaw& p, u32 x, u32 y) {
    const u8* q = p.m_pPixels + (std::size_t(p.m_nHeight - 1 - y) * p.m_nWidth + x) * 4;
    return u32(q[3]) << 24 | u32(q[0]) << 16 | u32(q[1]) << 8 | q[2];
}

TEST_F(MiniGameData, HallsExitLeadsToTheTiles) {
    ScreenPart screen;
    LevelPart hall;
    ASSERT_NE(OpenLevel(kHall, &screen, &hall), nullptr);
    ASSERT_EQ(hall.m_aExits.size(), 1u);
    EXPECT_EQ(hall.m_aExits[0].m_nLevel, kTiles);
}

TEST_F(MiniGameData, TilesDealFiveByFiveOfFourKindsInSwapModeAndLeadToTheTargets) {
    ScreenPart screen;
    Match3Part tiles;
    ASSERT_TRUE(ReadLevelKind(kTiles, &ReadMatch3Part, &screen, &tiles));
    ASSERT_EQ(tiles.m_aRecords.size(), 1u);
    const Match3RecordPart& r = tiles.m_aRecords[0];
    EXPECT_EQ(r.m_nColumns, 5);
    EXPECT_EQ(r.m_nRows, 5);
    EXPECT_EQ(r.m_nKindCount, 4);
    EXPECT_EQ(r.m_nFirstKind, 0);
    EXPECT_EQ(r.m_nModeFlags, 4) << "swap mode only";
    EXPECT_EQ(r.m_nPointsPerCell, 10u);
    EXPECT_EQ(r.m_nGoal, 30u);
    EXPECT_EQ(r.m_nNextLevel, i32(kTargets));
    EXPECT_EQ(r.m_nNextRecord, MATCH3_NO_TARGET);
    EXPECT_GT(r.m_fPopupSeconds, 0.0f);
    EXPECT_GE(r.m_nAtlasColumns * r.m_nAtlasRows, r.m_nFirstKind + r.m_nKindCount);

    // The board rectangle is the board object's record rectangle: square
    // cells inside the 1024 x 768 scene.
    ASSERT_LT(tiles.m_nBoardObject, screen.m_aObjects.size());
    ASSERT_LT(tiles.m_nFrameObject, screen.m_aObjects.size());
    EXPECT_NE(tiles.m_nBoardObject, tiles.m_nFrameObject);
    const f32* rect = screen.m_aObjects[tiles.m_nBoardObject].m_aRect;
    EXPECT_GE(rect[0], 0.0f);
    EXPECT_GE(rect[1], 0.0f);
    EXPECT_LE(rect[2], 1024.0f);
    EXPECT_LE(rect[3], 768.0f);
    EXPECT_FLOAT_EQ((rect[2] - rect[0]) / r.m_nColumns, (rect[3] - rect[1]) / r.m_nRows);

    // The board sub-object's texture coordinates span the whole atlas, so
    // that its grid of pictures lies over the tiles texture.
    const std::u16string model = RawName(kTiles, ".obj.3dx");
    ASSERT_EQ(PackerFindEntry(model.c_str(), &ctx->m_MainPacker), ERR_OK);
    C3DObjectRaw raw(ctx);
    ASSERT_EQ(raw.LoadFromPacker(&ctx->m_MainPacker), ERR_OK);
    const RawMeshData* d = raw.m_pData;
    ASSERT_LT(tiles.m_nBoardObject, d->m_nMeshCount);
    const S3DMeshRecord& board = d->m_pRecords[tiles.m_nBoardObject];
    ASSERT_GT(board.m_nIndexCount, 0u);
    f32 uvMin[2] = {1e9f, 1e9f}, uvMax[2] = {-1e9f, -1e9f};
    for (u32 i = 0; i < board.m_nIndexCount; ++i) {
        const u32 v = board.m_nFirstVertex + d->m_pIndices[board.m_nStartIndex + i];
        for (int k = 0; k < 2; ++k) {
            uvMin[k] = std::min(uvMin[k], d->m_pUVs[2 * v + k]);
            uvMax[k] = std::max(uvMax[k], d->m_pUVs[2 * v + k]);
        }
    }
    raw.Release();
    for (int k = 0; k < 2; ++k) {
        EXPECT_FLOAT_EQ(uvMin[k], 0.0f) << k;
        EXPECT_FLOAT_EQ(uvMax[k], 1.0f) << k;
    }

    // Each kind's picture shows its own colour at its centre.
    C3DTextureRaw atlas(ctx);
    ASSERT_TRUE(LoadPicture(r.m_szTilesTexture, &atlas));
    std::vector<u32> seen;
    for (u32 kind = r.m_nFirstKind; kind < u32(r.m_nFirstKind + r.m_nKindCount); ++kind) {
        const u32 cw = atlas.m_nWidth / r.m_nAtlasColumns, ch = atlas.m_nHeight / r.m_nAtlasRows;
        const u32 colour = Pixel(atlas, (kind % r.m_nAtlasColumns) * cw + cw / 2, (kind / r.m_nAtlasColumns) * ch + ch / 2);
        EXPECT_EQ(colour >> 24, 0xFFu) << "kind " << kind;
        EXPECT_EQ(std::count(seen.begin(), seen.end(), colour), 0) << "kind " << kind << " looks like another";
        seen.push_back(colour);
    }
}

TEST_F(MiniGameData, TargetsShowThreeTargetsOfOneTypeAndLeadToTheStudy) {
    ScreenPart screen;
    ShootPart targets;
    ASSERT_TRUE(ReadLevelKind(kTargets, &ReadShootPart, &screen, &targets));
    ASSERT_EQ(targets.m_aTargets.size(), 3u);
    ASSERT_EQ(targets.m_aRecords.size(), 1u);
    const ShootRecordPart& r = targets.m_aRecords[0];
    EXPECT_EQ(r.m_bGrid, 0);
    EXPECT_EQ(r.m_nMaxWave, 2);
    EXPECT_EQ(r.m_nGoal, 3);
    EXPECT_EQ(r.m_nLoseScore, -2);
    EXPECT_EQ(r.m_nNextLevel, i32(kStudy));
    EXPECT_EQ(r.m_nNextRecord, SHOOT_NO_RECORD);
    ASSERT_EQ(r.m_aTypes.size(), 1u);
    EXPECT_EQ(r.m_aTypes[0].m_nHitPoints, 1);
    EXPECT_EQ(r.m_aTypes[0].m_nEscapePoints, -1);
    EXPECT_EQ(r.m_aTargetType, (std::vector<u8>{0, 0, 0}));
    EXPECT_LE(r.m_nMinStay, r.m_nMaxStay);
    EXPECT_GT(r.m_nMinStay, 0) << "a shown target stays to be clicked";

    // Every target can be shown: enabled, and far enough from the others
    // that a wave's spacing never refuses it.
    for (std::size_t i = 0; i < targets.m_aTargets.size(); ++i) {
        const ShootTargetData& t = targets.m_aTargets[i];
        SCOPED_TRACE(i);
        EXPECT_EQ(t.m_bEnabled, 1);
        ASSERT_LT(t.m_nObject, screen.m_aObjects.size());
        const ScreenLayeredObject& a = screen.m_aObjects[t.m_nObject];
        EXPECT_GT(a.m_fHintSize, 0.0f);
        for (std::size_t j = 0; j < i; ++j) {
            const ScreenLayeredObject& b = screen.m_aObjects[targets.m_aTargets[j].m_nObject];
            const f32 dx = a.m_vPosition[0] - b.m_vPosition[0], dy = a.m_vPosition[1] - b.m_vPosition[1];
            EXPECT_GT(dx * dx + dy * dy, std::max(a.m_fHintSize, b.m_fHintSize) * std::max(a.m_fHintSize, b.m_fHintSize))
                << "and " << j;
        }
    }
    C3DTextureRaw texture(ctx);
    EXPECT_TRUE(LoadPicture(r.m_szTexture, &texture));
}

}  // namespace
