// The find-the-objects quiz: the record's question and its answers laid out
// in the game data's text areas and dealt to four places, drawn over the
// darkened scene, picked with the mouse and confirmed with the menus'
// validate button, which runs the picked answer's outcome once.
#include <algorithm>
#include <cmath>

#include "Kestrune/actions/ParamActionList.h"
#include "Kestrune/game/GameContext.h"
#include "Kestrune/game/GameData.h"
#include "Kestrune/interface/Background.h"
#include "Kestrune/interface/Menus.h"
#include "Kestrune/levels/findobjects/ScreenLayeredLevelZub.h"
#include "Vask3D/Random.h"
#include "Vask3D_ToolBox/Font.h"
#include "Vask3D_ToolBox/StringsManager.h"
#include "VaskUtils/UtilsString.h"

namespace {

// The places' anchors as fractions of the screen: x of the width (from its
// centre), y of the height (the text's top).
constexpr f32 kQuestionTop = 0.0625f;
constexpr f32 kOneColumnTops[ZUB_ANSWER_COUNT] = {0.25f, 0.40625f, 0.5625f, 0.71875f};
constexpr f32 kTwoColumnTops[ZUB_ANSWER_COUNT] = {0.421875f, 0.296875f, 0.671875f, 0.546875f};
constexpr i32 kTwoColumnSides[ZUB_ANSWER_COUNT] = {-1, 1, -1, 1};
// The centred text keeps within a path's units: a longer one is cut.
constexpr u32 kLayoutUnits = MAX_PATH_UNITS;
// The question is centred across the screen; the answers too, from their
// place, and their hover reaches a little above and below the text.
constexpr u32 kQuestionFlags = TEXT_SCREEN_CENTER_X;
constexpr u32 kAnswerFlags = TEXT_SCREEN_CENTER_X | TEXT_HOVER_MARGIN;
// The answers' colours with the developer's level shortcut.
constexpr u32 kDeveloperRight = 0xFF00FF00u;
constexpr u32 kDeveloperWrong = 0xFFFF0000u;

u32 WithAlpha(u32 colour, u32 alpha) { return (colour & 0x00FFFFFFu) | alpha << 24; }

// The code the world's font draws for character c.
char16_t CodeOf(const CStringsManager* strings, char16_t c) {
    char16_t s[2] = {c, 0};
    if (strings) strings->SymbolsToText(s);
    return s[0];
}

// The character lines break at, as the spacing the layout pads with: none for
// the languages written without spaces.
char16_t SpacingOf(const CStringsManager* strings) {
    if (!strings) return u' ';
    const u32 language = strings->m_nLanguage;
    if (language < LANGUAGE_COUNT && (LanguageTable[language].m_nFlags & LANGUAGE_FLAG_ASIAN)) return 0;
    return CodeOf(strings, u' ');
}

// Game string id wrapped into out (QUIZ_TEXT_UNITS units) for the width and
// its lines centred on the widest. The string is cut to the scratch text's
// units on its way; a string the table lacks reads "MISSING GAME STRING !!!".
void LayOutText(GameContext* world, u32 id, i32 width, char16_t* out) {
    WorldContext* ctx = world->m_pContext;
    char16_t* text = ctx->m_szScratchPath;
    world->CopyGameStringTo(id, text, MAX_PATH_UNITS);
    const CStringsManager* strings = world->m_pStringsManager;
    const char16_t lineBreak = CodeOf(strings, u'|');
    std::replace(text, text + StringLength(text), lineBreak, u'\n');
    std::fill_n(out, kLayoutUnits, char16_t{0});
    CVaskFont* font = world->m_pFont;
    if (!font) {
        StringCopy(out, QUIZ_TEXT_UNITS, text);
        return;
    }
    const TextStyle& style = world->m_GameTextStyle;
    const char16_t spacing = SpacingOf(strings);
    font->FitText(style.m_fCharWidth, style.m_fCharHeight, text, out, QUIZ_TEXT_UNITS,
                  static_cast<u16>(std::clamp(width, 0, 0xFFFF)), spacing, strings ? strings->m_szNoLineEnd : nullptr,
                  strings ? strings->m_szNoLineStart : nullptr, false);
    font->LayoutCharacters(out, kLayoutUnits, style.m_fCharWidth, style.m_fCharHeight, spacing, u'\n');
}

bool HasText(const ZubRecord& record, u8 answer) {
    return answer < ZUB_ANSWER_COUNT && record.m_aAnswers[answer].m_nText != RECORD_ENTRY_NONE;
}

// The answers moved so that the places used depend on their number only:
// one in place 2, two in places 1 and 3, three in places 1 to 3.
void GatherPlaces(const ZubRecord& record, u8* order) {
    const auto has = [&](u32 place) { return HasText(record, order[place]); };
    u32 n = 0;
    for (u32 place = 0; place < ZUB_ANSWER_COUNT; ++place) n += has(place) ? 1 : 0;
    // Moves the answer of place `from` to the first of the places given that has none.
    const auto moveToEmpty = [&](u32 from, std::initializer_list<u32> places) {
        for (u32 to : places) {
            if (!has(to)) {
                std::swap(order[from], order[to]);
                return;
            }
        }
    };
    if (n == 1) {
        if (!has(2)) {
            for (u32 from : {0u, 1u, 3u}) {
                if (has(from)) {
                    std::swap(order[2], order[from]);
                    break;
                }
            }
        }
    } else if (n == 2) {
        if (has(0)) moveToEmpty(0, {1, 3});
        if (has(2)) moveToEmpty(2, {1, 3});
    } else if (n == 3) {
        if (has(0)) moveToEmpty(0, {1, 2, 3});
    }
}

// Where the answer of place k is drawn: x from the screen's centre, y the
// top of its text.
void AnswerPlace(u32 place, bool oneColumn, u16 width, u16 height, f32* x, f32* y) {
    const u32 k = place % ZUB_ANSWER_COUNT;
    const f32 h = static_cast<f32>(height);
    if (oneColumn) {
        *x = 0.0f;
        *y = kOneColumnTops[k] * h;
    } else {
        *x = static_cast<f32>(kTwoColumnSides[k] * (width / 4));
        *y = kTwoColumnTops[k] * h;
    }
}

}  // namespace

