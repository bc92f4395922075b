/*
 * Layered menu scene whose init, release and release-data reading succeed; model load and unload
 * only set and clear the loaded flag that UseMenuScene checks.
 */
#include "Kestrune/ScreenLayeredMenu.h"

Result CScreenLayeredMenu::Init() { return ERR_OK; }

Result CScreenLayeredMenu::Release() { return ERR_OK; }

Result CScreenLayeredMenu::ReadReleaseData(CStream*) { return ERR_OK; }

Result CScreenLayeredMenu::LoadReleaseModel() {
    // Setting the flag tells UseMenuScene that the model is in, so it is not loaded again.
    m_bModelLoaded = 1;
    return ERR_OK;
}

Result CScreenLayeredMenu::UnloadReleaseModel() {
    m_bModelLoaded = 0;
    return ERR_OK;
}
