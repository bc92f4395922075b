// The parts every mini-game kind shares: the life of the board's objects and
// of the games-buttons texture, the state stream, the release data and
// progress around the kind's part, the leave text,
// the charges of the solve and skip buttons, the way on from a won record,
// the drawing of the in-game buttons, the counter and the point texts, and
// the pointer's board point and the help pages' texts (the board's
// geometry, scene and textures are in ScreenLayeredLevelMiniGameBoard.cpp).
#include "Kestrune/levels/ScreenLayeredLevelMiniGame.h"

#include <algorithm>
#include <cmath>
#include <iterator>

#include "Kestrune/game/GameConstants.h"
#include "Kestrune/game/GameContext.h"
#include "Kestrune/game/GameData.h"
#include "Kestrune/game/GameState.h"
#include "Kestrune/interface/Menus.h"
#include "Kestrune/overlay/Hint.h"
#include "Kestrune/overlay/Particules.h"
#include "Kestrune/overlay/PopupText.h"
#include "KestruneFormats/Match3Part.h"
#include "Vask3D/3DEngine.h"
#include "Vask3D/3DObject.h"
#include "Vask3D/3DTexture.h"
#include "Vask3D/3DWorld.h"
#include "Vask3D/Math.h"
#include "Vask3D_ToolBox/AutoLoad.h"
#include "Vask3D_ToolBox/Font.h"
#include "Vask3D_ToolBox/ManagedWorld.h"
#include "Vask3D_ToolBox/StringsManager.h"
#include "VaskUtils/Format.h"
#include "VaskUtils/UtilsString.h"

namespace {

constexpr u32 kCharsetFont = 2;  // the right-to-left languages' font
constexpr u32 kTextUnits = 32;
// Where the charge bursts go, as fractions of the window: beside the solve
// and the skip buttons.
constexpr f32 kBurstX = 0.95f;
constexpr f32 kSolveBurstY = 0.77f;
constexpr f32 kSkipBurstY = 0.89f;
constexpr u32 kBurstTexture = 1;
constexpr u32 kBurstFadeProfile = 3;
constexpr f32 kBurstLife = 2.0f;
constexpr u32 kPopupFlags = 0x100;
constexpr f32 kPopupScale = 1.5f;
constexpr u32 kGreen = 0x0000FF00u;
constexpr u32 kRed = 0x00FF0000u;
// The pieces are rewritten as they move; the frame once a model load.
constexpr u32 kPieceKinds = OBJECT_DYNAMIC | OBJECT_INDEX16 | OBJECT_SCREEN;  // 0x28010
constexpr u32 kPieceRender = RENDER_TINT | RENDER_TEXTURE | RENDER_STATE_BLOCK | RENDER_COLOR_MATERIAL | RENDER_ALPHA |
                             RENDER_LIGHTS;  // 0x20C29
constexpr u32 kFrameKinds = OBJECT_INDEX16 | OBJECT_SCREEN;  // 0x8010
constexpr u32 kFrameRender =
    RENDER_TEXTURE | RENDER_STATE_BLOCK | RENDER_COLOR_MATERIAL | RENDER_ALPHA | RENDER_LIGHTS;  // 0xC29
constexpr u32 kPictureFlags = 0x52;
constexpr f32 kChargeFramesPerMinute = 1800.0f;

}  // namespace

// The board flag decides whether Init makes the piece object, the frame object and the picture
// texture; without it the level keeps only what the base class makes.
ScreenLayeredLevelMiniGame::ScreenLayeredLevelMiniGame(WorldContext* context, u32 index, bool board)
    : ScreenLayeredLevelBase(context, index), m_bBoard(board) {}

// --- Life ---

