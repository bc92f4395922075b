// Typing a profile name as a player does, on the demo's menus and font: each
// key reaches the world as the platform hands it over, in a frame of its own.
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <string>

#include "DemoWorldKit.h"
#include "Kestrune/interface/Menus.h"
#include "Vask3D_ToolBox/StringsManager.h"
#include "VaskUtils/UtilsString.h"
#include "platform/Keys.h"
#include "platform/Window.h"

namespace {

constexpr char16_t kBackspace = 8;
constexpr char16_t kEnter = 13;

class TypingTest : public demoworld::DemoWorldTest {
protected:
    void Send(u32 message, uintptr_t wParam) {
        WorldMessage m = {};
        m.m_nMessage = message;
        m.m_wParam = wParam;
        EXPECT_EQ(world.OnMessage(m), ERR_OK);
    }
    // One frame, after which the typed character and the pressed keys are
    // gone, as at the end of the shell's frame.
    void Step() {
        Frame();
        WorldContext* ctx = world.m_pContext;
        ctx->m_nLastChar = 0;
        std::fill(std::begin(ctx->m_aKeyPressed), std::end(ctx->m_aKeyPressed), u8{0});
        ctx->m_nKeyPressedCount = 0;
    }
    // Backspace and Enter come as the key and the character the platform
    // translates it to; a letter comes as its character.
    void Type(std::u16string_view keys) {
        for (const char16_t c : keys) {
            if (c == kBackspace || c == kEnter) Send(WM_KEYDOWN, c == kBackspace ? VK_BACK : VK_RETURN);
            Send(WM_CHAR, c);
            Step();
            if (c == kBackspace || c == kEnter) Send(WM_KEYUP, c == kBackspace ? VK_BACK : VK_RETURN);
        }
    }
    // The edit text as characters (the menus keep it in the font's codes).
    std::u16string Edited() {
        char16_t text[MENU_EDIT_TEXT_UNITS];
        StringCopy(text, world.m_pMenuDialog->m_szEditText);
        if (world.m_nFontType == FONT_TYPE_CHARSET) world.m_pStringsManager->TextToSymbols(text);
        return text;
    }
    void OpenNameDialog(u32 slot) {
        world.GetGameData()->m_nCurrentProfile = slot;
        world.m_pMenuDialog->OpenDialog(DLG_PROFILE_NAME, 0);
        Step();
        ASSERT_NE(world.m_pMenuDialog->m_pEditContainer, nullptr);
    }
};

TEST_F(TypingTest, EachKeyLeavesTheTextItShould) {
    const struct Case {
        const char* label;
        const char16_t* keys;
        const char16_t* left;
    } cases[] = {
        {"letters", u"Ada", u"Ada"},
        {"a backspace after a space takes only the letter", u"a b\b", u"a "},
        {"and the next letter follows the space", u"a b\bc", u"a c"},
        {"three backspaces take three characters", u"Zo\u00E9 Ad\b\b\b", u"Zo\u00E9"},
        {"a backspace takes a space", u"a \b", u"a"},
        {"spaces on their own", u"  \b", u" "},
        {"backspaces past the start", u"ab\b\b\b", u""},
        {"the letters U+00C0 to U+00FF", u"\u00C0\u00E9 \u00FF", u"\u00C0\u00E9 \u00FF"},
        {"the division sign and characters outside the set are refused", u"a\u00F7b~\u0100", u"ab"},
        {"twelve characters at most", u"abcdefghijklmn", u"abcdefghijkl"},
        {"a full field takes a character after a backspace", u"abcdefghijklm\bz", u"abcdefghijkz"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        OpenNameDialog(0);
        Type(c.keys);
        EXPECT_EQ(Edited(), c.left);
    }
}

TEST_F(TypingTest, EnterStoresTheNameWithoutOuterSpacesAndStartsTheGame) {
    OpenNameDialog(1);
    Type(u" Zo\u00E9 Ad\b\b\b\r");
    GameData* data = world.GetGameData();
    EXPECT_EQ(std::u16string(data->m_aProfileNames[1]), u"Zo\u00E9");
    EXPECT_EQ(world.m_pMenuDialog->m_nCommand, MENU_COMMAND_NEW_GAME) << "the slot is not in use";
}

TEST_F(TypingTest, ARenameStartsFromTheSlotsName) {
    GameData* data = world.GetGameData();
    StringCopy(data->m_aProfileNames[2], u"Zo\u00E9");
    data->m_aProfiles[2].m_bActive = 1;
    OpenNameDialog(2);
    EXPECT_EQ(Edited(), u"Zo\u00E9");
    Type(u"\be\r");
    EXPECT_EQ(std::u16string(data->m_aProfileNames[2]), u"Zoe");
    EXPECT_EQ(world.m_pMenuDialog->m_nDialog, DLG_PROFILES) << "the slot is in use";

    OpenNameDialog(0);
    EXPECT_EQ(Edited(), u"") << "a slot without a name of its own starts empty";
}

}  // namespace
