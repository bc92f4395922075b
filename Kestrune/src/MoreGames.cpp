/*
 * More-games object: init and release succeed, and text reload does nothing.
 */
#include "Kestrune/MoreGames.h"

Result CMoreGames::Init() { return ERR_OK; }

Result CMoreGames::Release() { return ERR_OK; }

void CMoreGames::ReloadText() {}
