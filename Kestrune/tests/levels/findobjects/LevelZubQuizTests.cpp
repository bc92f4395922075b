// The find-the-objects quiz, headless: the layout of a record's question and
// answers (places by answer count over many seeds, wrapping, the font codes'
// line break, a question far longer than its areas), the fade, what the draw
// shows and where, picks and re-picks, the outcome run once per pick, and in
// the demo world the draw taking input only when nothing else is in its way.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "DemoWorldKit.h"
#include "GridFont.h"
#include "Kestrune/actions/ParamActionList.h"
#include "Kestrune/game/GameData.h"
#include "Vask3D_ToolBox/StringsManager.h"
#include "VaskUtils/Memory.h"
#include "VaskUtils/UtilsString.h"
#include "ZubTestKit.h"

namespace levelzubquiztest {

using zubtest::MakeZubLevel;
using zubtest::ZubFixture;
using zubtest::ZubLevel;

// The table's codes: "|" is drawn by 0xB6, so a raw "|" is not a line break.
constexpr char16_t kPipeCode = 0xB6;
// Game strings, then one commons text (id 8 unless the test adds strings,
// the first of them id 8).
constexpr u32 kQuestion = 2;
// The ids follow the order of the inserts in the Quiz constructor, so Lamp through Quill run
// consecutively and the layout test can name answer a's text as kLamp + a.
constexpr u32 kLamp = 3, kInk = 4, kGlobe = 5, kQuill = 6, kWrong = 7, kCommons = 8;
// This shares id 8 with kCommons because the one added string takes the commons' place, pushing
// "OK" to id 9.
constexpr u32 kLongQuestion = 8;  // added by the test that wants it
// GlyphWidth answers the scale itself, so a line of n characters is n times 10 units wide, which
// makes the wrap widths exact.
constexpr f32 kCharWidth = 10.0f, kCharHeight = 20.0f;
// The top byte is the alpha the fade test reads back; kPicked goes in as the game's highlight
// colour, in which the selected answer must be drawn.
constexpr u32 kFontColour = 0xFF405060u;
constexpr u32 kPicked = 0xFFFF9600u;

// Every glyph as wide as the font size; the wrap and layout calls and the
// drawn texts are noted, and each runs the font's own.
class CQuizFont : public toolboxtest::CGridFont {
public:
    using CGridFont::CGridFont;
    // Every glyph is as wide as the horizontal scale whatever the character, so wrapping depends
    // only on character counts.
    f32 GlyphWidth(u32, f32 sx) const override { return std::fabs(sx); }
    u32 FitText(f32 sx, f32 sy, const char16_t* source, char16_t* destination, u32 capacity, u16 width,
                char16_t breakChar, const char16_t* noBreakAfter, const char16_t* noBreakBefore,
                bool keepTrailingBreak) override {
        // Noted in call order, so fits[0] is the question and the rest follow the answers that
        // have a text.
        fits.push_back({capacity, width, breakChar});
        return CGridFont::FitText(sx, sy, source, destination, capacity, width, breakChar, noBreakAfter,
                                  noBreakBefore, keepTrailingBreak);
    }
    i32 LayoutCharacters(char16_t* text, u32 capacity, f32 sx, f32 sy, char16_t fill, char16_t separator) override {
        // The capacity, pad character and line separator are noted before the font's own centring
        // runs.
        layouts.push_back({capacity, fill, separator});
        return CGridFont::LayoutCharacters(text, capacity, sx, sy, fill, separator);
    }
    f32* BuildText(f32* out, const char16_t* text, f32 x, f32 y, f32 z, u32 flags, u32 colour, f32 sx, f32 sy,
                   const f32* hoverPoint, const void* extra, u32 stride) override {
        // Each drawn text is kept with its place, flags, colour and scale; DrawAt clears the list,
        // so draws[0] is that draw's question.
        draws.push_back({text, x, y, z, flags, colour, sx, sy});
        return CGridFont::BuildText(out, text, x, y, z, flags, colour, sx, sy, hoverPoint, extra, stride);
    }
    // One wrap call's capacity, wrap width and break character.
    struct Fit {
        u32 capacity;
        u16 width;
        char16_t breakChar;
    };
    // One layout call's capacity and its fill and separator characters.
    struct Layout {
        u32 capacity;
        char16_t fill, separator;
    };
    std::vector<Fit> fits;
    std::vector<Layout> layouts;
    std::vector<toolboxtest::TextDraw> draws;
};

// A level of one record in the quiz, answers given by their text ids (none
// for a place without one), the first listed answer text the correct one.
struct Quiz : ZubFixture {
    // Both members are built on the fixture's context and handed to the world in the constructor
    // body.
    CStringsManager strings{ctx};
    CQuizFont font{ctx};

