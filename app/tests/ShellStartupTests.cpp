// The shell's start-up arithmetic and texts.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <filesystem>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "EmbeddedParams.h"
#include "Shell.h"
#include "Vask3D/3DWorld.h"
#include "Vask3D/RegisterModules.h"
#include "VaskNetwork/NetworkEngineWin32.h"
#include "VaskUtils/Parameters.h"
#include "VaskUtils/UtilsString.h"

namespace {

// A null result becomes an empty string, so comparisons check content rather than pointers.
std::u16string Text(const char16_t* s) { return s ? std::u16string(s) : std::u16string(); }

// CParameters_Static is given a pointer into the text. Each copy is therefore kept in a static
// vector for the whole test program, outliving the parameters object the caller deletes.
CParameters_Static* Params(const std::string& text) {
    static std::vector<std::unique_ptr<std::string>> keep;
    keep.push_back(std::make_unique<std::string>(text));
    return new CParameters_Static(keep.back()->data(), static_cast<u32>(keep.back()->size()));
}

TEST(ShellStartupTest, TallWindowsShrinkToFourFifthsOfTheScreen) {
    struct Row {
        u16 width, height;
        int screen;
        u16 outWidth, outHeight;
    };
    // Each row gives the window size, the screen height and the expected size. A taller window's
    // height becomes the screen height times 0.8f, truncated, and its width keeps the aspect
    // ratio, also truncated: 1024 x 768 on 700 gives 560, and 1024 x 560 / 768 = 746.67 gives 746.
    const Row rows[] = {
        {1600, 1200, 1024, 1092, 819},  // 1024 x 0.8f truncates to 819
        {1600, 1200, 768, 818, 614},    // 768 x 0.8f truncates to 614
        {1024, 768, 700, 746, 560},
        {1024, 768, 768, 1024, 768},    // only a taller window shrinks
        {1024, 768, 1024, 1024, 768},
        {4000, 100, 99, 3160, 79},      // the width follows whatever its size
        {800, 600, 0, 800, 600},        // an unknown screen changes nothing
        {800, 600, -1, 800, 600},
    };
    for (const Row& r : rows) {
        u16 w = r.width, h = r.height;
        // The size is changed in place through the references.
        FitWindowToScreen(w, h, r.screen);
        EXPECT_EQ(w, r.outWidth) << r.width << "x" << r.height << " on " << r.screen;
        EXPECT_EQ(h, r.outHeight) << r.width << "x" << r.height << " on " << r.screen;
    }
}

TEST(ShellStartupTest, FrameTimingByRateAndSleep) {
    struct Row {
        i32 rate, sleep;
        u32 interval, sleepOut;
    };
    // A positive rate gives a timer interval of 1000 / rate truncated, at least 1, and no sleep:
    // 30 gives 33 and 1001 gives 0, raised to 1. A rate of 0 or below gives no timer and keeps the
    // sleep, or 0 if the sleep is negative.
    const Row rows[] = {
        {0, 0, 0, 0},      {0, 10, 0, 10},     // idle frames, then the sleep
        {30, 10, 33, 0},   {60, 0, 16, 0},     // a timer: no sleep
        {1, 5, 1000, 0},   {1000, 0, 1, 0},
        {1001, 0, 1, 0},   {INT_MAX, 0, 1, 0},  // at least 1 ms
        {-1, 5, 0, 5},     {INT_MIN, 5, 0, 5},  // a negative rate means no timer
        {0, -3, 0, 0},                          // nor is a negative sleep a long one
    };
    for (const Row& r : rows) {
        const FrameTiming t = ComputeFrameTiming(r.rate, r.sleep);
        EXPECT_EQ(t.m_nTimerInterval, r.interval) << r.rate << "/" << r.sleep;
        EXPECT_EQ(t.m_nSleep, r.sleepOut) << r.rate << "/" << r.sleep;
    }
}

TEST(ShellStartupTest, BoxTitles) {
    char16_t title[32];
    // The flag chooses between the warning and the error title.
    FormatShellBoxTitle(title, 32, false);
    EXPECT_EQ(Text(title), u"Warning (v2,556)");
    FormatShellBoxTitle(title, 32, true);
    EXPECT_EQ(Text(title), u"Error (v2,556)");
    // A capacity of 6 holds "Error" and its terminator, so the version part is cut off.
    FormatShellBoxTitle(title, 6, true);
    EXPECT_EQ(Text(title), u"Error");
}

TEST(ShellStartupTest, DataPathLiesInTheGameFolder) {
    const std::filesystem::path program = std::filesystem::absolute(testing::internal::GetArgvs()[0]);
    // canonical resolves links and relative parts, so the shell's result for a null folder must
    // come out canonical as well.
    const std::u16string programFolder = FromUtf8(std::filesystem::canonical(program).parent_path().string());
    struct Row {
        const char* label;
        const char16_t* folder;
        std::u16string expected;
    };
    // A '/' is added only when the folder lacks a trailing separator, and either kind counts. An
    // empty folder gives a relative path, and null uses the program's own folder.
    const Row rows[] = {
        {"a folder ending in its separator", u"/games/kestrune/", u"/games/kestrune/Data_full_Win32\\"},
        {"a folder without one", u"/games/kestrune", u"/games/kestrune/Data_full_Win32\\"},
        {"a Windows folder", u"C:\\Games\\Kestrune\\", u"C:\\Games\\Kestrune\\Data_full_Win32\\"},
        {"the working folder", u"", u"Data_full_Win32\\"},
        {"none named: the program's own, wherever it was started from", nullptr,
         programFolder + u"/Data_full_Win32\\"},
    };
    char16_t path[MAX_PATH_UNITS];
    for (const Row& r : rows) {
        SCOPED_TRACE(r.label);
        FormatShellDataPath(path, MAX_PATH_UNITS, r.folder);
        EXPECT_EQ(Text(path), r.expected);
    }

    // At 301 units this folder is longer than the buffer. It is cut to MAX_PATH_UNITS - 1 units
    // plus the terminator before the data folder can be appended.
    const std::u16string deep = u"/" + std::u16string(300, u'd');
    char16_t guarded[MAX_PATH_UNITS + 8];
    // The '#' fill shows that nothing is written past the capacity handed in.
    std::fill(std::begin(guarded), std::end(guarded), u'#');
    FormatShellDataPath(guarded, MAX_PATH_UNITS, deep.c_str());
    EXPECT_EQ(Text(guarded), deep.substr(0, MAX_PATH_UNITS - 1)) << "cut, never overflowing";
    EXPECT_EQ(guarded[MAX_PATH_UNITS], u'#');
}

TEST(ShellStartupTest, ErrorTextWithAndWithoutLastError) {
    const std::u16string sentence = u"An error occurred while loading.\n\nThe application will now exit.";
    char16_t text[512];
    struct Row {
        const char16_t* lastError;
        std::u16string expected;
    };
    const Row rows[] = {
        {nullptr, sentence},
        {u"", sentence},
        {u"Missing file: Data_full_Win32\\Kestrune_full_Win32.pak",
         sentence + u"\n\n(Missing file: Data_full_Win32\\Kestrune_full_Win32.pak)"},
    };
    for (const Row& r : rows) {
        // A null or empty last error gives the sentence alone. Any other text is appended as a
        // blank line and the error in brackets.
        FormatStartupErrorText(text, 512, r.lastError);
        EXPECT_EQ(Text(text), r.expected);
    }
}

TEST(ShellStartupTest, ErrorTextIsTruncatedNeverOverflowing) {
    const std::u16string longError(259, u'e');  // the longest error text the context holds
    char16_t text[512];
    FormatStartupErrorText(text, 512, longError.c_str());
    // The sentence is 32 + 2 + 30 = 64 units, followed by "\n\n(" (3), the 259 units and ")" (1),
    // so a 512-unit buffer holds all 327.
    EXPECT_EQ(Text(text).size(), 64u + 3u + 259u + 1u) << "room for all of it";

    char16_t guarded[100];
    std::fill(std::begin(guarded), std::end(guarded), u'#');
    // A capacity of 80 gives 79 units plus the terminator, and slots 80 to 99 keep their '#'.
    FormatStartupErrorText(guarded, 80, longError.c_str());
    EXPECT_EQ(Text(guarded).size(), 79u);
    EXPECT_EQ(Text(guarded).substr(0, 32), u"An error occurred while loading.");
    for (int i = 80; i < 100; ++i) EXPECT_EQ(guarded[i], u'#') << i;
}

TEST(ShellStartupTest, DisplayConfigDefaultsAndValues) {
    // Null parameters and an empty text both give every default. Deleting the null pointer in the
    // first pass does nothing.
    for (CParameters* params : {static_cast<CParameters*>(nullptr), static_cast<CParameters*>(Params(""))}) {
        const DisplayConfig d = ReadDisplayConfig(params);
        EXPECT_EQ(d.m_nRendererId, SHELL_RENDERER_ID);
        EXPECT_EQ(d.m_nAudioId, 2);
        EXPECT_EQ(d.m_nInputId, 0);
        EXPECT_EQ(d.m_nNetworkId, 1);
        EXPECT_EQ(d.m_nWidth, 1024);
        EXPECT_EQ(d.m_nHeight, 768);
        EXPECT_EQ(d.m_nColorDepth, 32);
        EXPECT_EQ(d.m_bFullScreen, 1);
        EXPECT_EQ(d.m_bVSync, 1);
        EXPECT_EQ(d.m_bResizable, 0);
        EXPECT_EQ(d.m_nOrientation, 1u);
        delete params;
    }
    // Keys in the [WORLD] section override the matching defaults.
    std::unique_ptr<CParameters> params(Params(
        "[WORLD]\nWIDTH = 800\nHEIGHT = 600\nCOLOR_DEPTH = 16\nFULLSCREEN = 0\nV_SYNC_ENABLE = 0\nRESIZABLE = 1\n"));
    const DisplayConfig d = ReadDisplayConfig(params.get());
    EXPECT_EQ(d.m_nWidth, 800);
    EXPECT_EQ(d.m_nHeight, 600);
    EXPECT_EQ(d.m_nColorDepth, 16);
    EXPECT_EQ(d.m_bFullScreen, 0);
    EXPECT_EQ(d.m_bVSync, 0);
    EXPECT_EQ(d.m_bResizable, 1);
}

TEST(ShellStartupTest, WorldWindowSizeFallsBackOutsideAWindowsRange) {
    struct Row {
        std::string value;
        u16 width, height;
    };
    // Each dimension is accepted from 1 to 65535. Anything else, including a negative or overlong
    // value, gives the 1024 x 768 default.
    const Row rows[] = {{"1", 1, 1},       {"65535", 65535, 65535}, {"0", 1024, 768},
                        {"65536", 1024, 768}, {"-1", 1024, 768},     {"70000", 1024, 768}};
    for (const Row& r : rows) {
        std::unique_ptr<CParameters> params(Params("[WORLD]\nWIDTH = " + r.value + "\nHEIGHT = " + r.value + "\n"));
        const DisplayConfig d = ReadDisplayConfig(params.get());
        EXPECT_EQ(d.m_nWidth, r.width) << "\"" << r.value << "\"";
        EXPECT_EQ(d.m_nHeight, r.height) << "\"" << r.value << "\"";
    }
}

TEST(ShellStartupTest, TheShellOffersTheSystemsNetworkAsNetworkOne) {
    CWorld world;
    WorldContext* ctx = world.m_pContext;
    RegisterShellModules(&world);
    // With the default ids, network id 1 selects NetworkDescriptors[1], whose engine is
    // CNetworkEngineWin32.
    const DisplayConfig d = ReadDisplayConfig(nullptr);
    ASSERT_EQ(ValidPlatform(d.m_nRendererId, d.m_nAudioId, d.m_nInputId, d.m_nNetworkId, ctx), ERR_OK);
    const ModuleEntry network = ctx->m_aModules[MODULE_NETWORK];
    ASSERT_EQ(network.m_pDescriptor, &NetworkDescriptors[1]);
    CModule* module = network.m_pfnCreate(ctx);
    ASSERT_NE(dynamic_cast<CNetworkEngineWin32*>(module), nullptr);
    // Load publishes the network device in the context, and destroying the module clears it again.
    EXPECT_EQ(module->Load(nullptr), ERR_OK);
    EXPECT_NE(ctx->m_pNetworkDevice, nullptr);
    EXPECT_EQ(module->Unload(), ERR_OK);
    network.m_pfnDestroy(module);
    EXPECT_EQ(ctx->m_pNetworkDevice, nullptr);
}

TEST(ShellStartupTest, PlatformWindowSizeFallsBackOutsideAWindowsRange) {
    struct Row {
        std::string value;  // empty: no key
        u16 expected;
    };
    // The [CAMERA] keys replace the size only when they hold 1 to 65535. Out-of-range values and
    // missing keys leave the record's 640.
    const Row rows[] = {{"1280", 1280}, {"65535", 65535}, {"1", 1},       {"0", 640},
                        {"-5", 640},    {"65536", 640},   {"100000", 640}, {"", 640}};
    for (const Row& r : rows) {
        const std::string text = r.value.empty() ? "[CAMERA]\n"
                                                 : "[CAMERA]\nDEFAULT_WIN32_WIDTH = " + r.value +
                                                       "\nDEFAULT_WIN32_HEIGHT = " + r.value + "\n";
        std::unique_ptr<CParameters> params(Params(text));
        DisplayConfig d = {};
        d.m_nWidth = 640;
        d.m_nHeight = 640;
        d.m_bFullScreen = 1;
        ReadPlatformWindowSize(params.get(), PLATFORM_WIN32, d);
        EXPECT_EQ(d.m_nWidth, r.expected) << "\"" << r.value << "\"";
        EXPECT_EQ(d.m_nHeight, r.expected) << "\"" << r.value << "\"";
        EXPECT_EQ(d.m_bFullScreen, 1) << "the full-screen default is the record's";
    }
}

// Platform 2 reads DEFAULT_LINUX_ keys and PLATFORM_WIN32 reads DEFAULT_WIN32_ keys. Only keys
// present change a field, so platform 2 changes the width but keeps height and full screen.
TEST(ShellStartupTest, PlatformWindowSizeUsesThePlatformsKeys) {
    std::unique_ptr<CParameters> params(
        Params("[CAMERA]\nDEFAULT_WIN32_WIDTH = 800\nDEFAULT_WIN32_FULLSCREEN = 0\nDEFAULT_LINUX_WIDTH = 900\n"));
    DisplayConfig d = {};
    d.m_nWidth = 640;
    d.m_nHeight = 480;
    d.m_bFullScreen = 1;
    ReadPlatformWindowSize(params.get(), 2, d);
    EXPECT_EQ(d.m_nWidth, 900);
    EXPECT_EQ(d.m_nHeight, 480);
    EXPECT_EQ(d.m_bFullScreen, 1);
    ReadPlatformWindowSize(params.get(), PLATFORM_WIN32, d);
    EXPECT_EQ(d.m_nWidth, 800);
    EXPECT_EQ(d.m_bFullScreen, 0);
    // PLATFORM_NONE and an unknown platform have no key row, so the record stays as it was.
    for (u32 platform : {PLATFORM_NONE, 0xFFFFFFFFu}) {
        DisplayConfig same = d;
        ReadPlatformWindowSize(params.get(), platform, same);  // no row: nothing read
        EXPECT_EQ(same.m_nWidth, 800);
    }
}

TEST(ShellStartupTest, EmbeddedBlocksNameTheApplicationAndTheWindow) {
    // The blocks embedded in the program must name the application and give a windowed 1024 x 768
    // window once the world block and the game's [CAMERA] keys are both applied.
    std::unique_ptr<CParameters> world(CreateShellParameters({g_WorldParamsBlock, g_WorldParamsBlock_Size}));
    std::unique_ptr<CParameters> game(CreateShellParameters({g_GameParamsBlock, g_GameParamsBlock_Size}));
    ASSERT_TRUE(world && game);
    char16_t name[APP_NAME_UNITS];
    game->GetString(u"PATH", u"APP_NAME", u"", name, APP_NAME_UNITS);
    EXPECT_EQ(Text(name), u"Kestrune");
    DisplayConfig d = ReadDisplayConfig(world.get());
    ReadPlatformWindowSize(game.get(), PLATFORM_WIN32, d);
    EXPECT_EQ(d.m_nWidth, 1024);
    EXPECT_EQ(d.m_nHeight, 768);
    EXPECT_EQ(d.m_bFullScreen, 0);
}

TEST(ShellStartupTest, CommandLineJoinsTheArguments) {
    struct Row {
        std::vector<const char*> argv;
        std::u16string line;
    };
    // argv[0] is dropped and the rest are joined with single spaces, unquoted, and converted from
    // UTF-8 to UTF-16. A lone empty argument gives an empty line.
    const Row rows[] = {
        {{"kestrune"}, u""},
        {{"kestrune", "a"}, u"a"},
        {{"kestrune", "a b", "c"}, u"a b c"},
        {{"kestrune", ""}, u""},  // an empty argument is still an empty line
        {{"kestrune", "caf\xc3\xa9"}, u"caf\u00e9"},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(JoinCommandLine(static_cast<int>(r.argv.size()), r.argv.data()), r.line);
    }
}

}  // namespace
