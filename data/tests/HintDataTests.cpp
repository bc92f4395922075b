// The hint's demo data as the game reads it: each "HINT" key in the file the
// game looks it up in (a key in the other file would be silently ignored),
// and the hint's sound-index file naming the hint sound of the sound list.
#include <gtest/gtest.h>

#include <string>

#include "DemoArchive.h"
#include "Vask3D_ToolBox/ManagedWorld.h"
#include "Vask3D_ToolBox/StringsManager.h"
#include "Vask3D_ToolBox/StringsRaw.h"
#include "VaskUtils/Format.h"
#include "VaskUtils/Parameters.h"
#include "VaskUtils/Stream.h"
#include "VaskUtils/UtilsString.h"

namespace {

constexpr f32 kAbsent = -12345.0f;

class HintData : public DemoArchive {
protected:
    void SetUp() override {
        DemoArchive::SetUp();
        ASSERT_EQ(world.LoadExternalParam_FromPacker(u"Kestrune.External.ini"), ERR_OK);
        ASSERT_NE(world.m_pExternalParam, nullptr);
    }
};

TEST_F(HintData, EveryKeyIsInTheFileTheGameReadsItFrom) {
    struct Row {
        const char16_t* key;
        bool external;
        f32 value;
    };
    const Row rows[] = {
        {u"HINT_MAX_COUNT", true, 3},       {u"HINT_START_COUNT", true, 3},  {u"HINT_MIN_STAR", true, 2},
        {u"TIMER_CHARGE_SECONDS", true, 10}, {u"STARS_WIDTH", true, 48},      {u"TIMER_WIDTH", false, 64},
        {u"TIMER_POS_X", false, 32},         {u"TIMER_POS_Y", false, 720},    {u"TIMER_TEXT_POS_X", false, 32},
        {u"TIMER_TEXT_POS_Y", false, 720},   {u"HINT_FADE_IN_SPEED", false, 0.1f},
        {u"HINT_RENDERING_SPEED", false, 0.01f}, {u"HINT_FADE_OUT_SPEED", false, 0.1f},
        {u"HINT_WIDTH", false, 256},
    };
    CParameters* external = world.m_pExternalParam;
    for (const Row& row : rows) {
        SCOPED_TRACE(ToUtf8(row.key));
        CParameters* own = row.external ? external : static_cast<CParameters*>(&game);
        CParameters* other = row.external ? static_cast<CParameters*>(&game) : external;
        EXPECT_FLOAT_EQ(own->GetFloat(u"HINT", row.key, kAbsent), row.value);
        EXPECT_EQ(other->GetFloat(u"HINT", row.key, kAbsent), kAbsent) << "also in the file that is not read";
    }
    // The strip takes the clicks from the menubar's right edge on: a tile
    // reaching past it would show the hint where a click is the list's.
    char16_t menubar[260] = {};
    ASSERT_EQ(game.GetString(u"MENUBAR", u"MENUBAR_TEXTURE_FILE_NAME", u"", menubar, 260), ERR_OK);
    const std::string menubarName = ToUtf8(menubar);
    const std::size_t dot = menubarName.find('.');
    ASSERT_NE(dot, std::string::npos);
    const f32 column = std::stof(menubarName.substr(dot + 1));
    const f32 x = game.GetFloat(u"HINT", u"TIMER_POS_X", kAbsent), half = game.GetFloat(u"HINT", u"TIMER_WIDTH", 0) / 2;
    EXPECT_GE(x - half, 0.0f);
    EXPECT_LE(x + half, column) << "the tile ends within the menubar's column, " << column << " wide";
    for (const char16_t* key : {u"TIMER_TEXTURE_FILE_NAME", u"HINT_TEXTURE_FILE_NAME"}) {
        SCOPED_TRACE(ToUtf8(key));
        char16_t name[260] = {};
        ASSERT_EQ(game.GetString(u"HINT", key, u"", name, 260), ERR_OK);
        PackerEntry entry = ctx->m_MainPacker;
        EXPECT_EQ(PackerFindEntry(name, &entry), ERR_OK) << "the picture is in the archive: " << ToUtf8(name);
    }
}

TEST_F(HintData, TheSoundIndexFileNamesTheHintSound) {
    char16_t name[260];
    FormatString(name, 260, u"_raw.%s.%s/_menu_hint.raw", u"full", u"Win32");
    ResourceStream stream(world.OpenRawStream(name, 325, appNameA, 0));
    ASSERT_NE(stream, nullptr);
    u32 sound = 0;
    ASSERT_TRUE(stream->ReadU32(&sound));
    u8 extra = 0;
    EXPECT_FALSE(stream->ReadU8(&extra)) << "one u32 after the header";

    ResourceStream list(world.OpenResourceStream(u"strings/_sounds.ascii.ucs2.raw", 0));
    ASSERT_NE(list, nullptr);
    CStringsRaw sounds(ctx);
    ASSERT_EQ(sounds.LoadFromStream(list.get()), ERR_OK);
    ASSERT_LT(sound & 0xFFFF, sounds.m_nCount);
    EXPECT_EQ(std::u16string(sounds.Get(sound & 0xFFFF)), u"sounds/hint.wav");
}

}  // namespace