    // By default Lamp is correct, Ink and Globe are wrong and the fourth place has no text; layout
    // 1 is the single column.
    explicit Quiz(const std::vector<u32>& texts = {kLamp, kInk, kGlobe, RECORD_ENTRY_NONE}, u32 layout = 1,
                  const std::vector<std::u16string>& extra = {}) {
        strings.Load();
        std::u16string question = u"Which one?|Pick it";
        // The stored question carries the table's line-break code in place of the raw "|".
        std::replace(question.begin(), question.end(), u'|', kPipeCode);
        for (const std::u16string& s : {std::u16string(u"English"), std::u16string(u"Kestrune"), question,
                                        std::u16string(u"Lamp"), std::u16string(u"Ink"), std::u16string(u"Globe"),
                                        std::u16string(u"Quill"), std::u16string(u"Wrong!")}) {
            // Inserted in this order, these become ids 0 to 7, which the constants above name.
            strings.m_pTable->Insert(s.c_str(), -1);
        }
        for (const std::u16string& s : extra) strings.m_pTable->Insert(s.c_str(), -1);
        strings.m_pTable->Insert(u"OK", -1);  // the commons after the game's strings
        // One commons text, so the last inserted string is the commons and not a game string.
        strings.m_nCommonsCount = 1;
        strings.m_nSymbolCount = 256;
        // An identity symbol map of 256 codes, in which only "|" and 0xB6 are swapped, so each
        // stands for the other.
        strings.m_pSymbols = static_cast<u16*>(MemAlloc(256 * sizeof(u16)));
        for (u32 c = 0; c < 256; ++c) strings.m_pSymbols[c] = static_cast<u16>(c);
        std::swap(strings.m_pSymbols[u'|'], strings.m_pSymbols[kPipeCode]);
        // Language 0 wraps at spaces; the no-space test switches to a language flagged as Asian.
        strings.m_nLanguage = 0;
        world.m_pStringsManager = &strings;
        world.m_pFont = &font;
        world.m_GameTextStyle = {kCharWidth, kCharHeight, kFontColour};
        data->m_nMoreGamesFontColor = kPicked;
        // The borders come off the 1024-wide screen: the question wraps at 1024 - 50 = 974, and
        // answers at 1024 - 25 = 999 in one column or 512 - 25 = 487 in two.
        data->m_nQuizzQuestionTextBorder = 50;
        data->m_nQuizzAnswersTextBorder = 25;

        // A single quiz record is used, Record(0).
        ZubLevel l = MakeZubLevel(2, 2);
        ZubRecordPart& r = l.Record(0);
        r.m_nFirstMode = ZUB_MODE_QUIZ;
        r.m_nQuizQuestion = kQuestion;
        r.m_nQuizLayout = layout;
        // The first place that has a text is the correct one, so {NONE, kInk, ...} would make Ink
        // correct; places past the list keep their defaults.
        bool first = true;
        for (u32 a = 0; a < ZUB_ANSWER_COUNT && a < texts.size(); ++a) {
            r.m_aAnswers[a].m_nText = texts[a];
            if (texts[a] == RECORD_ENTRY_NONE) continue;
            r.m_aAnswers[a].m_bCorrect = first ? 1 : 0;
            first = false;
        }
        // The build result is kept for each test to assert, and the quiz is laid out at once so
        // every answer has its text and place before any draw.
        built = BuildZub(l);
        zub->m_nLevelState = ZUB_MODE_QUIZ;
        zub->ZubLayoutQuiz();
    }
    // The world drops its pointers to the strings and font, which are destroyed before the
    // fixture's base, so they are not left dangling.
    ~Quiz() {
        world.m_pStringsManager = nullptr;
        world.m_pFont = nullptr;
    }

