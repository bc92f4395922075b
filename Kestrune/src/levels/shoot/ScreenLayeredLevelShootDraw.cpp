// The shooting mini-game on screen and in its help: the scene's background
// objects, the targets in their slots faded by their phase, the counter and
// the point texts, the in-game buttons or the exits, the developer overlay,
// and the help pages with one page per described target type.
#include <algorithm>
#include <cstdlib>

#include "Kestrune/game/GameContext.h"
#include "Kestrune/game/GameConstants.h"
#include "Kestrune/game/GameData.h"
#include "Kestrune/levels/shoot/ScreenLayeredLevelShoot.h"
#include "Kestrune/overlay/Borders.h"
#include "Kestrune/overlay/Hint.h"
#include "Kestrune/overlay/PopupText.h"
#include "Vask3D/3DObject.h"
#include "Vask3D/Math.h"
#include "Vask3D_ToolBox/Font.h"
#include "Vask3D_ToolBox/StringsManager.h"
#include "VaskUtils/UtilsString.h"

namespace {

// The scene objects drawn under the targets.
constexpr u32 kKindBackground = 11;
// Only objects of kKindBackground or kKindDecoration are drawn in the first loop of DrawTargets;
// objects of every other kind are skipped there.
constexpr u32 kKindDecoration = 13;
// The developer overlay's colours.
constexpr u32 kOverlayGood = 0xFF00FF00u;
constexpr u32 kOverlayBad = 0xFFFF0000u;
// Marks a slot in the hit state, and replaces the colour chosen from the type's hit points.
constexpr u32 kOverlayHit = 0xFFFF9600u;

// Marks a page with no tutorial entry. As the largest u32, it fails ShowHelpPage's entry <
// TUTO_STRING_COUNT test, so ShowHelpPage keeps the id it has already chosen.
constexpr u32 kNoEntry = 0xFFFFFFFFu;
// The tutorial entries of pages 25 to 30, and the page of a type page without a type.
constexpr u32 kPageEntries[] = {29, 30, 31, 32, 33, 34};
// Used by GetHelpPageEntry for a page at or past SHOOT_HELP_LAST_PAGE when HelpPageType finds no
// type there.
constexpr u32 kTutoNoType = 1;
// Help pages 28 to 30 show the in-game button pictures 14 to 16.
constexpr u32 kButtonPageFirst = 28;
constexpr u32 kButtonPageLast = 30;
// Charges are kept in frames, and the help texts show them in whole minutes. For example, 5400
// frames / 1800 gives 3, and 4000 frames gives 2.22, which the i32 cast cuts to 2.
constexpr f32 kChargeFramesPerMinute = 1800.0f;

// A shown slot's phase counts down its stay rather than its visibility, so a shown slot is always
// opaque. In any other state the phase is clamped to [0, 1] and scaled, so phase 0.5 gives 127.
u8 PhaseAlpha(const ShootSlot& slot) {
    if (slot.m_nState == SHOOT_SLOT_SHOWN) return 255;
    return static_cast<u8>(std::clamp(slot.m_fPhase, 0.0f, 1.0f) * 255.0f);
}

// std::abs(INT32_MIN) cannot be represented, so that value maps to INT32_MAX. The help texts show
// the points without their sign.
i32 Magnitude(i32 points) { return points == INT32_MIN ? INT32_MAX : std::abs(points); }

// Text from start up to a line feed or its end, into out; the text after the
// line feed, or null.
const char16_t* CopyLine(const char16_t* start, char16_t* out, u32 size) {
    u32 n = 0;
    // Copying stops one unit short of size, so the terminator always fits. If a line is cut by
    // size, the returned pointer is null unless the cut falls exactly on a line feed, and the text
    // after it is dropped.
    while (start[n] && start[n] != u'\n' && n + 1 < size) {
        out[n] = start[n];
        ++n;
    }
    out[n] = 0;
    return start[n] == u'\n' ? start + n + 1 : nullptr;
}

void DrawHelpText(GameContext* world, const GameData* data, const char16_t* text, f32 y) {
    // Without a font nothing is drawn. The text is placed at x 0 with the game text style and
    // GameData's alignment flags.
    if (!world->m_pFont) return;
    const TextStyle& style = world->m_GameTextStyle;
    f32 out[3];
    world->m_pFont->BuildText(out, text, 0.0f, y, 0.0f, data->m_nTextAlignFlags, style.m_nColor, style.m_fCharWidth,
                              style.m_fCharHeight, nullptr, nullptr, 0);
}

}  // namespace

// --- Drawing ---

void ScreenLayeredLevelShoot::Update() {
    GameContext* world = World();
    if (world && world->m_pBorders) world->m_pBorders->Update();
    // This is the same m_abButtons array that Draw and ShootPressButton read and change.
    UpdateCharges(m_abButtons);
}