Result ScreenLayeredLevelMiniGame::Init() {
    // The base class is set up first, and a kind without a board stops right after it with nothing
    // of its own made.
    if (Failed(ScreenLayeredLevelBase::Init())) return ERR_FAIL;
    if (!m_bBoard) return ERR_OK;
    C3DEngine* engine = World3DEngine(m_pContext);
    if (!engine) return ERR_FAIL;
    // Each object is made only while its pointer is null, so a second Init keeps what exists and
    // makes only what is still missing.
    if (!m_pPieceObject) m_pPieceObject = engine->CreateObject(kPieceKinds, kPieceRender);
    if (!m_pFrameObject) m_pFrameObject = NewFrameObject();
    if (!m_pPictureTexture) m_pPictureTexture = NewPictureTexture();
    // The result is a failure if any of the three could not be made; whatever was made stays set,
    // and Release destroys it.
    return m_pPieceObject && m_pFrameObject && m_pPictureTexture ? ERR_OK : ERR_FAIL;
}

// The engine destroys the objects only when there is one, but the pointers are cleared either way,
// so the next Init makes new objects rather than reusing old ones.
Result ScreenLayeredLevelMiniGame::Release() {
    if (C3DEngine* engine = World3DEngine(m_pContext)) {
        if (m_pPieceObject) engine->DestroyObject(m_pPieceObject);
        if (m_pFrameObject) engine->DestroyObject(m_pFrameObject);
        if (m_pPictureTexture) engine->DestroyTexture(m_pPictureTexture, 1);
    }
    m_pPieceObject = m_pFrameObject = nullptr;
    m_pPictureTexture = nullptr;
    return ScreenLayeredLevelBase::Release();
}

// The steps run in order and stop at the first failure: the base model, then the kind's model, and
// the games-buttons texture only once both models have loaded.
Result ScreenLayeredLevelMiniGame::LoadReleaseModel() {
    if (Failed(ScreenLayeredLevelBase::LoadReleaseModel()) || Failed(LoadKindModel())) return ERR_FAIL;
    return LoadGamesButtons();
}

// The base result is kept and returned, but the own objects and the buttons texture are released
// whatever it was; the pointers stay set, so Init will not make these objects again, and only
// Release destroys them.
Result ScreenLayeredLevelMiniGame::UnloadReleaseModel() {
    const Result base = ScreenLayeredLevelBase::UnloadReleaseModel();
    if (m_pPieceObject) m_pPieceObject->Release();
    if (m_pFrameObject) m_pFrameObject->Release();
    if (m_pPictureTexture) m_pPictureTexture->Release();
    if (CMenus* menus = Menus()) menus->UnloadGamesButtonsTexture();
    return base;
}

// Without a menu dialog there is nothing to load into, and the call counts as a success so that a
// model load does not fail on it.
Result ScreenLayeredLevelMiniGame::LoadGamesButtons() {
    CMenus* menus = Menus();
    return menus ? menus->LoadGamesButtonsTexture() : ERR_OK;
}

C3DObject* ScreenLayeredLevelMiniGame::NewFrameObject() const {
    C3DEngine* engine = World3DEngine(m_pContext);
    return engine ? engine->CreateObject(kFrameKinds, kFrameRender) : nullptr;
}

C3DTexture* ScreenLayeredLevelMiniGame::NewPictureTexture() const {
    C3DEngine* engine = World3DEngine(m_pContext);
    return engine ? engine->CreateTexture(1, kPictureFlags) : nullptr;
}

// Any failing base result becomes ERR_FAIL and any success becomes ERR_OK, so the caller sees only
// these two values.
Result ScreenLayeredLevelMiniGame::SaveState(CStream* stream) {
    return Succeeded(ScreenLayeredLevelBase::SaveState(stream)) ? ERR_OK : ERR_FAIL;
}

Result ScreenLayeredLevelMiniGame::LoadState(CStream* stream, u32 version) {
    return Succeeded(ScreenLayeredLevelBase::LoadState(stream, version)) ? ERR_OK : ERR_FAIL;
}

// The kind's part is read after the base part, so it must follow the base part in the stream.
Result ScreenLayeredLevelMiniGame::ReadReleaseData(CStream* stream) {
    if (Failed(ScreenLayeredLevelBase::ReadReleaseData(stream))) return ERR_FAIL;
    return ReadKindPart(stream);
}