    // One draw with the mouse at (x, y), released there when release is set.
    Result DrawAt(f32 x, f32 y, bool release) {
        // Press and current position are the same point, so a release counts as a click on that
        // spot.
        ctx->m_vMousePos[0] = ctx->m_vMousePressPos[0] = x;
        ctx->m_vMousePos[1] = ctx->m_vMousePressPos[1] = y;
        ctx->m_aButtonReleased[0] = release ? 1 : 0;
        font.draws.clear();
        const Result r = zub->ZubDrawQuiz();
        // The release is cleared after the draw so a later draw does not see the same click again.
        ctx->m_aButtonReleased[0] = 0;
        return r;
    }
    // A click on answer a where the quiz draws it.
    Result Pick(u8 a) {
        f32 point[2] = {};
        // EXPECT rather than ASSERT, because the helper returns a Result; a failed lookup still
        // draws at the zeroed point.
        EXPECT_EQ(zub->ZubAnswerPoint(a, point), ERR_OK);
        return DrawAt(point[0], point[1], true);
    }
    ZubAnswer& Answer(u8 a) { return Record(0).m_aAnswers[a]; }

    // Stays ERR_FAIL unless the build succeeded.
    Result built = ERR_FAIL;
};

// Copies up to the terminator so fixed-size text areas compare as strings.
std::u16string Text(const char16_t* s) { return std::u16string(s, StringLength(s)); }

// --- Layout ---

TEST(ZubQuizLayoutTest, TheAnswersTakeThePlacesOfTheirCountWhateverTheDraw) {
    // Every set of answers with a text, each laid out over many seeds.
    const std::vector<std::set<u32>> expected = {{}, {2}, {1, 3}, {1, 2, 3}, {0, 1, 2, 3}};
    // Each of the 16 masks chooses which of the four places get a text; n counts them and indexes
    // expected.
    for (u32 mask = 0; mask < 16; ++mask) {
        std::vector<u32> texts(ZUB_ANSWER_COUNT, RECORD_ENTRY_NONE);
        u32 n = 0;
        for (u32 a = 0; a < ZUB_ANSWER_COUNT; ++a) {
            if (mask & (1u << a)) {
                texts[a] = kLamp + a;
                ++n;
            }
        }
        SCOPED_TRACE("answers " + std::to_string(mask));
        // For example mask 5 gives Lamp in place 0 and Globe in place 2, and these must land on
        // places 1 and 3.
        Quiz q(texts);
        ASSERT_EQ(q.built, ERR_OK);
        std::set<std::vector<u8>> orders;
        for (u32 seed = 1; seed <= 100; ++seed) {
            RandomSeed(q.ctx, seed);
            q.zub->ZubLayoutQuiz();
            const std::vector<u8> order(q.zub->m_aAnswerOrder, q.zub->m_aAnswerOrder + ZUB_ANSWER_COUNT);
            // The order must always be a permutation of the four answers, empty ones included.
            ASSERT_EQ(std::set<u8>(order.begin(), order.end()), (std::set<u8>{0, 1, 2, 3})) << "seed " << seed;
            std::set<u32> used;
            for (u32 place = 0; place < ZUB_ANSWER_COUNT; ++place) {
                // A place counts as used when the answer dealt to it has a text.
                if (texts[order[place]] != RECORD_ENTRY_NONE) used.insert(place);
            }
            ASSERT_EQ(used, expected[n]) << "seed " << seed;
            orders.insert(order);
        }
        // This holds even for mask 0, so the draw also shuffles answers that have no text.
        EXPECT_GT(orders.size(), 1u) << "the draw deals the answers differently";
    }
}

TEST(ZubQuizLayoutTest, TextsAreWrappedToTheirWidthsWithTheTablesLineBreakAndCentred) {
    const struct {
        const char* label;
        u32 layout;
        u16 answerWidth;
    } rows[] = {
        {"one column", 1, 1024 - 25},
        {"two columns", 0, 512 - 25},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.label);
        // Answer 1 has no text; kCommons and the out-of-range id 99 each resolve to the
        // missing-string text.
        Quiz q({kLamp, RECORD_ENTRY_NONE, kCommons, 99}, row.layout);
        ASSERT_EQ(q.built, ERR_OK);
        q.font.fits.clear();
        q.font.layouts.clear();
        q.zub->ZubLayoutQuiz();
        ASSERT_EQ(q.font.fits.size(), 4u) << "the question, then answers 0, 2 and 3";
        ASSERT_EQ(q.font.layouts.size(), 4u);
        // The question always wraps at 974, whatever the column count.
        EXPECT_EQ(q.font.fits[0].width, 1024 - 50);
        for (u32 i = 0; i < 4; ++i) {
            EXPECT_EQ(q.font.fits[i].capacity, QUIZ_TEXT_UNITS) << "the field's capacity";
            EXPECT_EQ(q.font.fits[i].breakChar, u' ');
            if (i > 0) {
                EXPECT_EQ(q.font.fits[i].width, row.answerWidth);
            }
            // Each layout call gets a capacity of 260, while the fit gets the field's capacity.
            EXPECT_EQ(q.font.layouts[i].capacity, 260u);
            EXPECT_EQ(q.font.layouts[i].fill, u' ');
            EXPECT_EQ(q.font.layouts[i].separator, u'\n');
        }
        // the shorter line padded by half the difference in spaces
        EXPECT_EQ(Text(q.data->m_szQuizQuestion), u"Which one?\n Pick it");
        EXPECT_EQ(Text(q.data->m_aszQuizAnswers[0]), u"Lamp");
        EXPECT_EQ(Text(q.data->m_aszQuizAnswers[2]), u"MISSING GAME STRING !!!") << "a commons text is no game string";
        EXPECT_EQ(Text(q.data->m_aszQuizAnswers[3]), u"MISSING GAME STRING !!!");
        EXPECT_EQ(Text(q.data->m_aszQuizAnswers[1]), u"") << "no text, nothing laid out";
    }
}

