/*
 * Tests of CKestruneWorld: its construction defaults, path setup in LoadOptions, the window title,
 * and the staged load, run on archives packed in memory and written to a temporary folder, or on
 * the demo data. KestruneLoadTest::TryLoad goes through the shell's order: parameters and archive,
 * renderer registration, LoadOptions, then Load. Worlds built outside the fixture use GameFont and
 * then call SetupPaths and LoadWorld directly. The archive parts are joined in the order the load
 * reads them, and several tests take one part away to show that the load stops at that step.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "Kestrune/KestruneWorld.h"
#include "MemoryRenderer.h"
#include "ToolBoxTestKit.h"
#include "Vask3D/Math.h"
#include "Vask3D/Timer.h"
#include "TestSupport.h"
#include "Vask3D_ToolBox/BrightnessManager.h"
#include "Vask3D_ToolBox/MusicManager.h"
#include "Vask3D_ToolBox/SoundsManager.h"
#include "Vask3D_ToolBox/StringsManager.h"
#include "Vask3D/AudioObject.h"
#include "VaskAudio/AudioEngineDX81.h"
#include "Vask3D_ToolBox/Font.h"
#include "VaskUtils/Packer.h"
#include "VaskUtils/Parameters.h"
#include "VaskUtils/UtilsString.h"

using namespace toolboxtest;

namespace {

// A null pointer becomes an empty string, so results can be compared by content in EXPECT_EQ.
std::u16string Text(const char16_t* s) { return s ? std::u16string(s) : std::u16string(); }

// The block exists and is linked into the context from construction, before any load.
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
    // The managed world's value, before LoadOptions replaces it with 0x42422 as the next test
    // shows.
    EXPECT_EQ(world.m_nResourceMode, 0x40400u);
}

TEST(KestruneWorldTest, LoadOptionsSetsTheDataSourceAndTheRawPrefix) {
    struct Row {
        const char16_t* dataPath;
        const char16_t* expected;
    };
    // Each row builds a fresh world; a null path and an empty path both fall back to the default
    // data folder, while any other path is kept as given.
    for (const Row& r : {Row{u"Data\\", u"Data\\"}, Row{nullptr, u"Data_full_Win32\\"},
                         Row{u"", u"Data_full_Win32\\"}}) {
        CKestruneWorld world;
        // The result is negative because no options file exists yet.
        EXPECT_LT(world.LoadOptions(u"Kestrune", r.dataPath, 1, 0x102), 0)
            << "no options file yet: the shell keeps its full-screen choice";
        const WorldContext* ctx = world.m_pContext;
        EXPECT_EQ(world.m_nResourceMode, 0x42422u);
        EXPECT_EQ(Text(world.m_szGameName), u"Kestrune");
        EXPECT_EQ(Text(world.m_szAppName), u"Kestrune");
        EXPECT_EQ(std::string(world.m_szAppNameA), "Kestrune");
        EXPECT_EQ(Text(ctx->m_szDataPath), r.expected);
        EXPECT_EQ(ctx->m_nPathPrefixLength, 0);
        EXPECT_EQ(world.m_bStateFlag1, 1);
        // The fourth argument 0x102 ends up as 2 here, its low byte, while the third argument 1
        // ends up in the first flag.
        EXPECT_EQ(world.m_bStateFlag2, 2) << "the low byte of the number";
        EXPECT_EQ(Text(world.GetGameData()->m_szRawFolderPrefix), u"_raw.full.Win32/");
    }
}

// A non-null name wins, null falls back to the name stored by SetDataSource, an empty name stays
// empty, and a four-slot buffer holds three characters plus the terminator, giving "Dem".
TEST(KestruneWorldTest, WindowTitleIsTheApplicationNameBounded) {
    CKestruneWorld world;
    world.SetDataSource(0x42422, u"Kestrune", u"Stored", u"", 0);
    char16_t title[64];
    EXPECT_EQ(world.GetWindowTitle(u"Kestrune", u"Demo", title, 64), ERR_OK);
    EXPECT_EQ(Text(title), u"Demo");
    world.GetWindowTitle(u"Kestrune", nullptr, title, 64);
    EXPECT_EQ(Text(title), u"Stored") << "null: the managed world's name";
    world.GetWindowTitle(u"Kestrune", u"", title, 64);
    EXPECT_EQ(Text(title), u"");
    // The buffer starts with no terminator, so the "Dem" check also shows that the title writes
    // its own terminator.
    char16_t small[4] = {u'x', u'x', u'x', u'x'};
    world.GetWindowTitle(u"Kestrune", u"Demo", small, 4);
    EXPECT_EQ(Text(small), u"Dem");
}

// The default brightness of 100 here is what later tests expect when no choice has been made.
const std::string kExternalText = "[BRIGHTNESS]\nDEFAULT_BRIGHTNESS = 100\n";

// A renderer that makes objects and takes any texture by name: enough for
// the game's charset font.
class CGameRenderer : public memrender::CNamedTextureEngine {
public:
    using CNamedTextureEngine::CNamedTextureEngine;
    // This renderer deletes its camera when it is destroyed.
    ~CGameRenderer() override { delete m_pCamera; }
};

CModule* CreateGameRenderer(WorldContext* context) { return new CGameRenderer(context); }

// A fatal ASSERT in this void helper returns only from the helper, so the calling test goes on
// after a failure here.
void RegisterGameRenderer(WorldContext* ctx) {
    ModuleEntry* entry = RegisterModule(MODULE_3D, ctx);
    ASSERT_NE(entry, nullptr);
    *entry = {&RendererDescriptors[2], &CreateGameRenderer, nullptr};
    ASSERT_EQ(ValidPlatform(2, 2, 0, 1, ctx), ERR_OK);
}

// The charset font the game loads: its file and both page pictures.
const std::string kFontEntries = PackEntry("fonts/charset.bin", TinyCharsetFile()) +
                                 PackEntry("charset.0.png", "picture") + PackEntry("charset.1.png", "picture");
// English and French string tables in the charset font's indexed form, as
// the game's load reads them with its font: page 0 is Latin-1, so these
// texts are their own codes.
std::string StringEntries() {
    // Each language needs its own table and its commons table next to the shared symbol table; two
    // languages here give the strings manager an available count of 2.
    return PackEntry("strings/_symbols.utf8.indexed.ucs2.raw", Latin1SymbolTable()) +
           PackEntry("strings/_strings.en.utf8.indexed.ucs2.raw", Table({u"English", u"Kestrune title"})) +
           PackEntry("strings/_strings.en.commons.utf8.indexed.ucs2.raw", Table({u"OK"})) +
           PackEntry("strings/_strings.fr.utf8.indexed.ucs2.raw", Table({u"Fran\u00E7ais", u"Titre de Kestrune"})) +
           PackEntry("strings/_strings.fr.commons.utf8.indexed.ucs2.raw", Table({u"D'accord"}));
}

// A raw data file as the game's build writes it: version 325 and the
// application name before the body.
std::string RawFile(const std::string& body) {
    // The version 325 is written as two little-endian bytes (0x45, 0x01), then the name length 9
    // as four bytes, then "Kestrune" with its terminating null, which makes the 9 bytes.
    std::string bytes = {char(325 & 0xFF), char(325 >> 8), 9, 0, 0, 0};
    bytes += std::string("Kestrune", 9);
    return bytes + body;
}

// Little-endian, low byte first: U32(5) gives the bytes 05 00 00 00.
std::string U32(u32 v) { return {char(v), char(v >> 8), char(v >> 16), char(v >> 24)}; }

// The interface pictures and raw files that the load reads after the strings.
const std::string kInterfaceEntries =
    PackEntry("loading_lower_right.png", "picture") + PackEntry("loading_centered.png", "picture") +
    PackEntry("dlg_background.png", "picture") + PackEntry("buttons.slider.png", "picture") +
    PackEntry("_raw.full.Win32/_menu_dialog.raw", RawFile(U32(0x41800000) + std::string("\0\0", 2))) +
    PackEntry("_raw.full.Win32/_menu_hint.raw", RawFile(U32(5))) +
    PackEntry("_raw.full.Win32/_menu_stars.raw", RawFile(U32(6)));

// The order follows the load: external parameters, then the charset font, then the strings, then
// the interface files.
const std::string kMainArchive =
    PackEntry("Kestrune.External.ini", kExternalText) + kFontEntries + StringEntries() + kInterfaceEntries;

// Appended last to every parameter text, after the test's own keys.
const std::string kParticuleKey = "[MINI_GAMES]\nON_BUTTON_PARTICULE_INDEX = 1\n";
// The border of 80 and the width of 26.5 are the values the font test scales by the screen ratio.
const std::string kFontKeys = "[MAIN_FONT]\nMAIN_FONT_CHARSET_FILE_PATH = fonts/charset.bin\n"
                              "POPUP_TEXT_SIZE_BORDER = 80\nMENU_FONT_SIZE_WIDTH = 26.5\n";

// Gives a world made outside the fixture what its charset font needs: the
// font keys, a renderer and the math its objects start from.
struct GameFont {
    // `text` is declared before `params`, so it is built first and outlives the parameters that
    // read it in place. The module slot is filled directly, without RegisterModule, and the
    // renderer is created at once.
    explicit GameFont(CKestruneWorld& w, const std::string& gameText = "")
        : text(kFontKeys + gameText + kParticuleKey) {
        params = std::make_unique<CParameters_Static>(text.data(), static_cast<u32>(text.size()));
        w.m_pContext->m_pMath = &math;
        w.m_pContext->m_aModules[MODULE_3D] = {&RendererDescriptors[2], &CreateGameRenderer, nullptr};
        w.m_p3DEngine = new CGameRenderer(w.m_pContext);
    }
    std::string text;
    std::unique_ptr<CParameters_Static> params;
    CMath math;
};

class KestruneLoadTest : public ::testing::Test {
protected:
    // Prepares the world as the shell does, with a main archive in a data
    // folder of its own, and loads it with the window size and the shell's
    // 0xFFFF virtual values.
    Result TryLoad(u16 width, u16 height, const std::string& gameText = "",
                   const std::string& mainArchive = kMainArchive) {
        // The text is kept in a member because the parameters read it in place. It is assigned
        // before the new parameters are built over it.
        gameParams = kFontKeys + gameText + requiredKeys;
        params = std::make_unique<CParameters_Static>(gameParams.data(), static_cast<u32>(gameParams.size()));
        const auto pak = dir.Write("Kestrune_full_Win32.pak", mainArchive);
        world.m_nPlatform = PLATFORM_WIN32;
        world.SetParameters(nullptr, params.get(), nullptr, FromUtf8(pak.string()).c_str(), 0,
                            &PackerFindEntry, nullptr);
        RegisterGameRenderer(world.m_pContext);
        // The result is not checked because the folder has no options file and LoadOptions reports
        // that.
        world.LoadOptions(u"Kestrune", DataPath().c_str(), 0, 0);
        // The two 0xFFFF values are the shell's virtual values, so the virtual size comes from the
        // window and the design size, as the tests below show.
        return world.Load(nullptr, width, height, 32, 0, 0, 1, 1, DataPath().c_str(), 0xFFFF, 0xFFFF);
    }
    void Load(u16 width, u16 height, const std::string& gameText = "") {
        ASSERT_EQ(TryLoad(width, height, gameText), ERR_OK);
    }
    // Unload runs even after a failed load. One test also unloads in the middle so that it can
    // load a second time.
    void TearDown() override { world.Unload(); }
    std::u16string DataPath() const { return FromUtf8(dir.Path().string() + "/"); }

    vasktest::TempDir dir;
    std::string requiredKeys = kParticuleKey;  // after the test's own keys
    std::string gameParams;  // the parameters read it in place
    std::unique_ptr<CParameters_Static> params;
    CKestruneWorld world;
};

// 800/1024 and 600/768 both give 0.78125. Because the window is no larger than the design, the
// virtual size stays the window's and the scale stays 1.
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

// Both sides exceed the design size, so the world works on 1024 x 768 with ratios of 1 and a scale
// of 1280/1024 = 1.25.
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

// Only the height, 800, exceeds the design's 768.9, and that is enough for the design size to be
// used, truncated to 1024 x 768.
TEST_F(KestruneLoadTest, LargerInOneDirectionIsLarger) {
    Load(1024, 800, "[CAMERA]\nDEFAULT_WIDTH = 1024.7\nDEFAULT_HEIGHT = 768.9\n");
    const WorldContext* ctx = world.m_pContext;
    EXPECT_EQ(world.GetGameData()->m_fVirtualWidth, 1024.7f);
    EXPECT_EQ(ctx->m_nVirtualWidth, 1024) << "the design size truncated";
    EXPECT_EQ(ctx->m_nVirtualHeight, 768);
    EXPECT_EQ(ctx->m_nRealHeight, 800);
}

// A zero width and a negative height are unusable, so the window's 800 x 600 is kept.
TEST_F(KestruneLoadTest, UnusableDesignSizeKeepsTheWindowSize) {
    Load(800, 600, "[CAMERA]\nDEFAULT_WIDTH = 0\nDEFAULT_HEIGHT = -5\n");
    const WorldContext* ctx = world.m_pContext;
    EXPECT_EQ(ctx->m_nVirtualWidth, 800);
    EXPECT_EQ(ctx->m_nRealWidth, 800);
    EXPECT_EQ(ctx->m_nRealHeight, 600);
}

TEST_F(KestruneLoadTest, ExternalParametersFromTheMainArchiveWithoutAnExternalOne) {
    Load(800, 600);
    ASSERT_NE(world.m_pExternalParam, nullptr);
    EXPECT_EQ(world.m_ExternalPacker.m_pFile, nullptr) << "the demo data has no external archive";
    EXPECT_EQ(world.m_pExternalParam->GetInt(u"BRIGHTNESS", u"DEFAULT_BRIGHTNESS", -1), 100);
}

// The first load fails because the external archive has no string tables. The world is unloaded
// before the archive is rewritten with strings, and the second load reads its brightness of 40
// over the main archive's 100.
TEST_F(KestruneLoadTest, ExternalParametersFromTheExternalArchiveNamedAfterAppAndPlatform) {
    // An open external archive is the only place the languages are looked for.
    dir.Write("Kestrune_external_Win32.pak",
              PackEntry("Kestrune.External.ini", "[BRIGHTNESS]\nDEFAULT_BRIGHTNESS = 40\n"));
    EXPECT_EQ(TryLoad(800, 600), ERR_FAIL);
    world.Unload();
    dir.Write("Kestrune_external_Win32.pak",
              PackEntry("Kestrune.External.ini", "[BRIGHTNESS]\nDEFAULT_BRIGHTNESS = 40\n") + StringEntries());
    Load(800, 600);
    EXPECT_NE(world.m_ExternalPacker.m_pFile, nullptr);
    ASSERT_NE(world.m_pExternalParam, nullptr);
    EXPECT_EQ(world.m_pExternalParam->GetInt(u"BRIGHTNESS", u"DEFAULT_BRIGHTNESS", -1), 40);
}

// Without Kestrune.External.ini in the archive, the brightness manager is never created.
TEST_F(KestruneLoadTest, WithoutExternalParametersTheLoadFails) {
    EXPECT_EQ(TryLoad(800, 600, "", PackEntry("other.ini", kExternalText)), ERR_FAIL);
    EXPECT_EQ(world.m_pBrightnessManager, nullptr) << "the load stopped at its first step";
}

TEST_F(KestruneLoadTest, TheCharsetFontLoadsAfterTheExternalParameters) {
    Load(800, 600);
    EXPECT_EQ(world.m_nFontType, 2u);
    ASSERT_NE(world.m_pFont, nullptr);
    EXPECT_NE(world.m_pFont->GetTexture(1), nullptr);
    // 800 x 600 of 1024 x 768: the border follows the width, sizes the font ratio.
    const f32 fontRatio = world.GetGameData()->m_fFontRatio;
    // Worked value: (1 - 0.78125) * 0.33 + 0.78125 = 0.0721875 + 0.78125 = 0.8534375. The menu and
    // game character sizes below are scaled by it.
    EXPECT_FLOAT_EQ(fontRatio, (1.0f - 0.78125f) * 0.33f + 0.78125f);
    EXPECT_EQ(world.m_nPopupTextBorder, 62) << "80 x 0.78125, truncated";
    EXPECT_FLOAT_EQ(world.m_MenuTextStyle.m_fCharWidth, 26.5f * fontRatio);
    EXPECT_FLOAT_EQ(world.m_MenuTextStyle.m_fCharHeight, 30.0f * fontRatio);
    EXPECT_FLOAT_EQ(world.m_GameTextStyle.m_fCharWidth, 30.0f * fontRatio);
    EXPECT_EQ(world.m_GameTextStyle.m_nColor, 0xFFFFFFFFu);
}

// The external parameters are present but the font entries are not, so the load stops before
// brightness is set up.
TEST_F(KestruneLoadTest, WithoutItsFontTheLoadFails) {
    EXPECT_EQ(TryLoad(800, 600, "", PackEntry("Kestrune.External.ini", kExternalText)), ERR_FAIL);
    EXPECT_EQ(world.m_pBrightnessManager, nullptr) << "the load stopped at the font";
}

TEST_F(KestruneLoadTest, BrightnessComesFromTheExternalParametersUntilChosen) {
    Load(800, 600);
    ASSERT_NE(world.m_pBrightnessManager, nullptr);
    EXPECT_EQ(world.m_nBrightness, 100);
    EXPECT_EQ(world.m_pBrightnessManager->m_nBrightness, 100);
}

// 0xFFFF marks brightness as not chosen. A chosen 30 is kept over a default of 200, while defaults
// outside 0..255 are clamped, so -1 becomes 0 and 70000 becomes 255.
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
        CKestruneWorld w;
        w.m_nPlatform = PLATFORM_WIN32;
        w.m_nBrightness = r.chosen;
        // Each row writes its own archive, named after its label, so the rows do not overwrite one
        // another.
        const auto pak = dir.Write(std::string(r.label) + ".pak",
                                   PackEntry("Kestrune.External.ini",
                                             "[BRIGHTNESS]\nDEFAULT_BRIGHTNESS = " + r.value + "\n") +
                                       kFontEntries + StringEntries() + kInterfaceEntries);
        GameFont font(w);
        w.SetParameters(nullptr, font.params.get(), nullptr, FromUtf8(pak.string()).c_str(), 0, &PackerFindEntry,
                        nullptr);
        // SetupPaths and LoadWorld run the load without Load, with GameFont supplying the renderer
        // and the font keys.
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
// Each event is appended together with its value and 0 is returned. The list is global, so every
// case clears it before loading.
u32 RecordEvent(u32 event, uintptr_t value) {
    g_Events.emplace_back(event, value);
    return 0;
}

// The system locale picks the language, German falls back to English, and a chosen language 0
// overrides a French locale. Each load raises exactly one event carrying the window handle.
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
        // The handle is only passed back in the event and compared; it is never used as a window.
        w.m_pContext->m_hWnd = reinterpret_cast<HWND>(uintptr_t(0x1234));
        g_Events.clear();
        const auto pak = dir.Write("strings.pak", kMainArchive);
        GameFont font(w);
        w.SetParameters(nullptr, font.params.get(), nullptr, FromUtf8(pak.string()).c_str(), 0, &PackerFindEntry,
                        nullptr);
        w.SetupPaths(u"Kestrune", DataPath().c_str(), 0, 0);
        char16_t title[64];
        w.GetWindowTitle(u"Kestrune", u"Kestrune", title, 64);
        EXPECT_EQ(Text(title), u"Kestrune") << "before the strings: the application name";
        ASSERT_EQ(w.LoadWorld(0), ERR_OK);
        ASSERT_NE(w.m_pStringsManager, nullptr);
        EXPECT_EQ(w.m_pStringsManager->m_nAvailableCount, 2u);
        EXPECT_EQ(g_Events, (std::vector<std::pair<u32, uintptr_t>>{{21, 0x1234}}));
        EXPECT_EQ(w.GetWindowTitle(u"Kestrune", u"", title, 64), ERR_OK);
        EXPECT_EQ(Text(title), c.title);
        // Five slots hold four characters plus the terminator, so the title is cut to its first
        // four characters.
        char16_t small[5];
        w.GetWindowTitle(u"Kestrune", u"", small, 5);
        EXPECT_EQ(Text(small), std::u16string(c.title).substr(0, 4));
        // Loading the language again lets the charset pages of other scripts go.
        ASSERT_NE(w.m_pFont, nullptr);
        C3DTexture* japanese = w.m_pFont->GetTexture(1);
        ASSERT_NE(japanese, nullptr);
        japanese->m_nWidth = 16;  // as if Japanese had been shown
        ASSERT_EQ(w.LoadStringsFolder(LANGUAGE_NONE), ERR_OK);
        EXPECT_FALSE(japanese->IsCreated());
        w.Unload();
        // Unload releases the strings manager along with the rest of the load.
        EXPECT_EQ(w.m_pStringsManager, nullptr);
    }
}

// Each case lacks a part the strings step needs: the whole strings folder, the symbol table, the
// indexed form, the commons table, or a whole table, which is cut to its first 14 bytes. In every
// case LoadWorld fails.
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

const std::string kDemoPictureKeys =
    "[LOADING]\nLOADING_SMALL_TEXTURE_FILE_NAME = textures/loading_lower_right.png\n"
    "LOADING_BIG_TEXTURE_FILE_NAME = textures/loading_centered.png\n"
    "BACKGROUND_TEXTURE_FILE_NAME = textures/dlg_background.png\n"
    "[MENU_DIALOG]\nBUTTONS_SLIDER_TEXTURE_FILE_NAME = textures/buttons.slider.png\n";

// A missing music track fails the load with "Missing music file", and the strings are never
// loaded. The sound list of 15 entries, loaded beforehand by LoadSoundsManager, is there in both
// cases.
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
        w.m_pAudioEngine = engine;  // the world unloads and deletes it
        ASSERT_EQ(engine->Load(nullptr), ERR_OK);
        // The demo font's and pictures' keys, as data/params/game.ini gives them.
        GameFont font(w, "MAIN_FONT_CHARSET_TEXTURE_PATH = fonts/charset.%d.png\n" + c.game + kDemoPictureKeys);
        w.m_nPlatform = PLATFORM_WIN32;
        w.SetParameters(nullptr, font.params.get(), nullptr, FromUtf8(VASK_DEMO_DATA_DIR "Kestrune_full_Win32.pak").c_str(), 0,
                        &PackerFindEntry, nullptr);
        w.SetupPaths(u"Kestrune", FromUtf8(VASK_DEMO_DATA_DIR).c_str(), 0, 0);
        // Volumes set before loading are carried over to the sound and music managers, as the
        // checks below show.
        w.m_fSoundVolume = 0.5f;
        w.m_fMusicVolume = 0.25f;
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
        EXPECT_EQ(w.Unload(), ERR_OK);
        EXPECT_EQ(w.m_pSoundsManager, nullptr);
        EXPECT_EQ(w.m_pMusicManager, nullptr);
    }
}

// The title is string 1 of the table: with no entries, or with only entry 0, the placeholder text
// is shown instead.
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

// No renderer module is registered, so Load fails; Unload still succeeds on the partly set-up
// world.
TEST(KestruneWorldTest, LoadFailsWithoutRenderer) {
    CKestruneWorld world;
    EXPECT_EQ(world.Load(nullptr, 800, 600, 32, 0, 0, 1, 1, u"", 0xFFFF, 0xFFFF), ERR_FAIL);
    EXPECT_EQ(world.Unload(), ERR_OK);
}

// Key and mouse messages update the context's key count and mouse position. When the window is
// deactivated in full screen and the display fails to close, the failure comes back as ERR_FAIL.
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

// Update scales the frame ratio by the speed factor, 1.0 x 3 = 3.0, and clears the ignore-input
// flag. Draw succeeds with nothing loaded.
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

}  // namespace
