// The demo's mini-game levels as the game reads them from the main archive:
// the hall's exit into "tiles", the match-three board whose rectangle and
// atlas range come from its board object, the shoot level's targets and
// waves, the jigsaw's flat-coloured pieces, the sliding board's crates, the
// pictures they name, and the study after them, whose last request ends the
// story.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "DemoArchive.h"
#include "KestruneFormats/ConstructFile.h"
#include "KestruneFormats/JigsawPart.h"
#include "KestruneFormats/LevelPart.h"
#include "KestruneFormats/Match3Part.h"
#include "KestruneFormats/ScreenRelease.h"
#include "KestruneFormats/ShootPart.h"
#include "KestruneFormats/SlidingPart.h"
#include "KestruneFormats/ZubPart.h"
#include "Vask3D/3DObjectRaw.h"
#include "Vask3D/3DTextureRaw.h"
#include "Vask3D_ToolBox/StringsManager.h"
#include "VaskUtils/Packer.h"
#include "VaskUtils/Stream.h"
#include "VaskUtils/UtilsString.h"

namespace {

// The levels' places in the construction.
constexpr u32 kHall = 0, kTiles = 1, kTargets = 2, kPortrait = 3, kCrates = 4, kStudy = 5;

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
    // A board object's record rectangle: cells of columns x rows, square,
    // inside the 1024 x 768 scene.
    ::testing::AssertionResult SquareCellsInScene(const ScreenPart& screen, u32 board, u32 columns, u32 rows) {
        if (board >= screen.m_aObjects.size()) return ::testing::AssertionFailure() << "no board object " << board;
        const f32* rect = screen.m_aObjects[board].m_aRect;
        if (rect[0] < 0.0f || rect[1] < 0.0f || rect[2] > 1024.0f || rect[3] > 768.0f)
            return ::testing::AssertionFailure() << "the board reaches out of the scene";
        const f32 w = (rect[2] - rect[0]) / f32(columns), h = (rect[3] - rect[1]) / f32(rows);
        if (!(w > 0.0f) || std::fabs(w - h) > 1e-3f)
            return ::testing::AssertionFailure() << "cells of " << w << " x " << h;
        return ::testing::AssertionSuccess();
    }
    // The texture-coordinate range of a level's board sub-object: over the
    // whole of a picture, its grid of cells lies over that picture.
    ::testing::AssertionResult BoardUvRange(u32 level, u32 board, f32* uvMin, f32* uvMax) {
        const std::u16string model = RawName(level, ".obj.3dx");
        if (Failed(PackerFindEntry(model.c_str(), &ctx->m_MainPacker)))
            return ::testing::AssertionFailure() << "level " << level << " has no model";
        C3DObjectRaw raw(ctx);
        if (Failed(raw.LoadFromPacker(&ctx->m_MainPacker)))
            return ::testing::AssertionFailure() << "level " << level << ": its model does not load";
        const RawMeshData* d = raw.m_pData;
        if (board >= d->m_nMeshCount || d->m_pRecords[board].m_nIndexCount == 0) {
            raw.Release();
            return ::testing::AssertionFailure() << "level " << level << ": no board sub-object " << board;
        }
        const S3DMeshRecord& mesh = d->m_pRecords[board];
        uvMin[0] = uvMin[1] = 1e9f;
        uvMax[0] = uvMax[1] = -1e9f;
        for (u32 i = 0; i < mesh.m_nIndexCount; ++i) {
            const u32 v = mesh.m_nFirstVertex + d->m_pIndices[mesh.m_nStartIndex + i];
            for (int k = 0; k < 2; ++k) {
                uvMin[k] = std::min(uvMin[k], d->m_pUVs[2 * v + k]);
                uvMax[k] = std::max(uvMax[k], d->m_pUVs[2 * v + k]);
            }
        }
        raw.Release();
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
u32 TexturePixel(const C3DTextureRaw& p, u32 x, u32 y) {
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
    EXPECT_EQ(r.m_nGoal, 150u) << "several swaps";
    EXPECT_EQ(r.m_nNextLevel, i32(kTargets));
    EXPECT_EQ(r.m_nNextRecord, MATCH3_NO_TARGET);
    EXPECT_GT(r.m_fPopupSeconds, 0.0f);
    EXPECT_GE(r.m_nAtlasColumns * r.m_nAtlasRows, r.m_nFirstKind + r.m_nKindCount);

    // The board rectangle is the board object's record rectangle: square
    // cells inside the 1024 x 768 scene.
    ASSERT_LT(tiles.m_nFrameObject, screen.m_aObjects.size());
    EXPECT_NE(tiles.m_nBoardObject, tiles.m_nFrameObject);
    EXPECT_TRUE(SquareCellsInScene(screen, tiles.m_nBoardObject, r.m_nColumns, r.m_nRows));

    // The board sub-object's texture coordinates span the whole atlas, so
    // that its grid of pictures lies over the tiles texture.
    f32 uvMin[2], uvMax[2];
    ASSERT_TRUE(BoardUvRange(kTiles, tiles.m_nBoardObject, uvMin, uvMax));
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
        const u32 colour = TexturePixel(atlas, (kind % r.m_nAtlasColumns) * cw + cw / 2, (kind / r.m_nAtlasColumns) * ch + ch / 2);
        EXPECT_EQ(colour >> 24, 0xFFu) << "kind " << kind;
        EXPECT_EQ(std::count(seen.begin(), seen.end(), colour), 0) << "kind " << kind << " looks like another";
        seen.push_back(colour);
    }
}

TEST_F(MiniGameData, TargetsShowThreeTargetsOfOneTypeAndLeadToThePortrait) {
    ScreenPart screen;
    ShootPart targets;
    ASSERT_TRUE(ReadLevelKind(kTargets, &ReadShootPart, &screen, &targets));
    ASSERT_EQ(targets.m_aTargets.size(), 3u);
    ASSERT_EQ(targets.m_aRecords.size(), 1u);
    const ShootRecordPart& r = targets.m_aRecords[0];
    EXPECT_EQ(r.m_bGrid, 0);
    EXPECT_EQ(r.m_nMaxWave, 2);
    EXPECT_EQ(r.m_nGoal, 3);
    EXPECT_LT(r.m_nLoseScore, 0);
    EXPECT_EQ(r.m_nNextLevel, i32(kPortrait));
    EXPECT_EQ(r.m_nNextRecord, SHOOT_NO_RECORD);
    ASSERT_EQ(r.m_aTypes.size(), 1u);
    EXPECT_EQ(r.m_aTypes[0].m_nHitPoints, 1);
    EXPECT_EQ(r.m_aTypes[0].m_nEscapePoints, -1);
    // A score starts at 0 and falls by escapes only: the first fall below 0
    // loses the round, so that the counter never shows below 0.
    EXPECT_GE(r.m_nLoseScore, r.m_aTypes[0].m_nEscapePoints);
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

TEST_F(MiniGameData, PortraitIsAThreeByThreeSwapOfFlatColouredPiecesAndLeadsToTheCrates) {
    ScreenPart screen;
    JigsawPart portrait;
    ASSERT_TRUE(ReadLevelKind(kPortrait, &ReadJigsawPart, &screen, &portrait));
    ASSERT_EQ(portrait.m_aRecords.size(), 1u);
    const JigsawRecordPart& r = portrait.m_aRecords[0];
    EXPECT_EQ(r.m_nColumns, 3);
    EXPECT_EQ(r.m_nRows, 3);
    EXPECT_EQ(r.m_nModeFlags, JIGSAW_MODE_SWAP) << "swaps only";
    EXPECT_EQ(r.m_nGapPiece, JIGSAW_NO_GAP);
    EXPECT_EQ(r.m_nScrambleMoves, 4);
    EXPECT_STREQ(r.m_szFlippedTexture, "") << "no back picture";
    EXPECT_EQ(r.m_nNextLevel, i32(kCrates));
    EXPECT_EQ(r.m_nNextRecord, JIGSAW_NO_TARGET);
    EXPECT_GT(r.m_nHintReward, 0);
    // the end panel shows the whole picture
    for (const std::vector<u8>* mask : {&r.m_aColumnMask, &r.m_aRowMask, &r.m_aMaskA, &r.m_aMaskB})
        EXPECT_EQ(std::count(mask->begin(), mask->end(), 0), std::ptrdiff_t(mask->size()));

    EXPECT_TRUE(SquareCellsInScene(screen, portrait.m_nBoardObject, r.m_nColumns, r.m_nRows));

    // The pieces are cut from the picture over the board sub-object's
    // texture range, each one flat colour of its own, so that a piece out of
    // place shows.
    f32 uvMin[2], uvMax[2];
    ASSERT_TRUE(BoardUvRange(kPortrait, portrait.m_nBoardObject, uvMin, uvMax));
    C3DTextureRaw picture(ctx);
    ASSERT_TRUE(LoadPicture(r.m_szPictureTexture, &picture));
    const f32 left = uvMin[0] * picture.m_nWidth, top = uvMin[1] * picture.m_nHeight;
    const u32 cw = u32((uvMax[0] - uvMin[0]) * picture.m_nWidth) / r.m_nColumns;
    const u32 ch = u32((uvMax[1] - uvMin[1]) * picture.m_nHeight) / r.m_nRows;
    ASSERT_GT(cw, 4u);
    ASSERT_GT(ch, 4u);
    std::vector<u32> seen;
    for (u32 piece = 0; piece < u32(r.m_nColumns * r.m_nRows); ++piece) {
        SCOPED_TRACE(piece);
        const u32 x0 = u32(left) + (piece % r.m_nColumns) * cw, y0 = u32(top) + (piece / r.m_nColumns) * ch;
        const u32 colour = TexturePixel(picture, x0 + cw / 2, y0 + ch / 2);
        EXPECT_EQ(colour >> 24, 0xFFu);
        for (const auto& [x, y] : {std::pair{x0 + cw / 4, y0 + ch / 4}, std::pair{x0 + 3 * cw / 4, y0 + 3 * ch / 4}})
            EXPECT_EQ(TexturePixel(picture, x, y), colour) << "one flat colour";
        EXPECT_EQ(std::count(seen.begin(), seen.end(), colour), 0) << "looks like another piece";
        seen.push_back(colour);
    }
}

TEST_F(MiniGameData, CratesAreAFourByFourBoardWhoseKeyLeavesByTheGoalsAndLeadToTheStudy) {
    ScreenPart screen;
    SlidingPart crates;
    ASSERT_TRUE(ReadLevelKind(kCrates, &ReadSlidingPart, &screen, &crates));
    ASSERT_EQ(crates.m_aRecords.size(), 1u);
    const SlidingRecordPart& r = crates.m_aRecords[0];
    EXPECT_EQ(r.m_nColumns, 4);
    EXPECT_EQ(r.m_nRows, 4);
    EXPECT_EQ(r.m_nNextLevel, i32(kStudy));
    EXPECT_EQ(r.m_nNextRecord, SLIDING_NO_TARGET);
    EXPECT_GT(r.m_nHintReward, 0);
    EXPECT_EQ(r.m_nStartExit, SLIDING_EXIT_LAST_COLUMN);
    EXPECT_EQ(r.m_nHelpExit, SLIDING_EXIT_LAST_COLUMN);

    // Four pieces of two cells: the key and three blockers; the goal cells
    // are the key's row's last two, where it leaves the board.
    std::vector<i16> pieces;
    std::vector<u32> keyCells, goals;
    for (u32 i = 0; i < r.m_aStartLayout.size(); ++i) {
        const SlidingCell& cell = r.m_aStartLayout[i];
        if (cell.m_nFlags & SLIDING_FLAG_GOAL) goals.push_back(i);
        if (cell.m_nTile == SLIDING_NONE) continue;
        pieces.push_back(cell.m_nPiece);
        if (cell.m_nFlags & SLIDING_FLAG_KEY) keyCells.push_back(i);
    }
    std::sort(pieces.begin(), pieces.end());
    EXPECT_EQ(pieces, (std::vector<i16>{0, 0, 1, 1, 2, 2, 3, 3}));
    ASSERT_EQ(keyCells.size(), 2u);
    EXPECT_EQ(keyCells[1], keyCells[0] + 1) << "a key lying along its row";
    const u32 row = keyCells[0] / r.m_nColumns;
    EXPECT_EQ(goals, (std::vector<u32>{row * r.m_nColumns + 2, row * r.m_nColumns + 3}));
    EXPECT_EQ(r.m_aShapes[r.m_aStartLayout[keyCells[0]].m_nShape].m_nAxes, SLIDING_AXIS_HORIZONTAL);

    EXPECT_TRUE(SquareCellsInScene(screen, crates.m_nBoardObject, r.m_nColumns, r.m_nRows));

    // Every tile of a piece is a picture cell with a quad, its middle solid.
    C3DTextureRaw picture(ctx);
    ASSERT_TRUE(LoadPicture(r.m_szPicture, &picture));
    for (const SlidingCell& cell : r.m_aStartLayout) {
        if (cell.m_nTile == SLIDING_NONE) continue;
        SCOPED_TRACE(cell.m_nTile);
        ASSERT_LT(u32(cell.m_nTile), r.m_aPictureCells.size());
        EXPECT_NE(r.m_aPictureCells[cell.m_nTile], 0);
        const u32 cw = picture.m_nWidth / r.m_nPictureColumns, ch = picture.m_nHeight / r.m_nPictureRows;
        EXPECT_EQ(TexturePixel(picture, (cell.m_nTile % r.m_nPictureColumns) * cw + cw / 4,
                        (cell.m_nTile / r.m_nPictureColumns) * ch + ch / 2) >> 24,
                  0xFFu);
    }
}

// The study is the last level: its last find mode asks for the level after
// it, the construction's level count, which the world refuses, ending the
// story.
TEST_F(MiniGameData, TheStudysLastRequestIsTheLevelCount) {
    ResourceStream construct(world.OpenRawStream(u"_raw.full.Win32/_construct.raw", 325, appNameA, 0));
    ASSERT_NE(construct, nullptr);
    ConstructFile file;
    ASSERT_EQ(ReadConstructFile(construct.get(), &file), ERR_OK);
    ASSERT_EQ(file.m_aLevelTypes.size(), kStudy + 1);
    ScreenPart screen;
    ZubPart study;
    ASSERT_TRUE(ReadLevelKind(kStudy, &ReadZubPart, &screen, &study));
    i32 last = ZUB_NO_TARGET;
    for (const ZubRecordPart& record : study.m_aRecords)
        for (const ZubModeData& mode : record.m_aModes) last = std::max(last, mode.m_nNextLevel);
    EXPECT_EQ(last, i32(file.m_aLevelTypes.size()));
}

}  // namespace
