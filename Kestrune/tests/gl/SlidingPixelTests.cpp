// The sliding-block board drawn by Direct3D 8 as the game draws it: each
// piece cell shows its tile of a 2 x 2 picture (one colour a tile), empty
// cells show none, and the dragged piece follows its offset.
#include "BoardPixelKit.h"
#include "Kestrune/levels/sliding/ScreenLayeredLevelSliding.h"
#include "Kestrune/world/KestruneWorld.h"

namespace slidingpixeltest {

using namespace toolboxgl;

// Picture cells 0 to 3, row by row.
constexpr u32 kTiles[4] = {0xFFC03030u, 0xFF30C030u, 0xFF3030C0u, 0xFFC0C030u};
// 3 x 3 cells of 40 from (80, 40), in virtual pixels (the level view is the identity).
constexpr f32 kLeft = 80.0f;
constexpr f32 kTop = 40.0f;
constexpr f32 kCell = 40.0f;

class SlidingPixels : public kestrunegl::BoardPixelTest<ScreenLayeredLevelSliding> {
protected:
    void SetUp() override {
        const f32 rect[4] = {kLeft, kTop, kLeft + 3 * kCell, kTop + 3 * kCell};
        SetUpBoard(rect, 1, kTiles, "crates.png");
        if (IsSkipped() || HasFatalFailure()) return;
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
        level->ResetBoard(true);
        ASSERT_EQ(level->BuildBoard(), ERR_OK);
    }

    static f32 X(f32 column) { return kLeft + (column + 0.5f) * kCell; }
    static f32 Y(f32 row) { return kTop + (row + 0.5f) * kCell; }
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

}  // namespace slidingpixeltest