void ScreenLayeredLevelZub::ZubLayoutQuiz() {
    m_nSelectedAnswer = ZUB_NO_ANSWER;
    m_nValidatedAnswer = ZUB_NO_ANSWER;
    m_fProgress = 0.0f;
    const ZubRecord* record = CurrentZubRecord();
    GameContext* world = World();
    GameData* data = GetGameData();
    if (!record || !world || !data) return;
    const i32 width = m_pContext->m_nVirtualWidth;
    LayOutText(world, record->m_nQuizQuestion, width - data->m_nQuizzQuestionTextBorder, data->m_szQuizQuestion);
    const i32 answerWidth =
        (record->m_nQuizLayout == ZUB_QUIZ_ONE_COLUMN ? width : width / 2) - data->m_nQuizzAnswersTextBorder;
    for (u32 a = 0; a < ZUB_ANSWER_COUNT; ++a) {
        if (HasText(*record, static_cast<u8>(a))) {
            LayOutText(world, record->m_aAnswers[a].m_nText, answerWidth, data->m_aszQuizAnswers[a]);
        }
    }
    // A random order: each place draws answers until it finds one not yet dealt.
    bool dealt[ZUB_ANSWER_COUNT] = {};
    for (u8& answer : m_aAnswerOrder) {
        u32 r = RandomBelow(m_pContext, ZUB_ANSWER_COUNT);
        while (dealt[r]) r = RandomBelow(m_pContext, ZUB_ANSWER_COUNT);
        dealt[r] = true;
        answer = static_cast<u8>(r);
    }
    GatherPlaces(*record, m_aAnswerOrder);
}

Result ScreenLayeredLevelZub::ZubUpdateQuiz() {
    m_fProgress = std::min(1.0f, m_fProgress + static_cast<f32>(m_pContext->m_fFrameRatio) * 0.1f);
    ZubUpdateFades();
    return ERR_OK;
}

