// The game's menus on the memory renderer: the commons table read after the
// menu dialog's own part, the 64 atlas cells and which cell each icon and
// navigation button draws, the navigation buttons per dialog and the screen
// buttons outside the dialogs.
#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "Kestrune/interface/Menus.h"
#include "ScreenTestKit.h"
#include "TestSupport.h"
#include "Vask3D/3DContainer.h"
#include "Vask3D/3DTexture.h"
#include "VaskUtils/Packer.h"
#include "VaskUtils/Parameters.h"
#include "VaskUtils/Path.h"
#include "VaskUtils/Stream.h"
#include "VaskUtils/UtilsString.h"

namespace {

using overlaytest::ScreenWorld;
using toolboxtest::LE32;
using toolboxtest::LEF32;
using toolboxtest::PackEntry;

// The full set of pictures for the main archive. Archive can leave out one of them to test which
// pictures Init requires.
const char* const kPictures[] = {
    "dlg_up_left.png",   "dlg_up.png",          "dlg_up_right.png",     "dlg_left.png",
    "dlg_body.png",      "dlg_right.png",       "dlg_bottom_left.png",  "dlg_bottom.png",
    "dlg_bottom_right.png", "buttons.nav.png",  "buttons.profiles.png", "buttons.modes.png",
    "buttons.langs.png", "logo_platform.256x64.png", "collection.png",  "buttons.social.png",
    "buttons.slider.png",
};

// Installed as the game parameters in SetUp. The collection size of 100 x 60 gives cell 60 its
// half sizes of 50 x 30, and the platform picture's name gives cell 63 its half sizes of 128 x 32.
const std::string kKeys =
    "[MENU_DIALOG]\nCOLLECTION_BUTTON_TEXTURE_FILE_NAME = collection.png\n"
    "COLLECTION_BUTTON_SIZE_WIDTH = 100\nCOLLECTION_BUTTON_SIZE_HEIGHT = 60\n"
    "[MORE_GAMES]\nPLATFORM_TEXTURE_FILE_NAME_WIN32 = logo_platform.256x64.png\n";

// Packs every picture with placeholder content, except the one named by without.
std::string Archive(const std::string& without = "") {
    std::string archive;
    for (const char* name : kPictures) {
        if (without != name) archive += PackEntry(name, "picture");
    }
    return archive;
}

// Each test gets a fresh screen world, a temporary directory for main.pak and a CMenus bound to
// the world's context.
class MenusCore : public ::testing::Test {
protected:
    void SetUp() override { w.ctx->m_pParamsGame = &params; }
    // Releases the menus before the archive is closed, then detaches the parameters, which die
    // with the fixture.
    void TearDown() override {
        menus.Release();
        Close();
        w.ctx->m_pParamsGame = nullptr;
    }
    // Closes any archive opened earlier, so a test can reopen with a different picture set.
    void Open(const std::string& archive) {
        Close();
        pak = dir.Write("main.pak", archive);
        overlaytest::OpenMainArchive(w.ctx, pak);
    }
    void Close() { overlaytest::CloseMainArchive(w.ctx); }
    void Init(const std::string& archive = Archive()) {
        Open(archive);
        ASSERT_EQ(menus.Init(), ERR_OK) << ToUtf8(w.ctx->m_szLastError);
    }
    // Returns an empty set when the whole screen-button container is hidden. Otherwise it returns
    // every id up to SCREEN_BUTTON_NONE that exists and is visible.
    std::set<u32> VisibleScreenButtons() {
        std::set<u32> shown;
        if (!menus.m_pScreenButtons->IsVisible()) return shown;
        for (u32 id = 0; id <= SCREEN_BUTTON_NONE; ++id) {
            C3DContainer* b = menus.m_pScreenButtons->FindById(id);
            if (b && b->IsVisible()) shown.insert(id);
        }
        return shown;
    }