// Draws in two passes. First come the background and decoration objects at their own positions,
// then each filled slot's target object at SlotPosition with an alpha taken from its phase.
// Subsets are bounded by both GetSubsetCount and m_nObjectCount, so m_aObjects[i] and RenderEx(i)
// both stay in range.
void ScreenLayeredLevelShoot::DrawTargets() {
    const GameData* data = GetGameData();
    if (!m_pSceneObject || !data || !m_bModelLoaded) return;
    const u32 subsets = std::min(GetSubsetCount(), m_nObjectCount);
    m_pSceneObject->UseOwnMatrix();
    m_pSceneObject->SetColor(COLOUR_WHITE);
    for (u32 i = 0; i < subsets; ++i) {
        const ScreenLayeredObject& o = m_aObjects[i];
        if (o.m_nKind != kKindBackground && o.m_nKind != kKindDecoration) continue;
        // The level view is set again before each Translate, so each object is placed from the
        // view and not from the previous object.
        m_pSceneObject->SetMatrix(data->m_mLevelView);
        m_pSceneObject->Translate(o.m_vPosition[0], o.m_vPosition[1], o.m_vPosition[2]);
        m_pSceneObject->RenderEx(i);
    }
    for (u32 i = 0; i < m_aSlots.size(); ++i) {
        const ShootSlot& slot = m_aSlots[i];
        const f32* at = SlotPosition(i);
        if (slot.m_nTarget == SHOOT_NO_TARGET || !at) continue;
        const u32 object = m_aTargets[slot.m_nTarget].m_nObject;
        // A target whose object lies past the drawable subsets is skipped rather than rendered.
        if (object >= subsets) continue;
        m_pSceneObject->SetMatrix(data->m_mLevelView);
        m_pSceneObject->Translate(at[0], at[1], at[2]);
        m_pSceneObject->SetAlpha(PhaseAlpha(slot));
        m_pSceneObject->RenderEx(object);
    }
}

// Draws the collision subsets of the targets in their slots. A type with positive hit points is
// drawn in kOverlayGood and one with zero or negative hit points in kOverlayBad, unless the slot
// has already been hit.
void ScreenLayeredLevelShoot::DrawDeveloperOverlay() {
    C3DObject* collision = m_pCollisionObject;
    const GameData* data = GetGameData();
    if (!collision || !data || !m_bModelLoaded) return;
    collision->UseOwnMatrix();
    collision->SetColor(COLOUR_WHITE);
    for (u32 i = 0; i < m_aSlots.size(); ++i) {
        const ShootSlot& slot = m_aSlots[i];
        const f32* at = SlotPosition(i);
        const ShootTargetType* type = slot.m_nTarget == SHOOT_NO_TARGET ? nullptr : TargetType(slot.m_nTarget);
        if (!type || !at) continue;
        const u32 object = m_aTargets[slot.m_nTarget].m_nObject;
        if (object >= collision->m_nSubsetCount) continue;
        u32 colour = type->m_nHitPoints > 0 ? kOverlayGood : kOverlayBad;
        if (slot.m_nState == SHOOT_SLOT_HIT) colour = kOverlayHit;
        collision->SetColor(colour);
        collision->SetMatrix(data->m_mLevelView);
        collision->Translate(at[0], at[1], at[2]);
        collision->RenderEx(object);
    }
}

// The drawing order sets the layering: targets, counter, point texts, borders, then the buttons or
// exits, with the developer overlay last and on top.
void ScreenLayeredLevelShoot::Draw() {
    GameContext* world = World();
    const GameData* data = GetGameData();
    const ShootRecord* record = CurrentShootRecord();
    if (!world || !data || !record) return;
    DrawTargets();
    DrawCounter(m_vCounterPos, m_nScore, record->m_nGoal);
    for (const ShootPopup& popup : m_lPopups) DrawPointPopup(popup.m_vPosition, popup.m_fLife, popup.m_nPoints);
    if (world->m_pBorders) world->m_pBorders->Draw();
    // The exit objects replace the in-game buttons only while the player chooses an exit.
    if (m_nLevelState != LEVEL_STATE_CHOOSE_EXIT) {
        DrawGameButtons(m_abButtons, SHOOT_BUTTON_COUNT);
    } else {
        DrawExitObjects(false, 0.0f);
    }
    // The overlay needs both the developer flag and the level-shortcut flag.
    if (data->m_abFlags[GAME_DATA_DEVELOPER] && data->m_abFlags[GAME_DATA_LEVEL_SHORTCUT]) DrawDeveloperOverlay();
}

// --- Help ---

bool ScreenLayeredLevelShoot::IsHelpPageSkipped(u32 page) {
    // Page 26 is always skipped, and page 27 only while the game is paused.
    if (page == 26) return true;
    if (page == 27) return IsPaused();
    return false;
}

