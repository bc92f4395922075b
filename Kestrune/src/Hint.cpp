/*
 * Hint object that keeps only a sound index and an enabled flag; the other operations do nothing,
 * and using a hint, saving and loading state always return ERR_FAIL.
 */
#include "Kestrune/Hint.h"

CHint::CHint(WorldContext* context) : CManagedObject(context) {}
CHint::~CHint() = default;
Result CHint::Init() { return ERR_OK; }
Result CHint::Release() { return ERR_OK; }
// The global ReadSoundIndex is named with :: so the call does not resolve to this member; it fills
// m_nSound from the stream and its result is passed back.
Result CHint::ReadSoundIndex(CStream* stream) { return ::ReadSoundIndex(stream, &m_nSound); }
Result CHint::LoadSound() { return ERR_OK; }
void CHint::UpdateTimer() {}
void CHint::RenderTimer(f32) {}
void CHint::RenderTimerStates(f32) {}
Result CHint::TryUseHint() { return ERR_FAIL; }
void CHint::ShowHint(const f32*, f32, f32, u8) {}
void CHint::UpdateHint() {}
void CHint::RenderHint() {}
void CHint::FadeOut() {}
void CHint::Hide() {}
void CHint::AddHints(u16) {}
void CHint::SetCharged() {}
void CHint::ResetTimer() {}
// Stored as 1 or 0, whatever bool the caller passes.
void CHint::SetEnabled(bool enabled) { m_bEnabled = enabled ? 1 : 0; }
void CHint::RefreshCountText() {}
Result CHint::Save(CStream*) { return ERR_FAIL; }
Result CHint::LoadState(CStream*, u32) { return ERR_FAIL; }