TEST(ZubQuizLayoutTest, ALanguageWrittenWithoutSpacesWrapsAnywhereAndPadsWithNothing) {
    Quiz q;
    ASSERT_EQ(q.built, ERR_OK);
    // This scans for the first language that has the Asian flag, failing the test if none exists.
    u32 asian = LANGUAGE_COUNT;
    for (u32 l = 0; l < LANGUAGE_COUNT && asian == LANGUAGE_COUNT; ++l) {
        if (LanguageTable[l].m_nFlags & LANGUAGE_FLAG_ASIAN) asian = l;
    }
    ASSERT_LT(asian, LANGUAGE_COUNT);
    q.strings.m_nLanguage = asian;
    q.font.fits.clear();
    q.font.layouts.clear();
    q.zub->ZubLayoutQuiz();
    ASSERT_FALSE(q.font.fits.empty());
    // A zero break character lets the wrap split anywhere, and a zero fill adds no centring
    // padding.
    EXPECT_EQ(q.font.fits[0].breakChar, 0);
    EXPECT_EQ(q.font.layouts[0].fill, 0);
}

TEST(ZubQuizLayoutTest, AQuestionFarLongerThanItsAreasIsCutNeverOverflowed) {
    // Five thousand units of words: the copy, the wrap and the layout each
    // keep to their buffer (the sanitizer build watches the copies), and the
    // answer areas after the question's keep their text.
    std::u16string words;
    while (words.size() < 5000) words += u"lamp ";
    for (const bool withFont : {true, false}) {
        SCOPED_TRACE(withFont ? "wrapped by the font" : "copied without a font");
        // The long text is the only extra string, so it takes id 8, which is kLongQuestion.
        Quiz q({RECORD_ENTRY_NONE, RECORD_ENTRY_NONE, RECORD_ENTRY_NONE, RECORD_ENTRY_NONE}, 1, {words});
        ASSERT_EQ(q.built, ERR_OK);
        if (!withFont) q.world.m_pFont = nullptr;
        q.Record(0).m_nQuizQuestion = kLongQuestion;
        // The answer areas are filled with 'S' and left unterminated, so any write that runs past
        // the question's area, or any laying out of an empty answer, shows up as a changed unit.
        for (auto& area : q.data->m_aszQuizAnswers) std::fill_n(area, QUIZ_TEXT_UNITS, u'S');
        q.zub->ZubLayoutQuiz();
        // The scratch path is the copy's buffer, which must also stay inside its bounds.
        EXPECT_LT(StringLength(q.ctx->m_szScratchPath), MAX_PATH_UNITS);
        EXPECT_LT(StringLength(q.data->m_szQuizQuestion), MAX_PATH_UNITS);
        EXPECT_GT(StringLength(q.data->m_szQuizQuestion), 200u) << "cut, not dropped";
        for (const auto& area : q.data->m_aszQuizAnswers) {
            EXPECT_TRUE(std::all_of(area, area + QUIZ_TEXT_UNITS, [](char16_t c) { return c == u'S'; }));
        }
    }
}