Result ScreenLayeredLevelMiniGame::SaveProgress(CStream* stream) {
    if (Failed(ScreenLayeredLevelBase::SaveProgress(stream))) return ERR_FAIL;
    const GameData* data = GetGameData();
    if (!data) return ERR_FAIL;
    // The charges are handed over by value, so the kind's writer cannot change GameData.
    return SaveKindProgress(stream, {data->m_fSolveCharge, data->m_fSkipCharge});
}

Result ScreenLayeredLevelMiniGame::LoadProgress(CStream* stream, u32 version) {
    if (Failed(ScreenLayeredLevelBase::LoadProgress(stream, version))) return ERR_FAIL;
    GameData* data = GetGameData();
    if (!data) return ERR_FAIL;
    // The current charges seed the struct, so a kind's reader that leaves them alone keeps them;
    // they go back into GameData only after a successful read, so a failing read leaves them as
    // they were.
    MiniGameCharges charges{data->m_fSolveCharge, data->m_fSkipCharge};
    if (Failed(LoadKindProgress(stream, &charges))) return ERR_FAIL;
    data->m_fSolveCharge = charges.m_fSolveCharge;
    data->m_fSkipCharge = charges.m_fSkipCharge;
    return ERR_OK;
}

Result ScreenLayeredLevelMiniGame::StartRecord(u32 state) {
    if (Failed(ScreenLayeredLevelBase::StartRecord(state))) return ERR_FAIL;
    // The abort flag is cleared before the kind's start, so OnLeaveLevel for this record does not
    // see an abort from an earlier record.
    m_bRecordAborted = 0;
    if (Failed(StartKindRecord())) return ERR_FAIL;
    // The charges restart only after the kind's start has succeeded; the buttons texture is then
    // loaded again for each record.
    RestartCharges();
    return LoadGamesButtons();
}

Result ScreenLayeredLevelMiniGame::StopTimer(u32 seconds) { return ScreenLayeredLevelBase::StopTimer(seconds); }

void ScreenLayeredLevelMiniGame::OnLeaveLevel() {
    ScreenLayeredLevelBase::OnLeaveLevel();
    LevelRecord* record = CurrentRecord();
    if (!record) return;
    RecordEntry& leave = record->m_data.m_leave;
    // The leave text is queued only once while its entry's flag is 0, because m_bDone then becomes
    // 1. With the flag set, m_bDone stays 0 and the text is queued again on every leave; for
    // example, flag 1 on three leaves queues it three times.
    if (!leave.m_bDone && leave.m_nId != RECORD_ENTRY_NONE && !m_bRecordAborted) {
        QueueIngameText(leave.m_nId);
        leave.m_bDone = leave.m_bFlag == 0 ? 1 : 0;
    }
    // The leave objective is set whether or not a text was queued; only an aborted record skips
    // it.
    if (GameContext* world = World(); world && !m_bRecordAborted) world->SetObjective(&record->m_leaveObjective);
}

// --- Charges ---

void ScreenLayeredLevelMiniGame::RestartCharges() {
    GameData* data = GetGameData();
    if (!data) return;
    // A charge counts frames down to zero; a full charge is the configured number of frames for
    // that button.
    data->m_fSolveCharge = data->m_fSolveChargeFrames;
    data->m_fSkipCharge = data->m_fSkipChargeFrames;
}

