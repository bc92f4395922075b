// The game's menus drawn by a real renderer, Direct3D 8 as the game draws them
// and OpenGL as well: a navigation button and a language flag show their own
// atlas cell at their places, the right way up. Every cell of the test atlases
// has a colour of its own in its top half and another in its bottom half.
#include <cstdio>
#include <string>
#include <vector>

#include "Kestrune/interface/Menus.h"
#include "Kestrune/world/KestruneWorld.h"
#include "TestSupport.h"
#include "ToolBoxGLKit.h"
#include "Vask3D/3DContainer.h"
#include "Vask3D/3DTextureRaw.h"
#include "Vask3D_ToolBox/StringsManager.h"
#include "VaskUtils/Memory.h"
#include "VaskUtils/Packer.h"
#include "VaskUtils/Parameters.h"
#include "VaskUtils/Path.h"
#include "VaskUtils/UtilsString.h"

using namespace toolboxgl;

namespace {

// The colour of an atlas picture's cell (numbered row by row from 0), top or
// bottom half: neighbours differ by 37 in red, the halves in green and blue.
u32 CellColour(u32 position, bool top) {
    const u32 red = (position * 37u) % 256u;
    return 0xFF000000u | red << 16 | (top ? 0x0028C8u : 0x00C828u);
}

// The design screen of 1024 x 768 on the kit's virtual screen of 320 x 240.
constexpr f32 kRatio = 0.3125f;

// Normal buttons 128 wide; the close button at (896, 640): on the virtual
// screen a square of half side 20 around (280, 200).
const std::string kKeys =
    "[MENU_DIALOG]\nNORMAL_BUTTON_WIDTH = 128\nNAV_CLOSE_BUTTON_POS_X = 896\nNAV_CLOSE_BUTTON_POS_Y = 640\n";

class MenusPixels : public ScreenPixelTest<CKestruneWorld>, public ::testing::WithParamInterface<Renderer> {
protected:
    MenusPixels() { renderer = GetParam(); }

    void SetUp() override {
        ScreenPixelTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        GameData* data = world.GetGameData();
        data->m_fScreenRatioX = data->m_fScreenRatioY = data->m_fScreenRatio = data->m_fFontRatio = kRatio;
        ctx->m_pParamsGame = &params;

        // Languages 0 and 1, the second current; every element's text is "x".
        strings = new CStringsManager(ctx);
        ASSERT_EQ(strings->Load(), ERR_OK);
        world.m_pStringsManager = strings;  // the world's Unload deletes it
        for (u32 id = 0; id < MENU_COMMONS_COUNT; ++id) strings->m_pTable->Insert(u"x", -1);
        strings->m_aAvailable[0] = strings->m_aAvailable[1] = 1;
        strings->m_nAvailableCount = 2;
        strings->m_nLanguage = 1;
        auto* commons = static_cast<u32*>(MemAlloc(MENU_COMMONS_COUNT * sizeof(u32)));
        for (u32 id = 0; id < MENU_COMMONS_COUNT; ++id) commons[id] = id;
        menus.m_pCommonsTable = commons;

        std::string archive;
        for (const char* frame : {"dlg_up_left.png", "dlg_up.png", "dlg_up_right.png", "dlg_left.png", "dlg_body.png",
                                  "dlg_right.png", "dlg_bottom_left.png", "dlg_bottom.png", "dlg_bottom_right.png",
                                  "buttons.profiles.png", "buttons.modes.png", "logo_platform.png", "buttons.slider.png"}) {
            archive += toolboxtest::PackEntry(frame, Atlas(1, 1, 8));
        }
        archive += toolboxtest::PackEntry("buttons.nav.png", Atlas(2, 2, 32));
        archive += toolboxtest::PackEntry("buttons.langs.png", Atlas(8, 4, 16));
        pak = dir.Write("main.pak", archive);
        ctx->m_MainPacker.m_pFile = OpenFile(FromUtf8(pak.string()).c_str(), "rb");
        ASSERT_NE(ctx->m_MainPacker.m_pFile, nullptr);
        ctx->m_MainPacker.m_nBaseOffset = 0;
        ctx->m_pfnPackerFindEntry = &PackerFindEntry;
        world.m_nResourceMode = (world.m_nResourceMode & ~0xFu) | RESOURCE_SOURCE_PACKER;  // pictures from the archive
        ASSERT_EQ(menus.Init(), ERR_OK) << ToUtf8(ctx->m_szLastError);
    }

