#pragma once
// The board mini-games (match-three, jigsaw, sliding) drawn by Direct3D 8 on
// the toolbox's pixel kit: a level of the kind with one record, the level
// view the identity, the board as scene object 0 over a rectangle of the
// virtual screen, and the picture of the pieces loaded from a PNG file as the
// game loads a record's picture.
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "Kestrune/game/GameData.h"
#include "Kestrune/world/KestruneWorld.h"
#include "TestSupport.h"
#include "ToolBoxGLKit.h"
#include "Vask3D/3DTextureRaw.h"
#include "VaskUtils/UtilsString.h"

namespace kestrunegl {

// Level: a board kind of ScreenLayeredLevelMiniGame.
template <class Level>
class BoardPixelTest : public toolboxgl::ScreenPixelTest<CKestruneWorld> {
protected:
    BoardPixelTest() { renderer = toolboxgl::Renderer::Direct3D8; }

    // The first step of a test's SetUp; the test returns after it when it is
    // skipped or failed. rect: the board's left, top, right and bottom;
    // objects: the scene object count, the board first; quarters: the
    // picture's colours (0xAARRGGBB, alpha ignored) row by row, each a 4 x 4
    // quarter of 8 x 8 texels, written to `file` in the test's folder.
    void SetUpBoard(const f32 (&rect)[4], u32 objects, const u32 (&quarters)[4], const char* file) {
        ScreenPixelTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        GameData* data = world.GetGameData();
        math.MatrixIdentity(data->m_mLevelView);
        data->m_fBackgroundObjectWidth = toolboxgl::kVirtualWidth;
        data->m_fBackgroundObjectHeight = toolboxgl::kVirtualHeight;
        level = std::make_unique<Level>(ctx, 0);
        ASSERT_EQ(level->Init(), ERR_OK);
        level->m_aObjects.assign(objects, ScreenLayeredObject{});
        std::copy(rect, rect + 4, level->m_aObjects[0].m_aRect);
        level->m_nObjectCount = objects;
        level->m_nRecordCount = 1;
        ASSERT_EQ(level->AllocRecords(), ERR_OK);
        level->m_nCurrentRecord = 0;
        level->m_nBoardObjectIndex = 0;
        std::vector<u8> texels;
        for (u32 y = 0; y < 8; ++y) {
            for (u32 x = 0; x < 8; ++x) {
                const u32 rgb = quarters[(y / 4) * 2 + x / 4];
                texels.insert(texels.end(),
                              {static_cast<u8>(rgb >> 16), static_cast<u8>(rgb >> 8), static_cast<u8>(rgb)});
            }
        }
        C3DTextureRaw writer(ctx);
        const auto path = dir.Path() / file;
        ASSERT_EQ(writer.SavePng(8, 8, 24, texels.data(), FromUtf8(path.string()).c_str(), 1), ERR_OK);
        const std::string png = vasktest::ReadFileBytes(path);
        ASSERT_EQ(level->m_pPictureTexture->MakeFromAddress(png.data(), static_cast<u32>(png.size()),
                                                            FromUtf8(file).c_str()),
                  ERR_OK);
    }

    void TearDown() override {
        if (level) level->Release();
        level.reset();
        ScreenPixelTest::TearDown();
    }

    vasktest::TempDir dir;
    std::unique_ptr<Level> level;
};

}  // namespace kestrunegl