// buttons is indexed by button id. The entry right after each ready id is cleared as that button's
// charging entry once its charge runs out.
void ScreenLayeredLevelMiniGame::UpdateCharges(u8* buttons) {
    GameData* data = GetGameData();
    if (!data || !buttons) return;
    // The step is the frame ratio, so a charge of 3 frames runs out on the third call with a ratio
    // of 1 (3, 2, 1, 0) and on the second with a ratio of 2 (3, 1, then -1, which is clamped to
    // 0).
    const f32 step = static_cast<f32>(m_pContext->m_fFrameRatio);
    auto run = [&](f32& charge, u32 ready) {
        // A charge already at 0 is skipped, so the button is readied and the burst plays once per
        // charge run.
        if (charge <= 0.0f) return;
        charge -= step;
        // A charge that lands exactly on 0 is run out too: with whole frame
        // steps it always does, and would otherwise never ready its button.
        if (charge > 0.0f) return;
        buttons[ready] = 1;
        buttons[ready + 1] = 0;
        // Clamping to exactly 0 makes the first check stop every later call until RestartCharges
        // fills the charge again.
        charge = 0.0f;
        BurstBesideButton(ready);
    };
    run(data->m_fSolveCharge, GAME_BUTTON_SOLVE);
    run(data->m_fSkipCharge, GAME_BUTTON_SKIP);
}

void ScreenLayeredLevelMiniGame::BurstBesideButton(u32 button) {
    const GameData* data = GetGameData();
    CParticules* particules = World() ? World()->m_pParticules.get() : nullptr;
    if (!data || !particules) return;
    // Any button other than skip bursts at the solve button's height.
    const f32 y = button == GAME_BUTTON_SKIP ? kSkipBurstY : kSolveBurstY;
    // The fractions scale the virtual window; at 1024 by 768 the burst lands at x 972.8, with y
    // 591.36 beside solve and 683.52 beside skip.
    const f32 at[3] = {kBurstX * m_pContext->m_nVirtualWidth, y * m_pContext->m_nVirtualHeight, 0.0f};
    particules->ExplodeAround(at, kBurstTexture, data->m_nOnButtonParticuleIndex + 4u, kBurstFadeProfile, kBurstLife,
                              0xFFFFFFFFu, nullptr);
}

void ScreenLayeredLevelMiniGame::ResetGameButtons(u8* buttons, bool charge) {
    // The redeal button is always shown and the unused entry always hidden; only with charge are
    // solve and skip both put back into their charging state, which UpdateCharges later flips.
    buttons[GAME_BUTTON_REDEAL] = 1;
    buttons[GAME_BUTTON_UNUSED] = 0;
    if (!charge) return;
    buttons[GAME_BUTTON_SOLVE] = 0;
    buttons[GAME_BUTTON_SOLVE_CHARGING] = 1;
    buttons[GAME_BUTTON_SKIP] = 0;
    buttons[GAME_BUTTON_SKIP_CHARGING] = 1;
}

// --- The way on ---

bool ScreenLayeredLevelMiniGame::CanLeaveWonRecord() const {
    const GameContext* world = World();
    // Leaving is refused while the level status or the tooltip status is nonzero, after a
    // time-out, and below while the end panel is current or pending.
    if (!world || world->m_nLevelStatus != 0 || world->m_nTooltipStatus != 0 || m_bTimeOut) return false;
    return world->m_nGameState != GameState::GAME_STATE_LEVEL_END_PANEL &&
           world->m_nPendingGameState != GameState::GAME_STATE_LEVEL_END_PANEL;
}

bool ScreenLayeredLevelMiniGame::LeaveWonRecord(i32 nextLevel, i32 nextRecord) {
    GameContext* world = World();
    const GameData* data = GetGameData();
    if (!world) return false;
    // Bonus play opens the next bonus and is the only path that returns true; every other path
    // returns false.
    if (data && data->m_nPlayMode == PLAY_MODE_BONUS) {
        world->OpenMoreBonus();
        return true;
    }
    // A next level takes precedence over a next record, and -1 means none. A level request that
    // fails ends the game; with neither set, the level moves to choosing an exit.
    if (nextLevel != -1) {
        if (Failed(world->RequestLevel(nextLevel))) EndGame();
    } else if (nextRecord != -1) {
        world->RequestRecord(nextRecord);
    } else {
        m_nLevelState = LEVEL_STATE_CHOOSE_EXIT;
    }
    return false;
}

