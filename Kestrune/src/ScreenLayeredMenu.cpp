#include "Kestrune/ScreenLayeredMenu.h"

Result CScreenLayeredMenu::Init() { return ERR_OK; }

Result CScreenLayeredMenu::Release() { return ERR_OK; }

Result CScreenLayeredMenu::ReadReleaseData(CStream*) { return ERR_OK; }