// --- Fade and draw ---

TEST(ZubQuizDrawTest, TheQuizFadesInOverTenFramesAndItsTextsCarryTheFade) {
    Quiz q;
    ASSERT_EQ(q.built, ERR_OK);
    // This draws without a click and reads the alpha of the first text drawn, or 0 when nothing is
    // drawn.
    const auto questionAlpha = [&q] {
        q.DrawAt(0.0f, 0.0f, false);
        return q.font.draws.empty() ? 0u : q.font.draws[0].colour >> 24;
    };
    EXPECT_EQ(questionAlpha(), 1u) << "never quite transparent";
    for (u32 frame = 1; frame <= 12; ++frame) {
        EXPECT_EQ(q.zub->ZubUpdateQuiz(), ERR_OK);
        if (frame == 5) {
            // Halfway through the fade the alpha is 127 of 255.
            EXPECT_EQ(questionAlpha(), 127u);
        }
        if (frame == 9) {
            // After nine updates the fade is not yet complete, and by the twelfth it is held at
            // exactly 1.
            EXPECT_LT(q.zub->m_fProgress, 1.0f);
        }
    }
    EXPECT_EQ(q.zub->m_fProgress, 1.0f);
    EXPECT_EQ(questionAlpha(), 255u);
    EXPECT_EQ(q.zub->UpdateLevelEnd(), ERR_OK) << "the quiz holds the level's status at rest";
}

TEST(ZubQuizDrawTest, EachPlaceIsDrawnWhereItsLayoutPutsItInItsColour) {
    // 1024 x 768: the question at 48; answers from the centre.
    const struct {
        const char* label;
        u32 layout;
        f32 places[4][2];
    } rows[] = {
        {"one column", 1, {{0, 192}, {0, 312}, {0, 432}, {0, 552}}},
        {"two columns", 2, {{-256, 324}, {256, 228}, {-256, 516}, {256, 420}}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.label);
        Quiz q({kLamp, kInk, kGlobe, kQuill}, row.layout);
        ASSERT_EQ(q.built, ERR_OK);
        q.zub->m_fProgress = 1.0f;
        // Answer 2 is marked as picked, so only its draw should use kPicked.
        q.zub->m_nSelectedAnswer = 2;
        q.DrawAt(0.0f, 0.0f, false);
        ASSERT_EQ(q.font.draws.size(), 5u);
        EXPECT_EQ(q.font.draws[0].text, u"Which one?\n Pick it");
        EXPECT_EQ(q.font.draws[0].y, 48.0f);
        EXPECT_EQ(q.font.draws[0].flags, TEXT_SCREEN_CENTER_X);
        for (u32 place = 0; place < ZUB_ANSWER_COUNT; ++place) {
            SCOPED_TRACE(place);
            const toolboxtest::TextDraw& d = q.font.draws[1 + place];
            // Rows list screen places; the text and colour belong to whichever answer the order
            // dealt there.
            const u8 a = q.zub->m_aAnswerOrder[place];
            EXPECT_EQ(d.text, Text(q.data->m_aszQuizAnswers[a]));
            EXPECT_EQ(d.x, row.places[place][0]);
            EXPECT_EQ(d.y, row.places[place][1]);
            EXPECT_EQ(d.flags, TEXT_SCREEN_CENTER_X | TEXT_HOVER_MARGIN);
            EXPECT_EQ(d.colour, a == 2 ? kPicked : kFontColour);
            EXPECT_EQ(d.sx, kCharWidth);
        }
    }
}