    ScreenWorld w;
    vasktest::TempDir dir;
    std::filesystem::path pak;
    std::string text = kKeys;
    // Built from text.data(), so text must be declared, and therefore constructed, before params.
    CParameters_Static params{text.data(), static_cast<u32>(text.size())};
    CMenus menus{w.ctx};
};

// The frame border of 16, followed by two bytes that the success case reads back as click sound 3.
std::string ManagerPart() { return LEF32(16.0f) + std::string("\x03\x00", 2); }

// The count and the number of rows are separate arguments, so a table can announce one length and
// carry another.
std::string Commons(u32 count, u32 rows) {
    std::string s = LE32(count);
    for (u32 i = 0; i < rows; ++i) s += LE32(1000 + i);
    return s;
}

// A wrong row count fails with the "construction" message. A cut-off manager part, or a table
// shorter than its announced count, fails with no message. Every failure leaves GetCommons null.
TEST_F(MenusCore, TheCommonsTableFollowsTheManagersPartWithExactly141Rows) {
    const std::u16string kChanged = u"The commons line count changed,\na new construction must be made";
    const struct {
        const char* label;
        std::string bytes;
        Result result;
        std::u16string error;
    } cases[] = {
        {"the manager's part cut", LEF32(16.0f), ERR_FAIL, u""},
        {"no count", ManagerPart() + std::string("\x8D\x00", 2), ERR_FAIL, kChanged},
        {"140 rows", ManagerPart() + Commons(140, 140), ERR_FAIL, kChanged},
        {"142 rows", ManagerPart() + Commons(142, 142), ERR_FAIL, kChanged},
        {"141 announced, 140 there", ManagerPart() + Commons(141, 140), ERR_FAIL, u""},
        {"141 rows", ManagerPart() + Commons(141, 141), ERR_OK, u""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        CMenus m(w.ctx);
        // Clears the error, so each case is judged only by its own message.
        w.ctx->m_szLastError[0] = 0;
        // A copy is needed because the stream reads from a mutable buffer.
        std::string bytes = c.bytes;
        CStream_Static stream(STREAM_READ, bytes.data(), static_cast<u32>(bytes.size()));
        ASSERT_EQ(stream.Open(), ERR_OK);
        EXPECT_EQ(m.ReadFromStream(&stream), c.result);
        EXPECT_EQ(std::u16string(w.ctx->m_szLastError), c.error);
        if (c.result == ERR_OK) {
            EXPECT_EQ(m.m_fFrameBorder, 16.0f);
            EXPECT_EQ(m.m_nClickSound, 3);
            ASSERT_NE(m.GetCommons(), nullptr);
            EXPECT_EQ(m.GetCommons()[0], 1000u);
            EXPECT_EQ(m.GetCommons()[140], 1140u);
        } else {
            EXPECT_EQ(m.GetCommons(), nullptr) << "no half table";
        }
    }
}

// The table is read from a stream before Init, and Release must not drop it.
TEST_F(MenusCore, ACommonsTableOutlivesRelease) {
    std::string bytes = ManagerPart() + Commons(141, 141);
    CStream_Static stream(STREAM_READ, bytes.data(), static_cast<u32>(bytes.size()));
    ASSERT_EQ(stream.Open(), ERR_OK);
    ASSERT_EQ(menus.ReadFromStream(&stream), ERR_OK);
    Init();
    menus.Release();
    ASSERT_NE(menus.GetCommons(), nullptr) << "read once from the construction file";
    EXPECT_EQ(menus.GetCommons()[52], 1052u);
}

// Half width and half height, plus the UV rectangle of one atlas cell.
struct Quad {
    f32 hx, hy, u0, v0, u1, v1;
};

// 64 cells of four vertices each give 256 vertices, and cell c starts at vertex 4c. Cell 10 is
// index 5 of the 4 x 4 grid that starts at cell 5, which is column 1, row 1, so its u runs from
// 0.25 to 0.5. Big cells 41 and 46 reuse the UVs of 5 and 10 at a half size of 40.
TEST_F(MenusCore, TheSixtyFourCellsAreTheAtlasRectanglesAtTheirHalfSizes) {
    Init();
    // Ratios 1: normal 32, small 16, big 40; collection 50 x 30; credits 100; logo 128 x 32.
    const struct {
        const char* label;
        u32 cell;
        Quad q;
    } cases[] = {
        {"0 the whole picture", 0, {32, 32, 0, 0, 1, 1}},
        {"1 the close quarter, top left", 1, {32, 32, 0, 0, 0.5f, 0.5f}},
        {"2 the next quarter, top right", 2, {32, 32, 0.5f, 0, 1, 0.5f}},
        {"3 the previous quarter, bottom left", 3, {32, 32, 0, 0.5f, 0.5f, 1}},
        {"4 the bottom right quarter", 4, {32, 32, 0.5f, 0.5f, 1, 1}},
        {"5 the first of sixteen", 5, {32, 32, 0, 0, 0.25f, 0.25f}},
        {"10 column 1, row 1", 10, {32, 32, 0.25f, 0.25f, 0.5f, 0.5f}},
        {"20 the last of sixteen", 20, {32, 32, 0.75f, 0.75f, 1, 1}},
        {"language 0", 21, {32, 32, 0, 0, 0.125f, 0.25f}},
        {"language 7 ends the first row", 28, {32, 32, 0.875f, 0, 1, 0.25f}},
        {"language 8 starts the second", 29, {32, 32, 0, 0.25f, 0.125f, 0.5f}},
        {"language 16 starts the third", 37, {32, 32, 0, 0.5f, 0.125f, 0.75f}},
        {"40 row 2, column 3", 40, {32, 32, 0.375f, 0.5f, 0.5f, 0.75f}},
        {"41 big, the place of 5", 41, {40, 40, 0, 0, 0.25f, 0.25f}},
        {"46 big, the place of 10", 46, {40, 40, 0.25f, 0.25f, 0.5f, 0.5f}},
        {"57 small", 57, {16, 16, 0.5f, 0.5f, 0.75f, 0.75f}},
        {"58 small", 58, {16, 16, 0.75f, 0.5f, 1, 0.75f}},
        {"59 small", 59, {16, 16, 0.75f, 0.75f, 1, 1}},
        {"60 the collection button", 60, {50, 30, 0, 0, 1, 1}},
        {"62 a credits logo", 62, {100, 100, 0, 0, 1, 1}},
        {"63 the platform logo from its name", 63, {128, 32, 0, 0, 1, 1}},
    };
    C3DObject* o = menus.m_pButtonsObject;
    ASSERT_NE(o, nullptr);
    ASSERT_EQ(o->m_nVertexCount, 256u);
    // The vertex buffer is locked for the reads and unlocked after them.
    o->Lock();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // Vertex order: bottom-left, bottom-right, top-left, top-right, with v following y.
        const f32 expected[4][4] = {{-c.q.hx, -c.q.hy, c.q.u0, c.q.v0},
                                    {c.q.hx, -c.q.hy, c.q.u1, c.q.v0},
                                    {-c.q.hx, c.q.hy, c.q.u0, c.q.v1},
                                    {c.q.hx, c.q.hy, c.q.u1, c.q.v1}};
        for (u32 k = 0; k < 4; ++k) {
            f32 p[3], uv[2];
            u32 diffuse = 0;
            o->GetVertex(4 * c.cell + k, p, &diffuse, uv, nullptr, nullptr);
            EXPECT_FLOAT_EQ(p[0], expected[k][0]) << "vertex " << k;
            EXPECT_FLOAT_EQ(p[1], expected[k][1]) << "vertex " << k;
            EXPECT_EQ(p[2], 0.0f);
            EXPECT_FLOAT_EQ(uv[0], expected[k][2]) << "vertex " << k;
            EXPECT_FLOAT_EQ(uv[1], expected[k][3]) << "vertex " << k;
            EXPECT_EQ(diffuse, 0xFFFFFFFFu);
        }
    }
    o->Unlock(0);
}

TEST_F(MenusCore, IconsAndNavigationButtonsTakeTheirAtlasAndCell) {
    Init();
    // The modes texture and subset 77, which is beyond the 64 cells, mark an icon the call left
    // alone.
    C3DTexture* const untouched = menus.m_apTextures[MENU_TEXTURE_MODES];
    // The engine creates the icon here and destroys it at the end.
    auto* icon = static_cast<C3DContainerObject*>(w.engine->CreateContainerObject(1, 0));
    const struct {
        const char* label;
        i32 dialog;
        u32 bit;
        MenuElement e;
        u32 texture;  // MENU_TEXTURE_COUNT: left as it was
        i32 cell;
    } cases[] = {
        {"language 0's flag", DLG_LANGUAGES, 0x10000, {73, -1, 1, 0, 0, 2, 0x110000, 0}, MENU_TEXTURE_LANGS, 21},
        {"language 16's flag", DLG_LANGUAGES, 0x20000, {89, -1, 1, 0, 0, 2, 0x220000, 0}, MENU_TEXTURE_LANGS, 37},
        {"slot 0's number", DLG_PROFILES, 0x10000, {11, 52, 2, 0, 0, 0, 0x110000, 0}, MENU_TEXTURE_PROFILES, 1},
        {"slot 2's number", DLG_PROFILES, 0x10000, {12, 54, 2, 0, 0, 0, 0x110000, 0}, MENU_TEXTURE_PROFILES, 3},
        {"rename", DLG_PROFILES, 0x20000, {12, 53, 2, 0, 0, 0, 0x220000, 0}, MENU_TEXTURE_PROFILES, 4},
        {"finished, any dialog", DLG_PROFILES, 0x40000, {12, 53, 2, 0, 0, 0, 0x40000, 0}, MENU_TEXTURE_NAV, 57},
        {"delete, any dialog", DLG_WEB_ACCOUNT, 0x80000, {21, -1, 0, 0, 0, 0, 0x880000, 0}, MENU_TEXTURE_NAV, 59},
        {"a left icon in the main menu", DLG_MAIN, 0x10000, {0, -1, 1, 0, 0, 0, 0x10000, 0}, MENU_TEXTURE_COUNT, 77},
        {"a right icon in the options", DLG_OPTIONS, 0x20000, {8, -1, 1, 0, 0, 0, 0x20000, 0}, MENU_TEXTURE_COUNT, 77},
        {"a slot without link", DLG_PROFILES, 0x10000, {11, -1, 2, 0, 0, 0, 0x10000, 0}, MENU_TEXTURE_COUNT, 77},
        {"a clickable bit", DLG_PROFILES, 0x100000, {11, 52, 2, 0, 0, 0, 0x110000, 0}, MENU_TEXTURE_COUNT, 77},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        icon->SetTexture(untouched);
        icon->SetSubset(77);
        menus.m_nDialog = c.dialog;
        menus.SetElementTexture(c.bit, &c.e, icon);
        EXPECT_EQ(icon->GetTexture(), c.texture == MENU_TEXTURE_COUNT ? untouched : menus.m_apTextures[c.texture]);
        EXPECT_EQ(icon->GetSubset(), c.cell);
    }
    const struct {
        u32 id;
        i32 cell;
    } nav[] = {{995, 3}, {996, 2}, {997, 2}, {998, 1}, {999, 1}, {994, 77}};
    for (const auto& n : nav) {
        SCOPED_TRACE(n.id);
        icon->SetTexture(untouched);
        icon->SetSubset(77);
        menus.SetNavButtonTexture(n.id, icon);
        EXPECT_EQ(icon->GetSubset(), n.cell);
        if (n.cell != 77) {
            EXPECT_EQ(icon->GetTexture(), menus.m_apTextures[MENU_TEXTURE_NAV]);
            EXPECT_EQ(icon->GetObject(), menus.m_pButtonsObject);
        }
    }
    w.engine->DestroyContainer(icon);
}

// Only ids from NAV_PREV to NAV_CLOSE that were added to the dialog container are counted, while
// the separate nav container must stay hidden.
TEST_F(MenusCore, EachDialogShowsItsNavigationButtons) {
    Init();
    const struct {
        i32 dialog;
        std::set<u32> shown;
    } cases[] = {
        {DLG_MAIN, {}},           {DLG_PAUSE, {}},          {DLG_EXTRAS, {999}},       {DLG_QUIT_TO_WEB, {}},
        {DLG_OPTIONS, {999}},     {DLG_PROFILES, {999}},    {DLG_DELETE_PROFILE, {}},  {DLG_PROFILE_NAME, {998, 997}},
        {DLG_WEB_LOGIN, {998, 997}}, {DLG_WEB_PASSWORD, {995, 998, 997}}, {DLG_WEB_EMAIL, {995, 998, 997}},
        {DLG_WEB_PROPOSE_REGISTER, {}}, {DLG_WEB_PROPOSE_SEND, {999}}, {DLG_WEB_LOGOUT, {}},
        {DLG_WEB_REGISTERING, {999}}, {DLG_WEB_SEND_REFUSED, {997}}, {DLG_WEB_ERROR, {999}}, {30, {999}},
        {31, {}},                 {DLG_LANGUAGES, {999}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.dialog);
        C3DContainer* dialog = w.engine->CreateContainer(1, 0);
        menus.m_nDialog = c.dialog;
        menus.SetNavButtons(dialog);
        std::set<u32> shown;
        for (u32 id = NAV_PREV; id <= NAV_CLOSE; ++id) {
            if (dialog->FindById(id)) shown.insert(id);
        }
        EXPECT_EQ(shown, c.shown);
        EXPECT_FALSE(menus.m_pNavContainer->IsVisible());
        w.engine->DestroyContainer(dialog);
    }
}

TEST_F(MenusCore, ScreenButtonsShowByTheirFlagsAndOnlyStopAndLogoWhileTyping) {
    // The prefetch and social flags are set before Init, so Init can build those buttons.
    w.data->m_abFlags[GAME_DATA_PREFETCH6] = 1;
    w.data->m_bFacebookEnabled = w.data->m_bTwitterEnabled = 1;
    Init();
    C3DContainer* edit = w.engine->CreateContainerText(39, 0);
    const struct {
        const char* label;
        i32 dialog;
        bool typing;
        u8 flags;
        std::set<u32> shown;
    } cases[] = {
        {"the main menu's set", DLG_MAIN, false, 0xFF, {21, 24, 25, 27, 28}},
        {"the collection button alone", DLG_MAIN, false, 0x02, {22}},
        {"the social buttons only in the main menu", DLG_OPTIONS, false, 0xC9, {21, 24}},
        {"typing leaves stop and logo", DLG_PROFILE_NAME, true, 0xFF, {24, 25}},
        {"typing, nothing asked", DLG_PROFILE_NAME, true, 0x03, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        menus.m_nDialog = c.dialog;
        // Typing is modelled as having an edit container at all.
        menus.m_pEditContainer = c.typing ? static_cast<C3DContainerText*>(edit) : nullptr;
        // Hiding first means each case shows only what its own flags produce.
        menus.HideScreenButtons();
        menus.ShowScreenButtons(c.flags);
        EXPECT_EQ(VisibleScreenButtons(), c.shown);
    }
    menus.m_pEditContainer = nullptr;
    w.engine->DestroyContainer(edit);
}

TEST_F(MenusCore, WithoutACollectionPictureItsButtonsDoNotExist) {
    // Without collection.png, Init still succeeds and leaves that texture null. Flags that would
    // include the collection button then show only 24 and 25.
    Init(Archive("collection.png"));
    EXPECT_EQ(menus.m_apTextures[MENU_TEXTURE_COLLECTION], nullptr);
    menus.m_nDialog = DLG_MAIN;
    menus.ShowScreenButtons(0x1B);
    EXPECT_EQ(VisibleScreenButtons(), (std::set<u32>{24, 25}));
}

TEST_F(MenusCore, EveryOtherPictureIsRequired) {
    // Each missing picture must make Init fail with an error naming that picture. A fresh CMenus
    // is used and released every time.
    for (const char* missing : {"dlg_body.png", "buttons.nav.png", "buttons.profiles.png", "buttons.modes.png",
                                "buttons.langs.png", "logo_platform.256x64.png"}) {
        SCOPED_TRACE(missing);
        CMenus m(w.ctx);
        Open(Archive(missing));
        EXPECT_EQ(m.Init(), ERR_FAIL);
        EXPECT_NE(std::u16string(w.ctx->m_szLastError).find(FromUtf8(missing)), std::u16string::npos);
        m.Release();
    }
}

TEST_F(MenusCore, AScreenButtonIsClickedWhenPressedAndReleasedOnIt) {
    Init();
    menus.m_nDialog = DLG_MAIN;
    // The buttons are shown and then placed by UpdateScreenButtons before any hit test.
    menus.ShowScreenButtons(0x18);
    menus.UpdateScreenButtons();
    // 24 sits at (1024 - 3 x 16 x 0.25, 3 x 16 x 0.15) after Init scaled the border 16 by ratio 1.
    menus.m_fFrameBorder = 16.0f;
    const f32 stop[2] = {1024.0f - 12.0f, 7.2f};
    // The logo sits at (512, 736), which is 32 above the bottom of a 768-high screen.
    const f32 logo[2] = {512.0f, 768.0f - 32.0f};
    const struct {
        const char* label;
        const f32* press;
        const f32* now;
        u8 released;
        u32 id;
    } cases[] = {
        {"on the stop button", stop, stop, 1, SCREEN_BUTTON_STOP},
        {"on the logo", logo, logo, 1, SCREEN_BUTTON_PLATFORM_LOGO},
        {"pressed on one, released on the other", stop, logo, 1, SCREEN_BUTTON_NONE},
        {"still held", stop, stop, 0, SCREEN_BUTTON_NONE},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        w.ctx->m_vMousePressPos[0] = c.press[0];
        w.ctx->m_vMousePressPos[1] = c.press[1];
        w.ctx->m_vMousePos[0] = c.now[0];
        w.ctx->m_vMousePos[1] = c.now[1];
        // A click also needs the release flag. The flag is reset after the loop, so no later test
        // sees a button release.
        w.ctx->m_aButtonReleased[0] = c.released;
        EXPECT_EQ(menus.GetClickedScreenButton(), c.id);
    }
    w.ctx->m_aButtonReleased[0] = 0;
}

// Update clears any command set during the frame.
TEST_F(MenusCore, ACommandLivesOneFrame) {
    Init();
    menus.m_nCommand = MENU_COMMAND_NEW_GAME;
    menus.Update();
    EXPECT_EQ(menus.m_nCommand, MENU_COMMAND_NONE);
}

}  // namespace
