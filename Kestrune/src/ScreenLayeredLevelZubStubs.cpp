// The find-the-objects play that is not written yet: each slot answers as
// the level base does and each play operation does nothing, so that the
// scene's data side links and runs on its own.
#include "Kestrune/ScreenLayeredLevelZub.h"

// Update and draw do only what the level base does.
void ScreenLayeredLevelZub::Update() { ScreenLayeredLevelBase::Update(); }

void ScreenLayeredLevelZub::Draw() { ScreenLayeredLevelBase::Draw(); }

// All four mouse handlers return ERR_FAIL, so this level handles no pointer input.
Result ScreenLayeredLevelZub::OnMouseDown(f32, f32) { return ERR_FAIL; }

Result ScreenLayeredLevelZub::OnMouseMove(f32, f32, f32) { return ERR_FAIL; }

Result ScreenLayeredLevelZub::OnMouseUp(f32, f32) { return ERR_FAIL; }

Result ScreenLayeredLevelZub::OnMouseClick(f32, f32) { return ERR_FAIL; }

// Starting a record, flag changes and the timers are passed through to the base unchanged.
Result ScreenLayeredLevelZub::StartRecord(u32 mode) { return ScreenLayeredLevelBase::StartRecord(mode); }

bool ScreenLayeredLevelZub::ApplyObjectFlagChanges(u32 kind, u32 exceptIndex) {
    return ScreenLayeredLevelBase::ApplyObjectFlagChanges(kind, exceptIndex);
}

Result ScreenLayeredLevelZub::StopTimer(u32 seconds) { return ScreenLayeredLevelBase::StopTimer(seconds); }

void ScreenLayeredLevelZub::StartTimer() { ScreenLayeredLevelBase::StartTimer(); }

// The level-end update reports success without doing anything.
Result ScreenLayeredLevelZub::UpdateLevelEnd() { return ERR_OK; }

void ScreenLayeredLevelZub::OnLeaveLevel() {}

void ScreenLayeredLevelZub::UseHint() {}

// -1 means no object lies under the point, so OnObjectFound is never reached from a pick.
i32 ScreenLayeredLevelZub::PickObject(f32, f32) { return -1; }

Result ScreenLayeredLevelZub::OnObjectFound(u32, f32, f32) { return ERR_FAIL; }

void ScreenLayeredLevelZub::ZubTakeObject(u16, bool, u16) {}

Result ScreenLayeredLevelZub::ZubOpenLinkedTooltip(u16, u8) { return ERR_FAIL; }

// Advancing the mode and finishing a negative step report success without changing state.
Result ScreenLayeredLevelZub::ZubAdvanceMode(bool, const i32*) { return ERR_OK; }

Result ScreenLayeredLevelZub::ZubOnNegativeDone(u32) { return ERR_OK; }

// Always names navigation as the next mode.
u32 ScreenLayeredLevelZub::ZubNextMode() { return ZUB_MODE_NAVIGATION; }

void ScreenLayeredLevelZub::ZubStartSparkles() {}

// Returns 0 with no fades updated.
u32 ScreenLayeredLevelZub::ZubUpdateFades() { return 0; }

void ScreenLayeredLevelZub::ZubDrawObjects() {}
