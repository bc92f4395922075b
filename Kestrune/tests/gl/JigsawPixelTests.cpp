// The jigsaw level drawn by Direct3D 8 as the game draws it: a 2 x 2 picture
// (one colour a quarter) cut into pieces that show where the board has put
// them, and the end panel that shows the finished picture without the gap
// and the masked positions.
#include <vector>

#include "Kestrune/KestruneWorld.h"
#include "Kestrune/ScreenLayeredLevelJigsaw.h"
#include "TestSupport.h"
#include "ToolBoxGLKit.h"
#include "Vask3D/3DTextureRaw.h"
#include "VaskUtils/UtilsString.h"

using namespace toolboxgl;

namespace {

// Pictures 0 to 3, row by row.
constexpr u32 kPictures[4] = {0xFFC03030u, 0xFF30C030u, 0xFF3030C0u, 0xFFC0C030u};
// 2 x 2 pieces of 60 from (100, 80), in virtual pixels (the level view is the identity).
constexpr f32 kLeft = 100.0f;
constexpr f32 kTop = 80.0f;
constexpr f32 kCell = 60.0f;

class JigsawPixels : public ScreenPixelTest<CKestruneWorld> {
protected:
    JigsawPixels() { renderer = Renderer::Direct3D8; }

    void SetUp() override {
        ScreenPixelTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        GameData* data = world.GetGameData();
        math.MatrixIdentity(data->m_mLevelView);
        data->m_fBackgroundObjectWidth = kVirtualWidth;
        data->m_fBackgroundObjectHeight = kVirtualHeight;
        level = std::make_unique<ScreenLayeredLevelJigsaw>(ctx, 0);
        ASSERT_EQ(level->Init(), ERR_OK);
        ScreenLayeredObject board;
        const f32 rect[4] = {kLeft, kTop, kLeft + 2 * kCell, kTop + 2 * kCell};
        std::copy(rect, rect + 4, board.m_aRect);
        level->m_aObjects = {board, ScreenLayeredObject{}};
        level->m_nObjectCount = 2;
        level->m_nRecordCount = 1;
        ASSERT_EQ(level->AllocRecords(), ERR_OK);
        level->m_nCurrentRecord = 0;
        level->m_nBoardObjectIndex = 0;
        level->m_nFrameObjectIndex = 1;
        JigsawRecordPart& part = level->CurrentJigsawRecord()->m_part;
        part.m_nColumns = part.m_nRows = 2;
        part.m_aColumnMask.assign(2, 0);
        part.m_aRowMask.assign(2, 0);
        part.m_aMaskA.assign(4, 0);
        part.m_aMaskB.assign(4, 0);
        part.m_nModeFlags = JIGSAW_MODE_SWAP;
        part.m_nScrambleMoves = 2;
        // The picture as the game loads it: 8 x 8 texels, each quarter one colour.
        std::vector<u8> texels;
        for (u32 y = 0; y < 8; ++y) {
            for (u32 x = 0; x < 8; ++x) {
                const u32 rgb = kPictures[(y / 4) * 2 + x / 4];
                texels.insert(texels.end(), {static_cast<u8>(rgb >> 16), static_cast<u8>(rgb >> 8), static_cast<u8>(rgb)});
            }
        }
        C3DTextureRaw writer(ctx);
        const auto path = dir.Path() / "portrait.png";
        ASSERT_EQ(writer.SavePng(8, 8, 24, texels.data(), FromUtf8(path.string()).c_str(), 1), ERR_OK);
        const std::string png = vasktest::ReadFileBytes(path);
        ASSERT_EQ(level->m_pPictureTexture->MakeFromAddress(png.data(), static_cast<u32>(png.size()), u"portrait.png"),
                  ERR_OK);
        ASSERT_EQ(level->BuildPieceModel(), ERR_OK);
        ASSERT_EQ(level->ScramblePieces(true), ERR_OK);
        // Pieces 2, 0, 1, 3 from the top left.
        const u16 numbers[4] = {2, 0, 1, 3};
        for (u32 i = 0; i < 4; ++i) level->m_aPieces[i] = {numbers[i], 0, 0, 0};
    }

    void TearDown() override {
        if (level) level->Release();
        level.reset();
        ScreenPixelTest::TearDown();
    }

    static f32 CentreX(u32 p) { return kLeft + (static_cast<f32>(p % 2) + 0.5f) * kCell; }
    static f32 CentreY(u32 p) { return kTop + (static_cast<f32>(p / 2) + 0.5f) * kCell; }

    vasktest::TempDir dir;
    std::unique_ptr<ScreenLayeredLevelJigsaw> level;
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