Result ScreenLayeredLevelZub::ZubDrawQuiz() {
    GameContext* world = World();
    GameData* data = GetGameData();
    const ZubRecord* record = CurrentZubRecord();
    if (!world || !data || !record) return ERR_FAIL;
    WorldContext* ctx = m_pContext;
    const u32 alpha = std::max(1u, static_cast<u32>(std::clamp(m_fProgress, 0.0f, 1.0f) * 255.0f));
    if (world->m_pBackground) world->m_pBackground->DrawFade(static_cast<u8>(alpha));

    const TextStyle& style = world->m_GameTextStyle;
    const u16 width = ctx->m_nVirtualWidth;
    const u16 height = ctx->m_nVirtualHeight;
    CVaskFont* font = world->m_pFont;
    f32 out[3];
    if (font) {
        font->BuildText(out, data->m_szQuizQuestion, 0.0f, kQuestionTop * height, 0.0f, kQuestionFlags,
                        WithAlpha(style.m_nColor, alpha), style.m_fCharWidth, style.m_fCharHeight, nullptr, nullptr,
                        0);
    }
    const bool developer = data->m_abFlags[GAME_DATA_DEVELOPER] && data->m_abFlags[GAME_DATA_LEVEL_SHORTCUT];
    i32 hovered = -1;
    for (u32 place = 0; place < ZUB_ANSWER_COUNT; ++place) {
        const u8 a = m_aAnswerOrder[place];
        if (!HasText(*record, a) || !font) continue;
        u32 colour = WithAlpha(a == m_nSelectedAnswer ? data->m_nMoreGamesFontColor : style.m_nColor, alpha);
        if (developer && a != m_nSelectedAnswer) {
            colour = record->m_aAnswers[a].m_bCorrect ? kDeveloperRight : kDeveloperWrong;
        }
        f32 x = 0.0f, y = 0.0f;
        AnswerPlace(place, record->m_nQuizLayout == ZUB_QUIZ_ONE_COLUMN, width, height, &x, &y);
        font->BuildText(out, data->m_aszQuizAnswers[a], x, y, 0.0f, kAnswerFlags, colour, style.m_fCharWidth,
                        style.m_fCharHeight, ctx->m_vMousePos, nullptr, 0);
        // Of two answers under the mouse the lower place wins.
        if (out[2] != 0.0f && hovered < 0) hovered = static_cast<i32>(place);
    }

    CMenus* menus = world->m_pMenuDialog.get();
    if (m_nSelectedAnswer < ZUB_ANSWER_COUNT && menus) {
        menus->HideNavButtons();
        menus->ShowNavButtons(0, 1, 0, 0);
        menus->UpdateButtons();
        menus->DrawButtons();
        if (menus->GetPressedButton(0) != MENU_NO_BUTTON) {
            menus->PlayClickSound();
            ZubValidateAnswer();
            return ERR_OK;
        }
    }
    if (ctx->m_aButtonReleased[0] && hovered >= 0) {
        m_nSelectedAnswer = m_aAnswerOrder[hovered];
        if (menus) menus->PlayClickSound();
        return ERR_OK;
    }
    return ERR_FAIL;
}

Result ScreenLayeredLevelZub::ZubValidateAnswer() {
    ZubRecord* record = CurrentZubRecord();
    if (!record || m_nSelectedAnswer >= ZUB_ANSWER_COUNT) return ERR_FAIL;
    const ZubAnswer& answer = record->m_aAnswers[m_nSelectedAnswer];
    const ZubOutcome& outcome = answer.m_bCorrect ? answer.m_right : answer.m_wrong;
    // The pick is spent: a second press would toggle the close-ups back and
    // ask for the record or level once more.
    m_nValidatedAnswer = m_nSelectedAnswer;
    m_nSelectedAnswer = ZUB_NO_ANSWER;
    if (outcome.m_nMessage != RECORD_ENTRY_NONE) QueueIngameText(outcome.m_nMessage);
    if (outcome.m_pAddinTooltips) outcome.m_pAddinTooltips->Execute(m_nIndex);
    for (ParamActionList* list : {outcome.m_pShowObjects.get(), outcome.m_pHideObjects.get(),
                                  outcome.m_pLockObjects.get(), outcome.m_pUnlockObjects.get()}) {
        if (list) list->Execute(0xFFFFFFFFu);
    }
    GameContext* world = World();
    if (outcome.m_nLevel != -1) {
        if (!world || Failed(world->RequestLevel(outcome.m_nLevel))) EndGame();
    } else if (outcome.m_nRecord != -1 && world) {
        world->RequestRecord(outcome.m_nRecord);
    }
    if (outcome.m_pUnlockParams) outcome.m_pUnlockParams->Execute(0xFFFFFFFFu);
    if (world) world->CheckTooltipCompletion();
    PlayIndexedSound(outcome.m_nSound);
    return ERR_OK;
}

Result ScreenLayeredLevelZub::ZubAnswerPoint(u8 answer, f32* point) const {
    const ZubRecord* record = CurrentZubRecord();
    const GameContext* world = World();
    const GameData* data = GetGameData();
    if (!record || !world || !world->m_pFont || !data || !HasText(*record, answer)) return ERR_FAIL;
    const u8* found = std::find(m_aAnswerOrder, m_aAnswerOrder + ZUB_ANSWER_COUNT, answer);
    if (found == m_aAnswerOrder + ZUB_ANSWER_COUNT) return ERR_FAIL;
    const u16 width = m_pContext->m_nVirtualWidth;
    f32 x = 0.0f, y = 0.0f;
    AnswerPlace(static_cast<u32>(found - m_aAnswerOrder), record->m_nQuizLayout == ZUB_QUIZ_ONE_COLUMN, width,
                m_pContext->m_nVirtualHeight, &x, &y);
    const TextStyle& style = world->m_GameTextStyle;
    f32 size[3];
    world->m_pFont->MeasureText(size, data->m_aszQuizAnswers[answer], style.m_fCharWidth, style.m_fCharHeight);
    // Centred across the screen from its place, as the draw aligns it.
    point[0] = static_cast<f32>(width) / 2.0f + x;
    point[1] = y + size[1] / 2.0f;
    return ERR_OK;
}
