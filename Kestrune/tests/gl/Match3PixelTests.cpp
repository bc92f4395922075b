// The match-three board drawn by Direct3D 8 as the game draws it: each cell
// shows its kind's picture of a 2 x 2 tiles atlas (one colour a picture), the
// selected cell tinted by the record's selection colour.
#include "BoardPixelKit.h"
#include "Kestrune/levels/match3/ScreenLayeredLevelMatch3.h"
#include "Kestrune/world/KestruneWorld.h"

namespace match3pixeltest {

using namespace toolboxgl;

// Atlas pictures 0 to 3, row by row.
constexpr u32 kPictures[4] = {0xFFC03030u, 0xFF30C030u, 0xFF3030C0u, 0xFFC0C030u};
constexpr u32 kSelection = 0xFF808080u;
// 4 x 4 cells of 40 from (80, 40), in virtual pixels (the level view is the identity).
constexpr f32 kLeft = 80.0f;
constexpr f32 kTop = 40.0f;
constexpr f32 kCell = 40.0f;

class Match3Pixels : public kestrunegl::BoardPixelTest<ScreenLayeredLevelMatch3> {
protected:
    void SetUp() override {
        const f32 rect[4] = {kLeft, kTop, kLeft + 4 * kCell, kTop + 4 * kCell};
        SetUpBoard(rect, 2, kPictures, "tiles.png");
        if (IsSkipped() || HasFatalFailure()) return;
        level->m_nFrameObjectIndex = 1;
        Match3RecordPart& part = level->CurrentMatch3Record()->m_part;
        part.m_nAtlasColumns = part.m_nAtlasRows = 2;
        part.m_nColumns = part.m_nRows = 4;
        part.m_nKindCount = 4;
        part.m_nModeFlags = MATCH3_MODE_SWAP;
        part.m_nSelectedColor = kSelection;
        part.m_nGoal = 30;
        ASSERT_EQ(level->BuildBoardModel(), ERR_OK);
        level->DealBoard(true);
        for (u32 i = 0; i < level->m_aCells.size(); ++i) {
            level->m_aCells[i] = {0.0f, static_cast<u16>((i + i / 4) % 4), MATCH3_CELL_AT_REST, 0};
        }
        level->m_nAnimState = MATCH3_ANIM_IDLE;
    }
};

TEST_F(Match3Pixels, CellsShowTheirKindsPictureAndTheSelectionItsTint) {
    level->m_nSelectedCell = 5;
    ASSERT_EQ(engine->ClearAll(), ERR_OK);
    level->Draw();
    for (u32 i = 0; i < 16; ++i) {
        const u32 kind = (i + i / 4) % 4;
        const u32 expected = i == 5 ? Tinted(kPictures[kind], kSelection) : kPictures[kind];
        const f32 x = kLeft + (static_cast<f32>(i % 4) + 0.5f) * kCell;
        const f32 y = kTop + (static_cast<f32>(i / 4) + 0.5f) * kCell;
        EXPECT_TRUE(NearColour(VirtualPixel(x, y), expected, 8))
            << "cell " << i << " kind " << kind << std::hex << " shows " << VirtualPixel(x, y);
    }
}

}  // namespace match3pixeltest
