/*
 * Exercises the Kestrune world from construction to shutdown: option and data-path setup, window
 * titles, the staged load from packed archives (external parameters, charset font, brightness,
 * strings, interface objects, screens and levels), its failure paths, the game-state machine, the
 * intro logos and the save files. Archives are plain strings built by joining PackEntry results,
 * so a case can drop a group with Without or put a damaged copy in front. The KestruneLoadTest
 * fixture writes such an archive into a temporary data folder, sets the parameters, registers a
 * memory renderer, calls LoadOptions and then Load, gathers every game log line through a sink,
 * and unloads in TearDown. Tests that call LoadWorld directly use GameFont instead, to supply the
 * parameters, math and renderer that Load would otherwise prepare. The demo-data tests run over
 * the shipped demo folder with the embedded game parameters, and the save tests point
 * XDG_DATA_HOME at scratch folders to make saves fail on purpose.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "EmbeddedParams.h"
#include "Kestrune/game/GameLog.h"
#include "Kestrune/interface/Background.h"
#include "Kestrune/interface/Menus.h"
#include "Kestrune/interface/MoreGames.h"
#include "Kestrune/overlay/Flashlight.h"
#include "Kestrune/overlay/Hint.h"
#include "Kestrune/overlay/PopupText.h"
#include "Kestrune/overlay/Stars.h"
#include "Kestrune/overlay/Toolbar.h"
#include "Kestrune/overlay/TouchScreen.h"
#include "Kestrune/screens/ScreenLayeredLabels.h"
#include "Kestrune/screens/ScreenLayeredMenu.h"
#include "Kestrune/screens/ScreenLayeredTimer.h"
#include "Kestrune/world/KestruneWorld.h"
#include "Kestrune/world/KeyState.h"
#include "KestruneFormats/JigsawPart.h"
#include "KestruneFormats/Match3Part.h"
#include "KestruneFormats/ShootPart.h"
#include "KestruneFormats/SlidingPart.h"
#include "MemoryRenderer.h"
#include "ScreenTestKit.h"
#include "TestSupport.h"
#include "ToolBoxTestKit.h"
#include "Vask3D/3DObject.h"
#include "Vask3D/3DTexture.h"
#include "Vask3D/3DTextureRaw.h"
#include "Vask3D/AudioObject.h"
#include "Vask3D/Math.h"
#include "Vask3D/Random.h"
#include "Vask3D/Timer.h"
#include "Vask3D_ToolBox/BrightnessManager.h"
#include "Vask3D_ToolBox/Font.h"
#include "Vask3D_ToolBox/MusicManager.h"
#include "Vask3D_ToolBox/Screenshot.h"
#include "Vask3D_ToolBox/SoundsManager.h"
#include "Vask3D_ToolBox/StringsManager.h"
#include "VaskAudio/AudioEngineDX81.h"
#include "VaskUtils/Packer.h"
#include "VaskUtils/Parameters.h"
#include "VaskUtils/UtilsString.h"
#include "ZubTestKit.h"

namespace kestruneworldtest {

using namespace toolboxtest;

// Turns a possibly null UTF-16 C string into a std::u16string, null giving the empty string, so
// that world fields and table rows with a null column compare with EXPECT_EQ.
std::u16string Text(const char16_t* s) { return s ? std::u16string(s) : std::u16string(); }

// A world fresh from its constructor already owns a game data block through its context, the same
// pointer GetGameData returns, with the developer flag, the raw prefix and the screen ratios still
// zero.
TEST(KestruneWorldTest, OwnsAZeroedGameDataBlock) {
    CKestruneWorld world;
    const GameData* data = world.m_pContext->m_pGameData;
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(world.GetGameData(), data);
    EXPECT_EQ(data->m_abFlags[GAME_DATA_DEVELOPER], 0);
    EXPECT_EQ(data->m_szRawFolderPrefix[0], 0);
    EXPECT_EQ(data->m_fScreenRatioX, 0.0f);
    // The managed world's construction defaults hold underneath.
    EXPECT_EQ(world.m_nPlatform, PLATFORM_NONE);
    EXPECT_EQ(world.m_nResourceMode, 0x40400u);
}

// Each way of giving the data path: a given path is kept as it stands, while null and empty both
// fall back to the full Win32 data folder. Every row gets the same raw folder prefix, which does
// not depend on the path.
TEST(KestruneWorldTest, LoadOptionsSetsTheDataSourceAndTheRawPrefix) {
    struct Row {
        const char16_t* dataPath;
        const char16_t* expected;
    };
    // Each row builds its own world, so nothing set by one row's LoadOptions can carry into the
    // next.
    for (const Row& r : {Row{u"Data\\", u"Data\\"}, Row{nullptr, u"Data_full_Win32\\"},
                         Row{u"", u"Data_full_Win32\\"}}) {
        CKestruneWorld world;
        EXPECT_LT(world.LoadOptions(u"Kestrune", r.dataPath, 1, 0x102), 0)
            << "no options file yet: the shell keeps its full-screen choice";
        const WorldContext* ctx = world.m_pContext;
        // The resource mode no longer holds the constructor's value checked in the test above, so
        // LoadOptions replaces it.
        EXPECT_EQ(world.m_nResourceMode, 0x42422u);
        EXPECT_EQ(Text(world.m_szGameName), u"Kestrune");
        EXPECT_EQ(Text(world.m_szAppName), u"Kestrune");
        EXPECT_EQ(std::string(world.m_szAppNameA), "Kestrune");
        EXPECT_EQ(Text(ctx->m_szDataPath), r.expected);
        EXPECT_EQ(ctx->m_nPathPrefixLength, 0);
        // The two trailing arguments land in the state flags: 1 is kept as given, and 0x102 keeps
        // only its low byte, 0x02.
        EXPECT_EQ(world.m_bStateFlag1, 1);
        EXPECT_EQ(world.m_bStateFlag2, 2) << "the low byte of the number";
        EXPECT_EQ(Text(world.GetGameData()->m_szRawFolderPrefix), u"_raw.full.Win32/");
    }
}

// GetWindowTitle copies the given title bounded by the buffer. A null title falls back to the name
// given to SetDataSource, while an empty one stays empty rather than falling back.
TEST(KestruneWorldTest, WindowTitleIsTheApplicationNameBounded) {
    CKestruneWorld world;
    // "Stored" becomes the managed world's name here, which the null case below reads back.
    world.SetDataSource(0x42422, u"Kestrune", u"Stored", u"", 0);
    char16_t title[64];
    EXPECT_EQ(world.GetWindowTitle(u"Kestrune", u"Demo", title, 64), ERR_OK);
    EXPECT_EQ(Text(title), u"Demo");
    world.GetWindowTitle(u"Kestrune", nullptr, title, 64);
    EXPECT_EQ(Text(title), u"Stored") << "null: the managed world's name";
    world.GetWindowTitle(u"Kestrune", u"", title, 64);
    EXPECT_EQ(Text(title), u"");
    // Four units hold three characters and the terminator, so "Demo" comes back as "Dem" and the
    // x's are overwritten.
    char16_t small[4] = {u'x', u'x', u'x', u'x'};
    world.GetWindowTitle(u"Kestrune", u"Demo", small, 4);
    EXPECT_EQ(Text(small), u"Dem");
}

// The external parameters that every archive carries unless a case replaces them; the load tests
// read its brightness of 100 back.
const std::string kExternalText = "[BRIGHTNESS]\nDEFAULT_BRIGHTNESS = 100\n";

// A memory renderer as the game's module, which owns its camera.
template <class Engine>
class CGameRendererOf : public Engine {
public:
    using Engine::Engine;
    // The game's module owns its camera, so the camera goes with the renderer here.
    ~CGameRendererOf() override { delete this->m_pCamera; }
};
// Makes objects and takes any texture by name: enough for the game's charset font.
using CGameRenderer = CGameRendererOf<memrender::CNamedTextureEngine>;

// The factory RegisterGameRenderer stores in the 3D module entry by default; it makes the
// named-texture renderer that takes any picture by name.
CModule* CreateGameRenderer(WorldContext* context) { return new CGameRenderer(context); }
// Decodes its pictures, so that their sides are checked as on screen.
CModule* CreateDecodingRenderer(WorldContext* context) {
    return new CGameRendererOf<memrender::CMemoryEngine>(context);
}

// Registers the 3D module entry with the given factory and validates the platform. Both steps use
// ASSERT, so a failure is reported and ends this helper early.
void RegisterGameRenderer(WorldContext* ctx, ModuleCreateFn create = &CreateGameRenderer) {
    ModuleEntry* entry = RegisterModule(MODULE_3D, ctx);
    ASSERT_NE(entry, nullptr);
    *entry = {&RendererDescriptors[2], create, nullptr};
    ASSERT_EQ(ValidPlatform(2, 2, 0, 1, ctx), ERR_OK);
}

// The charset font the game loads: its file and both page pictures.
const std::string kFontEntries = PackEntry("fonts/charset.bin", TinyCharsetFile()) +
                                 PackEntry("charset.0.png", "picture") + PackEntry("charset.1.png", "picture");
// English and French string tables in the charset font's indexed form, as
// the game's load reads them with its font: page 0 is Latin-1, so these
// texts are their own codes.
std::string StringEntries() {
    // The symbol table comes first, then for each language a main table and a commons table; a
    // language missing either makes the load fail, as StringFaultsEndTheLoad shows. Row 1 of a
    // main table is the window title that GetWindowTitle reads once strings are loaded.
    return PackEntry("strings/_symbols.utf8.indexed.ucs2.raw", Latin1SymbolTable()) +
           PackEntry("strings/_strings.en.utf8.indexed.ucs2.raw", Table({u"English", u"Kestrune title"})) +
           PackEntry("strings/_strings.en.commons.utf8.indexed.ucs2.raw", Table({u"OK"})) +
           PackEntry("strings/_strings.fr.utf8.indexed.ucs2.raw", Table({u"Fran\u00E7ais", u"Titre de Kestrune"})) +
           PackEntry("strings/_strings.fr.commons.utf8.indexed.ucs2.raw", Table({u"D'accord"}));
}

using overlaytest::RawFile;

// Writes v as four bytes, lowest byte first, as the raw files' 32-bit fields are laid out; for
// example U32(141) gives 0x8D followed by three zero bytes.
std::string U32(u32 v) { return {char(v), char(v >> 8), char(v >> 16), char(v >> 24)}; }

// The menus' file: frame border 16, click sound 0, and a commons table of
// 141 rows that all name line 0.
const std::string kMenuDialogRaw =
    RawFile(U32(0x41800000) + std::string("\0\0", 2) + U32(141) + std::string(141 * 4, '\0'));

// One packed entry per name, each holding the placeholder text "picture"; this works only with the
// named-texture renderer, which does not decode what it is given.
std::string Pictures(std::initializer_list<const char*> names) {
    std::string entries;
    for (const char* name : names) entries += PackEntry(name, "picture");
    return entries;
}

// The pictures the menus and the speech bubble load by their default names.
const std::string kMenuPictures =
    Pictures({"dlg_up_left.png", "dlg_up.png", "dlg_up_right.png", "dlg_left.png", "dlg_body.png", "dlg_right.png",
              "dlg_bottom_left.png", "dlg_bottom.png", "dlg_bottom_right.png", "buttons.nav.png",
              "buttons.profiles.png", "buttons.modes.png", "buttons.langs.png", "buttons.social.png",
              "logo_platform.png"});
// The bubble frame uses the same nine-part layout as the menus' frame, plus its arrow.
const std::string kBubblePictures =
    Pictures({"bubble_up_left.png", "bubble_up.png", "bubble_up_right.png", "bubble_left.png", "bubble_body.png",
              "bubble_right.png", "bubble_bottom_left.png", "bubble_bottom.png", "bubble_bottom_right.png",
              "bubble_arrow.png"});
// The particles' sheets for the game's kinds (star and pulse).
const std::string kParticulePictures = Pictures({"star.png", "pulse.png"});
// The hint's dial and marker by their default names.
const std::string kHintPictures = Pictures({"timer.png", "hint.png"});
// The toolbar's pictures where the demo data keeps them, so that the keys fit both.
const std::string kToolbarPictures =
    Pictures({"textures/toolbar_up_left.png", "textures/toolbar_up.png", "textures/toolbar_up_right.png",
              "textures/toolbar_left.png", "textures/toolbar_body.png", "textures/toolbar_right.png",
              "textures/toolbar_bottom_left.png", "textures/toolbar_bottom.png", "textures/toolbar_bottom_right.png",
              "textures/menubar.64x1024.png", "textures/buttons.ingame.png", "textures/buttons.modes.png",
              "textures/switch_front.128x32.png", "textures/switch_back.png"});
// The flashlight's light and the touch mark by their default names.
const std::string kFlashlightPicture = PackEntry("flashlight.png", "picture");
const std::string kTouchPicture = PackEntry("touch.png", "picture");

// The interface pictures and raw files that the load reads after the strings.
const std::string kInterfaceEntries =
    PackEntry("loading_lower_right.png", "picture") + PackEntry("loading_centered.png", "picture") +
    PackEntry("dlg_background.png", "picture") + PackEntry("buttons.slider.png", "picture") + kMenuPictures +
    kBubblePictures + kHintPictures + PackEntry("stars.png", "picture") +
    kParticulePictures + kToolbarPictures + kFlashlightPicture + kTouchPicture +
    PackEntry("_raw.full.Win32/_menu_dialog.raw", kMenuDialogRaw) +
    PackEntry("_raw.full.Win32/_menu_hint.raw", RawFile(U32(5))) +
    PackEntry("_raw.full.Win32/_menu_stars.raw", RawFile(U32(6)));

// The game screens' entries from the overlay kit with its default construction;
// ArchiveWithConstruction builds the same group around a construction of its own.
const std::string kScreenEntries = overlaytest::GameScreenEntries();

// The archive a plain load reads. The order of its groups matters only where a name repeats,
// because the first entry with a given name is the one found.
const std::string kMainArchive = PackEntry("Kestrune.External.ini", kExternalText) + kFontEntries + StringEntries() +
                                 kInterfaceEntries + kScreenEntries;

// The particle index the load requires: an absent key, 0 and 5 all end the load, and the value is
// stored one lower, so 1 becomes 0 and 4 becomes 3.
const std::string kParticuleKey = "[MINI_GAMES]\nON_BUTTON_PARTICULE_INDEX = 1\n";
// The menubar's and the switch front's names carry their sizes.
const std::string kToolbarKeys =
    "[TOOLBAR]\n"
    "DLG_UPPER_LEFT_TEXTURE_FILE_NAME = textures/toolbar_up_left.png\n"
    "DLG_UPPER_TEXTURE_FILE_NAME = textures/toolbar_up.png\n"
    "DLG_UPPER_RIGHT_TEXTURE_FILE_NAME = textures/toolbar_up_right.png\n"
    "DLG_LEFT_TEXTURE_FILE_NAME = textures/toolbar_left.png\n"
    "DLG_BODY_TEXTURE_FILE_NAME = textures/toolbar_body.png\n"
    "DLG_RIGHT_TEXTURE_FILE_NAME = textures/toolbar_right.png\n"
    "DLG_LOWER_LEFT_TEXTURE_FILE_NAME = textures/toolbar_bottom_left.png\n"
    "DLG_LOWER_TEXTURE_FILE_NAME = textures/toolbar_bottom.png\n"
    "DLG_LOWER_RIGHT_TEXTURE_FILE_NAME = textures/toolbar_bottom_right.png\n"
    "[MENUBAR]\nMENUBAR_TEXTURE_FILE_NAME = textures/menubar.64x1024.png\n"
    "BUTTONS_MENU_TEXTURE_1_FILE_NAME = textures/buttons.ingame.png\n"
    "BUTTONS_MENU_TEXTURE_2_FILE_NAME = textures/buttons.modes.png\n"
    "[SWITCH]\nSWITCH_TEXTURE_FRONT_FILE_NAME = textures/switch_front.128x32.png\n"
    "SWITCH_TEXTURE_BACK_FILE_NAME = textures/switch_back.png\n";
// The popup border of 80 is scaled by the horizontal screen ratio, and the menu character width of
// 26.5 by the font ratio, as TheCharsetFontLoadsAfterTheExternalParameters works out for an 800 x
// 600 window.
const std::string kFontKeys = "[MAIN_FONT]\nMAIN_FONT_CHARSET_FILE_PATH = fonts/charset.bin\n"
                              "POPUP_TEXT_SIZE_BORDER = 80\nMENU_FONT_SIZE_WIDTH = 26.5\n";

// Gives a world made outside the fixture what its charset font needs: the
// font keys, a renderer and the math its objects start from.
struct GameFont {
    // Builds the key text in the fixture's order (font keys, the game's own keys, toolbar keys,
    // particle key) and wraps it in static parameters. These parameters read text in place, so a
    // GameFont must outlive every use of its params by the world.
    explicit GameFont(CKestruneWorld& w, const std::string& gameText = "")
        : text(kFontKeys + gameText + kToolbarKeys + kParticuleKey) {
        params = std::make_unique<CParameters_Static>(text.data(), static_cast<u32>(text.size()));
        w.m_pContext->m_pMath = &math;
        // The module entry is filled by hand, and the renderer is made at once, because these
        // worlds go straight to LoadWorld and never run Load, which would otherwise set up the
        // renderer.
        w.m_pContext->m_aModules[MODULE_3D] = {&RendererDescriptors[2], &CreateGameRenderer, nullptr};
        w.m_p3DEngine = new CGameRenderer(w.m_pContext);
    }
    std::string text;
    std::unique_ptr<CParameters_Static> params;
    CMath math;
};

// Each test gets its own temporary data folder, log line list and world. SetUp routes game log
// lines into lines, and TearDown unloads the world and detaches the sink. A test that loads
// several times calls Unload between loads, and TryLoad rebuilds the parameters and the archive on
// each call.
class KestruneLoadTest : public ::testing::Test {
protected:
    // Prepares the world as the shell does, with a main archive in a data
    // folder of its own, and loads it with the window size and the shell's
    // 0xFFFF virtual values.
    Result TryLoad(u16 width, u16 height, const std::string& gameText = "",
                   const std::string& mainArchive = kMainArchive) {
        // The test's own keys come after the font keys, and requiredKeys comes last, so a failure
        // case can empty or replace the particle key without touching the rest.
        gameParams = kFontKeys + gameText + kToolbarKeys + requiredKeys;
        // The parameters read gameParams in place, so both are rebuilt together and kept as
        // members for the life of the load.
        params = std::make_unique<CParameters_Static>(gameParams.data(), static_cast<u32>(gameParams.size()));
        // The archive takes the name the shell uses for the full Win32 data, inside the fixture's
        // own folder.
        const auto pak = dir.Write("Kestrune_full_Win32.pak", mainArchive);
        // The platform is Win32, whose name appears in the archive names and in the raw folder
        // prefix the load looks under.
        world.m_nPlatform = PLATFORM_WIN32;
        world.SetParameters(nullptr, params.get(), nullptr, FromUtf8(pak.string()).c_str(), 0,
                            &PackerFindEntry, nullptr);
        // Uses the factory held in renderer, which the failure table switches to the decoding
        // renderer for its power-of-two case.
        RegisterGameRenderer(world.m_pContext, renderer);
        // The result of LoadOptions is ignored here, because the data folder never holds an
        // options file.
        world.LoadOptions(u"Kestrune", DataPath().c_str(), 0, 0);
        // The result is returned so that failure cases can check it; Load asserts success instead
        // and prints the context's last error.
        return world.Load(nullptr, width, height, 32, 0, 0, 1, 1, DataPath().c_str(), 0xFFFF, 0xFFFF);
    }
    void Load(u16 width, u16 height, const std::string& gameText = "",
              const std::string& mainArchive = kMainArchive) {
        ASSERT_EQ(TryLoad(width, height, gameText, mainArchive), ERR_OK) << ToUtf8(LastError());
    }
    void SetUp() override { SetGameLogSink(&KestruneLoadTest::Record, &lines); }
    // This Unload may follow one the test already made, as in the looping tests, so a second
    // Unload on the same world must be harmless.
    void TearDown() override {
        world.Unload();
        SetGameLogSink(nullptr, nullptr);
    }
    // The sink callback: user is the lines vector handed over in SetUp, and each line is copied
    // into it.
    static void Record(const char16_t* line, void* user) {
        static_cast<std::vector<std::u16string>*>(user)->push_back(line);
    }
    // The first failure line the sink saw, or "".
    std::u16string FirstFailure() const {
        for (const std::u16string& l : lines) {
            // The spaces around " error " keep words that merely contain "error" from matching;
            // lines such as "CBackground error" still match through the text after them.
            if (l.find(u"failed!") != std::u16string::npos || l.find(u" error ") != std::u16string::npos) return l;
        }
        return u"";
    }
    std::u16string LastError() const { return world.m_pContext->m_szLastError; }
    // A grey picture through the engine's own PNG writer.
    std::string Png(u16 width, u16 height) {
        // Three bytes per pixel, all 0x80: a 64 x 64 picture is 12288 bytes before the engine's
        // PNG writer compresses it.
        const std::vector<u8> pixels(std::size_t(width) * height * 3, 0x80);
        C3DTextureRaw writer(world.m_pContext);
        const auto path = dir.Path() / "picture.png";
        // On a failed write the picture is empty, so the archive entry holds nothing and the case
        // that asked for it fails where it reads the picture.
        if (Failed(writer.SavePng(width, height, 24, pixels.data(), FromUtf8(path.string()).c_str(), 0))) return {};
        return vasktest::ReadFileBytes(path);
    }
    // The data folder as a UTF-16 path ending in a slash.
    std::u16string DataPath() const { return FromUtf8(dir.Path().string() + "/"); }

    vasktest::TempDir dir;
    std::vector<std::u16string> lines;  // every game log line of the load
    std::string requiredKeys = kParticuleKey;  // after the test's own keys
    std::string gameParams;  // the parameters read it in place
    std::unique_ptr<CParameters_Static> params;
    // The factory the next TryLoad registers; the failure table sets it again for each case.
    ModuleCreateFn renderer = &CreateGameRenderer;
    CKestruneWorld world;
};

// 800 x 600 against the 1024 x 768 design: 800 / 1024 and 600 / 768 both give 0.78125, and since
// the window is no larger than the design nothing is scaled.
TEST_F(KestruneLoadTest, WindowNoLargerThanTheDesignKeepsItsSizeAndGetsRatios) {
    Load(800, 600);
    const WorldContext* ctx = world.m_pContext;
    const GameData* data = world.GetGameData();
    EXPECT_EQ(ctx->m_bTexturePowerOfTwo, 1);
    EXPECT_EQ(data->m_fVirtualWidth, 1024.0f);
    EXPECT_EQ(data->m_fVirtualHeight, 768.0f);
    EXPECT_EQ(data->m_fScreenRatioX, 0.78125f);
    EXPECT_EQ(data->m_fScreenRatioY, 0.78125f);
    EXPECT_EQ(ctx->m_nVirtualWidth, 800) << "the virtual size is the window's";
    EXPECT_EQ(ctx->m_nRealWidth, 800);
    EXPECT_EQ(ctx->m_vScale[0], 1.0f);
    ASSERT_NE(world.m_pTimerFactor, nullptr);
    EXPECT_GT(world.m_pTimerFactor->m_nFrequency, 0) << "the frame timer was started";
}

// A 1280 x 960 window works on the 1024 x 768 design: the ratios stay at 1, and the picture is
// scaled by 1280 / 1024 = 1.25 to fill the window.
TEST_F(KestruneLoadTest, WindowLargerThanTheDesignWorksOnTheDesignSize) {
    Load(1280, 960, "[CAMERA]\nDEFAULT_WIDTH = 1024.0\nDEFAULT_HEIGHT = 768.0\n");
    const WorldContext* ctx = world.m_pContext;
    const GameData* data = world.GetGameData();
    EXPECT_EQ(data->m_fScreenRatioX, 1.0f);
    EXPECT_EQ(data->m_fScreenRatioY, 1.0f);
    EXPECT_EQ(ctx->m_nVirtualWidth, 1024);
    EXPECT_EQ(ctx->m_nVirtualHeight, 768);
    EXPECT_EQ(ctx->m_nRealWidth, 1280);
    EXPECT_EQ(ctx->m_nRealHeight, 960);
    EXPECT_EQ(ctx->m_vScale[0], 1.25f);
}

// A window of 1024 x 800 is larger in height only. The design size keeps its fraction in the game
// data but is truncated in the context, and the 768-line picture sits between bars, (800 - 768) /
// 2 = 16 lines from the top.
TEST_F(KestruneLoadTest, LargerInOneDirectionIsLarger) {
    Load(1024, 800, "[CAMERA]\nDEFAULT_WIDTH = 1024.7\nDEFAULT_HEIGHT = 768.9\n");
    const WorldContext* ctx = world.m_pContext;
    EXPECT_EQ(world.GetGameData()->m_fVirtualWidth, 1024.7f);
    EXPECT_EQ(ctx->m_nVirtualWidth, 1024) << "the design size truncated";
    EXPECT_EQ(ctx->m_nVirtualHeight, 768);
    // the picture keeps the design's aspect between bars in the taller window
    EXPECT_EQ(ctx->m_nRealWidth, 1024);
    EXPECT_EQ(ctx->m_nRealHeight, 768);
    EXPECT_EQ(ClientHeightOf(ctx), 800);
    EXPECT_EQ(ctx->m_nPictureTop, 16);
}

// A design width of 0 and a height of -5 cannot be used, so the window's 800 x 600 becomes both
// the virtual and the real size.
TEST_F(KestruneLoadTest, UnusableDesignSizeKeepsTheWindowSize) {
    Load(800, 600, "[CAMERA]\nDEFAULT_WIDTH = 0\nDEFAULT_HEIGHT = -5\n");
    const WorldContext* ctx = world.m_pContext;
    EXPECT_EQ(ctx->m_nVirtualWidth, 800);
    EXPECT_EQ(ctx->m_nRealWidth, 800);
    EXPECT_EQ(ctx->m_nRealHeight, 600);
}

// With no external archive in the folder, the external parameters come from the main archive's
// copy, with its brightness of 100.
TEST_F(KestruneLoadTest, ExternalParametersFromTheMainArchiveWithoutAnExternalOne) {
    Load(800, 600);
    ASSERT_NE(world.m_pExternalParam, nullptr);
    EXPECT_EQ(world.m_ExternalPacker.m_pFile, nullptr) << "the demo data has no external archive";
    EXPECT_EQ(world.m_pExternalParam->GetInt(u"BRIGHTNESS", u"DEFAULT_BRIGHTNESS", -1), 100);
}

TEST_F(KestruneLoadTest, ExternalParametersFromTheExternalArchiveNamedAfterAppAndPlatform) {
    // An open external archive is the only place the languages are looked for.
    dir.Write("Kestrune_external_Win32.pak",
              PackEntry("Kestrune.External.ini", "[BRIGHTNESS]\nDEFAULT_BRIGHTNESS = 40\n"));
    // An external archive holding only the ini is open, so the strings are looked for in it alone,
    // are not found, and the load fails.
    EXPECT_EQ(TryLoad(800, 600), ERR_FAIL);
    world.Unload();
    // The external archive now carries the strings too, and its brightness of 40 wins over the
    // main archive's 100.
    dir.Write("Kestrune_external_Win32.pak",
              PackEntry("Kestrune.External.ini", "[BRIGHTNESS]\nDEFAULT_BRIGHTNESS = 40\n") + StringEntries());
    Load(800, 600);
    EXPECT_NE(world.m_ExternalPacker.m_pFile, nullptr);
    ASSERT_NE(world.m_pExternalParam, nullptr);
    EXPECT_EQ(world.m_pExternalParam->GetInt(u"BRIGHTNESS", u"DEFAULT_BRIGHTNESS", -1), 40);
}

// The main archive holds the external text only under another name, so the load stops at its first
// step, before any manager is made.
TEST_F(KestruneLoadTest, WithoutExternalParametersTheLoadFails) {
    EXPECT_EQ(TryLoad(800, 600, "", PackEntry("other.ini", kExternalText)), ERR_FAIL);
    EXPECT_EQ(world.m_pBrightnessManager, nullptr) << "the load stopped at its first step";
}

// The charset font (type 2) loads with both of its page pictures, and its sizes follow the screen
// ratio of 0.78125.
TEST_F(KestruneLoadTest, TheCharsetFontLoadsAfterTheExternalParameters) {
    Load(800, 600);
    EXPECT_EQ(world.m_nFontType, 2u);
    ASSERT_NE(world.m_pFont, nullptr);
    EXPECT_NE(world.m_pFont->GetTexture(1), nullptr);
    // 800 x 600 of 1024 x 768: the border follows the width, sizes the font ratio.
    const f32 fontRatio = world.GetGameData()->m_fFontRatio;
    // (1 - 0.78125) x 0.33 = 0.0721875, and adding 0.78125 gives a font ratio of 0.8534375: the
    // font shrinks only a third as much as the screen does.
    EXPECT_FLOAT_EQ(fontRatio, (1.0f - 0.78125f) * 0.33f + 0.78125f);
    EXPECT_EQ(world.m_nPopupTextBorder, 62) << "80 x 0.78125, truncated";
    EXPECT_FLOAT_EQ(world.m_MenuTextStyle.m_fCharWidth, 26.5f * fontRatio);
    // None of the keys sets 30, so the menu height and the game width of 30 come from the load
    // itself, scaled by the same ratio.
    EXPECT_FLOAT_EQ(world.m_MenuTextStyle.m_fCharHeight, 30.0f * fontRatio);
    EXPECT_FLOAT_EQ(world.m_GameTextStyle.m_fCharWidth, 30.0f * fontRatio);
    EXPECT_EQ(world.m_GameTextStyle.m_nColor, 0xFFFFFFFFu);
}

// An archive holding only the external parameters has no charset file, so the load fails at the
// font, before the brightness manager.
TEST_F(KestruneLoadTest, WithoutItsFontTheLoadFails) {
    EXPECT_EQ(TryLoad(800, 600, "", PackEntry("Kestrune.External.ini", kExternalText)), ERR_FAIL);
    EXPECT_EQ(world.m_pBrightnessManager, nullptr) << "the load stopped at the font";
}

// No brightness has been chosen, so both the world and its manager take the 100 from the external
// parameters.
TEST_F(KestruneLoadTest, BrightnessComesFromTheExternalParametersUntilChosen) {
    Load(800, 600);
    ASSERT_NE(world.m_pBrightnessManager, nullptr);
    EXPECT_EQ(world.m_nBrightness, 100);
    EXPECT_EQ(world.m_pBrightnessManager->m_nBrightness, 100);
}

// A chosen brightness (30) beats the ini's 200. The unchosen value 0xFFFF takes the ini's value
// bounded to 0..255: -1 becomes 0 and 70000 becomes 255.
TEST_F(KestruneLoadTest, AChosenBrightnessStaysAndWildDefaultsAreBounded) {
    struct Row {
        const char* label;
        u16 chosen;
        std::string value;
        u16 expected;
    };
    const Row rows[] = {
        {"chosen", 30, "200", 30},
        {"negative default", 0xFFFF, "-1", 0},
        {"large default", 0xFFFF, "70000", 255},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.label);
        // Each row builds a fresh world and calls LoadWorld without Load, so GameFont provides the
        // parameters, math and renderer, and SetupPaths replaces LoadOptions.
        CKestruneWorld w;
        w.m_nPlatform = PLATFORM_WIN32;
        w.m_nBrightness = r.chosen;
        // The archive is written under the row's label, so each row reads its own brightness text.
        const auto pak = dir.Write(std::string(r.label) + ".pak",
                                   PackEntry("Kestrune.External.ini",
                                             "[BRIGHTNESS]\nDEFAULT_BRIGHTNESS = " + r.value + "\n") +
                                       kFontEntries + StringEntries() + kInterfaceEntries + kScreenEntries);
        GameFont font(w);
        w.SetParameters(nullptr, font.params.get(), nullptr, FromUtf8(pak.string()).c_str(), 0, &PackerFindEntry,
                        nullptr);
        w.SetupPaths(u"Kestrune", DataPath().c_str(), 0, 0);
        EXPECT_EQ(w.LoadWorld(0), ERR_OK);
        EXPECT_EQ(w.m_nBrightness, r.expected);
        ASSERT_NE(w.m_pBrightnessManager, nullptr);
        EXPECT_EQ(w.m_pBrightnessManager->m_nBrightness, r.expected);
        w.Unload();
    }
}

// Records the world events the game raises.
std::vector<std::pair<u32, uintptr_t>> g_Events;
// Records the pair and returns 0 for every event.
u32 RecordEvent(u32 event, uintptr_t value) {
    g_Events.emplace_back(event, value);
    return 0;
}

// The strings follow the system locale when no language is chosen: French gives the French title,
// and English or a language missing from the data gives the English one. A chosen language 0 beats
// the French locale and gives English.
TEST_F(KestruneLoadTest, StringsLoadInTheSystemLanguageAndRetitleTheWindow) {
    const struct {
        const char* locale;
        u32 chosen;
        const char16_t* title;
    } cases[] = {
        {"fr_FR.UTF-8", LANGUAGE_NONE, u"Titre de Kestrune"},
        {"en_US.UTF-8", LANGUAGE_NONE, u"Kestrune title"},
        {"de_DE.UTF-8", LANGUAGE_NONE, u"Kestrune title"},  // not in the data: English
        {"fr_FR.UTF-8", 0, u"Kestrune title"},              // the player's choice wins
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.locale);
        ScopedLocale locale(c.locale);
        CKestruneWorld w;
        w.m_nPlatform = PLATFORM_WIN32;
        w.m_nLanguage = c.chosen;
        w.m_pfnEventCallback = &RecordEvent;
        // A fake window handle; the event raised after the strings carries it as its value.
        w.m_pContext->m_hWnd = reinterpret_cast<HWND>(uintptr_t(0x1234));
        g_Events.clear();
        const auto pak = dir.Write("strings.pak", kMainArchive);
        GameFont font(w);
        w.SetParameters(nullptr, font.params.get(), nullptr, FromUtf8(pak.string()).c_str(), 0, &PackerFindEntry,
                        nullptr);
        w.SetupPaths(u"Kestrune", DataPath().c_str(), 0, 0);
        char16_t title[64];
        // Before any strings are loaded, the title is the application name passed in.
        w.GetWindowTitle(u"Kestrune", u"Kestrune", title, 64);
        EXPECT_EQ(Text(title), u"Kestrune") << "before the strings: the application name";
        ASSERT_EQ(w.LoadWorld(0), ERR_OK);
        ASSERT_NE(w.m_pStringsManager, nullptr);
        // Two languages are available, because the archive holds the English and French tables.
        EXPECT_EQ(w.m_pStringsManager->m_nAvailableCount, 2u);
        // Loading the strings raises exactly one event, 21, with the window handle as its value;
        // the language reload test expects the same event, which it reads as the window's retitle.
        EXPECT_EQ(g_Events, (std::vector<std::pair<u32, uintptr_t>>{{21, 0x1234}}));
        EXPECT_EQ(w.GetWindowTitle(u"Kestrune", u"", title, 64), ERR_OK);
        EXPECT_EQ(Text(title), c.title);
        char16_t small[5];
        // A five-unit buffer keeps four characters of the title and the terminator.
        w.GetWindowTitle(u"Kestrune", u"", small, 5);
        EXPECT_EQ(Text(small), std::u16string(c.title).substr(0, 4));
        // Loading the language again lets the charset pages of other scripts go.
        ASSERT_NE(w.m_pFont, nullptr);
        C3DTexture* japanese = w.m_pFont->GetTexture(1);
        ASSERT_NE(japanese, nullptr);
        japanese->m_nWidth = 16;  // as if Japanese had been shown
        // Reloading with no language named keeps the same language while letting the enlarged
        // second page go.
        ASSERT_EQ(w.LoadStringsFolder(LANGUAGE_NONE), ERR_OK);
        EXPECT_FALSE(japanese->IsCreated());
        w.Unload();
        EXPECT_EQ(w.m_pStringsManager, nullptr);
    }
}

// Each case removes or damages one part of the strings, and LoadWorld must fail: no strings at
// all, no symbol table, only the tables without "indexed" in their names, a language without its
// commons, and a main table cut to 14 bytes.
TEST_F(KestruneLoadTest, StringFaultsEndTheLoad) {
    ScopedLocale locale("en_US.UTF-8");
    const std::string external = PackEntry("Kestrune.External.ini", kExternalText) + kFontEntries;
    const std::string symbols = PackEntry("strings/_symbols.utf8.indexed.ucs2.raw", Latin1SymbolTable());
    const std::string english = PackEntry("strings/_strings.en.utf8.indexed.ucs2.raw", Table({u"English", u"Title"}));
    const std::string commons = PackEntry("strings/_strings.en.commons.utf8.indexed.ucs2.raw", Table({u"OK"}));
    const struct {
        const char* label;
        std::string archive;
    } cases[] = {
        {"no strings at all", external},
        {"no symbol table", external + english + commons},
        {"only the plain tables", external + symbols +
                                      PackEntry("strings/_strings.en.utf8.ucs2.raw", Table({u"English", u"Title"})) +
                                      PackEntry("strings/_strings.en.commons.utf8.ucs2.raw", Table({u"OK"}))},
        {"a language without its commons", external + symbols + english},
        {"a damaged table",
         external + symbols +
             PackEntry("strings/_strings.en.utf8.indexed.ucs2.raw", Table({u"E", u"T"}).substr(0, 14)) + commons},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        CKestruneWorld w;
        w.m_nPlatform = PLATFORM_WIN32;
        const auto pak = dir.Write("bad.pak", c.archive);
        GameFont font(w);
        w.SetParameters(nullptr, font.params.get(), nullptr, FromUtf8(pak.string()).c_str(), 0, &PackerFindEntry,
                        nullptr);
        w.SetupPaths(u"Kestrune", DataPath().c_str(), 0, 0);
        EXPECT_EQ(w.LoadWorld(0), ERR_FAIL);
        w.Unload();
    }
}

// The picture keys of the demo data, with the textures/ folder the demo archive keeps them under,
// for the audio test that loads over the demo data.
const std::string kDemoPictureKeys =
    "[LOADING]\nLOADING_SMALL_TEXTURE_FILE_NAME = textures/loading_lower_right.png\n"
    "LOADING_BIG_TEXTURE_FILE_NAME = textures/loading_centered.png\n"
    "BACKGROUND_TEXTURE_FILE_NAME = textures/dlg_background.png\n"
    "[MENU_DIALOG]\nBUTTONS_SLIDER_TEXTURE_FILE_NAME = textures/buttons.slider.png\n"
    "DLG_UPPER_LEFT_TEXTURE_FILE_NAME = textures/dlg_up_left.png\nDLG_UPPER_TEXTURE_FILE_NAME = textures/dlg_up.png\n"
    "DLG_UPPER_RIGHT_TEXTURE_FILE_NAME = textures/dlg_up_right.png\nDLG_LEFT_TEXTURE_FILE_NAME = textures/dlg_left.png\n"
    "DLG_BODY_TEXTURE_FILE_NAME = textures/dlg_body.png\nDLG_RIGHT_TEXTURE_FILE_NAME = textures/dlg_right.png\n"
    "DLG_LOWER_LEFT_TEXTURE_FILE_NAME = textures/dlg_bottom_left.png\n"
    "DLG_LOWER_TEXTURE_FILE_NAME = textures/dlg_bottom.png\n"
    "DLG_LOWER_RIGHT_TEXTURE_FILE_NAME = textures/dlg_bottom_right.png\n"
    "BUTTONS_NAV_TEXTURE_FILE_NAME = textures/buttons.nav.png\n"
    "BUTTONS_PROFILES_TEXTURE_FILE_NAME = textures/buttons.profiles.png\n"
    "BUTTONS_MODES_TEXTURE_FILE_NAME = textures/buttons.modes.png\n"
    "BUTTONS_LANGS_TEXTURE_FILE_NAME = textures/buttons.langs.png\n"
    "BUTTONS_SOCIAL_TEXTURE_FILE_NAME = textures/buttons.social.png\n"
    "[MORE_GAMES]\nPLATFORM_TEXTURE_FILE_NAME_WIN32 = textures/logo_platform.256x64.png\n"
    "[BUBBLE_TEXT]\nDLG_UPPER_LEFT_TEXTURE_FILE_NAME = textures/bubble_up_left.png\n"
    "DLG_UPPER_TEXTURE_FILE_NAME = textures/bubble_up.png\nDLG_UPPER_RIGHT_TEXTURE_FILE_NAME = textures/bubble_up_right.png\n"
    "DLG_LEFT_TEXTURE_FILE_NAME = textures/bubble_left.png\nDLG_BODY_TEXTURE_FILE_NAME = textures/bubble_body.png\n"
    "DLG_RIGHT_TEXTURE_FILE_NAME = textures/bubble_right.png\n"
    "DLG_LOWER_LEFT_TEXTURE_FILE_NAME = textures/bubble_bottom_left.png\n"
    "DLG_LOWER_TEXTURE_FILE_NAME = textures/bubble_bottom.png\n"
    "DLG_LOWER_RIGHT_TEXTURE_FILE_NAME = textures/bubble_bottom_right.png\n"
    "BUBBLE_ARROW_DEFAULT_TEXTURE_FILE_NAME = textures/bubble_arrow.png\n"
    "[PARTICULES]\nSTAR_TEXTURE_FILE_NAME = textures/star.png\nPULSE_TEXTURE_FILE_NAME = textures/pulse.png\n"
    "[HINT]\nTIMER_TEXTURE_FILE_NAME = textures/timer.png\nHINT_TEXTURE_FILE_NAME = textures/hint.png\n"
    "[STARS]\nSTARS_TEXTURE_FILE_NAME = textures/stars.png\n"
    "[FLASHLIGHT]\nFLASHLIGHT_TEXTURE_FILE_NAME = textures/flashlight.png\n"
    "[TOUCH_SCREEN]\nTOUCH_TEXTURE_FILE_NAME = textures/touch.png\n";

// Sounds and music load over the demo data. With the demo track the music plays and the load
// completes; with a missing track LoadWorld fails with "Missing music file" before the strings
// manager is made.
TEST(KestruneAudioTest, SoundsAndMusicLoadOnTheDemoData) {
    const struct {
        const char* label;
        std::string game;
        Result result;
    } cases[] = {
        {"the demo music", "[MUSIC]\nMUSIC_FILE_NAME = sounds/music_loop.wav\n", ERR_OK},
        {"a missing track", "[MUSIC]\nMUSIC_FILE_NAME = sounds/none.wav\n", ERR_FAIL},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        ScopedLocale locale("en_US.UTF-8");
        CKestruneWorld w;
        auto* engine = new CAudioEngineDX81(w.m_pContext);
        engine->m_pfnCreateDevice = &DirectSoundCreatePulled;
        // The engine is loaded before the world's own load, with device creation going through
        // DirectSoundCreatePulled.
        w.m_pAudioEngine = engine;  // the world unloads and deletes it
        ASSERT_EQ(engine->Load(nullptr), ERR_OK);
        // The demo font's and pictures' keys, as data/params/game.ini gives them.
        GameFont font(w, "MAIN_FONT_CHARSET_TEXTURE_PATH = fonts/charset.%d.png\n" + c.game + kDemoPictureKeys);
        w.m_nPlatform = PLATFORM_WIN32;
        w.SetParameters(nullptr, font.params.get(), nullptr, FromUtf8(VASK_DEMO_DATA_DIR "Kestrune_full_Win32.pak").c_str(), 0,
                        &PackerFindEntry, nullptr);
        w.SetupPaths(u"Kestrune", FromUtf8(VASK_DEMO_DATA_DIR).c_str(), 0, 0);
        // The volumes are set before the managers are made, and the managers take them: 0.5 for
        // sounds and 0.25 for music.
        w.m_fSoundVolume = 0.5f;
        w.m_fMusicVolume = 0.25f;
        // LoadSoundsManager is called on its own first; the sounds manager it makes is still there
        // after a failed LoadWorld, as the checks below show.
        ASSERT_EQ(w.LoadSoundsManager(), ERR_OK);
        EXPECT_EQ(w.LoadWorld(0), c.result);
        ASSERT_NE(w.m_pSoundsManager, nullptr);
        EXPECT_EQ(w.m_pSoundsManager->m_nCount, 15u) << "the demo sound list";
        EXPECT_EQ(w.m_pSoundsManager->m_fVolume, 0.5f);
        ASSERT_NE(w.m_pMusicManager, nullptr);
        if (c.result == ERR_OK) {
            EXPECT_EQ(w.m_pMusicManager->m_fVolume, 0.25f);
            EXPECT_TRUE(w.m_pMusicManager->m_pMusic->IsPlaying());
            EXPECT_NE(w.m_pStringsManager, nullptr);
        } else {
            EXPECT_EQ(Text(w.m_pContext->m_szLastError), u"Missing music file");
            EXPECT_EQ(w.m_pStringsManager, nullptr) << "the load ended at the music";
        }
        // Unload frees both managers, whether the load completed or ended at the music.
        EXPECT_EQ(w.Unload(), ERR_OK);
        EXPECT_EQ(w.m_pSoundsManager, nullptr);
        EXPECT_EQ(w.m_pMusicManager, nullptr);
    }
}

// LoadStringsManager alone gives an empty table, and the title comes from row 1 only. With no
// rows, or with row 0 alone, the title is the missing-string text; once row 1 exists, the title is
// that row.
TEST(KestruneWorldTest, TitleOfATableWithoutString1) {
    CKestruneWorld world;
    ASSERT_EQ(world.LoadStringsManager(), ERR_OK);
    char16_t title[64];
    world.GetWindowTitle(u"Kestrune", u"App", title, 64);
    EXPECT_EQ(Text(title), u"MISSING GAME STRING !!!");
    world.m_pStringsManager->m_pTable->Insert(u"zero", -1);
    world.GetWindowTitle(u"Kestrune", u"App", title, 64);
    EXPECT_EQ(Text(title), u"MISSING GAME STRING !!!");
    world.m_pStringsManager->m_pTable->Insert(u"one", -1);
    world.GetWindowTitle(u"Kestrune", u"App", title, 64);
    EXPECT_EQ(Text(title), u"one");
    world.Unload();
}

// No 3D module is registered, so Load fails, and Unload still succeeds on the half-built world.
TEST(KestruneWorldTest, LoadFailsWithoutRenderer) {
    CKestruneWorld world;
    EXPECT_EQ(world.Load(nullptr, 800, 600, 32, 0, 0, 1, 1, u"", 0xFFFF, 0xFFFF), ERR_FAIL);
    EXPECT_EQ(world.Unload(), ERR_OK);
}

// Messages reach the managed world: a key press counts one pressed key and a left press stores the
// mouse position. In full screen, losing activation closes the display, and the renderer's refusal
// comes back as ERR_FAIL.
TEST(KestruneWorldTest, MessagesPassTheManagedWorldAndItsFailure) {
    CKestruneWorld world;
    CRecordingRenderer* renderer = InstallRenderer(world);
    WorldContext* ctx = world.m_pContext;
    ctx->m_nVirtualWidth = 1024;
    ctx->m_nVirtualHeight = 768;
    EXPECT_EQ(world.OnMessage(Msg(WM_KEYDOWN, 'A')), ERR_OK);
    EXPECT_EQ(ctx->m_nKeyPressedCount, 1);
    EXPECT_EQ(world.OnMessage(Msg(WM_LBUTTONDOWN, 0, Point(10, 20))), ERR_OK);
    EXPECT_EQ(ctx->m_vMousePos[0], 10.0f);

    ctx->m_bFullScreen = 1;
    renderer->failCloseDisplay = true;
    EXPECT_EQ(world.OnMessage(Msg(WM_ACTIVATE, WA_INACTIVE)), ERR_FAIL);
}

// Update multiplies the frame ratio by the speed factor, 1.0 x 3.0 = 3.0, and clears the
// ignore-input flag; Draw succeeds even with nothing loaded.
TEST(KestruneWorldTest, UpdateRunsTheManagedUpdateAndDrawDrawsNothingYet) {
    CKestruneWorld world;
    world.m_pContext->m_bHasFocus = 1;
    world.m_fSpeedFactor = 3.0f;
    world.m_bIgnoreInput = 1;
    world.m_pContext->m_fFrameRatio = 1.0;
    EXPECT_EQ(world.Update(), ERR_OK);
    EXPECT_DOUBLE_EQ(world.m_pContext->m_fFrameRatio, 3.0);
    EXPECT_EQ(world.m_bIgnoreInput, 0);
    EXPECT_EQ(world.Draw(), ERR_OK);
}

// Drops an entry from an archive built with PackEntry.
std::string Without(const std::string& name) {
    const std::string kept[] = {
        PackEntry("Kestrune.External.ini", kExternalText), kFontEntries, StringEntries(),
        PackEntry("loading_lower_right.png", "picture"), PackEntry("loading_centered.png", "picture"),
        PackEntry("dlg_background.png", "picture"), PackEntry("buttons.slider.png", "picture"), kMenuPictures, kBubblePictures,
        kHintPictures, PackEntry("stars.png", "picture"),
        PackEntry("_raw.full.Win32/_menu_dialog.raw", kMenuDialogRaw),
        PackEntry("_raw.full.Win32/_menu_hint.raw", RawFile(U32(5))),
        PackEntry("_raw.full.Win32/_menu_stars.raw", RawFile(U32(6))), kScreenEntries,
        kParticulePictures, kToolbarPictures, kFlashlightPicture, kTouchPicture};
    const char* names[] = {"Kestrune.External.ini", "fonts",           "strings",
                           "loading_lower_right.png", "loading_centered.png", "dlg_background.png",
                           "buttons.slider.png",      "menu pictures",        "bubble pictures",      "hint pictures",        "stars.png",
                           "_menu_dialog.raw",        "_menu_hint.raw",       "_menu_stars.raw",      "screens",
                           "particle pictures", "toolbar pictures", "flashlight.png", "touch.png"};
    std::string archive;
    for (size_t i = 0; i < std::size(kept); ++i) {
        // The whole group is dropped, so "hint pictures" removes both the dial and the marker.
        if (name != names[i]) archive += kept[i];
    }
    return archive;
}

// Each case changes one input of the full load and expects ERR_FAIL, a last error containing its
// error text, a first failure line containing its line text and, if given, its error code. Each
// case also expects a teardown that frees every object and saves nothing.
TEST_F(KestruneLoadTest, RemovedOrInvalidInputsEndTheLoadNamingWhatIsMissingAndFreeEverything) {
    const std::u16string kMissingDialog = u"\"_raw.full.Win32/_menu_dialog.raw\" is missing";
    const struct {
        const char* label;
        std::string archive;    // empty: the full archive
        std::string external;   // an external archive, when not empty
        std::string gameText;
        std::string required;   // the particle key, or what replaces it
        std::u16string error;   // a part of the error text
        std::u16string line;    // a part of the first failure line
        bool decodes = false;   // pictures decoded rather than taken by name
        Result code = ERR_OK;   // the context's last error, when not ERR_OK
    } cases[] = {
        {"external ini only in the main archive while an external one is open", "",
         PackEntry("readme.txt", "x") + StringEntries(), "", kParticuleKey, u"Missing file: Kestrune.External.ini",
         u"\"Kestrune.External.ini\" is missing"},
        {"a charset page that is not a power of two",
         PackEntry("Kestrune.External.ini", kExternalText) + PackEntry("fonts/charset.bin", TinyCharsetFile()) +
             PackEntry("charset.0.png", Png(64, 64)) + PackEntry("charset.1.png", Png(100, 64)) + StringEntries() +
             kInterfaceEntries,
         "", "", kParticuleKey, u"A picture of MAIN_FONT is not a power of two in size", u"LoadFont error", true, ERR_NOT_POW2},
        {"no background picture", Without("dlg_background.png"), "", "", kParticuleKey,
         u"Missing file: dlg_background.png", u"CBackground error"},
        {"no loading indicator", Without("loading_centered.png"), "", "", kParticuleKey,
         u"Missing file: loading_centered.png", u"CBackground error"},
        {"a named logo without picture", "", "",
         "[LOGOS_INTRO]\nLOGO_TEXTURE_002_WIN32 = *studio\nLOGO_TEXTURE_studio = logo_studio.png\n", kParticuleKey,
         u"Missing file: logo_studio.png", u"CBackground error"},
        {"a named logo without file name", "", "", "[LOGOS_INTRO]\nLOGO_TEXTURE_001_WIN32 = studio\n", kParticuleKey,
         u"LOGO_TEXTURE_studio", u"CBackground error"},
        {"no menu dialog file", Without("_menu_dialog.raw"), "", "", kParticuleKey, u"_menu_dialog.raw",
         kMissingDialog},
        {"no hint sound file", Without("_menu_hint.raw"), "", "", kParticuleKey, u"_menu_hint.raw",
         u"\"_raw.full.Win32/_menu_hint.raw\" is missing"},
        {"no stars sound file", Without("_menu_stars.raw"), "", "", kParticuleKey, u"_menu_stars.raw",
         u"\"_raw.full.Win32/_menu_stars.raw\" is missing"},
        {"no pictures for the hint", Without("hint pictures"), "", "", kParticuleKey, u"Missing file: timer.png",
         u"CHint error"},
        {"no star picture", Without("stars.png"), "", "", kParticuleKey, u"Missing file: stars.png",
         u"CStars error"},
        {"no frame pictures for the menus", Without("menu pictures"), "", "", kParticuleKey,
         u"Missing file: dlg_up_left.png", u"CMenuDialog error"},
        {"no pictures for the speech bubble", Without("bubble pictures"), "", "", kParticuleKey,
         u"Missing file: bubble_up_left.png", u"CBubbleText error"},
        {"a menu dialog file without the commons table",
         Without("_menu_dialog.raw") +
             PackEntry("_raw.full.Win32/_menu_dialog.raw", RawFile(U32(0x41800000) + std::string("\0\0", 2))),
         "", "", kParticuleKey, u"The commons line count changed,\na new construction must be made", u""},
        {"no slider picture for the menus", Without("buttons.slider.png"), "", "", kParticuleKey,
         u"Missing file: buttons.slider.png", u"CMenuDialog error"},
        {"no star sheet for the particles", Without("particle pictures") + PackEntry("pulse.png", "picture"), "", "",
         kParticuleKey, u"Missing file: star.png", u"CParticules error"},
        {"no pulse sheet for the particles", Without("particle pictures") + PackEntry("star.png", "picture"), "", "",
         kParticuleKey, u"Missing file: pulse.png", u"CParticules error"},
        {"no pictures for the toolbar", Without("toolbar pictures"), "", "", kParticuleKey,
         u"Missing file: textures/menubar.64x1024.png", u"CToolbar error"},
        {"no picture for the flashlight", Without("flashlight.png"), "", "", kParticuleKey,
         u"Missing file: flashlight.png", u"CFlashlight error"},
        {"no picture for the touch feedback", Without("touch.png"), "", "", kParticuleKey,
         u"Missing file: touch.png", u"CTouchScreen error"},
        {"particle index absent", "", "", "", "", u"ON_BUTTON_PARTICULE_INDEX", u"ON_BUTTON_PARTICULE_INDEX invalid"},
        {"particle index 0", "", "", "", "[MINI_GAMES]\nON_BUTTON_PARTICULE_INDEX = 0\n", u"ON_BUTTON_PARTICULE_INDEX",
         u"ON_BUTTON_PARTICULE_INDEX invalid"},
        {"particle index 5", "", "", "", "[MINI_GAMES]\nON_BUTTON_PARTICULE_INDEX = 5\n", u"ON_BUTTON_PARTICULE_INDEX",
         u"ON_BUTTON_PARTICULE_INDEX invalid"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        lines.clear();
        // An external archive from an earlier case would change where the load looks, so it is
        // removed first and written again only when the case gives one.
        std::filesystem::remove(dir.Path() / "Kestrune_external_Win32.pak");
        if (!c.external.empty()) dir.Write("Kestrune_external_Win32.pak", c.external);
        requiredKeys = c.required;
        renderer = c.decodes ? &CreateDecodingRenderer : &CreateGameRenderer;
        EXPECT_EQ(TryLoad(800, 600, c.gameText, c.archive.empty() ? kMainArchive : c.archive), ERR_FAIL);
        const std::u16string error = Text(world.m_pContext->m_szLastError);
        EXPECT_NE(error.find(c.error), std::u16string::npos) << ToUtf8(error);
        // FirstFailure gives "" when no line failed; its find of an empty line text still gives 0,
        // so such cases pass on this check.
        EXPECT_NE(FirstFailure().find(c.line), std::u16string::npos) << ToUtf8(FirstFailure());
        if (c.code != ERR_OK) {
            EXPECT_EQ(world.m_pContext->m_nLastError, c.code);
        }
        EXPECT_FALSE(world.IsLoadCompleted());
        // Any result below 1 is accepted here; what matters is that every object below is freed.
        EXPECT_LT(world.Unload(), 1) << "the teardown runs to its end";
        EXPECT_EQ(world.m_pBackground, nullptr);
        EXPECT_EQ(world.m_pMenuDialog, nullptr);
        EXPECT_EQ(world.m_pHint, nullptr);
        EXPECT_EQ(world.m_pPopupTuto, nullptr);
        EXPECT_EQ(world.GetGameData()->m_pMoreGamesParams, nullptr);
        EXPECT_EQ(world.m_pStringsManager, nullptr) << "the managed world's unload ran too";
        // The data folder must hold no .sav file after the failed load.
        for (const auto& entry : std::filesystem::directory_iterator(dir.Path())) {
            EXPECT_NE(entry.path().extension(), ".sav") << "nothing saved after a failed load";
        }
    }
}

// With no logos, the load ends in the fade to the main menu with dialog 0 open and no command. The
// menus, hint, stars, touch mark, flashlight, credits and outro exist, and no web scoring client
// is made.
TEST_F(KestruneLoadTest, ACompletedLoadBuildsEveryObjectAndOpensTheMainDialog) {
    Load(800, 600);
    EXPECT_TRUE(world.IsLoadCompleted());
    EXPECT_EQ(world.m_nGameState, GameState::GAME_STATE_FADE_TO_MENU) << "no intro logos";
    ASSERT_NE(world.m_pMenuDialog, nullptr);
    EXPECT_EQ(world.m_pMenuDialog->m_nDialog, 0);
    EXPECT_EQ(world.m_pMenuDialog->m_nCommand, -1);
    // For 800 x 600 this is 16 x 0.78125 = 12.5.
    EXPECT_EQ(world.m_pMenuDialog->m_fFrameBorder, 16.0f * world.GetGameData()->m_fScreenRatio)
        << "read from the menu dialog file, scaled to the screen";
    EXPECT_NE(world.m_pMenuDialog->m_pSliderObject, nullptr) << "the manager's Init ran";
    // The hint and stars take the numbers 5 and 6 written in their raw files.
    EXPECT_EQ(world.m_pHint->m_nSound, 5);
    EXPECT_EQ(world.m_pStars->m_nSound, 6);
    ASSERT_NE(world.m_pTouchScreen, nullptr);
    EXPECT_NE(world.m_pTouchScreen->m_pSprite, nullptr);
    EXPECT_EQ(world.m_pTouchScreen->m_pSprite->m_nColor, 0xFFFFFF00u) << "the TOUCH_SCREEN colour's defaults";
    ASSERT_NE(world.m_pFlashlight, nullptr);
    EXPECT_NE(world.m_pFlashlight->m_pLight, nullptr);
    EXPECT_NE(world.m_pFlashlight->m_pPatch, nullptr);
    EXPECT_NE(world.m_pInertiaCredits, nullptr);
    EXPECT_NE(world.m_pMenuOutro, nullptr);
    EXPECT_EQ(world.m_pWebScoring, nullptr) << "no network module";
    const GameData* data = world.GetGameData();
    EXPECT_EQ(data->m_nPlayMode, PLAY_MODE_NONE);
    EXPECT_EQ(data->m_nTextAlignFlags, 12);
    EXPECT_EQ(std::string(data->m_szUniqueId), "Kestrune");
    EXPECT_EQ(data->m_nUniqueIdLength, 8u);
    // The toolbar takes room, so the background fits only when zoomed out past 1.
    const f32 fit = world.GetFitRatio(data->m_fBackgroundTextureWidth, data->m_fBackgroundTextureHeight, false, false);
    EXPECT_LT(fit, world.GetFitRatio(data->m_fBackgroundTextureWidth, data->m_fBackgroundTextureHeight, true, true));
    // The default zoom is the inverse of the fit, so a fit of 0.8 gives a zoom of 1.25.
    EXPECT_EQ(data->m_fDefaultZoomRatio, 1.0f / fit);
    // Every profile slot gets its level-time storage and starts with no play time and no best
    // time.
    for (const ProfileRecord& record : data->m_aProfiles) {
        ASSERT_NE(record.m_pLevelTimes, nullptr);
        EXPECT_TRUE(IsNoTime(record.m_tPlayTime));
        EXPECT_TRUE(IsNoTime(record.m_tBestTime));
    }
    // Each named step announced itself, in the load order.
    std::vector<std::u16string> steps;
    for (const std::u16string& l : lines) {
        // The prefix "# CKestruneWorld::LoadWorld - " is 30 characters long; substr drops it and
        // the line's last character, leaving the step's name.
        if (l.rfind(u"# CKestruneWorld::LoadWorld - ", 0) == 0) steps.push_back(l.substr(30, l.size() - 31));
    }
    // Adding, removing or reordering a load step must change this list to match.
    const std::vector<std::u16string> expected = {
        u"LoadExternalParam", u"LoadFont", u"LoadBrightnessManager", u"OnLoadPartners", u"LoadStringsManager",
        u"CBackground", u"CMenus", u"GET_PARAMETERS_MORE_GAMES", u"CToolbar", u"CBorders", u"CHint", u"CStars",
        u"CParticules", u"CFlashlight", u"CBubbleText", u"CTouchScreen", u"CInertiaPosition pos",
        u"CInertiaPosition credits", u"CScreenLayeredMenu intro", u"CScreenLayeredMenu outro",
        u"m_pMenuDialog->Load", u"CPopupText objectif", u"CPopupText waiting", u"CPopupText ingame",
        u"CPopupText tuto", u"OnPrepareGame", u"UniqueIdentifier", u"OnLoadProfile"};
    EXPECT_EQ(steps, expected);
    EXPECT_EQ(FirstFailure(), u"");
}

// Interface objects that note each refresh of their texts in one shared log.
using RefreshLog = std::vector<std::string>;

class CLoggingMenus : public CMenus {
public:
    CLoggingMenus(WorldContext* context, RefreshLog* log) : CMenus(context), m_pLog(log) {}
    // Logs the dialog and its parameter, then opens the dialog as the base does, so a reopen after
    // a language load shows as "dialog 3 0".
    void OpenDialog(i32 dialog, u32 parameter) override {
        m_pLog->push_back("dialog " + std::to_string(dialog) + " " + std::to_string(parameter));
        CMenus::OpenDialog(dialog, parameter);
    }
    RefreshLog* m_pLog;
};

class CLoggingToolbar : public CToolbar {
public:
    CLoggingToolbar(WorldContext* context, RefreshLog* log) : CToolbar(context), m_pLog(log) {}
    // Logs in place of the layout; the base layout never runs for this toolbar.
    void LayoutAllItems() override { m_pLog->push_back("toolbar"); }
    RefreshLog* m_pLog;
};

// A screen whose models only change its flag: it has no release data or
// models. Each load and unload is noted under the screen's name.
template <class Screen>
class CLoggingModels : public Screen {
public:
    // The screen loads and unloads its model by its flag alone, so the language reload runs
    // without release files.
    CLoggingModels(WorldContext* context, RefreshLog* log, const char* name)
        : Screen(context, 0), m_pLog(log), m_Name(name) {}
    Result LoadReleaseModel() override {
        m_pLog->push_back(m_Name + " load");
        this->m_bModelLoaded = 1;
        return ERR_OK;
    }
    Result UnloadReleaseModel() override {
        m_pLog->push_back(m_Name + " unload");
        this->m_bModelLoaded = 0;
        return ERR_OK;
    }
    RefreshLog* m_pLog;
    std::string m_Name;
};

class CLoggingPopup : public CPopupText {
public:
    CLoggingPopup(WorldContext* context, const char16_t* name, RefreshLog* log)
        : CPopupText(context, name), m_pLog(log) {}
    // The expected logs have no " table" suffix, so the language reload calls this with a null
    // table.
    void HotReloadText(const CStringsRaw* table) override {
        m_pLog->push_back("popup " + ToUtf8(m_szName) + (table ? " table" : ""));
    }
    RefreshLog* m_pLog;
};

class CLoggingMoreGames : public CMoreGames {
public:
    CLoggingMoreGames(WorldContext* context, RefreshLog* log) : CMoreGames(context), m_pLog(log) {}
    void ReloadText() override { m_pLog->push_back("more games"); }
    RefreshLog* m_pLog;
};

// Puts next in the world's slot, releasing what was there as the world would.
template <class Slot, class Next>
void Replace(std::unique_ptr<Slot>& slot, std::unique_ptr<Next> next) {
    if (slot) slot->Release();
    slot = std::move(next);
}

// A language reload refreshes each object that exists once, in a fixed order: the menus reopen
// their current dialog with 0 and the toolbar lays out again. The menu scene and the labels then
// unload and reload models they had loaded, and the popups and the more-games screen follow only
// in developer mode.
TEST_F(KestruneLoadTest, ALanguageLoadRebuildsTheTextsOfEachObjectThatExistsOnce) {
    const RefreshLog kAll = {"dialog 3 0", "toolbar", "scene unload", "scene load", "labels unload", "labels load",
                             "popup objectif", "popup waiting", "popup ingame", "popup tuto", "more games"};
    const struct {
        const char* label;
        bool objects;       // menus, toolbar, menu scene, labels, popups and more-games screen exist
        i32 dialog;         // the menus' current dialog
        u8 modelLoaded;     // the menu scene's and the labels' models
        u8 developer;
        RefreshLog expected;
    } cases[] = {
        {"every object in developer mode", true, 3, 1, 1, kAll},
        {"outside developer mode the popups keep their texts", true, 3, 1, 0,
         {"dialog 3 0", "toolbar", "scene unload", "scene load", "labels unload", "labels load"}},
        {"screens without their models load none", true, 3, 0, 1,
         {"dialog 3 0", "toolbar", "popup objectif", "popup waiting", "popup ingame", "popup tuto", "more games"}},
        {"menus without a dialog open rebuild none", true, -1, 1, 0,
         {"toolbar", "scene unload", "scene load", "labels unload", "labels load"}},
        {"missing objects are skipped", false, 3, 1, 1, {}},
    };
    Load(800, 600);
    world.m_pfnEventCallback = &RecordEvent;
    world.m_pContext->m_hWnd = reinterpret_cast<HWND>(uintptr_t(0x4321));
    WorldContext* ctx = world.m_pContext;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        RefreshLog log;
        // Returns the new object or null, so the same Replace calls serve every case.
        auto make = [&](auto object) { return c.objects ? std::move(object) : nullptr; };
        Replace(world.m_pMenuDialog, make(std::make_unique<CLoggingMenus>(ctx, &log)));
        if (world.m_pMenuDialog) world.m_pMenuDialog->m_nDialog = c.dialog;
        Replace(world.m_pToolbar, make(std::make_unique<CLoggingToolbar>(ctx, &log)));
        Replace(world.m_pMenuIntro, make(std::make_unique<CLoggingModels<CScreenLayeredMenu>>(ctx, &log, "scene")));
        // m_pMenuScene borrows the intro scene; it is set back to null at the end, before
        // TearDown's unload.
        world.m_pMenuScene = world.m_pMenuIntro.get();
        if (world.m_pMenuScene) world.m_pMenuScene->m_bModelLoaded = c.modelLoaded;
        Replace(world.m_pLabels, make(std::make_unique<CLoggingModels<ScreenLayeredLabels>>(ctx, &log, "labels")));
        if (world.m_pLabels) world.m_pLabels->m_bModelLoaded = c.modelLoaded;
        Replace(world.m_pPopupObjectif, make(std::make_unique<CLoggingPopup>(ctx, u"objectif", &log)));
        Replace(world.m_pPopupWaiting, make(std::make_unique<CLoggingPopup>(ctx, u"waiting", &log)));
        Replace(world.m_pPopupIngame, make(std::make_unique<CLoggingPopup>(ctx, u"ingame", &log)));
        Replace(world.m_pPopupTuto, make(std::make_unique<CLoggingPopup>(ctx, u"tuto", &log)));
        Replace(world.m_pMoreGames, make(std::make_unique<CLoggingMoreGames>(ctx, &log)));
        world.GetGameData()->m_abFlags[GAME_DATA_DEVELOPER] = c.developer;
        g_Events.clear();
        // LANGUAGE_NONE reloads the strings in the current language.
        ASSERT_EQ(world.LoadStringsFolder(LANGUAGE_NONE), ERR_OK);
        EXPECT_EQ(log, c.expected);
        // The same event as after a first load, with this test's window handle.
        EXPECT_EQ(g_Events, (std::vector<std::pair<u32, uintptr_t>>{{21, 0x4321}})) << "the window is retitled";
        // The reload leaves the dialog and the model flags as it found them.
        if (c.objects) {
            EXPECT_EQ(world.m_pMenuDialog->m_nDialog, c.dialog);
            EXPECT_EQ(world.m_pMenuScene->m_bModelLoaded, c.modelLoaded);
            EXPECT_EQ(world.m_pLabels->m_bModelLoaded, c.modelLoaded);
        }
    }
    world.m_pMenuScene = nullptr;
}

// Each halving of the design that the window still fits within, in both directions, adds one to
// the shift. 512 x 384 of 1024 x 768 gives 1, 256 x 192 gives 2, and 800 x 600 gives 0. A window
// larger than the design gives 0, and 0 x 0 stops at 9.
TEST(KestruneRatioTest, ReduceShiftHalvesTexturesForSmallerScreens) {
    const struct {
        u16 w, h, maxW, maxH;
        u8 shift;
    } cases[] = {
        {512, 384, 1024, 768, 1}, {1024, 768, 1024, 768, 0}, {256, 192, 1024, 768, 2}, {800, 600, 1024, 768, 0},
        {300, 768, 1024, 768, 0},  // the smaller of the two directions
        {2048, 1536, 1024, 768, 0}, {0, 0, 1024, 768, 9}, {1, 1, 1, 1, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
        EXPECT_EQ(ComputeReduceShift(c.w, c.h, c.maxW, c.maxH), c.shift);
    }
    // The rounding of sides to powers of two: 768 rises to 1024, and 1 stays 1.
    EXPECT_EQ(ReduceShiftPowerOfTwo(0), 2u);
    EXPECT_EQ(ReduceShiftPowerOfTwo(1), 1u);
    EXPECT_EQ(ReduceShiftPowerOfTwo(768), 1024u);
}

// Ratios, font ratio and shift for windows around the 1024 x 768 design. At half size the ratio is
// 0.5 and the font ratio is (1 - 0.5) x 0.33 + 0.5 = 0.665. A window larger than the design in
// either direction works on the design size with ratios of 1.
TEST_F(KestruneLoadTest, ScreenRatiosAndShiftFollowTheWindowAgainstTheDesignSize) {
    const struct {
        const char* label;
        u16 w, h;
        f32 rx, ry, ratio, font;
        u8 shift;
        u16 vw, vh;
    } cases[] = {
        {"half size", 512, 384, 0.5f, 0.5f, 0.5f, 0.665f, 1, 512, 384},
        {"the design size", 1024, 768, 1.0f, 1.0f, 1.0f, 1.0f, 0, 1024, 768},
        {"wider", 1100, 700, 1.0f, 1.0f, 1.0f, 1.0f, 0, 1024, 768},
        {"taller", 1000, 800, 1.0f, 1.0f, 1.0f, 1.0f, 0, 1024, 768},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        ASSERT_EQ(TryLoad(c.w, c.h), ERR_OK);
        const GameData* data = world.GetGameData();
        EXPECT_FLOAT_EQ(data->m_fScreenRatioX, c.rx);
        EXPECT_FLOAT_EQ(data->m_fScreenRatioY, c.ry);
        EXPECT_FLOAT_EQ(data->m_fScreenRatio, c.ratio);
        EXPECT_FLOAT_EQ(data->m_fFontRatio, c.font);
        EXPECT_EQ(data->m_nTextureReduceShift, c.shift);
        EXPECT_EQ(world.m_pContext->m_nVirtualWidth, c.vw);
        EXPECT_EQ(world.m_pContext->m_nVirtualHeight, c.vh);
        EXPECT_EQ(world.m_pContext->m_nTextureReduceShift, 0) << "set only while pictures load";
        // TryLoad reuses the fixture's world, so each row unloads before the next one loads.
        world.Unload();
    }
}

// The cached parameters: over-click counts below 2 are raised to 2, while 5 is kept. Seconds per
// star are kept whole, 300 included, with 5 when absent, and the particle index is stored one
// lower. The web, social and time attack keys are read even though no web scoring client is made.
TEST_F(KestruneLoadTest, ParameterCacheClampsAndKeepsWhatTheDataGives) {
    const std::string web =
        "[WEB_SCORING]\nNORMAL_MODE_VERSION = 3\nMAIN_WEB_SITE_URL = https://example.invalid/k\n"
        "WEB_SCORING_SERVER_URL = http://127.0.0.1:8089/score\n[FACEBOOK]\nENABLE_FACEBOOK = 1\n"
        "FACEBOOK_URL = https://example.invalid/f\n[TWITTER]\nTWITTER_URL = https://example.invalid/t\n"
        "[TIME_ATTACK]\nENABLE_TIME_ATTACK = 1\nSECONDS_PER_HIDDEN_OBJECT = 7\n";
    const std::string archive = PackEntry("Kestrune.External.ini", kExternalText + web) + kFontEntries +
                                StringEntries() + kInterfaceEntries + kScreenEntries;
    const struct {
        const char* label;
        std::string game;
        u8 overClick;
        u32 perStar;
        u8 particule;
    } cases[] = {
        {"abuse clicks 0", "[ABUSE]\nABUSE_OVER_CLICK = 0\n[STARS]\nADD_SECONDS_PER_STAR_IN_TIMED_MODE = 300\n", 2, 300,
         0},
        {"abuse clicks 1", "[ABUSE]\nABUSE_OVER_CLICK = 1\n", 2, 5, 0},
        {"abuse clicks 5, particle 4", "[ABUSE]\nABUSE_OVER_CLICK = 5\n[MINI_GAMES]\nON_BUTTON_PARTICULE_INDEX = 4\n", 5,
         5, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        ASSERT_EQ(TryLoad(800, 600, c.game, archive), ERR_OK);
        const GameData* data = world.GetGameData();
        EXPECT_EQ(data->m_nAbuseOverClick, c.overClick);
        EXPECT_EQ(data->m_nAddSecondsPerStar, c.perStar) << "kept whole";
        EXPECT_EQ(data->m_nOnButtonParticuleIndex, c.particule);
        // 3 x 1800 = 5400 frame units; 1800 units make one minute of play time in AddPlayTime.
        EXPECT_EQ(data->m_fSkipChargeFrames, 3.0f * 1800.0f);
        EXPECT_EQ(world.m_fMisclickWindow, 60.0f);
        EXPECT_EQ(world.m_pWebScoring, nullptr) << "no network module: no client";
        EXPECT_EQ(data->m_nDataVersion, 3u) << "the web keys are read all the same";
        EXPECT_EQ(Text(data->m_szWebScoringServerUrl), u"http://127.0.0.1:8089/score");
        EXPECT_EQ(Text(data->m_szMainWebSiteUrl), u"https://example.invalid/k");
        EXPECT_EQ(data->m_bFacebookEnabled, 1);
        EXPECT_EQ(Text(data->m_szFacebookUrl), u"https://example.invalid/f");
        // Twitter has a URL but no enabling key, and stays disabled.
        EXPECT_EQ(data->m_bTwitterEnabled, 0);
        EXPECT_EQ(Text(data->m_szTwitterUrl), u"https://example.invalid/t");
        EXPECT_EQ(data->m_bTimeAttackEnabled, 1);
        EXPECT_EQ(data->m_nSecondsPerHiddenObject, 7u);
        // No key gives seconds per bonus object, so this 10 is the value the load takes on its
        // own.
        EXPECT_EQ(data->m_nSecondsPerBonusObject, 10u);
        world.Unload();
    }
}

// The more-games file of the external archive wins over the main one; the main copy is used only
// when the external archive has none. A section without the enabling key still makes the
// parameters, with the flag at 0.
TEST_F(KestruneLoadTest, MoreGamesAndPartnersComeFromTheExternalArchiveFirst) {
    const std::string enabled = "[MORE_GAMES]\nENABLE_MORE_GAMES = 1\n";
    const std::string disabled = "[MORE_GAMES]\nENABLE_MORE_GAMES = 0\n";
    const std::string externalBase = PackEntry("Kestrune.External.ini", kExternalText) + StringEntries();
    const struct {
        const char* label;
        std::string main, external;  // more-games text of each archive, "-" for none
        bool exists;
        u8 flag;
    } cases[] = {
        {"in neither", "-", "-", false, 0},
        {"in both: the external copy wins", disabled, enabled, true, 1},
        {"in both, the other way", enabled, disabled, true, 0},
        {"only in the main archive", enabled, "-", true, 1},
        {"without the key", "[MORE_GAMES]\n", "-", true, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        auto entry = [](const std::string& text) {
            return text == "-" ? std::string() : PackEntry("Kestrune.MoreGames.Win32.ini", text);
        };
        dir.Write("Kestrune_external_Win32.pak",
                  externalBase + entry(c.external) + PackEntry("Kestrune.Partners.Win32.ini", "[P]\nA = 1\n"));
        // The external archive, with its partners file, is rewritten for every case before the
        // load.
        ASSERT_EQ(TryLoad(800, 600, "", kMainArchive + entry(c.main)), ERR_OK);
        const GameData* data = world.GetGameData();
        EXPECT_EQ(data->m_pMoreGamesParams != nullptr, c.exists);
        // The game data's pointer is the world's own parameters object; the unload frees it and
        // clears the pointer.
        EXPECT_EQ(data->m_pMoreGamesParams, world.m_pMoreGamesParams.get());
        EXPECT_EQ(data->m_abFlags[GAME_DATA_MORE_GAMES_ENABLED], c.flag);
        world.Unload();
        EXPECT_EQ(world.GetGameData()->m_pMoreGamesParams, nullptr) << "freed by the unload";
    }
}

// The key state a test holds.
SHORT g_CtrlState = 0;
// Reports the test's Ctrl state and every other key as up; 0x8000 is the pressed bit in the
// Windows key-state convention.
SHORT TestKeyState(int key) { return key == VK_CONTROL ? g_CtrlState : 0; }

// A deferred SetGameState leaves the state alone and stores a pending one, the later request
// replacing the earlier. It also clears the level and tooltip statuses and the first button's
// press and release. An immediate change records the previous state and keeps the pending one, and
// CommitPendingState applies it and clears it.
TEST(KestruneStateTest, SetGameStateDefersImmediatesAndClearsTheClick) {
    SetGameKeyStateSource(&TestKeyState);
    const struct {
        const char* label;
        bool developer;
        SHORT ctrl;
    } cases[] = {{"player", false, 0}, {"player with Ctrl", false, SHORT(0x8000)}, {"developer", true, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        CKestruneWorld world;
        world.GetGameData()->m_abFlags[GAME_DATA_DEVELOPER] = c.developer;
        g_CtrlState = c.ctrl;
        world.m_nLevelStatus = 3;
        world.m_nTooltipStatus = 3;
        world.m_pContext->m_aButtonPressed[0] = 1;
        world.m_pContext->m_aButtonReleased[0] = 1;
        world.SetGameState(GameState::GAME_STATE_MAIN_MENU, true);
        world.SetGameState(GameState::GAME_STATE_CREDITS_OPEN, true);
        EXPECT_EQ(world.m_nGameState, GameState::GAME_STATE_FADE_TO_MENU) << "deferred";
        EXPECT_EQ(world.m_nPendingGameState, GameState::GAME_STATE_CREDITS_OPEN) << "the second request wins";
        EXPECT_EQ(world.m_nLevelStatus, 0u);
        EXPECT_EQ(world.m_nTooltipStatus, 0u);
        EXPECT_EQ(world.m_pContext->m_aButtonPressed[0], 0);
        EXPECT_EQ(world.m_pContext->m_aButtonReleased[0], 0);
        world.SetGameState(GameState::GAME_STATE_LEGALS_OPEN, false);
        EXPECT_EQ(world.m_nGameState, GameState::GAME_STATE_LEGALS_OPEN);
        EXPECT_EQ(world.m_nPreviousGameState, GameState::GAME_STATE_FADE_TO_MENU);
        EXPECT_EQ(world.m_nPendingGameState, GameState::GAME_STATE_CREDITS_OPEN) << "an immediate change keeps it";
        world.CommitPendingState();
        EXPECT_EQ(world.m_nGameState, GameState::GAME_STATE_CREDITS_OPEN);
        EXPECT_EQ(world.m_nPreviousGameState, GameState::GAME_STATE_LEGALS_OPEN);
        EXPECT_EQ(world.m_nPendingGameState, GameState::GAME_STATE_NONE);
    }
    // The developer holding Ctrl changes at once.
    CKestruneWorld world;
    world.GetGameData()->m_abFlags[GAME_DATA_DEVELOPER] = 1;
    g_CtrlState = SHORT(0x8000);
    world.SetGameState(GameState::GAME_STATE_MAIN_MENU, true);
    EXPECT_EQ(world.m_nGameState, GameState::GAME_STATE_MAIN_MENU);
    EXPECT_EQ(world.m_nPreviousGameState, GameState::GAME_STATE_FADE_TO_MENU);
    EXPECT_EQ(world.m_nPendingGameState, GameState::GAME_STATE_NONE);
    g_CtrlState = 0;
    // The key state source is reset so that later tests read real key states.
    SetGameKeyStateSource(nullptr);
    EXPECT_STREQ(GameStateName(GameState::GAME_STATE_LOGO_2), "GAME_STATE_LOGO_2");
    // A value outside the named states gets the fallback name.
    EXPECT_STREQ(GameStateName(static_cast<GameState>(38)), "GAME_STATE_?");
}

// A requested level turns into a pending level start in the main menu, with no state, or while
// playing. It does not while a fade is in progress, while a level is starting, while the objective
// popup is shown, or while another state is pending.
TEST_F(KestruneLoadTest, ARequestedLevelStartsOnlyOutsideThePopupStatesAndFades) {
    Load(800, 600);
    world.m_pContext->m_bHasFocus = 1;
    const struct {
        GameState state;
        f32 fade;
        bool starts;
    } cases[] = {
        {GameState::GAME_STATE_MAIN_MENU, 0.0f, true},      {GameState::GAME_STATE_NONE, 0.0f, true},
        {GameState::GAME_STATE_MAIN_MENU, 0.5f, false},     {GameState::GAME_STATE_LEVEL_START, 0.0f, false},
        {GameState::GAME_STATE_POPUP_OBJECTIVE, 0.0f, false}, {GameState::GAME_STATE_PLAYING, 0.0f, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(GameStateName(c.state));
        world.m_nGameState = c.state;
        world.m_nPendingGameState = GameState::GAME_STATE_NONE;
        world.m_nRequestedLevel = 0;
        world.m_pScreenshot->m_fFade = c.fade;
        world.m_pScreenshot->m_fFadeSpeed = 0.0f;  // the fade holds still
        world.m_pContext->m_fFrameRatio = 1.0;
        world.Update();
        EXPECT_EQ(world.m_nPendingGameState,
                  c.starts ? GameState::GAME_STATE_LEVEL_START : GameState::GAME_STATE_NONE);
    }
    // A pending state holds the request back too.
    world.m_nGameState = GameState::GAME_STATE_MAIN_MENU;
    world.m_pScreenshot->m_fFade = 0.0f;
    world.m_nPendingGameState = GameState::GAME_STATE_CREDITS_OPEN;
    world.Update();
    EXPECT_EQ(world.m_nPendingGameState, GameState::GAME_STATE_CREDITS_OPEN);
}

// The cast holds only for objects made by the memory renderers these tests register.
std::vector<i32>& Drawn(C3DObject* object) { return static_cast<memrender::CMemoryObject*>(object)->m_Drawn; }

// Losing focus during a fade still runs the frame: the logo time goes from 0 to 1. By the second
// frame the fade has reached 0; after that the logo time no longer moves and Draw ends with two
// black backdrop quads. Focus coming back clears the flag and starts the logo again.
TEST_F(KestruneLoadTest, WithoutFocusTheGameFreezesOnceTheFadeEndsAndDrawsBlack) {
    Load(800, 600, "[LOGOS_INTRO]\nLOGO_TEXTURE_001_WIN32 = a\nLOGO_TEXTURE_a = logo_a.png\n",
         kMainArchive + PackEntry("logo_a.png", "picture"));
    ASSERT_EQ(world.m_nGameState, GameState::GAME_STATE_LOGO_1);
    CBackground* background = world.m_pBackground.get();
    WorldContext* ctx = world.m_pContext;
    ctx->m_bHasFocus = 0;
    world.m_pScreenshot->m_fFade = 0.15f;
    world.m_pScreenshot->m_fFadeSpeed = 0.1f;
    ctx->m_fFrameRatio = 1.0;
    world.Update();
    EXPECT_FLOAT_EQ(background->m_fLogoTime, 1.0f) << "a running fade runs its frame";
    EXPECT_EQ(world.m_bFocusLostHandled, 1);
    ctx->m_fFrameRatio = 1.0;
    world.Update();
    EXPECT_EQ(world.m_pScreenshot->m_fFade, 0.0f);
    const f32 time = background->m_fLogoTime;
    for (int i = 0; i < 3; ++i) {
        ctx->m_fFrameRatio = 1.0;
        world.Update();
    }
    EXPECT_EQ(background->m_fLogoTime, time) << "frozen";
    Drawn(background->m_pBackdrop).clear();
    world.Draw();
    const std::vector<i32>& drawn = Drawn(background->m_pBackdrop);
    ASSERT_GE(drawn.size(), 2u);
    EXPECT_EQ(std::vector<i32>(drawn.end() - 2, drawn.end()), (std::vector<i32>{BACKDROP_BLACK, BACKDROP_BLACK}));
    EXPECT_EQ(background->m_pBackdrop->m_nColor, 0xFF000000u);

    ctx->m_bHasFocus = 1;
    ctx->m_fFrameRatio = 1.0;
    world.Update();
    EXPECT_EQ(world.m_bFocusLostHandled, 0);
    EXPECT_GT(background->m_fLogoTime, time) << "running again";
}

// Runs frames with a frame ratio of one until the state changes or the count runs out.
void RunFrames(CKestruneWorld& world, int frames) {
    for (int i = 0; i < frames; ++i) {
        world.m_pContext->m_fFrameRatio = 1.0;
        world.Update();
        world.Draw();
    }
}

// logo_b.fr.png is the French picture of logo b, chosen when the strings are French.
const std::string kLogoPictures = PackEntry("logo_a.png", "picture") + PackEntry("logo_b.png", "picture") +
                                  PackEntry("logo_b.fr.png", "picture") + PackEntry("logo_d.png", "picture");
// Character i of names fills slot i + 1, and '-' leaves the slot unset: "-b-d" names slot 2 as b
// and slot 4 as d. Each logo shows for 3 seconds, which the chain test sees as 90 frame units.
std::string LogoKeys(const std::string& names) {
    std::string text = "[LOGOS_INTRO]\nLOGOS_SECONDS_SHOWED = 3.0\nLOGO_TEXTURE_a = logo_a.png\n"
                       "LOGO_TEXTURE_b = logo_b.png\nLOGO_TEXTURE_d = logo_d.png\n";
    for (size_t i = 0; i < names.size(); ++i) {
        if (names[i] != '-') text += "LOGO_TEXTURE_00" + std::to_string(i + 1) + "_WIN32 = " + names[i] + "\n";
    }
    return text;
}

// The first state is the first filled slot, and empty slots are skipped. After 90 frames nothing
// is pending yet; the next Update makes the next state pending and Draw applies it. A splash file
// in the data folder takes slot 1 even when no key names it.
TEST_F(KestruneLoadTest, TheLogoChainShowsTheNamedLogosAndSkipsEmptySlots) {
    ScopedLocale locale("en_US.UTF-8");
    const struct {
        const char* label;
        std::string names;  // slots 1 to 4, '-' empty
        bool splash;
        GameState first;
        std::vector<GameState> chain;
        const char16_t* picture;
    } cases[] = {
        {"slots 2 and 4", "-b-d", false, GameState::GAME_STATE_LOGO_2,
         {GameState::GAME_STATE_LOGO_4, GameState::GAME_STATE_FADE_TO_MENU}, u"logo_b.png"},
        {"slots 1 and 4", "a--d", false, GameState::GAME_STATE_LOGO_1,
         {GameState::GAME_STATE_LOGO_4, GameState::GAME_STATE_FADE_TO_MENU}, u"logo_a.png"},
        {"a splash for logo 0 wins", "-b--", true, GameState::GAME_STATE_LOGO_1,
         {GameState::GAME_STATE_LOGO_2, GameState::GAME_STATE_FADE_TO_MENU}, u"splashscreen_1_800x600.jpg"},
        {"no logos", "----", false, GameState::GAME_STATE_FADE_TO_MENU, {}, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // A splash file from an earlier case would change the first logo, so it is removed and
        // written again only for the splash case.
        std::filesystem::remove(dir.Path() / "splashscreen_1_800x600.jpg");
        if (c.splash) dir.Write("splashscreen_1_800x600.jpg", "jpeg");
        ASSERT_EQ(TryLoad(800, 600, "[CAMERA]\nDEFAULT_WIDTH = 800\nDEFAULT_HEIGHT = 600\n" + LogoKeys(c.names),
                          kMainArchive + kLogoPictures),
                  ERR_OK);
        world.m_pContext->m_bHasFocus = 1;
        CBackground* background = world.m_pBackground.get();
        EXPECT_EQ(world.m_nGameState, c.first);
        EXPECT_EQ(background->m_bSplash1, c.splash ? 1 : 0);
        if (c.picture) {
            ASSERT_NE(background->m_pLogoTexture->m_pszName, nullptr);
            EXPECT_NE(Text(background->m_pLogoTexture->m_pszName).find(c.picture), std::u16string::npos);
        }
        for (GameState next : c.chain) {
            RunFrames(world, 90);
            EXPECT_EQ(world.m_nPendingGameState, GameState::GAME_STATE_NONE) << "not at exactly 90 frames";
            world.m_pContext->m_fFrameRatio = 1.0;
            world.Update();
            EXPECT_EQ(world.m_nPendingGameState, next) << "deferred, so the logos cross-fade";
            world.Draw();
            EXPECT_EQ(world.m_nGameState, next);
            world.m_pScreenshot->m_fFade = 0.0f;
        }
        world.Unload();
    }
}

// A press ends the logo being shown: logo 1 gives way to logo 2 and logo 2 to the fade to the
// menu. The entry then draws the big loading indicator while the intro scene loads, frees the
// logos, and pans to the main menu within ten frames, since no profile has finished.
TEST_F(KestruneLoadTest, APressDuringALogoEndsItAndTheLoadingScreenFollows) {
    Load(800, 600, LogoKeys("ab--"), kMainArchive + kLogoPictures);
    world.m_pContext->m_bHasFocus = 1;
    ASSERT_EQ(world.m_nGameState, GameState::GAME_STATE_LOGO_1);
    RunFrames(world, 10);
    world.OnMouseDown(10, 10, 0);
    RunFrames(world, 2);
    EXPECT_EQ(world.m_nGameState, GameState::GAME_STATE_LOGO_2) << "the press ended logo 1";
    world.m_pScreenshot->m_fFade = 0.0f;
    // The fade is cleared so the second press is not held back by the first logo change.
    world.OnMouseDown(10, 10, 0);
    RunFrames(world, 1);
    EXPECT_EQ(world.m_nGameState, GameState::GAME_STATE_FADE_TO_MENU);
    RunFrames(world, 1);
    EXPECT_EQ(world.m_nGameState, GameState::GAME_STATE_MENU_ENTER) << "the fade is done headless";
    CBackground* background = world.m_pBackground.get();
    Drawn(background->m_pLoading).clear();
    RunFrames(world, 1);
    EXPECT_EQ(Drawn(background->m_pLoading), (std::vector<i32>{LOADING_BIG})) << "the scene loads behind it";
    EXPECT_EQ(background->m_pLogoTexture, nullptr) << "the logos are gone";
    EXPECT_EQ(background->m_pBackdrop->GetTexture(BACKDROP_LOGO, 0), nullptr);
    EXPECT_EQ(world.m_nGameState, GameState::GAME_STATE_INTRO_END) << "no profile has finished: the intro pans";
    ASSERT_EQ(world.m_pMenuScene, world.m_pMenuIntro.get());
    EXPECT_EQ(world.m_pMenuScene->m_bModelLoaded, 1);
    for (u32 i = 0; i < 10 && world.m_nGameState != GameState::GAME_STATE_MAIN_MENU; ++i) RunFrames(world, 1);
    EXPECT_EQ(world.m_nGameState, GameState::GAME_STATE_MAIN_MENU);
}

// French is language 1, and the French picture of logo b wins over logo_b.png.
TEST_F(KestruneLoadTest, TheFrenchLogoPictureWinsInFrench) {
    ScopedLocale locale("fr_FR.UTF-8");
    Load(800, 600, LogoKeys("-b--"), kMainArchive + kLogoPictures);
    ASSERT_EQ(world.m_pStringsManager->m_nLanguage, 1u);
    EXPECT_EQ(Text(world.m_pBackground->m_pLogoTexture->m_pszName), u"logo_b.fr.png");
}

// LoadLogo refuses the logo already shown, a slot with no name and no splash, and the logo it has
// just loaded. Each load sets the context's shift for its picture and puts the old value back
// afterwards, on failure too. After UnloadLogo nothing loads or draws, and a second UnloadLogo
// does nothing.
TEST_F(KestruneLoadTest, LogoLoadsAreRefusedTwiceAndAfterUnloadAndKeepTheReduceShift) {
    // At 512 x 384 the game data's shift is 1, while the context's is set to 0 below, so a
    // restored value can be told apart.
    Load(512, 384, LogoKeys("ab--"), kMainArchive + kLogoPictures);
    CBackground* background = world.m_pBackground.get();
    WorldContext* ctx = world.m_pContext;
    ASSERT_EQ(background->m_nCurrentLogo, 0u);
    EXPECT_EQ(background->LoadLogo(0, 0), ERR_FAIL) << "the logo already shown";
    EXPECT_EQ(background->LoadLogo(2, 0), ERR_FAIL) << "no name and no splash";
    ctx->m_nTextureReduceShift = 0;
    EXPECT_EQ(background->LoadLogo(1, 0), ERR_OK);
    EXPECT_EQ(ctx->m_nTextureReduceShift, 0);
    EXPECT_EQ(background->LoadLogo(1, 0), ERR_FAIL);
    EXPECT_EQ(Text(background->m_pLogoTexture->m_pszName), u"logo_b.png") << "the texture is unchanged";
    // Marks logo_a.png as a source the named-texture engine refuses.
    static_cast<memrender::CNamedTextureEngine*>(world.m_p3DEngine)->m_FailingSources.insert(u"logo_a.png");
    EXPECT_EQ(background->LoadLogo(0, 0), ERR_FAIL);
    EXPECT_EQ(ctx->m_nTextureReduceShift, 0) << "restored after a failed load too";
    EXPECT_EQ(background->m_nCurrentLogo, 0u);

    background->UnloadLogo();
    EXPECT_EQ(background->m_pLogoTexture, nullptr);
    EXPECT_EQ(background->m_pBackdrop->GetTexture(BACKDROP_LOGO, 0), nullptr) << "quad 0 forgets it";
    EXPECT_EQ(background->LoadLogo(1, 0), ERR_FAIL);
    Drawn(background->m_pBackdrop).clear();
    background->Draw();
    EXPECT_TRUE(Drawn(background->m_pBackdrop).empty());
    background->UnloadLogo();  // twice is harmless
    EXPECT_EQ(world.Unload(), ERR_OK);
}

// With no LOGOS_SECONDS_SHOWED key, a logo shows for 90 units. Two steps of 45 reach exactly 90,
// which is not past the end; 0.001 more is. SkipLogo reports ERR_FAIL while ending the logo, and
// the next restarting step reports the end and puts the time back to 0.
TEST_F(KestruneLoadTest, StepLogoEndsAboveTheShownTimeAndSkipEndsItAtOnce) {
    Load(800, 600);
    CBackground* background = world.m_pBackground.get();
    ASSERT_EQ(background->m_fLogoShownTime, 90.0f);
    world.m_pContext->m_fFrameRatio = 45.0;
    EXPECT_FALSE(background->StepLogo());
    EXPECT_FALSE(background->StepLogo()) << "exactly 90";
    world.m_pContext->m_fFrameRatio = 0.001;
    EXPECT_TRUE(background->StepLogo());
    background->m_fLogoTime = 0.0f;
    EXPECT_EQ(background->SkipLogo(1), ERR_FAIL) << "the press goes on";
    EXPECT_TRUE(background->StepLogoAndRestart());
    EXPECT_EQ(background->m_fLogoTime, 0.0f);
}

// Corner k of quad q of an object, read between Lock and Unlock.
std::pair<f32, f32> Corner(C3DObject* object, u32 q, u32 k, bool uv = false) {
    f32 v[3] = {};
    object->Lock();
    if (uv)
        object->GetVertexUV0(v, 4 * q + k);
    else
        object->GetVertexPosition(v, 4 * q + k);
    object->Unlock(0);
    return {v[0], v[1]};
}

// On a 1280 x 720 screen with a 1024 x 768 design, the logo and extra quads keep the design's
// aspect over the full width, while the background quad covers the screen's own half sizes, 640 x
// 360. Each indicator flagged random takes one draw, and a draw in the upper half mirrors it.
TEST(KestruneBackgroundTest, TheLogoQuadKeepsTheVirtualAspectAndIndicatorsMirrorBySeed) {
    CKestruneWorld world;
    GameFont font(world, "[LOADING]\nLOADING_SMALL_ENABLE_RANDOM = 1\nLOADING_BIG_ENABLE_RANDOM = 1\n");
    world.m_pContext->m_pParamsGame = font.params.get();
    // SetupPaths with an empty data path; the pictures are found through the archive set below.
    world.SetupPaths(u"Kestrune", u"", 0, 0);
    std::string archive = PackEntry("loading_lower_right.png", "p") + PackEntry("loading_centered.png", "p") +
                          PackEntry("dlg_background.png", "p");
    vasktest::TempDir dir;
    const auto pak = dir.Write("bg.pak", archive);
    world.SetParameters(nullptr, font.params.get(), nullptr, FromUtf8(pak.string()).c_str(), 0, &PackerFindEntry,
                        nullptr);
    WorldContext* ctx = world.m_pContext;
    ctx->m_nVirtualWidth = 1280;
    ctx->m_nVirtualHeight = 720;
    GameData* data = world.GetGameData();
    data->m_fVirtualWidth = 1024.0f;
    data->m_fVirtualHeight = 768.0f;
    data->m_fScreenRatio = data->m_fScreenRatioX = data->m_fScreenRatioY = 1.0f;
    CBackground background(ctx);
    ASSERT_EQ(background.Init(), ERR_OK);
    EXPECT_EQ(background.m_nCurrentLogo, LOGO_NONE);
    C3DObject* backdrop = background.m_pBackdrop;
    // Around the object's position at the screen's centre: 1280 x 960, 120 over at top and bottom.
    EXPECT_EQ(Corner(backdrop, BACKDROP_LOGO, 0), std::make_pair(-640.0f, -480.0f));
    EXPECT_EQ(Corner(backdrop, BACKDROP_LOGO, 3), std::make_pair(640.0f, 480.0f));
    EXPECT_EQ(Corner(backdrop, BACKDROP_BACKGROUND, 3), std::make_pair(640.0f, 360.0f));
    EXPECT_EQ(Corner(backdrop, BACKDROP_EXTRA, 0), std::make_pair(-640.0f, -480.0f));

    RandomState expected;
    // A second generator seeded like the context's predicts every draw the indicators make.
    RandomSeed(&expected, 1234);
    RandomSeed(ctx, 1234);
    for (int round = 0; round < 4; ++round) {
        background.RandomizeLoading();
        for (u32 q : {LOADING_SMALL, LOADING_BIG}) {
            // Small then big in each round, in the same order as the generator's draws.
            const bool mirrored = RandomNext(&expected) >= 0x80000000u;
            // A mirrored quad swaps its u coordinates: corner 0 goes from (0, 0) to (1, 0) and
            // corner 3 from (1, 1) to (0, 1).
            EXPECT_EQ(Corner(background.m_pLoading, q, 0, true),
                      mirrored ? std::make_pair(1.0f, 0.0f) : std::make_pair(0.0f, 0.0f));
            EXPECT_EQ(Corner(background.m_pLoading, q, 3, true),
                      mirrored ? std::make_pair(0.0f, 1.0f) : std::make_pair(1.0f, 1.0f));
        }
    }
    background.m_bSmallRandom = 0;
    const RandomState before = ctx->m_Random;
    background.RandomizeLoading();
    // The one draw for the big indicator is skipped in the expected generator, so the next draws
    // of both must agree.
    RandomNext(&expected);
    EXPECT_EQ(RandomNext(ctx), RandomNext(&expected)) << "one draw for the one flagged indicator";
    (void)before;
    EXPECT_EQ(Corner(background.m_pLoading, LOADING_SMALL, 0, false), std::make_pair(908.0f - 64.0f, 652.0f - 64.0f));

    // The name is kept; asking again for the same name leaves the same texture in place, and a
    // name missing from the archive fails.
    EXPECT_EQ(background.Load_ExtraBackground(u"dlg_background.png"), ERR_OK);
    EXPECT_EQ(Text(background.m_szExtraName), u"dlg_background.png");
    C3DTexture* extra = background.m_pExtraTexture;
    EXPECT_EQ(background.Load_ExtraBackground(u"dlg_background.png"), ERR_OK) << "the same name: nothing to do";
    EXPECT_EQ(background.m_pExtraTexture, extra);
    EXPECT_EQ(background.Load_ExtraBackground(u"none.png"), ERR_FAIL);
    background.Release();
    world.Unload();
}

// Play time counts frames up to 1800 per minute and 60 minutes per hour. 1790 + 20 = 1810 keeps 10
// frames and carries a minute, 59 + 1 = 60, which carries an hour from 3 to 4. Hours stop at 254,
// so a sum past that holds 1799 frames, 59 minutes and hour 254 and never reads as no time.
TEST(KestruneGameDataTest, PlayTimesStopShortOfNoTime) {
    const struct {
        const char* label;
        PlayTime start;
        f32 frames;
        PlayTime result;
    } cases[] = {
        {"from no time", PlayTimeNone(), 90.0f, {90.0f, 0, 0}},
        {"a minute carries", {1790.0f, 59, 3}, 20.0f, {10.0f, 0, 4}},
        {"hour 254 is reached", {1799.0f, 59, 253}, 2.0f, {1.0f, 0, 254}},
        {"hour 255 would be no time", {1799.0f, 59, 254}, 1800.0f, {1799.0f, 59, 254}},
        {"huge", {0.0f, 0, 0}, 3.0e38f, {1799.0f, 59, 254}},
        {"negative adds nothing", {5.0f, 1, 1}, -100.0f, {5.0f, 1, 1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const PlayTime t = AddPlayTime(c.start, c.frames);
        EXPECT_FLOAT_EQ(t.m_fFrames, c.result.m_fFrames);
        EXPECT_EQ(t.m_nMinutes, c.result.m_nMinutes);
        EXPECT_EQ(t.m_nHours, c.result.m_nHours);
        EXPECT_FALSE(IsNoTime(t));
    }
    // The construction defaults of the game data and the game state.
    CKestruneWorld world;
    const GameData* data = world.GetGameData();
    EXPECT_EQ(data->m_nHelpPage, 56u);
    EXPECT_EQ(data->m_bConstructFlag1, 1);
    EXPECT_EQ(data->m_bConstructFlag2, 1);
    EXPECT_EQ(data->m_fDefaultZoomRatio, 1.0f);
    EXPECT_EQ(data->m_nCurrentProfile, 0);
    EXPECT_EQ(world.m_nGameState, GameState::GAME_STATE_FADE_TO_MENU);
    EXPECT_EQ(world.m_nCurrentLevel, -1);
    EXPECT_EQ(world.m_fViewZoom, -1.0f);
    EXPECT_EQ(world.m_nMisclickCount, 1);
    EXPECT_EQ(world.m_nRequestedLanguage, 17u);
}

// The demo game folder loaded headless as the program loads it; `game`
// must outlive the world's load.
::testing::AssertionResult LoadDemoWorld(CKestruneWorld& world, CParameters_Keyed& game) {
    world.m_nPlatform = PLATFORM_WIN32;
    world.SetParameters(nullptr, &game, nullptr, FromUtf8(VASK_DEMO_DATA_DIR "Kestrune_full_Win32.pak").c_str(), 0,
                        &PackerFindEntry, nullptr);
    RegisterGameRenderer(world.m_pContext);
    world.LoadOptions(u"Kestrune", FromUtf8(VASK_DEMO_DATA_DIR).c_str(), 0, 0);
    if (Failed(world.Load(nullptr, 1024, 768, 32, 0, 0, 1, 1, FromUtf8(VASK_DEMO_DATA_DIR).c_str(), 0xFFFF, 0xFFFF))) {
        return ::testing::AssertionFailure() << ToUtf8(Text(world.m_pContext->m_szLastError));
    }
    return ::testing::AssertionSuccess();
}

// The demo data starts with its splash as logo 1, names "publisher" in slot 1, stores the particle
// index as 0, enables the legals, and offers its more-games parameters.
TEST(KestruneDemoDataTest, TheDemoDataLoadsHeadlessWithTheSplashFirst) {
    ScopedLocale locale("en_US.UTF-8");
    CKestruneWorld world;
    CParameters_Keyed game{g_GameParamsBlock, g_GameParamsBlock_Size, VASK_SCRAMBLE_KEY};
    ASSERT_TRUE(LoadDemoWorld(world, game));
    EXPECT_EQ(world.m_nGameState, GameState::GAME_STATE_LOGO_1);
    EXPECT_EQ(world.m_pBackground->m_bSplash1, 1);
    EXPECT_EQ(Text(world.GetGameData()->m_aLogoNames[1]), u"publisher");
    EXPECT_EQ(world.GetGameData()->m_nOnButtonParticuleIndex, 0);
    EXPECT_EQ(world.GetGameData()->m_bLegalsEnabled, 1);
    EXPECT_EQ(Text(world.GetGameData()->m_szWebScoringServerUrl), u"http://127.0.0.1:8089/score");
    EXPECT_EQ(world.GetGameData()->m_abFlags[GAME_DATA_MORE_GAMES_ENABLED], 1) << "the demo offers its other games";
    EXPECT_NE(world.GetGameData()->m_pMoreGamesParams, nullptr);
    EXPECT_EQ(world.Unload(), ERR_OK);
}

// The demo's blank profile loads into a slot as a new game loads it, and the
// world then writes the same world part byte for byte, the hint stock given
// its start count: the tool that wrote it and the game agree on format,
// counts and start values.
TEST(KestruneDemoDataTest, TheBlankProfileLoadsIntoASlotAndWritesBackItsWorldPart) {
    ScopedLocale locale("en_US.UTF-8");
    CKestruneWorld world;
    CParameters_Keyed game{g_GameParamsBlock, g_GameParamsBlock_Size, VASK_SCRAMBLE_KEY};
    ASSERT_TRUE(LoadDemoWorld(world, game));
    std::string blank;
    {
        // The blank profile is read through the world's raw stream to the end of the entry, and
        // the stream is closed as the block ends.
        ResourceStream stream(world.OpenRawStream(u"_raw.full.Win32/_profile.full.raw", 325, "Kestrune", 0));
        ASSERT_NE(stream, nullptr) << "the archive's blank profile behind its raw header";
        blank.resize(static_cast<std::size_t>(stream->Remaining()));
        ASSERT_TRUE(stream->Read(blank.data(), 1, static_cast<u32>(blank.size())));
    }
    // version, the four counts, the record (inactive, times zero), H = 9 and
    // nine flags at 0, then a zero time per level
    const std::size_t worldPart = 45 + 9 + 6 * std::size_t(world.m_nLevelCount);
    ASSERT_GT(blank.size(), worldPart);
    EXPECT_EQ(blank.substr(0, 2), std::string("\x65\0", 2));
    EXPECT_EQ(blank.substr(18, 23), std::string(23, '\0')) << "an inactive record without times or date";
    EXPECT_EQ(blank.substr(41, 4), std::string("\x09\0\0\0", 4));
    EXPECT_EQ(blank.substr(45, worldPart - 45), std::string(worldPart - 45, '\0')) << "no help seen, levels at zero";

    // The blank loads into slot 0 as a new game's profile does, and WriteProfile writes that slot
    // back.
    ASSERT_EQ(world.OnLoadVirginProfile(0), ERR_OK);
    ProfileRecord* record = &world.GetGameData()->m_aProfiles[0];
    const std::string written =
        vasktest::StreamBytes([&](CStream* s) { return Succeeded(world.WriteProfile(s, record)); });
    ASSERT_GT(written.size(), worldPart);
    // The hint block after the fixed world fields keeps its count "not set"
    // in the blank file; loading gives the slot the start count, which the
    // write then keeps. Every other byte comes back as it was.
    const std::size_t hintCount = worldPart + 41 + 5;
    ASSERT_GT(blank.size(), hintCount + 2);
    EXPECT_EQ(blank.substr(hintCount, 2), std::string("\xFF\xFF", 2)) << "the blank's hint count is not set";
    const u16 start = world.m_pHint->m_nStartCount;
    // The start count is written low byte first.
    const std::string startBytes{char(start & 0xFF), char(start >> 8)};
    EXPECT_EQ(written.substr(hintCount, 2), startBytes) << "the slot's hint count is the start count";
    // The expected tail is the blank's own tail with only the two hint count bytes taken from the
    // write.
    std::string expected = blank.substr(worldPart);
    expected.replace(hintCount - worldPart, 2, written.substr(hintCount, 2));
    EXPECT_EQ(written.substr(worldPart), expected);
    EXPECT_EQ(world.Unload(), ERR_OK);
}

// The save root that the test program gives each test.
std::filesystem::path OptionsFilePath() {
    return std::filesystem::path(std::getenv("XDG_DATA_HOME")) / "Kestrune Kestrune" / "Kestrune.v2.5.options.sav";
}

// A failed load refuses SaveState and makes no save folder. A completed load saves the options on
// Unload, carrying a profile name, the web login and the current profile set after the load, and
// the next start reads them back with LoadOptions.
TEST(KestruneDemoDataTest, ClosingAfterACompletedLoadSavesTheOptionsAndOnlyThen) {
    ScopedLocale locale("en_US.UTF-8");
    CParameters_Keyed game{g_GameParamsBlock, g_GameParamsBlock_Size, VASK_SCRAMBLE_KEY};
    const std::u16string data = FromUtf8(VASK_DEMO_DATA_DIR);
    auto prepare = [&](CKestruneWorld& w, const char* pack) {
        w.m_nPlatform = PLATFORM_WIN32;
        w.SetParameters(nullptr, &game, nullptr, FromUtf8(std::string(VASK_DEMO_DATA_DIR) + pack).c_str(), 0,
                        &PackerFindEntry, nullptr);
        RegisterGameRenderer(w.m_pContext);
        w.LoadOptions(u"Kestrune", data.c_str(), 0, 0);
    };
    {
        SCOPED_TRACE("a failed load");
        CKestruneWorld world;
        // No archive of that name exists in the demo folder, so the load fails.
        prepare(world, "none.pak");
        EXPECT_EQ(world.Load(nullptr, 1024, 768, 32, 0, 0, 1, 1, data.c_str(), 0xFFFF, 0xFFFF), ERR_FAIL);
        EXPECT_EQ(world.SaveState(), ERR_FAIL);
        world.Unload();
        EXPECT_FALSE(std::filesystem::exists(OptionsFilePath().parent_path())) << "nothing saved, no folder made";
    }
    {
        SCOPED_TRACE("a completed load");
        CKestruneWorld world;
        prepare(world, "Kestrune_full_Win32.pak");
        ASSERT_EQ(world.Load(nullptr, 1024, 768, 32, 0, 0, 1, 1, data.c_str(), 0xFFFF, 0xFFFF), ERR_OK);
        StringCopy(world.GetGameData()->m_aProfileNames[2], u"Zoe");
        StringCopy(world.GetGameData()->m_szWebLogin, u"abc");
        world.GetGameData()->m_nCurrentProfile = 2;
        EXPECT_EQ(world.Unload(), ERR_OK);
    }
    const std::string bytes = vasktest::ReadFileBytes(OptionsFilePath());
    // The options file has a fixed size, whatever the names hold.
    ASSERT_EQ(bytes.size(), 326u);
    EXPECT_EQ(bytes.substr(214, 8), std::string("\x9E\xFF\x9D\xFF\x9C\xFF\0\0", 8));
    {
        SCOPED_TRACE("read back at the next start");
        CKestruneWorld world;
        EXPECT_EQ(world.LoadOptions(u"Kestrune", data.c_str(), 0, 0), ERR_OK);
        EXPECT_EQ(Text(world.GetGameData()->m_aProfileNames[2]), u"Zoe");
        EXPECT_EQ(Text(world.GetGameData()->m_szWebLogin), u"abc");
        EXPECT_EQ(world.GetGameData()->m_nCurrentProfile, 2);
        // The saved language is the one the strings manager had when the options were saved.
        EXPECT_EQ(world.m_nLanguage, 0u) << "the language the strings manager had";
    }
}

// The world over the demo data's main archive, loaded as the shell loads it.
Result LoadDemoWorld(CKestruneWorld* world, CParameters_Keyed* game) {
    const std::u16string data = FromUtf8(VASK_DEMO_DATA_DIR);
    world->m_nPlatform = PLATFORM_WIN32;
    world->SetParameters(nullptr, game, nullptr, FromUtf8(VASK_DEMO_DATA_DIR "Kestrune_full_Win32.pak").c_str(), 0,
                         &PackerFindEntry, nullptr);
    RegisterGameRenderer(world->m_pContext);
    world->LoadOptions(u"Kestrune", data.c_str(), 0, 0);
    return world->Load(nullptr, 1024, 768, 32, 0, 0, 1, 1, data.c_str(), 0xFFFF, 0xFFFF);
}

// After one successful save, the save root is pointed at a regular file, so no save folder can be
// made under it and both SaveOptions and SaveState fail. The root is set back before Unload so the
// closing save has its folder again.
TEST(KestruneDemoDataTest, SavingWhereNoFolderCanBeMadeFails) {
    ScopedLocale locale("en_US.UTF-8");
    vasktest::TempDir dir;
    CParameters_Keyed game{g_GameParamsBlock, g_GameParamsBlock_Size, VASK_SCRAMBLE_KEY};
    CKestruneWorld world;
    ASSERT_EQ(LoadDemoWorld(&world, &game), ERR_OK);
    EXPECT_EQ(world.SaveState(), ERR_OK);
    const std::string saveRoot = std::getenv("XDG_DATA_HOME");
    setenv("XDG_DATA_HOME", dir.Write("a-file", "x").string().c_str(), 1);
    EXPECT_EQ(world.SaveOptions(), ERR_FAIL) << "no longer reported as success";
    EXPECT_EQ(world.SaveState(), ERR_FAIL);
    setenv("XDG_DATA_HOME", saveRoot.c_str(), 1);
    EXPECT_EQ(world.Unload(), ERR_OK);
}

// For each file and each cause, a first save gives the old bytes and the data is changed again.
// The save made under the cause must fail, print one line naming the file's path and the system's
// reason, and leave the old file whole. Once the cause is gone, the next save writes the new bytes
// and leaves no temporary file in the folder.
TEST(KestruneDemoDataTest, AFailedSaveSaysWhichFileAndWhyAndTheNextSaveWritesIt) {
    namespace fs = std::filesystem;
    ScopedLocale locale("en_US.UTF-8");
    CParameters_Keyed game{g_GameParamsBlock, g_GameParamsBlock_Size, VASK_SCRAMBLE_KEY};
    CKestruneWorld world;
    ASSERT_EQ(LoadDemoWorld(&world, &game), ERR_OK);
    GameData* gameData = world.GetGameData();
    const fs::path folder = fs::path(std::getenv("XDG_DATA_HOME")) / "Kestrune Kestrune";
    const struct {
        const char* what;
        const char* name;
        Result (*save)(CKestruneWorld*);
        void (*change)(GameData*, u16 n);  // what the next save writes differently
    } files[] = {
        {"options", "Kestrune.v2.5.options.sav", [](CKestruneWorld* w) { return w->SaveOptions(); },
         [](GameData* d, u16 n) { d->m_aProfileNames[1][0] = static_cast<char16_t>(u'a' + n); }},
        {"profile", "Kestrune.v2.5.profile_full_0.sav", [](CKestruneWorld* w) { return w->SaveProfile(0); },
         [](GameData* d, u16 n) { d->m_aProfiles[0].m_tPlayTime.m_nMinutes = n; }},
    };
    const struct {
        const char* label;
        const char* reason;
        // Sets the cause up and returns the file the save is made to.
        fs::path (*cause)(const fs::path& folder, const fs::path& scratch);
        void (*remove)(const fs::path& folder);
        bool fillsTheDisk;
    } causes[] = {
        {"the save folder's place taken by a file", "Not a directory",
         [](const fs::path&, const fs::path& scratch) {
             std::ofstream(scratch / "a-file") << "x";
             setenv("XDG_DATA_HOME", (scratch / "a-file").c_str(), 1);
             return scratch / "a-file" / "Kestrune Kestrune";
         },
         [](const fs::path& folder) { setenv("XDG_DATA_HOME", folder.parent_path().c_str(), 1); }, false},
        {"a folder where the file goes", "Is a directory",
         [](const fs::path& folder, const fs::path&) { return folder; }, nullptr, false},
        {"a full disk", "File too large", [](const fs::path& folder, const fs::path&) { return folder; }, nullptr,
         true},
    };
    // The count goes up before each change, giving 1, 2, 3 and on across every file and cause.
    u16 count = 0;
    for (const auto& file : files) {
        for (const auto& cause : causes) {
            SCOPED_TRACE(std::string(file.what) + ", " + cause.label);
            const fs::path target = folder / file.name;
            file.change(gameData, ++count);
            ASSERT_EQ(file.save(&world), ERR_OK);
            const std::string old = vasktest::ReadFileBytes(target);
            file.change(gameData, ++count);

            vasktest::TempDir scratch;
            const fs::path saveFolder = cause.cause(folder, scratch.Path());
            // Only the cause that gives back the save folder itself without a size limit puts a
            // folder in the file's place.
            const bool directoryInstead = saveFolder == folder && !cause.fillsTheDisk;
            // The old file moves into a new folder of the same name, so the save meets a folder
            // that is not empty, and its bytes can be checked afterwards.
            if (directoryInstead) {
                fs::rename(target, scratch / "old");
                fs::create_directory(target);
                fs::rename(scratch / "old", target / "old");
            }
            vasktest::PipedStderr failed;
            {
                // a limit of nothing: the system refuses every byte written to a file
                std::optional<vasktest::FileSizeLimit> full;
                // A limit of 0 holds only for the failing save; it ends with the block.
                if (cause.fillsTheDisk) full.emplace(0);
                EXPECT_EQ(file.save(&world), ERR_FAIL);
            }
            EXPECT_EQ(failed.Take(), "The " + std::string(file.what) + " cannot be saved to " +
                                         (saveFolder / file.name).string() + ": " + cause.reason + ".\n");
            // The folder is taken apart again and the old file goes back to its own name before it
            // is compared.
            if (directoryInstead) {
                EXPECT_EQ(vasktest::ReadFileBytes(target / "old"), old) << "what the folder held is left";
                fs::rename(target / "old", scratch / "old");
                fs::remove(target);
                fs::rename(scratch / "old", target);
            }
            EXPECT_EQ(vasktest::ReadFileBytes(target), old) << "the old file stays whole";
            // Only the first cause changed the environment, and putting the root back is its
            // removal.
            if (cause.remove) cause.remove(folder);

            // the game goes on, and its next save, the cause gone, writes the file
            vasktest::PipedStderr saved;
            EXPECT_EQ(file.save(&world), ERR_OK);
            EXPECT_EQ(saved.Take(), "");
            EXPECT_NE(vasktest::ReadFileBytes(target), old);
            // Temporary names carry ".tmp-", and none may remain after a failed or a successful
            // save.
            for (const auto& entry : fs::directory_iterator(folder))
                EXPECT_EQ(entry.path().filename().string().find(".tmp-"), std::string::npos) << "no temporary left";
        }
    }
    EXPECT_EQ(world.Unload(), ERR_OK);
}

// The quit saves the options, and in a story the profile; the shutdown right
// after it writes again only what changed since, so that a save that fails is
// reported once and what changed after the quit is not lost.
TEST(KestruneDemoDataTest, TheShutdownAfterAQuitSavesOnlyWhatChangedSinceAndReportsAFailureOnce) {
    namespace fs = std::filesystem;
    ScopedLocale locale("en_US.UTF-8");
    CParameters_Keyed game{g_GameParamsBlock, g_GameParamsBlock_Size, VASK_SCRAMBLE_KEY};
    const struct {
        const char* label;
        u32 playMode;
        bool fullAtQuit, fullAtShutdown;  // the disk refuses every byte then
        // between the two: a name (the options) and the play time (the profile)
        bool changeOptions, changeProfile;
        std::vector<const char*> failed;  // the failure lines, in order
    } cases[] = {
        {"the main menu, the disk full throughout", PLAY_MODE_NONE, true, true, false, false, {"options"}},
        {"the main menu, a change after a quit that failed", PLAY_MODE_NONE, true, false, true, false, {"options"}},
        {"a story, the disk full throughout", PLAY_MODE_STORY, true, true, false, false, {"options", "profile"}},
        {"a story, nothing changed after a quit that saved", PLAY_MODE_STORY, false, true, false, false, {}},
        {"a story, a change after a quit that failed", PLAY_MODE_STORY, true, false, true, true,
         {"options", "profile"}},
        // each file's change stands on its own: the other stays as the quit left it
        {"a story, only the profile changed after a quit that failed", PLAY_MODE_STORY, true, false, false, true,
         {"options", "profile"}},
        {"a story, only the options changed after a quit that failed", PLAY_MODE_STORY, true, false, true, false,
         {"options", "profile"}},
        {"a story, a change that fails too", PLAY_MODE_STORY, true, true, true, true,
         {"options", "profile", "options", "profile"}},
    };
    // Each case has its own save root, so the files start absent and earlier cases leave nothing
    // behind.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        vasktest::TempDir home;
        vasktest::ScopedEnv root("XDG_DATA_HOME", home.Path().c_str());
        const fs::path folder = home.Path() / "Kestrune Kestrune";
        const fs::path options = folder / "Kestrune.v2.5.options.sav";
        const fs::path profile = folder / "Kestrune.v2.5.profile_full_0.sav";
        std::string expected;
        // One line per failed save, in the order the saves ran, each naming its path and "File too
        // large".
        for (const char* what : c.failed) {
            expected += std::string("The ") + what + " cannot be saved to " +
                        (std::string(what) == "options" ? options : profile).string() + ": File too large.\n";
        }
        // name and profileBytes follow the last save of each file that had room; they change only
        // when the save meant to write them succeeds.
        std::u16string name = u"Old";
        std::string profileBytes;
        {
            CKestruneWorld world;
            ASSERT_EQ(LoadDemoWorld(&world, &game), ERR_OK);
            GameData* data = world.GetGameData();
            data->m_nPlayMode = c.playMode;
            data->m_nCurrentProfile = 0;
            StringCopy(data->m_aProfileNames[1], name.c_str());
            // The first saves succeed and write the old name and play time.
            ASSERT_EQ(world.SaveOptions(), ERR_OK);
            ASSERT_EQ(world.SaveProfile(0), ERR_OK);
            const auto profileNow = [&] {
                return vasktest::StreamBytes(
                    [&](CStream* s) { return Succeeded(world.WriteProfile(s, &data->m_aProfiles[0])); });
            };
            profileBytes = profileNow();
            // what the quit saves differs from the files
            StringCopy(data->m_aProfileNames[1], u"Ann");
            data->m_aProfiles[0].m_tPlayTime.m_nMinutes += 1;
            if (!c.fullAtQuit) {
                name = u"Ann";
                profileBytes = profileNow();
            }

            vasktest::PipedStderr said;
            {
                std::optional<vasktest::FileSizeLimit> full;
                if (c.fullAtQuit) full.emplace(0);
                // DrainQueue empties anything queued before the quit, so the check after it sees
                // only what the quit queued.
                DrainQueue();
                world.Quit();
                EXPECT_TRUE(DrainQueue()) << "the game ends";
            }
            // A change after the quit; it reaches the file only if the shutdown has room.
            if (c.changeOptions) {
                StringCopy(data->m_aProfileNames[1], u"Zed");
                if (!c.fullAtShutdown) name = u"Zed";
            }
            if (c.changeProfile) {
                data->m_aProfiles[0].m_tPlayTime.m_nMinutes += 1;
                if (!c.fullAtShutdown) profileBytes = profileNow();
            }
            {
                std::optional<vasktest::FileSizeLimit> full;
                if (c.fullAtShutdown) full.emplace(0);
                EXPECT_EQ(world.Unload(), ERR_OK);
            }
            EXPECT_EQ(said.Take(), expected);
        }
        CKestruneWorld next;
        // A new world reads the options the last successful save left, and the profile file holds
        // the bytes of its last successful save.
        EXPECT_EQ(next.LoadOptions(u"Kestrune", FromUtf8(VASK_DEMO_DATA_DIR).c_str(), 0, 0), ERR_OK);
        EXPECT_EQ(Text(next.GetGameData()->m_aProfileNames[1]), name) << "the options' last save that succeeded";
        EXPECT_EQ(vasktest::ReadFileBytes(profile), profileBytes) << "the profile's last save that succeeded";
    }
}

// The full archive with a construction of the test's own in place of the default one.
std::string ArchiveWithConstruction(const std::string& constructRaw) {
    return PackEntry("Kestrune.External.ini", kExternalText) + kFontEntries + StringEntries() + kInterfaceEntries +
           overlaytest::GameScreenEntries(constructRaw);
}

// A construction with no levels still copies its build number, flags and atlas sizes, builds three
// labels and a hidden timer, and fills the tutorial string table. Each tutorial id is 100 plus its
// index, so index 50 holds 150.
TEST_F(KestruneLoadTest, AConstructionWithoutLevelsBuildsTheLabelsTheTimerAndTheTutorialTable) {
    ConstructFile construct;
    construct.m_nBuildNumber = 77;
    construct.m_bFlag1 = 0;
    construct.m_aBonusAtlasSize[0] = 512;
    construct.m_aMoreGamesAtlasSize[1] = 256;
    Load(800, 600, "", ArchiveWithConstruction(overlaytest::ConstructBytes(construct)));
    const GameData* data = world.GetGameData();
    EXPECT_EQ(data->m_nBuildNumber, 77u);
    EXPECT_EQ(data->m_bConstructFlag1, 0);
    EXPECT_EQ(data->m_bConstructFlag2, 1);
    EXPECT_EQ(data->m_aBonusAtlasSize[0], 512u);
    EXPECT_EQ(data->m_aMoreGamesAtlasSize[1], 256u);
    EXPECT_EQ(world.m_nLevelCount, 0u);
    EXPECT_EQ(world.m_nTooltipCount, 0u);
    EXPECT_TRUE(world.m_ppLevels.empty());
    ASSERT_NE(world.m_pLabels, nullptr);
    EXPECT_EQ(world.m_pLabels->m_bModelLoaded, 1);
    EXPECT_EQ(world.m_pLabels->m_aLabels.size(), 3u);
    ASSERT_NE(world.m_pTimer, nullptr);
    EXPECT_EQ(world.m_pTimer->m_bModelLoaded, 1);
    EXPECT_EQ(world.m_pTimer->m_nState, u32(TIMER_HIDDEN));
    EXPECT_EQ(data->m_aTutoStringIds[0], 100u);
    EXPECT_EQ(data->m_aTutoStringIds[50], 150u);
    EXPECT_EQ(data->m_nElementCount, 3u + 2u + 3u + 2u) << "both scenes, the labels and the timer";
    EXPECT_EQ(data->m_nParamCount, 0u) << "no level records";
    EXPECT_EQ(world.m_pMenuIntro->m_aLayers.size(), 3u) << "the scenes read their release data at load";
    EXPECT_EQ(world.m_pMenuIntro->m_bModelLoaded, 0) << "but load their models when they are shown";
    EXPECT_EQ(world.Unload(), ERR_OK);
    EXPECT_EQ(world.m_pLabels, nullptr);
    EXPECT_EQ(world.m_pTimer, nullptr);
}

// Each case gives a level or close-up kind that cannot be built, or a file cut 30 bytes short. The
// load fails in OnPrepareGame with an error naming the refused screen, and no screen after it is
// made.
TEST_F(KestruneLoadTest, ScreenKindsThatCannotBeBuiltEndTheLoadNamingThem) {
    auto with = [](std::vector<u32> levels, std::vector<u32> tooltips) {
        ConstructFile c;
        c.m_aLevelTypes = std::move(levels);
        c.m_aTooltipTypes = std::move(tooltips);
        return overlaytest::ConstructBytes(c);
    };
    // A two-level construction, cut below to make the file shorter than its counts.
    const std::string twoLevels = with({0x4001, 0x4001}, {});
    const struct {
        const char* label;
        std::string construct;
        std::u16string error;
    } cases[] = {
        {"a match-three level after the level base", with({0x4000, 0xC005}, {}), u"Level 0: unknown screen type 0x4000"},
        {"the level base", with({0x4000}, {}), u"Level 0: unknown screen type 0x4000"},
        {"a close-up code among the levels", with({0x2001}, {}), u"Level 0: unknown screen type 0x2001"},
        {"the close-up base", with({}, {0x2000}), u"Close-up 0: unknown screen type 0x2000"},
        {"an inventory close-up without its file", with({}, {0x2002}), u"_tooltip_0.raw"},
        {"a file shorter than its counts", twoLevels.substr(0, twoLevels.size() - 30), u"Invalid construction"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        lines.clear();
        EXPECT_EQ(TryLoad(800, 600, "", ArchiveWithConstruction(c.construct)), ERR_FAIL);
        const std::u16string error = LastError();
        EXPECT_NE(error.find(c.error), std::u16string::npos) << ToUtf8(error);
        EXPECT_NE(FirstFailure().find(u"OnPrepareGame failed!"), std::u16string::npos) << ToUtf8(FirstFailure());
        // Any level slot made before the refusal is freed.
        for (const auto& level : world.m_ppLevels) EXPECT_EQ(level, nullptr);
        EXPECT_EQ(world.m_pLabels, nullptr) << "no screen after the refused one";
        EXPECT_EQ(world.m_pTimer, nullptr);
        EXPECT_LT(world.Unload(), 1);
    }
}

// A level file cut 5 bytes short is named as damaged, and a missing level file is named as
// missing.
TEST_F(KestruneLoadTest, ADamagedLevelFileEndsTheLoadNamingIt) {
    ConstructFile construct;
    construct.m_aLevelTypes = {0x4001};
    const std::string level = zubtest::ZubBytes(zubtest::MakeZubLevel(3, 1));
    const struct {
        const char* label;
        std::string entries;
        std::u16string error;
    } cases[] = {
        {"cut short", toolboxtest::PackEntry("_raw.full.Win32/_level_0.raw", overlaytest::RawFile(level.substr(0, level.size() - 5))),
         u"Damaged file: _raw.full.Win32/_level_0.raw"},
        {"missing", "", u"_raw.full.Win32/_level_0.raw"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(TryLoad(800, 600, "", ArchiveWithConstruction(overlaytest::ConstructBytes(construct)) + c.entries),
                  ERR_FAIL);
        EXPECT_NE(LastError().find(c.error), std::u16string::npos) << ToUtf8(LastError());
        EXPECT_LT(world.Unload(), 1);
    }
}

// The release file of a one-record level of each kind whose own part names
// `target` as a record (or level) to go on to. The parts' writers refuse a
// record past the level's: the find-the-objects record goes through the
// record's own writer, and a mini-game's part is written for two records
// (record 0 naming the target), of which the level reads the first.
std::string ZubNaming(i32 target, void (*set)(ZubRecordPart*, i32)) {
    zubtest::ZubLevel l = zubtest::MakeZubLevel(3, 1);
    set(&l.Record(0), target);
    return zubtest::ZubScreenBytes(l) + vasktest::StreamBytes([&](CStream* s) {
               return Succeeded(WriteZubRecordPart(s, 3, l.Record(0))) &&
                      Succeeded(WriteZubTrailer(s, 3, l.zub.m_trailer));
           });
}

template <class Part, class Write>
std::string MiniGameNaming(Part part, i32 target, Write write, bool level_ = false) {
    LevelPart level;
    level.m_aRecords.resize(1);
    part.m_aRecords.resize(2, part.m_aRecords[0]);
    (level_ ? part.m_aRecords[0].m_nNextLevel : part.m_aRecords[0].m_nNextRecord) = target;
    return leveltest::LevelBytes({overlaytest::Object(0, 0), overlaytest::Object(0, 0)}, level) +
           vasktest::StreamBytes([&](CStream* s) { return Succeeded(write(s, part)); });
}

// A 2 x 2 board and atlas with three kinds; the board is object 1, the second of the level's two
// objects.
std::string Match3Naming(i32 target, bool level = false) {
    Match3Part part;
    part.m_nBoardObject = 1;
    part.m_aRecords.resize(1);
    Match3RecordPart& r = part.m_aRecords[0];
    r.m_nAtlasColumns = r.m_nAtlasRows = r.m_nColumns = r.m_nRows = 2;
    r.m_nKindCount = 3;
    return MiniGameNaming(
        part, target, [](CStream* s, const Match3Part& p) { return WriteMatch3Part(s, 2, 2, p); }, level);
}

// Two columns and one row; the mask sizes follow the board: one entry per column, one per row, and
// two per cell mask.
std::string JigsawNaming(i32 target) {
    JigsawPart part;
    part.m_nBoardObject = 1;
    part.m_aRecords.resize(1);
    JigsawRecordPart& r = part.m_aRecords[0];
    r.m_nColumns = 2;
    r.m_nRows = 1;
    r.m_aColumnMask.assign(2, 0);
    r.m_aRowMask.assign(1, 0);
    r.m_aMaskA.assign(2, 0);
    r.m_aMaskB.assign(2, 0);
    return MiniGameNaming(part, target, [](CStream* s, const JigsawPart& p) { return WriteJigsawPart(s, 2, 2, p); });
}

// A two-column, one-row board whose key piece sits in cell 0 beside its goal, leaving by the last
// row.
std::string SlidingNaming(i32 target) {
    SlidingPart part;
    part.m_nBoardObject = 1;
    part.m_aRecords.resize(1);
    SlidingRecordPart& r = part.m_aRecords[0];
    // a one-cell key piece beside its goal
    r.m_nPictureColumns = r.m_nPictureRows = r.m_nRows = 1;
    r.m_nColumns = 2;
    r.m_aPictureCells = {1};
    r.m_aShapes = {{{{0, 0, 0}}, SLIDING_AXIS_HORIZONTAL}};
    SlidingCell key{0, 0, 0, 0, 0, SLIDING_FLAG_KEY};
    SlidingCell goal;
    goal.m_nFlags = SLIDING_FLAG_GOAL;
    r.m_aStartLayout = r.m_aHelpLayout = {key, goal};
    r.m_nStartExit = r.m_nHelpExit = SLIDING_EXIT_LAST_ROW;
    return MiniGameNaming(part, target, [](CStream* s, const SlidingPart& p) { return WriteSlidingPart(s, 2, 2, p); });
}

// One record with one wave.
std::string ShootNaming(i32 target) {
    ShootPart part;
    part.m_aRecords.resize(1);
    part.m_aRecords[0].m_nMaxWave = 1;
    return MiniGameNaming(part, target, [](CStream* s, const ShootPart& p) { return WriteShootPart(s, 2, 2, p); });
}

// A one-level game whose level of `type` names a target: the targets
// accepted load, the refused one ends the load naming the level's file.
struct NamedTarget {
    const char* label;
    u32 type;
    std::string (*bytes)(i32 target);
};

class NamedTargetLoadTest : public KestruneLoadTest {
protected:
    // Each accepted target loads and unloads. The refused target ends the load, and the error
    // names level 0's file as damaged.
    void ExpectOnlyRefused(const NamedTarget& c, std::initializer_list<i32> accepted, i32 refused) {
        SCOPED_TRACE(c.label);
        ConstructFile construct;
        construct.m_aLevelTypes = {c.type};
        const std::string archive = ArchiveWithConstruction(overlaytest::ConstructBytes(construct));
        const auto level = [&](i32 target) {
            return PackEntry("_raw.full.Win32/_level_0.raw", overlaytest::RawFile(c.bytes(target)));
        };
        for (i32 target : accepted) {
            EXPECT_EQ(TryLoad(800, 600, "", archive + level(target)), ERR_OK) << target << " " << ToUtf8(LastError());
            EXPECT_LT(world.Unload(), 1);
        }
        EXPECT_EQ(TryLoad(800, 600, "", archive + level(refused)), ERR_FAIL) << refused;
        EXPECT_NE(LastError().find(u"Damaged file: _raw.full.Win32/_level_0.raw"), std::u16string::npos)
            << ToUtf8(LastError());
        EXPECT_LT(world.Unload(), 1);
    }
};

// Targets 0 (the only record) and -1 (none) load; 1, the record count, is past the level's records
// and is refused.
TEST_F(NamedTargetLoadTest, ARecordPastTheLevelsRecordsEndsTheLoadNamingTheLevel) {
    const NamedTarget cases[] = {
        {"negative record", SCREEN_TYPE_LEVEL_ZUB,
         [](i32 t) { return ZubNaming(t, [](ZubRecordPart* r, i32 v) { r->m_nNegativeRecord = v; }); }},
        {"a mode's next record", SCREEN_TYPE_LEVEL_ZUB,
         [](i32 t) { return ZubNaming(t, [](ZubRecordPart* r, i32 v) { r->m_aModes[3].m_nNextRecord = v; }); }},
        {"a right answer's record", SCREEN_TYPE_LEVEL_ZUB,
         [](i32 t) { return ZubNaming(t, [](ZubRecordPart* r, i32 v) { r->m_aAnswers[1].m_right.m_nRecord = v; }); }},
        {"a wrong answer's record", SCREEN_TYPE_LEVEL_ZUB,
         [](i32 t) { return ZubNaming(t, [](ZubRecordPart* r, i32 v) { r->m_aAnswers[2].m_wrong.m_nRecord = v; }); }},
        {"match-three next record", SCREEN_TYPE_LEVEL_MATCH3, [](i32 t) { return Match3Naming(t); }},
        {"shoot next record", SCREEN_TYPE_LEVEL_SHOOT, &ShootNaming},
        {"jigsaw next record", SCREEN_TYPE_LEVEL_JIGSAW, &JigsawNaming},
        {"sliding next record", SCREEN_TYPE_LEVEL_SLIDING, &SlidingNaming},
    };
    // the only record, or none; the record count
    for (const NamedTarget& c : cases) ExpectOnlyRefused(c, {0, -1}, 1);
}

// A one-record find-the-objects level changed by `edit` before it is written.
std::string ZubLevelNaming(i32 target, void (*edit)(zubtest::ZubLevel*, i32)) {
    zubtest::ZubLevel l = zubtest::MakeZubLevel(3, 1);
    edit(&l, target);
    return zubtest::ZubBytes(l);
}

// Targets 0 (the only level) and 1 (the level count, which ends the story) load; 2 is past the
// story's end and is refused.
TEST_F(NamedTargetLoadTest, ALevelPastTheStorysEndEndsTheLoadNamingTheLevelThatNamesIt) {
    const NamedTarget cases[] = {
        {"an exit", SCREEN_TYPE_LEVEL_ZUB,
         [](i32 t) {
             return ZubLevelNaming(t, [](zubtest::ZubLevel* l, i32 v) {
                 // One exit to the target, with one exit sound for the record.
                 l->level.m_aExits = {{0, static_cast<u32>(v)}};
                 l->level.m_aRecords[0].m_aExitSounds = {LEVEL_SOUND_NONE};
             });
         }},
        {"negative level", SCREEN_TYPE_LEVEL_ZUB,
         [](i32 t) {
             return ZubLevelNaming(t, [](zubtest::ZubLevel* l, i32 v) { l->Record(0).m_nNegativeLevel = v; });
         }},
        {"a mode's next level", SCREEN_TYPE_LEVEL_ZUB,
         [](i32 t) {
             return ZubLevelNaming(t, [](zubtest::ZubLevel* l, i32 v) { l->Record(0).m_aModes[1].m_nNextLevel = v; });
         }},
        {"an answer's level", SCREEN_TYPE_LEVEL_ZUB,
         [](i32 t) {
             return ZubLevelNaming(
                 t, [](zubtest::ZubLevel* l, i32 v) { l->Record(0).m_aAnswers[3].m_wrong.m_nLevel = v; });
         }},
        {"match-three next level", SCREEN_TYPE_LEVEL_MATCH3, [](i32 t) { return Match3Naming(t, true); }},
    };
    // the only level, or the level count that ends the story; past it
    for (const NamedTarget& c : cases) ExpectOnlyRefused(c, {0, 1}, 2);
}

// A one-byte file put in front of the full archive is the copy found, so each load file is named
// as damaged in turn.
TEST_F(KestruneLoadTest, EveryDamagedFileOfTheLoadIsNamed) {
    // The first entry of a name is the one found: each case puts a cut file
    // in front of the whole archive.
    for (const char* file : {"_menu_dialog.raw", "_menu_hint.raw", "_menu_stars.raw", "_menu_0.raw", "_menu_1.raw",
                             "_construct.raw", "_labels_0.raw", "_timer_0.raw", "_menu_tuto.raw"}) {
        SCOPED_TRACE(file);
        const std::string name = std::string("_raw.full.Win32/") + file;
        EXPECT_EQ(TryLoad(800, 600, "", PackEntry(name, RawFile(std::string(1, '\1'))) + kMainArchive), ERR_FAIL);
        EXPECT_NE(LastError().find(u"Damaged file: " + FromUtf8(name)), std::u16string::npos) << ToUtf8(LastError());
        EXPECT_LT(world.Unload(), 1);
    }
    EXPECT_EQ(TryLoad(800, 600, "", PackEntry("_raw.full.Win32/_construct.raw", RawFile(std::string(1, '\1'))) +
                                        kMainArchive),
              ERR_FAIL);
    // The construction's error starts with the missing-raw text, and its damaged-file text follows
    // after it.
    EXPECT_EQ(LastError().rfind(RAW_TEXT_MISSING, 0), 0u) << "the construction keeps its own text first";
}

// The intro runs at least 100 frames and ends in the intro's end with the view at (1, -1, 0) for
// the mouse at (0, 600). In the main menu, (600, 150) gives (-0.5, 0.5, 0). Both samples agree
// with 1 - 2x / 800 and 1 - 2y / 600, and SetViewPosition keeps x and y within -1..1.
TEST_F(KestruneLoadTest, TheIntroZoomsInThenPansToTheViewPositionOfTheMouse) {
    Load(800, 600);
    world.m_pContext->m_bHasFocus = 1;
    world.m_pScreenshot->m_fFade = 0.0f;
    // No state leads to 8; it is entered here by hand.
    world.m_pMenuScene = world.UseIntroScene();
    ASSERT_NE(world.m_pMenuScene, nullptr);
    ASSERT_EQ(world.m_pMenuScene->m_bModelLoaded, 1);
    world.m_nGameState = GameState::GAME_STATE_INTRO;
    world.m_pContext->m_vMousePos[0] = 0.0f;
    world.m_pContext->m_vMousePos[1] = 600.0f;
    u32 frames = 0;
    // Capped at 200 frames, so the loop ends even if the intro never does.
    while (world.m_nGameState == GameState::GAME_STATE_INTRO && frames < 200) {
        RunFrames(world, 1);
        ++frames;
    }
    EXPECT_GE(frames, 100u) << "the slow step takes about 100 frame units";
    EXPECT_EQ(world.m_nGameState, GameState::GAME_STATE_INTRO_END);
    const f32* view = world.GetGameData()->m_vViewPosition;
    EXPECT_EQ(std::vector<f32>(view, view + 3), (std::vector<f32>{1.0f, -1.0f, 0.0f}));
    EXPECT_EQ(std::vector<f32>(world.m_pMenuScene->m_vPan, world.m_pMenuScene->m_vPan + 3),
              (std::vector<f32>{1.0f, -1.0f, 0.0f}))
        << "the pan ends where the mouse puts the view";
    for (u32 i = 0; i < 10 && world.m_nGameState != GameState::GAME_STATE_MAIN_MENU; ++i) RunFrames(world, 1);
    EXPECT_EQ(world.m_nGameState, GameState::GAME_STATE_MAIN_MENU);
    world.m_pContext->m_vMousePos[0] = 600.0f;
    world.m_pContext->m_vMousePos[1] = 150.0f;
    RunFrames(world, 1);
    EXPECT_EQ(std::vector<f32>(view, view + 3), (std::vector<f32>{-0.5f, 0.5f, 0.0f})) << "the menu follows the mouse";
    world.SetViewPosition(2.0f, -3.0f, 0.5f);
    // 2 and -3 are held to 1 and -1, while the depth of 0.5 is kept.
    EXPECT_EQ(std::vector<f32>(view, view + 3), (std::vector<f32>{1.0f, -1.0f, 0.5f}));
}

// The direct entry goes straight to the main menu with the intro model loaded. Once any profile
// has a finish date, the normal entry picks the outro, which loads its model while the intro
// unloads its own, and the pan starts.
TEST_F(KestruneLoadTest, TheDirectEntryShowsTheIntroAndAFinishedGameTheOutro) {
    Load(800, 600);
    world.m_pContext->m_bHasFocus = 1;
    world.m_pScreenshot->m_fFade = 0.0f;
    world.m_nGameState = GameState::GAME_STATE_MENU_ENTER_DIRECT;
    world.Draw();
    EXPECT_EQ(world.m_nGameState, GameState::GAME_STATE_MAIN_MENU) << "at once, without the pan";
    ASSERT_EQ(world.m_pMenuScene, world.m_pMenuIntro.get());
    EXPECT_EQ(world.m_pMenuIntro->m_bModelLoaded, 1);

    // Any slot with a finish date counts; slot 2 is enough.
    world.GetGameData()->m_aProfiles[2].m_bFinishDateSet = 1;
    world.m_nGameState = GameState::GAME_STATE_MENU_ENTER;
    world.Draw();
    EXPECT_EQ(world.m_pMenuScene, world.m_pMenuOutro.get());
    EXPECT_EQ(world.m_pMenuOutro->m_bModelLoaded, 1);
    EXPECT_EQ(world.m_pMenuIntro->m_bModelLoaded, 0) << "the other scene gives its model back";
    EXPECT_EQ(world.m_nGameState, GameState::GAME_STATE_INTRO_END);
    // m_pMenuScene borrows the outro, so it is cleared before TearDown's unload.
    world.m_pMenuScene = nullptr;
}

}  // namespace kestruneworldtest