TEST(ZubQuizDrawTest, TheDevelopersShortcutColoursTheAnswersNotPickedByTheirTruth) {
    const struct {
        const char* label;
        bool developer, shortcut;
        u32 right, wrong;
    } rows[] = {
        {"developer with the shortcut", true, true, 0xFF00FF00u, 0xFFFF0000u},
        {"developer alone", true, false, kFontColour, kFontColour},
        {"the shortcut alone", false, true, kFontColour, kFontColour},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.label);
        // Answer 3 has no text and is not drawn, so three answers follow the question.
        Quiz q({kLamp, kInk, kGlobe, RECORD_ENTRY_NONE});  // answer 0 correct
        ASSERT_EQ(q.built, ERR_OK);
        q.data->m_abFlags[GAME_DATA_DEVELOPER] = row.developer;
        q.data->m_abFlags[GAME_DATA_LEVEL_SHORTCUT] = row.shortcut;
        q.zub->m_fProgress = 1.0f;
        // The picked answer keeps the pick colour even under the shortcut.
        q.zub->m_nSelectedAnswer = 1;
        q.DrawAt(0.0f, 0.0f, false);
        // In place order: the answers drawn after the question.
        std::vector<u32> colours;
        for (u32 place = 0; place < ZUB_ANSWER_COUNT; ++place) {
            const u8 a = q.zub->m_aAnswerOrder[place];
            if (a > 2) continue;
            // The colours are expected only when the developer flag and the shortcut flag are both
            // set; otherwise they are the plain font colour.
            colours.push_back(a == 1 ? kPicked : a == 0 ? row.right : row.wrong);
        }
        ASSERT_EQ(q.font.draws.size(), 1 + colours.size());
        for (std::size_t i = 0; i < colours.size(); ++i) EXPECT_EQ(q.font.draws[1 + i].colour, colours[i]) << i;
    }
}

// --- Picks and outcomes ---

TEST(ZubQuizPickTest, AClickOnAnAnswerPicksItAndAnotherMovesThePickWithNothingRun) {
    Quiz q;
    ASSERT_EQ(q.built, ERR_OK);
    // With the fade done, input is taken on this draw.
    q.zub->m_fProgress = 1.0f;
    f32 point[2] = {};
    ASSERT_EQ(q.zub->ZubAnswerPoint(1, point), ERR_OK);
    // A hover without a release neither picks nor reports success.
    EXPECT_EQ(q.DrawAt(point[0], point[1], false), ERR_FAIL) << "the mouse over it without a click";
    EXPECT_EQ(q.zub->m_nSelectedAnswer, ZUB_NO_ANSWER);
    // (5, 760) is near the bottom-left corner of the 1024 x 768 screen, away from every answer
    // place.
    EXPECT_EQ(q.DrawAt(5.0f, 760.0f, true), ERR_FAIL) << "a click beside every answer";
    EXPECT_EQ(q.zub->m_nSelectedAnswer, ZUB_NO_ANSWER);
    EXPECT_EQ(q.Pick(1), ERR_OK);
    EXPECT_EQ(q.zub->m_nSelectedAnswer, 1);
    EXPECT_EQ(q.Pick(2), ERR_OK);
    EXPECT_EQ(q.zub->m_nSelectedAnswer, 2) << "the pick moves";
    EXPECT_EQ(q.Pick(0), ERR_OK);
    EXPECT_EQ(q.zub->m_nSelectedAnswer, 0);
    // A pick alone queues no message and requests no level.
    EXPECT_TRUE(q.zub->m_aQueue.empty());
    EXPECT_TRUE(q.world.requests.empty()) << "nothing runs before the validate button";
    // Answer 3 has no text in the default quiz, so it has no place.
    EXPECT_EQ(q.zub->ZubAnswerPoint(3, point), ERR_FAIL) << "an answer without a text has no place";
}