    void TearDown() override {
        menus.Release();
        if (ctx->m_MainPacker.m_pFile) std::fclose(ctx->m_MainPacker.m_pFile);
        ctx->m_MainPacker.m_pFile = nullptr;
        ctx->m_pParamsGame = nullptr;
        ScreenPixelTest::TearDown();
    }

    // A picture of columns x rows cells of side texels, cells numbered row by
    // row, each in its two colours, as PNG bytes.
    std::string Atlas(u32 columns, u32 rows, u32 side) {
        const u32 w = columns * side, h = rows * side;
        std::vector<u8> pixels;
        for (u32 y = 0; y < h; ++y) {
            for (u32 x = 0; x < w; ++x) {
                const u32 c = CellColour((y / side) * columns + x / side, y % side < side / 2);
                pixels.insert(pixels.end(), {static_cast<u8>(c >> 16), static_cast<u8>(c >> 8), static_cast<u8>(c)});
            }
        }
        C3DTextureRaw writer(ctx);
        const auto path = dir.Path() / "atlas.png";
        EXPECT_EQ(writer.SavePng(static_cast<u16>(w), static_cast<u16>(h), 24, pixels.data(),
                                 FromUtf8(path.string()).c_str(), 1),
                  ERR_OK);
        return vasktest::ReadFileBytes(path);
    }

    void Draw() {
        ASSERT_EQ(engine->ClearAll(), ERR_OK);
        menus.Update();
        menus.Draw();
    }

    // The pixels half the half side above and below a virtual point show the
    // top and bottom colours of the atlas cell at position.
    void ExpectCellUpright(const char* what, f32 x, f32 y, f32 half, u32 position) {
        SCOPED_TRACE(what);
        EXPECT_TRUE(NearColour(VirtualPixel(x, y - half / 2), CellColour(position, true), 8)) << "its top half";
        EXPECT_TRUE(NearColour(VirtualPixel(x, y + half / 2), CellColour(position, false), 8)) << "its bottom half";
    }

    vasktest::TempDir dir;
    std::filesystem::path pak;
    std::string text = kKeys;
    CParameters_Static params{text.data(), static_cast<u32>(text.size())};
    CStringsManager* strings = nullptr;
    CMenus menus{ctx};
};

TEST_P(MenusPixels, TheLanguagesDialogShowsItsCloseButtonAndTheCurrentLanguagesFlagUpright) {
    menus.OpenDialog(DLG_LANGUAGES, 0);
    Draw();
    ExpectCellUpright("the close button, the nav atlas' top left quarter", 280.0f, 200.0f, 20.0f, 0);

    // Language 1, second in the list, has its flag on the right of its
    // button, where the toolbox laid it out.
    C3DContainer* flag = menus.m_pDialogContainer ? menus.m_pDialogContainer->FindById(74 | MENU_DECORATION_RIGHT)
                                                  : nullptr;
    ASSERT_NE(flag, nullptr);
    const f32* m = flag->GetWorldMatrix();
    ExpectCellUpright("language 1's flag, the second of the flags' atlas", m[12], m[13], 20.0f, 1);
}

INSTANTIATE_TEST_SUITE_P(Renderers, MenusPixels, ::testing::Values(Renderer::Direct3D8, Renderer::OpenGL),
                         [](const ::testing::TestParamInfo<Renderer>& info) { return RendererName(info.param); });

}  // namespace