// Maps a window point back through the inverse of the level's view into board space. For example,
// with a view that only shifts by (100, 50), the point (140, 70) becomes (40, 20). Without data or
// math, the input comes back unchanged with z 0.
void ScreenLayeredLevelMiniGame::ToBoardPoint(f32 x, f32 y, f32* out) const {
    const GameData* data = GetGameData();
    out[0] = x;
    out[1] = y;
    out[2] = 0.0f;
    if (!data || !m_pContext->m_pMath) return;
    f32 inverse[16];
    // MatrixInvert works in place, so a copy is inverted and the shared view that the drawing uses
    // stays as it is.
    std::copy(std::begin(data->m_mLevelView), std::end(data->m_mLevelView), inverse);
    m_pContext->m_pMath->MatrixInvert(inverse);
    CVector3 at;
    m_pContext->m_pMath->Vec3TransformXYZ(&at, x, y, 0.0f, inverse);
    out[0] = at.x;
    out[1] = at.y;
    out[2] = at.z;
}

// --- Drawing ---

CMenus* ScreenLayeredLevelMiniGame::Menus() const {
    GameContext* world = World();
    return world ? world->m_pMenuDialog.get() : nullptr;
}

u32 ScreenLayeredLevelMiniGame::ClickedGameButton() const {
    CMenus* menus = Menus();
    // With no menu dialog, no button counts as clicked.
    return menus ? menus->GetClickedScreenButton() : SCREEN_BUTTON_NONE;
}

void ScreenLayeredLevelMiniGame::DrawGameButtons(const u8* buttons, u32 count) {
    CMenus* menus = Menus();
    if (!menus || !buttons) return;
    u32 ids[GAME_BUTTON_COUNT];
    u32 shown = 0;
    // The count is clamped to GAME_BUTTON_COUNT so ids cannot overflow. For example, flags {1, 0,
    // 1, 1} with a count of 4 give ids 0, 2 and 3, so shown is 3.
    for (u32 id = 0; id < std::min<u32>(count, GAME_BUTTON_COUNT); ++id) {
        if (buttons[id]) ids[shown++] = id;
    }
    // All buttons are hidden before the list is shown, so only the listed ones are updated and
    // drawn this frame.
    menus->HideScreenButtons();
    menus->ShowScreenButtonList(ids, shown);
    menus->UpdateScreenButtons();
    menus->DrawScreenButtons();
}

void ScreenLayeredLevelMiniGame::DrawGameButtonPicture(u32 id) {
    CMenus* menus = Menus();
    if (!menus) return;
    menus->HideScreenButtons();
    // The same hide, show, update and draw sequence as DrawGameButtons, for one button only.
    menus->ShowScreenButtonList(&id, 1);
    menus->UpdateScreenButtons();
    menus->DrawScreenButtons();
}

void ScreenLayeredLevelMiniGame::DrawLevelText(char16_t* text, f32 x, f32 y, u32 flags, u32 colour, f32 width,
                                               f32 height) {
    GameContext* world = World();
    if (!world || !world->m_pFont) return;
    // With the charset font, the symbols are turned into text in place, so the caller's buffer is
    // changed; this is why text is not const.
    if (world->m_nFontType == kCharsetFont && world->m_pStringsManager) world->m_pStringsManager->SymbolsToText(text);
    f32 end[3];
    // end receives where the text finished and is not used here.
    world->m_pFont->BuildText(end, text, x, y, 0.0f, flags, colour, width, height, nullptr, nullptr, 0);
}

