/*
 * Bonus object with empty init and release that never reports bonus levels.
 */
#include "Kestrune/MoreBonus.h"

Result CMoreBonus::Init() { return ERR_OK; }

Result CMoreBonus::Release() { return ERR_OK; }

bool CMoreBonus::HasBonusLevels() { return false; }
