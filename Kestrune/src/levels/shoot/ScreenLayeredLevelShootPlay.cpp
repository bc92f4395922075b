// The shooting mini-game's play: the grid's cells and the record's texture,
// the board reset, the waves, each slot's fade in, stay and fade out, the
// rising point texts, the goal and the loss, the in-game buttons and hits.
#include <algorithm>
#include <cmath>

#include "Kestrune/game/GameContext.h"
#include "Kestrune/game/GameConstants.h"
#include "Kestrune/game/GameData.h"
#include "Kestrune/levels/shoot/ScreenLayeredLevelShoot.h"
#include "Kestrune/overlay/Hint.h"
#include "Kestrune/overlay/Particules.h"
#include "Kestrune/overlay/Toolbar.h"
#include "Vask3D/3DObject.h"
#include "Vask3D/3DTexture.h"
#include "Vask3D/Math.h"
#include "Vask3D/Random.h"
#include "Vask3D_ToolBox/AutoLoad.h"
#include "Vask3D_ToolBox/ManagedWorld.h"
#include "VaskUtils/UtilsString.h"

namespace {

// The first wave comes one second after a reset.
constexpr f32 kFirstWaveFrames = 30.0f;
// A target of a wave is dropped after this many places too near another one.
constexpr u32 kPlaceAttempts = 3;
// This value and the next three are passed to ExplodeAround for the burst at a hit in
// OnMouseClick.
constexpr f32 kHitBurstLife = 1.0f;
constexpr u32 kBurstTexture = 1;
constexpr u32 kBurstFade = 3;
constexpr u32 kBurstUnused = 0xFFFFFFFFu;
// A type's m_nEffect 0 uses sprite 4, 1 uses sprite 5, and so on.
constexpr u32 kEffectSpriteBase = 4;

// A uniform draw in [0, 1), in double so that the largest draw stays below 1.
double Uniform(WorldContext* context) { return static_cast<double>(RandomNext(context)) / 4294967296.0; }

// An index in [0, count) from a uniform draw.
u32 DrawIndex(WorldContext* context, u32 count) {
    // The min keeps a rounded-up draw inside the range; for example, 0.999 × 3 = 2.997 gives 2.
    // count must not be 0, or count - 1 wraps around.
    return std::min(static_cast<u32>(Uniform(context) * count), count - 1);
}

// Moves a phase by the frame's seconds over a duration; true when it ran past
// its end. A duration that is not above 0 ends at once, whatever the frame.
bool PhaseEnds(f32* phase, f32 seconds, f32 duration, bool rising) {
    // The negated test also ends the phase at once for a NaN duration.
    if (!(duration > 0.0f)) return true;
    if (rising) {
        *phase += seconds / duration;
        // The test is strict, so a phase that lands exactly on 1 has not ended yet.
        return *phase > 1.0f;
    }
    *phase -= seconds / duration;
    return *phase < 0.0f;
}

f32 Distance(const f32* a, const f32* b) {
    const f32 dx = a[0] - b[0];
    const f32 dy = a[1] - b[1];
    const f32 dz = a[2] - b[2];
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

}  // namespace

// --- Board ---

void ScreenLayeredLevelShoot::ShootBuildGridPositions() {
    // Only grid records get cells. columns + 1 equal gaps span the fitted background width,
    // starting at the menubar's edge. For example, 3 columns, fx·w = 800 and x0 = 0 give x values
    // of 200, 400 and 600. Rows are spread the same way over the height after m_fGridOffsetY, and
    // both are scaled by fy.
    ShootRecord* record = CurrentShootRecord();
    GameContext* world = World();
    const GameData* data = GetGameData();
    if (!record || !record->m_bGrid || !world || !data) return;
    const u32 columns = record->m_nColumns;
    const u32 rows = record->m_nRows;
    const f32 fx = world->GetFitRatioX(m_fBackgroundWidth, m_fBackgroundHeight, GetRecordFlag14());
    const f32 fy = world->GetFitRatioY(m_fBackgroundWidth, m_fBackgroundHeight, GetRecordFlag15());
    const f32 x0 = GetRecordFlag14() || !world->m_pToolbar ? 0.0f : world->m_pToolbar->m_fMenubarWidth;
    const f32 w = data->m_fBackgroundTextureWidth;
    const f32 h = data->m_fBackgroundTextureHeight;
    // assign resizes the table and sets every z to 0, and cells are never given another z.
    record->m_aGridPositions.assign(std::size_t(columns) * rows * 3, 0.0f);
    for (u32 r = 0; r < rows; ++r) {
        for (u32 c = 0; c < columns; ++c) {
            // Cells are stored row by row, three floats each, and SlotPosition reads cell i for
            // slot i.
            f32* cell = &record->m_aGridPositions[(std::size_t(r) * columns + c) * 3];
            cell[0] = x0 + static_cast<f32>(c + 1) * fx * w / static_cast<f32>(columns + 1);
            cell[1] = fy * record->m_fGridOffsetY + static_cast<f32>(r + 1) * fy * h / static_cast<f32>(rows + 1);
        }
    }
}

// Builds the cells, then loads the record's texture into the shared m_pTargetTexture and puts it
// on channel 0 of every target's subset. A record without a texture name succeeds with nothing
// loaded. It fails only when there is no texture object or the load fails.
Result ScreenLayeredLevelShoot::ShootPrepareTargets() {
    ShootBuildGridPositions();
    const ShootRecord* record = CurrentShootRecord();
    if (!record || !record->m_szTexture[0]) return ERR_OK;
    GameContext* world = World();
    const u8 source = static_cast<u8>(world ? ResourceTextureSource(world->m_nResourceMode) : RESOURCE_SOURCE_PACKER);
    if (!m_pTargetTexture ||
        Failed(AutoLoadTexture(source, m_pTargetTexture, Widen(record->m_szTexture).c_str(), m_pContext))) {
        return ERR_FAIL;
    }
    if (!m_pSceneObject) return ERR_OK;
    for (const ShootTarget& target : m_aTargets) {
        // The old texture is cleared before the new one is set on the same subset and channel.
        m_pSceneObject->ClearTexture(target.m_nObject, 0);
        m_pSceneObject->SetTexture(m_pTargetTexture, target.m_nObject, 0);
    }
    return ERR_OK;
}

// The board gets one empty slot for each SlotCount. StartKindRecord passes true, and a loss or a
// redeal passes false. The score, goal flag and point texts are dropped, so points still rising
// are lost.
Result ScreenLayeredLevelShoot::ShootResetBoard(bool fresh) {
    ResetGameButtons(m_abButtons, fresh);
    m_aSlots.assign(SlotCount(), ShootSlot{});
    m_fSpawnDelay = kFirstWaveFrames;
    m_nTypePage = SHOOT_NO_TYPE_PAGE;
    m_bGoalReached = 0;
    m_nScore = 0;
    m_lPopups.clear();
    GameContext* world = World();
    if (world && world->m_pHint) world->m_pHint->SetCharged();
    return ERR_OK;
}

// A grid record uses the slot's cell once the cells cover it. Otherwise this returns the position
// of the slot's target object, or null when the target or its object is out of range.
const f32* ScreenLayeredLevelShoot::SlotPosition(u32 index) const {
    const ShootRecord* record = CurrentShootRecord();
    if (!record || index >= m_aSlots.size()) return nullptr;
    if (record->m_bGrid && std::size_t(index) * 3 + 2 < record->m_aGridPositions.size()) {
        return &record->m_aGridPositions[std::size_t(index) * 3];
    }
    const u8 target = m_aSlots[index].m_nTarget;
    if (target >= m_aTargets.size() || m_aTargets[target].m_nObject >= m_aObjects.size()) return nullptr;
    return m_aObjects[m_aTargets[target].m_nObject].m_vPosition;
}

// --- Waves ---

void ScreenLayeredLevelShoot::ShootSpawnTargets() {
    const ShootRecord* record = CurrentShootRecord();
    if (!record) return;
    const u32 slots = static_cast<u32>(m_aSlots.size());
    const auto empty = [](const ShootSlot& s) { return s.m_nTarget == SHOOT_NO_TARGET; };
    const u32 free = static_cast<u32>(std::count_if(m_aSlots.begin(), m_aSlots.end(), empty));
    // The delay is drawn uniformly between the record's minimum and maximum seconds; for example,
    // minimum 2, maximum 4 and a draw of 0.5 give 3 s. The delay is set before the enabled check,
    // so waves keep being scheduled even when no target is enabled.
    const double delay = record->m_nMinDelay + (record->m_nMaxDelay - record->m_nMinDelay) * Uniform(m_pContext);
    m_fSpawnDelay = GAME_FRAMES_PER_SECOND * static_cast<f32>(delay);
    // Only enabled targets come, drawn from a list made once; a level without one has no waves.
    std::vector<u8> enabled;
    for (u32 t = 0; t < m_nTargetCount; ++t) {
        if (m_aTargets[t].m_bEnabled && m_aTargets[t].m_nObject < m_aObjects.size()) {
            enabled.push_back(static_cast<u8>(t));
        }
    }
    if (enabled.empty()) return;
    // The wave size is floor(draw × m_nMaxWave), so it stays below m_nMaxWave and never exceeds
    // the free slots. For example, maximum 3 and a draw of 0.7 give 2.
    const u32 wave = std::min(static_cast<u32>(Uniform(m_pContext) * record->m_nMaxWave), free);
    for (u32 n = 0; n < wave; ++n) {
        // Each place in a wave draws a new target and a new free slot on every attempt, and gives
        // up after kPlaceAttempts.
        for (u32 attempt = 0; attempt < kPlaceAttempts; ++attempt) {
            const u8 target = enabled[DrawIndex(m_pContext, static_cast<u32>(enabled.size()))];
            // A wave never holds more targets than there were free slots.
            u32 slot = 0;
            do {
                // Because the wave is no larger than the free slots, an empty slot always remains
                // here and the loop ends.
                slot = DrawIndex(m_pContext, slots);
            } while (m_aSlots[slot].m_nTarget != SHOOT_NO_TARGET);
            const ScreenLayeredObject& placed = m_aObjects[m_aTargets[target].m_nObject];
            // Nearness compares the target objects' own positions, not the slots', against the
            // larger of the two hint sizes.
            const bool tooNear = std::any_of(m_aSlots.begin(), m_aSlots.end(), [&](const ShootSlot& other) {
                if (other.m_nTarget == SHOOT_NO_TARGET) return false;
                const ScreenLayeredObject& o = m_aObjects[m_aTargets[other.m_nTarget].m_nObject];
                return Distance(placed.m_vPosition, o.m_vPosition) < std::max(placed.m_fHintSize, o.m_fHintSize);
            });
            if (tooNear) continue;
            const double stay = record->m_nMinStay + Uniform(m_pContext) * (record->m_nMaxStay - record->m_nMinStay);
            ShootSlot& s = m_aSlots[slot];
            s.m_nTarget = target;
            s.m_nState = SHOOT_SLOT_APPEARING;
            s.m_fPhase = 0.0f;
            // The stay is counted in seconds by StepSlot and cut to a u8; for example, 2.7 gives 2
            // and 300 gives 255.
            s.m_nStay = static_cast<u8>(std::clamp(stay, 0.0, 255.0));
            break;
        }
    }
}

// --- Frame ---

Result ScreenLayeredLevelShoot::UpdateLevelEnd() {
    // The spawn countdown runs only while play goes on and the goal is not yet reached. Slots and
    // point texts step every frame, even while the player chooses an exit.
    const ShootRecord* record = CurrentShootRecord();
    if (!record) return ERR_OK;
    const f32 frames = static_cast<f32>(m_pContext->m_fFrameRatio);
    if (m_nLevelState != LEVEL_STATE_CHOOSE_EXIT) {
        if (m_bGoalReached) {
            // A won record waits for any transition, then no wave comes any more.
            if (CanLeaveWonRecord()) {
                // The return skips stepping the slots for the frame in which the record is left.
                LeaveWonRecord(record->m_nNextLevel, record->m_nNextRecord);
                return ERR_OK;
            }
        } else {
            m_fSpawnDelay -= frames;
            if (m_fSpawnDelay < 0.0f) ShootSpawnTargets();
        }
    }
    // The frame ratio is turned into seconds for the phase durations.
    const f32 seconds = frames / GAME_FRAMES_PER_SECOND;
    for (u32 i = 0; i < m_aSlots.size(); ++i) StepSlot(i, seconds);
    StepPopups(seconds);
    return ERR_OK;
}

// An appearing target's phase rises from 0 to 1 over the appear time, and a shown target's phase
// falls from 1 to 0 over its stay in seconds. An escaping or hit target's phase then falls from 1
// to 0 over the leave time before the slot is emptied.
void ScreenLayeredLevelShoot::StepSlot(u32 index, f32 seconds) {
    ShootSlot& slot = m_aSlots[index];
    if (slot.m_nTarget == SHOOT_NO_TARGET) return;
    const ShootTargetType* type = TargetType(slot.m_nTarget);
    if (!type) return;
    switch (slot.m_nState) {
        case SHOOT_SLOT_APPEARING:
            if (PhaseEnds(&slot.m_fPhase, seconds, type->m_fAppearTime, true)) {
                slot.m_nState = SHOOT_SLOT_SHOWN;
                // The phase is set to exactly 1 so that the stay countdown starts full, whatever
                // overshoot the fade left.
                slot.m_fPhase = 1.0f;
            }
            break;
        case SHOOT_SLOT_SHOWN:
            if (PhaseEnds(&slot.m_fPhase, seconds, static_cast<f32>(slot.m_nStay), false)) {
                slot.m_nState = SHOOT_SLOT_ESCAPING;
                slot.m_fPhase = 1.0f;
            }
            break;
        case SHOOT_SLOT_ESCAPING:
        case SHOOT_SLOT_HIT:
            if (PhaseEnds(&slot.m_fPhase, seconds, type->m_fLeaveTime, false)) {
                if (slot.m_nState == SHOOT_SLOT_ESCAPING && m_nLevelState != LEVEL_STATE_CHOOSE_EXIT) {
                    // Only an escape adds its points here, and not while the player chooses an
                    // exit; a hit added its points at the click.
                    ShootAddTargetPopup(slot, index);
                }
                slot.m_nTarget = SHOOT_NO_TARGET;
            }
            break;
        default:
            break;
    }
}

// A point text's life falls from 1 to 0 over its duration, and then its points go to the score.
// The record must exist, as UpdateLevelEnd checks before calling this.
void ScreenLayeredLevelShoot::StepPopups(f32 seconds) {
    const ShootRecord* record = CurrentShootRecord();
    for (auto popup = m_lPopups.begin(); popup != m_lPopups.end();) {
        if (!PhaseEnds(&popup->m_fLife, seconds, popup->m_fDuration, false)) {
            ++popup;
            continue;
        }
        // The sum is taken in i64 and capped at the goal, then floored at INT32_MIN; for example,
        // score 90, goal 100 and +20 give 100.
        const i64 score = std::min<i64>(i64(m_nScore) + popup->m_nPoints, record->m_nGoal);
        m_nScore = static_cast<i32>(std::max<i64>(score, INT32_MIN));
        // The points are zeroed first, so a text left in the list after the goal check adds
        // nothing on a later frame.
        popup->m_nPoints = 0;
        // A loss clears the list: nothing of it is touched after the check.
        if (m_nLevelState != LEVEL_STATE_CHOOSE_EXIT && Succeeded(ShootCheckScore())) return;
        popup = m_lPopups.erase(popup);
    }
}

i32 ScreenLayeredLevelShoot::ShootAddTargetPopup(const ShootSlot& slot, u32 index) {
    const ShootTargetType* type = TargetType(slot.m_nTarget);
    if (!type) return 0;
    // Escaping targets give escape points and hit targets give hit points; any other state gives
    // 0.
    const i32 points = slot.m_nState == SHOOT_SLOT_ESCAPING ? type->m_nEscapePoints
                       : slot.m_nState == SHOOT_SLOT_HIT    ? type->m_nHitPoints
                                                            : 0;
    const f32* at = SlotPosition(index);
    CMath* math = m_pContext->m_pMath;
    const GameData* data = GetGameData();
    // Zero points, or no position, add no text, but the points are still returned.
    if (points == 0 || !at || !math || !data) return points;
    CVector3 shown;
    math->Vec3TransformXYZ(&shown, at[0], at[1], at[2], data->m_mLevelView);
    // The text starts at life 1, lasts the type's leave time and is placed at the slot's screen
    // position with z 0.
    m_lPopups.push_back({1.0f, type->m_fLeaveTime, {shown.x, shown.y, 0.0f}, points});
    return points;
}

void ScreenLayeredLevelShoot::ShootAddSolvePopup() {
    const ShootRecord* record = CurrentShootRecord();
    if (!record || record->m_nSolvePoints == 0) return;
    GameContext* world = World();
    const f32 x = GetRecordFlag14() || !world || !world->m_pToolbar ? 0.0f : world->m_pToolbar->m_fMenubarWidth;
    const CHint* hint = world ? world->m_pHint.get() : nullptr;
    // The text appears at the menubar's edge, level with the top of the hint; its points reach the
    // score through StepPopups when it expires.
    const f32 y = hint ? hint->m_vPosition[1] - hint->m_fHalfSize : 0.0f;
    m_lPopups.push_back({1.0f, record->m_fSolvePopupTime, {x, y, 0.0f}, record->m_nSolvePoints});
}

Result ScreenLayeredLevelShoot::ShootCheckScore() {
    const ShootRecord* record = CurrentShootRecord();
    if (!record) return ERR_FAIL;
    GameContext* world = World();
    // The goal counts only once: it plays the goal sound and adds the hint reward. A loss is a
    // score at or below m_nLoseScore, and it resets the board. ERR_FAIL means neither happened,
    // which is what lets StepPopups keep iterating.
    if (m_nScore >= record->m_nGoal && !m_bGoalReached) {
        m_bGoalReached = 1;
        PlayIndexedSound(record->m_nGoalSound);
        if (world && world->m_pHint) world->m_pHint->AddHints(record->m_nHintReward);
        return ERR_OK;
    }
    if (m_nScore <= record->m_nLoseScore) {
        // The done flag stays as it is: the text comes at every loss.
        if (!record->m_msgLose.m_bDone && record->m_msgLose.m_nId != RECORD_ENTRY_NONE) {
            QueueIngameText(record->m_msgLose.m_nId);
        }
        ShootResetBoard(false);
        return ERR_OK;
    }
    return ERR_FAIL;
}

// --- Clicks ---

bool ScreenLayeredLevelShoot::HitsSlot(u32 index, f32 x, f32 y) {
    const ShootSlot& slot = m_aSlots[index];
    const ShootRecord* record = CurrentShootRecord();
    CMath* math = m_pContext->m_pMath;
    const GameData* data = GetGameData();
    if (!record || !math || !data || slot.m_nTarget >= m_aTargets.size()) return false;
    f32 test[2] = {x, y};
    if (record->m_bGrid) {
        // The target's model lies untranslated; the click is brought to it from the cell.
        const f32* cell = SlotPosition(index);
        if (!cell) return false;
        CVector3 shown;
        CVector3 translation;
        math->Vec3TransformXYZ(&shown, cell[0], cell[1], cell[2], data->m_mLevelView);
        math->MatrixGetTranslation(&translation, data->m_mLevelView);
        // The click is moved by the difference between the view's translation and the cell's shown
        // point. For example, translation (0, 0), a cell shown at (200, 150) and a click at (210,
        // 160) test (10, 10) against the model.
        test[0] += translation.x - shown.x;
        test[1] += translation.y - shown.y;
    }
    return Succeeded(PickObjectAt(m_aTargets[slot.m_nTarget].m_nObject, test[0], test[1], nullptr, nullptr));
}

void ScreenLayeredLevelShoot::ShootPressButton(u32 id) {
    GameData* data = GetGameData();
    if (!data) return;
    switch (id) {
        case GAME_BUTTON_REDEAL:
            ShootResetBoard(false);
            break;
        case GAME_BUTTON_SOLVE:
            // The solve button turns into its charging form, and the charge restarts at the full
            // solve time.
            m_abButtons[GAME_BUTTON_SOLVE] = 0;
            m_abButtons[GAME_BUTTON_SOLVE_CHARGING] = 1;
            data->m_fSolveCharge = data->m_fSolveChargeFrames;
            ShootAddSolvePopup();
            break;
        case GAME_BUTTON_SKIP:
            // UpdateLevelEnd leaves the record once a transition allows it.
            m_bGoalReached = 1;
            break;
        default:
            // An unknown id, including no button, returns before the release sound.
            return;
    }
    PlayReleaseSound();
}

Result ScreenLayeredLevelShoot::OnMouseClick(f32 x, f32 y) {
    // Stars and exits take the click first. After that nothing plays while the player chooses an
    // exit or once the goal is reached.
    if (Succeeded(TryCollectStar(x, y, -1)) || Succeeded(ClickExit(x, y))) return ERR_OK;
    const ShootRecord* record = CurrentShootRecord();
    if (!record || m_nLevelState == LEVEL_STATE_CHOOSE_EXIT || m_bGoalReached) return ERR_FAIL;
    // Whatever the button did, the click may still hit a target.
    ShootPressButton(ClickedGameButton());
    for (u32 i = 0; i < m_aSlots.size(); ++i) {
        ShootSlot& slot = m_aSlots[i];
        // Hit slots are skipped, so a target cannot score twice, and only the first slot hit is
        // taken.
        if (slot.m_nTarget == SHOOT_NO_TARGET || slot.m_nState == SHOOT_SLOT_HIT || !HitsSlot(i, x, y)) continue;
        // An appearing or escaping target fades out from where it is.
        if (slot.m_nState == SHOOT_SLOT_SHOWN) slot.m_fPhase = 1.0f;
        slot.m_nState = SHOOT_SLOT_HIT;
        ShootAddTargetPopup(slot, i);
        const ShootTargetType* type = TargetType(slot.m_nTarget);
        GameContext* world = World();
        if (type && world && world->m_pParticules) {
            const f32 at[3] = {x, y, 0.0f};
            world->m_pParticules->ExplodeAround(at, kBurstTexture, type->m_nEffect + kEffectSpriteBase, kBurstFade,
                                                kHitBurstLife, kBurstUnused, nullptr);
        }
        if (type) PlayIndexedSound(type->m_nHitSound);
        return ERR_OK;
    }
    // The miss sound plays whenever no target is hit, even if a button was pressed.
    PlayIndexedSound(record->m_nMissSound);
    return ERR_FAIL;
}
