// The sliding-block board drawn by Direct3D 8 as the game draws it: each
// piece cell shows its tile of a 2 x 2 picture (one colour a tile), empty
// cells show none, and the dragged piece follows its offset.
#include <vector>

#include "Kestrune/KestruneWorld.h"
#include "Kestrune/ScreenLayeredLevelSliding.h"
#include "TestSupport.h"
#include "ToolBoxGLKit.h"
#include "Vask3D/3DTextureRaw.h"
#include "VaskUtils/UtilsString.h"

using namespace toolboxgl;

namespace {

// Picture cells 0 to 3, row by row.
constexpr u32 kTiles[4] = {0xFFC03030u, 0xFF30C030u, 0xFF3030C0u, 0xFFC0C030u};
// 3 x 3 cells of 40 from (80, 40), in virtual pixels (the level view is the identity).
constexpr f32 kLeft = 80.0f;
constexpr f32 kTop = 40.0f;
constexpr f32 kCell = 40.0f;

class SlidingPixels : public ScreenPixelTest<CKestruneWorld> {
protected:
    SlidingPixels() { renderer = Renderer::Direct3D8; }

    void SetUp() override {
        ScreenPixelTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        GameData* data = world.GetGameData();
        math.MatrixIdentity(data->m_mLevelView);
        data->m_fBackgroundObjectWidth = kVirtualWidth;
        data->m_fBackgroundObjectHeight = kVirtualHeight;
        level = std::make_unique<ScreenLayeredLevelSliding>(ctx, 0);
        ASSERT_EQ(level->Init(), ERR_OK);
        ScreenLayeredObject board;
        const f32 rect[4] = {kLeft, kTop, kLeft + 3 * kCell, kTop + 3 * kCell};
        std::copy(rect, rect + 4, board.m_aRect);
        level->m_aObjects = {board};
        level->m_nObjectCount = 1;
        level->m_nRecordCount = 1;
        ASSERT_EQ(level->AllocRecords(), ERR_OK);
        level->m_nCurrentRecord = 0;
        level->m_nBoardObjectIndex = 0;
        SlidingRecordPart& part = level->CurrentSlidingRecord()->m_part;
        part.m_nPictureColumns = part.m_nPictureRows = 2;
        part.m_aPictureCells.assign(4, 1);
        part.m_aShapes = {{{{0, 0, 0}, {0, 1, 0}}, SLIDING_AXIS_VERTICAL}, {{{0, 0, 0}}, SLIDING_AXIS_HORIZONTAL}};
        part.m_nColumns = part.m_nRows = 3;
        // the key down column 0 (tiles 0 and 2), a crate at (2, 2) (tile 3)
        part.m_aStartLayout.assign(9, SlidingCell{});
        part.m_aStartLayout[0] = {0, 0, 0, 0, 0, SLIDING_FLAG_KEY};
        part.m_aStartLayout[3] = {0, 0, 2, 0, 0, SLIDING_FLAG_KEY};
        part.m_aStartLayout[8] = {2, 2, 3, 1, 1, 0};
        part.m_aStartLayout[6].m_nFlags = SLIDING_FLAG_GOAL;
        part.m_aHelpLayout = part.m_aStartLayout;
        // The picture as the game loads it: 8 x 8 texels, each tile a 4 x 4 quarter of one colour.
        std::vector<u8> texels;
        for (u32 y = 0; y < 8; ++y) {
            for (u32 x = 0; x < 8; ++x) {
                const u32 rgb = kTiles[(y / 4) * 2 + x / 4];
                texels.insert(texels.end(), {static_cast<u8>(rgb >> 16), static_cast<u8>(rgb >> 8), static_cast<u8>(rgb)});
            }
        }
        C3DTextureRaw writer(ctx);
        const auto path = dir.Path() / "crates.png";
        ASSERT_EQ(writer.SavePng(8, 8, 24, texels.data(), FromUtf8(path.string()).c_str(), 1), ERR_OK);
        const std::string png = vasktest::ReadFileBytes(path);
        ASSERT_EQ(level->m_pTilePicture->MakeFromAddress(png.data(), static_cast<u32>(png.size()), u"crates.png"),
                  ERR_OK);
        level->ResetBoard(true);
        ASSERT_EQ(level->BuildBoard(), ERR_OK);
    }

    void TearDown() override {
        if (level) level->Release();
        level.reset();
        ScreenPixelTest::TearDown();
    }

    static f32 X(f32 column) { return kLeft + (column + 0.5f) * kCell; }
    static f32 Y(f32 row) { return kTop + (row + 0.5f) * kCell; }

    vasktest::TempDir dir;
    std::unique_ptr<ScreenLayeredLevelSliding> level;
};

TEST_F(SlidingPixels, PieceCellsShowTheirTilesAndTheDraggedPieceFollows) {
    ASSERT_EQ(engine->ClearAll(), ERR_OK);
    level->Draw();
    const u32 empty = VirtualPixel(X(1), Y(1));
    EXPECT_TRUE(NearColour(VirtualPixel(X(0), Y(0)), kTiles[0], 8)) << std::hex << VirtualPixel(X(0), Y(0));
    EXPECT_TRUE(NearColour(VirtualPixel(X(0), Y(1)), kTiles[2], 8)) << std::hex << VirtualPixel(X(0), Y(1));
    EXPECT_TRUE(NearColour(VirtualPixel(X(2), Y(2)), kTiles[3], 8)) << std::hex << VirtualPixel(X(2), Y(2));
    for (const u32 tile : kTiles) EXPECT_FALSE(NearColour(empty, tile, 8)) << std::hex << empty;

    // the key held half a cell down: its lower tile now over row 1's lower half and row 2's upper
    level->m_nVerticalCell = 0;
    level->m_vDrag[1] = kCell / 2.0f;
    ASSERT_EQ(engine->ClearAll(), ERR_OK);
    level->Draw();
    EXPECT_TRUE(NearColour(VirtualPixel(X(0), Y(2) - kCell / 4.0f), kTiles[2], 8));
    EXPECT_TRUE(NearColour(VirtualPixel(X(0), Y(0) - kCell / 4.0f), empty, 8)) << "row 0's upper half is bare";
    EXPECT_TRUE(NearColour(VirtualPixel(X(2), Y(2)), kTiles[3], 8)) << "the crate stays";
}

}  // namespace
