#include "Kestrune/Stars.h"

Result CStars::Init() { return ERR_OK; }

Result CStars::Release() { return ERR_OK; }

Result CStars::ReadSoundIndex(CStream* stream) { return ::ReadSoundIndex(stream, &m_nSound); }