void ScreenLayeredLevelMiniGame::DrawCounter(const f32* position, i32 score, i32 goal) {
    GameContext* world = World();
    const GameData* data = GetGameData();
    if (!world || !data || !m_pContext->m_pMath) return;
    CVector3 at;
    // The counter stands at the board point as the level's view draws it in the window.
    m_pContext->m_pMath->Vec3TransformXYZ(&at, position[0], position[1], position[2], data->m_mLevelView);
    char16_t text[kTextUnits];
    // The buffer holds "score/goal", such as "3/10"; even two ten-digit negative numbers (23 units
    // plus the end) fit in 32 units.
    FormatString(text, kTextUnits, u"%d/%d", score, goal);
    DrawLevelText(text, at.x, at.y, TEXT_CENTER_X | TEXT_CENTER_Y, world->m_GameTextStyle.m_nColor,
                  data->m_fTimerFontWidth * data->m_fFontRatio, data->m_fTimerFontHeight * data->m_fFontRatio);
}

void ScreenLayeredLevelMiniGame::DrawPointPopup(const f32* position, f32 life, i32 points) {
    const GameData* data = GetGameData();
    // A zero score draws nothing, so red below is shown only for negative points.
    if (!data || points == 0) return;
    char16_t text[kTextUnits];
    FormatString(text, kTextUnits, points >= 0 ? u"+%d" : u"%d", points);
    // The alpha comes from life clamped to 0..1, so a life of 0.5 gives 127.5, stored as 127. A
    // NaN or infinite life counts as 0.
    const f32 scaled = std::isfinite(life) ? std::clamp(life, 0.0f, 1.0f) * 255.0f : 0.0f;
    // The alpha never drops below 1, so even a finished popup keeps a nonzero top byte.
    const u32 alpha = std::max<u32>(static_cast<u32>(scaled), 1u);
    const u32 colour = alpha << 24 | (points > 0 ? kGreen : kRed);
    // The text climbs as life falls, by up to half the timer font's height; for example, with a
    // height of 24 and a life of 0.5 it rises 6.
    const f32 rise = (1.0f - life) * data->m_fTimerFontHeight * 0.5f;
    DrawLevelText(text, position[0], position[1] - rise, kPopupFlags, colour, kPopupScale * data->m_fTimerFontWidth,
                  kPopupScale * data->m_fTimerFontHeight);
}

// --- Shared pieces of the kinds ---

void ScreenLayeredLevelMiniGame::ShowHelpText(u32 entry, std::initializer_list<i32> arguments) {
    CPopupText* popup = HelpPopup();
    if (!World() || !GetGameData() || !popup) return;
    u32 id = 0;
    char16_t missing[LEVEL_MISSING_TEXT_UNITS];
    const char16_t* text = TutorialText(entry, &id, missing);
    // With arguments, the entry is used as a format and given id -1; without them, the popup
    // receives the text with its table id.
    if (arguments.size() > 0) {
        popup->SetTextFormat(-1, text, arguments);
    } else {
        popup->SetText(static_cast<i32>(id), text);
    }
    popup->BuildPage(true);
}

void ScreenLayeredLevelMiniGame::ShowHelpPage() {
    const GameData* data = GetGameData();
    if (!World() || !data || !CurrentRecord()) return;
    const u32 page = data->m_nHelpPage;
    const u32 entry = HelpTextEntry(page);
    const CHint* hint = World()->m_pHint.get();
    // The first page shows the hint reward and the hint count. Of the last two pages, the one
    // before the last shows the solve charge and the last shows the skip charge, in whole minutes;
    // any other page goes to the kind. When the first page is also one of the last two, the
    // first-page case wins.
    if (page == GetFirstHelpPage()) {
        ShowHelpText(entry, {HintReward(), hint ? static_cast<i32>(hint->m_nCount) : 0});
    } else if (page + 1 == GetLastHelpPage()) {
        // The minutes are truncated, so 3600 frames show 2 and 2700 show 1.
        ShowHelpText(entry, {static_cast<i32>(data->m_fSolveChargeFrames / kChargeFramesPerMinute)});
    } else if (page == GetLastHelpPage()) {
        ShowHelpText(entry, {static_cast<i32>(data->m_fSkipChargeFrames / kChargeFramesPerMinute)});
    } else {
        ShowOtherHelpText(page, entry);
    }
}