TEST(ZubQuizPickTest, AnOutcomeRunsOncePerPick) {
    const struct {
        const char* label;
        u8 answer;
        i32 record, level;
        bool refuse;
        std::vector<i32> requests;
        i32 restore;
        u32 finished;
    } rows[] = {
        {"the correct answer to the next record", 0, 1, -1, false, {0}, 1, 0},
        {"a wrong answer with its message alone", 1, -1, -1, false, {}, -1, 0},
        {"an answer to another level", 2, -1, 0, false, {0}, -1, 0},
        {"a level before a record", 2, 1, 0, false, {0}, -1, 0},
        {"a refused level ends the game", 2, -1, 5, true, {5}, -1, 1},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.label);
        Quiz q;
        ASSERT_EQ(q.built, ERR_OK);
        q.world.refuse = row.refuse;
        ZubAnswer& answer = q.Answer(row.answer);
        // The outcome is chosen by the answer's truth: answer 0 is correct and uses m_right, and
        // the others use m_wrong.
        ZubOutcome& outcome = answer.m_bCorrect ? answer.m_right : answer.m_wrong;
        outcome.m_nMessage = kWrong;
        outcome.m_nRecord = row.record;
        outcome.m_nLevel = row.level;
        // object 1 shown by the outcome
        q.zub->m_aObjects[1].m_nFlags &= ~OBJECT_VISIBLE;
        outcome.m_pShowObjects = std::make_unique<ParamActionList_ShowObjects>(q.ctx);
        outcome.m_pShowObjects->m_aEntries = {1};

        // With nothing picked, validation fails and runs no part of the outcome.
        EXPECT_EQ(q.zub->ZubValidateAnswer(), ERR_FAIL) << "no pick, nothing to run";
        EXPECT_TRUE(q.zub->m_aQueue.empty());
        EXPECT_FALSE(q.zub->m_aObjects[1].m_nFlags & OBJECT_VISIBLE);

        q.zub->m_nSelectedAnswer = row.answer;
        EXPECT_EQ(q.zub->ZubValidateAnswer(), ERR_OK);
        EXPECT_EQ(q.zub->m_aQueue, std::vector<u32>{kWrong});
        EXPECT_TRUE(q.zub->m_aObjects[1].m_nFlags & OBJECT_VISIBLE);
        EXPECT_EQ(q.world.requests, row.requests);
        EXPECT_EQ(q.world.m_nRestoreRecord, row.restore);
        EXPECT_EQ(q.world.finished.size(), row.finished);
        EXPECT_EQ(q.zub->m_nSelectedAnswer, ZUB_NO_ANSWER) << "the pick is spent";
        // The validated answer is kept after the pick is reset.
        EXPECT_EQ(q.zub->m_nValidatedAnswer, row.answer);

        EXPECT_EQ(q.zub->ZubValidateAnswer(), ERR_FAIL) << "a second press finds no pick";
        EXPECT_EQ(q.zub->m_aQueue, std::vector<u32>{kWrong}) << "the message once";
        EXPECT_EQ(q.world.requests, row.requests) << "the story moves on once";
        EXPECT_EQ(q.world.finished.size(), row.finished);
        // Validation leaves the level in quiz mode even when a record or level was requested.
        EXPECT_EQ(q.zub->m_nLevelState, ZUB_MODE_QUIZ) << "the quiz stays until the request is played";
    }
}

// --- In the demo world ---