// Each type with a help id adds one page after SHOOT_HELP_LAST_PAGE, so this count bounds the page
// stepping.
u32 ScreenLayeredLevelShoot::HelpTypeCount() const {
    const ShootRecord* record = CurrentShootRecord();
    if (!record) return 0;
    const auto described = [](const ShootTargetType& t) { return t.m_help.m_nId != RECORD_ENTRY_NONE; };
    return static_cast<u32>(std::count_if(record->m_aTypes.begin(), record->m_aTypes.end(), described));
}

// For page SHOOT_HELP_LAST_PAGE + k, returns the index of the k-th described type, skipping types
// without a help id. For example, with types [described, none, described], k = 1 gives index 2.
// Below SHOOT_HELP_LAST_PAGE, or past the described types, it returns record->TypeCount() as the
// no-type value.
u32 ScreenLayeredLevelShoot::HelpPageType(u32 page) const {
    const ShootRecord* record = CurrentShootRecord();
    if (!record || page < SHOOT_HELP_LAST_PAGE) return record ? record->TypeCount() : 0;
    u32 k = page - SHOOT_HELP_LAST_PAGE;
    for (u32 j = 0; j < record->m_aTypes.size(); ++j) {
        if (record->m_aTypes[j].m_help.m_nId == RECORD_ENTRY_NONE) continue;
        // The test runs before the decrement, so k = 0 picks the first described type.
        if (k-- == 0) return j;
    }
    return record->TypeCount();
}

// Pages in [SHOOT_HELP_FIRST_PAGE, SHOOT_HELP_LAST_PAGE) use the table, and other pages below
// SHOOT_HELP_LAST_PAGE have no entry. A type page with a type takes its text from the type's help
// id in ShowHelpPage, and one without a type takes the kTutoNoType entry.
u32 ScreenLayeredLevelShoot::GetHelpPageEntry(u32 page) {
    if (page >= SHOOT_HELP_FIRST_PAGE && page < SHOOT_HELP_LAST_PAGE) return kPageEntries[page - SHOOT_HELP_FIRST_PAGE];
    if (page < SHOOT_HELP_LAST_PAGE) return kNoEntry;
    const ShootRecord* record = CurrentShootRecord();
    return record && HelpPageType(page) < record->m_aTypes.size() ? kNoEntry : kTutoNoType;
}

bool ScreenLayeredLevelShoot::CanShowNextHelpPage() {
    const GameData* data = GetGameData();
    if (!data) return false;
    // The i32 cast turns a stored 0xFFFFFFFF into -1, so the next page is 0 rather than a wrapped
    // value. With 2 described types, pages up to SHOOT_HELP_LAST_PAGE + 2 are allowed, and the
    // last of these finds no type.
    const i64 page = SkipHelpPages(static_cast<i64>(static_cast<i32>(data->m_nHelpPage)) + 1, false);
    return page <= static_cast<i64>(SHOOT_HELP_LAST_PAGE + HelpTypeCount());
}

Result ScreenLayeredLevelShoot::ShowNextHelpPage() {
    GameData* data = GetGameData();
    if (!data) return ERR_FAIL;
    const i64 page = SkipHelpPages(static_cast<i64>(static_cast<i32>(data->m_nHelpPage)) + 1, false);
    // The page stays stepped, even past the last one.
    data->m_nHelpPage = static_cast<u32>(static_cast<i32>(page));
    // This uses the same bound as CanShowNextHelpPage, so a page past it is stored but not shown.
    if (page > static_cast<i64>(SHOOT_HELP_LAST_PAGE + HelpTypeCount())) return ERR_FAIL;
    ShowHelpPage();
    return ERR_OK;
}

