// The jigsaw level drawn by Direct3D 8 as the game draws it: a 2 x 2 picture
// (one colour a quarter) cut into pieces that show where the board has put
// them, and the end panel that shows the finished picture without the gap
// and the masked positions.
#include "BoardPixelKit.h"
#include "Kestrune/levels/jigsaw/ScreenLayeredLevelJigsaw.h"
#include "Kestrune/world/KestruneWorld.h"

using namespace toolboxgl;

namespace {

// Pictures 0 to 3, row by row.
constexpr u32 kPictures[4] = {0xFFC03030u, 0xFF30C030u, 0xFF3030C0u, 0xFFC0C030u};
// 2 x 2 pieces of 60 from (100, 80), in virtual pixels (the level view is the identity).
constexpr f32 kLeft = 100.0f;
constexpr f32 kTop = 80.0f;
constexpr f32 kCell = 60.0f;

class JigsawPixels : public kestrunegl::BoardPixelTest<ScreenLayeredLevelJigsaw> {
protected:
    void SetUp() override {
        const f32 rect[4] = {kLeft, kTop, kLeft + 2 * kCell, kTop + 2 * kCell};
        SetUpBoard(rect, 2, kPictures, "portrait.png");
        if (IsSkipped() || HasFatalFailure()) return;
        level->m_nFrameObjectIndex = 1;
        JigsawRecordPart& part = level->CurrentJigsawRecord()->m_part;
        part.m_nColumns = part.m_nRows = 2;
        part.m_aColumnMask.assign(2, 0);
        part.m_aRowMask.assign(2, 0);
        part.m_aMaskA.assign(4, 0);
        part.m_aMaskB.assign(4, 0);
        part.m_nModeFlags = JIGSAW_MODE_SWAP;
        part.m_nScrambleMoves = 2;
        ASSERT_EQ(level->BuildPieceModel(), ERR_OK);
        ASSERT_EQ(level->ScramblePieces(true), ERR_OK);
        // Pieces 2, 0, 1, 3 from the top left.
        const u16 numbers[4] = {2, 0, 1, 3};
        for (u32 i = 0; i < 4; ++i) level->m_aPieces[i] = {numbers[i], 0, 0, 0};
    }

    static f32 CentreX(u32 p) { return kLeft + (static_cast<f32>(p % 2) + 0.5f) * kCell; }
    static f32 CentreY(u32 p) { return kTop + (static_cast<f32>(p / 2) + 0.5f) * kCell; }
};

TEST_F(JigsawPixels, PiecesShowTheirPicturesWhereTheBoardPutsThem) {
    ASSERT_EQ(engine->ClearAll(), ERR_OK);
    level->Draw();
    const u16 numbers[4] = {2, 0, 1, 3};
    for (u32 p = 0; p < 4; ++p) {
        EXPECT_TRUE(NearColour(VirtualPixel(CentreX(p), CentreY(p)), kPictures[numbers[p]], 8))
            << "position " << p << std::hex << " shows " << VirtualPixel(CentreX(p), CentreY(p));
    }
}

TEST_F(JigsawPixels, TheEndPanelShowsTheFinishedPictureWithoutTheGapAndTheMaskedPositions) {
    JigsawRecordPart& part = level->CurrentJigsawRecord()->m_part;
    part.m_nGapPiece = 3;
    part.m_aMaskB[1] = 1;  // row 0, column 1
    ASSERT_EQ(engine->ClearAll(), ERR_OK);
    level->DrawEndPanel();
    for (u32 p : {0u, 2u}) {
        EXPECT_TRUE(NearColour(VirtualPixel(CentreX(p), CentreY(p)), kPictures[p], 8))
            << "position " << p << std::hex << " shows " << VirtualPixel(CentreX(p), CentreY(p));
    }
    for (u32 p : {1u, 3u}) {
        EXPECT_FALSE(NearColour(VirtualPixel(CentreX(p), CentreY(p)), kPictures[p], 40))
            << "position " << p << " is left out" << std::hex << " shows " << VirtualPixel(CentreX(p), CentreY(p));
    }
}

}  // namespace