class QuizFlowTest : public demoworld::DemoWorldTest {
protected:
    // The study entered in story mode, its help seen: its first record is the quiz.
    void EnterStudy() {
        GameData* data = world.GetGameData();
        // Story mode, with every help marked as seen so that no help screen stands in front of the
        // quiz.
        data->m_nPlayMode = PLAY_MODE_STORY;
        ProfileRecord& p = data->m_aProfiles[data->m_nCurrentProfile];
        std::fill(std::begin(p.m_abHelpSeen), std::end(p.m_abHelpSeen), u8{1});
        world.m_ppLevels[demoworld::kStudy]->m_bAvailable = 1;
        ASSERT_EQ(world.RequestLevel(static_cast<i32>(demoworld::kStudy)), ERR_OK);
        Run(GameState::GAME_STATE_PLAYING);
        // Frames run, up to 200, until the quiz is on screen, failing the test if it never
        // appears.
        for (u32 n = 0; n < 200 && !QuizShown(); ++n) Frame(world.m_nGameState != GameState::GAME_STATE_PLAYING);
        ASSERT_TRUE(QuizShown());
        study = Level(demoworld::kStudy);
        // The correct answer is read from the current record, since the study's data chooses it.
        for (u8 a = 0; a < ZUB_ANSWER_COUNT; ++a) {
            const ZubAnswer& answer = study->CurrentZubRecord()->m_aAnswers[a];
            if (answer.m_nText != RECORD_ENTRY_NONE && answer.m_bCorrect) correct = a;
        }
        ASSERT_NE(correct, ZUB_NO_ANSWER);
    }
    ScreenLayeredLevelZub* study = nullptr;
    // ZUB_NO_ANSWER until EnterStudy finds the correct place.
    u8 correct = ZUB_NO_ANSWER;
};

TEST_F(QuizFlowTest, TheQuizTakesInputOnlyWhenNoTextStartsNothingIsPendingAndTheFadeIsDone) {
    const struct {
        const char* label;
        void (*block)(CKestruneWorld&, ScreenLayeredLevelZub*);
        bool picked;
    } rows[] = {
        {"nothing in the way", [](CKestruneWorld&, ScreenLayeredLevelZub*) {}, true},
        {"a level text to show", [](CKestruneWorld&, ScreenLayeredLevelZub* z) { z->QueueIngameText(53); }, false},
        {"a state change pending",
         [](CKestruneWorld& w, ScreenLayeredLevelZub*) { w.m_nPendingGameState = GameState::GAME_STATE_POPUP_OBJECTIVE; },
         false},
        {"a cross-fade running", [](CKestruneWorld& w, ScreenLayeredLevelZub*) { w.m_pScreenshot->m_fFade = 1.0f; },
         false},
    };
    EnterStudy();
    for (const auto& row : rows) {
        SCOPED_TRACE(row.label);
        Settle();
        ASSERT_TRUE(QuizShown());
        // Each row starts with no pick, so a pick can only come from this row's click.
        study->m_nSelectedAnswer = ZUB_NO_ANSWER;
        f32 point[2] = {};
        // The point is taken before the block, so the click lands where the answer is drawn.
        ASSERT_EQ(study->ZubAnswerPoint(correct, point), ERR_OK);
        row.block(world, study);
        ClickAt(point[0], point[1]);
        // Only the unblocked row picks, and a pick never leaves quiz mode.
        EXPECT_EQ(study->m_nSelectedAnswer, row.picked ? correct : ZUB_NO_ANSWER);
        EXPECT_EQ(study->m_nLevelState, ZUB_MODE_QUIZ);
        // The cross-fade is reset so its row does not block the rows after it.
        world.m_pScreenshot->m_fFade = 0.0f;
    }
}

TEST_F(QuizFlowTest, TheSkipKeyLeavesTheQuizAsItIs) {
    EnterStudy();
    const u32 record = study->m_nCurrentRecord;
    // The skip key is pressed and a frame run; the record, the mode and the requested level must
    // all be unchanged.
    world.SkipPuzzle();
    Frame();
    EXPECT_EQ(study->m_nLevelState, ZUB_MODE_QUIZ);
    EXPECT_EQ(study->m_nCurrentRecord, record);
    EXPECT_EQ(world.m_nRequestedLevel, -1);
    // Answering correctly afterwards still works, moving to record 1 and a finding mode.
    AnswerQuiz();
    EXPECT_EQ(study->m_nCurrentRecord, 1u) << "the right answer leads to the search";
    EXPECT_TRUE(IsZubFindingMode(study->m_nLevelState));
}

}  // namespace levelzubquiztest
