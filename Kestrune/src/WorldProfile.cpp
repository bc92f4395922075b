// The profiles: the profile file's writer and reader over the world, the
// blank profile that starts a game, clearing a slot and the play clock.
#include "Kestrune/KestruneWorld.h"
#include "KestruneFormats/ProfileFile.h"

Result CKestruneWorld::WriteProfile(CStream*, const ProfileRecord*) { return ERR_FAIL; }

Result CKestruneWorld::LoadProfile(CStream*, ProfileRecord*, bool, bool) { return ERR_FAIL; }

Result CKestruneWorld::OnLoadProfile(u32, bool) { return ERR_FAIL; }

Result CKestruneWorld::SaveProfile(u32) { return ERR_OK; }

Result CKestruneWorld::AutoSaveProfile(u32) { return ERR_OK; }

Result CKestruneWorld::OnLoadVirginProfile(u32) { return ERR_FAIL; }

Result CKestruneWorld::ClearProfile(u32, bool) { return ERR_FAIL; }

void CKestruneWorld::AccumulatePlayTime(u32) {}

void SetFinishDate(ProfileRecord*) {}

Result UpdateBestTime(ProfileRecord*) { return ERR_FAIL; }

void ResetProfileRecord(ProfileRecord*, u32) {}

void CopyProfileTimes(ProfileRecord*, const ProfileRecord*, u32) {}
