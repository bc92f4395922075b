/*
 * Reads the stars' sound index from a stream into m_nSound and keeps the old value when the read
 * fails; setup and release do no work.
 */
#include "Kestrune/Stars.h"

Result CStars::Init() { return ERR_OK; }

Result CStars::Release() { return ERR_OK; }

Result CStars::ReadSoundIndex(CStream* stream) {
    u16 sound = 0;
    if (Failed(::ReadSoundIndex(stream, &sound))) return ERR_FAIL;
    m_nSound = sound;
    return ERR_OK;
}

void CStars::PlaySound() {}
