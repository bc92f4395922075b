// The credits' container of the menus on the memory renderer: three logos
// that take clicks only while the web may be opened, the version line, and a
// load that either builds everything or leaves nothing behind.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "Kestrune/interface/Menus.h"
#include "ScreenTestKit.h"
#include "TestSupport.h"
#include "Vask3D/3DContainer.h"
#include "Vask3D/3DEngine.h"
#include "Vask3D/RegisterModules.h"
#include "VaskUtils/Packer.h"
#include "VaskUtils/Parameters.h"
#include "VaskUtils/Path.h"
#include "VaskUtils/UtilsString.h"

namespace {

using overlaytest::ScreenWorld;
using toolboxtest::PackEntry;

constexpr u32 kNoLogo = 141;

// Builds the main archive with all three logo pictures, or with the one named by the argument left
// out so that LoadCredits fails at that logo. The default argument matches none of the three
// names, so every picture is packed.
std::string LogoArchive(const std::string& without = "") {
    std::string archive;
    for (const char* name : {"logo_editor.png", "logo_graph.png", "logo_dev.png"}) {
        if (without != name) archive += PackEntry(name, "picture");
    }
    return archive;
}

class MenusCredits : public ::testing::Test {
protected:
    // The parameters point at a table that holds only the LOGOS_CREDITS section header. The half
    // size of 50 is the hit box the click tests measure against: 45 pixels off stays inside it and
    // 51 falls outside.
    void SetUp() override {
        w.ctx->m_pParamsGame = &params;
        menus.m_fCreditsHalfSize = 50.0f;
        Open(LogoArchive());
    }
    // The menus are released before the archive is closed. Afterwards the context's pointers to
    // this fixture's parameters and to a renderer descriptor a test may have set are cleared.
    void TearDown() override {
        menus.Release();
        Close();
        w.ctx->m_pParamsGame = nullptr;
        w.ctx->m_aModules[MODULE_3D].m_pDescriptor = nullptr;
    }
    void Open(const std::string& archive) {
        // Closing first lets a test call Open again for a new archive, as the missing-logo loop
        // does for each name.
        Close();
        pak = dir.Write("main.pak", archive);
        overlaytest::OpenMainArchive(w.ctx, pak);
    }
    void Close() { overlaytest::CloseMainArchive(w.ctx); }
    // Pressed at one point and released at another.
    u32 Click(f32 px, f32 py, f32 x, f32 y) {
        w.ctx->m_vMousePressPos[0] = px;
        w.ctx->m_vMousePressPos[1] = py;
        w.ctx->m_vMousePos[0] = x;
        w.ctx->m_vMousePos[1] = y;
        // The release flag is raised for this one call only. It is cleared afterwards, so a later
        // query made without Click sees no release and only updates places.
        w.ctx->m_aButtonReleased[0] = 1;
        const u32 id = menus.GetClickedCreditsLogo();
        w.ctx->m_aButtonReleased[0] = 0;
        return id;
    }
    // These counts are compared before and after loads to show that a second load adds nothing and
    // that a failed or undone load leaves nothing behind.
    u32 Textures() { return w.engine->m_plistTextures->GetCount(); }
    u32 Containers() { return w.engine->m_listContainer.GetCount(); }