void ScreenLayeredLevelShoot::ShowHelpPage() {
    // m_nTypePage is set before the popup check, so DrawHelpPage sees the page's type even when
    // there is no popup.
    m_nTypePage = SHOOT_NO_TYPE_PAGE;
    GameContext* world = World();
    const GameData* data = GetGameData();
    const ShootRecord* record = CurrentShootRecord();
    if (!world || !data || !record) return;
    const u32 page = data->m_nHelpPage;
    u32 id = kNoEntry;
    std::vector<i32> arguments;
    if (page >= SHOOT_HELP_LAST_PAGE) {
        const u32 type = HelpPageType(page);
        m_nTypePage = static_cast<i32>(type);
        if (type < record->m_aTypes.size()) {
            const ShootTargetType& t = record->m_aTypes[type];
            id = t.m_help.m_nId;
            // Help texts get the hit and escape points without their sign.
            arguments = {Magnitude(t.m_nHitPoints), Magnitude(t.m_nEscapePoints)};
        }
    }
    CPopupText* popup = HelpPopup();
    if (!popup) return;
    const u32 entry = GetHelpPageEntry(page);
    // A tutorial entry, on tutorial pages and on type pages without a type, overrides the type's
    // help id.
    if (entry < TUTO_STRING_COUNT) id = data->m_aTutoStringIds[entry];
    const CHint* hint = world->m_pHint.get();
    switch (page) {
        // Pages 25, 26, 29 and 30 replace any type arguments with the hint reward and maximum hint
        // count, the solve points, the solve points and solve charge minutes, or the skip charge
        // minutes.
        case 25: arguments = {record->m_nHintReward, hint ? hint->m_nMaxCount : 0}; break;
        case 26: arguments = {record->m_nSolvePoints}; break;
        case 29:
            arguments = {record->m_nSolvePoints, static_cast<i32>(data->m_fSolveChargeFrames / kChargeFramesPerMinute)};
            break;
        case 30: arguments = {static_cast<i32>(data->m_fSkipChargeFrames / kChargeFramesPerMinute)}; break;
        default: break;
    }
    char16_t missing[LEVEL_MISSING_TEXT_UNITS];
    const char16_t* text = GameText(id, missing);
    // Text without arguments keeps its id. Formatted text is passed with id -1 and one or two
    // values.
    if (arguments.empty()) {
        popup->SetText(static_cast<i32>(id), text);
    } else if (arguments.size() == 1) {
        popup->SetTextFormat(-1, text, {arguments[0]});
    } else {
        popup->SetTextFormat(-1, text, {arguments[0], arguments[1]});
    }
    popup->BuildPage(true);
}

// Each page number chooses its own drawing. A type page draws the type's picture target and up to
// two lines of the popup text. A page matched by none of the branches falls back to the popup.
void ScreenLayeredLevelShoot::DrawHelpPage() {
    GameContext* world = World();
    const GameData* data = GetGameData();
    const ShootRecord* record = CurrentShootRecord();
    CPopupText* popup = HelpPopup();
    if (!world || !data || !record) return;
    const f32 w = static_cast<f32>(m_pContext->m_nVirtualWidth);
    const f32 h = static_cast<f32>(m_pContext->m_nVirtualHeight);
    const char16_t* text = popup && popup->m_pText ? popup->m_pText : u"";
    const u32 page = data->m_nHelpPage;
    char16_t part[POPUP_TEXT_UNITS];
    if (page == 25) {
        DrawRewardHelpText(record->m_nHintReward);
    } else if (page == 26) {
        if (world->m_pHint) world->m_pHint->RenderTimer(0.0f);
        DrawHelpPopup();
    } else if (page == 27) {
        DrawEndPanelTexts();
    } else if (page >= kButtonPageFirst && page <= kButtonPageLast) {
        // Pages 28, 29 and 30 map to GAME_BUTTON_PICTURE_FIRST + 0, 1 and 2.
        DrawGameButtonPicture(GAME_BUTTON_PICTURE_FIRST + page - kButtonPageFirst);
        DrawHelpPopup();
    } else if (page >= SHOOT_HELP_LAST_PAGE && m_nTypePage >= 0 &&
               static_cast<u32>(m_nTypePage) < record->m_aTypes.size()) {
        const ShootTargetType& type = record->m_aTypes[static_cast<u32>(m_nTypePage)];
        CMath* math = m_pContext->m_pMath;
        const u32 object =
            type.m_nPictureTarget < m_aTargets.size() ? m_aTargets[type.m_nPictureTarget].m_nObject : m_nObjectCount;
        if (m_pSceneObject && math && m_bModelLoaded && object < std::min(GetSubsetCount(), m_nObjectCount)) {
            CVector3 t;
            math->MatrixGetTranslation(&t, data->m_mLevelView);
            m_pSceneObject->UseOwnMatrix();
            m_pSceneObject->SetMatrix(data->m_mLevelView);
            // The view's translation is taken away from the point at half the width and a quarter
            // of the height, on which the picture is meant to be centred.
            m_pSceneObject->SetPosition(0.5f * w - t.x, 0.25f * h - t.y, -t.z);
            m_pSceneObject->SetColor(COLOUR_WHITE);
            m_pSceneObject->RenderEx(object);
        }
        const char16_t* rest = CopyLine(text, part, POPUP_TEXT_UNITS);
        // With escape points, the first line sits higher at 0.075h and the second at 0.225h;
        // otherwise one line sits at 0.15h. For h = 768 these are 57.6, 172.8 and 115.2.
        DrawHelpText(world, data, part, type.m_nEscapePoints != 0 ? 0.075f * h : 0.15f * h);
        // rest is null when the text has no line feed or its first line was cut.
        if (type.m_nEscapePoints != 0 && rest) {
            CopyLine(rest, part, POPUP_TEXT_UNITS);
            DrawHelpText(world, data, part, 0.225f * h);
        }
    } else {
        DrawHelpPopup();
    }
}