    ScreenWorld w;
    vasktest::TempDir dir;
    std::filesystem::path pak;
    // The text has to be built before params, which reads from its buffer. C++ builds members in
    // the order they are declared, which puts text first and menus after the world it takes its
    // context from.
    std::string text = "[LOGOS_CREDITS]\n";
    CParameters_Static params{text.data(), static_cast<u32>(text.size())};
    CMenus menus{w.ctx};
};

// The logos' places on the 1024 x 768 screen.
constexpr f32 kX = 0.15f * 1024.0f;
// All three logos share x = 153.6; their y values are 134.4 for the editor, 633.6 for the graph
// and 384 for the dev logo.
constexpr f32 kEditorY = 0.175f * 768.0f, kGraphY = 0.825f * 768.0f, kDevY = 0.5f * 768.0f;

TEST_F(MenusCredits, TheLogosStandAtTheirPlacesAndTakeClicksWithTheWeb) {
    // This flag lets the logos take clicks; the next test leaves it off and sees every click
    // refused.
    w.data->m_abFlags[GAME_DATA_PREFETCH6] = 1;
    ASSERT_EQ(menus.LoadCredits(), ERR_OK);
    ASSERT_NE(menus.m_pCredits, nullptr);
    EXPECT_EQ(menus.GetClickedCreditsLogo(), kNoLogo) << "no release: only the places are updated";
    const struct {
        u32 id;
        f32 y;
    } logos[] = {{6, kEditorY}, {7, kGraphY}, {8, kDevY}};
    for (const auto& l : logos) {
        SCOPED_TRACE(l.id);
        C3DContainer* logo = menus.m_pCredits->FindById(l.id);
        ASSERT_NE(logo, nullptr);
        EXPECT_FLOAT_EQ(logo->m_vPosition[0], kX);
        EXPECT_FLOAT_EQ(logo->m_vPosition[1], l.y);
        EXPECT_NE(menus.m_apTextures[l.id], nullptr) << "slots 6 to 8";
        // Releasing 45 pixels right of and above the press point stays within the half size of 50
        // on both axes, so the same logo is still reported.
        EXPECT_EQ(Click(kX, l.y, kX + 45.0f, l.y - 45.0f), l.id) << "anywhere inside its half size";
    }
    const struct {
        const char* label;
        f32 px, py, x, y;
    } misses[] = {
        {"pressed on one logo, released on another", kX, kEditorY, kX, kDevY},
        {"just outside the half size", kX + 51.0f, kDevY, kX + 51.0f, kDevY},
        {"beside the logos", 600.0f, kDevY, 600.0f, kDevY},
    };
    // Each of these misses fails a different condition. Press and release fall on different logos,
    // x is 51 past the centre against a half size of 50, and x = 600 is far from 153.6.
    for (const auto& m : misses) {
        SCOPED_TRACE(m.label);
        EXPECT_EQ(Click(m.px, m.py, m.x, m.y), kNoLogo);
    }
}

// Without the web flag the load still builds the container and its logos; only the clicks are
// refused.
TEST_F(MenusCredits, WithoutTheWebTheLogosShowButTakeNoClick) {
    ASSERT_EQ(menus.LoadCredits(), ERR_OK);
    for (const f32 y : {kEditorY, kGraphY, kDevY}) {
        EXPECT_NE(menus.m_pCredits->FindById(7), nullptr);
        EXPECT_EQ(Click(kX, y, kX, y), kNoLogo);
    }
}

TEST_F(MenusCredits, ASecondLoadChangesNothing) {
    // This count is taken before any load, so after UnloadCredits the texture count must fall back
    // to it.
    const u32 before = Textures();
    ASSERT_EQ(menus.LoadCredits(), ERR_OK);
    C3DContainer* container = menus.m_pCredits;
    C3DTexture* editor = menus.m_apTextures[MENU_TEXTURE_CREDITS_EDITOR];
    const u32 textures = Textures(), containers = Containers();
    EXPECT_EQ(menus.LoadCredits(), ERR_OK);
    EXPECT_EQ(menus.m_pCredits, container);
    EXPECT_EQ(menus.m_apTextures[MENU_TEXTURE_CREDITS_EDITOR], editor);
    EXPECT_EQ(Textures(), textures);
    EXPECT_EQ(Containers(), containers);
    menus.UnloadCredits();
    EXPECT_EQ(menus.m_pCredits, nullptr);
    EXPECT_EQ(menus.m_apTextures[MENU_TEXTURE_CREDITS_DEV], nullptr);
    EXPECT_EQ(Textures(), before) << "the logos are released";
}

TEST_F(MenusCredits, AMissingLogoFailsBeforeAnyContainerAndLeavesNothingLoaded) {
    for (const char* missing : {"logo_editor.png", "logo_graph.png", "logo_dev.png"}) {
        SCOPED_TRACE(missing);
        Open(LogoArchive(missing));
        // Both counts are taken after the archive opens and before the load. For the equality to
        // hold, any logo loaded before the missing one must be released again.
        const u32 textures = Textures(), containers = Containers();
        EXPECT_EQ(menus.LoadCredits(), ERR_FAIL);
        EXPECT_EQ(menus.m_pCredits, nullptr);
        for (u32 slot = MENU_TEXTURE_CREDITS_EDITOR; slot <= MENU_TEXTURE_CREDITS_DEV; ++slot) {
            EXPECT_EQ(menus.m_apTextures[slot], nullptr) << slot;
        }
        EXPECT_EQ(Textures(), textures) << "the logos loaded before the missing one are released";
        EXPECT_EQ(Containers(), containers);
        // Nothing to click or draw, and no harm in asking.
        w.data->m_abFlags[GAME_DATA_PREFETCH6] = 1;
        EXPECT_EQ(Click(kX, kDevY, kX, kDevY), kNoLogo);
        menus.DrawCredits();
        menus.UnloadCredits();
    }
    Open(LogoArchive());
    EXPECT_EQ(menus.LoadCredits(), ERR_OK) << "a later attempt starts afresh";
}

TEST_F(MenusCredits, TheVersionLineNamesTheBuildTheLanguageAndTheRenderer) {
    w.data->m_nBuildNumber = 1234;
    const struct {
        const char* label;
        const char* locale;
        const ModuleDescriptor* renderer;
        u32 units;
        std::u16string line;
    } rows[] = {
        {"Direct3D 8 in English", "en_US.UTF-8", &RendererDescriptors[2], 256,
         u"v 2,556 [1234] (0x409) DirectX 8.1"},
        {"OpenGL in French", "fr_FR.UTF-8", &RendererDescriptors[4], 256, u"v 2,556 [1234] (0x40c) OpenGL"},
        {"no renderer selected", "C", nullptr, 256, u"v 2,556 [1234] (0x409) "},
        {"cut to its room", "en_US.UTF-8", &RendererDescriptors[4], 8, u"v 2,556"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.label);
        toolboxtest::ScopedLocale locale(r.locale);
        w.ctx->m_aModules[MODULE_3D].m_pDescriptor = r.renderer;
        // The last row passes only 8 units. The expected "v 2,556" is 7 characters plus the
        // terminator, so the build, language and renderer parts are cut off.
        char16_t line[256];
        menus.FormatVersionLine(line, r.units);
        EXPECT_EQ(std::u16string(line), r.line);
    }
    // The container's text child keeps the line of its load.
    toolboxtest::ScopedLocale locale("en_US.UTF-8");
    w.ctx->m_aModules[MODULE_3D].m_pDescriptor = &RendererDescriptors[2];
    ASSERT_EQ(menus.LoadCredits(), ERR_OK);
    // This query is made only to update the children's places before the version line's position
    // is read.
    menus.GetClickedCreditsLogo();
    C3DContainerText* version = nullptr;
    // Each list node holds a container pointer in nValue. The logos use ids 6 to 8, so any child
    // with a greater id is taken as the version text.
    for (FIFOListNode* node = menus.m_pCredits->m_listChildren.m_pHead; node; node = node->pNext) {
        auto* child = reinterpret_cast<C3DContainer*>(node->nValue);
        if (child->GetId() > 8) version = static_cast<C3DContainerText*>(child);
    }
    ASSERT_NE(version, nullptr);
    EXPECT_EQ(std::u16string(version->GetText()), u"v 2,556 [1234] (0x409) DirectX 8.1");
    EXPECT_FLOAT_EQ(version->m_vPosition[1], 768.0f) << "no game font: the bottom of the screen";
}

}  // namespace
